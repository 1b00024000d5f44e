/*
 * Runs a Driver on its own thread. Callers append commands to queue_ under mu_ and then call Wake;
 * the run loop swaps the queue out, applies it, blocks in Wait and hands the notices to notify_.
 * Add blocks its caller until the runner fills in the shared Reply, while Remove gets no answer.
 * Once closed_ is set no command is accepted, and the runner closes the driver and fails the adds
 * still queued.
 */
#include "vexa/internal/watchdriver/watchdriver.h"

namespace vexa::watchdriver {

const base::Error& errClosed() {
  static const base::Error& e = *new base::Error("file watch closed");
  return e;
}

Watch::Watch(std::unique_ptr<Driver> driver, platform::FileWatchNotify notify)
    : driver_(std::move(driver)), notify_(std::move(notify)) {
  task_ = std::thread([this] { run(); });
}

Watch::~Watch() {
  Close();
  if (task_.joinable()) task_.join();
}

bool Watch::send(Command c) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
    queue_.push_back(std::move(c));
  }
  driver_->Wake();
  return true;
}

base::Status Watch::Add(const platform::FileWatchTarget& target) {
  auto reply = std::make_shared<Reply>();
  if (!send(Command{target, 0, reply})) return base::Err(errClosed());
  // The runner answers every queued add, with errClosed when it ends first.
  std::unique_lock lock(reply->mu);
  reply->cv.wait(lock, [&] { return reply->done; });
  return reply->result;
}

void Watch::Remove(uint64_t id) { send(Command{{}, id, nullptr}); }

void Watch::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  driver_->Wake();
  std::unique_lock lock(mu_);
  // Close called from notify_ runs on the runner itself, which alone sets ended_, so waiting here
  // would never finish.
  if (task_.get_id() == std::this_thread::get_id()) return;
  ended_cv_.wait(lock, [&] { return ended_; });
}

void Watch::run() {
  auto finish = [&] {
    driver_->Close();
    std::deque<Command> left;
    {
      std::lock_guard lock(mu_);
      ended_ = true;
      left.swap(queue_);
    }
    ended_cv_.notify_all();
    // Adds that never reached the driver learn that the watch is closed.
    for (auto& c : left) {
      if (!c.reply) continue;
      std::lock_guard l(c.reply->mu);
      c.reply->done = true;
      c.reply->result = base::Err(errClosed());
      c.reply->cv.notify_all();
    }
  };
  for (;;) {
    std::deque<Command> cmds;
    bool closed;
    {
      std::lock_guard lock(mu_);
      cmds.swap(queue_);
      closed = closed_;
    }
    if (closed) {
      // Commands taken in the same swap that saw closed_ go back, so that finish can answer their
      // adds; otherwise those callers would wait forever.
      std::lock_guard lock(mu_);
      for (auto& c : cmds) queue_.push_back(std::move(c));
      break;
    }
    for (auto& c : cmds) {
      if (c.reply) {
        base::Status r = driver_->Add(c.target);
        std::lock_guard l(c.reply->mu);
        c.reply->result = std::move(r);
        c.reply->done = true;
        c.reply->cv.notify_all();
      } else {
        driver_->Remove(c.remove);
      }
    }
    auto notices = driver_->Wait();
    if (!notices) {
      {
        // closed_ is set before notify_ reports the error, so an Add made from that callback gets
        // errClosed instead of waiting on its own thread.
        std::lock_guard lock(mu_);
        closed_ = true;
      }
      notify_(platform::FileWatchNotice{0, platform::FileWatchDirty, "", notices.error()});
      break;
    }
    for (auto& n : *notices) notify_(std::move(n));
  }
  finish();
}

std::shared_ptr<platform::FileWatch> New(std::unique_ptr<Driver> driver, platform::FileWatchNotify notify) {
  return std::make_shared<Watch>(std::move(driver), std::move(notify));
}

}  // namespace vexa::watchdriver
