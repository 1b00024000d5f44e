/*
 * Holds the texts in a vector with the newest at the front, so an empty name means the first
 * element and dropping the oldest means cutting the tail. Every method of the class takes the one
 * lock, and Get and List hand out copies, so nothing points into the vector once the lock is
 * released.
 */
#include "standin/kelvo/buffers.h"

#include <algorithm>

namespace standin::kelvo {

std::string sampleOf(std::string_view s, size_t limit) {
  if (s.size() <= limit) return std::string(s);
  // Steps back while the byte at the cut continues a character (bits 10xxxxxx). For "ab\xC3\xA9z"
  // and limit 3 the byte at 3 is \xA9, so end becomes 2 and "ab" is left.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return std::string(s.substr(0, end));
}

std::optional<std::string> PasteBuffers::Add(std::string data, size_t limit) {
  if (data.empty() || data.size() > limit) return std::nullopt;
  std::lock_guard lock(mu_);
  // The number keeps counting when old buffers go, so a name isn't given out again for another
  // text; refused data returned earlier and uses up no number.
  std::string name = "buffer" + std::to_string(next_++);
  bufs_.insert(bufs_.begin(), buffer{name, std::move(data)});
  if (bufs_.size() > kMaxBuffers) bufs_.resize(kMaxBuffers);
  return name;
}

std::optional<std::string> PasteBuffers::Get(std::string_view name) {
  std::lock_guard lock(mu_);
  if (bufs_.empty()) return std::nullopt;
  if (name.empty()) return bufs_.front().data;
  auto it = std::find_if(bufs_.begin(), bufs_.end(), [&](const buffer& b) { return b.name == name; });
  if (it == bufs_.end()) return std::nullopt;
  return it->data;
}

json PasteBuffers::List() {
  std::lock_guard lock(mu_);
  json rows = json::array();
  for (const auto& b : bufs_) {
    rows.push_back({{"name", b.name}, {"sample", sampleOf(b.data, kBufferSample)}, {"bytes", b.data.size()}});
  }
  return {{"buffers", rows}};
}

}  // namespace standin::kelvo
