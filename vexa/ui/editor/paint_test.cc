#include <gtest/gtest.h>

#include "vexa/ui/editor/state.h"
#include "vexa/ui/paint_test.h"

namespace vexa::editor {
namespace {

using std::chrono::milliseconds;

const ui::Color cursorC{200, 10, 10, 255}, selC{10, 200, 10, 255}, wsC{10, 10, 200, 255}, errC{250, 0, 250, 255},
    occC{0, 250, 250, 255}, bgC{255, 255, 255, 255};

// An editor painted into a 400 × 300 window, 10 px per character, 30 px rows.
struct painted {
  Theme theme;
  State st;
  ui::testing::paintWindow win;
  ui::Rect clip{0, 0, 0, 0};  // non-empty: an outer clip around the editor
  explicit painted(std::string_view text)
      : win([this](ui::Context& ctx) {
          ui::testing::Box(ctx).Draw([this](ui::Painter& p, ui::Rect r) {
            if (clip.W > 0) p.Clip(clip, 0, [&] { st.ed.paint(p, r); });
            else st.ed.paint(p, r);
          });
        }) {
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
  std::vector<scene::Rect> masks(ui::Color c) {
    std::vector<scene::Rect> out;
    for (const auto& g : win.scene.Glyphs)
      if (g.Color == scene::Color{c.R, c.G, c.B, c.A}) out.push_back({float(g.X), float(g.Y), float(g.W), float(g.H)});
    return out;
  }
  void frame() {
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
  e.st.ed.o.cursorShape = CursorBlock;
  e.frame();
  EXPECT_EQ(e.ops(cursorC).size(), 1u);
}

TEST(EditorPaint, CaretAtAWrapBoundaryByDirection) {
  painted e("abcd efgh ijkl mnop qrst uvwx yz12 3456 7890 abcd efgh ijkl");
  e.st.ed.focused = true;
  e.st.SoftWrap = true;
  e.st.ed.o.wrap = true;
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
    e.st.ed.o.whitespace = c.mode;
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

}  // namespace
}  // namespace vexa::editor
