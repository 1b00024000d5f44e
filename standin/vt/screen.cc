#include "standin/vt/screen.h"

#include <algorithm>
#include <utility>

namespace standin::vt {
namespace {

const Style kDefaultStyle{};

auto byX(uint16_t x) {
  return [x](const Grapheme& g) { return g.x < x; };
}

}  // namespace

void CpList::push_back(uint32_t cp) {
  if (n_ == cap_) {
    uint8_t cap = uint8_t(cap_ * 2);
    auto* p = new uint32_t[cap];
    std::copy(data(), data() + n_, p);
    if (cap_ > kInline) delete[] heap_;
    heap_ = p;
    cap_ = cap;
  }
  (cap_ > kInline ? heap_ : in_)[n_++] = cp;
}

void CpList::assign(const uint32_t* p, size_t n) {
  release();
  for (size_t i = 0; i < n; ++i) push_back(p[i]);
}

const Grapheme* Row::grapheme(uint16_t x) const {
  if (graphemes.empty()) return nullptr;
  // Printing runs left to right: the newest cluster is usually the last one.
  if (graphemes.back().x == x) return &graphemes.back();
  auto it = std::partition_point(graphemes.begin(), graphemes.end(), byX(x));
  return it != graphemes.end() && it->x == x ? &*it : nullptr;
}

Grapheme* Row::grapheme(uint16_t x) { return const_cast<Grapheme*>(std::as_const(*this).grapheme(x)); }

void Row::setGrapheme(uint16_t x, const CpList& cps) {
  if (graphemes.empty() || graphemes.back().x < x) {
    graphemes.push_back(Grapheme{x, cps});
    return;
  }
  auto it = std::partition_point(graphemes.begin(), graphemes.end(), byX(x));
  if (it != graphemes.end() && it->x == x) {
    it->cps = cps;
  } else {
    graphemes.insert(it, Grapheme{x, cps});
  }
}

void Row::dropGraphemes(uint16_t from, uint16_t to) {
  if (graphemes.empty() || graphemes.back().x < from || graphemes.front().x >= to) return;
  auto a = std::partition_point(graphemes.begin(), graphemes.end(), byX(from));
  auto b = std::partition_point(a, graphemes.end(), byX(to));
  graphemes.erase(a, b);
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
             styles.items.capacity() * sizeof(Style) + graphemes.capacity() * sizeof(Grapheme);
  for (const Grapheme& g : graphemes) n += g.cps.heapBytes();
  for (const Hyperlink& h : link_table.items) n += sizeof(Hyperlink) + h.uri.capacity() + h.id.capacity();
  return n;
}

Row* RowPool::take(uint16_t cols, Cell blank) {
  Row* r;
  if (!free_.empty()) {
    r = free_.back();
    free_.pop_back();
  } else {
    all_.push_back(std::make_unique<Row>());
    r = all_.back().get();
    known_.insert(r);
  }
  r->cells.assign(cols, blank);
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
  ++r->gen;
  ++r->epoch;
  r->where = Where::kFree;
  r->graphemes.clear();
  r->graphemes.shrink_to_fit();
  r->links.clear();
  r->links.shrink_to_fit();
  r->link_table.items.clear();
  r->link_table.items.shrink_to_fit();
  r->styles.items.clear();
  free_.push_back(r);
  // A pool much larger than what is in use (after the scrollback shrank) gives memory back.
  if (free_.size() > 4096 && free_.size() * 2 > all_.size()) {
    for (Row* f : free_) {
      f->cells = std::vector<Cell>();
      f->styles.items = std::vector<Style>();
    }
  }
}

bool RowPool::owns(const Row* r) const { return known_.count(r) != 0; }

}  // namespace standin::vt
