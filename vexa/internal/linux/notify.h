#pragma once

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on the session bus, with GLib's GDBus. The framework names
// a notification by its own id; the server answers each shown one with a number of its own,
// which a later notification of the same id replaces. The first notification asks the
// service who it is and what it reads; notifications wait for that answer and then go out in
// their order. Every call but the first look for the service is asynchronous; that look is
// bounded by a short timeout, and afterwards the service's coming and going on the bus keeps
// the answer current.

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "vexa/internal/platform/contract.h"

namespace vexa::gtkb {

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the bus socket in
// XDG_RUNTIME_DIR when there is one; empty when there is no bus (nothing is launched).
std::string sessionBusAddress();

// Pane programs write these texts, so they are bounded. The body a server shows: the
// subtitle on the first line, the body text after it, cut to at most kMaxNotificationBody
// characters on a character boundary (invalid UTF-8 replaced), and escaped when the server
// reads markup.
inline constexpr size_t kMaxNotificationBody = 1000;
inline constexpr size_t kMaxNotificationSummary = 200;
std::string notificationBody(const platform::Notification& n, bool markup);
// The summary: the title, cut to kMaxNotificationSummary characters, valid UTF-8.
std::string notificationSummary(const platform::Notification& n);

class notifier {
 public:
  using done_fn = std::function<void(std::optional<base::Error>)>;
  // clicked gets the framework's id of a notification the person clicked; post runs a
  // function later on the main thread. Main thread; nothing connects before first use.
  notifier(std::string appName, std::function<void(const std::string&)> clicked,
           std::function<void(std::function<void()>)> post, std::string address = sessionBusAddress());
  ~notifier();
  notifier(const notifier&) = delete;
  notifier& operator=(const notifier&) = delete;

  // Whether a notification service is on the bus, or the bus starts one on demand. Main
  // thread.
  bool supported();
  // Shows n, replacing the one shown under the same id; done gets the outcome once, on the
  // main thread. A sender with an id and a picture that decodes sends the picture. Main
  // thread.
  void show(const platform::Notification& n, done_fn done);
  // A notification still waiting for the service's first answer is done without being
  // sent; a shown one is closed.
  void remove(const std::string& id);
  void removeAll();

  struct core;

 private:
  std::shared_ptr<core> core_;
};

}  // namespace vexa::gtkb
