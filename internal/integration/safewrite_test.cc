/*
 * Runs the write functions on real files in a temporary folder and checks bytes, modes, inodes and
 * leftover entries. The fixture's home is the only root, so whatever sits beside it in the
 * temporary folder counts as outside. The beforeRename hook plays the other writer, changing the
 * file just before the last comparison. The retry test needs no files: it feeds retryChanged
 * made-up outcomes.
 */
#include "internal/integration/safewrite.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/file.h"
#include "base/format.h"
#include "base/testutil/testutil.h"

namespace kelvo::integration {
namespace {

mode_t permOf(const std::string& p) { return base::Stat(p)->Perm(); }

std::string readAll(const std::string& p) { return *base::ReadFile(p); }

// Member order matters: home is built from tmp, and roots from home. The hook is a global, so the
// destructor clears it to keep one test's writer out of the next.
struct Fixture {
  base::testutil::TempDir tmp{"kelvo-safe"};
  std::string home = tmp.path() + "/home";
  writeRoots roots{{home}};
  Fixture() { ::mkdir(home.c_str(), 0755); }
  ~Fixture() { beforeRename = nullptr; }
};

TEST(SafeWrite, NewAndReplacedFiles) {
  Fixture f;
  std::string p = f.home + "/a/b/settings.json";
  // The star unwraps the result, so this checks for nullopt rather than an error; the folders a
  // and b do not exist yet either.
  EXPECT_FALSE(*readOptional(p));
  ASSERT_TRUE(writeAtomic(p, std::nullopt, "one", f.roots, 0600));
  EXPECT_EQ(readAll(p), "one");
  EXPECT_EQ(permOf(p), 0600u);
  EXPECT_TRUE(base::IsDir(f.home + "/a/b"));
  EXPECT_FALSE(base::FileExists(p + ".kelvo.bak"));

  // A replaced 0640 file keeps its bits; its first backup has them too and is kept.
  ::chmod(p.c_str(), 0640);
  // No mode is passed, so newMode is 0644; the 0640 seen below comes from the existing file.
  ASSERT_TRUE(writeAtomic(p, std::string("one"), "two", f.roots));
  EXPECT_EQ(readAll(p), "two");
  EXPECT_EQ(permOf(p), 0640u);
  EXPECT_EQ(readAll(p + ".kelvo.bak"), "one");
  EXPECT_EQ(permOf(p + ".kelvo.bak"), 0640u);
  // The content replaced here is "two", yet the backup must still say "one".
  ASSERT_TRUE(writeAtomic(p, std::string("two"), "three", f.roots));
  EXPECT_EQ(readAll(p + ".kelvo.bak"), "one");

  // Nothing but the target and the backup is left in the folder.
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(f.home + "/a/b")) n += e.exists();
  // The two are settings.json and its backup; a forgotten temporary file would make three.
  EXPECT_EQ(n, 2);
}

// A settings file with a second name (a hard link) is written in place: both names hold the
// new text in the one file, and the backup keeps the old.
TEST(SafeWrite, AHardLinkedFileKeepsItsOtherName) {
  Fixture f;
  std::string p = f.home + "/settings.json", other = f.home + "/dotfiles-settings.json";
  ASSERT_TRUE(base::WriteFile(p, "old"));
  ::chmod(p.c_str(), 0640);
  ASSERT_EQ(::link(p.c_str(), other.c_str()), 0);
  struct stat before {};
  ASSERT_EQ(::stat(p.c_str(), &before), 0);
  ASSERT_TRUE(writeAtomic(p, std::string("old"), "new and longer", f.roots));
  EXPECT_EQ(readAll(p), "new and longer");
  EXPECT_EQ(readAll(other), "new and longer");
  struct stat after {};
  ASSERT_EQ(::stat(p.c_str(), &after), 0);
  // The same inode shows that no rename took place: a rename would put a new file under p and
  // leave the other name with the old text.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(permOf(p), 0640u);
  EXPECT_EQ(readAll(p + ".kelvo.bak"), "old");
  // Shrinks the file from 14 bytes to 5, so an exact "short" also proves that the old tail was cut
  // off.
  ASSERT_TRUE(writeAtomic(p, std::string("new and longer"), "short", f.roots));
  EXPECT_EQ(readAll(other), "short");

  // Changed meanwhile, it is left alone as a renamed one would be.
  beforeRename = [&](const std::string& t) { ASSERT_TRUE(base::WriteFile(t, "theirs")); };
  // The file still holds "short" at the first comparison; the hook then rewrites it, and the
  // second comparison refuses.
  auto err = writeAtomic(p, std::string("short"), "ours", f.roots);
  ASSERT_FALSE(err);
  EXPECT_TRUE(err.error().Is(ErrFileChanged()));
  EXPECT_EQ(readAll(other), "theirs");
}

TEST(SafeWrite, ChangedMeanwhile) {
  Fixture f;
  std::string p = f.home + "/s.json";
  // Created by someone else after we found it absent.
  ASSERT_TRUE(base::WriteFile(p, "theirs"));
  // nullopt claims the file is absent, so the first comparison already fails, before a temporary
  // file is made.
  auto err = writeAtomic(p, std::nullopt, "ours", f.roots);
  ASSERT_FALSE(err);
  EXPECT_TRUE(err.error().Is(ErrFileChanged()));
  EXPECT_EQ(err.error().Message(), p + ": " + ErrFileChanged().Message());

  // Changed between the temporary file and the rename.
  beforeRename = [&](const std::string& t) { ASSERT_TRUE(base::WriteFile(t, "again")); };
  err = writeAtomic(p, std::string("theirs"), "ours", f.roots);
  ASSERT_FALSE(err);
  EXPECT_TRUE(err.error().Is(ErrFileChanged()));
  EXPECT_EQ(readAll(p), "again");
  int n = 0;
  // Temporary names start with a dot and nothing else in this folder does, so the count finds only
  // leftovers.
  for (auto& e : std::filesystem::directory_iterator(f.home)) n += e.path().filename().string().starts_with(".");
  EXPECT_EQ(n, 0);  // the temporary file went
}

TEST(SafeWrite, Links) {
  Fixture f;
  std::string inside = f.home + "/dotfiles/settings.json";
  ASSERT_TRUE(base::MkdirAll(f.home + "/dotfiles", 0755));
  ASSERT_TRUE(base::WriteFile(inside, "old"));
  std::string link = f.home + "/settings.json";
  ASSERT_EQ(::symlink(inside.c_str(), link.c_str()), 0);
  ASSERT_TRUE(writeAtomic(link, std::string("old"), "new", f.roots));
  EXPECT_TRUE(base::Lstat(link)->IsSymlink());
  EXPECT_EQ(readAll(inside), "new");
  // The backup lies beside the link, not beside the file the link leads to.
  EXPECT_EQ(readAll(link + ".kelvo.bak"), "old");

  std::string outside = f.tmp.path() + "/elsewhere.json";
  ASSERT_TRUE(base::WriteFile(outside, "x"));
  std::string out = f.home + "/out.json";
  ASSERT_EQ(::symlink(outside.c_str(), out.c_str()), 0);
  std::string dangling = f.home + "/gone.json";
  ASSERT_EQ(::symlink((f.home + "/nothing").c_str(), dangling.c_str()), 0);
  // One link resolves outside the root and the other cannot be resolved. Both are refused while
  // the target is worked out, before any content is compared, so the nullopt passed here plays no
  // part.
  for (const std::string& p : {out, dangling}) {
    auto err = writeAtomic(p, std::nullopt, "y", f.roots);
    ASSERT_FALSE(err) << p;
    EXPECT_TRUE(err.error().Message().starts_with(
        p + " is a symlink kelvo cannot follow, so it was left unchanged: "))
        << err.error().Message();
  }
  EXPECT_EQ(readAll(outside), "x");
  EXPECT_FALSE(base::FileExists(f.home + "/nothing"));

  // A folder linked out of the home is not entered.
  std::string away = f.tmp.path() + "/away";
  ASSERT_TRUE(base::MkdirAll(away, 0755));
  ASSERT_EQ(::symlink(away.c_str(), (f.home + "/linked").c_str()), 0);
  // The linked folder lies below the root and resolves to away, so makeDirs stops at it before it
  // can create sub there.
  auto err = writeAtomic(f.home + "/linked/sub/s.json", std::nullopt, "z", f.roots);
  ASSERT_FALSE(err);
  EXPECT_NE(err.error().Message().find("outside the home folder"), std::string::npos);
  EXPECT_FALSE(base::FileExists(away + "/sub"));
  // Inside the home a linked folder is fine.
  ASSERT_EQ(::symlink((f.home + "/dotfiles").c_str(), (f.home + "/near").c_str()), 0);
  EXPECT_TRUE(writeAtomic(f.home + "/near/n.json", std::nullopt, "n", f.roots));
  EXPECT_EQ(readAll(f.home + "/dotfiles/n.json"), "n");

  // A FIFO is refused, not waited on.
  std::string fifo = f.home + "/fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No star this time: the result itself must be an error, not an empty optional.
  EXPECT_FALSE(readOptional(fifo));
}

TEST(SafeWrite, RetryChanged) {
  int runs = 0;
  // The first run changes /h/a and then meets a changed file at /h/b; the second reports only
  // /h/b. The merged result must keep the first run's path, Changed flag and backup.
  auto [res, err] = retryChanged([&]() -> outcome {
    ++runs;
    Result r;
    if (runs == 1) {
      r.Changed = true;
      r.Paths = {"/h/a"};
      r.Backup = "/h/a.kelvo.bak";
      return {r, base::Errorf("/h/b: %w", ErrFileChanged())};
    }
    r.Paths = {"/h/b"};
    return {r, std::nullopt};
  });
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(err);
  EXPECT_TRUE(res.Changed);
  EXPECT_EQ(res.Paths, (std::vector<std::string>{"/h/a", "/h/b"}));
  EXPECT_EQ(res.Backup, "/h/a.kelvo.bak");

  runs = 0;
  // An error other than ErrFileChanged is not retried, so one run is expected. Because Paths is
  // not empty, the message gains the lists of changed and unchanged files.
  auto [res2, err2] = retryChanged([&]() -> outcome {
    ++runs;
    Result r;
    r.Paths = {"/h/a", "/h/b"};
    r.notWritten = {"/h/c"};
    return {r, base::Error("failed to write /h/c: disk full")};
  });
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(err2);
  EXPECT_EQ(err2->Message(),
            "failed to write /h/c: disk full. kelvo already changed /h/a, /h/b. It did not "
            "change /h/c");
}

}  // namespace
}  // namespace kelvo::integration
