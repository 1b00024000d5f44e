#pragma once

// The one way work from other threads reaches the main thread: a first-in first-out queue of
// closures that the backend drains there. Posting signals the backend only when the queue
// goes from empty to one entry; after shutdown posts are refused.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "base/error.h"
#include "vexa/backend.h"

namespace vexa {

// "vexa: the event loop has stopped"
const base::Error& errLoopStopped();

class mainLoop {
 public:
  // `get` names the backend this queue signals.
  explicit mainLoop(std::function<platform::Backend&()> get) : backend_(std::move(get)) {}
  mainLoop(const mainLoop&) = delete;
  mainLoop& operator=(const mainLoop&) = delete;

  // Accepted (true) or refused after shutdown (false).
  bool post(std::function<void()> fn);
  // Runs queued closures, one at a time, until the queue is empty. Main thread only.
  void drain();
  // Drains until empty, then closes the queue for good.
  void shutdown();
  bool closed() const;

 private:
  std::function<platform::Backend&()> backend_;
  mutable std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  bool closed_ = false;
};

// The process-wide queue, over the process-wide backend.
mainLoop& loop();

inline bool postMain(std::function<void()> fn) { return loop().post(std::move(fn)); }
bool isMainThread();

// Runs fn on the main thread and returns after it has run: inline on the main thread,
// otherwise posted and waited for. Refused after shutdown: returns at once, fn never runs.
void onMain(const std::function<void()>& fn);
inline void RunOnMain(const std::function<void()>& fn) { onMain(fn); }

// onMain for a value: the zero value when the queue refused the closure.
template <class T>
T onMainValue(const std::function<T()>& fn) {
  T slot{};
  onMain([&] { slot = fn(); });
  return slot;
}

// A queue that holds one result of a platform callback.
template <class T>
class resultSlot {
 public:
  void put(T v) {
    {
      std::lock_guard lock(mu_);
      if (value_) return;
      value_.emplace(std::move(v));
    }
    cv_.notify_all();
  }
  std::optional<T> tryTake() {
    std::lock_guard lock(mu_);
    return std::exchange(value_, std::nullopt);
  }
  T take() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return value_.has_value(); });
    T v = std::move(*value_);
    value_.reset();
    return v;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<T> value_;
};

// Puts v into the slot, then wakes a main thread that waits in await.
template <class T>
void deliver(const std::shared_ptr<resultSlot<T>>& slot, T v) {
  slot->put(std::move(v));
  backend().Wake();
}

// Waits for the value. On the main thread the native loop keeps running (events, redraws and
// queued closures continue) one Step at a time; elsewhere it blocks.
template <class T>
T await(const std::shared_ptr<resultSlot<T>>& slot) {
  if (!isMainThread()) return slot->take();
  for (;;) {
    if (auto v = slot->tryTake()) return std::move(*v);
    backend().Step();
  }
}

}  // namespace vexa
