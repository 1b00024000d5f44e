/*
 * Carries out one requested change to a session's arrangement, such as a mode switch, a swap, a
 * snap or a scroll. Client::arrangeOp copies the session's data, fills an engine with it and calls
 * run, which picks the operation by name. Operations change the engine's copy through set, which
 * also gathers the values into one pending request; flush adds the tiled windows' rectangles and
 * sends it, while tree changes go out through writeTree. Since set updates the copy first, flush
 * computes rectangles for the new layout. Operations tied to a mode succeed without sending
 * anything when another mode is on.
 */
#include "internal/dravo/client/arrange_ops.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "internal/dravo/client/keeper.h"

namespace dravo::client {

namespace {

// Anything but a number gives 0, which masterParams takes as no stored master ratio.
double toFloat(const base::json::Value& v) {
  if (!v.IsNumber()) return 0;
  if (auto d = v.AsDouble()) return *d;
  return 0;
}

// Gives the tiled windows' leaf numbers in window order and enters new windows in both maps, so
// the maps must be the ones later used to turn leaves back into windows.
std::vector<int> tiledNumbers(const std::vector<windowRow>& wins, std::map<int, std::string>& leaves,
                              std::map<std::string, int>& nums) {
  std::vector<int> out;
  for (const auto& w : tiled(wins)) out.push_back(number(leaves, nums, w.ID));
  return out;
}

}  // namespace

// The error is allocated once and never destroyed, so the reference stays valid even while static
// objects are torn down at exit.
const base::Error& ErrTooSmall() {
  static const base::Error& e = *new base::Error(base::Error("a pane would be too small"));
  return e;
}

// The first call starts the request with its session and workspace; until then flush has nothing
// to send. Keys without a branch below are sent but change nothing locally.
void engine::set(const std::string& k, base::json::Value v) {
  if (!state) {
    state.emplace();
    (*state)["session"] = base::json::Value(name);
    (*state)["workspace"] = base::json::Value(static_cast<int64_t>(ti.ws));
  }
  auto& ls = ti.ls;
  if (k == "mode") {
    if (auto s = v.AsString()) ls.Mode = *s;
  } else if (k == "tiling") {
    if (auto b = v.AsBool()) ls.Tiling = *b;
  } else if (k == "order") {
    std::vector<std::string> order;
    (void)base::json::FromValue(v, order);
    std::map<std::string, size_t> place;
    // Places count from 1 so that 0 can mean not listed. Unlisted windows therefore come first in
    // their old order: windows a, b, c with the order b, a become c, b, a. A repeated name keeps
    // its first place.
    for (size_t i = 0; i < order.size(); ++i) place.emplace(order[i], i + 1);
    std::stable_sort(wins.begin(), wins.end(), [&](const windowRow& a, const windowRow& b) {
      auto pa = place.find(a.ID), pb = place.find(b.ID);
      return (pa == place.end() ? 0 : pa->second) < (pb == place.end() ? 0 : pb->second);
    });
  } else if (k == "windows") {
    std::vector<WindowRect> rs;
    (void)base::json::FromValue(v, rs);
    for (const auto& r : rs) {
      for (auto& w : wins) {
        if (w.ID != r.Window) continue;
        w.X = r.X;
        w.Y = r.Y;
        w.Width = r.Width;
        w.Height = r.Height;
        // The flag is optional, so a plain move or resize leaves a window floating or tiled as it
        // was.
        if (r.Floating) w.Floating = *r.Floating;
      }
    }
  } else if (k == "viewport_x") {
    int x = 0;
    if (base::json::FromValue(v, x).has_value()) ls.Scroll.ViewportX = x;
  } else if (k == "scroll_columns") {
    std::vector<SerializedScrollColumn> cols;
    if (base::json::FromValue(v, cols).has_value()) ls.Scroll.Columns = std::move(cols);
  } else if (k == "master_count") {
    int n = 0;
    if (base::json::FromValue(v, n).has_value()) ls.Master.Count = n;
  } else if (k == "master_ratio") {
    ls.Master.Ratio = toFloat(v);
  } else if (k == "stack_ratio") {
    ls.Master.StackRatio = toFloat(v);
  } else if (k == "master_splits") {
    layout::MasterSplits s;
    if (base::json::FromValue(v, s).has_value()) ls.Master.Splits = std::move(s);
  } else if (k == "master_position") {
    if (auto s = v.AsString()) ls.Master.Position = *s;
    // Once a position is stored, masterParams no longer reads the configured count, so a count
    // still at 0 becomes 1.
    if (ls.Master.Count == 0) ls.Master.Count = 1;
  }
  (*state)[k] = std::move(v);
}

base::Status engine::flush() {
  if (!state) return base::Ok();
  // The mode is asked as well because a workspace with nothing stored can be tiled by the
  // configuration's startup settings alone.
  if (ti.ls.Tiling || ti.mode() != "floating") {
    auto cur = rects();
    std::vector<WindowRect> list;
    // Rectangles the operation has set itself are read back first and win over computed ones; only
    // tiled windows not yet listed are added.
    if (auto it = state->find("windows"); it != state->end()) {
      (void)base::json::FromValue(it->second, list);
    }
    for (const auto& w : wins) {
      if (w.Floating) continue;
      auto r = cur.find(w.ID);
      if (r == cur.end()) continue;
      bool listed = std::any_of(list.begin(), list.end(),
                                [&](const WindowRect& x) { return x.Window == w.ID; });
      if (listed) continue;
      // A tile can come out with no width or height in a crowded area, so each side is sent as at
      // least 1.
      list.push_back(WindowRect{w.ID, r->second.X, r->second.Y, std::max(1, r->second.W),
                                std::max(1, r->second.H), {}});
    }
    if (!list.empty()) (*state)["windows"] = TRY(base::json::ToValue(list));
  }
  TRY(c->verb("set-layout-state", *state));
  return base::Ok();
}

// Sends the whole tree with its map from leaf number to window. An empty tree is sent as null, and
// leaf numbers become text because JSON keys are strings.
base::Status engine::writeTree(const layout::BSPTree& t, const std::map<int, std::string>& leaves) {
  base::json::Object p;
  p["session"] = base::json::Value(name);
  p["workspace"] = base::json::Value(static_cast<int64_t>(ti.ws));
  auto rec = sessionTree(&t);
  p["tree"] = rec ? TRY(base::json::ToValue(*rec)) : base::json::Value(nullptr);
  base::json::Object lv;
  for (const auto& [k, id] : leaves) lv[std::to_string(k)] = base::json::Value(id);
  p["leaves"] = base::json::Value(std::move(lv));
  auto res = c->verb("set-layout-tree", p);
  // The engine's copy takes the new tree before the answer is checked, so rectangles computed
  // later in the same operation follow it.
  ti.tree = rec;
  ti.leaves = leaves;
  if (!res) return base::Err(res.error());
  return base::Ok();
}

// Gives the rectangle of each placed window in the current mode. arrange has none for tiles in bsp
// mode, so those are worked out from the tree first and the floating panes added after.
std::map<std::string, Rect> engine::rects() {
  std::map<std::string, Rect> out;
  Rect b = ti.bounds();
  if (ti.mode() == "bsp") {
    auto bt = ti.bspTree();
    std::vector<int> ids = tiledNumbers(wins, bt.leaves, bt.nums);
    // Closed windows leave the tree before new ones enter, so the new ones split only panes that
    // still exist. This works on a local tree and stores nothing.
    bt.tree.PruneTo(ids);
    bt.tree.InsertMissing(ids, b, ti.ls.Gap);
    std::map<int, Rect> rs;
    bt.tree.ApplyLayoutInto(b, rs, ti.ls.Gap);
    for (const auto& [k, r] : rs) {
      if (auto it = bt.leaves.find(k); it != bt.leaves.end()) out[it->second] = r;
    }
  }
  auto a = ti.arrange(wins, focus);
  for (const auto& [id, r] : a.Rects) out[id] = Rect{r.X, r.Y, r.W, r.H};
  return out;
}

// With fresh set, going to bsp rebuilds the tree from the window list; without it the stored tree
// comes back as it was. Scrolling columns are rebuilt either way.
base::Status engine::setMode(const std::string& mode, bool fresh) {
  if (mode == ti.mode()) return base::Ok();
  Rect b = ti.bounds();
  if (mode == "floating") {
    // Taken before anything is set, while the old mode still holds, so that panes start floating
    // where they were tiled.
    auto cur = rects();
    std::vector<WindowRect> list;
    for (const auto& w : wins) {
      auto it = cur.find(w.ID);
      if (it == cur.end()) continue;
      Rect r = it->second;
      // Only panes that were tiled are pulled into the area; those already floating keep their
      // place. The tiled mode is stored beside the switched-off tiling, so the workspace can
      // return to it.
      if (!w.Floating) r = layout::IntoView(r, b);
      list.push_back(WindowRect{w.ID, r.X, r.Y, r.W, r.H, {}});
    }
    set("tiling", base::json::Value(false));
    set("mode", base::json::Value(ti.tiledMode()));
    set("windows", TRY(base::json::ToValue(list)));
    return flush();
  }
  if (mode == "bsp" && fresh) {
    auto bt = ti.bspTree();
    // Pruning to an empty list discards the old splits, so the windows go in again in window
    // order.
    bt.tree.PruneTo({});
    std::vector<int> ids = tiledNumbers(wins, bt.leaves, bt.nums);
    bt.tree.InsertMissing(ids, b, ti.ls.Gap);
    // The tree is written ahead of the mode, and a failure here returns before the mode changes.
    TRY(writeTree(bt.tree, bt.leaves));
  } else if (mode == "scrolling") {
    // Without stored columns or offset, strip adds the tiled windows afresh and scrolls to the
    // focused one.
    ti.ls.Scroll.Columns.clear();
    ti.ls.Scroll.ViewportX.reset();
    auto s = ti.strip(tiled(wins), focus);
    s.sl.ClampViewport(s.screenWidth);
    set("scroll_columns", TRY(base::json::ToValue(columns(s.sl, s.ids))));
    set("viewport_x", base::json::Value(static_cast<int64_t>(s.sl.ViewportX)));
  }
  set("mode", base::json::Value(mode));
  set("tiling", base::json::Value(true));
  return flush();
}

// The cycle runs from bsp to master-stack to scrolling and back to bsp, counted from the tiled
// mode even in a floating workspace.
base::Status engine::nextMode() {
  std::string tm = ti.tiledMode();
  if (tm == "bsp") {
    if (ti.mode() == "floating") {
      set("mode", base::json::Value("master-stack"));
      return flush();
    }
    return setMode("master-stack", true);
  }
  if (tm == "scrolling") return setMode("bsp", true);
  return setMode("scrolling", true);
}

// Measures the tightest pane against a minimum of 20 by 5; below 1 means some pane is smaller.
// Panes of 30 by 10 and 16 by 20 give 0.8, from the 16 columns. No panes give infinity, which
// passes any test.
double fit(const std::map<int, Rect>& rects) {
  double best = std::numeric_limits<double>::infinity();
  for (const auto& [k, r] : rects) {
    best = std::min({best, static_cast<double>(r.W) / 20, static_cast<double>(r.H) / 5});
  }
  return best;
}

base::Status engine::treeOp(const std::string& op) {
  std::string md = ti.mode();
  if (md == "bsp") {
    Rect b = ti.bounds();
    auto bt = ti.bspTree();
    std::vector<int> ids = tiledNumbers(wins, bt.leaves, bt.nums);
    bt.tree.PruneTo(ids);
    bt.tree.InsertMissing(ids, b, ti.ls.Gap);
    // Measured after closed and new windows are settled, so the comparison shows the effect of the
    // operation alone.
    double before = fit(bt.tree.ApplyLayout(b, ti.ls.Gap));
    if (op == "rotate") {
      auto it = bt.nums.find(focus);
      if (it == bt.nums.end()) return base::Ok();
      bt.tree.RotateSplit(it->second);
    } else {
      bt.tree.EqualizeRatios();
    }
    double after = fit(bt.tree.ApplyLayout(b, ti.ls.Gap));
    // A change is refused only if it leaves a pane too small and makes things worse: 1.2 to 0.8
    // fails, while 0.7 to 0.8 passes, so a crowded layout can still be improved. Nothing has been
    // sent at this point.
    if (after < 1 && after < before) return base::Err(ErrTooSmall());
    return writeTree(bt.tree, bt.leaves);
  }
  if (md == "master-stack" && op == "equalize") {
    int64_t p = loadLayoutConf().set.MasterRatioPercent;
    // Equalizing goes back to the configured ratio, not to one half, unless none is configured;
    // the stack ratio and the splits are cleared with it.
    double r = p == 0 ? 0.5 : static_cast<double>(std::clamp<int64_t>(p, 10, 90)) / 100;
    set("master_ratio", base::json::Value(r));
    set("stack_ratio", base::json::Value(int64_t{0}));
    set("master_splits", TRY(base::json::ToValue(layout::MasterSplits{})));
    return flush();
  }
  return base::Ok();
}

base::Status engine::masterOp(const proto::ArrangeParams& p) {
  if (ti.mode() != "master-stack") return base::Ok();
  layout::MasterParams mp = ti.masterParams();
  std::vector<windowRow> tl = tiled(wins);
  if (p.Op == "master.add" || p.Op == "master.remove") {
    // The count stays within 1 to 9, so adding at 9 or removing at 1 changes nothing and sends
    // nothing. The position is written along with the count, since masterParams ignores a stored
    // count without a position.
    int n = std::clamp(mp.Count + (p.Op == "master.add" ? 1 : -1), 1, 9);
    if (n == mp.Count) return base::Ok();
    set("master_position", base::json::Value(mp.Position));
    set("master_count", base::json::Value(static_cast<int64_t>(n)));
    return flush();
  }
  if (p.Op == "master.swap") {
    auto it = std::find_if(tl.begin(), tl.end(), [&](const windowRow& w) { return w.ID == focus; });
    if (it == tl.end() || tl.size() < 2) return base::Ok();
    // A focused first window trades places with the second, and any other with the first: with a,
    // b, c tiled and c focused, c and a change places.
    return swap(focus, it == tl.begin() ? tl[1].ID : tl[0].ID);
  }
  if (p.Op == "master.ratio") {
    // The negated comparisons also turn away NaN, along with 0, 1 and anything beyond them.
    if (!(p.Ratio > 0) || !(p.Ratio < 1)) return base::Ok();
    set("master_ratio", base::json::Value(layout::clampSplitRatio(p.Ratio)));
    return flush();
  }
  // "master.position"
  std::string next = "left";
  // Steps to the following position and wraps at the end; a position not in the list gives "left".
  // The current count is written too, because storing a position stops the configured one from
  // being used.
  const auto& ps = layout::MasterPositions;
  for (size_t i = 0; i < ps.size(); ++i) {
    if (ps[i] == mp.Position) next = std::string(ps[(i + 1) % ps.size()]);
  }
  set("master_position", base::json::Value(next));
  set("master_count", base::json::Value(static_cast<int64_t>(mp.Count)));
  return flush();
}

// What is exchanged depends on the mode: tree leaves in bsp, places in the columns when scrolling,
// and the window order otherwise.
base::Status engine::swap(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty() || a == b) return base::Ok();
  std::string md = ti.mode();
  if (md == "bsp") {
    auto bt = ti.bspTree();
    auto ia = bt.nums.find(a), ib = bt.nums.find(b);
    if (ia == bt.nums.end() || ib == bt.nums.end()) return base::Ok();
    bt.tree.SwapWindows(ia->second, ib->second);
    return writeTree(bt.tree, bt.leaves);
  }
  if (md == "scrolling") {
    auto s = ti.strip(tiled(wins), focus);
    auto ka = std::find(s.ids.begin(), s.ids.end(), a), kb = std::find(s.ids.begin(), s.ids.end(), b);
    if (ka == s.ids.end() || kb == s.ids.end()) return base::Ok();
    int na = static_cast<int>(ka - s.ids.begin()) + 1, nb = static_cast<int>(kb - s.ids.begin()) + 1;
    if (!s.sl.HasWindow(na) || !s.sl.HasWindow(nb)) return base::Ok();
    for (auto& col : s.sl.Columns) {
      // Both numbers are exchanged in one pass, and the else keeps a number just changed from
      // being changed back. Column widths stay with the columns.
      for (int& k : col.WindowIDs) {
        if (k == na) {
          k = nb;
        } else if (k == nb) {
          k = na;
        }
      }
    }
    set("scroll_columns", TRY(base::json::ToValue(columns(s.sl, s.ids))));
    return flush();
  }
  base::json::Array order;
  // The full window order is sent with the two names exchanged: x, y, z with x and z swapped
  // becomes z, y, x. set sorts the local list the same way, so the tiles flush computes match.
  for (const auto& w : wins) {
    order.emplace_back(w.ID == a ? b : w.ID == b ? a : w.ID);
  }
  set("order", base::json::Value(std::move(order)));
  return flush();
}

base::Status engine::snap(const std::string& zone) {
  auto it = snapNames().find(zone);
  if (it == snapNames().end() || focus.empty() || ti.mode() != "floating") return base::Ok();
  // The zone is worked out from the area as it is now and stored as a plain rectangle, so it does
  // not follow a later change of size.
  Rect r = layout::SnapBounds(ti.bounds(), it->second);
  std::vector<WindowRect> list{WindowRect{focus, r.X, r.Y, std::max(1, r.W), std::max(1, r.H), {}}};
  set("windows", TRY(base::json::ToValue(list)));
  return flush();
}

base::Status engine::setRect(const proto::ArrangeParams& p) {
  if (!p.Rect || p.Pane.empty()) return base::Ok();
  Rect b = ti.bounds();
  // The size is raised to 20 by 5 and then capped by the area, so the area wins: in one 15 columns
  // wide the pane gets 15.
  Rect r{p.Rect->X, p.Rect->Y, std::min(b.W, std::max(20, p.Rect->W)),
         std::min(b.H, std::max(5, p.Rect->H))};
  if (p.At) {
    layout::Snap z = layout::SnapZoneAt(b, p.At->X, p.At->Y);
    // A point within a snap zone replaces the requested rectangle with that zone's; any other
    // point only has the rectangle moved into view. Without a point the position is stored as
    // given.
    r = z != layout::kSnapNone ? layout::SnapBounds(b, z) : layout::IntoView(r, b);
  }
  std::vector<WindowRect> list{WindowRect{p.Pane, r.X, r.Y, r.W, r.H, {}}};
  set("windows", TRY(base::json::ToValue(list)));
  return flush();
}

base::Status engine::scrollOp(const proto::ArrangeParams& p) {
  if (ti.mode() != "scrolling") return base::Ok();
  auto s = ti.strip(tiled(wins), focus);
  auto& sl = s.sl;
  int sw = s.screenWidth;
  // Tells the daemon and the caller when the strip's focus has moved to another window. The
  // daemon's answer is ignored, so a failed focus change does not stop the layout change.
  auto refocus = [&] {
    int k = sl.GetFocusedWindowID();
    if (k < 1 || static_cast<size_t>(k) > s.ids.size()) return;
    const std::string& id = s.ids[static_cast<size_t>(k - 1)];
    if (id == focus) return;
    result.Focus = id;
    (void)c->verb("focus-window", base::json::Object{{"session", base::json::Value(name)},
                                                     {"window", base::json::Value(id)}});
  };
  const std::string& o = p.Op;
  // These four can leave another window focused, so the focus is passed on before scrolling to it.
  // The next group moves or resizes the focused column and needs only the scroll.
  if (o == "scroll.left" || o == "scroll.right" || o == "scroll.consume" || o == "scroll.expel") {
    if (o == "scroll.left") sl.FocusLeft();
    if (o == "scroll.right") sl.FocusRight();
    if (o == "scroll.consume") sl.ConsumeWindow();
    if (o == "scroll.expel") sl.ExpelWindow();
    refocus();
    sl.ScrollToFocusedColumn(sw);
  } else if (o == "scroll.moveLeft" || o == "scroll.moveRight" || o == "scroll.width" ||
             o == "scroll.max") {
    if (o == "scroll.moveLeft") sl.MoveColumnLeft();
    if (o == "scroll.moveRight") sl.MoveColumnRight();
    if (o == "scroll.width") sl.CycleWidth();
    if (o == "scroll.max") sl.MaximizeColumn();
    sl.ScrollToFocusedColumn(sw);
  } else if (o == "scroll.view") {
    // Added in 64 bits and cut to the int range, so a huge step cannot wrap around; the clamp
    // below then brings it within the strip.
    sl.ViewportX = layout::clampToInt(int64_t{sl.ViewportX} + p.Delta);
  } else if (o == "scroll.reveal") {
    sl.EnsureFocusedVisible(sw);
  }
  // Runs after each operation, since moves and width changes can alter how far the strip may
  // scroll.
  sl.ClampViewport(sw);
  set("scroll_columns", TRY(base::json::ToValue(columns(sl, s.ids))));
  set("viewport_x", base::json::Value(static_cast<int64_t>(sl.ViewportX)));
  return flush();
}

namespace {

// The part of the "list-windows" answer that minimize reads.
struct windowList {
  std::vector<windowRow> Windows;
};
BASE_JSON_FIELDS(windowList, (Windows, "windows"))

}  // namespace

// Minimizes the focused window, or restores either all minimized windows of this workspace or a
// single one chosen by number.
base::Status engine::minimize(const proto::ArrangeParams& p) {
  auto setMin = [&](const std::string& id, bool on) -> base::Status {
    TRY(c->verb("set-window", base::json::Object{{"session", base::json::Value(name)},
                                                 {"window", base::json::Value(id)},
                                                 {"minimized", base::json::Value(on)}}));
    return base::Ok();
  };
  if (p.Op == "minimize") {
    if (focus.empty()) return base::Ok();
    return setMin(focus, true);
  }
  std::vector<std::string> ids;
  auto raw = c->verb("list-windows", base::json::Object{{"session", base::json::Value(name)}});
  windowList list;
  // A failed call or an unreadable answer leaves the list empty, so a restore then does nothing
  // and still succeeds.
  if (raw && base::json::Unmarshal(raw->text, list).has_value()) {
    for (const auto& w : list.Windows) {
      if (w.Minimized && w.Workspace == ti.ws) ids.push_back(w.ID);
    }
  }
  if (p.Delta <= 0) {
    // Stops at the first failure; windows restored before it stay restored.
    for (const auto& id : ids) TRY(setMin(id, false));
    return base::Ok();
  }
  // The number counts from 1 in the daemon's order: with three minimized windows, 2 picks ids[1]
  // and 4 does nothing.
  if (static_cast<size_t>(p.Delta) > ids.size()) return base::Ok();
  const std::string& id = ids[static_cast<size_t>(p.Delta - 1)];
  result.Focus = id;
  return setMin(id, false);
}

base::Status engine::toggleFloat() {
  if (ti.mode() == "floating" || focus.empty()) return base::Ok();
  auto it = std::find_if(wins.begin(), wins.end(), [&](const windowRow& w) { return w.ID == focus; });
  if (it == wins.end()) return base::Ok();
  bool on = !it->Floating;
  // The stored geometry is the starting point and stays in use when the pane goes back to being
  // tiled.
  WindowRect r{focus, it->X, it->Y, std::max(1, it->Width), std::max(1, it->Height), on};
  // Has to come before the flag changes: once the window floats, the layout no longer gives it a
  // tile.
  auto cur = rects();
  if (auto t = cur.find(focus); on && t != cur.end()) {
    // The pane floats where it was tiled.
    r.X = t->second.X;
    r.Y = t->second.Y;
    r.Width = std::max(1, t->second.W);
    r.Height = std::max(1, t->second.H);
  }
  it->Floating = on;
  if (on && ti.useTree && ti.tree && ti.tree->Root) {
    if (auto slot = slotOf(&*ti.tree->Root, ti.leaves, focus)) {
      // Docking it again puts it back in this place.
      std::lock_guard lock(c->state().mu);
      // The keeper outlives this engine, so the place is there for a later operation; floating the
      // same window again replaces it.
      c->state().floated[focus] = *slot;
    }
  }
  set("windows", TRY(base::json::ToValue(std::vector<WindowRect>{r})));
  // The columns are rebuilt after the flag has changed, so a floating pane leaves its column and a
  // docked one that no column holds is added again.
  if (ti.mode() == "scrolling") {
    auto s = ti.strip(tiled(wins), focus);
    set("scroll_columns", TRY(base::json::ToValue(columns(s.sl, s.ids))));
  }
  return flush();
}

base::Status engine::run(const proto::ArrangeParams& p) {
  const std::string& o = p.Op;
  if (o == "mode") return setMode(p.Mode, true);
  if (o == "next") return nextMode();
  if (o == "tiling") {
    // Passes false for a fresh tree, so turning tiling off and on brings back the same splits.
    return setMode(ti.mode() == "floating" ? ti.tiledMode() : "floating", false);
  }
  if (o == "float") return toggleFloat();
  if (o == "snap") return snap(p.Mode);
  if (o == "rect") return setRect(p);
  if (o == "swap") return swap(p.Pane, p.Target);
  if (o == "rotate" || o == "equalize") return treeOp(o);
  if (o == "minimize" || o == "restore") return minimize(p);
  if (o == "master.add" || o == "master.remove" || o == "master.swap" || o == "master.ratio" ||
      o == "master.position") {
    return masterOp(p);
  }
  if (o == "scroll.left" || o == "scroll.right" || o == "scroll.moveLeft" ||
      o == "scroll.moveRight" || o == "scroll.consume" || o == "scroll.expel" ||
      o == "scroll.width" || o == "scroll.max" || o == "scroll.view" || o == "scroll.reveal") {
    return scrollOp(p);
  }
  // An unknown name is an error, unlike a known operation that has nothing to do in the current
  // mode.
  return base::Err("no such layout change: " + o);
}

base::Result<proto::ArrangeResult> Client::arrangeOp(const proto::ArrangeParams& p) {
  // Arrange operations of every client run one at a time.
  static std::mutex arrangeMu;
  // Held until the function returns, so the reading, computing and sending of two operations
  // cannot interleave.
  std::lock_guard hold(arrangeMu);
  treeInfo ti;
  bool known = false;
  std::string name;
  std::vector<windowRow> wins;
  {
    stateKeeper& k = state();
    // Covers only the copying. It must be released before the operation runs, because toggleFloat
    // locks the same mutex.
    std::lock_guard lock(k.mu);
    if (auto it = k.trees.find(p.Session); it != k.trees.end()) {
      ti = it->second;
      known = true;
    }
    if (auto it = k.sessionName.find(p.Session); it != k.sessionName.end()) name = it->second;
    if (auto it = k.shown.find(p.Session); it != k.shown.end()) wins = it->second;
  }
  if (!known || name.empty()) return base::Err("no such session");
  engine e;
  e.c = this;
  e.name = name;
  // Only the workspace number comes from the copy made above; the layout itself is read anew, so
  // the change builds on that reading.
  e.ti = state().readTree(name, ti.ws);
  e.wins = std::move(wins);
  e.focus = p.Pane;
  // A pane named in the request wins over the focused window. If neither exists the focus stays
  // empty, and operations that need one do nothing.
  if (e.focus.empty()) {
    for (const windowRow& w : e.wins) {
      if (w.Focused) e.focus = w.ID;
    }
  }
  base::Status st = e.run(p);
  // Comes before the error check because a failed operation may already have changed something,
  // such as the first few windows of a restore.
  kickState();
  if (!st) return base::Err(st.error());
  return e.result;
}

}  // namespace dravo::client
