#pragma once

// The framework's event lists: adding returns a function that removes the entry; firing
// takes a copy (dropping once-only entries) and calls it in order with no lock held, so a
// listener may add, remove or fire lists itself. A firing allocates at most twice: the copy
// of the function handles, and a fresh list when once-only entries are dropped.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vexa {

template <class... Args>
class listeners {
 public:
  using Fn = std::function<void(Args...)>;
  using FnPtr = std::shared_ptr<const Fn>;

  listeners() : st_(std::make_shared<state>()) {}
  listeners(const listeners&) = delete;
  listeners& operator=(const listeners&) = delete;

  // Adds fn; the returned function removes it. The removal may be called any number of times
  // from any thread, also after the list is gone; only the first call has an effect.
  std::function<void()> add(Fn fn, bool once = false) {
    auto p = std::make_shared<const Fn>(std::move(fn));
    uint64_t id;
    {
      std::lock_guard lock(st_->mu);
      id = ++st_->next;
      st_->list.push_back({id, std::move(p), once});
    }
    std::weak_ptr<state> weak = st_;
    return [weak, id] {
      if (auto s = weak.lock()) s->remove(id);
    };
  }

  void remove(uint64_t id) { st_->remove(id); }

  size_t len() const {
    std::lock_guard lock(st_->mu);
    return st_->list.size();
  }

  // The listeners registered now, in order; once-only ones leave the list.
  std::vector<FnPtr> snapshot() {
    std::lock_guard lock(st_->mu);
    auto& list = st_->list;
    if (list.empty()) return {};
    std::vector<FnPtr> out;
    out.reserve(list.size());
    bool once = false;
    for (const auto& e : list) {
      out.push_back(e.fn);
      once = once || e.once;
    }
    if (once) {
      std::vector<entry> kept;
      kept.reserve(list.size());
      for (auto& e : list) {
        if (!e.once) kept.push_back(std::move(e));
      }
      list = std::move(kept);
    }
    return out;
  }

  // Calls every listener of a snapshot, in order; all run even when an event was prevented.
  template <class... A>
  void fire(A&&... args) {
    for (const auto& fn : snapshot()) (*fn)(args...);
  }

 private:
  struct entry {
    uint64_t id;
    FnPtr fn;
    bool once;
  };
  struct state {
    mutable std::mutex mu;
    uint64_t next = 0;
    std::vector<entry> list;
    void remove(uint64_t id) {
      std::lock_guard lock(mu);
      auto it = std::find_if(list.begin(), list.end(), [&](const entry& e) { return e.id == id; });
      if (it != list.end()) list.erase(it);
    }
  };
  std::shared_ptr<state> st_;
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
