// The web engine is mapped with the first page, not at start; where it cannot be loaded,
// pages and web data fail with the loader's reason and the process goes on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "base/file.h"
#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/web_test.h"
#include "vexa/internal/linux/webengine.h"

namespace vexa::gtkb {
namespace {

using testing::desk;
using testing::evalNow;
using testing::openPage;

// The engine's libraries, and two that only it needs, found in this process's mappings.
std::vector<std::string> engineMappings() {
  auto maps = base::ReadFile("/proc/self/maps");
  EXPECT_TRUE(maps);
  std::vector<std::string> found;
  for (const char* lib : {"libwebkit2gtk-4.1", "libjavascriptcoregtk-4.1", "libsoup-3.0", "libgstreamer-1.0"}) {
    if (maps && maps->find(lib) != std::string::npos) found.push_back(lib);
  }
  return found;
}

TEST(Desktop, WebEngineLoadsWithTheFirstPage) { testing::runWebOnDisplay("WebEngineOnDemand"); }
TEST(DesktopScenario, DISABLED_WebEngineOnDemand) {
  ASSERT_TRUE(OpenDisplay());
  desk d;
  ASSERT_TRUE(d.b);
  auto host = d.shown(0, 0, 320, 240);
  EXPECT_EQ(engineMappings(), std::vector<std::string>{});
  EXPECT_FALSE(webEngineLoaded());

  auto* surf = static_cast<surface*>(host.w->Surface());
  auto view = surf->NewWebView({}, std::make_shared<testing::webRecorder>());
  ASSERT_TRUE(view) << view.error().Message();
  EXPECT_TRUE(webEngineLoaded());
  EXPECT_EQ(engineMappings(), (std::vector<std::string>{"libwebkit2gtk-4.1", "libjavascriptcoregtk-4.1",
                                                        "libsoup-3.0", "libgstreamer-1.0"}));
  // The functions found at run time work: a page answers a script.
  auto page = openPage(d);
  ASSERT_TRUE(page.w);
  page.w->LoadHTML("<p>x</p>", "http://127.0.0.1/");
  EXPECT_EQ(evalNow(d, *page.w, "6 * 7").JSON, "42");
}

TEST(Desktop, WebEngineThatCannotLoadFailsItsPages) {
  // The loader's own search finds a broken library of the engine's name first.
  base::testutil::TempDir lib("vexa-noengine");
  std::ofstream(lib / "libwebkit2gtk-4.1.so.0") << "not a library";
  const char* old = std::getenv("LD_LIBRARY_PATH");
  std::string path = lib.path() + (old != nullptr && *old != '\0' ? ":" + std::string(old) : "");
  testing::runOnDisplay("NoWebEngine", false, false, {"LD_LIBRARY_PATH=" + path});
}
TEST(DesktopScenario, DISABLED_NoWebEngine) {
  ASSERT_TRUE(OpenDisplay());
  desk d;
  ASSERT_TRUE(d.b);
  auto host = d.shown(0, 0, 320, 240);
  const std::string why = "the web engine cannot be loaded";

  auto page = d.b->NewWindow({}, std::make_shared<testing::webRecorder>());
  ASSERT_FALSE(page);
  EXPECT_NE(page.error().Message().find(why), std::string::npos) << page.error().Message();
  auto* surf = static_cast<surface*>(host.w->Surface());
  auto view = surf->NewWebView({}, std::make_shared<testing::webRecorder>());
  ASSERT_FALSE(view);
  EXPECT_NE(view.error().Message().find(why), std::string::npos) << view.error().Message();
  auto store = d.b->App().NewDataStore({"s", true});
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().Message().find(why), std::string::npos);
  std::optional<base::Error> listed;
  d.b->App().ListCookies(nullptr, "", [&](std::vector<platform::Cookie>, std::optional<base::Error> e) { listed = e; });
  ASSERT_TRUE(listed);
  EXPECT_NE(listed->Message().find(why), std::string::npos);

  EXPECT_FALSE(webEngineLoaded());
  EXPECT_EQ(engineMappings(), std::vector<std::string>{});
  // The surface window goes on drawing.
  const size_t drawn = host.h->frames.size();
  host.h->surface->RequestFrame();
  EXPECT_TRUE(d.settle([&] { return host.h->frames.size() > drawn; }));
}

}  // namespace
}  // namespace vexa::gtkb
