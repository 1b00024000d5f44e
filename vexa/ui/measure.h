#pragma once

// What layout asks of the text system: lay a text out for a request and tell when cached
// layouts went stale. The request and the result carry the text system's own field names, so
// the connection to it copies fields one for one. Until a window is given the process's text
// system, a fixed-advance measurer stands in: every code point advances by a fixed share of
// the font size, which makes layout exact and predictable in tests.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vexa/ui/values.h"

namespace vexa::ui {

// Text alignment of a request.
inline constexpr uint8_t textStart = 0, textCenter = 1, textEnd = 2, textLeft = 3, textRight = 4;

struct textStyleRequest {
  std::string Family;
  float Size = 0;  // 0 or less: 14
  int Weight = 0;
  bool Italic = false;
  float LineHeight = 0;  // a factor of the size; 0 or less: the font's own
  float LetterSpacing = 0;
  std::string Features;
  std::string Lang;
  bool operator==(const textStyleRequest&) const = default;
};

struct textRequest {
  std::string Text;
  textStyleRequest Style;
  float Width = 0;  // 0 or less: no wrapping
  int MaxLines = 0;
  std::string Ellipsis;
  bool NoWrap = false;
  uint8_t Align = textStart;
  bool RTL = false;
  bool KeepSpaces = false;
  bool NoBreakWords = false;
  float Indent = 0;
  bool Justify = false;
  std::string Spans;
  bool operator==(const textRequest&) const = default;
};

// A hash of the fields that most often tell two requests apart, for the caches of layouts.
size_t hashRequest(const textRequest& r);

// A face the text system resolved; only the text system looks inside.
struct textFont;

// One positioned glyph of a line, layout coordinates (Y from the baseline).
struct textGlyph {
  const textFont* Font = nullptr;
  uint32_t ID = 0;
  float Size = 0;
  float X = 0, Y = 0, Advance = 0;
  int Cluster = 0;  // first rune of the glyph's cluster
  int Runes = 0;
  bool RTL = false;
  bool Object = false;  // stands for an inline object
};

struct textLine {
  float X = 0, Y = 0, Width = 0, Height = 0, Baseline = 0, Ascent = 0, Descent = 0;
  int Start = 0, End = 0;  // rune indexes
  bool RTL = false;
  std::vector<textGlyph> Glyphs;  // visual order, left to right
};

// What the text system that made a layout keeps with it; only that system looks inside.
struct textSource;

struct laidText {
  textRequest Params;
  std::vector<textLine> Lines;
  float Width = 0, Height = 0;
  bool Truncated = false;
  // The text system's own layout when it made this one (carets, hits, selections and
  // decorations ask it); none from the fixed-advance measurer.
  std::shared_ptr<const textSource> Source;
};

using laidTextRef = std::shared_ptr<const laidText>;

class textMeasurer {
 public:
  virtual ~textMeasurer() = default;
  virtual laidTextRef layout(const textRequest& r) = 0;
  // Changes whenever cached layouts become invalid (fonts, language, settings).
  virtual uint64_t generation() = 0;
  // Appends the rectangles (layout coordinates, one per line) covering runes start to end.
  virtual void selection(const laidText& t, int start, int end, std::vector<Rect>& out) = 0;
};

// Every code point advances by `advance` × size (plus letter spacing); lines are `lineHeight` ×
// size tall unless the request gives a factor; ascent is 0.8 and descent 0.2 of the size. Each
// rune of a line becomes one glyph of `fixedFont(size)` whose id is the code point.
// Wraps at spaces, breaks inside words only when a word does not fit (unless NoBreakWords).
// A request asked again, of the same advance, line height and generation, is answered with
// the layout made for it before, as the text system's adapter does.
class fixedAdvanceMeasurer final : public textMeasurer {
 public:
  float advance = 0.5f;
  float lineHeight = 1.25f;
  uint64_t gen = 1;
  uint64_t layouts = 0;  // layouts asked for

  laidTextRef layout(const textRequest& r) override;
  uint64_t generation() override { return gen; }
  void selection(const laidText& t, int start, int end, std::vector<Rect>& out) override;

 private:
  laidTextRef make(const textRequest& r) const;

  struct kept {
    size_t key = 0;
    float advance = 0, lineHeight = 0;
    uint64_t gen = 0;
    uint64_t used = 0;  // when last asked for
    laidTextRef text;
  };
  std::mutex mu_;
  std::vector<kept> kept_;
  uint64_t asked_ = 0;
};

// The face of the fixed-advance measurer's glyphs at a size (one per size, kept for the process).
const textFont* fixedFont(float size);
// The size of such a face; 0 for any other face.
float fixedFontSize(const textFont* f);

// The fixed-advance measurer.
textMeasurer& defaultMeasurer();
// The measurer of windows that were given none: the installed one, else the fixed-advance one.
textMeasurer& sharedMeasurer();
// Installs the process's measurer (it must live for the process); null restores the stand-in.
void installMeasurer(textMeasurer* m);

}  // namespace vexa::ui
