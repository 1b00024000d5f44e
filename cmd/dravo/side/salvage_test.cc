// A backup of unsaved edits that no longer reads as a whole: kept aside with its bytes, and
// what it still holds comes back.

#include <gtest/gtest.h>

#include <unistd.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/stored.h"
#include "cmd/dravo/side/sidetest_test.h"

namespace dravo::app {
namespace {

// A backup cut short, as a crash or a full disk leaves it, goes aside whole; its views and
// the texts before the break come back, and the text it breaks off in as far as it goes. A
// backup kept elsewhere behind a link is copied aside and the link stays, also once nothing
// is left to keep.
APP_TEST(Backup, ACutBackupIsKeptAsideAndWhatItHoldsComesBack) {
  testing::sideScene f;
  const std::string path = backupPath();
  viewerBackup kept;
  kept.unsaved.push_back({"files", "", "p1", "/w/a.txt", std::string(64, 'a'), "one\n", {}, {}});
  kept.unsaved.push_back({"files", "", "p1", "/w/b.txt", std::string(64, 'b'), "two words", {}, {}});
  kept.views["s1"] = {"files", "p1", "/w/a.txt", "a.txt", {}, {}};
  (void)writeBackup(path, kept);
  const std::string whole = base::ReadFile(path).value_or("");
  ASSERT_TRUE(whole.ends_with(R"("text":"two words"}]})")) << whole;
  const std::string cut = whole.substr(0, whole.size() - 5);
  ASSERT_TRUE(base::WriteFile(path, cut, 0600));
  base::TakeSetAside();

  auto b = std::make_shared<App>(appDeps{});
  b->init();
  EXPECT_EQ(base::ReadFile(path + ".unreadable").value_or(""), cut);
  auto said = base::TakeSetAside();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].path, path);
  ASSERT_TRUE(b->side.backup.salvaged);
  EXPECT_EQ(b->side.backup.salvaged->files, (std::vector<std::string>{"/w/a.txt", "/w/b.txt"}));
  EXPECT_TRUE(b->side.backup.salvaged->cut);
  ASSERT_EQ(b->side.backup.unsaved.size(), 2u);
  const auto& first = b->side.backup.unsaved.begin()->second;
  EXPECT_EQ(first.path, "/w/a.txt");
  EXPECT_EQ(first.text, "one\n");
  EXPECT_EQ(first.hash, std::string(64, 'a'));
  EXPECT_EQ(std::next(b->side.backup.unsaved.begin())->second.text, "two word");
  ASSERT_TRUE(b->side.views.contains("s1"));
  ASSERT_NE(b->side.views["s1"].file, nullptr);
  EXPECT_EQ(b->side.views["s1"].file->path, "/w/a.txt");
  // The next write keeps what came back, in a new file.
  b->backupQuit();
  auto again = readBackup(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->unsaved.size(), 2u);
  EXPECT_EQ(base::ReadFile(path + ".unreadable").value_or(""), cut);

  // Behind a link.
  const std::string elsewhere = f.root + "/backup.json";
  ASSERT_TRUE(base::WriteFile(elsewhere, "not json"));
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
  auto c = std::make_shared<App>(appDeps{});
  c->init();
  EXPECT_EQ(base::ReadFile(path + ".unreadable-2").value_or(""), "not json");
  EXPECT_FALSE(c->side.backup.salvaged) << "nothing came back";
  c->side.views.clear();
  c->backupQuit();
  auto link = base::Lstat(path);
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->IsSymlink());
  EXPECT_EQ(base::ReadFile(elsewhere).value_or(""), "{}");
  base::TakeSetAside();
}

}  // namespace
}  // namespace dravo::app
