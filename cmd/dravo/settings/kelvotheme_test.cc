// Following kelvo's theme: the daemon's reports against the file's values, the light slot,
// "none" and Omarchy; theme settings and the theme key; re-theming only on a change; the
// configuration watcher; sharing a theme through the stand-in daemon or the file; and the
// one writer of kelvo's configuration.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "cmd/dravo/testing/paths_test.h"
#include "base/file.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/kelvoconf.h"
#include "cmd/dravo/settings/kelvotheme.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/config/loader.h"
#include "internal/config/options.h"
#include "internal/dravo/client/client.h"
#include "internal/theme/omarchy.h"
#include "internal/theme/registry.h"
#include "standin/kelvo/testdaemon_test.h"
#include "tincta/palette.h"

namespace dravo::app {
namespace {

namespace sk = standin::kelvo::testing;
using namespace std::chrono_literals;

// Registered themes, dark and light, that kelvo's option checks accept.
std::vector<std::string> themes(bool dark, size_t n) {
  kelvo::theme::EnsureRegistry();
  std::vector<std::string> out;
  for (const auto& id : kelvo::theme::AvailableThemes()) {
    auto [isDark, known] = kelvo::theme::ThemeIsDark(id);
    if (!known || isDark != dark || !roles::FromTheme(id)) continue;
    kelvo::config::UserConfig probe;
    if (!kelvo::config::SetOptionValue(probe, "appearance.theme", id)) continue;
    out.push_back(id);
    if (out.size() == n) break;
  }
  EXPECT_EQ(out.size(), n) << "registered themes with dark " << dark;
  out.resize(n);
  return out;
}

// Runs posted work until ok holds, for as long as a loaded machine may need.
bool pumpUntil(vexa::headless::Backend& hb, const std::function<bool()>& ok) {
  return base::testutil::Eventually(
      [&] {
        hb.Settle();
        return ok();
      },
      60s);
}

// Sets what kelvo's file names and what its daemon told.
void source(std::array<std::string, 2> file, std::array<std::optional<std::string>, 2> told = {}) {
  std::lock_guard lock(kelvoSrc.mu);
  kelvoSrc.file = std::move(file);
  kelvoSrc.told = std::move(told);
}

// A scene whose kelvo configuration is only the one in its own folders. A re-theme ends by
// redrawing the settings window, which counts its redraws.
struct themeScene : testing::scene {
  themeScene() { env.Set("XDG_CONFIG_DIRS", tmp.path() + "/etc"); }
};

// kelvo's configuration file of the scene, written whole through a rename.
std::string configPath() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/kelvo/config.toml"; }
void writeConfig(const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(configPath()).parent_path());
  ASSERT_TRUE(base::WriteFile(configPath() + ".new", text));
  std::filesystem::rename(configPath() + ".new", configPath());
}

APP_TEST(KelvoTheme, ReportsFileValuesAndTheLightSlot) {
  themeScene s;
  using told = std::array<std::optional<std::string>, 2>;
  struct row {
    const char* name;
    std::array<std::string, 2> file;
    told reported;
    std::string dark, light;
  } rows[] = {
      {"a main theme only serves both", {"dusk", ""}, {}, "dusk", "dusk"},
      {"a light theme serves light windows", {"dusk", "dawn"}, {}, "dusk", "dawn"},
      {"a light report changes light windows only", {"dusk", "dawn"}, told{std::nullopt, "noon"}, "dusk", "noon"},
      {"a main report wins over the file", {"dusk", ""}, told{"night", std::nullopt}, "night", "night"},
      {"an empty report still wins", {"dusk", "dawn"}, told{"", ""}, "", ""},
      {"none is the built-in look", {"none", ""}, {}, "", ""},
      {"none for light windows only", {"dusk", "none"}, {}, "dusk", ""},
      {"no theme and no Omarchy", {"", ""}, {}, "", ""},
      {"omarchy as it is", {"omarchy", ""}, {}, "omarchy", "omarchy"},
  };
  for (const auto& r : rows) {
    source(r.file, r.reported);
    EXPECT_EQ(kelvoThemeID(true), r.dark) << r.name;
    EXPECT_EQ(kelvoThemeID(false), r.light) << r.name;
  }

  // Settings: "kelvo", empty or unknown follow kelvo; "none", "omarchy" and themes are taken.
  const std::string dark = themes(true, 1)[0];
  source({"dusk", ""});
  for (const char* follows : {"kelvo", "", "no-such-theme"}) EXPECT_EQ(themeID(follows, true), "dusk") << follows;
  for (const std::string& taken : {std::string("none"), std::string("omarchy"), dark}) {
    EXPECT_EQ(themeID(taken, false), taken);
  }
}

APP_TEST(KelvoTheme, TheKeyCarriesTheOmarchyGenerationOnlyWhenUsed) {
  themeScene s;
  const std::string dark = themes(true, 1)[0], light = themes(false, 1)[0];
  s.a->set.LightTheme = light;
  s.a->set.DarkTheme = dark;
  const std::string plain = light + std::string(1, '\0') + dark;
  EXPECT_EQ(themeKey(*s.a), plain);
  ++omarchyGen;
  EXPECT_EQ(themeKey(*s.a), plain) << "no side uses omarchy";
  s.a->set.DarkTheme = "omarchy";
  const std::string with = themeKey(*s.a);
  EXPECT_EQ(with, light + std::string(1, '\0') + "omarchy" + std::string(1, '\0') + std::to_string(omarchyGen.load()));
  ++omarchyGen;
  EXPECT_NE(themeKey(*s.a), with);
}

// An Omarchy palette read from a file: its first line is the background.
class fileSource final : public tincta::Source {
 public:
  explicit fileSource(std::string dir) : dir_(std::move(dir)) {}
  base::Result<tincta::Palette> Load() const override {
    auto text = base::ReadFile(dir_ + "/bg");
    if (!text) return base::Err(tincta::ErrNotFound());
    tincta::Palette p;
    p.ID = "omarchy";
    p.Name = "Omarchy";
    p.Background = tincta::ParseHex(text->substr(0, 7));
    p.Foreground = tincta::ParseHex("#e0def4");
    p.Cursor = tincta::ParseHex("#eb6f92");
    for (auto& c : p.ANSI) c = tincta::ParseHex("#9ccfd8");
    return p;
  }
  std::string Name() const override { return "test"; }
  bool Relevant(const std::string&) const override { return true; }
  std::vector<std::string> WatchPaths() const override { return {dir_}; }

 private:
  std::string dir_;
};

APP_TEST(KelvoTheme, AnOmarchyChangeRebuildsTheLooks) {
  themeScene s;
  const std::string dir = s.tmp.path() + "/omarchy";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(base::WriteFile(dir + "/bg", "#191724\n"));
  kelvo::theme::SetOmarchySource([dir] { return std::make_shared<fileSource>(dir); });
  // The registry takes the applied Omarchy palette as it is built.
  (void)kelvo::theme::SetOmarchyPalette(*kelvo::theme::loadOmarchy());
  ASSERT_TRUE(roles::FromTheme("omarchy").has_value());
  source({"", ""});
  EXPECT_EQ(kelvoThemeID(true), "omarchy") << "an empty main theme with Omarchy installed";

  looksPtr before = currentLooksOf(*s.a);
  ASSERT_NE(before->dark, ownLook(true));
  const uint64_t gen = omarchyGen.load();
  followKelvoTheme(*s.a);
  ASSERT_TRUE(base::WriteFile(dir + "/bg.new", "#faf4ed\n"));
  std::filesystem::rename(dir + "/bg.new", dir + "/bg");
  ASSERT_TRUE(pumpUntil(hb, [&] { return s.a->ss().redraws == 1; }));
  EXPECT_EQ(omarchyGen.load(), gen + 1);
  looksPtr after = loadedLooks();
  EXPECT_NE(after, before);
  EXPECT_FALSE(after->dark->pal.dark) << "the new palette is a light one";
}

APP_TEST(KelvoTheme, OptionEventsRethemeOnlyOnAChange) {
  themeScene s;
  const auto dark = themes(true, 2);
  const auto light = themes(false, 1);
  source({dark[0], ""});
  looksPtr first = currentLooksOf(*s.a);
  EXPECT_EQ(first->light->pal, first->dark->pal) << "the main theme serves light windows too";
  EXPECT_TRUE(first->light->pal.dark);

  kelvoOptionSet(*s.a, "appearance.theme_light", light[0]);
  EXPECT_EQ(s.a->ss().redraws, 1);
  looksPtr second = loadedLooks();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->dark->pal, first->dark->pal) << "dark windows kept their theme";
  EXPECT_FALSE(second->light->pal.dark);

  // The same report again, and a report the settings do not follow: nothing to re-theme.
  kelvoOptionSet(*s.a, "appearance.theme_light", light[0]);
  s.a->set.DarkTheme = dark[0];
  EXPECT_EQ(currentLooksOf(*s.a), second) << "the same ids, the same key";
  kelvoOptionSet(*s.a, "appearance.theme", dark[1]);
  EXPECT_EQ(s.a->ss().redraws, 1);
  EXPECT_EQ(loadedLooks(), second);
  // An unknown key counts as the main theme.
  s.a->set.DarkTheme = "kelvo";
  kelvoOptionSet(*s.a, "appearance.other", dark[0]);
  EXPECT_EQ(kelvoThemeID(true), dark[0]);
}

APP_TEST(KelvoTheme, TheWatcherTakesFileChangesOverReports) {
  themeScene s;
  const auto dark = themes(true, 2);
  const auto light = themes(false, 2);
  writeConfig("[appearance]\ntheme = \"" + dark[0] + "\"\n");
  fillKelvoFile();
  EXPECT_EQ(kelvoThemeID(false), dark[0]);
  followKelvoTheme(*s.a);
  ASSERT_TRUE(pumpUntil(hb, [] { return kelvoFileWatched(); }));

  kelvoOptionSet(*s.a, "appearance.theme_light", light[0]);
  kelvoOptionSet(*s.a, "appearance.theme", dark[1]);
  const int rethemes = s.a->ss().redraws;
  // The file's light theme changes: it replaces the light report; the main report stays.
  const uint64_t changes = kelvoFileChanges();
  writeConfig("[appearance]\ntheme = \"" + dark[0] + "\"\ntheme_light = \"" + light[1] + "\"\n");
  ASSERT_TRUE(pumpUntil(hb, [&] { return kelvoThemeID(false) == light[1]; }));
  EXPECT_EQ(kelvoFileChanges(), changes + 1);
  EXPECT_EQ(kelvoThemeID(true), dark[1]) << "the main slot's file value did not change";
  ASSERT_TRUE(pumpUntil(hb, [&] { return s.a->ss().redraws == rethemes + 1; }));
  EXPECT_FALSE(loadedLooks()->light->pal.dark);
}

// The stand-in daemon on a socket of the test's own, as the app's local host.
struct standin {
  explicit standin(std::map<std::string, std::string> more = {})
      : env({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER"}) {
    auto e = sk::BaseEnv(tmp.path());
    for (auto& [k, v] : more) e[k] = v;
    env.Set("XDG_RUNTIME_DIR", e["XDG_RUNTIME_DIR"]);
    env.Unset("KELVO_SOCKET");
    env.Unset("KELVO_SERVER");
    daemon = std::make_unique<sk::DaemonProcess>(e, e["XDG_RUNTIME_DIR"] + "/kelvo/kelvo.sock");
    started = daemon->Start();
  }
  std::shared_ptr<client::Client> dial() {
    auto c = client::Connect(true);
    EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().Message());
    return c ? *c : nullptr;
  }

  base::testutil::TempDir tmp{"dravo-theme-daemon"};
  base::testutil::ScopedEnv env;
  std::unique_ptr<sk::DaemonProcess> daemon;
  bool started = false;
};

APP_TEST(KelvoTheme, ASharedThemeReachesTheDaemonOrTheFile) {
  themeScene s;
  const auto dark = themes(true, 1);
  const auto light = themes(false, 1);
  writeConfig("[appearance]\ntheme = \"" + dark[0] + "\"\n");
  {
    // The daemon applies it: the file stays as it was.
    standin d;
    ASSERT_TRUE(d.started);
    auto cl = d.dial();
    ASSERT_NE(cl, nullptr);
    s.a->local()->cl = cl;
    const std::string was = base::ReadFile(configPath()).value_or("");
    shareTheme(*s.a, light[0], false);
    sk::Client probe(d.daemon->socket());
    ASSERT_TRUE(probe.Hello().contains("result"));
    ASSERT_TRUE(pumpUntil(hb, [&] {
      auto r = probe.Call("get-option", {{"key", "appearance.theme_light"}});
      return r.contains("result") && r["result"].value("value", nlohmann::json()) == light[0];
    }));
    hb.Settle();
    EXPECT_EQ(base::ReadFile(configPath()).value_or(""), was);
    EXPECT_EQ(readKelvoFile()[1], "") << "the daemon applied the light theme";
    (void)cl->Close();
  }
  {
    // The daemon does not know the verb: the option is written into the file.
    standin d(std::map<std::string, std::string>{{"KELVO_STANDIN_REFUSE_VERBS", "set-option"}});
    ASSERT_TRUE(d.started);
    auto cl = d.dial();
    ASSERT_NE(cl, nullptr);
    s.a->local()->cl = cl;
    shareTheme(*s.a, light[0], false);
    ASSERT_TRUE(pumpUntil(hb, [&] { return readKelvoFile()[1] == light[0]; }));
    EXPECT_EQ(readKelvoFile()[0], dark[0]);
    EXPECT_TRUE(s.a->pendingToast.empty()) << s.a->pendingToast.last();
    (void)cl->Close();
  }
}

APP_TEST(KelvoTheme, AFailedSaveBecomesAToast) {
  themeScene s;
  kelvo::config::UserConfig probe;
  auto refused = kelvo::config::SetOptionValue(probe, "appearance.theme", "no-such-theme");
  ASSERT_FALSE(refused);
  shareTheme(*s.a, "no-such-theme", true);
  ASSERT_TRUE(pumpUntil(hb, [&] { return !s.a->pendingToast.empty(); }));
  EXPECT_EQ(s.a->pendingToast.last(), locales::ToastThemeNotSaved(refused.error().Message()));
}

// Once the app has ended, no task reads or writes kelvo's configuration any more: a change
// still queued fails, and the file keeps what it had.
APP_TEST(KelvoConf, NothingRunsOnceTheGateCloses) {
  themeScene s;
  const std::string dark = themes(true, 1)[0];
  writeConfig("[appearance]\ntheme = \"" + dark + "\"\n");
  EXPECT_EQ(readKelvoFile()[0], dark);
  closeKelvoConfig();
  EXPECT_EQ(readKelvoFile()[0], "") << "read as no file";
  bool ran = false;
  EXPECT_FALSE(withKelvoConfig([&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_FALSE(editKelvoConfigNow([](kelvo::config::UserConfig& cfg) {
    return kelvo::config::SetOptionValue(cfg, "appearance.theme", "none");
  }));
  auto text = base::ReadFile(configPath());
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find(dark), std::string::npos);
}

TEST(KelvoConf, CloseChangesOfDifferentKeysBothSurvive) {
  base::testutil::TempDir tmp("dravo-kelvoconf");
  base::testutil::ScopedEnv env({"HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"});
  env.Set("HOME", tmp.path() + "/home");
  env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
  env.Set("XDG_CONFIG_DIRS", tmp.path() + "/etc");
  const std::string dark = themes(true, 1)[0], light = themes(false, 1)[0];
  // Queued back to back from two tasks; each is a whole load, set and save.
  std::atomic<int> done{0};
  std::vector<std::string> errors;
  std::mutex mu;
  auto count = [&](base::Status st) {
    if (!st) {
      std::lock_guard lock(mu);
      errors.push_back(st.error().Message());
    }
    ++done;
  };
  auto set = [](std::string key, std::string value) {
    return [key, value](kelvo::config::UserConfig& cfg) { return kelvo::config::SetOptionValue(cfg, key, value); };
  };
  std::thread a([&] { editKelvoConfig(set("appearance.theme", dark), count); });
  std::thread b([&] { editKelvoConfig(set("appearance.theme_light", light), count); });
  a.join();
  b.join();
  ASSERT_TRUE(base::testutil::Eventually([&] { return done == 2; }, 60s));
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
  auto cfg = kelvo::config::LoadUserConfig();
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  EXPECT_EQ(cfg->Appearance.Theme, dark);
  EXPECT_EQ(cfg->Appearance.ThemeLight, light);

  // In order: the later change of one key wins; a refused change saves nothing.
  editKelvoConfig(set("appearance.theme", light));
  EXPECT_FALSE(editKelvoConfigNow(set("appearance.theme", "no-such-theme")));
  EXPECT_TRUE(editKelvoConfigNow(set("appearance.theme_light", dark)));
  cfg = kelvo::config::LoadUserConfig();
  ASSERT_TRUE(cfg.has_value());
  EXPECT_EQ(cfg->Appearance.Theme, light);
  EXPECT_EQ(cfg->Appearance.ThemeLight, dark);
}

}  // namespace
}  // namespace dravo::app
