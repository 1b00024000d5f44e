// The files panel on temporary folders: typed names, renamed paths, the cursor, the walk over
// real listings with its refetches, loading a shown file, and the file operations.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/side/sidetest_test.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
using namespace std::chrono_literals;

TEST(FilesNames, PartsOfTypedNames) {
  struct row {
    std::string name;
    bool rename;
    std::vector<std::string> want;  // empty: refused
  } rows[] = {
      {"a/b/c.txt", false, {"a", "b", "c.txt"}},
      {"a/b/c.txt", true, {}},
      {"///", false, {}},
      {"a/../b", false, {}},
      {".", false, {}},
      {"/x//y/", false, {"x", "y"}},
      {"x\\y", false, {"x", "y"}},
      {"x\\y", true, {}},
      {"notes.md", true, {"notes.md"}},
      {"..x", false, {"..x"}},
  };
  for (const auto& r : rows) {
    auto got = nameParts(r.name, r.rename);
    if (r.want.empty()) {
      EXPECT_FALSE(got) << r.name;
    } else {
      ASSERT_TRUE(got) << r.name;
      EXPECT_EQ(*got, r.want) << r.name;
    }
  }
}

TEST(FilesNames, MovedPathsAndFolders) {
  EXPECT_EQ(movedPath("/r/a", "/r/a", "/r/b"), "/r/b");
  EXPECT_EQ(movedPath("/r/a/x/y.txt", "/r/a", "/r/b"), "/r/b/x/y.txt");
  EXPECT_EQ(movedPath("C:\\r\\a\\y", "C:\\r\\a", "C:\\r\\b"), "C:\\r\\b\\y");
  EXPECT_FALSE(movedPath("/r/ab", "/r/a", "/r/b")) << "a sibling sharing a prefix stays";
  EXPECT_TRUE(withinDir("/r/a", "/r/"));
  EXPECT_TRUE(withinDir("C:\\r\\a", "C:\\r"));
  EXPECT_FALSE(withinDir("/rx", "/r"));
  proto::GitInfo g;
  g.Root = "/r";
  g.Head = "abc";
  g.Branch = "main";
  g.Files = 2;
  g.Added = 5;
  g.Removed = 1;
  EXPECT_EQ(gitStamp(g), "/rabcmain2 5 1");
  EXPECT_EQ(gitStamp(std::nullopt), "");
}

TEST(FilesNames, CursorSkipsErrorAndEditRows) {
  std::vector<fileItem> rows(5);
  rows[0].path = "/a";
  rows[1].err = "denied";
  rows[2].edit = true;
  rows[3].path = "/d";
  rows[4].note = "1 of 2 shown";
  EXPECT_EQ(moveCursor(rows, -1, 1), 0);
  EXPECT_EQ(moveCursor(rows, -1, -1), 3) << "a cut folder's note is no row to stand on";
  EXPECT_EQ(moveCursor(rows, 0, 1), 3) << "error and edit rows are skipped";
  EXPECT_EQ(moveCursor(rows, 3, -1), 0);
  EXPECT_EQ(moveCursor(rows, 3, 1), 3) << "the last row stays";
  EXPECT_EQ(moveCursor({}, -1, 1), -1);
}

APP_TEST(FilesPanel, WalkListsHiddenSkipsGitFolderAndRefetches) {
  testing::sideScene f;
  f.write("b.txt", "b");
  f.write(".env", "secret");
  f.write("sub/inner.txt", "x");
  std::filesystem::create_directories(f.root + "/.git");
  f.write("sub/.git", "gitdir: elsewhere");
  App& a = *f.s.a;
  const std::vector<std::string> top = {"sub", ".env", "b.txt"};
  ASSERT_TRUE(f.rowsSettle(top));
  // An open folder's rows follow it, with its ".git" file listed.
  a.side.files.open[dirKey("", f.root + "/sub")] = true;
  ASSERT_TRUE(f.rowsSettle({"sub", "sub/.git", "sub/inner.txt", ".env", "b.txt"}));
  const int lists = f.log.count("fs.list");
  // Fresh listings are not asked again.
  f.walk();
  f.walk();
  EXPECT_EQ(f.log.count("fs.list"), lists);
  // A new generation (the panel shown again, an operation done) refetches every reached one.
  f.write("c.txt", "c");
  a.side.files.gen++;
  ASSERT_TRUE(f.rowsSettle({"sub", "sub/.git", "sub/inner.txt", ".env", "b.txt", "c.txt"}));
  EXPECT_EQ(f.log.count("fs.list"), lists + 2);
}

// The names of the walk's rows.
std::vector<std::string> rowNames(const App::filesWalk& w) {
  std::vector<std::string> out;
  for (const auto& r : w.rows) out.push_back(r.rel);
  return out;
}

APP_TEST(FilesPanel, AChangedFolderIsListedAgainOnceItsGapHasPassed) {
  testing::sideScene f;
  f.write("a.txt", "a");
  App& a = *f.s.a;
  ASSERT_TRUE(f.rowsSettle({"a.txt"}));
  const std::shared_ptr<dirList> l = a.side.files.dirs[dirKey("", f.root)];
  const int lists = f.log.count("fs.list");
  // Changed just after its listing: it waits for the gap, and the walk says when that ends.
  f.write("b.txt", "b");
  l->changed = true;
  f.s.clock.Advance(300ms);
  App::filesWalk w = f.walk();
  EXPECT_EQ(f.log.count("fs.list"), lists);
  ASSERT_TRUE(w.wake.has_value());
  EXPECT_EQ(*w.wake, filesFollowGap - 300ms);
  // Many changes within the gap are one listing once it passed.
  for (int i = 0; i < 50; ++i) l->changed = true;
  f.s.clock.Advance(*w.wake);
  ASSERT_TRUE(f.rowsSettle({"a.txt", "b.txt"}));
  EXPECT_EQ(f.log.count("fs.list"), lists + 1);
  EXPECT_FALSE(f.walk().wake.has_value());
  // A change while the listing is in flight is listed after it, when the gap has passed.
  f.s.clock.Advance(filesFollowGap);
  l->changed = true;
  f.walk();
  ASSERT_TRUE(l->busy);
  f.write("c.txt", "c");
  l->changed = true;
  ASSERT_TRUE(f.s.until([&] { return !l->busy; }));
  EXPECT_TRUE(l->changed);
  f.s.clock.Advance(filesFollowGap);
  ASSERT_TRUE(f.rowsSettle({"a.txt", "b.txt", "c.txt"}));
}

APP_TEST(FilesPanel, AFolderBackInViewOrTheWindowBackIsListedAgain) {
  testing::sideScene f;
  f.write("a.txt", "a");
  std::filesystem::create_directories(f.s.tmp.path() + "/elsewhere");
  App& a = *f.s.a;
  ASSERT_TRUE(f.rowsSettle({"a.txt"}));
  const int lists = f.log.count("fs.list");
  f.walk();
  EXPECT_EQ(f.log.count("fs.list"), lists) << "a folder in view is not listed again unasked";
  // The pane goes elsewhere and back: its folder is listed again once the gap since its
  // listing has passed.
  f.write("b.txt", "b");
  a.st.Sessions[0].Panes[0].Dir = f.s.tmp.path() + "/elsewhere";
  ASSERT_TRUE(f.rowsSettle({}));
  a.st.Sessions[0].Panes[0].Dir = f.root;
  f.s.clock.Advance(filesFollowGap);
  ASSERT_TRUE(f.rowsSettle({"a.txt", "b.txt"}));
  // The window coming back lists every folder again.
  f.write("c.txt", "c");
  f.s.clock.Advance(filesFollowGap);
  a.filesRefocused();
  ASSERT_TRUE(f.rowsSettle({"a.txt", "b.txt", "c.txt"}));
}

APP_TEST(FilesPanel, TheShownFoldersAreWatched) {
  testing::sideScene f;
  f.write("sub/x.txt", "x");
  f.write("other/y.txt", "y");
  App& a = *f.s.a;
  a.side.files.open[dirKey("", f.root + "/sub")] = true;
  ASSERT_TRUE(f.rowsSettle({"other", "sub", "sub/x.txt"}));
  a.followFolders(f.walk());
  auto keys = [&] {
    std::vector<std::string> out;
    for (const auto& [k, w] : a.side.files.watches) out.push_back(k);
    return out;
  };
  EXPECT_EQ(keys(), (std::vector<std::string>{dirKey("", f.root), dirKey("", f.root + "/sub")}));
  // A file made in the open folder by another program shows, with no other cause to list it.
  auto shows = [&](const std::vector<std::string>& want) {
    return f.s.until([&] {
      f.s.clock.Advance(100ms);
      auto w = f.walk();
      a.followFolders(w);
      return rowNames(w) == want;
    });
  };
  f.write("sub/new.txt", "n");
  EXPECT_TRUE(shows({"other", "sub", "sub/new.txt", "sub/x.txt"}));
  // A closed folder is let go of; a hidden panel watches nothing.
  a.side.files.open.erase(dirKey("", f.root + "/sub"));
  a.followFolders(f.walk());
  EXPECT_EQ(keys(), (std::vector<std::string>{dirKey("", f.root)}));
  a.unfollowFolders();
  EXPECT_TRUE(a.side.files.watches.empty());
  // Folders of another machine are not watched here: they are listed again when they come
  // back into view or the window comes back.
  App::filesWalk far;
  far.h = testing::addRemote(a, "box", connReady);
  far.root = "/srv";
  far.dirs = {dirKey("box", "/srv")};
  a.followFolders(far);
  EXPECT_TRUE(a.side.files.watches.empty());
}

APP_TEST(FilesPanel, UnreadableFolderGivesAnErrorRow) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  testing::sideScene f;
  f.write("locked/x.txt", "x");
  ::chmod((f.root + "/locked").c_str(), 0);
  f.s.a->side.files.open[dirKey("", f.root + "/locked")] = true;
  ASSERT_TRUE(f.rowsSettle({"locked", "locked/!"}));
  ::chmod((f.root + "/locked").c_str(), 0755);
}

APP_TEST(FilesPanel, LoadShowsTextAndNeverReloadsOverEdits) {
  testing::sideScene f;
  f.write("a.txt", "one\n");
  App& a = *f.s.a;
  auto fv = f.open("a.txt");
  ASSERT_TRUE(f.s.until([&] { return fv->st != nullptr; }));
  EXPECT_EQ(fv->st->Buffer->String(), "one\n");
  EXPECT_EQ(fv->hash, git::Hash("one\n"));
  // An edit, then the file changed outside: a forced reload keeps the edit.
  fv->st->Buffer->Edit({{0, 0, "mine "}});
  f.write("a.txt", "theirs\n");
  fv->fetched = {};
  a.refreshFile(f.session(), fv);
  EXPECT_FALSE(fv->busy) << "no load while the buffer holds edits";
  EXPECT_EQ(fv->st->Buffer->String(), "mine one\n");
  // Without edits a reload replaces the text.
  fv->st->Buffer->MarkSaved();
  a.refreshFile(f.session(), fv);
  ASSERT_TRUE(f.s.until([&] { return !fv->busy; }));
  EXPECT_EQ(fv->st->Buffer->String(), "theirs\n");
  EXPECT_FALSE(fv->modified());
}

APP_TEST(FilesPanel, GoneLargeAndBinaryFiles) {
  testing::sideScene f;
  f.write("bin.dat", std::string("ab\0cd", 5));
  {
    std::ofstream big(f.root + "/big.log", std::ios::binary);
    big.seekp(fileShowCap);
    big.put('x');
  }
  struct row {
    std::string rel;
    bool gone, large, binary;
  } rows[] = {{"missing.txt", true, false, false}, {"bin.dat", false, false, true}, {"big.log", false, true, false}};
  for (const auto& r : rows) {
    auto fv = f.open(r.rel);
    ASSERT_TRUE(f.s.until([&] { return fv->fetched != base::MonoTime{} && !fv->busy; })) << r.rel;
    EXPECT_EQ(fv->gone, r.gone) << r.rel;
    EXPECT_EQ(fv->large, r.large) << r.rel;
    EXPECT_EQ(fv->binary, r.binary) << r.rel;
    EXPECT_EQ(fv->st, nullptr) << r.rel;
  }
}

APP_TEST(FilesPanel, ACutListingSaysHowMuchOfTheFolderItShows) {
  testing::sideScene f;
  std::filesystem::create_directories(f.root + "/many");
  for (int i = 0; i < 5003; ++i) std::ofstream(f.root + "/many/f" + std::to_string(10000 + i));
  App& a = *f.s.a;
  a.side.files.open[dirKey("", f.root + "/many")] = true;
  ASSERT_TRUE(f.s.until([&] { return f.walk().rows.size() > 5000; }));
  const App::filesWalk w = f.walk();
  ASSERT_EQ(w.rows.size(), 1u + 5000u + 1u);
  const fileItem& last = w.rows.back();
  EXPECT_EQ(last.note, loc::FilesListCut("5,000", "5,003"));
  EXPECT_EQ(last.depth, 1);
  EXPECT_TRUE(last.textRow()) << "no file to open or move to";
  EXPECT_EQ(w.rows[w.rows.size() - 2].ent.Name, "f14999");
  // A folder listed whole has no note.
  for (size_t i = 0; i + 1 < w.rows.size(); ++i) EXPECT_TRUE(w.rows[i].note.empty()) << w.rows[i].rel;
}

// Paths are bytes: a name that is not UTF-8 lists, opens, saves and renames as itself, not
// as the file whose name is its text with U+FFFD.
APP_TEST(FilesPanel, NamesThatAreNotUTF8KeepTheirBytes) {
  testing::sideScene f;
  const std::string bad = "bad\xff\xfename.txt", alike = "bad\xef\xbf\xbd\xef\xbf\xbdname.txt";
  f.write(bad, "the bytes file\n");
  f.write(alike, "the look-alike\n");
  App& a = *f.s.a;
  ASSERT_TRUE(f.rowsSettle({alike, bad}));
  const App::filesWalk w = f.walk();
  EXPECT_EQ(w.rows[1].path, f.root + "/" + bad);

  auto fv = f.open(bad);
  ASSERT_TRUE(f.s.until([&] { return fv->st != nullptr; }));
  EXPECT_EQ(fv->st->Buffer->String(), "the bytes file\n");
  fv->st->Buffer->Edit({{0, 0, "saved "}});
  a.saveFocused(a.side.views["s1"]);
  ASSERT_TRUE(f.s.until([&] { return !fv->edits.saving && !fv->modified(); }));
  EXPECT_EQ(f.read(bad), "saved the bytes file\n");
  EXPECT_EQ(f.read(alike), "the look-alike\n");

  const int64_t gen = a.side.files.gen;
  a.startEdit(f.session(), "rename", &w.rows[1]);
  a.side.files.edit->name = "renamed.txt";
  a.commitName();
  ASSERT_TRUE(f.s.until([&] { return a.side.files.gen != gen; }));
  EXPECT_EQ(f.read("renamed.txt"), "saved the bytes file\n");
  EXPECT_FALSE(std::filesystem::exists(f.root + "/" + bad));
  EXPECT_EQ(f.read(alike), "the look-alike\n");
  EXPECT_EQ(fv->path, f.root + "/renamed.txt");
}

APP_TEST(FilesPanel, UTF16TextShowsAsTextReadOnly) {
  testing::sideScene f;
  f.write("wide.txt", std::string("\xff\xfeh\0\xe9\0\n\0", 8));
  auto fv = f.open("wide.txt");
  ASSERT_TRUE(f.s.until([&] { return fv->fetched != base::MonoTime{} && !fv->busy; }));
  EXPECT_FALSE(fv->binary);
  ASSERT_NE(fv->st, nullptr);
  EXPECT_EQ(fv->st->Buffer->String(), "h\xc3\xa9\n");
  EXPECT_TRUE(fv->utf16);
  EXPECT_TRUE(fv->st->ReadOnly) << "a save would write it back as UTF-8";
  EXPECT_FALSE(fv->modified());
  // Its preview takes it for the text it is, not for a sound.
  const fileLookPtr l = openLook(*f.s.a, f.root + "/wide.txt");
  ASSERT_TRUE(f.s.until([&] { return !l->busy; }));
  EXPECT_EQ(l->kind, dravo::preview::Kind::Text);
  EXPECT_TRUE(l->utf16);
  EXPECT_TRUE(l->wantsText());
  l->close();
}

// A link that leads round in a loop says so, in the viewer card and in its preview.
APP_TEST(FilesPanel, ALinkLoopNamesItsError) {
  testing::sideScene f;
  ASSERT_EQ(::symlink("loop.txt", (f.root + "/loop.txt").c_str()), 0);
  auto fv = f.open("loop.txt");
  ASSERT_TRUE(f.s.until([&] { return fv->fetched != base::MonoTime{} && !fv->busy; }));
  EXPECT_FALSE(fv->gone);
  EXPECT_NE(fv->err.find("too many levels of symbolic links"), std::string::npos) << fv->err;
  const fileLookPtr l = openLook(*f.s.a, f.root + "/loop.txt");
  ASSERT_TRUE(f.s.until([&] { return !l->busy; }));
  EXPECT_EQ(l->err, loc::FilesLinkLoop());
  l->close();
  const fileLookPtr missing = openLook(*f.s.a, f.root + "/missing.txt");
  ASSERT_TRUE(f.s.until([&] { return !missing->busy; }));
  EXPECT_EQ(missing->err, loc::FilesGone());
  missing->close();
  // Any other failure of the lookup is said as the system says it, not as a file that is gone.
  const fileLookPtr tooLong = openLook(*f.s.a, f.root + "/" + std::string(300, 'n'));
  ASSERT_TRUE(f.s.until([&] { return !tooLong->busy; }));
  EXPECT_NE(tooLong->err.find("name too long"), std::string::npos) << tooLong->err;
  tooLong->close();
}

APP_TEST(FilesOps, CreateNestedOpensTheFileAndRefusesBadNames) {
  testing::sideScene f;
  App& a = *f.s.a;
  const proto::Session s = f.session();
  a.startEdit(s, "file", nullptr);
  a.side.files.edit->name = " a/b/c.txt ";
  a.commitName();
  EXPECT_EQ(a.side.files.edit, nullptr);
  ASSERT_TRUE(f.s.until([&] { return a.side.views["s1"].file != nullptr; }));
  EXPECT_TRUE(std::filesystem::is_regular_file(f.root + "/a/b/c.txt"));
  EXPECT_EQ(a.side.views["s1"].kind, "files");
  EXPECT_EQ(a.side.views["s1"].file->rel, "a/b/c.txt");

  // Refused names send nothing.
  const int sent = f.log.count("fs.");
  for (const std::string bad : {"//", "a/../b", "."}) {
    a.startEdit(s, "folder", nullptr);
    a.side.files.edit->name = bad;
    a.commitName();
    EXPECT_EQ(a.pendingToast.last(), loc::FilesBadName(bad));
  }
  EXPECT_EQ(f.log.count("fs."), sent);
  // A create over an existing name fails with a toast.
  a.pendingToast.clear();
  a.startEdit(s, "file", nullptr);
  a.side.files.edit->name = "a";
  a.commitName();
  ASSERT_TRUE(f.s.until([&] { return !a.pendingToast.empty(); }));
  EXPECT_TRUE(a.pendingToast.last().starts_with(loc::FilesCreateFailed("a", "").substr(0, 10))) << a.pendingToast.last();
}

APP_TEST(FilesOps, RenameMovesViewsAndOpenFolders) {
  testing::sideScene f;
  f.write("dir/sub/x.txt", "x");
  App& a = *f.s.a;
  auto fv = f.open("dir/sub/x.txt");
  // A preview of the old path is let go of, so the next showing reads the new one.
  fv->look = std::make_shared<lookHolder>();
  fv->look->look = openLook(a, fv->path);
  const fileLookPtr old = fv->look->look;
  a.side.files.open[dirKey("", f.root + "/dir")] = true;
  a.side.files.open[dirKey("", f.root + "/dir/sub")] = true;
  fileItem row;
  row.ent.Name = "dir";
  row.ent.Dir = true;
  row.path = f.root + "/dir";
  row.rel = "dir";
  row.parent = f.root;
  const int64_t gen = a.side.files.gen;
  a.startEdit(f.session(), "rename", &row);
  EXPECT_EQ(a.side.files.edit->name, "dir");
  a.side.files.edit->name = "moved";
  a.commitName();
  ASSERT_TRUE(f.s.until([&] { return a.side.files.gen != gen; }));
  EXPECT_TRUE(std::filesystem::is_regular_file(f.root + "/moved/sub/x.txt"));
  EXPECT_EQ(fv->path, f.root + "/moved/sub/x.txt");
  EXPECT_EQ(fv->rel, "moved/sub/x.txt");
  EXPECT_TRUE(old->closed);
  EXPECT_EQ(fv->look, nullptr);
  EXPECT_TRUE(a.side.files.open.contains(dirKey("", f.root + "/moved/sub")));
  EXPECT_FALSE(a.side.files.open.contains(dirKey("", f.root + "/dir")));
}

APP_TEST(FilesOps, DeleteMovesToTrashHereAndForGoodElsewhere) {
  testing::sideScene f;
  f.write("old.txt", "x");
  App& a = *f.s.a;
  std::vector<std::string> trashed;
  a.trashItem = [&](const std::string& p) -> base::Status {
    trashed.push_back(p);
    std::filesystem::remove(p);
    return {};
  };
  auto fv = f.open("old.txt");
  ASSERT_TRUE(f.s.until([&] { return fv->st != nullptr; }));
  fileItem row;
  row.ent.Name = "old.txt";
  row.path = f.root + "/old.txt";
  a.askDelete("p1", row);
  EXPECT_TRUE(a.confirm.open);
  EXPECT_EQ(a.confirm.title, loc::FilesDeleteFileTitle("old.txt"));
  EXPECT_EQ(a.confirm.action, loc::FilesMoveToTrash());
  a.confirm.run();
  EXPECT_EQ(trashed, std::vector<std::string>{f.root + "/old.txt"});
  EXPECT_EQ(fv->fetched, base::MonoTime{}) << "a shown file reloads at once";

  auto far = testing::addRemote(a, "far", connReady);
  a.owner["p9"] = far;
  row.ent.Dir = true;
  a.askDelete("p9", row);
  EXPECT_EQ(a.confirm.title, loc::FilesDeleteFolderTitle("old.txt"));
  EXPECT_EQ(a.confirm.detail, loc::FilesDeleteForGoodDetail());
  EXPECT_EQ(a.confirm.action, loc::FilesDelete());
}

}  // namespace
}  // namespace dravo::app
