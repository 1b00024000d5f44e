// Browser panes in the app: opening a page, what the daemon is told, typed addresses, the
// web view's life and the ad-blocking rules, on the headless backend.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/http/testserver/testserver.h"
#include "cmd/dravo/browser/browser.h"
#include "cmd/dravo/browser/favicon.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/internal/headless/headless.h"

namespace dravo::app {
namespace {

using testing::methodLog;
using testing::quietDaemon;
using testing::scene;
using namespace std::chrono_literals;

proto::Pane pane(const std::string& id, const std::string& url = "") {
  proto::Pane p;
  p.ID = id;
  p.URL = url;
  return p;
}

proto::Session session(const std::string& id, std::vector<proto::Pane> panes) {
  proto::Session s;
  s.ID = id;
  s.Panes = std::move(panes);
  return s;
}

// Backend calls that contain text.
size_t calls(vexa::headless::Backend& hb, std::string_view text) {
  size_t n = 0;
  for (const auto& c : hb.Log().Calls()) n += c.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// A loopback server of filter lists, counting requests.
struct listServer {
  base::http::testing::Server srv{false};
  std::atomic<int> hits{0};
  std::map<std::string, std::string> lists;
  explicit listServer(std::map<std::string, std::string> l) : lists(std::move(l)) {
    srv.routes().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      hits++;
      auto it = lists.find(req.path);
      if (it == lists.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second, "text/plain");
    });
    srv.start();
  }
  std::string url(const std::string& path) const { return srv.url(path); }
};

// The bar of a narrow card keeps the back button and the address at its least, admits in
// turn forward, reload, the pane controls and the right panel's button while they fit, and
// lets the address have what is left up to its 120.
TEST(BrowserBar, WhatANarrowCardGivesUp) {
  struct row {
    float w;
    bool forward, reload, controls, showRight;
    float addressMin;
  } rows[] = {
      {0, true, true, true, true, 120},  // not laid out yet
      {700, true, true, true, true, 120},
      // edges 20, room 126, back 30, the spacers 20, a gap 2 and the address's least 64: 262.
      {262 + 60 + 112 + 28 + 56, true, true, true, true, 120},
      {262 + 60 + 112 + 28 + 10, true, true, true, true, 74},
      {262 + 60 + 112 + 27, true, true, true, false, 91},
      {262 + 60 + 111, true, true, false, true, 120},
      {262 + 60 + 20, true, true, false, false, 84},
      {262 + 59, true, false, false, true, 65},
      {262 + 10, false, false, false, false, 74},
      {200, false, false, false, false, 64},
  };
  for (const row& r : rows) {
    const browserBarPlan p = planBrowserBar(r.w, 20, 126, 112, true);
    EXPECT_EQ(p.forward, r.forward) << r.w;
    EXPECT_EQ(p.reload, r.reload) << r.w;
    EXPECT_EQ(p.controls, r.controls) << r.w;
    EXPECT_EQ(p.showRight, r.showRight) << r.w;
    EXPECT_FLOAT_EQ(p.addressMin, r.addressMin) << r.w;
  }
  EXPECT_FALSE(planBrowserBar(700, 20, 0, 112, false).showRight) << "not offered";
}

APP_TEST(Browser, OpenTellAndFocus) {
  quietDaemon daemon;
  methodLog log;
  appDeps d;
  d.method = log.fn();
  scene s(std::move(d));
  App& a = *s.a;
  a.local()->cl = daemon.client();
  a.st.Sessions = {session("s1", {pane("a"), pane("b", "https://x.test/")})};
  a.selected = "s1";
  a.focus["s1"] = "a";

  EXPECT_TRUE(a.isBrowser("b"));
  EXPECT_FALSE(a.isBrowser("a"));
  EXPECT_FALSE(a.isBrowser("zz"));

  a.openBrowser("");
  ASSERT_TRUE(s.until([&] { return log.count("split ") == 1; }));
  EXPECT_NE(log.sent()[0].find(R"("split":"a")"), std::string::npos) << log.sent()[0];
  EXPECT_NE(log.sent()[0].find(R"("direction":"right")"), std::string::npos) << log.sent()[0];
  EXPECT_NE(log.sent()[0].find(R"("url":"about:blank")"), std::string::npos) << log.sent()[0];

  // On a browser pane an empty address only focuses its field; an address still splits.
  a.focus["s1"] = "b";
  webEntry& e = a.ensureWeb(a.st.Sessions[0].Panes[1]);
  EXPECT_EQ(&e, &a.ensureWeb(a.st.Sessions[0].Panes[1]));
  EXPECT_FALSE(e.view) << "no main window, no view";
  EXPECT_FALSE(e.focusAddress);
  a.openBrowser("");
  EXPECT_TRUE(e.focusAddress);
  e.focusAddress = false;
  a.focusAddress();
  EXPECT_TRUE(e.focusAddress);
  a.openBrowser("https://e.test/");
  ASSERT_TRUE(s.until([&] { return log.count("split ") == 2; }));
  EXPECT_EQ(log.count(R"(split {"direction":"right","split":"b","url":"https://e.test/"})"), 1) << log.sent().back();

  // The page is told once per change, and the merged state follows at once.
  e.url = "https://x.test/p";
  e.title = "P";
  a.tellPage("b", e);
  a.tellPage("b", e);
  EXPECT_EQ(a.st.Sessions[0].Panes[1].URL, "https://x.test/p");
  EXPECT_EQ(a.st.Sessions[0].Panes[1].Title, "P");
  e.title = "P2";
  a.tellPage("b", e);
  ASSERT_TRUE(s.until([&] { return log.count("pane.page ") == 2; }));
  std::vector<std::string> pages;
  for (const auto& line : log.sent()) {
    if (line.starts_with("pane.page ")) pages.push_back(line);
  }
  EXPECT_EQ(pages[0], R"(pane.page {"id":"b","title":"P","url":"https://x.test/p"})");
  // A user and password in the address stay in the view.
  e.url = "https://u:secret@x.test/q?a=1";
  a.tellPage("b", e);
  ASSERT_TRUE(s.until([&] { return log.count("pane.page ") == 3; }));
  EXPECT_EQ(log.count(R"(pane.page {"id":"b","title":"P2","url":"https://x.test/q?a=1"})"), 1);
  EXPECT_EQ(a.st.Sessions[0].Panes[1].URL, "https://x.test/q?a=1");

  a.dropWeb("b");
  EXPECT_TRUE(a.webs.empty());
  EXPECT_TRUE(a.webPanes().empty());
}

APP_TEST(Browser, BlankPaneAndTypedAddresses) {
  scene s;
  App& a = *s.a;
  webEntry& e = a.ensureWeb(pane("w", "about:blank"));
  EXPECT_EQ(e.address, "");
  EXPECT_TRUE(e.focusAddress);

  struct row {
    const char* typed;
    const char* url;
  } rows[] = {
      {"  a.example  ", "https://a.example"},
      {"localhost:8080/x", "http://localhost:8080/x"},
      {"192.168.1.4", "http://192.168.1.4"},
      {"mailto:me@a.example", "mailto:me@a.example"},
      {"   ", "about:blank"},
  };
  for (const auto& r : rows) {
    e.load(r.typed);
    EXPECT_EQ(e.url, r.url) << r.typed;
    EXPECT_EQ(e.address, std::string(r.url) == "about:blank" ? "" : r.url) << r.typed;
    EXPECT_TRUE(e.err.empty()) << r.typed;
  }
  e.load("two words");
  EXPECT_NE(e.url.find("/search?q=two+words"), std::string::npos) << e.url;
  const std::string before = e.url;
  e.load(" JavaScript:alert(1)");
  EXPECT_FALSE(e.err.empty()) << "a script address is refused";
  EXPECT_EQ(e.url, before) << "and nothing is loaded";
}

APP_TEST(Browser, WebViewLifeAndStateAddresses) {
  scene s;
  App& a = *s.a;
  a.st.Sessions = {session("s1", {pane("a", "https://x.test/"), pane("f", "file:///etc/passwd")})};
  a.selected = "s1";
  a.set.BlockAds = false;
  a.openWindow();
  webEntry& e = a.ensureWeb(a.st.Sessions[0].Panes[0]);
  ASSERT_TRUE(e.view) << e.err;
  EXPECT_EQ(calls(hb, "NewWebView"), 1u);
  EXPECT_EQ(calls(hb, "LoadURL https://x.test/"), 1u);
  EXPECT_TRUE(e.loading);
  // The pane's page is untrusted: no camera even for a local page, and downloads still go to
  // a free name in Downloads.
  auto& page = hb.LastWindow()->handler();
  EXPECT_FALSE(page.PermissionRequested({"camera"}, "http://localhost:8080"));
  EXPECT_EQ(page.DownloadStarted("https://x.test/r", "..\\r.pdf"), s.tmp.path() + "/home/Downloads/r.pdf");
  // Its links and frames reach every site, though not the app's own scheme.
  page.NavigationCommitted("https://x.test/");
  struct navRow {
    const char* url;
    bool goes;
  } navs[] = {{"https://x.test/next", true},
              {"http://127.0.0.1:18002/", true},
              {"https://y.test/frame", true},
              {"about:blank", true},
              {"vexa://localhost/index.html", false},
              {"nowhere", false}};
  for (const auto& n : navs) {
    vexa::platform::Navigation nav;
    nav.URL = n.url;
    nav.IsMainFrame = true;
    nav.UserInitiated = true;
    EXPECT_EQ(page.WillNavigate(nav), n.goes) << n.url;
  }
  EXPECT_FALSE(page.PermissionRequested({"camera"}, "https://y.test")) << "another site's page is no more trusted";

  // A local file named by the daemon's state is not opened.
  webEntry& f = a.ensureWeb(a.st.Sessions[0].Panes[1]);
  EXPECT_FALSE(f.err.empty());
  EXPECT_EQ(calls(hb, "LoadURL file:"), 0u);

  std::shared_ptr<vexa::WebView> v = e.view;
  a.dropWeb("a");
  EXPECT_FALSE(a.webs.contains("a"));
  ASSERT_TRUE(s.until([&] { return v->IsDestroyed(); }));
  // The same pane shown again gets a view of its own.
  webEntry& again = a.ensureWeb(a.st.Sessions[0].Panes[0]);
  ASSERT_TRUE(again.view);
  EXPECT_NE(again.view, v);
  EXPECT_EQ(calls(hb, "NewWebView"), 3u);
  a.win->Close();
}

// What the page reports: a new document drops the title of the one before until it gives its
// own; a web process that ends is replaced once, and one that ends again within the window
// stops the page until the person reloads it.
APP_TEST(Browser, TitlesAndEndedProcesses) {
  methodLog log;
  appDeps d;
  d.method = log.fn();
  scene s(std::move(d));
  App& a = *s.a;
  a.st.Sessions = {session("s1", {pane("a", "https://x.test/")})};
  a.st.Sessions[0].Panes[0].Title = "about:blank";
  a.selected = "s1";
  a.set.BlockAds = false;
  a.openWindow();
  webEntry& e = a.ensureWeb(a.st.Sessions[0].Panes[0]);
  ASSERT_TRUE(e.view) << e.err;
  auto& page = hb.LastWindow()->handler();

  page.NavigationCommitted("https://x.test/");
  ASSERT_TRUE(s.until([&] { return e.url == "https://x.test/"; }));
  EXPECT_EQ(e.title, "") << "the title the pane was made with is not the page's";
  page.TitleChanged("Error response");
  ASSERT_TRUE(s.until([&] { return e.title == "Error response"; }));
  // The page clears its title: it is named by its address, as after a navigation.
  page.TitleChanged("");
  ASSERT_TRUE(s.until([&] { return e.title.empty(); }));
  EXPECT_EQ(a.st.Sessions[0].Panes[0].PaneName(), "x.test");
  page.TitleChanged("Error response");
  ASSERT_TRUE(s.until([&] { return e.title == "Error response"; }));
  page.NavigationCommitted("https://x.test/untitled");
  ASSERT_TRUE(s.until([&] { return e.url == "https://x.test/untitled"; }));
  EXPECT_EQ(e.title, "");
  EXPECT_EQ(a.st.Sessions[0].Panes[0].PaneName(), "x.test");

  auto reloads = [&] { return calls(hb, "Reload false"); };
  struct row {
    base::Duration after;  // since the last end
    bool reloaded;
  } rows[] = {{0s, true}, {29s, false}, {31s, true}, {1s, false}, {1s, false}};
  size_t want = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(std::chrono::duration_cast<std::chrono::seconds>(r.after).count()) + "s after");
    s.clock.Advance(r.after);
    const size_t before = reloads();
    page.RenderProcessGone("terminated");
    ASSERT_TRUE(s.until([&] { return e.goneAt == s.clock.Now(); }));
    want = before + (r.reloaded ? 1 : 0);
    EXPECT_EQ(reloads(), want);
    EXPECT_EQ(e.stopped, !r.reloaded);
  }
  // The person reloads the stopped page.
  e.reload();
  EXPECT_FALSE(e.stopped);
  EXPECT_EQ(reloads(), want + 1);
  a.win->Close();
}

APP_TEST(AdBlock, CompilesListsIntoTheStore) {
  std::string big = "[Adblock Plus 2.0]\n";
  for (int i = 0; i < 60000; i++) big += "/ad" + std::to_string(i) + ".js\n";
  listServer lists({{"/a.txt", "! a\n||ads.example^\n##.banner\n"}, {"/big.txt", big}, {"/html", "<html></html>"}});
  base::testutil::TempDir dir;

  compiledAds r = compileAdBlock({lists.url("/a.txt"), "no-such-list"}, dir.path());
  EXPECT_FALSE(r.err) << r.err->Message();
  ASSERT_EQ(r.rules.size(), 1u);
  EXPECT_EQ(r.rules[0].ID, "nuvi-ads-0");
  auto text = std::static_pointer_cast<std::string>(r.rules[0].Compiled);
  EXPECT_NE(text->find("ads\\\\.example"), std::string::npos) << *text;

  r = compileAdBlock({lists.url("/big.txt")}, dir.path());
  ASSERT_EQ(r.rules.size(), 2u);
  EXPECT_EQ(r.rules[1].ID, "nuvi-ads-1");

  EXPECT_TRUE(compileAdBlock({"no-such-list"}, dir.path()).rules.empty());
  r = compileAdBlock({lists.url("/html")}, dir.path());
  EXPECT_TRUE(r.rules.empty());
  ASSERT_TRUE(r.err);
  EXPECT_NE(r.err->Message().find("is no filter list"), std::string::npos) << r.err->Message();
}

APP_TEST(AdBlock, WebViewsFollowTheSettings) {
  listServer lists({{"/a.txt", "! a\n||a.example^\n"}, {"/b.txt", "! b\n||b.example^\n"}, {"/c.txt", "! c\n||c.example^\n"}});
  scene s;
  App& a = *s.a;
  a.st.Sessions = {session("s1", {pane("w", "https://x.test/")})};
  a.selected = "s1";
  a.set.BlockAds = true;
  a.set.AdLists = {lists.url("/a.txt")};
  a.openWindow();
  EXPECT_FALSE(a.ads.started) << "nothing is compiled before the first browser pane";

  webEntry& e = a.ensureWeb(a.st.Sessions[0].Panes[0]);
  ASSERT_TRUE(e.view);
  EXPECT_TRUE(a.ads.started);
  ASSERT_TRUE(s.until([&] { return calls(hb, "SetContentRules 1") == 1; }));
  ASSERT_EQ(a.ads.rules.size(), 1u);
  EXPECT_EQ(lists.hits, 1);

  // Off takes the rules away; on puts the kept ones back without fetching or compiling.
  const int64_t gen = a.ads.gen;
  a.set.BlockAds = false;
  a.applyAdBlock();
  EXPECT_EQ(calls(hb, "SetContentRules 0"), 1u);
  a.set.BlockAds = true;
  a.applyAdBlock();
  EXPECT_EQ(calls(hb, "SetContentRules 1"), 2u);
  EXPECT_EQ(a.ads.gen, gen);
  EXPECT_EQ(lists.hits, 1);

  // Two quick changes: only the second one's rules stay.
  a.set.AdLists = {lists.url("/b.txt")};
  a.applyAdBlock();
  a.set.AdLists = {lists.url("/c.txt")};
  a.applyAdBlock();
  EXPECT_EQ(a.ads.gen, gen + 2);
  ASSERT_TRUE(s.until([&] {
    if (a.ads.rules.size() != 1) return false;
    auto text = std::static_pointer_cast<std::string>(a.ads.rules[0].Compiled);
    return text->find("c\\\\.example") != std::string::npos;
  }));
  a.win->Close();
}

// A site's icon from an earlier run shows from the disk cache, before any page reports one.
APP_TEST(Favicon, CachedIconAfterARestart) {
  scene s;
  App& a = *s.a;
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"/>)";
  writeFavicon("https://a.test", "https://a.test/i.svg", svg);
  webEntry& e = a.ensureWeb(pane("w", "https://a.test/page"));
  EXPECT_EQ(a.faviconOf(e), nullptr) << "read on a task";
  ASSERT_TRUE(s.until([&] { return a.faviconOf(e) != nullptr; }));
  EXPECT_EQ(a.icons.sites["https://a.test"], "https://a.test/i.svg");
  // Another site has none, and is read only once.
  webEntry& other = a.ensureWeb(pane("o", "https://b.test/"));
  EXPECT_EQ(a.faviconOf(other), nullptr);
  ASSERT_TRUE(s.until([&] { return a.icons.sites.contains("https://b.test"); }));
  EXPECT_EQ(a.icons.sites["https://b.test"], "");
  EXPECT_EQ(a.faviconOf(other), nullptr);
  EXPECT_FALSE(a.icons.reading.contains("https://b.test"));
}

APP_TEST(Favicon, FetchesTheFirstThatDecodes) {
  listServer srv({{"/i.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"/>)"},
                  {"/page.png", "not a picture"}});
  scene s;
  App& a = *s.a;
  const std::string origin = siteOrigin(srv.url("/"));
  webEntry& e = a.ensureWeb(pane("w", srv.url("/page")));
  const std::vector<std::string> cands = {srv.url("/none.png"), srv.url("/page.png"), srv.url("/i.svg")};
  a.useFavicon("w", cands);
  ASSERT_TRUE(s.until([&] { return e.iconURL == srv.url("/i.svg"); }));
  EXPECT_EQ(srv.hits, 3);
  EXPECT_NE(a.faviconOf(e), nullptr);
  auto disk = readFavicon(origin);
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->url, srv.url("/i.svg"));
  // A fresh icon in memory is used without a request.
  e.iconURL.clear();
  a.useFavicon("w", cands);
  EXPECT_EQ(e.iconURL, srv.url("/i.svg"));
  EXPECT_EQ(srv.hits, 3);
  // A list that found nothing is not tried again.
  a.useFavicon("w", {srv.url("/none.png")});
  ASSERT_TRUE(s.until([&] { return srv.hits == 4; }));
  a.useFavicon("w", {srv.url("/none.png")});
  EXPECT_TRUE(a.icons.fetching[srv.url("/none.png")]);
}

}  // namespace
}  // namespace dravo::app
