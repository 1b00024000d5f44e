#pragma once

// The desktop's power and network state for the framework: sleep, wake, lock and unlock from
// logind; keeping the machine (and the display) awake with logind's inhibitors and the
// screen saver; whether the machine runs on battery (UPower); how long the person has been
// idle (the X screen-saver extension); whether the network is up and metered (GIO's network
// monitor). Everything is read when the backend starts and kept current by the services'
// signals, so no question blocks. A missing bus, logind or UPower gives the defaults
// (nothing raised, not on battery), never a failed start.

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "vexa/internal/platform/contract.h"

namespace vexa::gtkb {

// The power event of a signal of logind ("PrepareForSleep" with its start flag, "Lock",
// "Unlock"), or none.
std::optional<std::string> logindEvent(std::string_view signal, bool start);

// Until start, the defaults: no events, nothing kept awake, not on battery. Main thread.
class powerWatch final : public platform::Power {
 public:
  powerWatch();
  ~powerWatch() override;
  powerWatch(const powerWatch&) = delete;
  powerWatch& operator=(const powerWatch&) = delete;

  // Connects to the system bus. event gets the power events once watching, on the main
  // thread; app names this program to the services that keep the machine awake for it.
  void start(std::string app, std::function<void(const std::string&)> event);

  // From now on logind's events are raised.
  void Watch() override;
  // Keeps the system from sleeping and the session from going idle (and with display, the
  // screen from blanking) until the returned function runs; running it again does nothing.
  std::function<void()> KeepAwake(bool display, const std::string& reason) override;
  bool OnBattery() override;
  std::chrono::nanoseconds IdleTime() override;

  struct core;

 private:
  std::shared_ptr<core> core_;
};

// Until start, offline and not metered.
class networkWatch final : public platform::Network {
 public:
  networkWatch() = default;
  ~networkWatch() override;
  networkWatch(const networkWatch&) = delete;
  networkWatch& operator=(const networkWatch&) = delete;

  // Reads the state and follows it; changed gets the changes after Watch, on the main thread.
  void start(std::function<void(platform::NetworkStatus)> changed);

  // The state last heard of; never waits. Any thread.
  platform::NetworkStatus Status() override;
  void Watch() override { watching_ = true; }

 private:
  void update();

  std::function<void(platform::NetworkStatus)> changed_;
  GNetworkMonitor* monitor_ = nullptr;
  gulong signals_[2] = {0, 0};
  std::mutex mu_;
  platform::NetworkStatus last_;
  std::atomic<bool> watching_{false};
};

}  // namespace vexa::gtkb
