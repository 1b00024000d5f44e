// The right sidebar's toggles and the crowded case, the card's width rule, and the files tab
// built in the framed window: rows of the session's folder, a file opened by keys, and the
// tree's own keys for the preview beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/panes/header.h"
#include "cmd/dravo/panes/panes.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/preview/media.h"
#include "cmd/dravo/side/sidetest_test.h"
#include "vexa/ui/harness_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace loc = dravo::locales;

// Presses the toggles straight on the App, with no window. pr.Side names the tab that shows, empty
// when hidden, and pr.SideTab remembers the last one. Each step starts from the state the step
// before it left, so their order matters.
TEST(RightSide, TogglesAndTheCrowdedCase) {
  testing::scene s;
  App& a = *s.a;
  proto::Session se;
  se.ID = "s1";
  a.st.Sessions = {se};
  a.selected = "s1";

  a.toggleSide("changes");
  EXPECT_EQ(a.pr.Side, "changes");
  EXPECT_TRUE(a.rightShown());
  EXPECT_EQ(a.side.views["s1"].kind, "changes");
  EXPECT_TRUE(a.side.focusNext) << "the card takes the keyboard";
  // The same tab a second time hides the sidebar: Side empties while SideTab keeps "changes",
  // which is what toggleRight later goes by.
  a.toggleSide("changes");
  EXPECT_EQ(a.pr.Side, "");
  EXPECT_EQ(a.pr.SideTab, "changes");
  EXPECT_EQ(a.side.views["s1"].kind, "") << "hiding closes the view of that tab";

  // Crowded out: the same tab brings the sidebar back instead of hiding it.
  a.toggleSide("files");
  // Set by hand here, as no window is drawn to find it out. Side stays "files" while rightShown()
  // turns false, so the next toggle must set forced and leave Side alone.
  a.side.crowded = true;
  EXPECT_FALSE(a.rightShown());
  a.toggleSide("files");
  EXPECT_TRUE(a.side.forced);
  EXPECT_TRUE(a.rightShown());
  a.toggleRight();
  EXPECT_EQ(a.pr.Side, "");
  EXPECT_EQ(a.pr.SideTab, "files");
  a.toggleRight();
  EXPECT_EQ(a.pr.Side, "files") << "the last tab comes back";
  a.pr.SideTab = "other";
  a.pr.Side.clear();
  a.toggleRight();
  EXPECT_EQ(a.pr.Side, "changes") << "any other tab reads as changes";
}

TEST(RightSide, CardWidthRule) {
  // A first argument of 0 is not raised to the floor of 300: with 500 it gives 396, and with 0 for
  // both 420. Only the 250 below meets the floor.
  EXPECT_EQ(drawerWidth(0, 500), 396);
  EXPECT_EQ(drawerWidth(250, 500), 300) << "the floor of 300";
  EXPECT_EQ(drawerWidth(0, 0), 420);
}

APP_TEST(RightSide, FilesTabInTheWindowOpensAFileByKeys) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("alpha.txt", "hello\n");
  f.write("beta.txt", "b\n");
  a.pr.Side = "files";
  testing::sideWindow w(f.s);
  ASSERT_TRUE(f.s.until([&] {
    w.frame();
    // find and not [], so that waiting never adds an empty entry whose null pointer the next line
    // would follow. The listing counts as there once it has entries and is no longer busy.
    auto it = a.side.files.dirs.find(dirKey("", f.root));
    return it != a.side.files.dirs.end() && it->second->entries && !it->second->busy;
  }));
  EXPECT_TRUE(a.side.files.showed);
  a.focusFiles();
  w.frame();
  w.frame();
  // The first Down lands on the first row, alpha.txt, and not on the second, so opening needs no
  // other move.
  w.win.key(ui::KeyDown);
  w.frame();
  EXPECT_EQ(a.side.files.cursor, f.root + "/alpha.txt");
  w.win.key(ui::KeyEnter);
  w.frame();
  // A reference, so the checks below see the view as it changes. The file is set within a frame of
  // Enter, but its editor state st comes later and has to be waited for.
  const sideView& v = a.side.views["s1"];
  EXPECT_EQ(v.kind, "files");
  ASSERT_NE(v.file, nullptr);
  EXPECT_EQ(v.file->path, f.root + "/alpha.txt");
  ASSERT_TRUE(f.s.until([&] {
    w.frame();
    return v.file->st != nullptr;
  }));
  EXPECT_EQ(v.file->st->Buffer->String(), "hello\n");
}

// A film engine of the test's own: a 100-second film whose frames come at once.
struct filmStub {
  // The two hooks are globals, so while a stub lives each preview in the process reads through it.
  // At 100000 ms a step of 5 % is 5000 ms, which gives the positions the keys test expects.
  filmStub() {
    namespace pv = dravo::preview;
    pv::nativeFacts = [](const pv::Context&, const std::string&) -> base::Result<pv::Facts> {
      pv::Facts f;
      f.DurationMs = 100000;
      f.W = 640;
      f.H = 360;
      f.VideoCodec = "h264";
      f.Engine = "stub";
      return f;
    };
    // The hook holds this, so the stub must stay where it is; its mutex already rules out copies.
    // The picture is at most 64 wide whatever px asks for, and each call is noted by its position.
    pv::nativeFrame = [this](const pv::Context&, const std::string&, int64_t at,
                             int64_t px) -> base::Result<std::shared_ptr<pv::Image>> {
      std::lock_guard lock(mu);
      reads.push_back(at);
      return std::make_shared<pv::Image>(static_cast<int>(std::min<int64_t>(px, 64)), 36);
    };
  }
  // Without this the hooks would outlive the stub, and a later film preview would call into a dead
  // object.
  ~filmStub() {
    dravo::preview::nativeFacts = nullptr;
    dravo::preview::nativeFrame = nullptr;
  }
  size_t count() {
    std::lock_guard lock(mu);
    return reads.size();
  }
  // Guards reads, so that frames may be asked for on another thread while the test calls count().
  std::mutex mu;
  std::vector<int64_t> reads;
};

APP_TEST(RightSide, TheTreesOwnKeysMoveThePreviewBesideIt) {
  // Declared before the scene and the window: locals die in reverse order, so both are gone before
  // the hooks are taken away.
  filmStub stub;
  testing::sideScene f;
  App& a = *f.s.a;
  // The length 12 is given because the text starts with a zero byte and would otherwise end up
  // empty. The literal is split because the f of "ftyp" is a hex digit and would join the \x18
  // escape. With the 64 zeros the file has 76 bytes.
  f.write("clip.mp4", std::string("\0\0\0\x18" "ftypmp42", 12) + std::string(64, '\0'));
  a.pr.Side = "files";
  testing::sideWindow w(f.s);
  ASSERT_TRUE(w.until([&] {
    auto it = a.side.files.dirs.find(dirKey("", f.root));
    return it != a.side.files.dirs.end() && it->second->entries && !it->second->busy;
  }));
  a.focusFiles();
  w.frame();
  w.win.key(ui::KeyDown);
  w.frame();
  ASSERT_EQ(a.side.files.cursor, f.root + "/clip.mp4");
  w.win.key(ui::KeyEnter);
  w.frame();
  const sideView& v = a.side.views["s1"];
  ASSERT_EQ(v.kind, "files");
  ASSERT_TRUE(w.until([&] { return v.file->look && v.file->look->look && v.file->look->look->film; }));
  const fileLookPtr l = v.file->look->look;
  lookFilm& film = *l->film;
  // The film opens at 5 % of its length, 5000 of 100000 ms. The steps below count from there, so
  // the first picture has to be in before any key is pressed.
  ASSERT_TRUE(w.until([&] { return film.facts && film.rd.at() == 5000 && !film.rd.reading(); }));
  // The keyboard goes back to the tree; the card's own keys no longer fire.
  a.focusFiles();
  w.frame();
  w.frame();
  struct step {
    const char* name;
    ui::Key key;
    ui::Modifiers mods;
    int64_t want;
  };
  // The steps run on from one another: four go on from 5000 to 25000, four come back to 5000, and
  // the plain j must leave it there. A step added or moved changes the want of those after it.
  for (const step& st : std::vector<step>{
           {"Shift+j: 5 % on", ui::KeyLetter('j'), ui::ModShift, 10000},
           {"Shift+Down: 5 % on", ui::KeyDown, ui::ModShift, 15000},
           {"Ctrl+d: 5 % on", ui::KeyLetter('d'), ui::ModCtrl, 20000},
           {"PageDown: 5 % on", ui::KeyPageDown, 0, 25000},
           {"Ctrl+u: 5 % back", ui::KeyLetter('u'), ui::ModCtrl, 20000},
           {"PageUp: 5 % back", ui::KeyPageUp, 0, 15000},
           {"Shift+Up: 5 % back", ui::KeyUp, ui::ModShift, 10000},
           {"Shift+k: 5 % back", ui::KeyLetter('k'), ui::ModShift, 5000},
           {"j moves the cursor, not the film", ui::KeyLetter('j'), 0, 5000},
       }) {
    w.win.key(st.key, st.mods);
    w.frame();
    // want() moves within the frame of the key, while at() follows once the picture is read.
    // Waiting for both to agree keeps one step's reading out of the next.
    EXPECT_EQ(film.rd.want(), st.want) << st.name;
    EXPECT_TRUE(w.until([&] { return film.rd.at() == film.rd.want() && !film.rd.reading(); })) << st.name;
  }
  EXPECT_EQ(a.side.files.cursor, f.root + "/clip.mp4") << "the only row stays the cursor";

  // t shows the strip and reads its pictures once; v goes on to the next view.
  const size_t before = stub.count();
  w.win.key(ui::KeyLetter('t'));
  w.frame();
  EXPECT_TRUE(film.strip);
  EXPECT_TRUE(w.until([&] { return film.stripRead; }));
  EXPECT_EQ(stub.count(), before + 7);
  w.win.key(ui::KeyLetter('t'));
  w.frame();
  EXPECT_FALSE(film.strip);
  EXPECT_EQ(l->current(), dravo::preview::LookView::Preview);
  w.win.key(ui::KeyLetter('v'));
  w.frame();
  EXPECT_EQ(l->current(), dravo::preview::LookView::Hex);
  EXPECT_FALSE(v.full);
  w.win.key(ui::KeyLetter('f'));
  w.frame();
  EXPECT_TRUE(v.full);

  // Before its preview is detected, f still works (it is the side view's) and v waits.
  l->detected = false;
  w.win.key(ui::KeyLetter('f'));
  w.frame();
  EXPECT_FALSE(v.full);
  w.win.key(ui::KeyLetter('v'));
  w.frame();
  // Still the 1 that the first v left, the place of Hex after Preview at 0. Had this v been taken,
  // the view would have moved on.
  EXPECT_EQ(l->view, 1) << "the preview's own keys wait for detection";
}

// Counts the text nodes below n whose whole text equals the given one; a part of a longer text
// does not match. The callers compare with 1, so a text drawn twice fails as well as a missing
// one. A window with no root counts 0.
int showing(ui::node* n, const std::string& text) {
  if (n == nullptr) return 0;
  int k = n->ls.kind == ui::kindText && n->ls.text == text ? 1 : 0;
  for (ui::node* c = n->first; c; c = c->next) k += showing(c, text);
  return k;
}

APP_TEST(RightSide, EveryLocalFileGetsItsPreviewAndLetsGoOfItWhenLeft) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("t.csv", "a,b\n1,2\n");
  f.write("notes.txt", "hello\n");
  a.pr.Side = "files";
  testing::sideWindow w(f.s);
  // Opens a file by a row made by hand, without the tree, so no listing has to be waited for.
  auto open = [&](const std::string& rel) {
    fileItem r;
    r.path = f.root + "/" + rel;
    r.rel = rel;
    a.openRow("s1", "p1", r, true);
    w.frame();
  };
  const sideView& v = a.side.views["s1"];
  // Asked anew at each use, as opening another file changes what v.file holds. It gives null until
  // the file and its preview are there, which lets the waits call it from the start.
  auto look = [&] { return v.file && v.file->look ? v.file->look->look : nullptr; };

  // A small table opens as a table, with its three views in the bar.
  open("t.csv");
  ASSERT_TRUE(w.until([&] { return look() && look()->table && look()->table->data; }));
  // Kept past the next open, when look() already gives the preview of notes.txt, so that closed
  // can still be read on this one.
  const fileLookPtr table = look();
  w.frame();
  EXPECT_EQ(showing(w.win.rt.c.root, loc::LookViewTable()), 1);
  EXPECT_EQ(showing(w.win.rt.c.root, loc::LookViewSource()), 1);
  // The first line is the header and not a row: "a,b\n1,2\n" makes 1 row of 2 columns, and its two
  // lines of 4 bytes make the 8 B.
  EXPECT_EQ(showing(w.win.rt.c.root, loc::LookRows(1) + " · " + loc::LookColumns(2) + " · 8 B"), 1);
  EXPECT_EQ(v.file->st, nullptr) << "its text is not read while the table shows";

  // A small text shows in the editor under the bar of its views; the table's preview closed.
  open("notes.txt");
  EXPECT_TRUE(table->closed) << "the preview of the file shown before";
  ASSERT_TRUE(w.until([&] { return v.file->st != nullptr; }));
  w.frame();
  ASSERT_TRUE(look());
  EXPECT_EQ(look()->kind, dravo::preview::Kind::Text);
  EXPECT_EQ(showing(w.win.rt.c.root, loc::LookViewText()), 1);
  EXPECT_EQ(showing(w.win.rt.c.root, loc::LookViewDetails()), 1);
  EXPECT_EQ(v.file->st->Font.Family, monoFamily(a));
  EXPECT_NE(v.file->st->Theme, nullptr);
  // Compares the pointers: the editor must share the one theme object and not hold an equal one.
  EXPECT_EQ(v.file->st->Theme, a.side.theme.get()) << "the cards' code theme";
  // The details view, then back to the text.
  setView(a, look(), 1);
  w.frame();
  EXPECT_EQ(showing(w.win.rt.c.root, loc::LookFactPermissions()), 1) << "the details";
  setView(a, look(), 0);
  w.frame();

  // Closing the card closes the preview.
  const fileLookPtr text = look();
  a.closeSide(a.sessionByID("s1"));
  w.frame();
  EXPECT_TRUE(text->closed);
  // Reads through v.file after the close, so closing must leave the file object in place and drop
  // just its preview.
  EXPECT_EQ(v.file->look, nullptr);
}

APP_TEST(RightSide, ADocumentChangedWhileItsSourceShowedIsReadAgainForItsPreview) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("doc.md", "# One\n");
  a.pr.Side = "files";
  testing::sideWindow w(f.s);
  fileItem r;
  r.path = f.root + "/doc.md";
  r.rel = "doc.md";
  a.openRow("s1", "p1", r, true);
  const sideView& v = a.side.views["s1"];
  auto look = [&] { return v.file && v.file->look ? v.file->look->look : nullptr; };
  ASSERT_TRUE(w.until([&] { return look() && look()->md && look()->md->read; }));
  EXPECT_EQ(look()->md->src, "# One\n");
  setView(a, look(), 1);
  ASSERT_TRUE(w.until([&] { return v.file->st != nullptr; })) << "the source in the editor";
  // Written meanwhile (as a save from the editor does); back in the preview it is read again.
  f.write("doc.md", "# Two, longer\n");
  // The new text has 14 bytes against 6, so the change shows in the file's size even if both
  // writes fall on the same time.
  setView(a, look(), 0);
  EXPECT_TRUE(w.until([&] { return look() && look()->md && look()->md->src == "# Two, longer\n"; }));
}

APP_TEST(RightSide, ABackedUpEditOfATableComesBackInItsSource) {
  testing::sideScene f;
  App& a = *f.s.a;
  f.write("t.csv", "a,b\n1,2\n");
  const std::string path = f.root + "/t.csv";
  unsavedText u;
  u.kind = "files";
  u.pane = "p1";
  u.path = path;
  u.hash = "0123";
  u.text = "a,b\n1,2\n3,4\n";
  // Put in before the file is opened, as opening is when the view looks for text to take back. The
  // key must be built from the same kind, host part and path as the view's own.
  a.side.backup.unsaved[unsavedKey("files", "", path)] = u;
  a.pr.Side = "files";
  testing::sideWindow w(f.s);
  fileItem r;
  r.path = path;
  r.rel = "t.csv";
  a.openRow("s1", "p1", r, true);
  const sideView& v = a.side.views["s1"];
  // A table's text is normally not read while the table shows, so st appearing here without a call
  // to setView means the backup itself switched the view to the source.
  ASSERT_TRUE(f.s.until([&] {
    w.frame();
    return v.file && v.file->st != nullptr;
  })) << "the table's text is read into the editor";
  EXPECT_EQ(v.file->look->look->current(), dravo::preview::LookView::Source);
  EXPECT_TRUE(v.file->modified());
  EXPECT_EQ(v.file->st->Buffer->String(), u.text);
  EXPECT_TRUE(a.side.backup.unsaved.empty()) << "the view took its text back";
}

APP_TEST(RightSide, TheGitChipCountsWithTheSharedLineCounts) {
  testing::scene s;
  App& a = *s.a;
  proto::Session se;
  se.ID = "s1";
  proto::Pane p;
  p.ID = "p1";
  p.Git = proto::GitInfo{};
  p.Git->Branch = "main";
  p.Git->Files = 1;
  p.Git->Added = 5;
  se.Panes = {p};
  headerPlan plan;
  ui::testing::window win(
      [&](ui::Context& c) { a.gitChip(c, lookFor(c)->pal, se, se.Panes[0], plan); }, 400, 100);
  win.frame();
  EXPECT_EQ(showing(win.rt.c.root, "+5"), 1);
  // The sign is U+2212, the minus sign. showing() compares whole texts, so a hyphen here would
  // look for a different text.
  EXPECT_EQ(showing(win.rt.c.root, "\u22120"), 0) << "no count of no removed lines";
  EXPECT_EQ(showing(win.rt.c.root, "main"), 1);
}

}  // namespace
}  // namespace dravo::app
