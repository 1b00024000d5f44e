#pragma once

// A scripted engine for tests of the text system and of its users: fonts with fixed metrics,
// a chosen advance per rune, ligatures, right-to-left runs for right-to-left scripts, inline
// objects and greedy line filling after spaces and soft hyphens; any call can instead be
// answered with chosen lines. Every call is recorded.

#include <deque>
#include <map>
#include <set>

#include "vexa/internal/text/engine.h"

namespace vexa::text {

class testEngine : public engine, public fontForgetter {
 public:
  struct shapeCall {
    std::u32string text;
    Style style;
    std::vector<Span> spans;
    float width = 0;
    bool rtl = false;
    bool wholeWords = false;
  };
  struct glyphCall {
    const Font* font = nullptr;
    uint32_t id = 0;
    float scale = 0, dx = 0;
    Shade shade = 0;
    bool subpixel = false;
  };

  testEngine();

  // Advance of a rune in a style (default 10; letter spacing is added on top).
  std::function<float(char32_t, const Style&)> advance;
  // Rune sequences drawn as one glyph: the first rune's cluster, the sum of the advances.
  std::vector<std::u32string> ligatures;
  // Whether a soft hyphen gets a glyph (of its advance) or none.
  bool softHyphenGlyph = true;
  // Answers for the next shape calls, in order; when empty the engine shapes by itself.
  std::deque<std::vector<shapedLine>> script;
  // Glyph images: by default a w × h box of coverage 255 (w, h from the glyph id's low and
  // high bytes, at least 1), left 0 and top -h.
  std::function<bitmap(const Font&, uint32_t, float, float, Shade, bool)> image;
  std::pair<int, bool> placement{1, true};
  std::vector<FontFamily> app, system;
  bool joins = false;
  int fontsMade() const { return static_cast<int>(fonts_.size()); }

  std::vector<shapeCall> shapes;
  std::vector<Style> fontCalls;
  std::vector<glyphCall> glyphCalls;
  std::vector<std::pair<std::string, std::string>> registered;
  int forgets = 0;
  int resets = 0;

  std::vector<FontFamily> appFamilies() override { return app; }
  float baseline(float y) override;
  std::vector<Stroke> decorate(const decoRange&) override { return {}; }
  FontRef font(const Style& style) override;
  bitmap glyph(const Font& f, uint32_t id, float scale, float dx, Shade shade, bool subpixel) override;
  bool join() override { return joins; }
  std::pair<int, bool> positions(const Font&, float, bool) override { return placement; }
  base::Status registerFont(std::span<const uint8_t> data, std::string_view family) override;
  void resetScratch() override { ++resets; }
  std::vector<shapedLine> shape(std::u32string_view text, const Style& style,
                                std::span<const Span> spans, float width, bool rtl,
                                bool wholeWords) override;
  std::function<std::vector<FontFamily>()> systemFamilies() override;
  std::pair<TextParams, bool> textParams() override { return {TextParams{}, subpixelImages}; }
  bool subpixelImages = false;

  int fontCount() override { return static_cast<int>(fonts_.size()) + extraFonts; }
  void forgetFonts() override;
  int extraFonts = 0;  // added to fontCount

  // Whether rune r is drawn right to left by this engine.
  static bool rightToLeft(char32_t r);

 private:
  FontRef fontFor(const Style& style);
  std::map<std::tuple<std::string, float, int, bool>, FontRef> fonts_;
};

// The same engine with the lone-glyph capability: a rune's glyph id is its code point.
class testAloneEngine : public testEngine, public aloneEngine {
 public:
  std::optional<uint32_t> alone(const Font&, std::string_view, char32_t r) override {
    return static_cast<uint32_t>(r);
  }
};

}  // namespace vexa::text
