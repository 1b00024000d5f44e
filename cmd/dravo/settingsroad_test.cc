// The settings window on an X server of the test's own, with the stand-in daemon: Super+,
// opens it; typing "font" into its search shows the terminal page with its live preview; a
// new font size restyles the preview and the panes in place and lands in the settings file;
// a new cursor shape attaches the shown panes again; a dark theme picked goes to kelvo.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "base/file.h"
#include "cmd/dravo/desk_test.h"
#include "cmd/dravo/kelvotheme.h"
#include "cmd/dravo/settings.h"
#include "internal/theme/registry.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/app.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/mainloop.h"
#include "vexa/window.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
namespace sk = standin::kelvo::testing;

// A value the UI thread reads.
template <class T>
T onUI(const std::function<T()>& fn) {
  return vexa::onMainValue<T>(fn);
}

int countOf(const std::vector<std::string>& v, const std::string& want) {
  return static_cast<int>(std::count(v.begin(), v.end(), want));
}

TEST(Desktop, TheSettingsRoad) { vexa::gtkb::testing::runOnDisplay("SettingsRoad", true); }
TEST(DesktopScenario, DISABLED_SettingsRoad) {
  ASSERT_TRUE(vexa::gtkb::OpenDisplay());
  // The terminals' emulation library, where the build keeps it.
  base::testutil::ScopedEnv vt({"VEXA_GHOSTTY_VT"});
  vt.Set("VEXA_GHOSTTY_VT", GHOSTTY_VT_LIB);
  appRun r;
  const int rc = r.runWith([&](App& a) {
    auto quit = [] { vexa::postMain([] { vexa::App().Quit(); }); };
    EXPECT_TRUE(waitFor([&] { return onUI<bool>([&] { return a.local()->cl != nullptr; }); }));
    sk::Client cl(r.f.socket());
    EXPECT_TRUE(cl.Hello().contains("result"));
    EXPECT_TRUE(cl.Call("new-session", {{"name", "road"}, {"window", false}}).contains("result"));
    const std::string main = r.sized(a);
    // The session's pane is shown and attached.
    EXPECT_TRUE(waitFor([&] { return countOf(verbs(r.log), "stream-pane") >= 1; }))
        << ::testing::PrintToString(verbs(r.log));

    EXPECT_TRUE(run({"xdotool", "windowactivate", "--sync", main}).ok);
    EXPECT_TRUE(run({"xdotool", "key", "super+comma"}).ok);
    EXPECT_TRUE(waitFor([&] { return onUI<bool>([&] { return a.setWin != nullptr; }); }));
    std::string win;
    EXPECT_TRUE(waitFor([&] {
      auto found = run({"xdotool", "search", "--onlyvisible", "--name", "^Settings$"});
      win = found.out.substr(0, found.out.find('\n'));
      return !win.empty();
    }));
    if (win.empty()) return quit();
    EXPECT_TRUE(run({"xdotool", "windowactivate", "--sync", win}).ok);
    EXPECT_TRUE(run({"xdotool", "key", "super+f"}).ok);
    EXPECT_TRUE(waitFor([&] { return onUI<bool>([&] { return a.setWin && a.setWin->IsFocused(); }); }));
    EXPECT_TRUE(run({"xdotool", "type", "--delay", "50", "font"}).ok);
    EXPECT_TRUE(waitFor([&] {
      return onUI<bool>([&] { return a.ss().query == "font" && a.ss().page == "terminal" && a.ss().preview; });
    })) << onUI<std::string>([&] { return a.ss().query + " " + a.ss().page; });

    // A new size: the preview and the panes take it in place; the file has it.
    const int streams = countOf(verbs(r.log), "stream-pane");
    vexa::postMain([&a] {
      a.set.FontSize = 17;
      a.redrawSettings();
    });
    EXPECT_TRUE(waitFor([&] {
      return onUI<bool>([&] { return a.ss().previewFont.Size == 17 && a.applied.FontSize == 17; });
    }));
    EXPECT_TRUE(waitFor([&] {
      return base::ReadFile(settings::ConfigPath()).value_or("").find("font-size = 17") != std::string::npos;
    })) << base::ReadFile(settings::ConfigPath()).value_or("");
    EXPECT_EQ(countOf(verbs(r.log), "stream-pane"), streams) << "restyled, not attached again";

    // A new cursor shape makes the terminals again: the shown pane attaches anew.
    vexa::postMain([&a] {
      a.set.Cursor = "bar";
      a.redrawSettings();
    });
    EXPECT_TRUE(waitFor([&] { return countOf(verbs(r.log), "stream-pane") > streams; }))
        << ::testing::PrintToString(verbs(r.log));

    // A dark theme picked in the dark row: the app follows kelvo, which has it now.
    std::string dark;
    kelvo::theme::EnsureRegistry();
    for (const auto& id : kelvo::theme::AvailableThemes()) {
      auto [isDark, known] = kelvo::theme::ThemeIsDark(id);
      if (known && isDark) {
        dark = id;
        break;
      }
    }
    ASSERT_FALSE(dark.empty());
    vexa::postMain([&a, dark] {
      a.set.DarkTheme = "kelvo";
      shareTheme(a, dark, true);
      a.redrawSettings();
    });
    const std::string cfg = r.f.tmp.path() + "/cfg/kelvo/config.toml";
    EXPECT_TRUE(waitFor([&] {
      const auto v = verbs(r.log);
      return countOf(v, "set-option") > 0 || base::ReadFile(cfg).value_or("").find(dark) != std::string::npos;
    })) << ::testing::PrintToString(verbs(r.log));
    EXPECT_TRUE(waitFor([&] { return onUI<bool>([&] { return kelvoThemeID(true) == dark; }); }));

    // Escape with an empty search closes it, the main window stays.
    vexa::postMain([&a] {
      a.ss().query.clear();
      a.closeSettings();
    });
    EXPECT_TRUE(waitFor([&] { return onUI<bool>([&] { return a.setWin == nullptr; }); }));
    quit();
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
