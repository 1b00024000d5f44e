/*
 * Reads, queries and edits pane layouts kept as binary trees. A leaf names a pane; an inner node
 * divides its area between A and B, side by side when Row is set and stacked otherwise, with Ratio
 * as A's share. Split, Remove, Move and Swap return a tree and leave the given one unchanged, so a
 * result may share nodes with its source. Move is built from Remove and Split, and Neighbor
 * compares the rectangles that rects works out.
 */
#include <cmath>
#include <utility>
#include <vector>

#include "base/format.h"
#include "internal/dravo/proto/proto.h"
#include "internal/layout/rect.h"

namespace dravo::proto {

namespace {

double ratioOf(double r) { return kelvo::layout::ValidRatio(r) ? r : 0.5; }

LayoutPtr leaf(std::string_view pane) {
  auto l = std::make_shared<Layout>();
  l->Pane = std::string(pane);
  return l;
}

LayoutPtr node(bool row, double ratio, LayoutPtr a, LayoutPtr b) {
  auto n = std::make_shared<Layout>();
  n->Row = row;
  n->Ratio = ratio;
  n->A = std::move(a);
  n->B = std::move(b);
  return n;
}

void panesInto(const LayoutPtr& t, std::vector<std::string>& out) {
  if (!t) return;
  if (Leaf(t)) {
    out.push_back(t->Pane);
    return;
  }
  panesInto(t->A, out);
  panesInto(t->B, out);
}

bool contains(const LayoutPtr& t, std::string_view pane) {
  if (!t) return false;
  if (Leaf(t)) return t->Pane == pane;
  return contains(t->A, pane) || contains(t->B, pane);
}

// Copies the inner nodes and shares the leaves it does not split. When no leaf is named at, the
// result is an equal tree without the new pane.
LayoutPtr splitNode(const LayoutPtr& t, std::string_view at, std::string_view pane,
                    std::string_view direction, double ratio) {
  if (!t) return nullptr;
  if (!Leaf(t)) {
    auto n = std::make_shared<Layout>(*t);
    n->A = splitNode(t->A, at, pane, direction, ratio);
    n->B = splitNode(t->B, at, pane, direction, ratio);
    return n;
  }
  if (t->Pane != at) return t;
  if (direction == "up") return node(false, ratio, leaf(pane), leaf(at));
  // The ratio given is the new pane's share, but a node stores A's. Here the new pane is B, so 0.3
  // is stored as 0.7.
  if (direction == "down") return node(false, 1 - ratio, leaf(at), leaf(pane));
  if (direction == "left") return node(true, ratio, leaf(pane), leaf(at));
  // Any direction other than the three above ends up here and puts the new pane on the right.
  return node(true, 1 - ratio, leaf(at), leaf(pane));
}

LayoutPtr swapNode(const LayoutPtr& t, std::string_view a, std::string_view b) {
  if (!t) return nullptr;
  auto n = std::make_shared<Layout>(*t);
  if (Leaf(t)) {
    if (t->Pane == a) {
      n->Pane = std::string(b);
    } else if (t->Pane == b) {
      n->Pane = std::string(a);
    }
    return n;
  }
  n->A = swapNode(t->A, a, b);
  n->B = swapNode(t->B, a, b);
  return n;
}

// How deep objects nest in j, counted without recursion.
int objectDepth(const base::json::Value& j) {
  int most = 0;
  // An explicit stack lets the depth be measured before readNode recurses. Arrays pass their depth
  // on without adding to it: an object in an array in an object counts as 2, a bare number as 0.
  std::vector<std::pair<const base::json::Value*, int>> stack = {{&j, 1}};
  while (!stack.empty()) {
    auto [v, d] = stack.back();
    stack.pop_back();
    if (v->IsObject()) {
      most = std::max(most, d);
      for (const auto& [k, m] : v->object()) stack.emplace_back(&m, d + 1);
    } else if (v->IsArray()) {
      for (const auto& m : v->array()) stack.emplace_back(&m, d + 1);
    }
  }
  return most;
}

}  // namespace

namespace {

bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Reads one node and its children; the caller has checked the depth.
base::Status readNode(const base::json::Value& j, Layout& l) {
  if (!j.IsObject()) return base::Err("json: cannot unmarshal a non-object into a Layout");
  for (const auto& [key, v] : j.object()) {
    if (sameKey(key, "pane")) {
      TRY(base::json::FromValue(v, l.Pane));
    } else if (sameKey(key, "row")) {
      TRY(base::json::FromValue(v, l.Row));
    } else if (sameKey(key, "ratio")) {
      TRY(base::json::FromValue(v, l.Ratio));
    } else if (sameKey(key, "a") || sameKey(key, "b")) {
      LayoutPtr& child = sameKey(key, "a") ? l.A : l.B;
      if (v.IsNull()) {
        child.reset();
        continue;
      }
      // Fills a copy of a child that is already there, so fields the JSON leaves out keep their
      // values and other trees sharing the old node do not change.
      auto n = child ? std::make_shared<Layout>(*child) : std::make_shared<Layout>();
      TRY(readNode(v, *n));
      child = std::move(n);
    }
  }
  return base::Ok();
}

}  // namespace

base::Status FromJSON(const base::json::Value& j, Layout& l) {
  if (objectDepth(j) > kMaxLayoutDepth) {
    return base::Err(base::Errorf("json: layout nests deeper than %d levels", kMaxLayoutDepth));
  }
  // Fields are written as they are read, so after an error l may hold part of the new values.
  return readNode(j, l);
}

bool Leaf(const LayoutPtr& t) { return t && !t->A && !t->B; }

std::vector<std::string> Panes(const LayoutPtr& t) {
  std::vector<std::string> out;
  panesInto(t, out);
  return out;
}

LayoutPtr Clone(const LayoutPtr& t) {
  if (!t) return nullptr;
  auto n = std::make_shared<Layout>(*t);
  n->A = Clone(t->A);
  n->B = Clone(t->B);
  return n;
}

// Ratio is left out on purpose of the comparison: layouts that differ only in where a divider
// stands have the same shape.
bool SameShape(const LayoutPtr& a, const LayoutPtr& b) {
  if (!a || !b) return !a && !b;
  return a->Pane == b->Pane && a->Row == b->Row && SameShape(a->A, b->A) &&
         SameShape(a->B, b->B);
}

LayoutPtr Split(const LayoutPtr& t, std::string_view at, std::string_view pane,
                std::string_view direction, double ratio) {
  ratio = ratioOf(ratio);
  // An empty tree is taken as the single pane at, so the first split works like later ones.
  return splitNode(t ? t : leaf(at), at, pane, direction, ratio);
}

LayoutPtr Remove(const LayoutPtr& t, std::string_view pane) {
  if (!t) return nullptr;
  if (Leaf(t)) return t->Pane == pane ? nullptr : t;
  LayoutPtr a = Remove(t->A, pane);
  LayoutPtr b = Remove(t->B, pane);
  // A node that loses one side is replaced by the other, so no inner node is left with a single
  // child; removing the last pane gives null.
  if (!a) return b;
  if (!b) return a;
  return node(t->Row, t->Ratio, std::move(a), std::move(b));
}

void rects(const LayoutPtr& t, double x, double y, double w, double h,
           std::map<std::string, FRect, std::less<>>& out) {
  if (!t) return;
  if (Leaf(t)) {
    out[t->Pane] = {x, y, w, h};
    return;
  }
  // In a unit square with Row set and 0.25, A covers x from 0 to 0.25 and B starts at 0.25 with
  // width 0.75.
  double r = ratioOf(t->Ratio);
  if (t->Row) {
    rects(t->A, x, y, r * w, h, out);
    rects(t->B, x + r * w, y, (1 - r) * w, h, out);
  } else {
    rects(t->A, x, y, w, r * h, out);
    rects(t->B, x, y + r * h, w, (1 - r) * h, out);
  }
}

std::string Neighbor(const LayoutPtr& t, std::string_view pane, std::string_view direction) {
  std::map<std::string, FRect, std::less<>> rs;
  rects(t, 0, 0, 1, 1, rs);
  auto self = rs.find(pane);
  if (self == rs.end()) return "";
  double cx = self->second.x + self->second.w / 2;
  double cy = self->second.y + self->second.h / 2;
  std::string best;
  // Higher than a score can get: centres lie in the unit square, so 2 * 1 + 1 = 3 is the bound.
  double bestScore = 9;
  for (const auto& [id, r] : rs) {
    if (id == pane) continue;
    double ox = r.x + r.w / 2, oy = r.y + r.h / 2;
    double along = 0, across = 0;
    if (direction == "up") {
      along = cy - oy, across = ox - cx;
    } else if (direction == "left") {
      along = cx - ox, across = oy - cy;
    } else if (direction == "right") {
      along = ox - cx, across = oy - cy;
    } else {
      along = oy - cy, across = ox - cx;
    }
    // Drops panes behind or level with this one; the small margin absorbs rounding in the sums.
    if (along <= 1e-9) continue;
    // Sideways distance counts double: a pane 0.5 ahead and 0.25 aside scores 1.0 and loses to one
    // 0.75 straight ahead. On a tie the first id in map order stays.
    double score = 2 * std::fabs(across) + along;
    if (score < bestScore) {
      bestScore = score;
      best = id;
    }
  }
  return best;
}

LayoutPtr Move(const LayoutPtr& t, std::string_view pane, std::string_view target,
               std::string_view side) {
  if (pane == target || !t) return t;
  LayoutPtr rest = Remove(t, pane);
  // The target is checked after the removal; if it is not there, the untouched tree is returned
  // and the pane is not lost.
  if (rest && contains(rest, target)) return Split(rest, target, pane, side, 0.5);
  return t;
}

LayoutPtr Swap(const LayoutPtr& t, std::string_view a, std::string_view b) {
  return swapNode(t, a, b);
}

}  // namespace dravo::proto
