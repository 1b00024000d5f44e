// The changes: the tree of a list, the buffer's minimal replace, and on repositories made by
// the test the viewer's diffs (counts, folding, loads, edits kept over refreshes, saving a
// diff's new side), the hunk actions with their write-back and its conflict, and the find.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/side/sidetest_test.h"
#include "internal/dravo/client/gitmethods.h"
#include "internal/dravo/client/params.h"
#include "internal/dravo/git/git.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/list.h"

// Records name only the members they need.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace loc = dravo::locales;

// Just the path is filled in: the tree is built from paths and list positions, so these tests
// leave the status and the counts at their defaults.
std::vector<proto::GitFile> listOf(const std::vector<std::string>& paths) {
  std::vector<proto::GitFile> out;
  for (const auto& p : paths) out.push_back(proto::GitFile{.Path = p});
  return out;
}

// The rows as indented lines: two spaces a level, folders with their path in brackets.
std::string outline(const std::vector<treeItem>& items) {
  std::string out;
  for (const auto& it : items) {
    out += std::string(static_cast<size_t>(it.depth) * 2, ' ') + it.node->name;
    // A negative file index marks a folder. Its name can be a folded chain such as "y/x", so the
    // full path is printed too and shows which folder the row stands for.
    if (it.node->file < 0) out += " [" + it.node->path + "]";
    out += "\n";
  }
  return out;
}

// Each row gives paths in list order and the expected outline. In the third row "a/y" comes after
// "b.txt" but joins the folder opened by "a/x", so a folder stands where its first file was listed
// and the list isn't sorted.
TEST(ChangesTree, FoldsChainsOfSingleFoldersInListOrder) {
  struct row {
    std::vector<std::string> paths;
    std::string want;
  };
  const std::vector<row> rows = {
      {{"a/b/c/x.go", "a/b/c/y.go"}, "a/b/c [a/b/c]\n  x.go\n  y.go\n"},
      // A folder holding a folder and a file stays; one holding only a file keeps its row.
      {{"a/b.txt", "a/c/d.txt"}, "a [a]\n  b.txt\n  c [a/c]\n    d.txt\n"},
      {{"top.txt", "a/x", "b.txt", "a/y"}, "top.txt\na [a]\n  x\n  y\nb.txt\n"},
      {{"z/y/x/w.txt", "z/v.txt"}, "z [z]\n  y/x [z/y/x]\n    w.txt\n  v.txt\n"},
      {{}, ""},
  };
  // The second argument of treeItems tells which folders are collapsed; with this one every folder
  // is open and every row shows.
  auto none = [](const std::string&) { return false; };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.want);
    EXPECT_EQ(outline(treeItems(fileTree(listOf(r.paths)), none)), r.want);
  }
  auto tree = fileTree(listOf({"a/b/c/x.go", "a/b/c/y.go", "d.txt"}));
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0]->kids[1]->file, 1) << "files keep their index in the list";
  // The collapse test is asked with the folder's full path, here the end of the folded chain. The
  // collapsed folder keeps its own row and loses its two files, while "d.txt" stays.
  EXPECT_EQ(outline(treeItems(tree, [](const std::string& p) { return p == "a/b/c"; })), "a/b/c [a/b/c]\nd.txt\n");
}

// The ranges are byte offsets into the old text. In the first row "one\n" is a common start of 4
// bytes and "\nthree\n" a common end, which leaves bytes 4 to 7, the word "two". In the third row
// the new text just goes on after 4 bytes, so the range is empty and the edit is a pure insertion
// at 4.
TEST(ReplaceText, OneEditOfTheChangedMiddle) {
  struct row {
    std::string old, text, want;
    int64_t start, end;  // the replaced bytes of the old text
  };
  // The last row has CRLF line ends in the new text and LF in the wanted one: line ends are
  // brought to LF before the comparison. Otherwise every line would differ, instead of the one
  // byte "b" at 2 to 3.
  const std::vector<row> rows = {
      {"one\ntwo\nthree\n", "one\n2\nthree\n", "one\n2\nthree\n", 4, 7},
      // é and è share their first byte: the edit starts at the character.
      {"a\xc3\xa9z", "a\xc3\xa8z", "a\xc3\xa8z", 1, 3},
      {"x\xe2\x82\xac", "x\xe2\x82\xacy", "x\xe2\x82\xacy", 4, 4},
      {"a\nb\n", "a\r\nc\r\n", "a\nc\n", 2, 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    auto b = vexa::editor::NewBuffer(r.old);
    b->MarkSaved();
    // The version taken before the replace is the point from which changesSince reports, so the
    // lists below hold nothing but what replaceText did.
    const uint64_t v = b->Version();
    replaceText(*b, r.text);
    EXPECT_EQ(b->String(), r.want);
    auto since = b->changesSince(v);
    ASSERT_TRUE(since.ok);
    ASSERT_EQ(since.lists.size(), 1u) << "one edit";
    ASSERT_EQ(since.lists[0].size(), 1u);
    EXPECT_EQ(since.lists[0][0].oldStart, r.start);
    EXPECT_EQ(since.lists[0][0].oldEnd, r.end);
    EXPECT_TRUE(b->CanUndo());
  }
  // "x\r\n" equals the buffer's "x\n" once its line ends are LF. An unchanged version means that
  // no edit was made, not even one that puts the same text back.
  auto same = vexa::editor::NewBuffer("x\n");
  const uint64_t v = same->Version();
  replaceText(*same, "x\r\n");
  EXPECT_EQ(same->Version(), v) << "equal text: no edit";
}

// A repository in the scene's folder, a pane standing in it, and the git methods answered
// for that folder; a "turn" scope reads as the uncommitted one. hook answers a method first
// when it returns a result.
struct repoScene {
  using hookFn = std::function<std::optional<base::Result<base::json::Raw>>(const std::string&)>;
  // State used by both the test and the method callback. The callback holds it by shared pointer,
  // so it lives as long as the callback does, and the mutex guards it because methods are answered
  // while the test goes on drawing frames.
  struct shared {
    std::mutex mu;
    std::vector<std::string> sent;
    hookFn hook;
    std::string root;
  };

  static appDeps deps(const std::shared_ptr<shared>& st) {
    appDeps d;
    d.method = [st](client::Client& c, const std::string& m,
                    const base::json::Value& params) -> base::Result<base::json::Raw> {
      hookFn hook;
      std::string root;
      {
        // The lock covers the record of the call and the copies of hook and root, and is gone
        // before the hook runs. A hook may block for as long as a test likes; with the lock still
        // held, count() and hook() would block with it.
        std::lock_guard lock(st->mu);
        st->sent.push_back(m);
        hook = st->hook;
        root = st->root;
      }
      // A hook that returns nothing lets the call go on to the real git answer, so a hook can
      // delay a call without replacing its result.
      if (hook) {
        if (auto r = hook(m)) return *r;
      }
      if (!m.starts_with("git.")) return c.dispatch(m, params);
      // The pane id is ignored: whatever pane a call names, git runs in the scene's repository.
      auto folder = [root](std::string_view) { return std::optional<std::string>(root); };
      base::json::Value v = params;
      // The write call has a parameter type of its own. Both branches decode, change a "turn" base
      // to "head" and encode again, and a decoding error becomes the answer of the call.
      if (m == "git.revert") {
        auto p = client::decode<client::GitWriteParams>(params);
        if (!p) return base::Err(p.error());
        if (p->Base == "turn") p->Base = "head";
        v = paramsOf(*p);
      } else {
        auto p = client::decode<client::GitParams>(params);
        if (!p) return base::Err(p.error());
        if (p->Base == "turn") p->Base = "head";
        v = paramsOf(*p);
      }
      return client::gitCall(folder, m, v);
    };
    return d;
  }

  // The members are built in the order of their declaration, not of this list: st comes before s,
  // so the callback made by deps(st) has its state when the app is created.
  repoScene() : st(std::make_shared<shared>()), s(deps(st)) {
    root = s.tmp.path() + "/repo";
    std::filesystem::create_directories(root);
    st->root = root;
    s.a->local()->cl = daemon.client();
    // Name and mail are set in the repository itself, so the commits of the tests don't depend on
    // the git configuration of the machine.
    sh("git init -q -b main . && git config user.email t@t && git config user.name t");
    // The session and its pane are put straight into the app's state, with the pane's git root
    // already known. That is what the changes code reads to find the repository.
    proto::Session se;
    se.ID = "s1";
    proto::Pane p;
    p.ID = "p1";
    p.Dir = root;
    p.Git = proto::GitInfo{.Root = root, .Branch = "main"};
    se.Panes = {p};
    se.Focus = "p1";
    s.a->st.Sessions = {se};
    s.a->selected = "s1";
    s.a->loaded = true;
  }

  // ASSERT_EQ needs a function that returns void, and on failure it leaves just this function: the
  // calling test goes on with the failure recorded. The root stands in single quotes, so a command
  // may use double quotes or "$" freely.
  void sh(const std::string& cmd) {
    const std::string full = "cd '" + root + "' && " + cmd + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(full.c_str()), 0) << cmd;
  }
  // Returns what the command prints, with its line end. The exit status is not looked at, and a
  // command that can't be started gives an empty string.
  std::string out(const std::string& cmd) {
    std::string text;
    FILE* f = ::popen(("cd '" + root + "' && " + cmd).c_str(), "r");
    if (f == nullptr) return text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    ::pclose(f);
    return text;
  }
  void write(const std::string& rel, const std::string& text) {
    const std::filesystem::path p = root + "/" + rel;
    std::filesystem::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the next git command or read. Binary mode keeps line ends as given.
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string read(const std::string& rel) {
    std::ifstream in(root + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Calls are recorded before the hook sees them, so calls that are still held, or answered with
  // an error, count as well.
  int count(const std::string& method) {
    std::lock_guard lock(st->mu);
    return static_cast<int>(std::count(st->sent.begin(), st->sent.end(), method));
  }
  void hook(hookFn h) {
    std::lock_guard lock(st->mu);
    st->hook = std::move(h);
  }
  proto::Session& session() { return s.a->st.Sessions[0]; }
  // Looks through the files by path, whatever scope their key belongs to, and gives null while the
  // viewer has no entry for the path. Tests therefore check the result inside their waiting loops.
  std::shared_ptr<sideFile> file(const std::string& rel) {
    for (const auto& [k, f] : s.a->side.changes.files) {
      if (f && f->file.Path == rel) return f;
    }
    return nullptr;
  }

  // The order of the members matters at the end too: they are destroyed from the last to the
  // first, so the scene goes before the daemon whose client it was given.
  testing::quietDaemon daemon;
  std::shared_ptr<shared> st;
  testing::scene s;
  std::string root;
};

// Answers of one method wait until the test lets them go; however the test ends, none stays
// waiting.
struct heldMethod {
  struct gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
  };
  heldMethod(repoScene& r, const std::string& method) {
    // The hook takes its own shared pointer to the gate. It stays installed after this object is
    // gone, and a call that comes then still finds a living gate, which is open.
    r.hook([g = g, method](const std::string& m) -> std::optional<base::Result<base::json::Raw>> {
      if (m == method) {
        std::unique_lock lock(g->mu);
        g->cv.wait(lock, [&] { return g->open; });
      }
      return std::nullopt;
    });
  }
  // A copy would share the gate, and the destructor of either one would open it for both.
  heldMethod(const heldMethod&) = delete;
  heldMethod& operator=(const heldMethod&) = delete;
  ~heldMethod() { release(); }
  void release() {
    {
      std::lock_guard lock(g->mu);
      // Nothing closes the gate again, so one object holds calls once. A test that needs a second
      // hold makes a new object.
      g->open = true;
    }
    g->cv.notify_all();
  }
  std::shared_ptr<gate> g = std::make_shared<gate>();
};

std::string lines(int from, int n) {
  std::string t;
  for (int i = from; i < from + n; ++i) t += "line " + std::to_string(i) + "\n";
  return t;
}

APP_TEST(ChangesViewer, DiffsOfUncommittedChanges) {
  repoScene r;
  App& a = *r.s.a;
  r.write("a.txt", "one\ntwo\nthree\n");
  r.write("sub/b.txt", "b\n");
  r.write("big.txt", lines(0, 10));
  r.write("edge.txt", lines(0, 10));
  r.sh("git add -A && git commit -q -m one");
  r.write("a.txt", "one\n2\nthree\n");
  r.write("sub/b.txt", "b\nmore\n");
  // One added line over the limit here and exactly the limit in edge.txt, to test both sides of
  // it: 601 changed lines start folded, 600 don't.
  r.write("big.txt", lines(0, 10) + lines(100, 601));
  r.write("edge.txt", lines(0, 10) + lines(100, 600));
  a.openView(r.session(), "changes", nullptr);
  testing::sideWindow w(r.s);
  // An entry exists before its text has come, so a file counts as loaded when it has a diff and no
  // read is running. big.txt is left out of the wait below because it never gets that far.
  auto loaded = [&](const std::string& rel) {
    auto f = r.file(rel);
    return f && f->diff && !f->busy;
  };
  ASSERT_TRUE(r.s.until([&] {
    w.frame();
    return loaded("a.txt") && loaded("sub/b.txt") && loaded("edge.txt");
  }));
  changesState& ch = a.side.changes;
  ASSERT_TRUE(ch.res);
  // The scroll bar of the diff list (the tallest list) starts 32 points below its top, under
  // the file header that sticks there.
  {
    ui::state* list = nullptr;
    // The predicate never accepts a node, so findNode walks the whole tree and the lambda can keep
    // the list with the greatest content height.
    ui::testing::findNode(w.win.rt.c.root, [&](ui::node* n) {
      ui::state* st = n->role == ui::roleList ? w.win.st(n->id) : nullptr;
      if (st && (!list || st->contentH > list->contentH)) list = st;
      return false;
    });
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->contentH, list->h) << "the list overflows";
    const ui::scrollGeometry g = ui::scrollBars(ui::Rect{list->x, list->y, list->w, list->h}, list->barInset,
                                                list->contentW, list->contentH, list->scrollX, list->scrollY,
                                                list->flags, 6, false);
    ASSERT_TRUE(g.vertical);
    EXPECT_FLOAT_EQ(g.vTrack.Y, list->y + 32);
    EXPECT_GE(g.v.Y, list->y + 32);
    EXPECT_LE(g.vTrack.Y + g.vTrack.H, list->y + list->h);
  }
  // The list's counts are git's own.
  std::map<std::string, std::pair<int, int>> want;
  std::istringstream numstat(r.out("git diff --numstat"));
  // Numstat prints added, removed and path. Splitting at white space works because the test's
  // paths have no spaces, and std::stoi because none of the files is binary, for which git prints
  // "-".
  for (std::string add, del, path; numstat >> add >> del >> path;) want[path] = {std::stoi(add), std::stoi(del)};
  ASSERT_EQ(ch.res->Files.size(), 4u);
  for (const auto& g : ch.res->Files) EXPECT_EQ(want[g.Path], std::make_pair(g.Added, g.Removed)) << g.Path;
  // 601 changed lines start folded and are not read; 600 are shown.
  auto big = r.file("big.txt");
  ASSERT_NE(big, nullptr);
  EXPECT_FALSE(big->diff);
  // Four files changed and three were read: a.txt, sub/b.txt and edge.txt.
  EXPECT_EQ(r.count("git.file"), 3);
  EXPECT_EQ(r.file("a.txt")->diff->New->String(), "one\n2\nthree\n");
  EXPECT_EQ(r.file("a.txt")->diff->Old->String(), "one\ntwo\nthree\n");

  // The new side is edited and saved with the viewer's save.
  auto f = r.file("a.txt");
  w.frame();
  EXPECT_TRUE(f->diff->Editable) << "a diff of two texts may be edited";
  EXPECT_FALSE(f->diff->HunkActions) << "no hunk actions outside a turn";
  // Replaces bytes 0 to 3, "one", in the new side's buffer; the file on disk stays as it is until
  // the save.
  f->diff->New->Edit({{0, 3, "ONE"}});
  EXPECT_EQ(a.viewTargets(a.side.views["s1"]).size(), 1u);
  // The save goes to the diff whose key is in focus. No editor was clicked here, so the key is set
  // by hand.
  ch.focus = f->key;
  a.saveFocused(a.side.views["s1"]);
  ASSERT_TRUE(r.s.until([&] { return !f->edits.saving; }));
  EXPECT_EQ(r.read("a.txt"), "ONE\n2\nthree\n");
  EXPECT_FALSE(f->diff->New->Modified());
  // After a save the hash has to be that of the text just written, since later writes are checked
  // against it. With the old hash, the next one would be refused as a change from outside.
  EXPECT_EQ(f->hash, git::Hash("ONE\n2\nthree\n"));

  // A refresh over unsaved edits moves only the old side.
  f->diff->New->Edit({{0, 0, "#"}});
  proto::GitText t;
  t.Old = "zero\ntwo\nthree\n";
  t.New = "other\n";
  // "h2" is no hash of the text above. Finding it in the file entry later shows that the hash is
  // taken from the answer together with the text.
  t.Hash = "h2";
  a.showText(*f, t);
  EXPECT_EQ(f->diff->Old->String(), "zero\ntwo\nthree\n");
  EXPECT_EQ(f->diff->New->String(), "#ONE\n2\nthree\n");
  EXPECT_EQ(f->hash, git::Hash("ONE\n2\nthree\n")) << "the edits keep the hash they were made against";
  // Clean, a refresh replaces both sides in place.
  f->diff->New->MarkSaved();
  a.showText(*f, t);
  EXPECT_EQ(f->diff->New->String(), "other\n");
  EXPECT_FALSE(f->diff->New->Modified());
  EXPECT_EQ(f->hash, "h2");

  // Collapse all folds every file; the button then expands them all.
  w.frame();
  ui::node* fold = ui::testing::findNode(w.win.rt.c.root, [&](ui::node* n) { return n->label == loc::ChangesCollapseFiles(); });
  ASSERT_NE(fold, nullptr);
  const ui::Rect box = fold->Bounds();
  w.win.click(box.X + box.W / 2, box.Y + box.H / 2);
  w.frame();
  w.frame();
  // The key is the scope shown and the path. big.txt was folded by its size before the click, the
  // other three are folded by the button.
  for (const auto& g : ch.res->Files) EXPECT_TRUE(a.collapsedFile(ch.shown + "|" + g.Path, g)) << g.Path;
  EXPECT_NE(ui::testing::findNode(w.win.rt.c.root, [&](ui::node* n) { return n->label == loc::ChangesExpandFiles(); }),
            nullptr);
}

// Each legacy file brings its bytes, an offset for an edit and the bytes wanted afterwards. The
// working copy gets one more line so that git lists it; then one "X" is put in and the saved file
// must differ by just that.
APP_TEST(ChangesViewer, SavingTheNewSideKeepsBytesNobodyEdited) {
  repoScene r;
  App& a = *r.s.a;
  const std::vector<testing::legacyFile> files = testing::legacyFiles();
  for (const auto& c : files) r.write(c.name, c.file);
  r.sh("git add -A && git commit -q -m one");
  for (const auto& c : files) r.write(c.name, c.file + "added\n");
  a.openView(r.session(), "changes", nullptr);
  ui::testing::window win([&](ui::Context& c) { a.view(c); }, 1400, 800);
  auto loaded = [&](const std::string& rel) {
    auto f = r.file(rel);
    return f && f->diff && f->diff->New && !f->busy;
  };
  ASSERT_TRUE(r.s.until([&] {
    // The window and the app have separate clocks. Both are moved, so that timers on either side
    // run on while the loop waits.
    win.clock.Advance(16ms);
    r.s.clock.Advance(16ms);
    win.frame();
    return std::all_of(files.begin(), files.end(), [&](const auto& c) { return loaded(c.name); });
  }));
  for (const auto& c : files) {
    auto f = r.file(c.name);
    // bufferText must give back the committed bytes exactly, before any edit is made.
    EXPECT_EQ(bufferText(*f->diff->Old), c.file) << c.name;
    f->diff->New->Edit({{c.at, c.at, "X"}});
    a.side.changes.focus = f->key;
    a.saveFocused(a.side.views["s1"]);
    ASSERT_TRUE(r.s.until([&] { return !f->edits.saving; })) << c.name;
    // An open confirm dialog would mean that the save stopped to ask about the file; these saves
    // must go through without a question.
    EXPECT_FALSE(a.confirm.open) << c.name;
    EXPECT_EQ(r.read(c.name), c.want + "added\n") << c.name;
    EXPECT_FALSE(f->diff->New->Modified()) << c.name;
  }
}

APP_TEST(ChangesViewer, HunkRevertWritesBackWithTheHashCheck) {
  repoScene r;
  App& a = *r.s.a;
  r.write("a.txt", "one\ntwo\nthree\n");
  r.sh("git add -A && git commit -q -m one");
  r.write("a.txt", "one\nTWO\nthree\n");
  // "t1" names no tree in the repository. That does no harm, because the scene's callback turns
  // the "turn" base into "head" before git sees it, while the app still treats the scope as a
  // turn.
  r.session().Panes[0].Turn = proto::Turn{.Tree = "t1", .Root = r.root, .At = 1};
  a.side.changes.base = "turn";
  a.openView(r.session(), "changes", nullptr);
  testing::sideWindow w(r.s);
  std::shared_ptr<sideFile> f;
  ASSERT_TRUE(r.s.until([&] {
    w.frame();
    f = r.file("a.txt");
    return f && f->diff && !f->busy;
  }));
  EXPECT_EQ(f->base, "turn");
  w.frame();
  EXPECT_TRUE(f->diff->HunkActions) << "an idle turn offers its hunks";
  r.session().Panes[0].Status = "working";
  w.frame();
  EXPECT_FALSE(f->diff->HunkActions) << "not while an agent works";
  r.session().Panes[0].Status = "idle";
  w.frame();
  ASSERT_TRUE(f->diff->HunkActions);

  // The file changed behind the diff: the revert is refused, the diff shows the file as it is.
  r.write("a.txt", "one\nTWO\nthree\nfour\n");
  // Revert changes just the buffer of the new side; writeBack then sends it with the hash from the
  // last read. That hash belongs to the text without "four", so git refuses the write with
  // ErrChanged.
  f->diff->Revert(0);
  a.writeBack(f);
  EXPECT_TRUE(f->writing);
  w.frame();
  EXPECT_FALSE(f->diff->HunkActions) << "hidden while writing";
  EXPECT_FALSE(f->diff->Editable);
  ASSERT_TRUE(r.s.until([&] { return !f->writing; }));
  EXPECT_EQ(a.pendingToast.last(), loc::ChangesRevertFailed(git::ErrChanged().Message()));
  EXPECT_EQ(r.read("a.txt"), "one\nTWO\nthree\nfour\n") << "nothing written";
  // The refused revert had left "two" in the buffer. The wait ends when the file has been read
  // again and the buffer shows it as it is on disk, with "TWO" and "four".
  ASSERT_TRUE(r.s.until([&] { return !f->busy && f->diff->New->String() == "one\nTWO\nthree\nfour\n"; }));
  EXPECT_FALSE(f->diff->New->Modified());

  // Now the hash is the file's: the first hunk's revert goes through, the added line stays.
  w.frame();
  // The unchanged line "three" parts the two hunks: "two" to "TWO", and the added "four".
  // Reverting hunk 0 therefore leaves "four" alone.
  ASSERT_EQ(f->diff->Hunks().size(), 2u);
  f->diff->Revert(0);
  a.writeBack(f);
  ASSERT_TRUE(r.s.until([&] { return !f->writing; }));
  EXPECT_EQ(r.read("a.txt"), "one\ntwo\nthree\nfour\n");
  EXPECT_EQ(f->hash, git::Hash("one\ntwo\nthree\nfour\n"));
  EXPECT_FALSE(f->diff->New->Modified());
}

APP_TEST(ChangesViewer, TreeFollowsTheViewerAndFindOpensTheFocusedDiff) {
  repoScene r;
  App& a = *r.s.a;
  r.write("a/b/c/x.go", "x\n");
  r.write("a/b/c/y.go", "y\n");
  r.write("top.txt", "t\n");
  r.sh("git add -A && git commit -q -m one");
  r.write("a/b/c/x.go", "x2\n");
  r.write("a/b/c/y.go", "y2\n");
  r.write("top.txt", "t2\n");
  // Shows the changes side with its tree while the viewer is still closed, which the first half of
  // this test needs.
  a.pr.Side = "changes";
  testing::sideWindow w(r.s);
  changesState& ch = a.side.changes;
  ASSERT_TRUE(r.s.until([&] {
    w.frame();
    return ch.res && !ch.tree.empty();
  }));
  ASSERT_EQ(ch.tree.size(), 2u);
  EXPECT_EQ(ch.tree[0]->name, "a/b/c");
  // The address of the first node is kept just to compare it: the same address after another frame
  // shows that the tree was not built anew.
  const treeNode* built = ch.tree[0].get();
  w.frame();
  EXPECT_EQ(ch.tree[0].get(), built) << "built once per list";
  EXPECT_TRUE(ch.current.empty()) << "no viewer, no current file";

  // A file picked with the viewer closed opens it at that file.
  ui::node* row = ui::testing::findNode(w.win.rt.c.root, [&](ui::node* n) { return n->ls.text == "top.txt"; });
  ASSERT_NE(row, nullptr);
  const ui::Rect box = row->Bounds();
  w.win.click(box.X + box.W / 2, box.Y + box.H / 2);
  w.frame();
  EXPECT_EQ(ch.picked, "top.txt");
  EXPECT_EQ(a.side.views["s1"].kind, "changes");
  ASSERT_TRUE(r.s.until([&] {
    w.frame();
    auto f = r.file("top.txt");
    // The current file must become the picked one too, so the viewer has not just opened but moved
    // to that file.
    return f && f->diff && !f->busy && ch.current == "top.txt";
  }));
  EXPECT_TRUE(ch.reveal.empty()) << "revealed once";

  // Find goes to the diff that had the keyboard.
  a.side.focused = true;
  ch.focus = r.file("top.txt")->key;
  EXPECT_TRUE(a.sideFind(r.session()));
  EXPECT_TRUE(r.file("top.txt")->diff->eds[1].find.open);
  // The side still counts as focused, but without a file key sideFind has no diff to open the find
  // in and reports that it did nothing.
  ch.focus.clear();
  EXPECT_FALSE(a.sideFind(r.session())) << "no diff had the keyboard";
}

APP_TEST(ChangesViewer, DiffOptionsByScopeStateAndWidth) {
  testing::scene sc;
  App& a = *sc.a;
  proto::Session s;
  s.ID = "s1";
  proto::Pane p;
  p.ID = "p1";
  s.Panes = {p};
  // A row names what differs from the defaults. Fields left out mean an idle agent, a width of
  // 800, a split layout and a diff that can neither be edited nor reverted.
  struct row {
    std::string base, status, layout;
    bool patch = false, writing = false, working = false;
    float width = 800;
    bool editable = false, hunks = false;
    vexa::editor::DiffLayout want = vexa::editor::DiffSplit;
  };
  // "auto" gives split at 800 and unified at 759, while a layout chosen by name holds at any
  // width, as "split" does at 300. A deleted file keeps its hunk actions but can't be edited; a
  // working agent takes away the hunk actions only; a running write or a patch takes away both.
  const std::vector<row> rows = {
      {.base = "turn", .status = "modified", .layout = "auto", .editable = true, .hunks = true},
      {.base = "head", .status = "modified", .layout = "auto", .editable = true},
      {.base = "branch", .status = "modified", .layout = "auto", .width = 759, .editable = true,
       .want = vexa::editor::DiffUnified},
      {.base = "turn", .status = "modified", .layout = "auto", .working = true, .editable = true},
      {.base = "turn", .status = "modified", .layout = "auto", .writing = true},
      {.base = "turn", .status = "deleted", .layout = "unified", .hunks = true, .want = vexa::editor::DiffUnified},
      {.base = "turn", .status = "modified", .layout = "split", .patch = true, .width = 300},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.base + " " + r.status + " " + r.layout + " " + std::to_string(r.width));
    auto sf = std::make_shared<sideFile>();
    sf->base = r.base;
    sf->file.Status = r.status;
    sf->patch = r.patch;
    sf->writing = r.writing;
    sf->diff = std::make_shared<vexa::editor::DiffState>();
    s.Panes[0].Status = r.working ? "working" : "idle";
    a.set.DiffLayout = r.layout;
    // diffOptions needs a drawing context for its palette, so it is called from a window's frame.
    // The diff has no texts, as the options don't depend on them.
    ui::testing::window win([&](ui::Context& c) { a.diffOptions(c, lookFor(c)->pal, s, sf, r.width); });
    win.frame();
    EXPECT_EQ(sf->diff->Editable, r.editable);
    EXPECT_EQ(sf->diff->HunkActions, r.hunks);
    EXPECT_EQ(sf->diff->Layout, r.want);
    EXPECT_TRUE(sf->diff->FitContent);
    EXPECT_GE(sf->diff->Font.Size, 10);
    EXPECT_NE(sf->diff->Theme, nullptr);
    EXPECT_TRUE(sf->diff->RenderSeparator && sf->diff->RenderHunkActions);
  }
}

APP_TEST(ChangesViewer, TenFilesLoadFourAtATime) {
  repoScene r;
  App& a = *r.s.a;
  for (int i = 0; i < 10; i++) r.write("f" + std::to_string(i) + ".txt", "a\n");
  r.sh("git add -A && git commit -q -m one");
  for (int i = 0; i < 10; i++) r.write("f" + std::to_string(i) + ".txt", "b\n");
  // "git.file" answers wait until the test lets them go.
  heldMethod held(r, "git.file");
  a.openView(r.session(), "changes", nullptr);
  testing::sideWindow w(r.s);
  changesState& ch = a.side.changes;
  ASSERT_TRUE(r.s.until([&] {
    w.frame();
    return r.count("git.file") >= 4;
  }));
  // Reaching four calls doesn't prove a limit. These further frames give the viewer the chance to
  // start a fifth, which it must not take.
  for (int i = 0; i < 5; i++) w.frame();
  EXPECT_EQ(r.count("git.file"), 4) << "at most four in flight";
  EXPECT_EQ(std::count_if(ch.files.begin(), ch.files.end(), [](const auto& kv) { return kv.second->busy; }), 4);
  held.release();
  ASSERT_TRUE(r.s.until([&] {
    w.frame();
    return ch.files.size() == 10 &&
           std::all_of(ch.files.begin(), ch.files.end(), [](const auto& kv) { return kv.second->diff && !kv.second->busy; });
  }));
  EXPECT_EQ(r.count("git.file"), 10) << "each file read once";
}

// Text nodes of the window that read text.
int showing(ui::node* n, const std::string& text) {
  if (n == nullptr) return 0;
  // The whole text has to match, so a search for "-1" doesn't find a longer text that contains it.
  // Counting the nodes also shows when something is drawn twice.
  int k = n->ls.kind == ui::kindText && n->ls.text == text ? 1 : 0;
  for (ui::node* c = n->first; c; c = c->next) k += showing(c, text);
  return k;
}

// A list longer than the viewer holds: the files in view load, the viewer then asks for
// nothing more, and every file shows its diff once scrolled to, the last ones as well as
// the first ones scrolled back to.
APP_TEST(ChangesViewer, FourHundredFiftyFilesEachShowTheirDiffInView) {
  repoScene r;
  App& a = *r.s.a;
  // Must agree with the shell loops below, which run from 0 to 449; "seq -w" pads to three digits
  // just as "%03d" does.
  constexpr int n = 450;
  auto name = [](int k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "f%03d.txt", k);
    return std::string(buf);
  };
  // Every file gets its own number as new text, f007.txt for example "b007", so a diff shown under
  // the wrong name would be noticed.
  r.sh("for i in $(seq -w 0 449); do echo a > f$i.txt; done && git add -A && git commit -q -m one && "
       "for i in $(seq -w 0 449); do echo b$i > f$i.txt; done");
  a.openView(r.session(), "changes", nullptr);
  testing::sideWindow w(r.s);
  changesState& ch = a.side.changes;
  // Asked for anew on each use: the entry for the scope is null until the viewer has made its
  // list, which shownLoaded checks first.
  auto list = [&] { return ch.places[r.root + "|head"]; };
  auto idle = [&] {
    return std::none_of(ch.files.begin(), ch.files.end(), [](const auto& kv) { return kv.second->busy; });
  };
  // The files in view, each with its diff: their indices, or none while one still loads.
  auto shownLoaded = [&]() -> std::optional<std::pair<int, int>> {
    auto ls = list();
    if (!ls || !a.side.cf || !idle()) return std::nullopt;
    const auto [first, last] = ls->Visible();
    const auto& rows = a.side.cf->rows;
    // The visible range can be empty, or not fit the rows, before the list has been laid out. It
    // is checked here because it is used as an index below.
    if (first < 0 || last < first || static_cast<size_t>(last) >= rows.size()) return std::nullopt;
    for (int i = first; i <= last; i++) {
      auto f = r.file(name(rows[static_cast<size_t>(i)].file));
      if (!f || !f->diff || f->diff->New->String() != "b" + name(rows[static_cast<size_t>(i)].file).substr(1, 3) + "\n") {
        return std::nullopt;
      }
    }
    // Gives file numbers, not row numbers, so the results can be compared with the position in the
    // list of 450.
    return std::pair{rows[static_cast<size_t>(first)].file, rows[static_cast<size_t>(last)].file};
  };
  // Frames a quiet while on, as the clock goes: no load starts.
  auto staysIdle = [&](const std::string& where) {
    const int loads = r.count("git.file");
    // Thirty frames of 100 ms are three seconds on both clocks, time enough for a viewer that
    // drops and reloads files in a circle to give itself away.
    for (int i = 0; i < 30; i++) {
      r.s.clock.Advance(100ms);
      w.win.clock.Advance(100ms);
      w.frame();
    }
    EXPECT_EQ(r.count("git.file"), loads) << "loads go on " << where;
    EXPECT_TRUE(idle()) << where;
  };
  std::optional<std::pair<int, int>> shown;
  ASSERT_TRUE(w.until([&] { return ch.res && ch.res->Files.size() == n && (shown = shownLoaded()); }));
  // The files in view are fewer than the viewer keeps. It goes on reading ahead up to its cap, and
  // this has to be over before a quiet while can be measured.
  ASSERT_TRUE(w.until([&] { return r.count("git.file") >= static_cast<int>(sideFilesCap) && idle(); }))
      << "the viewer fills up to its cap";
  staysIdle("at the top");
  // Down the list a screen at a time: every file's diff shows.
  std::vector<bool> seen(n);
  int next = 0;
  while (next < n) {
    SCOPED_TRACE("from " + name(next));
    // heads gives the row at which a file begins; the list scrolls by rows, not by files.
    list()->ScrollTo(a.side.cf->heads[static_cast<size_t>(next)], ui::Start);
    // The wait asks that the file aimed at lies within the visible range. With files 0 to 5 in
    // view, next becomes 6, so each round moves on by at least one file and the loop ends.
    ASSERT_TRUE(w.until([&] { return (shown = shownLoaded()) && shown->first <= next && shown->second >= next; }));
    for (int k = shown->first; k <= shown->second; k++) seen[static_cast<size_t>(k)] = true;
    next = shown->second + 1;
  }
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
  staysIdle("at the end");
  const auto holding = std::count_if(ch.files.begin(), ch.files.end(), [](const auto& kv) { return kv.second->diff != nullptr; });
  EXPECT_LE(holding, static_cast<long>(sideFilesCap)) << "no more diffs held than the cap";
  // Back at the top, the first files load again.
  list()->ScrollTo(0, ui::Start);
  ASSERT_TRUE(w.until([&] { return (shown = shownLoaded()) && shown->first == 0; }));
  staysIdle("back at the top");
}

// A moved submodule is no text to edit: the note says which commits it moved between.
APP_TEST(ChangesViewer, AMovedSubmoduleShowsItsCommits) {
  repoScene r;
  App& a = *r.s.a;
  r.write("a.txt", "a\n");
  // The inner repository is made first, so "git add -A" records it as a submodule commit and not
  // as files. The second commit inside then moves it while the outer repository still records the
  // first.
  r.sh("mkdir sub && cd sub && git init -q && git config user.email t@t && git config user.name t && "
       "echo s > s.txt && git add s.txt && git commit -q -m s && cd .. && git add -A && git commit -q -m one && "
       "cd sub && echo t > t.txt && git add t.txt && git commit -q -m t");
  auto head = [&](const std::string& dir) {
    std::string id = r.out("git -C " + dir + " rev-parse HEAD");
    // Cuts off the line end that git prints after the 40 digits of the id.
    return id.substr(0, 40);
  };
  const std::string was = r.out("git rev-parse HEAD:sub").substr(0, 40), now = head("sub");
  ASSERT_NE(was, now);
  a.openView(r.session(), "changes", nullptr);
  testing::sideWindow w(r.s);
  ASSERT_TRUE(w.until([&] {
    auto f = r.file("sub");
    // The note is waited for, not a diff: a submodule never gets one, and the usual condition
    // would wait in vain.
    return f && !f->busy && !f->subproject.empty();
  }));
  auto f = r.file("sub");
  const std::string note = "Subproject commit " + was + " \u2192 " + now;
  EXPECT_EQ(f->subproject, note);
  EXPECT_FALSE(f->diff) << "nothing to edit";
  w.frame();
  EXPECT_EQ(showing(w.win.rt.c.root, note), 1);
  EXPECT_TRUE(a.viewTargets(a.side.views["s1"]).empty());
  const int loads = r.count("git.file");
  for (int i = 0; i < 10; i++) w.frame();
  EXPECT_EQ(r.count("git.file"), loads) << "a submodule counts as loaded";
}

APP_TEST(ChangesSide, ScopesStatesHeldListsAndTheSummary) {
  repoScene r;
  App& a = *r.s.a;
  r.write("a.txt", "one\ntwo\n");
  r.sh("git add -A && git commit -q -m one");
  r.write("a.txt", "one\n2\n3\n");
  a.pr.Side = "changes";
  ui::testing::window win([&](ui::Context& c) { a.view(c); }, 1400, 800);
  // Moves both clocks by the same step. The holding times below are measured in these steps alone,
  // so the test doesn't depend on how fast it runs.
  auto frame = [&](base::Duration d = 16ms) {
    win.clock.Advance(d);
    r.s.clock.Advance(d);
    win.frame();
  };
  auto shows = [&](const std::string& t) { return showing(win.rt.c.root, t); };
  changesState& ch = a.side.changes;

  // Git status off, and a pane outside any repository.
  a.set.GitStatus = false;
  frame();
  EXPECT_EQ(shows(loc::ChangesGitOff()), 1);
  a.set.GitStatus = true;
  const auto git = r.session().Panes[0].Git;
  r.session().Panes[0].Git.reset();
  frame();
  EXPECT_EQ(shows(loc::ChangesNoRepo()), 1);
  // Neither state may ask git for changes: with git status off it is not wanted, and without a
  // repository there is nothing to ask about.
  EXPECT_EQ(r.count("git.changes"), 0);

  // A second pane in a folder of the repository, focused, borrows the first one's git state;
  // a chosen scope that is not offered falls back to the first offered and is kept.
  r.session().Panes[0].Git = git;
  // This pane has no git state of its own; its folder lies under the first pane's root, and that
  // is how the repository is found for it.
  proto::Pane sub;
  sub.ID = "p2";
  sub.Dir = r.root + "/deeper";
  r.session().Panes.push_back(sub);
  r.session().Focus = "p2";
  ch.base = "branch";
  ASSERT_TRUE(r.s.until([&] {
    frame();
    return ch.res != nullptr;
  }));
  EXPECT_EQ(ch.base, "head") << "no default branch: no Branch scope";
  EXPECT_EQ(ch.scope, r.root + "|head");
  frame();
  // The summary counts with the line counts' own signs: a plus, and the minus sign.
  EXPECT_EQ(shows(loc::ChangesFiles(1)), 1);
  EXPECT_EQ(shows("+2"), 1);
  EXPECT_EQ(shows("\u22121"), 1);
  EXPECT_EQ(shows("-1"), 0);

  // A scope not fetched yet: the last list stays, held, for 400 ms; then the spinner while
  // the fetch runs (held open here).
  auto held = std::make_unique<heldMethod>(r, "git.changes");
  // A default branch makes the Branch scope available, so this time the choice of "branch" stands.
  r.session().Panes[0].Git->Default = "main";
  ch.base = "branch";
  frame();
  ASSERT_TRUE(a.side.cf);
  EXPECT_TRUE(a.side.cf->held);
  EXPECT_EQ(shows(loc::ChangesFiles(1)), 1) << "the held list";
  // After 300 ms the old list is still held; the next step makes it 420 ms, past the 400, and the
  // list must be gone although the answer is still waiting.
  frame(300ms);
  EXPECT_TRUE(a.side.cf->held);
  frame(120ms);
  EXPECT_FALSE(a.side.cf->held);
  EXPECT_FALSE(a.side.cf->list);
  EXPECT_EQ(shows(loc::ChangesFiles(1)), 0);
  held->release();
  ASSERT_TRUE(r.s.until([&] {
    frame();
    return ch.scope == r.root + "|branch" && !ch.busy;
  }));

  // With no list at all, the first 250 ms show nothing, then the spinner.
  auto spinners = [&] {
    int k = 0;
    ui::testing::findNode(win.rt.c.root, [&](ui::node* n) {
      k += n->widget == "Spinner" ? 1 : 0;
      return false;
    });
    return k;
  };
  // The new hold is installed before the old object is destroyed, and that one opens its own gate
  // only, so the fetch to come is really held.
  held = std::make_unique<heldMethod>(r, "git.changes");
  // Without the current result and the cached lists there is nothing to hold on to, which is the
  // case that has the shorter wait of 250 ms.
  ch.res = nullptr;
  ch.lists.clear();
  ch.base = "head";
  frame();
  EXPECT_FALSE(a.side.cf->list);
  // The spinners already in the window are counted first, so the check is for one more: none after
  // 200 ms, one after 260.
  const int before = spinners();
  frame(200ms);
  EXPECT_EQ(spinners(), before);
  frame(60ms);
  EXPECT_EQ(spinners(), before + 1);
  held->release();
  ASSERT_TRUE(r.s.until([&] {
    frame();
    return !ch.busy && ch.scope == r.root + "|head";
  }));

  // A fetch that fails says so while its scope is shown.
  r.hook([](const std::string& m) -> std::optional<base::Result<base::json::Raw>> {
    if (m == "git.changes") return base::Result<base::json::Raw>(base::Err(base::Error("no git here")));
    return std::nullopt;
  });
  // The scope stays the same, so a new fetch needs a changed git state; a different number of
  // files is enough.
  r.session().Panes[0].Git->Files = 7;  // a new stamp
  ASSERT_TRUE(r.s.until([&] {
    frame();
    return !ch.busy && !ch.err.empty();
  }));
  frame();
  EXPECT_EQ(shows(loc::ChangesCantRead()), 1);
  EXPECT_EQ(shows("no git here"), 1);
}

APP_TEST(ChangesSide, ThirteenCachedScopesAreDroppedBeforeTheNextIsKept) {
  repoScene r;
  App& a = *r.s.a;
  changesState& ch = a.side.changes;
  // The keys belong to folders other than the scene's, so none of them can be mistaken for the
  // scope fetched next.
  for (int i = 0; i < 13; i++) ch.lists["x" + std::to_string(i) + "|head"] = std::make_shared<proto::GitChanges>();
  a.fetchChanges(r.root + "|head", "stamp", "p1", "head");
  ASSERT_TRUE(r.s.until([&] { return !ch.busy; }));
  ASSERT_EQ(ch.lists.size(), 1u);
  EXPECT_TRUE(ch.lists.contains(r.root + "|head"));
  // With the one list left from before this makes twelve, which is not yet too many: the next
  // fetch adds a thirteenth and drops nothing. The thirteen above were over the limit, so all of
  // them went before the new one was stored.
  for (int i = 0; i < 11; i++) ch.lists["y" + std::to_string(i) + "|head"] = std::make_shared<proto::GitChanges>();
  a.fetchChanges(r.root + "|branch", "stamp", "p1", "branch");
  ASSERT_TRUE(r.s.until([&] { return !ch.busy; }));
  EXPECT_EQ(ch.lists.size(), 13u) << "twelve are kept, and the new one";
}

}  // namespace
}  // namespace dravo::app
