/*
 * Hands out small ids for styles and links and takes back the ids that nothing uses. A style
 * lookup goes from a cache of recent hits to a hash map and only then to a freed or new slot, so
 * equal styles share an id; links are stored without looking for an equal one. Slot 0 of both
 * tables is a placeholder that sweeps leave alone. Swept ids are handed out again, so the marks
 * given to a sweep must cover every id still held.
 */
#include "standin/vt/cell.h"

namespace standin::vt {

uint64_t Style::key() const {
  auto c = [](const Color& k) {
    return uint64_t(k.tag) << 24 | (k.tag == 1 ? uint64_t(k.index) : uint64_t(k.r) << 16 | k.g << 8 | k.b);
  };
  // 26 bits per colour would not fit three times; mix instead and let the map compare.
  uint64_t h = c(fg) * 0x9E3779B97F4A7C15ull;
  h ^= c(bg) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h ^= c(ul) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
  h ^= (uint64_t(flags) << 8 | underline) + (h << 6) + (h >> 2);
  return h;
}

StyleTable::StyleTable() { clear(); }

void StyleTable::clear() {
  recent_.fill(Recent{});
  styles_.assign(1, Style{});
  gens_.assign(1, 0);
  free_.clear();
  ids_.clear();
}

int StyleTable::intern(const Style& s) {
  if (s.isDefault()) return 0;
  uint64_t k = s.key();
  Recent& r = recent_[(k ^ (k >> 29)) & 255];
  // Different keys can land in the same one of the 256 slots, so the key and the full style are
  // compared too. Id 0 marks an empty slot.
  if (r.id && r.key == k && styles_[r.id] == s) return r.id;
  // Collisions of the mixed key fall back to a linear probe over neighbouring keys.
  for (uint64_t probe = k;; ++probe) {
    auto it = ids_.find(probe);
    if (it == ids_.end()) {
      uint16_t id;
      if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
        styles_[id] = s;
        // A reused id names a different style, so its generation changes with it.
        ++gens_[id];
      } else {
        if (styles_.size() >= kMaxStyles) return -1;
        id = static_cast<uint16_t>(styles_.size());
        styles_.push_back(s);
        gens_.push_back(1);
      }
      ids_.emplace(probe, id);
      r = Recent{k, id};
      return id;
    }
    if (styles_[it->second] == s) {
      r = Recent{k, it->second};
      return it->second;
    }
  }
}

void StyleTable::sweep(const std::vector<bool>& used) {
  recent_.fill(Recent{});
  for (auto it = ids_.begin(); it != ids_.end();) {
    uint16_t id = it->second;
    if (id < used.size() && used[id]) {
      ++it;
      continue;
    }
    styles_[id] = Style{};
    free_.push_back(id);
    it = ids_.erase(it);
  }
  // Probe chains may now have holes: rebuild the map so every style is found again.
  std::unordered_map<uint64_t, uint16_t> rebuilt;
  for (auto& [k, id] : ids_) {
    // A lookup stops at the first gap. A style stored at key + 1 must therefore move back to key
    // once the entry there is swept.
    uint64_t probe = styles_[id].key();
    while (rebuilt.count(probe)) ++probe;
    rebuilt.emplace(probe, id);
  }
  ids_ = std::move(rebuilt);
}

uint32_t LinkTable::add(Hyperlink link) {
  if (!free_.empty()) {
    uint32_t id = free_.back();
    free_.pop_back();
    links_[id] = std::move(link);
    return id;
  }
  if (links_.size() >= kMaxLinks) return 0;
  links_.push_back(std::move(link));
  return static_cast<uint32_t>(links_.size() - 1);
}

void LinkTable::sweep(const std::vector<bool>& used) {
  for (uint32_t id = 1; id < links_.size(); ++id) {
    if (id < used.size() && used[id]) continue;
    // An empty slot is already on the free list; pushing it again would hand the same id to two
    // links.
    if (links_[id].uri.empty() && links_[id].id.empty()) continue;
    links_[id] = Hyperlink{};
    free_.push_back(id);
  }
}

void LinkTable::clear() {
  links_.assign(1, Hyperlink{});
  free_.clear();
}

}  // namespace standin::vt
