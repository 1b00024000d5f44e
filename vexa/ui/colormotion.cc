/*
 * Blends two colours weighted by their alpha and divides by the mixed alpha, so the result is
 * straight alpha again.
 */
#include "vexa/ui/colormotion.h"

#include <algorithm>

namespace vexa::ui {

Color mixPremultiplied(Color a, Color b, float k) {
  float aa = static_cast<float>(a.A) / 255, ab = static_cast<float>(b.A) / 255;
  float alpha = aa + (ab - aa) * k;
  // Nothing is visible, and the divisions below need a nonzero alpha.
  if (alpha <= 0) return Color{};
  uint8_t outA = alpha >= 1 ? uint8_t{255} : static_cast<uint8_t>(static_cast<int>(alpha * 255 + 0.5f));
  if (a.hasWide() || b.hasWide()) {
    // This is b's share after the division; a keeps (1 - k) * aa / alpha. Alphas 64 and 192 at k =
    // 0.25 give 48 / 96 = 0.5.
    Color out = mixWide(a, b, k * ab / alpha);
    out.A = outA;
    return out;
  }
  auto mix = [&](uint8_t x, uint8_t y) {
    float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // A k past 1 can leave the byte range: opaque 255 toward 0 at k = 1.1 gives -25, which the
    // clamp turns into 0.
    float v = (fx * aa + k * (fy * ab - fx * aa)) / alpha + 0.5f;
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
  };
  return Color{mix(a.R, b.R), mix(a.G, b.G), mix(a.B, b.B), outA};
}

}  // namespace vexa::ui
