// The inspector's panel: placement and width, the toolbar's tabs, switch and badge, the tree
// list with its disclosures, keys and breadcrumbs, and the detail panes and tabs.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/inspector.h"
#include "vexa/ui/inspector_panel.h"
#include "vexa/ui/loop_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;

// A window of nested boxes with the panel open: a column holding three rows of two texts each;
// the first row's first text is keyed "hello".
struct inspected {
  testing::loop l;

  // The view rebuilds this tree on every pass, so the pointers in it live only as long as a pass's
  // elements do. The frames run here let the first snapshot reach the panel before a test looks at
  // it.
  explicit inspected(float w = 1000, float h = 600) {
    l.view = [](Context& ctx) {
      context& c = ctx.runtime()->c;
      node* col = c.newElement(kindBox);
      col->Absolute().Left(10).Top(10).Width(200).Height(200);
      c.parent = col;
      for (int r = 0; r < 3; r++) {
        node* row = &c.newElement(kindBox)->Row();
        c.parent = row;
        node* a = c.newElement(kindBox);
        // The key goes on the box around "text 0", so the snapshot lists the keyed box directly
        // before its text.
        if (r == 0) c.rekey(a, ElementKey("hello"));
        a->Width(20).Height(20);
        c.parent = a;
        c.newElement(kindText)->ls.text = "text " + std::to_string(r);
        c.parent = row;
        c.newElement(kindBox)->Width(20).Height(20);
        c.parent = col;
      }
      // Back to the root, or whatever is built after the view would land inside the column.
      c.parent = c.root;
    };
    l.h.sz = {w, h, 1};
    l.rt->insp.enabled = true;
    l.rt->toggleInspector();
    frames();
  }
  inspector& in() { return l.rt->insp; }
  // Several frames by default: a snapshot whose sum the panel has not shown yet asks for another
  // frame, so a change may need more than one to settle.
  void frames(int n = 3) {
    for (int i = 0; i < n; i++) l.rt->runFrame();
  }
  void send(int kind, float x, float y, Modifiers m = 0) {
    l.rt->event(testing::window::pointer(kind, x, y, 0, 1, m));
  }
  // Presses and releases at the middle of the element's box, then lets the frames run.
  void click(const node* n, Modifiers m = 0) {
    // n must not be null, as its id is read before any check. A failed ASSERT leaves only this
    // helper and the calling test runs on.
    state* st = l.rt->stateOf(n->id);
    ASSERT_NE(st, nullptr);
    float x = st->x + st->w / 2, y = st->y + st->h / 2;
    send(surface::PointerMove, x, y, m);
    send(surface::PointerDown, x, y, m);
    // A frame between press and release, so that the press is handled as a state of its own before
    // the release ends it.
    frames(1);
    send(surface::PointerUp, x, y, m);
    frames();
  }
  // The first element of the last frame for which pred holds, depth first.
  const node* find(const std::function<bool(const node*)>& pred, const node* from = nullptr) {
    // Without a start the search covers the whole window, application and panel alike. A pred that
    // returns false for everything visits each element in order, which the tests use to count and
    // collect.
    if (!from) from = l.rt->c.root;
    if (pred(from)) return from;
    for (const node* c = from->first; c; c = c->next) {
      if (const node* f = find(pred, c)) return f;
    }
    return nullptr;
  }
  const node* labelled(std::string_view label) {
    return find([&](const node* n) { return n->label == label; });
  }
  const node* texted(std::string_view text) {
    // Lines made of several runs match too, by their runs joined into one text, such as a selector
    // followed by " {".
    return find([&](const node* n) { return n->ls.kind == kindText && n->ls.text == text; });
  }
  const node* panel() { return labelled("Developer tools"); }
  // Gives a position in the snapshot, or -1 if no node has the text. The snapshot is depth first,
  // so the position before a first child is its parent: "text 0" is node 4 and its box node 3.
  int indexOf(std::string_view text) {
    for (size_t i = 0; i < in().nodes.size(); i++) {
      if (in().nodes[i].text == text) return static_cast<int>(i);
    }
    return -1;
  }
};

// The window is 1000 wide and the panel starts at 420, so its left edge is at 1000 - 420 = 580 and
// it takes the full height of 600.
TEST(UIInspectorPanel, StandsBesideTheContentAtItsWidth) {
  inspected t;
  const node* p = t.panel();
  ASSERT_NE(p, nullptr);
  state* st = t.l.rt->stateOf(p->id);
  EXPECT_EQ(st->x, 580);
  EXPECT_EQ(st->w, 420);
  EXPECT_EQ(st->h, 600);
  EXPECT_EQ(t.in().panel, p->id);
  for (const auto& n : t.in().nodes) EXPECT_NE(n.id, p->id) << "the panel is not in its own tree";
  EXPECT_EQ(t.in().split, 0.55f * 600) << "the tree pane's height starts at 55 %";
  EXPECT_EQ(t.in().hz, 60) << "a host that knows no rate";
  for (const char* label : {"Elements", "Performance", "Issues", "RTL", "Close", "Styles", "Computed", "Properties"}) {
    EXPECT_NE(t.labelled(label), nullptr) << label;
  }
}

// The dragged width is stored as asked for, and the limit applies only to what is shown. That is
// why both windows expect the same stored width but different boxes.
TEST(UIInspectorPanel, DraggingTheEdgeWidensItUpToTheWindowsLimit) {
  // In a 500-point window the panel keeps half whatever the width; at 1000 it follows the drag.
  struct {
    float window, panelAfter;
  } cases[] = {{500, 250}, {1000, 460}};
  for (const auto& c : cases) {
    inspected t(c.window);
    const node* edge = t.labelled("Resize");
    ASSERT_NE(edge, nullptr);
    state* st = t.l.rt->stateOf(edge->id);
    // Three points in from the handle's left edge, so the press lands on the handle itself. Moving
    // 40 to the left then gives 420 + 40 = 460.
    float x = st->x + 3, y = 100;
    t.send(surface::PointerMove, x, y);
    t.send(surface::PointerDown, x, y);
    t.frames(1);
    t.send(surface::PointerMove, x - 40, y);
    t.frames();
    t.send(surface::PointerUp, x - 40, y);
    t.frames();
    // The wish of 460 is kept even where the 500-point window shows 250, half of its width.
    EXPECT_EQ(t.in().width, 460) << c.window << ": dragging left widens";
    EXPECT_EQ(t.l.rt->stateOf(t.panel()->id)->w, c.panelAfter) << c.window;
  }
}

// Covers the label with its count, the badge that exists only while there are issues, and the cap
// of 50 on the list.
TEST(UIInspectorPanel, IssuesShowInTheTabAndTheBadge) {
  inspected t;
  EXPECT_NE(t.labelled("Issues"), nullptr);
  EXPECT_EQ(t.find([](const node* n) { return n->label.ends_with(" issues"); }), nullptr) << "no badge";
  // Each report has its own key, so the messages can be told apart by the key in their text.
  for (int i = 0; i < 3; i++) t.l.rt->duplicateKey(900 + static_cast<uint64_t>(i), ElementKey(i));
  t.frames();
  EXPECT_NE(t.labelled("Issues 3"), nullptr);
  const node* badge = t.labelled("3 issues");
  ASSERT_NE(badge, nullptr);
  t.click(badge);
  EXPECT_EQ(t.in().tab, 2) << "the badge opens the Issues tab";

  // Newest first, and the 51st drops the oldest.
  for (int i = 3; i < 51; i++) t.l.rt->duplicateKey(900 + static_cast<uint64_t>(i), ElementKey(i));
  // Keys 0 to 50 make 51 reports. Key 0 falls out, which leaves key 50 at the top and key 1 at the
  // bottom.
  t.frames();
  std::vector<std::string> shown;
  // Never matches, so the walk reaches every message and collects them in the order they stand in
  // the tab.
  t.find([&](const node* n) {
    if (n->ls.kind == kindText && n->ls.text.starts_with("ui: two elements")) shown.push_back(n->ls.text);
    return false;
  });
  ASSERT_EQ(shown.size(), 50u);
  // The comma belongs to the search: "key 1," does not match the message of key 10.
  EXPECT_NE(shown.front().find("key 50,"), std::string::npos) << shown.front();
  EXPECT_NE(shown.back().find("key 1,"), std::string::npos) << shown.back();
  EXPECT_EQ(t.labelled("Issues 50")->label, "Issues 50");
}

TEST(UIInspectorPanel, StaysLeftToRightInARightToLeftWindow) {
  inspected t;
  // 2 forces right to left and 1 left to right, as the checks after the clicks show.
  t.l.rt->dirOverride = 2;
  t.frames();
  const node* p = t.panel();
  EXPECT_FALSE(p->rtl()) << "the panel's contents are not mirrored";
  EXPECT_EQ(t.l.rt->stateOf(p->id)->x, 580) << "and it stays at the right";
  const node* rtl = t.labelled("RTL");
  EXPECT_EQ(rtl->checked, 2) << "the switch shows the window's direction";
  t.click(rtl);
  EXPECT_EQ(t.l.rt->dirOverride, 1);
  EXPECT_FALSE(t.l.rt->rightToLeft());
  // Looked up anew, because the click ran frames and each of them builds its elements again.
  t.click(t.labelled("RTL"));
  EXPECT_TRUE(t.l.rt->rightToLeft());
}

// One window goes through all the buttons in turn, so each step starts from the state the last one
// left. Picking is started from the Performance tab to show that it leads back to the tree.
TEST(UIInspectorPanel, ToolbarButtonsPickSwitchTabsAndClose) {
  inspected t;
  t.click(t.labelled("Performance"));
  EXPECT_EQ(t.in().tab, 1);
  t.click(t.labelled("Select an element in the window to inspect it"));
  EXPECT_TRUE(t.in().picking);
  EXPECT_EQ(t.in().tab, 0) << "picking shows the tree";
  t.click(t.labelled("Select an element in the window to inspect it"));
  EXPECT_FALSE(t.in().picking);
  t.click(t.labelled("Close"));
  EXPECT_FALSE(t.in().open);
}

// Follows one element through the panel: its row in the list, its selection and breadcrumbs, then
// the closing of its ancestors, and last a crumb that selects again. The order matters, as the
// later steps need the selection made by the click.
TEST(UIInspectorPanel, TheTreeListSelectsAndRevealsItsRows) {
  inspected t;
  inspPanel* p = panelOf(*t.l.rt);
  ASSERT_NE(p, nullptr);
  const auto& nodes = t.in().nodes;
  // Root, column, three rows (depth 2, open), their boxes at depth 3 (collapsed).
  int hello = t.indexOf("text 0") - 1;
  // With the root, the column and the first row before it, the keyed box is node 3 and its text
  // node 4.
  ASSERT_GE(hello, 0);
  EXPECT_EQ(nodes[static_cast<size_t>(hello)].keyText, "hello");
  const node* helloRow = t.find([&](const node* n) {
    return n->ls.kind == kindText && n->ls.text.find("key=\"hello\"") != std::string::npos;
  });
  ASSERT_NE(helloRow, nullptr) << "the key shows as an attribute";
  EXPECT_NE(helloRow->ls.text.find(">…</"), std::string::npos) << "collapsed at depth 3: " << helloRow->ls.text;

  // The list's keys: the node's key for an opening row, its complement for a closing one.
  for (size_t i = 0; i < p->rows.size(); i++) {
    // An open node has two rows, one for its opening and one for its closing tag. The complement
    // keeps their keys different although both come from the same node.
    uint64_t k = nodes[static_cast<size_t>(p->rows[i].node)].key;
    EXPECT_EQ(p->list.Key(static_cast<int>(i)), RowKey(p->rows[i].close ? ~k : k)) << i;
  }

  // A click on a row selects its element; the breadcrumbs lead from the root to it.
  t.click(helloRow->parent);
  // The click went to the box around the row's text, since the row and not the text is the thing
  // to press.
  EXPECT_EQ(t.in().selected, nodes[static_cast<size_t>(hello)].id);
  // The breadcrumb bar is the first thing in the panel that scrolls sideways, which is how it is
  // found without a label.
  const node* crumbs = t.find([&](const node* n) { return n->flags & flagScrollX; }, t.panel());
  ASSERT_NE(crumbs, nullptr);
  std::vector<std::string> path;
  // Only labelled boxes count as crumbs. Both plain boxes are named "Column" and the one laid out
  // as a row "Row", so the path has "Column" twice.
  t.find([&](const node* n) {
    if (n->ls.kind == kindBox && !n->label.empty()) path.push_back(n->label);
    return false;
  }, crumbs);
  EXPECT_EQ(path, (std::vector<std::string>{"Root", "Column", "Row", "Column"}));

  // Alt and a click on the column's disclosure closes it and every open row below it.
  int column = 1;
  // The exact text picks the outer column: it is open and has no attribute, whereas the keyed box
  // below it shows its key and its collapsed contents on the same line.
  const node* columnRow = t.find([&](const node* n) { return n->ls.kind == kindText && n->ls.text == "<Column>"; })->parent;
  const node* arrow = t.find([](const node* n) { return n->ls.kind == kindIcon; }, columnRow);
  ASSERT_NE(arrow, nullptr);
  t.click(arrow, ModAlt);
  EXPECT_FALSE(inspExpanded(*t.l.rt, nodes[static_cast<size_t>(column)]));
  for (const auto& n : nodes) {
    // The three rows stand at depth 2 and were open from the start, so they can only be closed
    // here by the click on their parent.
    if (n.depth == 2) {
      EXPECT_FALSE(inspExpanded(*t.l.rt, n)) << "the rows closed with it";
    }
  }
  // The selection is inside: its crumbs still show, and a crumb selects and reveals.
  const node* rootCrumb = t.find([](const node* n) { return n->ls.kind == kindBox && n->label == "Root"; },
                                 t.find([&](const node* n) { return n->flags & flagScrollX; }, t.panel()));
  ASSERT_NE(rootCrumb, nullptr);
  t.click(rootCrumb);
  EXPECT_EQ(t.in().selected, nodes[0].id);
}

// Goes the way a user does, with a click, a shortcut and typed text, and checks that the match is
// both selected and made visible.
TEST(UIInspectorPanel, FindSelectsTheFirstMatch) {
  inspected t;
  // Cmd+F belongs to the panel: the focus goes into it with a click on a tree row.
  t.click(t.find([](const node* n) { return n->ls.kind == kindText && n->ls.text == "<Root>"; }));
  EXPECT_EQ(t.in().selected, t.in().nodes[0].id);
  t.l.rt->event([] {
    platform::SurfaceEvent ev;
    ev.Kind = surface::KeyDown;
    ev.Key = KeyLetter('f');
    ev.Mods = ModCmd;
    return ev;
  }());
  t.frames();
  EXPECT_TRUE(t.in().finding) << "Cmd+F opens the find bar";
  platform::SurfaceEvent typed;
  // The text is sent without a click on the field, so it reaches the query only if opening the
  // find bar also gave its field the focus.
  typed.Kind = surface::TextInserted;
  typed.Text = "text 2";
  t.l.rt->event(typed);
  t.frames();
  EXPECT_EQ(t.in().query, "text 2");
  // The match's parent box is at depth 3 and collapsed by default. Unless it is opened, the
  // selected row would not be in the list at all.
  int at = t.indexOf("text 2");
  EXPECT_EQ(t.in().selected, t.in().nodes[static_cast<size_t>(at)].id);
  EXPECT_TRUE(inspExpanded(*t.l.rt, t.in().nodes[static_cast<size_t>(at - 1)])) << "its ancestors opened";
}

// First the text of single sides, then the whole diagram for an element without margin, border or
// padding.
TEST(UIInspectorPanes, TheBoxModelNamesAutoAndEmptySides) {
  struct {
    float v;
    const char* text;
  } sides[] = {{0, "-"}, {std::numeric_limits<float>::infinity(), "auto"}, {12, "12"}, {2.5f, "2.5"}};
  for (const auto& s : sides) EXPECT_EQ(sideText(s.v), s.text) << s.v;

  inspected t;
  // Node 1 is the column, the one element here of 200 by 200.
  t.in().selected = t.in().nodes[1].id;
  t.in().side = 1;
  t.frames();
  const node* margin = t.texted("margin");
  ASSERT_NE(margin, nullptr);
  int dashes = 0;
  // The name "margin" sits directly in the outermost layer, so its parent holds the other two as
  // well: 3 layers with 4 sides each make 12 dashes.
  t.find([&](const node* n) {
    dashes += n->ls.kind == kindText && n->ls.text == "-";
    return false;
  }, margin->parent);
  EXPECT_EQ(dashes, 12) << "margin, border and padding of 0 on all four sides";
  EXPECT_NE(t.texted("200 × 200"), nullptr);
}

// The selection is set by id and the frames after it let the snapshot fill the details, which the
// panes then show. The hint is checked first, while nothing is selected.
TEST(UIInspectorPanes, StylesAndPropertiesFollowTheSelection) {
  inspected t;
  EXPECT_NE(t.texted("Choose an element in the tree, or pick one in the window."), nullptr);
  // A text inherits its text styles: its own rule comes first, the inherited ones after it.
  t.in().selected = t.in().nodes[static_cast<size_t>(t.indexOf("text 0"))].id;
  t.frames();
  ASSERT_GE(t.in().sel.rules.size(), 2u);
  const auto& rules = t.in().sel.rules;
  EXPECT_FALSE(rules[0].inherited);
  // Depth first, the first such header belongs to the first inherited rule. Its text is compared
  // with rule 1, so rule 0 must be the only one of the element's own.
  const node* header = t.find([](const node* n) { return n->ls.kind == kindText && n->ls.text.starts_with("Inherited from "); });
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->ls.text, "Inherited from " + rules[1].selector);
  EXPECT_NE(t.texted(rules[0].selector + " {"), nullptr);

  // Property values: quoted texts as strings, true and false as literals, the rest as text.
  t.in().side = 2;
  // Pane 2 is Properties.
  t.frames();
  ASSERT_FALSE(t.in().sel.props.empty());
  EXPECT_NE(t.texted(t.in().sel.props[0].title), nullptr);
  // The light palette, so the comparison holds only while the panel is shown in the light theme.
  inspPalette pal = inspPaletteFor(false);
  // One counter for each colour, so the test fails if a kind of value never turns up and its
  // branch was not tried.
  int strings = 0, literals = 0, plain = 0;
  t.find([&](const node* n) {
    // A property line has exactly three runs: name, separator and value. Other lines are passed
    // over.
    if (n->spans.size() != 3 || n->spans[1].Text != ": ") return false;
    const std::string& v = n->spans[2].Text;
    Color want = v.starts_with('"') ? pal.str : v == "true" || v == "false" ? pal.lit : pal.text;
    EXPECT_EQ(n->spans[2].Color, want) << v;
    (want == pal.str ? strings : want == pal.lit ? literals : plain)++;
    return false;
  }, t.panel());
  EXPECT_GT(strings, 0);
  EXPECT_GT(literals, 0);
  EXPECT_GT(plain, 0);
}

// The fills of the frame chart's bars: in the build colour, inside the chart.
std::vector<scene::Rect> bars(testing::loop& l, const state* chart) {
  std::vector<scene::Rect> out;
  for (const auto& op : l.rt->scene.Ops) {
    // The legend has a square in the same build colour. The limits at the top and bottom of the
    // chart keep it out of the result.
    if (op.Kind == scene::OpFill && op.Color == scene::Color{inspBuild.R, inspBuild.G, inspBuild.B, inspBuild.A} &&
        op.Rect.Y >= chart->y && op.Rect.Y + op.Rect.H <= chart->y + chart->h) {
      out.push_back(op.Rect);
    }
  }
  return out;
}

// First the texts for two refresh rates, then the bars for a history that is half empty or has
// wrapped round.
TEST(UIInspectorPanes, PerformanceShowsTheBudgetAndTheNewestFrames) {
  for (float hz : {60.0f, 120.0f}) {
    inspected t;
    t.l.h.hz = hz;
    t.in().tab = 1;
    t.frames();
    // The budget is one second divided by the rate: 1000 / 60 is 16.7 ms and 1000 / 120 is 8.3 ms.
    std::string budget = hz == 60 ? "— 16.7 ms, a frame at 60 Hz" : "— 8.3 ms, a frame at 120 Hz";
    EXPECT_NE(t.texted(budget), nullptr) << hz;
    EXPECT_NE(t.texted(hz == 60 ? "60 Hz" : "120 Hz"), nullptr);
  }

  inspected t;
  t.in().tab = 1;
  t.frames();
  // The chart has no label, so its own paint function and its height of 150 identify it.
  const node* chart = t.find([&](const node* n) {
    state* s = t.l.rt->stateOf(n->id);
    return n->ls.kind == kindBox && n->more().paintFn && s && s->h == 150;
  });
  ASSERT_NE(chart, nullptr);
  state* st = t.l.rt->stateOf(chart->id);
  // The chart leaves 4 points free at either side, so the bars have the width less 8 and end 4
  // before its edge.
  float inner = st->w - 8, right = st->x + 4 + inner;
  auto fill = [&](uint64_t frames) {
    t.in().frames = frames;
    // All the time goes to the build phase. A phase of zero draws nothing, so each frame gives
    // exactly one bar.
    for (uint64_t k = 0; k < 120; k++) t.in().history[k] = {std::chrono::milliseconds(1 + k % 7), 0ms, 0ms};
    t.l.rt->runFrame();
    return bars(t.l, st);
  };
  auto b = fill(30);
  ASSERT_EQ(b.size(), 30u);
  // 30 bars out of 120 slots take a quarter of the width, and they fill it from the right.
  for (const auto& r : b) EXPECT_GE(r.X, right - inner / 4) << "in the right quarter";
  b = fill(500);
  ASSERT_EQ(b.size(), 120u) << "only the newest 120";
  // Slot (500 - 1) % 120 = 19 is the newest: 1 + 19 % 7 = 6 ms, drawn at the right end.
  const scene::Rect& newest = b.back();
  // A bar is 0.7 of its slot wide with 0.15 free on each side, so that gap is added back to reach
  // the end. The tolerance of 1 allows for rounding.
  EXPECT_NEAR(newest.X + newest.W + 0.15f * inner / 120, right, 1) << "whole pixels";
  // The frame before it is in slot 18 and took 1 + 18 % 7 = 5 ms. The ratio of the heights does
  // not depend on the chart's scale.
  EXPECT_NEAR(newest.H / b[b.size() - 2].H, 6.0f / 5.0f, 0.05f);
}

}  // namespace
}  // namespace vexa::ui
