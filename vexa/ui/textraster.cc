/*
 * Supplies a text raster that draws nothing yet still answers size questions, and the brightness
 * sums that pick a rendering level for a text colour. Image requests return a default glyphImage,
 * whose OK flag is false, while Metrics and FontSize return usable numbers so layout can go on.
 * Both colour functions read one table of 256 linear-light values, built on first use and constant
 * after that.
 */
#include "vexa/ui/textraster.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vexa::ui {

namespace {

class nullRaster final : public textRaster {
 public:
  glyphImage Glyph(const textFont*, uint32_t, float, float, Shade, bool) override { return {}; }
  glyphImage GlyphRun(const textFont*, std::span<const uint32_t>, std::span<const float>, float, Shade,
                      bool) override {
    return {};
  }
  bool Shares(const glyphImage&, float, float, const glyphImage&, float, float) override { return false; }
  bool JoinsGlyphs() override { return false; }
  glyphImage Mask(uint64_t, const std::function<maskView()>&) override { return {}; }
  float Baseline(float y) override { return std::round(y); }
  scene::TextParams TextParams() override { return {}; }
  uint64_t TransientUses() override { return 0; }
  std::vector<textStroke> Decorate(const laidText&, int, int, int, float, float, float, int, float) override {
    return {};
  }
  scene::Atlas* MaskAtlas() override { return nullptr; }
  scene::Atlas* ColorAtlas() override { return nullptr; }
  fontMetrics Metrics(const textStyleRequest& style) override {
    // A size that is not positive counts as 14. Size 20 gives ascent 16, descent 4 and line height
    // 25.
    float size = style.Size > 0 ? style.Size : 14;
    return {0.8f * size, 0.2f * size, 1.25f * size};
  }
  float FontSize(const textFont* f) override { return fixedFontSize(f); }
  bool Alone(std::u32string_view, const textStyleRequest&, const std::function<void(const textGlyph&)>&) override {
    return false;
  }
  std::vector<textSpan> DecodeSpans(std::string_view) override { return {}; }
};

const std::array<float, 256>& linearTable() {
  static const std::array<float, 256> t = [] {
    std::array<float, 256> out{};
    for (int i = 0; i < 256; i++) {
      double c = i / 255.0;
      // The sRGB curve is a straight line near black: values up to 10 (10 / 255 = 0.039) take it,
      // 11 and above the power.
      out[static_cast<size_t>(i)] =
          static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return out;
  }();
  return t;
}

}  // namespace

textRaster& nullTextRaster() {
  // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
  static nullRaster* r = new nullRaster();
  return *r;
}

float linearOf(uint8_t v) { return linearTable()[v]; }

Shade shadeOf(uint8_t r, uint8_t g, uint8_t b) {
  float lum = 0.2126f * linearOf(r) + 0.7152f * linearOf(g) + 0.0722f * linearOf(b);
  // Adding 0.5 before the cast rounds to the nearest level: grey 128 has lum 0.216, so 1.36
  // becomes 1. White reaches 4.5, and the cap at 3 keeps it from turning into 4, which is Thick.
  return static_cast<Shade>(std::min(3.0f, lum * 4 + 0.5f));
}

}  // namespace vexa::ui
