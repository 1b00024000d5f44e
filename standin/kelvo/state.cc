/*
 * Passes items from producers to the one writer that drains each queue, counting bytes per queue
 * and in a budget shared between queues. Producers append under mu_ and wake the writer; Pop takes
 * from the front. Bytes charged to the budget are given back later, by the next Pop, by dropLocked
 * or by the destructor.
 */
#include "standin/kelvo/state.h"

#include <unistd.h>

namespace standin::kelvo {

ByteBudget& SharedQueueBudget() {
  // Never deleted, so queues destroyed while the process exits can still give bytes back.
  static ByteBudget* budget = new ByteBudget(kMaxQueuedTotal);
  return *budget;
}

OutQueue::~OutQueue() { budget_->Give(bytes_ + writing_); }

bool OutQueue::Push(std::string item, bool keep) {
  std::lock_guard lock(mu_);
  // True, so that the caller does not go on to push a replacement.
  if (closed_) return true;
  // Kept items pass both limits but still count, so they can make a later droppable push fail.
  if (keep) {
    budget_->Force(item.size());
  } else if (bytes_ + item.size() > kMaxQueueBytes || !budget_->Take(item.size())) {
    return false;
  }
  bytes_ += item.size();
  items_.push_back({std::move(item), keep, nullptr});
  cv_.notify_one();
  return true;
}

bool OutQueue::PushNow(std::string item, const std::function<size_t(std::string_view)>& send) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return true;
    // An empty deque is not enough: the writer may be in the middle of an item, and sending now
    // would mix the two.
    if (items_.empty() && !handed_) {
      size_t sent = std::min(send(item), item.size());
      if (sent == item.size()) return true;
      // When nothing was sent, no frame has begun, and the item goes through Push as a droppable
      // one.
      if (sent > 0) {
        item.erase(0, sent);
        budget_->Force(item.size());
        bytes_ += item.size();
        items_.push_back({std::move(item), true, nullptr});
        cv_.notify_one();
        return true;
      }
    }
  }
  return Push(std::move(item));
}

void OutQueue::PushMade(Maker make, bool keep) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  items_.push_back({std::string(), keep, std::move(make)});
  cv_.notify_one();
}

void OutQueue::dropLocked() {
  std::deque<Item> kept;
  size_t dropped = 0;
  for (auto& it : items_) {
    if (it.keep) {
      kept.push_back(std::move(it));
    } else {
      dropped += it.data.size();
    }
  }
  items_ = std::move(kept);
  bytes_ -= dropped;
  budget_->Give(dropped);
}

void OutQueue::Reset(std::string item) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  dropLocked();
  // The replacement itself may be dropped by the next reset: otherwise every overflow
  // would leave one more snapshot behind and a stalled reader would grow without end.
  budget_->Force(item.size());
  bytes_ += item.size();
  items_.push_back({std::move(item), false, nullptr});
  cv_.notify_one();
}

void OutQueue::ResetMade(Maker make) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  dropLocked();
  items_.push_back({std::string(), false, std::move(make)});
  cv_.notify_one();
}

void OutQueue::DropWaiting() {
  std::lock_guard lock(mu_);
  dropLocked();
}

std::optional<std::string> OutQueue::Pop() {
  Item it;
  {
    std::unique_lock lock(mu_);
    // Coming back means the last item is done. Giving its bytes back before the wait keeps an idle
    // queue from holding budget others need.
    budget_->Give(writing_);
    writing_ = 0;
    handed_ = false;
    cv_.wait(lock, [&] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    it = std::move(items_.front());
    items_.pop_front();
    bytes_ -= it.data.size();
    handed_ = true;
    if (!it.make) {
      // Already charged by Push; the bytes only move from waiting to writing.
      writing_ = it.data.size();
      return std::move(it.data);
    }
  }
  // Made outside the lock: the maker takes its own locks and may drop what waits here.
  std::string made = it.make();
  std::lock_guard lock(mu_);
  budget_->Force(made.size());
  writing_ = made.size();
  return made;
}

void OutQueue::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  cv_.notify_all();
}

size_t OutQueue::bytes() {
  std::lock_guard lock(mu_);
  return bytes_;
}

bool OutQueue::closed() {
  std::lock_guard lock(mu_);
  return closed_;
}

bool OutQueue::Pressed() const { return budget_->used() + kMaxOutputChunk > budget_->limit(); }

Pane::~Pane() {
  if (master >= 0) ::close(master);
}

}  // namespace standin::kelvo
