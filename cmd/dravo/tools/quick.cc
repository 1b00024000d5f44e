// The quick terminal: its system-wide shortcut, its panel window sliding down from the top of
// the display under the pointer, and its own terminal on the selected session's scratch pane.

#include "cmd/dravo/tools/quick.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "base/log.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/panes/terms.h"
#include "vexa/app.h"
#include "vexa/mainloop.h"
#include "vexa/modules.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/tray.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/window_host.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
namespace vt = vexa::terminal;

// --- Shapes ------------------------------------------------------------------------------------

const proto::Pane* scratchPane(const proto::Session& s) {
  // The returned pointer aims into s.Scratch, so it holds only while that session and its list
  // stay unchanged; attachQuick copies the ID out before starting its background work.
  for (const auto& p : s.Scratch) {
    if (p.ID == s.Focus) return &p;
  }
  return s.Scratch.empty() ? nullptr : &s.Scratch.front();
}

bool onScratch(const proto::Session& s) {
  return std::any_of(s.Scratch.begin(), s.Scratch.end(), [&](const proto::Pane& p) { return p.ID == s.Focus; });
}

// The cast cuts the fraction off: a work area 999 high gives 399.6, so 399. X and Y are kept, so
// the panel hangs from the work area's top edge, not the display's.
vexa::Rectangle quickRect(const vexa::Rectangle& work) {
  return {work.X, work.Y, work.Width, static_cast<int64_t>(quickShare * static_cast<double>(work.Height))};
}

int64_t slideAt(int64_t from, int64_t to, double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Cubic ease-out: at t = 0.5 this is 1 - 0.125 = 0.875, so a slide from -400 to 0 has already
  // reached -50. The clamp above keeps a late tick from overshooting.
  const double eased = 1 - std::pow(1 - t, 3);
  // std::round takes halves away from zero.
  return from + static_cast<int64_t>(std::round(eased * static_cast<double>(to - from)));
}

// The floor takes over below an area of 400: 300 gives 135, raised to 180, while 1000 gives 450.
float dropHeight(float area) { return std::max(dropShare * area, dropLeast); }

// --- The global shortcut ---------------------------------------------------------------------

void App::applyGlobalShortcuts() {
  // Stays empty while a shortcut is being recorded, which makes the code below release the
  // registered accelerator.
  std::string want;
  if (recording.empty()) {
    if (const actions::Action* a = actions::Find("quickTerminal.toggle")) want = shortcutOf(set, *a);
  }
  // Compares with what was last asked for, not with what is held. After a refusal quick.keys is
  // empty but quick.asked is set, so repeated calls neither retry nor toast again.
  if (want == quick.asked) return;
  quick.asked = want;
  if (!quick.keys.empty()) {
    vexa::GlobalShortcut().Unregister(quick.keys);
    quick.keys.clear();
  }
  if (want.empty()) return;
  std::weak_ptr<App> weak = weak_from_this();
  auto st = vexa::GlobalShortcut().Register(want, [weak] {
    if (auto self = weak.lock()) self->toggleQuick();
  });
  if (st) {
    quick.keys = want;
    return;
  }
  base::Logf("nuvi: quick terminal: %v", st.error());
  toast(loc::ToastGlobalShortcutFailed(actions::Label(want), st.error().Message()));
}

// --- Showing and hiding ----------------------------------------------------------------------

void App::toggleQuick() {
  if (quick.shown) {
    hideQuick();
    return;
  }
  const bool justBlurred = quick.blurred != base::MonoTime{} && clock().Now() - quick.blurred < blurGrace;
  // Cleared whichever way the press is taken, so one blur swallows at most one press and the next
  // one shows the window.
  quick.blurred = {};
  if (!justBlurred) showQuick();
}

void App::showQuick() {
  quick.drop = false;
  if (!quick.win) makeQuick();
  if (!quick.win) return;
  if (const proto::Session* s = sessionByID(selected)) openScratch(*s);
  attachQuick();
  const vexa::platform::Point at = vexa::Screen().CursorScreenPoint();
  const vexa::platform::Rect wa = vexa::Screen().DisplayNearestPoint(at).WorkArea;
  const vexa::Rectangle r = quickRect({wa.X, wa.Y, wa.Width, wa.Height});
  // Set before the window is shown and focused, because the blur handler ignores a window not
  // marked as shown.
  quick.shown = true;
  quick.ref.Focus();
  // Shown first: a hidden window does not take a new size.
  quick.win->Show();
  quick.win->Focus();
  // With a work area at Y 25 and a height of 400, this slides from -375 to 25.
  slideQuick(r, r.Y - r.Height, r.Y, nullptr);
}

void App::hideQuick() {
  if (!quick.shown) return;
  hidePanel();
  if (const proto::Session* s = sessionByID(selected)) leaveScratch(*s);
}

// Hides the window without calling leaveScratch, which hideQuick adds. The flag is cleared before
// the slide, so a blur caused by hiding is not recorded as a hot key press.
void App::hidePanel() {
  if (!quick.shown) return;
  quick.shown = false;
  if (!quick.win) return;
  // Starting from the current bounds lets a hide that interrupts the slide in continue from where
  // the window is, without a jump.
  const vexa::Rectangle r = quick.win->Bounds();
  std::weak_ptr<vexa::Window> w = quick.win;
  slideQuick(r, r.Y, r.Y - r.Height, [w] {
    if (auto win = w.lock()) win->Hide();
  });
}

void App::slideQuick(vexa::Rectangle r, int64_t from, int64_t to, std::function<void()> done) {
  // Taking a new number cancels the slide before it: its loop stops at the next tick that sees a
  // different count, and its done is not run.
  const int64_t n = ++*quick.slides;
  vexa::WindowPtr w = quick.win;
  if (!w) return;
  if (vexa::Theme().Preferences().ReduceMotion) {
    w->SetBounds({r.X, to, r.Width, r.Height});
    if (done) done();
    return;
  }
  w->SetBounds({r.X, from, r.Width, r.Height});
  std::weak_ptr<vexa::Window> weak = w;
  // The loop sleeps, so it must stay off the UI thread. It holds the shared counter and a weak
  // window, not the App, and so can outlast both.
  go([weak, slides = quick.slides, n, r, from, to, done = std::move(done)]() mutable {
    using steady = std::chrono::steady_clock;
    const steady::time_point start = steady::now();
    steady::time_point next = start;
    bool finished = false;
    for (;;) {
      // Deadlines build on the previous deadline, so small delays do not add up. The position
      // comes from elapsed time instead of a tick count, so a late tick skips ahead and the slide
      // still lasts about quickSlide.
      next += quickTick;
      std::this_thread::sleep_until(next);
      if (slides->load() != n) break;
      auto win = weak.lock();
      if (!win) break;
      const double t = std::min(1.0, std::chrono::duration<double>(steady::now() - start) / quickSlide);
      win->SetBounds({r.X, slideAt(from, to, t), r.Width, r.Height});
      if (t >= 1) {
        finished = true;
        break;
      }
    }
    if (!finished || !done) return;
    if (auto win = weak.lock()) {
      win->Update([slides, n, done = std::move(done)] {
        // Checked again on the window's update, since a new slide may have begun after the loop
        // ended. Without this, an old hide could hide a window that was just shown again.
        if (slides->load() == n) done();
      });
    }
  });
}

void App::makeQuick() {
  vexa::WindowOptions o;
  o.Title = loc::ActionQuickTerminal();
  o.Width = 960;
  o.Height = 400;
  o.Hidden = true;
  o.Frameless = true;
  // Frameless, it offers no edge to resize by; a window GTK may not resize keeps the height
  // it was made with, which is not the work area's share.
  o.Panel = true;
  o.AlwaysOnTop = true;
  o.SkipTaskbar = true;
  o.Page.DevTools = inspectorWanted() ? 0 : 2;
  std::weak_ptr<App> weak = weak_from_this();
  // The App owns the window through quick.win, so a strong reference in here would make a cycle
  // and keep both alive.
  o.Content = ui::View([weak](ui::Context& c) {
    if (auto self = weak.lock()) self->quickView(c);
  });
  quick.win = vexa::NewWindow(o);
  if (!quick.win) return;
  quick.win->OnClose([weak](vexa::CloseEvent& ev) {
    auto self = weak.lock();
    // When quitting, or once the App is gone, the close goes through; otherwise it is turned into
    // a hide and the same window is reused.
    if (!self || self->quitting) return;
    ev.PreventDefault();
    self->hideQuick();
  });
  quick.win->OnBlur([weak] {
    auto self = weak.lock();
    if (!self || !self->quick.shown) return;
    self->quick.blurred = self->clock().Now();
    self->hideQuick();
  });
}

// --- Attaching -------------------------------------------------------------------------------

void App::attachQuick() {
  const proto::Session* s = sessionByID(selected);
  const proto::Pane* p = s ? scratchPane(*s) : nullptr;
  if (p == nullptr) {
    dropQuick();
    return;
  }
  // An attachment to the same pane is kept, even one still connecting; one that ended in an error
  // is replaced.
  if (quick.e && quick.pane == p->ID && quick.e->err.empty()) return;
  dropQuick();
  const std::string id = p->ID;
  auto e = std::make_shared<termEntry>();
  e->started = clock().Now();
  e->gate = std::make_shared<gated>(weak_from_this(), id);
  // Stored before the connection exists: the view can show its spinner, and the posted steps
  // compare against this pointer to tell whether they are still current.
  quick.e = e;
  quick.pane = id;

  auto it = owner.find(s->ID);
  const hostPtr h = it != owner.end() ? it->second : local();
  std::shared_ptr<client::Dialer> dialer = h->dialer();
  vt::Options opts = termOptions(id, e->gate);
  opts.ResizeByConn = true;
  opts.Transparent = false;
  opts.Padding = {16, 10};
  opts.OnCopy = nullptr;
  // Results go through the quick window's update, which redraws it; without the window they
  // are dropped.
  std::weak_ptr<App> weak = weak_from_this();
  std::weak_ptr<vexa::Window> qw = quick.win;
  auto post = [weak, qw](std::function<void(App&)> fn) {
    if (auto w = qw.lock()) {
      w->Update([weak, fn = std::move(fn)] {
        if (auto self = weak.lock()) fn(*self);
      });
    }
  };
  auto fail = [post, e](std::string why) {
    post([e, why = std::move(why)](App& a) {
      if (a.quick.e == e) e->err = why;
    });
  };
  go([e, dialer, opts = std::move(opts), post, fail, attach = attach_, id]() mutable {
    auto opened = attach(*dialer, id);
    if (!opened) return fail(opened.error().Message());
    std::shared_ptr<client::Stream> st = *opened;
    e->gate->use(st);
    auto made = vt::Terminal::New(std::move(opts));
    if (!made) {
      (void)st->Close();
      return fail(made.error().Message());
    }
    std::shared_ptr<vt::Terminal> t = *made;
    // Applies the size known at connection, if there is one; OnResized carries later changes. Both
    // are in place before the gate opens.
    if (st->Welcome.Cols > 0 && st->Welcome.Rows > 0) t->Resize(st->Welcome.Cols, st->Welcome.Rows);
    std::weak_ptr<vt::Terminal> wt = t;
    st->OnResized = [wt](int cols, int rows) {
      if (auto term = wt.lock()) term->Resize(cols, rows);
    };
    e->gate->open();
    post([e, t, st](App& a) {
      // If the attachment was replaced meanwhile, dropQuick found no terminal or stream in the
      // entry to close, so they are closed here.
      if (a.quick.e != e || e->gate->stopped()) {
        (void)t->Close();
        (void)st->Close();
        return;
      }
      e->term = t;
      e->stream = st;
      a.quick.ref.Focus();
    });
    // Holds this background task until the terminal ends. An end caused by dropQuick fails the
    // pointer check below, so it cannot take down a newer attachment or hide the panel.
    t->Done().Wait();
    post([e](App& a) {
      if (a.quick.e != e) return;
      a.dropQuick();
      a.hidePanel();
    });
  });
}

void App::dropQuick() {
  if (quick.e) {
    if (quick.e->term) (void)quick.e->term->Close();
    (void)quick.e->gate->Close();
    if (quick.e->stream) (void)quick.e->stream->Close();
  }
  // Clearing the entry also makes results still on their way from the old attachment fail their
  // check.
  quick.e = nullptr;
  quick.pane.clear();
}

// --- The window's view -----------------------------------------------------------------------

void App::quickView(ui::Context& c) {
  currentLooksOf(*this);
  const lookPtr lk = lookFor(c);
  const palette& pal = lk->pal;
  c.Root().Background(lk->term->Background);
  std::shared_ptr<termEntry> e = quick.e;
  if (e && e->term) {
    c.Key("term");
    // Binding the handle here is what lets showQuick and attachQuick put the keyboard focus on
    // this element.
    vt::View(c, e->term).Fill().Bind(&quick.ref);
    return;
  }
  if (e && !e->err.empty()) {
    message(c, pal, loc::PaneCantShow(), e->err, loc::CommonTryAgain(), [this] {
      dropQuick();
      attachQuick();
    });
    return;
  }
  ui::Column(c).Grow(1).Fill().Center().Children([&] {
    // Reached with neither terminal nor error: the spinner covers both connecting and a session
    // whose scratch pane does not exist yet.
    if (sessionByID(selected) != nullptr) {
      ui::Spinner(c).Size(16, 16).TextColor(pal.textFaint);
    } else {
      ui::Text(c, loc::ScratchNoSession()).FontSize(13).TextColor(pal.textMuted);
    }
  });
}

}  // namespace dravo::app
