// Rich text runs and their key, inline runs of a paragraph, and drawing code's measuring.

#include "vexa/ui/richtext.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/paint_test.h"
#include "vexa/ui/textparts.h"

namespace vexa::ui {
namespace {

using testing::paintWindow;
using testing::Text;

const Color red{255, 0, 0, 255}, black{0, 0, 0, 255};

// A run with nothing but text. Each test then sets only the fields it is about, so a difference in
// a key or in what is painted comes from those fields alone.
Span run(std::string text) {
  Span s;
  s.Text = std::move(text);
  return s;
}

// Depth-first search: the node itself, then each child's subtree in sibling order. A null n gives
// null, so a failed lookup can be passed on as the root of the next one and is caught by the
// caller's assertion.
node* find(node* n, uint64_t id) {
  if (!n) return nullptr;
  if (n->id == id) return n;
  for (node* c = n->first; c; c = c->next) {
    if (node* f = find(c, id)) return f;
  }
  return nullptr;
}

TEST(UIRichText, SpanKeys) {
  // 300 is binary 10 0101100. The low seven bits, 0x2C, gain the continuation bit and become 0xAC;
  // the bits above them give 0x02.
  std::string k300 = encodeSpans({run(std::string(300, 'a'))});
  ASSERT_GE(k300.size(), 2u);
  EXPECT_EQ(k300.substr(0, 2), "\xAC\x02") << "an end of 300 as a varint";

  // The joined text is the same for both lists, but the runs end in different places. The keys
  // must differ, since the text alone cannot tell the two layouts apart: one key starts with an
  // end of 1, the other with an end of 2.
  std::string two = encodeSpans({run("a"), run("b")}), one = encodeSpans({run("ab")});
  spanCache c;
  EXPECT_EQ(c.join({run("a"), run("b")}), c.join({run("ab")}));
  EXPECT_NE(two, one);
  EXPECT_EQ(two[0], 1);
  EXPECT_EQ(one[0], 2);

  // The euro sign takes three bytes in UTF-8, so a key that counted bytes would start with 3 here.
  EXPECT_EQ(encodeSpans({run("\u20ac")})[0], 1) << "a three-byte character ends one code point on";

  // A descent counts only beside an object width. Alone it leaves the key of a plain "x"
  // unchanged; with the width the key grows by four bytes.
  Span noObject = run("x"), withObject = run("x");
  noObject.ObjectDescent = 5;
  withObject.ObjectWidth = 10;
  withObject.ObjectDescent = 5;
  EXPECT_EQ(encodeSpans({noObject}), encodeSpans({run("x")})) << "no descent without an object";
  EXPECT_EQ(encodeSpans({withObject}).size(), encodeSpans({run("x")}).size() + 4);

  // A colour matters to painting, which paints() reports, and a negative weight encodes like a
  // weight that was never set. Both runs must give the plain run's key, or equal layouts would be
  // keyed apart.
  Span colored = run("x"), negative = run("x");
  colored.Color = red;
  negative.Weight = -3;
  EXPECT_EQ(encodeSpans({colored}), encodeSpans({run("x")})) << "colours never reach the text system";
  EXPECT_TRUE(paints(colored));
  EXPECT_FALSE(paints(run("x")));
  EXPECT_EQ(encodeSpans({negative}), encodeSpans({run("x")}));
  EXPECT_EQ(encodeSpans({}), "");
}

TEST(UIRichText, TheCacheKeepsItsTextAndKeyWhileTheRunsStayEqual) {
  spanCache c;
  Span bold = run("ab");
  bold.Weight = 700;
  // join returns a reference to text the cache owns. Its address is kept because comparing
  // contents later could not tell a kept string from an equal one built again.
  const std::string* text = &c.join({bold, run("cd")});
  EXPECT_EQ(*text, "abcd");
  c.update({bold, run("cd")});
  const char* key = c.key.data();
  // A copy of the contents, since key only points into a buffer that the weight change further
  // down may overwrite.
  std::string before = c.key;
  EXPECT_EQ(&c.join({bold, run("cd")}), text);
  Span red_ = run("cd");
  // The new colour turns paints on without entering the key, so the key's buffer stays where it
  // is.
  red_.Color = red;
  c.update({bold, red_});
  EXPECT_EQ(c.key.data(), key) << "an equal style list is not encoded again";
  EXPECT_TRUE(c.paints);
  bold.Weight = 400;
  c.update({bold, red_});
  EXPECT_NE(c.key, before);
}

TEST(UIRichText, ElementsLayOutWithTheKeyAndPaintTheirRuns) {
  Span bold = run("ab"), tinted = run("cd");
  bold.Weight = 700;
  tinted.Color = red;
  uint64_t id = 0;
  paintWindow win([&](Context& ctx) { id = ctx.RichText({bold, tinted}).TextColor(black).ID(); });
  useRichText(win.rt);
  win.frame();
  node* n = find(win.rt.c.root, id);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->ls.text, "abcd");
  ASSERT_TRUE(n->tl);
  EXPECT_EQ(n->tl->Params.Spans, encodeSpans({bold, tinted}));
  // One glyph for each letter of "abcd". Index 1 is the last of the untinted run and takes the
  // element's black; index 2 is the first of the tinted run and takes its red, so the pair pins
  // the colour change to the run boundary.
  ASSERT_EQ(win.scene.Glyphs.size(), 4u);
  EXPECT_EQ(win.scene.Glyphs[1].Color, (scene::Color{0, 0, 0, 255}));
  EXPECT_EQ(win.scene.Glyphs[2].Color, (scene::Color{255, 0, 0, 255}));
  // The view passes a newly built list in the second frame too. An unchanged address therefore
  // shows that the runs were compared by value and the joined text was kept.
  const std::string* joined = &win.rt.stateOf(id)->runs->text;
  win.frame();
  EXPECT_EQ(&win.rt.stateOf(id)->runs->text, joined);
}

TEST(UIRichText, RoundedBackgroundsArePaddedBoxesAroundTheGlyphs) {
  Span s = run("ab");
  s.Background = red;
  s.Radius = 2;
  uint64_t id = 0;
  paintWindow win([&](Context& ctx) { id = ctx.RichText({s}).ID(); }, 400, 300, 10);
  useRichText(win.rt);
  win.frame();
  const scene::Op* box = nullptr;
  for (const scene::Op& o : win.scene.Ops) {
    // The background is the one thing here given a radius, so a rounded fill identifies it among
    // the other operations.
    if (o.Kind == scene::OpFill && o.Radii[0] > 0) box = &o;
  }
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(box->Radii[0], 20);
  EXPECT_FLOAT_EQ(box->Rect.W, 180) << "two glyphs of 7 points and 2 on each side, at scale 10";
  EXPECT_LE(std::fabs(box->Rect.H - 184.8f), 1) << "1.32 times the 14-point size";
  // Line positions are in points and the scene is at scale 10, hence the factor. The box starts
  // 0.98 * 14 = 13.72 points above the baseline, and the tolerance of 1 is a tenth of a point.
  const textLine& line = find(win.rt.c.root, id)->tl->Lines[0];
  EXPECT_LE(std::fabs(box->Rect.Y - (line.Baseline - 0.98f * 14) * 10), 1);
}

TEST(UIRichText, RunDecorationsFallBackToTheElementsDecorationColourAndThickness) {
  const Color blue{0, 0, 255, 255};
  // One run leaves its decoration colour and thickness unset and the other sets both, so the two
  // underlines cover the fallback and the override.
  Span plain = run("ab"), own = run("cd");
  plain.Underline = true;
  own.Underline = true;
  own.DecorationColor = red;
  own.DecorationThickness = 1;
  paintWindow win([&](Context& ctx) {
    ctx.RichText({plain, own}).TextColor(black).DecorationColor(blue).DecorationThickness(3);
  });
  useRichText(win.rt);
  win.frame();
  // No run has a background, so the fills are the underlines alone, in the order of the runs.
  std::vector<const scene::Op*> lines;
  for (const scene::Op& o : win.scene.Ops) {
    if (o.Kind == scene::OpFill) lines.push_back(&o);
  }
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]->Color, (scene::Color{0, 0, 255, 255})) << "the element's decoration colour";
  EXPECT_FLOAT_EQ(lines[0]->Rect.H, 3) << "the element's thickness";
  EXPECT_EQ(lines[1]->Color, (scene::Color{255, 0, 0, 255})) << "the run's own colour wins";
  EXPECT_FLOAT_EQ(lines[1]->Rect.H, 1);
}

TEST(UIRichText, TheNinthMeasurementEvictsTheOldest) {
  // The view is empty and no frame is run: the window only supplies the engine whose text parts
  // hold the measurements.
  paintWindow win([](Context&) {});
  Theme t;
  textParts& parts = textPartsOf(win.rt);
  // The texts are one to nine letters long, so no two requests are equal. The first eight take
  // slots 0 to 7; the ninth wraps round to slot 0, overwrites "x" and leaves slot 1 as the next to
  // go.
  for (int i = 0; i < 9; i++) richParams(win.rt, t, {run(std::string(static_cast<size_t>(i + 1), 'x'))}, 100);
  EXPECT_EQ(parts.measured[0].spans[0].Text, std::string(9, 'x'));
  EXPECT_EQ(parts.nextMeasured, 1);
  // "xx" was the second request and still sits in slot 1, so it is found without moving the
  // counter.
  richParams(win.rt, t, {run("xx")}, 100);
  EXPECT_EQ(parts.nextMeasured, 1) << "a hit takes no slot";
  // "x" was overwritten by the ninth request, so it is measured again and takes slot 1. The
  // returned request must carry the text, key and width all the same.
  textRequest r = richParams(win.rt, t, {run("x")}, 100);
  EXPECT_EQ(parts.nextMeasured, 2);
  EXPECT_EQ(r.Text, "x");
  EXPECT_EQ(r.Spans, encodeSpans({run("x")}));
  EXPECT_EQ(r.Width, 100);
}

// The empty line asked for where a text element would be made is as tall as that element with
// no text: its own size and weight, and the line height it inherits.
TEST(UIRichText, AnEmptyLineIsAsTallAsAnEmptyTextThere) {
  struct kase {
    const char* name;
    float size;
    int weight;
    float lineHeight;  // set on the parent; 0 none
    bool fixed;        // in points, not as a factor
  } cases[] = {
      {"inherited style", 12, 0, 0, false},
      {"own weight", 13, 600, 0, false},
      {"a factor above", 12, 0, 1.6f, false},
      {"a fixed line above", 12, 500, 21, true},
  };
  for (const kase& k : cases) {
    SCOPED_TRACE(k.name);
    // Starts below any real height, so a view that never ran could not pass the comparison.
    float asked = -1;
    uint64_t id = 0;
    paintWindow win([&](Context& ctx) {
      Element col = testing::Flex(ctx).Column();
      // A zero in the table calls neither setter, which leaves the column's line height as it was
      // inherited.
      if (k.lineHeight > 0 && k.fixed) col.FixedLineHeight(k.lineHeight);
      if (k.lineHeight > 0 && !k.fixed) col.LineHeight(k.lineHeight);
      col.Children([&] {
        // Asked inside the column, right where the text is made, because the line height comes
        // from the enclosing element. Asked outside, the cases with a line height above would miss
        // it.
        asked = ctx.EmptyLineHeight(k.size, k.weight);
        Element t = Text(ctx, "").FontSize(k.size).SingleLine();
        if (k.weight != 0) t.FontWeight(k.weight);
        id = t.ID();
      });
    });
    win.frame();
    const node* n = find(win.rt.c.root, id);
    ASSERT_NE(n, nullptr);
    // Without this, two heights of zero would count as agreement.
    EXPECT_GT(n->h, 0);
    EXPECT_EQ(asked, n->h);
  }
}

TEST(UIInlineRuns, RangesFragmentsAndStyles) {
  uint64_t para = 0, link = 0, tail = 0, gone = 0, off = 0;
  paintWindow win([&](Context& ctx) {
    para = Text(ctx, "Hello ")
               .MaxWidth(70)
               .Children([&] {
                 link = Text(ctx, "two words").TextColor(red).ID();
                 tail = Text(ctx, "there").ID();
                 gone = Text(ctx, "hidden").Hidden(true).ID();
                 off = Text(ctx, "off").TextColor(black).Disabled(true).ID();
               })
               .ID();
  });
  useRichText(win.rt);
  win.frame();
  node* p = find(win.rt.c.root, para);
  // The runs are laid out as part of the paragraph's text but remain nodes below it, so the search
  // can start at p.
  node *l = find(p, link), *t = find(p, tail), *g = find(p, gone), *o = find(p, off);
  ASSERT_TRUE(p && l && t && g && o);
  EXPECT_EQ(p->ls.text, "Hello two wordsthereoff");
  // The two numbers are the start and the end, exclusive, of the run in the joined text. "Hello "
  // has 6 characters and "two words" 9, which gives 6 to 15; "there" adds 5 and ends at 20.
  EXPECT_EQ((std::pair{l->rare().runes[0], l->rare().runes[1]}), (std::pair{6, 15}));
  EXPECT_EQ((std::pair{t->rare().runes[0], t->rare().runes[1]}), (std::pair{15, 20}));
  EXPECT_EQ((std::pair{g->rare().runes[0], g->rare().runes[1]}), (std::pair{20, 20})) << "a hidden run takes no room";
  EXPECT_TRUE(g->more().frags.empty());

  // "Hello two " fits the 70 points, "words" goes to the next line.
  ASSERT_EQ(l->more().frags.size(), 2u);
  // The node's box encloses both fragments. The first starts after "Hello ", the second at the
  // left edge of the next line, so x is 0, y is the top of the first, and the height reaches the
  // bottom of the second.
  EXPECT_FLOAT_EQ(l->x, 0);
  EXPECT_FLOAT_EQ(l->y, l->more().frags[0].Y);
  EXPECT_FLOAT_EQ(l->h, l->more().frags[1].Y + l->more().frags[1].H - l->more().frags[0].Y);

  // The paragraph's own text and the three visible runs. The hidden run adds no span, which puts
  // the disabled one at index 3.
  ASSERT_EQ(p->spans.size(), 4u);
  EXPECT_EQ(p->spans[0].Text, "Hello ");
  const Span& ls = p->spans[1];
  EXPECT_EQ(ls.Color, red);
  EXPECT_TRUE(ls.Font.empty());
  EXPECT_EQ(ls.Size, 0) << "a colour alone keeps the paragraph's font and size";
  EXPECT_EQ(ls.Weight, 0);
  EXPECT_EQ(p->spans[3].Color.A, 128) << "a disabled run at half its alpha";
  EXPECT_EQ(p->tl->Params.Spans, encodeSpans(p->spans));
}

// A moved inline run takes its background and its underline along with its glyphs; the runs
// around it stay where they are.
TEST(UIInlineRuns, BackgroundsAndDecorationsMoveWithTheirRun) {
  paintWindow win([&](Context& ctx) {
    Text(ctx, "ab").Children([&] {
      Text(ctx, "cd").TextBackground(red).Underline().Translate(0, 20);
      Text(ctx, "ef").TextBackground(black).Strikethrough();
    });
  });
  useRichText(win.rt);
  win.frame();
  const scene::Op *moved = nullptr, *still = nullptr;
  std::vector<const scene::Op*> lines;
  for (const scene::Op& o : win.scene.Ops) {
    if (o.Kind != scene::OpFill) continue;
    // Red marks the moved background. A decoration can be as black as the other background, so the
    // height separates them: above 4 it is a box, otherwise a line.
    if (o.Color == scene::Color{255, 0, 0, 255}) moved = &o;
    else if (o.Color == scene::Color{0, 0, 0, 255} && o.Rect.H > 4) still = &o;
    else lines.push_back(&o);
  }
  ASSERT_NE(moved, nullptr);
  ASSERT_NE(still, nullptr);
  EXPECT_TRUE(moved->Transform.PureTranslation());
  EXPECT_EQ(moved->Transform.Y, 20) << "the background under the moved run";
  EXPECT_FALSE(still->Transform.Set) << "the background of the run beside it";
  ASSERT_EQ(lines.size(), 2u) << "the underline of the moved run and the strike-through of the other";
  EXPECT_EQ(lines[0]->Transform.Y, 20);
  EXPECT_FALSE(lines[1]->Transform.Set);
  // Glyphs without a transform belong to the runs that stay and are passed over.
  for (const scene::Glyph& g : win.scene.Glyphs) {
    if (g.Transform.Set) {
      EXPECT_EQ(g.Transform.Y, 20) << "the moved run's glyphs";
    }
  }
}

TEST(UIInlineRuns, AFocusedLinkOverTwoLinesShowsTwoRings) {
  uint64_t link = 0;
  paintWindow win([&](Context& ctx) {
    Text(ctx, "Hello ").MaxWidth(70).Children([&] { link = Text(ctx, "two words").Focusable().ID(); });
  });
  useRichText(win.rt);
  win.frame();
  // The link has to be built by a frame before it can be focused, and its rings appear in the
  // frame after that.
  win.rt.setFocused(link, true);
  win.frame();
  int rings = 0;
  // Adds 1 for each bordered fill whose corner radius is exactly 5, that is 2 plus an offset of 3.
  for (const scene::Op& o : win.scene.Ops) rings += o.Kind == scene::OpFill && o.Radii[0] == 5 && o.Border[0] > 0;
  EXPECT_EQ(rings, 2) << "one ring around each fragment, corner radius 2 plus the ring's offset";
}

TEST(UIInlineRuns, OverFillsOnlyWhatIsUnset) {
  Span base;
  base.Font = "Serif";
  base.Size = 20;
  base.Color = red;
  base.Underline = true;
  Span s = run("x");
  s.Size = 12;
  s.Radius = 3;
  // The first argument wins wherever it has a value: its size of 12 beats the base's 20. Font,
  // colour and underline are unset in it and come from the base.
  Span m = over(s, base);
  EXPECT_EQ(m.Font, "Serif");
  EXPECT_EQ(m.Size, 12);
  EXPECT_EQ(m.Color, red);
  EXPECT_TRUE(m.Underline);
  EXPECT_EQ(m.Text, "x");
  EXPECT_EQ(m.Radius, 3);
}


// Inline runs without meaning are flattened out of the accessibility tree: what they hold that
// a person can act on hangs from the paragraph itself.
TEST(UIInlineRuns, OnlyMeaningfulRunsReachAssistiveTechnology) {
  uint64_t para = 0, plain = 0, link = 0, gone = 0;
  paintWindow win([&](Context& ctx) {
    para = Text(ctx, "Read ")
               .Children([&] {
                 plain = Text(ctx, "the ")
                             .Children([&] { link = Text(ctx, "docs").Focusable().Label("docs link").ID(); })
                             .ID();
                 gone = Text(ctx, "later").Focusable().Hidden(true).ID();
               })
               .ID();
  });
  useRichText(win.rt);
  win.frame();
  platform::AccessTree t = win.rt.accessTree();
  // A node's Parent is an index into Nodes and not an element ID, so the paragraph's position is
  // what has to be remembered.
  int paraAt = -1;
  const platform::AccessNode* l = nullptr;
  for (size_t i = 0; i < t.Nodes.size(); i++) {
    const platform::AccessNode& n = t.Nodes[i];
    EXPECT_NE(n.ID, plain) << "a plain run is no node of its own";
    EXPECT_NE(n.ID, gone) << "a hidden run is skipped";
    if (n.ID == para) paraAt = static_cast<int>(i);
    if (n.ID == link) l = &n;
  }
  ASSERT_GE(paraAt, 0);
  ASSERT_NE(l, nullptr) << "the focusable run inside the plain one is exposed";
  EXPECT_EQ(l->Parent, paraAt) << "under the paragraph";
  EXPECT_EQ(l->Label, "docs link");
  EXPECT_GT(l->Bounds.W, 0) << "its bounds are its fragments'";
}

// A run whose role says "none" is still a node of its own when a person can click or focus it
// (with the role it would have without one); otherwise it is flattened like any plain run.
TEST(UIInlineRuns, ARunWithoutARoleThatCanBeActedOnKeepsItsNode) {
  struct testCase {
    const char* name;
    bool focusable, clickable, node;
  } cases[] = {
      {"focusable", true, false, true},
      {"clickable", false, true, true},
      {"neither", false, false, false},
  };
  for (const testCase& c : cases) {
    // This local hides the run() helper for the rest of the loop body.
    uint64_t para = 0, run = 0;
    paintWindow win([&](Context& ctx) {
      para = Text(ctx, "See ")
                 .Children([&] {
                   Element r = Text(ctx, "notes").Role(Role::None).Label("release notes");
                   if (c.focusable) r.Focusable();
                   if (c.clickable) r.OnClick([] {});
                   run = r.ID();
                 })
                 .ID();
    });
    useRichText(win.rt);
    win.frame();
    platform::AccessTree t = win.rt.accessTree();
    int paraAt = -1;
    const platform::AccessNode* found = nullptr;
    for (size_t i = 0; i < t.Nodes.size(); i++) {
      if (t.Nodes[i].ID == para) paraAt = static_cast<int>(i);
      if (t.Nodes[i].ID == run) found = &t.Nodes[i];
    }
    ASSERT_GE(paraAt, 0) << c.name;
    // Covers both directions: the node must be there in the first two cases and absent in the
    // last, which then has nothing more to compare.
    ASSERT_EQ(found != nullptr, c.node) << c.name;
    if (!found) continue;
    EXPECT_EQ(found->Parent, paraAt) << c.name;
    EXPECT_EQ(found->Role, 1) << c.name << ": the role of a text run without one";
    EXPECT_EQ(found->Label, "release notes") << c.name;
    EXPECT_GT(found->Bounds.W, 0) << c.name;
  }
}

}  // namespace
}  // namespace vexa::ui
