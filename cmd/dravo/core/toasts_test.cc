// The app's toasts in a headless window on a manual clock: how many show, how long they
// stay (with the pointer on them too), where the stack sits and how wide it gets, and the
// cockpit's card toasts.

#include "cmd/dravo/core/toasts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/controls.h"
#include "vexa/ui/state.h"
#include "vexa/ui/toasts.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

// A window whose view shows what the test queued, then builds the app's toast viewport.
struct toastWindow {
  explicit toastWindow(float w = 800, float h = 600) : win([this](ui::Context& c) { view(c); }, w, h) {}

  std::vector<std::string> notices;  // shown in the next frame
  std::vector<ui::Toast> others;     // added by other code in the next frame
  std::optional<ui::Rect> area;
  std::function<void(ui::Context&)> also;
  ui::testing::window win;

  void view(ui::Context& c) {
    for (const auto& m : notices) showToast(c, m);
    notices.clear();
    for (auto& t : others) ui::AddToast(c, std::move(t));
    others.clear();
    toastsAt(c, area);
    if (also) also(c);
  }
  // The titles of the toasts the window keeps, oldest first.
  std::vector<std::string> kept() {
    std::vector<std::string> out;
    for (const auto& q : ui::toastsOf(win.rt).toasts) out.push_back(q.t.Title);
    return out;
  }
  // The box of the one toast drawn in the last frame, in window coordinates.
  ui::Rect box() {
    std::vector<ui::Rect> found;
    win.rt.states.forEach([&](uint64_t, ui::state* s) {
      if (s && s->role == ui::widgetRole::status && s->seen == win.rt.frame) found.push_back({s->x, s->y, s->w, s->h});
    });
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? ui::Rect{} : found[0];
  }
  base::MonoTime wake() { return std::exchange(win.rt.wakeAt, base::MonoTime{}); }
  void at(base::Duration d) {
    win.clock.Advance(d);
    win.frame();
  }
};

TEST(Toasts, ThreeQuickNoticesLeaveTheTwoNewest) {
  toastWindow w;
  w.notices = {"one", "two", "three"};
  w.win.frame();
  EXPECT_EQ(w.kept(), (std::vector<std::string>{"two", "three"}));
  w.at(100ms);
  EXPECT_EQ(w.kept(), (std::vector<std::string>{"two", "three"}));
  // A fourth pushes out the oldest of the two.
  w.notices = {"four"};
  w.at(100ms);
  EXPECT_EQ(w.kept(), (std::vector<std::string>{"three", "four"}));
}

TEST(Toasts, TheSameTextAgainIsOneToastWithItsTimeRestarted) {
  toastWindow w;
  w.notices = {"Copied"};
  w.win.frame();
  EXPECT_EQ((w.wake() - w.win.clock.Now()) / 1ms, 4000);
  w.at(3s);
  w.wake();
  w.notices = {"Copied"};
  w.win.frame();
  EXPECT_EQ(w.kept(), std::vector<std::string>{"Copied"});
  EXPECT_EQ((w.wake() - w.win.clock.Now()) / 1ms, 4000) << "a frame when it is due, without other input";
  w.at(3999ms);
  EXPECT_EQ(w.kept(), std::vector<std::string>{"Copied"});
  w.at(1ms);
  EXPECT_TRUE(w.kept().empty()) << "4 s after the second showing";
}

TEST(Toasts, LivesByActionAndPointer) {
  toastWindow w;
  ui::Toast act;
  act.ID = act.Title = "Closed";
  act.Action = "Undo";
  act.Timeout = 20s;  // the toolkit's own time outlasts the app's
  act.Data = toastShown{w.win.clock.Now()};
  w.others.push_back(std::move(act));
  ui::Toast foreign;  // not the app's: timed by the toolkit alone
  foreign.ID = foreign.Title = "foreign";
  foreign.Timeout = -1s;
  w.others.push_back(std::move(foreign));
  w.win.frame();
  w.at(7999ms);
  EXPECT_EQ(w.kept(), (std::vector<std::string>{"Closed", "foreign"}));
  w.at(1ms);
  EXPECT_EQ(w.kept(), std::vector<std::string>{"foreign"}) << "8 s with an action";
  w.at(60s);
  EXPECT_EQ(w.kept(), std::vector<std::string>{"foreign"});
}

// A notice stays, however long, until its Close is clicked.
TEST(Toasts, ANoticeStaysUntilItsCloseIsClicked) {
  toastWindow w;
  bool once = true;
  w.also = [&](ui::Context& c) {
    if (std::exchange(once, false)) showNotice(c, "Couldn't read it", "It is kept beside it.");
  };
  w.win.frame();
  w.win.frame();
  w.at(60s);
  w.at(10min);
  EXPECT_EQ(w.kept(), std::vector<std::string>{"Couldn't read it"});
  // Close is the last thing in the row, inside the toast's 16-point padding.
  ui::Rect b = w.box();
  ASSERT_GT(b.W, 0);
  w.win.click(b.X + b.W - 16 - 12, b.Y + b.H / 2);
  w.win.frame();
  EXPECT_TRUE(w.kept().empty());
}

TEST(Toasts, ThePointerKeepsOneUpTo12Seconds) {
  for (bool leave : {false, true}) {
    toastWindow w;
    w.notices = {"Saved"};
    w.win.frame();
    w.win.frame();
    ui::Rect b = w.box();
    ASSERT_GT(b.W, 0);
    w.win.move(b.X + b.W / 2, b.Y + b.H / 2);
    w.win.frame();
    w.at(6s);
    EXPECT_EQ(w.kept(), std::vector<std::string>{"Saved"}) << "held past its 4 s";
    if (leave) {
      w.win.move(1, 1);
      w.win.frame();
      EXPECT_TRUE(w.kept().empty()) << "moving away closes it at once";
      continue;
    }
    w.at(5999ms);
    EXPECT_EQ(w.kept(), std::vector<std::string>{"Saved"});
    w.at(1ms);
    EXPECT_TRUE(w.kept().empty()) << "12 s after it was shown";
  }
}

TEST(Toasts, TheStackSitsOverItsAreaOrAtTheBottom) {
  struct tc {
    std::optional<ui::Rect> area;
    float bottom, centre;  // of the toast
  };
  const tc cases[] = {
      {std::nullopt, 600 - 48, 400},
      {ui::Rect{100, 50, 400, 450}, 500 - 12, 300},
      {ui::Rect{100, 50, 219, 450}, 600 - 48, 400},  // too narrow: the window's bottom
  };
  for (const auto& c : cases) {
    toastWindow w;
    w.area = c.area;
    w.notices = {"Moved"};
    w.win.frame();
    w.win.frame();
    ui::Rect b = w.box();
    EXPECT_NEAR(b.Y + b.H, c.bottom, 0.5) << (c.area ? c.area->W : 0);
    EXPECT_NEAR(b.X + b.W / 2, c.centre, 0.5) << (c.area ? c.area->W : 0);
  }
}

TEST(Toasts, WidthKeepsInsideTheWindowAndArea) {
  const std::string longText(400, 'x');
  struct tc {
    float winW;
    std::optional<ui::Rect> area;
    float want;
  };
  const tc cases[] = {
      {300, std::nullopt, 268},
      {1200, std::nullopt, 420},
      {1200, ui::Rect{0, 0, 300, 500}, 276},
  };
  for (const auto& c : cases) {
    toastWindow w(c.winW, 600);
    w.area = c.area;
    w.notices = {longText};
    w.win.frame();
    w.win.frame();
    EXPECT_NEAR(w.box().W, c.want, 0.5) << c.winW;
  }
}

TEST(Toasts, PromptToastsGoWithTheirCard) {
  testing::scene s;
  toastWindow w;
  w.notices = {"ask-a", "ask-b", "note"};
  w.win.frame();
  EXPECT_EQ(w.kept(), (std::vector<std::string>{"ask-b", "note"}));
  s.a->promptToasts = {{"ask-b", "card-1"}, {"gone", "card-2"}};
  s.a->cardKey = "card-1";
  w.also = [&](ui::Context& c) { s.a->dropStalePromptToasts(c); };
  w.win.frame();
  EXPECT_EQ(w.kept(), (std::vector<std::string>{"ask-b", "note"}));
  EXPECT_EQ(s.a->promptToasts, (std::map<std::string, std::string>{{"ask-b", "card-1"}}));
  s.a->cardKey.clear();  // the cockpit closed
  w.win.frame();
  EXPECT_EQ(w.kept(), std::vector<std::string>{"note"});
  EXPECT_TRUE(s.a->promptToasts.empty());
}

}  // namespace
}  // namespace dravo::app
