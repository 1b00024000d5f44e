// Effects drawn through their CPU implementations, the blurred backdrop they read, and the
// blurred copies of images drawn with a blur. Both blurs first reduce the picture by the
// backdrop's down factor, then run a separable Gaussian along rows and columns: the backdrop
// repeats its edge pixels, the image blur reads transparent beyond the image.

#include <algorithm>
#include <cmath>

#include "vexa/internal/raster/blend.h"
#include "vexa/internal/raster/drawer.h"

namespace vexa::raster {
namespace {

// Rounded to a whole 1/255 step, as the GPU's 8-bit textures hold it.
inline float step255(float v) {
  // Written as a negated test so that NaN also gives 0 instead of reaching the floor below.
  if (!(v > 0)) return 0;
  if (v >= 1) return 1;
  return std::floor(v * 255 + 0.5f) / 255;
}

// One worker per texelWork units of work, rounded down: 200000 units give 3. Less than two shares
// gives 0 or 1, and callers take both to mean the calling thread does all the lines itself.
int workersFor(int64_t work) {
  return int(std::min<int64_t>(std::min<int64_t>(work / texelWork, processors()), maxWorkers));
}

}  // namespace

// The passes hand the picture back and forth: the average fills img.Pix, rows go from img.Pix to
// tmp_, and columns from tmp_ to img.Pix. The result therefore ends in img.Pix with or without a
// blur, and the order can't change.
void backdrop::read(const Image& dst, const scene::Backdrop& b) {
  static_cast<scene::Backdrop&>(img) = b;
  auto [w, h] = b.Size();
  img.W = std::max(w, 0), img.H = std::max(h, 0);
  size_t n = size_t(img.W) * img.H * 4;
  img.Pix.resize(n);
  tmp_.resize(n);
  lastWorkers = 0;
  if (n == 0) return;
  dst_ = &dst;
  run(averagePass, img.H, int64_t(b.Down) * img.W * b.Down);
  if (b.Radius == 0) return;
  // One-sided weights: entry o serves the taps at both −o and +o. blur takes its radius from the
  // vector's size, so the size has to be exactly Radius + 1 even after a read with a larger
  // radius.
  weights_.resize(size_t(b.Radius) + 1);
  for (int o = 0; o <= b.Radius; o++) weights_[size_t(o)] = scene::BlurWeight(o, b.Sigma);
  run(rowsPass, img.H, int64_t(2 * b.Radius + 1) * img.W);
  run(columnsPass, img.W, int64_t(2 * b.Radius + 1) * img.H);
}

void backdrop::run(passKind pass, int lines, int64_t work) {
  // Set before any line starts, since line() picks its work from it. Each line writes only its own
  // row or column of the output, so lines may run in any order.
  pass_ = pass;
  int workers = workersFor(int64_t(lines) * work);
  lastWorkers = std::max(lastWorkers, workers);
  if (workers > 1) {
    lines_.run(workers, lines, &backdrop::part, this);
    return;
  }
  for (int i = 0; i < lines; i++) line(i);
}

void backdrop::part(void* ctx, int, int index) { static_cast<backdrop*>(ctx)->line(index); }

void backdrop::line(int index) {
  switch (pass_) {
    case averagePass:
      average(index);
      break;
    case rowsPass:
      // Rows step 4 floats between taps and a whole row between lines; the columns pass swaps the
      // two. At W = 10 that is 4 and 40, then 40 and 4.
      blur(tmp_.data(), img.Pix.data(), 4, img.W * 4, img.W, index);
      break;
    case columnsPass:
      blur(img.Pix.data(), tmp_.data(), img.W * 4, 4, img.H, index);
      break;
  }
}

void backdrop::average(int j) {
  const scene::IntRect& a = img.Area;
  int down = img.Down;
  float scale = 1.0f / float(down * down);
  for (int i = 0; i < img.W; i++) {
    float sum[4] = {0, 0, 0, 0};
    for (int dy = 0; dy < down; dy++) {
      // Cells reaching past the area repeat its last row and column, so the divisor stays down².
      // With an area 10 wide and down 4, the third cell reads columns 8, 9, 9, 9. Only the far
      // edge is clamped, and to the area rather than to dst, so the area itself must lie inside
      // dst.
      int y = std::min(a.Min.Y + j * down + dy, a.Max.Y - 1);
      const uint8_t* row = dst_->Row(y);
      for (int dx = 0; dx < down; dx++) {
        int x = std::min(a.Min.X + i * down + dx, a.Max.X - 1);
        const uint8_t* p = row + 4 * size_t(x);
        // The target stores B, G, R, A; the sums are in R, G, B, A order.
        sum[0] += float(p[2]) / 255, sum[1] += float(p[1]) / 255, sum[2] += float(p[0]) / 255;
        sum[3] += float(p[3]) / 255;
      }
    }
    float* out = &img.Pix[(size_t(j) * img.W + i) * 4];
    for (int c = 0; c < 4; c++) out[c] = step255(sum[c] * scale);
  }
}

void backdrop::blur(float* out, const float* src, int step, int next, int n, int line) {
  const float* w = weights_.data();
  int R = int(weights_.size()) - 1;
  // Dividing by this full sum means the weights need not add up to 1. Taps beyond the ends are
  // clamped and still counted, so a flat line keeps its value right up to the edge.
  float sum = w[0];
  for (int o = 1; o <= R; o++) sum += 2 * w[o];
  size_t base = size_t(next) * line;
  for (int i = 0; i < n; i++) {
    const float* s0 = src + base + size_t(step) * i;
    float c[4] = {w[0] * s0[0], w[0] * s0[1], w[0] * s0[2], w[0] * s0[3]};
    for (int o = 1; o <= R; o++) {
      const float* a = src + base + size_t(step) * std::max(i - o, 0);
      const float* b = src + base + size_t(step) * std::min(i + o, n - 1);
      for (int k = 0; k < 4; k++) c[k] += w[o] * (a[k] + b[k]);
    }
    float* d = out + base + size_t(step) * i;
    for (int k = 0; k < 4; k++) d[k] = step255(c[k] / sum);
  }
}

void bandRenderer::effect(const scene::Op& op, const scene::EffectPixels* px, const scene::BackdropImage* b) {
  if (px == nullptr || op.Rect.W <= 0 || op.Rect.H <= 0) return;
  float opacity = opacityOf(op);
  scene::Radii radii = scene::Corners(op.Rect, op.Radii, op.Continuous);
  shape sh = newShape(op.Rect, radii);
  bool rounded = radii[0] != 0 || radii[1] != 0 || radii[2] != 0 || radii[3] != 0;
  const scene::Rect& R = op.Rect;
  // Floor and ceil take in partly covered pixels, whose share then comes from coverage: X = 2.25
  // and W = 3 visit columns 2 to 5.
  int c0 = std::max(area.Min.X, scene::SatInt(std::floor(R.X)));
  int c1 = std::min(area.Max.X, scene::SatInt(std::ceil(R.X + R.W)));
  int r0 = std::max(area.Min.Y, scene::SatInt(std::floor(R.Y)));
  int r1 = std::min(area.Max.Y, scene::SatInt(std::ceil(R.Y + R.H)));
  for (int y = r0; y < r1; y++) {
    span cs = clipSolid(y);
    span ss = solidSpan(sh, float(y), float(y + 1));
    uint8_t* row = dst->Row(y);
    for (int x = c0; x < c1; x++) {
      float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
      float cov = (rounded && ss.lo <= x && x < ss.hi) ? opacity : opacity * coverage(sh, cx, cy);
      // Between cs.lo and cs.hi the clip covers pixels fully, so its coverage is worked out only
      // outside that span.
      if (x < cs.lo || x >= cs.hi) cov *= clipCoverage(x, y);
      if (cov <= 0) continue;
      Vec4 c = px->Color(cx, cy, b);
      uint8_t* p = row + 4 * size_t(x);
      // A fully covered pixel with an opaque colour hides what is below it, so it is stored
      // without mixing.
      if (cov >= 1 && c[3] >= 1) {
        p[0] = to8(c[2]), p[1] = to8(c[1]), p[2] = to8(c[0]), p[3] = 255;
      } else {
        blend(p, c, cov);
      }
    }
  }
}

// Paints the effect's colour through the masks of its glyphs. Colour and subpixel glyphs are
// skipped, and the effect gets no backdrop here.
void bandRenderer::maskedEffect(const scene::Op& op, const scene::EffectOp& e, const scene::EffectPixels* px) {
  const scene::Scene& sc = *s->Scene;
  const scene::Atlas* a = sc.MaskAtlas;
  // Texels are read below without checks of their own, so this test and the cell test in the loop
  // together keep the reads inside the atlas.
  if (px == nullptr || a == nullptr || a->BPP != 1 || a->Pix.size() < size_t(a->W) * a->H) return;
  float opacity = opacityOf(op);
  const scene::TextParams& tp = sc.Text;
  // Text coverage depends on the ink's colour, so the alpha is divided out of the effect's colour
  // first; at alpha 0 black stands in to avoid dividing by zero.
  auto straight = [](const Vec4& c) {
    return c[3] > 0 ? std::array<float, 3>{c[0] / c[3], c[1] / c[3], c[2] / c[3]} : std::array<float, 3>{0, 0, 0};
  };
  for (const scene::Glyph& g : scene::Slice<scene::Glyph>(s->Glyphs, e.Glyphs)) {
    if (g.Colored || g.Subpixel) continue;
    if (int(g.U) + g.UW > a->W || int(g.V) + g.VH > a->H) continue;
    float boost = g.Thin ? 0.5f : 0.0f;
    int gx = scene::SatInt(std::round(g.X)), gy = scene::SatInt(std::round(g.Y));
    scene::Affine m = op.Transform.Mul(g.Transform);
    // With no transform set, each texel falls on exactly one pixel, so mask bytes are read
    // directly instead of sampled.
    if (!m.Set) {
      int bx0 = std::max(gx, area.Min.X), bx1 = std::min(gx + int(g.UW), area.Max.X);
      int by0 = std::max(gy, area.Min.Y), by1 = std::min(gy + int(g.VH), area.Max.Y);
      for (int y = by0; y < by1; y++) {
        span cs = clipSolid(y);
        const uint8_t* mrow = a->Pix.data() + size_t(g.V + y - gy) * a->W;
        for (int x = bx0; x < bx1; x++) {
          uint8_t mask = mrow[g.U + x - gx];
          if (mask == 0) continue;
          float cov = opacity;
          if (x < cs.lo || x >= cs.hi) cov *= clipCoverage(x, y);
          if (cov <= 0) continue;
          Vec4 c = px->Color(float(x) + 0.5f, float(y) + 0.5f, nullptr);
          float t = scene::TextCoverage(float(mask) / 255, straight(c), tp.Contrast, boost, tp.GammaRatios);
          blend(pixel(x, y), c, t * cov);
        }
      }
      continue;
    }
    auto [inv, ok] = m.Inverse();
    // A transform that can't be inverted gives no way back from pixels to texels, so the glyph is
    // skipped.
    if (!ok) continue;
    scene::Rect quadRect{float(gx), float(gy), float(g.UW), float(g.VH)};
    shape quad = newShape(quadRect, {});
    scene::IntRect r = scene::Outward(m.Bounds(quadRect));
    int bx0 = std::max(r.Min.X, area.Min.X), bx1 = std::min(r.Max.X, area.Max.X);
    int by0 = std::max(r.Min.Y, area.Min.Y), by1 = std::min(r.Max.Y, area.Max.Y);
    for (int y = by0; y < by1; y++) {
      for (int x = bx0; x < bx1; x++) {
        float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
        float cov = transformedCoverage(quad, m, inv, cx, cy) * clipCoverage(x, y) * opacity;
        if (cov <= 0) continue;
        auto [lx, ly] = inv.Point(cx, cy);
        // Shifts the local point from the glyph's cell to the atlas: with gx = 10 and U = 32, lx =
        // 12.5 samples at 34.5.
        float mask = atlasSample(*a, lx + float(g.U) - float(gx), ly + float(g.V) - float(gy), g.U, g.V, g.UW, g.VH)[0];
        // The effect is evaluated at the untransformed point, so its pattern moves and turns with
        // the glyph.
        Vec4 c = px->Color(lx, ly, nullptr);
        float t = scene::TextCoverage(mask, straight(c), tp.Contrast, boost, tp.GammaRatios);
        blend(pixel(x, y), c, t * cov);
      }
    }
  }
}

// Makes an effect's pixels at its first use and keeps them in fx_, keyed by the effect's address.
// fx_ owns the result; callers only borrow the pointer. A null result is kept too, and then the
// effect draws nothing.
scene::EffectPixels* drawer::pixels(const scene::Effect* e) {
  if (e == nullptr || !e->Pixels) return nullptr;
  auto it = fx_.find(e);
  if (it != fx_.end()) return it->second.get();
  return fx_.emplace(e, e->Pixels()).first->second.get();
}

namespace {

struct lineJob {
  float* dst;
  const float* src;
  const std::vector<float>* weights;
  int step, next, n, lines, per;
  float sum;
};

// One line of the image blur: taps outside the line contribute nothing while the divisor
// stays the full sum, so the image fades to transparent at its edges.
void blurLine(float* dst, const float* src, const std::vector<float>& weights, int step, size_t base, int n, float sum) {
  int R = int(weights.size()) - 1;
  for (int i = 0; i < n; i++) {
    const float* s0 = src + base + size_t(step) * i;
    float c[4] = {weights[0] * s0[0], weights[0] * s0[1], weights[0] * s0[2], weights[0] * s0[3]};
    for (int o = 1; o <= R; o++) {
      float w = weights[size_t(o)];
      // With weights 1 and 0.5 the divisor is 2, so the first texel of a line of ones comes out
      // near 0.75: it lacks one tap of 0.5.
      if (i - o >= 0) {
        const float* a = src + base + size_t(step) * (i - o);
        for (int k = 0; k < 4; k++) c[k] += w * a[k];
      }
      if (i + o < n) {
        const float* b = src + base + size_t(step) * (i + o);
        for (int k = 0; k < 4; k++) c[k] += w * b[k];
      }
    }
    float* d = dst + base + size_t(step) * i;
    for (int k = 0; k < 4; k++) d[k] = step255(c[k] / sum);
  }
}

void blurChunk(void* ctx, int, int part) {
  auto* j = static_cast<lineJob*>(ctx);
  // The last part may be short, and parts beyond the lines do nothing: 9 lines over 8 workers make
  // 2 lines a part, so parts 5 to 7 are empty.
  int end = std::min(j->per * (part + 1), j->lines);
  for (int l = j->per * part; l < end; l++) {
    blurLine(j->dst, j->src, *j->weights, j->step, size_t(j->next) * l, j->n, j->sum);
  }
}

void blurLines(float* dst, const float* src, const std::vector<float>& weights, int step, int next, int n, int lines,
               float sum) {
  int workers = workersFor(int64_t(n) * lines * (2 * int64_t(weights.size()) - 1));
  // per starts as all the lines, so that part 0 alone covers the job when there is a single
  // worker. The job lives on this stack frame and is passed by pointer, so it must outlast every
  // part.
  lineJob j{dst, src, &weights, step, next, n, lines, lines, sum};
  if (workers <= 1) {
    blurChunk(&j, 0, 0);
    return;
  }
  j.per = (lines + workers - 1) / workers;
  team t;
  t.run(workers, workers, &blurChunk, &j);
}

}  // namespace

blurredImage blurImage(scene::Image& img, const scene::Rect& src, float blur) {
  blurredImage out;
  scene::Backdrop b = scene::BackdropOf({}, blur, 0, 0);
  b.Area = scene::ImageArea(src, img.W, img.H);
  auto [w, h] = b.Size();
  out.src = b.ImageSrc(src);
  const std::vector<uint8_t>& pix = img.Pixels();
  // Pixels that are absent or too few for the image's size give an empty image here, before
  // anything is read from them.
  if (w <= 0 || h <= 0 || pix.size() < size_t(4) * img.W * img.H) {
    out.img = std::make_unique<scene::Image>(0, 0);
    return out;
  }
  std::vector<float> f(size_t(w) * h * 4), tmp;
  int down = b.Down;
  float scale = 1.0f / float(down * down);
  for (int j = 0; j < h; j++) {
    for (int i = 0; i < w; i++) {
      float sum[4] = {0, 0, 0, 0};
      for (int dy = 0; dy < down; dy++) {
        int y = b.Area.Min.Y + j * down + dy;
        // Stopping at the edge while still dividing by down² counts the rest of the cell as
        // transparent. With an opaque area 10 wide and down 4, the last column of cells has 2 of
        // its 4 columns, so its alpha is about one half.
        if (y >= b.Area.Max.Y) break;
        for (int dx = 0; dx < down; dx++) {
          int x = b.Area.Min.X + i * down + dx;
          if (x >= b.Area.Max.X) break;
          const uint8_t* p = &pix[(size_t(y) * img.W + x) * 4];
          // Channels keep the image's own order all the way to the output, so nothing is swapped
          // here.
          for (int c = 0; c < 4; c++) sum[c] += float(p[c]) / 255;
        }
      }
      for (int c = 0; c < 4; c++) f[(size_t(j) * w + i) * 4 + c] = step255(sum[c] * scale);
    }
  }
  if (b.Radius > 0) {
    std::vector<float> weights(size_t(b.Radius) + 1);
    float sum = 0;
    for (int o = 0; o <= b.Radius; o++) {
      weights[size_t(o)] = scene::BlurWeight(o, b.Sigma);
      sum += o == 0 ? weights[0] : 2 * weights[size_t(o)];
    }
    tmp.resize(f.size());
    // Rows go into tmp and columns back into f, so the copy below reads f whether or not there was
    // a blur.
    blurLines(tmp.data(), f.data(), weights, 4, w * 4, w, h, sum);
    blurLines(f.data(), tmp.data(), weights, w * 4, 4, h, w, sum);
  }
  out.img = std::make_unique<scene::Image>(w, h);
  for (size_t i = 0; i < f.size(); i++) {
    out.img->Pix[i] = uint8_t(std::clamp(std::floor(f[i] * 255 + 0.5f), 0.0f, 255.0f));
  }
  return out;
}

// Goes over visit_ only, so that list has to be filled first. blurred_ is indexed by op, not by
// place in visit_; it stays empty until an op needs a blur, and other ops' slots are null.
void drawer::blurImages(const scene::View& s, std::span<const scene::IntRect> bounds) {
  for (int k : visit_) {
    size_t i = size_t(k);
    const scene::Op& op = s.Ops[i];
    if (op.Kind != scene::OpImage || !(op.Blur > 0) || op.Image == nullptr || op.Image->W == 0 || op.Image->H == 0) {
      continue;
    }
    if (i >= bounds.size() || bounds[i].Empty()) continue;
    if (blurred_.empty()) blurred_.resize(s.Ops.size());
    blurred_[i] = std::make_unique<blurredImage>(blurImage(*op.Image, op.Src, op.Blur));
  }
}

}  // namespace vexa::raster
