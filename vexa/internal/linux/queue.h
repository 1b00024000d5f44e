#pragma once

// The backend's own main-thread queue and the quit rule, without any toolkit: the GLib
// adapter (loop.h) signals its source from `signal` and drains from the source's dispatch.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vexa::gtkb {

// Closures for the main thread. Every post signals, whether the queue was empty or not. A
// drain takes one closure at a time and signals again while closures remain before running
// it, so that a nested loop started by a closure (a modal wait) keeps draining the rest;
// closures posted during a drain run in the same drain. The lock is never held while a
// closure runs.
class mainQueue {
 public:
  explicit mainQueue(std::function<void()> signal) : signal_(std::move(signal)) {}
  mainQueue(const mainQueue&) = delete;
  mainQueue& operator=(const mainQueue&) = delete;

  // Any thread.
  void post(std::function<void()> fn);
  // Main thread: runs closures until the queue is empty.
  void drain();
  size_t size() const;

 private:
  std::function<void()> signal_;
  mutable std::mutex mu_;
  std::deque<std::function<void()>> q_;
};

// A quit asked for while a modal session runs is deferred until the session has ended:
// the session is told to end, and when its code has returned the loop is quit.
class quitGate {
 public:
  // stop ends the native loop; abort ends the running modal session.
  quitGate(std::function<void()> stop, std::function<void()> abort)
      : stop_(std::move(stop)), abort_(std::move(abort)) {}

  void quit();
  // Brackets a modal session (nested sessions count).
  void beginModal() { modal_++; }
  // The session's code has returned: a quit that waited for it happens now.
  void endModal();
  bool modal() const { return modal_ > 0; }
  bool pending() const { return after_modal_; }

 private:
  std::function<void()> stop_, abort_;
  int modal_ = 0;
  bool after_modal_ = false;
};

}  // namespace vexa::gtkb
