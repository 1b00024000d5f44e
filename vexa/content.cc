// Native content: the surface connection a window fills and hands to its content, frame
// requests from any thread, capture, and the routing of surface events (with the file-drop
// fallback for drags the content leaves alone).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/log.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/modules.h"
#include "vexa/png.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {

constexpr platform::SurfaceEventKind kCommand = 15, kFileDragOver = 17, kFileDragExit = 18, kFileDrop = 19,
                                     kDataDragOver = 23, kDataDragExit = 24, kDataDrop = 25;

// Shows a frozen copy of a menu over the window (main thread). The window keeps the menu until
// its next one: a backend may report the chosen item after PopupMenu has returned.
void popupOver(const MenuPtr& m, Window& w, platform::Point at, bool rtl) {
  // Without a copy nothing is shown and the window goes on holding its previous menu. The
  // direction is set on the copy alone, so the shared menu stays as it was.
  auto copy = snapshot(m);
  if (!copy) return;
  w.shownMenu_ = m;
  copy->RightToLeft = rtl;
  backend().PopupMenu(*copy, w.native_.get(), at);
}

}  // namespace

// Builds the connection, stores it in conn_ and hands the same object to the content, which adds
// its own callbacks to it. The window must already be owned by a shared_ptr, or the weak pointer
// taken here would be empty and the callbacks would do nothing.
void Window::attachContent() {
  platform::Surface* surface = native_ ? native_->Surface() : nullptr;
  if (surface == nullptr) {
    std::fprintf(stderr, "vexa: the backend %s created no surface for the window's Content\n",
                 backend().Name().c_str());
    std::fflush(stderr);
    std::abort();
  }
  auto c = std::make_shared<surface::Conn>();
  std::weak_ptr<Window> weak = weak_from_this();
  // The content may hold its connection longer than the window lives: every callback finds
  // the window again, and does nothing once it is gone or closed.
  auto alive = [weak](auto fn) {
    return [weak, fn](auto&&... args) {
      // The locked pointer keeps the window object alive until fn returns, even if fn closes the
      // window.
      if (auto w = weak.lock(); w && w->native_) fn(*w, std::forward<decltype(args)>(args)...);
    };
  };
  c->Surface = surface;
  // A plain pointer that neither owns the window nor tells when it is gone, unlike the callbacks.
  c->Window = this;
  c->Clipboard = &backend().Clipboard();
  c->StartDrag = alive([](Window& w) { w.native_->StartDrag(); });
  c->TitleBarDoubleClicked = alive([](Window& w) { w.native_->TitleBarDoubleClicked(); });
  c->Escape = alive([](Window& w) { escape(w); });
  // Written out instead of using alive, because the caller needs a status back even when the
  // window is gone.
  c->StartDataDrag = [weak](transfer::Data data, std::any local, transfer::DragOptions opts, double x,
                            double y) -> base::Status {
    auto w = weak.lock();
    if (!w) return base::Err(errDestroyed());
    return startDataDrag(*w, std::move(data), std::move(local), std::move(opts), x, y);
  };
  c->CancelDataDrag = [weak] {
    if (auto w = weak.lock()) cancelDataDrag(*w);
  };
  c->IsDark = [] { return backend().Theme().IsDark(); };
  c->Preferences = [] { return backend().Theme().Preferences(); };
  c->Locale = [] { return App().Locale(); };
  c->Region = [] { return App().Region(); };
  c->RightToLeft = [] { return App().rightToLeft(); };
  c->UIFont = [] { return backend().Theme().UIFont(); };
  c->FontRendering = [] { return backend().Theme().FontRendering(); };
  c->TitleBar = [weak] {
    auto w = weak.lock();
    if (!w || !w->hiddenTitleBar_ || !w->native_) return platform::TitleBar{};
    return w->native_->TitleBar();
  };
  c->OpenURL = [weak](const std::string& url, std::function<void(std::optional<base::Error>)> done) {
    // The thread is detached and holds the window only weakly, so closing the window neither waits
    // for it nor is held up by it. The outcome goes back through the main thread, where done is
    // dropped if the window has closed by then.
    std::thread([weak, url, done = std::move(done)] {
      auto report = [weak, done](const base::Status& st) {
        if (!done) return;
        std::optional<base::Error> err = base::ErrorOf(st);
        postMain([weak, done, err] {
          auto w = weak.lock();
          if (w && w->native_) done(err);
        });
      };
      // When the system asks the person first, the outcome is their choice, reported then.
      auto st = Shell().OpenExternal(url, report);
      // report was already handed over and brings the outcome later; reporting here as well would
      // call done twice.
      if (!st && st.error().Is(platform::ErrOpenAsked())) return;
      report(st);
    }).detach();
  };
  c->DevTools = devTools_;
  c->Invalidate = [weak] {
    if (auto w = weak.lock()) w->Invalidate();
  };
  c->Post = [weak](std::function<void()> fn) {
    postMain([weak, fn = std::move(fn)] {
      // Checked when the task runs, not when it is posted, so work queued before the window closed
      // is dropped.
      auto w = weak.lock();
      if (w && w->native_) fn();
    });
  };
  c->Ready = alive([](Window& w) { w.readyToShow(); });
  c->PopupMenu = [weak](const platform::Menu& menu, double x, double y, std::function<void(int64_t)> chosen) {
    // lround rounds halves away from zero: (10.5, 20.4) becomes (11, 20).
    platform::Point at{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))};
    // The menu is converted before posting, since the reference need not outlive this call.
    MenuPtr m = NewMenu(contentMenu(menu, std::move(chosen)));
    bool rtl = menu.RightToLeft;
    postMain([weak, m, at, rtl] {
      auto w = weak.lock();
      if (w && w->native_) popupOver(m, *w, at, rtl);
    });
  };
  c->PlaceWebViews = alive([](Window& w, const std::vector<platform::WebViewPlacement>& placements) {
    w.placeWebViews(placements);
  });
  conn_ = c;
  content_->AttachContent(c);
}

void Window::Invalidate() {
  if (!content_) return;
  bool expected = false;
  // Only the caller that turns the flag from false to true posts a task, so a thousand calls
  // before the main thread gets to it lead to one contentChanged.
  if (!invalidating_.compare_exchange_strong(expected, true)) return;
  std::weak_ptr<Window> weak = weak_from_this();
  postMain([weak] {
    auto w = weak.lock();
    if (!w) return;
    // Cleared before the content is told, so that an Invalidate made during contentChanged queues
    // another task instead of being lost.
    w->invalidating_ = false;
    w->contentChanged();
  });
}

// Runs fn even when the window has gone or shows a page; only the content's refresh depends on the
// window. These refreshes are not merged as those of Invalidate are.
void Window::Update(std::function<void()> fn) {
  std::weak_ptr<Window> weak = weak_from_this();
  postMain([weak, fn = std::move(fn)] {
    fn();
    if (auto w = weak.lock()) w->contentChanged();
  });
}

void Window::contentChanged() {
  if (!conn_ || !native_) return;
  if (conn_->Changed) {
    conn_->Changed();
  } else {
    conn_->Surface->RequestFrame();
  }
}

base::Result<std::string> captureContent(Window& w) {
  surface::Capture cap;
  bool done = false;
  // The closure writes to locals by reference, so it has to finish before the function goes on.
  // The flag tells a capture that never took place from one with an empty picture.
  onMain([&] {
    if (w.conn_ && w.conn_->Capture) {
      cap = w.conn_->Capture();
      done = true;
    }
  });
  if (!done) return base::Err(errDestroyed());
  if (cap.Width == 0 || cap.Height == 0) return base::Err("vexa: the window's content has no size");
  return encodePNG(cap.Width, cap.Height, cap.Pixels);
}

std::vector<MenuItemPtr> contentMenu(const platform::Menu& menu, std::function<void(int64_t)> chosen) {
  std::vector<MenuItemPtr> out;
  for (const auto& p : menu.Items) {
    MenuItem it;
    it.Label = p.Label;
    it.Accelerator = p.Accelerator;
    it.Disabled = !p.Enabled;
    it.Hidden = !p.Visible;
    it.Checked = p.Checked;
    switch (p.Type) {
      case platform::kSeparator:
        it.Type = "separator";
        break;
      case platform::kSubmenu:
        it.Type = "submenu";
        it.Submenu = p.Submenu ? contentMenu(*p.Submenu, chosen) : std::vector<MenuItemPtr>{};
        break;
      case platform::kCheckbox:
        it.Type = "checkbox";
        break;
      case platform::kRadio:
        it.Type = "radio";
        break;
      default:
        break;
    }
    int64_t id = p.ID;
    // The content's identifier travels inside the closure, not in the new item, so a choice
    // reports the content's own number, such as 42, whatever number the window's menu gives the
    // item. Submenus share the same chosen.
    if (chosen) it.Click = [chosen, id](MenuItem&, Window*) { chosen(id); };
    out.push_back(NewItem(std::move(it)));
  }
  return out;
}

// The content is asked first. A data drag it leaves alone is tried again as a plain file drag, and
// last come the window's file-drop listeners. The result says whether anyone took the event; for
// drags, the answer is also left in Drag->Operation.
bool routeSurfaceEvent(Window& w, platform::SurfaceEvent& ev) {
  // Must precede the content's handler, which may read the drag's data.
  resolveDataDrag(ev.Drag.get());
  if (!w.conn_ || !w.conn_->Event) return false;
  if (w.conn_->Event(ev)) return true;
  if (auto* drag = ev.Drag.get()) {
    if (ev.Kind == kDataDragOver || ev.Kind == kDataDrop) {
      bool files = drag->HasFiles;
      if (!files) {
        const auto& f = drag->Offer.Formats;
        files = std::find(f.begin(), f.end(), transfer::kFileList) != f.end();
      }
      if (files) {
        // Files dragged in are offered to the content once more as a plain file drag, which
        // only ever copies.
        auto op = transfer::Negotiate(drag->Offer.Operations, transfer::kOperationCopy, drag->Offer.Suggested);
        drag->Operation = op;
        // An offer of copy and move gives copy; an offer of move alone gives none and is refused
        // here.
        if (op == transfer::kOperationNone) return false;
        platform::SurfaceEvent fe;
        fe.X = ev.X;
        fe.Y = ev.Y;
        if (ev.Kind == kDataDragOver) {
          fe.Kind = kFileDragOver;
        } else {
          fe.Kind = kFileDrop;
          fe.Files = ev.Files;
          // The paths may come with the event or only within the drag's data. With neither there
          // is nothing to drop, and the operation set above is taken back.
          if (fe.Files.empty()) {
            if (auto paths = drag->Data.Files()) fe.Files = *paths;
          }
          if (fe.Files.empty()) {
            drag->Operation = transfer::kOperationNone;
            return false;
          }
        }
        drag->Formats = {std::string(transfer::kFileList)};
        // The new event carries no Drag, so the nested call skips this block and goes on to the
        // window's listeners; it cannot recurse further.
        if (routeSurfaceEvent(w, fe)) return true;
      }
    } else if (ev.Kind == kDataDragExit) {
      platform::SurfaceEvent exit;
      exit.Kind = kFileDragExit;
      w.conn_->Event(exit);
    }
    // Nobody took the drag, so an operation negotiated above must not stand.
    drag->Operation = transfer::kOperationNone;
  }
  if (ev.Kind == kFileDragOver) return w.onFileDrop.len() > 0;
  if (ev.Kind == kFileDrop && w.onFileDrop.len() > 0) {
    // The casts cut off the fraction: a drop at (10.7, 20.2) is reported at (10, 20).
    FileDropEvent fd{ev.Files, static_cast<int64_t>(ev.X), static_cast<int64_t>(ev.Y)};
    w.onFileDrop.fire(fd);
    return true;
  }
  (void)kCommand;
  return false;
}

void contentLocaleChanged() {
  // Windows without native content have no connection and are passed over.
  for (const auto& w : Windows()) {
    if (w->conn_ && w->conn_->LocaleChanged) w->conn_->LocaleChanged();
  }
}

void contentThemeChanged() {
  for (const auto& w : Windows()) {
    if (w->conn_ && w->conn_->ThemeChanged) w->conn_->ThemeChanged();
  }
}

void installContentHooks() {
  fillHook(appHooks().contentThemeChanged, [] { contentThemeChanged(); });
}

}  // namespace vexa
