// Grid layout: placement with explicit lines and an automatic cursor that fills rows, track
// sizing from content contributions, distribution of free space, and alignment in the area.

#include "vexa/ui/grid.h"

#include <algorithm>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"

namespace vexa::ui {

namespace {

constexpr uint8_t trackAuto = 0, trackFixed = 1, trackFraction = 2;
// Growing stops once less than this is left to share.
constexpr float shareSlack = 0.01f;

// A margin equal to unbounded stands for an automatic one. Sums go through edge, which counts it
// as 0, so the marker itself is not added to a size.
bool isAuto(float margin) { return margin == unbounded; }
float edge(float margin) { return isAuto(margin) ? 0 : margin; }

// Any index outside the explicit list, negative ones included, gives a default Track, which is
// sized as auto. That is how rows and columns added by placement get their kind.
Track track(const std::vector<Track>& tracks, int i) {
  return i >= 0 && static_cast<size_t>(i) < tracks.size() ? tracks[static_cast<size_t>(i)] : Track{};
}

// Leaves the scratch lists as long as they were at entry, on every way out.
struct scratchMark {
  gridScratch& s;
  size_t items, occ, cs, f;
  explicit scratchMark(gridScratch& g) : s(g), items(g.items.size()), occ(g.occ.size()), cs(g.cs.size()), f(g.f.size()) {}
  ~scratchMark() {
    s.items.resize(items);
    s.occ.resize(occ);
    s.cs.resize(cs);
    s.f.resize(f);
  }
};

// The occupancy grid of one placement: nc columns, rows added below as they are marked.
struct occupancy {
  // A window on the shared list that starts at base. Cell (r, c) is at base + r * nc + c: with
  // three columns, row 1 column 2 is base + 5. nc must be final before the first mark, since it is
  // the stride, and at least 1, since rows() divides by it.
  std::vector<uint8_t>& cells;
  size_t base;
  int nc;

  int rows() const { return static_cast<int>((cells.size() - base) / static_cast<size_t>(nc)); }
  // Cells beyond the marked rows or the last column count as free, so a search that moves down
  // ends at the latest below the last marked row. r and c must not be negative.
  bool taken(int r, int c) const {
    if (r >= rows() || c >= nc) return false;
    return cells[base + static_cast<size_t>(r) * static_cast<size_t>(nc) + static_cast<size_t>(c)] != 0;
  }
  bool free(const gridItem& it, int r, int c) const {
    for (int i = r; i < r + it.rowSpan; i++) {
      for (int j = c; j < c + it.colSpan; j++) {
        if (taken(i, j)) return false;
      }
    }
    return true;
  }
  // Adds zeroed rows down to the item's end before writing. Marking a cell twice is harmless,
  // which explicit items that overlap rely on.
  void mark(const gridItem& it) {
    int need = it.row + it.rowSpan;
    if (need > rows()) cells.resize(base + static_cast<size_t>(need) * static_cast<size_t>(nc), 0);
    for (int i = it.row; i < need; i++) {
      for (int j = it.col; j < it.col + it.colSpan && j < nc; j++) {
        cells[base + static_cast<size_t>(i) * static_cast<size_t>(nc) + static_cast<size_t>(j)] = 1;
      }
    }
  }
};

// A negative span runs from the start to the last explicit track: start 1 of 4 tracks gives 4 - 1
// = 3. An automatic start counts as 0, and the result is at least 1, so a grid without explicit
// tracks still gets a span of one.
int spanOf(int16_t given, size_t tracks, int start) {
  if (given > 0) return given;
  if (given == 0) return 1;
  return std::max(1, static_cast<int>(tracks) - std::max(start, 0));
}

struct placement {
  size_t from = 0, to = 0;  // positions in the scratch's items
  int nc = 1, nr = 0;
};

// Appends one item per in-flow child and places every item.
placement gridPlace(node* e, gridScratch& s) {
  placement p;
  p.from = s.items.size();
  p.nc = std::max<int>(1, static_cast<int>(e->more().cols.size()));
  for (node* c = e->first; c; c = c->next) {
    if (c->hidden || (c->flags & flagAbsolute)) continue;
    gridItem it;
    it.e = c;
    // Lines are 1-based and 0 means automatic, so an automatic position becomes -1 here.
    it.col = c->ls.cell.col - 1;
    it.row = c->ls.cell.row - 1;
    it.colSpan = spanOf(c->ls.cell.colSpan, e->more().cols.size(), it.col);
    it.rowSpan = spanOf(c->ls.cell.rowSpan, e->more().rows.size(), it.row);
    // Widens the grid for starts and spans past the explicit columns: column 4 with span 1 on two
    // tracks gives four columns. It has to be done for the whole list before occupancy is built,
    // and it makes sure that each span fits in a row.
    p.nc = std::max(p.nc, std::max(it.col, 0) + it.colSpan);
    s.items.push_back(it);
  }
  p.to = s.items.size();

  size_t occAt = s.occ.size();
  occupancy occ{s.occ, occAt, p.nc};
  // First pass: items with both lines given are marked where they are, with no collision test, so
  // that the automatic ones go around them.
  for (size_t i = p.from; i < p.to; i++) {
    gridItem& it = s.items[i];
    if (it.row >= 0 && it.col >= 0) occ.mark(it);
  }
  // Second pass: items with a row but no column take the leftmost free place in that row. The
  // search stops at the last column where the span fits and uses it even if taken, so such an item
  // may overlap but does not leave its row.
  for (size_t i = p.from; i < p.to; i++) {
    gridItem& it = s.items[i];
    if (it.row < 0 || it.col >= 0) continue;
    int c = 0;
    while (c < p.nc - it.colSpan && !occ.free(it, it.row, c)) c++;
    it.col = c;
    occ.mark(it);
  }
  // Third pass: items without a row follow the cursor (cr, cc) in child order. The cursor does not
  // move back, so gaps left behind it stay empty.
  int cr = 0, cc = 0;
  for (size_t i = p.from; i < p.to; i++) {
    gridItem& it = s.items[i];
    if (it.row >= 0) continue;
    if (it.col >= 0) {
      // A column left of the cursor can only be met in the next row. With the cursor at column 1,
      // an item fixed to column 0 starts its search one row down.
      if (cc > it.col) cr++;
      int r = cr;
      while (!occ.free(it, r, it.col)) r++;
      it.row = r;
      occ.mark(it);
      cr = r;
      // The cursor stays on the item, not past it; the next automatic item finds the cells marked
      // and steps over them.
      cc = it.col;
      continue;
    }
    // Ends because a span is at most nc wide and rows below the marked ones are free.
    for (;;) {
      if (cc + it.colSpan > p.nc) {
        cr++;
        cc = 0;
      } else if (!occ.free(it, cr, cc)) {
        cc++;
      } else {
        break;
      }
    }
    it.row = cr;
    it.col = cc;
    occ.mark(it);
    cc += it.colSpan;
  }
  s.occ.resize(occAt);

  // Explicit rows count even when no item reaches them, so they keep their size; a grid with
  // neither rows nor children has 0.
  p.nr = static_cast<int>(e->more().rows.size());
  for (size_t i = p.from; i < p.to; i++) p.nr = std::max(p.nr, s.items[i].row + s.items[i].rowSpan);
  return p;
}

// Whether an item's size depends on its content for these tracks.
bool contributes(const engine& rt, const std::vector<Track>& tracks, int start, int span, bool minContent, float avail) {
  if (rt.noLayoutCache) return true;
  // Fixed tracks ignore content, and fractions ask for it only in max-content sizing without a
  // bound, so measuring for them would be wasted. One auto track in the span is enough to need it.
  for (int t = start; t < start + span; t++) {
    uint8_t k = track(tracks, t).kind;
    if (k == trackAuto) return true;
    if (k == trackFraction && !minContent && avail == unbounded) return true;
  }
  return false;
}

// The column sizes: nc floats at the returned position of the scratch's f (their growth limits
// follow them).
size_t gridColumns(node* e, gridScratch& s, const placement& p, float avail, bool minContent) {
  engine& rt = *e->c->rt;
  // Nested grids measured in the loop restore the list's length, so this grid's contributions lie
  // side by side from csAt, in item order.
  size_t csAt = s.cs.size();
  for (size_t i = p.from; i < p.to; i++) {
    const gridItem it = s.items[i];  // a copy: measuring a nested grid may move the list
    node* c = it.e;
    contrib k{it.col, it.colSpan, 0, 0};
    if (c->ls.width.u == unitPoints) {
      // A width in points needs no measuring: it is clamped and serves as both minimum and
      // maximum.
      k.min = k.max = clampW(c, c->ls.width.v, unbounded) + marginX(c);
    } else if (contributes(rt, e->more().cols, it.col, it.colSpan, minContent, avail)) {
      k.min = intrinsic(c, false) + marginX(c);
      k.max = intrinsic(c, true) + marginX(c);
    }
    s.cs.push_back(k);
  }
  size_t sizes = s.f.size();
  s.f.resize(sizes + 2 * static_cast<size_t>(p.nc), 0);
  sizeTracks(s, e->more().cols, p.nc, avail, e->ls.gapX, csAt, s.cs.size(), minContent, e->ls.justify == alignAuto, sizes,
             sizes + static_cast<size_t>(p.nc));
  // The contributions are dropped here, but the sizes stay on f for the caller, whose scratchMark
  // removes them.
  s.cs.resize(csAt);
  return sizes;
}

float spanSum(const std::vector<float>& f, size_t at, int start, int span) {
  float sum = 0;
  for (int t = start; t < start + span; t++) sum += f[at + static_cast<size_t>(t)];
  return sum;
}

// Size and offset of a child in its area along one axis. ms and me are the margin sides at
// the start and the end; natural gives the size the child takes in the room it has.
template <class Natural, class Clamp>
std::pair<float, float> gridPlaceIn(const node* c, float area, const length& size, float margins, int ms, int me, Align a,
                                    Natural natural, Clamp clamp) {
  float vs = c->ls.margin[ms], ve = c->ls.margin[me];
  float s = 0;
  // A percentage of an unbounded area has no value, so the item is then sized like one without a
  // given size.
  bool definite = size.u == unitPoints || (size.u == unitPercent && area != unbounded);
  if (definite) {
    s = clamp(c, size.u == unitPoints ? size.v : size.v * area / 100, area);
  } else if (a != Stretch || isAuto(vs) || isAuto(ve) || c->ls.kind == kindIcon || (c->ls.aspect > 0 && ms == sideTop)) {
    // Stretching needs both margins fixed. Icons, and on the vertical axis boxes with an aspect
    // ratio, keep their natural size too; ms == sideTop tells that axis.
    s = natural(area - margins);
  } else {
    s = clamp(c, area - margins, area);
  }
  float off = edge(vs);
  float free = area - s - margins;
  // Automatic margins take the free space before alignment has a say: the start margin takes all
  // of it, or half if the end is automatic too. They never go negative, while Center and End below
  // let an oversized item stick out at the start.
  if (isAuto(vs)) return {s, isAuto(ve) ? off + std::max(free, 0.0f) / 2 : off + std::max(free, 0.0f)};
  if (isAuto(ve)) return {s, off};
  switch (a) {
    case Center:
      return {s, off + free / 2};
    case End:
      return {s, off + free};
    default:
      return {s, off};
  }
}

// Start offset and extra gap of a distribution of free space over n tracks.
std::pair<float, float> distribute(Align a, float avail, float used, int n) {
  if (avail == unbounded || a == alignAuto) return {0, 0};
  // When tracks overflow there is nothing to share, and they start at 0. With 60 free over three
  // tracks, SpaceBetween adds 30 to each gap, SpaceAround starts at 10 and adds 20, and
  // SpaceEvenly starts at 15 and adds 15.
  float free = std::max(avail - used, 0.0f);
  switch (a) {
    case Center:
      return {free / 2, 0};
    case End:
      return {free, 0};
    case SpaceBetween:
      return {0, n >= 2 ? free / static_cast<float>(n - 1) : 0};
    case SpaceAround: {
      float extra = n >= 1 ? free / static_cast<float>(n) : 0;
      return {extra / 2, extra};
    }
    case SpaceEvenly: {
      float each = free / static_cast<float>(n + 1);
      return {each, each};
    }
    default:
      return {0, 0};
  }
}

float totalOf(const std::vector<float>& f, size_t at, int n, float gap) {
  return spanSum(f, at, 0, n) + gap * static_cast<float>(std::max(n - 1, 0));
}

}  // namespace

// size(t) is what a track has and limit(t) how far content lets it grow. Contributions raise both
// first; then min-content stops, a bounded avail shares out the free space, and an unbounded one
// gives tracks their limits. The contributions' tracks must lie within 0 to n - 1.
void sizeTracks(gridScratch& s, const std::vector<Track>& tracks, int n, float avail, float gap, size_t from, size_t to,
                bool minContent, bool stretch, size_t sizes, size_t limits) {
  std::vector<float>& f = s.f;
  // Nothing in this function resizes f, so the references these two return stay valid.
  auto size = [&](int t) -> float& { return f[sizes + static_cast<size_t>(t)]; };
  auto limit = [&](int t) -> float& { return f[limits + static_cast<size_t>(t)]; };
  for (int t = 0; t < n; t++) {
    Track k = track(tracks, t);
    size(t) = limit(t) = k.kind == trackFixed ? k.v : 0;
  }
  for (size_t i = from; i < to; i++) {
    const contrib& c = s.cs[i];
    // Single-track items go first, so that spans then add only what their tracks still lack.
    if (c.span != 1 || track(tracks, c.start).kind != trackAuto) continue;
    size(c.start) = std::max(size(c.start), c.min);
    limit(c.start) = std::max(limit(c.start), c.max);
  }
  for (size_t i = from; i < to; i++) {
    const contrib& c = s.cs[i];
    if (c.span < 2) continue;
    int autos = 0;
    bool fraction = false;
    float sum = gap * static_cast<float>(c.span - 1), lim = sum;
    for (int t = c.start; t < c.start + c.span; t++) {
      uint8_t k = track(tracks, t).kind;
      autos += k == trackAuto;
      fraction = fraction || k == trackFraction;
      sum += size(t);
      lim += std::max(limit(t), size(t));
    }
    // A fraction in the span is left to take up the need itself, and fixed tracks do not grow, so
    // such spans ask nothing here.
    if (fraction || autos == 0) continue;
    float a = static_cast<float>(autos);
    for (int t = c.start; t < c.start + c.span; t++) {
      if (track(tracks, t).kind != trackAuto) continue;
      if (sum < c.min) size(t) += (c.min - sum) / a;
      if (lim < c.max) limit(t) = std::max(limit(t), size(t)) + (c.max - lim) / a;
    }
  }
  float frSum = 0;
  for (int t = 0; t < n; t++) {
    limit(t) = std::max(limit(t), size(t));
    Track k = track(tracks, t);
    if (k.kind == trackFraction) frSum += k.v;
  }
  if (minContent) return;

  if (avail != unbounded) {
    float free = avail - gap * static_cast<float>(std::max(n - 1, 0));
    for (int t = 0; t < n; t++) free -= size(t);
    // Each round either caps a track at its limit or shares out all that is left.
    for (int round = 0; free > shareSlack && round <= n; round++) {
      int growing = 0;
      for (int t = 0; t < n; t++) growing += track(tracks, t).kind == trackAuto && size(t) < limit(t);
      if (growing == 0) break;
      // With 100 free and two tracks that may grow by 20 and 200, the share is 50: the first takes
      // 20, the second 50, and the 30 left go to the second in the next round.
      float share = free / static_cast<float>(growing);
      for (int t = 0; t < n; t++) {
        if (track(tracks, t).kind != trackAuto || size(t) >= limit(t)) continue;
        float grow = std::min(share, limit(t) - size(t));
        size(t) += grow;
        free -= grow;
      }
    }
    free = std::max(free, 0.0f);
    if (frSum > 0) {
      for (int t = 0; t < n; t++) {
        Track k = track(tracks, t);
        // Dividing by at least 1 keeps a fraction total below 1 from filling the room: 0.25 of 80
        // gives 20 and leaves 60 empty.
        if (k.kind == trackFraction) size(t) = k.v * free / std::max(frSum, 1.0f);
      }
    } else if (stretch && free > 0) {
      // Without fractions, what is left goes to the auto tracks in equal parts, even beyond their
      // limits.
      int autos = 0;
      for (int t = 0; t < n; t++) autos += track(tracks, t).kind == trackAuto;
      for (int t = 0; t < n && autos > 0; t++) {
        if (track(tracks, t).kind == trackAuto) size(t) += free / static_cast<float>(autos);
      }
    }
    return;
  }

  // One unit serves all fractions, so that they keep their proportions: it is the largest need per
  // share. An item of 90 over fraction(1) and fraction(2) asks for 30. If the other tracks in a
  // span already suffice, the unit is not raised.
  float unit = 0;
  for (size_t i = from; i < to; i++) {
    const contrib& c = s.cs[i];
    float fixed = gap * static_cast<float>(c.span - 1), shares = 0;
    for (int t = c.start; t < c.start + c.span; t++) {
      Track k = track(tracks, t);
      if (k.kind == trackFraction) shares += k.v;
      else fixed += limit(t);
    }
    if (shares > 0) unit = std::max(unit, (c.max - fixed) / shares);
  }
  for (int t = 0; t < n; t++) {
    Track k = track(tracks, t);
    size(t) = k.kind == trackFraction ? unit * k.v : limit(t);
  }
}

// Columns come first because an item's height depends on its width; the heights then become the
// row contributions. A call without commit stops after the totals, though it has laid out
// baseline-aligned items on the way.
std::pair<float, float> gridLayout(node* e, float cw, float ch, bool commit) {
  engine& rt = *e->c->rt;
  gridScratch& s = rt.grid;
  scratchMark mark(s);
  placement p = gridPlace(e, s);
  size_t cols = gridColumns(e, s, p, cw, false);
  Align align = e->ls.align == alignAuto ? Stretch : e->ls.align;
  bool rtl = e->rtl();
  int ms = rtl ? sideRight : sideLeft, me = rtl ? sideLeft : sideRight;
  size_t items = p.to - p.from;

  // Per item: width, offset in its column area; per row: the deepest baseline.
  size_t widths = s.f.size();
  s.f.resize(widths + 2 * items, 0);
  size_t rowBase = s.f.size();
  s.f.resize(rowBase + static_cast<size_t>(p.nr), 0);
  size_t csAt = s.cs.size();
  for (size_t i = 0; i < items; i++) {
    gridItem it = s.items[p.from + i];  // a copy: measuring a nested grid may move the list
    node* c = it.e;
    float area = spanSum(s.f, cols, it.col, it.colSpan) + e->ls.gapX * static_cast<float>(it.colSpan - 1);
    Align a = c->ls.justifySelf != alignAuto ? c->ls.justifySelf : e->ls.justifyItems != alignAuto ? e->ls.justifyItems : Stretch;
    auto natural = [c, area](float avail) { return fitWidth(c, avail, area); };
    auto [w, off] = gridPlaceIn(c, area, c->ls.width, marginX(c), ms, me, a, natural, clampW);
    s.f[widths + 2 * i] = w;
    s.f[widths + 2 * i + 1] = off;
    float h = heightAt(c, w, unbounded);
    // A baseline is known only after layout, so these items are laid out early. A box without one
    // uses its bottom edge.
    if (it.rowSpan == 1 && byBaseline(c, align, e)) {
      layoutBox(c, w, h);
      it.laidOut = true;
      auto [b, ok] = boxBaseline(c);
      it.baseline = (ok ? b : h) + edge(c->ls.margin[sideTop]);
      // The reference is taken after layoutBox, since a nested grid may reallocate f.
      float& rb = s.f[rowBase + static_cast<size_t>(it.row)];
      rb = std::max(rb, it.baseline);
      s.items[p.from + i] = it;
    }
    s.cs.push_back(contrib{it.row, it.rowSpan, h + marginY(c), h + marginY(c)});
  }
  for (size_t i = 0; i < items; i++) {
    const gridItem& it = s.items[p.from + i];
    if (!it.laidOut) continue;
    // Needs its own pass, as the row's deepest baseline is known only once its items are all
    // measured. An item that will be pushed down asks for that much more height.
    float room = s.f[rowBase + static_cast<size_t>(it.row)] - it.baseline;
    s.cs[csAt + i].min += room;
    s.cs[csAt + i].max += room;
  }
  size_t rows = s.f.size();
  s.f.resize(rows + 2 * static_cast<size_t>(p.nr), 0);
  sizeTracks(s, e->more().rows, p.nr, ch, e->ls.gapY, csAt, s.cs.size(), false, e->ls.alignContent == alignAuto, rows,
             rows + static_cast<size_t>(p.nr));

  float usedW = totalOf(s.f, cols, p.nc, e->ls.gapX), usedH = totalOf(s.f, rows, p.nr, e->ls.gapY);
  if (!commit) return {usedW, usedH};

  auto [startX, extraX] = distribute(e->ls.justify, cw, usedW, p.nc);
  auto [startY, extraY] = distribute(e->ls.alignContent, ch, usedH, p.nr);
  size_t colAt = s.f.size();
  s.f.resize(colAt + static_cast<size_t>(p.nc) + static_cast<size_t>(p.nr), 0);
  size_t rowAt = colAt + static_cast<size_t>(p.nc);
  for (int i = 0; i < p.nc; i++) {
    s.f[colAt + static_cast<size_t>(i)] = i == 0 ? startX : s.f[colAt + static_cast<size_t>(i) - 1] + s.f[cols + static_cast<size_t>(i) - 1] + e->ls.gapX + extraX;
  }
  for (int i = 0; i < p.nr; i++) {
    s.f[rowAt + static_cast<size_t>(i)] = i == 0 ? startY : s.f[rowAt + static_cast<size_t>(i) - 1] + s.f[rows + static_cast<size_t>(i) - 1] + e->ls.gapY + extraY;
  }

  const float* border = e->ls.border;
  const float* pad = e->ls.pad;
  for (size_t i = 0; i < items; i++) {
    const gridItem it = s.items[p.from + i];
    node* c = it.e;
    float w = s.f[widths + 2 * i];
    float x = s.f[colAt + static_cast<size_t>(it.col)] + s.f[widths + 2 * i + 1];
    float areaW = spanSum(s.f, cols, it.col, it.colSpan) + e->ls.gapX * static_cast<float>(it.colSpan - 1);
    float areaH = spanSum(s.f, rows, it.row, it.rowSpan) + (e->ls.gapY + extraY) * static_cast<float>(it.rowSpan - 1);
    Align a = c->ls.self != alignAuto ? c->ls.self : align;
    auto natural = [c, w, areaH](float) {
      return c->ls.aspect > 0 ? clampH(c, w / c->ls.aspect, areaH) : heightAt(c, w, areaH);
    };
    auto [h, offY] = gridPlaceIn(c, areaH, c->ls.height, marginY(c), sideTop, sideBottom, a, natural, clampH);
    if (it.laidOut) offY = edge(c->ls.margin[sideTop]) + s.f[rowBase + static_cast<size_t>(it.row)] - it.baseline;
    float y = s.f[rowAt + static_cast<size_t>(it.row)] + offY;
    // Positions so far run from the start edge; right to left they are mirrored in the content
    // width, or in the tracks' total if that is unbounded. At width 300, x 20 and w 50 become 230.
    if (rtl) x = (cw != unbounded ? cw : usedW) - x - w;
    // A baseline item already laid out is done again only when its final height differs.
    if (!it.laidOut || c->h != h) layoutBox(c, w, h);
    auto [dx, dy] = relative(c, areaW, areaH);
    c->x = x + border[sideLeft] + pad[sideLeft] + dx;
    c->y = y + border[sideTop] + pad[sideTop] + dy;
  }
  return {usedW, usedH};
}

// With unbounded room, fractions count as 0 for min-content and by their widest share for
// max-content. The total is read before mark cuts f back.
float gridIntrinsic(node* e, bool maxContent) {
  gridScratch& s = e->c->rt->grid;
  scratchMark mark(s);
  placement p = gridPlace(e, s);
  size_t sizes = gridColumns(e, s, p, unbounded, !maxContent);
  return totalOf(s.f, sizes, p.nc, e->ls.gapX);
}

}  // namespace vexa::ui

// The grid setters of an element.
namespace vexa::ui {

namespace {

// Clamps instead of casting alone, which could turn a large span such as 40000 negative and so
// give it another meaning.
int16_t cellValue(int n) { return static_cast<int16_t>(std::clamp(n, -32768, 32767)); }

// With n of 0 or less the list ends up empty, and tracks then come from placement alone.
void equalTracks(std::vector<Track>& tracks, int n) {
  tracks.clear();
  for (int i = 0; i < n; i++) tracks.push_back(Track{trackFraction, 1});
}

}  // namespace

node& node::Grid() {
  // A row's automatic centring is the flex default, not a choice for the grid's items.
  if (ls.row && ls.align == Align::Center) ls.align = alignAuto;
  ls.grid = true;
  ls.row = false;
  return *this;
}

// Writes the same list as ColumnTracks, so the later call of the two wins.
node& node::Columns(int n) {
  equalTracks(setMore().cols, n);
  return *this;
}

node& node::Rows(int n) {
  equalTracks(setMore().rows, n);
  return *this;
}

node& node::ColumnTracks(std::span<const Track> tracks) {
  setMore().cols.assign(tracks.begin(), tracks.end());
  return *this;
}

node& node::RowTracks(std::span<const Track> tracks) {
  setMore().rows.assign(tracks.begin(), tracks.end());
  return *this;
}

node& node::JustifyItems(Align a) {
  ls.justifyItems = a;
  return *this;
}

// Wins over the parent's JustifyItems; if neither is set, the item stretches.
node& node::JustifySelf(Align a) {
  ls.justifySelf = a;
  return *this;
}

node& node::ColumnStart(int n) {
  ls.cell.col = n <= 0 ? 1 : cellValue(n);
  return *this;
}

node& node::RowStart(int n) {
  ls.cell.row = n <= 0 ? 1 : cellValue(n);
  return *this;
}

// 0 counts as one track and a negative value reaches the last explicit one. spanOf settles this at
// layout, so the tracks may be set later than the span.
node& node::ColumnSpan(int n) {
  ls.cell.colSpan = cellValue(n);
  return *this;
}

node& node::RowSpan(int n) {
  ls.cell.rowSpan = cellValue(n);
  return *this;
}

}  // namespace vexa::ui
