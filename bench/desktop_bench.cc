// The desktop backend under a private Xvfb (1920 x 1080): frames per second of a window
// redrawing a whole scene every frame and of one with one changed line a frame, and the time
// from a key injected with XTest to the frame that shows it on the X server.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"
// Xlib last: its macros must not meet the headers above.
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace {

using namespace vexa;
using Clock = std::chrono::steady_clock;

constexpr int W = 1920, H = 1080, Rows = 45, Cols = 64;

gtkb::testing::ownDisplay& screen() {
  static gtkb::testing::ownDisplay d("1920x1080x24");
  return d;
}

// A grid of cells the size of text lines; `whole` changes every cell each frame, else one
// line changes.
class gridWindow : public gtkb::testing::recordingWindow {
 public:
  bool whole = true;
  int frame = 0, line = 0;
  int presented = 0;
  bool pending = false;

  bool SurfaceEvent(platform::SurfaceEvent& ev) override {
    if (ev.Kind == 8) {
      line = (line + 1) % Rows;
      frame++;
      surface->RequestFrame();
      return false;
    }
    if (ev.Kind != 0) return false;
    s_.Reset(W, H, {16, 16, 20, 255});
    for (int r = 0; r < Rows; r++) {
      for (int c = 0; c < Cols; c++) {
        scene::Op op;
        op.Kind = scene::OpFill;
        op.Rect = {float(c * (W / Cols)) + 1, float(r * (H / Rows)) + 1, float(W / Cols) - 2, float(H / Rows) - 2};
        op.Radii = {3, 3, 3, 3};
        int k = whole || r == line ? frame : 0;
        op.Color = {uint8_t(40 + (c * 3 + k) % 200), uint8_t(60 + (r * 5 + k) % 180), uint8_t(90 + k % 160), 255};
        s_.Ops.push_back(op);
      }
    }
    auto damage = renderer_.Render(s_);
    std::vector<platform::Rect> rects;
    for (const auto& d : damage) rects.push_back({d.Min.X, d.Min.Y, d.Max.X - d.Min.X, d.Max.Y - d.Min.Y});
    auto* dmg = dynamic_cast<platform::DamageSurface*>(surface);
    dmg->PresentDamage(renderer_.Image.Pix.data(), renderer_.Image.Stride, renderer_.Image.W, renderer_.Image.H, rects);
    pending = true;
    return false;
  }

 private:
  scene::Scene s_;
  raster::Renderer renderer_;
};

struct bench {
  gtkb::testing::desk d;
  gtkb::testing::desk::opened win;
  std::shared_ptr<gridWindow> h = std::make_shared<gridWindow>();

  bench() {
    platform::WindowOptions o;
    o.Width = W;
    o.Height = H;
    o.UseContentSize = true;
    o.Frameless = true;
    o.Surface = true;
    auto w = d.b->NewWindow(o, h);
    win.w = std::dynamic_pointer_cast<gtkb::window>(*w);
    h->surface = win.w->Surface();
    win.w->Show();
    // A frame counts as presented when the paint that follows its present has ended.
    GdkFrameClock* fc = gdk_window_get_frame_clock(gtk_widget_get_window(win.w->widget()));
    g_signal_connect(fc, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer p) {
                       auto* g = static_cast<gridWindow*>(p);
                       if (g->pending) {
                         g->pending = false;
                         g->presented++;
                       }
                     }),
                     h.get());
    h->surface->RequestFrame();
    d.settle([&] { return h->presented > 0; });
    GdkWindow* top = gtk_widget_get_window(win.w->widget());
    XSetInputFocus(GDK_WINDOW_XDISPLAY(top), GDK_WINDOW_XID(top), RevertToParent, CurrentTime);
    d.settle([&] { return win.w->IsFocused(); });
  }
  void waitPresented(int n) {
    while (h->presented < n) g_main_context_iteration(nullptr, TRUE);
  }
};

bench& window() {
  static bench b;
  return b;
}

void frames(benchmark::State& state, bool whole) {
  if (!screen().ok) {
    state.SkipWithError("no Xvfb display");
    return;
  }
  auto& b = window();
  b.h->whole = whole;
  int start = b.h->presented;
  for (auto _ : state) {
    b.h->frame++;
    b.h->line = (b.h->line + 1) % Rows;
    int n = b.h->presented + 1;
    b.h->surface->RequestFrame();
    b.waitPresented(n);
  }
  state.counters["fps"] = benchmark::Counter(double(b.h->presented - start), benchmark::Counter::kIsRate);
}

void BM_WholeSceneEveryFrame(benchmark::State& state) { frames(state, true); }
void BM_OneLineEveryFrame(benchmark::State& state) { frames(state, false); }

// Key to presented frame; with a pause before the key (arg 1) the frame is drawn at the next
// turn of the loop, without (arg 0) it follows the running frame clock.
void BM_KeyToFrame(benchmark::State& state) {
  if (!screen().ok) {
    state.SkipWithError("no Xvfb display");
    return;
  }
  auto& b = window();
  b.h->whole = false;
  Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  for (auto _ : state) {
    if (state.range(0) == 1) b.d.idle(std::chrono::milliseconds(60));
    int n = b.h->presented + 1;
    auto t0 = Clock::now();
    XTestFakeKeyEvent(dpy, 38, True, CurrentTime);
    XTestFakeKeyEvent(dpy, 38, False, CurrentTime);
    XFlush(dpy);
    b.waitPresented(n);
    XSync(dpy, False);  // the server has the frame's pixels
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

}  // namespace

BENCHMARK(BM_WholeSceneEveryFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLineEveryFrame)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
