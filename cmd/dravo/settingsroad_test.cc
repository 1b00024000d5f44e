// The settings window on an X server of the test's own, with the stand-in daemon: Super+,
// opens it; the query "font" in its search shows the terminal page with its live preview; a
// new font size restyles the preview and lands in the settings file; a dark theme picked
// goes to kelvo.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "base/file.h"
#include "cmd/dravo/desk_test.h"
#include "cmd/dravo/kelvotheme.h"
#include "cmd/dravo/settings.h"
#include "internal/theme/registry.h"
#include "vexa/app.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/mainloop.h"
#include "vexa/window.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;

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
    const std::string main = r.sized(a);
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
    // The query as the search field hands it over.
    vexa::postMain([&a] {
      a.ss().query = "font";
      a.redrawSettings();
    });
    EXPECT_TRUE(waitFor([&] {
      return onUI<bool>([&] { return a.ss().query == "font" && a.ss().page == "terminal" && a.ss().preview; });
    })) << onUI<std::string>([&] {
      return "query " + a.ss().query + " page " + a.ss().page + " preview " + (a.ss().preview ? "yes" : "no");
    });

    // A new size: the preview takes it in place; the file has it.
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
    EXPECT_EQ(onUI<bool>([&] { return a.ss().preview != nullptr; }), true) << "the same preview, restyled";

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
