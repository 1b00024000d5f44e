#include "vexa/ui/markdown/view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/testutil/testutil.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/richtext.h"
#include "vexa/ui/selection.h"
#include "vexa/ui/textlink.h"

namespace vexa::ui::markdown {
namespace {

using namespace std::chrono_literals;

void collect(node* n, const std::function<bool(node*)>& pred, std::vector<node*>& out) {
  for (; n != nullptr; n = n->next) {
    if (pred(n)) out.push_back(n);
    collect(n->first, pred, out);
  }
}

// A headless window showing one markdown view.
struct shown {
  std::string src;
  Options o;
  bool streaming = false;
  viewState* vs = nullptr;
  uint64_t col = 0;
  ui::testing::window win{[this](ui::Context& c) {
                            ui::Element e = build(c, src, &o, streaming);
                            vs = stateOf(e);
                            col = e.ID();
                          },
                          600, 2000};
  explicit shown(std::string s) : src(std::move(s)) { ui::useRichText(win.rt); }
  void frame() { win.frame(); }
  std::vector<node*> all(const std::function<bool(node*)>& pred) {
    std::vector<node*> out;
    collect(win.rt.c.root, pred, out);
    return out;
  }
  node* byID(uint64_t id) {
    auto v = all([id](node* n) { return n->id == id; });
    return v.empty() ? nullptr : v[0];
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (node* n : all([](node* n) { return n->ls.kind == kindText && !n->ls.text.empty(); })) out.push_back(n->ls.text);
    return out;
  }
  const elemInfo& elemOfBlock(int block, int line = -1) {
    for (const auto& e : vs->elems)
      if (e.block == block && e.line == line) return e;
    ADD_FAILURE() << "no element of block " << block;
    static elemInfo none;
    return none;
  }
  float em(float v) const { return vs->th.em(v); }
};

TEST(MarkdownView, EmptySourceAndDefaultExtensions) {
  shown v("");
  v.frame();
  ASSERT_NE(v.vs, nullptr);
  node* col = v.byID(v.col);
  ASSERT_NE(col, nullptr);
  EXPECT_EQ(col->first, nullptr);
  EXPECT_EQ(v.vs->ext, 63u);
  v.o.Extensions = 63;
  v.src = "| a |\n|---|\n| b |\n";
  v.frame();
  EXPECT_EQ(v.vs->doc->Block(1).Kind, parser::Table);
}

TEST(MarkdownView, SpacingAfterHeadingsAndAroundNotes) {
  shown v("# Title\n\nfirst\n\n[^n]: note\n\nsecond x[^n]\n\n## Sub\n");
  v.frame();
  auto margin = [&](int block) { return v.byID(v.elemOfBlock(block).id)->ls.margin[0]; };
  const auto& d = *v.vs->doc;
  std::vector<int> paras, heads;
  for (int i = 1; i < d.Len(); i++) {
    if (d.Block(i).Kind == parser::Paragraph && d.Block(i).Parent == 0) paras.push_back(i);
    if (d.Block(i).Kind == parser::Heading) heads.push_back(i);
  }
  ASSERT_EQ(paras.size(), 2u);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_FLOAT_EQ(margin(heads[0]), 0);
  EXPECT_FLOAT_EQ(margin(paras[0]), v.em(0.55f));
  EXPECT_FLOAT_EQ(margin(paras[1]), v.em(0.75f));  // the definition between takes no room
  EXPECT_FLOAT_EQ(margin(heads[1]), v.em(1.4f));
}

TEST(MarkdownView, AnchorsAndSlugs) {
  struct {
    std::string text, slug;
  } slugs[] = {{"Hello, World!", "hello-world"}, {"  a  b ", "a--b"}, {"Ünïcode_ok-1", "ünïcode_ok-1"}, {"日本 語", "日本-語"}};
  for (const auto& s : slugs) EXPECT_EQ(Slug(s.text), s.slug) << s.text;
  shown v("# Intro\n\n# My Heading\n\n# intro\n");
  v.frame();
  EXPECT_EQ(v.vs->headingNamed("Intro"), 1);
  EXPECT_EQ(v.vs->headingNamed("My Heading"), -1);
  EXPECT_EQ(v.vs->headingNamed("my-heading"), 2);
  // The anchor option scrolls once per version.
  v.o.Anchor = "#my-heading";
  v.frame();
  EXPECT_EQ(v.vs->scrollTo, -1);  // cleared by building the heading
  EXPECT_EQ(v.vs->anchor, "#my-heading");
}

TEST(MarkdownView, LinkTable) {
  struct {
    std::string dest;
    bool router, want;
  } cases[] = {
      {"https://a.example/x", false, true}, {"HTTP://a.example", false, true}, {"mailto:me@a.example", false, true},
      {"ftp://a.example", false, false},    {"javascript:alert(1)", true, false}, {"docs/a.md", false, false},
      {"docs/a.md", true, true},            {"//evil.example/x", true, false},   {"docs\\a.md", true, false},
      {"?q=1", true, true},                 {"a/b:c", true, true},
  };
  for (const auto& c : cases) EXPECT_EQ(linkAllowed(c.dest, c.router), c.want) << c.dest << " " << c.router;
}

TEST(MarkdownView, ClicksOnLinks) {
  shown v("[web](https://a.example/) [rel](docs/a.md) [top](#sub) [^1]\n\n## Sub\n\n[^1]: note\n");
  v.frame();
  v.frame();
  auto links = [&] { return v.all([](node* n) { return n->widget == "Link"; }); };
  auto clickLink = [&](size_t k) {
    auto l = links();
    ASSERT_GT(l.size(), k);
    v.win.click(l[k]->st->x + 2, l[k]->st->y + 2);
    v.frame();
  };
  ASSERT_EQ(links().size(), 4u);
  clickLink(0);
  ASSERT_EQ(v.win.fake.opened.size(), 1u);
  EXPECT_EQ(v.win.fake.opened[0], "https://a.example/");
  clickLink(1);  // relative without a router: inert
  EXPECT_EQ(v.win.fake.opened.size(), 1u);

  std::vector<std::string> got;
  v.o.OnLink = [&](const std::string& d) { got.push_back(d); };
  v.frame();
  for (size_t k = 0; k < 3; k++) clickLink(k);
  EXPECT_EQ(got, (std::vector<std::string>{"https://a.example/", "docs/a.md", "#sub"}));
  EXPECT_EQ(v.win.fake.opened.size(), 1u);
}

TEST(MarkdownView, ABlockHookThatDeclinesKeepsItsElements) {
  shown v("para\n");
  v.o.Block = [](ui::Context& c, parser::Document& d, int i) {
    if (d.Block(i).Kind != parser::Paragraph) return false;
    ui::Text(c, "hooked");
    return false;
  };
  v.frame();
  auto t = v.texts();
  auto hooked = std::find(t.begin(), t.end(), "hooked");
  ASSERT_NE(hooked, t.end());
  EXPECT_EQ(v.vs->paras[1].p.text(), "para");
  v.o.Block = [](ui::Context& c, parser::Document&, int) {
    ui::Text(c, "mine");
    return true;
  };
  v.frame();
  EXPECT_TRUE(v.vs->elems.empty());
}

TEST(MarkdownView, ListMarkers) {
  struct {
    std::string src;
    std::vector<std::string> markers;
  } cases[] = {
      {"8. a\n9. b\n10. c\n", {"8.", "9.", "10."}},
      {"1. a\n1. b\n1. c\n", {"1.", "2.", "3."}},
      {"1) a\n2) b\n", {"1)", "2)"}},
      {"- a\n  - b\n    - c\n      - d\n", {"•", "◦", "▪", "▪"}},
      {"1. [ ] task\n2. [x] done\n", {}},
  };
  for (const auto& c : cases) {
    shown v(c.src);
    v.frame();
    std::vector<std::string> got;
    for (const auto& t : v.texts()) {
      if (t == "•" || t == "◦" || t == "▪" || (!t.empty() && (t.back() == '.' || t.back() == ')') && isdigit(t[0])))
        got.push_back(t);
    }
    EXPECT_EQ(got, c.markers) << c.src;
  }
  shown tasks("- [x] done\n- [ ] open\n");
  tasks.frame();
  auto boxes = tasks.all([](node* n) { return n->role == static_cast<uint8_t>(ui::Role::Checkbox); });
  EXPECT_EQ(boxes.size(), 2u);
}

TEST(MarkdownView, FootnotesNumberedByDefinition) {
  shown v("x[^a] y[^b]\n\n[^b]: B note\n\n[^a]: A note\n");
  v.frame();
  EXPECT_EQ(v.vs->paras[1].p.text(), "x[2] y[1]");
  auto t = v.texts();
  auto one = std::find(t.begin(), t.end(), "1."), two = std::find(t.begin(), t.end(), "2.");
  ASSERT_NE(one, t.end());
  ASSERT_NE(two, t.end());
  EXPECT_LT(one, two);
  shown none("no notes here\n");
  none.frame();
  EXPECT_TRUE(none.vs->notes.empty());
}

TEST(MarkdownView, CodeRenderersAndTheCopyButton) {
  int toml = 0, bare = 0;
  shown v("```toml\na = 1\n```\n\n```TOML\nb = 2\n```\n\n```\nplain\n```\n");
  v.o.Code["toml"] = [&](ui::Context& c, CodeBlockView* b) {
    toml++;
    EXPECT_EQ(b->Code(), "a = 1\n");
    b->Body(c);
  };
  v.o.Code[""] = [&](ui::Context&, CodeBlockView*) { bare++; };
  v.frame();
  EXPECT_EQ(toml, 1);
  EXPECT_EQ(bare, 1);
  auto buttons = v.all([](node* n) { return n->ls.text == "Copy"; });
  EXPECT_EQ(buttons.size(), 1u);  // the TOML block took the built-in rendering

  shown s("```go\nx := 1\n");
  s.streaming = true;
  s.frame();
  auto copy = s.all([](node* n) { return n->first && n->first->next && n->first->next->ls.text == "Copy"; });
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_TRUE(copy[0]->flags & flagDisabled);
}

TEST(MarkdownView, TableWidthsOnlyGrowWhileOpen) {
  std::string head = "| h | i |\n|---|---|\n";
  shown v(head + "| a much longer cell | x |\n");
  v.streaming = true;
  v.o.Reveal = new Reveal{RevealInstant, {}, {}};
  v.frame();
  int start = v.vs->doc->Block(1).Start;
  std::vector<float> w1 = v.vs->tables[start].widths;
  ASSERT_EQ(w1.size(), 2u);
  v.src = head + "| a much longer cell | x |\n| s | t |\n";
  v.frame();
  std::vector<float> w2 = v.vs->tables[start].widths;
  EXPECT_GE(w2[0], w1[0]);
  // Closed: widths come afresh from the cells.
  v.streaming = false;
  v.src = head + "| s | t |\n\nend\n";
  v.frame();
  v.frame();
  auto closed = v.vs->tables.begin()->second.widths;
  EXPECT_LT(closed[0], w1[0]);
  float padX = v.em(0.6f);
  EXPECT_GE(closed[0], 2 * padX + 1);
  delete v.o.Reveal;
  v.o.Reveal = nullptr;
}

TEST(MarkdownView, OneLoadPerURL) {
  static Reveal instant{RevealInstant, {}, {}};
  std::atomic<int> loads{0};
  Options o;
  o.LoadImage = [&](const std::string&) -> base::Result<std::shared_ptr<const ui::ImageSource>> {
    loads++;
    return std::make_shared<ui::SVG>(ui::MustParseSVG(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\"><rect width=\"400\" height=\"200\"/></svg>"));
  };
  std::string src = "![a](p.png)\n![b](p.png)\n\n![c](p.png) word\n";
  shown one(src), two(src);
  one.o = o;
  one.o.LoadImage = o.LoadImage;
  one.frame();
  auto [entry, made] = one.o.images.loadOrStore("p.png");
  EXPECT_FALSE(made);
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    std::lock_guard lock(entry->mu);
    if (entry->done) break;
  }
  one.frame();
  EXPECT_EQ(loads.load(), 1);
  auto pics = one.all([](node* n) { return n->ls.kind == kindImage; });
  ASSERT_EQ(pics.size(), 2u);
  EXPECT_FLOAT_EQ(pics[0]->ls.aspect, 2);
  ASSERT_EQ(one.vs->doc->Len(), 3);
  EXPECT_EQ(one.vs->paras[2].p.text(), "[c] word");
  // A second view of the same options shares the loads.
  Options* shared = &one.o;
  ui::testing::window w2([&](ui::Context& c) { View(c, src, shared); });
  w2.frame();
  EXPECT_EQ(loads.load(), 1);
  // A copy of the options starts afresh.
  Options copy = one.o;
  EXPECT_EQ(copy.images.size(), 0u);

  // A streamed image still missing its closing parenthesis stays a placeholder.
  shown streamed("![a](p.png");
  streamed.o.LoadImage = o.LoadImage;
  streamed.o.Reveal = &instant;
  streamed.streaming = true;
  auto [e2, made2] = streamed.o.images.loadOrStore("p.png");
  ASSERT_TRUE(made2);
  {
    std::lock_guard lock(e2->mu);
    e2->src = entry->src;
    e2->done = true;
  }
  streamed.frame();
  EXPECT_TRUE(streamed.all([](node* n) { return n->ls.kind == kindImage; }).empty());
  streamed.src += ")";
  streamed.streaming = false;
  streamed.frame();
  EXPECT_EQ(streamed.all([](node* n) { return n->ls.kind == kindImage; }).size(), 1u);
  EXPECT_EQ(loads.load(), 1);
}

TEST(MarkdownView, AnEditBeforeTheEndForgetsTheStates) {
  shown v("```go\nx\n```\n\n| a |\n|---|\n| b |\n");
  v.frame();
  ASSERT_EQ(v.vs->codes.size(), 1u);
  ASSERT_EQ(v.vs->tables.size(), 1u);
  // A mark that only the old state carries.
  v.vs->codes.begin()->second.tokenized = 1000;
  v.src += "more\n";  // appended: the states stay
  v.frame();
  EXPECT_EQ(v.vs->codes.begin()->second.tokenized, 1000);
  v.src = "``` go\nx\n```\n\n| a |\n|---|\n| b |\n\nmore\n";
  v.frame();
  ASSERT_EQ(v.vs->codes.size(), 1u);
  EXPECT_LT(v.vs->codes.begin()->second.tokenized, 1000);
}


TEST(MarkdownView, AThemeChangeRebuildsEverySpan) {
  Theme partial;
  shown v("para\n");
  v.o.Theme = &partial;
  v.frame();
  v.vs->paras[1].p.measured = true;  // a mark that a rebuild clears
  v.frame();
  EXPECT_TRUE(v.vs->paras[1].p.measured) << "nothing changed: the cache holds";
  partial.TableMaxColumn = 30;
  v.frame();
  EXPECT_FALSE(v.vs->paras[1].p.measured);
  EXPECT_EQ(v.vs->th.TableMaxColumn, 30);
}

TEST(MarkdownView, StreamingAsksForFramesUntilShown) {
  shown still(std::string(2000, 'x') + "\n");
  still.frame();
  still.frame();
  EXPECT_FALSE(still.win.rt.animating) << "a finished text wants no frames";
  EXPECT_EQ(still.vs->doc->Source().size(), 2001u);

  std::string words;
  for (int k = 0; k < 300; k++) words += "word ";
  shown s(words);
  s.streaming = true;
  s.frame();
  size_t first = s.vs->doc->Source().size();
  EXPECT_LT(first, words.size());
  EXPECT_TRUE(s.vs->doc->Streaming());
  EXPECT_TRUE(s.win.rt.animating);
  s.win.clock.Advance(16ms);
  s.frame();
  EXPECT_GT(s.vs->doc->Source().size(), first);
  // Streaming stops: the backlog is still revealed, then the frames stop.
  s.streaming = false;
  for (int k = 0; k < 200 && s.vs->doc->Source().size() < words.size(); k++) {
    s.win.clock.Advance(16ms);
    s.frame();
    EXPECT_TRUE(s.win.rt.animating || s.vs->doc->Source().size() == words.size());
  }
  EXPECT_EQ(s.vs->doc->Source(), words);
  for (int k = 0; k < 30; k++) {
    s.win.clock.Advance(16ms);
    s.frame();
  }
  EXPECT_FALSE(s.vs->doc->Streaming());
  EXPECT_FALSE(s.win.rt.animating);
}

TEST(MarkdownView, ImagePlaceholdersAndStripes) {
  shown v("![](nothing.png)\n\n| a |\n|---|\n| 1 |\n| 2 |\n| 3 |\n");
  v.frame();
  auto t = v.texts();
  EXPECT_NE(std::find(t.begin(), t.end(), "Image"), t.end()) << "no loader: the placeholder names an image";
  auto rows = v.all([](node* n) { return n->role == static_cast<uint8_t>(ui::Role::TableRow); });
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1]->bg, ui::Color{}) << "no stripes by default";
  Theme partial;
  partial.TableStripe = ui::Color{1, 2, 3, 40};
  v.o.Theme = &partial;
  v.frame();
  rows = v.all([](node* n) { return n->role == static_cast<uint8_t>(ui::Role::TableRow); });
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1]->bg, partial.TableStripe);
  EXPECT_EQ(rows[2]->bg, ui::Color{});
  EXPECT_EQ(rows[3]->bg, partial.TableStripe);
}

// A view in a scroll view of 600 by 2000: a long paragraph lays out only its slices in sight,
// so what it shows is read while scrolling through it a screen at a time.
struct scrolledView {
  std::string src;
  Options o;
  ScrollState scroll;
  viewState* vs = nullptr;
  ui::testing::window win;
  explicit scrolledView(std::string s, float w = 600, float h = 2000)
      : src(std::move(s)),
        win([this](ui::Context& c) {
          ui::Scroll(c).Fill().TrackScroll(&scroll).Children([&] { vs = stateOf(build(c, src, &o, false)); });
        }, w, h) {
    ui::useRichText(win.rt);
  }
  std::vector<node*> all(const std::function<bool(node*)>& pred) {
    std::vector<node*> out;
    collect(win.rt.c.root, pred, out);
    return out;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (node* n : all([](node* n) { return n->ls.kind == kindText && !n->ls.text.empty(); })) out.push_back(n->ls.text);
    return out;
  }
  // Every text shown from the top to the end, and the deepest element on the way.
  std::vector<std::string> scrolledThrough(int* deepest = nullptr) {
    std::vector<std::string> seen;
    for (int k = 0; k < 400; k++) {
      // The view lays out what the last frame's layout showed of it.
      win.frame();
      win.frame();
      for (auto& t : texts()) seen.push_back(std::move(t));
      if (deepest != nullptr) {
        for (node* n : all([](node*) { return true; })) *deepest = std::max(*deepest, static_cast<int>(n->depth));
      }
      if (scroll.Y >= scroll.MaxY && k > 0) break;
      scroll.Y = std::min(scroll.Y + 1500, scroll.MaxY);
    }
    return seen;
  }
};

TEST(MarkdownView, DeepNestingIsLaidOutAtTheThirtySecondLevel) {
  std::string quotes;
  for (int k = 0; k < 5000; k++) quotes += "> ";
  quotes += "core\n\n";
  std::string lists;
  for (int k = 0; k < 300; k++) lists += std::string(static_cast<size_t>(2 * k), ' ') + "- item\n";
  scrolledView v(quotes + lists);
  int deepest = 0;
  auto t = v.scrolledThrough(&deepest);
  EXPECT_LT(deepest, 32 * 3 + 20);
  EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const std::string& s) { return s.ends_with("core"); }));
  EXPECT_TRUE(std::any_of(t.begin(), t.end(), [](const std::string& s) { return s == "item"; }));
}

// Hostile shapes of about 200 KB, each shown by the system's text engine (in a process of its
// own, since it stays installed) within a time a busy machine with the sanitizers meets: the
// parser opens at most 100 containers a line and the view lays out 32 levels, so what is left
// is one long paragraph, whose lines must not cost the whole paragraph each.
TEST(MarkdownView, HostileShapesShowInTime) {
  EXPECT_EQ(base::testutil::RunSelf("MarkdownViewSystemText.DISABLED_HostileShapes", {}), 0);
}
TEST(MarkdownViewSystemText, DISABLED_HostileShapes) {
  ui::installSystemText();
  constexpr size_t size = 200000;
  auto fill = [](std::string_view unit, std::string_view end = "") {
    std::string s;
    while (s.size() < size) s += unit;
    return s + std::string(end);
  };
  struct shape {
    const char* name;
    std::string src;
    std::string last;  // the end of the shown text
  } shapes[] = {
      {"nested quotes", std::string(size, '>') + "z", ">z"},
      {"nested quotes around a word", fill(">", " end\n"), "> end"},
      {"nested lists", fill("- ", "end"), "- end"},
      {"quotes and lists", fill("> - ", "end"), "- end"},
      {"quotes, numbers and bullets", fill("> 1. * ", "end"), "* end"},
      {"lines of deep quotes", fill(std::string(1000, '>') + " x\n", "end"), "end"},
      {"one long word", std::string(size, 'a') + "z", "az"},
      {"escapes", fill("\\\\", "z"), "\\z"},
  };
  for (const shape& sh : shapes) {
    const auto t0 = std::chrono::steady_clock::now();
    scrolledView v(sh.src);
    v.win.frame();
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::seconds(10)) << sh.name;
    auto t = v.scrolledThrough();
    EXPECT_TRUE(std::any_of(t.begin(), t.end(), [&](const std::string& x) { return x.ends_with(sh.last); }))
        << sh.name << " does not show its end";
  }
}

// Only the top-level blocks near the visible part are laid out; the others stand in at the
// height they had, so the scroll extent holds, and scrolling lays out what comes into sight.
TEST(MarkdownView, OnlyBlocksInSightAreLaidOut) {
  std::string src = "# Start\n\n";
  for (int k = 0; k < 300; k++) src += "Paragraph number " + std::to_string(k) + " of the text.\n\n";
  Options o;
  viewState* vs = nullptr;
  ScrollState scroll;
  ui::testing::window win{[&](ui::Context& c) {
                            ui::Scroll(c).Fill().TrackScroll(&scroll).Children([&] { vs = stateOf(build(c, src, &o, false)); });
                          },
                          600, 400};
  ui::useRichText(win.rt);
  auto built = [&](int block) {
    return std::any_of(vs->elems.begin(), vs->elems.end(), [&](const elemInfo& e) { return e.block == block; });
  };
  win.frame();
  win.frame();
  ASSERT_NE(vs, nullptr);
  EXPECT_TRUE(built(1));
  EXPECT_FALSE(built(301)) << "the last paragraph is far out of sight";
  EXPECT_LT(vs->elems.size(), 150u);
  const float extent = scroll.MaxY;
  EXPECT_GT(extent, 300 * vs->th.em(vs->th.LineHeight));
  // A block keeps its element while the blocks above it turn into a stand-in.
  auto idOf = [&](int block) {
    for (const auto& e : vs->elems)
      if (e.block == block) return e.id;
    return uint64_t{0};
  };
  const uint64_t id20 = idOf(20);
  ASSERT_NE(id20, 0U);
  win.wheel(300, 200, 0, 500, true);
  win.frame();
  win.frame();
  EXPECT_FALSE(built(1));
  EXPECT_EQ(idOf(20), id20);
  // Scrolled to the end: the last paragraphs are laid out, the first ones stand in.
  for (int k = 0; k < 60 && !built(301); k++) {
    win.wheel(300, 200, 0, 4000, true);
    win.frame();
  }
  EXPECT_TRUE(built(301));
  EXPECT_FALSE(built(1));
  EXPECT_NEAR(scroll.MaxY, extent, extent * 0.2f);
  // An anchor far away is laid out to be scrolled to.
  o.Anchor = "#start";
  win.frame();
  EXPECT_TRUE(built(1));
}

// A paragraph of 20,000 links is laid out in slices: only those near the visible part take
// elements, the others stand in at their heights, and scrolling lays out what comes into
// sight. A table of 150 columns shows its first 100 and says so.
TEST(MarkdownView, ALongParagraphLaysOutOnlyTheSlicesInSight) {
  std::string src = "intro\n\n";
  for (int k = 0; k < 20000; k++) src += "[w](u) ";
  scrolledView v(src, 600, 400);
  auto& win = v.win;
  win.frame();
  win.frame();
  viewState* vs = v.vs;
  ASSERT_NE(vs, nullptr);
  const para& p = vs->paras[2].p;
  ASSERT_GT(p.slices.size(), 100u);
  EXPECT_TRUE(vs->paras[1].p.slices.empty()) << "a short paragraph is one element";
  auto slicesBuilt = [&] {
    std::vector<int> out;
    for (const auto& e : vs->elems) {
      if (e.block == 2) out.push_back(e.rune);
    }
    return out;
  };
  auto links = [&] {
    std::vector<node*> out;
    collect(win.rt.c.root, [](node* n) { return n->widget == "Link"; }, out);
    return out.size();
  };
  EXPECT_LT(slicesBuilt().size(), p.slices.size() / 5);
  EXPECT_LT(links(), p.slices.size() / 5 * slicePieces);
  EXPECT_EQ(slicesBuilt().front(), 0);
  EXPECT_GT(v.scroll.MaxY, 50 * vs->th.em(vs->th.LineHeight)) << "the stand-ins hold the extent";
  for (int k = 0; k < 400 && slicesBuilt().back() != p.slices.back().rune; k++) {
    win.wheel(300, 200, 0, 4000, true);
    win.frame();
  }
  EXPECT_EQ(slicesBuilt().back(), p.slices.back().rune);
  EXPECT_NE(slicesBuilt().front(), 0) << "the first slices stand in once far above";
  EXPECT_LT(slicesBuilt().size(), p.slices.size() / 5);
}

// Lists, tables and code blocks of many items, rows or lines lay out only those in sight, as
// the top-level blocks are: the end, scrolled to, is laid out and the start is not.
TEST(MarkdownView, ItemsRowsAndLinesOutOfSightStandIn) {
  auto many = [](std::string_view unit, int n) {
    std::string s;
    for (int k = 0; k < n; k++) s += unit;
    return s;
  };
  struct shape {
    const char* name;
    std::string src;
  };
  const shape shapes[] = {
      {"items", "- first\n" + many("- a\n", 20000) + "- last\n"},
      {"ordered", "1. first\n" + many("1. a\n", 20000) + "1. last\n"},
      {"nested", "- first\n" + many("- a\n  - a\n    - a\n", 5000) + "- a\n  - last\n"},
      {"quoted", "> - first\n" + many("> - a\n", 20000) + "> - last\n"},
      {"rows", "|first|\n|-|\n" + many("|a|\n", 20000) + "|last|\n"},
      {"code", "```\nfirst\n" + many("a\n", 20000) + "last\n```\n"},
      {"paragraphs", "first\n\n" + many("a\n\n", 20000) + "last\n"},
      {"headings", "# first\n" + many("# a\n", 20000) + "# last\n"},
      {"quotes", "> first\n\n" + many("> a\n\n", 20000) + "> last\n"},
      // Where a block starts is summed over all before it: over a million, a float sum misses
      // the end by more than a screen.
      {"a million paragraphs", "first\n\n" + many("a\n\n", 1000000) + "last\n"},
  };
  for (const shape& sh : shapes) {
    SCOPED_TRACE(sh.name);
    Options o;
    viewState* vs = nullptr;
    ScrollState scroll;
    ui::testing::window win{[&](ui::Context& c) {
                              ui::Scroll(c).Fill().TrackScroll(&scroll).Children(
                                  [&] { vs = stateOf(build(c, sh.src, &o, false)); });
                            },
                            600, 400};
    ui::useRichText(win.rt);
    // Whether an element shows the text, read from the document.
    auto shows = [&](std::string_view text) {
      for (const elemInfo& e : vs->elems) {
        const parser::Block& b = vs->doc->Block(e.block);
        if (b.Kind == parser::CodeBlock) {
          for (int l = e.line; l < std::min(e.line + codeChunkLines, vs->doc->LineCount(e.block)); l++) {
            if (vs->doc->Line(e.block, l).first == text) return true;
          }
        } else if (parser::PlainText(vs->doc->Inlines(e.block)) == text) {
          return true;
        }
      }
      return false;
    };
    win.frame();
    win.frame();
    ASSERT_NE(vs, nullptr);
    EXPECT_TRUE(shows("first"));
    EXPECT_FALSE(shows("last"));
    EXPECT_LT(vs->elems.size(), 200u);
    EXPECT_GT(scroll.MaxY, 5000 * vs->th.em(vs->th.LineHeight)) << "the stand-ins keep the extent";
    // Once at the end, the frames the view asks for by itself bring the end into sight.
    scroll.Y = scroll.MaxY;
    win.settle(50);
    EXPECT_TRUE(shows("last"));
    EXPECT_FALSE(shows("first"));
    EXPECT_LT(vs->elems.size(), 200u);
    for (int k = 0; k < 20 && !shows("first"); k++) {
      scroll.Y = 0;
      win.frame();
    }
    EXPECT_TRUE(shows("first"));
  }
}

TEST(MarkdownView, AWideTableShowsItsFirstColumnsAndSaysSo) {
  std::string head = "|", rule = "|", row = "|";
  for (int k = 0; k < 150; k++) {
    head += "h" + std::to_string(k) + "|";
    rule += "-|";
    row += "c" + std::to_string(k) + "|";
  }
  shown v(head + "\n" + rule + "\n" + row + "\n");
  v.frame();
  int cells = 0;
  for (const auto& e : v.vs->elems) cells += v.vs->doc->Block(e.block).Kind == parser::TableCell ? 1 : 0;
  EXPECT_EQ(cells, 2 * static_cast<int>(maxTableColumns));
  auto t = v.texts();
  auto has = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) != t.end(); };
  EXPECT_TRUE(has("h99") && has("c99"));
  EXPECT_FALSE(has("h100") || has("c100"));
  EXPECT_TRUE(has("Shows the first 100 columns. The table has more."));
  v.o.ColumnsCut = [](int shown) { return "first " + std::to_string(shown); };
  v.frame();
  t = v.texts();
  EXPECT_TRUE(has("first 100"));
  // A table within the limit has no note.
  shown narrow("| a | b |\n|---|---|\n| c | d |\n");
  narrow.frame();
  for (const auto& text : narrow.texts()) EXPECT_EQ(text.find("columns"), std::string::npos) << text;
}

// A long document in a scroll view of 600 by 400, on the real frame loop with a host that
// records the clipboard: a link to a heading in a quote at its end.
struct longDoc {
  std::string src;
  Options o;
  viewState* vs = nullptr;
  ScrollState scroll;
  ui::testing::fieldWindow win{[this](ui::Context& c) {
                                 ui::Scroll(c).Fill().TrackScroll(&scroll).Children(
                                     [&] { vs = stateOf(build(c, src, &o, false)); });
                               },
                               600, 400};
  explicit longDoc(std::string_view end = "> ## Deep\n") {
    src = "[to the end](#deep)\n\n";
    for (int k = 0; k < 300; k++) src += "Paragraph number " + std::to_string(k) + " of the text.\n\n";
    src += end;
    win.frame();
    win.frame();
  }
  bool built(int block) {
    return std::any_of(vs->elems.begin(), vs->elems.end(), [&](const elemInfo& e) { return e.block == block; });
  }
  uint64_t idOf(int block) {
    for (const auto& e : vs->elems)
      if (e.block == block) return e.id;
    return 0;
  }
  int heading() { return vs->headingNamed("deep"); }
  void wheel(float dy) {
    platform::SurfaceEvent ev;
    ev.Kind = surface::Scroll;
    ev.X = 300;
    ev.Y = 200;
    ev.DY = dy;
    ev.Precise = true;
    win.send(ev);
    win.frame();
    win.frame();
  }
  // The text of the last copy, in one of its forms.
  std::string copied(std::string_view type) {
    if (win.h.clipData.empty()) return "";
    return win.h.clipData.back().Read(type).value_or("");
  }
};

// The heading to go to is laid out though the quote or list around it is far out of sight.
TEST(MarkdownView, AnchorToAHeadingInsideAQuoteOutOfSight) {
  for (std::string_view end : {"> ## Deep\n", "- ## Deep\n", "1. Item\n\n   > ## Deep\n"}) {
    longDoc d(end);
    const int h = d.heading();
    ASSERT_GT(h, 300) << end;
    EXPECT_NE(d.vs->doc->Block(h).Parent, 0) << end << ": the heading stands in a container";
    EXPECT_FALSE(d.built(h)) << end;
    d.o.Anchor = "#deep";
    d.win.frame();
    d.win.frame();
    EXPECT_TRUE(d.built(h)) << end;
    EXPECT_GT(d.scroll.Y, 300 * d.vs->th.em(d.vs->th.LineHeight)) << end << ": scrolled to it";
  }
}

// Select All and Copy take the whole document, blocks out of sight too, also after the view
// scrolled; a selection whose ends lie far apart keeps its ends laid out and copies what lies
// between.
TEST(MarkdownCopy, SelectionsReachBlocksOutOfSight) {
  longDoc d;
  ASSERT_FALSE(d.built(301));
  const ui::state* p0 = d.win.st(d.idOf(2));
  ASSERT_NE(p0, nullptr);
  d.win.click(p0->vx + 2, p0->vy + 4);
  d.win.frame();
  d.win.command("selectAll");
  d.win.frame();
  d.win.command("copy");
  const std::string text = d.copied("text/plain"), mark = d.copied("text/markdown");
  EXPECT_TRUE(text.starts_with("to the end\n\nParagraph number 0 of the text.\n\n")) << text.substr(0, 80);
  EXPECT_NE(text.find("Paragraph number 150 of the text.\n\nParagraph number 151 of the text."), std::string::npos);
  EXPECT_TRUE(text.ends_with("Paragraph number 299 of the text.\n\nDeep")) << text.substr(text.size() - std::min<size_t>(80, text.size()));
  EXPECT_EQ(mark, d.src.substr(0, d.src.size() - 1));
  // Scrolled to the middle: both ends stay laid out, and the copy is still the whole.
  d.wheel(6000);
  EXPECT_FALSE(d.built(5)) << "laid out before, now far above";
  ASSERT_TRUE(ui::textSelectionIsAll(*d.win.rt, d.vs->colID));
  d.win.command("copy");
  EXPECT_EQ(d.copied("text/plain"), text);
  EXPECT_EQ(d.copied("text/markdown"), mark);

  // A selection from the second paragraph to one far below, made by a click, scrolling and a
  // shift-click, as a person makes it.
  d.wheel(-100000);
  const ui::state* p1 = d.win.st(d.idOf(3));
  ASSERT_NE(p1, nullptr);
  d.win.click(p1->vx + 1, p1->vy + 4);
  d.win.frame();
  auto shown = [&](int block) {
    const ui::state* st = d.built(block) ? d.win.st(d.idOf(block)) : nullptr;
    return st != nullptr && st->vh > 0 ? st : nullptr;
  };
  for (int k = 0; k < 200 && shown(250) == nullptr; k++) d.wheel(150);
  const ui::state* p250 = shown(250);
  ASSERT_NE(p250, nullptr);
  d.win.click(p250->vx + 41, p250->vy + 4, 1, ModShift);
  d.win.frame();
  d.win.frame();
  EXPECT_TRUE(d.built(3)) << "the selection's start stays laid out";
  EXPECT_FALSE(d.built(100));
  d.win.command("copy");
  const std::string between = d.copied("text/plain");
  EXPECT_TRUE(between.starts_with("Paragraph number 1 of the text.\n\nParagraph number 2 ")) << between.substr(0, 80);
  EXPECT_NE(between.find("\n\nParagraph number 100 of the text.\n\n"), std::string::npos);
  const std::string tail = between.substr(between.rfind("\n\n") + 2);
  EXPECT_EQ(tail, "Para") << between.substr(between.size() - std::min<size_t>(80, between.size()));
  EXPECT_NE(d.copied("text/markdown").find("Paragraph number 100 of the text.\n\nParagraph number 101"), std::string::npos);
}

// A selection from the first slice of a long paragraph to one far below, made by a click,
// scrolling and a shift-click, copies every word between, those of the slices out of sight
// too; Select All copies the paragraph whole.
TEST(MarkdownCopy, ASelectionAcrossTheSlicesOfALongParagraph) {
  std::string words;
  for (int k = 0; k < 20000; k++) words += "w" + std::to_string(k) + " ";
  words.pop_back();
  longDoc d;
  d.src = words + "\n";
  d.win.frame();
  d.win.frame();
  const para& p = d.vs->paras[1].p;
  ASSERT_GT(p.slices.size(), 20u);
  auto sliceAt = [&](int rune) -> const ui::state* {
    for (const auto& e : d.vs->elems) {
      if (e.block == 1 && e.rune == rune) {
        const ui::state* st = d.win.st(e.id);
        return st != nullptr && st->vh > 0 ? st : nullptr;
      }
    }
    return nullptr;
  };
  const ui::state* first = sliceAt(0);
  ASSERT_NE(first, nullptr);
  d.win.click(first->vx + 1, first->vy + 4);
  d.win.frame();
  const int far = p.slices[p.slices.size() / 2].rune;
  for (int k = 0; k < 400 && sliceAt(far) == nullptr; k++) d.wheel(150);
  const ui::state* there = sliceAt(far);
  ASSERT_NE(there, nullptr);
  d.win.click(there->vx + 30, there->vy + 4, 1, ModShift);
  d.win.frame();
  d.win.frame();
  bool firstBuilt = false, middleBuilt = false;
  for (const auto& e : d.vs->elems) {
    firstBuilt = firstBuilt || (e.block == 1 && e.rune == 0);
    middleBuilt = middleBuilt || (e.block == 1 && e.rune == p.slices[3].rune);
  }
  EXPECT_TRUE(firstBuilt) << "the slice that holds the selection's start stays laid out";
  EXPECT_FALSE(middleBuilt) << "a slice between the ends is out of sight";
  d.win.command("copy");
  const std::string text = d.copied("text/plain");
  ASSERT_TRUE(text.starts_with("w0 w1 w2 ")) << text.substr(0, 40);
  // Word after word, none left out, up to the one clicked.
  size_t at = 0;
  int n = 0;
  for (; at < text.size(); n++) {
    const std::string want = "w" + std::to_string(n);
    if (text.size() - at < want.size()) {
      EXPECT_TRUE(want.starts_with(text.substr(at))) << "the clicked word, cut";
      break;
    }
    ASSERT_EQ(text.compare(at, want.size(), want), 0) << "word " << n << " at " << at;
    at += want.size();
    if (at < text.size() && text[at] == ' ') at++;
  }
  EXPECT_GT(n, far / 8) << "the words up to the far slice";
  EXPECT_LT(n, (far + 2048) / 4);
  d.win.command("selectAll");
  d.win.frame();
  d.win.command("copy");
  EXPECT_EQ(d.copied("text/plain"), words);
  EXPECT_EQ(d.copied("text/markdown"), words);
}

// One selected part of a block's element, by code points of its text.
ui::SelectedText part(shown& v, int block, const std::string& text, int from, int to, int line = -1) {
  return ui::SelectedText{v.elemOfBlock(block, line).id, text, from, to};
}

TEST(MarkdownCopy, ReopensAndClosesTheSyntax) {
  shown v("**bold text**\n");
  v.frame();
  std::vector<ui::SelectedText> sel = {part(v, 1, "bold text", 0, 9)};
  EXPECT_EQ(v.vs->copyMarkdown(sel), "**bold text**");
  EXPECT_EQ(v.vs->copyText(sel), "bold text");
  transfer::Data d = v.vs->copyData(sel);
  EXPECT_EQ(d.Formats(), (std::vector<transfer::Format>{"text/plain", "text/html", "text/markdown"}));
  EXPECT_EQ(*d.Read("text/html"), "<meta charset=\"utf-8\"><p><strong>bold text</strong></p>\n");

  struct {
    std::string src, text;
    int from, to;
    std::string want;
  } cases[] = {
      {"see [link](/u) now\n", "see link now", 4, 7, "[lin](/u)"},
      {"a *b `c d` e* f\n", "a b c d e f", 4, 5, "*`c`*"},
      {"# Title\n", "Title", 0, 5, "# Title"},
      {"# Title\n", "Title", 1, 4, "itl"},
      {"> quoted\n", "quoted", 0, 6, "> quoted"},
  };
  for (const auto& c : cases) {
    shown w(c.src);
    w.frame();
    int block = w.vs->doc->Len() - 1;
    EXPECT_EQ(w.vs->copyMarkdown({part(w, block, c.text, c.from, c.to)}), c.want) << c.src;
  }
  EXPECT_EQ(v.vs->copyMarkdown({}), "**bold text**\n");
}

TEST(MarkdownCopy, Separators) {
  shown paras("one\n\ntwo\n");
  paras.frame();
  EXPECT_EQ(paras.vs->copyText({part(paras, 1, "one", 0, 3), part(paras, 2, "two", 0, 3)}), "one\n\ntwo");
  shown list("- a\n- b\n");
  list.frame();
  const auto& d = *list.vs->doc;
  std::vector<int> ps;
  for (int i = 1; i < d.Len(); i++)
    if (d.Block(i).Kind == parser::Paragraph) ps.push_back(i);
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(list.vs->copyText({part(list, ps[0], "a", 0, 1), part(list, ps[1], "b", 0, 1)}), "a\nb");
  shown table("| a | b |\n|---|---|\n| c | d |\n");
  table.frame();
  std::vector<int> cells;
  for (int i = 1; i < table.vs->doc->Len(); i++)
    if (table.vs->doc->Block(i).Kind == parser::TableCell) cells.push_back(i);
  ASSERT_EQ(cells.size(), 4u);
  EXPECT_EQ(table.vs->copyText({part(table, cells[2], "c", 0, 1), part(table, cells[3], "d", 0, 1)}), "c\td");
  EXPECT_EQ(table.vs->copyText({part(table, cells[1], "b", 0, 1), part(table, cells[2], "c", 0, 1)}), "b\nc");
}

TEST(MarkdownCopy, CodeBlocksAndMath) {
  shown v("```go\nx := 1\ny := 2\n```\n\nafter\n");
  v.frame();
  std::string text = "x := 1\ny := 2";
  EXPECT_EQ(v.vs->copyMarkdown({part(v, 1, text, 0, 13, 0)}), "```go\nx := 1\ny := 2\n```");
  EXPECT_EQ(v.vs->copyMarkdown({part(v, 1, text, 2, 10, 0)}), ":= 1\ny :");
  EXPECT_EQ(v.vs->copyText({part(v, 1, text, 2, 10, 0)}), ":= 1\ny :");

  // A tab half used by the quote's indentation shows as pad spaces before source that itself
  // begins with a space.
  shown tab(">\t\t bar\n");
  tab.frame();
  ASSERT_EQ(tab.vs->doc->Block(2).Kind, parser::CodeBlock);
  EXPECT_EQ(tab.vs->copyMarkdown({part(tab, 2, "   bar", 3, 6, 0)}), "bar");
  EXPECT_EQ(tab.vs->copyMarkdown({part(tab, 2, "   bar", 2, 4, 0)}), " b");

  shown m("t \\(a+b\\) u\n");
  m.o.InlineMath = [](std::string_view, float size) { return std::make_pair(InlineObject{5, size, 0, {}}, true); };
  m.frame();
  std::string shownText = "t \xEF\xBF\xBC u";
  EXPECT_EQ(m.vs->copyText({part(m, 1, shownText, 0, 5)}), "t \\(a+b\\) u");
  EXPECT_EQ(m.vs->copyMarkdown({part(m, 1, shownText, 2, 3)}), "\\(a+b\\)");
}

}  // namespace
}  // namespace vexa::ui::markdown
