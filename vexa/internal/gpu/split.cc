// Cutting one instance into scissored pieces of itself: horizontal bands around a hole (a
// border ring over a transparent inside, a shadow cut out under its caster), and corner
// pieces that leave most of a continuous-cornered shape to a square-cornered copy.

#include <algorithm>
#include <climits>
#include <cmath>

#include "vexa/internal/gpu/impl.h"

namespace vexa::gpu {
namespace {

// Spare pixels kept between a cut and a shape's edge: spanOf is asked for the outer shape grown by
// this much and for each hole shrunk by it, so the soft edge pixels stay inside the drawn strips.
constexpr int bandMargin = 2;
constexpr int minBandRows = 8;
constexpr int64_t curvedWeight = 6;
constexpr float cornerExtent = 1.528665f;

// When ok is false the row has no span and l and r must not be used.
struct extent {
  float l = 0, r = 0;
  bool ok = false;
};

// The horizontal extent at row y of s grown by t.
extent spanOf(const rounded& s, float y, float t) {
  float y0 = s.r.Y - t, y1 = s.r.Y + s.r.H + t, x0 = s.r.X - t, x1 = s.r.X + s.r.W + t;
  if (y < y0 || y > y1 || x1 <= x0) return {};
  bool top = y < s.r.Y + s.r.H / 2;
  float d = top ? y - y0 : y1 - y;
  auto insetOf = [&](float radius) {
    float rho = std::max(radius + t, 0.0f);
    return rho > d ? rho - std::sqrt(std::max(rho * rho - (rho - d) * (rho - d), 0.0f)) : 0.0f;
  };
  float l = x0 + insetOf(top ? s.radii[0] : s.radii[3]);
  float r = x1 - insetOf(top ? s.radii[1] : s.radii[2]);
  return {l, r, l < r};
}

// Corner insets shrink towards the middle, so the row of the band nearest the shape's middle
// bounds the whole band.
extent widest(const rounded& s, float y0, float y1, float t) {
  return spanOf(s, std::min(std::max(s.r.Y + s.r.H / 2, y0), y1), t);
}

// Takes the shape shrunk by t. The tightest row is at one end of the band, so both ends are
// measured and intersected; if either has no span, the band cannot be treated as hollow.
extent narrowest(const rounded& s, float y0, float y1, float t) {
  extent a = spanOf(s, y0, -t), b = spanOf(s, y1, -t);
  extent out{std::max(a.l, b.l), std::min(a.r, b.r), false};
  out.ok = a.ok && b.ok && out.r > out.l;
  return out;
}

// Prices a plan as pixels shaded plus a fixed charge per strip. A band 100 wide and 10 high with a
// hole from 20 to 80 costs 400 pixels and two charges, against 1000 and one. holeL not below holeR
// means no hole.
int64_t bandsCost(const std::vector<band>& bands) {
  int64_t c = 0;
  for (const band& bd : bands) {
    auto strip = [&](int32_t l, int32_t r) {
      Scissor s{l, bd.top, r, bd.bottom};
      if (!s.Empty()) c += s.Area() + bandCost;
    };
    if (bd.holeL < bd.holeR) {
      strip(bd.left, bd.holeL);
      strip(bd.holeR, bd.right);
    } else {
      strip(bd.left, bd.right);
    }
  }
  return c;
}

// Gives the lines beyond which no corner bends the outline, rounded inwards. A 100 by 80 rect at
// the origin with radii 10 has a reach of 16.29, giving 17, 17, 83, 63. Large radii can make the
// result inverted, which addCorners has to handle.
Scissor cornerLines(const scene::Rect& r, const Vec4& radii, float reachX, float reachY) {
  auto g = [&](int i, int j) { return 1 + cornerExtent * std::max(std::fabs(radii[size_t(i)]), std::fabs(radii[size_t(j)])); };
  return {ceilI(r.X + reachX + g(0, 3)), ceilI(r.Y + reachY + g(0, 1)), floorI(r.X + r.W - g(1, 2) - reachX),
          floorI(r.Y + r.H - g(2, 3) - reachY)};
}

}  // namespace

// True means draw the strips left in bands, which may be none at all; false means draw the
// instance whole.
bool Builder::state::planBands(const Scissor& whole, const std::optional<rounded>& outer, std::span<const rounded> holes) {
  bands.clear();
  if (whole.Area() <= bandCost || holes.empty()) return false;
  int32_t top = whole.Top, bottom = whole.Bottom;
  if (outer) {
    top = std::max(top, floorI(outer->r.Y - bandMargin));
    bottom = std::min(bottom, ceilI(outer->r.Y + outer->r.H + bandMargin));
  }
  int32_t hTop = INT32_MIN, hBottom = INT32_MAX;
  float rTop = 0, rBottom = 0;
  for (const rounded& h : holes) {
    hTop = std::max(hTop, ceilI(h.r.Y + bandMargin));
    hBottom = std::min(hBottom, floorI(h.r.Y + h.r.H - bandMargin));
    rTop = std::max({rTop, h.radii[0], h.radii[1]});
    rBottom = std::max({rBottom, h.radii[2], h.radii[3]});
  }
  // No row of the outer shape is visible, so the plan is to draw nothing. Returning here also
  // guarantees top < bottom, which the clamp below requires.
  if (top >= bottom) return true;
  int64_t saved = 0;
  {
    // A cheap, generous estimate of the pixels saved, ignoring the holes' rounding, so the search
    // is skipped where it could hardly pay.
    Scissor inHoles = whole;
    for (const rounded& h : holes) {
      inHoles = inHoles.Intersect({ceilI(h.r.X + bandMargin), ceilI(h.r.Y + bandMargin), floorI(h.r.X + h.r.W - bandMargin),
                                   floorI(h.r.Y + h.r.H - bandMargin)});
    }
    saved = inHoles.Area();
  }
  if (outer) {
    Scissor ob{floorI(outer->r.X - bandMargin), floorI(outer->r.Y - bandMargin), ceilI(outer->r.X + outer->r.W + bandMargin),
               ceilI(outer->r.Y + outer->r.H + bandMargin)};
    saved += whole.Area() - whole.Intersect(ob).Area();
    for (float rho : outer->radii) saved += int64_t((rho + bandMargin) * (rho + bandMargin));
  }
  if (saved <= 2 * bandCost) return false;
  // Between mTop and mBottom the holes' sides are straight. If the corners meet, the range
  // collapses to its midpoint: hole rows 12 to 40 with radii 20 give 32 and 20, so both become 26.
  int32_t mTop = hTop + ceilI(rTop), mBottom = hBottom - ceilI(rBottom);
  if (mBottom < mTop) mTop = mBottom = int32_t((int64_t(mTop) + mBottom) / 2);
  auto clampRow = [&](int32_t v) { return std::clamp(v, top, bottom); };
  hTop = clampRow(hTop), hBottom = clampRow(hBottom), mTop = clampRow(mTop), mBottom = clampRow(mBottom);
  int64_t best = whole.Area() + bandCost;
  int32_t rows = std::max(mTop - hTop, hBottom - mBottom);
  bool found = false;
  int64_t last = INT64_MAX;
  auto addBand = [&](int32_t y0, int32_t y1) {
    if (y1 <= y0) return;
    band bd{y0, y1, whole.Left, whole.Right, 0, 0};
    if (outer) {
      extent e = widest(*outer, float(y0), float(y1), bandMargin);
      if (!e.ok) return;
      // Outer edges round outwards and hole edges inwards, so a partly covered column is still
      // drawn.
      bd.left = std::max(bd.left, floorI(e.l)), bd.right = std::min(bd.right, ceilI(e.r));
    }
    if (hTop <= y0 && y1 <= hBottom) {
      float l = -INFINITY, r = INFINITY;
      // A band is hollow only where every hole is; one hole without a span leaves the band drawn
      // at full width.
      bool all = true;
      for (const rounded& h : holes) {
        extent e = narrowest(h, float(y0), float(y1), bandMargin);
        if (!e.ok) {
          all = false;
          break;
        }
        l = std::max(l, e.l), r = std::min(r, e.r);
      }
      if (all) bd.holeL = std::max(ceilI(l), bd.left), bd.holeR = std::min(floorI(r), bd.right);
    }
    if (bd.left < bd.right) bandsTry.push_back(bd);
  };
  // Slices the curved rows ever finer while slices keep at least minBandRows rows and the cost
  // keeps falling. With 40 curved rows, k is tried at 1, 2 and 4, since 8 would leave 5 rows.
  for (int k = 1; k <= 32; k *= 2) {
    if (k >= 2 && rows / k < minBandRows) break;
    bandsTry.clear();
    if (hTop < hBottom) {
      addBand(top, hTop);
      // Each slice ends on the exact row where the next begins, so no row is missed or blended
      // twice.
      for (int i = 0; i < k; i++) addBand(hTop + (mTop - hTop) * i / k, hTop + (mTop - hTop) * (i + 1) / k);
      addBand(mTop, mBottom);
      for (int i = 0; i < k; i++) addBand(mBottom + (hBottom - mBottom) * i / k, mBottom + (hBottom - mBottom) * (i + 1) / k);
      addBand(hBottom, bottom);
    } else {
      addBand(top, bottom);
    }
    int64_t c = bandsCost(bandsTry);
    if (c < best) {
      std::swap(bands, bandsTry);
      best = c, found = true;
    }
    if (c >= last) break;
    last = c;
  }
  return found;
}

// Expects planBands to have just returned true. Each strip reaches add through split and
// splitScissor, which are cleared at the end, so this must not run inside another split.
void Builder::state::addBands(const Instance& in, const scene::Affine& m) {
  for (const band& bd : bands) {
    Scissor strips[2];
    int n = 0;
    if (bd.holeL < bd.holeR) {
      strips[n++] = {bd.left, bd.top, bd.holeL, bd.bottom};
      strips[n++] = {bd.holeR, bd.top, bd.right, bd.bottom};
    } else {
      strips[n++] = {bd.left, bd.top, bd.right, bd.bottom};
    }
    for (int i = 0; i < n; i++) {
      if (strips[i].Empty()) continue;
      split = true, splitScissor = strips[i];
      addCut(in, 0, m);
    }
  }
  split = false, splitScissor = {};
}

void Builder::state::addCut(const Instance& in, Texture image, const scene::Affine& m) {
  if (cutCorners && !b.NoCornerSplit) {
    addCorners(in, image, m);
  } else {
    add(in, image, m);
  }
}

void Builder::state::addCorners(const Instance& in, Texture image, const scene::Affine& m) {
  // cornersOf
  if (m.Set || !(anyNegative(in.Radii) || (int(in.Params[0]) == KindShadow && anyNegative(in.Inner)))) {
    add(in, image, m);
    return;
  }
  scene::Rect r = vecRect(in.Rect);
  Scissor free;
  float e;
  int64_t weight;
  if (int(in.Params[0]) == KindShadow) {
    float sigma = in.Params[2];
    float corner = 0;
    for (float v : in.Radii) corner = std::max(corner, std::fabs(v));
    free = cornerLines(r, {corner, corner, corner, corner}, 9 * sigma, 3 * sigma);
    // A shadow with a cut-out must also avoid the bent corners of that inner shape before a square
    // copy can replace it.
    if (in.UV[2] > 0 && in.UV[3] > 0) free = free.Intersect(cornerLines(vecRect(in.UV), in.Inner, 0, 0));
    e = 1 + 3 * sigma;
    weight = curvedWeight;
  } else {
    free = cornerLines(r, in.Radii, 0, 0);
    e = 1;
    weight = 1;
  }
  Scissor quad = quadOf(r, e);
  // Inside a band the pieces stay within that band's strip; otherwise the current clip bounds
  // them, so the stack must not be empty.
  Scissor region = split ? splitScissor : stack.back().scissor;
  Scissor f = quad.Intersect(region);
  // When the corners meet vertically the lines cross. With Top 40 and Bottom 30, both zones meet
  // at row 30 and the middle is empty, so nothing overlaps.
  int32_t freeTop = std::min(free.Top, free.Bottom);
  Scissor zones[2] = {{f.Left, f.Top, f.Right, std::min(freeTop, f.Bottom)},
                      {f.Left, std::max(free.Bottom, f.Top), f.Right, f.Bottom}};
  Scissor middle{f.Left, std::max(f.Top, freeTop), f.Right, std::min(free.Bottom, f.Bottom)};
  int64_t saved = middle.Area();
  struct piece {
    Scissor s;
    bool twin;
  };
  // At most two curved ends for each zone, the middle, and the two spans between corners.
  piece pieces[7];
  int n = 0;
  auto pushPiece = [&](const Scissor& s, bool twin) {
    if (!s.Empty()) pieces[n++] = {s, twin};
  };
  Scissor between[2] = {};
  for (int j = 0; j < 2; j++) {
    const Scissor& z = zones[j];
    int32_t lo = std::max(z.Left, free.Left), hi = std::min(z.Right, free.Right);
    if (lo < hi && z.Bottom > z.Top) {
      // A zone of 18 rows with free columns 17 to 83 gains 18 * 66 = 1188, or six times that for a
      // shadow. It must outweigh the extra pieces at its ends, or the zone stays whole with its
      // true corners.
      int64_t gain = weight * int64_t(z.Bottom - z.Top) * (hi - lo);
      int c = (z.Left < lo ? 1 : 0) + (hi < z.Right ? 1 : 0);
      if (gain > c * pieceCost) {
        pushPiece({z.Left, z.Top, lo, z.Bottom}, false);
        pushPiece({hi, z.Top, z.Right, z.Bottom}, false);
        between[j] = {lo, z.Top, hi, z.Bottom};
        saved += gain;
        continue;
      }
    }
    pushPiece(z, false);
  }
  pushPiece(middle, true);
  pushPiece(between[0], true);
  pushPiece(between[1], true);
  // The instance would cost one piece anyway, so only the n - 1 extra ones are charged against the
  // saving.
  if (n > 0 && saved > int64_t(n - 1) * pieceCost) {
    Instance sq = in;
    sq.Radii = {}, sq.Inner = {};
    // addBands may already have set a strip, so its state is put back rather than cleared.
    bool wasSplit = split;
    Scissor wasScissor = splitScissor;
    for (int i = 0; i < n; i++) {
      split = true, splitScissor = pieces[i].s;
      add(pieces[i].twin ? sq : in, image, m);
    }
    split = wasSplit, splitScissor = wasScissor;
    return;
  }
  add(in, image, m);
}

}  // namespace vexa::gpu
