/*
 * Turns a workspace's stored layout state, its window list and the configuration's defaults into
 * pane rectangles. The stored state and the defaults together decide the mode and the area;
 * arrange then lays out scrolling columns through strip or master-stack tiles through
 * masterParams, and places floating panes last. In bsp mode it gives rectangles to floating panes
 * only, and the split tree comes from bspTree. The cached configuration and the work-area grid are
 * shared by the whole process, each under its own mutex. After an arrangement, settleParams works
 * out what the daemon's state lacks and settle sends it from a separate thread.
 */
#include "internal/dravo/client/arrange.h"

#include <algorithm>
#include <limits>
#include <set>
#include <thread>

#include "base/file.h"
#include "internal/config/defaults.h"
#include "internal/config/loader.h"
#include "internal/config/resolve.h"

namespace dravo::client {

bool validMode(std::string_view m) { return m == "master-stack" || m == "scrolling"; }

namespace {

std::mutex confMu;
// Empty until the first load, then the last settings together with the path and time they were
// read under.
std::optional<layoutConf> conf;  // under confMu

std::mutex gridMu;
Rect grid;  // under gridMu

// The layout fields of the configuration's resolved appearance settings.
Settings settingsFrom(kelvo::config::UserConfig& cfg) {
  const kelvo::config::Settings r = kelvo::config::AppearanceFrom(&cfg, {});
  Settings s;
  s.TilingScheme = r.TilingScheme;
  s.MasterRatioPercent = r.MasterRatioPercent;
  s.MasterPosition = r.MasterPosition;
  s.MasterCount = r.MasterCount;
  s.MasterNoGrid = r.MasterNoGrid;
  s.ScrollColumnWidth = r.ScrollColumnWidth;
  s.ScrollColumnMax = r.ScrollColumnMax;
  // Absent presets become an empty list, on which strip leaves the scrolling layout's own presets
  // in place.
  s.ScrollColumnPresets = r.ScrollColumnPresets.value_or(std::vector<double>{});
  return s;
}

// The configuration file the loader reads, with its time.
std::pair<std::string, std::chrono::system_clock::time_point> findConfigFile() {
  // With no file, or one that cannot be examined, the result is an empty path and a zero time.
  // That pair works as a cache key too, so the defaults stay cached until a file appears.
  if (auto p = kelvo::config::existingConfig()) {
    if (auto st = base::Stat(*p)) return {*p, st->mtime};
  }
  return {"", {}};
}

// Zero counts as unset and gives one half; other values are held to 10 to 90 first, so 65 gives
// 0.65 and 5 gives 0.1.
double ratioOfPercent(int64_t p) {
  if (p == 0) return 0.5;
  return static_cast<double>(std::clamp<int64_t>(p, 10, 90)) / 100;
}

Rect toRect(const layout::TileLayout& t) { return Rect{t.X, t.Y, t.Width, t.Height}; }

// An empty first rectangle yields the second, so a union can be built up from a default Rect. Far
// edges are added in 64 bits to avoid overflow: {0,0,80,20} with {0,20,80,25} gives {0,0,80,45}.
Rect unionRect(Rect a, Rect b) {
  if (a.W <= 0 || a.H <= 0) return b;
  int x0 = std::min(a.X, b.X), y0 = std::min(a.Y, b.Y);
  int64_t x1 = std::max<int64_t>(int64_t{a.X} + a.W, int64_t{b.X} + b.W);
  int64_t y1 = std::max<int64_t>(int64_t{a.Y} + a.H, int64_t{b.Y} + b.H);
  return Rect{x0, y0, layout::clampToInt(x1 - x0), layout::clampToInt(y1 - y0)};
}

proto::Rect toProto(Rect r) { return proto::Rect{r.X, r.Y, r.W, r.H}; }

}  // namespace

layoutConf loadLayoutConf() {
  std::lock_guard lock(confMu);
  // The time is taken before the file is read, so a write that lands during the load leaves an
  // older time in the cache and the next call reloads.
  auto [path, mtime] = findConfigFile();
  if (conf && conf->path == path && conf->modTime == mtime) return *conf;
  kelvo::config::UserConfig cfg;
  auto loaded = kelvo::config::LoadUserConfig();
  if (loaded) {
    cfg = std::move(*loaded);
  } else {
    // A failed load is cached under the file's time like a good one, so the file is not read again
    // until it changes.
    cfg = kelvo::config::DefaultConfig();
  }
  layoutConf c;
  c.set = settingsFrom(cfg);
  c.tiled = cfg.Startup.Tiled;
  c.layout = cfg.Startup.Layout;
  c.path = path;
  c.modTime = mtime;
  conf = c;
  return c;
}

void setLayoutConfForTest(const layoutConf& c) {
  std::lock_guard lock(confMu);
  auto [path, mtime] = findConfigFile();
  conf = c;
  // The path and time in the argument are replaced by the present file's; otherwise the next load
  // would see a mismatch and discard the given settings.
  conf->path = path;
  conf->modTime = mtime;
}

// A stored mode counts only while tiling is on: "scrolling" with tiling off is "floating", though
// tiledMode still answers "scrolling". With no stored mode, tiling alone means "bsp", and with
// neither the configuration's startup settings decide.
std::string treeInfo::mode() const {
  if (!ls.Mode.empty()) {
    if (!ls.Tiling) return "floating";
    return validMode(ls.Mode) ? ls.Mode : "bsp";
  }
  if (ls.Tiling) return "bsp";
  layoutConf c = loadLayoutConf();
  if (!c.tiled) return "floating";
  return validMode(c.layout) ? c.layout : "bsp";
}

// Ignores whether tiling is on, so it tells which mode a floating workspace goes back to.
std::string treeInfo::tiledMode() const {
  std::string m = ls.Mode.empty() ? loadLayoutConf().layout : ls.Mode;
  return validMode(m) ? m : "bsp";
}

// The result tells whether the size changed. Sizes are stored unchecked; bounds passes over a grid
// smaller than 4 by 2.
bool setGrid(int cols, int rows) {
  std::lock_guard lock(gridMu);
  Rect r{0, 0, cols, rows};
  if (grid == r) return false;
  grid = r;
  return true;
}

Rect currentGrid() {
  std::lock_guard lock(gridMu);
  return grid;
}

// The text client uses the box stored with the workspace, whose origin may differ from zero; other
// clients use the shared grid at the origin. Either must be at least 4 by 2, or 160 by 45 stands
// in.
Rect treeInfo::bounds() const {
  if (!tui && grid.W >= 4 && grid.H >= 2) return grid;
  if (tui && ls.Box.W > 3 && ls.Box.H > 1) return Rect{ls.Box.X, ls.Box.Y, ls.Box.W, ls.Box.H};
  return Rect{0, 0, 160, 45};
}

// Order is kept, and callers rely on it: position decides the master slots, the scroll numbers and
// the order in which tree leaves are numbered.
std::vector<windowRow> tiled(const std::vector<windowRow>& wins) {
  std::vector<windowRow> out;
  for (const auto& w : wins) {
    if (!w.Floating) out.push_back(w);
  }
  return out;
}

sessionNode toLayoutNode(const sessionNode& n) { return n; }
sessionNode toSessionNode(const sessionNode& n) { return n; }

// The tree may still hold closed windows or lack new ones; callers that need it current follow
// with PruneTo and InsertMissing.
treeInfo::bspResult treeInfo::bspTree() const {
  bspResult r;
  if (tree && tree->Root) {
    sessionTreeRecord s;
    s.Root = toLayoutNode(*tree->Root);
    s.AutoScheme = tree->AutoScheme;
    s.DefaultRatio = tree->DefaultRatio;
    r.tree = layout::Deserialize(s);
  } else {
    r.tree = layout::NewBSPTree();
    std::string scheme = loadLayoutConf().set.TilingScheme;
    r.tree.AutoScheme = layout::ParseAutoScheme(scheme.empty() ? "spiral" : scheme);
  }
  // Known leaf numbers are carried over even into a new tree, so a window keeps its number.
  for (const auto& [k, id] : leaves) {
    r.leaves[k] = id;
    r.nums[id] = k;
  }
  return r;
}

int number(std::map<int, std::string>& leaves, std::map<std::string, int>& nums,
           const std::string& id) {
  if (auto it = nums.find(id); it != nums.end()) return it->second;
  // Leaf numbers come from the daemon; one at the top of the range cannot be followed, so the
  // lowest free number is taken.
  int n = 1;
  // Gaps are not filled while there is room above: keys 1, 2 and 5 give 6. If the highest key is
  // the largest int, the search starts at 1, so 1, 2 and that key give 3. An empty map gives 1.
  if (!leaves.empty() && leaves.rbegin()->first < std::numeric_limits<int>::max()) {
    n = leaves.rbegin()->first + 1;
  } else {
    while (leaves.contains(n)) ++n;
  }
  leaves[n] = id;
  nums[id] = n;
  return n;
}

std::optional<sessionTreeRecord> sessionTree(const layout::BSPTree* t) {
  if (t == nullptr || t->IsEmpty()) return std::nullopt;
  layout::SerializedBSPTree s = t->Serialize();
  sessionTreeRecord out;
  if (s.Root) out.Root = toSessionNode(*s.Root);
  out.AutoScheme = s.AutoScheme;
  out.DefaultRatio = s.DefaultRatio;
  return out;
}

layout::MasterParams treeInfo::masterParams() const {
  layoutConf c = loadLayoutConf();
  std::string pos = ls.Master.Position;
  int64_t count = ls.Master.Count;
  bool noGrid = ls.Master.NoGrid;
  // Position marks whether the workspace has master settings of its own. Without one, count and
  // grid choice come from the configuration as well, so a stored count takes effect only beside a
  // stored position.
  if (pos.empty()) {
    pos = c.set.MasterPosition;
    count = c.set.MasterCount;
    noGrid = c.set.MasterNoGrid;
  }
  double ratio = ls.Master.Ratio;
  // Written as a negation so that NaN falls back to the configured ratio too.
  if (!(ratio > 0)) ratio = ratioOfPercent(c.set.MasterRatioPercent);
  layout::MasterParams mp;
  mp.Position = layout::ValidMasterPosition(pos);
  mp.Count = count <= 0 ? 1 : static_cast<int>(std::min<int64_t>(count, 9));
  mp.Ratio = ratio;
  mp.StackRatio = ls.Master.StackRatio;
  mp.Grid = !noGrid;
  mp.Gap = ls.Gap;
  mp.Splits = ls.Master.Splits;
  return mp;
}

// Windows are numbered from 1 by their place in the list, and number k is ids[k - 1] in the
// result. Numbers hold only for this list, so columns must be given the ids returned here.
treeInfo::stripResult treeInfo::strip(const std::vector<windowRow>& wins,
                                      std::string_view focus) const {
  stripResult r;
  std::map<std::string, int, std::less<>> num;
  for (const auto& w : wins) {
    if (num.contains(w.ID)) continue;
    r.ids.push_back(w.ID);
    num[w.ID] = static_cast<int>(r.ids.size());
  }
  layoutConf c = loadLayoutConf();
  auto& sl = r.sl;
  sl = layout::NewScrollingLayout();
  sl.Gap = ls.Gap;
  int64_t w = ls.Scroll.ColumnWidth != 0 ? ls.Scroll.ColumnWidth : c.set.ScrollColumnWidth;
  // A maximum outside 20 to 100 is replaced by 90. The width is then raised to 20 at least and
  // capped by the maximum, so 10 gives 0.2, and 95 under a maximum of 90 gives 0.9.
  int64_t m = (c.set.ScrollColumnMax >= 20 && c.set.ScrollColumnMax <= 100) ? c.set.ScrollColumnMax
                                                                             : 90;
  sl.DefaultWidth = static_cast<double>(std::min(m, std::max<int64_t>(w, 20))) / 100;
  sl.MaxProportion = static_cast<double>(m) / 100;
  if (!c.set.ScrollColumnPresets.empty()) sl.PresetWidths = c.set.ScrollColumnPresets;

  std::set<int> placed;
  for (const auto& col : ls.Scroll.Columns) {
    layout::ScrollColumn sc;
    for (const auto& id : col.Windows) {
      auto it = num.find(id);
      // Windows that have closed or already sit in an earlier column are dropped, and a column
      // left empty disappears.
      if (it == num.end() || placed.contains(it->second)) continue;
      placed.insert(it->second);
      sc.WindowIDs.push_back(it->second);
    }
    if (sc.WindowIDs.empty()) continue;
    sc.Proportion = col.Proportion;
    sc.FixedWidth = col.FixedWidth;
    // The upper bound shrinks with the column: index 2 becomes 1 when one of three windows is
    // gone. The size is at least 1 here, as clamp needs.
    sc.Active = std::clamp(col.Active, 0, static_cast<int>(sc.WindowIDs.size()) - 1);
    sl.Columns.push_back(std::move(sc));
  }
  int fnum = 0;
  if (auto it = num.find(focus); it != num.end()) fnum = it->second;
  // Focus is set before the remaining windows are added, so that AddColumn works from it, and
  // again afterwards, so that the strip ends on the focused pane.
  if (fnum != 0) sl.FocusColumnContaining(fnum);
  for (int i = 1; i <= static_cast<int>(r.ids.size()); ++i) {
    if (!placed.contains(i)) sl.AddColumn(i);
  }
  if (fnum != 0) sl.FocusColumnContaining(fnum);

  // Makes the same choice as bounds, so the view is fitted to the width that arrange uses.
  if (!tui && grid.W >= 4 && grid.H >= 2) {
    r.screenWidth = grid.W;
  } else if (tui && ls.Box.W >= 4 && ls.Box.H >= 2) {
    r.screenWidth = ls.Box.W;
  } else {
    r.screenWidth = 160;
  }
  if (ls.Scroll.ViewportX) {
    // A stored offset is taken as it is; callers clamp it once the width is settled.
    sl.ViewportX = *ls.Scroll.ViewportX;
  } else {
    sl.EnsureFocusedVisible(r.screenWidth);
  }
  return r;
}

std::vector<SerializedScrollColumn> columns(const layout::ScrollingLayout& sl,
                                            const std::vector<std::string>& ids) {
  std::vector<SerializedScrollColumn> out;
  for (const auto& col : sl.Columns) {
    SerializedScrollColumn sc;
    for (int k : col.WindowIDs) {
      if (k >= 1 && static_cast<size_t>(k) <= ids.size()) sc.Windows.push_back(ids[k - 1]);
    }
    sc.Proportion = col.Proportion;
    sc.FixedWidth = col.FixedWidth;
    sc.Active = col.Active;
    out.push_back(std::move(sc));
  }
  return out;
}

// Finds the border between masters and stack, as long as the masters span the box one way and
// touch one of its sides. In a box of 160 by 45, a master of {0,0,80,45} gives a vertical line at
// 80 with the master before it; {80,0,80,45} gives the same line with the master after it. A
// master touching neither side, as in the middle, gives none.
std::optional<proto::MasterLine> masterLine(Rect m, Rect b, bool stack) {
  if (!stack || m.W <= 0) return std::nullopt;
  int64_t mr = int64_t{m.X} + m.W, mb = int64_t{m.Y} + m.H;
  int64_t br = int64_t{b.X} + b.W, bb = int64_t{b.Y} + b.H;
  bool fullH = m.Y <= b.Y && mb >= bb;
  bool fullW = m.X <= b.X && mr >= br;
  if (fullH && m.X <= b.X) return proto::MasterLine{true, layout::clampToInt(mr), true};
  if (fullH && mr >= br) return proto::MasterLine{true, m.X, false};
  if (fullW && m.Y <= b.Y) return proto::MasterLine{false, layout::clampToInt(mb), true};
  if (fullW && mb >= bb) return proto::MasterLine{false, m.Y, false};
  return std::nullopt;
}

proto::Arrange treeInfo::arrange(const std::vector<windowRow>& wins,
                                 std::string_view focus) const {
  proto::Arrange a;
  Rect box = bounds();
  a.Box = toProto(box);
  std::string md = mode();
  std::vector<const windowRow*> floats;
  for (const auto& w : wins) {
    // In floating mode each window is placed as floating, whatever its own flag says.
    if (md == "floating" || w.Floating) floats.push_back(&w);
  }
  std::vector<windowRow> tl = tiled(wins);
  // The layout calls take the box's top but not its left edge, so the left edge is added here.
  auto shift = [&](Rect r) {
    r.X = layout::clampToInt(int64_t{r.X} + box.X);
    return r;
  };
  if (md == "scrolling") {
    auto s = strip(tl, focus);
    s.sl.ClampViewport(box.W);
    auto pos = s.sl.ComputePositions(box.W, box.H, box.Y);
    for (const auto& [k, r] : pos) {
      if (k >= 1 && static_cast<size_t>(k) <= s.ids.size()) a.Rects[s.ids[k - 1]] = toProto(shift(r));
    }
  } else if (md == "master-stack") {
    layout::MasterParams mp = masterParams();
    auto tiles = layout::CalculateMasterLayout(static_cast<int>(tl.size()), box.W, box.H, box.Y, mp);
    Rect master;
    for (size_t i = 0; i < tiles.size() && i < tl.size(); ++i) {
      Rect r = shift(toRect(tiles[i]));
      a.Rects[tl[i].ID] = toProto(r);
      if (static_cast<int>(i) < mp.Count) master = unionRect(master, r);
    }
    a.Master = masterLine(master, box, mp.Count < static_cast<int>(tl.size()));
  }
  // Lowest first; a window without a stored height counts as 0, and equal heights keep the window
  // order.
  std::stable_sort(floats.begin(), floats.end(), [&](const windowRow* x, const windowRow* y) {
    auto zx = ls.Z.find(x->ID), zy = ls.Z.find(y->ID);
    return (zx == ls.Z.end() ? 0 : zx->second) < (zy == ls.Z.end() ? 0 : zy->second);
  });
  int k = 0;
  Rect centred = layout::SnapBounds(box, layout::kSnapCentered);
  for (const windowRow* w : floats) {
    bool unplaced = std::find(ls.Unplaced.begin(), ls.Unplaced.end(), w->ID) != ls.Unplaced.end();
    Rect r;
    // Windows without a usable place are cascaded from the centre, two columns and one row apart:
    // the third one lands 4 right and 2 down.
    if (unplaced || w->Width < 2 || w->Height < 2) {
      r = centred;
      r.X = layout::clampToInt(int64_t{r.X} + 2LL * k);
      r.Y = layout::clampToInt(int64_t{r.Y} + k);
      ++k;
    } else {
      r = Rect{w->X, w->Y, w->Width, w->Height};
    }
    a.Rects[w->ID] = toProto(r);
    a.Float.push_back(w->ID);
  }
  return a;
}

const std::map<std::string, layout::Snap, std::less<>>& snapNames() {
  static const std::map<std::string, layout::Snap, std::less<>> names = {
      {"left", layout::kSnapLeft},           {"right", layout::kSnapRight},
      {"top-left", layout::kSnapTopLeft},    {"top-right", layout::kSnapTopRight},
      {"bottom-left", layout::kSnapBottomLeft}, {"bottom-right", layout::kSnapBottomRight},
      {"full", layout::kSnapFull},           {"unsnap", layout::kSnapCentered},
  };
  return names;
}

std::optional<base::json::Object> settleParams(const std::string& name, const treeInfo& ti,
                                               const std::vector<windowRow>& wins,
                                               std::string_view focus, const proto::Arrange& a) {
  if (ti.tui) return std::nullopt;
  base::json::Object out;
  std::string md = ti.mode();
  if (md == "floating") {
    std::vector<WindowRect> rects;
    for (const auto& w : wins) {
      auto it = a.Rects.find(w.ID);
      if (it == a.Rects.end()) continue;
      // Only windows the daemon lists as unplaced are reported, so rectangles it already has are
      // not overwritten.
      if (std::find(ti.ls.Unplaced.begin(), ti.ls.Unplaced.end(), w.ID) == ti.ls.Unplaced.end())
        continue;
      rects.push_back(WindowRect{w.ID, it->second.X, it->second.Y, it->second.W, it->second.H, {}});
    }
    if (!rects.empty()) {
      auto v = base::json::ToValue(rects);
      if (v) out["windows"] = std::move(*v);
    }
  } else if (md == "scrolling") {
    auto s = ti.strip(tiled(wins), focus);
    auto cols = columns(s.sl, s.ids);
    // Only the windows and their order are compared; a difference in width or active index alone
    // sends nothing.
    bool same = cols.size() == ti.ls.Scroll.Columns.size();
    for (size_t i = 0; same && i < cols.size(); ++i) {
      same = cols[i].Windows == ti.ls.Scroll.Columns[i].Windows;
    }
    if (!same) {
      auto v = base::json::ToValue(cols);
      if (v) out["scroll_columns"] = std::move(*v);
    }
  }
  if (out.empty()) return std::nullopt;
  out["session"] = base::json::Value(name);
  out["workspace"] = base::json::Value(static_cast<int64_t>(ti.ws));
  return out;
}

void settle(Client& c, const std::string& name, const treeInfo& ti,
            const std::vector<windowRow>& wins, std::string_view focus, const proto::Arrange& a) {
  auto params = settleParams(name, ti, wins, focus, a);
  if (!params) return;
  // The thread holds only a weak reference, so waiting to run does not keep the client alive; once
  // locked, the client lives until the call ends.
  std::weak_ptr<Client> weak = c.weak_from_this();
  std::thread([weak, p = std::move(*params)]() mutable {
    if (auto cl = weak.lock()) (void)cl->verb("set-layout-state", std::move(p));
  }).detach();
}

}  // namespace dravo::client
