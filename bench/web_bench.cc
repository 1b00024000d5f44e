// Page windows of the desktop backend under a private Xvfb, next to a bare WebKitWebView
// doing the same in the same run: 1,000 script round trips each answering a 1 KB JSON value,
// and a 2 MB local page from the load to its end. The reported time is ours; "ratio" is ours
// over the bare view's (goal at most 1.1).

#include <benchmark/benchmark.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "bench/bareweb.h"
#include "bench/report.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/webview.h"
#include "vexa/internal/linux/xserver_test.h"

namespace {

using namespace vexa;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

gtkb::testing::ownDisplay& screen() {
  static gtkb::testing::ownDisplay d("1280x800x24");
  return d;
}

void pump() { bench::bareWebView::pump(); }

// A page window of the backend that counts finished loads.
class counting : public gtkb::testing::recordingWindow {
 public:
  int loads = 0;
  void LoadFinished() override { loads++; }
};

struct fixtureState {
  gtkb::testing::recordingApp app;
  std::unique_ptr<gtkb::Backend> b;
  std::shared_ptr<platform::Window> w;
  std::shared_ptr<counting> h = std::make_shared<counting>();
  std::unique_ptr<bench::bareWebView> peer;
  base::testutil::TempDir dir{"vexa-web-bench"};
  std::string page;

  bool open() {
    if (!screen().ok) return false;
    b = std::make_unique<gtkb::Backend>();
    if (!b->Init(&app, {"bench", "regular"})) return false;
    platform::WindowOptions o;
    o.Width = 480;
    o.Height = 360;
    o.UseContentSize = true;
    auto got = b->NewWindow(o, h);
    if (!got) return false;
    w = *got;
    w->Show();
    peer = std::make_unique<bench::bareWebView>();
    // A 2 MB page of paragraphs.
    std::string html = "<html><body>";
    while (html.size() < 2 * 1024 * 1024) html += "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit " + std::to_string(html.size()) + "</p>\n";
    html += "</body></html>";
    page = dir.path() + "/big.html";
    if (!base::WriteFile(page, html)) return false;
    page = "file://" + page;
    ourLoad("about:blank");
    peer->load("about:blank");
    return true;
  }
  void ourLoad(const std::string& url) {
    int want = h->loads + 1;
    w->LoadURL(url);
    while (h->loads < want) pump();
  }
  void ourEval(const std::string& script) {
    bool done = false;
    w->Eval(script, [&](platform::EvalResult) { done = true; });
    while (!done) pump();
  }
};

// The backend and both views, made once; none without a display.
fixtureState* fixture(benchmark::State& state) {
  static fixtureState f;
  static bool ok = f.open();
  if (!ok) state.SkipWithError("no test display or no web view");
  return ok ? &f : nullptr;
}

void BM_EvalRoundTrips(benchmark::State& state) {
  fixtureState* fp = fixture(state);
  if (fp == nullptr) return;
  fixtureState& f = *fp;
  // A 1 KB JSON value.
  std::string script = "({items: Array.from({length: 40}, (_, i) => ({id: i, name: 'item-' + i}))})";
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < 1000; i++) f.ourEval(script);
    auto t1 = Clock::now();
    for (int i = 0; i < 1000; i++) f.peer->eval(script);
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    theirs += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["bare_ms"] = theirs * 1000 / static_cast<double>(state.iterations());
  bench::ReportRatio(state, ours, theirs, 1.1);
}

void BM_LargePageLoad(benchmark::State& state) {
  fixtureState* fp = fixture(state);
  if (fp == nullptr) return;
  fixtureState& f = *fp;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    f.ourLoad("about:blank");
    auto t0 = Clock::now();
    f.ourLoad(f.page);
    auto t1 = Clock::now();
    f.peer->load("about:blank");
    auto t2 = Clock::now();
    f.peer->load(f.page);
    auto t3 = Clock::now();
    ours += seconds(t1 - t0);
    theirs += seconds(t3 - t2);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["bare_ms"] = theirs * 1000 / static_cast<double>(state.iterations());
  bench::ReportRatio(state, ours, theirs, 1.1);
}

BENCHMARK(BM_EvalRoundTrips)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargePageLoad)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
