// The settings kept in kelvo's configuration, applying settings and following the settings
// file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/kelvoset.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/config/loader.h"

namespace dravo::app::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// kelvo's configuration in a folder of the test's own.
struct kelvoHome {
  kelvoHome() : env({"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
    env.Set("XDG_CONFIG_HOME", tmp.path());
    env.Set("XDG_CONFIG_DIRS", tmp.path() + "/none");
    fs::create_directories(tmp.path() + "/kelvo");
  }
  std::string path() const { return tmp.path() + "/kelvo/config.toml"; }
  void write(const std::string& text) const { ASSERT_TRUE(base::WriteFile(path(), text)); }
  kelvo::config::UserConfig load() const {
    auto c = kelvo::config::LoadUserConfig();
    EXPECT_TRUE(c.has_value()) << c.error().Message();
    return c ? *c : kelvo::config::UserConfig{};
  }

  base::testutil::TempDir tmp{"dravo-kelvo"};
  base::testutil::ScopedEnv env;
};

TEST(KelvoSettings, TheFourFieldsAreRead) {
  kelvoHome k;
  struct row {
    std::string toml;
    bool keep;
    std::string resume, shell;
    bool approvals;
  };
  for (const row& r : {
           row{"", true, "ask", "", false},
           row{"[daemon]\npersist_scrollback = false\nresume_agents = \"auto\"\n[appearance]\n"
               "preferred_shell = \"/bin/zsh\"\n[agents.approvals]\nenabled = [\"codex\"]\n",
               false, "auto", "/bin/zsh", true},
           row{"[daemon]\npersist_scrollback = true\nresume_agents = \"off\"\n", true, "off", "", false},
           row{"[daemon]\nresume_agents = \"Auto\"\n", true, "ask", "", false},
           row{"[agents.approvals]\nenabled = []\n", true, "ask", "", false},
       }) {
    k.write(r.toml);
    settings::Settings s;
    s.KeepHistory = !r.keep;
    s.ResumeAgents = "unset";
    s.Shell = "unset";
    s.Approvals = !r.approvals;
    loadKelvoSettings(s);
    EXPECT_EQ(s.KeepHistory, r.keep) << r.toml;
    EXPECT_EQ(s.ResumeAgents, r.resume) << r.toml;
    EXPECT_EQ(s.Shell, r.shell) << r.toml;
    EXPECT_EQ(s.Approvals, r.approvals) << r.toml;
  }
  // Without a file the fields read as unset, and reading makes none.
  fs::remove(k.path());
  settings::Settings none;
  none.KeepHistory = false;
  none.ResumeAgents = "off";
  none.Approvals = true;
  loadKelvoSettings(none);
  EXPECT_TRUE(none.KeepHistory);
  EXPECT_EQ(none.ResumeAgents, "ask");
  EXPECT_FALSE(none.Approvals);
  EXPECT_FALSE(base::FileExists(k.path()));

  // A configuration that cannot be loaded leaves the fields as they are.
  k.write("[daemon\n");
  settings::Settings s;
  s.Shell = "mine";
  loadKelvoSettings(s);
  EXPECT_EQ(s.Shell, "mine");
}

TEST(KelvoSettings, OnlyChangedFieldsAreWritten) {
  kelvoHome k;
  k.write("[daemon]\nresume_agents = \"off\"\n[agents.approvals]\nenabled = [\"codex\", \"claude-code\"]\n");
  settings::Settings old;  // shows "ask" and no approvals, unlike the file
  old.Approvals = true;

  settings::Settings now = old;
  now.Shell = "/bin/fish";
  ASSERT_TRUE(saveKelvoSettings(old, now));
  auto c = k.load();
  EXPECT_EQ(c.Appearance.PreferredShell, "/bin/fish");
  EXPECT_EQ(c.Daemon.ResumeAgents, "off") << "an unchanged field keeps the file's value";
  EXPECT_FALSE(c.Daemon.PersistScrollback.has_value());
  EXPECT_EQ(c.Agents.Approvals.Enabled, (std::vector<std::string>{"codex", "claude-code"}));

  old = now;
  now.KeepHistory = false;
  ASSERT_TRUE(saveKelvoSettings(old, now));
  EXPECT_EQ(k.load().Daemon.PersistScrollback, std::optional<bool>(false));
  old = now;
  now.KeepHistory = true;
  ASSERT_TRUE(saveKelvoSettings(old, now));
  EXPECT_EQ(k.load().Daemon.PersistScrollback, std::optional<bool>(true)) << "written explicitly";

  // Approvals on keep the list; off empty it whole.
  old = now;
  old.Approvals = false;
  now.Approvals = true;
  ASSERT_TRUE(saveKelvoSettings(old, now));
  EXPECT_EQ(k.load().Agents.Approvals.Enabled, (std::vector<std::string>{"codex", "claude-code"}));
  old = now;
  now.Approvals = false;
  ASSERT_TRUE(saveKelvoSettings(old, now));
  EXPECT_TRUE(k.load().Agents.Approvals.Enabled.empty());
  old = now;
  now.Approvals = true;
  now.ResumeAgents = "auto";
  ASSERT_TRUE(saveKelvoSettings(old, now));
  c = k.load();
  EXPECT_EQ(c.Agents.Approvals.Enabled, std::vector<std::string>{"claude-code"});
  EXPECT_EQ(c.Daemon.ResumeAgents, "auto");
}

TEST(KelvoSettings, UnchangedFieldsTouchNoFile) {
  kelvoHome k;
  // A configuration that cannot even be read: only a save that tries fails.
  fs::create_directories(k.path());
  settings::Settings old, now;
  now.FontSize = 20;
  now.Env = {"A=1"};
  EXPECT_TRUE(saveKelvoSettings(old, now));
  now.Shell = "/bin/zsh";
  EXPECT_FALSE(saveKelvoSettings(old, now));
}

APP_TEST(KelvoSettings, AFailedWriteIsToasted) {
  scene s;
  // A configuration that cannot be read or written.
  const std::string kelvoFile = s.tmp.path() + "/cfg/kelvo/config.toml";
  fs::remove(kelvoFile);
  fs::create_directories(kelvoFile);
  settings::Settings n = s.a->set.Clone();
  n.Shell = "/bin/zsh";
  s.a->applySettings(n);
  s.sched.Advance(App::settleSave);
  EXPECT_TRUE(base::FileExists(settings::ConfigPath())) << "the app's own file is written once settled";
  ASSERT_TRUE(s.until([&] { return !s.a->pendingToast.empty(); }));
  const std::string prefix = dravo::locales::ToastSaveSettingsFailed("");
  EXPECT_TRUE(s.a->pendingToast.last().starts_with(prefix)) << s.a->pendingToast.last();
  EXPECT_GT(s.a->pendingToast.last().size(), prefix.size()) << "with the error's text";
  // kelvo acts on its file, so the switch shows what kelvo has; the settings window says why.
  EXPECT_EQ(s.a->applied.Shell, "");
  EXPECT_EQ(s.a->set.Shell, "");
  EXPECT_FALSE(s.a->unsaved.kelvo.empty());
}

APP_TEST(KelvoSettings, OutsideEditsReachBothCopies) {
  scene s;
  fs::create_directories(s.tmp.path() + "/cfg/kelvo");
  const std::string path = s.tmp.path() + "/cfg/kelvo/config.toml";
  ASSERT_TRUE(base::WriteFile(path, "[daemon]\nresume_agents = \"off\"\n"));
  followKelvoConfig(*s.a);
  ASSERT_TRUE(s.a->cfgWatch);
  // The watch is in place once the watcher is made, so an edit made now is seen.
  ASSERT_TRUE(base::WriteFile(path, "[appearance]\npreferred_shell = \"/bin/sh0\"\n"));
  ASSERT_TRUE(s.until([&] { return s.a->set.Shell == "/bin/sh0" && s.a->applied.Shell == "/bin/sh0"; }));
  EXPECT_EQ(s.a->set.ResumeAgents, "ask");
}

// --- Reloading the settings file -----------------------------------------------------------

void writeSettings(const std::string& text) { ASSERT_TRUE(base::WriteFile(settings::ConfigPath(), text)); }

// A colour chosen for a machine is kept in the settings file at once; a machine without an
// entry there keeps its derived colour, and nothing is written.
APP_TEST(HostColor, AChosenColourIsSavedAtOnce) {
  scene s;
  App& a = *s.a;
  settings::Settings cur = a.set.Clone();
  cur.Hosts = {{.Name = "DevBox", .Addr = "me@devbox", .Color = ""}};
  a.apply(cur, true);
  auto box = std::make_shared<host>();
  box->name = "devbox";
  auto other = std::make_shared<host>();
  other->name = "mini";

  a.setHostColor(box, "pink");
  EXPECT_EQ(box->cfg.Color, "pink");
  EXPECT_EQ(a.applied.Hosts.at(0).Color, "pink");
  s.sched.Advance(App::settleSave);
  EXPECT_EQ(settings::Load().Hosts.at(0).Color, "pink") << "in the file";

  a.setHostColor(box, "");
  a.flushSettings();
  EXPECT_EQ(settings::Load().Hosts.at(0).Color, "") << "back to the derived colour, kept at quit";

  a.setHostColor(other, "teal");
  EXPECT_EQ(other->cfg.Color, "");
  EXPECT_EQ(a.set.Hosts.size(), 1u);
}

// A slider dragged over many frames writes the file once, when it stops; quitting writes a
// value that has not settled; a reload meanwhile never takes back a change not yet written.
APP_TEST(SaveSettings, OnceTheValueSettles) {
  scene s;
  App& a = *s.a;
  const std::string file = settings::ConfigPath();
  auto size = [&](float v) {
    settings::Settings n = a.set.Clone();
    n.FontSize = v;
    a.applySettings(std::move(n));
  };
  auto inFile = [&] { return settings::Load().FontSize; };
  struct step {
    const char* what;
    std::function<void()> act;
    int writes;     // files written after it
    float written;  // the size in the file, 0 when there is no file
  };
  const step steps[] = {
      {"a drag over 30 frames",
       [&] {
         for (int i = 0; i < 30; i++) {
           size(12 + static_cast<float>(i) / 2);
           s.sched.Advance(16ms);
         }
       },
       0, 0},
      {"still settling", [&] { s.sched.Advance(App::settleSave - 20ms); }, 0, 0},
      {"settled", [&] { s.sched.Advance(20ms); }, 1, 26.5f},
      {"nothing more to write", [&] { s.sched.Advance(10 * App::settleSave); }, 1, 26.5f},
      {"a change and at once quit", [&] {
         size(18);
         a.flushSettings();
       },
       2, 18},
      {"the flushed value is not written again", [&] { s.sched.Advance(App::settleSave); }, 2, 18},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.what);
    st.act();
    EXPECT_EQ(a.saver->writes, st.writes);
    if (st.written == 0) {
      EXPECT_FALSE(base::FileExists(file));
    } else {
      EXPECT_EQ(inFile(), st.written);
    }
  }

  // The file changes while a change of ours waits: ours stays and is what gets written.
  size(22);
  writeSettings("font-size = 9\n");
  const int redraws = a.ss().redraws;
  a.reloadConfig();
  ASSERT_TRUE(s.until([&] { return a.ss().redraws > redraws; }));
  EXPECT_EQ(a.applied.FontSize, 22);
  s.sched.Advance(App::settleSave);
  EXPECT_EQ(inFile(), 22);
}

// A save that fails keeps the change in force and says so until a save succeeds; a reload of
// the file as it was keeps the change, and an outside change of the file replaces it.
APP_TEST(SaveSettings, AFailedSaveKeepsTheChangeAndSaysSo) {
  scene s;
  App& a = *s.a;
  const std::string file = settings::ConfigPath();
  writeSettings("font-size = 14\n");
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
  auto change = [&](auto&& edit) {
    settings::Settings n = a.set.Clone();
    edit(n);
    a.applySettings(std::move(n));
    s.sched.Advance(App::settleSave);
  };
  auto reload = [&] {
    const int before = a.ss().redraws;
    a.reloadConfig();
    return s.until([&] { return a.ss().redraws > before; });
  };
  change([](settings::Settings& n) { n.FocusFollowsMouse = true; });
  ASSERT_TRUE(s.until([&] { return !a.unsaved.app.empty(); }));
  EXPECT_EQ(a.unsaved.app, file + " is read-only");
  EXPECT_EQ(a.pendingToast.last(), dravo::locales::ToastSaveSettingsFailed(file + " is read-only")) << "the window is closed";
  EXPECT_EQ(base::ReadFile(file).value_or(""), "font-size = 14\n");
  EXPECT_TRUE(a.applied.FocusFollowsMouse);
  ASSERT_TRUE(reload());
  EXPECT_TRUE(a.applied.FocusFollowsMouse) << "the file as it was takes nothing back";
  EXPECT_FALSE(a.unsaved.app.empty());

  // Made writable again, the next change saves them all and the notice goes.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  change([](settings::Settings& n) { n.FontSize = 15; });
  ASSERT_TRUE(s.until([&] { return a.unsaved.app.empty(); }));
  EXPECT_TRUE(settings::Load().FocusFollowsMouse);
  EXPECT_EQ(settings::Load().FontSize, 15);

  // Refused again, then the person edits the file: theirs is what holds.
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
  change([](settings::Settings& n) { n.FontSize = 16; });
  ASSERT_TRUE(s.until([&] { return !a.unsaved.app.empty(); }));
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  writeSettings("font-size = 20\n");
  ASSERT_TRUE(reload());
  EXPECT_EQ(a.applied.FontSize, 20);
  EXPECT_FALSE(a.applied.FocusFollowsMouse);
  EXPECT_TRUE(a.unsaved.app.empty());
}

APP_TEST(Reload, TheFileAppliesButNotTheMirroredFields) {
  scene s;
  s.a->applied.Shell = s.a->set.Shell = "/bin/zsh";
  writeSettings("font-size = 20\n");
  const int redraws = s.a->ss().redraws;
  s.a->reloadConfig();
  ASSERT_TRUE(s.until([&] { return s.a->applied.FontSize == 20; }));
  EXPECT_EQ(s.a->set.FontSize, 20);
  EXPECT_EQ(s.a->applied.Shell, "/bin/zsh") << "kept from kelvo's configuration";
  EXPECT_TRUE(s.a->pendingToast.empty());
  EXPECT_EQ(s.a->ss().redraws, redraws + 2) << "applied, and the settings window asked to draw";

  // The same file again applies nothing.
  s.a->reloadConfig();
  ASSERT_TRUE(s.until([&] { return s.a->ss().redraws == redraws + 3; }));
  EXPECT_TRUE(s.a->pendingToast.empty());
}

APP_TEST(Reload, ProblemsAreToastedOncePerChange) {
  scene s;
  auto reload = [&] {
    const int before = s.a->ss().redraws;
    s.a->reloadConfig();
    return s.until([&] { return s.a->ss().redraws > before; });
  };
  writeSettings("font-size = 20\nno-such-key = 1\n");
  ASSERT_TRUE(reload());
  ASSERT_EQ(s.a->problems.size(), 1u);
  EXPECT_EQ(s.a->pendingToast.last(), dravo::locales::ToastConfigProblems(1));
  EXPECT_EQ(s.a->applied.FontSize, 20) << "applied as far as it loaded";

  s.a->pendingToast.clear();
  writeSettings("font-size = 21\nno-such-key = 1\n");
  ASSERT_TRUE(reload());
  EXPECT_EQ(s.a->applied.FontSize, 21);
  EXPECT_TRUE(s.a->pendingToast.empty()) << "the same problems again";

  writeSettings("font-size = 21\nno-such-key = 1\nnor-this = 2\n");
  ASSERT_TRUE(reload());
  EXPECT_EQ(s.a->pendingToast.last(), dravo::locales::ToastConfigProblems(2));

  s.a->pendingToast.clear();
  writeSettings("font-size = 21\n");
  ASSERT_TRUE(reload());
  EXPECT_TRUE(s.a->problems.empty());
  EXPECT_TRUE(s.a->pendingToast.empty()) << "fixing them shows nothing";
}

APP_TEST(Reload, TheWatchFollowsTheFileAndItsLinkedFolder) {
  scene s;
  const std::string dots = s.tmp.path() + "/dots", other = s.tmp.path() + "/other";
  fs::create_directories(dots);
  fs::create_directories(other);
  ASSERT_TRUE(base::WriteFile(dots + "/config", "font-size = 14\n"));
  ASSERT_TRUE(base::WriteFile(other + "/config", "font-size = 15\n"));
  const std::string link = settings::ConfigPath();
  fs::create_directories(fs::path(link).parent_path());
  fs::create_symlink(dots + "/config", link);

  const int before = settingsWatches();
  std::jthread watch([&](std::stop_token stop) { s.a->watchConfig(stop); });
  ASSERT_TRUE(base::testutil::Eventually([&] { return settingsWatches() >= before + 2; }, 60s))
      << "the folder and the linked folder";
  ASSERT_TRUE(base::WriteFile(dots + "/config", "font-size = 16\n"));
  ASSERT_TRUE(s.until([&] { return s.a->applied.FontSize == 16; })) << "an edit of the target reloads";

  // The link points elsewhere: the second watch moves there.
  const int moved = settingsWatches();
  fs::remove(link);
  fs::create_symlink(other + "/config", link);
  ASSERT_TRUE(s.until([&] { return s.a->applied.FontSize == 15; }));
  ASSERT_TRUE(base::testutil::Eventually([&] { return settingsWatches() >= moved + 2; }, 60s));
  ASSERT_TRUE(base::WriteFile(other + "/config", "font-size = 18\n"));
  ASSERT_TRUE(s.until([&] { return s.a->applied.FontSize == 18; }));
  watch.request_stop();
}

}  // namespace
}  // namespace dravo::app::testing
