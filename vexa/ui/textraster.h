#pragma once

// What painting asks of the text system: glyph images in its atlases (one glyph, or a run of
// glyphs as one image), cached masks drawn on demand (icons, paths), the device baseline, the
// decoration strokes of a laid-out line, font metrics, the unshaped fast path and the decoded
// span list of a layout. The record types carry the text system's field names, so connecting
// it copies them one for one. Until a window is given the process's text system, a stand-in
// that places no image is used: text and icons then draw nothing.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "vexa/internal/scene/atlas.h"
#include "vexa/internal/scene/scene.h"
#include "vexa/ui/measure.h"

namespace vexa::ui {

// Glyph rendering levels: 0 to Shades - 1 by the brightness of the text colour, then thickened
// strokes and plain antialiasing.
using Shade = uint8_t;
inline constexpr Shade Shades = 4, Thick = 4, Flat = 5;

// Where an image sits in its atlas; not OK means nothing is drawn.
struct glyphImage {
  bool OK = false;
  bool Colored = false;   // colour atlas, drawn with its own colours
  bool Subpixel = false;  // colour atlas, one coverage per channel
  bool Thin = false;
  uint16_t X = 0, Y = 0, W = 0, H = 0;
  // From the whole-pixel pen position on the baseline to the cell's top-left, device pixels.
  float Left = 0, Top = 0;
  bool operator==(const glyphImage&) const = default;
};

// A horizontal bar of a decoration, device pixels.
struct textStroke {
  float X0 = 0, X1 = 0, Top = 0, Bottom = 0;
  bool operator==(const textStroke&) const = default;
};

// Coverage bytes of a mask drawn on demand, rows of w bytes.
struct maskView {
  int w = 0, h = 0;
  std::span<const uint8_t> pix;
};

// The parts of a text span that painting reads: where it ends and its inline object.
struct textSpan {
  int End = 0;
  float ObjectWidth = 0, ObjectHeight = 0, ObjectDescent = 0, BaselineShift = 0;
};

struct fontMetrics {
  float ascent = 0, descent = 0, lineHeight = 0;
};

// Decoration kinds of Decorate.
inline constexpr int decoUnderline = 0, decoStrike = 1;

class textRaster {
 public:
  virtual ~textRaster() = default;
  // One glyph at the subpixel phase of the device pen x; opaque allows subpixel masks.
  virtual glyphImage Glyph(const textFont* f, uint32_t id, float scale, float x, Shade shade,
                           bool opaque) = 0;
  // One image for glyphs at the given pens; not OK: draw them one by one.
  virtual glyphImage GlyphRun(const textFont* f, std::span<const uint32_t> ids,
                              std::span<const float> xs, float scale, Shade shade, bool opaque) = 0;
  // Whether image b at (bx, by) may join a run that ends with image a at (ax, ay).
  virtual bool Shares(const glyphImage& a, float ax, float ay, const glyphImage& b, float bx,
                      float by) = 0;
  virtual bool JoinsGlyphs() = 0;
  // The cached mask of a key, or draw() placed in the mask atlas.
  virtual glyphImage Mask(uint64_t key, const std::function<maskView()>& draw) = 0;
  // The device-pixel baseline for a line whose baseline lies at y device pixels.
  virtual float Baseline(float y) = 0;
  virtual scene::TextParams TextParams() = 0;
  // Glyph images placed in the atlases' transient area so far.
  virtual uint64_t TransientUses() = 0;
  // Underline (decoUnderline) or strike-through strokes under glyphs [i, j) of line li of l
  // drawn at (x, y), device pixels; thick above 0 sets the thickness in layout units.
  virtual std::vector<textStroke> Decorate(const laidText& l, int li, int i, int j, float x,
                                           float y, float scale, int kind, float thick) = 0;
  virtual scene::Atlas* MaskAtlas() = 0;
  virtual scene::Atlas* ColorAtlas() = 0;
  virtual fontMetrics Metrics(const textStyleRequest& style) = 0;
  // The size of a face, logical units.
  virtual float FontSize(const textFont* f) = 0;
  // Glyphs of runes shaped one by one, delivered in order; false (and nothing delivered) when
  // a rune needs contextual shaping.
  virtual bool Alone(std::u32string_view runes, const textStyleRequest& style,
                     const std::function<void(const textGlyph&)>& glyph) = 0;
  virtual std::vector<textSpan> DecodeSpans(std::string_view encoded) = 0;
};

// The stand-in: no images, no strokes, metrics from the fixed-advance measurer's rules.
textRaster& nullTextRaster();

// Shade of a text colour by its linear-light brightness: 0 (dark) to 3 (light).
Shade shadeOf(uint8_t r, uint8_t g, uint8_t b);
// sRGB value i / 255 in linear light.
float linearOf(uint8_t v);

}  // namespace vexa::ui
