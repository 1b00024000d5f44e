#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

using namespace std::chrono_literals;

TEST(SmoothModel, AGlideEasesOutAndASecondNotchContinuesFromWhereItIs) {
  base::FakeClock clock;
  smoothScroll s;
  base::MonoTime t0 = clock.Now();
  s.notch(t0, 100, false);
  EXPECT_NEAR(s.at(t0 + 75ms), 87.5, 1e-9);
  // 50 ms in, a second notch: a new glide from the position then, towards both targets.
  double p = s.at(t0 + 50ms);
  s.notch(t0 + 50ms, 100, false);
  EXPECT_DOUBLE_EQ(s.glideFrom, p);
  EXPECT_EQ(s.target, 200);
  EXPECT_NEAR(s.at(t0 + 50ms + 75ms), p + 0.875 * (200 - p), 1e-9);
  EXPECT_EQ(s.at(t0 + 50ms + 150ms), 200);
  EXPECT_FALSE(s.gliding);
}

TEST(SmoothModel, ATrackpadThatStopsEasesAndSnaps) {
  base::FakeClock clock;
  smoothScroll s;
  base::MonoTime t0 = clock.Now();
  for (int i = 0; i < 10; ++i) s.precise(t0 + std::chrono::milliseconds(8 * i), 10);
  EXPECT_EQ(s.n, 8);
  // While input flows the fit follows the line, never beyond the input.
  double d = s.advance(t0 + 80ms);
  EXPECT_GT(d, 0);
  EXPECT_LE(s.shown, s.target);
  // Input stopped: exponential easing until within 0.05 point, then the target exactly.
  base::MonoTime now = t0 + 200ms;
  for (int i = 0; i < 50 && s.moving(); ++i) s.advance(now += 16ms);
  EXPECT_FALSE(s.moving());
  EXPECT_EQ(s.shown, 100);
}

using Smooth = ViewTest;

TEST_F(Smooth, ReducedMotionScrollsThreeRowsInOneFrame) {
  open();
  ui::Rect r = fit(10, 3);
  for (int i = 0; i < 20; ++i) t->Feed("x\r\n");
  paint(r);
  v->reduceMotion = true;
  const uint64_t bottom = scrollOffset();
  t->setDraw(seen->frame());
  ui::InputEvent w = pointerAt(ui::InputScroll, 1, 1);
  w.DY = -40;
  v->input(w);
  seen->frames = 0;
  paint(r);
  EXPECT_EQ(scrollOffset(), bottom - 3);
  EXPECT_EQ(v->pull, 0);
  EXPECT_EQ(seen->frames, 0);  // no further frame asked
  // Without reduced motion the same notch glides over frames.
  v->reduceMotion = false;
  v->input(w);
  seen->frames = 0;
  clock.Advance(75ms);
  paint(r);
  EXPECT_EQ(seen->frames, 1);
  EXPECT_NE(v->pull, 0);  // 87.5 % of three rows: between rows
  clock.Advance(100ms);
  paint(r);
  EXPECT_EQ(scrollOffset(), bottom - 6);
  EXPECT_EQ(v->pull, 0);
}

TEST_F(Smooth, HalfARowIsAPullExceptOnTheAlternateScreen) {
  open();
  ui::Rect r = fit(10, 3);
  for (int i = 0; i < 20; ++i) t->Feed("x\r\n");
  paint(r);
  float h = static_cast<float>(v->cellH) / v->scale;
  uint64_t before;
  {
    auto lock = access::lock(*t);
    auto* term = access::emulator(*t);
    term->ScrollBy(-5);  // away from both ends
    before = term->Scrollbar().Offset;
    EXPECT_TRUE(v->scrollPixels(*term, -h / 2));
    EXPECT_EQ(term->Scrollbar().Offset, before);
    EXPECT_FLOAT_EQ(v->pull, h / 2);
  }
  paint(r);
  EXPECT_FLOAT_EQ(v->pull, h / 2);  // kept between rows
  // At the top of the history the motion ends.
  {
    auto lock = access::lock(*t);
    auto* term = access::emulator(*t);
    term->ScrollToTop();
    EXPECT_FALSE(v->scrollPixels(*term, -3 * h));
    EXPECT_EQ(v->pull, 0);
  }
  t->Feed("\x1b[?1049h");
  auto lock = access::lock(*t);
  EXPECT_FALSE(v->scrollPixels(*access::emulator(*t), -h / 2));
  EXPECT_EQ(v->pull, 0);
}

// Typing, sending text, clearing and the page actions during a wheel glide: the glide must not
// scroll the view back up after them.
TEST_F(Smooth, AJumpDuringAGlideSettlesIt) {
  struct Case {
    const char* name;
    std::function<void()> jump;
  };
  // Clearing goes last: it may drop the history the others scroll through.
  const Case cases[] = {
      {"key",
       [&] {
         ui::InputEvent k;
         k.Kind = ui::InputKeyDown;
         k.Key = ui::KeyEnter;
         v->input(k);
       }},
      {"text", [&] { v->sendText("a"); }},
      {"page down", [&] { v->scrollBack(ActionPageDown); }},
      {"bottom", [&] { v->scrollBack(ActionScrollBottom); }},
      {"clear", [&] { v->clearScreen(); }},
  };
  open();
  ui::Rect r = fit(10, 3);
  for (int i = 0; i < 60; ++i) t->Feed("x\r\n");
  paint(r);
  for (const Case& c : cases) {
    ui::InputEvent w = pointerAt(ui::InputScroll, 1, 1);
    w.DY = -120;
    v->input(w);
    clock.Advance(30ms);
    paint(r);
    ASSERT_TRUE(v->smooth.moving()) << c.name;
    c.jump();
    EXPECT_FALSE(v->smooth.moving()) << c.name;
    EXPECT_EQ(v->pull, 0) << c.name;
    uint64_t after = scrollOffset();
    for (int f = 0; f < 4; ++f) {
      clock.Advance(50ms);
      paint(r);
    }
    EXPECT_EQ(scrollOffset(), after) << c.name << ": the view stays where the jump put it";
    if (std::string_view(c.name) != "page down") {
      auto lock = access::lock(*t);
      EXPECT_TRUE(access::emulator(*t)->AtBottom()) << c.name;
    }
    // Back to the bottom for the next case.
    v->scrollBack(ActionScrollBottom);
  }
}
}  // namespace
}  // namespace vexa::terminal
