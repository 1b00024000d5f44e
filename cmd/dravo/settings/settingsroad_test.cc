// The settings window on an X server of the test's own, with the stand-in daemon and a session
// whose pane shows a live shell: Super+, opens it; "font" typed into its search shows the
// terminal page with its live preview; a new font size restyles the preview and the pane in
// place and lands in the settings file; a new cursor shape attaches the shown pane again; a
// dark theme picked recolours the chrome and the terminals and goes to kelvo; searched for,
// the startup switch writes and removes the autostart entry that opens the app at login;
// Escape empties the search, then closes the window, and the pane's grid has re-fitted the
// larger cells, on the daemon's side too.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/settings/kelvotheme.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/theme/registry.h"
#include "vexa/app.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/launch.h"
#include "vexa/mainloop.h"
#include "vexa/plugins/terminal/session_test.h"
#include "vexa/window.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using road::ask;
namespace loc = dravo::locales;
namespace vt = vexa::terminal;

int countOf(const std::vector<std::string>& v, const std::string& want) {
  return static_cast<int>(std::count(v.begin(), v.end(), want));
}

// The automation view of the window attached after the main one: the settings window.
std::atomic<vexa::surface::Automated*> second{nullptr};

// Whether the settings window's keyboard is in the node labelled label.
bool settingsFocusedOn(const std::string& label) { return desk::focusedOn(label, second.load()); }

// The node of the settings window that has the keyboard; 0 for none.
uint64_t focusID() {
  auto* v = second.load();
  if (v == nullptr) return 0;
  return vexa::onMainValue<uint64_t>([&] { return v->AutomationTree().first.Focus; });
}

// What the settings window's automation tree says of the keyboard, for a failure's message.
std::string focusReport() {
  auto* v = second.load();
  if (v == nullptr) return "no settings window view";
  return vexa::onMainValue<std::string>([&] {
    const auto tree = v->AutomationTree().first;
    std::string out = "focus " + std::to_string(tree.Focus) + ";";
    for (const auto& n : tree.Nodes) {
      if (n.ID == tree.Focus || n.Role == 11 || n.Label.find("earch") != std::string::npos) {
        out += " [" + std::to_string(n.ID) + " role " + std::to_string(n.Role) + " " + n.Label + "]";
      }
    }
    return out;
  });
}

// The settings window's nodes whose label holds the text, for a failure's message.
std::string nodesReport(const std::string& text) {
  auto* v = second.load();
  if (v == nullptr) return "no settings window view";
  return vexa::onMainValue<std::string>([&] {
    std::string out;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label.find(text) == std::string::npos) continue;
      out += " [role " + std::to_string(n.Role) + " " + n.Label + " at " + std::to_string(int(n.Bounds.X)) + "," +
             std::to_string(int(n.Bounds.Y)) + " " + std::to_string(int(n.Bounds.W)) + "x" +
             std::to_string(int(n.Bounds.H)) + "]";
    }
    return out;
  });
}

TEST(Desktop, TheSettingsRoad) { vexa::gtkb::testing::runOnDisplay("SettingsRoad", true); }
TEST(DesktopScenario, DISABLED_SettingsRoad) {
  ASSERT_TRUE(vexa::gtkb::OpenDisplay());
  // The terminals' emulation library, where the build keeps it.
  base::testutil::ScopedEnv env({"VEXA_GHOSTTY_VT"});
  env.Set("VEXA_GHOSTTY_VT", GHOSTTY_VT_LIB);
  road::roadRun r;
  vexa::surface::Automate = [](vexa::surface::Conn&, vexa::surface::Automated& v) {
    if (automated.load() == nullptr) automated = &v;
    else second = &v;
  };
  const int rc = r.go([&](App& a) {
    const std::string main = r.sized(a);
    const std::string session = road::newSession(a, r, main);
    ASSERT_FALSE(session.empty());
    const std::string pane = road::panesShown(a).at(0);
    const std::shared_ptr<vt::Terminal> first = road::termOf(a, pane);
    ASSERT_NE(first, nullptr);
    const int streams = r.verbCount("stream-pane");
    ASSERT_GT(streams, 0);

    ASSERT_TRUE(road::press(main, "super+comma"));
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.setWin != nullptr; }); }));
    std::string win;
    ASSERT_TRUE(waitFor([&] {
      auto found = run({"xdotool", "search", "--onlyvisible", "--name", "^Settings$"});
      win = found.out.substr(0, found.out.find('\n'));
      return !win.empty();
    }));

    // Super+F puts the keyboard in the search field; the typed query finds the font rows.
    ASSERT_TRUE(road::press(win, "super+f"));
    EXPECT_TRUE(waitFor([&] { return settingsFocusedOn(loc::SettingsSearchLabel()); }))
        << focusReport() << " window focused " << ask<bool>([&] { return a.settingsFocused(); }) << " active "
        << run({"xdotool", "getactivewindow"}).out << " settings " << win << " main " << main;
    ASSERT_TRUE(run({"xdotool", "type", "--delay", "40", "font"}).ok);
    EXPECT_TRUE(waitFor([&] {
      return ask<bool>([&] { return a.ss().query == "font" && a.ss().page == "terminal" && a.ss().preview; });
    })) << ask<std::string>([&] {
      return "query " + a.ss().query + " page " + a.ss().page + " preview " + (a.ss().preview ? "yes" : "no");
    });

    // A new size: the preview and the pane take it in place, with no new stream; the file has it.
    const std::pair<int, int> sizeBefore = first->Size();
    const int colsBefore = sizeBefore.first, rowsBefore = sizeBefore.second;
    vexa::postMain([&a] {
      a.set.FontSize = 17;
      a.redrawSettings();
    });
    EXPECT_TRUE(waitFor([&] {
      return ask<bool>([&] { return a.ss().previewFont.Size == 17 && a.applied.FontSize == 17; });
    }));
    EXPECT_TRUE(waitFor([&] { return vt::access::font(*first).Size == 17; })) << vt::access::font(*first).Size;
    EXPECT_TRUE(waitFor([&] {
      return base::ReadFile(settings::ConfigPath()).value_or("").find("font-size = 17") != std::string::npos;
    })) << base::ReadFile(settings::ConfigPath()).value_or("");
    EXPECT_EQ(ask<bool>([&] { return a.ss().preview != nullptr; }), true) << "the same preview, restyled";
    EXPECT_EQ(road::termOf(a, pane), first) << "the same terminal";
    EXPECT_EQ(r.verbCount("stream-pane"), streams) << "no new stream for a new size";

    // A new cursor shape is taken only by a new terminal: the shown pane is attached again.
    vexa::postMain([&a] {
      a.set.Cursor = "bar";
      a.redrawSettings();
    });
    EXPECT_TRUE(waitFor([&] {
      auto t = road::termOf(a, pane);
      return t && t != first && r.verbCount("stream-pane") > streams;
    })) << r.verbCount("stream-pane") << " streams";
    EXPECT_TRUE(waitFor([&] {
      auto t = road::termOf(a, pane);
      return t && road::prompts(t->Text());
    })) << "the pane shows its shell again";

    // A dark theme picked in the dark row, with the app dark: kelvo has it, and the chrome and
    // the pane's terminal take its colours.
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
    vexa::postMain([&a] {
      a.set.Appearance = "dark";
      a.redrawSettings();
    });
    const palette ownDark = ownLook(true)->pal;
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
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return kelvoThemeID(true) == dark; }); }));
    EXPECT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        looksPtr lk = currentLooksOf(a);
        auto t = a.termFor(pane);
        return lk && lk->dark && !(lk->dark->pal == ownDark) && t && vt::access::current(*t) == lk->dark->term;
      });
    })) << "the chrome and the pane in the theme's colours";

    // Searched for, the startup row comes into view; its switch writes the autostart entry
    // that starts the app at login, and removes it again.
    vexa::postMain([&a] {
      a.ss().query = "login";
      a.redrawSettings();
    });
    // The keyboard walks to the switch, as a person without a pointer would: Tab from the
    // search until the switch has the focus.
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.ss().page == "general"; }); }));
    const std::string loginLabel = loc::SetOpenAtLogin();
    for (int i = 0; i < 80 && !settingsFocusedOn(loginLabel); i++) {
      const uint64_t was = focusID();
      ASSERT_TRUE(road::press(win, "Tab"));
      ASSERT_TRUE(waitFor([&] { return focusID() != was; })) << focusReport();
    }
    ASSERT_TRUE(settingsFocusedOn(loginLabel)) << focusReport() << nodesReport("login");
    const std::string autostart = r.f.tmp.path() + "/cfg/autostart";
    // Entries only: the temporary file the entry is written through may be there a moment.
    auto entries = [&] {
      std::vector<std::string> out;
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(autostart, ec)) {
        if (e.path().extension() == ".desktop") out.push_back(e.path().string());
      }
      return out;
    };
    ASSERT_TRUE(entries().empty());
    ASSERT_TRUE(road::press(win, "space"));
    EXPECT_TRUE(waitFor([&] { return entries().size() == 1; }))
        << "no entry in " << autostart << "; " << focusReport();
    if (entries().size() == 1) {
      const std::string entry = base::ReadFile(entries()[0]).value_or("");
      EXPECT_NE(entry.find("Exec="), std::string::npos) << entry;
      EXPECT_NE(entry.find(vexa::kLoginFlag), std::string::npos) << entry;
      EXPECT_NE(entry.find("X-GNOME-Autostart-enabled=true"), std::string::npos) << entry;
    }
    EXPECT_TRUE(ask<bool>([&] { return a.ss().loginOpen; }));
    EXPECT_TRUE(vexa::OpenAtLogin());
    ASSERT_TRUE(road::press(win, "space"));
    EXPECT_TRUE(waitFor([&] { return entries().empty(); })) << "the entry stays";
    EXPECT_FALSE(ask<bool>([&] { return a.ss().loginOpen; }));
    EXPECT_FALSE(vexa::OpenAtLogin());

    // Escape in the search empties it, a second one closes the window; the main window stays.
    ASSERT_TRUE(road::press(win, "Escape"));
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.ss().query.empty(); }); }));
    ASSERT_TRUE(road::press(win, "Escape"));
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return a.setWin == nullptr; }); }));
    second = nullptr;

    // The larger cells asked the daemon for a smaller grid at once; a pane whose window lacks
    // the focus yields its size, so the grid re-fits when the main window has it again: the
    // pane's terminal and the shell's have the new size.
    std::pair<int, int> grid;
    std::shared_ptr<vt::Terminal> now;
    EXPECT_TRUE(waitFor([&] {
      now = road::termOf(a, pane);
      grid = now ? now->Size() : std::pair<int, int>{};
      return now && grid.first < colsBefore && grid.second < rowsBefore;
    })) << colsBefore << "x" << rowsBefore << " still " << grid.first << "x" << grid.second;
    ASSERT_NE(now, nullptr);
    now->Send("stty size\r");
    const std::string told = std::to_string(grid.second) + " " + std::to_string(grid.first);
    EXPECT_TRUE(waitFor([&] { return now->Text().find(told) != std::string::npos; }))
        << "the shell's terminal is " << told << ":\n" << now->Text();
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
