/*
 * Keeps tiled windows in a binary tree: leaves hold window ids, inner nodes hold a split direction
 * and ratio, and rectangles are computed from the root area on demand. WindowToNode points from a
 * window id to its leaf, so an edit that adds, removes or swaps windows has to change tree and map
 * together. An insert picks a target leaf, settles the direction from the caller, a preselection
 * or the automatic scheme, and puts an inner node in the leaf's place. Stored trees are plain
 * SerializedNode records, which Deserialize repairs while rebuilding. Walks use loops or explicit
 * stacks, so a deep tree does not use up the call stack.
 */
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
  // A popped node hands its children to the stack before it dies, so its own destructor finds
  // nothing left to release. Default destruction would nest one call per level of a long chain.
  std::vector<std::unique_ptr<N>> stack;
  if (n.Left) stack.push_back(std::move(n.Left));
  if (n.Right) stack.push_back(std::move(n.Right));
  while (!stack.empty()) {
    std::unique_ptr<N> cur = std::move(stack.back());
    stack.pop_back();
    if (cur->Left) stack.push_back(std::move(cur->Left));
    if (cur->Right) stack.push_back(std::move(cur->Right));
  }
}

}  // namespace

// Moves the rectangle without resizing it. If it is larger than the region, the outer max pins it
// to the start: position 5, size 12 in a region from 0 of length 10 gives min(5, -2) = -2, then 0.
// The sums are done in 64 bits and clamped at the end.
Rect IntoView(Rect r, Rect region) {
  auto place = [](int64_t pos, int64_t size, int64_t start, int64_t len) {
    return std::max(start, std::min(pos, start + len - size));
  };
  r.X = clampToInt(place(r.X, r.W, region.X, region.W));
  r.Y = clampToInt(place(r.Y, r.H, region.Y, region.H));
  return r;
}

// The flag says that the new window becomes the first child, which is the left or upper one. Other
// values give kSplitNone, which callers take as no preselection.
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

// Unknown names, the empty one included, fall back to the longest side scheme.
int ParseAutoScheme(std::string_view name) {
  if (name == "spiral") return kSchemeSpiral;
  if (name == "alternate") return kSchemeAlternate;
  if (name == "smart_split") return kSchemeSmartSplit;
  return kSchemeLongestSide;
}

TileNode::~TileNode() { releaseIteratively(*this); }

TileNode* TileNode::Sibling() const {
  if (Parent == nullptr) return nullptr;
  return Parent->Left.get() == this ? Parent->Right.get() : Parent->Left.get();
}

// The root has depth 0. The spiral and smart split schemes use the parity of this number to
// alternate directions.
int TileNode::Depth() const {
  int d = 0;
  for (const TileNode* p = Parent; p != nullptr; p = p->Parent) ++d;
  return d;
}

// Relaxed order is enough, since the atomic add alone keeps concurrent callers from getting the
// same id and no other data is published through the counter. The first id is 1.
uint64_t newNodeID() { return nodeIDCounter.fetch_add(1, std::memory_order_relaxed) + 1; }

std::unique_ptr<TileNode> NewLeafNode(int window_id) {
  auto n = std::make_unique<TileNode>();
  n->ID = newNodeID();
  n->WindowID = window_id;
  n->SplitType = kSplitNone;
  n->SplitRatio = 0.5;
  return n;
}

// Takes ownership of the children and points them back at the new node; either may be null. The
// node's own Parent is left for the caller to set, as splitLeaf does.
std::unique_ptr<TileNode> NewInternalNode(int split_type, double ratio,
                                          std::unique_ptr<TileNode> left,
                                          std::unique_ptr<TileNode> right) {
  auto n = std::make_unique<TileNode>();
  n->ID = newNodeID();
  n->WindowID = -1;
  n->SplitType = split_type;
  n->SplitRatio = ratio;
  if (left) left->Parent = n.get();
  if (right) right->Parent = n.get();
  n->Left = std::move(left);
  n->Right = std::move(right);
  return n;
}

namespace {

// A serialized copy of a tree of either node kind, without recursion.
template <class Node>
SerializedNode copyToSerialized(const Node& root) {
  SerializedNode out;
  // Target pointers stay valid while the copy grows, because a child gets its own allocation and
  // out does not move during the loop.
  std::vector<std::pair<const Node*, SerializedNode*>> stack{{&root, &out}};
  while (!stack.empty()) {
    auto [from, to] = stack.back();
    stack.pop_back();
    to->WindowID = from->WindowID;
    to->SplitType = from->SplitType;
    to->SplitRatio = from->SplitRatio;
    if (from->Left) {
      to->Left = std::make_unique<SerializedNode>();
      stack.emplace_back(from->Left.get(), to->Left.get());
    }
    if (from->Right) {
      to->Right = std::make_unique<SerializedNode>();
      stack.emplace_back(from->Right.get(), to->Right.get());
    }
  }
  return out;
}

}  // namespace

// Deep copy without recursion.
SerializedNode::SerializedNode(const SerializedNode& o) { *this = o; }

SerializedNode& SerializedNode::operator=(const SerializedNode& o) {
  if (this == &o) return *this;
  // Built aside first: o may live inside this node's own subtree.
  SerializedNode copy = copyToSerialized(o);
  *this = std::move(copy);
  return *this;
}

SerializedNode::~SerializedNode() { releaseIteratively(*this); }

bool SerializedNode::operator==(const SerializedNode& o) const {
  std::vector<std::pair<const SerializedNode*, const SerializedNode*>> stack{{this, &o}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    // Comparing the presence of children here lets the pushes below rely on b having a child
    // wherever a has one. A NaN ratio makes a node unequal even to itself.
    if (a->WindowID != b->WindowID || a->SplitType != b->SplitType ||
        a->SplitRatio != b->SplitRatio || !a->Left != !b->Left || !a->Right != !b->Right) {
      return false;
    }
    if (a->Left) stack.emplace_back(a->Left.get(), b->Left.get());
    if (a->Right) stack.emplace_back(a->Right.get(), b->Right.get());
  }
  return true;
}

BSPTree NewBSPTree() { return BSPTree{}; }

std::vector<int> BSPTree::GetAllWindowIDs() const {
  std::vector<int> ids;
  std::vector<const TileNode*> stack;
  if (Root) stack.push_back(Root.get());
  while (!stack.empty()) {
    const TileNode* n = stack.back();
    stack.pop_back();
    if (n->IsLeaf()) {
      ids.push_back(n->WindowID);
      continue;
    }
    // Right goes on the stack first so that left comes off first. That yields the ids in
    // left-to-right order, and NextSplitDirection relies on it when it takes the last one.
    if (n->Right) stack.push_back(n->Right.get());
    if (n->Left) stack.push_back(n->Left.get());
  }
  return ids;
}

int BSPTree::lastLeaf() const {
  // The last leaf left to right: every inner node has both children, so it is the one reached
  // by always going right, and finding it costs the depth walked, not the whole tree.
  const TileNode* n = Root.get();
  while (n != nullptr && !n->IsLeaf()) n = n->Right ? n->Right.get() : n->Left.get();
  // The 0 for an empty tree needs no special handling by callers: the insert that follows makes
  // its window the root, whatever the focused id.
  return n == nullptr ? 0 : n->WindowID;
}

TileNode* BSPTree::findAnyLeaf() const {
  TileNode* n = Root.get();
  while (n != nullptr && !n->IsLeaf()) n = n->Left ? n->Left.get() : n->Right.get();
  return n;
}

int BSPTree::countInternalNodes() const {
  // A full binary tree whose leaves are exactly the map's entries: one inner node fewer than
  // leaves, known without a walk (the alternate scheme asks on every insert).
  return WindowToNode.empty() ? 0 : static_cast<int>(WindowToNode.size()) - 1;
}

// DefaultRatio can come unchecked from a stored tree, so it is validated at each use.
double BSPTree::splitRatio() const { return ValidRatio(DefaultRatio) ? DefaultRatio : 0.5; }

// Cuts r along the split axis into a near part, the gap and a far part. With X 0, width 100, ratio
// 0.5 and gap 2, the cut is at 50: the near part is 50 wide, the far part starts at 52 and is 48
// wide.
std::pair<Rect, Rect> childBounds(Rect r, int split_type, double ratio, int gap) {
  const bool vertical = split_type == kSplitVertical;
  const int64_t start = vertical ? r.X : r.Y;
  const int64_t len = vertical ? r.W : r.H;
  int64_t s = start + truncToInt(static_cast<double>(len) * ratio);
  // Leaves at least one cell on both sides while there is room: length 10 with gap 2 limits the
  // cut to 1 through 7. If the length is below gap + 2, the lower limit wins and the far size can
  // reach zero or less, which ApplyLayoutInto evens out for leaves.
  if (gap > 0) s = std::max(start + 1, std::min(s, start + len - gap - 1));
  const int near = clampToInt(s - start);
  const int far_pos = clampToInt(s + gap);
  const int far = clampToInt(start + len - s - gap);
  if (vertical) return {Rect{r.X, r.Y, near, r.H}, Rect{far_pos, r.Y, far, r.H}};
  return {Rect{r.X, r.Y, r.W, near}, Rect{r.X, far_pos, r.W, far}};
}

// Collects the path from the target up to the root, then replays the splits downwards from the
// full area, so the result agrees with ApplyLayoutInto before its final adjustments.
std::optional<Rect> BSPTree::nodeBounds(const TileNode* target, Rect area, int gap) const {
  if (target == nullptr || Root == nullptr) return std::nullopt;
  std::vector<const TileNode*> path;  // target up to the topmost ancestor
  for (const TileNode* n = target; n != nullptr; n = n->Parent) path.push_back(n);
  // A node whose topmost ancestor is not this root is not part of this tree.
  if (path.back() != Root.get()) return std::nullopt;
  Rect r = area;
  // path[i] is the parent of path[i - 1]. The loop ends at 1, so the target's own split is not
  // applied.
  for (size_t i = path.size() - 1; i > 0; --i) {
    const TileNode* n = path[i];
    if (n->SplitType == kSplitNone) return std::nullopt;
    auto [l, rr] = childBounds(r, n->SplitType, n->SplitRatio, gap);
    r = n->Left.get() == path[i - 1] ? l : rr;
  }
  return r;
}

int BSPTree::determineAutoSplit(const TileNode* target, Rect area, int gap) const {
  // Evaluated on demand, as the path walk is wasted on schemes that look only at depth or node
  // count. A null or foreign target is treated as filling the whole area.
  auto bounds = [&] { return nodeBounds(target, area, gap).value_or(area); };
  const int depth = target != nullptr ? target->Depth() : 0;
  const bool odd = depth % 2 == 1;
  switch (AutoScheme) {
    case kSchemeLongestSide: {
      Rect b = bounds();
      // 80 by 24 splits vertically because 80 >= 48, while 40 by 24 splits horizontally.
      return int64_t{b.W} >= 2 * int64_t{b.H} ? kSplitVertical : kSplitHorizontal;
    }
    case kSchemeAlternate:
      // Counts the tree as it is before the insert: with one window there are 0 inner nodes, so
      // the second window splits vertically and the third horizontally.
      return countInternalNodes() % 2 == 0 ? kSplitVertical : kSplitHorizontal;
    case kSchemeSpiral:
      // The shape of the whole area sets the direction at depth 0, and deeper levels alternate. An
      // 80 by 24 area gives vertical, horizontal, vertical.
      if (int64_t{area.W} >= 2 * int64_t{area.H}) return odd ? kSplitHorizontal : kSplitVertical;
      return odd ? kSplitVertical : kSplitHorizontal;
    case kSchemeSmartSplit: {
      Rect b = bounds();
      // The shape decides at the extremes and depth parity in between. With height 24, a width
      // above 96 splits vertically and one below 48 horizontally; from 48 to 96 the parity
      // chooses.
      if (int64_t{b.W} > 4 * int64_t{b.H}) return kSplitVertical;
      if (int64_t{b.W} < 2 * int64_t{b.H}) return kSplitHorizontal;
      return odd ? kSplitHorizontal : kSplitVertical;
    }
    default:
      // A stored scheme number is not checked on loading, so an unknown one ends up here.
      return kSplitVertical;
  }
}

// Predicts the direction AddWindow would choose without a preselection. It therefore falls back to
// the last leaf for an unknown focused window, and must be kept in step with that method.
std::string BSPTree::NextSplitDirection(int focused, Rect area, int gap) const {
  if (IsEmpty()) return "V";
  const TileNode* target = nullptr;
  if (auto it = WindowToNode.find(focused); it != WindowToNode.end()) {
    target = it->second;
  } else {
    std::vector<int> ids = GetAllWindowIDs();
    if (ids.empty()) return "V";
    auto last = WindowToNode.find(ids.back());
    if (last == WindowToNode.end()) return "V";
    target = last->second;
  }
  return determineAutoSplit(target, area, gap) == kSplitHorizontal ? "H" : "V";
}

// Returns the owning pointer itself, so assigning to it replaces the whole subtree. A node without
// a parent is taken to be the root, so n must belong to this tree.
std::unique_ptr<TileNode>& BSPTree::slotOf(TileNode* n) {
  if (n->Parent == nullptr) return Root;
  return n->Parent->Left.get() == n ? n->Parent->Left : n->Parent->Right;
}

void BSPTree::splitLeaf(TileNode* target, std::unique_ptr<TileNode> leaf, int dir, bool first,
                        double ratio) {
  // The window id and parent are read now because the target is destroyed when the slot is
  // reassigned. Its window moves to a fresh leaf, so older pointers to the target become invalid.
  const int target_win = target->WindowID;
  const int new_win = leaf->WindowID;
  TileNode* parent = target->Parent;
  std::unique_ptr<TileNode>& slot = slotOf(target);
  auto fresh = NewLeafNode(target_win);
  // Raw pointers are taken before ownership moves into the inner node; the map needs them
  // afterwards.
  TileNode* fresh_ptr = fresh.get();
  TileNode* leaf_ptr = leaf.get();
  auto inner = first ? NewInternalNode(dir, ratio, std::move(leaf), std::move(fresh))
                     : NewInternalNode(dir, ratio, std::move(fresh), std::move(leaf));
  inner->Parent = parent;
  slot = std::move(inner);  // drops the old target
  WindowToNode[target_win] = fresh_ptr;
  WindowToNode[new_win] = leaf_ptr;
}

// A null result means the caller has nothing left to do: the window was already there, or it has
// become the root. Otherwise leaf holds the new node and the result is the leaf to split.
TileNode* BSPTree::insertTarget(int win, int focused, std::unique_ptr<TileNode>& leaf) {
  if (HasWindow(win)) return nullptr;
  leaf = NewLeafNode(win);
  if (IsEmpty()) {
    WindowToNode[win] = leaf.get();
    Root = std::move(leaf);
    return nullptr;
  }
  TileNode* target = nullptr;
  if (auto it = WindowToNode.find(focused); it != WindowToNode.end()) target = it->second;
  if (target == nullptr) target = findAnyLeaf();
  // With no leaf to split, the tree is replaced by the new window. The map is cleared first so
  // that no entry points into the dropped nodes.
  if (target == nullptr) {
    WindowToNode.clear();
    WindowToNode[win] = leaf.get();
    Root = std::move(leaf);
    return nullptr;
  }
  return target;
}

void BSPTree::InsertWindow(int win, int focused, int dir, Rect area, int gap, double ratio) {
  std::unique_ptr<TileNode> leaf;
  TileNode* target = insertTarget(win, focused, leaf);
  if (target == nullptr) return;
  // The direction is chosen before the split, since the schemes measure the target and count nodes
  // without the new window.
  if (dir == kSplitNone) dir = determineAutoSplit(target, area, gap);
  if (!ValidRatio(ratio)) ratio = splitRatio();
  // The false puts the new window second, right of or below the target. InsertMissing relies on
  // this.
  splitLeaf(target, std::move(leaf), dir, false, ratio);
}

void BSPTree::InsertWindowWithPreselection(int win, int focused, int pre, Rect area, int gap) {
  PreselectionSplit ps = split(pre);
  if (ps.dir == kSplitNone) {
    InsertWindow(win, focused, kSplitNone, area, gap, DefaultRatio);
    return;
  }
  std::unique_ptr<TileNode> leaf;
  TileNode* target = insertTarget(win, focused, leaf);
  if (target == nullptr) return;
  splitLeaf(target, std::move(leaf), ps.dir, ps.first, splitRatio());
}

// An unknown target is replaced by the last leaf here, before insertTarget could fall back to the
// first one. The preselected path uses the tree's default ratio, the automatic path passes 0.5.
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
  // Each new window goes right of (or below) the last leaf, so it is the next last leaf: the
  // chain is walked once per insert, by the split scheme, not again to find its end.
  int last = lastLeaf();
  for (int id : ids) {
    // This also covers an id listed twice, as the first occurrence is in the map by then.
    if (HasWindow(id)) continue;
    InsertWindow(id, last, kSplitNone, area, gap, 0.5);
    last = id;
    added = true;
  }
  return added;
}

bool BSPTree::PruneTo(const std::vector<int>& ids) {
  const std::set<int> keep(ids.begin(), ids.end());
  bool removed = false;
  // Iterates over a separate list of ids, so RemoveWindow may reshape the tree during the loop.
  for (int id : GetAllWindowIDs()) {
    if (keep.contains(id)) continue;
    RemoveWindow(id);
    removed = true;
  }
  return removed;
}

// The sibling takes the parent's place, which keeps two children under the remaining inner nodes.
// Removing 1 from ((1, 2), 3) leaves (2, 3) with the outer split's direction and ratio.
void BSPTree::RemoveWindow(int win) {
  auto it = WindowToNode.find(win);
  if (it == WindowToNode.end()) return;
  TileNode* leaf = it->second;
  WindowToNode.erase(it);
  TileNode* parent = leaf->Parent;
  if (parent == nullptr) {
    Root.reset();
    WindowToNode.clear();
    return;
  }
  // The sibling must be moved out before the slot is reassigned, because that assignment destroys
  // the parent with whatever it still owns.
  std::unique_ptr<TileNode> sibling =
      parent->Left.get() == leaf ? std::move(parent->Right) : std::move(parent->Left);
  TileNode* grand = parent->Parent;
  std::unique_ptr<TileNode>& slot = slotOf(parent);
  if (sibling) sibling->Parent = grand;
  slot = std::move(sibling);  // drops the parent and the leaf
}

void BSPTree::SwapWindows(int a, int b) {
  auto ia = WindowToNode.find(a);
  auto ib = WindowToNode.find(b);
  if (ia == WindowToNode.end() || ib == WindowToNode.end() || a == b) return;
  // The leaves stay where they are and exchange ids, so shape and ratios are unchanged. The map
  // pointers are then exchanged to match the new ids.
  std::swap(ia->second->WindowID, ib->second->WindowID);
  std::swap(ia->second, ib->second);
}

// Turns the split the window shares with its sibling, so a whole subtree on the other side moves
// too. A lone window has no split to turn.
void BSPTree::RotateSplit(int win) {
  auto it = WindowToNode.find(win);
  if (it == WindowToNode.end() || it->second->Parent == nullptr) return;
  TileNode* p = it->second->Parent;
  p->SplitType = p->SplitType == kSplitVertical ? kSplitHorizontal : kSplitVertical;
}

// Halves each split rather than giving windows equal areas: three windows in a chain get 1/2, 1/4
// and 1/4.
void BSPTree::EqualizeRatios() {
  std::vector<TileNode*> stack;
  if (Root) stack.push_back(Root.get());
  while (!stack.empty()) {
    TileNode* n = stack.back();
    stack.pop_back();
    if (n->IsLeaf()) continue;
    n->SplitRatio = 0.5;
    if (n->Left) stack.push_back(n->Left.get());
    if (n->Right) stack.push_back(n->Right.get());
  }
}

std::map<int, Rect>& BSPTree::ApplyLayoutInto(Rect area, std::map<int, Rect>& result,
                                              int gap) const {
  result.clear();
  if (IsEmpty()) return result;
  std::vector<std::pair<const TileNode*, Rect>> stack{{Root.get(), area}};
  while (!stack.empty()) {
    auto [n, r] = stack.back();
    stack.pop_back();
    if (n->IsLeaf()) {
      // Small areas can leave a leaf with no size or a negative one, so it is raised to one cell.
      if (r.W <= 0) r.W = 1;
      if (r.H <= 0) r.H = 1;
      result[n->WindowID] = r;
      continue;
    }
    auto [l, rr] = childBounds(r, n->SplitType, n->SplitRatio, gap);
    if (n->Right) stack.emplace_back(n->Right.get(), rr);
    if (n->Left) stack.emplace_back(n->Left.get(), l);
  }
  // A raised leaf may stick out of the area and is shifted back, possibly over a neighbour. Width
  // 3 with gap 2 puts the far leaf at 3 with width 0; it becomes 1 wide and moves to 2.
  for (auto& [id, r] : result) r = IntoView(r, area);
  return result;
}

std::map<int, Rect> BSPTree::ApplyLayout(Rect area, int gap) const {
  std::map<int, Rect> result;
  ApplyLayoutInto(area, result, gap);
  return result;
}

std::optional<SerializedNode> serializeNode(const TileNode* n) {
  if (n == nullptr) return std::nullopt;
  return copyToSerialized(*n);
}

SerializedBSPTree BSPTree::Serialize() const {
  SerializedBSPTree s;
  s.Root = serializeNode(Root.get());
  s.AutoScheme = AutoScheme;
  s.DefaultRatio = DefaultRatio;
  return s;
}

// Resets the node first, so members absent from the input keep their defaults. A value of the
// wrong type is reported through the decoder and the status stays Ok.
base::Status ReadJSON(base::json::Decoder& d, SerializedNode& top) {
  // The order matters: positions 0 to 2 are plain values, 3 is left and 4 is right, and the code
  // below tests these numbers.
  static const base::json::detail::FieldIndex index(
      {"window_id", "split_type", "split_ratio", "left", "right"});
  static const std::string kRecord = base::json::detail::TypeName<SerializedNode>();
  top = SerializedNode();
  if (d.Peek() != '{') {
    d.TypeError(kRecord);
    return base::Ok();
  }
  d.EnterRecord(kRecord);
  d.BeginObject();
  // The nodes whose members are being read, innermost last; a child's field name stays
  // pushed (for error texts) while it is open.
  std::vector<SerializedNode*> open{&top};
  std::string key;
  while (!open.empty()) {
    SerializedNode* n = open.back();
    if (!d.NextMember(key)) {
      // The field name belonging to a finished child is popped here; the top node was opened
      // without one.
      if (open.size() > 1) d.PopField();
      open.pop_back();
      continue;
    }
    const int i = index.Find(key);
    if (i < 0) {
      d.Skip();
      continue;
    }
    d.PushField(index.name(static_cast<size_t>(i)));
    if (i < 3) {
      if (i == 0) TRY(base::json::detail::Read(d, n->WindowID));
      if (i == 1) TRY(base::json::detail::Read(d, n->SplitType));
      if (i == 2) TRY(base::json::detail::Read(d, n->SplitRatio));
      d.PopField();
      continue;
    }
    std::unique_ptr<SerializedNode>& child = i == 3 ? n->Left : n->Right;
    if (d.ReadNull()) {
      child.reset();
      d.PopField();
      continue;
    }
    child = std::make_unique<SerializedNode>();
    // A child that is not an object leaves the default node in place, and reading goes on with the
    // parent.
    if (d.Peek() != '{') {
      d.TypeError(kRecord);
      d.PopField();
      continue;
    }
    d.BeginObject();
    open.push_back(child.get());
  }
  return base::Ok();
}

base::Status WriteJSON(base::json::Encoder& e, const SerializedNode& top) {
  // Each node is opened with its plain members, then its children follow one at a time.
  struct Frame {
    const SerializedNode* n;
    int stage;  // 0 new, 1 left written, 2 right written
  };
  std::vector<Frame> stack{{&top, 0}};
  auto member = [&](std::string_view name) {
    e.WriteString(name);
    e.Put(':');
  };
  while (!stack.empty()) {
    Frame& f = stack.back();
    const SerializedNode& n = *f.n;
    if (f.stage == 0) {
      e.Put('{');
      member("window_id");
      e.WriteInt(n.WindowID);
      e.Put(',');
      member("split_type");
      e.WriteInt(n.SplitType);
      e.Put(',');
      member("split_ratio");
      TRY(e.WriteFloat(n.SplitRatio, 64));
      // The stage advances before a child is pushed, because push_back may move the frames and
      // leave f dangling. An absent child writes no member, which the reader turns back into a
      // null pointer.
      f.stage = 1;
      if (n.Left) {
        e.Put(',');
        member("left");
        stack.push_back({n.Left.get(), 0});
      }
    } else if (f.stage == 1) {
      f.stage = 2;
      if (n.Right) {
        e.Put(',');
        member("right");
        stack.push_back({n.Right.get(), 0});
      }
    } else {
      e.Put('}');
      stack.pop_back();
    }
  }
  return base::Ok();
}

namespace {

// Whether the stored tree holds more than kMaxTreeNodes nodes, counted without recursion.
bool tooManyNodes(const SerializedNode& top) {
  int count = 0;
  std::vector<const SerializedNode*> stack{&top};
  while (!stack.empty()) {
    const SerializedNode* n = stack.back();
    stack.pop_back();
    // Exactly kMaxTreeNodes nodes are accepted, and counting stops at the first one above.
    if (++count > kMaxTreeNodes) return true;
    if (n->Left) stack.push_back(n->Left.get());
    if (n->Right) stack.push_back(n->Right.get());
  }
  return false;
}

// Turns stored nodes into live ones, children before their parent is finished, and records repairs
// if a list was given. Leaves enter the tree's map as they are made, which is how duplicates are
// noticed, so the tree must start with an empty map.
class Builder {
 public:
  Builder(BSPTree& tree, std::vector<std::string>* repairs) : tree_(tree), repairs_(repairs) {}

  // Left subtrees are built before right ones, so of two leaves of one window the first in
  // left-to-right order stays. Without recursion: a stored chain is as deep as it is long.
  std::unique_ptr<TileNode> Build(const SerializedNode& root) {
    std::unique_ptr<TileNode> result;
    std::vector<Frame> stack;
    stack.push_back(Frame{&root, nullptr, &result, nullptr, 0});
    while (!stack.empty()) {
      Frame& f = stack.back();
      const SerializedNode& s = *f.from;
      // The split type alone makes a node a leaf; children stored under it are dropped with a
      // note.
      if (f.stage == 0 && s.SplitType == kSplitNone) {
        *f.out = leaf(s, f.parent);
        stack.pop_back();
        continue;
      }
      if (f.stage == 0) {
        f.node = inner(s, f.parent);
        f.stage = 1;
        if (s.Left) {
          // The child frame keeps the address of a slot inside the heap node, which stays valid
          // when the growing stack moves its frames.
          Frame child{s.Left.get(), f.node.get(), &f.node->Left, nullptr, 0};
          stack.push_back(std::move(child));  // f is not used past this point
        }
        continue;
      }
      if (f.stage == 1) {
        f.stage = 2;
        if (s.Right) {
          Frame child{s.Right.get(), f.node.get(), &f.node->Right, nullptr, 0};
          stack.push_back(std::move(child));
        }
        continue;
      }
      *f.out = collapse(std::move(f.node), f.parent);
      stack.pop_back();
    }
    return result;
  }

 private:
  struct Frame {
    const SerializedNode* from;
    TileNode* parent;
    std::unique_ptr<TileNode>* out;  // where the built subtree goes
    std::unique_ptr<TileNode> node;  // an inner node while its children are built
    int stage;                       // 0 new, 1 left built, 2 right built
  };

  void note(std::string msg) {
    if (repairs_ != nullptr) repairs_->push_back(std::move(msg));
  }

  // A null result leaves the parent's slot empty, and collapse then removes that parent.
  std::unique_ptr<TileNode> leaf(const SerializedNode& s, TileNode* parent) {
    if (s.Left || s.Right) {
      note(base::Sprintf("leaf of window %d had children; they were dropped", s.WindowID));
    }
    if (s.WindowID < 0) {
      note(base::Sprintf("leaf without a window (id %d) was dropped", s.WindowID));
      return nullptr;
    }
    if (tree_.HasWindow(s.WindowID)) {
      note(base::Sprintf("duplicate leaf of window %d was dropped", s.WindowID));
      return nullptr;
    }
    auto n = std::make_unique<TileNode>();
    n->ID = newNodeID();
    n->Parent = parent;
    n->WindowID = s.WindowID;
    n->SplitType = kSplitNone;
    // Taken over unchecked, unlike an inner node's ratio, because the layout reads ratios from
    // inner nodes.
    n->SplitRatio = s.SplitRatio;
    tree_.WindowToNode[s.WindowID] = n.get();
    return n;
  }

  // Bad values are replaced rather than refused, so the windows below the node are kept.
  std::unique_ptr<TileNode> inner(const SerializedNode& s, TileNode* parent) {
    auto n = std::make_unique<TileNode>();
    n->ID = newNodeID();
    n->Parent = parent;
    n->WindowID = s.WindowID;
    n->SplitType = s.SplitType;
    n->SplitRatio = s.SplitRatio;
    if (s.SplitType != kSplitVertical && s.SplitType != kSplitHorizontal) {
      note(base::Sprintf("unknown split type %d was read as horizontal", s.SplitType));
      n->SplitType = kSplitHorizontal;
    }
    if (!ValidRatio(s.SplitRatio)) {
      note(base::Sprintf("split ratio %v out of range was reset to 0.5", s.SplitRatio));
      n->SplitRatio = 0.5;
    }
    return n;
  }

  // An inner node whose children are built: kept with both, replaced by its only one.
  std::unique_ptr<TileNode> collapse(std::unique_ptr<TileNode> n, TileNode* parent) {
    // Works upwards as subtrees finish: a split over window 7 and a second leaf of window 7 loses
    // the duplicate and becomes the plain leaf 7.
    if (n->Left && n->Right) return n;
    std::unique_ptr<TileNode> only = n->Left ? std::move(n->Left) : std::move(n->Right);
    if (only) {
      note("split node with one child was replaced by the child");
      // The parent link still points at n, which is destroyed on return.
      only->Parent = parent;
    } else {
      note("split node without children was dropped");
    }
    return only;
  }

  BSPTree& tree_;
  std::vector<std::string>* repairs_;
};

}  // namespace

BSPTree Deserialize(const SerializedBSPTree& s, std::vector<std::string>* repairs) {
  if (!s.Root) return NewBSPTree();
  BSPTree tree;
  tree.AutoScheme = s.AutoScheme;
  tree.DefaultRatio = s.DefaultRatio;
  // Checked before building, so a refused tree comes back empty, with its scheme and ratio but no
  // leftover map entries.
  if (tooManyNodes(*s.Root)) {
    if (repairs != nullptr) {
      repairs->push_back(base::Sprintf("tree of more than %d nodes was refused", kMaxTreeNodes));
    }
    return tree;
  }
  // If all leaves were dropped, Root is null and the map is empty, so the two still agree.
  tree.Root = Builder(tree, repairs).Build(*s.Root);
  return tree;
}

}  // namespace kelvo::layout
