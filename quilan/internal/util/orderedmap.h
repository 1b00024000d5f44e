#pragma once

// A map that lists its keys in the order they were first set, as the diagram models keep
// their nodes, classes and styles.

#include <string>
#include <unordered_map>
#include <vector>

namespace quilan::util {

// Keys in the order of first Set; there is no removal.
template <class V>
class orderedMap {
 public:
  void Set(const std::string& k, V v) {
    auto [it, fresh] = m.try_emplace(k, std::move(v));
    if (fresh) {
      keys.push_back(k);
    } else {
      it->second = std::move(v);
    }
  }
  V* Get(const std::string& k) {
    auto it = m.find(k);
    return it == m.end() ? nullptr : &it->second;
  }
  const V* Get(const std::string& k) const {
    auto it = m.find(k);
    return it == m.end() ? nullptr : &it->second;
  }
  bool Has(const std::string& k) const { return m.count(k) > 0; }
  std::vector<V> Values() const {
    std::vector<V> out;
    out.reserve(keys.size());
    for (const auto& k : keys) out.push_back(m.at(k));
    return out;
  }
  int Len() const { return static_cast<int>(keys.size()); }

  std::vector<std::string> keys;
  std::unordered_map<std::string, V> m;
};

}  // namespace quilan::util
