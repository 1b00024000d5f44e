// Box shadows drawn analytically: the rounded rectangle convolved with a Gaussian of sigma
// Blur/2, with an exact error-function profile across x and a four-point integration down y
// that follows the corners row by row. No pixel buffer is blurred.

#include <algorithm>
#include <cmath>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/blend.h"

namespace vexa::raster {
namespace {

int floorI(float v) { return scene::SatInt(std::floor(v)); }
int ceilI(float v) { return scene::SatInt(std::ceil(v)); }

// The quantities of one shadow box.
struct shadowBox {
  float sigma, ext, k, far;
  float cx, cy, hx, hy;
  float corner;
  bool continuous;
  contCorner cc;

  shadowBox(const scene::Op& op, const scene::Rect& r, const scene::Radii& radii) {
    sigma = op.Blur * 0.5f;
    ext = 3 * sigma;
    k = 0.70710677f / sigma;
    far = 2.6f / k;
    cx = r.X + r.W / 2, cy = r.Y + r.H / 2, hx = r.W / 2, hy = r.H / 2;
    scene::Radii f = scene::FitRadii(r, radii);
    corner = std::max({std::fabs(f[0]), std::fabs(f[1]), std::fabs(f[2]), std::fabs(f[3])});
    continuous = op.Continuous && corner > 0;
    if (continuous) cc = newContCorner(corner, corner, corner, r.W, r.H);
  }
};

// One row of the vertical integration: four samples with their weights and half-widths.
struct rowSamples {
  float w[4], half[4];
  float sum = 0, narrowest = 0;

  rowSamples(const shadowBox& b, int y) {
    float dy = float(y) + 0.5f - b.cy;
    float low = std::min(std::max(dy - b.hy, -b.ext), dy + b.hy);
    float high = std::min(std::max(b.ext, dy - b.hy), dy + b.hy);
    float step = (high - low) / 4;
    narrowest = b.hx;
    for (int i = 0; i < 4; i++) {
      float t = low + (float(i) + 0.5f) * step;
      w[i] = gaussian(t, b.sigma) * step;
      sum += w[i];
      float h = b.hx;
      float off = std::fabs(dy - t), a = b.hy - off;
      if (b.continuous) {
        if (a < b.cc.e) h = b.hx - b.cc.inset(a).first;
      } else {
        float q = (b.hy - b.corner) - off;
        if (q < 0) h = (b.hx - b.corner) + std::sqrt(std::max(0.0f, b.corner * b.corner - q * q));
      }
      half[i] = h;
      narrowest = std::min(narrowest, h);
    }
  }
};

// The horizontal factor of column x of a row with its own half-widths.
inline float factor(const shadowBox& b, const rowSamples& rs, int x) {
  float d = float(x) + 0.5f - b.cx, e = 0;
  for (int i = 0; i < 4; i++) {
    e += rs.w[i] * 0.5f * (erfApprox(b.k * (d + rs.half[i])) - erfApprox(b.k * (d - rs.half[i])));
  }
  return e;
}

// The factors of columns [from, to), into out[x − base]; the loop is branch-free so that the
// compiler vectorises it.
void horizontal(const shadowBox& b, const rowSamples& rs, int from, int to, int base, float* out) {
  for (int x = from; x < to; x++) out[x - base] = factor(b, rs, x);
}

// The factors a row needs: every column but the interior [ml, mh), which is drawn apart.
void rowFactors(const shadowBox& b, const rowSamples& rs, int first, int end, int ml, int mh, float* out) {
  if (ml >= mh) ml = mh = end;
  horizontal(b, rs, first, std::max(first, std::min(ml, end)), first, out);
  horizontal(b, rs, std::max(first, std::min(mh, end)), end, first, out);
}

}  // namespace

float erfApprox(float x) {
  float a = std::fabs(x);
  float q = 1 + 0.278393f * a + 0.230389f * x * x + 0.078108f * (x * x) * (x * x);
  float q2 = q * q;
  return std::copysign(1 - 1 / (q2 * q2), x);
}

float gaussian(float x, float sigma) {
  return float(std::exp(-double(x) * x / (2 * double(sigma) * sigma))) / (2.5066283f * sigma);
}

void bandRenderer::shadow(const scene::Op& op) {
  const scene::Rect& R = op.Rect;
  bool cast = op.Cast.W > 0 && op.Cast.H > 0;
  float sigma = op.Blur * 0.5f;
  if (sigma < 0.5f && !cast) {
    scene::Op f = op;
    f.Kind = scene::OpFill;
    f.Paint = scene::PaintSolid;
    f.Border = {};
    fill(f);
    return;
  }
  Vec4 c = op.Color.Premul(opacityOf(op));
  shape box = opShape(R, op.Radii, op.Continuous);
  shape caster = opShape(op.Cast, op.CastRadii, op.Continuous);
  if (sigma < 0.5f) {
    int c0 = std::max(x0, floorI(R.X)), c1 = std::min(x1, ceilI(R.X + R.W));
    int r0 = std::max(y0, floorI(R.Y)), r1 = std::min(y1, ceilI(R.Y + R.H));
    for (int y = r0; y < r1; y++) {
      span ks = cast ? pixelSpan(caster, y) : span{};
      for (int x = c0; x < c1; x++) {
        if (ks.lo <= x && x < ks.hi) {
          x = ks.hi - 1;
          continue;
        }
        float cov = pixelCoverage(box, x, y) * (1 - pixelCoverage(caster, x, y));
        if (cov > 0) blend(pixel(x, y), c, cov * clipCoverage(x, y));
      }
    }
    return;
  }
  shadowBox b(op, R, op.Radii);
  int first = std::max(x0, floorI(R.X - b.ext)), end = std::min(x1, ceilI(R.X - b.ext + R.W + 2 * b.ext));
  int r0 = std::max(y0, floorI(R.Y - b.ext)), r1 = std::min(y1, ceilI(R.Y - b.ext + R.H + 2 * b.ext));
  if (first >= end || r0 >= r1) return;
  size_t n = size_t(end - first);
  if (profile.size() < 3 * n) profile.resize(3 * n);
  float* prof = profile.data();
  float* factors = profile.data() + n;
  for (int x = first; x < end; x++) {
    float d = float(x) + 0.5f - b.cx;
    prof[x - first] = 0.5f * (erfApprox(b.k * (d + b.hx)) - erfApprox(b.k * (d - b.hx)));
  }
  int kx0 = floorI(op.Cast.X), ky0 = floorI(op.Cast.Y);
  int kx1 = ceilI(op.Cast.X + op.Cast.W), ky1 = ceilI(op.Cast.Y + op.Cast.H);
  for (int y = r0; y < r1; y++) {
    rowSamples rs(b, y);
    if (rs.sum <= 0.002f) continue;
    span cs = clipSolid(y);
    int ml = std::max({ceilI(b.cx - rs.narrowest + b.far - 0.5f), first, cs.lo});
    int mh = std::min({floorI(b.cx + rs.narrowest - b.far - 0.5f) + 1, end, cs.hi});
    bool casterRow = cast && ky0 <= y && y < ky1;
    span ks = casterRow ? pixelSpan(caster, y) : span{};
    int cx0 = casterRow ? kx0 : 0, cx1 = casterRow ? kx1 : 0;
    bool casterCols = cx0 < cx1;
    uint8_t* row = dst->Row(y);
    if (casterCols) {
      blendSpan(row, ml, std::min(cx0, mh), c, rs.sum);
      blendSpan(row, std::max(cx1, ml), mh, c, rs.sum);
    } else {
      blendSpan(row, ml, mh, c, rs.sum);
    }
    bool plain = rs.narrowest == b.hx;
    if (!plain) rowFactors(b, rs, first, end, ml, mh, factors);
    // The per-pixel columns: everything but the interior run (unless under the caster's
    // columns) and the caster's solid span, as coverages for one vectorised blend per run.
    float* cov = factors + n;
    auto covAt = [&](int x) {
      float e;
      if (plain) {
        e = rs.sum * prof[x - first];
      } else {
        e = (ml <= x && x < mh) ? factor(b, rs, x) : factors[x - first];
      }
      if (casterCols && cx0 <= x && x < cx1) e *= 1 - pixelCoverage(caster, x, y);
      if (!(e > 0.002f)) return 0.0f;
      if (x < cs.lo || x >= cs.hi) e *= clipCoverage(x, y);
      return e;
    };
    auto blendRun = [&](int from, int to) {
      from = std::max(from, first), to = std::min(to, end);
      if (from >= to) return;
      float* out = cov + (from - first);
      const float* src = plain ? prof + (from - first) : factors + (from - first);
      float k = plain ? rs.sum : 1.0f;
      // Outside the interior, away from the caster's columns and inside the clip's solid
      // span a column's coverage is its factor, dropped at 0.002 or less: one plain loop.
      for (int i = 0, m = to - from; i < m; i++) {
        float e = k * src[i];
        out[i] = e > 0.002f ? e : 0.0f;
      }
      // The other columns of the run take the whole rule.
      auto exact = [&](int a, int z) {
        for (int x = std::max(a, from); x < std::min(z, to); x++) cov[x - first] = covAt(x);
      };
      if (casterCols) exact(cx0, cx1);
      exact(from, cs.lo);
      exact(cs.hi, to);
      if (ml < mh) exact(ml, mh);
      blendRow(row + 4 * size_t(from), out, to - from, c);
    };
    // Runs never cross the caster's solid span, which stays unshadowed.
    auto run = [&](int from, int to) {
      if (ks.lo >= ks.hi) return blendRun(from, to);
      blendRun(from, std::min(to, ks.lo));
      blendRun(std::max(from, ks.hi), to);
    };
    if (ml >= mh) {
      run(first, end);
    } else {
      run(first, ml);
      run(mh, end);
      if (casterCols) run(std::max(cx0, ml), std::min(cx1, mh));
    }
  }
}

void bandRenderer::insetShadow(const scene::Op& op) {
  const scene::Rect& K = op.Cast;
  int first = std::max(x0, floorI(K.X)), end = std::min(x1, ceilI(K.X + K.W));
  int r0 = std::max(y0, floorI(K.Y)), r1 = std::min(y1, ceilI(K.Y + K.H));
  if (first >= end || r0 >= r1) return;
  Vec4 c = op.Color.Premul(opacityOf(op));
  shape box = opShape(K, op.CastRadii, op.Continuous);
  bool holeEmpty = op.Rect.W <= 0 || op.Rect.H <= 0;
  shape hole = opShape(op.Rect, op.Radii, op.Continuous);
  float sigma = op.Blur * 0.5f;
  if (sigma < 0.5f || holeEmpty) {
    for (int y = r0; y < r1; y++) {
      span hs = holeEmpty ? span{} : pixelSpan(hole, y);
      for (int x = first; x < end; x++) {
        if (hs.lo <= x && x < hs.hi) {
          x = hs.hi - 1;
          continue;
        }
        float cov = pixelCoverage(box, x, y);
        if (!holeEmpty) cov *= 1 - pixelCoverage(hole, x, y);
        if (cov > 0) blend(pixel(x, y), c, cov * clipCoverage(x, y));
      }
    }
    return;
  }
  shadowBox b(op, op.Rect, op.Radii);
  size_t n = size_t(end - first);
  if (profile.size() < n) profile.resize(n);
  float* factors = profile.data();
  for (int y = r0; y < r1; y++) {
    rowSamples rs(b, y);
    span cs = clipSolid(y);
    int ml = 0, mh = 0;
    if (1 - rs.sum <= 0.002f) {
      ml = std::max(ceilI(b.cx - rs.narrowest + b.far - 0.5f), first);
      mh = std::min(floorI(b.cx + rs.narrowest - b.far - 0.5f) + 1, end);
    }
    rowFactors(b, rs, first, end, ml, mh, factors);
    uint8_t* row = dst->Row(y);
    for (int x = first; x < end; x++) {
      if (ml <= x && x < mh) {
        x = mh - 1;
        continue;
      }
      float cov = pixelCoverage(box, x, y) * (1 - factors[x - first]);
      if (cov <= 0.002f) continue;
      if (x < cs.lo || x >= cs.hi) cov *= clipCoverage(x, y);
      blend(row + 4 * size_t(x), c, cov);
    }
  }
}

}  // namespace vexa::raster
