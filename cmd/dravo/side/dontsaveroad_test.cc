// Throwing edits away on an X server of the test's own, with the stand-in daemon and a real
// shell in a folder: a file edited in the viewer card, then "New file…" in the Files tab and
// "Don't save" clicked, then another file clicked; then edits in that file, another file
// clicked and "Don't save" chosen by the keyboard. The app stays up, no file on disk takes
// the thrown-away edits, and neither does the unsaved-edits backup.

#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "base/filepath.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

TEST(SideRoad, DontSaveThenAnotherFileKeepsTheAppAndDropsTheEdits) {
  vexa::gtkb::testing::runOnDisplay("SideRoadDontSave", true);
}
TEST(DesktopScenario, DISABLED_SideRoadDontSave) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  ASSERT_TRUE(base::WriteFile(dir + "/notes.txt", "first line\n"));
  ASSERT_TRUE(base::WriteFile(dir + "/other.txt", "other text\n"));
  ASSERT_TRUE(base::WriteFile(dir + "/third.txt", "third text\n"));
  std::string session;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1240, 780);
    session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a)[0];
    ASSERT_TRUE(typeLine(window, "cd proj"));
    ASSERT_TRUE(waitFor([&] { return paneStandsIn(a, session, pane, dir); })) << "the pane stands in the folder";
    // A click on a file's row; a row read while the panel still slides in can be missed, so
    // as a person would, the road looks again and clicks again until the tree took it.
    auto clickFile = [&](const std::string& name) {
      for (int i = 0; i < 3; i++) {
        RectF row;
        if (!waitFor([&] { return (row = fileRow(name, {"other.txt", "third.txt"})).W > 0; })) return false;
        if (!clickOn(window, row)) return false;
        if (base::testutil::Eventually([&] { return ask<std::string>([&] { return a.side.files.cursor; }) == dir + "/" + name; }, 10s)) {
          return true;
        }
      }
      return false;
    };
    auto viewer = [&](const std::string& path) {
      return ask<std::string>([&] {
        auto it = a.side.views.find(session);
        if (it == a.side.views.end() || !it->second.file || it->second.file->path != path || !it->second.file->st) {
          return std::string("\x01");
        }
        return it->second.file->st->Buffer->String();
      });
    };

    // The Files tab by its keys; notes.txt clicked opens in the viewer card.
    ASSERT_TRUE(press(window, "super+alt+e"));
    ASSERT_TRUE(clickFile("notes.txt")) << "the file's row";
    ASSERT_TRUE(waitFor([&] { return viewer(dir + "/notes.txt") == "first line\n"; }));

    // Typed into the viewer card: unsaved.
    vexa::platform::RectF text;
    ASSERT_TRUE(waitFor([&] { return (text = nodeBounds("first line", true)).W > 0; })) << "the editor's text";
    ASSERT_TRUE(clickAt(window, text.X + 40, text.Y + 8));
    ASSERT_TRUE(xdo(window, {"key", "ctrl+Home", "type", "--delay", "30", "Hello "}));
    ASSERT_TRUE(waitFor([&] { return viewer(dir + "/notes.txt") == "Hello first line\n"; }));

    // New file: named, then asked about the unsaved edits, and "Don't save" clicked.
    // "New file…" from a file's menu.
    RectF at;
    ASSERT_TRUE(waitFor([&] { return (at = fileRow("other.txt", {"other.txt", "third.txt"})).W > 0; }));
    ASSERT_TRUE(xdo(window, {"mousemove", "--window", window, std::to_string(int(at.X + at.W / 2)),
                             std::to_string(int(at.Y + at.H / 2)), "click", "3"}));
    ASSERT_TRUE(waitFor([] { return menuShows(loc::FilesNewFile()); })) << "the file's menu";
    ASSERT_TRUE(press(window, "Down"));
    ASSERT_TRUE(press(window, "Return"));
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.side.files.edit != nullptr; }); })) << "the name field";
    ASSERT_TRUE(typeLine(window, "fresh.txt"));
    ASSERT_TRUE(waitFor([&] { return shows(loc::ViewerSaveOne("notes.txt")); })) << "the ask-to-save dialog";
    vexa::platform::RectF dont;
    ASSERT_TRUE(waitFor([&] { return (dont = boundsOf(loc::ViewerDontSave())).W > 0; }));
    ASSERT_TRUE(clickOn(window, dont));
    ASSERT_TRUE(waitFor([&] { return viewer(dir + "/fresh.txt") == ""; })) << "the new file in the viewer";

    // Another file clicked: the editor of the thrown-away edits is long gone.
    ASSERT_TRUE(clickFile("other.txt"));
    ASSERT_TRUE(waitFor([&] { return viewer(dir + "/other.txt") == "other text\n"; }));
    ASSERT_TRUE(waitFor([&] { return (text = nodeBounds("other text", true)).W > 0; }));
    EXPECT_EQ(*base::ReadFile(dir + "/notes.txt"), "first line\n");

    // Edits in that file, then a third file clicked; "Don't save" chosen by the keyboard:
    // from the default "Save" one step back, and Space.
    ASSERT_TRUE(clickAt(window, text.X + 40, text.Y + 8));
    ASSERT_TRUE(xdo(window, {"key", "ctrl+Home", "type", "--delay", "30", "More "}));
    ASSERT_TRUE(waitFor([&] { return viewer(dir + "/other.txt") == "More other text\n"; }));
    ASSERT_TRUE(clickFile("third.txt"));
    ASSERT_TRUE(waitFor([&] { return shows(loc::ViewerSaveOne("other.txt")); })) << "asked again";
    ASSERT_TRUE(press(window, "shift+Tab"));
    ASSERT_TRUE(press(window, "space"));
    ASSERT_TRUE(waitFor([&] { return viewer(dir + "/third.txt") == "third text\n"; }));
    ASSERT_TRUE(clickFile("notes.txt"));
    ASSERT_TRUE(waitFor([&] { return viewer(dir + "/notes.txt") == "first line\n"; }))
        << "the thrown-away edits do not come back";
    EXPECT_EQ(*base::ReadFile(dir + "/other.txt"), "other text\n");

    // The backup holds neither text.
    const std::string backup = base::filepath::Join({proto::Dir(), "unsaved.json"});
    const std::string held = base::ReadFile(backup).value_or("");
    EXPECT_EQ(held.find("Hello"), std::string::npos) << held;
    EXPECT_EQ(held.find("More"), std::string::npos) << held;
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
