// Settings that cannot be saved, on an X server of the test's own with the stand-in daemon:
// with the settings file and kelvo's configuration read-only, a switch turned on in the
// Settings window leaves both files as they were; the window says, under its page, that the
// change is not saved and holds for the run, and the switch stays on, also after the window
// opened again; a kelvo switch turned off goes back on, as kelvo still has it. A settings
// file that is a folder: the whole error shows in the Settings window, not in the main one.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/config/save.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/mainloop.h"
#include "vexa/ui/access.h"

namespace dravo::app {
namespace {

using namespace desk;
using road::ask;
namespace loc = dravo::locales;

// The automation view of the window attached after the main one: the settings window, the
// one opened last.
std::atomic<vexa::surface::Automated*> setView{nullptr};

struct switchSeen {
  bool shown = false;
  bool on = false;
};
// The settings window's switch named label: whether it shows, and whether it is on.
switchSeen switchOf(const std::string& label) {
  auto* v = setView.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<switchSeen>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label == label && (n.States & vexa::ui::accessFocusable) != 0) {
        return switchSeen{true, (n.States & vexa::ui::accessChecked) != 0};
      }
    }
    return switchSeen{};
  });
}

// The node of the settings window that has the keyboard; 0 for none.
uint64_t focusID() {
  auto* v = setView.load();
  if (v == nullptr) return 0;
  return vexa::onMainValue<uint64_t>([&] { return v->AutomationTree().first.Focus; });
}

// What the settings window's nodes say, for a failure's message.
std::string labels() {
  auto* v = setView.load();
  if (v == nullptr) return "no settings window view";
  return vexa::onMainValue<std::string>([&] {
    std::string out;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (!n.Label.empty()) out += "[" + n.Label + "] ";
    }
    return out;
  });
}

// Opens the settings window with its keys from the main window; its X window.
std::string openSettingsWindow(App& a, const std::string& main) {
  setView = nullptr;
  EXPECT_TRUE(road::press(main, "super+comma"));
  EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return a.setWin != nullptr; }) && setView.load() != nullptr; }));
  std::string win;
  EXPECT_TRUE(waitFor([&] {
    auto found = run({"xdotool", "search", "--onlyvisible", "--name", "^Settings$"});
    win = found.out.substr(0, found.out.find('\n'));
    return !win.empty();
  }));
  return win;
}

// Tab until the switch named label has the keyboard, as a person without a pointer does.
bool tabTo(const std::string& win, const std::string& label) {
  auto focused = [&] { return focusedOn(label, setView.load()); };
  for (int i = 0; i < 80 && !focused(); i++) {
    const uint64_t was = focusID();
    if (!road::press(win, "Tab")) return false;
    if (!waitFor([&] { return focusID() != was; })) return false;
  }
  return focused();
}

// Starts the app, hooking the second window's automation view.
void hookViews() {
  vexa::surface::Automate = [](vexa::surface::Conn&, vexa::surface::Automated& v) {
    if (automated.load() == nullptr) automated = &v;
    else setView = &v;
  };
}

TEST(SettingsRoad, ReadOnlyFilesAreNotRewritten) { vexa::gtkb::testing::runOnDisplay("SettingsReadOnly", true); }
TEST(DesktopScenario, DISABLED_SettingsReadOnly) {
  ASSERT_TRUE(vexa::gtkb::OpenDisplay());
  road::roadRun r;
  hookViews();
  const std::string cfg = settings::ConfigPath();
  const std::string kelvoCfg = r.f.tmp.path() + "/cfg/kelvo/config.toml";
  ASSERT_TRUE(base::MkdirAll(r.f.tmp.path() + "/cfg/kelvo", 0700));
  ASSERT_TRUE(base::WriteFile(kelvoCfg, "# mine\n[daemon]\nresume_agents = \"ask\"\n"));
  ASSERT_EQ(::chmod(cfg.c_str(), 0400), 0);
  ASSERT_EQ(::chmod(kelvoCfg.c_str(), 0400), 0);
  const std::string cfgText = base::ReadFile(cfg).value_or(""), kelvoText = base::ReadFile(kelvoCfg).value_or("");
  ASSERT_FALSE(cfgText.empty());

  const int rc = r.go([&](App& a) {
    const std::string main = r.sized(a);
    std::string win = openSettingsWindow(a, main);
    ASSERT_FALSE(win.empty());
    const std::string follow = loc::SetFocusFollowsMouse(), history = loc::SetKeepHistory();
    ASSERT_TRUE(waitFor([&] { return switchOf(follow).shown; })) << labels();
    ASSERT_FALSE(switchOf(follow).on);

    // Turned on: refused, said under the page, and on for the run.
    ASSERT_TRUE(tabTo(win, follow)) << labels();
    ASSERT_TRUE(road::press(win, "space"));
    const std::string notSaved = loc::SettingsNotSaved(cfg + " is read-only");
    EXPECT_TRUE(waitFor([&] { return shows(notSaved, setView.load()); })) << labels();
    EXPECT_TRUE(switchOf(follow).on) << "the change holds for the run";
    EXPECT_FALSE(shows(loc::ToastSaveSettingsFailed(cfg + " is read-only"))) << "not behind, in the main window";

    // kelvo acts on its file: a kelvo switch it refuses shows again what kelvo has.
    ASSERT_TRUE(waitFor([&] { return switchOf(history).shown; })) << labels();
    ASSERT_TRUE(switchOf(history).on);
    ASSERT_TRUE(tabTo(win, history)) << labels();
    ASSERT_TRUE(road::press(win, "space"));
    const std::string kelvoNotSaved = loc::SettingsKelvoNotSaved(kelvo::config::errNoWritableFile().Message());
    EXPECT_TRUE(waitFor([&] { return shows(kelvoNotSaved, setView.load()); })) << labels();
    EXPECT_TRUE(waitFor([&] { return switchOf(history).on; })) << "back on, as kelvo has it";

    EXPECT_EQ(base::ReadFile(cfg).value_or(""), cfgText);
    EXPECT_EQ(base::Stat(cfg)->Perm(), 0400u);
    EXPECT_EQ(base::ReadFile(kelvoCfg).value_or(""), kelvoText);
    EXPECT_EQ(base::Stat(kelvoCfg)->Perm(), 0400u);

    // Closed and opened again: the switches as they are in force, and the notice still there.
    ASSERT_TRUE(road::press(win, "Escape"));
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.setWin == nullptr; }); }));
    win = openSettingsWindow(a, main);
    ASSERT_FALSE(win.empty());
    EXPECT_TRUE(waitFor([&] { return shows(notSaved, setView.load()); })) << labels();
    EXPECT_TRUE(waitFor([&] { return switchOf(follow).shown; })) << labels();
    EXPECT_TRUE(switchOf(follow).on);
    EXPECT_TRUE(switchOf(history).on);
    EXPECT_EQ(base::ReadFile(cfg).value_or(""), cfgText);
  });
  EXPECT_EQ(rc, 0);
}

TEST(SettingsRoad, AFailedSaveSaysSoInTheSettingsWindow) {
  vexa::gtkb::testing::runOnDisplay("SettingsSaveFails", true);
}
TEST(DesktopScenario, DISABLED_SettingsSaveFails) {
  ASSERT_TRUE(vexa::gtkb::OpenDisplay());
  road::roadRun r;
  hookViews();
  // A folder where the settings file should be.
  const std::string cfg = settings::ConfigPath();
  ASSERT_EQ(::unlink(cfg.c_str()), 0);
  ASSERT_EQ(::mkdir(cfg.c_str(), 0755), 0);

  const int rc = r.go([&](App& a) {
    const std::string main = r.sized(a);
    const std::string win = openSettingsWindow(a, main);
    ASSERT_FALSE(win.empty());
    const std::string follow = loc::SetFocusFollowsMouse();
    ASSERT_TRUE(waitFor([&] { return switchOf(follow).shown; })) << labels();
    ASSERT_TRUE(tabTo(win, follow)) << labels();
    ASSERT_TRUE(road::press(win, "space"));
    // The whole error, in one node of the settings window.
    const std::string why = "read " + cfg + ": is a directory";
    EXPECT_TRUE(waitFor([&] { return shows(loc::SettingsNotSaved(why), setView.load()); })) << labels();
    EXPECT_TRUE(switchOf(follow).on) << "in force for the run, as the notice says";
    EXPECT_FALSE(shows(loc::ToastSaveSettingsFailed(why))) << "not behind, in the main window";
    EXPECT_TRUE(base::IsDir(cfg));
    EXPECT_TRUE(std::filesystem::is_empty(cfg));
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
