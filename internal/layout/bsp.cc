#include "internal/layout/bsp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <utility>

#include "base/format.h"

namespace kelvo::layout {

namespace {

std::atomic<uint64_t> nodeIDCounter{0};

// Frees a chain of owned children without recursion.
template <class N>
void releaseIteratively(N& n) {
  std::vector<std::unique_ptr<N>> stack;
  if (n.left) stack.push_back(std::move(n.left));
  if (n.right) stack.push_back(std::move(n.right));
  while (!stack.empty()) {
    std::unique_ptr<N> cur = std::move(stack.back());
    stack.pop_back();
    if (cur->left) stack.push_back(std::move(cur->left));
    if (cur->right) stack.push_back(std::move(cur->right));
  }
}

bool validRatio(double r) { return r > 0 && r < 1; }

}  // namespace

Rect IntoView(Rect r, Rect region) {
  auto place = [](int64_t pos, int64_t size, int64_t start, int64_t len) {
    return std::max(start, std::min(pos, start + len - size));
  };
  r.x = clampToInt(place(r.x, r.w, region.x, region.w));
  r.y = clampToInt(place(r.y, r.h, region.y, region.h));
  return r;
}

PreselectionSplit split(int pre) {
  switch (pre) {
    case kPreselectLeft:
      return {kSplitVertical, true};
    case kPreselectRight:
      return {kSplitVertical, false};
    case kPreselectUp:
      return {kSplitHorizontal, true};
    case kPreselectDown:
      return {kSplitHorizontal, false};
    default:
      return {kSplitNone, false};
  }
}

int ParseAutoScheme(std::string_view name) {
  if (name == "spiral") return kSchemeSpiral;
  if (name == "alternate") return kSchemeAlternate;
  if (name == "smart_split") return kSchemeSmartSplit;
  return kSchemeLongestSide;
}

TileNode::~TileNode() { releaseIteratively(*this); }

TileNode* TileNode::Sibling() const {
  if (parent == nullptr) return nullptr;
  return parent->left.get() == this ? parent->right.get() : parent->left.get();
}

int TileNode::Depth() const {
  int d = 0;
  for (const TileNode* p = parent; p != nullptr; p = p->parent) ++d;
  return d;
}

uint64_t newNodeID() { return nodeIDCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

std::unique_ptr<TileNode> NewLeafNode(int window_id) {
  auto n = std::make_unique<TileNode>();
  n->id = newNodeID();
  n->window_id = window_id;
  n->split_type = kSplitNone;
  n->split_ratio = 0.5;
  return n;
}

std::unique_ptr<TileNode> NewInternalNode(int split_type, double ratio,
                                          std::unique_ptr<TileNode> left,
                                          std::unique_ptr<TileNode> right) {
  auto n = std::make_unique<TileNode>();
  n->id = newNodeID();
  n->window_id = -1;
  n->split_type = split_type;
  n->split_ratio = ratio;
  if (left) left->parent = n.get();
  if (right) right->parent = n.get();
  n->left = std::move(left);
  n->right = std::move(right);
  return n;
}

// Deep copy without recursion.
SerializedNode::SerializedNode(const SerializedNode& o) { *this = o; }

SerializedNode& SerializedNode::operator=(const SerializedNode& o) {
  if (this == &o) return *this;
  // Built aside first: o may live inside this node's own subtree.
  SerializedNode copy;
  std::vector<std::pair<const SerializedNode*, SerializedNode*>> stack{{&o, &copy}};
  while (!stack.empty()) {
    auto [from, to] = stack.back();
    stack.pop_back();
    to->window_id = from->window_id;
    to->split_type = from->split_type;
    to->split_ratio = from->split_ratio;
    if (from->left) {
      to->left = std::make_unique<SerializedNode>();
      stack.emplace_back(from->left.get(), to->left.get());
    }
    if (from->right) {
      to->right = std::make_unique<SerializedNode>();
      stack.emplace_back(from->right.get(), to->right.get());
    }
  }
  *this = std::move(copy);
  return *this;
}

SerializedNode::~SerializedNode() { releaseIteratively(*this); }

bool SerializedNode::operator==(const SerializedNode& o) const {
  std::vector<std::pair<const SerializedNode*, const SerializedNode*>> stack{{this, &o}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    if (a->window_id != b->window_id || a->split_type != b->split_type ||
        a->split_ratio != b->split_ratio || !a->left != !b->left || !a->right != !b->right) {
      return false;
    }
    if (a->left) stack.emplace_back(a->left.get(), b->left.get());
    if (a->right) stack.emplace_back(a->right.get(), b->right.get());
  }
  return true;
}

BSPTree NewBSPTree() { return BSPTree{}; }

std::vector<int> BSPTree::GetAllWindowIDs() const {
  std::vector<int> ids;
  std::vector<const TileNode*> stack;
  if (root) stack.push_back(root.get());
  while (!stack.empty()) {
    const TileNode* n = stack.back();
    stack.pop_back();
    if (n->IsLeaf()) {
      ids.push_back(n->window_id);
      continue;
    }
    if (n->right) stack.push_back(n->right.get());
    if (n->left) stack.push_back(n->left.get());
  }
  return ids;
}

int BSPTree::lastLeaf() const {
  std::vector<int> ids = GetAllWindowIDs();
  return ids.empty() ? 0 : ids.back();
}

TileNode* BSPTree::findAnyLeaf() const {
  TileNode* n = root.get();
  while (n != nullptr && !n->IsLeaf()) n = n->left ? n->left.get() : n->right.get();
  return n;
}

int BSPTree::countInternalNodes() const {
  int count = 0;
  std::vector<const TileNode*> stack;
  if (root) stack.push_back(root.get());
  while (!stack.empty()) {
    const TileNode* n = stack.back();
    stack.pop_back();
    if (n->IsLeaf()) continue;
    ++count;
    if (n->left) stack.push_back(n->left.get());
    if (n->right) stack.push_back(n->right.get());
  }
  return count;
}

double BSPTree::splitRatio() const { return validRatio(default_ratio) ? default_ratio : 0.5; }

std::pair<Rect, Rect> childBounds(Rect r, int split_type, double ratio, int gap) {
  const bool vertical = split_type == kSplitVertical;
  const int64_t start = vertical ? r.x : r.y;
  const int64_t len = vertical ? r.w : r.h;
  int64_t s = start + truncToInt(static_cast<double>(len) * ratio);
  if (gap > 0) s = std::max(start + 1, std::min(s, start + len - gap - 1));
  const int near = clampToInt(s - start);
  const int far_pos = clampToInt(s + gap);
  const int far = clampToInt(start + len - s - gap);
  if (vertical) return {Rect{r.x, r.y, near, r.h}, Rect{far_pos, r.y, far, r.h}};
  return {Rect{r.x, r.y, r.w, near}, Rect{r.x, far_pos, r.w, far}};
}

std::optional<Rect> BSPTree::nodeBounds(const TileNode* target, Rect area, int gap) const {
  if (target == nullptr || root == nullptr) return std::nullopt;
  std::vector<const TileNode*> path;  // target up to the topmost ancestor
  for (const TileNode* n = target; n != nullptr; n = n->parent) path.push_back(n);
  if (path.back() != root.get()) return std::nullopt;
  Rect r = area;
  for (size_t i = path.size() - 1; i > 0; --i) {
    const TileNode* n = path[i];
    if (n->split_type == kSplitNone) return std::nullopt;
    auto [l, rr] = childBounds(r, n->split_type, n->split_ratio, gap);
    r = n->left.get() == path[i - 1] ? l : rr;
  }
  return r;
}

int BSPTree::determineAutoSplit(const TileNode* target, Rect area, int gap) const {
  auto bounds = [&] { return nodeBounds(target, area, gap).value_or(area); };
  const int depth = target != nullptr ? target->Depth() : 0;
  const bool odd = depth % 2 == 1;
  switch (auto_scheme) {
    case kSchemeLongestSide: {
      Rect b = bounds();
      return int64_t{b.w} >= 2 * int64_t{b.h} ? kSplitVertical : kSplitHorizontal;
    }
    case kSchemeAlternate:
      return countInternalNodes() % 2 == 0 ? kSplitVertical : kSplitHorizontal;
    case kSchemeSpiral:
      if (int64_t{area.w} >= 2 * int64_t{area.h}) return odd ? kSplitHorizontal : kSplitVertical;
      return odd ? kSplitVertical : kSplitHorizontal;
    case kSchemeSmartSplit: {
      Rect b = bounds();
      if (int64_t{b.w} > 4 * int64_t{b.h}) return kSplitVertical;
      if (int64_t{b.w} < 2 * int64_t{b.h}) return kSplitHorizontal;
      return odd ? kSplitHorizontal : kSplitVertical;
    }
    default:
      return kSplitVertical;
  }
}

std::string BSPTree::NextSplitDirection(int focused, Rect area, int gap) const {
  if (IsEmpty()) return "V";
  const TileNode* target = nullptr;
  if (auto it = window_to_node.find(focused); it != window_to_node.end()) {
    target = it->second;
  } else {
    std::vector<int> ids = GetAllWindowIDs();
    if (ids.empty()) return "V";
    auto last = window_to_node.find(ids.back());
    if (last == window_to_node.end()) return "V";
    target = last->second;
  }
  return determineAutoSplit(target, area, gap) == kSplitHorizontal ? "H" : "V";
}

std::unique_ptr<TileNode>& BSPTree::slotOf(TileNode* n) {
  if (n->parent == nullptr) return root;
  return n->parent->left.get() == n ? n->parent->left : n->parent->right;
}

void BSPTree::splitLeaf(TileNode* target, std::unique_ptr<TileNode> leaf, int dir, bool first,
                        double ratio) {
  const int target_win = target->window_id;
  const int new_win = leaf->window_id;
  TileNode* parent = target->parent;
  std::unique_ptr<TileNode>& slot = slotOf(target);
  auto fresh = NewLeafNode(target_win);
  TileNode* fresh_ptr = fresh.get();
  TileNode* leaf_ptr = leaf.get();
  auto inner = first ? NewInternalNode(dir, ratio, std::move(leaf), std::move(fresh))
                     : NewInternalNode(dir, ratio, std::move(fresh), std::move(leaf));
  inner->parent = parent;
  slot = std::move(inner);  // drops the old target
  window_to_node[target_win] = fresh_ptr;
  window_to_node[new_win] = leaf_ptr;
}

TileNode* BSPTree::insertTarget(int win, int focused, std::unique_ptr<TileNode>& leaf) {
  if (HasWindow(win)) return nullptr;
  leaf = NewLeafNode(win);
  if (IsEmpty()) {
    window_to_node[win] = leaf.get();
    root = std::move(leaf);
    return nullptr;
  }
  TileNode* target = nullptr;
  if (auto it = window_to_node.find(focused); it != window_to_node.end()) target = it->second;
  if (target == nullptr) target = findAnyLeaf();
  if (target == nullptr) {
    window_to_node.clear();
    window_to_node[win] = leaf.get();
    root = std::move(leaf);
    return nullptr;
  }
  return target;
}

void BSPTree::InsertWindow(int win, int focused, int dir, Rect area, int gap, double ratio) {
  std::unique_ptr<TileNode> leaf;
  TileNode* target = insertTarget(win, focused, leaf);
  if (target == nullptr) return;
  if (dir == kSplitNone) dir = determineAutoSplit(target, area, gap);
  if (!validRatio(ratio)) ratio = splitRatio();
  splitLeaf(target, std::move(leaf), dir, false, ratio);
}

void BSPTree::InsertWindowWithPreselection(int win, int focused, int pre, Rect area, int gap) {
  PreselectionSplit ps = split(pre);
  if (ps.dir == kSplitNone) {
    InsertWindow(win, focused, kSplitNone, area, gap, default_ratio);
    return;
  }
  std::unique_ptr<TileNode> leaf;
  TileNode* target = insertTarget(win, focused, leaf);
  if (target == nullptr) return;
  splitLeaf(target, std::move(leaf), ps.dir, ps.first, splitRatio());
}

void BSPTree::AddWindow(int win, int target, int pre, Rect area, int gap) {
  if (!HasWindow(target)) target = lastLeaf();
  if (pre != kPreselectNone) {
    InsertWindowWithPreselection(win, target, pre, area, gap);
  } else {
    InsertWindow(win, target, kSplitNone, area, gap, 0.5);
  }
}

bool BSPTree::InsertMissing(const std::vector<int>& ids, Rect area, int gap) {
  bool added = false;
  for (int id : ids) {
    if (HasWindow(id)) continue;
    InsertWindow(id, lastLeaf(), kSplitNone, area, gap, 0.5);
    added = true;
  }
  return added;
}

bool BSPTree::PruneTo(const std::vector<int>& ids) {
  const std::set<int> keep(ids.begin(), ids.end());
  bool removed = false;
  for (int id : GetAllWindowIDs()) {
    if (keep.contains(id)) continue;
    RemoveWindow(id);
    removed = true;
  }
  return removed;
}

void BSPTree::RemoveWindow(int win) {
  auto it = window_to_node.find(win);
  if (it == window_to_node.end()) return;
  TileNode* leaf = it->second;
  window_to_node.erase(it);
  TileNode* parent = leaf->parent;
  if (parent == nullptr) {
    root.reset();
    window_to_node.clear();
    return;
  }
  std::unique_ptr<TileNode> sibling =
      parent->left.get() == leaf ? std::move(parent->right) : std::move(parent->left);
  TileNode* grand = parent->parent;
  std::unique_ptr<TileNode>& slot = slotOf(parent);
  if (sibling) sibling->parent = grand;
  slot = std::move(sibling);  // drops the parent and the leaf
}

void BSPTree::SwapWindows(int a, int b) {
  auto ia = window_to_node.find(a);
  auto ib = window_to_node.find(b);
  if (ia == window_to_node.end() || ib == window_to_node.end() || a == b) return;
  std::swap(ia->second->window_id, ib->second->window_id);
  std::swap(ia->second, ib->second);
}

void BSPTree::RotateSplit(int win) {
  auto it = window_to_node.find(win);
  if (it == window_to_node.end() || it->second->parent == nullptr) return;
  TileNode* p = it->second->parent;
  p->split_type = p->split_type == kSplitVertical ? kSplitHorizontal : kSplitVertical;
}

void BSPTree::EqualizeRatios() {
  std::vector<TileNode*> stack;
  if (root) stack.push_back(root.get());
  while (!stack.empty()) {
    TileNode* n = stack.back();
    stack.pop_back();
    if (n->IsLeaf()) continue;
    n->split_ratio = 0.5;
    if (n->left) stack.push_back(n->left.get());
    if (n->right) stack.push_back(n->right.get());
  }
}

std::map<int, Rect>& BSPTree::ApplyLayoutInto(Rect area, std::map<int, Rect>& result,
                                              int gap) const {
  result.clear();
  if (IsEmpty()) return result;
  std::vector<std::pair<const TileNode*, Rect>> stack{{root.get(), area}};
  while (!stack.empty()) {
    auto [n, r] = stack.back();
    stack.pop_back();
    if (n->IsLeaf()) {
      if (r.w <= 0) r.w = 1;
      if (r.h <= 0) r.h = 1;
      result[n->window_id] = r;
      continue;
    }
    auto [l, rr] = childBounds(r, n->split_type, n->split_ratio, gap);
    if (n->right) stack.emplace_back(n->right.get(), rr);
    if (n->left) stack.emplace_back(n->left.get(), l);
  }
  for (auto& [id, r] : result) r = IntoView(r, area);
  return result;
}

std::map<int, Rect> BSPTree::ApplyLayout(Rect area, int gap) const {
  std::map<int, Rect> result;
  ApplyLayoutInto(area, result, gap);
  return result;
}

SerializedBSPTree BSPTree::Serialize() const {
  SerializedBSPTree s;
  s.auto_scheme = auto_scheme;
  s.default_ratio = default_ratio;
  if (!root) return s;
  s.root.emplace();
  std::vector<std::pair<const TileNode*, SerializedNode*>> stack{{root.get(), &*s.root}};
  while (!stack.empty()) {
    auto [from, to] = stack.back();
    stack.pop_back();
    to->window_id = from->window_id;
    to->split_type = from->split_type;
    to->split_ratio = from->split_ratio;
    if (from->left) {
      to->left = std::make_unique<SerializedNode>();
      stack.emplace_back(from->left.get(), to->left.get());
    }
    if (from->right) {
      to->right = std::make_unique<SerializedNode>();
      stack.emplace_back(from->right.get(), to->right.get());
    }
  }
  return s;
}

namespace {

int serializedDepth(const SerializedNode& root) {
  int deepest = 0;
  std::vector<std::pair<const SerializedNode*, int>> stack{{&root, 0}};
  while (!stack.empty()) {
    auto [n, d] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, d);
    if (deepest > kMaxTreeDepth) return deepest;
    if (n->left) stack.emplace_back(n->left.get(), d + 1);
    if (n->right) stack.emplace_back(n->right.get(), d + 1);
  }
  return deepest;
}

struct Builder {
  BSPTree& tree;
  std::vector<std::string>* repairs;

  void note(std::string msg) {
    if (repairs != nullptr) repairs->push_back(std::move(msg));
  }

  // Recursion is bounded by kMaxTreeDepth, checked before.
  std::unique_ptr<TileNode> build(const SerializedNode& s, TileNode* parent) {
    if (s.split_type == kSplitNone) {
      if (s.left || s.right) {
        note(base::Sprintf("leaf of window %d had children; they were dropped", s.window_id));
      }
      if (s.window_id < 0) {
        note(base::Sprintf("leaf without a window (id %d) was dropped", s.window_id));
        return nullptr;
      }
      if (tree.HasWindow(s.window_id)) {
        note(base::Sprintf("duplicate leaf of window %d was dropped", s.window_id));
        return nullptr;
      }
      auto n = std::make_unique<TileNode>();
      n->id = newNodeID();
      n->parent = parent;
      n->window_id = s.window_id;
      n->split_type = kSplitNone;
      n->split_ratio = s.split_ratio;
      tree.window_to_node[s.window_id] = n.get();
      return n;
    }
    auto n = std::make_unique<TileNode>();
    n->id = newNodeID();
    n->parent = parent;
    n->window_id = s.window_id;
    n->split_type = s.split_type;
    n->split_ratio = s.split_ratio;
    if (s.split_type != kSplitVertical && s.split_type != kSplitHorizontal) {
      note(base::Sprintf("unknown split type %d was read as horizontal", s.split_type));
      n->split_type = kSplitHorizontal;
    }
    if (!validRatio(s.split_ratio)) {
      note(base::Sprintf("split ratio %v out of range was reset to 0.5", s.split_ratio));
      n->split_ratio = 0.5;
    }
    if (s.left) n->left = build(*s.left, n.get());
    if (s.right) n->right = build(*s.right, n.get());
    if (n->left && n->right) return n;
    std::unique_ptr<TileNode> only = n->left ? std::move(n->left) : std::move(n->right);
    if (only) {
      note("split node with one child was replaced by the child");
      only->parent = parent;
    } else {
      note("split node without children was dropped");
    }
    return only;
  }
};

}  // namespace

BSPTree Deserialize(const SerializedBSPTree& s, std::vector<std::string>* repairs) {
  if (!s.root) return NewBSPTree();
  BSPTree tree;
  tree.auto_scheme = s.auto_scheme;
  tree.default_ratio = s.default_ratio;
  if (serializedDepth(*s.root) > kMaxTreeDepth) {
    if (repairs != nullptr) {
      repairs->push_back(base::Sprintf("tree deeper than %d levels was refused", kMaxTreeDepth));
    }
    return tree;
  }
  Builder b{tree, repairs};
  tree.root = b.build(*s.root, nullptr);
  return tree;
}

}  // namespace kelvo::layout
