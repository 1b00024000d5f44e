/*
 * Tests the repository reader against real git repositories in a sandbox, hand-written .git
 * folders and a fake jj program. Caches are emptied around each test, because answers and misses
 * outlive a single call and would leak into the next test. Where the question is whether git or jj
 * was asked again, a counting fake takes the runner's place and its number of calls shows the
 * cache hits. The JJ fixture builds on GitState and adds workspaces and a scripted jj on the
 * search path.
 */
#include "internal/gitstate/gitstate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>

#include "base/file.h"
#include "base/textutil.h"
#include "internal/childproc/gittest.h"

namespace kelvo::gitstate {
namespace {

using childproc::gittest::Sandbox;
using childproc::gittest::Sh;

std::string trim(const std::string& s) { return std::string(base::text::TrimSpace(s)); }

class GitState : public ::testing::Test {
 protected:
  void SetUp() override { ResetCaches(); }
  void TearDown() override {
    // The fakes capture locals of the test body by reference, so they must not stay installed
    // after the test ends.
    countCommits = saved_count_;
    askGit = saved_ask_;
    ResetCaches();
  }
  // Member initializers run when the fixture is built, before the test body can replace the hooks,
  // so these hold the real runners.
  CountCommitsFn saved_count_ = countCommits;
  AskGitFn saved_ask_ = askGit;
};

TEST_F(GitState, RealRepositoryShapes) {
  Sandbox sb;
  std::string main = sb.Repo("main");
  // Git refuses to check out one branch in two worktrees, so the linked one gets a branch of its
  // own.
  Sh(main, "mkdir -p a/b/c && git branch feature && git worktree add -q ../wt feature");
  std::string head = trim(Sh(main, "git rev-parse HEAD"));

  auto deep = Read(main + "/a/b/c");
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->Root, main);
  EXPECT_EQ(deep->Repo, "main");
  EXPECT_EQ(deep->Branch, "main");
  EXPECT_FALSE(deep->Detached);
  EXPECT_EQ(deep->Upstream, "");

  // The linked worktree: its own root, the main repository's refs, config and name.
  auto wt = Read(sb.path() + "/wt");
  ASSERT_TRUE(wt);
  EXPECT_EQ(wt->Root, sb.path() + "/wt");
  EXPECT_EQ(wt->Repo, "main");
  EXPECT_EQ(wt->Branch, "feature");
  auto loc = Locate(sb.path() + "/wt");
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc->gitdir, main + "/.git/worktrees/wt");
  EXPECT_EQ(loc->commondir, main + "/.git");
  // Root and GitDir belong to the linked worktree, while Main leads back to the first work tree.
  // GitEnv is empty because git finds this repository through the .git file by itself.
  Repo r = Find(sb.path() + "/wt");
  EXPECT_EQ(r.Main, main);
  EXPECT_EQ(r.GitDir, main + "/.git/worktrees/wt");
  EXPECT_TRUE(r.GitEnv().empty());

  // Packed refs only: the loose file is gone after pack-refs.
  Sh(main, "git pack-refs --all");
  ASSERT_FALSE(base::FileExists(main + "/.git/refs/heads/main"));
  // With the loose file gone, only the packed-refs scan can still produce the id.
  EXPECT_EQ(resolveRef(main + "/.git", main + "/.git", main, "refs/heads/main"), head);

  // Detached HEAD.
  Sh(main, "git checkout -q --detach");
  ResetCaches();
  auto det = Read(main);
  ASSERT_TRUE(det);
  EXPECT_TRUE(det->Detached);
  // The label of a detached head is the first seven characters of its commit id.
  EXPECT_EQ(det->Branch, head.substr(0, 7));
  EXPECT_EQ(det->Upstream, "");
  EXPECT_EQ(Branch(main), head.substr(0, 7));

  // A bare repository named proj.git.
  Sh(sb.path(), "git clone -q --bare main proj.git");
  auto bare = Locate(sb.path() + "/proj.git");
  EXPECT_FALSE(bare.has_value());  // a bare folder has no ".git" entry
  EXPECT_EQ(RepoName(sb.path() + "/proj.git"), "proj");
}

TEST_F(GitState, UpstreamCountsAndDirty) {
  Sandbox sb;
  std::string origin = sb.Repo("origin");
  Sh(sb.path(), "git clone -q origin clone");
  std::string clone = sb.path() + "/clone";
  Sh(origin, "echo 2 > b.txt && git add b.txt && git commit -qm two");
  // The fetch brings in origin's second commit, which is the one behind. The three commits made
  // afterwards exist only in the clone and are the three ahead.
  Sh(clone, "git fetch -q && for i in 1 2 3; do echo $i > c$i; git add c$i; git commit -qm c$i; done");
  auto st = Read(clone);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->Upstream, "refs/remotes/origin/main");
  EXPECT_EQ(st->Ahead, 3);
  EXPECT_EQ(st->Behind, 1);

  // Unchanged ids: the counts come from the cache, git is not asked.
  std::atomic<int> calls{0};
  // 99 is a count the real repository cannot give here, so it tells a fresh count from a cached
  // one.
  countCommits = [&](auto&, auto&, auto&) -> base::Result<Counts> {
    ++calls;
    return Counts{99, 99};
  };
  auto again = Read(clone);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Ahead, 3);
  EXPECT_EQ(calls.load(), 0);
  // A new commit changes the head id, so the cached pair no longer matches and the fake is called
  // once.
  Sh(clone, "echo 4 > c4 && git add c4 && git commit -qm c4");
  auto moved = Read(clone);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->Ahead, 99);
  EXPECT_EQ(calls.load(), 1);

  // A local upstream: remote ".".
  Sh(clone, "git checkout -q -b topic --track main");
  auto local = Read(clone);
  ASSERT_TRUE(local);
  EXPECT_EQ(local->Upstream, "refs/heads/main");
  EXPECT_EQ(local->Ahead, 0);  // same commit: no count

  // Changed files.
  Sh(clone, "echo x > c1 && echo y > c2 && git add c2 && echo z >> c2 && echo n > new.txt && "
            "echo s > c3 && git add c3");
  auto d = ReadDirty(clone);
  ASSERT_TRUE(d);
  // c2 is staged and then changed again, so it counts twice. Staged is c2 and c3, Modified is c1
  // and c2, and Untracked is new.txt.
  EXPECT_EQ(*d, (Dirty{2, 2, 1}));
  EXPECT_FALSE(ReadDirty(""));
  // A folder that does not exist makes the git run fail, which gives nullopt rather than zeros.
  EXPECT_FALSE(ReadDirty(sb.path() + "/nowhere"));
}

TEST_F(GitState, UnbornBranchAndMisses) {
  Sandbox sb;
  std::string empty = sb.path() + "/empty";
  Sh(sb.path(), "git init -q empty");
  auto st = Read(empty);
  // HEAD names a branch that has no commit yet. The name alone is enough for an answer, and
  // without an id nothing is counted.
  ASSERT_TRUE(st);
  EXPECT_EQ(st->Branch, "main");
  EXPECT_FALSE(st->Detached);
  EXPECT_EQ(st->Ahead, 0);

  std::string outside = sb.path() + "/plain";
  ASSERT_TRUE(base::MkdirAll(outside, 0755));
  // This call records the miss. The next one returns from that record before it looks at the disk,
  // although a repository exists by then.
  EXPECT_FALSE(Read(outside));
  Sh(outside, "git init -q");
  EXPECT_FALSE(Read(outside));  // the miss is remembered for 30 seconds
  EXPECT_FALSE(Read(""));
}

TEST_F(GitState, FileFixtures) {
  Sandbox sb;
  std::string root = sb.path() + "/fx";
  std::string git = root + "/.git";
  ASSERT_TRUE(base::MkdirAll(git + "/refs/heads", 0755));
  ASSERT_TRUE(base::WriteFile(git + "/HEAD", "ref: refs/heads/feature\n"));
  // There are no loose refs here, so both the head and the upstream id must come from this file.
  // The '^' line sits between them to show that it is skipped.
  ASSERT_TRUE(base::WriteFile(git + "/packed-refs",
                              "# pack-refs with: peeled\n"
                              "1111111111111111111111111111111111111111 refs/heads/feature\n"
                              "^2222222222222222222222222222222222222222\n"
                              "3333333333333333333333333333333333333333 refs/remotes/origin/feature\n"));
  // The section for "other" comes last on purpose. If its header did not end the "feature"
  // section, remote would become x and the upstream refs/remotes/x/feature.
  ASSERT_TRUE(base::WriteFile(git + "/config",
                              "[core]\n\tbare = false\n[branch \"feature\"]\n\tremote = origin\n"
                              "\tmerge = refs/heads/feature\n[branch \"other\"]\n\tremote = x\n"));
  Counts give{4, 5};
  // Checks the argument order as well: the head id comes first and the upstream id second, since
  // swapping them would swap ahead and behind.
  countCommits = [&](auto&, auto& h, auto& u) -> base::Result<Counts> {
    EXPECT_EQ(h, "1111111111111111111111111111111111111111");
    EXPECT_EQ(u, "3333333333333333333333333333333333333333");
    return give;
  };
  auto st = Read(root);
  ASSERT_TRUE(st);
  // The values follow the field order of State: root, repository, branch, detached, upstream,
  // ahead, behind, and then the three jj counts, which stay zero for git.
  EXPECT_EQ(*st, (State{root, "fx", "feature", false, "refs/remotes/origin/feature", 4, 5, 0, 0, 0}));
  EXPECT_EQ(resolveRef(git, git, root, "^2222222222222222222222222222222222222222"), "");

  // Refs that would leave the git folder are never read.
  ASSERT_TRUE(base::WriteFile(sb.path() + "/secret", "abc\n"));
  EXPECT_EQ(resolveRef(git, git, root, "../../secret"), "");
  EXPECT_FALSE(safeRef("-x"));
  EXPECT_FALSE(safeRef("/etc/passwd"));
  EXPECT_TRUE(safeRef("refs/heads/a.b"));

  // A .git symbolic link whose target is missing: not found, parents are not tried.
  std::string inner = root + "/sub";
  ASSERT_TRUE(base::MkdirAll(inner, 0755));
  ASSERT_EQ(::symlink((sb.path() + "/gone").c_str(), (inner + "/.git").c_str()), 0);
  // The path is cleaned as text first, so "x" need not exist. The parent folder has a valid .git,
  // which would be found if the search went on.
  EXPECT_FALSE(Locate(inner + "/x/.."));
  EXPECT_FALSE(Locate(inner));

  // A linked worktree by hand: relative gitdir and commondir.
  std::string wt = sb.path() + "/wt2";
  ASSERT_TRUE(base::MkdirAll(git + "/worktrees/feat", 0755));
  ASSERT_TRUE(base::MkdirAll(wt, 0755));
  // The path is relative to the folder holding this file, so it leads to the sibling fx. The
  // commondir value below is relative to the worktree's git folder and climbs two levels to .git.
  ASSERT_TRUE(base::WriteFile(wt + "/.git", "gitdir: ../fx/.git/worktrees/feat\n"));
  ASSERT_TRUE(base::WriteFile(git + "/worktrees/feat/commondir", "../..\n"));
  ASSERT_TRUE(base::WriteFile(git + "/worktrees/feat/HEAD",
                              "4444444444444444444444444444444444444444\n"));
  auto loc = Locate(wt);
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc->gitdir, git + "/worktrees/feat");
  EXPECT_EQ(loc->commondir, git);
  EXPECT_EQ(Branch(wt), "4444444");
  ASSERT_TRUE(base::WriteFile(git + "/worktrees/feat/HEAD", "abcdefgh\n"));
  EXPECT_EQ(Branch(wt), "");  // too short to be an id
  // Read is less strict than Branch: more than six characters that are not a ref count as a
  // detached head, so the same HEAD gives an answer here and none above.
  auto short_head = Read(wt);
  ASSERT_TRUE(short_head);
  EXPECT_TRUE(short_head->Detached);

  // In "/x/.git.git" the last part is not exactly ".git", so only the suffix is cut and ".git"
  // remains. The trailing slash of "/x/plain/" goes away when the path is cleaned.
  for (auto [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"/src/app/.git", "app"}, {"/src/proj.git", "proj"}, {"/x/y/.bare", "y"},
           {"/x/y/git", "y"}, {"/x/.git.git", ".git"}, {"/x/plain/", "plain"}}) {
    EXPECT_EQ(RepoName(in), want) << in;
  }
}

// Repository files that are FIFOs are never opened into a blocking read, and a config
// line past the scanner's bound ends the reading without holding the whole file.
TEST_F(GitState, HostileRepositoryFiles) {
  Sandbox sb;
  std::string root = sb.path() + "/fifo";
  std::string git = root + "/.git";
  ASSERT_TRUE(base::MkdirAll(git + "/refs/heads", 0755));
  ASSERT_TRUE(base::WriteFile(git + "/HEAD", "ref: refs/heads/main\n"));
  ASSERT_EQ(::mkfifo((git + "/refs/heads/main").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((git + "/packed-refs").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((git + "/config").c_str(), 0644), 0);
  // With a blocking open this call would hang, as no process writes to the FIFOs. Each refusal
  // acts like a missing file instead, leaving the id and the upstream empty.
  auto st = Read(root);
  ASSERT_TRUE(st);  // the branch alone is an answer
  EXPECT_EQ(st->Branch, "main");
  EXPECT_EQ(st->Upstream, "");

  std::string root2 = sb.path() + "/long";
  std::string git2 = root2 + "/.git";
  ASSERT_TRUE(base::MkdirAll(git2, 0755));
  ASSERT_TRUE(base::WriteFile(git2 + "/HEAD", "ref: refs/heads/main\n"));
  // The remote line is read before the 70000 characters pass the 65536 limit. The upstream is
  // still empty, because a reading that was cut off discards what it had found.
  ASSERT_TRUE(base::WriteFile(git2 + "/config", "[branch \"main\"]\n\tremote = origin\n\tmerge = " +
                                                    std::string(70000, 'x') + "\n"));
  EXPECT_EQ(upstreamOf(git2, "main"), "");
  // Carriage returns must not spoil the comparison with the section header, and the last line
  // counts although no newline ends it.
  ASSERT_TRUE(base::WriteFile(git2 + "/config",
                              "[branch \"main\"]\r\n\tremote = origin\r\n\tmerge = refs/heads/main"));
  EXPECT_EQ(upstreamOf(git2, "main"), "refs/remotes/origin/main");
}

// Reftable: HEAD and refs come from git (faked here) and are cached by tables.list.
TEST_F(GitState, Reftable) {
  Sandbox sb;
  std::string root = sb.path() + "/rt";
  std::string git = root + "/.git";
  ASSERT_TRUE(base::MkdirAll(git + "/reftable", 0755));
  ASSERT_TRUE(base::WriteFile(git + "/HEAD", "ref: refs/heads/.invalid\n"));
  ASSERT_TRUE(base::WriteFile(git + "/reftable/tables.list", "0001.ref\n"));
  std::string sha(40, 'a');
  int calls = 0;
  // The fake reads mode at the time of each call, so changing it later changes what git seems to
  // answer.
  std::string mode = "branch";
  askGit = [&](const std::string& dir, const std::vector<std::string>& args) -> base::Result<std::string> {
    ++calls;
    EXPECT_EQ(dir, root);
    if (args[0] == "rev-parse" && args[1] == "HEAD") {
      if (mode == "branch") return sha + "\nrefs/heads/main";
      if (mode == "detached") return sha + "\nHEAD";
      return base::Err(base::Error("exit status 128"));
    }
    if (args[0] == "symbolic-ref") return std::string("refs/heads/fresh");
    if (args[0] == "rev-parse" && args[1] == "-q") {
      // Exit status 1 is git's clear answer that there is no such commit. The killed run below it
      // says nothing about the ref.
      if (args.back() == "refs/heads/none^{commit}") return base::Err(base::Error("exit status 1"));
      if (args.back() == "refs/heads/broken^{commit}") return base::Err(base::Error("signal: killed"));
      return std::string(40, 'b');
    }
    return base::Err(base::Error("unexpected"));
  };
  EXPECT_TRUE(usesReftable(git));
  Head h = ReftableHead(git, git, root);
  EXPECT_EQ(h.branch, "main");
  EXPECT_EQ(h.sha, sha);
  EXPECT_FALSE(h.detached);
  // One run delivers both the id and the branch name.
  EXPECT_EQ(calls, 1);
  h = ReftableHead(git, git, root);
  EXPECT_EQ(calls, 1);  // unchanged stamp

  EXPECT_EQ(reftableRef(git, git, root, "refs/heads/none"), "");
  EXPECT_EQ(reftableRef(git, git, root, "refs/heads/none"), "");
  EXPECT_EQ(calls, 2);  // "no commit" is cached
  // Both calls reach the fake, taking the count from 2 to 4. Remembering such a failure would hide
  // the ref until the tables change.
  EXPECT_EQ(reftableRef(git, git, root, "refs/heads/broken"), "");
  EXPECT_EQ(reftableRef(git, git, root, "refs/heads/broken"), "");
  EXPECT_EQ(calls, 4);  // other failures are not
  // A name that starts with a dash would be read by git as an option, so it is refused before any
  // run.
  EXPECT_EQ(reftableRef(git, git, root, "--output=x"), "");
  EXPECT_EQ(calls, 4);

  ASSERT_TRUE(base::WriteFile(git + "/reftable/tables.list", "0001.ref\n0002.ref\n"));
  mode = "detached";
  h = ReftableHead(git, git, root);
  EXPECT_TRUE(h.detached);
  EXPECT_EQ(h.branch, "aaaaaaa");
  EXPECT_EQ(reftableRef(git, git, root, "refs/heads/none"), "");
  // From 4, one run for the head and one for the ref that had been cached as "no commit".
  EXPECT_EQ(calls, 6);  // the stamp changed: asked again

  ASSERT_TRUE(base::WriteFile(git + "/reftable/tables.list", "0003.ref\n"));
  // Here rev-parse fails because HEAD has no commit, so the branch name has to come from
  // symbolic-ref.
  mode = "unborn";
  h = ReftableHead(git, git, root);
  EXPECT_EQ(h.branch, "fresh");
  EXPECT_EQ(h.sha, "");
  auto st = Read(root);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->Branch, "fresh");
  EXPECT_EQ(Branch(root), "fresh");

  // Linked worktree without its own tables.list.
  std::string wtgit = git + "/worktrees/w";
  ASSERT_TRUE(base::MkdirAll(wtgit, 0755));
  // A missing list shows as "-", followed by the text of the shared list and a zero byte. The byte
  // is built with std::string(1, '\0') because appending the literal "\0" would add nothing.
  EXPECT_EQ(reftableStamp(wtgit, git), std::string("-") + "0003.ref\n" + std::string(1, '\0'));
}

// A fake jj on the search path answers with a fixed listing.
class JJ : public GitState {
 protected:
  void fakeJJ(Sandbox& sb, const std::string& output, bool fail = false) {
    std::string bin = sb.path() + "/bin";
    ASSERT_TRUE(base::MkdirAll(bin, 0755));
    ASSERT_TRUE(base::WriteFile(bin + "/out", output));
    // Each run appends one line to the calls file, which is how calls() counts runs that happen in
    // another process.
    ASSERT_TRUE(base::WriteFile(bin + "/jj",
                                "#!/bin/sh\necho run >> " + bin + "/calls\n" +
                                    (fail ? "exit 1\n" : "cat " + bin + "/out\n"),
                                0755));
    // The fake goes in front, so it hides an installed jj, while git and the shell are still found
    // in the rest of the path.
    sb.env().Set("PATH", bin + ":" + std::string(std::getenv("PATH")));
  }
  int calls(Sandbox& sb) {
    auto d = base::ReadFile(sb.path() + "/bin/calls");
    return d ? static_cast<int>(std::count(d->begin(), d->end(), '\n')) : 0;
  }
  // Builds just enough of a jj workspace by hand. The file in op_heads/heads names the current
  // operation, and git_target, relative to the store folder, leads either to the workspace's own
  // .git or to a bare repository inside the store.
  std::string workspace(Sandbox& sb, const std::string& name, bool colocated) {
    std::string ws = sb.path() + "/" + name;
    EXPECT_TRUE(base::MkdirAll(ws + "/.jj/repo/op_heads/heads", 0755));
    EXPECT_TRUE(base::MkdirAll(ws + "/.jj/repo/store", 0755));
    EXPECT_TRUE(base::WriteFile(ws + "/.jj/repo/op_heads/heads/abc", ""));
    if (colocated) {
      Sh(ws, "git init -q");
      EXPECT_TRUE(base::WriteFile(ws + "/.jj/repo/store/git_target", "../../../.git"));
    } else {
      Sh(ws + "/.jj/repo/store", "git init -q --bare git");
      EXPECT_TRUE(base::WriteFile(ws + "/.jj/repo/store/git_target", "git"));
    }
    return ws;
  }
};

// Builds one tab-separated record as the jj template prints it. The root flag comes before
// conflict and divergent in the parameters but after them in the record. The change id is "chg"
// plus the id, so "w" becomes "chgw".
std::string line(char side, std::string id, std::string parents, bool empty,
                 std::string bookmarks = "", std::string desc = "", bool root = false,
                 bool conflict = false, bool divergent = false) {
  auto b = [](bool v) { return v ? "true" : "false"; };
  return std::string(1, side) + "\t" + id + "\t" + parents + "\tchg" + id + "\t" + b(empty) + "\t" +
         b(conflict) + "\t" + b(divergent) + "\t" + b(root) + "\t" + bookmarks + "\tfalse\t" + desc +
         "\n";
}

TEST_F(JJ, SummarizeCases) {
  // Empty working copy on a bookmarked commit.
  State s = summarizeJJ(line('A', "w", "b", true) + line('A', "b", "t", false, "feat") +
                        line('T', "t", "r", false, "main"));
  // The empty working copy w is passed over, so its parent b names the branch. It is not counted
  // either, which leaves b as the one commit ahead.
  EXPECT_EQ(s.Branch, "feat");
  EXPECT_EQ(s.Unbookmarked, 0);
  EXPECT_EQ(s.Upstream, "trunk()");
  EXPECT_EQ(s.Ahead, 1);
  EXPECT_FALSE(s.Detached);

  // Two non-empty commits above the bookmark, one conflicted and one divergent.
  s = summarizeJJ(line('A', "w", "x", false, "", "", false, true) +
                  line('A', "x", "b", false, "", "", false, false, true) +
                  line('A', "b", "t", false, "feat") + line('B', "o", "t", false) +
                  line('T', "t", "r", false));
  EXPECT_EQ(s.Branch, "feat");
  // w and x lie above the bookmark; Ahead adds the bookmarked b itself and makes three. The single
  // 'B' record is the commit behind.
  EXPECT_EQ(s.Unbookmarked, 2);
  EXPECT_EQ(s.Ahead, 3);
  EXPECT_EQ(s.Behind, 1);
  EXPECT_EQ(s.Conflicts, 1);
  EXPECT_EQ(s.Divergent, 1);

  // No bookmark down to trunk: detached, named by description or change id.
  s = summarizeJJ(line('A', "w", "t", false, "", "wip: thing") + line('T', "t", "r", false));
  EXPECT_TRUE(s.Detached);
  EXPECT_EQ(s.Branch, "wip: thing");
  s = summarizeJJ(line('A', "w", "t", false) + line('T', "t", "r", false));
  EXPECT_EQ(s.Branch, "chgw");

  // trunk() is the root commit: no upstream, no counts.
  s = summarizeJJ(line('A', "w", "z", false, "b1") + line('T', "z", "", true, "", "", true));
  // The bookmark still names the branch; only the comparison with trunk is dropped.
  EXPECT_EQ(s.Branch, "b1");
  EXPECT_EQ(s.Upstream, "");
  EXPECT_EQ(s.Ahead, 0);

  // Empty commits whose parents loop end the walk instead of spinning.
  s = summarizeJJ(line('A', "w", "x", true) + line('A', "x", "w", true) + line('T', "t", "r", false));
  EXPECT_TRUE(s.Detached);
  EXPECT_EQ(s.Branch, "chgw");

  // Malformed lines are skipped; nothing usable gives an empty state.
  EXPECT_EQ(summarizeJJ("garbage\nAB\tx\n"), State{});
  EXPECT_EQ(summarizeJJ(""), State{});
}

TEST_F(JJ, WorkspacesAndCache) {
  Sandbox sb;
  fakeJJ(sb, line('A', "w", "b", true) + line('A', "b", "t", false, "feat") +
                 line('T', "t", "r", false));
  std::string co = workspace(sb, "co", true);
  std::string plain = workspace(sb, "plain", false);

  Repo r = Find(co + "/.");
  EXPECT_TRUE(r.JJ);
  EXPECT_EQ(r.Root, co);
  EXPECT_EQ(r.GitDir, co + "/.git");
  EXPECT_TRUE(r.GitEnv().empty());

  Repo p = Find(plain);
  EXPECT_TRUE(p.JJ);
  EXPECT_EQ(p.Main, plain);
  // The git data lies inside the store, where git would not find it from the workspace, so both
  // variables are needed.
  EXPECT_EQ(p.GitEnv(), (std::vector<std::string>{"GIT_DIR=" + plain + "/.jj/repo/store/git",
                                                  "GIT_WORK_TREE=" + plain}));

  auto st = Read(plain);
  ASSERT_TRUE(st);
  EXPECT_EQ(st->Root, plain);
  EXPECT_EQ(st->Repo, "plain");
  EXPECT_EQ(st->Branch, "feat");
  EXPECT_EQ(calls(sb), 1);
  EXPECT_EQ(Branch(plain), "feat");
  EXPECT_EQ(calls(sb), 1);  // same operation heads
  // A new operation head means the jj repository has changed, so the cached listing no longer
  // counts and jj runs a second time.
  ASSERT_TRUE(base::WriteFile(plain + "/.jj/repo/op_heads/heads/def", ""));
  EXPECT_TRUE(Read(plain));
  EXPECT_EQ(calls(sb), 2);
  EXPECT_FALSE(ReadDirty(plain));

  // A git repository nested deeper than the jj workspace wins.
  std::string nested = sb.Repo("plain/inner");
  auto g = Read(nested);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Root, nested);
  EXPECT_EQ(g->Branch, "main");
  EXPECT_FALSE(Find(nested).JJ);
}

TEST_F(JJ, FailureCachedUntilNewOperation) {
  Sandbox sb;
  fakeJJ(sb, "", true);
  std::string ws = workspace(sb, "ws", false);
  EXPECT_FALSE(readJJ(ws, ws + "/.jj/repo"));
  // The failure is remembered for the same operation heads, so a jj that keeps failing is not
  // started again on each call.
  EXPECT_FALSE(readJJ(ws, ws + "/.jj/repo"));
  EXPECT_EQ(calls(sb), 1);
  ASSERT_TRUE(base::WriteFile(ws + "/.jj/repo/op_heads/heads/n2", ""));
  EXPECT_FALSE(readJJ(ws, ws + "/.jj/repo"));
  EXPECT_EQ(calls(sb), 2);

  // A secondary workspace: ".jj/repo" is a file naming the main repository folder.
  std::string second = sb.path() + "/second";
  ASSERT_TRUE(base::MkdirAll(second + "/.jj", 0755));
  // The path starts at the .jj folder that holds this file: two levels up is the sandbox, and from
  // there it enters ws.
  ASSERT_TRUE(base::WriteFile(second + "/.jj/repo", "../../ws/.jj/repo\n"));
  auto loc = locateJJ(second + "/deeper/..");
  ASSERT_TRUE(loc);
  EXPECT_EQ(loc->root, second);
  EXPECT_EQ(loc->repo, ws + "/.jj/repo");
  EXPECT_EQ(Find(second).Main, ws);
}

}  // namespace
}  // namespace kelvo::gitstate
