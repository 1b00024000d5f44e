#pragma once

// Serialises a native file-watch driver onto one task of its own: the watcher's add and
// remove requests are queued and reach the driver by waking its Wait, so the driver is only
// ever called from that task and needs no lock of its own for its watch table.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/filewatch.h"

namespace vexa::watchdriver {

// What a native driver implements. Every call but Wake comes from the runner's task.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual base::Status Add(const platform::FileWatchTarget& target) = 0;
  virtual void Close() = 0;
  virtual void Remove(uint64_t id) = 0;
  // Blocks until something may have happened; an error ends the watch.
  virtual base::Result<std::vector<platform::FileWatchNotice>> Wait() = 0;
  // Makes a running or the next Wait return soon. Any thread.
  virtual void Wake() = 0;
};

// "file watch closed"
const base::Error& errClosed();

// The runner: a platform::FileWatch over a Driver.
class Watch final : public platform::FileWatch {
 public:
  Watch(std::unique_ptr<Driver> driver, platform::FileWatchNotify notify);
  ~Watch() override;

  base::Status Add(const platform::FileWatchTarget& target) override;
  void Remove(uint64_t id) override;
  void Close() override;

 private:
  struct Reply {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    base::Status result;
  };
  struct Command {
    platform::FileWatchTarget target;
    uint64_t remove = 0;
    std::shared_ptr<Reply> reply;  // present for an add
  };

  bool send(Command c);
  void run();

  std::unique_ptr<Driver> driver_;
  platform::FileWatchNotify notify_;
  std::mutex mu_;
  std::condition_variable ended_cv_;
  std::deque<Command> queue_;
  bool closed_ = false;
  bool ended_ = false;
  std::thread task_;
};

// Makes the runner and starts its task.
std::shared_ptr<platform::FileWatch> New(std::unique_ptr<Driver> driver, platform::FileWatchNotify notify);

}  // namespace vexa::watchdriver
