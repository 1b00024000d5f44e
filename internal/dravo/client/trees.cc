// The sessions' split trees: read from the daemon at every rebuild, kept current as panes
// come and go, and converted to and from the layouts the window draws.

#include <charconv>

#include "internal/dravo/client/keeper.h"

namespace dravo::client {

namespace {

constexpr auto kPendingFor = std::chrono::seconds(5);

std::optional<int> decimal(std::string_view s) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}


struct sessionInfoReply {
  bool tui = false;
  int numWS = 0;
  std::map<std::string, std::string> names;
  std::vector<int> order;
  int current = 0;
};
BASE_JSON_FIELDS(sessionInfoReply, (tui, "tui_attached"), (numWS, "num_workspaces"),
                 (names, "workspace_names"), (order, "workspace_order"),
                 (current, "current_workspace"))

struct layoutTreeReply {
  std::optional<sessionTreeRecord> tree;
  std::map<std::string, std::string> leaves;
};
BASE_JSON_FIELDS(layoutTreeReply, (tree, "tree"), (leaves, "leaves"))

// The daemon's tree after the tiling's checks: bad nodes repaired, trees of too many nodes
// refused, so nothing later walks a hostile shape.
std::optional<sessionTreeRecord> checked(std::optional<sessionTreeRecord> t) {
  if (!t || !t->Root) return t;
  layout::BSPTree b = layout::Deserialize(*t);
  sessionTreeRecord out = b.Serialize();
  out.AutoScheme = t->AutoScheme;
  out.DefaultRatio = t->DefaultRatio;
  return out;
}

proto::LayoutPtr leafLayout(std::string pane) {
  auto l = std::make_shared<proto::Layout>();
  l->Pane = std::move(pane);
  return l;
}

// The session tree of a layout, numbering its leaves left to right. Walked with a stack of
// its own: layouts may be deep.
std::optional<sessionNode> toNode(const proto::LayoutPtr& root, std::map<int, std::string>& leaves) {
  if (!root) return std::nullopt;
  struct item {
    explicit item(const proto::Layout* layout) : l(layout) {}
    const proto::Layout* l;
    size_t a = 0, b = 0;  // indices of the children's items; 0 for none
    std::optional<sessionNode> out;
  };
  // Parents before children, A before B: leaves are numbered as they are reached.
  std::vector<item> items;
  items.emplace_back(root.get());
  std::vector<size_t> stack{0};
  while (!stack.empty()) {
    size_t i = stack.back();
    stack.pop_back();
    const proto::Layout* l = items[i].l;
    if (!l->A && !l->B) {
      if (l->Pane.empty()) continue;
      sessionNode n;
      n.WindowID = static_cast<int>(leaves.size()) + 1;
      leaves[n.WindowID] = l->Pane;
      items[i].out = std::move(n);
      continue;
    }
    if (l->B) {
      items[i].b = items.size();
      items.emplace_back(l->B.get());
      stack.push_back(items[i].b);
    }
    if (l->A) {
      items[i].a = items.size();
      items.emplace_back(l->A.get());
      stack.push_back(items[i].a);
    }
  }
  // Children come after their parents in the list: built back to front.
  for (size_t i = items.size(); i-- > 0;) {
    item& it = items[i];
    if (!it.l->A && !it.l->B) continue;
    std::optional<sessionNode> a = it.a ? std::move(items[it.a].out) : std::nullopt;
    std::optional<sessionNode> b = it.b ? std::move(items[it.b].out) : std::nullopt;
    // A split with one child is sent as that child.
    if (!a || !b) {
      it.out = a ? std::move(a) : std::move(b);
      continue;
    }
    sessionNode n;
    n.SplitType = it.l->Row ? layout::kSplitVertical : layout::kSplitHorizontal;
    n.SplitRatio = layout::ValidRatio(it.l->Ratio) ? it.l->Ratio : 0.5;
    n.Left = std::make_unique<sessionNode>(std::move(*a));
    n.Right = std::make_unique<sessionNode>(std::move(*b));
    it.out = std::move(n);
  }
  return std::move(items[0].out);
}

base::Status sendLayoutTree(Client& c, const std::string& name, int ws,
                            const std::optional<sessionTreeRecord>& tree,
                            const std::map<int, std::string>& leaves) {
  base::json::Object p;
  p["session"] = base::json::Value(name);
  p["workspace"] = base::json::Value(static_cast<int64_t>(ws));
  p["tree"] = tree ? TRY(base::json::ToValue(*tree)) : base::json::Value(nullptr);
  p["leaves"] = base::json::Value(leafTable(leaves));
  TRY(c.verb("set-layout-tree", p));
  return base::Ok();
}

}  // namespace

base::json::Object leafTable(const std::map<int, std::string>& leaves) {
  base::json::Object lv;
  for (const auto& [k, id] : leaves) lv[std::to_string(k)] = base::json::Value(id);
  return lv;
}

proto::LayoutPtr fromTree(const sessionNode* root, const std::map<int, std::string>& leaves,
                          const std::set<std::string>& shown) {
  if (root == nullptr) return nullptr;
  struct item {
    explicit item(const sessionNode* node) : n(node) {}
    const sessionNode* n;
    size_t a = 0, b = 0;  // indices of the children's items; 0 for none
    proto::LayoutPtr out;
  };
  std::vector<item> items;
  items.emplace_back(root);
  for (size_t i = 0; i < items.size(); i++) {
    const sessionNode* n = items[i].n;
    if (n->Left) {
      items[i].a = items.size();
      items.emplace_back(n->Left.get());
    }
    if (n->Right) {
      items[i].b = items.size();
      items.emplace_back(n->Right.get());
    }
  }
  // Children come after their parents in the list: built back to front.
  for (size_t i = items.size(); i-- > 0;) {
    item& it = items[i];
    const sessionNode* n = it.n;
    if (!n->Left && !n->Right) {
      auto found = leaves.find(n->WindowID);
      if (found != leaves.end() && !found->second.empty() && shown.contains(found->second)) {
        it.out = leafLayout(found->second);
      }
      continue;
    }
    proto::LayoutPtr a = it.a ? std::move(items[it.a].out) : nullptr;
    proto::LayoutPtr b = it.b ? std::move(items[it.b].out) : nullptr;
    if (!a || !b) {
      it.out = a ? std::move(a) : std::move(b);
      continue;
    }
    auto l = std::make_shared<proto::Layout>();
    l->Row = n->SplitType != layout::kSplitHorizontal;
    l->Ratio = layout::ValidRatio(n->SplitRatio) ? n->SplitRatio : 0.5;
    l->A = std::move(a);
    l->B = std::move(b);
    it.out = std::move(l);
  }
  return std::move(items[0].out);
}

daemonTree toTree(const proto::LayoutPtr& l, int scheme, double ratio) {
  daemonTree out;
  auto root = toNode(l, out.leaves);
  if (!root) return out;
  sessionTreeRecord t;
  t.Root = std::move(*root);
  t.AutoScheme = scheme;
  t.DefaultRatio = ratio > 0 ? ratio : 0.5;
  out.tree = std::move(t);
  return out;
}

treeInfo stateKeeper::readTree(const std::string& name, int ws) {
  treeInfo ti;
  ti.ws = ws;
  ti.numWS = 9;
  ti.grid = currentGrid();
  if (auto raw = c->verb("session-info", base::json::Object{{"session", name}})) {
    sessionInfoReply r;
    if (base::json::UnmarshalValid(raw->text, r)) {
      ti.tui = r.tui;
      ti.wsOrder = std::move(r.order);
      if (r.numWS > 0) ti.numWS = r.numWS;
      for (const auto& [k, v] : r.names) {
        auto n = decimal(k);
        if (n && !v.empty()) ti.wsNames[*n] = v;
      }
    }
  }
  base::json::Object lp{{"session", name}, {"workspace", static_cast<int64_t>(ws)}};
  if (auto raw = c->verb("layout-tree", lp)) {
    layoutTreeReply r;
    if (base::json::UnmarshalValid(raw->text, r)) {
      (void)base::json::UnmarshalValid(raw->text, ti.ls);
      ti.tree = checked(std::move(r.tree));
      for (const auto& [k, id] : r.leaves) {
        if (auto n = decimal(k)) ti.leaves[*n] = id;
      }
    }
  }
  ti.useTree = ti.mode() == "bsp";
  return ti;
}

proto::LayoutPtr stateKeeper::layoutOf(const std::string& sid, const std::string& name,
                                       const std::vector<windowRow>& wins,
                                       const std::string& focus, treeInfo& ti) {
  std::string prev;
  std::optional<pendingSplit> pend;
  {
    std::lock_guard lock(mu);
    prev = prevFocus[sid];
    prevFocus[sid] = focus;
    if (auto it = pending.find(sid); it != pending.end()) pend = it->second;
  }
  if (!ti.useTree) return nullptr;
  std::string f = focus;
  if (ti.tui && !ti.zoomByTUI.empty()) f = ti.zoomByTUI;

  std::vector<windowRow> rows = tiled(wins);
  auto [tree, leaves, nums] = ti.bspTree();
  std::vector<int> shownNums;
  std::set<std::string> shownSet;
  for (const windowRow& w : rows) {
    shownNums.push_back(number(leaves, nums, w.ID));
    shownSet.insert(w.ID);
  }
  bool changed = tree.PruneTo(shownNums);
  std::vector<std::string> missing;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!tree.HasWindow(shownNums[i])) missing.push_back(rows[i].ID);
  }
  Rect bounds = ti.bounds();
  int gap = ti.ls.Gap;

  bool placed = false;
  if (missing.size() == 1 && !tree.IsEmpty()) {
    std::optional<floatSlot> slot;
    {
      std::lock_guard lock(mu);
      if (auto it = floated.find(missing[0]); it != floated.end()) {
        slot = std::move(it->second);
        floated.erase(it);
      }
    }
    if (slot) {
      auto r = slot->restore(tree, leaves, nums[missing[0]]);
      if (r.done) {
        tree = std::move(r.tree);
        placed = true;
      }
    }
  }
  if (!placed && missing.size() == 1 && !tree.IsEmpty() && pend &&
      clock->Now() - pend->at < kPendingFor && shownSet.contains(pend->target)) {
    int target = nums.contains(pend->target) ? nums[pend->target] : 0;
    tree.AddWindow(nums[missing[0]], target, pend->dir, bounds, gap);
    placed = true;
  }
  if (!placed && !missing.empty()) {
    std::string target = f;
    bool prevMissing = std::find(missing.begin(), missing.end(), prev) != missing.end();
    if (!prev.empty() && shownSet.contains(prev) && !prevMissing) target = prev;
    int tnum = nums.contains(target) ? nums[target] : 0;
    for (const std::string& id : missing) placeNew(tree, nums[id], tnum, bounds, gap);
  }
  if (!missing.empty()) {
    changed = true;
    std::lock_guard lock(mu);
    pending.erase(sid);
  }
  std::optional<sessionTreeRecord> rec = sessionTree(&tree);
  if (changed && !ti.tui && rec) (void)sendLayoutTree(*c, name, ti.ws, rec, leaves);
  ti.tree = rec;
  ti.leaves = leaves;

  layout::SerializedBSPTree s = tree.Serialize();
  proto::LayoutPtr l = fromTree(s.Root ? &*s.Root : nullptr, leaves, shownSet);
  if (!l || proto::Leaf(l)) return nullptr;
  {
    std::lock_guard lock(mu);
    layouts[sid] = l;
    layoutsMine.insert(sid);
  }
  return proto::Clone(l);
}

bool Client::writeTree(const std::string& sid, const proto::LayoutPtr& l) {
  treeInfo ti;
  std::string name;
  {
    std::lock_guard lock(st_->mu);
    auto t = st_->trees.find(sid);
    auto n = st_->sessionName.find(sid);
    if (t == st_->trees.end() || n == st_->sessionName.end()) return false;
    ti = t->second;
    name = n->second;
  }
  return sendTree(name, ti, l);
}

bool Client::sendTree(const std::string& name, const treeInfo& ti, const proto::LayoutPtr& l) {
  if (ti.mode() != "bsp") return false;
  int scheme = 0;
  double ratio = 0;
  if (ti.tree) {
    scheme = ti.tree->AutoScheme;
    ratio = ti.tree->DefaultRatio;
  } else {
    auto fresh = ti.bspTree();
    scheme = fresh.tree.AutoScheme;
    ratio = fresh.tree.DefaultRatio;
  }
  daemonTree d = toTree(l, scheme, ratio);
  return sendLayoutTree(*this, name, ti.ws, d.tree, d.leaves).has_value();
}

Client::splitHint Client::AutoSplitDown(const std::string& sid, const std::string& pane) {
  treeInfo ti;
  {
    std::lock_guard lock(st_->mu);
    auto t = st_->trees.find(sid);
    if (t == st_->trees.end()) return {};
    ti = t->second;
  }
  if (ti.mode() != "bsp") return {};
  auto b = ti.bspTree();
  int num = number(b.leaves, b.nums, pane);
  Rect bounds = ti.bounds();
  (void)b.tree.InsertMissing({num}, bounds, ti.ls.Gap);
  return {b.tree.NextSplitDirection(num, bounds, ti.ls.Gap) == "H", true};
}

}  // namespace dravo::client
