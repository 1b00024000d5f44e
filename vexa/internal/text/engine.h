#pragma once

// The shaping engine contract: the records that cross between the text system and the
// platform shaper, the engine interface with its optional parts, and the small routines that
// every engine shares. All engine operations run under the System's lock, so an engine keeps
// no lock of its own; only the callable that systemFamilies returns runs unlocked.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "vexa/internal/scene/scene.h"

namespace vexa::text {

// Text sizes are in points; a size of 0 or less means this.
inline constexpr float kDefaultSize = 14;

// A font request; also the base style of a layout request.
struct Style {
  std::string Family;  // comma-separated family list; entries may be quoted
  float Size = 0;
  int Weight = 0;  // 1 to 999; 0 or less means 400
  bool Italic = false;
  float LineHeight = 0;  // a multiple of the size; 0 or less: the font's natural height
  float LetterSpacing = 0;
  std::string Features;  // OpenType feature list
  std::string Lang;      // BCP 47 tag; empty: the System's language

  float FontSize() const { return Size > 0 ? Size : kDefaultSize; }
  bool operator==(const Style&) const = default;
};

struct StyleHash {
  size_t operator()(const Style& s) const;
};

// One styled stretch of a rich text, from the previous span's End (0 for the first) to its own.
struct Span {
  int End = 0;
  std::string Family;
  float Size = 0;
  int Weight = 0;
  bool Italic = false;  // true makes the span italic; false never clears a base italic
  float LetterSpacing = 0;
  std::string Features;
  std::string Lang;
  float ObjectWidth = 0;  // above 0: an inline object of this advance and no glyph image
  float ObjectHeight = 0;
  float ObjectDescent = 0;
  float BaselineShift = 0;  // raises the span's glyphs (negative lowers them)
  bool operator==(const Span&) const = default;
};

// A resolved font, made by the engine and compared by identity. Layouts keep the fonts of
// their glyphs alive, so a Font outlives the engine's caches as long as something draws it.
struct Font {
  float Size = 0;
  float Ascent = 0;   // above the baseline, positive
  float Descent = 0;  // below the baseline, positive
  float LineGap = 0;
  uintptr_t native = 0;  // the platform font (engine-private)
  bool shaded = false;   // glyph images depend on the shade
  bool thin = false;     // non-colour glyph images are flagged thin
  bool thickens = false;  // shade 4 applies
  float underlineTop = 0, underlineThick = 0;
  float strikeTop = 0, strikeThick = 0;
};
using FontRef = std::shared_ptr<const Font>;

struct FontFamily {
  std::string Name;
  bool Monospaced = false;
  bool Registered = false;
  bool operator==(const FontFamily&) const = default;
};

// One positioned glyph.
struct Glyph {
  const ::vexa::text::Font* Font = nullptr;
  uint32_t ID = 0;
  float Size = 0;
  // From the engine: x in the line in visual order and y from the baseline; in a layout,
  // layout coordinates.
  float X = 0, Y = 0;
  float Advance = 0;
  // The first rune of the glyph's cluster; negative for a glyph of no rune of the text.
  int Cluster = 0;
  int Runes = 0;
  bool RTL = false;
  bool Object = false;
};

struct shapedRun {
  FontRef font;
  int start = 0, end = 0;  // rune range in the shaped text
  std::vector<Glyph> glyphs;  // left to right
};

struct shapedLine {
  int start = 0, end = 0;  // trailing spaces and the break included
  std::vector<shapedRun> runs;  // left to right
};

// Reusable buffers an engine may shape into.
class shapeScratch {
 public:
  std::vector<Glyph> glyphs;
  std::vector<shapedRun> runs;
  std::vector<shapedLine> lines;

  // Empties the buffers; past this many glyphs of capacity they are released instead, so
  // one huge paragraph does not pin a large buffer for the rest of the run.
  static constexpr size_t kKeep = 4096;
  void resetScratch();
};

// A rasterised glyph: rows top to bottom, one coverage byte a pixel, or four when color or
// subpixel is set. left and top place the image's top-left corner from the pen's whole pixel
// on the baseline (top negative above it); the pen's fraction is drawn inside the image.
struct bitmap {
  int left = 0, top = 0;
  int w = 0, h = 0;  // 0: no image
  std::vector<uint8_t> pix;
  bool color = false;
  bool subpixel = false;
};

struct feature {
  uint32_t tag = 0;  // four bytes, the first in the top byte
  uint32_t value = 0;
  bool operator==(const feature&) const = default;
};

// Glyph shading parameters handed to the renderer.
using TextParams = scene::TextParams;

// A rasterisation variant: 0 to 3 the luminance classes of the text colour (dark to light),
// Thick for thickened strokes, Flat for no smoothing on a shaded font.
using Shade = uint8_t;
inline constexpr Shade Shades = 4;
inline constexpr Shade Thick = 4;
inline constexpr Shade Flat = 5;

enum class Decoration : uint8_t { Underline = 0, Strikethrough = 1 };

// One horizontal bar, device pixels.
struct Stroke {
  float X0 = 0, X1 = 0, Top = 0, Bottom = 0;
  bool operator==(const Stroke&) const = default;
};

class Layout;
struct Line;

// What decorate is given: glyphs [i, j) of one line of a layout drawn at (x, y).
struct decoRange {
  const Layout* l = nullptr;
  const Line* line = nullptr;
  int i = 0, j = 0;
  const Font* font = nullptr;  // of the span at glyph i
  float x = 0, y = 0;
  float shift = 0;  // baseline shift of that span
  float scale = 1;  // device pixels per point
  Decoration d = Decoration::Underline;
};

class engine {
 public:
  virtual ~engine() = default;

  virtual std::vector<FontFamily> appFamilies() = 0;
  // The baseline y snapped to the device pixel grid.
  virtual float baseline(float y) = 0;
  virtual std::vector<Stroke> decorate(const decoRange& r) = 0;
  // The font of a normalised style (Family, Size, Weight, Italic; the rest zero); may be null.
  virtual FontRef font(const Style& style) = 0;
  virtual bitmap glyph(const Font& f, uint32_t id, float scale, float dx, Shade shade,
                       bool subpixel) = 0;
  // Whether the painter should merge glyphs whose ink overlaps into one run image.
  virtual bool join() = 0;
  // Horizontal subpixel positions for this font at this scale, and whether a pen fraction
  // rounds to the nearest (true) or truncates.
  virtual std::pair<int, bool> positions(const Font& f, float scale, bool subpixel) = 0;
  virtual base::Status registerFont(std::span<const uint8_t> data, std::string_view family) = 0;
  virtual void resetScratch() = 0;
  // Shapes one paragraph (no line feed inside) and breaks it into lines no wider than width
  // (0 or less: one line). Spans' End count from the start of text.
  virtual std::vector<shapedLine> shape(std::u32string_view text, const Style& style,
                                        std::span<const Span> spans, float width, bool rtl,
                                        bool wholeWords) = 0;
  // A callable that lists the installed families, run without the System's lock; or none.
  virtual std::function<std::vector<FontFamily>()> systemFamilies() = 0;
  // The renderer's shading parameters, and whether subpixel images are wanted over opaque
  // backgrounds.
  virtual std::pair<TextParams, bool> textParams() = 0;
};

// Optional engine parts, found with dynamic_cast.
class aloneEngine {
 public:
  virtual ~aloneEngine() = default;
  // The glyph of one rune without shaping.
  virtual std::optional<uint32_t> alone(const Font& f, std::string_view features, char32_t r) = 0;
};
class fontRenderer {
 public:
  virtual ~fontRenderer() = default;
  virtual void setFontRendering(std::string_view antialias, std::string_view hinting,
                                std::string_view subpixels) = 0;
};
class uiFamilySetter {
 public:
  virtual ~uiFamilySetter() = default;
  virtual void setUIFamily(std::string_view family) = 0;
};
class fontForgetter {
 public:
  virtual ~fontForgetter() = default;
  virtual int fontCount() = 0;
  virtual void forgetFonts() = 0;
};

// The engine of this machine, or the stub engine (logged once) when it cannot start.
std::unique_ptr<engine> newEngine();

// Shared routines.
// "serif", "sans-serif", "monospace" or "system-ui" for a generic name, else "".
std::string generic(std::string_view family);
std::vector<feature> features(std::string_view list);
std::vector<std::string> familyList(std::string_view family);
// Appends the runes as UTF-16 and, per unit, the index of its rune; then one more index entry,
// the rune count.
void appendUTF16(std::vector<uint16_t>& text, std::vector<int>& index, std::u32string_view runes);

// Word tests.
bool IsWordRune(char32_t r);
// A Han, Hiragana or Katakana word rune (and the prolonged sound marks) is a word by itself.
bool StandsAlone(char32_t r);
bool WordBoundary(char32_t a, char32_t b);

}  // namespace vexa::text
