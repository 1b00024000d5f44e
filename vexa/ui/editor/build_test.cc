/*
 * Runs the editor element in a test window whose frames, clock and input are driven by hand, and
 * checks labels, accessibility values, sizing, hover timing, the context menu, popup anchors and
 * key precedence. Some tests skip the window: they call ensure, copy the options into the editor
 * where needed and ask it directly. The harness paints nothing, so a test that needs a painted
 * rectangle, a resting pointer or an open card writes it into the editor's fields before the next
 * frame.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "vexa/ui/access.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/menus.h"

namespace vexa::editor {
namespace {

using std::chrono::milliseconds;

TEST(EditorBuild, ViewMakesOneBuffer) {
  State st;
  ui::testing::window win([&](ui::Context& c) { View(c, st); });
  win.frame();
  ASSERT_NE(st.Buffer, nullptr);
  auto b = st.Buffer;
  // A second build must find the buffer in the state; a new one each frame would lose the text.
  win.frame();
  EXPECT_EQ(st.Buffer, b);
  EXPECT_EQ(st.ed.label(), "Code editor");
  // Set on the editor itself with no frame in between, since a build would take the options from
  // the state again.
  st.ed.o.diffSide = 2;
  EXPECT_EQ(st.ed.label(), "Old text");
  st.ed.o.diffSide = 1;
  EXPECT_EQ(st.ed.label(), "New text");
  st.ed.o.label = "Mine";
  EXPECT_EQ(st.ed.label(), "Mine");
}

TEST(EditorBuild, AccessibilityValue) {
  State small;
  small.Buffer = NewBuffer("héllo\nworld");
  small.Placeholder = "Type here";
  small.ReadOnly = true;
  // The last selection is the primary one, the one reported to accessibility.
  small.SetSelections({{7, 2}, {8, 10}});
  // No frame runs here, so the buffer is attached and the options are copied by hand.
  small.ensure();
  small.ed.o = small.options();
  platform::AccessNode n;
  small.ed.accessibility(n);
  EXPECT_EQ(n.Value, "héllo\nworld");
  // "é" takes two bytes, so bytes 8 and 10 are characters 7 and 9.
  EXPECT_EQ(n.SelStart, 7);  // characters before byte 8
  EXPECT_EQ(n.SelEnd, 9);
  EXPECT_EQ(n.Placeholder, "Type here");
  EXPECT_TRUE(n.States & ui::accessMultiLine);
  EXPECT_TRUE(n.States & ui::accessReadOnly);

  // 5 MiB: only 201 lines from the first line in view, no selection.
  std::string big;
  for (int i = 0; big.size() < (5u << 20); ++i) big += "line " + std::to_string(i) + std::string(50, '.') + "\n";
  State st;
  st.Buffer = NewBuffer(big);
  st.Select(10, 20);
  st.ensure();
  st.ed.anchorLine = 100;
  platform::AccessNode m;
  st.ed.accessibility(m);
  EXPECT_EQ(std::count(m.Value.begin(), m.Value.end(), '\n'), 200);
  EXPECT_EQ(m.Value.rfind("line 100", 0), 0u);
  EXPECT_EQ(m.SelStart, 0);
  EXPECT_EQ(m.SelEnd, 0);
  EXPECT_TRUE(m.Placeholder.empty());
  // Near the end: fewer lines.
  st.ed.anchorLine = st.Buffer->LineCount() - 3;
  platform::AccessNode e;
  st.ed.accessibility(e);
  EXPECT_EQ(std::count(e.Value.begin(), e.Value.end(), '\n'), 2);
}

// No rectangle has been painted, so the layout falls back to a width of 600. A row is 20 × 1.5 =
// 30 high, and two rows for the long line plus one each for "b" and "c" make 120.
TEST(EditorBuild, FitContentLaysOutAt600) {
  State st;
  st.Font.Size = 20;
  st.LineHeight = 1.5f;
  st.FitContent = true;
  st.SoftWrap = true;
  st.LineNumbers = LineNumbersOff;
  st.NoFolding = true;
  st.Buffer = NewBuffer(std::string(100, 'a') + "\nb\nc");
  ui::testing::window win([&](ui::Context& c) { View(c, st); });
  win.frame();
  // 600 − 8 − 4 (no scrollbar reserve): 100 characters take two rows.
  EXPECT_FLOAT_EQ(st.ed.view.wrapWidth, 588);
  EXPECT_DOUBLE_EQ(st.ed.view.heights.top(3), 4 * 30);
  EXPECT_DOUBLE_EQ(st.ed.scrollY, 0);
}

TEST(EditorBuild, HoverCardHidesAfterThePointerLeft) {
  State st;
  ui::testing::window win([&](ui::Context& c) { View(c, st); });
  win.frame();
  st.ed.hover.shown = true;
  st.ed.hover.byPointer = true;
  st.ed.hover.text = "doc";
  // The pointer is not over the editor, so this frame sets the moment to hide the card.
  win.frame();
  ASSERT_TRUE(st.ed.hover.hideAt.has_value());
  const auto t0 = win.clock.Now();
  win.clock.Advance(milliseconds(299));
  win.frame();
  EXPECT_TRUE(st.ed.hover.shown);
  // Advances by what is left until 300 ms after the first frame, whatever the clock reads by now.
  // One millisecond short of it the card was still shown.
  win.clock.Advance(t0 + milliseconds(300) - win.clock.Now());
  win.frame();
  EXPECT_FALSE(st.ed.hover.shown);
  EXPECT_TRUE(st.ed.hover.text.empty());
  // The reset offset lets a new rest at the same place ask again.
  EXPECT_EQ(st.ed.hover.asked, -1);
  // Over the card it stays.
  st.ed.hover.shown = true;
  st.ed.hover.byPointer = true;
  // Being over the card clears the hide time in each build, so even a second later it stays.
  st.ed.hover.over = true;
  win.clock.Advance(milliseconds(1000));
  win.frame();
  EXPECT_TRUE(st.ed.hover.shown);
  EXPECT_FALSE(st.ed.hover.hideAt.has_value());
}

// The pointer has to rest for 600 ms: at 599 nothing is asked, one millisecond later the handler
// gets the offset once.
TEST(EditorBuild, HoverAskedAfterTheRest) {
  State st;
  std::vector<HoverRequest> asked;
  st.OnHover = [&](const HoverRequest& r) { asked.push_back(r); };
  st.Buffer = NewBuffer("some text");
  ui::testing::window win([&](ui::Context& c) { View(c, st); });
  win.frame();
  // These fields stand for a pointer that came to rest over offset 5 just now.
  st.ed.pointerIn = true;
  st.ed.hover.pending = true;
  st.ed.hover.restAt = win.clock.Now();
  st.ed.hover.restOff = 5;
  // The harness moves no pointer: a held scrollbar keeps the editor from counting as left.
  st.ed.scrollbar.active = true;
  win.clock.Advance(milliseconds(599));
  win.frame();
  EXPECT_TRUE(asked.empty());
  win.clock.Advance(milliseconds(1));
  win.frame();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Offset, 5);
  // Marks the card as opened by the pointer, which is what later lets it hide when the pointer
  // leaves.
  EXPECT_TRUE(st.ed.hover.byPointer);
  // Diagnostics under the offset show at once.
  st.SetDiagnostics(st.Buffer->Version(), {{4, 4, SeverityError, "bad", ""}});
  // The diagnostic is empty at 4 to 4 but counts as one byte wide, so offset 5 still hits it.
  EXPECT_TRUE(st.ed.requestHover(5));
  EXPECT_TRUE(st.ed.hover.shown);
  EXPECT_EQ(st.ed.hover.start, 4);
  EXPECT_EQ(asked.size(), 1u) << "the same offset is not asked twice";
}

// The labels in order, with "-" for a separator, so that a whole menu compares as one list.
std::vector<std::string> labels(const platform::Menu& m) {
  std::vector<std::string> out;
  for (const auto& it : m.Items) out.push_back(it.Type == platform::kSeparator ? "-" : it.Label);
  return out;
}
// The first item with the label, or null when there is none. The pointer leads into the menu
// passed in and lives no longer than its items.
const platform::MenuItem* itemOf(const platform::Menu& m, std::string_view label) {
  for (const auto& it : m.Items)
    if (it.Label == label) return &it;
  return nullptr;
}

TEST(EditorBuild, TheMenuByState) {
  using v = std::vector<std::string>;
  // For each state, top lists the expected labels, cutPaste says whether Cut and Paste are
  // enabled, and split whether the selection can be split into lines.
  struct Case {
    const char* name;
    bool readOnly, definition, noFolding, callerItems, selected;
    v top;
    bool cutPaste, split;
  } cases[] = {
      {"plain", false, false, false, false, false,
       v{"Cut", "Copy", "Paste", "-", "Select All", "Toggle Comment", "Selection", "Transform", "Folding"}, true,
       false},
      {"definition and a selection", false, true, false, false, true,
       v{"Go to Definition", "-", "Cut", "Copy", "Paste", "-", "Select All", "Toggle Comment", "Selection", "Transform",
         "Folding"},
       true, true},
      {"read-only, no folding", true, false, true, false, false, v{"Cut", "Copy", "Paste", "-", "Select All", "Selection"},
       false, false},
      {"caller items", false, false, true, true, false,
       v{"Cut", "Copy", "Paste", "-", "Select All", "Toggle Comment", "Selection", "Transform", "-", "Mine"}, true,
       false},
  };
  for (const Case& c : cases) {
    State st;
    st.Buffer = NewBuffer("one two\nthree");
    st.ReadOnly = c.readOnly;
    st.NoFolding = c.noFolding;
    if (c.definition) st.OnDefinition = [](int64_t) {};
    if (c.callerItems) st.ContextMenu = [](ui::Menu& m) { m.Item("Mine"); };
    // Selects "one", which enables splitting into lines; the other cases have just a caret.
    if (c.selected) st.Select(0, 3);
    ui::testing::window win([&](ui::Context& ctx) { View(ctx, st).Size(300, 200); });
    win.frame();
    // A right press inside the selection keeps it (one outside would move the caret there).
    win.press(st.ed.textX + 4, 8, 1);
    win.frame();
    ASSERT_EQ(win.fake.menus.size(), 1u) << c.name;
    const platform::Menu& m = win.fake.menus[0];
    EXPECT_EQ(labels(m), c.top) << c.name;
    EXPECT_EQ(itemOf(m, "Cut")->Enabled, c.cutPaste) << c.name;
    EXPECT_EQ(itemOf(m, "Paste")->Enabled, c.cutPaste) << c.name;
    // Copy is enabled in all cases, read-only or without a selection.
    EXPECT_TRUE(itemOf(m, "Copy")->Enabled) << c.name;
    EXPECT_EQ(itemOf(m, "Copy")->Accelerator, ui::accelerator(ui::ModCmd, ui::KeyLetter('c')));
    if (c.definition) {
      EXPECT_EQ(itemOf(m, "Go to Definition")->Accelerator, ui::accelerator(0, ui::KeyF12));
    }
    const platform::MenuItem* selection = itemOf(m, "Selection");
    ASSERT_TRUE(selection && selection->Submenu) << c.name;
    EXPECT_EQ(labels(*selection->Submenu),
              (v{"Select Next Occurrence", "Select All Occurrences", "Expand Selection", "Split into Lines"}));
    EXPECT_EQ(itemOf(*selection->Submenu, "Split into Lines")->Enabled, c.split) << c.name;
    EXPECT_EQ(itemOf(*selection->Submenu, "Select All Occurrences")->Accelerator,
              ui::accelerator(ui::ModCmd | ui::ModShift, ui::KeyLetter('l')));
    // The read-only case has no Transform entry, so the lookup gives null and the check is passed
    // over.
    if (const platform::MenuItem* t = itemOf(m, "Transform")) {
      EXPECT_EQ(labels(*t->Submenu), (v{"Upper Case", "Lower Case", "Title Case", "Snake Case", "Kebab Case",
                                        "Camel Case", "Pascal Case", "-", "Sort Lines", "Reverse Lines",
                                        "Unique Lines", "Join Lines", "Trim Trailing Whitespace"}));
    }
    // Absent in the cases without folding.
    if (const platform::MenuItem* f = itemOf(m, "Folding")) {
      EXPECT_EQ(labels(*f->Submenu), (v{"Fold", "Unfold", "Fold All", "Unfold All"}));
    }
  }
}

// Choosing takes two steps: the platform reports the item's ID, and the next build's Chosen
// answers true.
TEST(EditorBuild, TheMenuFindsTheChosenItemAgain) {
  State st;
  int chosen = 0;
  st.ContextMenu = [&](ui::Menu& m) {
    if (m.Item("Mine").Chosen()) ++chosen;
  };
  ui::testing::window win([&](ui::Context& ctx) { View(ctx, st).Size(300, 200); });
  win.frame();
  win.press(20, 20, 1);
  win.frame();
  ASSERT_EQ(win.fake.menus.size(), 1u);
  const platform::MenuItem* mine = itemOf(win.fake.menus[0], "Mine");
  ASSERT_NE(mine, nullptr);
  // The next frame builds the same items again and finds the choice by its place.
  win.fake.menuChosen(mine->ID);
  win.frame();
  EXPECT_EQ(chosen, 1);
  // The choice is used up by the frame that saw it; a further build must not run it again.
  win.frame();
  EXPECT_EQ(chosen, 1);
}

TEST(EditorBuild, PopupAnchorsSitOnTheCaret) {
  State st;
  st.Font.Size = 20;
  st.LineHeight = 1.5f;
  st.Buffer = NewBuffer("abc\ndef");
  // Taken from the element in each build, so that its children can be found among the window's
  // states.
  uint64_t edID = 0;
  ui::testing::window win([&](ui::Context& ctx) { edID = View(ctx, st).Size(300, 200).ID(); });
  // The editor's children: (x, y, w, h) relative to it.
  auto children = [&] {
    std::vector<ui::Rect> out;
    const ui::state* ed = win.st(edID);
    win.rt.states.forEach([&](uint64_t, ui::state* s) {
      if (s->parent == edID) out.push_back({s->x - ed->x, s->y - ed->y, s->w, s->h});
    });
    return out;
  };
  win.frame();
  // With neither completion nor a hover card open, no anchor is made.
  EXPECT_TRUE(children().empty());
  st.ed.hover.shown = true;
  st.ed.hover.start = 5;  // line 1, column 1
  // The pointer is not over the editor; marking it as over the card keeps the card from being
  // timed out.
  st.ed.hover.over = true;
  win.frame();
  win.frame();
  auto [cr, ok] = st.ed.caretRect(5);
  ASSERT_TRUE(ok);
  const auto kids = children();
  // The card has no text or diagnostics, so the anchor is the editor's single child.
  ASSERT_EQ(kids.size(), 1u);
  // The horizontal place is the text's left edge plus the caret's; nothing is scrolled, so no
  // offset is taken off.
  EXPECT_FLOAT_EQ(kids[0].X, st.ed.textX + cr.X);
  EXPECT_FLOAT_EQ(kids[0].Y, static_cast<float>(cr.Y));
  EXPECT_FLOAT_EQ(kids[0].W, 1);
  EXPECT_FLOAT_EQ(kids[0].H, cr.H);
  // An offset on a folded line has no caret rectangle, so no anchor. (The harness paints
  // nothing; the build lays out for the last painted rectangle.)
  st.ed.folds = {{0, 1}};
  st.ed.r = {0, 0, 300, 200};
  win.frame();
  win.frame();
  EXPECT_TRUE(children().empty());
}

// The keys the editor's bindings name reach it before the window's shortcuts of the same
// keys and the menu's (which asks first); keys it has no binding for stay the window's.
TEST(EditorBuild, ItsOwnKeysComeBeforeTheWindowsShortcuts) {
  State st;
  st.Buffer = NewBuffer("alpha beta\nsecond\nalpha again\n");
  bool focus = true;
  std::vector<std::string> fired;
  ui::testing::window win(
      [&](ui::Context& c) {
        ui::Element e = View(c, st);
        // Focuses the editor in the first build and leaves the focus alone in later ones.
        if (std::exchange(focus, false)) e.Focus();
        // The window claims three shortcuts. The first two are also bindings of the editor, the
        // third is not.
        for (const auto& [m, k, name] : std::vector<std::tuple<ui::Modifiers, ui::Key, std::string>>{
                 {ui::ModCmd, ui::KeyLetter('d'), "split"},
                 {ui::ModCmd | ui::ModAlt, ui::KeyDown, "pane below"},
                 {ui::ModCmd, ui::KeyLetter('t'), "new session"}}) {
          if (c.Shortcut(m, k)) fired.push_back(name);
        }
      },
      600, 300);
  win.frame();
  win.frame();
  // Asks whether the window's content wants the key, without pressing it.
  auto asked = [&](ui::Modifiers m, ui::Key k) {
    platform::SurfaceEvent q;
    q.Kind = ui::surface::KeyQuery;
    q.Mods = m;
    q.Key = k;
    return win.send(q);
  };
  // Here own is the expected answer. Cmd+T gives false although the window has a shortcut for it,
  // because the query is about the editor's bindings.
  struct row {
    ui::Modifiers mods;
    ui::Key key;
    bool own;
  } rows[] = {
      {ui::ModCmd, ui::KeyLetter('d'), true},          {ui::ModCmd | ui::ModAlt, ui::KeyDown, true},
      {ui::ModCmd | ui::ModAlt, ui::KeyUp, true},      {ui::ModCmd, ui::KeyLetter('f'), true},
      {ui::ModCtrl, ui::KeyLetter('g'), true},         {ui::ModCmd, ui::KeyLetter('t'), false},
      {ui::ModCmd, ui::KeyLetter('s'), false},         {ui::ModCmd, ui::KeyLetter('w'), false},
      {0, ui::KeyEscape, false},
  };
  for (const row& r : rows) EXPECT_EQ(asked(r.mods, r.key), r.own) << r.mods << "+" << r.key;

  // The presses build on each other: the first selects the word at the caret, the second adds its
  // next occurrence, and the third adds a caret.
  win.key(ui::KeyLetter('d'), ui::ModCmd);
  win.settle();
  EXPECT_EQ(st.SelectedText(), "alpha") << "the word under the caret";
  win.key(ui::KeyLetter('d'), ui::ModCmd);
  win.settle();
  EXPECT_EQ(st.Selections().size(), 2u) << "and its next occurrence";
  win.key(ui::KeyDown, ui::ModCmd | ui::ModAlt);
  win.settle();
  EXPECT_EQ(st.Selections().size(), 3u) << "a caret added below";
  // The message is evaluated only when the check fails, so front is not called on an empty list.
  EXPECT_TRUE(fired.empty()) << fired.front();
  // The editor has no binding for this key, so it goes on to the window's shortcut.
  win.key(ui::KeyLetter('t'), ui::ModCmd);
  win.settle();
  EXPECT_EQ(fired, std::vector<std::string>{"new session"});
}

// The second key of a chord is the editor's whatever it is; a read-only editor leaves its
// editing keys to others.
TEST(EditorBuild, ChordsAndReadOnlyKeys) {
  State st;
  st.Buffer = NewBuffer("text\n");
  // With no frame run, the editor needs its buffer and options set up before it is asked about
  // keys.
  st.ensure();
  st.ed.o = st.options();
  EXPECT_FALSE(st.ed.ownKey(ui::ModCmd, ui::KeyLetter('j')));
  // Cmd+K is taken because it starts chords; Cmd+J means nothing on its own.
  EXPECT_TRUE(st.ed.ownKey(ui::ModCmd, ui::KeyLetter('k')));
  // While the first key waits for its second, the same Cmd+J is taken, so it cannot set off a
  // shortcut elsewhere.
  st.ed.chord = {true, ui::ModCmd, ui::KeyLetter('k')};
  EXPECT_TRUE(st.ed.ownKey(ui::ModCmd, ui::KeyLetter('j')));
  // The pending flag alone decides; the stored key may stay behind.
  st.ed.chord.pending = false;
  EXPECT_TRUE(st.ed.ownKey(ui::ModCmd, ui::KeyLetter('z')));
  st.ed.o.readOnly = true;
  // Undo would change the text, so a read-only editor gives up its key, while Cmd+D just selects
  // and is kept.
  EXPECT_FALSE(st.ed.ownKey(ui::ModCmd, ui::KeyLetter('z')));
  EXPECT_TRUE(st.ed.ownKey(ui::ModCmd, ui::KeyLetter('d')));
}

}  // namespace
}  // namespace vexa::editor
