// Keys typed and sent at once on a busy machine, on an X server of the test's own with
// openbox, the stand-in daemon and real shells: a line and Return typed into a pane's shell,
// and into the new pane of a split typed at once after the leader; a reply typed into the
// cockpit's reply box and sent with Return at once, and the next reply typed while the daemon
// still takes the first; a pane's new name typed into the rename prompt the leader opens, and
// Return. Every letter arrives, in the order typed, before the Return that follows it.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"

#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "cmd/dravo/thread/reply.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace loc = dravo::locales;
namespace sk = standin::kelvo::testing;

// Types the keys (xdotool's key names, as "ctrl+b r"), then the text and Return, with no pause
// between keys: xdotool's type takes every word after it as text, so Return is its own run.
bool typeAndSend(const std::string& window, const std::string& text, const std::string& keys = "") {
  if (!run({"xdotool", "windowactivate", "--sync", window}).ok) return false;
  const std::string before = keys.empty() ? "" : "xdotool key --delay 0 " + keys + " && ";
  return run({"sh", "-c", before + "xdotool type --delay 0 \"$0\" && xdotool key Return", text}).ok;
}

// Whether a row of the pane's screen is exactly the text.
bool showsRow(App& a, const std::string& pane, const std::string& text) { return rowStarting(a, pane, text) == text; }

TEST(BusyRoad, ALineTypedAtOnceReachesTheShellWhole) { vexa::gtkb::testing::runOnDisplay("BusyRoadPane", true); }
TEST(DesktopScenario, DISABLED_BusyRoadPane) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a).at(0);
    busyMachine busy;
    ASSERT_TRUE(typeAndSend(window, "echo looks good to me, ship it"));
    EXPECT_TRUE(waitFor([&] { return showsRow(a, pane, "looks good to me, ship it"); })) << screenOf(a, pane);

    // The leader splits; the line typed at once lands in the new pane, whole.
    ASSERT_TRUE(typeAndSend(window, "echo typed at the split", "ctrl+b backslash"));
    std::vector<std::string> ps;
    ASSERT_TRUE(waitFor([&] { return (ps = panesShown(a)).size() == 2; }));
    const std::string added = ps[0] == pane ? ps[1] : ps[0];
    EXPECT_TRUE(waitFor([&] { return showsRow(a, added, "typed at the split"); })) << screenOf(a, added);
    EXPECT_FALSE(showsRow(a, pane, "typed at the split")) << screenOf(a, pane);
  });
  EXPECT_EQ(rc, 0);
}

// A new session whose pane's agent has answered and rests, the cockpit open on it and the
// keyboard in its reply box by a click: the session's name and the pane, empty on a failure.
std::pair<std::string, std::string> intoReplyBox(App& a, roadRun& r, const std::string& window) {
  if (newSession(a, r, window).empty()) return {};
  const std::string pane = panesShown(a).at(0);
  sk::Client cl(r.f.socket());
  if (!cl.Hello().contains("result")) return {};
  const std::string session = cl.Call("list-sessions")["result"]["sessions"][0].value("name", "");
  const json said = json::array(
      {{{"id", "u1"}, {"kind", "text"}, {"role", "user"}, {"text", "Tidy the comments"}, {"at", 1000}},
       {{"id", "a1"}, {"kind", "text"}, {"role", "assistant"}, {"text", "Done."}, {"at", 2000}}});
  if (!cl.Call("e2e-add-transcript", {{"session", session}, {"window", pane}, {"entries", said}}).contains("result") ||
      !cl.Call("e2e-set-agent-state", {{"session", session}, {"window", pane}, {"state", "done"}}).contains("result")) {
    return {};
  }
  ask<bool>([&] {
    a.toggleCockpit();
    return true;
  });
  if (!waitFor([&] { return ask<bool>([&] { return !a.ck.selAgt.empty(); }); }) ||
      !waitFor([&] { return boundsOf(loc::CockpitReplyPlaceholder()).W > 0; })) {
    return {};
  }
  const auto box = boundsOf(loc::CockpitReplyPlaceholder());
  if (!clickAt(window, box.X + box.W / 2, box.Y + box.H / 2)) return {};
  // The box's own hints show once the keys are in it.
  if (!waitFor([&] { return shows(loc::CockpitHintList()); })) return {};
  return {session, pane};
}

TEST(BusyRoad, AReplySentAtOnceHasEveryLetter) { vexa::gtkb::testing::runOnDisplay("BusyRoadReply", true); }
TEST(DesktopScenario, DISABLED_BusyRoadReply) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    std::string session, pane;
    std::tie(session, pane) = intoReplyBox(a, r, window);
    ASSERT_FALSE(pane.empty());
    busyMachine busy;
    ASSERT_TRUE(typeAndSend(window, "looks good to me, ship it"));
    EXPECT_TRUE(waitFor([&] { return r.verbCount("queue-prompt") == 1; }));
    EXPECT_EQ(queuedFor(r, session, pane), std::vector<std::string>{"looks good to me, ship it"});
  });
  EXPECT_EQ(rc, 0);
}

TEST(BusyRoad, LettersTypedWhileAReplyGoesOutAreTheNextReply) {
  vexa::gtkb::testing::runOnDisplay("BusyRoadReplyNext", true);
}
TEST(DesktopScenario, DISABLED_BusyRoadReplyNext) {
  roadRun r;
  base::testutil::ScopedEnv late({"KELVO_STANDIN_DELAY"});
  late.Set("KELVO_STANDIN_DELAY", "queue-prompt=1500");
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    std::string session, pane;
    std::tie(session, pane) = intoReplyBox(a, r, window);
    ASSERT_FALSE(pane.empty());
    ASSERT_TRUE(run({"xdotool", "windowactivate", "--sync", window}).ok);
    ASSERT_TRUE(run({"sh", "-c", "xdotool type --delay 0 \"$0\" && xdotool key Return && xdotool type --delay 0 \"$1\"",
                     "first reply", "and the next one"})
                    .ok);
    EXPECT_TRUE(waitFor([&] { return queuedFor(r, session, pane) == std::vector<std::string>{"first reply"}; }));
    // The first send is done once its toast says so; only then does Return send again.
    const std::string name = ask<std::string>([&] {
      for (const auto& ag : a.ck.agents) {
        if (ag.Window == pane) return ag.Name;
      }
      return std::string();
    });
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitQueuedFor(name)); })) << labelsWith("Queued");
    EXPECT_EQ(r.verbCount("queue-prompt"), 1);
    auto draft = [&] {
      return ask<std::string>([&] { return a.ck.reply && a.ck.reply->boxDraft ? a.ck.reply->boxDraft->text : std::string("-"); });
    };

    ASSERT_TRUE(run({"xdotool", "key", "Return"}).ok);
    EXPECT_TRUE(waitFor([&] {
      return queuedFor(r, session, pane) == std::vector<std::string>{"first reply", "and the next one"};
    })) << ::testing::PrintToString(queuedFor(r, session, pane)) << "; the draft " << ::testing::PrintToString(draft())
        << "; the shell: " << screenOf(a, pane);
  });
  EXPECT_EQ(rc, 0);
}

TEST(BusyRoad, ANameTypedAtOnceIntoThePromptIsSavedWhole) { vexa::gtkb::testing::runOnDisplay("BusyRoadPrompt", true); }
TEST(DesktopScenario, DISABLED_BusyRoadPrompt) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::string pane = panesShown(a).at(0);
    busyMachine busy;
    // The leader and r open the pane's rename prompt; the name and Return follow at once.
    ASSERT_TRUE(typeAndSend(window, "looks good to me", "ctrl+b r"));
    EXPECT_TRUE(waitFor([&] { return r.sent.count("pane.rename ") == 1; })) << ::testing::PrintToString(r.sent.sent());
    const json renamed = lastSent(r, "pane.rename");
    ASSERT_TRUE(renamed.is_object());
    EXPECT_EQ(renamed.value("id", ""), pane);
    EXPECT_EQ(renamed.value("name", ""), "looks good to me");
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
