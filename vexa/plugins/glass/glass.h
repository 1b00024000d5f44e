#pragma once

// Frosted and refracting surfaces: two scene effects that read the blurred backdrop, "glass"
// (a lens-like pane that bends, tones and tints what lies behind it and lights its rim) and
// "blur" (one level of a blurred, toned backdrop whose strength may vary along a line), each
// with shader sources for three graphics interfaces and a CPU evaluator; and the values of the
// scroll-edge material, which marks where content scrolls under a bar with a soft fade of the
// bar's colour or a hard, frosted band with a hairline.

#include <array>
#include <string>

#include "vexa/internal/scene/effect.h"
#include "vexa/ui/color.h"
#include "vexa/ui/effects.h"
#include "vexa/ui/node.h"
#include "vexa/ui/path.h"
#include "vexa/ui/values.h"

namespace vexa::glass {

// The two effects, made once and never changed.
const scene::Effect& glassEffect();
const scene::Effect& blurEffect();

// Entries of the glass tone table.
inline constexpr int toneSteps = 1024;

// The glass parameters of an effect op, in its device pixels.
struct material {
  float blur = 0, bezel = 0, refraction = 0;
  float low = 0, high = 1, curve = 1, saturation = 1;
  scene::Vec4 tint{}, wideTint{};
  float rim = 0, rimWidth = 0;
  std::array<float, 2> light{};
};

// The glass evaluator: one per op of a frame; Color only reads.
class pixels : public scene::EffectPixels {
 public:
  void Begin(const scene::EffectOp& op, const scene::Rect& rect, const scene::Radii& radii) override;
  scene::Vec4 Color(float x, float y, const scene::BackdropImage* b) const override;

  // The outward normal of the rounded rectangle at (x, y), as the rim and refraction see it.
  std::array<float, 2> normal(float x, float y) const;
  // The backdrop's lightness remapped into [low, high] along the curve, colourfulness scaled.
  std::array<float, 3> tone(std::array<float, 3> c) const;

  material m;
  scene::Rect rect;
  scene::Radii radii{};
  float lx = 0, ly = 0;
  std::array<float, toneSteps + 1> toneTable{};
  bool toneLinear = true;
};

// How far light bends at depth t into a bezel of width bezel: the tangent of the deviation of
// a ray refracted into glass of index 1.5, over its value at grazing incidence (0 to 1).
float lens(float t, float bezel);

// The blur evaluator.
class blurPixels : public scene::EffectPixels {
 public:
  void Begin(const scene::EffectOp& op, const scene::Rect& rect, const scene::Radii& radii) override;
  scene::Vec4 Color(float x, float y, const scene::BackdropImage* b) const override;
  // How much of this level shows at (x, y), 0 to 1.
  float weight(float x, float y) const;

  scene::Vec4 line{}, band{}, tone{}, color{};
};

// The bilinear premultiplied colour, alpha included, of the backdrop at the op point (x, y),
// texels clamped to the image.
scene::Vec4 sampleRGBA(const scene::BackdropImage& b, float x, float y);

// A tone for the blur effect: its parameters p2 and p3.
struct blurTone {
  float boost = 0, offset = 0, amount = 0;
  std::array<float, 3> color{};
  scene::Vec4 p2() const { return {boost, offset, amount, 0}; }
  scene::Vec4 p3() const { return {color[0], color[1], color[2], 1}; }
};

// The scroll-edge material: where content scrolls under a bar. A plain value.
struct ScrollEdge : ui::Material {
  ScrollEdge(bool hard = false, bool bottom = false, ui::Color background = {})
      : Hard(hard), Bottom(bottom), Background(background) {}

  bool Hard = false;    // a frosted band with a hairline, else a soft fade
  bool Bottom = false;  // at the bottom of the scroll area: fade and hairline face upwards
  ui::Color Background;  // the bar's colour; alpha 0: the theme's background

  void PaintMaterial(ui::Painter& p, ui::Rect box, std::array<float, 4> radii) const override;
  std::string String() const override;
};

// Fills box with g, through a path when the four corner radii differ.
void fillGradient(ui::Painter& p, ui::Rect box, const std::array<float, 4>& radii, const ui::LinearGradient& g);

// The soft edge's starting alpha: 85 % of the background's.
uint8_t softEdgeAlpha(ui::Color bg);
// The hard edge's blur level over a background at a device scale: the op's backdrop blur and
// its five parameter vectors.
struct edgeLevel {
  float blur = 0;
  std::array<scene::Vec4, 5> params{};
};
edgeLevel hardEdgeLevel(ui::Color bg, float scale);
// The hard edge's hairline under (or, at the bottom, over) box: its rectangle and colour.
struct hairline {
  ui::Rect r;
  ui::Color c;
};
hairline edgeHairline(ui::Rect box, bool bottom, float scale, bool dark);
// The outline of box with four corner radii (top-left, top-right, bottom-right, bottom-left),
// for a gradient fill when the corners differ.
ui::Path roundedPath(ui::Rect box, const std::array<float, 4>& radii);

}  // namespace vexa::glass
