// Unsaved edits a person could lose, on an X server of the test's own with the stand-in daemon
// and a real shell in a folder: closing the session, the window or the app with an edit in
// the viewer card asks first; a second copy of the app on the same HOME keeps its edits and
// this one's in the backup; a backup that cannot be written is said in the window and at the
// quit; and a file removed in the shell is made again with the card's text when the person
// accepts the offer.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/filepath.h"
#include "base/jsontext.h"
#include "base/testutil/child.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/side/filesroad_test.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/dravo/git/git.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// A click on the button of the question that carries that label.
bool answer(const std::string& window, const std::string& label) {
  RectF b;
  return waitFor([&] { return (b = boundsOf(label)).W > 0; }) && clickOn(window, b);
}

// The unsaved texts the backup holds, by path.
std::map<std::string, std::string> backedUp() {
  std::map<std::string, std::string> out;
  if (auto b = readBackup(backupPath())) {
    for (const auto& u : b->unsaved) out[u.path] = base::json::TextOf(u.text, u.data);
  }
  return out;
}

TEST(SideRoad, ClosingTheSessionTheWindowOrTheAppWithAnUnsavedCardAsks) {
  vexa::gtkb::testing::runOnDisplay("SideRoadCloseAsks", true);
}
TEST(DesktopScenario, DISABLED_SideRoadCloseAsks) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  ASSERT_TRUE(base::WriteFile(dir + "/notes.txt", "first line\n"));
  ASSERT_TRUE(base::WriteFile(dir + "/other.txt", "other text\n"));
  ASSERT_TRUE(base::WriteFile(dir + "/third.txt", "third text\n"));
  int rc = r.go([&](App& a) {
    filesRoad f{a, r.sized(a, 1240, 780), "", dir};
    f.begin(r);
    if (::testing::Test::HasFatalFailure()) return;
    f.edit("notes.txt", "first line\n", "Hello ");
    if (::testing::Test::HasFatalFailure()) return;

    // The terminal clicked beside the card, then Super+W on the session's one pane: asked, as
    // closing the card.
    const std::string pane = panesShown(a)[0];
    ASSERT_TRUE(focusByClick(a, f.window, pane, 0.1f));
    ASSERT_TRUE(press(f.window, "super+w"));
    ASSERT_TRUE(waitFor([] { return shows(loc::ViewerSaveOne("notes.txt")); })) << "asked before the close";
    EXPECT_EQ(r.verbCount("kill-session"), 0);
    // Cancel: the session and the edit stay.
    ASSERT_TRUE(answer(f.window, loc::CommonCancel()));
    ASSERT_TRUE(waitFor([] { return !shows(loc::ViewerSaveOne("notes.txt")); }));
    EXPECT_EQ(r.verbCount("kill-session"), 0) << "the session stays";
    EXPECT_EQ(f.viewer(dir + "/notes.txt"), "Hello first line\n");
    EXPECT_TRUE(waitFor([] { return nodeBounds("Hello first line", true).W > 0; })) << "the card still shows the edit";

    // Again, and Save: the file holds the edit, and the session closes.
    ASSERT_TRUE(focusByClick(a, f.window, pane, 0.1f));
    ASSERT_TRUE(press(f.window, "super+w"));
    ASSERT_TRUE(answer(f.window, loc::ViewerSave()));
    ASSERT_TRUE(waitFor([&] { return r.verbCount("kill-session") == 1; })) << "closed after the save";
    EXPECT_EQ(base::ReadFile(dir + "/notes.txt").value_or(""), "Hello first line\n");

    // Another session's edit, and "Don't save": closed, the file as it was.
    f.begin(r);
    if (::testing::Test::HasFatalFailure()) return;
    f.edit("other.txt", "other text\n", "Dropped ");
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(focusByClick(a, f.window, panesShown(a)[0], 0.1f));
    ASSERT_TRUE(press(f.window, "super+w"));
    ASSERT_TRUE(answer(f.window, loc::ViewerDontSave()));
    ASSERT_TRUE(waitFor([&] { return r.verbCount("kill-session") == 2; })) << "closed after \"Don't save\"";
    EXPECT_EQ(base::ReadFile(dir + "/other.txt").value_or(""), "other text\n");

    // The window's close and the app's quit ask too; Cancel keeps the window and the edit.
    f.begin(r);
    if (::testing::Test::HasFatalFailure()) return;
    f.edit("third.txt", "third text\n", "Kept ");
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(run({"wmctrl", "-i", "-c", f.window}).ok);
    ASSERT_TRUE(waitFor([] { return shows(loc::ViewerSaveOne("third.txt")); })) << "asked before the window goes";
    ASSERT_TRUE(answer(f.window, loc::CommonCancel()));
    ASSERT_TRUE(waitFor([] { return !shows(loc::ViewerSaveOne("third.txt")); }));
    ASSERT_TRUE(press(f.window, "super+q"));
    ASSERT_TRUE(waitFor([] { return shows(loc::ViewerSaveOne("third.txt")); })) << "asked before the app quits";
    ASSERT_TRUE(answer(f.window, loc::CommonCancel()));
    ASSERT_TRUE(waitFor([] { return !shows(loc::ViewerSaveOne("third.txt")); }));
    EXPECT_EQ(f.viewer(dir + "/third.txt"), "Kept third text\n");
    EXPECT_EQ(r.verbCount("kill-session"), 2);
  });
  EXPECT_EQ(rc, 0);
}

TEST(SideRoad, TwoCopiesOnOneHomeKeepEachOthersEdits) {
  vexa::gtkb::testing::runOnDisplay("SideRoadTwoCopies", true);
}
TEST(DesktopScenario, DISABLED_SideRoadTwoCopies) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  ASSERT_TRUE(base::WriteFile(dir + "/notes.txt", "first line\n"));
  // The other copy's edit, as that copy left it at its last quit.
  const std::string theirs = dir + "/theirs.txt";
  ASSERT_TRUE(base::WriteFile(theirs, "their base\n"));
  const std::string run2 = r.f.tmp.path() + "/run2";
  ASSERT_TRUE(base::MkdirAll(run2, 0700));
  base::testutil::Child other;
  std::vector<std::string> env2;
  int rc = r.go([&](App& a) {
    filesRoad f{a, r.sized(a, 1240, 780), "", dir};
    f.begin(r);
    if (::testing::Test::HasFatalFailure()) return;
    // Nothing of this copy's is unsaved yet: the other copy's text goes in, and the other copy
    // starts on it, in a runtime folder (and so with a daemon) of its own.
    viewerBackup seed;
    seed.unsaved.push_back({"files", "", "p9", theirs, git::Hash("their base\n"), "their edit\n", {}, {}});
    {
      // Under the folder's lock, as the app writes: this copy may be between its read and
      // its write of the same file.
      const std::string folder = base::filepath::Dir(backupPath());
      ASSERT_TRUE(base::MkdirAll(folder, 0700));
      const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_GE(held, 0);
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
      const bool written = static_cast<bool>(writeBackup(backupPath(), seed));
      ::close(held);
      ASSERT_TRUE(written);
    }
    for (const std::string& e : folders::now()) {
      if (!e.starts_with("XDG_RUNTIME_DIR=")) env2.push_back(e);
    }
    env2.push_back("XDG_RUNTIME_DIR=" + run2);
    base::testutil::ChildOptions o;
    o.env = env2;
    ASSERT_TRUE(other.Start({DRAVO_BIN}, o));
    std::string theirWindow;
    ASSERT_TRUE(waitFor([&] {
      theirWindow = run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(other.pid())}).out;
      return !theirWindow.empty();
    })) << "the other copy's window";
    // Out of the way of this copy's, which the person goes back to.
    theirWindow = theirWindow.substr(0, theirWindow.find('\n'));
    ASSERT_TRUE(run({"xdotool", "windowminimize", "--sync", theirWindow}).ok);
    ASSERT_TRUE(run({"xdotool", "windowactivate", "--sync", f.window}).ok);

    // This copy's edit, backed up after a quiet second beside the other's.
    f.edit("notes.txt", "first line\n", "Mine ");
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return backedUp().contains(dir + "/notes.txt"); })) << "backed up";
    EXPECT_EQ(backedUp()[theirs], "their edit\n") << "the other copy's text stays";

    // The other copy quits: its write keeps this one's edit.
    // A sanitized copy on a busy machine may take longer than Stop's ten seconds to write and
    // close, and a sanitizer's report may set its exit code: what it wrote is what counts.
    ASSERT_EQ(::kill(other.pid(), SIGTERM), 0);
    EXPECT_TRUE(base::testutil::Eventually([&] { return !other.Running(); }, std::chrono::seconds(90)))
        << "the other copy quit";
    auto both = backedUp();
    EXPECT_EQ(both[theirs], "their edit\n");
    EXPECT_EQ(both[dir + "/notes.txt"], "Mine first line\n") << "the other copy kept this one's edit";
  });
  EXPECT_EQ(rc, 0);
  // And this copy's quit keeps the other's.
  auto both = backedUp();
  EXPECT_EQ(both[theirs], "their edit\n");
  EXPECT_EQ(both[dir + "/notes.txt"], "Mine first line\n");
  if (!env2.empty()) {
    base::ProcessSpec spec;
    spec.argv = {KELVO_BIN, "kill-server"};
    spec.env = env2;
    spec.deadline = base::TimeAfter(base::SystemClock().Now(), 30s);
    (void)base::RunProcess(spec);
  }
}

TEST(SideRoad, ABackupThatCannotBeWrittenIsSaidAndAskedAtTheQuit) {
  vexa::gtkb::testing::runOnDisplay("SideRoadBackupFails", true);
}
TEST(DesktopScenario, DISABLED_SideRoadBackupFails) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  ASSERT_TRUE(base::WriteFile(dir + "/notes.txt", "first line\n"));
  int rc = r.go([&](App& a) {
    filesRoad f{a, r.sized(a, 1240, 780), "", dir};
    f.begin(r);
    if (::testing::Test::HasFatalFailure()) return;
    // A folder where the backup goes: no write replaces it, not even root's.
    ASSERT_TRUE(f.click("notes.txt", dir + "/notes.txt"));
    ASSERT_TRUE(waitFor([&] { return base::FileExists(backupPath()); })) << "the open card is backed up";
    std::filesystem::remove_all(backupPath());
    ASSERT_TRUE(base::MkdirAll(backupPath(), 0700));
    f.edit("notes.txt", "first line\n", "Unkept ");
    if (::testing::Test::HasFatalFailure()) return;
    const std::string said = loc::ViewerBackupFailed("");
    ASSERT_TRUE(waitFor([&] { return shows(said); })) << "said in the window";
    // And in the card, over the edits it cannot keep, not only in a toast that goes.
    const std::string why = ask<std::string>([&] { return a.side.backup.failed; });
    ASSERT_FALSE(why.empty());
    const std::string notice = loc::ViewerBackupFailed(why);
    auto overTheEdits = [&] {
      const RectF text = nodeBounds("Unkept first line", true);
      for (const RectF& b : allBounds(notice)) {
        if (text.W > 0 && b.Y + b.H <= text.Y && b.X < text.X + text.W && b.X + b.W > text.X) return true;
      }
      return false;
    };
    ASSERT_TRUE(waitFor(overTheEdits)) << "said in the card";

    // The quit asks, and says the edits are not kept.
    ASSERT_TRUE(press(f.window, "super+q"));
    ASSERT_TRUE(waitFor([] { return shows(loc::ViewerSaveOne("notes.txt")); })) << "asked at the quit";
    EXPECT_TRUE(shows(loc::ViewerSaveDetail() + " " + said));
    ASSERT_TRUE(answer(f.window, loc::CommonCancel()));
    ASSERT_TRUE(waitFor([] { return !shows(loc::ViewerSaveOne("notes.txt")); }));
    EXPECT_EQ(f.viewer(dir + "/notes.txt"), "Unkept first line\n");
    EXPECT_TRUE(overTheEdits()) << "still said after the question";

    // The folder gone, the next edit is kept again and the notice goes.
    std::filesystem::remove_all(backupPath());
    RectF text;
    ASSERT_TRUE(waitFor([&] { return (text = nodeBounds("Unkept first line", true)).W > 0; }));
    ASSERT_TRUE(clickAt(f.window, text.X + 40, text.Y + 8));
    ASSERT_TRUE(xdo(f.window, {"type", "--delay", "30", "Now "}));
    std::string typed;
    ASSERT_TRUE(waitFor([&] { return (typed = f.viewer(dir + "/notes.txt")).find("Now ") != std::string::npos; }));
    ASSERT_TRUE(waitFor([&] { return backedUp()[dir + "/notes.txt"] == typed; })) << "kept again: " << typed;
    EXPECT_TRUE(waitFor([&] { return !shows(notice); })) << "no longer said";
  });
  EXPECT_EQ(rc, 0);
}

TEST(SideRoad, AFileRemovedInTheShellIsMadeAgainWithTheCardsText) {
  vexa::gtkb::testing::runOnDisplay("SideRoadRemadeFile", true);
}
TEST(DesktopScenario, DISABLED_SideRoadRemadeFile) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  const std::string path = dir + "/notes.txt";
  ASSERT_TRUE(base::WriteFile(path, "first line\r\nsecond line\n"));
  int rc = r.go([&](App& a) {
    filesRoad f{a, r.sized(a, 1240, 780), "", dir};
    f.begin(r);
    if (::testing::Test::HasFatalFailure()) return;
    f.edit("notes.txt", "first line\nsecond line\n", "Kept ");
    if (::testing::Test::HasFatalFailure()) return;

    // Removed in the shell, then Ctrl+S in the card: the offer, and nothing made before it.
    ASSERT_TRUE(focusByClick(a, f.window, panesShown(a)[0], 0.1f));
    ASSERT_TRUE(typeLine(f.window, "rm notes.txt"));
    ASSERT_TRUE(waitFor([&] { return !base::FileExists(path); })) << "removed";
    RectF text;
    ASSERT_TRUE(waitFor([&] { return (text = nodeBounds("Kept first line", true)).W > 0; })) << "the card's text";
    ASSERT_TRUE(clickAt(f.window, text.X + 40, text.Y + 8));
    ASSERT_TRUE(press(f.window, "ctrl+s"));
    ASSERT_TRUE(waitFor([] { return shows(loc::ViewerGoneTitle("notes.txt")); })) << "the offer";
    EXPECT_FALSE(base::FileExists(path));
    ASSERT_TRUE(answer(f.window, loc::ViewerCreateAgain()));
    ASSERT_TRUE(waitFor([&] { return base::ReadFile(path).value_or("") == "Kept first line\r\nsecond line\n"; }))
        << base::ReadFile(path).value_or("(none)");
    EXPECT_TRUE(waitFor([&] { return !f.modified(path); })) << "saved";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
