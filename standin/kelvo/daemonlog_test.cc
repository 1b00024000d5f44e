/*
 * Checks the daemon log through real files in temporary folders: how level texts parse, how lines
 * and the header look, and when the file is rotated. Each test opens its own DaemonLog, writes
 * through it and reads the file back from disk, so a line must have reached the file by the time
 * Write returns.
 */
#include "standin/kelvo/daemonlog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace standin::kelvo {
namespace {

// Case is ignored, but blanks are not trimmed, and text that names no level gives 0 rather than an
// error.
TEST(DaemonLog, Levels) {
  EXPECT_EQ(ParseLogLevel("VERBOSE"), 4);
  EXPECT_EQ(ParseLogLevel(" verbose"), 0);
  EXPECT_EQ(ParseLogLevel("msg"), 3);
  EXPECT_EQ(ParseLogLevel("all"), 5);
  EXPECT_EQ(ParseLogLevel("6"), 0);
  EXPECT_EQ(LogLevelName(7), "unknown(7)");
}

TEST(DaemonLog, LinesHeaderAndRotation) {
  base::testutil::TempDir tmp("kelvo-log");
  // Nothing here creates state/kelvo, so Open has to.
  const std::string path = tmp.path() + "/state/kelvo/daemon.log";
  DaemonLog log;
  ASSERT_TRUE(log.Open(path, 2).has_value());
  log.Write(2, "hello");
  // 3 is above both kAlwaysWritten and the level 2 opened with, so Logf returns before it formats.
  log.Logf(3, "not at this level %d", 1);
  auto text = base::ReadFile(path);
  ASSERT_TRUE(text.has_value());
  // rfind with position 0 tests for a prefix: the file must begin with the blank line and the
  // header.
  EXPECT_EQ(text->rfind("\n=== kelvo daemon log started ", 0), 0u);
  EXPECT_NE(text->find(" level=basic ===\n# Levels off"), std::string::npos);
  EXPECT_NE(text->find(" [basic] hello\n"), std::string::npos);
  EXPECT_EQ(text->find("not at this level"), std::string::npos);
  // The dated form: 2026-11-08T14:37:27.042
  size_t at = text->find(" [basic] hello");
  ASSERT_GE(at, 23u);
  std::string stamp = text->substr(at - 23, 23);
  EXPECT_EQ(stamp[10], 'T');
  EXPECT_EQ(stamp[19], '.');

  // 5300 lines of 1000 bytes are 5,300,000 bytes even without their stamps, above kRotateBytes
  // (5,242,880), so one rotation is certain, and what is left over stays far below 1 MiB.
  const std::string line(1000, 'x');
  for (int i = 0; i < 5300; ++i) log.Write(1, line);
  auto old = base::Stat(path + ".old");
  ASSERT_TRUE(old.has_value());
  EXPECT_GE(old->size, DaemonLog::kRotateBytes);
  auto fresh = base::ReadFile(path);
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(fresh->rfind("\n=== kelvo daemon log started ", 0), 0u);
  EXPECT_LT(fresh->size(), 1024u * 1024);
  // By now the path names the file made by the rotation, so this checks the mode of that one, not
  // of the first.
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The header names the level the file is written at: errors and basic lines go in at every
// level, so a lower one is shown as basic.
TEST(DaemonLog, HeaderTellsTheLevelInForce) {
  base::testutil::TempDir tmp("kelvo-log-level");
  const std::pair<int, const char*> cases[] = {
      {0, "basic"}, {1, "basic"}, {2, "basic"}, {3, "messages"}, {5, "trace"}};
  for (const auto& [level, shown] : cases) {
    const std::string path = tmp.path() + "/" + std::to_string(level) + ".log";
    DaemonLog log;
    ASSERT_TRUE(log.Open(path, level).has_value());
    log.Write(2, "written");
    auto text = base::ReadFile(path);
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find(std::string(" level=") + shown + " ===\n"), std::string::npos)
        << level << ": " << *text;
    EXPECT_NE(text->find(" [basic] written\n"), std::string::npos) << level;
  }
}

}  // namespace
}  // namespace standin::kelvo
