#pragma once

// The random source every randomised decision of an effect goes through, the insertion-ordered
// map that holds a character's paths and scenes, and the pairing of a long list with a short one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumorance {

// One seeded stream of 64-bit values (our own generator, so a seed replays the same effect on
// every standard library). Integer draws are unbiased by rejection.
class Rng {
 public:
  explicit Rng(uint64_t seed = 0);
  // Draws from source instead of the generator; tests script the stream with it.
  explicit Rng(std::function<uint64_t()> source);

  uint64_t Next();
  int64_t IntBetween(int64_t low, int64_t high);
  int64_t IntBelow(int64_t low, int64_t high);
  int64_t IndexBelow(int64_t n);
  double Float();
  double Uniform(double low, double high);

  template <class T>
  const T& Choice(const std::vector<T>& items) {
    return items[size_t(IndexBelow(int64_t(items.size())))];
  }
  template <class T>
  void Shuffle(std::vector<T>& items) {
    for (size_t i = items.size(); i-- > 1;) {
      size_t j = size_t(IntBetween(0, int64_t(i)));
      std::swap(items[i], items[j]);
    }
  }

 private:
  // A uniform value in [0, span], span > 0.
  uint64_t bounded(uint64_t span);

  uint64_t state_;
  std::function<uint64_t()> source_;
};

// Keys in insertion order. Lookups scan until a ninth key arrives, then go through a hash
// index. Values live behind stable pointers.
template <class V>
class OrderedMap {
 public:
  static constexpr size_t kIndexAt = 8;

  V* Get(const std::string& key) const {
    int i = find(key);
    return i < 0 ? nullptr : values_[size_t(i)].get();
  }
  bool Has(const std::string& key) const { return find(key) >= 0; }
  size_t Len() const { return keys_.size(); }
  const std::vector<std::string>& Keys() const { return keys_; }
  // The value at position i of the insertion order.
  V* At(size_t i) const { return values_[i].get(); }

  V* Set(const std::string& key, std::unique_ptr<V> value) {
    int i = find(key);
    if (i >= 0) {
      values_[size_t(i)] = std::move(value);
      return values_[size_t(i)].get();
    }
    keys_.push_back(key);
    values_.push_back(std::move(value));
    if (index_) {
      (*index_)[key] = keys_.size() - 1;
    } else if (keys_.size() > kIndexAt) {
      index_ = std::make_unique<std::unordered_map<std::string, size_t>>();
      index_->reserve(keys_.size() * 2);
      for (size_t k = 0; k < keys_.size(); k++) (*index_)[keys_[k]] = k;
    }
    return values_.back().get();
  }

  void Clear() {
    keys_.clear();
    values_.clear();
    index_.reset();
  }

  // The same, handing back the first value for reuse (null when there was none).
  std::unique_ptr<V> ClearKeepingFirst() {
    std::unique_ptr<V> first = values_.empty() ? nullptr : std::move(values_.front());
    Clear();
    return first;
  }

  std::string nextAutoID() const {
    for (size_t n = keys_.size();; n++) {
      std::string id = std::to_string(n);
      if (!Has(id)) return id;
    }
  }

  bool hasIndex() const { return index_ != nullptr; }

 private:
  int find(const std::string& key) const {
    if (index_) {
      auto it = index_->find(key);
      return it == index_->end() ? -1 : int(it->second);
    }
    for (size_t i = 0; i < keys_.size(); i++) {
      if (sameKey(keys_[i], key)) return int(i);
    }
    return -1;
  }

  // Keys are short IDs; a byte loop beats a library call per comparison on the hot path.
  static bool sameKey(const std::string& a, const std::string& b) {
    size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    for (size_t i = 0; i < n; i++) {
      if (x[i] != y[i]) return false;
    }
    return true;
  }

  std::vector<std::string> keys_;
  std::vector<std::unique_ptr<V>> values_;
  std::unique_ptr<std::unordered_map<std::string, size_t>> index_;
};

template <class L, class S>
struct Distributed {
  L large;
  S small;
};

// Pairs every item of larger, in order, with an item of smaller; each small item serves a run
// of consecutive large items, the first len(larger) mod len(smaller) of them one item more.
template <class L, class S>
std::vector<Distributed<L, S>> cyclicDistribution(const std::vector<L>& larger,
                                                  const std::vector<S>& smaller) {
  std::vector<Distributed<L, S>> out;
  if (smaller.empty()) return out;
  out.reserve(larger.size());
  size_t repeat = larger.size() / smaller.size();
  size_t overflow = larger.size() % smaller.size();
  size_t si = 0, current = 0;
  bool overflowUsed = false;
  for (const L& item : larger) {
    if (current >= repeat) {
      if (overflow > 0 && !overflowUsed) {
        overflow--;
        overflowUsed = true;
      } else {
        si++;
        current = 0;
        overflowUsed = false;
      }
    }
    if (si > smaller.size() - 1) si = smaller.size() - 1;
    out.push_back({item, smaller[si]});
    current++;
  }
  return out;
}

}  // namespace lumorance
