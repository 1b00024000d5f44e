#pragma once

// The scene: one frame's flat display list of drawing operations in painting order, with side
// tables for glyphs, gradient stops, effects, effect uniform words and wide-gamut colours, plus
// the glyph atlases and the off-screen canvases the frame shows. Every renderer (the CPU
// renderer, the GPU batch builder) and the damage differ only read it.
//
// Conventions shared by every renderer:
// - Units are device pixels of the target, origin top left, y down. An op's Transform is in
//   pixels too.
// - Colours are straight 8-bit sRGB; renderers premultiply when they draw.
// - Radii run top-left, top-right, bottom-right, bottom-left; border widths top, right,
//   bottom, left. Continuous corners are drawn from radii fitted with FitRadii and then
//   negated (Corners); every corner function takes the absolute value of a radius.
// - An op's Opacity multiplies all its colours; 0 means fully opaque.
//
// One UI engine owns a scene and reuses it frame after frame (Reset keeps the storage); it is
// written and read on the painting thread without a lock. The CPU renderer reads it from
// several band threads at once, read-only.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "vexa/internal/scene/affine.h"
#include "vexa/internal/scene/atlas.h"
#include "vexa/internal/scene/effect.h"
#include "vexa/internal/scene/geom.h"
#include "vexa/internal/scene/image.h"

namespace vexa::scene {

enum Kind : uint8_t {
  OpFill = 0,      // rounded rectangle filled by the paint, optional (dashed) border
  OpShadow = 1,    // blurred drop shadow (or inner shadow when Inset)
  OpGlyphs = 2,    // glyphs [Start, End) of Scene::Glyphs
  OpImage = 3,     // Src of Image mapped onto Rect, clipped to the rounded rectangle
  OpPushClip = 4,  // intersects the clip with the rounded rectangle until the matching pop
  OpPopClip = 5,
  OpEffect = 6,    // Scene::Effects[Start] over the rounded rectangle
  OpHole = 7,      // makes the rounded rectangle transparent (a native view shows through)
};

// How an op's fill colour is computed; Gradient holds g0..g3 in the op's pixel space.
enum Paint : uint8_t {
  PaintSolid = 0,             // Color
  PaintLinear = 1,            // Color at (g0, g1) to Color2 at (g2, g3), premultiplied sRGB
  PaintOklab = 2,             // as 1, mixed in premultiplied Oklab
  PaintStripes = 3,           // Color stripes of width g2, period g3 along (g0, g1) from Rect's origin
  PaintLinearStops = 4,       // Stops along (g0, g1)..(g2, g3), t not clamped
  PaintLinearStopsOklab = 5,  // as 4, in Oklab
  PaintConic = 6,             // Stops around centre (g0, g1) from angle g2 (radians, 0 up, clockwise)
  PaintConicOklab = 7,
  PaintRadial = 8,            // Stops from centre (g0, g1) out to radius g2
  PaintRadialOklab = 9,
};

inline constexpr int MaxStops = 32;
inline bool HasStops(Paint p) { return p >= 4 && p <= 9; }

// The bits of WideColors::Set.
enum WideSet : uint8_t { WideColor = 1, WideColor2 = 2, WideBorder = 4 };

// Extended-range colours of one op or glyph (red, green, blue may lie outside 0..1; alpha
// 0..1; not premultiplied). Renderers targeting an extended-range surface use the set members
// in place of the 8-bit colours; others ignore them.
struct WideColors {
  Vec4 Color{}, Color2{}, Border{};
  uint8_t Set = 0;
  bool operator==(const WideColors&) const = default;
};

// Glyph coverage correction of a frame; all zero means none.
struct TextParams {
  Vec4 GammaRatios{};
  float Contrast = 0;
  float SubpixelContrast = 0;
  bool operator==(const TextParams&) const = default;
};

struct Stop {
  scene::Color Color{};
  float At = 0;
  bool operator==(const Stop&) const = default;
};

// One textured quad.
struct Glyph {
  Affine Transform{};  // the glyph's own, applied before the op's; identity for ordinary text
  float X = 0, Y = 0;  // top-left in pixels; untransformed glyphs are drawn at the rounded position
  float W = 0, H = 0;  // laid-out size; the CPU renderer draws the cell (UW × VH) one to one
  uint16_t U = 0, V = 0;    // top-left of the cell in its atlas
  uint16_t UW = 0, VH = 0;  // cell size in atlas pixels
  scene::Color Color{};       // colour glyphs use only its alpha
  uint16_t Wide = 0;        // 1-based index into Scene::Wide, 0 = none
  bool Colored = false;     // premultiplied RGBA cell in the colour atlas
  bool Subpixel = false;    // three-channel mask in the colour atlas
  bool Thin = false;        // thin strokes: coverage correction boosted by 0.5
  bool operator==(const Glyph&) const = default;
};

// One drawing operation: a plain value; the only reference it holds is Image.
struct Op {
  scene::Kind Kind = OpFill;
  scene::Rect Rect{};
  Affine Transform{};
  scene::Radii Radii{};
  bool Continuous = false;
  scene::Color Color{};
  scene::Paint Paint = PaintSolid;
  scene::Color Color2{};
  uint16_t Wide = 0;
  Vec4 Gradient{};
  scene::Radii Border{};
  scene::Color BorderColor{};  // alpha 0: no border whatever the widths
  bool Dashed = false;
  bool BorderPaint = false;  // the paint (modulated by BorderColor) goes to the border
  bool Inset = false;
  float Blur = 0;            // shadow blur; the Gaussian's sigma is half of it
  scene::Rect Cast{};          // shadow's companion rectangle; zero size = none
  scene::Radii CastRadii{};
  int32_t Start = 0;         // first glyph, or the Scene::Effects index of an effect op
  int32_t End = 0;           // one past the last glyph
  Range Stops{};             // range of Scene::Stops
  scene::Image* Image = nullptr;
  scene::Rect Src{};           // in the image's pixels; a negative size mirrors that axis
  bool Grayscale = false;    // draw as Rec. 709 luma
  bool Pixelated = false;    // hard texel edges when magnified
  float Opacity = 0;         // 0 = 1

  // Opacity with 0 read as 1.
  float Alpha() const { return Opacity == 0 ? 1 : Opacity; }
};

// A keyed run of ops [Start, End) that one part of a frame draws (a terminal row, say): the
// differ looks for the remembered group of the same key first and, when its ops are equal,
// keeps their bounds instead of working them out again. Keys only guide the match; every op
// is still compared, unless both groups carry the same Stamp. Groups lie in ascending order
// without overlapping, each with its clip pushes and pops balanced; the differ ignores any
// that do not.
//
// Stamp, 0 = none: a hash its painter makes of everything the group's ops and glyphs are
// drawn from, their atlas cells' places included, so that equal stamps mean equal ops and
// glyphs (indices aside). The differ then takes the group as unchanged without comparing
// them, checking only what the stamp cannot know: atlas cells written since, image versions;
// groups with effect ops are compared. Whoever changes a stamped group's ops afterwards
// clears its stamp.
struct Group {
  uint64_t Key = 0;
  int32_t Start = 0, End = 0;
  uint64_t Stamp = 0;
};

// A clip entry as renderers store it.
struct ClipShape {
  scene::Rect Rect{};
  scene::Radii Radii{};
  Affine Transform{};
  bool Continuous = false;
};

struct Scene {
  int Width = 0, Height = 0;
  float Scale = 1;  // device pixels per point
  float Zoom = 1;   // content zoom (1 = none)
  Color Clear{};       // the target is cleared to it before the first op
  Color Background{};  // the root element's colour when fully opaque, else transparent
  std::vector<Op> Ops{};
  std::vector<Glyph> Glyphs{};
  std::vector<Stop> Stops{};
  std::vector<EffectOp> Effects{};
  std::vector<uint32_t> Words{};  // effect uniform words; EffectOp ranges index it
  std::vector<WideColors> Wide{};
  std::vector<Group> Groups{};
  TextParams Text{};
  Atlas* MaskAtlas = nullptr;   // 1 byte a pixel: grayscale glyph and path masks (not owned)
  Atlas* ColorAtlas = nullptr;  // 4 bytes a pixel: colour glyphs and subpixel masks (not owned)
  std::vector<Image*> Canvases{};  // rendered before the frame even when no op shows them
  // (0, 0): the whole target is drawn; else the part actually drawn of a canvas scene.
  Point Drawn{};

  // Sets the size and clear colour and empties every list (keeping storage). Scale, Zoom,
  // Background, Text and the atlases stay.
  void Reset(int width, int height, Color clear);
  // Calls fn once for every canvas the frame needs, inner canvases before those that show
  // them; a canvas that shows itself is visited once.
  void EachCanvas(const std::function<void(Image*)>& fn) const;
  // BackdropOf with w and h first limited to Drawn when it is set.
  Backdrop BackdropOf(const Rect& r, float blur, int w, int h) const;
  // The uniform words of a range, empty when it does not lie within Words.
  std::span<const uint32_t> WordsOf(Range r) const { return Slice<uint32_t>(Words, r); }
};

// Radii scaled by one common factor so that the two radii on each side fit its length;
// negative results become 0.
Radii FitRadii(const Rect& r, const Radii& radii);
// FitRadii, all four negated when continuous: the form every renderer hands its shape code.
Radii Corners(const Rect& r, const Radii& radii, bool continuous);
// The inner edge of a border of the given widths: the inner rectangle and its radii
// (negated when any input radius is negative).
std::pair<Rect, Radii> InnerRadii(const Rect& r, const Radii& radii, const Radii& widths);

// Glyph coverage correction of coverage a for straight text colour c (0..1 RGB).
float TextCoverage(float a, const std::array<float, 3>& c, float contrast, float boost,
                   const Vec4& gamma);
// The same for three subpixel coverages, one k for all channels.
std::array<float, 3> SubpixelCoverage(const std::array<float, 3>& a, const std::array<float, 3>& c,
                                      float contrast, float boost, const Vec4& gamma);
// Oklab (L, a, b) of an sRGB colour; alpha is ignored.
std::array<float, 3> Oklab(Color c);
// The sRGB decoding of one component in 0..1.
float ToLinear(float c);

}  // namespace vexa::scene
