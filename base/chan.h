#pragma once

// A small channel between tasks: a queue, unbounded or bounded, that blocks senders while
// full and receivers while empty. Close ends it: senders are refused, receivers get what is
// left and then the end.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>

#include "base/clock.h"
#include "base/duration.h"

namespace base {

template <class T>
class Chan {
 public:
  // Unbounded.
  Chan() = default;
  // Holds at most `capacity` values (at least one).
  explicit Chan(size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}
  Chan(const Chan&) = delete;
  Chan& operator=(const Chan&) = delete;

  // Queues v, waiting while the channel is full. False (v dropped) when the channel is
  // closed or st is stopped first.
  bool Send(T v, std::stop_token st = {}) {
    std::unique_lock lock(mu_);
    not_full_.wait(lock, st, [&] { return closed_ || !full(); });
    if (closed_ || full()) return false;
    push(std::move(v));
    return true;
  }

  // Queues v only when there is room at once.
  bool TrySend(T v) {
    std::unique_lock lock(mu_);
    if (closed_ || full()) return false;
    push(std::move(v));
    return true;
  }

  // The next value, waiting for one. Nothing when the channel is closed and drained, or st is
  // stopped first. Values still queued are delivered even when st has stopped.
  std::optional<T> Recv(std::stop_token st = {}) {
    std::unique_lock lock(mu_);
    not_empty_.wait(lock, st, [&] { return closed_ || !items_.empty(); });
    return pop();
  }

  // As Recv, giving up after `timeout` too.
  std::optional<T> Recv(std::stop_token st, Duration timeout) {
    std::unique_lock lock(mu_);
    not_empty_.wait_until(lock, st, TimeAfter(std::chrono::steady_clock::now(), timeout),
                          [&] { return closed_ || !items_.empty(); });
    return pop();
  }
  std::optional<T> Recv(Duration timeout) { return Recv(std::stop_token{}, timeout); }

  // The next value if one is queued.
  std::optional<T> TryRecv() {
    std::lock_guard lock(mu_);
    return pop();
  }

  // Refuses further sends and wakes every waiter. Closing twice is harmless.
  void Close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    not_empty_.notify_all();
    not_full_.notify_all();
  }

  // Closed and drained: every receive from now on reports the end.
  bool Done() const {
    std::lock_guard lock(mu_);
    return closed_ && items_.empty();
  }
  bool Closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }
  size_t Size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

 private:
  bool full() const { return capacity_ != 0 && items_.size() >= capacity_; }

  // Both notify with the lock held: once it is released the other side may take the last
  // value and destroy the channel.
  void push(T v) {
    items_.push_back(std::move(v));
    not_empty_.notify_one();
  }

  std::optional<T> pop() {
    if (items_.empty()) return std::nullopt;
    std::optional<T> v(std::move(items_.front()));
    items_.pop_front();
    not_full_.notify_one();
    return v;
  }

  mutable std::mutex mu_;
  std::condition_variable_any not_empty_;
  std::condition_variable_any not_full_;
  std::deque<T> items_;
  size_t capacity_ = 0;  // 0: unbounded
  bool closed_ = false;
};

}  // namespace base
