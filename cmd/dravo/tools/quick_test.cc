// The quick terminal and the scratch drop-down: their shapes, the system-wide shortcut, moving
// the daemon's focus onto the scratch pane and back, following the daemon's focus, and the
// quick window placed and hidden without a slide when motion is reduced.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/verbs_test.h"
#include "cmd/dravo/tools/quick.h"
#include "internal/dravo/actions/actions.h"
#include "vexa/internal/headless/headless.h"
#include "vexa/window.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
using nlohmann::json;

TEST(Quick, Shapes) {
  EXPECT_EQ(quickRect({0, 0, 1440, 1000}), (vexa::Rectangle{0, 0, 1440, 400})) << "0.4 of the work area";
  EXPECT_EQ(quickRect({10, 25, 800, 999}), (vexa::Rectangle{10, 25, 800, 399})) << "truncated";
  // From 400 above the top down to it, easing out: half the time covers 7/8 of the way.
  EXPECT_EQ(slideAt(-400, 0, 0), -400);
  EXPECT_EQ(slideAt(-400, 0, 0.5), -50);
  EXPECT_EQ(slideAt(-400, 0, 1), 0);
  EXPECT_EQ(slideAt(-400, 0, 3), 0) << "never past the end";
  EXPECT_EQ(slideAt(0, -400, 0.5), -350) << "and out again";

  EXPECT_EQ(dropHeight(300), 180) << "at least 180";
  EXPECT_EQ(dropHeight(1000), 450);

  struct row {
    const char* what;
    std::vector<std::string> scratch;
    std::string focus;
    std::string want;  // empty: none
    bool on;
  } rows[] = {
      {"none", {}, "p1", "", false},
      {"the focused one", {"x1", "x2"}, "x2", "x2", true},
      {"else the first", {"x1", "x2"}, "p1", "x1", false},
  };
  for (const row& r : rows) {
    proto::Session s;
    s.ID = "s1";
    s.Panes.resize(1);
    s.Panes[0].ID = "p1";
    for (const auto& id : r.scratch) {
      proto::Pane p;
      p.ID = id;
      s.Scratch.push_back(p);
    }
    s.Focus = r.focus;
    const proto::Pane* p = scratchPane(s);
    EXPECT_EQ(p ? p->ID : std::string(), r.want) << r.what;
    EXPECT_EQ(onScratch(s), r.on) << r.what;
  }
}

APP_TEST(Quick, TheGlobalShortcutFollowsTheSettingsAndRecording) {
  testing::scene s;
  App& a = *s.a;
  auto grabs = [&] { return hb.Log().Count("RegisterHotkey"); };
  auto releases = [&] { return hb.Log().Count("UnregisterHotkey"); };

  a.applyGlobalShortcuts();
  EXPECT_EQ(grabs(), 0u) << "nothing is bound by default";

  a.set.Shortcuts["quickTerminal.toggle"] = "Ctrl+Alt+J";
  a.applyGlobalShortcuts();
  a.applyGlobalShortcuts();
  EXPECT_EQ(grabs(), 1u) << "twice the same accelerator registers it once";
  EXPECT_EQ(a.quick.keys, "Ctrl+Alt+J");
  EXPECT_EQ(hb.Snapshot().hotkeys.size(), 1u);

  // Recording a shortcut in the settings window lets go of it, and takes it back after.
  a.recording = "pane.new";
  a.applyGlobalShortcuts();
  EXPECT_EQ(releases(), 1u);
  EXPECT_TRUE(a.quick.keys.empty());
  EXPECT_TRUE(hb.Snapshot().hotkeys.empty());
  a.recording.clear();
  a.applyGlobalShortcuts();
  EXPECT_EQ(grabs(), 2u);
  EXPECT_EQ(a.quick.keys, "Ctrl+Alt+J");

  // A refused accelerator: the toast, no shortcut, and no retry until it changes.
  auto answers = hb.GetAnswers();
  answers.hotkey_error = base::Error("grabbed by another client");
  hb.SetAnswers(answers);
  a.set.Shortcuts["quickTerminal.toggle"] = "Ctrl+Alt+K";
  a.applyGlobalShortcuts();
  EXPECT_EQ(releases(), 2u) << "the old one goes first";
  EXPECT_EQ(grabs(), 3u);
  EXPECT_TRUE(a.quick.keys.empty());
  EXPECT_NE(a.pendingToast.last().find("grabbed by another client"), std::string::npos) << a.pendingToast.last();
  EXPECT_EQ(a.pendingToast.last().rfind(loc::ToastGlobalShortcutFailed(actions::Label("Ctrl+Alt+K"), ""), 0), 0u)
      << a.pendingToast.last();
  a.pendingToast.clear();
  a.applyGlobalShortcuts();
  EXPECT_EQ(grabs(), 3u);
  EXPECT_TRUE(a.pendingToast.empty());

  // Unbinding it again releases nothing more: nothing was held.
  a.set.Shortcuts["quickTerminal.toggle"] = "";
  a.applyGlobalShortcuts();
  EXPECT_EQ(releases(), 2u);
}

// The local machine answering app methods, with s1's tiled panes p1 and p2 (p2 focused).
struct scratchScene {
  scratchScene() : s([this] {
    appDeps d;
    d.method = log.fn();
    return d;
  }()) {
    testing::connectS1(s, daemon);
    proto::Session& one = a().st.Sessions[0];
    one.Dir = "/w/s1";
    proto::Pane p2;
    p2.ID = "p2";
    p2.Dir = "/w/s1/sub";
    one.Panes.push_back(p2);
    one.Focus = "p2";
    one.Workspace = 2;
  }
  App& a() { return *s.a; }
  proto::Session& s1() { return a().st.Sessions[0]; }
  // A state update: the daemon's s1 changed as given.
  void update(const std::function<void(proto::Session&)>& change) {
    change(s1());
    a().quickChanged();
  }
  void scratchOn(bool focused) {
    update([&](proto::Session& x) {
      proto::Pane sp;
      sp.ID = "x1";
      sp.Dir = "/w/s1/sub";
      x.Scratch = {sp};
      x.Focus = focused ? "x1" : (x.Focus == "x1" ? "p2" : x.Focus);
    });
  }
  // The app methods sent, as method and params.
  std::vector<std::pair<std::string, json>> sent() {
    std::vector<std::pair<std::string, json>> out;
    for (const auto& line : log.sent()) {
      const size_t sp = line.find(' ');
      out.emplace_back(line.substr(0, sp), json::parse(line.substr(sp + 1)));
    }
    return out;
  }
  bool sentCount(size_t n) {
    return s.until([&] { return log.sent().size() >= n; });
  }

  testing::quietDaemon daemon;
  testing::methodLog log;
  testing::scene s;
};

APP_TEST(Quick, TheDropDownMovesTheDaemonsFocusOntoTheScratchPaneAndBack) {
  scratchScene f;
  App& a = f.a();
  // No scratch pane yet: one "scratch" from the focused pane's folder, however often asked.
  a.toggleScratch();
  EXPECT_TRUE(a.quick.drop);
  EXPECT_EQ(a.quick.session, "s1");
  EXPECT_EQ(a.quick.back, "p2");
  EXPECT_TRUE(a.quick.creating);
  a.showDrop();
  ASSERT_TRUE(f.sentCount(1));
  EXPECT_EQ(f.sent(), (std::vector<std::pair<std::string, json>>{
                          {"scratch", {{"session", "s1"}, {"dir", "/w/s1/sub"}, {"from", "p2"}}}}));
  EXPECT_TRUE(a.keysPending("p2")) << "keys wait for the scratch terminal";

  // The daemon shows the new pane focused: the drop-down stays open, the request is done.
  f.scratchOn(true);
  EXPECT_FALSE(a.quick.creating);
  EXPECT_TRUE(a.quick.drop);
  EXPECT_EQ(a.paneTarget().pane, "x1") << "held keys go to the scratch pane";

  // Closing gives the focus back to the pane that had it.
  a.toggleScratch();
  EXPECT_FALSE(a.quick.drop);
  ASSERT_TRUE(f.sentCount(2));
  EXPECT_EQ(f.sent().back(), (std::pair<std::string, json>{"focus", {{"session", "s1"}, {"pane", "p2"}}}));

  // Opening again focuses the pane there is; closing after that pane went away, and with no
  // tiled pane left to fall back on, shows the workspace again.
  f.update([](proto::Session& x) { x.Focus = "p2"; });
  a.showDrop();
  ASSERT_TRUE(f.sentCount(3));
  EXPECT_EQ(f.sent().back(), (std::pair<std::string, json>{"focus", {{"session", "s1"}, {"pane", "x1"}}}));
  f.update([](proto::Session& x) {
    x.Focus = "x1";
    x.Panes.clear();
  });
  a.focus.clear();
  a.hideDrop();
  ASSERT_TRUE(f.sentCount(4));
  EXPECT_EQ(f.sent().back(), (std::pair<std::string, json>{"workspace", {{"session", "s1"}, {"workspace", 2}}}));
}

APP_TEST(Quick, TheDropDownFollowsTheDaemonsFocus) {
  scratchScene f;
  App& a = f.a();
  f.scratchOn(false);
  EXPECT_FALSE(a.quick.drop) << "a state update alone opens nothing";
  // The multiplexer's own key moved the focus onto the scratch pane, then off it.
  f.scratchOn(true);
  EXPECT_TRUE(a.quick.drop);
  EXPECT_EQ(a.quick.session, "s1");
  f.scratchOn(true);
  EXPECT_TRUE(a.quick.drop);
  f.scratchOn(false);
  EXPECT_FALSE(a.quick.drop);

  // While the quick terminal shows, the drop-down stays shut.
  a.quick.shown = true;
  f.scratchOn(true);
  EXPECT_FALSE(a.quick.drop);
  a.quick.shown = false;
  f.scratchOn(false);

  // A scratch pane that goes away with no request in flight closes the drop-down.
  a.quick.drop = true;
  f.update([](proto::Session& x) { x.Scratch.clear(); });
  EXPECT_FALSE(a.quick.drop);
  EXPECT_TRUE(f.log.sent().empty()) << "following sends nothing";

  // Without a selected session: a toast, nothing opens.
  a.selected.clear();
  a.showDrop();
  EXPECT_FALSE(a.quick.drop);
  EXPECT_EQ(a.pendingToast.last(), loc::ScratchNoSession());
}

APP_TEST(Quick, AFailedScratchRequestClosesTheDropDown) {
  testing::quietDaemon daemon;
  testing::methodLog failing([](const std::string& m, const base::json::Value&) -> base::Result<base::json::Raw> {
    if (m == "scratch") return base::Err(base::Error("no room for a scratch pane"));
    return base::json::Raw{};
  });
  appDeps d;
  d.method = failing.fn();
  testing::scene s(std::move(d));
  testing::connectS1(s, daemon);
  App& a = *s.a;
  a.showDrop();
  EXPECT_TRUE(a.quick.drop);
  ASSERT_TRUE(s.until([&] { return !a.quick.drop; }));
  EXPECT_FALSE(a.quick.creating) << "a later opening may ask again";
  EXPECT_EQ(a.pendingToast.last(), "no room for a scratch pane");
}

APP_TEST(Quick, WithReducedMotionTheWindowIsPlacedAndHiddenAtOnce) {
  auto answers = hb.GetAnswers();
  answers.preferences.ReduceMotion = true;
  vexa::platform::Display d;
  d.Bounds = {0, 0, 1440, 1025};
  d.WorkArea = {0, 25, 1440, 1000};
  answers.displays = {d};
  hb.SetAnswers(answers);
  testing::scene s;
  App& a = *s.a;
  a.showQuick();
  ASSERT_NE(a.quick.win, nullptr);
  EXPECT_TRUE(a.quick.win->IsPanel());
  EXPECT_TRUE(a.quick.shown);
  EXPECT_TRUE(a.quick.win->IsVisible());
  EXPECT_EQ(a.quick.win->Bounds(), (vexa::Rectangle{0, 25, 1440, 400})) << "at the top of the work area";
  EXPECT_TRUE(a.quick.e == nullptr) << "no session, nothing attached";

  a.toggleQuick();
  EXPECT_FALSE(a.quick.shown);
  EXPECT_FALSE(a.quick.win->IsVisible()) << "hidden without a slide";
  EXPECT_EQ(a.quick.win->Bounds().Y, 25 - 400);

  // Made once: shown again, it is the same window.
  const vexa::WindowPtr first = a.quick.win;
  a.toggleQuick();
  EXPECT_EQ(a.quick.win, first);
  // The hot key's own press takes the focus from the shown window, which hides it: that press
  // means hide, and only a later one shows it again.
  a.hideQuick();
  a.quick.blurred = s.clock.Now();
  s.clock.Advance(std::chrono::milliseconds(100));
  a.toggleQuick();
  EXPECT_FALSE(a.quick.shown);
  a.toggleQuick();
  EXPECT_TRUE(a.quick.shown);
  // Closing only hides it.
  a.quick.win->Close();
  EXPECT_FALSE(a.quick.shown);
  EXPECT_FALSE(a.quick.win->IsDestroyed());
}

}  // namespace
}  // namespace dravo::app
