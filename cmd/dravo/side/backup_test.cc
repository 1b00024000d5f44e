// The unsaved-edits backup: written after a quiet second, private, read back at start into
// the views and their buffers, kept for texts never reopened, removed when nothing is left.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <chrono>
#include <map>
#include <string>

#include "base/file.h"
#include "base/jsontext.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/side/sidetest_test.h"
#include "vexa/ui/harness_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace loc = dravo::locales;

// One frame of a bare window whose body runs the backup's tick.
struct ticker {
  explicit ticker(App& a) : win([&a](ui::Context& c) { a.backupTick(c); }, 400, 300) {}
  void frame(testing::sideScene& f, base::Duration d) {
    f.s.clock.Advance(d);
    win.clock.Advance(d);
    win.frame();
  }
  ui::testing::window win;
};

mode_t modeOf(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

APP_TEST(Backup, QuietSecondPrivateFileAndRestore) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("notes.txt", "base\n");
  auto fv = f.open("notes.txt");
  ASSERT_TRUE(f.s.until([&] { return fv->st != nullptr; }));
  const std::string path = backupPath();
  ticker t(a);
  t.frame(f, 0ms);
  fv->st->Buffer->Edit({{0, 0, "secret "}});
  // Typing without pause postpones the write.
  for (int i = 0; i < 4; ++i) {
    t.frame(f, 600ms);
    fv->st->Buffer->Edit({{0, 0, "x"}});
  }
  // The last change is seen by this frame; the quiet second counts from it.
  t.frame(f, 600ms);
  t.frame(f, 500ms);
  EXPECT_FALSE(base::ReadFile(path)) << "not a quiet second yet";
  t.frame(f, 500ms);
  auto text = base::ReadFile(path);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("xxxxsecret base"), std::string::npos);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(path.substr(0, path.rfind('/'))), 0700u);

  // Another start reads it: the view comes back, and the text when the file is shown.
  auto b = std::make_shared<App>(appDeps{});
  b->init();
  ASSERT_EQ(b->side.views.size(), 1u);
  const sideView& v = b->side.views["s1"];
  EXPECT_EQ(v.kind, "files");
  ASSERT_NE(v.file, nullptr);
  EXPECT_EQ(v.file->path, f.root + "/notes.txt");
  EXPECT_EQ(b->side.backup.unsaved.size(), 1u);
  b->showFile(*v.file, "base\n");
  EXPECT_EQ(v.file->st->Buffer->String(), "xxxxsecret base\n");
  EXPECT_TRUE(v.file->modified());
  EXPECT_EQ(v.file->hash, git::Hash("base\n"));
  EXPECT_TRUE(b->side.backup.unsaved.empty()) << "taken back";
}

APP_TEST(Backup, ARestoredTextSavesWithTheBytesNobodyEdited) {
  testing::sideScene f;
  App& a = *f.s.a;
  for (const testing::legacyFile& c : testing::legacyFiles()) {
    f.write(c.name, c.file);
    auto fv = f.open(c.name);
    ASSERT_TRUE(f.s.until([&] { return fv->st != nullptr; })) << c.name;
    fv->st->Buffer->Edit({{c.at, c.at, "X"}});
    a.backupQuit();
    // As at the next start: the view read back from the file, its editor made when the file
    // is shown again.
    a.side.views.clear();
    a.readSideBackup();
    ASSERT_EQ(a.side.backup.unsaved.size(), 1u) << c.name;
    auto again = a.side.views["s1"].file;
    ASSERT_TRUE(again) << c.name;
    a.refreshFile(f.session(), again);
    ASSERT_TRUE(f.s.until([&] { return again->st != nullptr; })) << c.name;
    EXPECT_TRUE(again->modified()) << c.name;
    a.saveFocused(a.side.views["s1"]);
    ASSERT_TRUE(f.s.until([&] { return !again->edits.saving; })) << c.name;
    EXPECT_FALSE(a.confirm.open) << c.name;
    EXPECT_EQ(f.read(c.name), c.want) << c.name;
    EXPECT_FALSE(again->modified()) << c.name;
  }
  // A backup whose text is all there is, as older builds wrote it, still reads.
  ASSERT_TRUE(base::WritePrivateFile(backupPath(), R"({"unsaved":[{"kind":"files","path":"/x","hash":"h","text":"caf\u00e9"}]})"));
  auto old = readBackup(backupPath());
  ASSERT_TRUE(old);
  ASSERT_EQ(old->unsaved.size(), 1u);
  EXPECT_EQ(base::json::TextOf(old->unsaved[0].text, old->unsaved[0].data), "caf\xC3\xA9");
}

APP_TEST(Backup, TextsNeverReopenedStayAndEmptyRemovesTheFile) {
  testing::sideScene f;
  App& a = *f.s.a;
  viewerBackup kept;
  kept.unsaved.push_back({"files", "far", "p9", "/far/x", std::string(64, 'a'), "unsaved far", {}, {}});
  kept.views["gone"] = {"files", "", "", "", {}, {}};  // a files view without a path is dropped
  kept.views["odd"] = {"weird", "", "", "", {}, {}};
  writeBackup(backupPath(), kept);
  for (int start = 0; start < 3; ++start) {
    auto b = std::make_shared<App>(appDeps{});
    b->init();
    EXPECT_TRUE(b->side.views.empty()) << start;
    ASSERT_EQ(b->side.backup.unsaved.size(), 1u) << start;
    b->backupQuit();
  }
  auto again = readBackup(backupPath());
  ASSERT_TRUE(again);
  ASSERT_EQ(again->unsaved.size(), 1u);
  EXPECT_EQ(again->unsaved[0].host, "far");
  EXPECT_EQ(again->unsaved[0].text, "unsaved far");
  // Nothing open and nothing unsaved: the file goes. The entry is another copy's to the app
  // that never read it; a start that read it and took it back drops it.
  a.backupQuit();
  EXPECT_TRUE(base::ReadFile(backupPath())) << "an entry this copy never read stays";
  auto last = std::make_shared<App>(appDeps{});
  last->init();
  last->side.backup.unsaved.clear();
  last->backupQuit();
  EXPECT_FALSE(base::ReadFile(backupPath()));
}

// The edits of a file whose name is not UTF-8 come back to that file, not to its look-alike.
APP_TEST(Backup, PathsThatAreNotUTF8ComeBackAsThemselves) {
  testing::sideScene f;
  const std::string bad = "/w/bad\xff\xfe.txt";
  viewerBackup kept;
  kept.unsaved.push_back({"files", "", "p1", bad, std::string(64, 'a'), "unsaved", {}, {}});
  kept.views["s1"] = {"files", "p1", bad, "bad\xff\xfe.txt", {}, {}};
  writeBackup(backupPath(), kept);
  auto again = readBackup(backupPath());
  ASSERT_TRUE(again);
  ASSERT_EQ(again->unsaved.size(), 1u);
  EXPECT_EQ(again->unsaved[0].path, bad);
  EXPECT_EQ(again->views["s1"].path, bad);
  EXPECT_EQ(again->views["s1"].rel, "bad\xff\xfe.txt");
}

// "Don't save" throws the edits away at once: a crash or a start right after it finds none.
APP_TEST(Backup, DontSaveDropsTheBackedUpText) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("notes.txt", "base\n");
  auto fv = f.open("notes.txt");
  ASSERT_TRUE(f.s.until([&] { return fv->st != nullptr; }));
  ticker t(a);
  t.frame(f, 0ms);
  fv->st->Buffer->Edit({{0, 0, "dropped "}});
  t.frame(f, 0ms);
  t.frame(f, 1100ms);
  auto text = base::ReadFile(backupPath());
  ASSERT_TRUE(text);
  ASSERT_NE(text->find("dropped base"), std::string::npos) << "backed up after a quiet second";

  a.askToSave({a.fileTarget(fv)}, [] {});
  ASSERT_TRUE(a.confirm.open);
  a.confirm.altRun();
  text = base::ReadFile(backupPath());
  ASSERT_TRUE(text) << "the open view is still kept";
  EXPECT_EQ(text->find("dropped"), std::string::npos) << "written again at once, without the text";
  auto b = std::make_shared<App>(appDeps{});
  b->init();
  EXPECT_TRUE(b->side.backup.unsaved.empty());
}

// Another copy of the app on the same HOME: a session of its own with one file view, shown
// with its text, that has an editor.
struct otherCopy {
  otherCopy(const std::string& path, const std::string& text) {
    a = std::make_shared<App>(appDeps{});
    a->init();
    fv = std::make_shared<fileView>();
    fv->pane = "p7";
    fv->path = path;
    fv->rel = path.substr(path.rfind('/') + 1);
    a->side.views["s7"] = sideView{"files", fv, false};
    a->showFile(*fv, text);
  }
  std::shared_ptr<App> a;
  fileViewPtr fv;
};

// The texts held in the file, by path.
std::map<std::string, std::string> held() {
  std::map<std::string, std::string> out;
  if (auto b = readBackup(backupPath())) {
    for (const auto& u : b->unsaved) out[u.path] = base::json::TextOf(u.text, u.data);
  }
  return out;
}

// Two copies write the one file in turns: neither drops what the other keeps, each drops its
// own once saved, and a text one copy only read at its start never overwrites what the copy
// that has it open wrote since.
APP_TEST(Backup, TwoCopiesKeepEachOthersTexts) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("notes.txt", "base\n");
  auto fv = f.open("notes.txt");
  ASSERT_TRUE(f.s.until([&] { return fv->st != nullptr; }));
  const std::string mine = f.root + "/notes.txt", theirs = f.root + "/other.txt";
  otherCopy b(theirs, "other\n");

  fv->st->Buffer->Edit({{0, 0, "A1 "}});
  a.backupQuit();
  b.fv->st->Buffer->Edit({{0, 0, "B1 "}});
  b.a->backupQuit();
  EXPECT_EQ(held(), (std::map<std::string, std::string>{{mine, "A1 base\n"}, {theirs, "B1 other\n"}}));
  fv->st->Buffer->Edit({{0, 0, "A2 "}});
  a.backupWrite();
  EXPECT_EQ(held(), (std::map<std::string, std::string>{{mine, "A2 A1 base\n"}, {theirs, "B1 other\n"}}));
  auto got = readBackup(backupPath());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->views.size(), 2u) << "both copies' views";

  // A third start reads both as pending; the first copy types on meanwhile.
  auto c = std::make_shared<App>(appDeps{});
  c->init();
  EXPECT_EQ(c->side.backup.unsaved.size(), 2u);
  fv->st->Buffer->Edit({{0, 0, "A3 "}});
  a.backupWrite();
  c->backupQuit();
  EXPECT_EQ(held()[mine], "A3 A2 A1 base\n") << "the newer text stays";
  const unsavedText& pending = c->side.backup.unsaved[unsavedKey("files", "", mine)];
  EXPECT_EQ(base::json::TextOf(pending.text, pending.data), "A3 A2 A1 base\n") << "what a view there takes back";

  // The second copy throws its text away: gone from the file, the others' stay.
  b.a->discard(b.a->fileTarget(b.fv));
  EXPECT_EQ(held(), (std::map<std::string, std::string>{{mine, "A3 A2 A1 base\n"}}));
  // The third still holds it pending, but it went from the file after it read it: it was
  // taken back elsewhere, and does not come back.
  c->backupQuit();
  EXPECT_EQ(held(), (std::map<std::string, std::string>{{mine, "A3 A2 A1 base\n"}}));
}

// Writes that begin to fail are said in the window, and again at the question before
// leaving; a write that works again clears it.
APP_TEST(Backup, AFailedWriteIsSaid) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("notes.txt", "base\n");
  auto fv = f.open("notes.txt");
  ASSERT_TRUE(f.s.until([&] { return fv->st != nullptr; }));
  // A folder where the file goes: no rename replaces it, whoever runs the test.
  ASSERT_TRUE(base::MkdirAll(backupPath(), 0700));
  fv->st->Buffer->Edit({{0, 0, "kept "}});
  a.pendingToast.clear();
  a.backupWrite();
  const std::string why = a.side.backup.failed;
  ASSERT_FALSE(why.empty());
  EXPECT_EQ(a.pendingToast.last(), loc::ViewerBackupFailed(why));
  a.pendingToast.clear();
  fv->st->Buffer->Edit({{0, 0, "x"}});
  a.backupWrite();
  EXPECT_TRUE(a.pendingToast.empty()) << "said once";
  a.askToLeave({a.fileTarget(fv)}, [] {});
  ASSERT_TRUE(a.confirm.open);
  EXPECT_EQ(a.confirm.detail, loc::ViewerSaveDetail() + " " + loc::ViewerBackupFailed(a.side.backup.failed));
  a.confirm = {};

  ASSERT_EQ(::rmdir(backupPath().c_str()), 0);
  // A pipe in its place cannot be read and is not moved aside: a rename would replace it.
  ASSERT_EQ(::mkfifo(backupPath().c_str(), 0600), 0);
  a.backupWrite();
  EXPECT_FALSE(a.side.backup.failed.empty());
  struct stat pipe {};
  ASSERT_EQ(::lstat(backupPath().c_str(), &pipe), 0);
  EXPECT_TRUE(S_ISFIFO(pipe.st_mode)) << "the pipe stays";
  ASSERT_EQ(::unlink(backupPath().c_str()), 0);
  a.backupWrite();
  EXPECT_TRUE(a.side.backup.failed.empty());
  EXPECT_EQ(held()[f.root + "/notes.txt"], "xkept base\n");
}

}  // namespace
}  // namespace dravo::app
