// Ad blocking of browser panes on WebKitGTK under a private Xvfb, each next to WebKitGTK
// doing the nearest thing in the same run:
// - EasyList and EasyPrivacy, as a distribution ships them, converted into content-blocker
//   rules, next to WebKitGTK's filter store compiling the result (goal at most 0.25; the rule
//   counts are reported);
// - a loopback page of 200 pictures, half of them addresses EasyList blocks, loaded in a
//   child web view made as a browser pane makes it, with both lists on, next to a bare window
//   without rules (goal at most 1.0).

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/format.h"
#include "base/http/testserver/testserver.h"
#include "base/testutil/testutil.h"
#include "bench/apprun.h"
#include "bench/bareweb.h"
#include "bench/report.h"
#include "internal/dravo/adblock/rules.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/webengine.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/pagehandlers.h"
#include "vexa/webdata.h"
#include "vexa/webview.h"
#include "vexa/window.h"

namespace {

using namespace vexa;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void pump() { bench::bareWebView::pump(); }

constexpr const char* kLists = "/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist/";
constexpr int kPictures = 200;

struct listTexts {
  std::string easylist, easyprivacy;
  bool ok = false;
};

const listTexts& texts() {
  static const listTexts t = [] {
    listTexts r;
    auto a = base::ReadFile(std::string(kLists) + "easylist.txt");
    auto b = base::ReadFile(std::string(kLists) + "easyprivacy.txt");
    if (a && b) {
      r.easylist = std::move(*a);
      r.easyprivacy = std::move(*b);
      r.ok = true;
    }
    return r;
  }();
  return t;
}

// What a browser pane converts: both lists into one set of rules, as JSON arrays.
std::vector<std::string> convert(const listTexts& t, int* skipped = nullptr, dravo::adblock::Rules* out = nullptr) {
  dravo::adblock::Rules r;
  int s = r.Convert(t.easylist);
  s += r.Convert(t.easyprivacy);
  if (skipped != nullptr) *skipped = s;
  auto lists = r.Lists();
  if (out != nullptr) *out = std::move(r);
  return lists;
}

size_t rulesIn(const std::string& list) {
  size_t n = 0;
  for (size_t at = list.find("{\"trigger\""); at != std::string::npos; at = list.find("{\"trigger\"", at + 1)) n++;
  return n;
}

// WebKitGTK's own store compiling one list under a new name; false when it refused it.
bool bareCompile(WebKitUserContentFilterStore* store, const std::string& id, const std::string& rules) {
  GBytes* bytes = g_bytes_new(rules.data(), rules.size());
  struct answer {
    bool done = false, ok = false;
  } a;
  WK(webkit_user_content_filter_store_save)(
      store, id.c_str(), bytes, nullptr,
      +[](GObject* o, GAsyncResult* r, gpointer p) {
        GError* err = nullptr;
        WebKitUserContentFilter* f =
            WK(webkit_user_content_filter_store_save_finish)(WEBKIT_USER_CONTENT_FILTER_STORE(o), r, &err);
        auto* an = static_cast<answer*>(p);
        an->ok = f != nullptr;
        if (f != nullptr) WK(webkit_user_content_filter_unref)(f);
        if (err != nullptr) {
          std::fprintf(stderr, "adblock_bench: %s\n", err->message);
          g_error_free(err);
        }
        an->done = true;
      },
      &a);
  g_bytes_unref(bytes);
  while (!a.done) pump();
  return a.ok;
}

void BM_ConvertEasyListAndEasyPrivacy(benchmark::State& state) {
  const listTexts& t = texts();
  if (!t.ok) {
    state.SkipWithError("webext-ublock-origin-chromium's lists are missing");
    return;
  }
  base::testutil::TempDir dir("adblock-bench-store");
  WebKitUserContentFilterStore* store = WK(webkit_user_content_filter_store_new)(dir.path().c_str());
  int skipped = 0;
  dravo::adblock::Rules rules;
  std::vector<std::string> lists;
  double ours = 0, theirs = 0;
  int round = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    lists = convert(t, &skipped, &rules);
    auto t1 = Clock::now();
    for (size_t i = 0; i < lists.size(); i++) {
      // A name of its own every time: the store compiles anew.
      if (!bareCompile(store, base::Sprintf("bench-%d-%d", static_cast<int64_t>(round), static_cast<int64_t>(i)), lists[i])) {
        state.SkipWithError("WebKitGTK refused a converted list");
      }
    }
    auto t2 = Clock::now();
    round++;
    ours += seconds(t1 - t0);
    theirs += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  g_object_unref(store);
  size_t total = 0;
  for (size_t i = 0; i < lists.size(); i++) {
    const size_t n = rulesIn(lists[i]);
    state.counters[base::Sprintf("list%d_rules", static_cast<int64_t>(i))] = static_cast<double>(n);
    total += n;
  }
  state.counters["lists"] = static_cast<double>(lists.size());
  state.counters["rules"] = static_cast<double>(total);
  state.counters["block"] = static_cast<double>(rules.Block.size());
  state.counters["hide"] = static_cast<double>(rules.Hide.size());
  state.counters["except"] = static_cast<double>(rules.Except.size());
  state.counters["important"] = static_cast<double>(rules.Important.size());
  state.counters["skipped"] = skipped;
  state.counters["compile_ms"] = theirs * 1000 / static_cast<double>(state.iterations());
  bench::ReportRatio(state, ours, theirs, 0.25);
}

// A native window that places its one child web view over its whole content.
struct oneView : surface::Content {
  std::shared_ptr<surface::Conn> conn;
  void AttachContent(std::shared_ptr<surface::Conn> c) override { conn = c; }
};

struct pageFixture {
  WindowPtr host;
  std::shared_ptr<oneView> content = std::make_shared<oneView>();
  std::shared_ptr<WebView> child;
  int childLoads = 0;
  std::unique_ptr<bench::bareWebView> peer;
  std::unique_ptr<base::http::testing::Server> srv;
  std::atomic<int> ads{0}, plain{0};
  size_t ruleLists = 0;

  bool open() {
    const listTexts& t = texts();
    if (!t.ok) return false;
    // 200 pictures: even ones at an address EasyList's "/ads?id=" blocks, odd ones not.
    std::string html = "<!doctype html><html><body>";
    for (int i = 0; i < kPictures; i++) {
      html += i % 2 == 0 ? "<img src=\"/ads?id=" + std::to_string(i) + "\">"
                         : "<img src=\"/pictures/" + std::to_string(i) + ".png\">";
    }
    html += "</body></html>";
    // A 1 by 1 PNG.
    static const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49,
                                        0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06,
                                        0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44,
                                        0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00,
                                        0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
                                        0x44, 0xAE, 0x42, 0x60, 0x82};
    const std::string picture(reinterpret_cast<const char*>(png), sizeof png);
    srv = std::make_unique<base::http::testing::Server>(false);
    // Nothing is kept in a cache between loads: every load asks for what it is not refused.
    auto fresh = [](httplib::Response& r) { r.set_header("Cache-Control", "no-store"); };
    srv->routes().Get("/page", [html, fresh](const httplib::Request&, httplib::Response& r) {
      fresh(r);
      r.set_content(html, "text/html");
    });
    srv->routes().Get("/blank", [fresh](const httplib::Request&, httplib::Response& r) {
      fresh(r);
      r.set_content("<p>", "text/html");
    });
    srv->routes().Get("/ads", [this, picture, fresh](const httplib::Request&, httplib::Response& r) {
      ads++;
      fresh(r);
      r.set_content(picture, "image/png");
    });
    srv->routes().Get(R"(/pictures/\d+\.png)", [this, picture, fresh](const httplib::Request&, httplib::Response& r) {
      plain++;
      fresh(r);
      r.set_content(picture, "image/png");
    });
    srv->start();

    // The rule lists a browser pane gets with ad blocking on.
    std::vector<ContentRules> compiled;
    const auto lists = convert(t);
    for (size_t i = 0; i < lists.size(); i++) {
      auto c = CompileContentRules(base::Sprintf("nuvi-ads-%d", static_cast<int64_t>(i)), lists[i]);
      if (!c) {
        std::fprintf(stderr, "adblock_bench: %s\n", c.error().Message().c_str());
        return false;
      }
      compiled.push_back(std::move(*c));
    }
    ruleLists = compiled.size();

    peer = std::make_unique<bench::bareWebView>();
    peer->load("about:blank");
    host = NewWindow({.Width = 480, .Height = 360, .UseContentSize = true, .Content = content});
    // A browser pane's page options.
    WebViewOptions o;
    o.Page.DevTools = 1;
    o.Page.UserAgentSuffix = "Version/18.0 Safari/605.1.15";
    o.Page.Untrusted = true;
    o.Page.ContentRules = compiled;
    auto v = host->NewWebView(o);
    if (!v) return false;
    child = *v;
    child->Page()->OnDidFinishLoad([this] { childLoads++; });
    // Downloads are a pane's too; none happen here.
    OnWillDownload(child->Page(), [](DownloadEvent&) {});
    platform::RectF all{0, 0, 480, 360};
    content->conn->PlaceWebViews({{child->SurfaceWebView(*content->conn), all, all, {}}});
    childLoad(srv->url("/blank"));
    return true;
  }
  void childLoad(const std::string& url) {
    int want = childLoads + 1;
    (void)child->Page()->LoadURL(url);
    while (childLoads < want) pump();
  }
};

pageFixture* fixture(benchmark::State& state) {
  // Kept to the end of the process: its windows go with the application.
  static auto* f = new pageFixture();
  static bool ok = f->open();
  if (!ok) state.SkipWithError("no lists, no web view or a list that did not compile");
  return ok ? f : nullptr;
}

void BM_PageWithAdsBlocked(benchmark::State& state) {
  pageFixture* f = fixture(state);
  if (f == nullptr) return;
  const std::string url = f->srv->url("/page"), blank = f->srv->url("/blank");
  double ours = 0, theirs = 0;
  int oursAds = 0, oursPlain = 0, bareAds = 0, barePlain = 0;
  for (auto _ : state) {
    f->childLoad(blank);
    const int a0 = f->ads, p0 = f->plain;
    auto t0 = Clock::now();
    f->childLoad(url);
    auto t1 = Clock::now();
    oursAds += f->ads - a0;
    oursPlain += f->plain - p0;
    f->peer->load(blank);
    const int a1 = f->ads, p1 = f->plain;
    auto t2 = Clock::now();
    f->peer->load(url);
    auto t3 = Clock::now();
    bareAds += f->ads - a1;
    barePlain += f->plain - p1;
    ours += seconds(t1 - t0);
    theirs += seconds(t3 - t2);
    state.SetIterationTime(seconds(t1 - t0));
  }
  const double n = static_cast<double>(state.iterations());
  // What each side asked the server for, a load on average: ours only the pictures.
  state.counters["ads_fetched"] = oursAds / n;
  state.counters["pictures_fetched"] = oursPlain / n;
  state.counters["bare_fetched"] = (bareAds + barePlain) / n;
  state.counters["rule_lists"] = static_cast<double>(f->ruleLists);
  state.counters["bare_ms"] = theirs * 1000 / n;
  if (oursAds != 0) state.SkipWithError("the pane fetched pictures its rules block");
  bench::ReportRatio(state, ours, theirs, 1.0);
}

BENCHMARK(BM_ConvertEasyListAndEasyPrivacy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageWithAdsBlocked)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A display of its own, made this process's before the backend starts.
  vexa::gtkb::testing::ownDisplay screen("1280x800x24");
  if (!screen.ok) {
    std::fprintf(stderr, "adblock_bench: no test display\n");
    return 1;
  }
  return bench::runInApp(argc, argv, vexa::gtkb::NewBackend);
}
