/*
 * Runs one blocking drawable request at a time on a lazily started thread and hands the result
 * over under mu_. start raises fetching_, run stores the drawable and clears the flag in one
 * critical section, and take waits for that before emptying the slot. start does nothing while the
 * slot is full, so a held drawable is not overwritten.
 */
#include "vexa/internal/gpu/metal/presenter.h"

namespace vexa::gpu::metal {

void presenter::start(Layer* layer) {
  {
    std::lock_guard lock(mu_);
    if (fetching_ || drawable_ != 0) return;
    fetching_ = true;
    if (!thread_.joinable()) {
      layer_ = layer;
      closed_ = false;
      thread_ = std::thread([this] { run(); });
    }
    asked_ = true;
  }
  ask_.notify_one();
}

void presenter::run() {
  for (;;) {
    {
      std::unique_lock lock(mu_);
      ask_.wait(lock, [&] { return asked_ || closed_; });
      if (closed_) return;
      asked_ = false;
    }
    Handle d = layer_->NextDrawable();
    std::function<void()> wake;
    {
      std::lock_guard lock(mu_);
      drawable_ = d;
      fetching_ = false;
      wake = std::move(wake_);
      wake_ = nullptr;
    }
    done_.notify_all();
    // Called after the lock is gone, so the callback may itself call ready or start without
    // deadlocking.
    if (wake) wake();
  }
}

bool presenter::ready(std::function<void()> wake) {
  std::lock_guard lock(mu_);
  if (fetching_) {
    wake_ = std::move(wake);
    return false;
  }
  return true;
}

void presenter::wait() {
  std::unique_lock lock(mu_);
  done_.wait(lock, [&] { return !fetching_; });
  wake_ = nullptr;
}

Handle presenter::take() {
  wait();
  std::lock_guard lock(mu_);
  Handle d = drawable_;
  drawable_ = 0;
  return d;
}

void presenter::drain() {
  if (Handle d = take(); d != 0 && layer_ != nullptr) layer_->ReleaseDrawable(d);
}

void presenter::stop() {
  // Draining first waits out a running fetch, so the join below does not hang on a blocked
  // NextDrawable.
  drain();
  {
    std::lock_guard lock(mu_);
    if (!thread_.joinable()) return;
    closed_ = true;
  }
  ask_.notify_all();
  thread_.join();
}

bool presenter::fetching() const {
  std::lock_guard lock(mu_);
  return fetching_;
}

}  // namespace vexa::gpu::metal
