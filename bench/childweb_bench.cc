// Sixteen child web views of a drawn window under a private Xvfb, placed anew every frame
// with the order kept and with the order reversed each frame, next to the same moves made
// on the same widgets with gtk_layout_move and size requests alone in the same run. Each
// frame ends with the toolkit's layout done at once on both sides. The reported time is
// ours; "ratio" is ours over the bare moves' (goal at most 1.2).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/report.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/webengine.h"
#include "vexa/internal/linux/window.h"
#include "vexa/internal/linux/xserver_test.h"

namespace {

using namespace vexa;
using Clock = std::chrono::steady_clock;

constexpr int kViews = 16;
constexpr int kFrames = 200;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

gtkb::testing::ownDisplay& screen() {
  static gtkb::testing::ownDisplay d("1280x800x24");
  return d;
}

void drain() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// The view's frame in frame k: a 4 by 4 grid that drifts.
platform::RectF frameOf(int i, int k) {
  double shift = k % 8;
  return {10 + (i % 4) * 110 + shift, 10 + (i / 4) * 90 + shift, 100, 80};
}

// The bare toolkit: a layout with one windowed clip per view, nothing of ours between.
struct bare {
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* layout = gtk_layout_new(nullptr, nullptr);
  std::vector<GtkWidget*> clips, views;
  bare() {
    gtk_window_set_default_size(GTK_WINDOW(win), 480, 400);
    gtk_container_add(GTK_CONTAINER(win), layout);
    for (int i = 0; i < kViews; i++) {
      GtkWidget* clip = gtk_fixed_new();
      gtk_widget_set_has_window(clip, TRUE);
      GtkWidget* view = WK(webkit_web_view_new)();
      gtk_fixed_put(GTK_FIXED(clip), view, 0, 0);
      gtk_layout_put(GTK_LAYOUT(layout), clip, 0, 0);
      clips.push_back(clip);
      views.push_back(view);
    }
    gtk_widget_show_all(win);
  }
  ~bare() { gtk_widget_destroy(win); }
  void frame(int k) {
    for (int i = 0; i < kViews; i++) {
      platform::RectF f = frameOf(i, k);
      gtk_layout_move(GTK_LAYOUT(layout), clips[i], int(f.X), int(f.Y));
      gtk_widget_set_size_request(clips[i], int(f.W), int(f.H));
      gtk_fixed_move(GTK_FIXED(clips[i]), views[i], 0, 0);
      gtk_widget_set_size_request(views[i], int(f.W), int(f.H));
    }
    gtk_container_check_resize(GTK_CONTAINER(win));
    drain();
  }
};

struct fixtureState {
  gtkb::testing::recordingApp app;
  std::unique_ptr<gtkb::Backend> b;
  std::shared_ptr<gtkb::window> w;
  std::shared_ptr<gtkb::testing::recordingWindow> h = std::make_shared<gtkb::testing::recordingWindow>();
  std::vector<std::shared_ptr<platform::WebView>> views;
  std::unique_ptr<bare> peer;

  bool open() {
    if (!screen().ok) return false;
    b = std::make_unique<gtkb::Backend>();
    if (!b->Init(&app, {"bench", "regular"})) return false;
    platform::WindowOptions o;
    o.Width = 480;
    o.Height = 400;
    o.UseContentSize = true;
    o.Surface = true;
    auto got = b->NewWindow(o, h);
    if (!got) return false;
    w = std::dynamic_pointer_cast<gtkb::window>(*got);
    w->Show();
    auto* s = static_cast<gtkb::surface*>(w->Surface());
    for (int i = 0; i < kViews; i++) {
      auto v = s->NewWebView({}, std::make_shared<gtkb::testing::recordingWindow>());
      if (!v) return false;
      views.push_back(*v);
    }
    peer = std::make_unique<bare>();
    // Both sides realized and shown before the first measured frame.
    for (int k = 0; k < 20; k++) {
      frame(k, false);
      peer->frame(k);
    }
    return true;
  }
  void frame(int k, bool reverse) {
    std::vector<platform::WebViewPlacement> ps;
    for (int i = 0; i < kViews; i++) {
      platform::RectF f = frameOf(i, k);
      ps.push_back({views[size_t(i)].get(), f, f, {}});
    }
    if (reverse && k % 2 == 1) std::reverse(ps.begin(), ps.end());
    w->Surface()->PlaceWebViews(ps);
    gtk_container_check_resize(GTK_CONTAINER(w->gtk()));
    drain();
  }
};

fixtureState* fixture(benchmark::State& state) {
  static fixtureState f;
  static bool ok = f.open();
  if (!ok) state.SkipWithError("no test display or no web view");
  return ok ? &f : nullptr;
}

void placeEveryFrame(benchmark::State& state, bool reverse) {
  fixtureState* fp = fixture(state);
  if (fp == nullptr) return;
  fixtureState& f = *fp;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int k = 0; k < kFrames; k++) f.frame(k, reverse);
    auto t1 = Clock::now();
    for (int k = 0; k < kFrames; k++) f.peer->frame(k);
    auto t2 = Clock::now();
    ours += seconds(t1 - t0);
    theirs += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0) / kFrames);
  }
  state.counters["bare_us"] = theirs * 1e6 / static_cast<double>(state.iterations() * kFrames);
  bench::ReportRatio(state, ours, theirs, 1.2);
}

void BM_PlaceSameOrder(benchmark::State& state) { placeEveryFrame(state, false); }
void BM_PlaceReversedEachFrame(benchmark::State& state) { placeEveryFrame(state, true); }

BENCHMARK(BM_PlaceSameOrder)->Iterations(10)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaceReversedEachFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
