// Page windows on a real X server against loopback servers: navigation and download
// policies, page events and bridge messages, page operations, capture and PDF printing,
// authentication and server trust, and a link clicked by the user. Each scenario runs its
// own web engine processes; there are few of them, as they are heavy.

#include <dirent.h>
#include <stdlib.h>

#include <filesystem>

#include <cairo.h>
#include <gtk/gtkunixprint.h>
#include <gtest/gtest.h>

#include "base/json.h"
#include "vexa/internal/linux/dialogs.h"
#include "vexa/internal/linux/web_test.h"
#include "vexa/internal/linux/webview.h"
#include "vexa/internal/linux/xinput_test.h"
#include "vexa/internal/pdf/pdf.h"

namespace vexa::gtkb {
namespace {

using testing::desk;
using testing::evalNow;
using testing::openPage;
using testing::runWebOnDisplay;
using testing::settleWeb;

// A temporary folder of the scenario's own, made TMPDIR before anything reads it. The
// toolkit's printing knows only its file printer here: no print system is asked.
struct scenarioTmp {
  base::testutil::TempDir dir{"vexa-web"};
  scenarioTmp() {
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    ::setenv("GTK_PRINT_BACKENDS", "file", 1);
  }
  // Entries of TMPDIR whose names begin with the prefix.
  int count(const std::string& prefix) const {
    int n = 0;
    if (DIR* d = ::opendir(dir.path().c_str())) {
      while (dirent* e = ::readdir(d)) n += std::string(e->d_name).starts_with(prefix);
      ::closedir(d);
    }
    return n;
  }
};

// What every web scenario starts from: its TMPDIR, the loopback server and the backend.
struct webScene {
  scenarioTmp tmp;
  testing::httpServer srv;
  bool served = srv.start(tmp.dir.path());
  desk d;
};

std::string run(const std::vector<std::string>& argv) {
  base::ProcessSpec spec;
  spec.argv = argv;
  auto r = base::RunProcess(spec);
  return r && r->Success() ? r->stdout_data : std::string();
}

TEST(Desktop, WebPageEventsAndPolicies) { runWebOnDisplay("WebEvents"); }
TEST(DesktopScenario, DISABLED_WebEvents) {
  webScene scene;
  ASSERT_TRUE(scene.served);
  auto& srv = scene.srv;
  auto& d = scene.d;
  auto wPage = openPage(d);
  auto& w = wPage.w;
  auto& h = wPage.h;
  w->Show();

  // A load the application starts, and the redirect it meets: only the first is unasked.
  w->LoadURL(srv.url("/redirect"));
  ASSERT_TRUE(settleWeb(d, [&] { return h->loads == 1; }));
  ASSERT_EQ(h->navs.size(), 2u);
  EXPECT_EQ(h->navs[0].URL, srv.url("/redirect"));
  EXPECT_TRUE(h->navs[0].Unasked);
  EXPECT_TRUE(h->navs[0].IsMainFrame);
  EXPECT_EQ(h->navs[1].URL, srv.url("/page"));
  EXPECT_FALSE(h->navs[1].Unasked);
  EXPECT_FALSE(h->navs[1].Reload);
  EXPECT_EQ(w->URL(), srv.url("/page"));
  ASSERT_TRUE(settleWeb(d, [&] { return !h->titles.empty() && h->titles.back() == "page"; }));
  EXPECT_EQ(h->started, 1);
  EXPECT_EQ(h->committed, 1);
  EXPECT_TRUE(h->failures.empty());

  // Script values come as JSON; a throw as its message. The members of an object come in
  // the order the engine gives, which differs on its CPU path.
  auto r = evalNow(d, *w, "({a: [1, 'x'], b: document.title})");
  base::json::Value got, want;
  EXPECT_TRUE(base::json::Unmarshal(r.JSON, got)) << r.JSON;
  ASSERT_TRUE(base::json::Unmarshal(R"({"a":[1,"x"],"b":"page"})", want));
  EXPECT_TRUE(got == want) << r.JSON;
  EXPECT_FALSE(r.Threw);
  r = evalNow(d, *w, "void 0");
  EXPECT_EQ(r.JSON, "");
  EXPECT_FALSE(r.Err);
  // A script sent without wanting its answer still runs.
  w->Eval("document.title = 'quiet'", nullptr);
  ASSERT_TRUE(settleWeb(d, [&] { return h->titles.back() == "quiet"; }));
  evalNow(d, *w, "document.title = 'page'");
  r = evalNow(d, *w, "throw new Error('boom')");
  EXPECT_TRUE(r.Threw);
  EXPECT_NE(r.Message.find("boom"), std::string::npos) << r.Message;
  std::optional<std::pair<std::string, std::optional<base::Error>>> asyncGot;
  w->CallAsyncFunction("await new Promise(r => setTimeout(r, 10)); return 'late ' + document.title;",
                       [&](std::string s, std::optional<base::Error> e) { asyncGot.emplace(s, e); });
  ASSERT_TRUE(settleWeb(d, [&] { return asyncGot.has_value(); }));
  EXPECT_EQ(asyncGot->first, "late page");
  EXPECT_FALSE(asyncGot->second);
  // Statements in the framework's expression form are a syntax error whose text begins with
  // "SyntaxError": the framework then runs them as a function body.
  asyncGot.reset();
  w->CallAsyncFunction("try{return JSON.stringify({ok:true,v:await(\nreturn 5\n)})}catch(e){return "
                       "JSON.stringify({ok:false,e:String(e&&e.message||e)})}",
                       [&](std::string s, std::optional<base::Error> e) { asyncGot.emplace(s, e); });
  ASSERT_TRUE(settleWeb(d, [&] { return asyncGot.has_value(); }));
  ASSERT_TRUE(asyncGot->second);
  EXPECT_TRUE(asyncGot->second->Message().starts_with("SyntaxError")) << asyncGot->second->Message();

  // Bridge messages: the top frame's texts arrive; a frame's, a non-text and one posted
  // around the top frame's handler do not.
  evalNow(d, *w,
          "var f = document.createElement('iframe');"
          "f.srcdoc = '<script>window.webkit.messageHandlers.vexa.postMessage(\"from-frame\")</scr' + 'ipt>';"
          "document.body.appendChild(f);"
          "var h = window.webkit.messageHandlers.vexa;"
          "h.postMessage(42);"
          "Object.getPrototypeOf(h).postMessage.call(h, 'untokened');"
          "setTimeout(function(){ h.postMessage('top'); }, 300); 1");
  ASSERT_TRUE(settleWeb(d, [&] { return !h->messages.empty(); }));
  d.idle(std::chrono::milliseconds(300));
  EXPECT_EQ(h->messages, (std::vector<std::string>{"top"}));

  // A link with a download attribute downloads without being asked about; the answer's
  // destination replaces a file already there.
  std::string dest = scene.tmp.dir.path() + "/saved.txt";
  ASSERT_TRUE(base::WriteFile(dest, "older and longer content"));
  h->destination = [&](const std::string&, const std::string&) { return dest; };
  int before = static_cast<int>(h->navs.size());
  evalNow(d, *w, "var a = document.createElement('a'); a.href = '/file.txt'; a.download = ''; document.body.appendChild(a); a.click(); 1");
  ASSERT_TRUE(settleWeb(d, [&] { return !h->downloadsFinished.empty(); }));
  EXPECT_EQ(static_cast<int>(h->navs.size()), before);
  ASSERT_EQ(h->downloadsStarted.size(), 1u);
  EXPECT_EQ(h->downloadsStarted[0].first, srv.url("/file.txt"));
  EXPECT_EQ(h->downloadsFinished[0], srv.url("/file.txt") + " " + dest);
  EXPECT_EQ(base::ReadFile(dest).value_or(""), "file body");

  // An attachment in capitals after blanks is saved, not shown; an empty destination cancels
  // it without a report.
  h->destination = nullptr;
  h->loads = 0;
  w->LoadURL(srv.url("/attach"));
  ASSERT_TRUE(settleWeb(d, [&] { return h->downloadsStarted.size() == 2; }));
  d.idle(std::chrono::milliseconds(500));
  EXPECT_EQ(h->downloadsFinished.size(), 1u);
  EXPECT_EQ(w->URL(), srv.url("/page"));
  EXPECT_TRUE(h->failures.empty()) << h->failures[0];
  EXPECT_EQ(h->loads, 0);

  // A download refused for its destination reports why.
  h->destination = [&](const std::string&, const std::string&) { return scene.tmp.dir.path(); };
  evalNow(d, *w, "a.click(); 1");
  ASSERT_TRUE(settleWeb(d, [&] { return h->downloadsFinished.size() == 2; }));
  EXPECT_NE(h->downloadsFinished[1].find("is not a regular file"), std::string::npos) << h->downloadsFinished[1];

  // A load overtaken by another fails silently; a load that fails names its address.
  h->loads = 0;
  w->LoadURL(srv.url("/next"));
  w->LoadURL(srv.url("/page"));
  ASSERT_TRUE(settleWeb(d, [&] { return h->loads == 1 && w->URL() == srv.url("/page") && !w->IsLoading(); }));
  EXPECT_TRUE(h->failures.empty()) << h->failures[0];
  std::string closed = "http://127.0.0.1:" + std::to_string(testing::freePort()) + "/gone";
  h->loads = 0;
  w->LoadURL(closed);
  ASSERT_TRUE(settleWeb(d, [&] { return !h->failures.empty(); }));
  EXPECT_TRUE(h->failures[0].starts_with(closed + " ")) << h->failures[0];
  d.idle(std::chrono::milliseconds(300));
  EXPECT_EQ(h->loads, 0);  // no LoadFinished after a failure

  // A page's new window: a handler answering none opens nothing; one answering a window
  // made with the request's view gets the page.
  w->LoadURL(srv.url("/page"));
  ASSERT_TRUE(settleWeb(d, [&] { return w->URL() == srv.url("/page") && !w->IsLoading(); }));
  evalNow(d, *w, "window.open('/next'); 1");
  ASSERT_TRUE(settleWeb(d, [&] { return h->newWindows.size() == 1; }));
  const auto& req = h->newWindows[0];
  EXPECT_EQ(req.URL, srv.url("/next"));
  EXPECT_EQ(req.X + req.Y + req.Width + req.Height, 0);
  EXPECT_NE(req.Native, 0u);
  d.idle(std::chrono::milliseconds(300));
  EXPECT_EQ(d.b->windowList().size(), 1u);

  testing::webWindow child;
  h->opener = [&](const platform::NewWindowRequest& r) -> platform::Window* {
    platform::WindowOptions o;
    o.Native = r.Native;
    o.Width = 300;
    o.Height = 200;
    child = openPage(d, o);
    return child.w.get();
  };
  evalNow(d, *w, "window.open('/next'); 1");
  ASSERT_TRUE(settleWeb(d, [&] { return child.w && child.w->URL() == srv.url("/next") && child.h->loads > 0; }));
  // A window a page opened may close itself; the framework is told, and closes it.
  evalNow(d, *child.w, "window.close(); 1");
  ASSERT_TRUE(settleWeb(d, [&] { return child.h->closedByPage == 1; }));
  child.w->Close();

  // Media requests: the kinds and the page's origin; refused, the page hears so. A window
  // that closes while it is asked denies the request whatever the answer. The engine's mock
  // camera stands in for a device; the engine asks only for a page on screen.
  auto mPage = openPage(d);
  auto& m = mPage.w;
  auto& mh = mPage.h;
  g_object_set(WK(webkit_web_view_get_settings)(m->page()->view()), "enable-media-stream", TRUE,
               "enable-mock-capture-devices", TRUE, nullptr);
  m->Show();
  m->LoadURL(srv.url("/page"));
  ASSERT_TRUE(settleWeb(d, [&] { return mh->loads == 1; }));
  const char* ask = "navigator.mediaDevices.getUserMedia({video: true}).then(() => document.title = 'granted',"
                    " () => document.title = 'denied'); 1";
  evalNow(d, *m, ask);
  ASSERT_TRUE(settleWeb(d, [&] { return !mh->titles.empty() && mh->titles.back() == "denied"; }));
  ASSERT_EQ(mh->permissions.size(), 1u);
  EXPECT_EQ(mh->permissions[0], "camera " + srv.url(""));
  // Granted: the camera captures; the application mutes it, and a device that does not
  // capture is left alone.
  mh->grant = [] { return true; };
  evalNow(d, *m, ask);
  ASSERT_TRUE(settleWeb(d, [&] { return mh->titles.back() == "granted" && m->GetCaptureState(0) == 1; }));
  ASSERT_TRUE(settleWeb(d, [&] { return !mh->captures.empty() && mh->captures.back() == "0=1"; }));
  m->SetCaptureState(0, 2);
  ASSERT_TRUE(settleWeb(d, [&] { return m->GetCaptureState(0) == 2 && mh->captures.back() == "0=2"; }));
  m->SetCaptureState(1, 2);
  EXPECT_EQ(m->GetCaptureState(1), 0);
  evalNow(d, *m, "document.title = 'stopping'; 1");
  mh->grant = [&] {
    m->Close();
    return true;
  };
  evalNow(d, *m, ask);
  ASSERT_TRUE(settleWeb(d, [&] { return mh->has("Closed"); }));
  EXPECT_EQ(mh->permissions.size(), 3u);
  EXPECT_EQ(m->GetCaptureState(0), 0);
}

TEST(Desktop, WebPageOperations) { runWebOnDisplay("WebOperations"); }
TEST(DesktopScenario, DISABLED_WebOperations) {
  webScene scene;
  ASSERT_TRUE(scene.served);
  auto& srv = scene.srv;
  auto& d = scene.d;

  // The user agent the server sees: the options' text and suffix, then the page's own.
  platform::WindowOptions o;
  o.UserAgent = "Agent/1";
  o.UserAgentSuffix = "Nuvi/2";
  auto wPage = openPage(d, o);
  auto& w = wPage.w;
  auto& h = wPage.h;
  w->Show();
  auto seen = [&](size_t n) { return settleWeb(d, [&] { return srv.logged("UA ").size() == n && !w->IsLoading(); }); };
  w->LoadURL(srv.url("/ua"));
  ASSERT_TRUE(seen(1));
  w->SetUserAgent("Other/3");
  EXPECT_EQ(w->UserAgent(), "Other/3 Nuvi/2");
  w->Reload(false);
  ASSERT_TRUE(seen(2));
  w->SetUserAgent("");
  w->Reload(true);
  ASSERT_TRUE(seen(3));
  auto agents = srv.logged("UA ");
  EXPECT_EQ(agents[0], "Agent/1 Nuvi/2");
  EXPECT_EQ(agents[1], "Other/3 Nuvi/2");
  EXPECT_EQ(agents[2].find("Nuvi/2"), std::string::npos) << agents[2];
  EXPECT_NE(agents[2].find("AppleWebKit"), std::string::npos) << agents[2];
  // A reload is asked about as one, unasked.
  ASSERT_GE(h->navs.size(), 3u);
  EXPECT_TRUE(h->navs.back().Reload);
  EXPECT_TRUE(h->navs.back().Unasked);

  // History, its saved state, and a restore into another window; junk restores nothing.
  w->LoadURL(srv.url("/page"));
  ASSERT_TRUE(settleWeb(d, [&] { return w->URL() == srv.url("/page") && !w->IsLoading(); }));
  w->LoadURL(srv.url("/next"));
  ASSERT_TRUE(settleWeb(d, [&] { return w->URL() == srv.url("/next") && !w->IsLoading(); }));
  EXPECT_TRUE(w->CanGoBack());
  w->GoBack();
  ASSERT_TRUE(settleWeb(d, [&] { return w->URL() == srv.url("/page") && !w->IsLoading(); }));
  EXPECT_TRUE(w->CanGoForward());
  auto state = w->SessionState();
  ASSERT_TRUE(state.has_value());
  ASSERT_FALSE(state->empty());
  auto rPage = openPage(d);
  auto& r = rPage.w;
  EXPECT_FALSE(r->RestoreSessionState("junk that is no session state"));
  EXPECT_TRUE(r->RestoreSessionState(*state));
  ASSERT_TRUE(settleWeb(d, [&] { return r->URL() == srv.url("/page") && !r->IsLoading(); }));
  EXPECT_TRUE(r->CanGoForward());
  EXPECT_TRUE(r->CanGoBack());
  r->Close();

  // The page's image: its red background.
  w->LoadURL(srv.url("/text?t=red"));
  ASSERT_TRUE(settleWeb(d, [&] { return !w->IsLoading() && w->URL() == srv.url("/text?t=red"); }));
  std::optional<std::pair<std::string, std::optional<base::Error>>> shot;
  w->CapturePage([&](std::string png, std::optional<base::Error> e) { shot.emplace(std::move(png), e); });
  ASSERT_TRUE(settleWeb(d, [&] { return shot.has_value(); }));
  ASSERT_FALSE(shot->second) << shot->second->Message();
  struct reader {
    const std::string* s;
    size_t at = 0;
  } rd{&shot->first};
  cairo_surface_t* img = cairo_image_surface_create_from_png_stream(
      +[](void* p, unsigned char* out, unsigned int n) -> cairo_status_t {
        auto* r = static_cast<reader*>(p);
        if (r->at + n > r->s->size()) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->s->data() + r->at, n);
        r->at += n;
        return CAIRO_STATUS_SUCCESS;
      },
      &rd);
  ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS);
  EXPECT_GE(cairo_image_surface_get_width(img), 400);
  cairo_surface_flush(img);
  const unsigned char* px = cairo_image_surface_get_data(img) + 300 * cairo_image_surface_get_stride(img) + 4 * 400;
  EXPECT_EQ(px[2], 255);  // red of BGRA
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[0], 0);
  cairo_surface_destroy(img);

  // Two PDF jobs at once, each with its own page; Letter in landscape is 792 x 612 points.
  auto p2Page = openPage(d);
  auto& p2 = p2Page.w;
  auto& p2h = p2Page.h;
  p2->LoadURL(srv.url("/text?t=bravo"));
  w->LoadURL(srv.url("/text?t=alpha"));
  ASSERT_TRUE(settleWeb(d, [&] { return !w->IsLoading() && !p2->IsLoading() && p2h->loads == 1; }));
  platform::PDFOptions letter;
  letter.Landscape = true;
  letter.PageWidth = 8.5;
  letter.PageHeight = 11;
  letter.MarginTop = letter.MarginLeft = 0.5;
  // The view's own setting for backgrounds comes back after the job.
  WebKitSettings* ws = WK(webkit_web_view_get_settings)(w->page()->view());
  WK(webkit_settings_set_print_backgrounds)(ws, TRUE);
  std::vector<std::pair<std::string, std::optional<base::Error>>> pdfs(2);
  int done = 0;
  w->PrintToPDF(letter, [&](std::string b, std::optional<base::Error> e) {
    pdfs[0] = {std::move(b), e};
    done++;
  });
  p2->PrintToPDF(letter, [&](std::string b, std::optional<base::Error> e) {
    pdfs[1] = {std::move(b), e};
    done++;
  });
  ASSERT_TRUE(settleWeb(d, [&] { return done == 2; }));
  const char* words[] = {"alpha", "bravo"};  // words without ligatures
  for (int i = 0; i < 2; i++) {
    ASSERT_FALSE(pdfs[i].second) << pdfs[i].second->Message();
    std::string f = scene.tmp.dir.path() + "/out" + std::to_string(i) + ".pdf";
    ASSERT_TRUE(base::WriteFile(f, pdfs[i].first));
    std::string text = run({"pdftotext", f, "-"});
    EXPECT_NE(text.find(words[i]), std::string::npos) << i << ": " << text;
    std::string info = run({"pdfinfo", f});
    EXPECT_NE(info.find("792 x 612 pts"), std::string::npos) << info;
  }
  EXPECT_EQ(scene.tmp.count("vexa-pdf-"), 0);
  EXPECT_TRUE(WK(webkit_settings_get_print_backgrounds)(ws));

  // A window closed while its job runs: one answer, the destroyed error, and no file left.
  int answers = 0;
  std::string why;
  p2->PrintToPDF(letter, [&](std::string, std::optional<base::Error> e) {
    answers++;
    why = e ? e->Message() : "";
  });
  p2->Close();
  ASSERT_TRUE(settleWeb(d, [&] { return answers == 1 && scene.tmp.count("vexa-pdf-") == 0; })) << answers;
  d.idle(std::chrono::seconds(1));
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(why, "vexa: window has been destroyed");
  EXPECT_EQ(scene.tmp.count("vexa-pdf-"), 0);

  // A CJK page whose font draws these ideographs with its radicals' glyphs: the printed text
  // maps name the radicals, and the repair with the font's own lookup brings the ideographs back.
  const std::string cjk = "\u4E00\u4EBA\u5C71\u6C34\u5FC3", radicals = "\u2F00\u2F08\u2F2D\u2F54\u2F3C";
  const std::string cjkPage = srv.url(
      "/text?t=%3Cspan%20style=%22font-family:%27Noto%20Sans%20CJK%20SC%27%22%3E"
      "%E4%B8%80%E4%BA%BA%E5%B1%B1%E6%B0%B4%E5%BF%83%3C/span%3E");
  w->LoadURL(cjkPage);
  ASSERT_TRUE(settleWeb(d, [&] { return !w->IsLoading() && w->URL() == cjkPage; }));
  std::optional<std::pair<std::string, std::optional<base::Error>>> printed;
  w->PrintToPDF(letter, [&](std::string b, std::optional<base::Error> e) { printed.emplace(std::move(b), e); });
  ASSERT_TRUE(settleWeb(d, [&] { return printed.has_value(); }));
  ASSERT_FALSE(printed->second) << printed->second->Message();
  const std::string& raw = printed->first;
  std::vector<std::string> lookedUp;
  // The repair with the lookup this backend offers the framework.
  auto repaired = pdf::fixTextMaps(raw, [&](const std::string& font, const std::vector<char32_t>& rs) {
    lookedUp.push_back(font);
    return d.b->RadicalIdeographs(font, rs);
  });
  ASSERT_TRUE(repaired) << repaired.error().Message();
  const std::string fixed = *repaired;
  EXPECT_EQ(lookedUp, std::vector<std::string>{"NotoSansCJKsc-Regular"});
  ASSERT_GT(fixed.size(), raw.size());
  EXPECT_EQ(fixed.compare(0, raw.size(), raw), 0) << "the repair only appends";
  const std::string rawFile = scene.tmp.dir.path() + "/cjk-raw.pdf", fixedFile = scene.tmp.dir.path() + "/cjk.pdf";
  ASSERT_TRUE(base::WriteFile(rawFile, raw));
  ASSERT_TRUE(base::WriteFile(fixedFile, fixed));
  const std::string before = run({"pdftotext", rawFile, "-"}), after = run({"pdftotext", fixedFile, "-"});
  EXPECT_NE(before.find(radicals), std::string::npos) << "printed without the repair: " << before;
  EXPECT_EQ(before.find(cjk), std::string::npos) << before;
  EXPECT_NE(after.find(cjk), std::string::npos) << "repaired: " << after;
  EXPECT_EQ(after.find(radicals), std::string::npos) << after;
  base::ProcessSpec check;
  check.argv = {"qpdf", "--check", fixedFile};
  auto checked = base::RunProcess(check);
  ASSERT_TRUE(checked);
  EXPECT_TRUE(checked->Success()) << checked->stdout_data;

  // A closed page takes no scripts and answers as gone.
  p2->SetUserScripts({{"document.title = 'x'", false, false}});
  auto gone = evalNow(d, *p2, "1");
  ASSERT_TRUE(gone.Err.has_value());
  EXPECT_EQ(gone.Err->Message(), "vexa: window has been destroyed");

  // User scripts of a live page run in its next document.
  w->SetUserScripts({{"document.documentElement.dataset.mark = 'set'", true, false}});
  w->LoadURL(srv.url("/page"));
  ASSERT_TRUE(settleWeb(d, [&] { return !w->IsLoading() && w->URL() == srv.url("/page"); }));
  EXPECT_EQ(evalNow(d, *w, "document.documentElement.dataset.mark").JSON, "\"set\"");

  // No inspector for a page made without developer tools.
  w->OpenDevTools();
  EXPECT_FALSE(w->IsDevToolsOpened());
  w->SetZoom(1.5);
  EXPECT_EQ(w->Zoom(), 1.5);
  // The page's process ends: the framework hears it once.
  WK(webkit_web_view_terminate_web_process)(w->page()->view());
  ASSERT_TRUE(settleWeb(d, [&] { return h->gone.size() == 1; }));
  EXPECT_EQ(h->gone[0], "terminated");
}

TEST(Desktop, WebAuthenticationAndTrust) { runWebOnDisplay("WebTrust"); }
TEST(DesktopScenario, DISABLED_WebTrust) {
  webScene scene;
  ASSERT_TRUE(scene.served);
  auto& srv = scene.srv;
  auto& d = scene.d;
  auto wPage = openPage(d);
  auto& w = wPage.w;
  auto& h = wPage.h;
  w->Show();

  // Empty credentials go on without: the server's 401 page, and no dialog of the engine.
  h->auth = platform::AuthResponse{false, "", ""};
  w->LoadURL(srv.url("/auth"));
  ASSERT_TRUE(settleWeb(d, [&] { return h->loads == 1; }));
  ASSERT_EQ(h->auths.size(), 1u);
  EXPECT_EQ(h->auths[0].Scheme, "basic");
  EXPECT_EQ(h->auths[0].Realm, "vexa");
  EXPECT_EQ(h->auths[0].Host, "127.0.0.1");
  EXPECT_FALSE(h->auths[0].IsProxy);
  EXPECT_EQ(evalNow(d, *w, "document.title").JSON, "\"denied\"");
  std::string windows = run({"xdotool", "search", "--onlyvisible", "--name", "."});
  int shown = static_cast<int>(std::count(windows.begin(), windows.end(), '\n'));
  EXPECT_LE(shown, 1) << windows;

  // Credentials load the page.
  h->auth = platform::AuthResponse{false, "u", "p"};
  w->LoadURL(srv.url("/auth?again"));
  ASSERT_TRUE(settleWeb(d, [&] { return h->loads == 2; }));
  EXPECT_EQ(evalNow(d, *w, "document.title").JSON, "\"secret\"");

  // An untrusted certificate: declined fails the load; allowed loads it, for that host. A
  // server that asks for a client certificate never reaches the handler.
  testing::tlsServer tls;
  ASSERT_TRUE(tls.start(scene.tmp.dir.path(), true));
  h->handlesCerts = true;
  h->proceed = false;
  h->failures.clear();
  h->loads = 0;
  size_t authsBefore = h->auths.size();
  w->LoadURL(tls.url());
  ASSERT_TRUE(settleWeb(d, [&] { return !h->failures.empty(); }));
  ASSERT_EQ(h->certs.size(), 1u);
  EXPECT_EQ(h->certs[0].URL, "https://127.0.0.1:" + std::to_string(tls.port()));
  EXPECT_EQ(h->certs[0].Host, "127.0.0.1");
  EXPECT_FALSE(h->certs[0].Error.empty());
  EXPECT_EQ(h->certs[0].Certificate, tls.der());
  EXPECT_TRUE(h->failures[0].starts_with(tls.url())) << h->failures[0];
  h->proceed = true;
  w->LoadURL(tls.url());
  ASSERT_TRUE(settleWeb(d, [&] { return h->loads == 1; }));
  EXPECT_EQ(h->certs.size(), 2u);
  EXPECT_EQ(w->URL(), tls.url());
  EXPECT_EQ(h->auths.size(), authsBefore);
  // Allowed once, it stays allowed.
  w->Reload(false);
  ASSERT_TRUE(settleWeb(d, [&] { return h->loads == 2; }));
  EXPECT_EQ(h->certs.size(), 2u);
}

TEST(Desktop, WebLinkClickedAndPageDialogs) { runWebOnDisplay("WebClick"); }
TEST(DesktopScenario, DISABLED_WebClick) {
  webScene scene;
  ASSERT_TRUE(scene.served);
  auto& srv = scene.srv;
  auto& d = scene.d;
  platform::WindowOptions o;
  o.X = 50;
  o.Y = 50;
  auto wPage = openPage(d, o);
  auto& w = wPage.w;
  auto& h = wPage.h;
  w->Show();
  w->LoadURL(srv.url("/page"));
  ASSERT_TRUE(settleWeb(d, [&] { return h->loads == 1 && w->onScreen(); }));
  platform::Rect c = w->ContentBounds();
  ASSERT_TRUE(desk::xdotool({"mousemove", std::to_string(c.X + 100), std::to_string(c.Y + 100)}));
  ASSERT_TRUE(desk::xdotool({"click", "1"}));
  ASSERT_TRUE(settleWeb(d, [&] { return h->asked(srv.url("/next")) == 1; }));
  EXPECT_TRUE(h->navs.back().UserInitiated);
  EXPECT_FALSE(h->navs.back().Unasked);
  ASSERT_TRUE(settleWeb(d, [&] { return w->URL() == srv.url("/next") && !w->IsLoading(); }));

  // Nothing is ever in picture in picture: the engine has none.
  std::optional<bool> pip;
  w->PictureInPictureActive([&](bool on) { pip = on; });
  ASSERT_TRUE(settleWeb(d, [&] { return pip.has_value(); }));
  EXPECT_FALSE(*pip);

  // The page's own dialogs: shown as dialogs of the window with the page's text as it is,
  // their answers back to the page (a cancelled prompt gives null, not an empty text).
  auto dialog = [] { return testing::shownPageDialog(); };
  auto entryOf = [](GtkWidget* dlg) -> GtkEntry* {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dlg))));
    GtkEntry* e = nullptr;
    for (GList* l = kids; l != nullptr; l = l->next) {
      if (GTK_IS_ENTRY(l->data)) e = GTK_ENTRY(l->data);
    }
    g_list_free(kids);
    return e;
  };
  struct ask {
    const char* script;
    const char* shown;
    int response;  // 0 OK, 1 Cancel
    const char* typed;
    const char* answer;
  } asks[] = {
      {"alert('<b>note</b>')", "<b>note</b>", 0, nullptr, "undefined"},
      {"confirm('sure?')", "sure?", 0, nullptr, "true"},
      {"confirm('sure?')", "sure?", 1, nullptr, "false"},
      {"prompt('name?', 'x')", "name?", 0, "typed", "typed"},
      {"prompt('name?', 'x')", "name?", 1, "typed", "null"},
  };
  for (const auto& a : asks) {
    evalNow(d, *w, std::string("setTimeout(function(){ document.title = String(") + a.script + "); }, 0); 1");
    GtkWidget* dlg = nullptr;
    ASSERT_TRUE(settleWeb(d, [&] { return (dlg = dialog()) != nullptr; })) << a.script;
    EXPECT_EQ(testing::messageOf(dlg), a.shown);
    if (a.typed != nullptr) {
      GtkEntry* e = entryOf(dlg);
      ASSERT_NE(e, nullptr);
      EXPECT_STREQ(gtk_entry_get_text(e), "x");
      gtk_entry_set_text(e, a.typed);
    }
    gtk_dialog_response(GTK_DIALOG(dlg), a.response);
    EXPECT_TRUE(settleWeb(d, [&] { return !h->titles.empty() && h->titles.back() == a.answer; }))
        << a.script << ": " << (h->titles.empty() ? "" : h->titles.back());
    ASSERT_TRUE(settleWeb(d, [&] { return dialog() == nullptr; }));
  }

  // Keys answer a prompt as they answer any message box: Command-period and Escape cancel,
  // Return takes the field's text; while an input method composes in the field, Escape is
  // the input method's (here it ends the composing, and Return then answers).
  struct keyed {
    std::vector<std::string> keys;
    const char* answer;
  } keyedAsks[] = {
      {{"key super+period"}, "null"},
      {{"key Escape"}, "null"},
      {{"key End", "type !", "key Return"}, "x!"},
      {{"key ctrl+shift+u", "key Escape", "key Return"}, "x"},
  };
  int asked = 0;
  for (const auto& k : keyedAsks) {
    // Numbered, so that the same answer twice is still a new title.
    const std::string n = std::to_string(++asked) + " ";
    evalNow(d, *w, "setTimeout(function(){ document.title = '" + n + "' + String(prompt('name?', 'x')); }, 0); 1");
    GtkWidget* dlg = nullptr;
    ASSERT_TRUE(settleWeb(d, [&] { return (dlg = dialog()) != nullptr && gtk_widget_get_mapped(dlg); }));
    testing::xFocus(dlg);
    ASSERT_TRUE(settleWeb(d, [&] { return gtk_window_is_active(GTK_WINDOW(dlg)); }));
    for (const auto& key : k.keys) {
      auto sp = key.find(' ');
      ASSERT_TRUE(desk::xdotool({key.substr(0, sp), key.substr(sp + 1)})) << key;
      d.idle(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(settleWeb(d, [&] { return !h->titles.empty() && h->titles.back().starts_with(n); }))
        << ::testing::PrintToString(k.keys);
    EXPECT_EQ(h->titles.empty() ? "" : h->titles.back(), n + k.answer) << ::testing::PrintToString(k.keys);
    ASSERT_TRUE(settleWeb(d, [&] { return dialog() == nullptr; }));
  }

  // A file input asks with the window's open dialog: the files chosen reach the page, one
  // when the input takes one; cancelled, none.
  std::string picked = scene.tmp.dir.path() + "/picked.txt";
  ASSERT_TRUE(base::WriteFile(picked, "chosen"));
  auto* choosers = dynamic_cast<dialogs*>(&d.b->Dialogs());
  ASSERT_NE(choosers, nullptr);
  evalNow(d, *w,
          "var input = document.createElement('input'); input.type = 'file';"
          "input.onchange = function(){ document.title = 'files ' + input.files.length + ' ' + input.files[0].name; };"
          "document.body.appendChild(input); input.click(); 1");
  ASSERT_TRUE(settleWeb(d, [&] { return !choosers->open().empty(); }));
  auto* fc = GTK_FILE_CHOOSER(choosers->open().back());
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(fc));
  ASSERT_TRUE(settleWeb(d, [&] {
    gtk_file_chooser_select_filename(fc, picked.c_str());
    GSList* got = gtk_file_chooser_get_filenames(fc);
    bool ok = got != nullptr;
    g_slist_free_full(got, g_free);
    return ok;
  }));
  gtk_dialog_response(GTK_DIALOG(fc), GTK_RESPONSE_ACCEPT);
  EXPECT_TRUE(settleWeb(d, [&] { return h->titles.back() == "files 1 picked.txt"; })) << h->titles.back();
  ASSERT_TRUE(settleWeb(d, [&] { return choosers->open().empty(); }));

  // Print asks with the system's print dialog, without waiting for it; cancelled, nothing.
  auto printDialog = []() -> GtkWidget* {
    GtkWidget* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l != nullptr; l = l->next) {
      if (GTK_IS_PRINT_UNIX_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
    }
    g_list_free(all);
    return found;
  };
  w->Print();
  GtkWidget* pd = printDialog();
  ASSERT_NE(pd, nullptr);
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(pd)), w->gtk());
  gtk_dialog_response(GTK_DIALOG(pd), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(settleWeb(d, [&] { return printDialog() == nullptr; }));
}

// A page loaded from a file reads the folder it was given, subfolders included, and nothing
// outside it: not the folder above, not a sibling whose name begins the same.
TEST(Desktop, WebFileReadsItsFolderOnly) { runWebOnDisplay("WebFileFolder"); }
TEST(DesktopScenario, DISABLED_WebFileFolder) {
  scenarioTmp tmp;
  const std::string root = tmp.dir.path();
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  for (const char* dir : {"/site/sub", "/site-more", "/outside"}) std::filesystem::create_directories(root + dir);
  ASSERT_TRUE(base::WriteFile(root + "/site/own.js", "window.own = 'own';"));
  ASSERT_TRUE(base::WriteFile(root + "/site/sub/deeper.js", "window.deeper = 'deeper';"));
  ASSERT_TRUE(base::WriteFile(root + "/site-more/near.js", "window.near = 'near';"));
  ASSERT_TRUE(base::WriteFile(root + "/outside/secret.js", "window.secret = 'secret';"));
  ASSERT_TRUE(base::WriteFile(root + "/site/index.html",
                              "<html><head><script src=\"own.js\"></script><script src=\"sub/deeper.js\"></script>"
                              "<script src=\"../site-more/near.js\"></script><script src=\"../outside/secret.js\"></script>"
                              "<script src=\"file://" + root + "/outside/secret.js\"></script></head>"
                              "<body onload=\"document.title = [window.own, window.deeper, window.near, window.secret]"
                              ".map(String).join(' ')\">page</body></html>"));
  desk d;
  auto page = openPage(d);
  page.w->Show();
  page.w->LoadFile(root + "/site/index.html", root + "/site");
  ASSERT_TRUE(settleWeb(d, [&] { return !page.h->titles.empty(); })) << ::testing::PrintToString(page.h->failures);
  EXPECT_EQ(page.h->titles.back(), "own deeper undefined undefined");
  EXPECT_EQ(page.w->URL(), "file://" + root + "/site/index.html");

  // Its script reads the files beside it too, with the same bounds.
  for (const char* f : {"/site/own.txt", "/site/sub/deeper.txt", "/site-more/near.txt", "/outside/secret.txt"}) {
    ASSERT_TRUE(base::WriteFile(root + f, std::filesystem::path(f).stem().string()));
  }
  evalNow(d, *page.w,
          "(function () {"
          "  var names = ['own.txt', 'sub/deeper.txt', '../site-more/near.txt', '../outside/secret.txt'];"
          "  var got = [], left = names.length;"
          "  names.forEach(function (n, i) {"
          "    var x = new XMLHttpRequest();"
          "    var done = function (v) { got[i] = v; if (--left === 0) document.title = 'read ' + got.join(' '); };"
          "    x.onload = function () { done(x.responseText); };"
          "    x.onerror = function () { done('refused'); };"
          "    x.open('GET', n);"
          "    x.send();"
          "  });"
          "  return 1;"
          "})()");
  ASSERT_TRUE(settleWeb(d, [&] { return page.h->titles.back().starts_with("read "); })) << page.h->titles.back();
  EXPECT_EQ(page.h->titles.back(), "read own deeper refused refused");
}

}  // namespace
}  // namespace vexa::gtkb
