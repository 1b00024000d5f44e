// Where a new pane goes in a session's split tree, and the slot of a floated pane.

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "internal/dravo/client/keeper.h"

namespace dravo::client {

namespace {

bool isLeaf(const sessionNode& n) { return !n.Left && !n.Right; }
bool twoChildren(const sessionNode& n) { return n.Left && n.Right; }

// Trees are tried on copies; only the chosen copy replaces the real tree.
layout::BSPTree copyOf(const layout::BSPTree& t) { return layout::Deserialize(t.Serialize()); }

bool comfortable(const Rect& r) { return r.W >= kComfortCols && r.H >= kComfortRows; }

// The walks below keep their own stacks: trees come from the daemon and may be deep.

// The leaves in tree order, left to right.
void leafOrder(const sessionNode* root, std::vector<int>& out) {
  std::vector<const sessionNode*> stack;
  if (root != nullptr) stack.push_back(root);
  while (!stack.empty()) {
    const sessionNode* n = stack.back();
    stack.pop_back();
    if (isLeaf(*n)) {
      out.push_back(n->WindowID);
      continue;
    }
    if (n->Right) stack.push_back(n->Right.get());
    if (n->Left) stack.push_back(n->Left.get());
  }
}

// The nodes from the root to the leaf showing num, or false.
bool pathTo(sessionNode* root, int num, std::vector<sessionNode*>& path) {
  std::vector<std::pair<sessionNode*, size_t>> stack;  // a node and its depth
  if (root != nullptr) stack.emplace_back(root, 0);
  while (!stack.empty()) {
    auto [n, depth] = stack.back();
    stack.pop_back();
    path.resize(depth);
    path.push_back(n);
    if (isLeaf(*n)) {
      if (n->WindowID == num) return true;
      continue;
    }
    if (n->Right) stack.emplace_back(n->Right.get(), depth + 1);
    if (n->Left) stack.emplace_back(n->Left.get(), depth + 1);
  }
  path.clear();
  return false;
}

// Shares of a run of dir splits; each split of the run gets the ratio that evens them.
int shares(sessionNode* top, int dir) {
  auto inRun = [dir](const sessionNode* n) { return !isLeaf(*n) && twoChildren(*n) && n->SplitType == dir; };
  if (top == nullptr) return 0;
  if (!inRun(top)) return 1;
  // The run's splits, parents before children; counted back to front, children first.
  std::vector<sessionNode*> run{top};
  for (size_t i = 0; i < run.size(); i++) {
    for (sessionNode* c : {run[i]->Left.get(), run[i]->Right.get()}) {
      if (inRun(c)) run.push_back(c);
    }
  }
  std::unordered_map<const sessionNode*, int> count;
  auto of = [&](const sessionNode* c) { return inRun(c) ? count[c] : 1; };
  for (size_t i = run.size(); i-- > 0;) {
    sessionNode* n = run[i];
    int l = of(n->Left.get()), r = of(n->Right.get());
    n->SplitRatio = static_cast<double>(l) / static_cast<double>(l + r);
    count[n] = l + r;
  }
  return count[top];
}

bool showsPane(const sessionNode* n, const std::map<int, std::string>& leaves,
               const std::string& pane) {
  if (n == nullptr || !isLeaf(*n)) return false;
  auto it = leaves.find(n->WindowID);
  return it != leaves.end() && it->second == pane;
}

// The first split (a node before its children, left before right) with the pane as one
// child and other panes as the other.
std::optional<floatSlot> slotIn(const sessionNode* root, const std::map<int, std::string>& leaves,
                                const std::string& pane) {
  std::vector<const sessionNode*> stack;
  if (root != nullptr) stack.push_back(root);
  while (!stack.empty()) {
    const sessionNode* n = stack.back();
    stack.pop_back();
    if (!twoChildren(*n)) continue;
    for (bool left : {true, false}) {
      const sessionNode* mine = left ? n->Left.get() : n->Right.get();
      const sessionNode* other = left ? n->Right.get() : n->Left.get();
      if (!showsPane(mine, leaves, pane)) continue;
      floatSlot s;
      s.beside = paneSet(other, leaves);
      s.row = n->SplitType != layout::kSplitHorizontal;
      s.first = left;
      s.ratio = n->SplitRatio;
      if (!s.beside.empty()) return s;
    }
    stack.push_back(n->Right.get());
    stack.push_back(n->Left.get());
  }
  return std::nullopt;
}

// The slot of the first node (a node before its children) whose panes are exactly beside.
// One walk counts each subtree's named leaves and how many of them are beside; only a
// subtree with the right counts has its panes compared.
std::unique_ptr<sessionNode>* matching(std::unique_ptr<sessionNode>& root,
                                       const std::map<int, std::string>& leaves,
                                       const std::vector<std::string>& beside) {
  if (!root) return nullptr;
  std::vector<std::unique_ptr<sessionNode>*> order;  // parents before children, left first
  std::vector<std::unique_ptr<sessionNode>*> stack{&root};
  while (!stack.empty()) {
    std::unique_ptr<sessionNode>* slot = stack.back();
    stack.pop_back();
    order.push_back(slot);
    if ((*slot)->Right) stack.push_back(&(*slot)->Right);
    if ((*slot)->Left) stack.push_back(&(*slot)->Left);
  }
  struct counts {
    size_t named = 0, within = 0;
  };
  std::unordered_map<const sessionNode*, counts> under;
  for (size_t i = order.size(); i-- > 0;) {
    const sessionNode* n = order[i]->get();
    counts c;
    if (isLeaf(*n)) {
      auto it = leaves.find(n->WindowID);
      if (it != leaves.end() && !it->second.empty()) {
        c.named = 1;
        c.within = std::binary_search(beside.begin(), beside.end(), it->second) ? 1 : 0;
      }
    } else {
      for (const sessionNode* ch : {n->Left.get(), n->Right.get()}) {
        if (ch == nullptr) continue;
        c.named += under[ch].named;
        c.within += under[ch].within;
      }
    }
    under[n] = c;
  }
  for (std::unique_ptr<sessionNode>* slot : order) {
    const counts& c = under[slot->get()];
    if (c.named == beside.size() && c.within == beside.size() && paneSet(slot->get(), leaves) == beside) {
      return slot;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> paneSet(const sessionNode* n, const std::map<int, std::string>& leaves) {
  std::vector<int> nums;
  leafOrder(n, nums);
  std::vector<std::string> out;
  for (int num : nums) {
    auto it = leaves.find(num);
    if (it != leaves.end() && !it->second.empty()) out.push_back(it->second);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<floatSlot> slotOf(const sessionNode* root, const std::map<int, std::string>& leaves,
                                const std::string& pane) {
  return slotIn(root, leaves, pane);
}

floatSlot::restored floatSlot::restore(const layout::BSPTree& t,
                                       const std::map<int, std::string>& leaves,
                                       int num) const {
  layout::SerializedBSPTree s = t.Serialize();
  restored out;
  if (!s.Root) {
    out.tree = copyOf(t);
    return out;
  }
  auto root = std::make_unique<sessionNode>(std::move(*s.Root));
  std::unique_ptr<sessionNode>* at = matching(root, leaves, beside);
  if (at == nullptr) {
    out.tree = copyOf(t);
    return out;
  }
  auto leaf = std::make_unique<sessionNode>();
  leaf->WindowID = num;
  auto split = std::make_unique<sessionNode>();
  split->SplitType = row ? layout::kSplitVertical : layout::kSplitHorizontal;
  split->SplitRatio = layout::ValidRatio(ratio) ? ratio : 0.5;
  if (first) {
    split->Left = std::move(leaf);
    split->Right = std::move(*at);
  } else {
    split->Left = std::move(*at);
    split->Right = std::move(leaf);
  }
  *at = std::move(split);
  s.Root = std::move(*root);
  out.tree = layout::Deserialize(s);
  out.done = true;
  return out;
}

layout::BSPTree evenRun(const layout::BSPTree& t, int num, int dir) {
  layout::SerializedBSPTree s = t.Serialize();
  if (!s.Root) return copyOf(t);
  std::vector<sessionNode*> path;
  if (!pathTo(&*s.Root, num, path) || path.size() < 2) return copyOf(t);
  size_t top = path.size() - 2;
  // A parent of another direction starts no run, whatever lies above it.
  if (path[top]->SplitType != dir) return copyOf(t);
  while (top > 0 && path[top - 1]->SplitType == dir) --top;
  (void)shares(path[top], dir);
  return layout::Deserialize(s);
}

void placeNew(layout::BSPTree& t, int num, int target, Rect bounds, int gap) {
  if (t.IsEmpty()) {
    t.AddWindow(num, 0, layout::kPreselectNone, bounds, gap);
    return;
  }
  if (t.HasWindow(target)) {
    layout::BSPTree next = copyOf(t);
    next.AddWindow(num, target, layout::kPreselectNone, bounds, gap);
    auto rects = next.ApplyLayout(bounds, gap);
    if (comfortable(rects[num]) && comfortable(rects[target])) {
      t = std::move(next);
      return;
    }
  }
  auto rects = t.ApplyLayout(bounds, gap);
  std::vector<int> order;
  layout::SerializedBSPTree s = t.Serialize();
  leafOrder(s.Root ? &*s.Root : nullptr, order);
  auto area = [&](int leaf) {
    const Rect& r = rects[leaf];
    return int64_t{r.W} * int64_t{r.H};
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return area(a) > area(b); });

  std::optional<layout::BSPTree> best;
  std::pair<int, int> bestPair{-1, -1};
  for (int leaf : order) {
    const Rect& r = rects[leaf];
    bool tall = int64_t{r.W} < 2 * int64_t{r.H};
    int dirs[2] = {tall ? layout::kSplitHorizontal : layout::kSplitVertical,
                   tall ? layout::kSplitVertical : layout::kSplitHorizontal};
    for (int dir : dirs) {
      layout::BSPTree next = copyOf(t);
      next.InsertWindow(num, leaf, dir, bounds, gap, 0.5);
      next = evenRun(next, num, dir);
      int minW = 1073741824, minH = 1073741824;
      for (const auto& [id, pr] : next.ApplyLayout(bounds, gap)) {
        minW = std::min(minW, pr.W);
        minH = std::min(minH, pr.H);
      }
      if (minW >= kComfortCols && minH >= kComfortRows) {
        t = std::move(next);
        return;
      }
      if (minW > bestPair.first || (minW == bestPair.first && minH > bestPair.second)) {
        bestPair = {minW, minH};
        best = std::move(next);
      }
    }
  }
  if (best) t = std::move(*best);
}

}  // namespace dravo::client
