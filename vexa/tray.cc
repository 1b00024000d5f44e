/*
 * Drives tray items, notifications and global shortcuts through the backend, on the main thread,
 * and passes events back to listeners. Tray methods hop there and leave the backend alone once the
 * native item is gone. Notifications and shortcuts keep registries under a mutex, entered before
 * the backend is asked and rolled back if it fails; the mutex is never held across a backend call.
 * installTrayHooks ties the application's click and hotkey hooks, which carry ids, to those
 * registries.
 */
#include "vexa/tray.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/errors.h"
#include "vexa/internal/accelerator/accelerator.h"
#include "vexa/mainloop.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {

// The tray owns its handler, so a plain pointer back is enough; a shared one would keep both alive
// for good.
class trayHandler final : public platform::TrayHandler {
 public:
  explicit trayHandler(Tray* t) : t_(t) {}
  void AppearanceChanged() override { t_->onAppearance.fire(); }
  void Clicked() override { t_->onClick.fire(); }
  void RightClicked() override { t_->onRight.fire(); }

 private:
  Tray* t_;
};

// Holding shared pointers keeps a shown notification alive for its click listeners after the
// caller lets go of it.
struct notificationRegistry {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<Notification>> byID;
};
notificationRegistry& notifications() {
  static auto* r = new notificationRegistry();
  return *r;
}

}  // namespace

void installTrayHooks() {
  fillHook(appHooks().hotkeyPressed, [](const std::string& id) { GlobalShortcut().pressed(id); });
  fillHook(appHooks().notificationClicked, [](const std::string& id) { notificationClicked(id); });
}

// --- Tray --------------------------------------------------------------------------------

std::shared_ptr<platform::Tray> Tray::nativeTray() { return native_; }

void Tray::run(const std::function<void(platform::Tray&)>& fn) {
  onMain([&] {
    if (native_) fn(*native_);
  });
}

base::Status Tray::SetIcon(const std::string& png, bool tmpl) {
  base::Status r = base::Ok();
  run([&](platform::Tray& t) { r = t.SetImage(png, tmpl); });
  return r;
}

void Tray::SetTitle(const std::string& title) {
  run([&](platform::Tray& t) { t.SetTitle(title); });
}

void Tray::SetToolTip(const std::string& tip) {
  run([&](platform::Tray& t) { t.SetToolTip(tip); });
}

void Tray::SetMenu(MenuPtr m) {
  // If snapshot yields nothing, an empty menu is sent in place of the old one.
  auto copy = snapshot(m).value_or(platform::Menu{});
  onMain([&] {
    menu_ = m;
    if (native_) native_->SetMenu(copy);
  });
}

void Tray::PopUpMenu() {
  // menu_ is read on the main thread, where SetMenu writes it, and a new snapshot is taken instead
  // of reusing the one SetMenu sent.
  MenuPtr m = onMainValue<MenuPtr>([&] { return menu_; });
  auto copy = snapshot(m).value_or(platform::Menu{});
  run([&](platform::Tray& t) { t.PopUpMenu(copy); });
}

Rectangle Tray::Bounds() {
  return onMainValue<Rectangle>([&] {
    if (!native_) return Rectangle{};
    auto b = native_->Bounds();
    return Rectangle{b.X, b.Y, b.Width, b.Height};
  });
}

bool Tray::Dark() {
  return onMainValue<bool>([&] { return native_ && native_->Dark(); });
}

void Tray::Destroy() {
  onMain([&] {
    if (!native_) return;
    native_->Destroy();
    native_.reset();
  });
}

// Must follow each change to the click listeners, as it tells the native item whether any are
// left.
void Tray::activatable() {
  bool on = onClick.len() > 0;
  run([&](platform::Tray& t) { t.SetActivatable(on); });
}

std::function<void()> Tray::OnClick(std::function<void()> fn) {
  auto remove = onClick.add(std::move(fn));
  activatable();
  // The weak pointer lets the returned remover outlive the tray without keeping it alive.
  std::weak_ptr<Tray> weak = weak_from_this();
  return [remove, weak] {
    remove();
    if (auto t = weak.lock()) t->activatable();
  };
}

base::Result<std::shared_ptr<Tray>> NewTray(const TrayOptions& opts) {
  // Other threads can wait for readiness, but the main thread would block the very loop it waits
  // for, so a call too early there aborts.
  if (!isMainThread()) {
    App().waitReady();
  } else if (!App().IsReady()) {
    std::fprintf(stderr, "vexa: NewTray called before the application is ready; create trays in App.WhenReady\n");
    std::fflush(stderr);
    std::abort();
  }
  auto t = std::make_shared<Tray>();
  t->menu_ = opts.Menu;
  t->handler_ = std::make_unique<trayHandler>(t.get());
  auto menu = snapshot(opts.Menu);
  std::optional<base::Error> err;
  // Stays false if onMain returns without running the function, which is then reported as a
  // stopped loop. native_ is set last, so a failed setup leaves the tray without an item.
  bool ran = false;
  onMain([&] {
    ran = true;
    auto n = backend().NewTray(t->handler_.get());
    if (!n) {
      err = n.error();
      return;
    }
    auto native = *n;
    if (!opts.ID.empty()) native->SetID(opts.ID);
    if (!opts.Icon.empty()) {
      if (auto st = native->SetImage(opts.Icon, opts.IconIsTemplate); !st) {
        // No tray is handed out, so the half-made item goes again.
        native->Destroy();
        err = st.error();
        return;
      }
    }
    if (!opts.Title.empty()) native->SetTitle(opts.Title);
    if (!opts.ToolTip.empty()) native->SetToolTip(opts.ToolTip);
    if (menu) native->SetMenu(*menu);
    t->native_ = native;
  });
  if (err) return base::Err(*err);
  if (!ran || !t->native_) return base::Err(errLoopStopped());
  return t;
}

// --- Notifications -----------------------------------------------------------------------

Notification::Notification(NotificationOptions opts) : opts_(std::move(opts)) {
  id_ = opts_.ID.empty() ? "vexa-" + randomText() : opts_.ID;
  opts_.ID = id_;
  if (opts_.Sender && opts_.Sender->Name.empty()) opts_.Sender->Name = opts_.Title;
}

std::shared_ptr<Notification> NewNotification(NotificationOptions opts) {
  return std::make_shared<Notification>(std::move(opts));
}

std::shared_ptr<Notification> registeredNotification(const std::string& id) {
  auto& r = notifications();
  std::lock_guard lock(r.mu);
  auto it = r.byID.find(id);
  return it == r.byID.end() ? nullptr : it->second;
}

base::Status Notification::Show() { return ShowContext(std::stop_token{}); }

// Registers the notification first, so that a click right after delivery finds it, then waits for
// the backend's answer or a stop request, whichever completes first. On failure the registry entry
// goes back to what it was, provided it is still this one.
base::Status Notification::ShowContext(std::stop_token ctx) {
  requireInitialized("Notification.Show");
  if (ctx.stop_requested()) return base::Err(errCanceled());
  auto self = shared_from_this();
  auto& reg = notifications();
  std::shared_ptr<Notification> previous;
  {
    std::lock_guard lock(reg.mu);
    if (auto it = reg.byID.find(id_); it != reg.byID.end()) previous = it->second;
    reg.byID[id_] = self;
  }
  using answer = std::optional<base::Error>;
  struct completion {
    std::mutex mu;
    bool done = false;
    bool canceled = false;
    std::shared_ptr<resultSlot<answer>> slot = std::make_shared<resultSlot<answer>>();
    // The first call wins and later ones are dropped; canceled records whether the stop request
    // was that call. Delivery happens after the lock is released.
    void complete(answer err, bool fromContext) {
      {
        std::lock_guard lock(mu);
        if (done) return;
        done = true;
        canceled = fromContext;
      }
      deliver(slot, std::move(err));
    }
    bool wasCanceled() {
      std::lock_guard lock(mu);
      return canceled;
    }
  };
  auto c = std::make_shared<completion>();
  std::stop_callback onStop(ctx, [c] { c->complete(errCanceled(), true); });

  platform::Notification n{id_, opts_.Title, opts_.Subtitle, opts_.Body, opts_.Silent, opts_.Group, std::nullopt};
  if (opts_.Sender) n.Sender = platform::NotificationSender{opts_.Sender->ID, opts_.Sender->Name, opts_.Sender->Avatar};
  std::string id = id_;
  std::weak_ptr<Notification> weak = self;
  auto step = [c, n, ctx, id, weak, previous] {
    // A request canceled while queued is not shown at all.
    if (ctx.stop_requested()) {
      c->complete(errCanceled(), true);
      return;
    }
    backend().ShowNotification(n, [c, id, weak, previous](std::optional<base::Error> err) {
      c->complete(std::move(err), false);
      if (!c->wasCanceled()) return;
      // The caller gave up first: take the delivered notification away again, unless a newer
      // one has taken the id.
      postMain([id, weak, previous] {
        auto cur = registeredNotification(id);
        auto self = weak.lock();
        // Removal goes ahead when the id is free, still held by this notification, or back with
        // previous after the rollback below, which may run before or after this.
        if (cur && cur != self && cur != previous) return;
        backend().RemoveNotification(id);
      });
    });
  };
  if (isMainThread()) {
    step();
  } else if (!postMain(step)) {
    // step will not run now, so the slot is filled here; otherwise await would have no answer to
    // return.
    c->complete(errLoopStopped(), false);
  }
  answer result = await(c->slot);
  if (result) {
    std::lock_guard lock(reg.mu);
    auto it = reg.byID.find(id_);
    if (it != reg.byID.end() && it->second == self) {
      // Showing the same object twice makes previous equal self, so a failed second call leaves it
      // registered.
      if (previous) {
        it->second = previous;
      } else {
        reg.byID.erase(it);
      }
    }
    return base::Err(*result);
  }
  return base::Ok();
}

void Notification::Close() {
  {
    auto& reg = notifications();
    // The lock ends before the hop: a click handled on the main thread takes the same mutex, and
    // waiting with it held could deadlock.
    std::lock_guard lock(reg.mu);
    reg.byID.erase(id_);
  }
  std::string id = id_;
  onMain([&] { backend().RemoveNotification(id); });
}

void ClearNotifications() {
  {
    auto& reg = notifications();
    std::lock_guard lock(reg.mu);
    reg.byID.clear();
  }
  onMain([] { backend().RemoveAllNotifications(); });
}

bool NotificationsSupported() {
  requireInitialized("NotificationsSupported");
  return onMainValue<bool>([] { return backend().NotificationsSupported(); });
}

// The notification's own listeners run before the application-wide ones, which also hear ids that
// are no longer registered.
void notificationClicked(const std::string& id) {
  if (auto n = registeredNotification(id)) n->onClick.fire();
  App().onNotificationClick.fire(id);
}

// --- Global shortcuts --------------------------------------------------------------------

GlobalShortcutModule& GlobalShortcut() {
  static auto* m = new GlobalShortcutModule();
  return *m;
}

// Reserves the key under the lock, asks the backend without it, then looks again before storing
// fn. The key is the parsed form, so spellings that parse alike collide. Ids only grow, so a stale
// press finds no function, and a later reservation of the same key is told apart from this one.
base::Status GlobalShortcutModule::Register(const std::string& acc, std::function<void()> fn) {
  requireInitialized("GlobalShortcut.Register");
  auto parsed = accelerator::Parse(acc, "darwin");
  if (!parsed) return base::Err(parsed.error());
  std::string key = parsed->String();
  int64_t id;
  {
    std::lock_guard lock(mu_);
    if (byKey_.contains(key)) return base::Err("vexa: shortcut " + key + " is already registered");
    id = ++next_;
    byKey_[key] = id;
  }
  std::string sid = std::to_string(id);
  auto st = onMainValue<base::Status>([&] { return backend().RegisterHotkey(sid, acc); });
  if (!st) {
    std::lock_guard lock(mu_);
    if (auto it = byKey_.find(key); it != byKey_.end() && it->second == id) byKey_.erase(it);
    return st;
  }
  {
    std::lock_guard lock(mu_);
    // Unregister may have erased the reservation during the backend call; the new hotkey is then
    // withdrawn and an error returned.
    if (auto it = byKey_.find(key); it != byKey_.end() && it->second == id) {
      byID_[id] = std::move(fn);
      keyByID_[id] = key;
      return base::Ok();
    }
  }
  onMain([&] { backend().UnregisterHotkey(sid); });
  return base::Err("vexa: shortcut " + key + " was unregistered while it was being registered");
}

void GlobalShortcutModule::Unregister(const std::string& acc) {
  auto parsed = accelerator::Parse(acc, "darwin");
  if (!parsed) return;
  std::string key = parsed->String();
  int64_t id = 0;
  {
    std::lock_guard lock(mu_);
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return;
    id = it->second;
    byKey_.erase(it);
    // Does nothing if Register has not stored fn yet; the missing key then makes Register back
    // out.
    byID_.erase(id);
    keyByID_.erase(id);
  }
  std::string sid = std::to_string(id);
  onMain([&] { backend().UnregisterHotkey(sid); });
}

void GlobalShortcutModule::pressed(const std::string& sid) {
  int64_t id = 0;
  if (std::from_chars(sid.data(), sid.data() + sid.size(), id).ec != std::errc()) return;
  // The copy is called after the lock is released, so fn may itself register or unregister
  // shortcuts.
  std::function<void()> fn;
  {
    std::lock_guard lock(mu_);
    if (auto it = byID_.find(id); it != byID_.end()) fn = it->second;
  }
  if (fn) fn();
}

}  // namespace vexa
