// Saving files shown in the viewer on temporary folders: the hash check against a file changed
// outside, overwrite and discard, several conflicts, typing during a save, line endings and
// permission bits, and the ask-to-save dialog.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/side/sidetest_test.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;

// Runs saves from edit to disk on a scene rooted in a temporary folder. A typical test shows a
// file, edits its buffer at offset 0, perhaps changes the file behind the view, saves, and then
// pumps the scene with until, because the write finishes on a later turn. Results are read from
// the bytes on disk, from the view's hash and modified state, and from the confirm dialog or the
// pending toast. Waiting for st matters: until the first load has filled it there is no buffer to
// edit.
fileViewPtr shown(testing::sideScene& f, const std::string& rel) {
  auto fv = f.open(rel);
  EXPECT_TRUE(f.s.until([&] { return fv->st != nullptr; })) << rel;
  return fv;
}

// Looks at the names directly in dir and not in folders below it. An empty result after a save
// shows that no file with this prefix stayed behind beside the saved one.
std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with(".nuvi-")) out.push_back(e.path().string());
  }
  return out;
}

APP_TEST(Saving, ConflictThenOverwriteOrDiscard) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("a.txt", "one\n");
  auto fv = shown(f, "a.txt");
  const proto::Session s = f.session();

  // A clean view saves nothing.
  a.saveFocused(a.side.views["s1"]);
  EXPECT_EQ(f.log.count("fs.write"), 0);

  // The order makes the conflict: the view's hash is still that of "one\n" while the disk now
  // holds "theirs\n", so the save finds a file it did not load.
  fv->st->Buffer->Edit({{0, 0, "mine "}});
  f.write("a.txt", "theirs\n");
  a.saveFocused(a.side.views["s1"]);
  // The flag is up as soon as saveFocused returns, before the scene has run anything, which is how
  // the second call below can be turned away.
  EXPECT_TRUE(fv->edits.saving);
  a.saveFocused(a.side.views["s1"]);
  ASSERT_TRUE(f.s.until([&] { return a.confirm.open; }));
  EXPECT_EQ(f.log.count("fs.write"), 1) << "no second save while one is in flight";
  EXPECT_FALSE(fv->edits.saving);
  EXPECT_EQ(a.confirm.title, loc::ViewerConflictTitle("a.txt"));
  EXPECT_EQ(f.read("a.txt"), "theirs\n") << "the changed file is untouched";
  EXPECT_TRUE(fv->modified());

  // Overwrite writes the buffer's text.
  auto run = a.confirm.run;
  // The callback was copied out first because resetting confirm destroys the one stored in it. The
  // reset also puts open back to false, so a later dialog can be told from this one.
  a.confirm = {};
  run();
  ASSERT_TRUE(f.s.until([&] { return !fv->modified(); }));
  // The edit put "mine " in front of the loaded "one\n", so overwriting gives "mine one\n" and
  // nothing of "theirs\n" is merged in.
  EXPECT_EQ(f.read("a.txt"), "mine one\n");
  // The hash moves on to the written text. Had it stayed at "one\n", the next save would take the
  // app's own write for an outside change.
  EXPECT_EQ(fv->hash, git::Hash("mine one\n"));

  // Discard shows the file as it is now.
  fv->st->Buffer->Edit({{0, 0, "again "}});
  f.write("a.txt", "third\n");
  a.saveFocused(a.side.views["s1"]);
  ASSERT_TRUE(f.s.until([&] { return a.confirm.open; }));
  auto alt = a.confirm.altRun;
  a.confirm = {};
  alt();
  // refreshFile loads no text over unsaved edits, so this call can bring in "third\n" only once
  // the discard has dropped them.
  a.refreshFile(s, fv);
  ASSERT_TRUE(f.s.until([&] { return fv->st->Buffer->String() == "third\n"; }));
  EXPECT_FALSE(fv->modified());
  EXPECT_TRUE(leftovers(f.root).empty());
}

// A file removed since it was shown: the save offers to make it again, which writes the card's
// text exactly; a file that came back meanwhile is not overwritten by the offer.
APP_TEST(Saving, AFileGoneFromDiskIsMadeAgainOnlyWhenAsked) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("gone.txt", "old\r\ntext\n");
  auto fv = shown(f, "gone.txt");
  fv->st->Buffer->Edit({{0, 0, "kept "}});
  const std::string path = f.root + "/gone.txt";
  // The order of the rounds matters. With true first the file comes back, nothing is written and
  // the edit stays, so the second round still has something to save; the other way round, the
  // first would leave a clean view.
  for (const bool back : {true, false}) {
    std::filesystem::remove(path);
    a.saveFocused(a.side.views["s1"]);
    ASSERT_TRUE(f.s.until([&] { return a.confirm.open; })) << back;
    EXPECT_EQ(a.confirm.title, loc::ViewerGoneTitle("gone.txt"));
    EXPECT_EQ(a.confirm.action, loc::ViewerCreateAgain());
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing is made before the answer";
    if (back) f.write("gone.txt", "came back\n");
    auto run = a.confirm.run;
    a.confirm = {};
    // Emptied so that the wait below ends on a toast raised by run and not on an older one.
    a.pendingToast.clear();
    run();
    if (back) {
      ASSERT_TRUE(f.s.until([&] { return !a.pendingToast.empty(); }));
      EXPECT_NE(a.pendingToast.last().find("gone.txt"), std::string::npos) << a.pendingToast.last();
      EXPECT_EQ(f.read("gone.txt"), "came back\n");
      EXPECT_TRUE(fv->modified());
      continue;
    }
    ASSERT_TRUE(f.s.until([&] { return !fv->modified() && !fv->edits.saving; }));
    // The file mixes line ends, CRLF after "old" and a bare LF after "text", and both come back as
    // they were read, with "kept " in front.
    EXPECT_EQ(f.read("gone.txt"), "kept old\r\ntext\n");
    EXPECT_EQ(fv->hash, git::Hash("kept old\r\ntext\n"));
  }
}

APP_TEST(Saving, TwoConflictsGiveOneDialogAndAToastAndNoFollowUp) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("x.txt", "x");
  f.write("y.txt", "y");
  auto x = shown(f, "x.txt");
  auto y = shown(f, "y.txt");
  x->st->Buffer->Edit({{0, 0, "1"}});
  y->st->Buffer->Edit({{0, 0, "2"}});
  f.write("x.txt", "X");
  f.write("y.txt", "Y");
  bool ran = false;
  // Both files changed on disk, so both saves conflict, but there is room for one dialog: the
  // other conflict has to be told in a toast.
  a.saveTargets({a.fileTarget(x), a.fileTarget(y)}, [&] { ran = true; });
  ASSERT_TRUE(f.s.until([&] { return a.confirm.open && !a.pendingToast.empty(); }));
  // Which of the two saves reports first is not fixed, so either name is accepted.
  EXPECT_TRUE(a.confirm.title == loc::ViewerConflictTitle("x.txt") || a.confirm.title == loc::ViewerConflictTitle("y.txt"));
  EXPECT_NE(a.pendingToast.last(), a.confirm.title);
  EXPECT_FALSE(ran);
  // Overwriting the one asked about still does not run the follow-up: the other failed.
  a.confirm.run();
  // For the same reason the wait takes whichever view became clean.
  ASSERT_TRUE(f.s.until([&] { return !x->modified() || !y->modified(); }));
  EXPECT_FALSE(ran);
}

APP_TEST(Saving, TypingDuringASaveKeepsTheBufferModified) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("t.txt", "t");
  auto fv = shown(f, "t.txt");
  fv->st->Buffer->Edit({{0, 0, "a"}});
  a.saveFocused(a.side.views["s1"]);
  fv->st->Buffer->Edit({{0, 0, "b"}});  // while the write is under way
  ASSERT_TRUE(f.s.until([&] { return !fv->edits.saving; }));
  EXPECT_TRUE(fv->modified());
  // The hash is that of the text the save took, "a" + "t" = "at", and not of the buffer, which is
  // "bat" by now. That is why the second save finds the disk matching and raises no conflict.
  EXPECT_EQ(fv->hash, git::Hash("at"));
  a.saveFocused(a.side.views["s1"]);
  ASSERT_TRUE(f.s.until([&] { return !fv->modified(); }));
  EXPECT_FALSE(a.confirm.open) << "the second save goes through";
  EXPECT_EQ(f.read("t.txt"), "bat");
}

APP_TEST(Saving, KeepsLineEndingsAndPermissionBits) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("w.bat", "one\r\ntwo\r\n");
  ::chmod((f.root + "/w.bat").c_str(), 0750);
  auto fv = shown(f, "w.bat");
  // The inserted line ends in a bare LF, and the save is expected to give it the CRLF that the
  // rest of the file uses.
  fv->st->Buffer->Edit({{0, 0, "zero\n"}});
  a.saveFocused(a.side.views["s1"]);
  ASSERT_TRUE(f.s.until([&] { return !fv->modified(); }));
  EXPECT_EQ(f.read("w.bat"), "zero\r\none\r\ntwo\r\n");
  struct stat st {};
  ASSERT_EQ(::stat((f.root + "/w.bat").c_str(), &st), 0);
  // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_TRUE(leftovers(f.root).empty());
}

APP_TEST(Saving, BytesNobodyEditedComeBackUnchanged) {
  testing::sideScene f;
  App& a = *f.s.a;
  for (const testing::legacyFile& c : testing::legacyFiles()) {
    f.write(c.name, c.file);
    auto fv = shown(f, c.name);
    // Equal start and end make this a pure insertion of "X", so a difference from want elsewhere
    // in the file would be a byte that nobody edited.
    fv->st->Buffer->Edit({{c.at, c.at, "X"}});
    a.saveFocused(a.side.views["s1"]);
    ASSERT_TRUE(f.s.until([&] { return !fv->edits.saving; })) << c.name;
    EXPECT_FALSE(a.confirm.open) << c.name;
    EXPECT_EQ(f.read(c.name), c.want) << c.name;
    EXPECT_FALSE(fv->modified()) << c.name;
    // The hash must be that of the bytes on disk, which need not equal the text in the buffer.
    EXPECT_EQ(fv->hash, git::Hash(c.want)) << c.name;
  }
}

APP_TEST(Saving, AFileReadAgainKeepsItsNewLineEnds) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("w.txt", "one\r\ntwo\r\n");
  auto fv = shown(f, "w.txt");
  // Converted to LF by another program, then read again.
  f.write("w.txt", "one\ntwo\n");
  // An empty fetched time makes the view stale, so refreshFile loads again at once instead of
  // waiting for another reason.
  fv->fetched = {};
  a.refreshFile(f.session(), fv);
  ASSERT_TRUE(f.s.until([&] { return !fv->busy && fv->hash == git::Hash("one\ntwo\n"); }));
  fv->st->Buffer->Edit({{0, 0, "zero\n"}});
  a.saveFocused(a.side.views["s1"]);
  ASSERT_TRUE(f.s.until([&] { return !fv->modified(); }));
  // The added line keeps its LF: the line ends follow the latest read, not the CRLF the file had
  // when first shown.
  EXPECT_EQ(f.read("w.txt"), "zero\none\ntwo\n");
}

APP_TEST(Saving, AFailedSaveKeepsTheEdits) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("gone.txt", "g");
  auto fv = shown(f, "gone.txt");
  fv->st->Buffer->Edit({{0, 0, "e"}});
  // A folder in its place: no file to write (a file only removed is offered to be made again).
  std::filesystem::remove(f.root + "/gone.txt");
  std::filesystem::create_directory(f.root + "/gone.txt");
  // Starts as true, so that the false checked below can only have come from the callback.
  bool ok = true;
  a.saveText(a.fileTarget(fv), false, [&](bool r) { ok = r; });
  ASSERT_TRUE(f.s.until([&] { return !fv->edits.saving && !a.pendingToast.empty(); }));
  EXPECT_FALSE(ok);
  // Compares just the first eight bytes of the message, since the reason that follows depends on
  // the system.
  EXPECT_TRUE(a.pendingToast.last().starts_with(loc::ViewerSaveFailed("gone.txt", "").substr(0, 8))) << a.pendingToast.last();
  EXPECT_TRUE(fv->modified());
  EXPECT_FALSE(a.confirm.open);

}

APP_TEST(Saving, AskToSaveOneOrManyThenDontSaveDiscardsAll) {
  testing::sideScene f;
  App& a = *f.s.a;
  // Keeps the three views, with their edits, alive while the session's side view moves on to the
  // next file.
  std::vector<fileViewPtr> vs;
  for (const std::string n : {"a", "b", "c"}) {
    f.write(n, n);
    vs.push_back(shown(f, n));
    vs.back()->st->Buffer->Edit({{0, 0, "x"}});
  }
  bool ran = false;
  a.askToSave({}, [&] { ran = true; });
  EXPECT_TRUE(ran) << "nothing unsaved: at once";
  ran = false;
  a.askToSave({a.fileTarget(vs[0])}, [&] { ran = true; });
  EXPECT_EQ(a.confirm.title, loc::ViewerSaveOne("a"));
  std::vector<editTarget> ts;
  for (const auto& v : vs) ts.push_back(a.fileTarget(v));
  a.askToSave(ts, [&] { ran = true; });
  EXPECT_EQ(a.confirm.title, loc::ViewerSaveMany(3));
  // One answer covers the three targets: their edits are dropped, the follow-up runs, and fs.write
  // is not called.
  a.confirm.altRun();
  EXPECT_TRUE(ran);
  for (const auto& v : vs) EXPECT_FALSE(v->modified());
  EXPECT_EQ(f.log.count("fs.write"), 0);
}

// Every way to close the session, or the app, with an unsaved card asks as closing the card
// does; Cancel keeps the session and the edit, "Don't save" goes on with the close.
APP_TEST(Saving, ClosingTheSessionOrTheAppAsksAboutUnsavedEdits) {
  struct closing {
    std::string name;
    std::function<void(App&)> close;
  };
  const std::vector<closing> cases{
      {"session.close", [](App& a) { a.closeSession("s1", true); }},
      {"the last pane", [](App& a) { a.closePane(*a.sessionByID("s1"), "p1", true); }},
      {"the last pane, its program ended", [](App& a) { a.closePane(*a.sessionByID("s1"), "p1", false); }},
      {"the project's sessions",
       [](App& a) {
         group g;
         g.host = a.local();
         g.sessions = {*a.sessionByID("s1")};
         a.closeAllSessions(g);
       }},
      {"quit and end", [](App& a) { a.quitAndEnd(); }},
      {"quit", [](App& a) { a.askQuit(); }},
  };
  for (const closing& c : cases) {
    // A new scene for each way of closing, so that what one leaves behind cannot hide a failure in
    // the next.
    testing::sideScene f;
    App& a = *f.s.a;
    f.write("a.txt", "one\n");
    auto fv = shown(f, "a.txt");
    fv->st->Buffer->Edit({{0, 0, "mine "}});
    c.close(a);
    // Checked without until: the question has to be up by the time the close call returns.
    ASSERT_TRUE(a.confirm.open) << c.name;
    EXPECT_EQ(a.confirm.title, loc::ViewerSaveOne("a.txt")) << c.name;
    // Dropping the dialog without running either callback stands for Cancel.
    a.confirm = {};
    EXPECT_NE(a.sessionByID("s1"), nullptr) << c.name;
    EXPECT_TRUE(fv->modified()) << c.name;
  }
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("a.txt", "one\n");
  auto fv = shown(f, "a.txt");
  fv->st->Buffer->Edit({{0, 0, "mine "}});
  a.closeSession("s1", true);
  ASSERT_TRUE(a.confirm.open);
  auto alt = a.confirm.altRun;
  a.confirm = {};
  alt();
  // Looked up right after alt, so the close must finish within that call.
  EXPECT_EQ(a.sessionByID("s1"), nullptr) << "closed after \"Don't save\"";
  EXPECT_EQ(f.read("a.txt"), "one\n");
}

}  // namespace
}  // namespace dravo::app
