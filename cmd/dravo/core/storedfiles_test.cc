// Every file the app keeps for itself, read when it holds what its reader cannot use: the file
// goes aside with its bytes, the fact waits to be said in the window, and the next write of
// that file leaves the kept copy alone. kelvo's configuration, which kelvo reads too, stays
// in its place, said, and is not written over.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/filepath.h"
#include "base/stored.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/settings/kelvoset.h"
#include "internal/dravo/client/archive.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/settings/settings.h"
#include "vexa/window_state.h"

namespace dravo::app {
namespace {

struct storedRow {
  std::string name;
  std::function<std::string()> path;
  std::string bytes;
  std::function<void()> read;
  std::function<void()> write;
  bool moves = true;  // false: the file stays where it is
};

std::vector<storedRow> storedRows() {
  auto data = [](const std::string& name) { return base::filepath::Join({proto::Dir(), name}); };
  return {
      {"app.json", [=] { return data("app.json"); }, R"({"sidebarWidth": 300, "selected": )",
       [] { newApp(); }, [] { newApp()->savePrefs(); }},
      {"unsaved.json", [=] { return data("unsaved.json"); }, std::string("\x89PNG garbage\x00\xff", 15),
       [] { newApp(); },
       [] {
         viewerBackup b;
         b.views["s1"].kind = "changes";
         (void)writeBackup(backupPath(), b);
       }},
      {"archived.json", [=] { return data("archived.json"); }, "[1,2]", [] { client::archivedSet(); },
       [] { client::setArchived("claude", "7", true); }},
      {"layouts.json", [=] { return data("layouts.json"); }, "not json", [] { client::newStateKeeper(nullptr); },
       [] {
         auto l = std::make_shared<proto::Layout>();
         l->Pane = "a";
         client::newStateKeeper(nullptr)->setLayout("s1", l);
       }},
      {"window-state.json", [] { return vexa::stateFile::path().value_or(""); }, "{{",
       [] { (void)vexa::stateFile().LoadWindowStates(); },
       [] { (void)vexa::stateFile().SaveWindowStates({{"main", {1, 2, 300, 200}}}); }},
      {"the settings file", [] { return settings::ConfigPath(); }, std::string(5 << 20, '#'),
       [] { settings::Load(); }, [] { (void)settings::Save(settings::Default()); }},
      // The old file is never written, and stays for the next start to migrate.
      {"the legacy settings", [=] { return data("settings.json"); }, "{\"fontSize\": [", [] { settings::Load(); },
       [] { (void)settings::Save(settings::Default()); }, false},
      {"kelvo's config", [] { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/kelvo/config.toml"; },
       "[daemon\npersist_scrollback = ", [] { newApp(); },
       [] {
         settings::Settings before, after;
         after.KeepHistory = !before.KeepHistory;
         EXPECT_FALSE(saveKelvoSettings(before, after)) << "a file it cannot read is not written";
       },
       false},
  };
}

TEST(StoredFiles, GarbageIsKeptAsideSaidAndNotReplacedSilently) {
  for (const storedRow& r : storedRows()) {
    SCOPED_TRACE(r.name);
    base::testutil::TempDir tmp("dravo-stored");
    base::testutil::ScopedEnv env({"HOME", "DRAVO_HOME", "DRAVO_CONFIG", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"});
    env.Set("HOME", tmp.path() + "/home");
    env.Set("DRAVO_HOME", tmp.path() + "/data");
    env.Set("DRAVO_CONFIG", tmp.path() + "/config");
    env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
    env.Set("XDG_CONFIG_DIRS", tmp.path() + "/etc");
    const std::string path = r.path();
    ASSERT_FALSE(path.empty());
    std::filesystem::create_directories(base::filepath::Dir(path));
    ASSERT_TRUE(base::WriteFile(path, r.bytes));
    base::TakeSetAside();

    r.read();
    std::vector<base::SetAside> said = base::TakeSetAside();
    auto it = std::find_if(said.begin(), said.end(), [&](const base::SetAside& s) { return s.path == path; });
    ASSERT_NE(it, said.end()) << "the file is said";
    EXPECT_FALSE(it->why.empty());
    const std::string kept = path + ".unreadable";
    if (r.moves) {
      EXPECT_EQ(it->kept, kept);
      EXPECT_EQ(base::ReadFile(kept).value_or(""), r.bytes) << "kept with its bytes";
    } else {
      EXPECT_EQ(it->kept, "");
      EXPECT_FALSE(base::FileExists(kept));
    }

    r.write();
    if (r.moves) {
      EXPECT_EQ(base::ReadFile(kept).value_or(""), r.bytes) << "the write leaves the kept copy";
      EXPECT_NE(base::ReadFile(path).value_or(""), r.bytes);
    } else {
      EXPECT_EQ(base::ReadFile(path).value_or(""), r.bytes) << "left as it is";
    }
    // Read again, nothing more is said: the copy kept aside is not read.
    r.read();
    EXPECT_TRUE(base::TakeSetAside().empty());
  }
}

}  // namespace
}  // namespace dravo::app
