// Another machine at the app on an X server of the test's own: a second stand-in daemon plays
// the machine "devbox", reached through the local daemon's hosts file. Its sessions come in a
// group of their own under the machines section, its row shows its state colour and load; a
// machine whose report says its daemon is stopped offers to start it and to try again, and
// "Try again" clicked by the pointer asks the local daemon to retry that link. A pane busy
// with `yes` tops the usage panel, and Super held shows the sessions' digit hints.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/sidebar/hostcolors.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/othermachine_test.h"
#include "internal/dravo/actions/actions.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/sidebar/usage.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/dravo/cli/cli.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// The lines of the verb log whose verb is that one.
std::vector<json> verbLines(const std::string& log, const std::string& verb) {
  std::vector<json> out;
  auto text = base::ReadFile(log);
  if (!text) return out;
  size_t at = 0;
  while (at < text->size()) {
    size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    json line = json::parse(text->substr(at, end - at), nullptr, false);
    if (line.is_object() && line.value("verb", "") == verb) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// The bounds of the first node of the automation tree whose label or value is the text; zero
// width when there is none.
RectF boundsShowing(const std::string& text) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<RectF>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label == text || n.Value == text) return n.Bounds;
    }
    return RectF{};
  });
}

// The colour of the window's pixel at the centre of a box.
std::array<uint8_t, 3> pixelAt(const std::string& window, RectF box) {
  shot s = capture(window, 1280, 800);
  return s.at(static_cast<int>(box.X + box.W / 2), static_cast<int>(box.Y + box.H / 2));
}

bool near(std::array<uint8_t, 3> got, vexa::ui::Color want) {
  auto close = [](uint8_t a, uint8_t b) { return std::abs(static_cast<int>(a) - static_cast<int>(b)) <= 24; };
  return close(got[0], want.R) && close(got[1], want.G) && close(got[2], want.B);
}

TEST(MachineRoad, AnotherMachineItsStateItsFixesUsageAndDigitHints) {
  vexa::gtkb::testing::runOnDisplay("MachineRoad", true);
}
TEST(DesktopScenario, DISABLED_MachineRoad) {
  roadRun r;
  otherMachine devbox(r.f.tmp.path() + "/hosts.json");
  ASSERT_TRUE(devbox.ok);
  base::testutil::ScopedEnv hostsEnv({"KELVO_STANDIN_HOSTS"});
  hostsEnv.Set("KELVO_STANDIN_HOSTS", devbox.file);
  // kelvo's command lines go through a wrapper that notes each one's arguments.
  const std::string calls = r.f.tmp.path() + "/kelvo-calls";
  const std::string wrapper = r.f.tmp.path() + "/kelvo-noted";
  ASSERT_TRUE(base::WriteFile(wrapper, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + calls + "'\nexec '" +
                                           std::string(KELVO_BIN) + "' \"$@\"\n"));
  ASSERT_EQ(::chmod(wrapper.c_str(), 0700), 0);
  const std::string kelvoBefore = cli::Kelvo();
  cli::Kelvo() = wrapper;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string mine = newSession(a, r, window);
    ASSERT_FALSE(mine.empty());
    ASSERT_TRUE(ask<bool>([&] { return a.hostOf(mine) == a.local(); }));
    ASSERT_TRUE(devbox.write(json::array({devbox.report})));

    // The machine's session, in a group of its own under the machines section.
    ASSERT_TRUE(waitFor([&] { return shows("far-work") && shows(loc::MachinesTitle()); }))
        << "the machines section or its session did not show; hosts: " << ask<std::string>([&] {
             std::string out;
             for (const auto& h : a.hosts) {
               out += "[" + h->name + " conn " + std::to_string(static_cast<int>(h->conn)) + " status " + h->rep.Status +
                      " err " + h->err + " sessions " + std::to_string(a.sessionsOf(h).size()) + "] ";
             }
             return out;
           }) << "; verbs: " << ::testing::PrintToString(verbs(r.log))
        << "; daemon log: " << base::ReadFile(r.f.tmp.path() + "/state/kelvo/daemon.log").value_or("none");
    EXPECT_TRUE(ask<bool>([&] {
      hostPtr h = a.hostNamed("devbox");
      if (!h || h->conn != connReady) return false;
      for (const group& g : a.hostGroups(h)) {
        for (const auto& s : g.sessions) {
          if (s.Name == "far-work") return true;
        }
      }
      return false;
    }));
    // Its row: the connected dot in the palette's green, and the load.
    ASSERT_TRUE(waitFor([&] { return boundsOf(loc::HostStatusUp()).W > 0 && shows(loc::HostLoadLabel("1.2")); }));
    const palette pal = ask<palette>([&] { return *a.lastPal; });
    EXPECT_TRUE(waitFor([&] { return near(pixelAt(window, boundsOf(loc::HostStatusUp())), linkUp(pal)); }))
        << "the dot of the connected machine is not green: " << [&] {
             const RectF b = boundsOf(loc::HostStatusUp());
             const auto px = pixelAt(window, b);
             return std::to_string(b.X) + "," + std::to_string(b.Y) + " " + std::to_string(b.W) + "x" +
                    std::to_string(b.H) + " rgb " + std::to_string(px[0]) + " " + std::to_string(px[1]) + " " +
                    std::to_string(px[2]);
           }();

    // A machine whose daemon is stopped: its fixes, and "Try again" asking the local daemon.
    json far = {{"host", "far"}, {"addr", "far.lan"}, {"status", "no_daemon"}, {"reason", "the daemon is stopped"}};
    ASSERT_TRUE(devbox.write(json::array({devbox.report, far})));
    ASSERT_TRUE(waitFor([&] {
      return boundsOf(loc::HostStartDaemon()).W > 0 && boundsOf(loc::CommonTryAgain()).W > 0;
    })) << "no start or retry button for the stopped machine";
    const size_t retried = verbLines(r.log, "retry-host").size();
    const RectF again = boundsOf(loc::CommonTryAgain());
    ASSERT_TRUE(clickAt(window, again.X + again.W / 2, again.Y + again.H / 2));
    EXPECT_TRUE(waitFor([&] {
      auto lines = verbLines(r.log, "retry-host");
      return lines.size() > retried && lines.back().dump().find("\"far\"") != std::string::npos;
    })) << "no retry-host for far in the verb log";
    // "Start the daemon" runs kelvo's host test for far, the name before its option, and once
    // that succeeds asks the local daemon to retry the link.
    const size_t retriedBefore = verbLines(r.log, "retry-host").size();
    const RectF start = boundsOf(loc::HostStartDaemon());
    ASSERT_TRUE(clickAt(window, start.X + start.W / 2, start.Y + start.H / 2));
    EXPECT_TRUE(waitFor([&] {
      return base::ReadFile(calls).value_or("").find("hosts test far --start\n") != std::string::npos;
    })) << "kelvo ran: " << base::ReadFile(calls).value_or("nothing");
    EXPECT_TRUE(waitFor([&] { return verbLines(r.log, "retry-host").size() > retriedBefore; }))
        << "no retry-host after the daemon started";

    // A pane busy with yes tops the usage panel: a second pane runs it, the first stays idle.
    ASSERT_TRUE(press(window, "super+d"));
    std::vector<std::string> ps;
    ASSERT_TRUE(waitFor([&] { return (ps = panesShown(a)).size() == 2 && terminalsShown() == 2; }));
    const std::string busy = ask<std::string>([&] { return a.focusOf(*a.sessionByID(mine)); });
    ASSERT_TRUE(waitFor([&] {
      auto t = termOf(a, busy);
      return t && prompts(t->Text());
    }));
    ASSERT_TRUE(typeLine(window, "yes > /dev/null"));
    const RectF show = boundsOf(loc::UsageShow());
    ASSERT_GT(show.W, 0);
    ASSERT_TRUE(clickAt(window, show.X + show.W / 2, show.Y + show.H / 2));
    std::string order;
    EXPECT_TRUE(waitFor([&] {
      // The panel's pane rows by their names, top to bottom.
      const auto names = ask<std::map<std::string, std::string>>([&] {
        std::map<std::string, std::string> out;
        if (const proto::Session* s = a.sessionByID(mine)) {
          for (const auto& p : s->Panes) out[usagePaneName(p)] = p.ID;
        }
        return out;
      });
      if (names.size() != 2) return false;
      std::vector<std::pair<float, std::string>> rows;
      for (const auto& [name, id] : names) {
        const RectF b = boundsShowing(name);
        if (b.W > 0) rows.emplace_back(b.Y, id);
      }
      std::sort(rows.begin(), rows.end());
      order.clear();
      for (const auto& [name, id] : names) {
        const RectF b = boundsShowing(name);
        order += name + " at " + std::to_string(b.Y) + " w " + std::to_string(b.W) + "; ";
      }
      order += "panel at " + std::to_string(boundsOf(loc::UsageTitle()).Y);
      return rows.size() == 2 && rows.front().second == busy;
    })) << "the busy pane does not top the usage panel: " << order;

    // Super held shows the digit hints of the rows.
    const std::string hint = actions::Label("CmdOrCtrl+1");
    EXPECT_FALSE(shows(hint));
    ASSERT_TRUE(run({"xdotool", "keydown", "super"}).ok);
    EXPECT_TRUE(waitFor([&] { return shows(hint); })) << "no digit hint while Super is held";
    ASSERT_TRUE(run({"xdotool", "keyup", "super"}).ok);
    EXPECT_TRUE(waitFor([&] { return !shows(hint); }));
  });
  cli::Kelvo() = kelvoBefore;
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
