// The page bridge of framework windows on WebKitGTK under a private Xvfb, next to a bare
// WebKitWebView doing the nearest thing in the same run:
// - 1,000 calls from a page to a bound method and back, next to 1,000 bare script round trips
//   (goal at most 1.5);
// - 32 MiB through a channel in 64 KiB values, next to the same strings posted to a bare
//   message handler (goal: at least 0.8 of its throughput, so a time ratio of at most 1.25);
// - a loopback page loaded in a child web view with the bridge, next to a bare window
//   (goal at most 1.1).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "base/http/testserver/testserver.h"
#include "bench/apprun.h"
#include "bench/bareweb.h"
#include "bench/report.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/scheme.h"
#include "vexa/services.h"
#include "vexa/webview.h"
#include "vexa/window.h"

namespace {

using namespace vexa;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr int kCalls = 1000;
constexpr int kValues = 512;  // of 64 KiB: 32 MiB
constexpr size_t kValue = 65536;

void pump() { bench::bareWebView::pump(); }

// A native window that places its one child web view over its whole content.
struct oneView : surface::Content {
  std::shared_ptr<surface::Conn> conn;
  void AttachContent(std::shared_ptr<surface::Conn> c) override { conn = c; }
};

struct fixtureState {
  Service svc{"Bench"};
  WindowPtr page, host;
  std::shared_ptr<oneView> content = std::make_shared<oneView>();
  std::shared_ptr<WebView> child;
  int childLoads = 0;
  std::unique_ptr<bench::bareWebView> peer;
  std::unique_ptr<base::http::testing::Server> srv;

  bool open() {
    svc.Method("Echo", [](int64_t v) { return v; })
        .Method("Stream", [](std::shared_ptr<Channel<std::string>> ch, int64_t n) -> base::Status {
          std::string v(kValue, 'x');
          for (int64_t i = 0; i < n; i++) {
            if (auto st = ch->Send(v); !st) return st;
          }
          return base::Ok();
        });
    if (!vexa::bind("", &svc, false)) return false;
    SetFrontend(std::make_shared<base::embed::FS>(base::embed::FS{{"index.html", "<!doctype html><title>b</title>"}}));
    page = NewWindow({.URL = "vexa://localhost/", .Width = 480, .Height = 360, .UseContentSize = true});
    int ready = 0;
    page->Page()->OnDOMReady([&] { ready++; });
    peer = std::make_unique<bench::bareWebView>();
    peer->load("about:blank");
    while (ready == 0) pump();

    // A 200 KB page on a loopback server.
    std::string html = "<html><body>";
    while (html.size() < 200 * 1024) html += "<p>Lorem ipsum dolor sit amet " + std::to_string(html.size()) + "</p>\n";
    html += "</body></html>";
    srv = std::make_unique<base::http::testing::Server>(false);
    auto serve = [this](const char* path, std::string body) {
      srv->routes().Get(path, [body](const httplib::Request&, httplib::Response& r) { r.set_content(body, "text/html"); });
    };
    serve("/page", html);
    serve("/blank", "<p>");
    srv->start();
    host = NewWindow({.Width = 480, .Height = 360, .UseContentSize = true, .Content = content});
    auto v = host->NewWebView({});
    if (!v) return false;
    child = *v;
    child->Page()->OnDidFinishLoad([this] { childLoads++; });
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

fixtureState* fixture(benchmark::State& state) {
  // Kept to the end of the process: its windows go with the application.
  static auto* f = new fixtureState();
  static bool ok = f->open();
  if (!ok) state.SkipWithError("no web view or no service");
  return ok ? f : nullptr;
}

void BM_CallRoundTrips(benchmark::State& state) {
  fixtureState* f = fixture(state);
  if (f == nullptr) return;
  std::string calls = "(async function () { for (var i = 0; i < " + std::to_string(kCalls) +
                      "; i++) await vexa.call('Bench.Echo', i); return 1; })()";
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto r = f->page->Page()->Eval(calls);
    auto t1 = Clock::now();
    for (int i = 0; i < kCalls; i++) f->peer->eval(std::to_string(i));
    auto t2 = Clock::now();
    if (!r) state.SkipWithError(r.error().Message().c_str());
    ours += seconds(t1 - t0);
    theirs += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["bare_ms"] = theirs * 1000 / static_cast<double>(state.iterations());
  bench::ReportRatio(state, ours, theirs, 1.5);
}

void BM_ChannelThroughput(benchmark::State& state) {
  fixtureState* f = fixture(state);
  if (f == nullptr) return;
  std::string read = "(async function () { var ch = vexa.channel(), n = 0;"
                     " var r = vexa.call('Bench.Stream', ch, " + std::to_string(kValues) + ");"
                     " for await (var v of ch) n += v.length; await r; return n; })()";
  std::string post = "(function () { var h = window.webkit.messageHandlers.bare, v = 'x'.repeat(" +
                     std::to_string(kValue) + "); for (var i = 0; i < " + std::to_string(kValues) +
                     "; i++) h.postMessage(v); return 1; })()";
  const size_t total = kValues * kValue;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto r = EvalAs<int64_t>(f->page->Page(), read);
    auto t1 = Clock::now();
    f->peer->posted = 0;
    f->peer->eval(post);
    while (f->peer->posted < total) pump();
    auto t2 = Clock::now();
    if (!r || *r != static_cast<int64_t>(total)) state.SkipWithError("the channel lost values");
    ours += seconds(t1 - t0);
    theirs += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  double n = static_cast<double>(state.iterations());
  state.counters["MiB_per_s"] = static_cast<double>(total) * n / ours / (1 << 20);
  state.counters["bare_MiB_per_s"] = static_cast<double>(total) * n / theirs / (1 << 20);
  bench::ReportRatio(state, ours, theirs, 1 / 0.8);
}

void BM_ChildPageLoad(benchmark::State& state) {
  fixtureState* f = fixture(state);
  if (f == nullptr) return;
  std::string url = f->srv->url("/page"), blank = f->srv->url("/blank");
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    f->childLoad(blank);
    auto t0 = Clock::now();
    f->childLoad(url);
    auto t1 = Clock::now();
    f->peer->load(blank);
    auto t2 = Clock::now();
    f->peer->load(url);
    auto t3 = Clock::now();
    ours += seconds(t1 - t0);
    theirs += seconds(t3 - t2);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["bare_ms"] = theirs * 1000 / static_cast<double>(state.iterations());
  bench::ReportRatio(state, ours, theirs, 1.1);
}

BENCHMARK(BM_CallRoundTrips)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChannelThroughput)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChildPageLoad)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A display of its own, made this process's before the backend starts.
  vexa::gtkb::testing::ownDisplay screen("1280x800x24");
  if (!screen.ok) {
    std::fprintf(stderr, "bridge_bench: no test display\n");
    return 1;
  }
  return bench::runInApp(argc, argv, vexa::gtkb::NewBackend);
}
