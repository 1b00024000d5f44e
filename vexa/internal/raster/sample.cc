// Untransformed image ops and the image sampling shared with transformed drawing: bilinear or
// hard-edged (pixelated) reads clamped to the source rectangle, mirroring, grayscale and tint.

#include <algorithm>
#include <cmath>

#include "vexa/internal/raster/band.h"
#include "vexa/internal/raster/blend.h"

namespace vexa::raster {

// Draws an image op: bandRenderer::image walks the destination pixels of the op's rectangle inside
// the band, maps each pixel centre to source coordinates, and blends what sampleOp returns,
// weighted by opacity, shape and clip coverage. sampleOp sharpens the coordinates of pixelated
// ops, turns a flipped source rectangle upright, and applies grayscale, then tint, to what sample
// reads. sample mixes the four nearest pixels, scaled from bytes to 0..1, and returns an empty
// Vec4 when the buffer is too short for the image's size.
Vec4 sample(const scene::Image& img, float u, float v, const scene::Rect& src) {
  if (img.W <= 0 || img.H <= 0 || img.Pix.size() < size_t(4) * img.W * img.H) return {};
  // Pixel centres lie at halves: u = 2.5 reads column 2 alone, u = 3 mixes columns 2 and 3
  // equally.
  float fu = u - 0.5f, fv = v - 0.5f;
  float flu = std::floor(fu), flv = std::floor(fv);
  float tx = fu - flu, ty = fv - flv;
  int maxX = std::min(img.W - 1, scene::SatInt(std::ceil(src.X + src.W)) - 1);
  int maxY = std::min(img.H - 1, scene::SatInt(std::ceil(src.Y + src.H)) - 1);
  int minX = scene::SatInt(src.X), minY = scene::SatInt(src.Y);
  // A source rectangle outside the image still reads only pixels of the image.
  minX = std::clamp(minX, 0, img.W - 1), minY = std::clamp(minY, 0, img.H - 1);
  // A source wholly left of the image has maxX below minX; raising it leaves one valid column.
  maxX = std::max(maxX, minX), maxY = std::max(maxY, minY);
  int xa = scene::SatInt(flu), ya = scene::SatInt(flv);
  // Clamping both neighbours repeats the edge pixel, so nothing outside the source rectangle
  // bleeds in.
  int xs[2] = {std::max(minX, std::min(maxX, xa)), std::max(minX, std::min(maxX, xa + 1))};
  int ys[2] = {std::max(minY, std::min(maxY, ya)), std::max(minY, std::min(maxY, ya + 1))};
  const uint8_t* p00 = &img.Pix[(size_t(ys[0]) * img.W + xs[0]) * 4];
  const uint8_t* p10 = &img.Pix[(size_t(ys[0]) * img.W + xs[1]) * 4];
  const uint8_t* p01 = &img.Pix[(size_t(ys[1]) * img.W + xs[0]) * 4];
  const uint8_t* p11 = &img.Pix[(size_t(ys[1]) * img.W + xs[1]) * 4];
  Vec4 out;
  for (int c = 0; c < 4; c++) {
    out[size_t(c)] = (((1 - tx) * float(p00[c]) + tx * float(p10[c])) * (1 - ty) +
                      ((1 - tx) * float(p01[c]) + tx * float(p11[c])) * ty) /
                     255;
  }
  return out;
}

Vec4 sampleOp(const scene::Op& op, float u, float v, float du, float dv) {
  if (op.Image == nullptr) return {};
  if (op.Pixelated) {
    // Squeezes the mix between two pixels into about one destination pixel. With dw = 0.25, w =
    // 2.75 snaps to the centre 2.5, while w = 3 stays an even mix. At dw of 1 or more this is
    // plain bilinear; the lower bound avoids dividing by zero.
    auto snap = [](float w, float dw) {
      float f = std::floor(w - 0.5f);
      float t = std::clamp((w - 0.5f - f - 0.5f) / std::min(std::max(dw, 0.00001f), 1.0f) + 0.5f, 0.0f, 1.0f);
      return f + t + 0.5f;
    };
    u = snap(u, du), v = snap(v, dv);
  }
  scene::Rect src = op.Src;
  // Only the clamping bounds need a positive size: X = 10, W = -10 becomes X = 0, W = 10. The
  // mirroring is already in u and v.
  if (src.W < 0) src.X += src.W, src.W = -src.W;
  if (src.H < 0) src.Y += src.H, src.H = -src.H;
  Vec4 c = sample(*op.Image, u, v, src);
  if (op.Grayscale) {
    float l = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    c = {l, l, l, c[3]};
  }
  if (!op.Color.Zero()) {
    Vec4 t = op.Color.Premul(1);
    c = {c[0] * t[0], c[1] * t[1], c[2] * t[2], c[3] * t[3]};
  }
  return c;
}

void bandRenderer::image(const scene::Op& op) {
  scene::Image* img = op.Image;
  // A negative source size passes, as it means mirroring; a zero R.W or R.H would divide by zero
  // below.
  if (img == nullptr || img->W == 0 || img->H == 0 || op.Rect.W <= 0 || op.Rect.H <= 0 || op.Src.W == 0 ||
      op.Src.H == 0) {
    return;
  }
  if (img->Pix.empty()) return;  // restored by the drawer before the bands run
  float opacity = opacityOf(op);
  shape box = opShape(op.Rect, op.Radii, op.Continuous);
  const scene::Rect& R = op.Rect;
  int c0 = std::max(x0, scene::SatInt(std::floor(R.X))), c1 = std::min(x1, scene::SatInt(std::ceil(R.X + R.W)));
  int r0 = std::max(y0, scene::SatInt(std::floor(R.Y))), r1 = std::min(y1, scene::SatInt(std::ceil(R.Y + R.H)));
  // The sign carries the mirroring: Src.X = 10, Src.W = -10 over R.W = 20 gives sx = -0.5, so the
  // first pixel reads u = 9.75.
  float sx = op.Src.W / R.W, sy = op.Src.H / R.H;
  float du = std::fabs(sx), dv = std::fabs(sy);
  for (int y = r0; y < r1; y++) {
    span cs = clipSolid(y);
    span ss = pixelSpan(box, y);
    uint8_t* row = dst->Row(y);
    float py = float(y) + 0.5f;
    float v = op.Src.Y + (py - R.Y) * sy;
    for (int x = c0; x < c1; x++) {
      float px = float(x) + 0.5f;
      // Inside the solid span the coverage is exactly 1, with or without radii.
      float cov = (ss.lo <= x && x < ss.hi) ? opacity : opacity * pixelCoverage(box, x, y);
      if (x < cs.lo || x >= cs.hi) cov *= clipCoverage(x, y);
      if (cov <= 0) continue;
      blend(row + 4 * size_t(x), sampleOp(op, op.Src.X + (px - R.X) * sx, v, du, dv), cov);
    }
  }
}

}  // namespace vexa::raster
