// The page bridge of framework windows on WebKitGTK under a real X server: a front end served
// from the "vexa" scheme with the bridge library, calls into a bound service, channels,
// framework events held until the document is ready, and child web views of a native window
// with pages from a loopback server, stacked and clipped by the content's placements.

#include <gtest/gtest.h>

#include <atomic>

#include "base/file.h"
#include "base/http/testserver/testserver.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "base/xdg.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/bridge.h"
#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/web_test.h"
#include "vexa/internal/linux/webdata.h"
#include "vexa/internal/linux/webview.h"
#include "vexa/internal/linux/xinput_test.h"
#include "vexa/printpdf.h"
#include "vexa/scheme.h"
#include "vexa/services.h"
#include "vexa/webdata.h"
#include "vexa/webview.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa::gtkb {
namespace {

bool pump(const std::function<bool()>& ok) {
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60); !ok();) {
    if (std::chrono::steady_clock::now() > until) return false;
    backend().Step();
  }
  return true;
}

// Runs the loop for a moment: input paced as a hand moves.
void idle(std::chrono::milliseconds d) {
  for (auto until = std::chrono::steady_clock::now() + d; std::chrono::steady_clock::now() < until;) backend().Step();
}

template <class T>
T evalAs(Page* p, const std::string& code) {
  auto r = EvalAs<T>(p, code);
  EXPECT_TRUE(r) << code << ": " << (r ? "" : r.error().Message());
  return r.value_or(T{});
}

// The service the pages call.
Service probe() {
  Service s("Probe");
  s.Method("Add", [](int64_t a, int64_t b) { return a + b; })
      .Method("Caller", [](CallContext c) { return c.Caller != nullptr ? c.Caller->ID() : int64_t(0); })
      .Method("Count",
              [](std::shared_ptr<Channel<int64_t>> ch, int64_t n) -> base::Result<std::string> {
                for (int64_t i = 1; i <= n; i++) {
                  if (auto st = ch->Send(i); !st) return base::Err(st.error());
                }
                return "sent " + std::to_string(n);
              })
      .Method("Blobs", [](std::shared_ptr<Channel<std::string>> ch, int64_t n) -> base::Status {
        for (int64_t i = 0; i < n; i++) {
          if (auto st = ch->Send(std::string(65536, 'a' + char(i % 26))); !st) return st;
        }
        return base::Ok();
      });
  return s;
}

constexpr const char* kIndex =
    "<!doctype html><html><head><title>front</title><script src=\"app.js\"></script></head><body>front</body></html>";
constexpr const char* kApp =
    "window.got = [];"
    "vexa.on('probe:note', function (p) { got.push(p); });";

// A front end from the app scheme in a page window.
void frontEnd() {
  SetFrontend(std::make_shared<base::embed::FS>(base::embed::FS{{"index.html", kIndex}, {"app.js", kApp}}));
  auto w = NewWindow({.URL = "vexa://localhost/", .Width = 480, .Height = 360, .UseContentSize = true});
  int ready = 0;
  w->Page()->OnDOMReady([&] { ready++; });
  // Events sent before the document is ready wait for it, in order.
  w->enqueue(eventMessage("probe:note", "1"), true);
  w->enqueue(eventMessage("probe:note", "2"), true);
  ASSERT_TRUE(pump([&] { return ready == 1; }));
  EXPECT_EQ(evalAs<std::string>(w->Page(), "document.title"), "front") << "served by the app scheme";
  EXPECT_EQ(evalAs<std::string>(w->Page(), "JSON.stringify(got)"), "[1,2]");
  w->enqueue(eventMessage("probe:note", "3"), true);
  EXPECT_TRUE(pump([&] { return evalAs<std::string>(w->Page(), "JSON.stringify(got)") == "[1,2,3]"; }));

  // Calls: a value, the calling window, a method that is not bound.
  EXPECT_EQ(evalAs<int64_t>(w->Page(), "vexa.call('Probe.Add', 2, 3)"), 5);
  EXPECT_EQ(evalAs<int64_t>(w->Page(), "vexa.call('Probe.Caller')"), w->ID());
  EXPECT_EQ(evalAs<std::string>(w->Page(), "vexa.call('Probe.Nope').catch(function (e) { return e.message; })"),
            "method Probe.Nope is not bound");
  EXPECT_EQ(evalAs<std::string>(w->Page(), "vexa.call('Probe.Add', 1, 'x').catch(function (e) { return e.message; })")
                .substr(0, 20),
            "invalid argument 2: ");
  // What page scripts post to the handler themselves is answered with nothing: the replies
  // go to the bridge's own messages.
  std::string own = evalAs<std::string>(w->Page(),
                                        "(async function () { window.sum = vexa.call('Probe.Add', 20, 1);"
                                        "  return String(await window.webkit.messageHandlers.vexa.postMessage('own')); })()");
  EXPECT_EQ(own, "null");
  if (own == "null") {
    EXPECT_EQ(evalAs<int64_t>(w->Page(), "window.sum"), 21);
  }
  // The window service, from the page.
  EXPECT_FALSE(evalAs<bool>(w->Page(), "vexa.window.isMaximized()"));
  evalAs<int64_t>(w->Page(), "vexa.window.setTitle('from the page')");
  EXPECT_EQ(w->Title(), "from the page");

  // Channels: three values, the end, then the reply; 2 MiB in 64 KiB values goes through
  // the acknowledgements of a real page.
  EXPECT_EQ(evalAs<std::string>(w->Page(),
                                "(async function () { var ch = vexa.channel(), got = [];"
                                "  var r = vexa.call('Probe.Count', ch, 3);"
                                "  for await (var v of ch) got.push(v);"
                                "  return JSON.stringify({got: got, r: await r}); })()"),
            R"({"got":[1,2,3],"r":"sent 3"})");
  EXPECT_EQ(evalAs<int64_t>(w->Page(),
                            "(async function () { var ch = vexa.channel(), n = 0;"
                            "  var r = vexa.call('Probe.Blobs', ch, 32);"
                            "  for await (var v of ch) n += v.length;"
                            "  await r; return n; })()"),
            32 * 65536);

  // The scheme's files through the page's own requests: a route, a range, a missing file.
  EXPECT_EQ(evalAs<std::string>(
                w->Page(),
                "Promise.all([fetch('/deep/route').then(r => r.status + ' ' + r.headers.get('content-type')),"
                " fetch('/app.js', {headers: {Range: 'bytes=0-5'}}).then(r => r.text().then(t => r.status + ' ' + t)),"
                " fetch('/missing.js').then(r => r.status)]).then(a => a.join('|'))"),
            "200 text/html; charset=utf-8|206 window|404");
  w->Close();
}

// Two child web views of a native window with pages from a loopback server.
void childViews() {
  base::http::testing::Server srv(false);
  auto pageOf = [](const char* colour) {
    return std::string("<html><head><title>child</title></head><body style='margin:0;background:") + colour +
           "'></body></html>";
  };
  srv.routes().Get(
      "/a", [&](const httplib::Request&, httplib::Response& r) { r.set_content(pageOf("#0000ff"), "text/html"); });
  srv.routes().Get(
      "/b", [&](const httplib::Request&, httplib::Response& r) { r.set_content(pageOf("#ff00ff"), "text/html"); });
  std::atomic<int> blocked{0}, seen{0};
  srv.routes().Get("/blocked.png", [&](const httplib::Request&, httplib::Response& r) {
    blocked++;
    r.status = 404;
  });
  srv.routes().Get("/seen.png", [&](const httplib::Request&, httplib::Response& r) {
    seen++;
    r.status = 404;
  });
  srv.start();
  struct holes : ::vexa::surface::Content {
    std::shared_ptr<::vexa::surface::Conn> conn;
    std::vector<platform::WebViewPlacement> placed;
    void AttachContent(std::shared_ptr<::vexa::surface::Conn> c) override {
      conn = c;
      c->Event = [this](platform::SurfaceEvent& ev) {
        if (ev.Kind == 0) draw();
        return false;
      };
    }
    // A plain colour with a hole where each view shows, the views placed frame by frame.
    void draw() {
      auto sz = conn->Surface->Size();
      int w = static_cast<int>(sz.Width * sz.Scale), h = static_cast<int>(sz.Height * sz.Scale);
      if (w <= 0 || h <= 0) return;
      scene::Scene s;
      s.Reset(w, h, {40, 80, 120, 255});
      for (const auto& p : placed) {
        s.Ops.push_back(
            {.Kind = scene::OpHole, .Rect = {float(p.Clip.X), float(p.Clip.Y), float(p.Clip.W), float(p.Clip.H)}});
      }
      auto img = raster::NewImage(w, h);
      raster::Render(*img, s);
      conn->Surface->PresentPixels(img->Pix.data(), img->Stride, img->W, img->H);
      conn->PlaceWebViews(placed);
    }
  };
  auto content = std::make_shared<holes>();
  auto host = NewWindow({.Width = 400, .Height = 300, .UseContentSize = true, .X = 40, .Y = 40, .Content = content});
  auto a = host->NewWebView({.URL = srv.url("/a")});
  auto b = host->NewWebView({.URL = srv.url("/b")});
  ASSERT_TRUE(a && b);
  int loaded = 0;
  for (auto* v : {a->get(), b->get()}) v->Page()->OnDidFinishLoad([&] { loaded++; });
  ASSERT_TRUE(pump([&] { return loaded == 2; }));
  // A loopback page outside production may call; its calls come from the host window.
  EXPECT_EQ(evalAs<int64_t>((*a)->Page(), "vexa.call('Probe.Caller')"), host->ID());
  EXPECT_EQ(evalAs<int64_t>((*b)->Page(), "vexa.call('Probe.Add', 40, 2)"), 42);

  // A at the left, B over its right half with its own right part clipped away.
  const platform::RectF fa{20, 20, 200, 150}, fb{120, 80, 200, 150}, cb{120, 80, 150, 150};
  auto* surf = static_cast<surface*>(content->conn->Surface);
  platform::WebViewPlacement pa{(*a)->SurfaceWebView(*content->conn), fa, fa, {}};
  platform::WebViewPlacement pb{(*b)->SurfaceWebView(*content->conn), fb, cb, {}};
  ASSERT_TRUE(pa.WebView && pb.WebView);
  auto colourAt = [&](int x, int y) {
    int gw = 0, gh = 0;
    auto px = testing::xGrab(surf->widget(), gw, gh);
    if (gw != 400 || gh != 300) return std::string("none");
    const uint8_t* p = &px[(size_t(y) * 400 + size_t(x)) * 4];
    auto near = [](int v, int want) { return std::abs(v - want) < 8; };
    if (near(p[0], 255) && near(p[1], 0) && near(p[2], 0)) return std::string("A");
    if (near(p[0], 255) && near(p[1], 0) && near(p[2], 255)) return std::string("B");
    if (near(p[0], 120) && near(p[1], 80) && near(p[2], 40)) return std::string("content");
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  };
  auto place = [&](std::vector<platform::WebViewPlacement> p) {
    content->placed = std::move(p);
    content->conn->Invalidate();
  };
  auto expectAt = [&](int x, int y, const std::string& want) {
    std::string got;
    EXPECT_TRUE(pump([&] { return (got = colourAt(x, y)) == want; }))
        << x << "," << y << " shows " << got << ", not " << want;
  };
  place({pa, pb});
  expectAt(60, 60, "A");
  expectAt(160, 120, "B");        // the later entry above
  expectAt(290, 120, "content");  // B's frame outside its clip
  place({pb, pa});
  expectAt(160, 120, "A");
  expectAt(250, 120, "B");
  // A child left out is hidden, not destroyed.
  place({pa});
  expectAt(250, 120, "content");
  EXPECT_FALSE((*b)->IsDestroyed());
  EXPECT_EQ(evalAs<int64_t>((*b)->Page(), "1 + 1"), 2);

  // Content rules on a child's page: the listed request is blocked, the other made.
  const std::string rules = R"([{"trigger":{"url-filter":"blocked\\.png"},"action":{"type":"block"}}])";
  auto list = CompileContentRules("probe", rules);
  ASSERT_TRUE(list) << list.error().Message();
  auto again = CompileContentRules("probe", rules);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->ID, list->ID);
  EXPECT_TRUE(list->Compiled && again->Compiled);
  (*a)->Page()->SetContentRules({*list});
  loaded = 0;
  ASSERT_TRUE((*a)->Page()->LoadURL(srv.url("/a")));
  ASSERT_TRUE(pump([&] { return loaded == 1; }));
  evalAs<int64_t>((*a)->Page(),
                  "new Promise(function (done) { var n = 0;"
                  "  ['/blocked.png', '/seen.png'].forEach(function (u) { var i = new Image();"
                  "    i.onload = i.onerror = function () { if (++n === 2) done(n); }; i.src = u; }); })");
  EXPECT_EQ(seen.load(), 1);
  EXPECT_EQ(blocked.load(), 0);
  // A changed list under the same id takes the stored one's place in the filter store.
  auto folder = contentRulesFolder(base::xdg::CacheHome(), App().Name());
  ASSERT_TRUE(folder) << folder.error().Message();
  auto stored = [&] { return testing::storedContentRules(*folder, pump); };
  EXPECT_EQ(stored(), std::vector<std::string>{platform::ContentRulesIdentifier("probe", rules)});
  const std::string changed = R"([{"trigger":{"url-filter":"seen\\.png"},"action":{"type":"block"}}])";
  ASSERT_TRUE(CompileContentRules("probe", changed));
  const std::vector<std::string> now = {platform::ContentRulesIdentifier("probe", changed)};
  EXPECT_TRUE(pump([&] { return stored() == now; })) << "the older list stays";

  host->Close();
}

// A page printed through the framework: the CJK font draws these ideographs with its
// radicals' glyphs, so the engine's text maps name the radicals; the repair, with the lookup
// the backend offers, makes the file's text the ideographs again.
void printedPage() {
  const std::string cjk = "\u4E00\u4EBA\u5C71\u6C34\u5FC3", radicals = "\u2F00\u2F08\u2F2D\u2F54\u2F3C";
  auto w = NewWindow({.Width = 480, .Height = 360, .UseContentSize = true});
  w->Page()->LoadHTML("<html><body><span style=\"font-family:'Noto Sans CJK SC'\">" + cjk + "</span></body></html>", "");
  ASSERT_TRUE(pump([&] {
    auto r = EvalAs<std::string>(w->Page(), "document.readyState + ' ' + document.body.innerText");
    return r && *r == "complete " + cjk;
  }));
  auto printed = PrintToPDF(w->Page(), {});
  ASSERT_TRUE(printed) << printed.error().Message();
  base::testutil::TempDir tmp("vexa-print");
  const std::string file = tmp.path() + "/page.pdf";
  ASSERT_TRUE(base::WriteFile(file, *printed));
  base::ProcessSpec spec;
  spec.argv = {"pdftotext", file, "-"};
  auto text = base::RunProcess(spec);
  ASSERT_TRUE(text && text->Success()) << "pdftotext (poppler-utils) did not run";
  EXPECT_NE(text->stdout_data.find(cjk), std::string::npos) << text->stdout_data;
  EXPECT_EQ(text->stdout_data.find(radicals), std::string::npos) << text->stdout_data;
  w->Close();
}

// A frameless page window moves by its drag region: the press on the page is the drag's start
// (with no window manager here, the backend moves the window itself).
void dragRegion() {
  auto w = NewWindow({.Width = 300, .Height = 200, .UseContentSize = true, .X = 100, .Y = 100, .Frameless = true});
  w->Page()->LoadHTML(
      "<html><body style=\"margin:0\"><div style=\"--app-region:drag;height:60px;background:#345\">bar</div>"
      "</body></html>",
      "");
  ASSERT_TRUE(pump([&] {
    auto r = EvalAs<std::string>(w->Page(), "document.readyState");
    return r && *r == "complete";
  }));
  auto* gw = reinterpret_cast<GtkWidget*>(w->NativeHandle());
  ASSERT_TRUE(pump([&] { return gtk_widget_get_mapped(gw); }));
  const Rectangle before = w->Bounds();
  testing::xMove(int(before.X) + 150, int(before.Y) + 30);
  idle(std::chrono::milliseconds(100));
  testing::xButton(1, true);
  for (int i = 1; i <= 10; i++) {
    testing::xMove(int(before.X) + 150 + 3 * i, int(before.Y) + 30 + 2 * i);
    idle(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(pump([&] { return w->Bounds().X == before.X + 30 && w->Bounds().Y == before.Y + 20; }))
      << "the window stayed at " << w->Bounds().X << "," << w->Bounds().Y << " from " << before.X << "," << before.Y;
  testing::xButton(1, false);
  w->Close();
}

TEST(Desktop, PageBridgeOnTheWebEngine) { testing::runWebOnDisplay("PageBridge"); }
TEST(DesktopScenario, DISABLED_PageBridge) {
  SetBackendFactory(NewBackend);
  auto svc = probe();
  ASSERT_TRUE(vexa::bind("", &svc, false));
  // Closing a window must not end the run: a quit ends the process with status 0.
  auto keep = App().OnWindowAllClosed([] {});
  App().WhenReady([&] {
    frontEnd();
    childViews();
    printedPage();
    dragRegion();
    App().Quit();
  });
  auto st = App().Run();
  EXPECT_TRUE(st) << st.error().Message();
}

}  // namespace
}  // namespace vexa::gtkb
