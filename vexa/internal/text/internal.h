#pragma once

// Steps of paragraph layout shared by the layout, line-breaking and ellipsis files.

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vexa/internal/text/edit.h"
#include "vexa/internal/text/engine.h"
#include "vexa/internal/text/layout.h"

namespace vexa::text {

inline constexpr char32_t kSoftHyphen = 0x00AD;
inline constexpr char32_t kEllipsis = 0x2026;

bool isWhiteSpace(char32_t r);
// The spans that cover runes [start, limit), with End relative to start: each span's end is
// taken as at least the previous one's, spans ending at or before start are skipped, and the
// walk stops at a span whose previous end already reaches limit.
std::vector<Span> rebaseSpans(std::span<const Span> spans, int start, int limit);
// The index of the first span whose End is above i; the number of spans when none is.
size_t spanIndex(std::span<const Span> spans, int i);
// That span, only when it is an inline object or shifts the baseline.
const Span* spanAt(std::span<const Span> spans, int i);
// The base style with a span's overrides.
Style spanStyle(const Style& base, const Span& s);
// The base direction of a paragraph: its first rune of a right-to-left script, or its first
// other letter, decides; neutral when it has neither.
bool isRTL(std::u32string_view para, bool neutral);
// Adds delta to a line's indices, its runs' and the glyph clusters that are not negative.
void rebaseLine(shapedLine& l, int delta);

// Soft-hyphen state of one paragraph layout.
class hyphens {
 public:
  hyphens(engine& e, const Style& style, std::vector<Span> spans)
      : e_(e), style_(style), spans_(std::move(spans)) {}

  bool opportunity(std::u32string_view text, int i);
  // The hyphen glyphs for the style in force at i.
  const std::vector<Glyph>& at(int i);
  float lineWidth(const shapedLine& l, std::u32string_view text, int c);
  std::vector<Glyph> glyphsAt(int i, float x, bool rtl);
  void place(shapedLine& l, std::u32string_view text, bool broken, bool rtl);
  // The fonts the hyphen glyphs point at.
  const std::vector<FontRef>& fonts() const { return fonts_; }

 private:
  engine& e_;
  Style style_;
  std::vector<Span> spans_;
  std::map<size_t, std::vector<Glyph>> glyphs_;
  std::vector<FontRef> fonts_;
  std::optional<std::vector<bool>> opps_;
};

std::vector<shapedLine> breakLines(engine& e, std::u32string_view text, const Style& style,
                                   std::span<const Span> spans, float width, float indent,
                                   bool rtl, bool wholeWords, hyphens* hy);

// Spreads the spare width of a positioned line over its stretchable runes; answers the x of
// the content's left edge before the shift, or nothing when the line is left alone.
std::pair<float, bool> justifyLine(Line& line, std::u32string_view runes, float width);
bool stretches(char32_t r);

}  // namespace vexa::text
