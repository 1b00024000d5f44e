#pragma once

// A map from element ids to small values with open addressing, so that lookups touch one
// cache line and inserts and removals allocate nothing once it has grown.

#include <cstdint>
#include <utility>
#include <vector>

namespace vexa::ui {

template <class V>
class idMap {
 public:
  V* find(uint64_t k) {
    if (k == 0) return hasZero_ ? &zero_ : nullptr;
    if (slots_.empty()) return nullptr;
    for (size_t i = index(k);; i = (i + 1) & mask()) {
      if (slots_[i].key == k) return &slots_[i].value;
      if (slots_[i].key == 0) return nullptr;
    }
  }
  const V* find(uint64_t k) const { return const_cast<idMap*>(this)->find(k); }
  bool contains(uint64_t k) const { return find(k) != nullptr; }

  // The value for k, made with V{} when absent; the second answer tells whether it was made.
  std::pair<V*, bool> insert(uint64_t k) {
    if (k == 0) {
      bool made = !hasZero_;
      if (made) zero_ = V{};
      hasZero_ = true;
      return {&zero_, made};
    }
    if ((size_ + 1) * 4 > slots_.size() * 3) grow();
    for (size_t i = index(k);; i = (i + 1) & mask()) {
      if (slots_[i].key == k) return {&slots_[i].value, false};
      if (slots_[i].key == 0) {
        slots_[i].key = k;
        slots_[i].value = V{};
        size_++;
        return {&slots_[i].value, true};
      }
    }
  }
  V& operator[](uint64_t k) { return *insert(k).first; }

  bool erase(uint64_t k) {
    if (k == 0) {
      bool had = hasZero_;
      hasZero_ = false;
      zero_ = V{};
      return had;
    }
    if (slots_.empty()) return false;
    size_t i = index(k);
    for (;; i = (i + 1) & mask()) {
      if (slots_[i].key == k) break;
      if (slots_[i].key == 0) return false;
    }
    // Shift the following entries back so that no probe sequence is broken.
    for (size_t j = (i + 1) & mask();; j = (j + 1) & mask()) {
      if (slots_[j].key == 0) break;
      size_t home = index(slots_[j].key);
      bool between = i <= j ? (home <= i || home > j) : (home <= i && home > j);
      if (between) {
        slots_[i] = std::move(slots_[j]);
        i = j;
      }
    }
    slots_[i].key = 0;
    slots_[i].value = V{};
    size_--;
    return true;
  }

  void clear() {
    for (auto& s : slots_) {
      if (s.key != 0) {
        s.key = 0;
        s.value = V{};
      }
    }
    size_ = 0;
    hasZero_ = false;
    zero_ = V{};
  }

  size_t size() const { return size_ + (hasZero_ ? 1 : 0); }
  bool empty() const { return size() == 0; }

  template <class F>
  void forEach(F&& f) {
    if (hasZero_) f(uint64_t{0}, zero_);
    for (auto& s : slots_) {
      if (s.key != 0) f(s.key, s.value);
    }
  }

 private:
  struct slot {
    uint64_t key = 0;
    V value{};
  };

  size_t mask() const { return slots_.size() - 1; }
  size_t index(uint64_t k) const { return static_cast<size_t>((k * 0x9e3779b97f4a7c15ULL) >> 20) & mask(); }

  void grow() {
    std::vector<slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, slot{});
    size_ = 0;
    for (auto& s : old) {
      if (s.key != 0) *insert(s.key).first = std::move(s.value);
    }
  }

  std::vector<slot> slots_;
  size_t size_ = 0;
  bool hasZero_ = false;
  V zero_{};
};

}  // namespace vexa::ui
