/*
 * Runs the file helpers against a real temporary folder: reading, stat, replacing a file by
 * rename, private writes, making folders, and the wording of errno errors. The fixture gives a
 * test its own folder and small helpers for paths, mode bits and folder listings. Tests of the
 * saving functions also compare the whole listing afterwards, so a temporary left behind fails
 * them just as wrong contents would. Error texts are compared literally, so a change of wording in
 * the helpers shows up here.
 */
#include "base/file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testutil/testutil.h"

namespace base {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class FileTest : public ::testing::Test {
 protected:
  // With an empty dir_, path("a") would be "/a" at the root of the file system; a fatal failure
  // here keeps the test body from running.
  void SetUp() override { ASSERT_FALSE(dir_.empty()); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  mode_t perm(const std::string& p) const {
    struct stat st;
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a comparison
    // with 0600 also fails when one of those is set.
    return st.st_mode & 07777;
  }

  // Names in the test folder, to see that no temporary is left behind.
  std::set<std::string> entries(const std::string& d) const {
    std::set<std::string> out;
    DIR* dp = opendir(d.c_str());
    // A folder that cannot be opened counts as empty, so a comparison with expected names fails
    // without a crash.
    if (!dp) return out;
    while (struct dirent* e = readdir(dp)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.insert(n);
    }
    closedir(dp);
    return out;
  }

  testutil::TempDir tmp_{"file_test"};
  // Must stay declared after tmp_: members are initialised in order of declaration, and this one
  // reads tmp_.path().
  const std::string dir_ = tmp_.path();
};

TEST_F(FileTest, ReadFileAndErrors) {
  ASSERT_TRUE(WriteFile(path("a"), "hello\n"));
  EXPECT_EQ(ReadFile(path("a")).value(), "hello\n");

  auto missing = ReadFile(path("none"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "open " + path("none") + ": no such file or directory");
  EXPECT_TRUE(IsNotExist(missing.error()));
  EXPECT_FALSE(IsExist(missing.error()));

  auto dir = ReadFile(dir_);
  ASSERT_FALSE(dir);
  // Opening a folder for reading succeeds; the read that follows fails, hence "read" and not
  // "open" in the text.
  EXPECT_EQ(dir.error().Message(), "read " + dir_ + ": is a directory");
  EXPECT_EQ(ErrnoOf(dir.error()), EISDIR);

  // Files that report no size still read whole.
  auto proc = ReadFile("/proc/self/status");
  ASSERT_TRUE(proc);
  EXPECT_THAT(*proc, HasSubstr("Pid:"));
}

TEST_F(FileTest, ReadRegularFileRefusesWhatIsNoSmallFile) {
  ASSERT_TRUE(WriteFile(path("a"), "0123456789"));
  // The limit is inclusive: ten bytes pass with a limit of 10, and the same file is refused with 9
  // below.
  EXPECT_EQ(ReadRegularFile(path("a"), 10).value(), "0123456789");
  ASSERT_EQ(::symlink(path("a").c_str(), path("link").c_str()), 0);
  EXPECT_EQ(ReadRegularFile(path("link"), 10).value(), "0123456789");

  auto big = ReadRegularFile(path("a"), 9);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Message(), path("a") + " is larger than 9 bytes");

  EXPECT_TRUE(IsNotExist(ReadRegularFile(path("none"), 10).error()));
  EXPECT_EQ(ErrnoOf(ReadRegularFile(dir_, 10).error()), EISDIR);

  // A FIFO without a writer and an endless device answer at once.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // The link gives the device a name in the test folder, so one loop serves both cases; it also
  // shows that the type is judged on what the link leads to.
  ASSERT_EQ(::symlink("/dev/zero", path("zero").c_str()), 0);
  for (const char* name : {"fifo", "zero"}) {
    auto r = ReadRegularFile(path(name), 1 << 20);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().Message(), path(name) + " is not a regular file");
  }
}

TEST_F(FileTest, StatHelpers) {
  ASSERT_TRUE(WriteFile(path("f"), "abc", 0640));
  // The link text "f" is relative and is resolved from the folder that holds the link.
  ASSERT_EQ(::symlink("f", path("link").c_str()), 0);
  EXPECT_TRUE(FileExists(path("f")));
  EXPECT_FALSE(FileExists(path("nope")));
  EXPECT_TRUE(IsDir(dir_));
  EXPECT_FALSE(IsDir(path("f")));

  auto st = Stat(path("link"));
  ASSERT_TRUE(st);
  EXPECT_TRUE(st->IsRegular());
  // Three is the length of "abc"; the link's own size would be 1, the length of its text "f".
  EXPECT_EQ(st->size, 3);
  auto lst = Lstat(path("link"));
  ASSERT_TRUE(lst);
  EXPECT_TRUE(lst->IsSymlink());

  auto bad = Stat(path("nope"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "stat " + path("nope") + ": no such file or directory");
}

TEST_F(FileTest, ReplaceFileKeepsModeOfExistingFile) {
  std::string p = path("config.toml");
  ASSERT_TRUE(WriteFile(p, "old"));
  // 0604 differs from the 0600 passed to ReplaceFile, so finding it afterwards proves the mode
  // came from the old file. chmod is used because, unlike a creation mode, it is not cut by the
  // umask.
  ASSERT_EQ(::chmod(p.c_str(), 0604), 0);

  ASSERT_TRUE(ReplaceFile(p, "new contents", 0600));
  EXPECT_EQ(ReadFile(p).value(), "new contents");
  EXPECT_EQ(perm(p), 0604u);
  EXPECT_EQ(entries(dir_), std::set<std::string>{"config.toml"});
}

TEST_F(FileTest, ReplaceFileNewFileGetsGivenMode) {
  for (mode_t mode : {0644u, 0600u, 0755u}) {
    // The mode goes into the name in decimal, so 0644 gives "new420"; each round thus starts
    // without an existing file whose mode could be kept.
    std::string p = path("new" + std::to_string(mode));
    ASSERT_TRUE(ReplaceFile(p, "x", mode));
    EXPECT_EQ(perm(p), mode);
  }
}

TEST_F(FileTest, ReplaceFileThroughSymlinkKeepsLink) {
  ASSERT_TRUE(WriteFile(path("real"), "old"));
  ASSERT_EQ(::symlink("real", path("link").c_str()), 0);
  ASSERT_TRUE(ReplaceFile(path("link"), "new"));
  // A plain rename onto the link's path would have put a regular file in place of the link.
  EXPECT_TRUE(Lstat(path("link"))->IsSymlink());
  EXPECT_EQ(ReadFile(path("real")).value(), "new");
}

TEST_F(FileTest, ReplaceFileFailureLeavesTargetAlone) {
  // The target is a folder: the rename fails (even for root) and the folder stays as it was.
  std::string target = path("target");
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(target + "/inside", "keep"));
  auto st = ReplaceFile(target, "data");
  ASSERT_FALSE(st);
  // The last part of the temporary's name is not known beforehand, so the message is checked by
  // its start and by the target that follows.
  EXPECT_THAT(st.error().Message(), StartsWith("rename " + dir_ + "/.nuvi-save-"));
  EXPECT_THAT(st.error().Message(), HasSubstr(" " + target + ": "));
  EXPECT_EQ(ErrnoOf(st.error()), EISDIR);
  EXPECT_TRUE(IsDir(target));
  EXPECT_EQ(ReadFile(target + "/inside").value(), "keep");
  // The temporary was made in this same folder, so the listing shows that it went when the rename
  // failed.
  EXPECT_EQ(entries(dir_), std::set<std::string>{"target"});

  // The folder is missing: nothing can be created.
  auto missing = ReplaceFile(path("no/such/file"), "data");
  ASSERT_FALSE(missing);
  // No temporary was ever created, so the error names the pattern with its "*" in the folder of
  // the target.
  EXPECT_EQ(missing.error().Message(),
            "open " + path("no/such") + "/.nuvi-save-*: no such file or directory");
  EXPECT_TRUE(IsNotExist(missing.error()));
}

TEST_F(FileTest, WritePrivateFileMakesPrivateFolderAndFile) {
  std::string p = path("state/dravo/session.json");
  ASSERT_TRUE(WritePrivateFile(p, "{}"));
  EXPECT_EQ(ReadFile(p).value(), "{}");
  EXPECT_EQ(perm(p), 0600u);
  // The mode holds for each folder made on the way, not just for the one that contains the file.
  EXPECT_EQ(perm(path("state/dravo")), 0700u);
  EXPECT_EQ(perm(path("state")), 0700u);
  EXPECT_EQ(entries(path("state/dravo")), std::set<std::string>{"session.json"});

  // An existing file of another mode ends up 0600 all the same.
  ASSERT_EQ(::chmod(p.c_str(), 0644), 0);
  // Unlike ReplaceFile, which kept 0604 above, this call does not carry the old 0644 over to the
  // new contents.
  ASSERT_TRUE(WritePrivateFile(p, "{\"a\":1}"));
  EXPECT_EQ(ReadFile(p).value(), "{\"a\":1}");
  EXPECT_EQ(perm(p), 0600u);
  EXPECT_EQ(entries(path("state/dravo")), std::set<std::string>{"session.json"});
}

// Through a link the file it leads to is replaced and the link stays; a pipe in the file's
// place is left alone.
TEST_F(FileTest, WritePrivateFileGoesThroughALinkAndLeavesAPipe) {
  ASSERT_TRUE(MkdirAll(path("kept"), 0700));
  ASSERT_TRUE(WriteFile(path("kept/state.json"), "old"));
  ASSERT_EQ(::symlink("kept/state.json", path("state.json").c_str()), 0);
  ASSERT_TRUE(WritePrivateFile(path("state.json"), "new"));
  EXPECT_TRUE(Lstat(path("state.json"))->IsSymlink());
  EXPECT_EQ(ReadFile(path("kept/state.json")).value(), "new");
  EXPECT_EQ(perm(path("kept/state.json")), 0600u);

  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  auto st = WritePrivateFile(path("pipe"), "data");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), path("pipe") + " is not a regular file");
  // Looks at the type with Lstat and does not read the pipe, since opening a FIFO for reading
  // would wait for a writer.
  EXPECT_TRUE(S_ISFIFO(Lstat(path("pipe"))->mode));
}

TEST_F(FileTest, WritePrivateFileFailureRemovesTemporary) {
  std::string target = path("busy");
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  ASSERT_TRUE(WriteFile(target + "/x", ""));  // a non-empty folder cannot be renamed over
  auto st = WritePrivateFile(target, "data");
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().Message(), StartsWith("rename " + dir_ + "/.nuvi-save-"));
  EXPECT_THAT(st.error().Message(), HasSubstr(" " + target + ": "));
  EXPECT_EQ(entries(dir_), std::set<std::string>{"busy"});
  EXPECT_TRUE(IsDir(target));
}

// A file the person made read-only stays as it is, bytes and mode, also behind a link; the
// mode decides, so the test holds for root too, whom the system lets write anyway.
TEST_F(FileTest, ReplaceFileRefusesReadOnlyFile) {
  for (mode_t mode : {0400u, 0444u, 0555u}) {
    SCOPED_TRACE(mode);
    // The names hold the mode in decimal: 0400 is 256, 0444 is 292 and 0555 is 365. The checks
    // after the loop use these names.
    std::string p = path("ro" + std::to_string(mode));
    ASSERT_TRUE(WriteFile(p, "mine\n"));
    ASSERT_EQ(::chmod(p.c_str(), mode), 0);
    EXPECT_TRUE(ReadOnly(p, mode));
    auto st = ReplaceFile(p, "theirs\n");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), p + " is read-only");
    EXPECT_TRUE(st.error().HasCode("read_only"));
    EXPECT_EQ(ReadFile(p).value(), "mine\n");
    EXPECT_EQ(perm(p), mode);
  }
  ASSERT_EQ(::symlink("ro256", path("link").c_str()), 0);
  auto linked = ReplaceFile(path("link"), "theirs\n");
  ASSERT_FALSE(linked);
  // The error names the file the link leads to, not the link that was passed in.
  EXPECT_EQ(linked.error().Message(), path("ro256") + " is read-only");
  EXPECT_TRUE(Lstat(path("link"))->IsSymlink());
  EXPECT_EQ(ReadFile(path("ro256")).value(), "mine\n");
  // The answer follows the mode passed in: the file is 0400 on disk, yet 0600 as argument gives
  // false.
  EXPECT_FALSE(ReadOnly(path("ro256"), 0600));
  EXPECT_EQ(entries(dir_), (std::set<std::string>{"link", "ro256", "ro292", "ro365"}));
}

TEST(SaveTempTest, NamePattern) {
  // A name must be the prefix with its leading dot and then exactly six letters or digits: five,
  // seven, or an underscore among them fail.
  const std::pair<std::string_view, bool> cases[] = {
      {".nuvi-save-Ab12Cd", true}, {".nuvi-save-000000", true}, {".nuvi-save-Ab12C", false},
      {".nuvi-save-Ab12Cd7", false}, {".nuvi-save-Ab_2Cd", false}, {"nuvi-save-Ab12Cd", false},
      {".nuvi-config", false}, {".nuvi-Ab12Cd", false}, {".config.tmp-Ab12Cd", false}, {"", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(IsSaveTemp(name), want) << name;
}

// A temporary a killed save left goes; one a running save holds, and a person's file or
// folder of a like name, stay.
TEST_F(FileTest, StaleSaveTempsAreSweptAndHeldOnesKept) {
  ASSERT_TRUE(WriteFile(path(".nuvi-save-dead01"), "half"));
  ASSERT_TRUE(WriteFile(path(".nuvi-saved-notes"), "mine"));
  ASSERT_TRUE(WriteFile(path(".nuvi-config"), "mine"));
  // "folder" has six letters, so this name fits the pattern of a temporary; it survives the sweep
  // because it is a folder.
  ASSERT_EQ(::mkdir(path(".nuvi-save-folder").c_str(), 0755), 0);
  auto held = SaveTemp::Create(dir_);
  ASSERT_TRUE(held) << held.error().Message();
  // The extra 1 skips the slash between the folder and the name.
  const std::string heldName = held->path().substr(dir_.size() + 1);
  EXPECT_TRUE(IsSaveTemp(heldName)) << heldName;
  // The name matches, but held still owns the file, so the removal reports false and leaves it
  // there.
  EXPECT_FALSE(RemoveStaleSaveTemp(held->path()));

  RemoveStaleSaveTemps(dir_);
  EXPECT_EQ(entries(dir_),
            (std::set<std::string>{".nuvi-saved-notes", ".nuvi-config", ".nuvi-save-folder", heldName}));

  // Fill sets contents and mode while the file still has its temporary name, so "saved" appears
  // complete. After the rename the old name is gone, which is why heldName is missing from the
  // last listing.
  ASSERT_TRUE(held->Fill("done", 0640));
  ASSERT_TRUE(held->RenameOver(path("saved")));
  EXPECT_EQ(ReadFile(path("saved")).value(), "done");
  EXPECT_EQ(perm(path("saved")), 0640u);

  // Dropped without a rename, a temporary is removed.
  {
    auto dropped = SaveTemp::Create(dir_);
    ASSERT_TRUE(dropped);
  }
  EXPECT_EQ(entries(dir_), (std::set<std::string>{".nuvi-saved-notes", ".nuvi-config", ".nuvi-save-folder", "saved"}));
}

TEST_F(FileTest, MkdirAll) {
  // The trailing slash is deliberate input: it must not lead to an attempt to make a folder with
  // an empty name.
  std::string deep = path("a/b/c/");
  ASSERT_TRUE(MkdirAll(deep, 0750));
  EXPECT_TRUE(IsDir(path("a/b/c")));
  EXPECT_TRUE(MkdirAll(deep, 0750));  // existing is fine

  ASSERT_TRUE(MkdirAllPrivate(path("p/q")));
  EXPECT_EQ(perm(path("p")), 0700u);
  EXPECT_EQ(perm(path("p/q")), 0700u);

  ASSERT_TRUE(WriteFile(path("file"), ""));
  auto over_file = MkdirAll(path("file"), 0755);
  ASSERT_FALSE(over_file);
  // mkdir itself reports EEXIST for a path taken by a file; the helper is expected to say "not a
  // directory", so callers can tell this from a folder that already exists.
  EXPECT_EQ(over_file.error().Message(), "mkdir " + path("file") + ": not a directory");
  auto under_file = MkdirAll(path("file/sub"), 0755);
  ASSERT_FALSE(under_file);
  EXPECT_EQ(ErrnoOf(under_file.error()), ENOTDIR);
}

TEST(ErrnoErrorTest, Texts) {
  // The three builders differ in what they put before the errno text: nothing, an operation with
  // one path, or an operation with two.
  EXPECT_EQ(ErrnoErr(EACCES).Message(), "permission denied");
  EXPECT_EQ(PathErr("open", "/x/y", EACCES).Message(), "open /x/y: permission denied");
  EXPECT_EQ(LinkErr("rename", "a", "b", EEXIST).Message(), "rename a b: file exists");
  EXPECT_TRUE(IsExist(LinkErr("rename", "a", "b", EEXIST)));
  // An error built from text alone carries no errno, and 0 stands for that.
  EXPECT_EQ(ErrnoOf(Error("plain")), 0);
}

}  // namespace
}  // namespace base
