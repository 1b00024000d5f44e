// What a save killed with kill -9 leaves, on an X server of the test's own with the stand-in
// daemon and a real shell: the temporary beside the settings file and beside kelvo's
// configuration is gone once the app has started again, and the Files tab never lists one in
// a folder it shows (which drops it), while a person's file of a like name stays listed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/file.h"
#include "base/filepath.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/dravo/settings/settings.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;

TEST(SideRoad, TemporariesOfAKilledSaveGo) { vexa::gtkb::testing::runOnDisplay("SideRoadTemps", true); }
TEST(DesktopScenario, DISABLED_SideRoadTemps) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  ASSERT_TRUE(base::WriteFile(dir + "/a.txt", "a\n"));
  ASSERT_TRUE(base::WriteFile(dir + "/.nuvi-config", "mine\n"));
  // What saves killed half-way leave: their temporaries, held by nobody.
  const std::string inProj = dir + "/.nuvi-save-Dead01";
  const std::string bySettings = base::filepath::Dir(settings::ConfigPath()) + "/.nuvi-save-Kill09";
  const std::string kelvoDir = r.f.tmp.path() + "/cfg/kelvo";
  ASSERT_TRUE(base::MkdirAll(kelvoDir, 0700));
  ASSERT_TRUE(base::WriteFile(kelvoDir + "/config.toml", "# mine\n"));
  const std::string byKelvo = kelvoDir + "/.nuvi-save-Kill10";
  for (const std::string& t : {inProj, bySettings, byKelvo}) ASSERT_TRUE(base::WriteFile(t, "half a file"));

  const int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1240, 780);
    EXPECT_TRUE(waitFor([&] { return !base::FileExists(bySettings) && !base::FileExists(byKelvo); }))
        << "the start sweeps the folders of the files it saves";

    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a)[0];
    ASSERT_TRUE(typeLine(window, "cd proj"));
    ASSERT_TRUE(waitFor([&] { return paneStandsIn(a, session, pane, dir); })) << "the pane stands in the folder";
    ASSERT_TRUE(press(window, "super+alt+e"));
    ASSERT_TRUE(waitFor([&] { return fileRow("a.txt", {".nuvi-config"}).W > 0; })) << labelsWith("a.txt");
    EXPECT_EQ(labelsWith(".nuvi-save-"), "") << "the app's own temporary is not listed";
    EXPECT_TRUE(waitFor([&] { return !base::FileExists(inProj); })) << "and the listing dropped it";
    EXPECT_TRUE(base::FileExists(dir + "/.nuvi-config"));
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
