#include "cmd/dravo/look/design.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/icons/icons.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/side/fileicon.h"
#include "vexa/ui/components.h"
#include "vexa/internal/svg/svg.h"
#include "vexa/internal/text/layout.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/node.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

// Half the size per character, as the toolkit's stand-in measures, but at the size and weight
// of a text's one span (the stand-in reads only the base style), and a tenth wider from weight
// 700 on.
class spanMeasurer final : public ui::textMeasurer {
 public:
  // Counts every call and the longest text, then folds a lone span's size and weight into the base
  // style before handing the copied request on. At size 10 a character is 5 wide, or 6 from weight
  // 700. A request with no span or with several keeps its base style.
  ui::laidTextRef layout(const ui::textRequest& r) override {
    layouts++;
    longest = std::max(longest, r.Text.size());
    ui::textRequest q = r;
    auto spans = vexa::text::DecodeSpans(r.Spans);
    if (spans.size() == 1) {
      if (spans[0].Size > 0) q.Style.Size = spans[0].Size;
      if (spans[0].Weight > 0) q.Style.Weight = spans[0].Weight;
    }
    q.Spans.clear();
    // Set anew for each request, because the fixed measurer is shared and a bold text would
    // otherwise leave its wider advance to the next regular one.
    fixed.advance = q.Style.Weight >= 700 ? 0.6f : 0.5f;
    return fixed.layout(q);
  }
  uint64_t generation() override { return fixed.generation(); }
  void selection(const ui::laidText& t, int start, int end, std::vector<ui::Rect>& out) override {
    fixed.selection(t, start, end, out);
  }
  uint64_t layouts = 0;
  size_t longest = 0;  // the most bytes of one text measured

 private:
  ui::fixedAdvanceMeasurer fixed;
};

// A window of the toolkit's test harness with that measurer, and the text caches emptied.
struct view {
  // The caches are global and outlive a view, so without emptying them widths and cuts from an
  // earlier test would answer here, and the counts of layouts and entries would be off.
  explicit view(std::function<void(ui::Context&)> fn, float w = 400, float h = 300) : win(std::move(fn), w, h) {
    win.rt.text = &fixed;
    measured().clear();
    cuts().clear();
  }
  // Runs fn in one frame of its own.
  void once(const std::function<void(ui::Context&)>& fn) {
    // The stored body is set aside for one frame and put back afterwards. The clock does not move,
    // so animations make no progress here; tests that pass an empty body to the constructor draw
    // only through this call.
    auto keep = std::move(win.view);
    win.view = fn;
    win.frame();
    win.view = std::move(keep);
  }
  // The clock moves before each frame, so n frames cover n steps: the default of 16 ms gives 960
  // ms over 60 frames.
  void frames(int n, base::Duration step = 16ms) {
    for (int i = 0; i < n; i++) {
      win.clock.Advance(step);
      win.frame();
    }
  }

  // Declared before win so that it is destroyed after it; the window's runtime holds a plain
  // pointer to this member.
  spanMeasurer fixed;
  ui::testing::window win;
};

// Fills only the colours that several tests share. A test that depends on another field, such as
// popover or cardShadow, sets it itself, since comparing two unset colours would prove nothing.
palette testPalette() {
  palette p;
  p.text = ui::Hex("#202020");
  p.textMuted = ui::Hex("#606060");
  p.textFaint = ui::Hex("#909090");
  p.chip = ui::Hex("#eeeeee");
  p.control = ui::Hex("#e0e0e0");
  p.controlHover = ui::Hex("#d0d0d0");
  p.accent = ui::Hex("#3070f0");
  p.accentFill = ui::Hex("#3070f0");
  p.accentInk = ui::Hex("#ffffff");
  p.dangerFill = ui::Hex("#d03030");
  p.kbd = ui::Hex("#f4f4f4");
  p.kbdBorder = ui::Hex("#cccccc");
  return p;
}

TEST(Design, FlatMakesOneLine) {
  // Borrowed: the view lies in the text itself, nothing was copied.
  struct {
    std::string in, want;
    bool borrowed;
  } cases[] = {
      {"first line\n    second line", "first line second line", false},
      {"  a\tb\r\n c  ", "a b c", false},
      {"    ", "", true},
      {"Open project…", "Open project", true},
      {"keeps  its   spaces", "keeps  its   spaces", true},
      {"  trimmed  ", "trimmed", true},
      {"line\nthen…", "line then", false},
  };
  for (const auto& tc : cases) {
    EXPECT_EQ(flat(tc.in), tc.want) << tc.in;
    std::string buf;
    const std::string_view v = flatView(tc.in, buf);
    EXPECT_EQ(v, tc.want) << tc.in;
    // Compares addresses, not contents. The end is inclusive so that an empty view still counts as
    // borrowed, but it has to point into the text: for the input of four spaces a view without
    // data would fail. The text is reached by reference, so its buffer is the one flatView saw.
    const bool inText = v.data() >= tc.in.data() && v.data() + v.size() <= tc.in.data() + tc.in.size();
    EXPECT_EQ(inText, tc.borrowed) << tc.in;
  }
}

// Every character is 5 wide at size 10, the ellipsis too.
TEST(Design, StartCutKeepsTheLongestTailThatFits) {
  // With 5 per character, a width of 60 holds twelve. The tail /main.cc needs nine with the
  // ellipsis, 45 wide, while /nuvi/main.cc needs fourteen, 70 wide, so the shorter one wins
  // although a cut inside the folder name would fill more of the line. At 4 not even the ellipsis
  // fits, yet it is still returned.
  view v({});
  const std::string path = "/home/user/projects/nuvi/main.cc";  // 32 characters, 160 wide
  struct {
    float width;
    std::string want;
  } cases[] = {
      {200, path},           // fits
      {0, path},             // no width yet
      {-3, path},
      {60, "…/main.cc"},     // the longest tail at a separator
      {100, "…/nuvi/main.cc"},
      {30, "…in.cc"},        // the last component alone does not fit
      {4, "…"},              // nothing fits
  };
  v.once([&](ui::Context& c) {
    for (const auto& tc : cases) EXPECT_EQ(startCut(c, path, 10, tc.width), tc.want) << tc.width;
    // Windows paths cut at backslashes too.
    EXPECT_EQ(startCut(c, R"(C:\Users\me\file.txt)", 10, 60), "…\\file.txt");
  });
  // The cached result is keyed by the whole text, the size and a whole-number width, not by the
  // shortened text.
  EXPECT_EQ(cuts().at(cutKey{path, 10, 60}), "…/main.cc");
  EXPECT_FALSE(cuts().contains(cutKey{path, 10, 200})) << "a text that fits is not cached";

  // The trial widths are gone again; the shown one and the whole text's stay.
  measured().clear();
  // Both caches must go: with the cut for width 60 still stored, the next call could be answered
  // without measuring anything, and the checks on which widths remain would say nothing.
  cuts().clear();
  v.once([&](ui::Context& c) { EXPECT_EQ(startCut(c, path, 10, 60.9f), "…/main.cc"); });
  EXPECT_TRUE(measured().contains(measureKey{"…/main.cc", 10, 0}));
  EXPECT_TRUE(measured().contains(measureKey{path, 10, 0}));
  EXPECT_FALSE(measured().contains(measureKey{"…/nuvi/main.cc", 10, 0}));
  EXPECT_FALSE(measured().contains(measureKey{"…in.cc", 10, 0}));
  EXPECT_EQ(measured().size(), 2u);
  EXPECT_EQ(cuts().at(cutKey{path, 10, 60}), "…/main.cc") << "the width is cut toward zero";
}

// The kept part is split evenly, and an odd character goes to the tail. At 30 six characters fit,
// one is the ellipsis, and the other five become two and three. An exact fit, 50 for ten
// characters, is left whole, and a width of 0 means not yet known.
TEST(Design, MidCutKeepsHeadAndTail) {
  view v({});
  v.once([&](ui::Context& c) {
    EXPECT_EQ(midCut(c, "ab", 10, 0, 5), "…");
    EXPECT_EQ(midCut(c, "a", 10, 0, 4), "…");
    EXPECT_EQ(midCut(c, "abcdefghij", 10, 0, 50), "abcdefghij");
    EXPECT_EQ(midCut(c, "abcdefghij", 10, 0, 0), "abcdefghij");
    // Six characters fit: five kept, the head one shorter than the tail.
    EXPECT_EQ(midCut(c, "abcdefghij", 10, 0, 30), "ab…hij");
    // Bold characters are 6 wide here: five fit.
    EXPECT_EQ(midCut(c, "abcdefghij", 10, 700, 35), "ab…ij");
  });
  EXPECT_FALSE(measured().contains(measureKey{"ab…hij", 10, 0})) << "trial widths are not kept";
  // Middle cuts share the cache with start cuts, so their key carries a zero byte and a tag after
  // the text; otherwise both cuts of one name at one width would collide. The zero is appended as
  // a character because a literal holding it would be read only up to that point.
  std::string key = std::string("abcdefghij") + '\0' + "mid";
  EXPECT_EQ(cuts().at(cutKey{key, 10, 30}), "ab…hij");
  // The key has no field for the weight, so it travels in the size: weight 700 adds 0.07 to 10,
  // while weight 0 adds nothing. Sizes are compared exactly, so a change to how the weight is
  // folded in fails here.
  EXPECT_EQ(cuts().at(cutKey{key, 10.07f, 35}), "ab…ij");
}

// A family of five code points and a letter with its accent are never cut apart, at any width.
TEST(Design, CutsKeepWholeClusters) {
  view v({});
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467", accent = "e\u0301";
  const std::string name = family + "ab" + accent + "cd" + family + "efgh" + accent + family;
  // Tells whether a byte offset falls inside a cluster: the rest begins with a joiner or a
  // combining accent, or the part before it ends with a joiner. Offsets 0 and the full length are
  // allowed and count as edges.
  auto joinsAt = [&](size_t at) {
    const std::string_view rest = std::string_view(name).substr(at);
    return rest.starts_with("\u200D") || rest.starts_with("\u0301") ||
           std::string_view(name).substr(0, at).ends_with("\u200D");
  };
  v.once([&](ui::Context& c) {
    for (int width = 5; width <= 150; width += 5) {
      for (bool middle : {true, false}) {
        const std::string got = middle ? midCut(c, name, 10, 0, width) : startCut(c, name, 10, width);
        const std::string at = (middle ? "middle, " : "start, ") + std::to_string(width) + ": " + got;
        if (natural(c, name, 10, 0) <= static_cast<float>(width)) {
          EXPECT_EQ(got, name) << at;
          continue;
        }
        // The name itself holds no ellipsis, so the first one found is the cut, and what surrounds
        // it must be a true head and tail of the name. For a start cut the head is empty.
        const size_t mark = got.find("…");
        ASSERT_NE(mark, std::string::npos) << at;
        const std::string head = got.substr(0, mark), tail = got.substr(mark + std::string("…").size());
        EXPECT_TRUE(name.starts_with(head) && name.ends_with(tail)) << at;
        EXPECT_LE(natural(c, got, 10, 0), static_cast<float>(width)) << at;
        EXPECT_FALSE(joinsAt(head.size())) << "the head ends inside a cluster: " << at;
        EXPECT_FALSE(joinsAt(name.size() - tail.size())) << "the tail starts inside a cluster: " << at;
      }
    }
    // Nine code points fit around the ellipsis; a cut by code points would keep part of the
    // first family.
    EXPECT_EQ(midCut(c, "a" + family + "bc" + family + "d", 10, 0, 50), "a…" + family + "d");
    // The family's five code points and the ellipsis are exactly 30 wide, so a text that just
    // reaches the width is accepted.
    EXPECT_EQ(startCut(c, "a" + family + family, 10, 30), "…" + family);
    // Here the limit counts clusters, not code points or width: two families are two. A text with
    // exactly the allowed number stays as it is, without an ellipsis.
    EXPECT_EQ(headCut(family + family + "abcd", 2), family + family + "…");
    EXPECT_EQ(headCut("abc" + accent, 4), "abc" + accent);
    EXPECT_EQ(headCut("abc" + accent + "d", 4), "abc" + accent + "…");
  });
}

// A name of 50,000 characters is cut in a few measurements, none of them of the whole name.
TEST(Design, ALongNameIsCutInAFewShortMeasurements) {
  view v({});
  std::string name;
  while (name.size() < 50000) name += "abcdefghij";
  v.once([&](ui::Context& c) {
    // Counts from here so that only the three cuts below are charged. Sixteen halvings would cover
    // 50,000 characters, which makes 48 for three cuts, so the limit of 60 still rules out a
    // search that steps one character at a time.
    const uint64_t before = v.fixed.layouts;
    // Twelve characters fit in 60: eleven kept around the ellipsis.
    EXPECT_EQ(midCut(c, name, 10, 0, 60), "abcde…efghij");
    EXPECT_EQ(startCut(c, name, 10, 60), "…jabcdefghij");
    // At size 13 a character is 6.5 wide, since weight 600 is still below the bold step, so 240.5
    // holds 37. The limit in bytes is loose on purpose: it only shows that the result is short.
    EXPECT_EQ(midCut(c, name, 13, 600, 240.5f).size() < 400, true);
    EXPECT_LT(v.fixed.layouts - before, 60u) << "measurements";
    // Catches a search that begins by measuring the whole name or half of it, which the count of
    // measurements alone would let pass.
    EXPECT_LT(v.fixed.longest, 1000u) << "the most bytes measured at once";
  });
}

TEST(Design, NaturalIsCachedAndTheCachesAreBounded) {
  view v({});
  v.once([&](ui::Context& c) {
    EXPECT_FLOAT_EQ(natural(c, "abcd", 10, 0), 20);
    uint64_t made = v.fixed.layouts;
    EXPECT_FLOAT_EQ(natural(c, "abcd", 10, 0), 20);
    EXPECT_EQ(v.fixed.layouts, made) << "a second ask is answered from the cache";
    // These 4096 texts join the one already stored, which makes 4097. The limit is therefore
    // tested before a new width is added, and one entry more than the limit can be held; the next
    // unknown text empties the cache and is then the only one left.
    for (size_t i = 0; i < measuredLimit; i++) natural(c, "t" + std::to_string(i), 10, 0);
    EXPECT_EQ(measured().size(), measuredLimit + 1);
    natural(c, "one more", 10, 0);
    EXPECT_EQ(measured().size(), 1u) << "emptied past its limit";
    const std::string longer = "a text longer than a short string keeps inline";
    natural(c, longer, 10, 0);
    made = v.fixed.layouts;
    EXPECT_FLOAT_EQ(natural(c, std::string(longer), 10, 0), 5.0f * static_cast<float>(longer.size()));
    EXPECT_EQ(v.fixed.layouts, made) << "the same text from another buffer is the same key";
    // Looks up with a borrowed view instead of the owning key. Both key forms must hash and
    // compare alike, or this lookup would miss an entry that is there.
    EXPECT_TRUE(measured().contains(textKey{longer, 10, 0}));
    EXPECT_EQ(measured().size(), 2u);
  });
}

// The width a text element had comes from the last frame: a cut text gets its tooltip from
// the second frame on, a text that fits never.
TEST(Design, OneLineShowsTheWholeTextAsTooltipOnceCut) {
  const std::string longText = "a text that\n   is far too long for the row";  // flat: 38 characters
  std::vector<std::string> tips, shortTips;
  std::string shown;
  view v([&](ui::Context& c) {
    // At size 10 the column holds twenty characters, so the long text overflows it and the five
    // characters of the other do not. The description is read while the frame is being built,
    // before its layout, which is why the first entry is empty even for a text that will be cut.
    ui::Column(c).Width(100).Children([&] {
      auto e = oneLine(c, longText, 10, 0);
      tips.push_back(e.resolve()->description);
      shown = e.resolve()->ls.text;
      auto s = oneLine(c, "short", 10, 600);
      shortTips.push_back(s.resolve()->description);
    });
  });
  v.frames(3);
  ASSERT_EQ(tips.size(), 3u);
  EXPECT_EQ(tips[0], "");
  EXPECT_EQ(tips[1], "a text that is far too long for the row");
  EXPECT_EQ(tips[2], tips[1]);
  // The element keeps the whole flattened text and is shortened only when laid out, so the stored
  // text shows no ellipsis.
  EXPECT_EQ(shown, "a text that is far too long for the row");
  EXPECT_EQ(shortTips, (std::vector<std::string>{"", "", ""}));
}

TEST(Design, PathLineHasATooltipOnlyWhenCut) {
  std::string tip, text;
  std::string path = "/a/long/folder/name/file.txt";  // 28 characters, 168 wide at 12
  float width = 400;
  view v([&](ui::Context& c) {
    ui::Row(c).Width(width).Children([&] {
      auto box = pathLine(c, "p", path, 12, ui::Hex("#123456"));
      tip = box.resolve()->description;
      text = box.resolve()->first->ls.text;
    });
  });
  // The first frame gives the box its width, the second cuts the path to it. The same two frames
  // are needed after the row is narrowed below, because the first of them still sees the old
  // width.
  v.frames(2);
  EXPECT_EQ(text, path);
  EXPECT_EQ(tip, "");
  // Ten characters of 6 each: the ellipsis and the nine of the last component fill the width
  // exactly. Unlike a single-line text element, the child here holds the already shortened path,
  // and the tooltip sits on the box around it.
  width = 60;  // ten characters
  v.frames(2);
  EXPECT_EQ(text, "…/file.txt");
  EXPECT_EQ(tip, path);
}

TEST(Design, CountBadgeIsAPillOfEqualFigures) {
  std::vector<int> numbers = {1, 11, 88, 1234};
  std::vector<ui::Rect> boxes;
  std::string features;
  view v([&](ui::Context& c) {
    boxes.clear();
    // Aligned at the start so that each box is as wide as its own badge and not as the column.
    ui::Column(c).AlignItems(ui::Align::Start).Children([&] {
      for (int n : numbers) {
        auto b = countBadge(c, n, ui::Hex("#ff0000"), ui::Hex("#ffffff"));
        boxes.push_back(b.LayoutBounds());
        features = b.resolve()->first->ts.features;
      }
    });
  });
  v.frames(2);
  ASSERT_EQ(boxes.size(), 4u);
  for (const auto& b : boxes) EXPECT_EQ(b.H, 18);
  EXPECT_EQ(boxes[0].W, 18) << "one figure: never narrower than 18";
  EXPECT_EQ(boxes[1].W, boxes[2].W) << "figures of equal width";
  EXPECT_GT(boxes[3].W, boxes[1].W);
  EXPECT_NE(features.find("tnum"), std::string::npos);
}

TEST(Design, EmptyBlockWithOnlyATitleShowsOnlyTheTitle) {
  palette pal = testPalette();
  int children = -1, withAll = -1;
  std::string title;
  float size = 0;
  view v([&](ui::Context& c) {
    // A missing icon, an empty detail and a null function must each add no child, not an empty
    // one, which would still take up a gap in the block.
    auto plain = emptyBlock(c, pal, nullptr, "Nothing here", "", false, nullptr);
    children = 0;
    for (ui::node* n = plain.resolve()->first; n; n = n->next) children++;
    title = plain.resolve()->first->ls.text;
    size = plain.resolve()->first->ts.size;
    ui::SVG icon = glyph("f7-folder");
    auto full = emptyBlock(c, pal, &icon, "Title", "Detail", true, [&] { button(c, "go", "Go", "", true, pal); });
    withAll = 0;
    for (ui::node* n = full.resolve()->first; n; n = n->next) withAll++;
  });
  v.frames(1);
  EXPECT_EQ(children, 1);
  EXPECT_EQ(title, "Nothing here");
  EXPECT_EQ(size, 15);
  EXPECT_EQ(withAll, 4) << "icon tile, title, detail, actions";
}

TEST(Design, KeyHintIsAKeyCapAndItsMeaning) {
  palette pal = testPalette();
  std::vector<std::string> texts;
  ui::Rect cap;
  view v([&](ui::Context& c) {
    texts.clear();
    auto h = keyHint(c, pal, "⌘K", "Open");
    // The cap is a box with its text inside and the meaning is a bare text, so the text is taken
    // from the first child where there is one.
    for (ui::node* n = h.resolve()->first; n; n = n->next) texts.push_back(n->first ? n->first->ls.text : n->ls.text);
    cap = ui::Element::of(h.resolve()->first).LayoutBounds();
  });
  v.frames(2);
  EXPECT_EQ(texts, (std::vector<std::string>{"⌘K", "Open"}));
  EXPECT_EQ(cap.H, 18);
  EXPECT_GE(cap.W, 18);
}

// White on white has no contrast at any alpha, so the ink comes back unchanged instead of failing.
// For black, 0.55 of 255 is 140, which over white gives a grey of 115. The ink of 64 at that same
// alpha would give about 150, too light, so its alpha has to be higher.
TEST(Design, HintOnFindsTheFirstReadableAlpha) {
  const ui::Color white{255, 255, 255, 255}, black{0, 0, 0, 255};
  EXPECT_EQ(hintOn(white, white), white) << "no factor reaches 4.5";
  EXPECT_EQ(hintOn(black, white), (ui::Color{0, 0, 0, 140})) << "black at 0.55 of its alpha";
  // A lighter ink needs more of its alpha.
  ui::Color grey = ui::Hex("#404040");
  ui::Color got = hintOn(grey, white);
  EXPECT_GT(got.A, 140);
  EXPECT_GE(contrast(got.Over(white), white), 4.5);
}

// The fill a button shows once its colour animation has run, for each kind and state.
TEST(Design, ButtonFillsFollowKindAndState) {
  palette pal = testPalette();
  const ui::Color toBlack{0, 0, 0, 255};
  struct {
    int kind;
    bool hover, press;
    ui::Color want;
  } cases[] = {
      {kindPlain, false, false, pal.control},
      {kindPlain, true, false, pal.controlHover},
      {kindPlain, true, true, pal.control.Mix(toBlack, 0.08f)},
      {kindPrimary, false, false, pal.accentFill},
      {kindPrimary, true, false, awayFrom(pal.accentFill, pal.accentInk, 0.08f)},
      {kindPrimary, true, true, awayFrom(pal.accentFill, pal.accentInk, 0.14f)},
      {kindDanger, true, false, pal.dangerFill.Mix(toBlack, 0.08f)},
      {kindDanger, true, true, pal.dangerFill.Mix(toBlack, 0.08f)},
  };
  for (const auto& tc : cases) {
    ui::Color fill, ink;
    // A new window for each case, so that hover, press and a half-run colour animation do not
    // carry over into the next one.
    view v([&](ui::Context& c) {
      kindButtonEl(c, "b", "Save", "⌘S", tc.kind, 28, 8, pal, false, nullptr);
      // The button call returns only whether it was clicked, so its node is fetched as the root's
      // first child.
      ui::node* b = c.Root().resolve()->first;
      fill = b->bg;
      ink = b->ts.color;
    });
    // The button needs bounds before the pointer can hit it. A press comes after a move to the
    // same point, so a pressed button is also a hovered one. The three longer frames that follow
    // cover 150 ms, enough for the fill to reach its final colour exactly.
    v.frames(2);
    if (tc.hover) v.win.move(5, 5);
    if (tc.press) v.win.press(5, 5);
    v.frames(3, 50ms);
    EXPECT_EQ(fill, tc.want) << "kind " << tc.kind << " hover " << tc.hover << " press " << tc.press;
    ui::Color wantInk = tc.kind == kindPrimary ? pal.accentInk : tc.kind == kindDanger ? ui::Hex("#ffffff") : pal.text;
    EXPECT_EQ(ink, wantInk);
  }
}

TEST(Design, ButtonsReportClicksAndTakeTheirSize) {
  palette pal = testPalette();
  int clicks = 0;
  ui::Rect box;
  std::vector<std::string> bound;
  view v([&](ui::Context& c) {
    if (button(c, "ok", "OK", "", false, pal)) clicks++;
    box = ui::Element::of(c.Root().resolve()->first).LayoutBounds();
    kindButtonEl(c, "small", "Small", "", kindPlain, 24, 6, pal, false,
                 [&](ui::Element e) { bound.push_back(std::string(e.resolve()->label)); });
  });
  v.frames(2);
  EXPECT_EQ(box.H, 28);
  v.win.click(5, 5);
  v.frames(1);
  EXPECT_EQ(clicks, 1);
  // Stops the test here when bind was never called, since reading the last entry of an empty list
  // is undefined.
  ASSERT_FALSE(bound.empty());
  EXPECT_EQ(bound.back(), "Small");
}

// The knob sits at the left while off and slides 16 points right, a little past and back,
// when switched on; the track turns to the accent.
TEST(Design, ToggleSlidesItsKnob) {
  palette pal = testPalette();
  bool on = false;
  float knob = -1, most = 0;
  ui::Color track;
  ui::Rect size;
  view v([&](ui::Context& c) {
    auto sw = toggle(c, &on, pal);
    size = sw.LayoutBounds();
    ui::node* k = sw.resolve()->first;
    // The slide moves only where the knob is drawn, not where it was laid out, so the difference
    // of the two positions is the travel. Its end value of 16 equals toggleW less toggleH, 38 -
    // 22.
    knob = ui::Element::of(k).Bounds().X - ui::Element::of(k).LayoutBounds().X;
    track = sw.resolve()->bg;
  });
  v.frames(3);
  EXPECT_EQ(knob, 0);
  EXPECT_EQ(size.W, 38);
  EXPECT_EQ(size.H, 22);
  EXPECT_EQ(track, pal.text.Alpha(0.14f));
  // Only the flag changes, with no click: the switch must follow the caller's value whenever it is
  // drawn.
  on = true;
  for (int i = 0; i < 60; i++) {
    v.frames(1);
    most = std::max(most, knob);
  }
  EXPECT_NEAR(knob, 16, 0.01);
  // The bound lies just past the tolerance of the resting check, so a knob that merely arrives at
  // 16 does not count as overshooting. The peak has to be collected in every frame because the
  // final position no longer shows it.
  EXPECT_GT(most, 16.01) << "a slight overshoot";
  EXPECT_LT(most, 18);
  EXPECT_EQ(track, pal.accent);
}

TEST(Design, BorderlessTakesThePalette) {
  palette pal = testPalette();
  pal.popover = ui::Hex("#fafafa");
  pal.attention = ui::Hex("#f0a000");
  pal.done = ui::Hex("#20a040");
  pal.danger = ui::Hex("#e02020");
  ui::Theme light, dark;
  view v({});
  v.once([&](ui::Context& c) {
    light = borderless(c, pal);
    // The same palette with only the form flipped, so a difference between the two themes comes
    // from the dark flag alone.
    pal.dark = true;
    dark = borderless(c, pal);
  });
  EXPECT_EQ(light.Accent, pal.accent);
  EXPECT_EQ(light.Selection, pal.accent.Alpha(0.25f));
  EXPECT_EQ(light.Border.A, 0);
  EXPECT_EQ(light.Surface, pal.control);
  EXPECT_EQ(light.Inverse, pal.popover);
  EXPECT_EQ(dark.Inverse, pal.popover.Mix(pal.text, 0.06f));
  EXPECT_EQ(light.InverseText, pal.text);
  EXPECT_EQ(light.Warning, pal.attention);
  EXPECT_EQ(light.Success, pal.done);
  EXPECT_EQ(light.Danger, pal.danger);
}

TEST(Design, LooksLayerTheirShadows) {
  palette pal = testPalette();
  pal.cardShadow = ui::Color{0, 0, 0, 20};
  pal.cardShadow2 = ui::Color{0, 0, 0, 10};
  pal.floatShadow = ui::Color{0, 0, 0, 40};
  std::vector<size_t> light, dark;
  view v({});
  auto count = [&](ui::Context& c, bool isDark) {
    pal.dark = isDark;
    std::vector<size_t> out;
    // The five looks share one signature and can be run from a list, each on a fresh box so that
    // shadows do not add up. darkShadow takes no palette and is added last; its count is the same
    // in both forms.
    for (auto look : {raised, paned, chosen, menu, floating}) out.push_back(look(ui::Box(c), pal).resolve()->shadows.size());
    out.push_back(darkShadow(ui::Box(c)).resolve()->shadows.size());
    return out;
  };
  v.once([&](ui::Context& c) {
    light = count(c, false);
    dark = count(c, true);
  });
  // The order is raised, paned, chosen, menu, floating, darkShadow. The dark form is not simply
  // the light one with more layers: a menu goes from four shadows down to three.
  EXPECT_EQ(light, (std::vector<size_t>{2, 1, 2, 4, 2, 3}));
  EXPECT_EQ(dark, (std::vector<size_t>{3, 3, 3, 3, 4, 3}));
}

// --- Tables ----------------------------------------------------------------------------------

TEST(Tables, FileIconsByNameThenSuffix) {
  const iconTheme& t = fileIconTheme();
  struct {
    std::string name, icon;
  } cases[] = {
      {"Dockerfile", "docker"},
      {"app.env.local", "file-text-duo"},  // through the suffix "env.local"
      {"LICENSE", "file-duo"},             // no dot: the default
      {"main.CC", "lang-cpp"},
      {"archive.tar.gz", "file-zip-duo"},
      {"package.json", "npm"},
      {"notes.unknown", "file-duo"},
  };
  for (const auto& tc : cases) EXPECT_EQ(fileIconName(t, tc.name), tc.icon) << tc.name;
  // The exact counts tie this test to the table, so adding or removing an entry means changing
  // them here too.
  EXPECT_EQ(t.names.size(), 107u);
  EXPECT_EQ(t.extensions.size(), 120u);
  EXPECT_TRUE(t.folders.empty());
  EXPECT_EQ(t.folderOpen, "folder-open-duo");
}

TEST(Tables, FileIconEdgeCases) {
  const iconTheme& t = fileIconTheme();
  struct {
    std::string name, icon;
  } cases[] = {
      {"DOCKERFILE", "docker"},             // case is ignored
      {"dockerfile", "docker"},
      {"README.MD", "lang-markdown"},
      {"notes.license", "file-text-duo"},   // only a suffix after a dot is an extension
      {".gitignore", "git"},                // a leading dot: the whole name first
      {".env", "file-text-duo"},            // then the text after it
      {"x.test.ts", "lang-typescript-duo"}, // test.ts, then ts
      {"archive.tar.gz", "file-zip-duo"},
      {"", "file-duo"},
      {"trailing.", "file-duo"},
  };
  for (const auto& tc : cases) EXPECT_EQ(fileIconName(t, tc.name), tc.icon) << tc.name;
  // Folders take no name's icon.
  EXPECT_EQ(folderIconName(t, "Dockerfile", false), "folder-duo");
  // The file table has an icon for some names that start with a dot, but the folder map is empty,
  // so a folder's icon depends only on whether it is open.
  EXPECT_EQ(folderIconName(t, ".git", true), "folder-open-duo");
}

// The 48-pixel drawing of an icon as its pixels.
std::vector<uint8_t> pixelsOf(const ui::SVG& s) {
  // Two drawings can be compared by their bytes only at one size. Pixels are copied one by one,
  // four bytes each, which gives 9216 bytes whatever the layout of the rows in memory.
  vexa::svg::Pixmap pm(48, 48);
  s.doc()->Draw(pm.View(), {255, 255, 255, 255}, false);
  std::vector<uint8_t> out;
  for (int y = 0; y < 48; y++) {
    for (int x = 0; x < 48; x++) out.insert(out.end(), pm.At(x, y), pm.At(x, y) + 4);
  }
  return out;
}

TEST(Tables, FileIconDrawingsByPaletteForm) {
  const ui::SVG& dark = fileIconSVG("lang-go", true);
  const ui::SVG& light = fileIconSVG("lang-go", false);
  // The address is compared, not the picture: repeated asks for one name and form give the same
  // object, and the first reference stays good after the light form has been fetched.
  EXPECT_EQ(&fileIconSVG("lang-go", true), &dark) << "parsed once and kept";
  EXPECT_NE(pixelsOf(dark), pixelsOf(light));
  EXPECT_EQ(pixelsOf(light), pixelsOf(ui::MustParseSVG(*icons::files().Read("icons/files/lang-go_light.svg"))));
  // A name without a drawing takes the dark form of the plain file, in either palette.
  const std::vector<uint8_t> plain = pixelsOf(fileIconSVG("file-duo", true));
  EXPECT_EQ(pixelsOf(fileIconSVG("no-such-icon", false)), plain);
  EXPECT_EQ(pixelsOf(fileIconSVG("no-such-icon", true)), plain);
  // Without this difference the checks above could not tell whether the fallback used the dark or
  // the light form.
  EXPECT_NE(pixelsOf(fileIconSVG("file-duo", false)), plain);
}

// A row's icon: the drawing of the palette's form at 16 points, not shrinking, in grey.
TEST(Tables, FileIconImageIsAGreyPictureOfTheForm) {
  palette pal = testPalette();
  view v({});
  for (bool dark : {false, true}) {
    pal.dark = dark;
    ui::node* file = nullptr;
    ui::node* folder = nullptr;
    v.once([&](ui::Context& c) {
      ui::Row(c).Children([&] {
        file = fileIconImage(c, pal, "main.GO", false, false).resolve();
        folder = fileIconImage(c, pal, "src", true, true).resolve();
      });
    });
    // The nodes are read after their frame has ended but before another one is drawn. The capitals
    // in the file name also check that the suffix is matched without case.
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->ls.kind, ui::kindImage);
    EXPECT_TRUE(file->svg == fileIconSVG("lang-go", dark)) << dark;
    EXPECT_TRUE(folder->svg == fileIconSVG("folder-open-duo", dark)) << dark;
    EXPECT_TRUE(file->gray);
    EXPECT_EQ(file->w, 16);
    EXPECT_EQ(file->h, 16);
  }
}

TEST(Tables, CommandKeysAreTheLineEditingKeysOnly) {
  EXPECT_EQ(commandKeys().size(), 3u);
  EXPECT_EQ(commandKeys().at(ui::KeyBackspace), 0x15);
  EXPECT_EQ(commandKeys().at(ui::KeyLeft), 0x01);
  EXPECT_EQ(commandKeys().at(ui::KeyRight), 0x05);
  for (ui::Key k : {ui::KeyUp, ui::KeyDown, ui::KeyDelete}) EXPECT_FALSE(commandKeys().contains(k)) << k;
}

// Key names are matched without case by their readers; the table holds each once, and
// neither Insert nor the menu key.
TEST(Tables, KeyNamesHoldEveryNamedKeyOnce) {
  const auto& names = keyNames();
  // The map is keyed by the key, so each key can have only one name; the loop below makes sure
  // that the chosen name is not one of the two common alternatives.
  EXPECT_EQ(names.size(), 73u);
  EXPECT_FALSE(names.contains(ui::KeyInsert));
  EXPECT_FALSE(names.contains(ui::KeyContextMenu));
  EXPECT_EQ(names.at(ui::KeyEnter), "Enter");
  EXPECT_EQ(names.at(ui::KeyBackquote), "`");
  for (const auto& [key, name] : names) {
    EXPECT_NE(name, "Return");
    EXPECT_NE(name, "Esc");
  }
}

TEST(Tables, PatternsMatchWhatTheyAreFor) {
  EXPECT_TRUE(lineSuffix->Match("main.go:12:4"));
  // The eleven characters of the path come first, so the match begins at the first colon and takes
  // in both the line and the column.
  EXPECT_EQ(lineSuffix->Find("src/main.go:12:4")->begin, 11u);
  EXPECT_FALSE(lineSuffix->Match("main.go"));
  auto hints = hintPattern->FindAll("see https://x.org/a and ~/src/app.cc at 10.0.0.1:8080 rev 1a2b3c4");
  // The web address, the home path, the host with its port and the short hex revision count once
  // each, and the plain words between them not at all.
  EXPECT_EQ(hints.size(), 4u);
  EXPECT_TRUE(alertMark->Match("  [!WARNING] "));
  EXPECT_EQ(htmlImg->FindSubmatch(R"(<IMG alt="x" src='pic.png'>)")->at(1).text, "pic.png");
  // Each element goes with its contents, not only its tags, and the closing tag in capitals must
  // still end the match.
  EXPECT_EQ(htmlDrop->ReplaceAllLiteral("a<script>x</script>b<style>y</STYLE>c", ""), "abc");
}

TEST(Tables, ColoursIconsAndMotion) {
  EXPECT_EQ(hostColors().size(), 8u);
  EXPECT_EQ(hostColors().at("teal").first, ui::Hex("#13897b"));
  EXPECT_EQ(hostColors().at("teal").second, ui::Hex("#4fd1c0"));
  EXPECT_EQ(roduzFocusEdge(), ui::Hex("#74c7ec"));
  EXPECT_NEAR(landOmega * landOmega, 1000, 1e-9);

  initTables();  // every table builds, every icon is there
  EXPECT_EQ(settingsPageIcons().size(), 10u);
  EXPECT_EQ(settingsPageIcons()[2], terminalIcon());
  EXPECT_EQ(roduzBody().Size(), (std::pair<float, float>{512, 512}));

  EXPECT_EQ(motionOut().d, 80ms);
  EXPECT_EQ(motionQuick().d, 120ms);
  EXPECT_EQ(motionBase().d, 160ms);
  EXPECT_EQ(motionLayout().d, 200ms);
  EXPECT_EQ(sidebarMotion().d, 200ms);
  EXPECT_NEAR(easeOut()(0.5f), 0.9, 0.05) << "a steep start";
  ASSERT_EQ(enterKeys().size(), 2u);
  EXPECT_EQ(enterKeys()[1].At, 120ms);
  // Compared as a whole set, so a command added to or dropped from it fails here.
  EXPECT_EQ(paletteDanger(), (std::set<std::string, std::less<>>{"app.quitAll", "session.close"}));
  const std::map<std::string, std::string> titles = {
      {"pane.close", dravo::locales::PaneClose()},
      {"text.bigger", dravo::locales::PaletteTextBigger()},
      {"text.smaller", dravo::locales::PaletteTextSmaller()},
      {"text.reset", dravo::locales::PaletteTextReset()},
      {"agents.toggle", dravo::locales::PaletteAgents()},
      {"agents.new", dravo::locales::PaletteNewAgent()},
  };
  // The sizes are compared first so that an extra id is noticed, since the loop only visits the
  // expected ones. The table holds functions and not finished strings; each is called at the
  // moment its title is needed.
  ASSERT_EQ(paletteTitles().size(), titles.size());
  for (const auto& [id, title] : titles) EXPECT_EQ(paletteTitles().at(id)(), title) << id;
  EXPECT_EQ(snapCorners().at("snap_corner_3"), "bottom-left");
}

TEST(Tables, OtherFontsSkipTheFirstChoiceAndRepeats) {
  const auto& f = otherFonts();
  // Guards the fixed positions read below, the highest being 12. The list may be longer, so its
  // exact length is left open, unlike those of the other tables.
  ASSERT_GE(f.size(), 13u);
  EXPECT_EQ(f[0], "SF Mono");
  EXPECT_EQ(f[12], "Maple Mono");
  std::set<std::string> seen(f.begin(), f.end());
  // A set drops repeats, so equal sizes mean that no font is listed twice.
  EXPECT_EQ(seen.size(), f.size());
  EXPECT_FALSE(seen.contains("JetBrainsMono Nerd Font Mono"));
  EXPECT_FALSE(seen.contains(""));
}

}  // namespace
}  // namespace dravo::app
