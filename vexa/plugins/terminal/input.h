#pragma once

// Input on its way to the source: entries written strictly in the order queued, one write
// each, by a task of their own, so that a slow source never holds up the caller.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vexa::terminal {

class inputQueue {
 public:
  // Queues bytes and a function run after they were written; after close both are dropped
  // and done never runs.
  void pushDone(std::string p, std::function<void()> done);
  void push(std::string p) { pushDone(std::move(p), {}); }
  // Drops every entry and wakes the writer.
  void close();
  // The writer task: writes entries until the queue closes or a write fails (which closes it).
  void run(const std::function<base::Status(std::string_view)>& write);
  // Starts the writer task with start when an entry first waits for it (at once when one
  // does): a session nothing is sent to never starts one. start runs once, under the queue's
  // lock; after close it is dropped.
  void startLater(std::function<void()> start);

 private:
  struct queued {
    std::string p;
    std::function<void()> done;
  };
  std::mutex mu_;
  std::condition_variable cond_;
  std::deque<queued> queue_;
  bool closed_ = false;
  std::function<void()> start_;  // the writer task not started yet

  // With mu_ held, an entry just queued: the writer is woken, or started.
  void queuedOne();
};

}  // namespace vexa::terminal
