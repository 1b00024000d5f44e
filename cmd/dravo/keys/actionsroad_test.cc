// Keys and menu items of a shell pane on an X server of the test's own, with openbox and the
// stand-in daemon, each pressed as a person presses it and checked where the daemon or the
// screen shows it: the layout menu's pane heights typed with Shift, the screenshot, the
// clears by Super+K and by the terminal's menu, the tapes and the debug card.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/l10n/l10n.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// The screenshots saved in the folder; a save's temporary is not one yet.
std::vector<std::string> shotsIn(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!base::IsSaveTemp(it->path().filename().string())) out.push_back(it->path());
  }
  return out;
}

TEST(KeysRoad, EachKeyAndItemDoesWhatItsNameSays) { vexa::gtkb::testing::runOnDisplay("KeysRoadActions", true); }
TEST(DesktopScenario, DISABLED_KeysRoadActions) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::string pane = panesShown(a).at(0);
    const std::string shots = std::string(std::getenv("HOME")) + "/Pictures/kelvo";
    // A line of output the clears must take away.
    auto marked = [&](const std::string& word) {
      EXPECT_TRUE(typeLine(window, "echo " + word + "-$((6*7))"));
      EXPECT_TRUE(waitFor([&] { return rowStarting(a, pane, word + "-42") == word + "-42"; })) << screenOf(a, pane);
    };
    // The screen once cleared: the mark gone, the prompt kept, and the pixels as the screen.
    auto cleared = [&](const std::string& word) {
      EXPECT_TRUE(waitFor([&] { return rowStarting(a, pane, word + "-42").empty(); })) << screenOf(a, pane);
      auto t = termOf(a, pane);
      EXPECT_TRUE(t && prompts(t->Text())) << screenOf(a, pane);
      std::string why;
      EXPECT_TRUE(waitFor([&] { return pixelsShowScreen(a, window, pane, why); })) << why;
    };

    struct row {
      std::string what;
      std::function<void()> before;
      std::vector<std::string> keys;
      std::function<void()> check;
    };
    const std::vector<row> rows = {
        {"Ctrl+B L then Shift+5 sets the pane's height to half", nullptr, {"ctrl+b", "L", "shift+5"},
         [&] {
           EXPECT_TRUE(waitFor([&] {
             auto sent = verbArgs(r.log, "run-command");
             return !sent.empty() && sent.back().value("command", "") == "resize_height_50";
           })) << base::ReadFile(r.log).value_or("");
         }},
        {"Ctrl+B L then Shift+9 sets it to nine tenths", nullptr, {"ctrl+b", "L", "shift+9"},
         [&] {
           EXPECT_TRUE(waitFor([&] {
             auto sent = verbArgs(r.log, "run-command");
             return !sent.empty() && sent.back().value("command", "") == "resize_height_90";
           }));
         }},
        {"Ctrl+B C saves the pane's screen and says where", nullptr, {"ctrl+b", "C"},
         [&] {
           EXPECT_TRUE(waitFor([&] { return !verbArgs(r.log, "screenshot").empty(); }));
           const auto asked = verbArgs(r.log, "screenshot");
           ASSERT_FALSE(asked.empty());
           EXPECT_EQ(asked.back().value("window", ""), pane);
           EXPECT_TRUE(waitFor([&] { return shotsIn(shots).size() == 1; }));
           const auto saved = shotsIn(shots);
           ASSERT_EQ(saved.size(), 1u);
           EXPECT_TRUE(prompts(base::ReadFile(saved[0]).value_or(""))) << base::ReadFile(saved[0]).value_or("");
           EXPECT_TRUE(waitFor([&] { return shows(loc::KeysScreenshotSaved(saved[0])); }));
         }},
        {"Super+K clears the history and the screen", [&] { marked("key"); }, {"super+k"},
         [&] {
           EXPECT_TRUE(waitFor([&] {
             auto sent = verbArgs(r.log, "clear-history");
             return sent.size() == 1 && sent.back().value("screen", false);
           }));
           cleared("key");
         }},
        {"the terminal menu's Clear does so too",
         [&] {
           marked("menu");
           const RectF t = terminalOf(a, pane);
           ASSERT_TRUE(xdo(window, {"mousemove", "--window", window, std::to_string(static_cast<int>(t.X + t.W / 2)),
                                    std::to_string(static_cast<int>(t.Y + t.H / 2)), "click", "3"}));
           ASSERT_TRUE(waitFor([&] { return menuShows(vexa::l10n::Catalog()->Format("en", "clearTerminal")); }));
         },
         {"Up", "Return"},
         [&] {
           EXPECT_TRUE(waitFor([&] { return verbArgs(r.log, "clear-history").size() == 2; }));
           cleared("menu");
         }},
        {"Ctrl+B T lists the tapes", [&] { EXPECT_FALSE(shows(loc::KeysNoTapes(tapeDir()))); }, {"ctrl+b", "T"},
         [&] { EXPECT_TRUE(waitFor([&] { return shows(loc::KeysNoTapes(tapeDir())); })); }},
        {"Ctrl+B D shows the debug card", [&] { EXPECT_FALSE(shows(loc::DebugFps())); }, {"ctrl+b", "D"},
         [&] { EXPECT_TRUE(waitFor([&] { return shows(loc::DebugFps()); })); }},
    };
    for (const row& rw : rows) {
      SCOPED_TRACE(rw.what);
      if (rw.before) rw.before();
      for (const std::string& k : rw.keys) ASSERT_TRUE(press(window, k)) << k;
      rw.check();
    }
    // No toast told the person to restart the daemon.
    EXPECT_FALSE(shows("kelvo restart-server"));
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
