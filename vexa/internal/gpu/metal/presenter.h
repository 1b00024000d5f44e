#pragma once

// The drawable prefetcher: asks the layer for its next drawable on a thread of its own (the
// call blocks until the display releases one), so that the main thread never waits for it
// while a window's next frame is prepared.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "vexa/internal/gpu/metal/device.h"

namespace vexa::gpu::metal {

class presenter {
 public:
  ~presenter() { stop(); }

  // Starts a fetch (nothing while one runs or a drawable is held).
  void start(Layer* layer);
  // True when no fetch runs; otherwise keeps wake, called (on the fetching thread) once the
  // fetch ends, and answers false.
  bool ready(std::function<void()> wake);
  // Waits for a running fetch to end.
  void wait();
  // The fetched drawable (after waiting), or 0; the caller owns it.
  Handle take();
  // Releases a held drawable.
  void drain();
  void stop();
  bool fetching() const;

 private:
  void run();

  Layer* layer_ = nullptr;
  mutable std::mutex mu_;
  std::condition_variable done_, ask_;
  Handle drawable_ = 0;
  bool fetching_ = false;
  bool asked_ = false;
  bool closed_ = false;
  std::function<void()> wake_;
  std::thread thread_;
};

}  // namespace vexa::gpu::metal
