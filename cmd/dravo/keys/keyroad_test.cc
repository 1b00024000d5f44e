// Keys typed at the app on an X server of the test's own, with openbox, the stand-in daemon
// and real shells, read where the pane's program gets them: a reader runs in the pane with
// its terminal raw (`head -c N | od -An -tx1`), so that the bytes it received show on the
// pane's screen. The leader splitting a pane with the keys typed at once landing in the new
// pane; the leader twice sending its byte once; an unbound key after the leader swallowed;
// the which-key card on the X server's pixels; nested mode; Super with Backspace, Left and
// Right; keys typed while a pane closes or a workspace switch is under way landing in the
// pane that takes over; keys typed at once after Super+T on a first start, all of them
// reaching the new pane's shell; and a line typed at once after a start on an existing
// session, before the daemon's first state or the pane's stream, reaching its shell whole.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"

#include <algorithm>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/keys/owner.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;

// The bytes the reader printed: the first screen row of two-digit hexadecimal words; empty
// while there is none.
std::string bytesRow(App& a, const std::string& pane) {
  auto t = termOf(a, pane);
  if (!t) return {};
  static const std::regex hex("^( [0-9a-f]{2})+$");
  vt::screenRows s = vt::screenOf(*t);
  for (size_t y = 0; y < s.rows.size(); ++y) {
    std::string row = rowText(s, y);
    if (std::regex_match(row, hex)) return row;
  }
  return {};
}

// Whether the pane's screen has the command typed at its prompt ("$ ", or "# " for root).
bool typedAt(App& a, const std::string& pane, const std::string& command) {
  return rowStarting(a, pane, "$ " + command) == "$ " + command || rowStarting(a, pane, "# " + command) == "# " + command;
}

// Starts the reader of n bytes in the pane; true once its terminal is raw and it reads.
bool reader(App& a, const std::string& window, const std::string& pane, int n) {
  if (!typeLine(window, "clear; stty raw -echo opost onlcr; echo rea''dy; head -c " + std::to_string(n) +
                            " | od -An -tx1; stty sane")) {
    return false;
  }
  return waitFor([&] { return rowStarting(a, pane, "ready") == "ready"; });
}

// The session's focused pane.
std::string focusedPane(App& a, const std::string& session) {
  return ask<std::string>([&] {
    const proto::Session* s = a.sessionByID(session);
    return s == nullptr ? std::string() : a.focusOf(*s);
  });
}

// A road run with one session whose pane has the keyboard: the window, the session, the pane.
struct typing {
  std::string window, session, pane;
  bool ok = false;
  typing(App& a, roadRun& r) {
    window = r.sized(a);
    session = newSession(a, r, window);
    if (session.empty()) return;
    auto ps = panesShown(a);
    if (ps.size() != 1) return;
    pane = ps[0];
    ok = true;
  }
};

// Super+D splits the session's pane; the new pane once it has the keyboard and its shell
// prompts, empty when it did not come.
std::string splitFocused(App& a, const typing& t) {
  std::vector<std::string> ps;
  if (!press(t.window, "super+d") ||
      !waitFor([&] { return (ps = panesShown(a)).size() == 2 && terminalsShown() == 2; })) {
    return {};
  }
  const std::string added = ps[0] == t.pane ? ps[1] : ps[0];
  const bool ready = waitFor([&] {
    auto term = focusedPane(a, t.session) == added ? termOf(a, added) : nullptr;
    return term && prompts(term->Text());
  });
  return ready ? added : std::string();
}

// --- The leader splits; the keys typed at once land in the new pane ------------------------

TEST(KeyRoad, TheLeaderSplitsAndKeysTypedAtOnceLandInTheNewPane) {
  vexa::gtkb::testing::runOnDisplay("KeyRoadSplit", true);
}
TEST(DesktopScenario, DISABLED_KeyRoadSplit) {
  roadRun r;
  int rc = r.go([&](App& a) {
    typing t(a, r);
    ASSERT_TRUE(t.ok);
    // Ctrl+B, then kelvo's default key for a split to the right, then a command at once.
    ASSERT_TRUE(xdo(t.window, {"key", "ctrl+b", "backslash", "type", "--delay", "0", "ls"}));
    ASSERT_TRUE(xdo(t.window, {"key", "Return"}));
    std::vector<std::string> ps;
    ASSERT_TRUE(waitFor([&] { return (ps = panesShown(a)).size() == 2 && terminalsShown() == 2; }))
        << ps.size() << " panes; sent " << ::testing::PrintToString(r.sent.sent()) << "; the first pane: "
        << screenOf(a, t.pane);
    EXPECT_EQ(r.sent.count("split "), 1) << ::testing::PrintToString(r.sent.sent());
    const std::string added = ps[0] == t.pane ? ps[1] : ps[0];
    EXPECT_TRUE(waitFor([&] { return typedAt(a, added, "ls"); })) << "the new pane: " << screenOf(a, added);
    EXPECT_FALSE(typedAt(a, t.pane, "ls")) << "the first pane: " << screenOf(a, t.pane);
    EXPECT_EQ(focusedPane(a, t.session), added);
  });
  EXPECT_EQ(rc, 0);
}

// --- The leader twice, an unbound key, nested mode, Super and a key ------------------------

// Each types keys into a reader of n bytes and reads what it received.
struct bytesCase {
  const char* scenario;
  std::vector<std::string> keys;  // xdotool key names, typed at once
  int n;
  std::string got;
};

void typeAndRead(const bytesCase& c) {
  roadRun r;
  int rc = r.go([&](App& a) {
    typing t(a, r);
    ASSERT_TRUE(t.ok);
    ASSERT_TRUE(reader(a, t.window, t.pane, c.n)) << screenOf(a, t.pane);
    std::vector<std::string> cmd = {"key", "--delay", "30"};
    cmd.insert(cmd.end(), c.keys.begin(), c.keys.end());
    ASSERT_TRUE(xdo(t.window, cmd));
    EXPECT_TRUE(waitFor([&] { return bytesRow(a, t.pane) == c.got; }))
        << c.scenario << ": " << bytesRow(a, t.pane) << "\n" << screenOf(a, t.pane);
    EXPECT_EQ(panesShown(a).size(), 1u) << c.scenario << ": no action ran";
  });
  EXPECT_EQ(rc, 0);
}

TEST(KeyRoad, TheLeaderTwiceSendsItsByteOnce) { vexa::gtkb::testing::runOnDisplay("KeyRoadTwice", true); }
TEST(DesktopScenario, DISABLED_KeyRoadTwice) { typeAndRead({"the leader twice", {"ctrl+b", "ctrl+b", "x"}, 2, " 02 78"}); }

TEST(KeyRoad, AnUnboundKeyAfterTheLeaderIsSwallowed) { vexa::gtkb::testing::runOnDisplay("KeyRoadUnbound", true); }
TEST(DesktopScenario, DISABLED_KeyRoadUnbound) {
  // "y" is bound in no leader menu of kelvo's defaults.
  typeAndRead({"an unbound key", {"ctrl+b", "y", "x", "z"}, 2, " 78 7a"});
}

TEST(KeyRoad, NestedModeLetsTheLeaderThroughUntilF12) { vexa::gtkb::testing::runOnDisplay("KeyRoadNested", true); }
TEST(DesktopScenario, DISABLED_KeyRoadNested) {
  // Ctrl+B Enter nests: the leader and x reach the pane; F12 leaves nested mode and is not
  // sent; then the leader twice sends its byte once.
  typeAndRead({"nested mode", {"ctrl+b", "Return", "ctrl+b", "x", "F12", "ctrl+b", "ctrl+b", "z"}, 4, " 02 78 02 7a"});
}

TEST(KeyRoad, SuperWithBackspaceLeftAndRightEditTheLine) {
  vexa::gtkb::testing::runOnDisplay("KeyRoadSuper", true);
}
TEST(DesktopScenario, DISABLED_KeyRoadSuper) {
  typeAndRead({"super keys", {"super+BackSpace", "super+Left", "super+Right"}, 3, " 15 01 05"});
}

// --- The which-key card ----------------------------------------------------------------------

TEST(KeyRoad, TheLeaderShowsTheWhichKeyCard) { vexa::gtkb::testing::runOnDisplay("KeyRoadCard", true); }
TEST(DesktopScenario, DISABLED_KeyRoadCard) {
  roadRun r;
  int rc = r.go([&](App& a) {
    typing t(a, r);
    ASSERT_TRUE(t.ok);
    const std::string before = termOf(a, t.pane)->Text();
    shot was = capture("root", 1280, 800);
    ASSERT_GT(was.w, 0);
    // The screen settles first: the same pixels twice.
    ASSERT_TRUE(waitFor([&] {
      shot again = capture("root", 1280, 800);
      bool same = again.rgb == was.rgb;
      was = std::move(again);
      return same && was.w > 0;
    }));
    ASSERT_TRUE(xdo(t.window, {"key", "ctrl+b"}));
    // The card shows in the bottom-right corner: many pixels there change, and the pane's
    // shell got nothing.
    int changed = 0;
    EXPECT_TRUE(waitFor([&] {
      shot now = capture("root", 1280, 800);
      if (now.w == 0) return false;
      changed = 0;
      for (int y = 400; y < 800; ++y) {
        for (int x = 640; x < 1280; ++x) changed += now.at(x, y) != was.at(x, y) ? 1 : 0;
      }
      return changed > 2000;
    })) << changed << " pixels changed";
    EXPECT_EQ(termOf(a, t.pane)->Text(), before);
    // An unbound key ends the leader, and the card goes.
    ASSERT_TRUE(xdo(t.window, {"key", "y"}));
    EXPECT_TRUE(waitFor([&] { return capture("root", 1280, 800).rgb == was.rgb; }));
    EXPECT_EQ(termOf(a, t.pane)->Text(), before);
  });
  EXPECT_EQ(rc, 0);
}

// --- Keys typed while a pane closes or a workspace switch is under way -----------------------

TEST(KeyRoad, KeysTypedWhileAPaneClosesLandInTheNextPane) {
  vexa::gtkb::testing::runOnDisplay("KeyRoadClosing", true);
}
TEST(DesktopScenario, DISABLED_KeyRoadClosing) {
  roadRun r;
  int rc = r.go([&](App& a) {
    typing t(a, r);
    ASSERT_TRUE(t.ok);
    const std::string closing = splitFocused(a, t);
    ASSERT_FALSE(closing.empty());
    // Its shell waits at the prompt, so the close does not ask; the command follows at once.
    ASSERT_TRUE(xdo(t.window, {"key", "super+w", "type", "--delay", "0", "echo go''ne-1"}));
    ASSERT_TRUE(xdo(t.window, {"key", "Return"}));
    EXPECT_TRUE(waitFor([&] { return panesShown(a).size() == 1; }));
    EXPECT_TRUE(waitFor([&] { return rowStarting(a, t.pane, "gone-1") == "gone-1"; })) << screenOf(a, t.pane);
    EXPECT_TRUE(typedAt(a, t.pane, "echo go''ne-1")) << "the whole line landed there: " << screenOf(a, t.pane);
  });
  EXPECT_EQ(rc, 0);
}

TEST(KeyRoad, KeysTypedDuringAWorkspaceSwitchLandInItsPane) {
  vexa::gtkb::testing::runOnDisplay("KeyRoadSwitch", true);
}
TEST(DesktopScenario, DISABLED_KeyRoadSwitch) {
  roadRun r;
  int rc = r.go([&](App& a) {
    typing t(a, r);
    ASSERT_TRUE(t.ok);
    // A second pane reading three bytes, moved to workspace 2.
    const std::string moved = splitFocused(a, t);
    ASSERT_FALSE(moved.empty());
    ASSERT_TRUE(reader(a, t.window, moved, 3)) << screenOf(a, moved);
    ask<bool>([&] {
      a.run("pane.workspace.2");
      return true;
    });
    ASSERT_TRUE(waitFor([&] { return panesShown(a) == std::vector<std::string>{t.pane}; }))
        << ::testing::PrintToString(r.sent.sent());
    ASSERT_TRUE(waitFor([&] { return focusedPane(a, t.session) == t.pane; }));
    // Ctrl+2, then the keys at once.
    ASSERT_TRUE(xdo(t.window, {"key", "ctrl+2", "type", "--delay", "0", "xyz"}));
    EXPECT_TRUE(waitFor([&] { return bytesRow(a, moved) == " 78 79 7a"; }))
        << bytesRow(a, moved) << "\n" << screenOf(a, moved);
    EXPECT_EQ(panesShown(a), std::vector<std::string>{moved});
    EXPECT_FALSE(typedAt(a, t.pane, "xyz")) << "the first pane: " << screenOf(a, t.pane);
  });
  EXPECT_EQ(rc, 0);
}

// --- Keys typed at once after Super+T on a first start ---------------------------------------

// The key owner's log of a run, as one line per step, for a failure message.
struct keyLog {
  std::mutex mu;
  std::vector<std::string> lines;
  keyLog() {
    ask<bool>([this] {
      keyAudit = [this](std::string_view event, std::string_view what, std::string_view note) {
        std::lock_guard lock(mu);
        lines.push_back(std::string(event) + " " + std::string(what) + (note.empty() ? "" : " (" + std::string(note) + ")"));
      };
      return true;
    });
  }
  ~keyLog() {
    ask<bool>([] {
      keyAudit = nullptr;
      return true;
    });
  }
  std::string text() {
    std::lock_guard lock(mu);
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
};

// What the file in the run's home holds; empty while there is none.
std::string probe(roadRun& r, const std::string& name) {
  return base::ReadFile(r.f.tmp.path() + "/home/" + name).value_or("");
}

// The selected session's pane other than those in was, once there is exactly one.
std::string newPane(App& a, const std::vector<std::string>& was) {
  std::string added;
  waitFor([&] {
    int n = 0;
    for (const auto& p : panesShown(a)) {
      if (std::find(was.begin(), was.end(), p) != was.end()) continue;
      added = p;
      n++;
    }
    return n == 1;
  });
  return added;
}

// A fresh start each time, with a home of its own: Super+T and a command typed at once, 2 ms
// between keys, before the new pane or its shell is there; Super+T again for a second
// session; then a split by the leader (Ctrl+B |) with the command typed at once. Each command
// writes its pane's id to a file of its own.
TEST(KeyRoad, KeysTypedAtOnceAfterSuperTOnAFirstStartAllArrive) {
  // Each start takes half a minute in the sanitizer build on a busy machine, and the run has
  // five minutes; the owner's and type-ahead's own tests hold each way a key was lost.
  constexpr int starts = 3;
  for (int i = 1; i <= starts; ++i) {
    SCOPED_TRACE("start " + std::to_string(i) + " of " + std::to_string(starts));
    vexa::gtkb::testing::runOnDisplay("KeyRoadFirstKeys", true);
  }
}
TEST(DesktopScenario, DISABLED_KeyRoadFirstKeys) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    // Super+T asks the daemon for a session once the app reaches it.
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.local()->cl != nullptr; }); }));
    keyLog log;
    struct step {
      std::vector<std::string> keys;  // what starts the new pane
      std::string probe;
    };
    const std::vector<step> steps = {
        {{"super+t"}, "probe1"},
        {{"super+t"}, "probe2"},
        {{"ctrl+b", "bar"}, "probe3"},
    };
    for (const auto& st : steps) {
      SCOPED_TRACE(st.probe);
      const std::vector<std::string> before = panesShown(a);
      const std::string selected = ask<std::string>([&] { return a.selected; });
      std::vector<std::string> cmd = {"key"};
      cmd.insert(cmd.end(), st.keys.begin(), st.keys.end());
      // The shell writes the id of its pane: the file shows that every key arrived, the first
      // one too, and where.
      const std::string line = "printf %s \"$KELVO_PANE_ID\" > ~/" + st.probe;
      // xdotool types every word after "type"; Return follows in a call of its own.
      cmd.insert(cmd.end(), {"type", "--delay", "2", line});
      const int created = r.sent.count("create ");
      ASSERT_TRUE(xdo(window, cmd) && xdo(window, {"key", "Return"}));
      // A first Super+T the window manager kept from the window while it handed it the focus
      // asked for nothing, and what was typed after it had nowhere to go: typed again.
      if (st.probe == "probe1" &&
          !base::testutil::Eventually([&] { return r.sent.count("create ") > created; }, 15s)) {
        ASSERT_TRUE(xdo(window, cmd) && xdo(window, {"key", "Return"}));
      }
      std::string want;
      if (st.keys.front() == "super+t") {
        ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.selected; }) != selected; }))
            << "no new session is selected";
        want = focusedPane(a, ask<std::string>([&] { return a.selected; }));
      } else {
        want = newPane(a, before);
      }
      ASSERT_FALSE(want.empty()) << ::testing::PrintToString(panesShown(a));
      EXPECT_TRUE(waitFor([&] { return !probe(r, st.probe).empty(); }))
          << "no file; the pane: " << screenOf(a, want) << "\nthe key owner:\n" << log.text();
      EXPECT_EQ(probe(r, st.probe), want) << "the pane: " << screenOf(a, want) << "\nthe key owner:\n" << log.text();
    }
  });
  EXPECT_EQ(rc, 0);
}

// --- A line typed at once after a start on an existing session -------------------------------

// The daemon holds a session before the app starts; a line is typed, 30 ms a key, as soon as
// the window shows. The daemon answers one verb late (KEYROAD_LATE names it and the wait), so
// that the keys come before the app has the daemon's first state, or before the pane's
// stream: the shell gets the whole line all the same.
TEST(KeyRoad, ALineTypedAtOnceAfterAStartReachesTheShell) {
  for (const char* late : {"list-sessions=2500", "stream-pane=2500"}) {
    SCOPED_TRACE(late);
    vexa::gtkb::testing::runOnDisplay("KeyRoadStartLine", true, false, {std::string("KEYROAD_LATE=") + late});
  }
}
TEST(DesktopScenario, DISABLED_KeyRoadStartLine) {
  roadRun r;
  base::testutil::ScopedEnv late({"KELVO_STANDIN_DELAY"});
  const char* verb = std::getenv("KEYROAD_LATE");
  late.Set("KELVO_STANDIN_DELAY", verb != nullptr ? verb : "");
  ASSERT_TRUE(run({KELVO_BIN, "start-server"}).ok);
  std::string pane;
  {
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    json made = cl.Call("new-session", {{"name", "work"}});
    pane = made["result"].value("window", "");
    ASSERT_FALSE(pane.empty()) << made.dump();
  }
  int rc = r.go([&](App& a) {
    keyLog log;
    const std::string window = ourWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(xdo(window, {"type", "--delay", "30", "printf %s \"$KELVO_PANE_ID\" > ~/probe"}) &&
                xdo(window, {"key", "Return"}));
    EXPECT_TRUE(waitFor([&] { return !probe(r, "probe").empty(); }))
        << "no file; the pane: " << screenOf(a, pane) << "\nthe key owner:\n" << log.text();
    EXPECT_EQ(probe(r, "probe"), pane) << "the pane: " << screenOf(a, pane) << "\nthe key owner:\n" << log.text();
  });
  EXPECT_EQ(rc, 0);
}

// On a first start the daemon answers late (KEYROAD_LATE, as in the road above): Super+T and a
// line typed at once after the window shows, before the app reaches the daemon, make a new
// session whose shell gets the whole line.
TEST(KeyRoad, SuperTAndALineTypedAtOnceAfterAFirstStartReachTheNewShell) {
  vexa::gtkb::testing::runOnDisplay("KeyRoadFirstStartLine", true, false, {"KEYROAD_LATE=hello=2500"});
}
TEST(DesktopScenario, DISABLED_KeyRoadFirstStartLine) {
  roadRun r;
  base::testutil::ScopedEnv late({"KELVO_STANDIN_DELAY"});
  const char* verb = std::getenv("KEYROAD_LATE");
  late.Set("KELVO_STANDIN_DELAY", verb != nullptr ? verb : "");
  int rc = r.go([&](App& a) {
    keyLog log;
    const std::string window = ourWindow();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(xdo(window, {"key", "super+t", "type", "--delay", "30", "printf %s \"$KELVO_PANE_ID\" > ~/probe"}) &&
                xdo(window, {"key", "Return"}));
    std::string pane;
    ASSERT_TRUE(waitFor([&] {
      pane = ask<std::string>([&] {
        const proto::Session* s = a.sessionByID(a.selected);
        return s == nullptr ? std::string() : a.focusOf(*s);
      });
      return !pane.empty();
    })) << "no session came; sent " << ::testing::PrintToString(r.sent.sent()) << "\nthe key owner:\n" << log.text();
    EXPECT_TRUE(waitFor([&] { return !probe(r, "probe").empty(); }))
        << "no file; the pane: " << screenOf(a, pane) << "\nthe key owner:\n" << log.text();
    EXPECT_EQ(probe(r, "probe"), pane) << "the pane: " << screenOf(a, pane) << "\nthe key owner:\n" << log.text();
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
