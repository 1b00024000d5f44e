/*
 * Runs tasks, sleeps that a stop can interrupt, and deadlines that stop a token. A Deadline shares
 * its State with the parent callback and the timer, and each of them ends the scope through
 * State::end, where the first cause recorded is final. Queries also compare the clock with the
 * deadline, so expiry does not depend on the timer having run.
 */
#include "base/task.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace base {

Error Canceled() { return Error("context canceled", "canceled"); }

std::jthread Go(std::function<void(std::stop_token)> f) { return std::jthread(std::move(f)); }

bool SleepFor(Duration d, std::stop_token st) {
  if (d > Duration::zero()) {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    // The predicate is always false, so a spurious wake goes back to waiting; only the time or a
    // stop ends the wait.
    cv.wait_until(lock, st, TimeAfter(std::chrono::steady_clock::now(), d), [] { return false; });
  }
  return !st.stop_requested();
}

namespace {
enum Cause : int { kNone, kExpired, kCancelled };
}

struct Deadline::State {
  std::stop_source source;
  std::atomic<int> cause{kNone};
  MonoTime when;
  Clock* clock;

  State(MonoTime w, Clock* c) : when(w), clock(c) {}

  // The first cause wins; only it requests the stop.
  void end(int why) {
    int none = kNone;
    // The exchange succeeds for one caller only, so a timer that fires after Cancel cannot turn
    // the cause into expiry.
    if (cause.compare_exchange_strong(none, why)) source.request_stop();
  }
  // Ends the scope as expired when its time has come, in case the timer has not run yet.
  void check() {
    if (cause.load() == kNone && clock->Now() >= when) end(kExpired);
  }
};

void Deadline::ParentStopped::operator()() const { state->end(kCancelled); }

Deadline::Deadline(std::stop_token parent, Duration timeout, Clock& clock, Scheduler& scheduler)
    : Deadline(std::move(parent), TimeAfter(clock.Now(), timeout), clock, scheduler) {}

Deadline::Deadline(std::stop_token parent, MonoTime when, Clock& clock, Scheduler& scheduler)
    : state_(std::make_shared<State>(when, &clock)) {
  // Checked before the parent is looked at, so a zero timeout under an already stopped parent
  // counts as expired.
  state_->check();
  if (parent.stop_possible()) {
    // Runs at once when the parent has already stopped.
    on_parent_ = std::make_unique<std::stop_callback<ParentStopped>>(std::move(parent),
                                                                     ParentStopped{state_});
  }
  if (state_->cause.load() == kNone) {
    // The callback holds only the shared state, so it may outlive this scope.
    timer_ = scheduler.After(when - clock.Now(), [s = state_] { s->end(kExpired); });
  }
}

Deadline::~Deadline() { release(); }

Deadline::Deadline(Deadline&& other) noexcept
    : state_(std::move(other.state_)),
      on_parent_(std::move(other.on_parent_)),
      timer_(std::move(other.timer_)) {}

Deadline& Deadline::operator=(Deadline&& other) noexcept {
  if (this != &other) {
    release();
    state_ = std::move(other.state_);
    on_parent_ = std::move(other.on_parent_);
    timer_ = std::move(other.timer_);
  }
  return *this;
}

void Deadline::release() {
  // Destroying the callback first waits for one running on another thread, so none is in progress
  // when the state is let go.
  on_parent_.reset();
  timer_.Stop();
  timer_ = Timer();
  // A scope that already expired keeps that cause. The state is null after a move, and then there
  // is nothing to end.
  if (state_) state_->end(kCancelled);
  state_.reset();
}

std::stop_token Deadline::get_token() const { return state_->source.get_token(); }

bool Deadline::stop_requested() const {
  // The token from get_token makes no such check; it learns of a late timer's expiry only through
  // a call like this one.
  state_->check();
  return state_->source.stop_requested();
}

bool Deadline::expired() const {
  state_->check();
  return state_->cause.load() == kExpired;
}

Duration Deadline::remaining() const {
  Duration left = state_->when - state_->clock->Now();
  return left > Duration::zero() ? left : Duration::zero();
}

MonoTime Deadline::deadline() const { return state_->when; }

void Deadline::Cancel() { state_->end(kCancelled); }

Deadline WithTimeout(std::stop_token parent, Duration timeout) {
  return Deadline(std::move(parent), timeout);
}

}  // namespace base
