/*
 * Feeds made-up pointer and wheel events to a view and checks the selection, the bytes sent to the
 * program, the scrollback offset and the owner's callbacks. Each test opens a terminal and fits it
 * to a small grid before sending input; paint then runs the frames that scrolling needs. Time
 * moves only when a test advances the fixture's clock, which makes the click limits exact. Reads
 * of the emulator take its lock in a short scope that ends before more input is sent.
 */
#include <gtest/gtest.h>

#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

using namespace std::chrono_literals;
using Pointer = ViewTest;

constexpr auto kDown = ui::InputPointerDown;
constexpr auto kUp = ui::InputPointerUp;
constexpr auto kMove = ui::InputPointerMove;

TEST_F(Pointer, ShiftSelectsInATrackingProgramAndAReportedDragStaysReported) {
  open();
  fit(20, 4);
  // Mode 1000 reports presses and releases, 1002 adds motion while a button is down, and 1006
  // picks the SGR form with decimal numbers.
  t->Feed("hello world\x1b[?1000h\x1b[?1002h\x1b[?1006h");
  // Shift: a selection, nothing for the program.
  EXPECT_TRUE(v->input(cellEvent(kDown, 0, 0, ui::ModShift)));
  EXPECT_TRUE(v->input(cellEvent(kMove, 4, 0, ui::ModShift)));
  EXPECT_TRUE(v->input(cellEvent(kUp, 4, 0, ui::ModShift)));
  EXPECT_EQ(selection(), "hello");
  EXPECT_EQ(flush(), "");
  // A plain drag is reported, and stays reported when Shift comes during it.
  EXPECT_TRUE(v->input(cellEvent(kDown, 1, 1)));
  EXPECT_TRUE(v->input(cellEvent(kMove, 3, 1, ui::ModShift)));
  EXPECT_TRUE(v->input(cellEvent(kUp, 3, 1, ui::ModShift)));
  // Cells count from 1 in reports, so column 1 is sent as 2. The move's 36 is 32 for motion plus 4
  // for Shift on the left button; the final m marks the release.
  EXPECT_EQ(flush(), "\x1b[<0;2;2M\x1b[<36;4;2M\x1b[<4;4;2m");
}

TEST_F(Pointer, ClickSeriesWithinTheIntervalAndDistance) {
  open();
  fit(30, 3);
  t->Feed("alpha beta gamma");
  // A press and release at the same spot, with dx in points to nudge both off the cell's usual
  // position.
  auto click = [&](int col, float dx = 0) {
    ui::InputEvent d = cellEvent(kDown, col, 0), u = cellEvent(kUp, col, 0);
    d.X += dx;
    u.X += dx;
    v->input(d);
    v->input(u);
  };
  click(7);
  clock.Advance(100ms);
  click(7, 2);  // within 5 points and 500 ms: a double click selects the word
  EXPECT_EQ(selection(), "beta");
  clock.Advance(600ms);
  click(7);
  clock.Advance(100ms);
  click(7, 30);  // too far: a new series
  EXPECT_NE(selection(), "beta");
  clock.Advance(600ms);
  click(1);
  clock.Advance(501ms);  // too late: a new series
  click(1);
  EXPECT_NE(selection(), "alpha");
  // Shift extends the selection and restarts the series.
  clock.Advance(600ms);
  click(1);
  clock.Advance(100ms);
  click(1);
  EXPECT_EQ(selection(), "alpha");
  // Column 9 is the last letter of beta, and the cell under the pointer is included.
  v->input(cellEvent(kDown, 9, 0, ui::ModShift));
  v->input(cellEvent(kUp, 9, 0, ui::ModShift));
  EXPECT_EQ(selection(), "alpha beta");
}

TEST_F(Pointer, AltDragsARectangleAndCopyOnSelectCopies) {
  Options o;
  o.CopyOnSelect = CopyOnSelectClipboard;
  std::vector<std::pair<std::string, CopySource>> copies;
  o.OnCopy = [&](const std::string& s, CopySource src) { copies.emplace_back(s, src); };
  open(o);
  fit(10, 3);
  t->Feed("abcdef\r\nghijkl\r\nmnopqr");
  // The corners are column 1 of row 0 and column 2 of row 2, so a rectangle takes two letters from
  // each row, where a plain drag would take whole lines between.
  v->input(cellEvent(kDown, 1, 0, ui::ModAlt));
  v->input(cellEvent(kMove, 2, 2, ui::ModAlt));
  v->input(cellEvent(kUp, 2, 2, ui::ModAlt));
  EXPECT_EQ(selection(), "bc\nhi\nno");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0], (std::pair<std::string, CopySource>{"bc\nhi\nno", CopySelection}));
  // A click without a drag gives no text: nothing copied.
  clock.Advance(1s);
  v->input(cellEvent(kDown, 8, 1));
  v->input(cellEvent(kUp, 8, 1));
  EXPECT_EQ(copies.size(), 1u);
}

TEST_F(Pointer, DraggingAboveTheGridScrollsARowPerFrame) {
  open();
  ui::Rect r = fit(10, 3);
  for (int i = 0; i < 10; ++i) t->Feed("row" + std::to_string(i) + "\r\n");
  paint(r);
  uint64_t bottom = scrollOffset();
  v->input(cellEvent(kDown, 2, 1));
  // The negative y lies above the grid, which is what starts the ticking.
  v->input(pointerAt(kMove, 5, -4));
  EXPECT_TRUE(v->ticking);
  view::frameInput in;
  in.now = clock.Now();
  // While ticking, the view asks for its next frame 40 ms on, which sets the pace of one row per
  // frame.
  EXPECT_EQ(v->sync(in).after, std::chrono::nanoseconds(40ms));
  paint(r);
  EXPECT_EQ(scrollOffset(), bottom - 1);
  paint(r);
  EXPECT_EQ(scrollOffset(), bottom - 2);
  // Back inside: the ticks stop.
  v->input(cellEvent(kMove, 2, 1));
  paint(r);
  EXPECT_FALSE(v->ticking);
  EXPECT_EQ(scrollOffset(), bottom - 2);
  v->input(cellEvent(kUp, 2, 1));
  EXPECT_NE(selection().find("row"), std::string::npos);
}

TEST_F(Pointer, WheelRowsPerNotchAndTheirDestinations) {
  struct Case {
    const char* setup;
    float discrete;
    ui::Modifiers mods;
    std::string sent;    // to the program
    int64_t scrolled;    // viewport rows
  };
  // Without a multiplier a notch is three rows. On the alternate screen mode 1007 turns them into
  // arrow keys, and tracking wins over that. Shift takes the wheel from tracking, yet the arrows
  // still apply.
  const Case cases[] = {
      {"", 0, 0, "", -3},
      {"", 5, 0, "", -5},
      {"\x1b[?1049h\x1b[?1007h", 0, 0, "\x1b[A\x1b[A\x1b[A", 0},
      {"\x1b[?1049h\x1b[?1007h\x1b[?1000h\x1b[?1006h", 0, 0, "\x1b[<64;1;1M\x1b[<64;1;1M\x1b[<64;1;1M", 0},
      {"\x1b[?1049h\x1b[?1007h\x1b[?1000h\x1b[?1006h", 0, ui::ModShift, "\x1b[A\x1b[A\x1b[A", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.setup)));
    Options o;
    o.ScrollMultiplier.Discrete = c.discrete;
    open(o);
    ui::Rect r = fit(10, 3);
    // With motion reduced, the single paint after the wheel event shows the whole distance instead
    // of a part of it.
    v->reduceMotion = true;
    for (int i = 0; i < 20; ++i) t->Feed("x\r\n");
    t->Feed(c.setup);
    paint(r);
    int64_t before;
    {
      auto lock = access::lock(*t);
      before = static_cast<int64_t>(access::emulator(*t)->Scrollbar().Offset);
    }
    ui::InputEvent w = pointerAt(ui::InputScroll, 1, 1, c.mods);
    w.DY = -40;
    EXPECT_TRUE(v->input(w));
    paint(r);
    int64_t after;
    {
      auto lock = access::lock(*t);
      after = static_cast<int64_t>(access::emulator(*t)->Scrollbar().Offset);
    }
    EXPECT_EQ(after - before, c.scrolled);
    EXPECT_EQ(flush(), c.sent);
    // Run by hand so that each case opens a fresh terminal. The framework runs it once more after
    // the last case, so it has to bear being called twice.
    TearDown();
    got.clear();
  }
}

TEST_F(Pointer, SuperWheelZoomsAlsoThroughTheMomentumPhase) {
  Options o;
  std::vector<int> zooms;
  o.OnZoom = [&](Zoom z) {
    zooms.push_back(z.Steps);
    return true;
  };
  open(o);
  ui::Rect r = fit(10, 3);
  for (int i = 0; i < 20; ++i) t->Feed("x\r\n");
  paint(r);
  ui::InputEvent w = pointerAt(ui::InputScroll, 1, 1, ui::ModSuper);
  w.Precise = true;
  w.DY = -50;
  v->input(w);  // one step, 10 points kept
  w.Mods = 0;
  w.Momentum = true;
  // The 10 points left from the first event and these 30 make 40, exactly one more step, although
  // Super is no longer held.
  w.DY = -30;
  v->input(w);  // still zooming: 40 points, a second step
  EXPECT_EQ(zooms, (std::vector<int>{1, 1}));
  w.Precise = false;
  w.Momentum = false;
  w.Mods = ui::ModSuper;
  // A notched event is one step whatever its size, and a positive DY zooms out.
  w.DY = 40;
  v->input(w);
  EXPECT_EQ(zooms, (std::vector<int>{1, 1, -1}));
  auto lock = access::lock(*t);
  // None of the wheel events may have leaked into the scrollback.
  EXPECT_TRUE(access::emulator(*t)->AtBottom());
}

TEST_F(Pointer, APressOnTheTrackJumpsTheThumbUnderThePointer) {
  open();
  ui::Rect r = fit(10, 4);
  for (int i = 0; i < 40; ++i) t->Feed("x\r\n");
  paint(r);
  vt::Scrollbar sb;
  {
    auto lock = access::lock(*t);
    sb = access::emulator(*t)->Scrollbar();
  }
  ASSERT_LT(sb.Len, sb.Total);
  // The middle of the track: the thumb's middle lands there.
  float y = r.H / 2;
  // Three points from the right edge is well within the 12 point zone of the bar.
  EXPECT_TRUE(v->input(pointerAt(kDown, r.W - 3, y)));
  EXPECT_TRUE(v->barHeld);
  uint64_t offset;
  {
    auto lock = access::lock(*t);
    offset = access::emulator(*t)->Scrollbar().Offset;
  }
  vt::Scrollbar now = sb;
  now.Offset = offset;
  auto [start, len] = v->bar(now).Thumb();
  // The offset is rounded to whole rows, so the thumb's middle can only come close to the pointer.
  EXPECT_NEAR(start + len / 2, y, len / static_cast<float>(sb.Total - sb.Len) + 0.5f);
  EXPECT_LT(offset, sb.Offset);
  EXPECT_TRUE(v->input(pointerAt(kUp, r.W - 3, y)));
  EXPECT_FALSE(v->barHeld);
}

// The thumb is drawn 2 points in from the track's ends; a press anywhere on what is drawn
// holds it where it is.
TEST_F(Pointer, APressOnTheThumbsEdgesDragsWithoutAJump) {
  open();
  ui::Rect r = fit(10, 4);
  for (int i = 0; i < 200; ++i) t->Feed("x\r\n");
  paint(r);
  const uint64_t bottom = scrollOffset();
  vt::Scrollbar sb;
  {
    auto lock = access::lock(*t);
    sb = access::emulator(*t)->Scrollbar();
  }
  auto [start, len] = v->bar(sb).Thumb();
  ASSERT_GT(start, 2) << "at the bottom the thumb sits low on the track";
  // One point inside either end of the drawn thumb, where a mismatch between the drawn and the
  // tested shape would show first.
  for (float y : {start + 1, start + len - 1}) {
    EXPECT_TRUE(v->input(pointerAt(kDown, r.W - 3, y)));
    EXPECT_TRUE(v->barHeld);
    EXPECT_FLOAT_EQ(v->barGrab, y - start) << "grabbed where pressed";
    EXPECT_EQ(scrollOffset(), bottom) << "a press on the thumb at " << y - start << " does not jump";
    EXPECT_TRUE(v->input(pointerAt(kUp, r.W - 3, y)));
  }
}

}  // namespace
}  // namespace vexa::terminal
