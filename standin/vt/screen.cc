#include "standin/vt/screen.h"

#include <algorithm>

namespace standin::vt {

const Grapheme* Row::grapheme(uint16_t x) const {
  for (const Grapheme& g : graphemes) {
    if (g.x == x) return &g;
    if (g.x > x) break;
  }
  return nullptr;
}

void Row::setGrapheme(uint16_t x, std::vector<uint32_t> cps) {
  auto it = std::lower_bound(graphemes.begin(), graphemes.end(), x,
                             [](const Grapheme& g, uint16_t v) { return g.x < v; });
  if (it != graphemes.end() && it->x == x) {
    it->cps = std::move(cps);
  } else {
    graphemes.insert(it, Grapheme{x, std::move(cps)});
  }
}

void Row::dropGrapheme(uint16_t x) {
  auto it = std::lower_bound(graphemes.begin(), graphemes.end(), x,
                             [](const Grapheme& g, uint16_t v) { return g.x < v; });
  if (it != graphemes.end() && it->x == x) graphemes.erase(it);
}

void Row::dropGraphemes(uint16_t from, uint16_t to) {
  if (graphemes.empty()) return;
  std::erase_if(graphemes, [&](const Grapheme& g) { return g.x >= from && g.x < to; });
}

void Row::setLink(uint16_t x, uint32_t id) {
  if (links.empty()) {
    if (id == 0) return;
    links.assign(cells.size(), 0);
  }
  if (x < links.size()) links[x] = id;
}

size_t Row::bytes() const {
  size_t n = sizeof(Row) + cells.capacity() * sizeof(Cell) + links.capacity() * 4;
  for (const Grapheme& g : graphemes) n += sizeof(Grapheme) + g.cps.capacity() * 4;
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
  r->id = nextId();
  r->version = r->id;
  r->wrap = r->wrap_cont = false;
  r->where = Where::kActive;
  return r;
}

void RowPool::give(Row* r) {
  ++r->gen;
  r->where = Where::kFree;
  r->graphemes.clear();
  r->graphemes.shrink_to_fit();
  r->links.clear();
  r->links.shrink_to_fit();
  free_.push_back(r);
  // A pool much larger than what is in use (after the scrollback shrank) gives memory back.
  if (free_.size() > 4096 && free_.size() * 2 > all_.size()) {
    for (Row* f : free_) f->cells = std::vector<Cell>();
  }
}

bool RowPool::owns(const Row* r) const { return known_.count(r) != 0; }

}  // namespace standin::vt
