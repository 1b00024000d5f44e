#pragma once

// The engine used when the platform shaper cannot start: fixed metrics, one glyph per rune
// half the size wide, no wrapping, and no images, so text lays out but never shows.

#include <map>

#include "vexa/internal/text/engine.h"

namespace vexa::text {

class stubEngine final : public engine {
 public:
  std::vector<FontFamily> appFamilies() override { return {}; }
  float baseline(float y) override;
  std::vector<Stroke> decorate(const decoRange&) override { return {}; }
  FontRef font(const Style& style) override;
  bitmap glyph(const Font&, uint32_t, float, float, Shade, bool) override { return {}; }
  bool join() override { return false; }
  std::pair<int, bool> positions(const Font&, float, bool) override { return {1, true}; }
  base::Status registerFont(std::span<const uint8_t>, std::string_view) override;
  void resetScratch() override { scratch_.resetScratch(); }
  std::vector<shapedLine> shape(std::u32string_view text, const Style& style,
                                std::span<const Span> spans, float width, bool rtl,
                                bool wholeWords) override;
  std::function<std::vector<FontFamily>()> systemFamilies() override { return nullptr; }
  std::pair<TextParams, bool> textParams() override { return {TextParams{}, false}; }

 private:
  shapeScratch scratch_;
  std::map<float, FontRef> fonts_;
};

}  // namespace vexa::text
