/*
 * Runs the config writer against real files in a temporary folder and checks the content, the
 * permission bits and what is left in the folder, on success and on failure. The last test covers
 * the record of own writes, which writeConfigBytes and noteSelfWrite both feed. That record
 * belongs to the whole process, so its numbers are compared with a starting value and not with
 * fixed ones.
 */
#include "internal/config/write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace kelvo::config {
namespace {

// Follows links, so for a linked path it gives the mode of the target. If stat fails, the test is
// marked failed and the zeroed struct yields 0.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

class WriteTest : public ::testing::Test {
 protected:
  // The umask belongs to the process and affects the modes of new files and folders. It is fixed
  // at 022 to make them predictable, then restored for later tests.
  void SetUp() override { old_mask_ = ::umask(022); }
  void TearDown() override { ::umask(old_mask_); }
  base::testutil::TempDir dir_{"config-write"};
  mode_t old_mask_ = 0;
};

TEST_F(WriteTest, NewFileAndFolder) {
  std::string path = (dir_ / "a/b/kelvo/config.toml").string();
  ASSERT_TRUE(writeConfigBytes("[startup]\ntiled = true\n", path).has_value());
  EXPECT_EQ(ModeOf(path), 0600u);
  // The mask removes write permission for group and others, which 0750 does not grant, so the
  // result is still 0750.
  EXPECT_EQ(ModeOf((dir_ / "a/b/kelvo").string()), 0750u & ~022u);
  EXPECT_EQ(base::ReadFile(path).value_or(""), "[startup]\ntiled = true\n");
  // No temporary file stays behind.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_ / "a/b/kelvo")) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(WriteTest, ExistingModeKept) {
  std::string path = (dir_ / "config.toml").string();
  ASSERT_TRUE(base::WriteFile(path, "old", 0644).has_value());
  // chmod ignores the umask, so the starting mode is exact whatever the file was created with.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(writeConfigBytes("new", path).has_value());
  EXPECT_EQ(ModeOf(path), 0644u);
  EXPECT_EQ(base::ReadFile(path).value_or(""), "new");
}

TEST_F(WriteTest, SecretInlineTightensMode) {
  std::string path = (dir_ / "config.toml").string();
  ASSERT_TRUE(base::WriteFile(path, "old", 0644).has_value());
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(writeConfigBytes("[notify.webhook]\nurl = \"https://x\"\ntoken = \"s3\"\n", path)
                  .has_value());
  // The old mode 0644 is cut down with 0700, which leaves 0600.
  EXPECT_EQ(ModeOf(path), 0600u);
  // The env and file forms hold no secret themselves.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  // The mode was set back to 0644 first, because the writer starts from the mode of the existing
  // target and would otherwise keep 0600.
  ASSERT_TRUE(writeConfigBytes("[notify.webhook]\nurl = \"https://x\"\ntoken_env = \"T\"\n", path)
                  .has_value());
  EXPECT_EQ(ModeOf(path), 0644u);
}

TEST_F(WriteTest, SymlinkReplacesTarget) {
  std::string real_dir = (dir_ / "dotfiles").string();
  ASSERT_TRUE(base::MkdirAll(real_dir, 0755).has_value());
  std::string real = real_dir + "/kelvo.toml";
  ASSERT_TRUE(base::WriteFile(real, "old", 0640).has_value());
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  std::string link = (dir_ / "conf/config.toml").string();
  ASSERT_TRUE(base::MkdirAll((dir_ / "conf").string(), 0755).has_value());
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);

  // The link is resolved before the rename, so the new file replaces kelvo.toml in dotfiles and
  // takes its mode, 0640. Renaming over the link path itself would turn the link into a plain
  // file.
  ASSERT_TRUE(writeConfigBytes("linked", link).has_value());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(base::ReadFile(real).value_or(""), "linked");
  EXPECT_EQ(ModeOf(real), 0640u);
}

TEST_F(WriteTest, Failures) {
  // A folder that is a file.
  std::string blocker = (dir_ / "file").string();
  ASSERT_TRUE(base::WriteFile(blocker, "x").has_value());
  auto st = writeConfigBytes("x", blocker + "/config.toml");
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().Message().starts_with("failed to create config directory: "))
      << st.error().Message();
  // The wrapped error must stay reachable, not just be copied into the message text.
  EXPECT_NE(st.error().Cause(), nullptr);

  // The target is a folder: the rename fails and the temporary file goes away.
  std::string target = (dir_ / "isdir").string();
  // A file cannot be renamed over a folder, so this write gets past the temporary file and fails
  // at the last step.
  ASSERT_TRUE(base::MkdirAll(target + "/sub", 0755).has_value());
  st = writeConfigBytes("x", target);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(st.error().Message().starts_with("failed to write config file: "))
      << st.error().Message();
  size_t entries = 0;
  // The temporary file is created beside the target, so one left behind would show up here as a
  // third entry.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_.path())) ++entries;
  EXPECT_EQ(entries, 2u);  // "file" and "isdir"
}

TEST_F(WriteTest, SelfWriteRing) {
  std::string path = (dir_ / "config.toml").string();
  // Other tests in the same process may have written already, so counting starts from the current
  // number.
  uint64_t start = lastSelfWrite();
  ASSERT_TRUE(writeConfigBytes("first-unique-content", path).has_value());
  uint64_t first = lastSelfWrite();
  EXPECT_EQ(first, start + 1);
  auto firstSum = base::Sha256Sum("first-unique-content");
  EXPECT_EQ(selfWriteAfter(firstSum, start), first);

  // The slot is the sequence number modulo 8, so the eighth filler, numbered first + 8, lands on
  // the slot of the first write and replaces it.
  for (int i = 0; i < 8; ++i) noteSelfWrite("filler " + std::to_string(i));
  EXPECT_EQ(lastSelfWrite(), first + 8);
  EXPECT_EQ(selfWriteAfter(firstSum, 0), 0u);  // forgotten after 8 newer writes

  noteSelfWrite("same");
  noteSelfWrite("same");
  uint64_t later = lastSelfWrite();
  auto sameSum = base::Sha256Sum("same");
  // Both writes have the same digest, and the larger number wins.
  EXPECT_EQ(selfWriteAfter(sameSum, 0), later);
  // The bound is strict: a write does not count as newer than its own number. With later - 1, the
  // number of the first "same", only the second one matches.
  EXPECT_EQ(selfWriteAfter(sameSum, later), 0u);
  EXPECT_EQ(selfWriteAfter(sameSum, later - 1), later);
}

}  // namespace
}  // namespace kelvo::config
