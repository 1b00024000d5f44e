/*
 * Exercises child web views against the headless backend, from creation and placement to sessions,
 * failures and teardown. Each body is a DISABLED_ test, which gtest skips by default, and a plain
 * test of the same name passes its name to expectChild to have it run. Inside runApp a body
 * creates windows and views, then reads what the backend recorded through hb.LastWindow(), which
 * must be fetched before the next creation replaces it. Log lines are collected by logLines, whose
 * take() empties the list so that each check sees just the lines since the previous one.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "base/log.h"
#include "vexa/session.h"
#include "vexa/test_app_test.h"
#include "vexa/webdata.h"
#include "vexa/webview.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {
namespace {

using testing::expectChild;
using testing::runApp;

// Stands in for real content: it keeps the connection its window hands over, so a test can send
// placements itself.
struct holder : surface::Content {
  std::shared_ptr<surface::Conn> conn;
  void AttachContent(std::shared_ptr<surface::Conn> c) override { conn = c; }
};

// The log lines written while it lives.
struct logLines {
  // Guards lines, since the sink may run on whichever thread writes to the log.
  std::mutex mu;
  std::vector<std::string> lines;
  logLines() {
    base::SetLogSink([this](std::string_view l) {
      std::lock_guard lock(mu);
      // Cuts the log prefix off by its length, so tests compare the bare message.
      lines.emplace_back(l.substr(base::LogPrefixNow().size()));
    });
  }
  // The sink holds a pointer to this object and must be removed before the object goes.
  ~logLines() { base::SetLogSink(nullptr); }
  std::vector<std::string> take() {
    std::lock_guard lock(mu);
    return std::exchange(lines, {});
  }
};

// Uses one 200 by 100 rectangle for both areas. The view is resolved through conn, so conn must
// belong to the child's host.
platform::WebViewPlacement at(const std::shared_ptr<WebView>& v, const surface::Conn& conn, double x, double y) {
  return platform::WebViewPlacement{v->SurfaceWebView(conn), {x, y, 200, 100}, {x, y, 200, 100}, {}};
}

TEST(VexaWebViewChild, DISABLED_CreateAndPlace) {
  runApp([](headless::Backend& hb) {
    logLines log;
    // A page window takes no children.
    auto page = NewWindow({.URL = "vexa://localhost/"});
    // Counted with the page window already open, to show that a refused child creates nothing in
    // the backend.
    size_t made = hb.Windows().size();
    auto refused = page->NewWebView({.URL = "vexa://localhost/x"});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(), "vexa: web views go in windows showing native UI (WindowOptions.Content)");
    EXPECT_EQ(hb.Windows().size(), made);
    // This window has no content either, yet the colour error is the one reported, because
    // NewWebView checks the colour first.
    EXPECT_EQ(page->NewWebView({.BackgroundColor = "nonsense"}).error().Message(), "vexa: invalid color \"nonsense\"");

    auto content = std::make_shared<holder>();
    auto host = NewWindow({.Content = content});
    auto hhost = hb.LastWindow();
    auto a = host->NewWebView({.URL = "vexa://localhost/a", .Page = {.TrustedOrigins = {"https://t.example"}}});
    ASSERT_TRUE(a) << a.error().Message();
    auto ha = hb.LastWindow();
    // A child made off the main thread waits for the main thread.
    base::Result<std::shared_ptr<WebView>> b = base::Err("not yet");
    std::thread t([&] { b = host->NewWebView({.URL = "vexa://localhost/b", .ScrollToContainer = true}); });
    // The thread's call waits for the main thread, so the main thread has to pump before it joins;
    // joining first would leave both waiting. The three additions are the host, a and b.
    testing::pumpUntil(hb, [&] { return hb.Windows().size() == made + 3; });
    t.join();
    ASSERT_TRUE(b);
    auto hb2 = hb.LastWindow();
    EXPECT_TRUE(hb2->options().ScrollToContainer);
    EXPECT_EQ(ha->state().url, "vexa://localhost/a");
    // One counter numbers windows and children alike; the page belongs to the host.
    EXPECT_EQ((*a)->w->ID(), host->ID() + 1);
    EXPECT_EQ((*b)->w->ID(), host->ID() + 2);
    EXPECT_EQ((*a)->Window(), host.get());
    EXPECT_EQ((*a)->Page()->Window(), host.get());
    // Sixteen random bytes are 128 bits, and at 5 bits a character that takes 26 characters.
    EXPECT_EQ((*a)->w->secret_.size(), 26u);
    EXPECT_NE((*a)->w->secret_, (*b)->w->secret_);
    EXPECT_EQ((*a)->w->pageContextNow()->caller, host.get());
    EXPECT_EQ(pageWindows(), (std::vector<WindowPtr>{page, host, (*a)->w, (*b)->w}));

    // Placements: stacked in list order, recorded frames, a missing child hidden not destroyed.
    auto& conn = *content->conn;
    conn.PlaceWebViews({at(*a, conn, 10, 10), at(*b, conn, 100.7, 40.2)});
    conn.PlaceWebViews({at(*b, conn, 100.7, 40.2)});
    // Each PlaceWebViews call is recorded as its own list, so [0][1] is the second child of the
    // first call and [1] is the list without a.
    ASSERT_EQ(hhost->state().placements.size(), 2u);
    EXPECT_EQ(hhost->state().placements[0][1].WebView, (*b)->SurfaceWebView(conn));
    EXPECT_EQ(hhost->state().placements[1].size(), 1u);
    EXPECT_FALSE((*a)->IsDestroyed());
    std::vector<std::string> drops;
    host->OnFileDrop([&](FileDropEvent& e) { drops.push_back(std::to_string(e.X) + "," + std::to_string(e.Y)); });
    (*b)->w->filesDropped({"/tmp/f"}, 1, 1);
    EXPECT_EQ(drops, std::vector<std::string>{"101,41"});

    // Another window's content never shows the child, and says so once.
    auto other = std::make_shared<holder>();
    auto otherWin = NewWindow({.Content = other});
    // Asked twice on purpose: both calls give null, but one log line is expected.
    EXPECT_EQ((*a)->SurfaceWebView(*other->conn), nullptr);
    EXPECT_EQ((*a)->SurfaceWebView(*other->conn), nullptr);
    EXPECT_EQ(log.take(), std::vector<std::string>{base::Sprintf(
                              "vexa: the content of window %d shows a web view of window %d\n", otherWin->ID(), host->ID())});

    // Destroying: the list keeps the others in order; a second Destroy does nothing.
    (*a)->Destroy();
    EXPECT_TRUE((*a)->IsDestroyed());
    EXPECT_EQ((*a)->SurfaceWebView(conn), nullptr);
    EXPECT_TRUE(ha->closed());
    // The page context can still be read after Destroy, so work tied to it can see the stop
    // request.
    EXPECT_TRUE((*a)->w->pageContextNow()->stop.stop_requested());
    (*a)->Destroy();
    EXPECT_EQ(host->webViews_, std::vector<WindowPtr>{(*b)->w});
    // The view keeps its inner window and page alive, so a late call gets an error instead of a
    // dangling pointer.
    EXPECT_EQ((*a)->Page()->SessionState().error().Message(), "vexa: window has been destroyed");

    // Closing the host destroys the rest first.
    auto c = host->NewWebView({});
    ASSERT_TRUE(c);
    // The number follows otherWin's because the refused calls on the page window returned before
    // drawing one.
    EXPECT_EQ((*c)->w->ID(), otherWin->ID() + 1);
    host->Destroy();
    EXPECT_TRUE((*b)->IsDestroyed());
    EXPECT_TRUE((*c)->IsDestroyed());
    EXPECT_TRUE(host->webViews_.empty());
    EXPECT_EQ(host->NewWebView({}).error().Message(), "vexa: window has been destroyed");
  });
}
TEST(VexaWebView, CreateAndPlace) { expectChild("VexaWebView", "CreateAndPlace"); }

TEST(VexaWebViewChild, DISABLED_OptionsSessionsAndFailures) {
  runApp([](headless::Backend& hb) {
    logLines log;
    auto content = std::make_shared<holder>();
    auto host = NewWindow({.Content = content});
    // A transparent child gets its colour only in the creation options.
    auto v = host->NewWebView({.BackgroundColor = "light-dark(#ff0000, #0000ff)", .Transparent = true});
    ASSERT_TRUE(v);
    auto hv = hb.LastWindow();
    ASSERT_TRUE(hv->options().BackgroundColor);
    // Red is the light half of the pair, chosen because the theme isn't dark yet.
    EXPECT_EQ(hv->options().BackgroundColor->R, 255);
    EXPECT_FALSE((*v)->w->background_);
    // Cleared so that the loop below sees just the calls made by updateBackgrounds.
    hb.Log().Clear();
    updateBackgrounds();
    for (const auto& call : hb.Log().Calls()) EXPECT_EQ(call.find("SetBackgroundColor"), std::string::npos) << call;
    // An opaque child with two colours is recoloured.
    auto o = host->NewWebView({.BackgroundColor = "light-dark(#ff0000, #0000ff)"});
    ASSERT_TRUE(o);
    auto ho = hb.LastWindow();
    auto answers = hb.GetAnswers();
    answers.dark = true;
    hb.SetAnswers(answers);
    updateBackgrounds();
    ASSERT_TRUE(ho->state().background);
    // With the theme now dark the blue half applies, and the opaque child is repainted in it.
    EXPECT_EQ(ho->state().background->B, 255);
    EXPECT_TRUE((*o)->SetBackgroundColor("#00ff00"));
    EXPECT_EQ(ho->state().background->G, 255);

    // A saved state of the child's page restores it; a failed first load only reaches the log.
    ho->session_state = "S";
    auto saved = (*o)->Page()->SessionState();
    ASSERT_TRUE(saved);
    // The escape %zz isn't valid hexadecimal, so the address can't be loaded. Creation still
    // succeeds and exactly one line is logged.
    auto r = host->NewWebView({.URL = "https://%zz/", .Page = {.SessionState = "vexa-session"}});
    ASSERT_TRUE(r);
    auto lines = log.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("vexa: web view: ")) << lines[0];

    // Content rules switched on reach a new child once.
    auto rules = CompileContentRules("ads", "[]");
    ASSERT_TRUE(rules);
    auto ruled = host->NewWebView({.Page = {.ContentRules = {*rules}}});
    ASSERT_TRUE(ruled);
    EXPECT_EQ(hb.LastWindow()->state().content_rules, std::vector<std::shared_ptr<void>>{rules->Compiled});

    // Sessions: attached per child, detached when it goes; a store that cannot open fails.
    auto eph = std::make_shared<Session>("", true);
    auto s = host->NewWebView({.Page = {.Session = eph}});
    ASSERT_TRUE(s);
    EXPECT_EQ(eph->pages(), 1);
    EXPECT_TRUE(hb.LastWindow()->options().DataStore);
    (*s)->Destroy();
    EXPECT_EQ(eph->pages(), 0);
    // The map is keyed by the inner window's address, so an entry left behind would outlast its
    // window.
    EXPECT_EQ(pageSessions().count((*s)->w.get()), 0u);
    SetStoreOpener([](Session&) -> base::Result<std::shared_ptr<platform::DataStore>> { return base::Err("no store"); });
    auto bad = host->NewWebView({.Page = {.Session = std::make_shared<Session>("named", false)}});
    EXPECT_EQ(bad.error().Message(), "vexa: cannot create a web view: no store");
    // The default opener returns before the next case, which has to get past attach and fail in
    // the backend instead.
    SetStoreOpener(nullptr);
    answers.window_error = base::Error("engine gone");
    hb.SetAnswers(answers);
    auto named = std::make_shared<Session>("", true);
    auto failed = host->NewWebView({.Page = {.Session = named}});
    EXPECT_EQ(failed.error().Message(), "vexa: cannot create a web view: engine gone");
    // Attach succeeded before the backend refused, so zero pages shows that the failure path
    // detached the session.
    EXPECT_EQ(named->pages(), 0);
  });
}
TEST(VexaWebView, OptionsSessionsAndFailures) { expectChild("VexaWebView", "OptionsSessionsAndFailures"); }

}  // namespace
}  // namespace vexa
