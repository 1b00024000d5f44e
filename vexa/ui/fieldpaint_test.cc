// Field layout and painting: display text, scroll and alignment, heights, style ranges, the
// caret and its blink.

#include <gtest/gtest.h>

#include "vexa/ui/fieldpaint.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/imeclient.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::fieldWindow;
using testing::recordingPainter;

node* find(node* n, uint64_t id) {
  if (!n) return nullptr;
  if (n->id == id) return n;
  for (node* c = n->first; c; c = c->next) {
    if (node* f = find(c, id)) return f;
  }
  return nullptr;
}

struct paintField {
  std::string value;
  std::function<void(Element)> setup;
  bool area = false;
  uint64_t id = 0;
  // The view captures this, so the fixture must stay where it was built. Each pass runs setup
  // again and refreshes id, which is why a test can change what setup reads and see it after the
  // next frame.
  fieldWindow w{[this](Context& c) {
    Element e = area ? c.TextAreaBase(&value) : c.TextInputBase(&value);
    e.Width(100).FontSize(14);
    if (!area) e.Height(20);
    if (setup) setup(e);
    id = e.ID();
  }};
  paintField(std::string v, std::function<void(Element)> s = nullptr, bool multiline = false)
      : value(std::move(v)), setup(std::move(s)), area(multiline) {
    // Until this first frame has run the view, id is 0 and there is no field to look up.
    w.frame();
  }
  editor& ed() { return w.ed(id); }
  node* n() { return find(w.rt->c.root, id); }
  // Paints the field directly, without running a frame, at a chosen time since the blink start.
  // Editor members written after the last frame are therefore seen as they stand, while the layout
  // is still that frame's.
  recordingPainter paint(base::Duration since = {}) {
    recordingPainter p;
    p.at = w.rt->blinkStart + since;
    paintInput(n(), p);
    return p;
  }
};

TEST(UIFieldPaint, PasswordsShowBulletsOnly) {
  paintField f("abcd", [](Element e) { e.Password(); });
  recordingPainter p = f.paint();
  ASSERT_EQ(p.texts.size(), 1u);
  EXPECT_EQ(p.texts[0].text, "\u2022\u2022\u2022\u2022");
  f.w.focus(f.id);
  f.w.frame();
  // Two marked characters join the four stored ones, so six bullets show; the bound value keeps
  // its four because the composition is not committed.
  f.ed().client->SetMarkedText(std::nullopt, "xy", {2, 2});
  f.w.frame();
  p = f.paint();
  EXPECT_EQ(p.texts[0].text, "\u2022\u2022\u2022\u2022\u2022\u2022") << "the composition is masked too";
  EXPECT_EQ(f.value, "abcd");
}

TEST(UIFieldPaint, ScrollKeepsTheCaretInViewWithRoomAtTheEnd) {
  paintField f(std::string(20, 'x'));  // 200 wide in a box 100 wide
  f.w.focus(f.id);
  f.w.frame();
  // 200 points of text less the 100 of the box, plus 1 for the caret.
  EXPECT_FLOAT_EQ(f.ed().scrollX, 101) << "one point left for the caret at the very end";
  f.ed().caret = f.ed().anchor = 3;
  f.w.frame();
  // The caret at 3 * 10 = 30 lies left of the old scroll of 101, so the view moves back just far
  // enough to put it at the left edge.
  EXPECT_FLOAT_EQ(f.ed().scrollX, 30);
  f.w.focus(0);
  f.w.frame();
  EXPECT_FLOAT_EQ(f.ed().scrollX, 0) << "without focus the start shows";

  paintField rtl(std::string(20, 'x'), [](Element e) { e.Direction(RightToLeft); });
  EXPECT_FLOAT_EQ(rtl.ed().scrollX, 101) << "in a right-to-left field, the end";
}

TEST(UIFieldPaint, AlignmentUsesTheSlack) {
  paintField c("ab", [](Element e) { e.TextAlign(Center); });
  // The slack is 100 - 20 = 80 points: half of it when centred, all of it at the end.
  EXPECT_FLOAT_EQ(c.ed().originX, 40);
  paintField e("ab", [](Element el) { el.TextAlign(End); });
  EXPECT_FLOAT_EQ(e.ed().originX, 80);
  paintField wide(std::string(15, 'x'), [](Element el) { el.TextAlign(Center); });
  EXPECT_FLOAT_EQ(wide.ed().originX, 0) << "text wider than the box is not aligned";
  paintField v("ab", [](Element el) { el.Height(40); });
  // (40 - 14) / 2 = 13.
  EXPECT_FLOAT_EQ(v.ed().originY, 13) << "the line is centred vertically";
}

TEST(UIFieldPaint, TextAreaHeights) {
  paintField one("short", nullptr, true);
  EXPECT_FLOAT_EQ(one.w.st(one.id)->h, 42) << "at least three lines";
  paintField ten("1\n2\n3\n4\n5\n6\n7\n8\n9\n10", nullptr, true);
  EXPECT_FLOAT_EQ(ten.w.st(ten.id)->h, 140) << "one line per paragraph";
  paintField limited(std::string(30, 'x'), [](Element e) { e.Lines(1, 2); }, true);
  // 30 characters take 300 points, three lines in a width of 100; the limit of two gives 2 * 14 =
  // 28.
  EXPECT_FLOAT_EQ(limited.w.st(limited.id)->h, 28) << "the wrapped height (three lines) held to two";
  paintField floor("x", [](Element e) { e.Lines(2, 5); }, true);
  // Here the lower bound decides: one line of text is raised to two.
  EXPECT_FLOAT_EQ(floor.w.st(floor.id)->h, 28);
}

TEST(UIFieldPaint, SelectionOnlyWithFocusAndTheCaretBlinks) {
  paintField f("abcdef");
  f.ed().anchor = 1;
  f.ed().caret = 3;
  recordingPainter p = f.paint();
  EXPECT_TRUE(p.fills.empty()) << "no selection and no caret without focus";
  f.w.focus(f.id);
  f.w.frame();
  f.ed().anchor = 1;
  f.ed().caret = 3;
  f.w.frame();
  p = f.paint();
  ASSERT_EQ(p.fills.size(), 2u) << "the selection and the caret";
  // Characters 1 and 2 start at x = 10 and span 20 points; the 14-point line is centred in the
  // 20-point field, so y is 3.
  EXPECT_EQ(p.fills[0].r, (Rect{10, 3, 20, 14}));
  EXPECT_EQ(p.fills[0].c, p.t.Selection);
  EXPECT_TRUE(p.fills[1].pixels);
  EXPECT_EQ(p.fills[1].r.W, 1);
  EXPECT_EQ(p.afters, (std::vector<base::Duration>{530ms}));

  p = f.paint(600ms);
  EXPECT_TRUE(p.caretFills().empty()) << "off in the second half period";
  // The phase of 600 ms lies between the edges at 530 and 1060 ms, leaving 460 ms.
  EXPECT_EQ(p.afters, (std::vector<base::Duration>{460ms}));
  recordingPainter hi;
  hi.s = 2;
  // 1100 ms is in the third half period, where the caret is on again. Its width is 1.6 * 2 = 3.2
  // pixels, rounded to 3.
  hi.at = f.w.rt->blinkStart + 1100ms;
  f.ed().caretWidth = 1.6f;
  paintInput(f.n(), hi);
  ASSERT_EQ(hi.caretFills().size(), 1u);
  EXPECT_EQ(hi.caretFills()[0].r.W, 3) << "the width in whole device pixels";

  f.ed().caretWidth = 0;
  p = f.paint();
  EXPECT_TRUE(p.caretFills().empty()) << "a caret width of 0 draws no caret";
}

TEST(UIFieldPaint, BlinkingEndsAfterTheTimeout) {
  struct row {
    base::Duration phase, timeout;
    bool on, again;
    base::Duration in;
  };
  const row rows[] = {
      {0ms, 10s, true, true, 530ms},
      {530ms, 10s, false, true, 530ms},
      {9010ms, 10s, false, true, 530ms},  // off, and the next edge still blinks
      {9540ms, 10s, true, false, 0ms},    // on, and the timeout comes before the next edge
      {10s, 10s, true, false, 0ms},
      {60s, 10s, true, false, 0ms},
      {10600ms, -1s, true, true, 530ms},  // a negative timeout blinks forever
      {100s, -1s, true, true, 170ms},
      {1ms, 1ns, true, false, 0ms},  // blinking switched off: steady at once
  };
  for (const row& r : rows) {
    blinkState b = blink(r.phase, r.timeout);
    EXPECT_EQ(b.on, r.on) << r.phase.count();
    EXPECT_EQ(b.again, r.again) << r.phase.count();
    // The wait has no meaning when no further frame is wanted, so the rows with again false leave
    // it at 0.
    if (b.again) {
      EXPECT_EQ(b.in, r.in) << r.phase.count();
    }
  }
  blinkState area = blink(31s, -1s, 30s);
  EXPECT_TRUE(area.on);
  EXPECT_FALSE(area.again) << "an area asks for no blink frames after 30 s";
  // At 29 s the caret is on and the next edge, 29.15 s, still comes before the stop.
  EXPECT_TRUE(blink(29s, -1s, 30s).again);
}

TEST(UIFieldPaint, StyleRanges) {
  Color red{255, 0, 0, 255}, blue{0, 0, 255, 255};
  std::vector<TextRange> given;
  paintField f("0123456789abcdefgh", [&](Element e) { e.TextRanges(given); });
  editor& ed = f.ed();

  // Where ranges overlap the later one's colour wins, so red is cut back to 0..5.
  given = {{0, 10, red, 0}, {5, 15, blue, 0}, {3, 3, red, 700}};
  f.w.frame();
  ed.sortRanges();
  EXPECT_EQ(ed.ranges, (std::vector<TextRange>{{0, 5, red, 0}, {5, 15, blue, 0}})) << "an empty range is ignored";
  EXPECT_EQ(ed.rangeKey(0, ed.buf.n), "") << "colours never enter the layout request";
  EXPECT_EQ(ed.layout->Params.Spans, "");

  // This range has a weight but no colour: it adds 700 to both pieces and leaves their colours
  // alone.
  given.push_back({0, 15, Color{}, 700});
  f.w.frame();
  ed.sortRanges();
  EXPECT_EQ(ed.ranges, (std::vector<TextRange>{{0, 5, red, 700}, {5, 15, blue, 700}}));
  EXPECT_NE(ed.rangeKey(0, ed.buf.n), "") << "a weight does";
  EXPECT_EQ(ed.layout->Params.Spans, ed.rangeKey(0, ed.buf.n));

  given = {{0, 6, red, 0}};
  f.w.frame();
  ed.caret = ed.anchor = 3;
  ed.compose = "xy";
  const stylePaint* sp = ed.rangeSpans(0, ed.buf.n);
  ASSERT_NE(sp, nullptr);
  // Ends are display positions: red to 3, the two composed characters to 5, then the range's other
  // three characters, shifted by two, to 8.
  EXPECT_EQ(sp->ends, (std::vector<int>{3, 5, 8})) << "the composition is cut out of the range";
  EXPECT_EQ(sp->colors, (std::vector<Color>{red, Color{}, red}));
  ed.compose.clear();
  given = {{0, 6, Color{}, 700}};
  f.w.frame();
  EXPECT_EQ(ed.rangeSpans(0, ed.buf.n), nullptr) << "no paint spans without a colour";
}

TEST(UIFieldPaint, TheWindowsPainterDrawsTheFieldsSelectionAndCaret) {
  paintField f("abcdef");
  f.w.focus(f.id);
  f.w.frame();
  f.ed().anchor = 1;
  f.ed().caret = 3;
  // The selection was written straight into the editor, so the frame that should show it is
  // requested explicitly.
  f.w.rt->requestFrame();
  f.w.frame();
  const Theme& t = f.w.rt->passTheme;
  int selections = 0, carets = 0;
  for (const scene::Op& o : f.w.h.last.Ops) {
    if (o.Kind != scene::OpFill) continue;
    // Fills are told apart by theme colour and width together: 20 points for the selection, 1 for
    // the caret.
    if (o.Color == scene::Color{t.Selection.R, t.Selection.G, t.Selection.B, t.Selection.A} && o.Rect.W == 20) selections++;
    if (o.Color == scene::Color{t.Accent.R, t.Accent.G, t.Accent.B, t.Accent.A} && o.Rect.W == 1) carets++;
  }
  EXPECT_EQ(selections, 1) << "two characters of 10 points selected";
  EXPECT_EQ(carets, 1);
}

}  // namespace
}  // namespace vexa::ui
