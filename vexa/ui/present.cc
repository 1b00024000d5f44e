// Presenting a scene: the choice between the GPU renderer and the CPU renderer, the fallback
// and its retry delays, wide colour, the idle release of the CPU renderer's memory, the first
// frame, and waiting for the display before paced frames.

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/log.h"
#include "vexa/internal/platform/lending.h"
#include "vexa/ui/refresh.h"
#include "vexa/ui/window_host.h"

namespace vexa::ui {

namespace {

using namespace std::chrono_literals;

constexpr base::MonoTime none{};
constexpr base::Duration idleAfter = 2s, wideFor = 2s, longLife = 60s, minRetry = 1s, maxRetry = 30s;
constexpr base::Duration defaultPeriod = std::chrono::nanoseconds(16'666'666);

// A null renderer, or one that does not implement softwareRenderer, gives false, so callers test
// for null themselves.
bool drawsInSoftware(gpuRenderer* r) {
  auto* s = dynamic_cast<softwareRenderer*>(r);
  return s && s->Software();
}

bool allZero(const platform::SurfaceNative& n) {
  return n.HWND == 0 && !n.Composed && n.View == 0 && n.Layer == 0 && n.Widget == 0 && n.GLArea == 0 && n.Canvas == 0;
}

// Only the exact value "0" turns the GPU off; an unset variable or any other text leaves it on.
bool cpuOnly() {
  const char* v = std::getenv("VEXA_GPU");
  return v && std::string_view(v) == "0";
}

}  // namespace

void windowHost::present(scene::Scene& s) {
  last = &s;
  path.clear();
  // Runs recheck on every way out of present, the early returns included, once the renderer for
  // this frame is settled.
  struct atEnd {
    windowHost* h;
    ~atEnd() { h->recheck(); }
  } checking{this};

  if (s.Width <= 0 || s.Height <= 0) return;
  if (!(s.Background == background)) {
    background = s.Background;
    if (auto* b = dynamic_cast<platform::BackgroundSurface*>(conn->Surface)) {
      b->SetBackground(background.R, background.G, background.B, background.A);
    }
  }
  // Outside a frame callback the frame that is asked for draws a new scene.
  if (!framing) {
    rt->wholeAsked = true;
    frameAsked = true;
    conn->Surface->RequestFrame();
    return;
  }
  base::MonoTime t = now();
  bool retryDue = retryAt != none && retryAt <= t;
  if (!gpuTried) {
    makeGPU();
  } else if (gpu) {
    if (retryDue && degraded) {
      gpu->Release();
      gpu.reset();
      makeGPU();
    }
  } else if (retryDue) {
    makeGPU();
  }
  lastFrame = t;
  armIdle(idleAfter);
  useWide(s, t);

  if (render(s)) {
    path = degraded ? pathGPUSoftware : pathGPU;
  } else {
    // Drawn into the pixels the window shows where it lends them: no copy of the window.
    platform::LentPixels lent;
    // With no lent pixels, soft draws into its own image instead.
    if (auto* l = dynamic_cast<platform::LendingSurface*>(conn->Surface)) lent = l->LendPixels(s.Width, s.Height);
    std::span<const scene::IntRect> damage =
        lent.Pixels != nullptr
            ? soft.Render(s, raster::Image::Wrap({lent.Pixels, size_t(lent.Stride) * size_t(s.Height)}, s.Width, s.Height, lent.Stride),
                          lent.Kept)
            : soft.Render(s);
    const raster::Image& img = soft.Image;
    if (auto* d = dynamic_cast<platform::DamageSurface*>(conn->Surface)) {
      std::vector<platform::Rect> rects;
      rects.reserve(damage.size());
      // Corners become origin and size: Min (10, 20) and Max (30, 50) give {10, 20, 20, 30}.
      for (const scene::IntRect& r : damage) rects.push_back({r.Min.X, r.Min.Y, r.Dx(), r.Max.Y - r.Min.Y});
      d->PresentDamage(img.Pix.data(), img.Stride, img.W, img.H, rects);
    } else {
      conn->Surface->PresentPixels(img.Pix.data(), img.Stride, img.W, img.H);
    }
    refreshPresented();
    path = pathMemory;
  }
  ready();
}

void windowHost::ready() {
  if (shown) return;
  shown = true;
  if (auto* f = dynamic_cast<platform::FirstFrameSurface*>(conn->Surface)) f->FirstFrame();
  if (conn->Ready && conn->Post) conn->Post(conn->Ready);
}

// Compares the renderer now in use with the last answer of accelerated(). If they differ, the
// scene was built on a stale answer, so a whole new frame is asked for. Clearing asked limits this
// to one check per question.
void windowHost::recheck() {
  if (!asked) return;
  asked = false;
  bool now = gpu && !drawsInSoftware(gpu.get());
  if (now != told && conn->Invalidate) {
    rt->wholeAsked = true;
    conn->Invalidate();
  }
}

// Inside a frame the first renderer is made here, ahead of present, so that the answer rests on a
// real attempt.
bool windowHost::accelerated() {
  if (framing && !gpuTried) makeGPU();
  told = gpu && !drawsInSoftware(gpu.get());
  asked = true;
  return told;
}

std::string windowHost::framePath() {
  if (path == pathGPU) {
    if (auto* f = dynamic_cast<frameInfoRenderer*>(gpu.get())) {
      std::string info = f->FrameInfo();
      if (!info.empty()) return path + ": " + info;
    }
  }
  return path;
}

// Returns false when the CPU has to draw. The first failure in a frame gets a fresh renderer at
// once; the second sets a retry delay and gives up, so a renderer that keeps failing cannot loop
// here.
bool windowHost::render(scene::Scene& s) {
  int failures = 0;
  while (gpu) {
    base::Status st = gpu->Render(s);
    if (st) return true;
    base::Logf("vexa: drawing without the GPU: %v", st.error());
    base::Duration lived = now() - gpuSince;
    gpu->Release();
    gpu.reset();
    if (++failures == 2) {
      retryLater();
      break;
    }
    // A renderer that worked for a long time starts the delays again.
    if (lived > longLife) backoff = {};
    makeGPU();
  }
  return false;
}

void windowHost::makeGPU() {
  // Read before gpuTried is set: only the first attempt is not a retry. If that one fails, no
  // later attempt is scheduled.
  bool retry = gpuTried;
  gpuTried = true;
  retryAt = none;
  platform::SurfaceNative native = conn->Surface->Native();
  // Neither case sets retryAt, so the CPU renderer stays in use.
  if (cpuOnly() || allZero(native)) return;
  auto made = newGPU()(native);
  if (!made) {
    base::Logf("vexa: drawing without the GPU: %v", made.error());
    if (retry) retryLater();
    return;
  }
  std::unique_ptr<gpuRenderer> r = std::move(*made);
  bool software = drawsInSoftware(r.get());
  // Software counts as degraded only if the first renderer made was a hardware one; otherwise
  // there is nothing better to wait for.
  if (retry && onGPU && software) {
    if (!degraded) base::Log("vexa: drawing in software until the GPU is back");
    degraded = true;
    retryLater();
  } else if (retry) {
    if (!software) base::Log("vexa: drawing with the GPU again");
    degraded = false;
  } else {
    onGPU = !software;
  }
  gpu = std::move(r);
  gpuSince = now();
  wide = false;
  if (auto* p = dynamic_cast<postingRenderer*>(gpu.get()); p && conn->Post) p->SetPost(conn->Post);
}

// Successive delays from zero are 1, 2, 4, 8, 16 and then 30 seconds, as 32 is cut to maxRetry.
void windowHost::retryLater() {
  backoff *= 2;
  if (backoff < minRetry) backoff = minRetry;
  if (backoff > maxRetry) backoff = maxRetry;
  retryAt = now() + backoff;
}

void windowHost::useWide(const scene::Scene& s, base::MonoTime t) {
  auto* w = dynamic_cast<wideRenderer*>(gpu.get());
  if (!w) return;
  if (!s.Wide.empty()) wideUntil = t + wideFor;
  auto* gamut = dynamic_cast<platform::WideGamutSurface*>(conn->Surface);
  bool want = t < wideUntil && gamut && gamut->WideGamut();
  // The state kept is what SetWide returns, not what was wanted, so a refused change is tried
  // again on the next frame.
  if (want != wide) wide = w->SetWide(want);
}

void windowHost::armIdle(base::Duration d) {
  if (!conn->Post) return;
  base::MonoTime at = now() + d;
  // A timer that is due sooner is left alone, and idle() arms the remainder. Armed at 0 s and with
  // a last frame at 1.5 s, it fires at 2 s, finds 0.5 s passed and waits 1.5 s more.
  if (idleArmed && idleAt <= at) return;
  idleAt = at;
  idleArmed = true;
  if (idleTimer) {
    idleTimer.Reset(d);
  } else {
    auto post = conn->Post;
    idleTimer = sched->After(d, [post, run = later([](windowHost& h) { h.idle(); })] { post(run); });
  }
}

void windowHost::idle() {
  idleArmed = false;
  base::Duration since = now() - lastFrame;
  if (since < idleAfter) {
    armIdle(idleAfter - since);
    return;
  }
  soft.Release();
  if (auto* i = dynamic_cast<platform::IdleSurface*>(conn->Surface)) i->Idle();
}

// True means the frame must wait and displayReady will start it; false means it can be drawn now.
bool windowHost::waitDisplay(base::MonoTime at) {
  displayWaiter* w = dynamic_cast<displayWaiter*>(gpu.get());
  if (!w) w = refresh.get();
  if (!w || !dynamic_cast<platform::PacedSurface*>(conn->Surface) || !conn->Post) return false;
  // Already registered with this waiter: the first frame time is kept. A different waiter, after a
  // renderer change, is asked afresh.
  if (waiting && waitingOn == w) return true;
  if (!wake) {
    auto post = conn->Post;
    wake = [post, run = later([](windowHost& h) { h.displayReady(); })] { post(run); };
  }
  if (w->Ready(wake)) return false;
  waiting = true;
  waitingOn = w;
  waitedAt = at;
  return true;
}

void windowHost::displayReady() {
  // Drops a wake that arrives after the wait has ended.
  if (!waiting) return;
  waiting = false;
  waitingOn = nullptr;
  rt->frameAt = waitedAt;
  if (auto* p = dynamic_cast<platform::PacedSurface*>(conn->Surface)) p->FrameNow();
}

void windowHost::refreshPresented() {
  auto* r = dynamic_cast<platform::RefreshSurface*>(conn->Surface);
  if (!r || !conn->Post) return;
  if (!refresh) refresh = std::make_shared<refreshWaiter>();
  refresh->surface = r;
  refresh->post = conn->Post;
  double hz = conn->Surface->RefreshRate();
  refresh->period = hz > 0 ? std::chrono::duration_cast<base::Duration>(std::chrono::duration<double>(1 / hz))
                           : defaultPeriod;
  refresh->presented();
}

// One wait runs at a time. The outer thread bounds the wait, while an inner one makes the blocking
// AwaitRefresh call, which may take longer.
void refreshWaiter::presented() {
  if (waiting) return;
  waiting = true;
  auto self = shared_from_this();
  // The main thread's fields are copied here; self keeps the waiter alive while the detached
  // threads run.
  std::thread([self, surf = surface, per = period, post = post] {
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<flushQueue> q;
    {
      std::lock_guard lock(self->mu_);
      // A call still blocked from an earlier frame is shared, so slow refreshes do not pile up
      // threads.
      if (!self->flush_) {
        self->flush_ = std::make_shared<flushQueue>();
        std::thread([self, surf, q = self->flush_] {
          if (!self->stopped_) surf->AwaitRefresh();
          {
            std::lock_guard l(q->mu);
            q->closed = true;
          }
          q->cv.notify_all();
        }).detach();
      }
      q = self->flush_;
    }
    bool closed;
    {
      std::unique_lock l(q->mu);
      // At 60 Hz this gives up after about 33 ms. On a timeout flush_ stays set, and the next wait
      // joins the same call.
      closed = q->cv.wait_for(l, 2 * per, [&] { return q->closed; });
    }
    if (closed) {
      std::lock_guard lock(self->mu_);
      if (self->flush_ == q) self->flush_.reset();
    }
    // With a 16 ms period and a refresh after 3 ms, 5 ms are left to sleep.
    auto left = per / 2 - (std::chrono::steady_clock::now() - start);
    if (left > base::Duration::zero()) std::this_thread::sleep_for(left);
    post([self] { self->refreshed(); });
  }).detach();
}

void refreshWaiter::refreshed() {
  waiting = false;
  // wake is emptied before it is called, so a callback that registers again through Ready is not
  // lost.
  if (wake) std::exchange(wake, nullptr)();
}

// Keeps one callback: a later call during the same wait replaces the earlier one.
bool refreshWaiter::Ready(std::function<void()> w) {
  if (!waiting) return true;
  wake = std::move(w);
  return false;
}

}  // namespace vexa::ui
