/*
 * Runs the inotify driver on real temporary directories and reads back the notices that kernel
 * events become. The tests that use waitFor share one path: dirTarget records a directory's
 * identity, Add checks it and places the watch, a file operation queues events, and Wait turns
 * them into notices. They call the driver straight from the test thread, so Add must come before
 * the change to be seen. The runner test goes through NewFileWatch instead and receives its
 * notices in a callback.
 */
#include "vexa/internal/inotify/inotify.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace vexa::inotify {
namespace {

namespace fs = std::filesystem;
using platform::FileWatchNotice;

// Fills what Add compares: device and inode must match the directory it opens, and with system
// false it refuses the target.
platform::FileStat statOf(const std::string& p) {
  struct stat st;
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  platform::FileStat f;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.mode = st.st_mode;
  f.system = true;
  return f;
}

// The identity is read at this call, so the directory must already exist.
platform::FileWatchTarget dirTarget(uint64_t id, const std::string& p) {
  return {id, p, true, statOf(p), false};
}

// The stream closes at the end of the statement, so the create, write and close events are queued
// on return.
void touch(const std::string& p) { std::ofstream(p) << "x"; }

// Waits until the driver has handed over a notice that `want` accepts; all notices seen.
std::vector<FileWatchNotice> waitFor(watchdriver::Driver& d, const std::function<bool(const FileWatchNotice&)>& want) {
  std::vector<FileWatchNotice> all;
  // Wait blocks without a time limit and may return nothing, so the awaited event must already be
  // queued or on its way.
  for (int i = 0; i < 100; i++) {
    auto got = d.Wait();
    EXPECT_TRUE(got.has_value());
    if (!got) break;
    bool found = false;
    for (auto& n : *got) {
      // The rest of the batch is kept after a match, so seen.back() is the batch's last notice,
      // not always the matching one.
      found = found || want(n);
      all.push_back(n);
    }
    if (found) break;
  }
  return all;
}

TEST(Inotify, EntryChangesBecomeNoticesOfTheirKind) {
  base::testutil::TempDir dir;
  auto d = NewDriver();
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  ASSERT_TRUE((*d)->Add(dirTarget(7, dir.path())).has_value());

  touch(dir.path() + "/a");
  fs::rename(dir.path() + "/a", dir.path() + "/b");
  fs::remove(dir.path() + "/b");
  auto seen = waitFor(**d, [](const FileWatchNotice& n) { return n.Name == "b" && n.Kind == platform::FileWatchRemove; });

  struct Want {
    platform::FileWatchKind kind;
    std::string name;
  };
  std::vector<Want> want = {{platform::FileWatchCreate, "a"},   {platform::FileWatchWrite, "a"},
                            {platform::FileWatchMoveFrom, "a"}, {platform::FileWatchMoveTo, "b"},
                            {platform::FileWatchRemove, "b"}};
  // Matches want as a subsequence: extra notices, such as the second write from IN_CLOSE_WRITE
  // after IN_MODIFY, pass by.
  size_t at = 0;
  for (auto& n : seen) {
    EXPECT_EQ(n.Target, 7u);
    EXPECT_FALSE(n.Err.has_value());
    if (at < want.size() && n.Kind == want[at].kind && n.Name == want[at].name) at++;
  }
  EXPECT_EQ(at, want.size()) << "notices out of order or missing";
}

// Add refuses both before it opens the path, one for Subtree and the other for not being a
// directory.
TEST(Inotify, RefusesWholeTreesAndFilesAsUnsupported) {
  base::testutil::TempDir dir;
  touch(dir.path() + "/f");
  auto d = NewDriver();
  ASSERT_TRUE(d.has_value());
  auto tree = dirTarget(1, dir.path());
  tree.Subtree = true;
  auto r = (*d)->Add(tree);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(platform::ErrUnsupported()));
  auto file = (*d)->Add({2, dir.path() + "/f", false, statOf(dir.path() + "/f"), false});
  ASSERT_FALSE(file.has_value());
  EXPECT_TRUE(file.error().Is(platform::ErrUnsupported()));
}

TEST(Inotify, ChecksTheTargetIsStillTheObjectSeen) {
  base::testutil::TempDir dir;
  fs::create_directory(dir.path() + "/d");
  auto seen = statOf(dir.path() + "/d");
  // Moved aside, not removed, so the new directory cannot reuse its inode.
  fs::rename(dir.path() + "/d", dir.path() + "/old");
  fs::create_directory(dir.path() + "/d");
  auto d = NewDriver();
  ASSERT_TRUE(d.has_value());
  auto r = (*d)->Add({1, dir.path() + "/d", true, seen, false});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "watch target identity changed");
}

TEST(Inotify, OneKernelWatchServesEveryTargetOnADirectory) {
  base::testutil::TempDir dir;
  auto d = NewDriver();
  ASSERT_TRUE(d.has_value());
  ASSERT_TRUE((*d)->Add(dirTarget(1, dir.path())).has_value());
  // The kernel gives one descriptor per inode, so 2 joins the target set of 1 and each event goes
  // to both.
  ASSERT_TRUE((*d)->Add(dirTarget(2, dir.path())).has_value());
  touch(dir.path() + "/x");
  auto seen = waitFor(**d, [](const FileWatchNotice& n) { return n.Target == 2 && n.Name == "x"; });
  bool one = false;
  for (auto& n : seen) one = one || (n.Target == 1 && n.Name == "x");
  EXPECT_TRUE(one);

  // Removing one target leaves the watch to the other.
  (*d)->Remove(1);
  touch(dir.path() + "/y");
  seen = waitFor(**d, [](const FileWatchNotice& n) { return n.Name == "y"; });
  // Notices go to the set as it stands when an event is drained, so even events queued before the
  // Remove no longer reach 1.
  for (auto& n : seen) EXPECT_NE(n.Target, 1u);
}

TEST(Inotify, ARemovedDirectoryIsLost) {
  base::testutil::TempDir dir;
  std::string sub = dir.path() + "/sub";
  fs::create_directory(sub);
  auto d = NewDriver();
  ASSERT_TRUE(d.has_value());
  ASSERT_TRUE((*d)->Add(dirTarget(3, sub)).has_value());
  fs::remove(sub);
  // Removal gives IN_DELETE_SELF and then IN_IGNORED, both without a name and both told as lost.
  auto seen = waitFor(**d, [](const FileWatchNotice& n) { return n.Kind == platform::FileWatchLost; });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().Target, 3u);
  EXPECT_EQ(seen.back().Name, "");
}

TEST(Inotify, AFullKernelQueueIsTheOverflowNotice) {
  int maxQueued = 16384;
  if (FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (std::fscanf(f, "%d", &maxQueued) != 1) maxQueued = 16384;
    std::fclose(f);
  }
  // An event here takes 32 bytes, so a 65536-byte read holds 2048; 200000 events need 98 reads,
  // within waitFor's 100 rounds.
  if (maxQueued > 200000) GTEST_SKIP() << "max_queued_events is " << maxQueued << ": too large to fill here";
  base::testutil::TempDir dir;
  auto d = NewDriver();
  ASSERT_TRUE(d.has_value());
  ASSERT_TRUE((*d)->Add(dirTarget(1, dir.path())).has_value());
  // Two events a file (create, close after writing): more than the queue holds.
  for (int i = 0; i < maxQueued / 2 + 64; i++) {
    // With a limit of 16384 this makes 8256 files and 16512 events.
    int fd = ::open((dir.path() + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  auto seen = waitFor(**d, [](const FileWatchNotice& n) { return n.Err.has_value(); });
  ASSERT_FALSE(seen.empty());
  // Overflow belongs to no watch, hence target 0, and nothing is created while reading, so it
  // comes last.
  EXPECT_EQ(seen.back().Target, 0u);
  ASSERT_TRUE(seen.back().Err.has_value());
  EXPECT_TRUE(seen.back().Err->Is(platform::ErrFileWatchOverflow()));
}

TEST(Inotify, WakeEndsAWait) {
  auto d = NewDriver();
  ASSERT_TRUE(d.has_value());
  (*d)->Wake();
  // The eventfd already holds the wake, so poll returns at once and the result is empty, not an
  // error.
  auto got = (*d)->Wait();
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->empty());
}

TEST(Inotify, TheRunnerSerialisesRequestsAndReportsClosedAdds) {
  base::testutil::TempDir dir;
  // The callback refers to these, so they are declared before w and outlive it.
  std::mutex mu;
  std::vector<FileWatchNotice> got;
  std::condition_variable cv;
  auto w = NewFileWatch([&](FileWatchNotice n) {
    std::lock_guard lock(mu);
    got.push_back(std::move(n));
    cv.notify_all();
  });
  ASSERT_TRUE(w.has_value());
  ASSERT_TRUE((*w)->Add(dirTarget(5, dir.path())).has_value());
  touch(dir.path() + "/n");
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] {
      for (auto& n : got) {
        if (n.Target == 5 && n.Name == "n") return true;
      }
      return false;
    }));
  }
  (*w)->Close();
  auto late = (*w)->Add(dirTarget(6, dir.path()));
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().Message(), "file watch closed");
}

}  // namespace
}  // namespace vexa::inotify
