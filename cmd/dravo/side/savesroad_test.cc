// Saving and deleting files that are more than plain files, on an X server of the test's own
// with the stand-in daemon and a real shell in a folder: edits typed into the viewer card and
// saved with Ctrl+S keep a hard-linked file's inode and its other name, write a linked file
// through to its target, and leave a read-only file alone with the edits still there; a
// click on a name that is not UTF-8 shows that very file, and "Delete…" moves exactly it to
// the Trash, not the file whose name looks the same, and "Copy to" copies exactly it to
// another machine; a folder of more files than a listing
// holds says how many it shows; UTF-16 text reads as text, and a link loop says it is one.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/side/filesroad_test.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/othermachine_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

struct stat lookUp(const std::string& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st;
}

TEST(SideRoad, SavesKeepLinksAndRefuseReadOnlyFiles) {
  vexa::gtkb::testing::runOnDisplay("SideRoadSaves", true);
}
TEST(DesktopScenario, DISABLED_SideRoadSaves) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir + "/real", 0755));
  const std::string hard = dir + "/k_hard.txt", hard2 = dir + "/k_hard2.txt";
  ASSERT_TRUE(base::WriteFile(hard, "hard line\n"));
  ASSERT_EQ(::link(hard.c_str(), hard2.c_str()), 0);
  const std::string target = dir + "/real/target.txt", link = dir + "/s_link.txt";
  ASSERT_TRUE(base::WriteFile(target, "linked line\n"));
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("real/target.txt", link.c_str()), 0);
  const std::string ro = dir + "/c_ro.txt";
  ASSERT_TRUE(base::WriteFile(ro, "read only line\n"));
  ASSERT_EQ(::chmod(ro.c_str(), 0444), 0);
  const ino_t hardIno = lookUp(hard).st_ino, roIno = lookUp(ro).st_ino;

  int rc = r.go([&](App& a) {
    filesRoad f{a, r.sized(a, 1240, 780), "", dir};
    f.begin(r);
    if (::testing::Test::HasFatalFailure()) return;

    // The hard link: written in place, so both names hold the new text in one inode.
    f.editAndSave("k_hard.txt", "hard line\n", "Saved ");
    ASSERT_TRUE(waitFor([&] { return base::ReadFile(hard).value_or("") == "Saved hard line\n" && !f.modified(hard); }))
        << base::ReadFile(hard).value_or("");
    EXPECT_EQ(lookUp(hard).st_ino, hardIno);
    EXPECT_EQ(lookUp(hard).st_nlink, 2u);
    EXPECT_EQ(base::ReadFile(hard2).value_or(""), "Saved hard line\n");

    // The link: saved through to its target, which keeps its mode; the link stays a link.
    f.editAndSave("s_link.txt", "linked line\n", "Through ");
    ASSERT_TRUE(waitFor([&] { return base::ReadFile(target).value_or("") == "Through linked line\n" && !f.modified(link); }))
        << base::ReadFile(target).value_or("");
    EXPECT_TRUE(S_ISLNK(lookUp(link).st_mode));
    EXPECT_EQ(lookUp(target).st_mode & 07777, 0600u);

    // The read-only file: refused with the reason, the file as it was, the edits kept.
    f.editAndSave("c_ro.txt", "read only line\n", "Mine ");
    ASSERT_TRUE(waitFor([] { return shows(loc::ViewerSaveFailed("c_ro.txt", "the file is read-only")); }))
        << "the refusal names why";
    EXPECT_EQ(base::ReadFile(ro).value_or(""), "read only line\n");
    EXPECT_EQ(lookUp(ro).st_ino, roIno);
    EXPECT_EQ(lookUp(ro).st_mode & 07777, 0444u);
    EXPECT_EQ(f.viewer(ro), "Mine read only line\n");
    EXPECT_TRUE(f.modified(ro)) << "the edits are still there, unsaved";

    // Nothing a save leaves behind.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
      EXPECT_FALSE(e.path().filename().string().starts_with(".nuvi-")) << e.path();
    }
  });
  EXPECT_EQ(rc, 0);
}

TEST(SideRoad, ANameThatIsNotUTF8IsShownAndTrashedItself) {
  vexa::gtkb::testing::runOnDisplay("SideRoadBytes", true);
}
TEST(DesktopScenario, DISABLED_SideRoadBytes) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  // The second name is the first as text shows it: its two bytes as two U+FFFD.
  const std::string badName = "bad\xff\xfename.txt", alikeName = "bad\xef\xbf\xbd\xef\xbf\xbdname.txt";
  const std::string bad = dir + "/" + badName, alike = dir + "/" + alikeName;
  ASSERT_TRUE(base::WriteFile(bad, "the bytes file\n"));
  ASSERT_TRUE(base::WriteFile(alike, "the look-alike\n"));

  int rc = r.go([&](App& a) {
    filesRoad f{a, r.sized(a, 1240, 780), "", dir};
    f.begin(r);
    if (::testing::Test::HasFatalFailure()) return;

    // Both rows look alike on the screen; each opens its own file.
    ASSERT_TRUE(f.click(badName, bad)) << labelsWith("name.txt") << " cursor "
                                       << ask<std::string>([&] { return a.side.files.cursor; });
    ASSERT_TRUE(waitFor([&] { return f.viewer(bad) == "the bytes file\n"; })) << f.viewer(bad);
    ASSERT_TRUE(waitFor([&] { return nodeBounds("the bytes file", true).W > 0; })) << "the card shows its text";
    ASSERT_TRUE(f.click(alikeName, alike));
    ASSERT_TRUE(waitFor([&] { return f.viewer(alike) == "the look-alike\n"; })) << f.viewer(alike);

    // "Delete…" from the first one's menu, then "Move to Trash".
    RectF at;
    ASSERT_TRUE(waitFor([&] { return (at = fileRow(badName)).W > 0; }));
    ASSERT_TRUE(xdo(f.window, {"mousemove", "--window", f.window, std::to_string(int(at.X + at.W / 2)),
                               std::to_string(int(at.Y + at.H / 2)), "click", "3"}));
    ASSERT_TRUE(waitFor([] { return menuShows(loc::FilesDeleteItem()); })) << "the file's menu";
    ASSERT_TRUE(xdo(f.window, {"key", "Down", "Down", "Down", "Down", "Return"}));
    RectF trash;
    ASSERT_TRUE(waitFor([&] { return (trash = boundsOf(loc::FilesMoveToTrash())).W > 0; })) << "the question";
    ASSERT_TRUE(clickOn(f.window, trash));
    ASSERT_TRUE(waitFor([&] { return !base::FileExists(bad); })) << "the file shown is trashed";
    EXPECT_EQ(base::ReadFile(alike).value_or(""), "the look-alike\n") << "its look-alike stays";
    // In the desktop's Trash under its own bytes.
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(base::ReadFile(std::string(data) + "/Trash/files/" + badName).value_or(""), "the bytes file\n");
  });
  EXPECT_EQ(rc, 0);
}

TEST(SideRoad, ANameThatIsNotUTF8IsCopiedItselfToAnotherMachine) {
  vexa::gtkb::testing::runOnDisplay("SideRoadBytesCopy", true);
}
TEST(DesktopScenario, DISABLED_SideRoadBytesCopy) {
  roadRun r;
  otherMachine devbox(r.f.tmp.path() + "/hosts.json");
  ASSERT_TRUE(devbox.ok);
  base::testutil::ScopedEnv env({"KELVO_STANDIN_HOSTS"});
  env.Set("KELVO_STANDIN_HOSTS", devbox.file);
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  const std::string badName = "bad\xff\xfename.txt", alikeName = "bad\xef\xbf\xbd\xef\xbf\xbdname.txt";
  ASSERT_TRUE(base::WriteFile(dir + "/" + badName, "the bytes file\n"));
  ASSERT_TRUE(base::WriteFile(dir + "/" + alikeName, "the look-alike\n"));

  int rc = r.go([&](App& a) {
    filesRoad f{a, r.sized(a, 1240, 780), "", dir};
    f.begin(r);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(devbox.write(nlohmann::json::array({devbox.report})));
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        hostPtr h = a.hostNamed("devbox");
        return h && h->conn == connReady && h->rep.Status == "up";
      });
    })) << "devbox is not connected";

    // "Copy to devbox", the item after "Delete…" in the first one's menu.
    RectF at;
    ASSERT_TRUE(waitFor([&] { return (at = fileRow(badName)).W > 0; }));
    ASSERT_TRUE(xdo(f.window, {"mousemove", "--window", f.window, std::to_string(int(at.X + at.W / 2)),
                               std::to_string(int(at.Y + at.H / 2)), "click", "3"}));
    ASSERT_TRUE(waitFor([] { return menuShows(loc::HostCopyTo("devbox")); })) << "the file's menu";
    ASSERT_TRUE(xdo(f.window, {"key", "Down", "Down", "Down", "Down", "Down", "Return"}));
    ASSERT_TRUE(waitFor([&] { return base::FileExists(devbox.home() + "/" + badName); }))
        << "verbs: " << ::testing::PrintToString(verbs(r.log));
    EXPECT_TRUE(waitFor([&] { return base::ReadFile(devbox.home() + "/" + badName).value_or("") == "the bytes file\n"; }));
    EXPECT_FALSE(base::FileExists(devbox.home() + "/" + alikeName)) << "its look-alike stays here";
  });
  EXPECT_EQ(rc, 0);
}

TEST(SideRoad, UTF16TextAndALinkLoopShowWhatTheyAre) {
  vexa::gtkb::testing::runOnDisplay("SideRoadOddFiles", true);
}
TEST(DesktopScenario, DISABLED_SideRoadOddFiles) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  // "wide text" in UTF-16 with its little-endian mark, which also begins an MPEG audio frame.
  std::string wide = "\xff\xfe";
  for (char ch : std::string("wide text\n")) wide += std::string{ch, '\0'};
  ASSERT_TRUE(base::WriteFile(dir + "/wide.txt", wide));
  ASSERT_EQ(::symlink("loop.txt", (dir + "/loop.txt").c_str()), 0);

  int rc = r.go([&](App& a) {
    filesRoad f{a, r.sized(a, 1240, 780), "", dir};
    f.begin(r);
    if (::testing::Test::HasFatalFailure()) return;

    ASSERT_TRUE(f.click("wide.txt", dir + "/wide.txt"));
    ASSERT_TRUE(waitFor([&] { return nodeBounds("wide text", true).W > 0; })) << "its text, read as UTF-16";
    EXPECT_TRUE(shows(loc::FilesUTF16ReadOnly()));
    EXPECT_FALSE(shows(loc::LookUnreadable()));

    ASSERT_TRUE(f.click("loop.txt", dir + "/loop.txt"));
    EXPECT_TRUE(waitFor([] { return shows(loc::FilesLinkLoop()); })) << "the loop is named";
    EXPECT_FALSE(shows(loc::FilesGone()));
  });
  EXPECT_EQ(rc, 0);
}

TEST(SideRoad, AFolderListedOnlyInPartSaysSo) {
  vexa::gtkb::testing::runOnDisplay("SideRoadCut", true);
}
TEST(DesktopScenario, DISABLED_SideRoadCut) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/many";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  for (int i = 0; i < 5003; i++) ASSERT_TRUE(base::WriteFile(dir + "/f" + std::to_string(10000 + i), ""));

  int rc = r.go([&](App& a) {
    filesRoad f{a, r.sized(a, 1240, 780), "", dir};
    f.begin(r);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(waitFor([&] { return fileRow("f10000").W > 0; })) << "the listing";
    EXPECT_TRUE(waitFor([] { return shows(loc::FilesListCut("5,000", "5,003")); })) << "the cut is said at once";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
