// The built-in go-to-line bar, completion menu and hover card, drawn in the harness window
// over a real editor element: what they show and where they land.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "vexa/internal/l10n/messages.h"
#include "vexa/ui/editor/bars.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/paint_test.h"

namespace vexa::editor {
namespace {

using ui::node;

struct shown {
  State st;
  float w, h;
  ui::testing::window win;
  explicit shown(std::string_view text, float width = 600, float height = 400)
      : w(width), h(height), win([this](ui::Context& c) { View(c, st); }, width, height) {
    st.Font.Size = 20;
    st.LineHeight = 1.5f;
    st.LineNumbers = LineNumbersOff;
    st.NoFolding = true;
    st.Buffer = NewBuffer(text);
  }
  void frames() {
    win.frame();
    win.frame();
  }
  // The first node with the role, in the tree or the overlays.
  node* find(ui::Role r) {
    const auto is = [&](node* n) { return n->role == static_cast<uint8_t>(r) && n->st; };
    if (node* n = walk(win.rt.c.root, is)) return n;
    return walk(win.rt.c.overlayRoot(), is);
  }
  static node* walk(node* n, const std::function<bool(node*)>& pred) {
    if (!n) return nullptr;
    if (pred(n)) return n;
    for (node* c = n->first; c; c = c->next)
      if (node* f = walk(c, pred)) return f;
    return nullptr;
  }
  static void all(node* n, const std::function<void(node*)>& fn) {
    if (!n) return;
    fn(n);
    for (node* c = n->first; c; c = c->next) all(c, fn);
  }
  static std::vector<std::string> texts(node* n) {
    std::vector<std::string> out;
    all(n, [&](node* x) {
      if (x->ls.kind == ui::kindText && !x->ls.text.empty()) out.push_back(x->ls.text);
    });
    return out;
  }
  static ui::Rect box(const node* n) { return {n->st->x, n->st->y, n->st->w, n->st->h}; }
  static ui::Rect seen(const node* n) { return {n->st->vx, n->st->vy, n->st->vw, n->st->vh}; }
};

// What popovers keep clear of the window's edges.
constexpr float windowEdge = 4;

float spacing() {
  const ui::Theme t = ui::LightTheme();
  return t.Spacing > 0 ? t.Spacing : 4;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

bool inside(ui::Rect in, ui::Rect out) {
  return in.X >= out.X - 0.5f && in.Y >= out.Y - 0.5f && in.X + in.W <= out.X + out.W + 0.5f &&
         in.Y + in.H <= out.Y + out.H + 0.5f;
}

std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

TEST(EditorBars, GoToLineBarShowsTheCaretAndSitsCentredAtTheTop) {
  shown e(lines(99));
  e.st.GoTo({4, 2});
  e.frames();
  e.st.Run(GoToLine);
  e.frames();
  node* bar = e.find(ui::Role::Dialog);
  ASSERT_NE(bar, nullptr);
  l10n::Messages m;
  const auto t = shown::texts(bar);
  EXPECT_TRUE(contains(t, m.CurrentLine(5, 100, 3))) << testing::PrintToString(t);
  node* input = shown::walk(bar, [](node* n) { return n->ls.kind == ui::kindInput; });
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->label, m.GoToLine());
  EXPECT_EQ(m.GoToLine(), "Go to line");

  const ui::Rect b = shown::box(bar), ed{0, 0, e.w, e.h};  // the editor fills the window
  ASSERT_GT(b.W, 0);
  EXPECT_NEAR(b.X + b.W / 2, ed.X + ed.W / 2, 1) << "centred over the editor";
  EXPECT_NEAR(b.Y, ed.Y + spacing(), 0.5f) << "just below the editor's top";
  EXPECT_TRUE(inside(b, ed)) << b.X << " " << b.Y << " " << b.W << " " << b.H << " in " << ed.X << " " << ed.Y << " "
                             << ed.W << " " << ed.H;
  EXPECT_NEAR(shown::box(input).W, 60 * spacing(), 0.5f);

  // Typing a target leaves the caret text alone until Enter moves the caret.
  e.st.ed.goTo.text = "40";
  e.frames();
  EXPECT_TRUE(contains(shown::texts(e.find(ui::Role::Dialog)), m.CurrentLine(5, 100, 3)));
  e.st.ed.goToGo();
  e.frames();
  EXPECT_EQ(e.find(ui::Role::Dialog), nullptr);
  EXPECT_EQ(e.st.CursorPos(), (Pos{39, 0}));
}

// The find bar, with its replace row, in editors as wide as the Files panel's viewer card
// can be: the narrowest it is dragged to, its default, and a wide one. Where the whole bar
// fits it keeps its place and sizes; where it does not, it keeps inside the editor, and the
// query field, the replacement field and the status show whole inside it.
TEST(EditorBars, FindBarFitsItsEditor) {
  const float s = spacing();
  struct laid {
    ui::Rect bar, query, replacement, status;
    size_t fields = 0;
  };
  auto lay = [&](float width) {
    shown e(lines(99), width, 300);
    e.frames();
    e.st.Find("line 4");
    e.st.ed.find.replacing = true;
    e.frames();
    laid out;
    node* bar = e.find(ui::Role::Toolbar);
    if (bar == nullptr) {
      ADD_FAILURE() << "no bar";
      return out;
    }
    out.bar = shown::box(bar);
    std::vector<node*> inputs;
    shown::all(bar, [&](node* n) {
      if (n->ls.kind == ui::kindInput && n->st) inputs.push_back(n);
      if (n->role == static_cast<uint8_t>(ui::Role::Status) && n->st) out.status = shown::box(n);
    });
    out.fields = inputs.size();
    if (inputs.size() == 2) {
      out.query = shown::box(inputs[0]);
      out.replacement = shown::box(inputs[1]);
    }
    return out;
  };
  auto says = [](ui::Rect r) { return testing::PrintToString(std::vector<float>{r.X, r.Y, r.W, r.H}); };

  const float h = 300;
  const laid wide = lay(800);
  ASSERT_EQ(wide.fields, 2u);
  EXPECT_NEAR(wide.query.W, 50 * s, 0.5f);
  EXPECT_NEAR(wide.replacement.W, 50 * s, 0.5f);
  EXPECT_NEAR(wide.bar.X + wide.bar.W, 800 - 4 * s, 0.5f) << "at the top right";
  EXPECT_NEAR(wide.bar.Y, s, 0.5f);
  EXPECT_NEAR(wide.status.Y, wide.query.Y + (wide.query.H - wide.status.H) / 2, 1) << "one row: field, toggles, status";
  ASSERT_GT(wide.status.W, 0);

  for (float w : {420.0f, 300.0f}) {
    SCOPED_TRACE(w);
    const laid l = lay(w);
    ASSERT_EQ(l.fields, 2u);
    EXPECT_TRUE(inside(l.bar, {s, 0, w - 5 * s, h})) << says(l.bar);
    EXPECT_NEAR(l.bar.X + l.bar.W, w - 4 * s, 0.5f);
    for (const ui::Rect& r : {l.query, l.replacement, l.status}) EXPECT_TRUE(inside(r, l.bar)) << says(r) << " in " << says(l.bar);
    EXPECT_GE(l.query.W, findFieldLeast * s - 0.5f);
    EXPECT_NEAR(l.status.W, wide.status.W, 0.5f) << "the status text whole";
    EXPECT_NEAR(l.status.H, wide.status.H, 0.5f) << "on one line";
  }
}

// Escape in the go-to-line field, after a typed line scrolled the view, puts both scroll
// offsets back as they were when the bar opened; Enter leaves the view at the target. The
// window paints, which is where the editor learns its size and scrolls.
TEST(EditorBars, GoToLineFieldEscapeRestoresTheScroll) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " " + std::string(120, 'x') + "\n";
  State st;
  st.Font.Size = 20;
  st.LineHeight = 1.5f;
  st.NoFolding = true;
  st.Buffer = NewBuffer(text);
  ui::testing::paintWindow win([&](ui::Context& c) { View(c, st).Size(400, 300); }, 400, 300);
  auto frames = [&] {
    for (int i = 0; i < 2; ++i) {
      win.scene = {};
      win.frame();
    }
  };
  auto type = [&](std::string_view s) {
    ui::testing::window& w = win;  // the paint window's own text is its measurer
    for (char ch : s) w.text(ui::surface::TextInserted, std::string(1, ch));
  };
  frames();
  st.GoTo({30, 100});  // far down and far right: both offsets move
  frames();
  const double y0 = st.ed.scrollY;
  const float x0 = st.ed.scrollX;
  ASSERT_GT(y0, 0);
  ASSERT_GT(x0, 0);
  st.Run(GoToLine);
  frames();
  node* input = shown::walk(win.rt.c.root, [](node* n) { return n->ls.kind == ui::kindInput && n->st; });
  ASSERT_NE(input, nullptr);
  ASSERT_EQ(win.rt.focused, input->st->id) << "the field has the keys";

  type("150");
  frames();
  EXPECT_EQ(st.ed.goTo.text, "150");
  EXPECT_GT(st.ed.scrollY, y0 + 100) << "the typed line is previewed";
  EXPECT_EQ(st.CursorPos(), (Pos{30, 100})) << "a preview moves no caret";

  win.key(ui::KeyEscape);
  frames();
  EXPECT_FALSE(st.ed.goTo.open);
  EXPECT_EQ(st.ed.scrollY, y0);
  EXPECT_EQ(st.ed.scrollX, x0);
  EXPECT_EQ(st.CursorPos(), (Pos{30, 100}));

  // Enter in the field goes to the line and keeps it in view.
  st.Run(GoToLine);
  frames();
  type("150");
  win.key(ui::KeyEnter);
  frames();
  EXPECT_FALSE(st.ed.goTo.open);
  EXPECT_EQ(st.CursorPos(), (Pos{149, 0}));
  EXPECT_GT(st.ed.scrollY, y0 + 100);
}

// A screen reader reaches the find and go-to-line bars, built inside the editor's own node:
// the bar's field is a node of the tree under the editor's, focused, holding what was typed.
TEST(EditorBars, TheBarsFieldsAreInTheAccessibilityTree) {
  struct Case {
    const char* what;
    Command open;
    std::string typed;
  };
  const Case cases[] = {{"find", Find, "line 4"}, {"go to line", GoToLine, "42"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    shown e(lines(99));
    e.frames();
    e.st.Run(k.open);
    e.frames();
    for (char ch : k.typed) e.win.text(ui::surface::TextInserted, std::string(1, ch));
    e.frames();
    const platform::AccessTree t = e.win.rt.accessTree();
    const auto at = std::find_if(t.Nodes.begin(), t.Nodes.end(), [&](const platform::AccessNode& n) { return n.ID == t.Focus; });
    ASSERT_NE(at, t.Nodes.end()) << "a node has the keyboard";
    EXPECT_EQ(at->Role, ui::accessTextField);
    EXPECT_EQ(at->Value, k.typed);
    // Its ancestors lead to the editor's node.
    bool inEditor = false;
    for (int p = at->Parent; p >= 0 && !inEditor; p = t.Nodes[static_cast<size_t>(p)].Parent) {
      inEditor = t.Nodes[static_cast<size_t>(p)].Label == l10n::Messages{}.CodeEditor();
    }
    EXPECT_TRUE(inEditor);
  }
}

// The completion list: rows in the filtered order, one highlighted row, the menu below the word
// start and inside the window, rows past nine clipped by its scroller.
TEST(EditorBars, CompletionMenuRowsSelectionAndPlacement) {
  struct Case {
    const char* name;
    Pos caret;
    float width, height;
    bool below;       // the menu hangs below the caret's row, else it stands above it
    bool fromCaret;  // it starts at the caret's x, else it is moved left of it
  } cases[] = {
      {"room below", {1, 1}, 600, 500, true, true},
      {"near the bottom edge", {14, 1}, 600, 500, false, true},
      {"near the right edge", {2, 40}, 600, 500, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int i = 0; i < 16; ++i) text += std::string(40, ' ') + "f\n";
    for (auto& ch : text)
      if (ch == ' ') ch = 'x';
    shown e(text, c.width, c.height);
    e.frames();
    std::vector<Completion> items;
    for (int i = 0; i < 30; ++i) {
      Completion it;
      it.Label = "f" + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i);
      it.Kind = i % 2 ? CompletionFunction : CompletionVariable;
      if (i == 0) it.Detail = "int";
      if (i == 3) it.Documentation = "Adds one.";
      items.push_back(it);
    }
    const int64_t at = e.st.Buffer->Offset(c.caret);
    e.st.Select(at, at);
    e.frames();
    e.st.ShowCompletions(at, items);
    e.frames();
    node* panel = e.find(ui::Role::List);
    ASSERT_NE(panel, nullptr);
    std::vector<node*> rows;
    shown::all(panel, [&](node* n) {
      if (n->role == static_cast<uint8_t>(ui::Role::ListItem)) rows.push_back(n);
    });
    std::vector<std::string> want;
    for (int i : e.st.ed.complete.filtered) want.push_back(e.st.ed.complete.items[static_cast<size_t>(i)].Label);
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i]->label, want[i]) << i;
      EXPECT_TRUE(contains(shown::texts(rows[i]), want[i])) << i;
    }
    EXPECT_TRUE(contains(shown::texts(rows[0]), "int"));

    const ui::Theme t = ui::LightTheme();
    const ui::Color tint = t.Accent.Alpha(0.18f);
    auto highlighted = [&] {
      std::vector<size_t> out;
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->bg == tint) out.push_back(i);
      return out;
    };
    EXPECT_EQ(highlighted(), std::vector<size_t>{0});

    // The panel hangs from the word start's caret box; it stays inside the window.
    ASSERT_NE(panel->rare().popover, nullptr);
    const ui::Rect p = shown::box(panel), caret = shown::box(panel->rare().popover);
    EXPECT_TRUE(inside(p, {0, 0, c.width, c.height})) << p.X << " " << p.Y << " " << p.W << " " << p.H;
    if (c.below) EXPECT_NEAR(p.Y, caret.Y + caret.H, 0.5f);
    else EXPECT_NEAR(p.Y + p.H, caret.Y, 0.5f);
    if (c.fromCaret) EXPECT_NEAR(p.X, caret.X, 0.5f);
    else EXPECT_LT(p.X, caret.X);
    // Flipped to the caret box's other end: its right side meets the word start.
    if (!c.fromCaret) {
      EXPECT_NEAR(p.X + p.W, caret.X + caret.W, 0.5f);
    }
    EXPECT_LE(p.X + p.W, c.width - windowEdge + 0.5f);
    const float s = spacing(), lh = e.st.ed.view.lineHeight;
    EXPECT_LE(p.H, 9 * lh + 2 * s + 0.5f);
    EXPECT_GE(p.W, 60 * s - 0.5f);
    // Rows past what the scroller shows are clipped away; the first ones show whole.
    EXPECT_GT(shown::seen(rows[0]).H, lh);
    EXPECT_EQ(shown::seen(rows[20]).H, 0);

    // Moving the highlight far down scrolls its row into view and shows its documentation.
    e.st.ed.complete.selected = 3;
    e.frames();
    EXPECT_TRUE(contains(shown::texts(e.find(ui::Role::List)), "Adds one."));
    e.st.ed.complete.selected = 25;
    e.st.ed.complete.scrollTo = true;
    e.frames();
    panel = e.find(ui::Role::List);
    rows.clear();
    shown::all(panel, [&](node* n) {
      if (n->role == static_cast<uint8_t>(ui::Role::ListItem)) rows.push_back(n);
    });
    ASSERT_EQ(rows.size(), want.size());
    EXPECT_EQ(highlighted(), std::vector<size_t>{25});
    EXPECT_GT(shown::seen(rows[25]).H, lh);
    EXPECT_TRUE(inside(shown::seen(rows[25]), shown::box(panel)));
  }
}

TEST(EditorBars, CompletionMenuStopsAtTwoHundredRows) {
  shown e("f\n");
  e.frames();
  std::vector<Completion> items;
  for (int i = 0; i < 250; ++i) items.push_back({.Label = "f" + std::to_string(i), .Detail = "", .Insert = ""});
  e.st.Select(1, 1);
  e.st.ShowCompletions(0, items);
  e.frames();
  size_t rows = 0;
  shown::all(e.find(ui::Role::List), [&](node* n) { rows += n->role == static_cast<uint8_t>(ui::Role::ListItem); });
  EXPECT_EQ(rows, static_cast<size_t>(maxCompletionRows));
}

// The hover card: the diagnostics with their sources and severity bars, then the text; above
// the hovered word, or below it when there is no room above; never past the window, a card
// taller than the room on its side scrolling.
TEST(EditorBars, HoverCardTextsAndPlacement) {
  struct Case {
    const char* name;
    int64_t line;
    bool above;
    int words;
    float height;  // the window's
  } cases[] = {
      {"room above", 8, true, 30, 600},
      {"on the first line", 0, false, 30, 600},
      {"taller than the window", 8, false, 900, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown e(lines(20), 800, c.height);
    e.frames();
    const int64_t at = e.st.Buffer->Offset({c.line, 5});
    e.st.SetDiagnostics(e.st.Buffer->Version(), {{at, at + 1, SeverityWarning, "unused", "lint"},
                                                 {at, at + 1, SeverityError, "bad", ""}});
    std::string doc;
    for (int i = 0; i < c.words; ++i) doc += "word ";
    e.st.ShowHover(at, at + 1, "int x " + doc, nullptr);
    e.frames();
    node* card = e.find(ui::Role::Tooltip);
    ASSERT_NE(card, nullptr);
    const auto t = shown::texts(card);
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0], "unused (lint)");
    EXPECT_EQ(t[1], "bad");
    EXPECT_EQ(t[2], "int x " + doc);
    std::vector<ui::Color> bars;
    shown::all(card, [&](node* n) {
      if (n->st && std::abs(n->st->w - 3) < 0.01f) bars.push_back(n->bg);
    });
    const Theme& th = e.st.ed.theme;
    EXPECT_EQ(bars, (std::vector<ui::Color>{th.SeverityColor(SeverityWarning), th.SeverityColor(SeverityError)}));

    const float s = spacing();
    ASSERT_NE(card->rare().popover, nullptr);
    const ui::Rect b = shown::box(card), word = shown::box(card->rare().popover);
    EXPECT_LE(b.W, 150 * s + 0.5f) << "long text wraps";
    EXPECT_TRUE(inside(b, {0, 0, e.w, e.h})) << b.X << " " << b.Y << " " << b.W << " " << b.H;
    EXPECT_NEAR(b.X, word.X, 0.5f);
    if (c.above) EXPECT_NEAR(b.Y + b.H + s, word.Y, 0.5f);
    else EXPECT_GE(b.Y, word.Y + word.H - 0.5f);
    // What does not fit is scrolled to, not cut off at the window's edge.
    float content = 0;
    shown::all(card, [&](node* n) {
      if (n != card && n->st) content = std::max(content, n->st->y + n->st->h - b.Y);
    });
    if (c.words > 100) {
      EXPECT_GT(content, b.H);
      EXPECT_TRUE(card->flags & ui::flagScrollY);
    }
  }
}

}  // namespace
}  // namespace vexa::editor
