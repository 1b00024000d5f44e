/*
 * Works out the area, downsampling and kernel of a blurred backdrop, packs uniform words for
 * shaders, and gives CPU effects their sampling and distance functions. BackdropOf turns a
 * rectangle and a blur into a Backdrop; Size and ImageSrc convert to its downsampled pixels, and
 * Sample reads the prepared image back at op-space points. EffectOp::Same compares two uses
 * through their own word lists. No state is kept between calls.
 */
#include "vexa/internal/scene/effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexa::scene {

std::span<uint8_t> ShaderLayout::Pack(std::vector<uint8_t>& buf,
                                      std::span<const uint32_t> words) const {
  // A negative Size counts as 0. buf only grows, so a larger reused buffer keeps its bytes past n.
  size_t n = Size > 0 ? size_t(Size) : 0;
  if (buf.size() < n) buf.resize(n);
  std::memset(buf.data(), 0, n);
  for (size_t i = 0; i < Lanes.size() && i < words.size(); i++) {
    uint32_t w = words[i];
    for (int k = 0; k < 4; k++) {
      // 64 bits keep a large lane plus k from overflowing. A lane of -2 loses its two low bytes
      // and writes the upper two at 0 and 1.
      int64_t at = int64_t(Lanes[i]) + k;
      if (at < 0) continue;
      if (size_t(at) >= n) break;
      buf[size_t(at)] = uint8_t(w >> (8 * k));
    }
  }
  return {buf.data(), n};
}

std::pair<int, int> Backdrop::Size() const {
  int d = std::max(Down, 1);
  return {(Area.Dx() + d - 1) / d, (Area.Dy() + d - 1) / d};
}

Rect Backdrop::ImageSrc(const Rect& src) const {
  float d = float(Down);
  return {(src.X - float(Area.Min.X)) / d, (src.Y - float(Area.Min.Y)) / d, src.W / d, src.H / d};
}

Backdrop BackdropOf(const Rect& r, float blur, int w, int h) {
  blur = std::max(blur, 0.0f);
  // Doubles while the next factor still leaves a blur of 2 or more texels: 10 gives 5, then 2.5,
  // then 1.25, so down stops at 4.
  int down = 1;
  while (down < 8 && blur / float(2 * down) >= 2) down *= 2;
  float sigma = 0;
  if (blur > 0) {
    // Variances add, so the down²/12 of averaging down pixels is taken off first. The floor of 0
    // keeps a tiny blur from giving NaN.
    sigma = std::sqrt(std::max(blur * blur - float(down * down) / 12, 0.0f)) / float(down);
  }
  int radius = int(std::ceil(3 * sigma));
  float reach = float(down * (radius + 1));
  IntRect area{{SatInt(std::floor(r.X - reach)), SatInt(std::floor(r.Y - reach))},
               {SatInt(std::ceil(r.X + r.W + reach)), SatInt(std::ceil(r.Y + r.H + reach))}};
  return {area.Intersect(IntRect{{0, 0}, {w, h}}), down, sigma, radius};
}

IntRect ImageArea(const Rect& src, int w, int h) {
  Rect s = src;
  // X moves while W is still negative; swapping the steps would push the rectangle right.
  if (s.W < 0) s.X += s.W, s.W = -s.W;
  if (s.H < 0) s.Y += s.H, s.H = -s.H;
  IntRect a{{SatInt(std::floor(s.X)), SatInt(std::floor(s.Y))},
            {SatInt(std::ceil(s.X + s.W)), SatInt(std::ceil(s.Y + s.H))}};
  return a.Intersect(IntRect{{0, 0}, {w, h}});
}

float BlurWeight(int i, float sigma) {
  if (sigma <= 0) return 1;
  return float(std::exp(-double(i) * i / (2 * double(sigma) * sigma)));
}

std::array<float, 3> BackdropImage::Sample(float x, float y) const {
  if (W <= 0 || H <= 0 || Pix.size() < size_t(W) * H * 4) return {0, 0, 0};
  auto [px, py] = Transform.Point(x, y);
  float d = float(std::max(Down, 1));
  // The half shift puts texel centres on integers: with Min.X 10 and Down 2, pixel 11 gives 0 and
  // 13 gives 1.
  float fx = (px - float(Area.Min.X)) / d - 0.5f, fy = (py - float(Area.Min.Y)) / d - 0.5f;
  float flx = std::floor(fx), fly = std::floor(fy);
  float tx = fx - flx, ty = fy - fly;
  int x0 = SatInt(flx), y0 = SatInt(fly);
  // x1 and y1 need the unclamped x0 and y0: far left, both columns must become 0, or the second
  // texel would bleed in.
  int x1 = std::clamp(x0 + 1, 0, W - 1), y1 = std::clamp(y0 + 1, 0, H - 1);
  x0 = std::clamp(x0, 0, W - 1), y0 = std::clamp(y0, 0, H - 1);
  const float* p00 = &Pix[(size_t(y0) * W + x0) * 4];
  const float* p10 = &Pix[(size_t(y0) * W + x1) * 4];
  const float* p01 = &Pix[(size_t(y1) * W + x0) * 4];
  const float* p11 = &Pix[(size_t(y1) * W + x1) * 4];
  std::array<float, 3> out;
  for (int c = 0; c < 3; c++) {
    out[c] = (1 - ty) * ((1 - tx) * p00[c] + tx * p10[c]) + ty * ((1 - tx) * p01[c] + tx * p11[c]);
  }
  return out;
}

float SDRoundRect(const Rect& r, const Radii& radii, float px, float py) {
  float qx = px - (r.X + r.W / 2), qy = py - (r.Y + r.H / 2);
  float rad;
  // Points on a centre line take the right or bottom corner's radius.
  if (qx < 0 && qy < 0) {
    rad = radii[0];
  } else if (qy < 0) {
    rad = radii[1];
  } else if (qx >= 0) {
    rad = radii[2];
  } else {
    rad = radii[3];
  }
  float ax = std::fabs(qx) - r.W / 2 + rad, ay = std::fabs(qy) - r.H / 2 + rad;
  float mx = std::max(ax, 0.0f), my = std::max(ay, 0.0f);
  return std::sqrt(mx * mx + my * my) + std::min(std::max(ax, ay), 0.0f) - rad;
}

bool EffectOp::Same(std::span<const uint32_t> words, const EffectOp& o,
                    std::span<const uint32_t> ow) const {
  if (Effect != o.Effect || Blur != o.Blur || Params != o.Params) return false;
  auto u = Slice(words, Uniforms), ou = Slice(ow, o.Uniforms);
  if (u.size() != ou.size()) return false;
  if (Masked() != o.Masked() || Glyphs[1] - Glyphs[0] != o.Glyphs[1] - o.Glyphs[0] ||
      Origin != o.Origin) {
    return false;
  }
  for (int i = 0; i < 4; i++) {
    if (Images[i] != nullptr || o.Images[i] != nullptr) return false;
  }
  if (!std::equal(u.begin(), u.end(), ou.begin())) return false;
  auto w = Slice(words, WideUniforms), owu = Slice(ow, o.WideUniforms);
  return w.size() == owu.size() && std::equal(w.begin(), w.end(), owu.begin());
}

}  // namespace vexa::scene
