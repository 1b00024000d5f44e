#include <gtest/gtest.h>

#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/paint_test.h"

namespace vexa::editor {
namespace {

using std::chrono::milliseconds;

const ui::Color cursorC{200, 10, 10, 255}, selC{10, 200, 10, 255}, wsC{10, 10, 200, 255}, errC{250, 0, 250, 255},
    occC{0, 250, 250, 255}, bgC{255, 255, 255, 255};

// An editor painted into a 400 × 500 window, 10 px per character, 30 px rows.
struct painted {
  Theme theme;
  State st;
  ui::testing::paintWindow win;
  ui::Rect clip{0, 0, 0, 0};  // non-empty: an outer clip around the editor
  decor* dec = nullptr;        // a diff side's hooks, put in after the options
  explicit painted(std::string_view text)
      : win([this](ui::Context& ctx) {
          ui::testing::Box(ctx).Draw([this](ui::Painter& p, ui::Rect r) {
            if (clip.W > 0) p.Clip(clip, 0, [&] { st.ed.paint(p, r); });
            else st.ed.paint(p, r);
          });
        }, 400, 500) {
    theme.Cursor = cursorC;
    theme.Selection = selC;
    theme.InactiveSelection = selC;
    theme.Whitespace = wsC;
    theme.Error = errC;
    theme.Occurrence = occC;
    theme.Background = bgC;
    st.Theme = &theme;
    st.Font.Size = 20;
    st.LineHeight = 1.5f;
    st.NoFolding = true;
    st.LineNumbers = LineNumbersOff;  // no gutter: the text starts at x = 8
    st.Buffer = NewBuffer(text);
    st.ensure();
  }
  std::vector<scene::Rect> ops(ui::Color c) {
    std::vector<scene::Rect> out;
    for (const auto& o : win.scene.Ops)
      if (o.Color == scene::Color{c.R, c.G, c.B, c.A} || (o.BorderColor == scene::Color{c.R, c.G, c.B, c.A}))
        out.push_back(o.Rect);
    return out;
  }
  // Stroked paths arrive as mask glyphs in their colour.
  std::vector<scene::Rect> masks(ui::Color c, float right = 1e9f) {
    std::vector<scene::Rect> out;
    for (const auto& g : win.scene.Glyphs)
      if (g.Color == scene::Color{c.R, c.G, c.B, c.A} && g.X < right)
        out.push_back({float(g.X), float(g.Y), float(g.W), float(g.H)});
    return out;
  }
  // As the element build does every frame: take the state's options and theme.
  void frame() {
    st.ed.init(st.Buffer, st.options(), ui::LightTheme());
    st.ed.o.decor = dec;
    st.ed.sync();
    win.scene = {};
    win.frame();
  }
};

TEST(EditorPaint, BlinkInHalfSecondHalves) {
  painted e("abc");
  e.st.ed.focused = true;
  e.frame();
  const auto t0 = e.win.clock.Now();
  e.st.ed.blinkStart = t0;
  struct Case {
    int ms;
    bool on;
  } cases[] = {{0, true}, {499, true}, {500, false}, {999, false}, {1000, true}};
  for (const auto& c : cases) {
    e.win.clock.Advance(t0 + milliseconds(c.ms) - e.win.clock.Now());
    e.frame();
    EXPECT_EQ(e.ops(cursorC).size(), c.on ? 1u : 0u) << c.ms;
  }
  // Not focused: a bar shows no caret, a block shows a hollow box.
  e.st.ed.focused = false;
  e.frame();
  EXPECT_TRUE(e.ops(cursorC).empty());
  e.st.CursorShape = CursorBlock;
  e.frame();
  EXPECT_EQ(e.ops(cursorC).size(), 1u);
}

TEST(EditorPaint, CaretAtAWrapBoundaryByDirection) {
  painted e("abcd efgh ijkl mnop qrst uvwx yz12 3456 7890 abcd efgh ijkl");
  e.st.ed.focused = true;
  e.st.SoftWrap = true;
  e.frame();
  auto& l = e.st.ed.view.line(0);
  ASSERT_GT(l.rows.size(), 1u);
  const int64_t b = l.rows[0].to;
  for (bool forward : {true, false}) {
    e.st.ed.sels = {{forward ? 0 : b + 3, b, -1, 9}};
    e.st.ed.blinkStart = e.win.clock.Now();
    e.frame();
    auto c = e.ops(cursorC);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_FLOAT_EQ(c[0].Y, forward ? 0 : 30) << forward;
  }
}

TEST(EditorPaint, WhitespaceModes) {
  // a, one space, b, two spaces, c, a tab, d, two trailing spaces
  const std::string text = "a b  c\td  ";
  struct Case {
    Whitespace mode;
    size_t dots;
    bool arrow;
  } cases[] = {
      {WhitespaceNone, 0, false},     {WhitespaceAll, 5, true},      {WhitespaceTrailing, 2, false},
      {WhitespaceBoundary, 4, true},  {WhitespaceSelection, 0, false},
  };
  for (const auto& c : cases) {
    painted e(text);
    e.st.Whitespace = c.mode;
    e.frame();
    const size_t dots = e.ops(wsC).size(), arrows = e.masks(wsC).size();
    EXPECT_EQ(dots, c.dots) << int(c.mode);
    EXPECT_EQ(arrows > 0, c.arrow) << int(c.mode);
  }
  // Selection mode marks only the selected blanks.
  painted e(text);
  e.st.Select(0, 3);
  e.frame();
  EXPECT_EQ(e.ops(wsC).size(), 1u);
}

TEST(EditorPaint, LineBreakBlockOnlyWhereTheSelectionContinues) {
  painted e("abcdef\nxy\nlast");
  e.st.Select(3, 12);  // middle of line 1 to line 3
  e.frame();
  // Line 1 from col 3 plus its break block, line 2 plus its break block, line 3 to col 2.
  auto s = e.ops(selC);
  int blocks = 0;
  for (auto& r : s)
    if (std::abs(r.W - 6) < 0.01f) ++blocks;
  EXPECT_EQ(blocks, 2);
}

TEST(EditorPaint, DiagnosticWaves) {
  painted e("\nabc");
  e.st.SetDiagnostics(e.st.Buffer->Version(), {{0, 0, SeverityError, "", ""}, {2, 2, SeverityError, "", ""}});
  e.frame();
  auto w = e.masks(errC);
  ASSERT_EQ(w.size(), 2u);
  for (auto& r : w) EXPECT_NEAR(r.W, 10, 3) << "one character wide";
}

TEST(EditorPaint, FoldBoxAfterTheText) {
  painted e("fn {\n  x\n}\nafter");
  e.st.ed.folds = {{0, 2}};
  e.frame();
  auto boxes = e.ops(occC);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FLOAT_EQ(boxes[0].X, 8 + 40 + 4);
  EXPECT_FLOAT_EQ(boxes[0].W, 38);
  EXPECT_EQ(e.st.ed.shown.second, 3);
}

TEST(EditorPaint, WrapWidthLimits) {
  // 10 px per character; without a gutter the text starts at 8; 10 for the scrollbar, 4 spare.
  struct Case {
    float w;
    int column;
    float want;
  } cases[] = {{400, 0, 378}, {400, 20, 200}, {50, 0, 80}, {400, 5, 80}};
  for (const Case& c : cases) {
    painted e("x");
    e.st.SoftWrap = true;
    e.st.WrapColumn = c.column;
    e.st.ed.init(e.st.Buffer, e.st.options(), ui::LightTheme());
    e.st.ed.layout(c.w, 500, 1);
    EXPECT_FLOAT_EQ(e.st.ed.view.wrapWidth, c.want) << c.w << " " << c.column << ": at least 8 characters";
  }
}

TEST(EditorPaint, OuterClipLimitsLinesAndBar) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "line\n";
  painted e(text);
  e.clip = {0, 0, 400, 95};
  e.frame();
  EXPECT_EQ(e.st.ed.shown.first, 0);
  EXPECT_EQ(e.st.ed.shown.second, 3);
  EXPECT_FLOAT_EQ(e.st.ed.hbarY, 85);
}

TEST(EditorPaint, DragAutoscrollPaintsTheLinesItScrolledTo) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line\n";
  painted e(text);
  e.st.ed.focused = true;
  e.frame();
  ui::InputEvent down;
  down.Kind = ui::InputPointerDown;
  down.X = 20;
  down.Y = 5;
  down.Clicks = 1;
  ASSERT_TRUE(e.st.ed.input(down));
  ui::InputEvent move;
  move.Kind = ui::InputPointerMove;
  move.X = 20;
  move.Y = 500 + 400;  // far below the bottom edge
  e.st.ed.input(move);
  for (int i = 0; i < 3; ++i) {
    e.frame();
    ASSERT_GT(e.st.ed.scrollY, 0);
    // The painted range starts at the line under the top edge after this frame's scroll.
    EXPECT_EQ(e.st.ed.shown.first, static_cast<int64_t>(e.st.ed.scrollY / 30)) << i;
  }
}

}  // namespace
}  // namespace vexa::editor

namespace vexa::editor {
namespace {

std::vector<scene::Glyph> glyphsIn(const scene::Scene& s, ui::Color c) {
  std::vector<scene::Glyph> out;
  for (const auto& g : s.Glyphs)
    if (g.Color == scene::Color{c.R, c.G, c.B, c.A}) out.push_back(g);
  return out;
}

std::string lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "x\n";
  return s;
}

TEST(EditorGutter, RelativeNumbers) {
  painted e(lines(11));
  e.theme.LineNumber = {1, 2, 3, 255};
  e.theme.ActiveLineNumber = {4, 5, 6, 255};
  e.st.LineNumbers = LineNumbersRelative;
  e.st.Select(18, 18);  // line 9, shown as 10
  e.frame();
  EXPECT_EQ(glyphsIn(e.win.scene, e.theme.ActiveLineNumber).size(), 2u);
  size_t at11 = 0;
  for (const auto& g : glyphsIn(e.win.scene, e.theme.LineNumber))
    if (g.Y >= 11 * 30 && g.Y < 12 * 30) ++at11;
  EXPECT_EQ(at11, 1u) << "two lines below the caret shows 2";
}

TEST(EditorGutter, NumbersMakeRoomForChangeBarsAndFolds) {
  struct Case {
    bool folding, bars;
    float shift;  // how far left of the plain right edge numbers end
  } cases[] = {{false, false, 0}, {false, true, 6}, {true, false, 24}, {true, true, 30}};
  for (const auto& c : cases) {
    painted e("x");
    e.theme.LineNumber = {1, 2, 3, 255};
    e.theme.ActiveLineNumber = e.theme.LineNumber;
    e.st.LineNumbers = LineNumbersOn;
    e.st.NoFolding = !c.folding;
    if (c.bars) e.st.ed.gitDiff = std::make_unique<gitDiffState>();
    e.frame();
    auto g = glyphsIn(e.win.scene, e.theme.LineNumber);
    ASSERT_EQ(g.size(), 1u);
    // The pen ends at numRight; the fake glyph box starts one pixel right of the pen.
    const float numRight = e.st.ed.gutterW - 4 - 5 - c.shift;
    EXPECT_NEAR(g[0].X, numRight - 10 + 1, 1) << c.folding << c.bars;
  }
}

TEST(EditorGutter, ScrollbarMarkers) {
  const ui::Color textC{7, 7, 7, 255};
  for (size_t carets : {100u, 101u}) {
    painted e(lines(400));
    e.theme.Text = textC;
    e.st.ed.pointerIn = true;
    std::vector<Selection> s;
    for (size_t i = 0; i < carets; ++i) s.push_back({int64_t(i * 2), int64_t(i * 2)});
    e.st.SetSelections(s);
    e.frame();
    size_t bands = 0;
    for (auto& r : e.ops(textC.Alpha(0.5f)))
      if (std::abs(r.W - 10) < 0.01f) ++bands;
    EXPECT_EQ(bands, carets <= 100 ? carets : 0u) << carets;
  }
  painted e(lines(10000));
  e.st.ed.find.open = true;
  // Matches as a search left them for this text, so the paint pass keeps them.
  e.st.ed.find.query = e.st.ed.find.searched = "unused";
  e.st.ed.find.stale = false;
  e.st.ed.find.version = e.st.ed.view.version;
  e.st.ed.find.matches = {{0, 1}, {2, 3}, {10000, 10001}};
  e.frame();
  EXPECT_EQ(e.ops(e.st.ed.theme.CurrentMatch).size(), 2u) << "markers closer than 2 px draw once";
  // Thumbs and cursor markers only while the pointer is over the editor.
  e.st.ed.pointerIn = false;
  e.frame();
  EXPECT_EQ(e.ops(e.st.ed.theme.CurrentMatch).size(), 2u);
}

TEST(EditorGutter, FoldChevrons) {
  // Lines 0 and 3 start indented blocks; line 0 is folded.
  painted e("a\n  b\n  c\nd\n  e\nf");
  e.theme.LineNumber = {1, 2, 3, 255};
  e.theme.ActiveLineNumber = {4, 5, 6, 255};
  e.st.NoFolding = false;
  e.st.ed.folds = {{0, 2}};
  e.frame();
  // (The fold's "⋯" is drawn in the number colour too, right of the gutter.)
  auto right = e.masks(e.theme.LineNumber, e.st.ed.gutterW);
  ASSERT_EQ(right.size(), 1u) << "only the folded line while the pointer is away";
  EXPECT_LT(right[0].W, right[0].H) << "pointing right";
  EXPECT_LT(right[0].Y, 30);

  // Over the gutter the foldable line 3 (drawn second, as row 1 after the fold) shows a down
  // chevron, in the active colour while it is the line under the pointer.
  e.st.ed.pointerIn = true;
  e.st.ed.pointer = {2, 40};
  e.st.ed.hoverLine = 3;
  e.frame();
  EXPECT_EQ(e.masks(e.theme.LineNumber, e.st.ed.gutterW).size(), 1u);
  auto down = e.masks(e.theme.ActiveLineNumber, e.st.ed.gutterW);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_GT(down[0].W, down[0].H) << "pointing down";
  EXPECT_GE(down[0].Y, 30);
  EXPECT_LT(down[0].Y, 60);
  // Over the text the unfolded one goes.
  e.st.ed.pointer = {200, 40};
  e.frame();
  EXPECT_TRUE(e.masks(e.theme.ActiveLineNumber, e.st.ed.gutterW).empty());
}

TEST(EditorGutter, DiffChangeMarkersFromTheModel) {
  struct side final : decor {
    bool old = false;
    std::vector<diff::Hunk> hs{{0, 0, 2, 4}, {5, 7, 7, 7}, {10, 11, 10, 12}};
    bool diffSide() const override { return true; }
    const std::vector<diff::Hunk>* hunks() const override { return &hs; }
    bool oldSide() const override { return old; }
  };
  const ui::Color addC{1, 200, 1, 255}, delC{200, 1, 1, 255}, modC{1, 1, 200, 255};
  struct Case {
    bool old;
    size_t added, deleted, modified;
  } cases[] = {{false, 1, 0, 1}, {true, 0, 2, 0}};
  for (const Case& c : cases) {
    side d;
    d.old = c.old;
    painted e(lines(400));
    e.theme.Added = addC;
    e.theme.Deleted = delC;
    e.theme.Modified = modC;
    e.dec = &d;
    e.frame();
    auto markers = [&](ui::Color col) {
      size_t n = 0;
      for (auto& r : e.ops(col))
        if (std::abs(r.W - 3) < 0.01f && r.X >= 390) ++n;
      return n;
    };
    EXPECT_EQ(markers(addC), c.added) << c.old;
    EXPECT_EQ(markers(delC), c.deleted) << c.old;
    EXPECT_EQ(markers(modC), c.modified) << c.old;
  }
}

// The view keeps the layouts of lines an edit did not touch. Whatever it kept, an edited
// editor must show the rows and pixels of a fresh editor over the same text.
TEST(EditorLineCache, EditsShowWhatAFreshViewShows) {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    if (i % 8 == 4) text += "int f" + std::to_string(i) + "() {\n";
    else if (i % 8 == 7) text += "}\n";
    else if (i % 5 == 0) text += "\t// a comment long enough to take two rows when wrapped " + std::to_string(i) + "\n";
    else text += "  return x + \"s\" + " + std::to_string(i) + ";\n";
  }
  struct Case {
    const char* name;
    std::vector<Pos> carets;
    std::string typed;  // empty: Backspace
    int64_t fold;       // a line to fold first, or -1
    int64_t line20;     // where the layout of line 20 is found after the edit
    int steps;          // above 1: steps of another writer, all before the next frame
  } cases[] = {
      {"above, a line added", {{2, 0}}, "int y = 1;\n", -1, 21, 1},
      {"above, a line joined", {{3, 0}}, "", -1, 19, 1},
      {"inside, a comment opened", {{12, 4}}, "/*", -1, -1, 1},
      {"inside, a line split", {{14, 6}}, "\n", -1, 21, 1},
      {"below", {{34, 0}}, "zz\n", -1, 20, 1},
      {"carets above, inside and below", {{1, 0}, {13, 2}, {33, 0}}, "ab\n", -1, 22, 1},
      {"above a fold", {{2, 0}}, "q\n", 12, -1, 1},
      {"inside the shown lines, below a fold", {{17, 1}}, "w", 12, 20, 1},
      {"three steps before one frame", {{2, 0}, {13, 0}}, "k\n", -1, 26, 3},
  };
  for (bool wrap : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wrap ? ", wrapped" : ""));
      auto setUp = [&](painted& e) {
        e.theme.Tokens[TokenKeyword].Bold = true;
        e.st.SoftWrap = wrap;
        e.st.NoFolding = false;
        e.st.Buffer->SetLanguage(LanguageFor("x.cc"));
      };
      painted e(text);
      setUp(e);
      e.frame();
      if (c.fold >= 0) e.st.Fold(c.fold);
      // Hints inside kept lines move with them.
      std::vector<Inlay> hints;
      for (int64_t l : {9, 16, 21, 26}) hints.push_back({e.st.Buffer->Offset({l, 2}), ": int"});
      e.st.SetInlays(hints);
      e.st.SetScrollY(e.st.LineTop(8));
      e.frame();
      e.frame();
      const lineLayout* before = &e.st.ed.view.line(20);
      std::vector<Selection> sels;
      for (Pos p : c.carets) {
        const int64_t at = e.st.Buffer->Offset(p);
        sels.push_back({at, at});
      }
      e.st.SetSelections(sels);
      if (c.typed.empty()) e.st.Run(Backspace);
      else if (c.steps == 1) e.st.Insert(c.typed);
      // Another writer's steps reach the view together at its next frame.
      for (int i = 0; c.steps > 1 && i < c.steps; ++i) {
        std::vector<Edit> edits;
        for (Pos p : c.carets) edits.push_back({e.st.Buffer->Offset(p), e.st.Buffer->Offset(p), c.typed});
        e.st.Buffer->Edit(edits);
      }
      e.frame();
      e.frame();
      if (c.line20 >= 0) {
        auto it = e.st.ed.view.lines.m.find(c.line20);
        ASSERT_NE(it, e.st.ed.view.lines.m.end());
        EXPECT_EQ(it->second.get(), before);
      }

      painted f(e.st.Buffer->Snapshot().Text().String());
      setUp(f);
      f.frame();
      for (int64_t l : e.st.Folded()) f.st.Fold(l);
      f.st.SetSelections(e.st.Selections());
      hints.clear();
      for (const inlay& in : e.st.ed.view.inlays) hints.push_back({in.at, in.text});
      f.st.SetInlays(hints);
      f.st.SetScrollY(e.st.ScrollY());
      f.frame();
      f.frame();
      ASSERT_EQ(f.st.ed.folds.size(), e.st.ed.folds.size());
      for (size_t i = 0; i < f.st.ed.folds.size(); ++i) {
        EXPECT_EQ(f.st.ed.folds[i].start, e.st.ed.folds[i].start);
        EXPECT_EQ(f.st.ed.folds[i].end, e.st.ed.folds[i].end);
      }
      ASSERT_EQ(f.st.VisibleLines(), e.st.VisibleLines());
      for (int64_t n = e.st.VisibleLines().first; n <= e.st.VisibleLines().second; ++n) {
        const lineLayout &a = e.st.ed.view.line(n), &b = f.st.ed.view.line(n);
        EXPECT_EQ(a.start, b.start) << n;
        EXPECT_EQ(a.text, b.text) << n;
        EXPECT_EQ(a.disp, b.disp) << n;
        EXPECT_EQ(a.toks, b.toks) << n;
        ASSERT_EQ(a.rows.size(), b.rows.size()) << n;
        for (size_t r = 0; r < a.rows.size(); ++r) {
          EXPECT_EQ(a.rows[r].from, b.rows[r].from) << n;
          EXPECT_EQ(a.rows[r].to, b.rows[r].to) << n;
        }
      }
      const auto pa = e.win.render(), pb = f.win.render();
      ASSERT_EQ(pa.size(), pb.size());
      size_t diff = 0;
      while (diff < pa.size() && pa[diff] == pb[diff]) ++diff;
      EXPECT_EQ(diff, pa.size()) << "first different pixel at y " << diff / 4 / 400;
    }
  }
}

TEST(EditorGutter, StripesKeepTheirPhase) {
  std::vector<float> a, b;
  barStripes([&](float, float y, float, float) { a.push_back(y); }, 0, 10, 4, 12, 10);
  barStripes([&](float, float y, float, float) { b.push_back(y); }, 0, 9, 4, 12, 10);  // scrolled by one
  EXPECT_EQ(a, (std::vector<float>{12, 16, 20}));
  EXPECT_EQ(b, (std::vector<float>{11, 15, 19}));
}

}  // namespace
}  // namespace vexa::editor

namespace vexa::editor {
namespace {

TEST(EditorLineCache, ALongLineEditedShowsWhatAFreshViewShows) {
  // A line of 30,000 bytes typed into, deleted from and undone where it shows: the edited
  // editor paints what a fresh one does, whatever is selected and marked, and shapes only the
  // pieces in view.
  std::string line;
  for (int i = 0; line.size() < 30000; ++i) line += i % 5 == 0 ? "é word " : "word ";
  const std::string text = line + "\nnext\n";
  const auto mid = static_cast<int64_t>(line.find(" word", 15000) + 1);
  const auto end = static_cast<int64_t>(line.size());
  struct Case {
    const char* name;
    int64_t at;
    std::string typed;  // empty: Backspace
    bool undo, selectLine, selectWord;
    Whitespace ws;
  } cases[] = {
      {"typed at the end", end, "xyz", false, false, false, WhitespaceNone},
      {"typed in the middle, blanks marked", mid, "ab cd", false, false, false, WhitespaceAll},
      {"deleted in the middle", mid, "", false, false, false, WhitespaceBoundary},
      {"typed, then undone", mid, "abc", true, false, false, WhitespaceNone},
      {"typed, then the whole line selected", mid, "q", false, true, false, WhitespaceSelection},
      {"typed, then a word selected: its occurrences", end, "x", false, false, true, WhitespaceNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    painted e(text);
    e.st.Whitespace = c.ws;
    e.frame();
    e.st.Select(c.at, c.at);
    e.frame();
    if (c.typed.empty()) e.st.Run(Backspace);
    else e.st.Insert(c.typed);
    if (c.undo) e.st.Run(Undo);
    e.frame();
    if (c.selectLine) e.st.Select(0, end + 1);
    if (c.selectWord) e.st.Select(mid, mid + 4);
    e.frame();
    e.frame();
    const std::string now = e.st.Buffer->String();
    if (c.undo) {
      EXPECT_EQ(now, text);
    }

    painted f(now);
    f.st.Whitespace = c.ws;
    f.frame();
    f.st.SetSelections(e.st.Selections());
    f.frame();
    f.st.ed.scrollX = e.st.ed.scrollX;
    f.st.SetScrollY(e.st.ScrollY());
    f.frame();
    f.frame();
    ASSERT_EQ(f.st.ed.scrollX, e.st.ed.scrollX);
    const auto pa = e.win.render(), pb = f.win.render();
    ASSERT_EQ(pa.size(), pb.size());
    size_t diff = 0;
    while (diff < pa.size() && pa[diff] == pb[diff]) ++diff;
    EXPECT_EQ(diff, pa.size()) << "first different pixel at y " << diff / 4 / 400;
    if (c.selectLine) {
      EXPECT_FALSE(e.ops(selC).empty()) << "the selection shows";
    }
    if (c.ws == WhitespaceAll) {
      EXPECT_FALSE(e.ops(wsC).empty()) << "the blanks are marked";
    }
    if (c.selectWord) {
      size_t occurrences = 0;
      for (const auto& r : e.ops(occC)) occurrences += r.X >= 0 && r.X < 400 ? 1 : 0;
      EXPECT_GE(occurrences, 3u) << "the other words in view";
    }
    // Only the pieces in view, and the caret's, were shaped.
    const auto& pieces = e.st.ed.view.line(0).rows[0].pieces;
    EXPECT_LE(std::count_if(pieces.begin(), pieces.end(), [](const rowPiece& p) { return p.l != nullptr; }), 3);
  }
}

}  // namespace
}  // namespace vexa::editor
