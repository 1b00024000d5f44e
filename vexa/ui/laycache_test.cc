/*
 * Checks which boxes and text layouts are restored from the previous frame and which are computed
 * again, chiefly by reading rt.computed and the measurer's count of requests. A test runs frames
 * to fill the cache records, changes an input of its builder and runs another frame. Expected
 * numbers count boxes in the small trees built here, often as a sum that starts at the root. The
 * last tests turn to the measurer itself and to the comparison of layout fields, on which a
 * correct restore depends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/list.h"

namespace vexa::ui {
namespace {

using testing::Flex;
using testing::Text;
using testing::window;

// The cast is unchecked and holds as long as the window's text system is a fixedAdvanceMeasurer.
fixedAdvanceMeasurer& measurer(window& win) { return *static_cast<fixedAdvanceMeasurer*>(win.rt.text); }

// Root > [panel (font size) > three texts], [a keyed pair], [a box that may hide].
struct cacheWindow {
  // The tree has 10 boxes: the root, the panel with three texts, the row with two keyed boxes, and
  // the last box with its child.
  float fontSize = 12;
  bool swapped = false, hide = false, duplicate = false;
  std::string word = "alpha";
  std::vector<uint64_t> texts;
  uint64_t first = 0, second = 0, hider = 0;
  window win{[this](Context& ctx) {
    texts.clear();
    Flex(ctx).FontSize(fontSize).Children([&] {
      for (int i = 0; i < 3; i++) texts.push_back(Text(ctx, i == 0 ? word : "beta").ID());
    });
    Flex(ctx).Row().Children([&] {
      // Size follows k, so a swap moves each box with its identity: key 1 is 10 wide, key 2 is 20
      // wide. With duplicate set both get key 1 and share one state, though their sizes still
      // differ.
      for (int k : swapped ? std::vector<int>{2, 1} : std::vector<int>{1, 2}) {
        uint64_t id = Flex(ctx).Key(duplicate ? 1 : k).Size(10.0f * k, 10).ID();
        (k == 1 ? first : second) = id;
      }
    });
    hider = Flex(ctx).Height(10).Hidden(hide).Children([&] { Flex(ctx).Height(5); }).ID();
  }};
};

TEST(UILayoutCache, AnUnchangedTreeIsRestored) {
  cacheWindow t;
  t.win.frame();
  EXPECT_EQ(t.win.rt.computed, 10u) << "the first frame computes every box";
  t.win.frame();
  EXPECT_EQ(t.win.rt.computed, 0u) << "nothing changed: every box restored";
  // A line is 1.25 em, so a 12-point text is 15 high and the third one starts at 30.
  EXPECT_EQ(t.win.st(t.texts[2])->y, 2 * 15) << "restored boxes land where they were";
  t.word = "alphabet";
  uint64_t before = measurer(t.win).layouts;
  t.win.frame();
  // sameLayout reports a changed child to its parent, so the change climbs to the root, while the
  // two "beta" texts come back from their records.
  EXPECT_EQ(t.win.rt.computed, 3u) << "a changed text, its panel and the root";
  EXPECT_GT(measurer(t.win).layouts, before);
}

TEST(UILayoutCache, WhatInvalidates) {
  struct Case {
    const char* what;
    std::function<void(cacheWindow&)> change;
    uint32_t computed;
  };
  // The sums start with the root. sameLayout passes a changed text style down, so the panel and
  // its three texts follow: 1 + 1 + 3. A swap changes the index held in both records, and with
  // them the row: 1 + 1 + 2. A hidden box is not laid out itself, which leaves the root: 1.
  const Case cases[] = {
      {"a font size on the panel invalidates its texts", [](cacheWindow& t) { t.fontSize = 13; }, 1 + 1 + 3},
      {"reordering two siblings invalidates both and their ancestors", [](cacheWindow& t) { t.swapped = true; },
       1 + 1 + 2},
      {"hiding a box invalidates it and its ancestors", [](cacheWindow& t) { t.hide = true; }, 1},
  };
  for (const Case& c : cases) {
    cacheWindow t;
    t.win.frame();
    t.win.frame();
    c.change(t);
    t.win.frame();
    EXPECT_EQ(t.win.rt.computed, c.computed) << c.what;
  }
  cacheWindow t;
  t.hide = true;
  t.win.frame();
  t.win.frame();
  t.hide = false;
  t.win.frame();
  // For a hidden box sameLayout returns before it reaches the children, so the child has no record
  // from the previous pass to restore.
  EXPECT_EQ(t.win.rt.computed, 1u + 2u) << "shown again, the box and its child are laid out fresh";
}

// A virtual list of 20-point rows, each a row box holding one text.
struct listCache {
  std::vector<std::string> words = std::vector<std::string>(100, "row");
  std::vector<uint64_t> rows = std::vector<uint64_t>(100), texts = std::vector<uint64_t>(100);
  ListState s;
  window win{[this](Context& ctx) {
    List(ctx, &s, 100, [this, ctx](int i) mutable {
      rows[i] = Flex(ctx).Row().Height(20).Children([&] { texts[i] = Text(ctx, words[i]).ID(); }).ID();
    }).Size(200, 100);
  }};
};

TEST(UILayoutCache, AListKeepsItsUnchangedRows) {
  listCache t;
  t.win.frame();
  t.win.frame();
  EXPECT_EQ(t.win.rt.computed, 2u) << "the list builds the rows its first box holds: the list and the root";
  // sameLayout tells the root that the list is the same but drops the list's own size record, so
  // the root's box is restored and the list is laid out.
  t.win.frame();
  EXPECT_EQ(t.win.rt.computed, 1u) << "only the list, which places its rows every frame in the box the root keeps";
  t.words[1] = "a longer row";
  t.win.frame();
  EXPECT_EQ(t.win.rt.computed, 2u + 3u) << "the root, the list and the changed row: its item, its box and its text";
  // The new text has 12 characters of 6.5 each, 78 in all. Rows are fixed at 20 high, so row 2
  // stays at 40.
  EXPECT_EQ(t.win.st(t.texts[1])->w, 12 * 6.5f) << "the new text's width at the next frame";
  EXPECT_EQ(t.win.st(t.rows[2])->y, 40) << "the rows after it stay in place";
  t.s.ScrollTo(10);
  t.win.frame();
  EXPECT_EQ(t.win.st(t.rows[10])->y, 0) << "scrolled, a row is placed anew";
  EXPECT_EQ(t.win.st(t.rows[11])->y, 20);
  EXPECT_EQ(t.win.st(t.texts[11])->w, 3 * 6.5f);
}

// A list as tall as its rows, with a box under it.
struct sizedList {
  int n = 3;
  ListState s;
  uint64_t under = 0;
  window win{[this](Context& ctx) {
    Flex(ctx).Children([&] {
      List(ctx, &s, n, [ctx](int) mutable { Flex(ctx).Height(20); }).Width(200);
      under = Flex(ctx).Height(10).ID();
    });
  }};
};

TEST(UILayoutCache, TheLayoutsThatMeasuredAListFollowItsHeight) {
  sizedList t;
  for (int i = 0; i < 3; i++) t.win.frame();
  EXPECT_EQ(t.win.st(t.under)->y, 60);
  EXPECT_EQ(t.win.rt.computed, 1u) << "the same rows: only the list lays out again";
  // First more rows, then fewer: the box under the list goes from 60 to 100 and then to 40. The
  // list's record holds the height its parent read, and the parent's box may come back only while
  // that height still holds.
  for (int n : {5, 2}) {
    t.n = n;
    t.win.frame();
    EXPECT_EQ(t.win.st(t.under)->y, 20.0f * n) << "one frame: " << n;
    t.win.frame();
    EXPECT_EQ(t.win.st(t.under)->y, 20.0f * n) << "the box under the list follows its rows: " << n;
  }
}

TEST(UILayoutCache, ADuplicateKeyNeverRestores) {
  cacheWindow t;
  t.duplicate = true;
  t.win.frame();
  t.win.frame();
  // The second box to reach the shared record in a pass clears it, so neither is restored, now or
  // in the next frame. Their widths are 10 and 20, so a restore would give one the other's size.
  // The panel and the last box still come back.
  EXPECT_EQ(t.win.rt.computed, 1u + 1u + 2u) << "both elements of the shared state, their row and the root";
  t.win.frame();
  EXPECT_EQ(t.win.rt.computed, 4u);
}

TEST(UILayoutCache, FontChangesInvalidateEverything) {
  cacheWindow t;
  t.win.frame();
  t.win.frame();
  // beginLayout sees a new generation and passes changed down the whole tree, so all 10 boxes are
  // computed although no style differs.
  measurer(t.win).gen++;
  t.win.frame();
  EXPECT_EQ(t.win.rt.computed, 10u);
  measurer(t.win).gen--;
}

TEST(UILayoutCache, TwoTextLayoutsPerElement) {
  std::vector<float> widths;
  int made = 0;
  window win([&](Context& ctx) {
    node* n = Text(ctx, "some words here").Hidden(true).resolve();
    fixedAdvanceMeasurer& m = *static_cast<fixedAdvanceMeasurer*>(ctx.runtime()->text);
    uint64_t before = m.layouts;
    for (float w : widths) textLayout(n, w);
    // The measurer counts requests, so made is how many textLayout could not answer from the
    // layouts it holds.
    made = static_cast<int>(m.layouts - before);
  });
  widths = {100, 200, 100};
  win.frame();
  EXPECT_EQ(made, 2) << "the third request is the first again";
  // Slot 0 now holds 100, slot 1 holds 200, and slot 0 is the next to be replaced. 300 overwrites
  // 100, 200 is found, and 100 is made again over 200: two requests.
  widths = {300, 200, 100};
  win.frame();
  EXPECT_EQ(made, 2) << "300 replaced the older slot (100); 200 is still kept";
  widths = {};
  win.frame();
}

// A column measures its text and then lays it out at the width it measured: one layout for
// both. What the request is made of, changed from one frame to the next, lays the text out
// anew; the same again keeps it.
TEST(UILayoutCache, ATextMeasuredAndLaidOutFollowsItsInputs) {
  struct inputs {
    std::string text = "four words wrap here";
    float size = 10, width = 200;
    bool operator==(const inputs&) const = default;
  };
  inputs now;
  laidTextRef wide, again, narrow;
  window win([&](Context& ctx) {
    Flex(ctx).Width(now.width).FontSize(now.size).Children([&] { Text(ctx, now.text); });
    // Asked at another width in the same pass, a text is laid out at that width.
    node* n = Text(ctx, "some words here").Hidden(true).resolve();
    wide = textLayout(n, 100);
    again = textLayout(n, 100);
    narrow = textLayout(n, 40);
  });
  auto text = [&] { return win.rt.c.root->first->first; };
  win.frame();
  EXPECT_EQ(again, wide);
  EXPECT_EQ(wide->Params.Width, 100.0f);
  EXPECT_EQ(narrow->Params.Width, 40.0f);
  // At 6.5 a character "some words" needs 65 and does not fit into 40, so each of the three words
  // gets its own line.
  EXPECT_EQ(narrow->Lines.size(), 3u);
  const laidTextRef first = text()->tl;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Params.Width, 200.0f);
  EXPECT_EQ(text()->h, first->Height) << "measured and laid out alike";
  struct change {
    const char* what;
    void (*apply)(inputs&);
  } changes[] = {
      {"nothing", [](inputs&) {}},
      {"text", [](inputs& i) { i.text = "two words"; }},
      {"width", [](inputs& i) { i.width = 40; }},
      {"style", [](inputs& i) { i.size = 20; }},
  };
  // The changes add up in now: the last case has the new text, the width 40 and the size 20
  // together.
  for (const change& c : changes) {
    const inputs before = now;
    const laidTextRef was = text()->tl;
    c.apply(now);
    win.frame();
    const laidTextRef got = text()->tl;
    ASSERT_TRUE(got) << c.what;
    // Compares identity, not content: a needless new layout fails here just as a stale old one
    // does.
    EXPECT_EQ(got == was, now == before) << c.what;
    EXPECT_EQ(got->Params.Text, now.text) << c.what;
    EXPECT_EQ(got->Params.Width, now.width) << c.what;
    EXPECT_EQ(got->Params.Style.Size, now.size) << c.what;
    // Half an em a character, lines of 1.25 em, wrapped at the width.
    fixedAdvanceMeasurer fresh;
    // A new measurer gives a height that owes nothing to the cache.
    textRequest asked = got->Params;
    EXPECT_EQ(got->Height, fresh.layout(asked)->Height) << c.what;
    EXPECT_EQ(text()->h, got->Height) << c.what;
  }
}

TEST(UILayoutCache, TextWidthsAreKept) {
  int made = 0;
  std::pair<float, float> w;
  window win([&](Context& ctx) {
    node* n = Text(ctx, "two words").Hidden(true).resolve();
    fixedAdvanceMeasurer& m = *static_cast<fixedAdvanceMeasurer*>(ctx.runtime()->text);
    uint64_t before = m.layouts;
    w = textWidths(n);
    // The first call makes two requests, one without a width limit and one at width 1 that keeps
    // words whole. This one finds the same request kept and makes none.
    textWidths(n);
    made = static_cast<int>(m.layouts - before);
  });
  win.frame();
  // The default theme's 13-point text at half an em a character.
  EXPECT_EQ(w, (std::pair<float, float>{9 * 6.5f, 5 * 6.5f})) << "max-content the line, min-content the widest word";
  EXPECT_EQ(made, 2) << "one layout for each width, once";
  win.frame();
  EXPECT_EQ(made, 0) << "kept from the first frame";
}

TEST(UILayoutCache, TheMeasurerAnswersARequestAskedAgainWithItsLayout) {
  fixedAdvanceMeasurer m;
  textRequest r;
  r.Text = "kept words";
  r.Style.Size = 10;
  const laidTextRef first = m.layout(r);
  EXPECT_EQ(m.layout(r), first) << "the same request";
  textRequest narrow = r;
  narrow.Width = 30;
  const laidTextRef wrapped = m.layout(narrow);
  EXPECT_NE(wrapped, first);
  EXPECT_EQ(wrapped->Params, narrow);
  // At 5 a character the text needs 50, so a width of 30 splits it at the space.
  EXPECT_EQ(wrapped->Lines.size(), 2u);
  // What changes a layout's result makes a layout of its own.
  m.advance = 1;
  const laidTextRef wider = m.layout(r);
  EXPECT_NE(wider, first);
  // Ten characters of one em each at 10 points.
  EXPECT_EQ(wider->Width, 100.0f);
  m.gen++;
  EXPECT_NE(m.layout(r), wider);
  EXPECT_EQ(m.layouts, 5u) << "every request is counted";
}

TEST(UILayoutCache, EveryLayoutFieldTellsStylesApart) {
  // Each entry moves one field off its default. sameLayout restores boxes on the strength of this
  // comparison, so an overlooked field would bring back a stale box; a field added to layoutFields
  // needs an entry here too.
  const std::function<void(layoutFields&)> changes[] = {
      [](layoutFields& l) { l.kind = kindText; },       [](layoutFields& l) { l.row = true; },
      [](layoutFields& l) { l.wrap = true; },           [](layoutFields& l) { l.reverse = true; },
      [](layoutFields& l) { l.wrapReverse = true; },    [](layoutFields& l) { l.dir = 1; },
      [](layoutFields& l) { l.logical = logPadEnd; },   [](layoutFields& l) { l.justify = End; },
      [](layoutFields& l) { l.align = Center; },        [](layoutFields& l) { l.self = Stretch; },
      [](layoutFields& l) { l.alignContent = End; },    [](layoutFields& l) { l.gapX = 1; },
      [](layoutFields& l) { l.gapY = 1; },              [](layoutFields& l) { l.pad[sideLeft] = 1; },
      [](layoutFields& l) { l.border[sideTop] = 1; },   [](layoutFields& l) { l.margin[sideBottom] = 1; },
      [](layoutFields& l) { l.width.v = 1; },           [](layoutFields& l) { l.height.u = unitPoints; },
      [](layoutFields& l) { l.minW.v = 1; },            [](layoutFields& l) { l.minH.u = unitPercent; },
      [](layoutFields& l) { l.maxW.v = 1; },            [](layoutFields& l) { l.maxH.u = unitPoints; },
      [](layoutFields& l) { l.grow = 1; },              [](layoutFields& l) { l.shrink = 0; },
      [](layoutFields& l) { l.basis.u = unitPoints; },  [](layoutFields& l) { l.inset[sideRight].v = 1; },
      [](layoutFields& l) { l.inset[sideLeft].u = unitPercent; }, [](layoutFields& l) { l.aspect = 2; },
      [](layoutFields& l) { l.grid = true; },           [](layoutFields& l) { l.justifyItems = Center; },
      [](layoutFields& l) { l.cell.rowSpan = 2; },      [](layoutFields& l) { l.justifySelf = End; },
      [](layoutFields& l) { l.baselines = true; },      [](layoutFields& l) { l.maxLines = 2; },
      [](layoutFields& l) { l.single = true; },         [](layoutFields& l) { l.noWrap = true; },
  };
  const layoutFields blank;
  for (size_t i = 0; i < std::size(changes); i++) {
    layoutFields changed;
    changes[i](changed);
    EXPECT_FALSE(changed == blank) << "change " << i;
    EXPECT_FALSE(blank == changed) << "change " << i;
    EXPECT_TRUE(changed == changed) << "change " << i;
    // A cleared style is blank again, whatever the pass wrote.
    layoutStyle cleared;
    changes[i](cleared);
    cleared.text = "text";
    cleared.clear();
    EXPECT_TRUE(cleared == layoutStyle{}) << "change " << i;
  }
  // Floats compare as numbers: a negative zero is zero, and a NaN equals nothing.
  layoutFields zero;
  // The two zeros differ in their bits, so a comparison of raw bytes would fail here.
  zero.pad[sideTop] = -0.0f;
  EXPECT_TRUE(zero == blank);
  layoutFields nan;
  nan.grow = std::numeric_limits<float>::quiet_NaN();
  // For the cache this means that a style holding a NaN does not match its own record and is laid
  // out again in each frame.
  EXPECT_FALSE(nan == nan);
  // Padding is no field: whatever its bytes hold, equal fields are equal.
  alignas(layoutFields) unsigned char raw[sizeof(layoutFields)];
  std::memset(raw, 0xab, sizeof raw);
  // Placement new sets the members to their defaults, while padding may keep the 0xab filling,
  // which a bytewise comparison would take for a difference.
  const layoutFields* padded = new (raw) layoutFields;
  EXPECT_TRUE(*padded == blank);
  EXPECT_TRUE(blank == *padded);
}

}  // namespace
}  // namespace vexa::ui
