// Attaching a view to a window, the host operations over the surface connection, surface
// events, captures, detaching and the automation view.

#include "vexa/ui/window_host.h"

#include <cmath>
#include <thread>
#include <utility>

#include "vexa/ui/painter.h"
#include "vexa/ui/refresh.h"
#include "vexa/ui/textlink.h"

namespace vexa::ui {

namespace {

// Values of SurfaceEvent::Kind that event() handles itself; other kinds go straight to the engine.
constexpr int kindFrame = 0, kindInvalidated = 1, kindRendererReset = 26, kindTabOut = 28;

// Compares exactly and in order, so the same views in another order count as a change. The cover
// counts are compared before the covers, which keeps the inner loop's index valid for both lists.
bool samePlacements(const std::vector<platform::WebViewPlacement>& a, const std::vector<platform::WebViewPlacement>& b) {
  auto same = [](const platform::RectF& x, const platform::RectF& y) {
    return x.X == y.X && x.Y == y.Y && x.W == y.W && x.H == y.H;
  };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (a[i].WebView != b[i].WebView || !same(a[i].Frame, b[i].Frame) || !same(a[i].Clip, b[i].Clip) ||
        a[i].Covers.size() != b[i].Covers.size()) {
      return false;
    }
    for (size_t j = 0; j < a[i].Covers.size(); j++) {
      if (!same(a[i].Covers[j], b[i].Covers[j])) return false;
    }
  }
  return true;
}

// The host whose frame runs on this thread: an invalidation from inside it comes from the
// frame itself, while one from another thread (a program's output) does not.
thread_local windowHost* framingHost = nullptr;

}  // namespace

// Returns a reference so that the function can be replaced. It is allocated once and never
// destroyed, so it stays usable during process exit. The default does nothing on a surface without
// a maximize button area.
maximizePlacer& maximizeButtonPlacer() {
  static maximizePlacer* p = new maximizePlacer([](platform::Surface* s, Rect r) {
    if (auto* m = dynamic_cast<platform::MaximizeButtonSurface*>(s)) {
      m->SetMaximizeButton(static_cast<int>(std::lround(r.X)), static_cast<int>(std::lround(r.Y)),
                           static_cast<int>(std::lround(r.W)), static_cast<int>(std::lround(r.H)));
    }
  });
  return *p;
}

windowHost::windowHost(std::shared_ptr<vexa::surface::Conn> c, hostOptions o)
    : conn(std::move(c)),
      clock(o.clock ? o.clock : &base::SystemClock()),
      sched(o.scheduler ? o.scheduler : &base::SystemScheduler()) {}

// The timers stop before the members go. The engine is not touched here: as the last member
// declared, it is destroyed first, while the connection and the renderers still exist.
windowHost::~windowHost() {
  idleTimer.Stop();
  afterT.Stop();
  repaintT.Stop();
  if (gpu) gpu->Release();
}

std::shared_ptr<windowHost> windowHost::attach(engine::View view, std::shared_ptr<vexa::surface::Conn> c,
                                               hostOptions o) {
  // The host has to exist before its engine, because newRuntime takes the host; rt is null until
  // the next statement. The constructor is private, which rules out make_shared.
  std::shared_ptr<windowHost> h(new windowHost(std::move(c), o));
  h->rt = newRuntime(std::move(view), h.get());
  // The clock is captured as a bare pointer, so a clock passed in the options must outlive the
  // engine.
  if (o.clock) h->rt->clock = [clk = o.clock] { return clk->Now(); };
  {
    // Drag previews sample the last frame drawn on the CPU; automation waits on frames asked.
    windowHost* self = h.get();
    // A bare pointer is enough in these three functions: the engine that stores them is owned by
    // the host. A weak or shared pointer would add nothing, and a shared one would form a cycle.
    h->rt->abilities.renderLastFrame = [self] {
      frameImage out;
      // Before the first presented scene, or with a scene of no size, the caller gets an image
      // without pixels.
      if (!self->last || self->last->Width <= 0 || self->last->Height <= 0) return out;
      std::unique_ptr<raster::Image> img = raster::NewImage(self->last->Width, self->last->Height);
      raster::Render(*img, *self->last);
      out.width = img->W;
      out.height = img->H;
      out.scale = self->last->Scale;
      // The copy is packed at four bytes a pixel with no gaps between rows. An image 200 wide and
      // 100 high takes 80000 bytes, and row 3 starts at byte 2400.
      out.bgra.resize(static_cast<size_t>(img->W) * static_cast<size_t>(img->H) * 4);
      for (int y = 0; y < img->H; y++) {
        std::copy_n(img->Row(y), static_cast<size_t>(img->W) * 4, out.bgra.data() + static_cast<size_t>(y) * static_cast<size_t>(img->W) * 4);
      }
      return out;
    };
    h->rt->abilities.framePending = [self] { return self->FramePending(); };
    paintOf(*h->rt).links.accelerated = [self] { return self->accelerated(); };
  }

  std::weak_ptr<windowHost> weak = h;
  // Wraps a handler for the connection. The host owns the connection, so the handlers hold the
  // host weakly to avoid a cycle. While a handler runs, the locked pointer keeps the host alive,
  // even if the handler detaches it. Once the host is gone or detached, the call returns the
  // default value of the handler's result, such as false for Event. The expression inside decltype
  // is never evaluated, so its lock() is not dereferenced.
  auto with = [weak](auto fn) {
    return [weak, fn](auto&&... args) {
      if (auto self = weak.lock(); self && !self->detached) return fn(*self, std::forward<decltype(args)>(args)...);
      return decltype(fn(*weak.lock(), std::forward<decltype(args)>(args)...))();
    };
  };
  vexa::surface::Conn& cn = *h->conn;
  cn.Event = with([](windowHost& self, platform::SurfaceEvent& ev) { return self.event(ev); });
  cn.ThemeChanged = with([](windowHost& self) {
    self.uiFont();
    self.rt->darkKnown = self.rt->prefsKnown = false;
    self.rt->requestFrame();
  });
  cn.TitleBarChanged = with([](windowHost& self) { self.rt->requestFrame(); });
  cn.MenuChosen = with([](windowHost& self) {
    if (self.rt->seams.typingHidesTip) self.rt->seams.typingHidesTip(false);
  });
  cn.Changed = with([](windowHost& self) { self.rt->changed(); });
  cn.LocaleChanged = with([](windowHost& self) {
    self.textLanguage();
    self.rt->requestFrame();
  });
  cn.Capture = with([](windowHost& self) { return self.capture(); });
  cn.Detach = with([](windowHost& self) { self.detach(); });
  if (cn.DevTools) cn.ToggleDevTools = with([](windowHost& self) { self.rt->toggleInspector(); });
  h->rt->insp.enabled = cn.DevTools;
  h->uiFont();
  h->textLanguage();
  // Automation exists only when something outside the toolkit installed the hook.
  if (vexa::surface::Automate) vexa::surface::Automate(cn, *h);
  // Started after the font family and language are set. The thread holds no reference to the host,
  // so the window may close while it runs.
  std::thread([] { sharedText().Preload(); }).detach();
  // Set before the request: if the surface delivered the frame during the call, setting the flag
  // afterwards would leave it claiming a frame that had already run.
  h->frameAsked = true;
  cn.Surface->RequestFrame();
  return h;
}

// The weak pointer keeps a queued task from prolonging the host's life. It needs a shared owner,
// so this cannot be called from the constructor.
std::function<void()> windowHost::later(std::function<void(windowHost&)> fn) {
  std::weak_ptr<windowHost> weak = weak_from_this();
  return [weak, fn = std::move(fn)] {
    if (auto self = weak.lock(); self && !self->detached) fn(*self);
  };
}

// The text system is shared by the whole process, so these settings reach every window and the
// last caller wins.
void windowHost::uiFont() {
  if (conn->UIFont) sharedText().SetUIFamily(conn->UIFont());
  if (conn->FontRendering) sharedText().SetFontRendering(conn->FontRendering());
}

void windowHost::textLanguage() { sharedText().SetLanguage(conn->Locale ? conn->Locale() : std::string()); }

bool windowHost::event(platform::SurfaceEvent& ev) {
  if (detached) return false;
  switch (ev.Kind) {
    case kindRendererReset:
      // Drops the renderer and forgets both the earlier attempt and its retry time, then asks for
      // a whole frame, since repainting parts alone would not restore the content.
      if (gpu) {
        gpu->Release();
        gpu.reset();
      }
      gpuTried = false;
      retryAt = {};
      rt->wholeAsked = true;
      frameAsked = true;
      conn->Surface->RequestFrame();
      return false;
    case kindTabOut:
      // placed and views are parallel lists built together by placeWebViews, so the index of the
      // platform view finds the toolkit's view.
      for (size_t i = 0; i < placed.size() && i < views.size(); i++) {
        if (placed[i].WebView == ev.WebView) {
          if (rt->hooks.tabOutOfWebView) rt->hooks.tabOutOfWebView(views[i], (ev.Mods & 1) != 0);
          break;
        }
      }
      return false;
    case kindInvalidated:
      // With no GPU renderer the cast of a null pointer gives null and nothing is invalidated
      // here. The event still goes on to the engine after the switch.
      if (auto* inv = dynamic_cast<invalidatableRenderer*>(gpu.get())) inv->Invalidate();
      break;
    case kindFrame: {
      // True keeps the surface's display link running: for a paced frame put off until the
      // display is ready, for a frame that asked for the next one (an animation), while the
      // pointer is held (a drag follows the pointer's moves, which the toolkit hands over on
      // the link's ticks) and while input waits for a frame. An idle window lets its link
      // pause, so that what arrives later is drawn at once rather than at the next tick.
      if (ev.Paced && waitDisplay(now())) return true;
      waiting = false;
      waitingOn = nullptr;
      framing = true;
      // Cleared before the engine runs, so that a request made during the frame, as by an
      // animation, sets it again and is seen by the return below. Clearing it afterwards would
      // lose that request.
      frameAsked = false;
      // The previous value is kept because one host's frame may run inside another's on the same
      // thread; the outer frame must find its own host again.
      windowHost* outer = std::exchange(framingHost, this);
      rt->event(ev);
      framingHost = outer;
      framing = false;
      // The frame itself may have closed the window, and then the engine's state is no longer
      // consulted.
      if (detached) return false;
      return frameAsked || rt->pressed != nullptr || rt->keysPending() || !rt->behind.empty();
    }
    default:
      break;
  }
  return rt->event(ev);
}

vexa::surface::Capture windowHost::capture() {
  // Runs a frame first when nothing has been drawn yet or the engine is held. The scene is then
  // rendered on the CPU, whichever renderer drew it on screen.
  if (!last || rt->held) rt->runFrame();
  if (!last || last->Width <= 0 || last->Height <= 0) return {};
  std::unique_ptr<raster::Image> img = raster::NewImage(last->Width, last->Height);
  raster::Render(*img, *last);
  return {img->W, img->H, img->RGBA()};
}

void windowHost::detach() {
  if (detached) return;
  // Set first, so that whatever closing the engine sets off finds the host detached: event() and
  // tasks made by later() then do nothing. It also makes a second call harmless.
  detached = true;
  idleTimer.Stop();
  idleArmed = false;
  rt->close();
  if (refresh) refresh->stop();
  soft.Release();
  if (gpu) {
    gpu->Release();
    gpu.reset();
  }
}

std::pair<platform::AccessTree, std::map<uint64_t, std::any>> windowHost::AutomationTree() {
  return rt->automationTree();
}

// True from the request until the frame starts. A paced frame put off for the display still
// counts, because event() returns before clearing the flag.
bool windowHost::FramePending() { return frameAsked && !detached; }

// --- Host operations.

void windowHost::afterTimer(base::MonoTime at) {
  // The function passed here is called only when the timer is first made; later calls just reset
  // the time. What it captures must therefore stay valid for every firing, and the requested time
  // must not be among it.
  arm(afterT, at, [this] {
    std::weak_ptr<windowHost> weak = weak_from_this();
    return [weak] {
      // The view asked to be built at this time: not a frame of parts alone.
      if (auto self = weak.lock()) {
        self->rt->wholeAsked = true;
        if (self->conn->Invalidate) self->conn->Invalidate();
      }
    };
  });
}

void windowHost::repaintTimer(base::MonoTime at) {
  arm(repaintT, at, [this] {
    std::weak_ptr<windowHost> weak = weak_from_this();
    // The task is prepared when the timer is made, and the timer callback only posts it. The
    // repaint thus runs where the connection runs posted work, and later() checks then whether the
    // host is still attached.
    return [weak, run = later([](windowHost& h) { h.rt->repaintNow(); })] {
      if (auto self = weak.lock()) self->post(run);
    };
  });
}

void windowHost::cancelDataDrag() {
  if (conn->CancelDataDrag) conn->CancelDataDrag();
}

std::vector<transfer::Format> windowHost::clipboardFormats() {
  return conn->Clipboard ? conn->Clipboard->Formats() : std::vector<transfer::Format>{};
}

void windowHost::escape() {
  if (conn->Escape) conn->Escape();
}

bool windowHost::framesAtOnce() { return dynamic_cast<platform::ImmediateFrameSurface*>(conn->Surface) != nullptr; }

// Requests are merged: three calls made before the posted task runs lead to a single changed() or
// requestFrame().
void windowHost::invalidate() {
  // Asked by the frame's own build (a view that waits for its layout): the next frame keeps
  // to the display link, as an animation's would, rather than being drawn at once.
  if (framingHost == this) requestFrame();
  if (!conn->Post) {
    if (conn->Invalidate) conn->Invalidate();
    return;
  }
  // Any thread. A new build only while a whole frame is still asked for when the request is
  // taken up: parts asked from outside (a terminal's output) are repainted alone, and a frame
  // that began since the request has built what it asked for.
  if (invalidPosted.exchange(true)) return;
  conn->Post(later([](windowHost& h) {
    // Cleared before the work, so that a request arriving while it runs posts a new task instead
    // of being swallowed.
    h.invalidPosted = false;
    if (h.rt->wholeAsked) h.rt->changed();
    else h.requestFrame();
  }));
}

bool windowHost::isDark() { return conn->IsDark && conn->IsDark(); }

std::string windowHost::locale() { return conn->Locale ? conn->Locale() : std::string(); }

bool windowHost::occluded() {
  // Until the window has been shown, and on surfaces that cannot tell, it counts as visible, so
  // drawing is not held back.
  if (!shown) return false;
  auto* o = dynamic_cast<platform::OccludableSurface*>(conn->Surface);
  return o && o->Occluded();
}

// The address is checked before the connection is looked at, so a refused one such as
// "javascript:alert(1)" never reaches it. A refusal is posted, so done does not run inside this
// call.
void windowHost::openURL(std::string_view url, std::function<void(std::optional<base::Error>)> done) {
  std::optional<base::Error> refused;
  if (!SafeToOpen(url)) {
    refused = base::Error("vexa: refusing to open an address that is not http, https or mailto");
  } else if (!conn->OpenURL) {
    refused = base::Error("vexa: the window cannot open addresses");
  }
  if (!refused) {
    conn->OpenURL(std::string(url), std::move(done));
    return;
  }
  if (done) post([done, err = *refused] { done(err); });
}

void windowHost::placeWebViews(const std::vector<placedWebView>& list) {
  std::vector<platform::WebViewPlacement> out;
  std::vector<vexa::surface::WebView*> from;
  for (const placedWebView& v : list) {
    platform::WebView* p = platformWebView(v.view);
    // A view without a platform view is left out of both lists, which keeps their indexes in step.
    // If the second of three has none, index 1 is the third view in each.
    if (!p) continue;
    out.push_back(platform::WebViewPlacement{p, v.frame, v.clip, v.covers});
    from.push_back(v.view);
  }
  // An unchanged layout is not sent again. The comparison needs the old list, so placed is
  // replaced only afterwards.
  if (samePlacements(out, placed)) return;
  placed = std::move(out);
  views = std::move(from);
  if (conn->PlaceWebViews) conn->PlaceWebViews(placed);
  else conn->Surface->PlaceWebViews(placed);
}

platform::WebView* windowHost::platformWebView(vexa::surface::WebView* v) {
  return v ? v->SurfaceWebView(*conn) : nullptr;
}

void windowHost::popupMenu(const platform::Menu& menu, float x, float y, std::function<void(int64_t)> chosen) {
  if (conn->PopupMenu) conn->PopupMenu(menu, x, y, std::move(chosen));
}

void windowHost::post(std::function<void()> fn) {
  if (conn->Post) conn->Post(std::move(fn));
  else if (conn->Invalidate) conn->Invalidate();
}

platform::Preferences windowHost::preferences() {
  return conn->Preferences ? conn->Preferences() : platform::Preferences{};
}

std::string windowHost::readClipboard() { return conn->Clipboard ? conn->Clipboard->ReadText() : std::string(); }

transfer::Data windowHost::readClipboardData(const std::vector<transfer::Format>& formats) {
  if (!conn->Clipboard) return {};
  auto data = conn->Clipboard->ReadData(formats);
  // A failed read and a window without a clipboard both give empty data, so the caller cannot tell
  // them apart.
  return data ? std::move(*data) : transfer::Data{};
}

float windowHost::refreshRate() { return static_cast<float>(conn->Surface->RefreshRate()); }

platform::Region windowHost::region() { return conn->Region ? conn->Region() : platform::Region{}; }

// For the main thread only, as frameAsked is a plain bool; other threads go through invalidate().
void windowHost::requestFrame() {
  frameAsked = true;
  conn->Surface->RequestFrame();
}

bool windowHost::rightToLeft() { return conn->RightToLeft && conn->RightToLeft(); }

void windowHost::setCursor(Cursor c) { conn->Surface->SetCursor(c); }

void windowHost::setDropFormats(const std::vector<transfer::Format>& formats) { conn->Surface->SetDropFormats(formats); }

void windowHost::setFrameRate(float fps) {
  if (auto* f = dynamic_cast<platform::FrameRateSurface*>(conn->Surface)) f->SetFrameRate(fps);
}

void windowHost::setMaximizeButton(Rect r) {
  // The replaceable function may have been set to an empty one, which would throw if called.
  if (maximizeButtonPlacer()) maximizeButtonPlacer()(conn->Surface, r);
}

void windowHost::setAppMenuButton(Rect r) {
  if (auto* m = dynamic_cast<platform::AppMenuSurface*>(conn->Surface)) {
    m->SetAppMenuButton(static_cast<int>(std::lround(r.X)), static_cast<int>(std::lround(r.Y)),
                        static_cast<int>(std::lround(r.W)), static_cast<int>(std::lround(r.H)));
  }
}

// The posted task holds the connection rather than the host, so the connection stays alive until
// the task has run.
void windowHost::openAppMenu(bool byKey) {
  // Shown after the input that asked for it, as the content's own menus are.
  post([c = conn, byKey] {
    if (auto* m = dynamic_cast<platform::AppMenuSurface*>(c->Surface)) m->OpenAppMenu(byKey);
  });
}

void windowHost::setTextInput(const TextInputState& s) {
  platform::TextInputState out;
  out.Active = s.Active;
  out.Caret = {s.Caret.X, s.Caret.Y, s.Caret.W, s.Caret.H};
  out.NoInputMethod = s.NoInputMethod;
  out.Client = s.Adapter;
  conn->Surface->SetTextInput(out);
}

hostSize windowHost::size() {
  platform::SurfaceSize s = conn->Surface->Size();
  float scale = static_cast<float>(s.Scale);
  // A scale of 0 or less is reported as 1, so that callers can divide by it.
  return {static_cast<float>(s.Width), static_cast<float>(s.Height), scale > 0 ? scale : 1};
}

base::Status windowHost::startDataDrag(transfer::Data data, std::any local, transfer::DragOptions opts, float x,
                                       float y) {
  if (!conn->StartDataDrag) return base::Err("vexa: the window cannot start drags");
  return conn->StartDataDrag(std::move(data), std::move(local), std::move(opts), x, y);
}

void windowHost::startDrag() {
  if (conn->StartDrag) conn->StartDrag();
}

void windowHost::tabIntoWebView(vexa::surface::WebView* v, bool back) {
  if (platform::WebView* p = platformWebView(v)) p->TabInto(back);
}

void windowHost::takeKeyboard() {
  if (auto* k = dynamic_cast<platform::KeyboardSurface*>(conn->Surface)) k->TakeKeyboard();
}

// Without a title bar query, all measures are zero and the content gets the full window.
ui::TitleBar windowHost::titleBar() {
  if (!conn->TitleBar) return {};
  platform::TitleBar t = conn->TitleBar();
  return {static_cast<float>(t.Height), static_cast<float>(t.Left), static_cast<float>(t.Right)};
}

void windowHost::titleBarDoubleClicked() {
  if (conn->TitleBarDoubleClicked) conn->TitleBarDoubleClicked();
}

void windowHost::updateAccessibility(const platform::AccessTree& tree) { conn->Surface->UpdateAccessibility(tree); }

bool windowHost::vibrancy() {
  auto* m = dynamic_cast<platform::MaterialSurface*>(conn->Surface);
  return m && m->ShowsMaterial();
}

void windowHost::writeClipboard(const std::string& text) {
  if (conn->Clipboard) (void)conn->Clipboard->WriteText(text);
}

void windowHost::writeClipboardData(const transfer::Data& data) {
  if (conn->Clipboard) (void)conn->Clipboard->WriteData(data, nullptr);
}

// --- Content.

void Content::AttachContent(std::shared_ptr<vexa::surface::Conn> conn) {
  // A window on screen shows real text: the process's text system serves every window.
  installSystemText();
  // Hosts of closed windows are dropped here, at the next attach, rather than when they detach.
  // This list is what keeps a host alive, since the connection's handlers refer to it weakly. The
  // view function is copied for each window, so one content can serve several.
  std::erase_if(hosts_, [](const std::shared_ptr<windowHost>& h) { return h->detached; });
  hosts_.push_back(windowHost::attach(view_, std::move(conn), opts_));
}

std::vector<std::shared_ptr<windowHost>> Content::hosts() const {
  std::vector<std::shared_ptr<windowHost>> out;
  for (const auto& h : hosts_) {
    // Detached hosts can stay in the list until the next attach, so they are filtered out here.
    // The returned pointers keep their hosts alive as long as the caller holds them.
    if (!h->detached) out.push_back(h);
  }
  return out;
}

std::shared_ptr<Content> View(engine::View view) { return std::make_shared<Content>(std::move(view)); }

bool Context::Accelerated() const {
  engine* rt = rtOpen();
  // Gives false when no engine is open or when its host is of another kind, such as one used in
  // tests.
  auto* h = rt ? dynamic_cast<windowHost*>(rt->host) : nullptr;
  return h && h->accelerated();
}

}  // namespace vexa::ui
