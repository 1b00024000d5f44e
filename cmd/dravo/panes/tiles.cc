// Tiled placement of a session's panes and their motion.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <tuple>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/look/design.h"
#include "internal/layout/rect.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

// Space between tiles: the box counts as this much larger and each tile gives it up at its
// right and bottom.
constexpr double gap = 8;
// A card's own chrome, subtracted before counting its terminal's columns and rows.
constexpr double chromeW = 8 + 20, chromeH = 8 + 44 + 12;
// Room kept for the strip of hidden panes.
constexpr double hiddenRoom = 36;
constexpr double settle = 0.5;
constexpr base::Duration backdate = 8ms;
constexpr base::Duration landingLife = 300ms;
// The edge test of fractions that went through sums.
constexpr double edgeEps = 0.000001;

const frac whole{0, 0, 1, 1};

bool waiting(const proto::Session& s, const std::string& id) {
  const proto::Pane* p = s.PaneByID(id);
  return p != nullptr && p->Status == "waiting";
}

// The least columns and rows of a usable tile; a margin against flicker while the last
// frame already gave way.
std::pair<double, double> least(bool margin) { return margin ? std::pair{14.0, 4.0} : std::pair{12.0, 3.0}; }

// Whether a tile f, in a box counted width × eh, is short of cols × rows cells.
bool shortOfRoom(const frac& f, double width, double eh, const cellSize& cell, std::pair<double, double> min) {
  return (f.w * width - chromeW) / cell.w < min.first || (f.h * eh - chromeH) / cell.h < min.second;
}

}  // namespace

namespace {

// layoutFracs over one key buffer: each level appends its side and takes it off again, so
// that only the splits keep a copy.
void fracsInto(const proto::LayoutPtr& l, const frac& r, std::string& key,
               const std::function<bool(const std::string&)>& fresh, std::map<std::string, frac>& out,
               std::map<std::string, frac>& from, std::vector<fracSplit>& splits) {
  if (!l->A && !l->B) {
    out[l->Pane] = r;
    return;
  }
  const double ratio = kelvo::layout::ValidRatio(l->Ratio) ? l->Ratio : 0.5;
  frac a, b, slivA, slivB;
  double at = 0;
  if (l->Row) {
    a = {r.x, r.y, r.w * ratio, r.h};
    b = {r.x + r.w * ratio, r.y, r.w - r.w * ratio, r.h};
    at = r.x + r.w * ratio;
    slivA = {r.x, r.y, 0, r.h};
    slivB = {r.x + r.w, r.y, 0, r.h};
  } else {
    a = {r.x, r.y, r.w, r.h * ratio};
    b = {r.x, r.y + r.h * ratio, r.w, r.h - r.h * ratio};
    at = r.y + r.h * ratio;
    slivA = {r.x, r.y, r.w, 0};
    slivB = {r.x, r.y + r.h, r.w, 0};
  }
  splits.push_back({key, l, r, at});
  // A new pane slides in from the outer edge on its side, unless its sibling is new too.
  const bool freshA = proto::Leaf(l->A) && fresh && fresh(l->A->Pane);
  const bool freshB = proto::Leaf(l->B) && fresh && fresh(l->B->Pane);
  if (freshA && !freshB) from[l->A->Pane] = slivA;
  if (freshB && !freshA) from[l->B->Pane] = slivB;
  key.push_back('a');
  fracsInto(l->A, a, key, fresh, out, from, splits);
  key.back() = 'b';
  fracsInto(l->B, b, key, fresh, out, from, splits);
  key.pop_back();
}

// The tree's panes in proto::Panes' order, as the tree's own ids.
void leavesInto(const proto::LayoutPtr& t, std::vector<const std::string*>& out) {
  if (!t) return;
  if (proto::Leaf(t)) {
    out.push_back(&t->Pane);
    return;
  }
  leavesInto(t->A, out);
  leavesInto(t->B, out);
}

}  // namespace

void layoutFracs(const proto::LayoutPtr& l, const frac& r, const std::string& key,
                 const std::function<bool(const std::string&)>& fresh, std::map<std::string, frac>& out,
                 std::map<std::string, frac>& from, std::vector<fracSplit>& splits) {
  std::string k = key;
  fracsInto(l, r, k, fresh, out, from, splits);
}

ui::Rect tilePixels(const frac& f, double ew, double eh) {
  const double x = std::round(f.x * ew), y = std::round(f.y * eh);
  const double w = std::max(0.0, std::round((f.x + f.w) * ew - gap) - x);
  const double h = std::max(0.0, std::round((f.y + f.h) * eh - gap) - y);
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
}

double tileAnim::step(base::MonoTime now, bool instant, double ew, double eh) {
  if (cur == to) return 0;
  const motion& m = motionLayout();
  const double k = std::chrono::duration<double>(now - start) / std::chrono::duration<double>(m.d);
  if (instant || (k >= 1 && !spring)) {
    cur = to;
    return 0;
  }
  double e = 0;
  if (spring) {
    const double t = std::max(0.0, std::chrono::duration<double>(now - start).count());
    const double b = landOmega * t;
    e = 1 - std::exp(-b) * (1 + b);
  } else {
    e = m.ease(static_cast<float>(std::max(k, 0.0)));
  }
  cur.x = from.x + (to.x - from.x) * e;
  cur.y = from.y + (to.y - from.y) * e;
  cur.w = from.w + (to.w - from.w) * e;
  cur.h = from.h + (to.h - from.h) * e;
  const double left = std::max({std::abs(to.x - cur.x) * ew, std::abs(to.y - cur.y) * eh, std::abs(to.w - cur.w) * ew,
                                std::abs(to.h - cur.h) * eh});
  if (left < settle) {
    cur = to;
    return 0;
  }
  return left;
}

double tileAnim::progress() const {
  if (cur == to) return 1;
  const double total = std::abs(to.x - from.x) + std::abs(to.y - from.y) + std::abs(to.w - from.w) + std::abs(to.h - from.h);
  if (total == 0) return 1;
  const double left = std::abs(to.x - cur.x) + std::abs(to.y - cur.y) + std::abs(to.w - cur.w) + std::abs(to.h - cur.h);
  return static_cast<float>(1 - left / total);
}

void App::guessSplit(const proto::Session& s, const client::CreateParams& p) {
  if (!s.Zoomed.empty() && s.PaneByID(s.Zoomed) != nullptr) return;
  if (s.PaneByID(p.Split) == nullptr) return;
  if (s.Arrange && (s.Arrange->Rects.contains(p.Split) || !s.Arrange->Float.empty())) return;
  proto::LayoutPtr base;
  if (s.Panes.size() >= 2) {
    const auto in = proto::Panes(s.Layout);
    if (std::find(in.begin(), in.end(), p.Split) == in.end()) return;
    base = s.Layout;
  }
  splitGuess g;
  g.id = "guess-" + s.ID;
  g.layout = proto::Split(base, p.Split, g.id, p.Direction, 0.5);
  g.panes = static_cast<int>(s.Panes.size());
  guesses[s.ID] = std::move(g);
  holdLeases(motionLayout().d + 40ms);
}

void App::tiled(ui::Context& c, const palette& pal, ui::TitleBar bar, float shown, const proto::Session& s,
                bool right) {
  // 1. The area, from the box's last bounds, following a live window resize at once.
  const std::string boxKey = "tiles-" + s.ID;
  ui::Handle& boxRef = ref(boxKey);
  const ui::Rect last = boxRef.Bounds(c);
  double W = last.W, H = last.H;
  if (W > 0) {
    W = std::max(1.0, W + winGrew.first);
    H = std::max(1.0, H + winGrew.second);
  }
  const double ew = W + gap, eh = H + gap;
  const bool known = W > 0 && H > 0;

  // 2. The guess of a split on its way.
  std::optional<splitGuess> guess;
  if (auto it = guesses.find(s.ID); it != guesses.end()) {
    if (it->second.panes < static_cast<int>(s.Panes.size())) {
      guesses.erase(it);
    } else {
      guess = it->second;
    }
  }
  const proto::LayoutPtr tree = guess ? guess->layout : s.Layout;
  const bool multi = guess || s.Panes.size() >= 2;

  // 3. Targets: the kept ones while the tree, its ratios and the panes of the frame before
  // stand, as no pane is new then.
  const std::optional<std::set<std::string>>& lastSeen = motion.last;
  auto fresh = [&lastSeen](const std::string& id) { return lastSeen && !lastSeen->contains(id); };
  tilePlan& tp = laidTiles;
  std::map<std::string, frac>& target = tp.target;
  std::map<std::string, frac>& from = tp.from;
  std::vector<fracSplit>& splits = tp.splits;
  const std::string splitKey = "split-" + s.ID;
  auto relay = [&] {
    target.clear();
    from.clear();
    splits.clear();
  };
  if (!tree || !multi) {
    tp.tree.reset();
    relay();
    if (const proto::Pane* p = s.FocusPane()) target[p->ID] = whole;
  } else {
    const bool noneFresh = !lastSeen || (lastSeen->size() == target.size() &&
                                         std::equal(target.begin(), target.end(), lastSeen->begin(),
                                                    [](const auto& t, const std::string& id) { return t.first == id; }));
    if (!tp.holds(tree, s.ID, whole) || !from.empty() || !noneFresh) {
      relay();
      // A tree of n panes has n - 1 splits.
      splits.reserve(s.Panes.size());
      layoutFracs(tree, whole, splitKey, fresh, target, from, splits);
      tp.keep(tree, s.ID, whole);
    }
  }

  // 4. Zoom.
  const bool zoomed = !s.Zoomed.empty() && s.PaneByID(s.Zoomed) != nullptr;
  if (zoomed) {
    target[s.Zoomed] = whole;
    motion.top = s.Zoomed;
    tp.tree.reset();
  }

  const bool judged = !zoomed && !guess && multi && W > 0 && tree && cell.w > 0 && cell.h > 0;

  // 5. Would the panes be crowded with the side columns at full width?
  if (judged) {
    const bool leftCounts = !pr.SidebarHidden && !leftForced;
    const bool rightCounts = !pr.Side.empty() && !side.forced && !ck.open;
    if (leftCounts || rightCounts) {
      double with = ew;
      if (leftCounts) with += chrome.sideW - pr.SidebarWidth;
      if (rightCounts) with += side.barW - rightWidth();
      const auto min = least(crowdedLast);
      const bool crowded = std::any_of(target.begin(), target.end(),
                                       [&](const auto& t) { return shortOfRoom(t.second, with, eh, cell, min); });
      if (crowded) panesCrowded = true;
      if (crowded != crowdedLast) c.AnimationFrame();
    }
  }

  // 6, 7. Hide the least useful panes while some tile has no usable room.
  const bool wasNarrowed = narrowed[s.ID];
  std::vector<std::string> hidden;
  if (judged) {
    const auto min = least(wasNarrowed);
    auto needs = [&](const std::map<std::string, frac>& tiles) {
      return std::any_of(tiles.begin(), tiles.end(),
                         [&](const auto& t) { return shortOfRoom(t.second, ew, eh, cell, min); });
    };
    if (needs(target)) {
      // What follows changes the targets: the next frame lays them out again.
      tp.tree.reset();
      std::set<std::string> keep;
      const std::string focused = focusOf(s);
      if (!focused.empty()) keep.insert(focused);
      if (s.PaneByID(focused) == nullptr || !waiting(s, focused)) {
        for (const auto& id : proto::Panes(tree)) {
          if (waiting(s, id)) {
            keep.insert(id);
            break;
          }
        }
      }
      proto::LayoutPtr t = tree;
      std::map<std::string, frac> laid;
      std::vector<fracSplit> laidSplits;
      const frac room{0, 0, 1, 1 - hiddenRoom / eh};
      for (;;) {
        laid.clear();
        laidSplits.clear();
        std::map<std::string, frac> none;
        layoutFracs(t, room, splitKey, nullptr, laid, none, laidSplits);
        if (!needs(laid)) break;
        // The last tile stays, however small.
        if (proto::Leaf(t)) break;
        std::string victim;
        std::tuple<bool, bool, double> best;
        for (const auto& [id, f] : laid) {
          if (keep.contains(id)) continue;
          std::tuple<bool, bool, double> rank{waiting(s, id), !shortOfRoom(f, ew, eh, cell, min), f.w * f.h};
          if (victim.empty() || rank < best) {
            victim = id;
            best = rank;
          }
        }
        if (victim.empty()) break;
        t = proto::Remove(t, victim);
        hidden.push_back(victim);
      }
      if (!hidden.empty()) {
        target = std::move(laid);
        splits = std::move(laidSplits);
      }
      // No pane grows in from a sliver while the area is short.
      from.clear();
    }
  }
  narrowed[s.ID] = !hidden.empty();

  // 8. The pane a placeholder stood for grows out of it.
  if (!motion.guess.id.empty() && (!guess || guess->id != motion.guess.id)) {
    if (!target.contains(motion.guess.id)) {
      tp.tree.reset();
      for (const auto& [id, f] : target) {
        if (fresh(id)) from[id] = motion.guess.at;
      }
    }
    motion.guess = {};
  }

  // 9, 10. Motion.
  const bool instant = c.Instant() || c.Preferences().ReduceMotion || W <= 0 || !hidden.empty() || wasNarrowed;
  const base::MonoTime now = c.Now();
  const base::MonoTime t0 = now - backdate;
  // Where the tiles are shown: the kept records written over while they are of the same
  // panes. The records, the targets and the motions all go in id order.
  std::map<std::string, frac>& shownAt = tp.shown;
  const bool sameShown = shownAt.size() == target.size() &&
                         std::equal(target.begin(), target.end(), shownAt.begin(),
                                    [](const auto& t, const auto& at) { return t.first == at.first; });
  if (!sameShown) shownAt.clear();
  auto shownNext = shownAt.begin();
  auto kept = motion.tiles.begin();
  double far = 0;
  for (const auto& [id, to] : target) {
    motion.add(motion.now, id);
    while (kept != motion.tiles.end() && kept->first < id) ++kept;
    const auto it = kept != motion.tiles.end() && kept->first == id ? kept : motion.tiles.end();
    tileAnim a;
    if (auto st = from.find(id); st != from.end()) {
      a.from = a.cur = st->second;
      a.to = to;
      a.start = t0;
    } else if (it == motion.tiles.end()) {
      a.from = a.cur = a.to = to;
      a.start = t0;
    } else {
      a = it->second;
      if (a.to != to) {
        a.from = a.cur;
        a.to = to;
        a.start = t0;
        a.spring = false;
      }
    }
    // A dropped pane flies from where its ghost was.
    if (motion.landing.pane == id && a.start == t0 && to != motion.landing.at) {
      a.from = a.cur = motion.landing.at;
      a.start = t0;
      a.spring = true;
      motion.landing = {};
    }
    far = std::max(far, a.step(now, instant, ew, eh));
    // shownAt fills in the targets' order; the record found above is written in place.
    if (sameShown) {
      (shownNext++)->second = a.cur;
    } else {
      shownAt.emplace_hint(shownAt.end(), id, a.cur);
    }
    if (it != motion.tiles.end()) {
      it->second = a;
    } else {
      motion.tiles.emplace(id, a);
    }
  }

  // 11, 12.
  if (!motion.landing.pane.empty() && now - motion.landing.when > landingLife) motion.landing = {};
  // The motions of tiles no longer targeted go, walking both in id order.
  auto targeted = target.begin();
  for (auto it = motion.tiles.begin(); it != motion.tiles.end();) {
    while (targeted != target.end() && targeted->first < it->first) ++targeted;
    if (targeted != target.end() && targeted->first == it->first) {
      ++it;
    } else {
      it = motion.tiles.erase(it);
    }
  }
  if (far > 0) {
    c.AnimationFrame();
  } else if (motion.moved) {
    releaseLeases();
  }
  motion.moved = far > 0;

  // 13.
  if (guess) {
    auto g = shownAt.find(guess->id);
    motion.guess = {guess->id, g != shownAt.end() ? g->second : frac{}};
  }
  settledZoom = zoomed && shownAt[s.Zoomed] == target[s.Zoomed];

  // 14. Drawing order: the tree's, the zoomed pane (or the one shrinking back) on top. The
  // order holds the targets' own entries, which stay put while the cards are built.
  using targetEntry = std::pair<const std::string, frac>;
  std::vector<const targetEntry*> order;
  if (tree && multi) {
    std::vector<const std::string*> leaves;
    leavesInto(tree, leaves);
    order.reserve(leaves.size());
    for (const std::string* id : leaves) {
      if (auto t = target.find(*id); t != target.end()) order.push_back(&*t);
    }
  }
  for (const targetEntry& t : target) {
    if (std::find(order.begin(), order.end(), &t) == order.end()) order.push_back(&t);
  }
  if (auto top = std::find_if(order.begin(), order.end(), [&](const targetEntry* t) { return t->first == motion.top; });
      top != order.end()) {
    std::rotate(top, top + 1, order.end());
  }
  if (!zoomed && far == 0) motion.top.clear();

  // 15. How far the others are dimmed.
  float dim = 0;
  if (!motion.top.empty()) {
    if (auto it = motion.tiles.find(motion.top); it != motion.tiles.end()) {
      const auto p = static_cast<float>(it->second.progress());
      dim = zoomed ? p : 1 - p;
    }
  }

  // 16.
  auto px = [ew, eh](const frac& f) { return tilePixels(f, ew, eh); };

  const bool isGuess = guess.has_value();
  // The pane of each tile in drawing order, looked up once; none for the placeholder.
  std::vector<const proto::Pane*> paneAt;
  paneAt.reserve(order.size());
  long tiles = 0;
  for (const targetEntry* t : order) {
    const std::string& id = t->first;
    const bool placeholder = isGuess && id == guess->id;
    paneAt.push_back(placeholder ? nullptr : s.PaneByID(id));
    if (placeholder || (paneAt.back() != nullptr && (!settledZoom || id == s.Zoomed))) tiles++;
  }

  // Cards are placed by pixels once the box has bounds, by percentages before.
  auto place = [&](ui::Element e, const targetEntry& t) {
    if (known) {
      const ui::Rect r = px(shownAt[t.first]);
      e.Left(r.X).Top(r.Y).Width(r.W).Height(r.H);
      return r.W;
    }
    const frac& f = t.second;
    e.LeftPercent(static_cast<float>(100 * f.x))
        .TopPercent(static_cast<float>(100 * f.y))
        .WidthPercent(static_cast<float>(100 * f.w))
        .HeightPercent(static_cast<float>(100 * f.h))
        .Padding(f.y > edgeEps ? 4.0f : 0.0f, f.x + f.w < 1 - edgeEps ? 4.0f : 0.0f,
                 f.y + f.h < 1 - edgeEps ? 4.0f : 0.0f, f.x > edgeEps ? 4.0f : 0.0f);
    c.AnimationFrame();
    return 0.0f;
  };

  c.Key(boxKey);
  ui::Element box = ui::Box(c).Absolute().Left(0).Top(0).Right(0).Bottom(0).Bind(&boxRef);
  box.Children(inPlace([&] {
    for (size_t k = 0; k < order.size(); k++) {
      const std::string& id = order[k]->first;
      if (isGuess && id == guess->id) {
        c.Key(keyed("tile-", id));
        ui::Element ph = ui::Column(c).Absolute().Radius(12).Background(pal.card);
        place(ph, *order[k]);
        paned(ph, pal);
        continue;
      }
      const proto::Pane* p = paneAt[k];
      if (p == nullptr) continue;
      if (settledZoom && id != s.Zoomed) continue;
      if (id == motion.top && dim > 0 && !settledZoom && tiles > 1) {
        c.Key("zoom-dim");
        ui::Box(c).Absolute().Left(0).Top(0).Right(0).Bottom(0).PassThrough().Background(
            pal.overlay.Alpha(std::min(1.0f, 1.6f * dim)));
      }
      c.Key(keyed("tile-", id));
      ui::Element card = ui::Column(c).Absolute().AlignItems(ui::Stretch);
      const float w = place(card, *order[k]);
      if (known) motion.setWidth(id, w);
      motion.add(motion.placed, id);
      const frac& f = order[k]->second;
      card.Children(inPlace([&] {
        paneCard(c, pal, s, *p, f.y < edgeEps, f.x < edgeEps, f.x + f.w > 1 - edgeEps && right, multi, bar, shown);
      }));
    }

    dragGhost(c, pal, s, box, shownAt, px);
    if (!hidden.empty()) hiddenStrip(c, pal, s, hidden);
    if (zoomed || W <= 0 || !hidden.empty()) return;
    for (const auto& sp : splits) {
      const ui::Rect r = px(sp.r);
      ui::Rect strip = r;
      if (sp.l->Row) {
        strip.X = static_cast<float>(std::round(ew * sp.at) - gap);
        strip.W = static_cast<float>(gap);
      } else {
        strip.Y = static_cast<float>(std::round(eh * sp.at) - gap);
        strip.H = static_cast<float>(gap);
      }
      divider(c, pal, s, sp.l, sp.key, strip, static_cast<float>(sp.r.w * ew), static_cast<float>(sp.r.h * eh));
    }
  }));
}

}  // namespace dravo::app
