// The local file methods on temporary folders.
#include "internal/dravo/client/localfs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/filepath.h"
#include "base/jsontext.h"
#include "base/testutil/testutil.h"
#include "internal/childproc/gittest.h"
#include "internal/dravo/git/git.h"

namespace dravo::client {
namespace {

namespace gt = kelvo::childproc::gittest;

class LocalFS : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = sb_.path() + "/home";  // the sandbox's HOME
    root_ = sb_.path();
  }
  void put(const std::string& rel, const std::string& data = "x") {
    std::string full = root_ + "/" + rel;
    ASSERT_TRUE(base::MkdirAll(base::filepath::Dir(full), 0755).has_value());
    ASSERT_TRUE(base::WriteFile(full, data).has_value());
  }
  std::vector<std::string> names(const FSList& l) {
    std::vector<std::string> out;
    for (const FSEntry& e : l.Entries) out.push_back(e.Name + (e.Dir ? "/" : ""));
    return out;
  }
  std::string message(const base::Status& s) { return s ? "" : s.error().Message(); }

  gt::Sandbox sb_;
  std::string home_;
  std::string root_;
};

TEST_F(LocalFS, HostPathForms) {
  struct {
    std::string p, base, want;
  } cases[] = {
      {"", "", home_},
      {"~", "", home_},
      {"  ~ \t", "", home_},
      {"~/a//b/../c", "", home_ + "/a/c"},
      {"/srv//x/./y/..", "", "/srv/x"},
      {"docs", "", home_ + "/docs"},
      {"notes.txt", "/srv", "/srv/notes.txt"},
      {"../up", "~/proj", home_ + "/up"},
      {"rel", "sub", home_ + "/sub/rel"},
  };
  for (const auto& c : cases) EXPECT_EQ(hostPath(c.p, c.base), c.want) << c.p << " | " << c.base;
}

TEST_F(LocalFS, ListMarksAndOrder) {
  put("home/docs/b.txt");
  put("home/docs/A.txt");
  put("home/docs/.hidden");
  put("home/docs/zeta/f");
  put("home/docs/Proj/.git/HEAD");
  put("home/docs/plain/x");
  ASSERT_EQ(::symlink((home_ + "/docs/zeta").c_str(), (home_ + "/docs/link").c_str()), 0);
  ASSERT_EQ(::symlink("/nowhere/at/all", (home_ + "/docs/broken").c_str()), 0);

  auto l = fsList({.Dir = "docs"});
  ASSERT_TRUE(l.has_value()) << l.error().Message();
  EXPECT_EQ(l->Dir, home_ + "/docs");
  EXPECT_EQ(l->Parent, home_);
  EXPECT_EQ(l->Home, home_);
  EXPECT_EQ(names(*l), (std::vector<std::string>{"link/", "plain/", "Proj/", "zeta/", "A.txt",
                                                 "b.txt", "broken"}));
  for (const FSEntry& e : l->Entries) {
    EXPECT_EQ(e.Repo, e.Name == "Proj") << e.Name;
    EXPECT_FALSE(e.Ignored);
  }
  auto hidden = fsList({.Dir = " ~/docs ", .Hidden = true});
  ASSERT_TRUE(hidden.has_value());
  EXPECT_EQ(hidden->Entries.size(), 8u);

  for (std::string d : {"", "~", "  ~  "}) {
    auto h = fsList({.Dir = d});
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->Dir, home_);
  }
  auto top = fsList({.Dir = "/"});
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->Parent, "");
  EXPECT_FALSE(fsList({.Dir = "/no/such/folder"}).has_value());
}

// The app's own save temporaries are never listed: one a killed save left is dropped, one a
// save is writing stays for it; a person's file of a like name is listed.
TEST_F(LocalFS, ListLeavesOutSaveTemporaries) {
  put("home/w/a.txt");
  put("home/w/.nuvi-config");
  put("home/w/.nuvi-save-Dead01", "half");
  auto held = base::SaveTemp::Create(home_ + "/w");
  ASSERT_TRUE(held.has_value());
  auto l = fsList({.Dir = "w", .Hidden = true});
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(names(*l), (std::vector<std::string>{".nuvi-config", "a.txt"}));
  EXPECT_FALSE(base::FileExists(home_ + "/w/.nuvi-save-Dead01"));
  EXPECT_TRUE(base::FileExists(held->path()));
}

TEST_F(LocalFS, ListStopsAtTheEntryLimit) {
  std::string dir = root_ + "/many";
  ASSERT_TRUE(base::MkdirAll(dir, 0755).has_value());
  for (int i = 0; i < 6000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/f%04d", i);
    int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // A late folder by name is past the limit and never listed.
  ASSERT_EQ(::mkdir((dir + "/zz").c_str(), 0755), 0);
  ASSERT_TRUE(base::WriteFile(dir + "/.hidden", "").has_value());
  auto l = fsList({.Dir = dir});
  ASSERT_TRUE(l.has_value());
  ASSERT_EQ(l->Entries.size(), kListEntries);
  EXPECT_EQ(l->Entries.front().Name, "f0000");
  EXPECT_EQ(l->Entries.back().Name, "f4999");
  // The cut listing says how many it would show: the hidden entry only when asked for.
  EXPECT_EQ(l->Total, 6001);
  EXPECT_EQ(fsList({.Dir = dir, .Hidden = true})->Total, 6002);
  auto whole = fsList({.Dir = root_});
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->Total, 0) << "a listing that is whole has no total";
}

TEST_F(LocalFS, RepoMarksStopAfterFiveHundredFolders) {
  std::string dir = root_ + "/repos";
  for (int i = 0; i <= kRepoTests; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/d%03d", i);
    ASSERT_TRUE(base::MkdirAll(dir + name + "/.git", 0755).has_value());
  }
  auto l = fsList({.Dir = dir});
  ASSERT_TRUE(l.has_value());
  ASSERT_EQ(l->Entries.size(), static_cast<size_t>(kRepoTests) + 1);
  for (int i = 0; i < kRepoTests; ++i) EXPECT_TRUE(l->Entries[i].Repo) << l->Entries[i].Name;
  EXPECT_EQ(l->Entries.back().Name, "d500");
  EXPECT_FALSE(l->Entries.back().Repo);
}

TEST_F(LocalFS, ListSortsByLowerCasedUnicodeNames) {
  for (const char* n : {"Éz", "éa", "b", "Zed", "apple"}) put(std::string("uni/") + n);
  auto l = fsList({.Dir = root_ + "/uni"});
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(names(*l), (std::vector<std::string>{"apple", "b", "Zed", "éa", "Éz"}));
}

TEST_F(LocalFS, ListIgnoredInsideAndOutsideWorktree) {
  gt::Sh(root_, "mkdir repo && cd repo && git init -q && printf 'build/\\n*.log\\n' > .gitignore && "
                "mkdir build src && touch a.log b.txt");
  auto l = fsList({.Dir = root_ + "/repo", .Ignored = true});
  ASSERT_TRUE(l.has_value());
  for (const FSEntry& e : l->Entries) {
    EXPECT_EQ(e.Ignored, e.Name == "build" || e.Name == "a.log") << e.Name;
  }
  // The repository's own settings run nothing while it is asked.
  std::string mark = root_ + "/ran";
  gt::Sh(root_ + "/repo", "git config core.fsmonitor 'touch " + mark + "'");
  ASSERT_TRUE(fsList({.Dir = root_ + "/repo", .Ignored = true}).has_value());
  EXPECT_FALSE(base::FileExists(mark));
  put("loose/a.log");
  auto out = fsList({.Dir = root_ + "/loose", .Ignored = true});
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->Entries.size(), 1u);
  EXPECT_FALSE(out->Entries[0].Ignored);
}

TEST_F(LocalFS, StatNeverFails) {
  put("srv/notes.txt", "hello");
  FSStat s = fsStat({.Path = "notes.txt", .Base = root_ + "/srv"});
  EXPECT_EQ(s, (FSStat{.Path = root_ + "/srv/notes.txt", .Exists = true, .Size = 5}));
  FSStat d = fsStat({.Path = root_ + "/srv", .Base = ""});
  EXPECT_TRUE(d.Exists && d.Dir);
  FSStat missing = fsStat({.Path = "/no/such/thing", .Base = ""});
  EXPECT_EQ(missing, (FSStat{.Path = "/no/such/thing"}));
}

TEST_F(LocalFS, ReadCaps) {
  put("f.txt", "0123456789");
  for (int64_t max : {int64_t{0}, int64_t{-1}, int64_t{10}, int64_t{1} << 40}) {
    auto r = fsRead({.Path = root_ + "/f.txt", .Max = max});
    ASSERT_TRUE(r.has_value()) << max;
    EXPECT_EQ(r->Data.data, "0123456789");
  }
  auto small = fsRead({.Path = root_ + "/f.txt", .Max = 4});
  ASSERT_FALSE(small.has_value());
  EXPECT_EQ(small.error().Message(), root_ + "/f.txt is larger than 4 bytes");

  std::string big = root_ + "/big";
  int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, int64_t{40} << 20), 0);
  ::close(fd);
  auto r = fsRead({.Path = big});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), big + " is larger than 33554432 bytes");

  auto dir = fsRead({.Path = "~"});
  ASSERT_FALSE(dir.has_value());
  EXPECT_EQ(dir.error().Message(), "~ is no file");
  // A pipe is no file either, and reading it cannot hang the call.
  std::string fifo = root_ + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto p = fsRead({.Path = fifo});
  ASSERT_FALSE(p.has_value());
  EXPECT_EQ(p.error().Message(), fifo + " is no file");
  EXPECT_FALSE(fsRead({.Path = root_ + "/missing"}).has_value());
}

TEST_F(LocalFS, ReadsWholeFilesOfAnySize) {
  std::string data;
  for (int i = 0; data.size() < 300000; ++i) data += std::to_string(i) + ",";
  put("mid.bin", data);
  auto r = fsRead({.Path = root_ + "/mid.bin"});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Data.data, data);
  auto exact = fsRead({.Path = root_ + "/mid.bin", .Max = static_cast<int64_t>(data.size())});
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->Data.data.size(), data.size());
  // Files that report no size still give their content.
  auto proc = fsRead({.Path = "/proc/self/status"});
  ASSERT_TRUE(proc.has_value()) << proc.error().Message();
  EXPECT_NE(proc->Data.data.find("Name:"), std::string::npos);
}

TEST_F(LocalFS, WriteOnlyWhenUnchanged) {
  std::string f = root_ + "/doc.txt";
  put("doc.txt", "old");
  ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
  std::string shown = git::Hash("old");

  auto stale = fsWrite({.Path = f, .Hash = git::Hash("other"), .Text = "new"});
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error().Message(), "the file changed since it was shown");
  EXPECT_EQ(*base::ReadFile(f), "old");

  auto ok = fsWrite({.Path = f, .Hash = shown, .Text = "new"});
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_EQ(*ok, git::Hash("new"));
  EXPECT_EQ(*base::ReadFile(f), "new");
  EXPECT_EQ(base::Stat(f)->Perm(), 0640u);
  // The shown hash is now stale; Force writes anyway.
  EXPECT_FALSE(fsWrite({.Path = f, .Hash = shown, .Text = "again"}).has_value());
  ASSERT_TRUE(fsWrite({.Path = f, .Hash = "", .Text = "forced", .Force = true}).has_value());
  EXPECT_EQ(*base::ReadFile(f), "forced");

  EXPECT_FALSE(fsWrite({.Path = root_ + "/absent", .Hash = git::Hash(""), .Text = "x"}).has_value());
  // A forced save of a pipe is refused before anything reads it.
  std::string fifo = root_ + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto pipe = fsWrite({.Path = fifo, .Hash = "", .Text = "x", .Force = true});
  ASSERT_FALSE(pipe.has_value());
  EXPECT_EQ(pipe.error().Message(), "not a regular file");
  EXPECT_FALSE(base::FileExists(root_ + "/absent"));
  // No temporary file is left behind.
  auto l = fsList({.Dir = root_, .Hidden = true});
  for (const FSEntry& e : l->Entries) EXPECT_FALSE(e.Name.starts_with(".nuvi-")) << e.Name;
}

// What a save leaves on disk for the kinds of file a person edits: the file's identity (its
// inode with its other names, the link that led to it, its mode) and its bytes, or, where it
// refuses, the file exactly as it was. The read-only file is judged by its mode, so the test
// holds for root too, which the system lets write anyway.
TEST_F(LocalFS, SaveKeepsTheFilesIdentity) {
  struct stat st {};
  auto inode = [&](const std::string& p) {
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
  };
  auto save = [&](const std::string& p, const std::string& was, const std::string& text) {
    return fsWrite({.Path = p, .Hash = git::Hash(was), .Text = text});
  };

  // A read-only file is refused and left alone, by mode and by content.
  std::string ro = root_ + "/c_ro.txt";
  put("c_ro.txt", "read only\n");
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  const ino_t roIno = inode(ro).st_ino;
  auto refused = save(ro, "read only\n", "changed\n");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), git::ErrReadOnly().Message());
  EXPECT_EQ(*base::ReadFile(ro), "read only\n");
  EXPECT_EQ(inode(ro).st_ino, roIno);
  EXPECT_EQ(inode(ro).st_mode & 07777, 0444u);
  EXPECT_FALSE(fsWrite({.Path = ro, .Hash = "", .Text = "forced\n", .Force = true}).has_value())
      << "not even an overwrite after a conflict";
  EXPECT_EQ(*base::ReadFile(ro), "read only\n");

  // A hard-linked file is written in place: one inode, two names, both with the new text.
  std::string hard = root_ + "/k_hard.txt", hard2 = root_ + "/k_hard2.txt";
  put("k_hard.txt", "linked\n");
  ASSERT_EQ(::chmod(hard.c_str(), 0640), 0);
  ASSERT_EQ(::link(hard.c_str(), hard2.c_str()), 0);
  const ino_t hardIno = inode(hard).st_ino;
  auto linked = save(hard, "linked\n", "new text, longer than the old\n");
  ASSERT_TRUE(linked.has_value()) << linked.error().Message();
  EXPECT_EQ(inode(hard).st_ino, hardIno);
  EXPECT_EQ(inode(hard).st_nlink, 2u);
  EXPECT_EQ(inode(hard).st_mode & 07777, 0640u);
  EXPECT_EQ(*base::ReadFile(hard2), "new text, longer than the old\n");
  ASSERT_TRUE(save(hard2, "new text, longer than the old\n", "short\n").has_value());
  EXPECT_EQ(*base::ReadFile(hard), "short\n") << "a shorter text leaves no tail of the old";
  EXPECT_FALSE(save(hard, "linked\n", "stale\n").has_value());
  EXPECT_EQ(*base::ReadFile(hard2), "short\n");

  // A file reached through a link (here a link to a link) is saved in its own folder; the
  // links stay links and the file keeps its mode.
  ASSERT_TRUE(base::MkdirAll(root_ + "/real", 0755).has_value());
  std::string target = root_ + "/real/t.txt", link1 = root_ + "/l1.txt", link2 = root_ + "/l2.txt";
  put("real/t.txt", "through\n");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("real/t.txt", link1.c_str()), 0);
  ASSERT_EQ(::symlink("l1.txt", link2.c_str()), 0);
  auto through = save(link2, "through\n", "saved through\n");
  ASSERT_TRUE(through.has_value()) << through.error().Message();
  EXPECT_TRUE(S_ISLNK(inode(link1).st_mode));
  EXPECT_TRUE(S_ISLNK(inode(link2).st_mode));
  EXPECT_EQ(*base::ReadFile(target), "saved through\n");
  EXPECT_EQ(inode(target).st_mode & 07777, 0600u);
  ASSERT_TRUE(fsWrite({.Path = link1, .Hash = "", .Text = "forced\n", .Force = true}).has_value());
  EXPECT_EQ(*base::ReadFile(target), "forced\n");
  EXPECT_TRUE(S_ISLNK(inode(link1).st_mode));

  // A link that leads nowhere, or round in a loop, is not saved, and says why.
  std::string loop = root_ + "/loop.txt";
  ASSERT_EQ(::symlink("loop.txt", loop.c_str()), 0);
  auto looped = save(loop, "", "x");
  ASSERT_FALSE(looped.has_value());
  EXPECT_EQ(base::ErrnoOf(looped.error()), ELOOP) << looped.error().Message();
  std::string dangling = root_ + "/dangling.txt";
  ASSERT_EQ(::symlink("no-such-file", dangling.c_str()), 0);
  EXPECT_FALSE(save(dangling, "", "x").has_value());
  EXPECT_FALSE(base::FileExists(root_ + "/no-such-file"));

  // A file of another owner keeps it: given back to the new file where the saver may (root),
  // else written in place.
  std::string other = root_ + "/other_owner.txt";
  put("other_owner.txt", "theirs\n");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(other.c_str(), 0664), 0);
    ASSERT_TRUE(save(other, "theirs\n", "mine\n").has_value());
    EXPECT_EQ(inode(other).st_uid, 65534u);
    EXPECT_EQ(inode(other).st_gid, 65534u);
    EXPECT_EQ(inode(other).st_mode & 07777, 0664u);
    EXPECT_EQ(*base::ReadFile(other), "mine\n");
  }

  // No save leaves a temporary file or a copy of an old text behind.
  for (const std::string& dir : {root_, root_ + "/real"}) {
    auto l = fsList({.Dir = dir, .Hidden = true});
    ASSERT_TRUE(l.has_value());
    for (const FSEntry& e : l->Entries) EXPECT_FALSE(e.Name.starts_with(".nuvi-")) << e.Name;
  }
}

TEST_F(LocalFS, WritesContentThatIsNotUTF8AsItIs) {
  const std::string cases[] = {
      "caf\xE9 na\xEFve\n",
      std::string("\xFF", 1),
      "one\r\ntwo\nthree\r\n",
      "caf\xC3\xA9\n",
  };
  for (const std::string& c : cases) {
    put("w.txt", "before");
    FSWriteParams p{.Path = root_ + "/w.txt", .Hash = git::Hash("before"), .Text = ""};
    base::json::PutText(c, p.Text, p.Data);
    // As the app sends it: a value made through JSON, read back as the dispatcher does.
    auto v = base::json::ToValue(p);
    ASSERT_TRUE(v);
    auto h = localWrite("fs.write", *v);
    ASSERT_TRUE(h.has_value()) << h.error().Message();
    EXPECT_EQ(h->text, "\"" + git::Hash(c) + "\"") << c;
    EXPECT_EQ(*base::ReadFile(root_ + "/w.txt"), c);
  }
}

TEST_F(LocalFS, ChangeableGuards) {
  ASSERT_TRUE(base::MkdirAll(root_ + "/work", 0755).has_value());
  ASSERT_EQ(::symlink("/", (root_ + "/toroot").c_str()), 0);
  ASSERT_EQ(::symlink(root_.c_str(), (root_ + "/work/up").c_str()), 0);
  struct {
    std::string p, err;
  } cases[] = {
      {"~/x", "~/x is not an absolute path"},
      {"rel/x", "rel/x is not an absolute path"},
      {"/", "/ can't change"},
      {"//.", "/ can't change"},
      {home_ + "/", home_ + " can't change"},
      {home_ + "/sub/..", home_ + " can't change"},
      {root_, root_ + " can't change"},  // it holds the home folder
      {base::filepath::Dir(root_), base::filepath::Dir(root_) + " can't change"},
      // Through links to the same places.
      {root_ + "/work/up/home", root_ + "/work/up/home can't change"},
      {root_ + "/toroot" + root_, root_ + "/toroot" + root_ + " can't change"},
      {root_ + "/work/x", ""},
      {home_ + "/a/../b", ""},
      {root_ + "/toroot", ""},  // the link itself, not where it leads
  };
  for (const auto& c : cases) {
    auto r = changeable(c.p);
    if (c.err.empty()) {
      EXPECT_TRUE(r.has_value()) << c.p << ": " << r.error().Message();
    } else {
      ASSERT_FALSE(r.has_value()) << c.p;
      EXPECT_EQ(r.error().Message(), c.err);
    }
  }
}

TEST_F(LocalFS, CreateRenameDelete) {
  std::string f = root_ + "/new/deep/file.txt";
  ASSERT_TRUE(fsCreate({.Path = f}).has_value());
  EXPECT_TRUE(base::Stat(f)->IsRegular());
  EXPECT_EQ(message(fsCreate({.Path = f})), "file.txt is there already");
  ASSERT_TRUE(fsCreate({.Path = root_ + "/new/folder", .Dir = true}).has_value());
  EXPECT_TRUE(base::IsDir(root_ + "/new/folder"));
  EXPECT_EQ(message(fsCreate({.Path = root_ + "/new/folder", .Dir = true})),
            "folder is there already");
  EXPECT_EQ(message(fsCreate({.Path = "~/x"})), "~/x is not an absolute path");

  EXPECT_EQ(message(fsRename({.From = f, .To = root_ + "/new/folder"})), "folder is there already");
  ASSERT_TRUE(fsRename({.From = f, .To = root_ + "/moved/here.txt"}).has_value());
  EXPECT_TRUE(base::FileExists(root_ + "/moved/here.txt"));
  EXPECT_FALSE(base::FileExists(f));
  // Two names of one file (as a change of letter case is on a volume that ignores case).
  ASSERT_EQ(::link((root_ + "/moved/here.txt").c_str(), (root_ + "/moved/HERE.txt").c_str()), 0);
  EXPECT_TRUE(fsRename({.From = root_ + "/moved/here.txt", .To = root_ + "/moved/HERE.txt"})
                  .has_value());
  EXPECT_EQ(message(fsRename({.From = home_, .To = root_ + "/h2"})), home_ + " can't change");

  EXPECT_EQ(message(fsDelete({.Path = "/"})), "/ can't change");
  EXPECT_EQ(message(fsDelete({.Path = home_})), home_ + " can't change");
  EXPECT_FALSE(fsDelete({.Path = root_ + "/absent"}).has_value());
}

TEST_F(LocalFS, DeleteStaysInsideWhatWasNamed) {
  put("outside/keep.txt", "precious");
  put("victim/a/b.txt");
  put("victim/c.txt");
  ASSERT_EQ(::symlink((root_ + "/outside").c_str(), (root_ + "/victim/a/out").c_str()), 0);
  ASSERT_EQ(::symlink((root_ + "/outside/keep.txt").c_str(), (root_ + "/victim/file").c_str()), 0);
  ASSERT_TRUE(fsDelete({.Path = root_ + "/victim"}).has_value());
  EXPECT_FALSE(base::FileExists(root_ + "/victim"));
  EXPECT_EQ(*base::ReadFile(root_ + "/outside/keep.txt"), "precious");
  // A link named alone goes, its target stays.
  ASSERT_EQ(::symlink((root_ + "/outside").c_str(), (root_ + "/ln").c_str()), 0);
  ASSERT_TRUE(fsDelete({.Path = root_ + "/ln"}).has_value());
  EXPECT_FALSE(base::Lstat(root_ + "/ln").has_value());
  EXPECT_TRUE(base::FileExists(root_ + "/outside/keep.txt"));
}

// A path holding a NUL byte would reach the system cut short, naming another file.
TEST_F(LocalFS, PathsWithNulBytesAreRefused) {
  put("home/docs/keep.txt", "keep");
  put("other.txt", "other");
  const std::string nul(1, '\0');
  std::string cut = home_ + nul + "/docs";
  EXPECT_FALSE(fsDelete({.Path = cut}).has_value());
  EXPECT_FALSE(fsCreate({.Path = root_ + "/new" + nul + "/x", .Dir = true}).has_value());
  EXPECT_FALSE(fsRename({.From = root_ + "/other.txt" + nul + "/a", .To = root_ + "/moved"}).has_value());
  EXPECT_FALSE(fsRename({.From = root_ + "/other.txt", .To = home_ + "/docs/keep.txt" + nul + "/b"})
                   .has_value());
  EXPECT_EQ(*base::ReadFile(home_ + "/docs/keep.txt"), "keep");
  EXPECT_TRUE(base::FileExists(root_ + "/other.txt"));
  EXPECT_FALSE(base::FileExists(root_ + "/new"));
  EXPECT_FALSE(base::FileExists(root_ + "/moved"));

  std::string hidden = root_ + "/other.txt" + nul + ".bak";
  EXPECT_FALSE(fsRead({.Path = hidden}).has_value());
  EXPECT_FALSE(fsStat({.Path = hidden, .Base = ""}).Exists);
  EXPECT_FALSE(fsList({.Dir = home_ + nul + "x"}).has_value());
  EXPECT_FALSE(fsWrite({.Path = hidden, .Hash = git::Hash("other"), .Text = "lost", .Force = true})
                   .has_value());
  EXPECT_EQ(*base::ReadFile(root_ + "/other.txt"), "other");
}

TEST_F(LocalFS, LocalWriteDecodesParameters) {
  base::json::Value p;
  p.Set("path", root_ + "/made.txt");
  auto r = localWrite("fs.create", p);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->text, "true");
  put("w.txt", "a");
  base::json::Value w;
  w.Set("path", root_ + "/w.txt").Set("hash", git::Hash("a")).Set("text", "b");
  auto h = localWrite("fs.write", w);
  ASSERT_TRUE(h.has_value()) << h.error().Message();
  EXPECT_EQ(h->text, "\"" + git::Hash("b") + "\"");

  auto bad = localWrite("fs.delete", base::json::Value(3));
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(base::FileExists(root_ + "/made.txt"));
  // No parameters at all: an empty path, which is not absolute.
  EXPECT_EQ(localWrite("fs.delete", base::json::Value()).error().Message(),
            " is not an absolute path");
  EXPECT_EQ(localWrite("fs.list", p).error().Message(), "unknown method \"fs.list\"");
}

}  // namespace
}  // namespace dravo::client
