#include "standin/kelvo/state.h"

#include <unistd.h>

namespace standin::kelvo {

bool OutQueue::Push(std::string item, bool keep) {
  std::lock_guard lock(mu_);
  if (closed_) return true;
  if (!keep && bytes_ + item.size() > kMaxQueueBytes) return false;
  bytes_ += item.size();
  items_.push_back({std::move(item), keep});
  cv_.notify_one();
  return true;
}

void OutQueue::Reset(std::string item) {
  std::lock_guard lock(mu_);
  if (closed_) return;
  std::deque<Item> kept;
  bytes_ = 0;
  for (auto& it : items_) {
    if (it.keep) {
      bytes_ += it.data.size();
      kept.push_back(std::move(it));
    }
  }
  items_ = std::move(kept);
  // The replacement itself may be dropped by the next reset: otherwise every overflow
  // would leave one more snapshot behind and a stalled reader would grow without end.
  bytes_ += item.size();
  items_.push_back({std::move(item), false});
  cv_.notify_one();
}

std::optional<std::string> OutQueue::Pop() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return closed_ || !items_.empty(); });
  if (items_.empty()) return std::nullopt;
  Item it = std::move(items_.front());
  items_.pop_front();
  bytes_ -= it.data.size();
  return std::move(it.data);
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

Pane::~Pane() {
  if (master >= 0) ::close(master);
}

}  // namespace standin::kelvo
