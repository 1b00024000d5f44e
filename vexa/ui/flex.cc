// Flex layout: children along a main axis, wrapped into lines, grown or shrunk to the main
// size, aligned on the cross axis (also by first baseline), then given their boxes.
//
// Item and line records live in the engine's scratch lists. Measuring a child can lay out a
// nested container, which appends to the same lists, so records are always reached by index.

#include <algorithm>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"

namespace vexa::ui {

namespace {

// Indices (top, right, bottom, left) of the leading and trailing margin of each axis, by row.
constexpr int mainMargins[2][2] = {{sideTop, sideBottom}, {sideLeft, sideRight}};
// The first index is again the row flag, but the axes are swapped: a row's cross axis is vertical,
// so index 1 holds top and bottom here.
constexpr int crossMargins[2][2] = {{sideLeft, sideRight}, {sideTop, sideBottom}};

// An auto margin is stored as the value unbounded, so it must be tested for before it enters a
// sum; edge counts it as 0.
bool isAuto(float margin) { return margin == unbounded; }
float edge(float margin) { return isAuto(margin) ? 0 : margin; }

// flexLayout and boxBaseline replace an auto container value with Stretch before passing it in.
Align effective(const node* c, Align containerAlign) {
  return c->ls.self != alignAuto ? c->ls.self : containerAlign;
}

// Invisible children still pass this test and take up room; boxBaseline leaves them out itself.
bool inFlow(const node* c) { return !(c->flags & flagAbsolute) && !c->hidden; }

// Restores the scratch lists to their lengths at entry on every way out.
struct scratchMark {
  // Calls nest like a stack: each drops only the records it appended, so the indices held by an
  // outer container stay valid.
  flexScratch& s;
  size_t items, lines;
  explicit scratchMark(flexScratch& f) : s(f), items(f.items.size()), lines(f.lines.size()) {}
  ~scratchMark() {
    s.items.resize(items);
    s.lines.resize(lines);
  }
};

}  // namespace

// An auto margin on either cross side rules stretching out, because step 10 gives that margin the
// free space. A child's own width or height is not looked at here, so callers must test for one
// themselves.
bool stretches(const node* c, Align align, bool row) {
  if (effective(c, align) != Stretch || c->ls.kind == kindIcon) return false;
  const int* m = crossMargins[row ? 1 : 0];
  return !isAuto(c->ls.margin[m[0]]) && !isAuto(c->ls.margin[m[1]]);
}

// Rows and grids compare baselines vertically, plain columns horizontally. Where this is false for
// a child with Baseline alignment, as under wrapReverse, step 10 places it at the cross start.
bool byBaseline(const node* c, Align align, const node* e) {
  if (effective(c, align) != Baseline || e->ls.wrapReverse) return false;
  const int* m = crossMargins[e->ls.row || e->ls.grid ? 1 : 0];
  return !isAuto(c->ls.margin[m[0]]) && !isAuto(c->ls.margin[m[1]]);
}

// Finds a column child's width: its own if set, else the container's less margins when it
// stretches, else one fitted to its content. In a wrapping column the line's width is not known
// yet, so stretching waits for step 8.
float crossOf(node* c, float cw, Align align, bool wrap) {
  float v;
  if (resolve(c->ls.width, percentBase(cw), v)) return clampW(c, v, cw);
  if (stretches(c, align, false) && cw != unbounded && !wrap) return clampW(c, cw - marginX(c), cw);
  return fitWidth(c, cw - marginX(c), cw);
}

// Returns the distance from the box's top edge to its first baseline, and whether there is one.
// For containers it reads the children's y and h, so they must have been laid out before.
std::pair<float, bool> boxBaseline(const node* e) {
  switch (e->ls.kind) {
    case kindText:
      if (!e->tl || e->tl->Lines.empty()) return {0, false};
      return {e->ls.border[sideTop] + e->ls.pad[sideTop] + e->tl->Lines[0].Baseline, true};
    case kindInput: {
      const engine& rt = *e->c->rt;
      return rt.seams.inputBaseline ? rt.seams.inputBaseline(e) : std::pair<float, bool>{0, false};
    }
    case kindImage:
    case kindIcon:
      return {0, false};
    default:
      break;
  }
  if (e->list) readListRows(e);
  auto visible = [](const node* c) { return inFlow(c) && !(c->flags & flagInvisible); };
  const node* pick = nullptr;
  // In a row, the first visible child aligned by baseline takes precedence over an earlier one
  // that is not.
  if (e->ls.row && !e->ls.grid) {
    Align a = e->ls.align == alignAuto ? Stretch : e->ls.align;
    for (const node* c = e->first; c && !pick; c = c->next) {
      if (visible(c) && byBaseline(c, a, e)) pick = c;
    }
  }
  for (const node* c = e->first; c && !pick; c = c->next) {
    if (visible(c)) pick = c;
  }
  if (!pick) return {0, false};
  auto [b, ok] = boxBaseline(pick);
  // A child without a baseline stands on its bottom edge: at y 8 with height 20 it gives 28.
  return {(ok ? b : pick->h) + pick->y, true};
}

// Shares the line's space, gaps already taken off, among items from..to and leaves the result in
// main. Each round computes targets, clamps them and freezes the items whose limits got in the
// way, so that the rest share what is left.
void resolveFlexible(std::vector<flexItem>& items, size_t from, size_t to, float space, bool growing) {
  auto factor = [growing](const flexItem& it) {
    // Shrinking is weighted by the base without padding. With no padding, bases 100 and 50 in a
    // space of 100 lose 33.3 and 16.7 at equal shrink factors.
    return growing ? it.e->ls.grow : it.e->ls.shrink * std::max(it.base - it.pad, 0.0f);
  };
  for (size_t i = from; i < to; i++) {
    flexItem& it = items[i];
    it.frozen = false;
    // An item that cannot flex, or whose limit already moved it against the direction of flexing,
    // keeps its hypothetical size from the start.
    if (factor(it) == 0 || (growing && it.base > it.hyp) || (!growing && it.base < it.hyp)) {
      it.frozen = true;
      it.main = it.hyp;
    }
  }
  // A round that does not return freezes at least one item, so as many rounds as items are enough.
  for (size_t round = 0; round < to - from; round++) {
    float remaining = space, sum = 0;
    for (size_t i = from; i < to; i++) {
      const flexItem& it = items[i];
      if (it.frozen) {
        remaining -= it.main + it.marginMain;
      } else {
        remaining -= it.base + it.marginMain;
        sum += factor(it);
      }
    }
    // Nothing is left to flex, and the divisions below need a sum other than 0.
    if (sum == 0) return;
    float total = 0;
    for (size_t i = from; i < to; i++) {
      flexItem& it = items[i];
      if (it.frozen) continue;
      float target = growing ? it.base + it.e->ls.grow * remaining / sum
                             : it.base + it.e->ls.shrink * remaining * std::max(it.base - it.pad, 0.0f) / sum;
      // The minimum is applied last, so it wins over a smaller maximum.
      float clamped = std::max(it.minMain, std::min(target, it.maxMain));
      it.violation = clamped - target;
      it.main = clamped;
      total += it.violation;
    }
    if (total == 0) return;
    // Only the side that dominates is frozen. Two bases of 100 in a space of 100, the first with
    // minimum 80, aim at 50 each; the total is +30, so the first freezes at 80 and the next round
    // gives the second 20.
    for (size_t i = from; i < to; i++) {
      flexItem& it = items[i];
      if (!it.frozen && (total > 0 ? it.violation > 0 : it.violation < 0)) it.frozen = true;
    }
  }
}

// cw and ch are the size inside padding and border, unbounded where open. Returns the content size
// used. Without commit the children get no positions, though step 5 may still lay some out to read
// their baselines.
std::pair<float, float> flexLayout(node* e, float cw, float ch, bool commit) {
  engine& rt = *e->c->rt;
  flexScratch& fs = rt.flex;
  scratchMark mark(fs);
  const layoutStyle& ls = e->ls;
  bool row = ls.row, wrap = ls.wrap;
  float M = row ? cw : ch, C = row ? ch : cw;
  float G = row ? ls.gapX : ls.gapY, Gc = row ? ls.gapY : ls.gapX;
  Align A = ls.align == alignAuto ? Stretch : ls.align;
  size_t first = fs.items.size();
  bool anyBaseline = false;

  // 1. Items.
  for (node* c = e->first; c; c = c->next) {
    if (!inFlow(c)) continue;
    flexItem it;
    it.e = c;
    it.marginMain = row ? marginX(c) : marginY(c);
    it.marginCr = row ? marginY(c) : marginX(c);
    float v, base;
    float crossW = -1;  // the width a column child is measured at, found when needed
    auto cross = [&] { return crossW >= 0 ? crossW : (crossW = crossOf(c, cw, A, wrap)); };
    if (resolve(c->ls.basis, percentBase(M), v)) base = v;
    else if (row) base = resolve(c->ls.width, percentBase(cw), v) ? v : contentWidth(c, true);
    else base = resolve(c->ls.height, percentBase(ch), v) ? v : naturalHeight(c, cross(), ch);
    float minMain = 0, maxMain = unbounded;
    float cb = row ? cw : ch;
    if (resolve(row ? c->ls.maxW : c->ls.maxH, percentBase(cb), v)) maxMain = v;
    if (resolve(row ? c->ls.minW : c->ls.minH, percentBase(cb), v)) {
      minMain = v;
    } else if (row) {
      // A row item that neither scrolls nor clips has an automatic minimum: its intrinsic size,
      // capped by its maximum and its own width. Content of 120 in a width of 80 gives 80.
      if (!scrolls(c) && !(c->flags & flagClipX)) {
        minMain = std::min(intrinsic(c, false), maxMain);
        if (resolve(c->ls.width, percentBase(cw), v)) minMain = std::min(minMain, v);
      }
    } else if (!scrolls(c) && !(c->flags & flagClipY) && c->ls.grow == 0) {
      // A growing column child skips this minimum and may shrink down to its padding.
      minMain = std::min(heightAt(c, cross(), unbounded), maxMain);
      if (resolve(c->ls.height, percentBase(ch), v)) minMain = std::min(minMain, v);
    }
    it.pad = row ? padX(c) : padY(c);
    it.base = std::max(base, it.pad);
    it.minMain = std::max(minMain, it.pad);
    it.maxMain = std::max(maxMain, it.pad);
    it.hyp = std::max(it.minMain, std::min(it.base, it.maxMain));
    if (A == Baseline || c->ls.self == Baseline) anyBaseline = true;
    it.crossW = crossW;
    // Pushed only after all measuring, since a nested layout may use and reallocate the same list.
    fs.items.push_back(it);
  }
  size_t last = fs.items.size();

  // 2. Lines.
  size_t firstLine = fs.lines.size();
  if (last > first) {
    flexLine line;
    line.start = first;
    for (size_t i = first; i < last; i++) {
      float o = fs.items[i].hyp + fs.items[i].marginMain;
      // The test on line.start keeps at least one item on a line, however wide. With a size of
      // 100, a gap of 10 and items of 40, two fit at 90 and the third would need 140, so it starts
      // a new line.
      if (wrap && M != unbounded && i > line.start && M < line.main + G + o) {
        line.end = i;
        fs.lines.push_back(line);
        line = flexLine{};
        line.start = i;
      }
      if (i > line.start) line.main += G;
      line.main += o;
    }
    line.end = last;
    fs.lines.push_back(line);
  }
  size_t lastLine = fs.lines.size();
  size_t nLines = lastLine - firstLine;

  // 3. Main sizes.
  for (size_t li = firstLine; li < lastLine; li++) {
    flexLine& l = fs.lines[li];
    for (size_t i = l.start; i < l.end; i++) fs.items[i].main = fs.items[i].hyp;
    if (M == unbounded) continue;
    float gaps = static_cast<float>(l.end - l.start - 1) * G;
    float space = M - gaps;
    resolveFlexible(fs.items, l.start, l.end, space, l.main - gaps < space);
    l.main = gaps;
    for (size_t i = l.start; i < l.end; i++) l.main += fs.items[i].main + fs.items[i].marginMain;
  }

  // 4. Cross sizes.
  for (size_t li = firstLine; li < lastLine; li++) {
    for (size_t i = fs.lines[li].start; i < fs.lines[li].end; i++) {
      node* c = fs.items[i].e;
      // A row item's height depends on its final width, so this has to follow step 3.
      float cross = row                     ? heightAt(c, fs.items[i].main, ch)
                    : fs.items[i].crossW >= 0 ? fs.items[i].crossW
                                              : crossOf(c, cw, A, wrap);
      fs.items[i].cross = cross;
      fs.lines[li].cross = std::max(fs.lines[li].cross, cross + fs.items[i].marginCr);
    }
  }

  // 5. Baselines.
  if (anyBaseline) {
    for (size_t li = firstLine; li < lastLine; li++) {
      float above = 0, below = 0;
      bool any = false;
      for (size_t i = fs.lines[li].start; i < fs.lines[li].end; i++) {
        node* c = fs.items[i].e;
        if (!byBaseline(c, A, e)) continue;
        float cross = fs.items[i].cross, bl;
        if (!row) {
          // A column aligns its children's left edges; in right-to-left that edge is measured from
          // the right, hence the width plus the right margin.
          bl = e->rtl() ? cross + edge(c->ls.margin[sideRight]) : edge(c->ls.margin[sideLeft]);
        } else {
          // The baseline can be read only after layout at the final size. Step 8 leaves baseline
          // items unstretched, so step 10 need not repeat this.
          layoutBox(c, fs.items[i].main, cross);
          fs.items[i].laidOut = true;
          auto [b, ok] = boxBaseline(c);
          bl = (ok ? b : cross) + edge(c->ls.margin[sideTop]);
        }
        flexItem& it = fs.items[i];
        it.baseline = bl;
        it.byBase = true;
        // Heights 20 and 30 with baselines at 15 and 10, without margins, give 15 above and 20
        // below: the line becomes 35 high, more than either child.
        above = any ? std::max(above, bl) : bl;
        below = any ? std::max(below, cross + it.marginCr - bl) : cross + it.marginCr - bl;
        any = true;
      }
      if (any) {
        fs.lines[li].baseline = above;
        fs.lines[li].cross = std::max(fs.lines[li].cross, above + below);
      }
    }
  }

  // 6. A single line fills the cross size.
  if (nLines == 1 && C != unbounded && !wrap) fs.lines[firstLine].cross = C;

  // 7. Lines on the cross axis.
  float T = 0;
  for (size_t li = firstLine; li < lastLine; li++) T += fs.lines[li].cross;
  if (nLines > 1) T += Gc * static_cast<float>(nLines - 1);
  float O = 0, B = 0;
  Align ac = ls.alignContent;
  if (ac != alignAuto && C != unbounded && nLines > 0 && (wrap || nLines > 1)) {
    float free = C - T, n = static_cast<float>(nLines);
    if (ac == Stretch) {
      if (free > 0) {
        for (size_t li = firstLine; li < lastLine; li++) fs.lines[li].cross += free / n;
        T = C;
      }
    } else if (free >= 0) {
      switch (ac) {
        case Center: O = free / 2; break;
        case End: O = free; break;
        case SpaceBetween: B = nLines > 1 ? free / (n - 1) : 0; break;
        case SpaceAround: B = free / n; O = B / 2; break;
        case SpaceEvenly: B = free / (n + 1); O = B; break;
        default: break;
      }
    } else if (ac == Center) {
      // Lines that overflow still follow Center and End, with a negative offset: 140 in 100
      // centred starts at -20. The spacing kinds and Stretch stay at the start.
      O = free / 2;
    } else if (ac == End) {
      O = free;
    }
  }

  // 8. Stretching.
  for (size_t li = firstLine; li < lastLine; li++) {
    for (size_t i = fs.lines[li].start; i < fs.lines[li].end; i++) {
      flexItem& it = fs.items[i];
      const node* c = it.e;
      if (!stretches(c, A, row)) continue;
      float v;
      float room = fs.lines[li].cross - it.marginCr;
      if (row) {
        if (!resolve(c->ls.height, percentBase(ch), v) && c->ls.aspect == 0) it.cross = clampH(c, room, ch);
      } else if (!resolve(c->ls.width, percentBase(cw), v)) {
        it.cross = clampW(c, room, cw);
      }
    }
  }

  // 9. The content size.
  float L = 0;
  for (size_t li = firstLine; li < lastLine; li++) L = std::max(L, fs.lines[li].main);
  std::pair<float, float> used = row ? std::pair{L, T} : std::pair{T, L};
  if (!commit) return used;

  // 10. Positions.
  bool rtl = e->rtl();
  // Right-to-left and reverse cancel each other out in a row.
  bool mainRev = (row && rtl) != ls.reverse;
  bool crossRev = (!row && rtl) != ls.wrapReverse;
  // An open axis takes the content size, which gives reversed positions an extent to mirror in.
  float mainSize = M != unbounded ? M : L, crossSize = C != unbounded ? C : T;
  int ml = mainMargins[row][0], mt = mainMargins[row][1];
  if (mainRev) std::swap(ml, mt);
  int cl = crossMargins[row][0], ct = crossMargins[row][1];
  if (crossRev) std::swap(cl, ct);
  float offX = ls.pad[sideLeft] + ls.border[sideLeft], offY = ls.pad[sideTop] + ls.border[sideTop];
  float cursorC = O;
  for (size_t li = firstLine; li < lastLine; li++) {
    // Copied, because layoutBox below may append to the lists and move their storage.
    const flexLine l = fs.lines[li];
    size_t k = l.end - l.start;
    // Held at 0, so an overflowing line runs out at its end instead of shifting back.
    float free = std::max(mainSize - l.main, 0.0f);
    float offset = 0, spacing = 0;
    switch (ls.justify) {
      case Center: offset = free / 2; break;
      case End: offset = free; break;
      case SpaceBetween: spacing = k > 1 ? free / static_cast<float>(k - 1) : 0; break;
      case SpaceAround: spacing = free / static_cast<float>(k); offset = spacing / 2; break;
      case SpaceEvenly: spacing = free / static_cast<float>(k + 1); offset = spacing; break;
      default: break;
    }
    int autos = 0;
    for (size_t i = l.start; i < l.end; i++) {
      const float* m = fs.items[i].e->ls.margin;
      autos += isAuto(m[ml]) + isAuto(m[mt]);
    }
    float share = 0;
    if (autos > 0) {
      // Auto margins take all the free space before justify gets any: 90 over three of them is 30
      // each.
      share = free / static_cast<float>(autos);
      offset = spacing = 0;
    }
    float cursor = offset;
    for (size_t i = l.start; i < l.end; i++) {
      const flexItem it = fs.items[i];
      node* c = it.e;
      const float* m = c->ls.margin;
      float lead = isAuto(m[ml]) ? share : m[ml], trail = isAuto(m[mt]) ? share : m[mt];
      // Reversed, the position is mirrored: in 200, an item of 50 with a lead of 10 lands at 140.
      float mainPos = mainRev ? mainSize - (cursor + lead) - it.main : cursor + lead;
      float cfree = l.cross - it.cross - it.marginCr;
      bool la = isAuto(m[cl]), ta = isAuto(m[ct]);
      float cpos;
      if (la && ta) cpos = std::max(cfree, 0.0f) / 2;
      else if (la) cpos = std::max(cfree, 0.0f);
      else if (ta) cpos = 0;
      else if (it.byBase) cpos = l.baseline - it.baseline;
      else {
        Align a = effective(c, A);
        cpos = a == Center ? cfree / 2 : a == End ? cfree : 0;
      }
      cpos += cursorC + (la ? 0 : m[cl]);
      if (crossRev) cpos = crossSize - cpos - it.cross;
      c->x = (row ? mainPos : cpos) + offX;
      c->y = (row ? cpos : mainPos) + offY;
      if (row) {
        if (!it.laidOut) layoutBox(c, it.main, it.cross);
      } else {
        layoutBox(c, it.cross, it.main);
      }
      // Applied after placement and left out of the cursor, so siblings do not move.
      auto [dx, dy] = relative(c, cw, ch);
      c->x += dx;
      c->y += dy;
      cursor += it.main + lead + trail + G + spacing;
    }
    cursorC += l.cross + Gc + B;
  }
  return used;
}

}  // namespace vexa::ui
