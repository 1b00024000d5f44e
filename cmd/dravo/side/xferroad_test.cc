// A copy to another machine on an X server of the test's own: a second stand-in daemon plays
// "devbox". A file of this computer's home is copied there through the local daemon, which
// copies it slowly enough to be watched; the left sidebar's transfers section shows the row
// with its percentage climbing, then its end with the toast, the file lands in devbox's home,
// and "Clear finished" clicked by the pointer empties the section.

#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/othermachine_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// The percentage a node of the window shows, as the section's row draws it; -1 for none.
int percentShown() {
  auto* v = automated.load();
  if (v == nullptr) return -1;
  return vexa::onMainValue<int>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      for (const std::string* t : {&n.Label, &n.Value}) {
        if (t->size() < 2 || t->size() > 4 || t->back() != '%') continue;
        if (t->find_first_not_of("0123456789", 0) != t->size() - 1) continue;
        return std::stoi(t->substr(0, t->size() - 1));
      }
    }
    return -1;
  });
}

TEST(XferRoad, ACopyToAnotherMachineShowsItsProgressAndEnds) { vexa::gtkb::testing::runOnDisplay("XferRoad", true); }
TEST(DesktopScenario, DISABLED_XferRoad) {
  roadRun r;
  otherMachine devbox(r.f.tmp.path() + "/hosts.json");
  ASSERT_TRUE(devbox.ok);
  base::testutil::ScopedEnv env({"KELVO_STANDIN_HOSTS", "KELVO_STANDIN_TRANSFER_PACE_MS"});
  env.Set("KELVO_STANDIN_HOSTS", devbox.file);
  // 16 chunks of 64 KiB at 150 ms each: a copy of about 2.4 s.
  env.Set("KELVO_STANDIN_TRANSFER_PACE_MS", "150");
  const std::string body(size_t{1} << 20, 'k');
  ASSERT_TRUE(base::WriteFile(r.f.tmp.path() + "/home/report.bin", body));
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    ASSERT_TRUE(devbox.write(nlohmann::json::array({devbox.report})));
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        hostPtr h = a.hostNamed("devbox");
        return h && h->conn == connReady && h->rep.Status == "up";
      });
    })) << "devbox is not connected";
    EXPECT_EQ(boundsOf(loc::TransfersTitle()).W, 0) << "no transfers, no section";

    // What choosing "Copy to devbox" in the file's menu queues.
    ask<bool>([&] {
      a.copyTo(a.local(), r.f.tmp.path() + "/home/report.bin", a.hostNamed("devbox"));
      return true;
    });
    EXPECT_TRUE(waitFor([] { return shows(loc::HostCopyStarted("report.bin", "devbox")); })) << "the start's toast";

    // The section: its title and count, the row with its destination, a percentage that climbs.
    ASSERT_TRUE(waitFor([] { return boundsOf(loc::TransfersTitle()).W > 0 && boundsOf("→ devbox").W > 0; }))
        << "the transfers section; verbs: " << ::testing::PrintToString(verbs(r.log));
    int first = -1;
    ASSERT_TRUE(waitFor([&] { return (first = percentShown()) >= 0 && first < 100; })) << "a percentage while it runs";
    EXPECT_TRUE(waitFor([&] {
      const int now = percentShown();
      return now > first || boundsOf("✓").W > 0;
    })) << "the percentage did not move from " << first;

    // The end: the tick, its toast, and the file in devbox's home.
    ASSERT_TRUE(waitFor([] { return boundsOf("✓").W > 0; })) << "the row never ended";
    EXPECT_TRUE(waitFor([] { return shows(loc::TransferDone("report.bin", "devbox")); })) << "the end's toast";
    EXPECT_EQ(base::ReadFile(devbox.home() + "/report.bin").value_or(""), body);
    EXPECT_GE(r.verbCount("transfer-start"), 1);
    EXPECT_GE(r.verbCount("transfer-list"), 2);
    EXPECT_EQ(percentShown(), -1);

    // "Clear finished", clicked: the daemon drops the ended row, and the section goes.
    vexa::platform::RectF clear;
    ASSERT_TRUE(waitFor([&] { return (clear = boundsOf(loc::TransferClear())).W > 0; })) << "no clear button";
    ASSERT_TRUE(clickAt(window, clear.X + clear.W / 2, clear.Y + clear.H / 2));
    EXPECT_TRUE(waitFor([&] { return r.verbCount("transfer-clear") == 1; }));
    EXPECT_TRUE(waitFor([] { return boundsOf(loc::TransfersTitle()).W == 0; })) << "the section stayed";
    EXPECT_EQ(ask<size_t>([&] { return a.xfer.rows.size(); }), 0u);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
