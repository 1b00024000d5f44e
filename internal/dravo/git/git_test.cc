#include "internal/dravo/git/git.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>

#include "base/file.h"
#include "internal/childproc/gittest.h"

namespace dravo::git {
namespace {

namespace gt = kelvo::childproc::gittest;

class GitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    repo_ = sb_.path() + "/repo";
    gt::Sh(sb_.path(), "mkdir repo && cd repo && git init -q && printf 'one\\ntwo\\n' > a.txt && "
                       "printf 'x\\n' > keep.txt && git add . && git commit -qm init");
    auto r = Open(ctx_, repo_);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    r_ = *r;
  }
  std::string sh(const std::string& script) { return gt::Sh(repo_, script); }

  gt::Sandbox sb_;
  std::string repo_;
  Repo r_;
  Context ctx_;
};

TEST_F(GitTest, OpenAndLinkedWorktree) {
  EXPECT_EQ(r_.Root, repo_);
  EXPECT_EQ(r_.GitDir, repo_ + "/.git");
  EXPECT_EQ(r_.Common, repo_ + "/.git");
  sh("git worktree add -q ../wt");
  auto w = Open(ctx_, sb_.path() + "/wt");
  ASSERT_TRUE(w.has_value()) << w.error().Message();
  EXPECT_NE(w->Common, w->GitDir);
  EXPECT_EQ(w->Common, repo_ + "/.git");
  auto bad = Open(ctx_, sb_.path() + "/home");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Message().starts_with("git rev-parse: exit status 128: fatal: not a git repository"))
      << bad.error().Message();
}

// A change of the same size made in the clock tick of the last index write: git must re-read
// the file rather than trust its stat data, also when it works on a copy of the index.
TEST_F(GitTest, ChangesSeeARacyEditOfTheSameSize) {
  sh("git config core.trustctime false");
  struct stat before {};
  ASSERT_EQ(::stat((repo_ + "/a.txt").c_str(), &before), 0);
  ASSERT_TRUE(base::WriteFile(repo_ + "/a.txt", "ONE\nTWO\n").has_value());
  // The file and the index now carry the time the entry was recorded with.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (repo_ + "/a.txt").c_str(), times, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, (repo_ + "/.git/index").c_str(), times, 0), 0);
  auto files = r_.Changes(ctx_, "HEAD", "");
  ASSERT_TRUE(files.has_value()) << files.error().Message();
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].Path, "a.txt");
  EXPECT_EQ((*files)[0].Status, "modified");
}

TEST_F(GitTest, ChangesListUntrackedRenamedBinary) {
  sh("git mv a.txt b.txt && printf 'one\\ntwo\\nthree\\n' > b.txt && printf 'new\\n' > u.txt && "
     "printf '\\0\\1\\2' > bin.dat && rm keep.txt && echo u2 > ignored.log && echo '*.log' > .gitignore");
  auto files = r_.Changes(ctx_, "HEAD", "");
  ASSERT_TRUE(files.has_value()) << files.error().Message();
  std::map<std::string, File> by;
  for (const File& f : *files) by[f.Path] = f;
  EXPECT_EQ(by.count("ignored.log"), 0u);
  EXPECT_EQ(by["u.txt"].Status, "added");
  EXPECT_EQ(by["u.txt"].Added, 1);
  EXPECT_EQ(by["b.txt"].Status, "renamed");
  EXPECT_EQ(by["b.txt"].OldPath, "a.txt");
  EXPECT_EQ(by["b.txt"].Added, 1);
  EXPECT_EQ(by["b.txt"].Removed, 0);
  EXPECT_EQ(by["keep.txt"].Status, "deleted");
  EXPECT_TRUE(by["bin.dat"].Binary);
  EXPECT_EQ(by["bin.dat"].Added, 0);
  auto t = r_.FileText(ctx_, "HEAD", "bin.dat", "");
  ASSERT_TRUE(t.has_value()) << t.error().Message();
  EXPECT_TRUE(t->Binary);
  EXPECT_TRUE(t->New.empty());
  // The user's index is untouched by snapshots.
  EXPECT_EQ(sh("git status --porcelain -- u.txt"), "?? u.txt\n");
  // A revision never reaches git as an option.
  EXPECT_FALSE(r_.Changes(ctx_, "--output=/tmp/x", "").has_value());
  EXPECT_FALSE(r_.Patch(ctx_, "HEAD", "-p", {}).has_value());
}

TEST_F(GitTest, FileTextAndLarge) {
  sh("printf 'one\\nTWO\\n' > a.txt");
  auto t = r_.FileText(ctx_, "HEAD", "a.txt", "");
  ASSERT_TRUE(t.has_value()) << t.error().Message();
  EXPECT_EQ(t->Old, "one\ntwo\n");
  EXPECT_EQ(t->New, "one\nTWO\n");
  EXPECT_EQ(t->Hash, Hash("one\nTWO\n"));
  auto missing = r_.FileText(ctx_, "HEAD", "gone.txt", "");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->Hash, Hash(""));
  sh("head -c 2097152 /dev/zero | tr '\\0' 'a' > big.txt && echo other > other.txt");
  auto big = r_.FileText(ctx_, "HEAD", "big.txt", "");
  ASSERT_TRUE(big.has_value());
  EXPECT_TRUE(big->Large);
  EXPECT_TRUE(big->New.empty());
  EXPECT_NE(big->Patch.find("big.txt"), std::string::npos);
  EXPECT_EQ(big->Patch.find("other.txt"), std::string::npos);
  EXPECT_TRUE(r_.Changed(ctx_, "HEAD", "a.txt").value_or(false));
  EXPECT_FALSE(r_.Changed(ctx_, "HEAD", "keep.txt").value_or(true));
  EXPECT_TRUE(r_.Changed(ctx_, "HEAD", "other.txt").value_or(false));  // not in the base
  EXPECT_FALSE(r_.Changed(ctx_, "HEAD", "nothing.txt").value_or(true));
  // A folder is no content: a path that is one counts as unchanged when the base lacks it.
  sh("mkdir -p adir/sub && echo x > adir/sub/f");
  EXPECT_FALSE(r_.Changed(ctx_, "HEAD", "adir").value_or(true));
}

// The patch of a large file covers that file alone, even when its name reads as pathspec
// magic (":*" would otherwise match every path).
TEST_F(GitTest, LargePatchTakesThePathLiterally) {
  sh("head -c 2097152 /dev/zero | tr '\\0' 'b' > ':*' && printf 'one\\nTHREE\\n' > a.txt");
  auto big = r_.FileText(ctx_, "HEAD", ":*", "");
  ASSERT_TRUE(big.has_value()) << big.error().Message();
  EXPECT_TRUE(big->Large);
  EXPECT_NE(big->Patch.find("b/:*"), std::string::npos);
  EXPECT_EQ(big->Patch.find("a.txt"), std::string::npos);
}

// Every file under dir with its size.
std::map<std::string, uintmax_t> filesUnder(const std::string& dir) {
  std::map<std::string, uintmax_t> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().string()] = e.file_size();
  }
  return out;
}

// Looking at the changes writes nothing into the repository: the snapshot's objects, a large
// untracked file's among them, live in a folder of their own that goes with the snapshot.
TEST_F(GitTest, LookingLeavesTheRepositoryAsItWas) {
  base::testutil::ScopedEnv tmp({"TMPDIR"});
  const std::string scratch = sb_.path() + "/tmp";
  ASSERT_TRUE(base::MkdirAll(scratch, 0700));
  tmp.Set("TMPDIR", scratch);
  sh("head -c 3000000 /dev/urandom > big.bin && for i in $(seq 1 40); do echo $i > u$i.txt; done && "
     "printf 'one\\nTWO\\n' > a.txt && head -c 2097152 /dev/zero | tr '\\0' 'c' > large.txt");
  const auto before = filesUnder(repo_ + "/.git/objects");
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE("round " + std::to_string(round));
    sh("printf x >> big.bin && printf 'round\\n' >> u1.txt");
    auto files = r_.Changes(ctx_, "HEAD", "");
    ASSERT_TRUE(files.has_value()) << files.error().Message();
    std::map<std::string, File> by;
    for (const File& f : *files) by[f.Path] = f;
    EXPECT_EQ(by.size(), 43u);
    EXPECT_EQ(by["big.bin"].Status, "added");
    EXPECT_TRUE(by["big.bin"].Binary);
    EXPECT_EQ(by["u1.txt"].Added, 1 + round + 1);
    EXPECT_EQ(by["a.txt"].Status, "modified");
    auto large = r_.FileText(ctx_, "HEAD", "large.txt", "");
    ASSERT_TRUE(large.has_value()) << large.error().Message();
    EXPECT_TRUE(large->Large);
    EXPECT_NE(large->Patch.find("+++ b/large.txt"), std::string::npos) << "the patch reads the snapshot's objects";
    auto patch = r_.Patch(ctx_, "HEAD", "", {"a.txt"});
    ASSERT_TRUE(patch.has_value()) << patch.error().Message();
    EXPECT_NE(patch->find("+TWO"), std::string::npos);
  }
  EXPECT_EQ(filesUnder(repo_ + "/.git/objects"), before) << "no object was added";
  EXPECT_TRUE(std::filesystem::is_empty(scratch)) << "the snapshots' folders are gone";
}

// A submodule has no text: its entry names a commit at the base and another in the worktree.
TEST_F(GitTest, ASubmoduleIsTheCommitsItMovedBetween) {
  sh("mkdir sub && cd sub && git init -q && echo s > s.txt && git add s.txt && git commit -qm s && cd .. && "
     "git add sub 2>/dev/null && git commit -qm 'with sub'");
  const std::string was = sh("git -C sub rev-parse HEAD").substr(0, 40);
  sh("cd sub && echo t > t.txt && git add t.txt && git commit -qm t");
  const std::string now = sh("git -C sub rev-parse HEAD").substr(0, 40);
  auto files = r_.Changes(ctx_, "HEAD", "");
  ASSERT_TRUE(files.has_value()) << files.error().Message();
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].Path, "sub");
  EXPECT_EQ((*files)[0].Status, "modified");
  auto moved = r_.FileText(ctx_, "HEAD", "sub", "");
  ASSERT_TRUE(moved.has_value()) << moved.error().Message();
  EXPECT_TRUE(moved->Submodule);
  EXPECT_EQ(moved->OldCommit, was);
  EXPECT_EQ(moved->NewCommit, now);
  EXPECT_TRUE(moved->Old.empty() && moved->New.empty());
  // Gone from the worktree: only the base's commit.
  sh("rm -rf sub");
  auto gone = r_.FileText(ctx_, "HEAD", "sub", "");
  ASSERT_TRUE(gone.has_value()) << gone.error().Message();
  EXPECT_TRUE(gone->Submodule);
  EXPECT_EQ(gone->OldCommit, was);
  EXPECT_EQ(gone->NewCommit, "");
  // A plain file is still text.
  auto text = r_.FileText(ctx_, "HEAD", "a.txt", "");
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(text->Submodule);
}

TEST_F(GitTest, WriteRefusesChangedFileAndKeepsMode) {
  std::string full = repo_ + "/a.txt";
  ASSERT_EQ(chmod(full.c_str(), 0640), 0);
  std::string shown = Hash("one\ntwo\n");
  sh("printf 'edited elsewhere\\n' > a.txt");
  auto st = r_.Write("a.txt", shown, "mine\n");
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().Message(), "the file changed since it was shown");
  EXPECT_EQ(base::ReadFile(full).value_or(""), "edited elsewhere\n");
  ASSERT_TRUE(r_.Write("a.txt", Hash("edited elsewhere\n"), "mine\n").has_value());
  EXPECT_EQ(base::ReadFile(full).value_or(""), "mine\n");
  struct stat sbuf {};
  ASSERT_EQ(stat(full.c_str(), &sbuf), 0);
  EXPECT_EQ(sbuf.st_mode & 0777, 0640u);
  sh("ln -s a.txt link.txt");
  auto link = r_.Write("link.txt", Hash("mine\n"), "x");
  ASSERT_FALSE(link.has_value());
  EXPECT_EQ(link.error().Message(), "not a regular file");
  EXPECT_EQ(sh("ls -a | grep -c '^.nuvi-' || true"), "0\n");
}

TEST_F(GitTest, LocalPaths) {
  gt::Sh(sb_.path(), "mkdir outside && ln -s ../outside repo/out");
  for (const char* bad : {"", "../x", "/etc/passwd", ".git", ".GIT/config", ".Git", "a/../../x",
                          "out/file", "out/new/deeper/file"}) {
    auto r = r_.local(bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().Message(), std::string("not a path in the worktree: ") + bad);
  }
  EXPECT_EQ(r_.local("new/dir/f.txt").value_or(""), repo_ + "/new/dir/f.txt");
  EXPECT_EQ(r_.local("./a.txt").value_or(""), repo_ + "/a.txt");
  EXPECT_EQ(r_.local(".gitignore").value_or(""), repo_ + "/.gitignore");
}

TEST_F(GitTest, BaseKinds) {
  auto turn = r_.Base(ctx_, "turn", "");
  ASSERT_FALSE(turn.has_value());
  EXPECT_EQ(turn.error().Message(), "no turn to compare with");
  EXPECT_EQ(r_.Base(ctx_, "turn", "abc123").value_or(BaseResult{}).rev, "abc123");
  // origin's head names "trunk".
  sh("git checkout -qb trunk && git update-ref refs/remotes/origin/trunk HEAD && "
     "git symbolic-ref refs/remotes/origin/HEAD refs/remotes/origin/trunk && "
     "git checkout -qb feature && echo f > f.txt && git add f.txt && git commit -qm f");
  EXPECT_EQ(r_.DefaultBranch(), "trunk");
  auto b = r_.Base(ctx_, "branch", "");
  ASSERT_TRUE(b.has_value()) << b.error().Message();
  EXPECT_EQ(b->name, "trunk");
  EXPECT_EQ(b->rev, gt::Sh(repo_, "git rev-parse trunk").substr(0, 40));
  EXPECT_EQ(r_.Base(ctx_, "other", "").value_or(BaseResult{}).rev, "HEAD");

  gt::Sh(sb_.path(), "mkdir plain && cd plain && git init -q -b dev");
  auto p = Open(ctx_, sb_.path() + "/plain");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->DefaultBranch(), "");
  auto e = p->Base(ctx_, "branch", "");
  ASSERT_TRUE(e.has_value()) << e.error().Message();
  EXPECT_EQ(e->rev, "4b825dc642cb6eb9a060e54bf8d69288fbee4904");
  EXPECT_EQ(e->name, "HEAD");
  sh("git checkout -q main");
  EXPECT_EQ(r_.Base(ctx_, "branch", "").value_or(BaseResult{}).name, "trunk");
}

// A repository's git folder may hold pipes where git keeps files. git's own runs are bound
// by the call's time limit; the files read here directly must not wait on them at all.
TEST_F(GitTest, GitFolderPipesAreSkipped) {
  auto released = [&](auto& work, std::vector<std::string> pipes) {
    if (work.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
    for (const std::string& p : pipes) {
      int fd = ::open((repo_ + p).c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    return false;
  };
  // The index: the snapshot builds its copy afresh and still sees the changes.
  sh("echo b > b.txt && mv .git/index .git/index.real && mkfifo .git/index");
  auto changes = std::async(std::launch::async, [&] { return r_.Changes(ctx_, "HEAD", ""); });
  EXPECT_TRUE(released(changes, {"/.git/index"})) << "the snapshot waited on a pipe";
  auto files = changes.get();
  ASSERT_TRUE(files.has_value()) << files.error().Message();
  ASSERT_EQ(files->size(), 1u);
  EXPECT_EQ((*files)[0].Path, "b.txt");
  // The refs that name the default branch.
  sh("rm .git/index && mv .git/index.real .git/index && git checkout -qb dev && "
     "git branch -qD main && mkdir -p .git/refs/remotes/origin && "
     "rm -f .git/packed-refs && mkfifo .git/packed-refs .git/refs/remotes/origin/HEAD");
  auto branch = std::async(std::launch::async, [&] { return r_.DefaultBranch(); });
  EXPECT_TRUE(released(branch, {"/.git/packed-refs", "/.git/refs/remotes/origin/HEAD"}))
      << "the default branch waited on a pipe";
  EXPECT_EQ(branch.get(), "");
}

TEST_F(GitTest, IgnoredAndNumstat) {
  sh("echo '*.log' > .gitignore");
  auto none = Ignored(ctx_, repo_, {"a.txt", "b.txt"});
  EXPECT_FALSE(none.has_value());
  auto some = Ignored(ctx_, repo_, {"a.txt", "x.log", "y.log"});
  ASSERT_TRUE(some.has_value());
  EXPECT_EQ(*some, (std::set<std::string>{"x.log", "y.log"}));
  EXPECT_FALSE(Ignored(ctx_, repo_, {}).has_value());
  auto n = parseNumstat(std::string("3\t1\ta.txt\0-\t-\tbin\0bad\0" "2\t0\t\0old\0new\0", 35));
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0], (numstat{"a.txt", 3, 1, false}));
  EXPECT_EQ(n[1], (numstat{"bin", 0, 0, true}));
  EXPECT_EQ(n[2], (numstat{"new", 2, 0, false}));
}

TEST(GitNoRepo, MissingGit) {
  gt::Sandbox sb;
  sb.env().Set("PATH", sb.path());
  // The executable is found once per process; without git on the path it is empty only when
  // no earlier test found it.
  if (command().empty()) {
    EXPECT_FALSE(Ignored(Context{}, sb.path(), {"a"}).has_value());
    auto r = Open(Context{}, sb.path());
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().Is(ErrNoGit()));
  }
}

}  // namespace
}  // namespace dravo::git
