#pragma once

// Waits for the display's next refresh after a frame drawn by the CPU renderer, so paced
// frames are not drawn faster than they can be shown: a task asks the surface to block until
// the refresh (at most twice the refresh period is waited for), then at least half a period
// has to pass since the wait began before the window hears that the display is ready.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "base/duration.h"
#include "vexa/internal/platform/surface.h"
#include "vexa/ui/gpu.h"

namespace vexa::ui {

class refreshWaiter final : public displayWaiter, public std::enable_shared_from_this<refreshWaiter> {
 public:
  // Main thread.
  platform::RefreshSurface* surface = nullptr;
  std::function<void(std::function<void()>)> post;
  base::Duration period{};
  bool waiting = false;
  std::function<void()> wake;

  // A frame was shown: start waiting unless already waiting.
  void presented();
  // The window is going: no further waits touch the surface. Any thread.
  void stop() { stopped_ = true; }
  bool Ready(std::function<void()> w) override;

 private:
  struct flushQueue {
    std::mutex mu;
    std::condition_variable cv;
    bool closed = false;
  };
  void refreshed();

  std::atomic<bool> stopped_{false};
  std::mutex mu_;  // guards flush_, which the tasks share
  std::shared_ptr<flushQueue> flush_;
};

}  // namespace vexa::ui
