/*
 * Keeps a terminal row's variable-size data beside its cells and recycles the rows. Codepoints
 * beyond a cell's first live in a list sorted by column, whose longer entries each own a
 * fixed-size slot in one overflow vector; style and link ids point into tables of the row, which
 * compaction renumbers. The pool allocates rows in chunks it never moves, so row pointers keep
 * their address, and rows circulate through take and give with new gen, epoch and id values that
 * expose stale references.
 */
#include "standin/vt/screen.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace standin::vt {
namespace {

const Style kDefaultStyle{};

auto byX(uint16_t x) {
  return [x](const Grapheme& g) { return g.x < x; };
}

}  // namespace

const Grapheme* Clusters::find(uint16_t x) const {
  if (list_.empty()) return nullptr;
  // Printing runs left to right: the newest cluster is usually the last one.
  if (list_.back().x == x) return &list_.back();
  auto it = std::partition_point(list_.begin(), list_.end(), byX(x));
  return it != list_.end() && it->x == x ? &*it : nullptr;
}

// The reference holds only until the next insertion or erasure, as both can move the list.
Grapheme& Clusters::at(uint16_t x) {
  if (list_.empty() || list_.back().x < x) {
    if (list_.capacity() == 0) list_.reserve(16);
    return list_.emplace_back(Grapheme{x, 0, false, {}});
  }
  auto it = std::partition_point(list_.begin(), list_.end(), byX(x));
  if (it != list_.end() && it->x == x) return *it;
  return *list_.insert(it, Grapheme{x, 0, false, {}});
}

// Clusters name their slot by offset, so overflow_ may reallocate freely. With one cluster listed
// the limit is 32 * (2 + 8) = 320 entries: the eleventh slot request first packs the live slots
// together and rewrites each off.
uint32_t Clusters::newSlot() {
  // Slots of clusters overwritten since are dropped once they outnumber the live ones.
  if (overflow_.size() >= kSlot * (2 * list_.size() + 8)) {
    std::vector<uint32_t> kept;
    for (Grapheme& g : list_) {
      if (!g.spilled) continue;
      uint32_t off = uint32_t(kept.size());
      kept.insert(kept.end(), overflow_.begin() + g.off, overflow_.begin() + g.off + kSlot);
      g.off = off;
    }
    overflow_ = std::move(kept);
  }
  uint32_t off = uint32_t(overflow_.size());
  overflow_.resize(overflow_.size() + kSlot);
  return off;
}

// max must not exceed kSlot, or a spilled cluster would run into the next slot.
bool Clusters::append(uint16_t x, uint32_t cp, uint32_t max) {
  Grapheme& g = at(x);
  if (g.n >= max) return false;
  if (!g.spilled && g.n == 3) {
    // The slot is fetched while g still counts as inline, so that compaction skips it. in and off
    // share a union: the three codepoints must be copied out before off overwrites the first.
    uint32_t off = newSlot();
    uint32_t in[3] = {g.in[0], g.in[1], g.in[2]};
    std::copy(in, in + 3, overflow_.begin() + off);
    g.spilled = true;
    g.off = off;
    overflow_[off + g.n++] = cp;
    return true;
  }
  if (g.spilled) overflow_[g.off + g.n++] = cp;
  else g.in[g.n++] = cp;
  return true;
}

// Codepoints past the 32nd are cut. cps must not view this object's own storage, which the appends
// overwrite and may reallocate.
void Clusters::set(uint16_t x, std::span<const uint32_t> cps) {
  size_t n = std::min<size_t>(cps.size(), kSlot);
  Grapheme& g = at(x);
  g.n = 0;
  g.spilled = false;
  for (size_t i = 0; i < n; ++i) append(x, cps[i], kSlot);
}

// Slots of erased clusters stay in overflow_ until newSlot packs it, unless no cluster is left.
void Clusters::drop(uint16_t from, uint16_t to) {
  if (list_.empty() || list_.back().x < from || list_.front().x >= to) return;
  auto a = std::partition_point(list_.begin(), list_.end(), byX(from));
  auto b = std::partition_point(a, list_.end(), byX(to));
  list_.erase(a, b);
  if (list_.empty()) overflow_.clear();
}

bool Clusters::operator==(const Clusters& o) const {
  if (list_.size() != o.list_.size()) return false;
  for (size_t i = 0; i < list_.size(); ++i) {
    auto a = cps(list_[i]), b = o.cps(o.list_[i]);
    if (list_[i].x != o.list_[i].x || !std::equal(a.begin(), a.end(), b.begin(), b.end())) return false;
  }
  return true;
}

const Style& Row::style(uint16_t id) const {
  const Style* s = styles.get(id);
  return s ? *s : kDefaultStyle;
}

void Row::setLinkId(uint16_t x, uint16_t id) {
  if (links.empty()) {
    if (id == 0) return;
    links.assign(cells.size(), 0);
  }
  if (x < links.size()) links[x] = id;
}

// Marks the ids used outside the range, lets the table keep those, then rewrites the ids of all
// cells through map, those inside the range included. Id 0 means no style, hence the extra entry
// in used and the skip in the second loop.
void Row::compactStyles(uint16_t from, uint16_t to) {
  std::vector<uint8_t> used;
  std::vector<uint16_t> map;
  {
    used.assign(styles.items.size() + 1, 0);
    for (size_t x = 0; x < cells.size(); ++x) {
      if (x >= from && x < to) continue;
      uint16_t id = cellStyle(cells[x]);
      if (id <= styles.items.size()) used[id] = 1;
    }
    styles.keep(used, map);
    for (Cell& c : cells) {
      uint16_t id = cellStyle(c);
      if (id) c = setStyleId(c, id < map.size() ? map[id] : 0);
    }
  }
  ++epoch;
}

void Row::compactLinks(uint16_t from, uint16_t to) {
  std::vector<uint8_t> used;
  std::vector<uint16_t> map;
  {
    used.assign(link_table.items.size() + 1, 0);
    for (size_t x = 0; x < links.size(); ++x) {
      if (x >= from && x < to) continue;
      if (links[x] <= link_table.items.size()) used[links[x]] = 1;
    }
    link_table.keep(used, map);
    for (uint16_t& l : links) l = l < map.size() ? map[l] : 0;
  }
  ++epoch;
}

size_t Row::bytes() const {
  size_t n = sizeof(Row) + cells.capacity() * sizeof(Cell) + links.capacity() * sizeof(uint16_t) +
             styles.items.capacity() * sizeof(Style) + graphemes.bytes();
  for (const Hyperlink& h : link_table.items) n += sizeof(Hyperlink) + h.uri.capacity() + h.id.capacity();
  return n;
}

namespace {

// A row from a much wider screen does not keep its width's memory.
bool tooWide(const Row& r, uint16_t cols) { return r.cells.capacity() > 2 * size_t(cols) + 64; }

}  // namespace

Row* RowPool::take(uint16_t cols, Cell blank) {
  Row* r;
  if (free_.empty()) {
    chunks_.push_back(std::make_unique<Row[]>(kChunk));
    Row* c = chunks_.back().get();
    starts_.insert(std::upper_bound(starts_.begin(), starts_.end(), uintptr_t(c)), uintptr_t(c));
    free_.reserve(free_.size() + kChunk);
    for (size_t i = kChunk; i > 0; --i) free_.push_back(c + i - 1);
    total_ += kChunk;
  }
  r = free_.back();
  free_.pop_back();
  // At 80 columns the limit is 224 cells. assign would keep the large capacity, a new vector does
  // not.
  if (tooWide(*r, cols)) {
    r->cells = std::vector<Cell>(cols, blank);
  } else if (blank == 0 && r->cells.size() == cols) {
    // A scrolling screen takes back the row it just gave: clearing is then all there is.
    std::memset(r->cells.data(), 0, cols * sizeof(Cell));
  } else {
    r->cells.assign(cols, blank);
  }
  r->graphemes.clear();
  r->links.clear();
  r->styles.items.clear();
  r->link_table.items.clear();
  ++r->epoch;
  r->id = nextId();
  r->version = r->id;
  r->wrap = r->wrap_cont = false;
  r->where = Where::kActive;
  return r;
}

void RowPool::give(Row* r) {
  // The generation changes on return already, so references go stale before the row is taken
  // again.
  ++r->gen;
  ++r->epoch;
  r->where = Where::kFree;
  r->graphemes.clear();
  r->links.clear();
  r->links.shrink_to_fit();
  r->link_table.items.clear();
  r->link_table.items.shrink_to_fit();
  r->styles.items.clear();
  free_.push_back(r);
  // Rows beyond a few thousand spare ones (after the scrollback shrank) give their memory
  // back.
  if (free_.size() > 4096 && free_.size() * 2 > total_) {
    // With 8192 rows in all, the 4097th spare row is the first to lose its buffers. Only the row
    // being given is trimmed, not those already spare.
    r->cells = std::vector<Cell>();
    r->styles.items = std::vector<Style>();
    r->graphemes.release();
  }
}

void RowPool::give(Row* r, uint16_t cols) {
  if (r->cells.capacity() != cols) r->cells = std::vector<Cell>();
  give(r);
}

size_t RowPool::spareBytes() const {
  size_t n = 0;
  for (const Row* r : free_) n += r->cells.capacity() * sizeof(Cell);
  return n;
}

// r is compared as an address and never read, so it may be stale. The last chunk starting at or
// below it is the only candidate, and the remainder test rejects pointers into the middle of a
// row. Spare rows count as owned too.
bool RowPool::owns(const Row* r) const {
  auto p = uintptr_t(r);
  auto it = std::upper_bound(starts_.begin(), starts_.end(), p);
  if (it == starts_.begin()) return false;
  uintptr_t off = p - *(it - 1);
  return off < kChunk * sizeof(Row) && off % sizeof(Row) == 0;
}

}  // namespace standin::vt
