// A project renamed from the sidebar on an X server of the test's own, with openbox and the
// stand-in daemon: the project's menu opens its name in a field, the new name is typed and
// taken with Return, the daemon moves the project's sessions to a space of that name, and the
// app started again shows the project under it; a name another project has is refused, saying
// so, and the project keeps its own.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/access.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// The spaces of the daemon's sessions, by session name, asked of the daemon itself.
std::map<std::string, std::string> daemonSpaces(const std::string& socket) {
  sk::Client cl(socket);
  std::map<std::string, std::string> out;
  if (!cl.Hello().contains("result")) return {{"(no daemon)", ""}};
  json listed = cl.Call("list-sessions");
  for (const auto& s : listed["result"]["sessions"]) out[s.value("name", "")] = s.value("space", "");
  return out;
}

// Whether a text field in the accessibility tree holds text.
bool fieldHolds(const std::string& text) {
  auto* v = automated.load();
  if (v == nullptr) return false;
  return vexa::onMainValue<bool>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Role == vexa::ui::accessTextField && n.Value == text) return true;
    }
    return false;
  });
}

std::string dumpTree() {
  auto* v = automated.load();
  if (v == nullptr) return "none";
  return vexa::onMainValue<std::string>([&] {
    std::string out;
    auto t = v->AutomationTree().first;
    out += "focus=" + std::to_string(t.Focus) + "\n";
    for (const auto& n : t.Nodes) {
      if (!n.Value.empty() || n.Label.find("webshop") != std::string::npos || n.ID == t.Focus)
        out += std::to_string(n.ID) + " role=" + std::to_string(int(n.Role)) + " label=" + n.Label.substr(0, 40) + " value=" + n.Value.substr(0, 40) + "\n";
    }
    return out;
  });
}

// The project's menu from a right click on its group's title, its Rename item chosen, the
// field's text replaced by name and taken with Return. Each step waits for the one before to
// show: keys sent before the field has the keyboard go to the terminal, and a Return before
// the last letter arrived takes a part of the name.
void renameProject(const std::string& window, const std::string& project, const std::string& name) {
  RectF head;
  ASSERT_TRUE(waitFor([&] { return (head = boundsOf(project)).W > 0; })) << "the project's group " << project;
  ASSERT_TRUE(xdo(window, {"mousemove", "--window", window, std::to_string(int(head.X + head.W / 2)),
                           std::to_string(int(head.Y + head.H / 2)), "click", "3"}));
  ASSERT_TRUE(waitFor([] { return menuShows(loc::SessionRename()); })) << "the project's menu";
  // New session, Collapse, Rename.
  ASSERT_TRUE(xdo(window, {"key", "--delay", "40", "Down", "Down", "Down", "Return"}));
  ASSERT_TRUE(waitFor([] { return !menuShows(loc::SessionRename()); }));
  ASSERT_TRUE(waitFor([&] { return fieldHolds(project); }))
      << "the rename field holds the project's name" << dumpTree();
  ASSERT_TRUE(xdo(window, {"key", "super+a", "type", "--delay", "30", name}));
  ASSERT_TRUE(waitFor([&] { return fieldHolds(name); })) << "the field holds the typed name";
  ASSERT_TRUE(press(window, "Return"));
}

TEST(ProjectRoad, ARenamedProjectKeepsItsNameAfterARestart) {
  vexa::gtkb::testing::runOnDisplay("ProjectRoadRename", true);
}
TEST(DesktopScenario, DISABLED_ProjectRoadRename) {
  roadRun r;
  // Two sessions in the project's space, one in another project's, made before the app starts.
  ASSERT_TRUE(run({KELVO_BIN, "start-server"}).ok);
  {
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    for (const std::string name : {"p1", "p2", "other"}) {
      ASSERT_TRUE(cl.Call("new-session", {{"name", name}, {"window", true}}).contains("result")) << name;
      const std::string space = name == "other" ? "backend" : "webshop";
      ASSERT_TRUE(cl.Call("set-session-space", {{"session", name}, {"space", space}}).contains("result"));
    }
  }
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1240, 780);
    renameProject(window, "webshop", "storefront");
    EXPECT_TRUE(waitFor([&] {
      return daemonSpaces(r.f.socket()) ==
             std::map<std::string, std::string>{{"p1", "storefront"}, {"p2", "storefront"}, {"other", "backend"}};
    })) << ::testing::PrintToString(daemonSpaces(r.f.socket()));
    EXPECT_TRUE(waitFor([] { return shows("storefront") && !shows("webshop"); })) << "the group under its new name";

    // The other project's name is refused: the group keeps its own, and a toast says why.
    renameProject(window, "storefront", "backend");
    EXPECT_TRUE(waitFor([] { return shows("there is a project named \"backend\" already"); }));
    EXPECT_TRUE(waitFor([] { return shows("storefront"); }));
    EXPECT_EQ(daemonSpaces(r.f.socket()).at("p1"), "storefront");
  });
  EXPECT_EQ(rc, 0);
  EXPECT_GE(r.verbCount("set-session-space"), 5) << "the three made here and the two of the rename";
  // The app started again, as a program of its own in these folders, on this daemon.
  EXPECT_EQ(base::testutil::RunSelf("DesktopScenario.DISABLED_ProjectRoadAgain", {}), 0);
}

// The second start of the road above, in its folders and on its daemon (its environment).
TEST(DesktopScenario, DISABLED_ProjectRoadAgain) {
  client::StartDaemon() = [] { return ensureDaemon(KELVO_BIN); };
  vexa::surface::Automate = [](vexa::surface::Conn&, vexa::surface::Automated& v) { automated = &v; };
  vexa::SetBackendFactory(vexa::gtkb::NewBackend);
  auto rec = std::make_unique<foothold>();
  std::thread driver;
  bool ran = false;
  rec->body = [&](App&) {
    driver = std::thread([&] {
      ran = true;
      EXPECT_FALSE(ourWindow().empty());
      EXPECT_TRUE(waitFor([] { return shows("storefront") && shows("backend"); })) << "the groups";
      EXPECT_FALSE(shows("webshop"));
      vexa::postMain([] { vexa::App().Quit(); });
    });
  };
  appDeps d;
  foothold::wire(d, std::move(rec));
  EXPECT_EQ(runApp(std::move(d)), 0);
  if (driver.joinable()) driver.join();
  EXPECT_TRUE(ran) << "the app started";
}

}  // namespace
}  // namespace dravo::app
