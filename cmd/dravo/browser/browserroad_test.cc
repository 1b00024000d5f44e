// A browser pane on an X server of the test's own with WebKitGTK: an entered address loads from
// a loopback server, the daemon is told the page, a filter list keeps its ads from being
// requested at all, a download lands in Downloads, and a page asking for a sign-in loads its
// refusal until the address carries the user and password.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/file.h"
#include "base/http/testserver/testserver.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/web_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;

// The pane of the first entry with a web view; empty while there is none.
std::string webPane(App& a) {
  return ask<std::string>([&] {
    for (const auto& [id, e] : a.webs) {
      if (e->view) return id;
    }
    return std::string();
  });
}

TEST(BrowserRoad, AnAddressLoadsWithoutItsAdsAndDownloads) {
  vexa::gtkb::testing::runOnDisplay("BrowserRoadWalk", true);
}
TEST(DesktopScenario, DISABLED_BrowserRoadWalk) {
  roadRun r;
  vexa::gtkb::testing::httpServer web;
  ASSERT_TRUE(web.start(r.f.tmp.path()));
  base::http::testing::Server lists(false);
  lists.routes().Get("/ads.txt", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("[Adblock Plus 2.0]\n/adbanner.\n", "text/plain");
  });
  lists.start();

  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    ask<bool>([&] {
      a.set.BlockAds = true;
      a.set.AdLists = {lists.url("/ads.txt")};
      a.openBrowser("");
      return true;
    });
    std::string pane;
    ASSERT_TRUE(waitFor([&] { return !(pane = webPane(a)).empty(); })) << [&] {
      std::string out;
      for (const auto& l : r.sent.sent()) out += l + "\n";
      for (const auto& v : verbs(r.log)) out += v + " ";
      out += "\n" + paneRow(r.f.socket(), "").dump();
      return out;
    }();
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.ads.rules.empty(); }); })) << "the list compiles";
    // What Enter in the address field does with the typed text.
    const std::string page = web.url("/text?t=%3Cimg%20src=/adbanner.png%3E%3Cimg%20src=/plain.png%3E");
    ask<bool>([&] {
      webEntry& e = *a.webs[pane];
      e.address = page;
      e.load(e.address);
      a.tellPage(pane, e);
      return true;
    });
    ASSERT_TRUE(waitFor([&] {
      auto got = web.logged("GET ");
      return std::find(got.begin(), got.end(), "/plain.png") != got.end();
    })) << "the page's own picture is fetched";
    auto got = web.logged("GET ");
    EXPECT_EQ(std::count(got.begin(), got.end(), "/adbanner.png"), 0) << "the ad is never requested";
    EXPECT_TRUE(waitFor([&] { return r.sent.count("pane.page ") >= 1; }));
    EXPECT_TRUE(waitFor([&] { return r.verbCount("set-window-page") >= 1; }));
    EXPECT_TRUE(waitFor([&] { return paneRow(r.f.socket(), pane).value("url", "") == page; }))
        << paneRow(r.f.socket(), pane).dump();

    // A download goes to the Downloads folder.
    const std::string downloads = std::string(std::getenv("HOME")) + "/Downloads/a.html";
    ask<bool>([&] {
      a.webs[pane]->load(web.url("/attach"));
      return true;
    });
    EXPECT_TRUE(waitFor([&] { return base::FileExists(downloads); })) << downloads;

    // Sign-in: nothing in a pane answers a page's challenge and the engine has no sheet of its
    // own, so the server's refusal page loads; an address carrying the user and password signs
    // in. The daemon hears each page's title.
    auto title = [&] { return paneRow(r.f.socket(), pane).value("title", ""); };
    const size_t asked = web.logged("GET /auth").size();
    ask<bool>([&] {
      a.webs[pane]->load(web.url("/auth"));
      return true;
    });
    EXPECT_TRUE(waitFor([&] { return title() == "denied"; })) << paneRow(r.f.socket(), pane).dump();
    EXPECT_EQ(web.logged("GET /auth").size(), asked + 1) << "the challenge is not retried";
    const std::string signIn = "http://u:p@127.0.0.1:" + std::to_string(web.port()) + "/auth";
    ask<bool>([&] {
      a.webs[pane]->load(signIn);
      return true;
    });
    EXPECT_TRUE(waitFor([&] { return title() == "secret"; })) << paneRow(r.f.socket(), pane).dump();
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
