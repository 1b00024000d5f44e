// Exploring the sidebar by keyboard with kelvo's default sidebar keys, calm mode's toasts, and
// the debug card's figures.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/keys_test.h"
#include "cmd/dravo/testing/scene_test.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using namespace std::chrono_literals;

// Sessions s1 to s3 of one machine, s2 selected.
void threeSessions(App& a) {
  a.st.Sessions.clear();
  for (int i = 1; i <= 3; ++i) {
    proto::Session s;
    s.ID = "s" + std::to_string(i);
    a.st.Sessions.push_back(s);
  }
  a.selected = "s2";
}

// Rows name only the members they need.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
APP_TEST(SidebarKeys, KeysMoveAndAct) {
  struct row {
    std::string name;
    std::vector<std::string> keys;
    std::string cursor;  // afterwards; unchecked when the mode ended
    bool on = true;
    std::string selected = "s2";
    std::function<void(App&)> check;
  } rows[] = {
      {"down moves", {"j"}, "s3"},
      {"down on the last stays", {"j", "down", "j"}, "s3"},
      {"up on the first stays", {"k", "up", "k"}, "s1"},
      {"first and last", {"G", "g"}, "s1"},
      {"a typed digit jumps", {"3"}, "s3"},
      {"a jump past the sessions leaves the cursor", {"9"}, "s2"},
      {"expand selects and goes on", {"k", "l"}, "s1", true, "s1"},
      {"enter selects and ends", {"j", "enter"}, "", false, "s3"},
      {"esc always ends", {"esc"}, "", false},
      {"s ends too", {"s"}, "", false},
      {"rename ends and starts the rename", {"r"}, "", false, "s2",
       [](App& a) { EXPECT_EQ(a.renaming, "s2"); }},
      {"the palette", {"/"}, "", false, "s2", [](App& a) { EXPECT_TRUE(a.pal.open); }},
      {"the help", {"?"}, "", false, "s2", [](App& a) { EXPECT_TRUE(a.help.open); }},
      {"an unbound key does nothing", {"z"}, "s2"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    testing::scene s;
    App& a = *s.a;
    threeSessions(a);
    a.loadKeys();
    a.pr.SidebarHidden = true;
    a.exploreSidebar();
    EXPECT_TRUE(a.sideKeys.on);
    EXPECT_FALSE(a.pr.SidebarHidden) << "the sidebar shows";
    EXPECT_EQ(a.sideKeys.cursor, "s2") << "the cursor starts on the selected session";
    for (const auto& k : r.keys) a.sidebarKey(k);
    EXPECT_EQ(a.sideKeys.on, r.on);
    if (r.on) {
      EXPECT_EQ(a.sideKeys.cursor, r.cursor);
    } else {
      EXPECT_EQ(a.later.size(), 1u) << "the keyboard goes back to the terminal after the frame";
    }
    EXPECT_EQ(a.selected, r.selected);
    if (r.check) r.check(a);
  }
}
#pragma GCC diagnostic pop

APP_TEST(SidebarKeys, ExploringAgainEndsItAndNoSessionsEndAtOnce) {
  testing::scene s;
  App& a = *s.a;
  threeSessions(a);
  a.exploreSidebar();
  a.exploreSidebar();
  EXPECT_FALSE(a.sideKeys.on);
  EXPECT_EQ(a.later.size(), 1u);
  a.st.Sessions.clear();
  a.exploreSidebar();
  a.sidebarKey("j");
  EXPECT_FALSE(a.sideKeys.on);
}

TEST(SidebarKeys, TheCatcherTakesKeysAndText) {
  testing::keyScene f;
  App& a = f.a;
  threeSessions(a);
  a.loadKeys();
  f.body = [&](ui::Context& c) { a.sidebarKeysView(c); };
  a.exploreSidebar();
  for (int i = 0; i < 2; ++i) f.frame();
  // A character's key event is left for its text; named keys go by name.
  f.win.key(ui::KeyDown);
  f.frame();
  EXPECT_EQ(a.sideKeys.cursor, "s3");
  f.win.key(ui::KeyLetter('k'));
  f.frame();
  EXPECT_EQ(a.sideKeys.cursor, "s3") << "k's key event alone does not move";
  f.win.text(ui::surface::TextInserted, "kk");
  f.frame();
  EXPECT_EQ(a.sideKeys.cursor, "s1") << "each typed character is one key";
}

APP_TEST(CalmMode, TogglingSaysWhatWasHeld) {
  testing::scene s;
  App& a = *s.a;
  a.toggleCalm();
  EXPECT_TRUE(a.calm);
  EXPECT_EQ(a.pendingToast.last(), loc::KeysCalmOn());
  a.calmHeld = 3;
  a.toggleCalm();
  EXPECT_FALSE(a.calm);
  EXPECT_EQ(a.pendingToast.last(), loc::KeysCalmOffHeld("3"));
  EXPECT_EQ(a.calmHeld, 0);
  a.toggleCalm();
  a.toggleCalm();
  EXPECT_EQ(a.pendingToast.last(), loc::KeysCalmOff());
}

TEST(DebugCard, Percentiles) {
  auto at = [](std::array<base::Duration, 3> p) {
    return std::vector<int64_t>{std::chrono::duration_cast<std::chrono::milliseconds>(p[0]).count(),
                                std::chrono::duration_cast<std::chrono::milliseconds>(p[1]).count(),
                                std::chrono::duration_cast<std::chrono::milliseconds>(p[2]).count()};
  };
  EXPECT_EQ(at(framePercentiles({})), (std::vector<int64_t>{0, 0, 0}));
  // 120 frames of 1 to 120 ms, shuffled: the median is entry 60 and the 99th entry 118.
  std::vector<base::Duration> frames;
  for (int i = 120; i >= 1; --i) frames.push_back(std::chrono::milliseconds((i * 37) % 120 + 1));
  EXPECT_EQ(at(framePercentiles(frames)), (std::vector<int64_t>{61, 119, 120}));
  EXPECT_EQ(at(framePercentiles({5ms})), (std::vector<int64_t>{5, 5, 5}));
}

TEST(DebugCard, ContextSwitchesGrow) {
  // A fresh process on a quiet machine may not have been switched out yet; the poll's own
  // waits switch it out.
  int64_t before = 0;
  EXPECT_TRUE(base::testutil::Eventually([&] { return (before = ctxSwitches()) > 0; }));
  EXPECT_TRUE(base::testutil::Eventually([&] { return ctxSwitches() > before; }));
}

TEST(DebugCard, TheCardSamplesEverySecond) {
  testing::keyScene f;
  App& a = f.a;
  const palette pal = ownLook(false)->pal;
  f.body = [&](ui::Context& c) { a.debugView(c, pal); };
  a.dbg.on = true;
  f.frame();
  EXPECT_NE(a.dbg.last, base::MonoTime{});
  EXPECT_GE(a.dbg.gor, 1);
  a.dbg.count = 30;
  f.frame(1s);
  EXPECT_DOUBLE_EQ(a.dbg.fps, 30.0);
  EXPECT_EQ(a.dbg.count, 0);
  EXPECT_GE(a.dbg.wakeups, 0);
}

}  // namespace
}  // namespace dravo::app
