#pragma once

// Services that outlive windows: status-bar items (Tray), desktop notifications
// (Notification) and system-wide keyboard shortcuts (GlobalShortcut). Each keeps its own
// registry so the backend's callbacks find the right listeners. Operations may be called from
// any thread; their backend work runs on the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "base/error.h"
#include "vexa/internal/platform/contract.h"
#include "vexa/listeners.h"
#include "vexa/menu.h"
#include "vexa/window.h"

namespace vexa {

struct TrayOptions {
  std::string ID{};
  std::string Icon{};  // PNG bytes
  bool IconIsTemplate = false;
  std::string Title{}, ToolTip{};
  MenuPtr Menu{};
};

class Tray : public std::enable_shared_from_this<Tray> {
 public:
  base::Status SetIcon(const std::string& png, bool tmpl);
  void SetTitle(const std::string& title);
  void SetToolTip(const std::string& tip);
  void SetMenu(MenuPtr m);
  void PopUpMenu();
  Rectangle Bounds();
  bool Dark();
  void Destroy();
  // The tray is clickable (activatable) exactly while it has click listeners.
  std::function<void()> OnClick(std::function<void()> fn);
  std::function<void()> OnRightClick(std::function<void()> fn) { return onRight.add(std::move(fn)); }
  std::function<void()> OnAppearanceChange(std::function<void()> fn) { return onAppearance.add(std::move(fn)); }

  listeners<> onClick, onRight, onAppearance;

  // Framework internal.
  std::shared_ptr<platform::Tray> nativeTray();  // main thread; none once destroyed
  void run(const std::function<void(platform::Tray&)>& fn);
  void activatable();
  std::shared_ptr<platform::Tray> native_;
  MenuPtr menu_;
  std::unique_ptr<platform::TrayHandler> handler_;
};

// On another thread it waits until the application is ready; on the main thread before then
// it stops the program.
base::Result<std::shared_ptr<Tray>> NewTray(const TrayOptions& opts);

struct NotificationSender {
  std::string ID{}, Name{};
  std::string Avatar{};  // image bytes
};

struct NotificationOptions {
  std::string ID{};  // empty: "vexa-" and a random text
  std::string Title{}, Subtitle{}, Body{};
  bool Silent = false;
  std::string Group{};
  std::optional<NotificationSender> Sender{};
};

class Notification : public std::enable_shared_from_this<Notification> {
 public:
  explicit Notification(NotificationOptions opts);
  const std::string& ID() const { return id_; }
  const NotificationOptions& Options() const { return opts_; }
  // Waits until the system accepted or refused it, or until ctx ends (its error then).
  base::Status Show();
  base::Status ShowContext(std::stop_token ctx);
  void Close();
  std::function<void()> OnClick(std::function<void()> fn) { return onClick.add(std::move(fn)); }
  listeners<> onClick;

 private:
  std::string id_;
  NotificationOptions opts_;
};

std::shared_ptr<Notification> NewNotification(NotificationOptions opts);
void ClearNotifications();
bool NotificationsSupported();
// The backend reported a click on the notification with this id (main thread).
void notificationClicked(const std::string& id);
// The notification registered under id, for tests.
std::shared_ptr<Notification> registeredNotification(const std::string& id);

class GlobalShortcutModule {
 public:
  // Parses the accelerator; "vexa: shortcut K is already registered" for a shortcut that
  // is, however written; the backend's error rolls the registration back.
  base::Status Register(const std::string& accelerator, std::function<void()> fn);
  // Texts that do not parse or are not registered are ignored.
  void Unregister(const std::string& accelerator);
  // A press of the hot key with this id (main thread).
  void pressed(const std::string& id);

 private:
  std::mutex mu_;
  int64_t next_ = 0;
  std::map<std::string, int64_t> byKey_;
  std::map<int64_t, std::function<void()>> byID_;
  std::map<int64_t, std::string> keyByID_;
};
GlobalShortcutModule& GlobalShortcut();

}  // namespace vexa
