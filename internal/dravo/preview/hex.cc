/*
 * Serves rows of a file from a cache of blocks and formats them as text. row() does no reading: it
 * hands the caller the offset of a missing block, ReadBlock fetches it, and Store makes it
 * available to the next row() call. The cache, its order and the set of blocks asked for are
 * shared between threads under mu_.
 */
#include "internal/dravo/preview/hex.h"

#include <fmt/format.h>

namespace dravo::preview {

HexFile::HexFile(const std::string& path, int64_t size) : size_(size) {
  kelvo::session::OpenResult o = kelvo::session::openRegularIn({}, path);
  if (o.file) f_ = std::move(*o.file);
}

void HexFile::Close() {
  std::lock_guard lock(mu_);
  f_.reset();
}

HexFile::Row HexFile::row(int64_t i, int per, std::optional<int64_t>* want) {
  int64_t off = i * per;
  // Row 5000 at 16 a row starts at byte 80000, in block 65536. Both lengths hexPer gives divide
  // the block size, so such a row never spans two blocks.
  int64_t block = off / hexBlock * hexBlock;
  std::lock_guard lock(mu_);
  auto it = data_.find(block);
  if (it == data_.end()) {
    // With a null want the call only looks, and the block is not marked as asked.
    if (f_ && !asked_.contains(block) && want != nullptr) {
      asked_.insert(block);
      *want = block;
    }
    return {};
  }
  auto o = static_cast<size_t>(off - block);
  if (o >= it->second.size()) return {true, {}};
  return {true, it->second.substr(o, static_cast<size_t>(per))};
}

void HexFile::ReadBlock(int64_t off) {
  std::string bytes;
  {
    // The read runs outside the lock, so that a slow one does not hold up row().
    int fd = -1;
    {
      std::lock_guard lock(mu_);
      if (f_) fd = f_->fd;
    }
    // The file stays open while a preview lives; Close comes after its tasks are cancelled.
    if (fd >= 0) {
      auto r = kelvo::session::readAt(fd, off, hexBlock);
      if (r) bytes = std::move(*r);
    }
  }
  // A failed read is stored as an empty block; otherwise the block would stay marked as asked and
  // its rows would never count as loaded.
  Store(off, std::move(bytes));
}

void HexFile::Store(int64_t off, std::string bytes) {
  std::lock_guard lock(mu_);
  asked_.erase(off);
  if (data_.contains(off)) return;
  data_[off] = std::move(bytes);
  order_.push_back(off);
  while (data_.size() > hexBlocksKept) {
    data_.erase(order_.front());
    order_.pop_front();
  }
}

size_t HexFile::cached() const {
  std::lock_guard lock(mu_);
  return data_.size();
}

HexText hexRowText(int64_t offset, std::string_view b, int per, bool loaded) {
  HexText t;
  t.offset = fmt::format("{:08x}  ", offset);
  if (!loaded) return t;
  for (int k = 0; k < per; ++k) {
    if (k == 8) t.bytes.push_back(' ');
    if (static_cast<size_t>(k) < b.size()) {
      t.bytes += fmt::format("{:02x} ", static_cast<unsigned char>(b[static_cast<size_t>(k)]));
    } else {
      t.bytes += "   ";
    }
  }
  t.bytes.push_back(' ');
  for (char c : b.substr(0, static_cast<size_t>(per))) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u <= 0x7e) {
      t.chars.push_back(c);
    } else {
      t.chars += "\xc2\xb7";
    }
  }
  return t;
}

int hexPer(float width) {
  if (width <= 0) return 16;
  return width < 617.6f ? 8 : 16;
}

int64_t hexKeepRow(int64_t first, int oldPer, int newPer) {
  if (oldPer <= 0 || newPer <= 0) return first;
  // Rounds down: row 11 at 8 a row is byte 88, found on row 5 at 16.
  return first * oldPer / newPer;
}

}  // namespace dravo::preview
