// Starting on damaged stored files, on an X server of the test's own with the stand-in daemon
// and a real shell: the backup of an unsaved edit cut five bytes short, as a crash or a full
// disk leaves it, and a preference file that is no JSON. Each goes aside with its bytes, a
// notice in the window names it and where it went, and the edit the backup still held comes
// back in the Files card when its file is opened.

#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "base/jsontext.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/dravo/git/git.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

TEST(SideRoad, ADamagedBackupIsKeptAsideAndItsEditOffered) {
  vexa::gtkb::testing::runOnDisplay("SideRoadDamagedBackup", true);
}
TEST(DesktopScenario, DISABLED_SideRoadDamagedBackup) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  ASSERT_TRUE(base::WriteFile(dir + "/notes.txt", "first line\n"));
  ASSERT_TRUE(base::WriteFile(dir + "/other.txt", "other text\n"));

  // The backup as the app writes it for an unsaved edit of notes.txt, its end cut off.
  viewerBackup b;
  unsavedText u;
  u.kind = "files";
  u.path = dir + "/notes.txt";
  u.hash = git::Hash("first line\n");
  base::json::PutText("Hello first line\n", u.text, u.data);
  b.unsaved.push_back(u);
  const std::string backup = backupPath();
  (void)writeBackup(backup, b);
  const std::string whole = base::ReadFile(backup).value_or("");
  ASSERT_GT(whole.size(), 5u);
  const std::string cut = whole.substr(0, whole.size() - 5);
  ASSERT_NE(cut.find("Hello first line"), std::string::npos) << "the text is still in it";
  ASSERT_TRUE(base::WriteFile(backup, cut, 0600));
  // A preference file that is no JSON.
  const std::string prefs = prefsPath();
  const std::string garbage = "sidebarWidth = wide\n";
  ASSERT_TRUE(base::WriteFile(prefs, garbage, 0600));

  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1240, 780);
    // Both said in the window, with where their bytes went.
    ASSERT_TRUE(waitFor([&] { return shows(loc::StoredUnreadable(backup)); })) << labelsWith("read");
    EXPECT_TRUE(shows(loc::StoredKept("unsaved.json.unreadable"))) << labelsWith("kept");
    EXPECT_TRUE(shows(loc::StoredEditsBack(1, dir + "/notes.txt"))) << labelsWith("unsaved");
    EXPECT_TRUE(shows(loc::StoredUnreadable(prefs))) << labelsWith("read");
    EXPECT_TRUE(shows(loc::StoredKept("app.json.unreadable"))) << labelsWith("kept");
    EXPECT_EQ(base::ReadFile(backup + ".unreadable").value_or(""), cut);
    EXPECT_EQ(base::ReadFile(prefs + ".unreadable").value_or(""), garbage);

    // The edit is offered back: notes.txt opened in the Files card holds it, as far as the
    // backup went.
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a)[0];
    ASSERT_TRUE(typeLine(window, "cd proj"));
    ASSERT_TRUE(waitFor([&] { return paneStandsIn(a, session, pane, dir); })) << "the pane stands in the folder";
    ASSERT_TRUE(press(window, "super+alt+e"));
    bool opened = false;
    for (int i = 0; i < 3 && !opened; i++) {
      RectF row;
      ASSERT_TRUE(waitFor([&] { return (row = fileRow("notes.txt", {"other.txt"})).W > 0; })) << "the file's row";
      ASSERT_TRUE(clickOn(window, row));
      opened = base::testutil::Eventually([&] { return nodeBounds("Hello first line", true).W > 0; }, 10s);
    }
    EXPECT_TRUE(opened) << "the edit in the card";
    EXPECT_EQ(nodeBounds("Hello first line\n", true).W, 0) << "no more than the backup held";
    EXPECT_EQ(*base::ReadFile(dir + "/notes.txt"), "first line\n") << "nothing saved unasked";
    // The notices stay until the person closes them.
    EXPECT_TRUE(shows(loc::StoredUnreadable(backup))) << labelsWith("read");
    EXPECT_TRUE(shows(loc::StoredUnreadable(prefs))) << labelsWith("read");
    // The edit is backed up again, in a new file beside the kept one.
    EXPECT_TRUE(waitFor([&] {
      auto now = readBackup(backup);
      return now && now->unsaved.size() == 1 && now->unsaved[0].text == "Hello first line";
    }));
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(base::ReadFile(backup + ".unreadable").value_or(""), cut) << "kept until the person deletes it";
  EXPECT_EQ(base::ReadFile(prefs + ".unreadable").value_or(""), garbage);
  EXPECT_TRUE(base::json::Valid(base::ReadFile(prefs).value_or(""))) << "a new preference file at the quit";
}

}  // namespace
}  // namespace dravo::app
