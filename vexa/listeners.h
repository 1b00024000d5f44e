#pragma once

// The framework's event lists: adding returns a function that removes the entry; firing
// takes a copy (dropping once-only entries) and calls it in order outside the lock.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vexa {

template <class... Args>
class listeners {
 public:
  using Fn = std::function<void(Args...)>;

  std::function<void()> add(Fn fn, bool once = false) {
    uint64_t id;
    {
      std::lock_guard lock(mu_);
      id = ++next_;
      list_.push_back({id, std::move(fn), once});
    }
    return [this, id] { remove(id); };
  }

  std::vector<Fn> snapshot() {
    std::lock_guard lock(mu_);
    std::vector<Fn> out;
    out.reserve(list_.size());
    for (const auto& e : list_) out.push_back(e.fn);
    std::erase_if(list_, [](const entry& e) { return e.once; });
    return out;
  }

  void remove(uint64_t id) {
    std::lock_guard lock(mu_);
    auto it = std::find_if(list_.begin(), list_.end(), [&](const entry& e) { return e.id == id; });
    if (it != list_.end()) list_.erase(it);
  }

  size_t len() {
    std::lock_guard lock(mu_);
    return list_.size();
  }

  // Calls every listener of a snapshot, in order; all run even when an event was prevented.
  template <class... A>
  void fire(A&&... args) {
    for (auto& fn : snapshot()) fn(args...);
  }

 private:
  struct entry {
    uint64_t id;
    Fn fn;
    bool once;
  };
  std::mutex mu_;
  uint64_t next_ = 0;
  std::vector<entry> list_;
};

class Preventable {
 public:
  void PreventDefault() { prevented_ = true; }
  bool DefaultPrevented() const { return prevented_; }

 private:
  bool prevented_ = false;
};

struct QuitEvent : Preventable {};

}  // namespace vexa
