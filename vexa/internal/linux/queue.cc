#include "vexa/internal/linux/queue.h"

namespace vexa::gtkb {

void mainQueue::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mu_);
    q_.push_back(std::move(fn));
  }
  signal_();
}

void mainQueue::drain() {
  for (;;) {
    std::function<void()> fn;
    bool more;
    {
      std::lock_guard lock(mu_);
      if (q_.empty()) return;
      fn = std::move(q_.front());
      q_.pop_front();
      more = !q_.empty();
    }
    if (more) signal_();
    fn();
  }
}

size_t mainQueue::size() const {
  std::lock_guard lock(mu_);
  return q_.size();
}

void quitGate::quit() {
  if (modal_ > 0) {
    after_modal_ = true;
    abort_();
    return;
  }
  stop_();
}

void quitGate::endModal() {
  if (modal_ > 0) modal_--;
  // As the code that ran the session would: quit again, which ends an outer session next.
  if (after_modal_) {
    after_modal_ = false;
    quit();
  }
}

}  // namespace vexa::gtkb
