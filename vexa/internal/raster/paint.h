#pragma once

// Paints evaluated at pixel centres: solid colours, two-colour gradients in premultiplied sRGB
// or Oklab, stripes, and linear, conic and radial gradients over up to 32 stops; the dash
// pattern of borders and the border colour of painted borders.

#include <array>
#include <span>

#include "vexa/internal/scene/scene.h"

namespace vexa::raster {

using scene::Vec4;
using Lab = std::array<float, 3>;

// Left unset until filled: a painter holds room for every stop, and clearing it all for each
// solid fill cost more than the fill of a small cell.
struct paintStop {
  Vec4 c;   // premultiplied, times the opacity
  Lab lab;  // Oklab times that alpha
  float at;
};

struct painter {
  scene::Paint paint = scene::PaintSolid;
  Vec4 c1{}, c2{};
  Lab lab1{}, lab2{};
  Vec4 g{};
  float ox = 0, oy = 0;  // the op's Rect origin
  int nstops = 0;
  paintStop stops[scene::MaxStops];  // the first nstops are set

  // Premultiplied red, green, blue, alpha at (px, py).
  Vec4 at(float px, float py) const;
  Vec4 stopsAt(float t) const;
  // Whether any colour the paint can produce is visible.
  bool visible() const;
};

painter newPainter(const scene::Op& op, float opacity, std::span<const scene::Stop> stops);
// (fill painter, border painter); the border painter is set only with BorderPaint.
struct painters {
  painter fill;
  painter border;
  bool hasBorder = false;
};
painters borderPainter(const scene::Op& op, float opacity, std::span<const scene::Stop> stops);

float conicT(float dx, float dy, float angle);
float toSRGB(float c);
Lab fromOklab(const Lab& lab);
// Coverage of the dash pattern at a border pixel of r with widths w (top, right, bottom, left).
float dash(const scene::Rect& r, const scene::Radii& w, float px, float py);
// The border colour at a point: border (premultiplied) without a border painter, else the paint
// tinted by c.
Vec4 borderAt(const painter* bp, const Vec4& border, scene::Color c, float px, float py);

}  // namespace vexa::raster
