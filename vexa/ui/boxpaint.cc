// Box styling as scene ops: fills (colour, linear gradients with or without stops, stripes,
// conic and radial gradients, materials), borders (plain, dashed, gradient), outer and inset
// shadows, and dividers between the children of a container.

#include <algorithm>
#include <cmath>

#include "vexa/ui/engine.h"
#include "vexa/ui/layout.h"
#include "vexa/ui/painter.h"

namespace vexa::ui {

namespace {

constexpr double pi = 3.14159265358979323846;

scene::Color rgba(Color c) { return scene::Color{c.R, c.G, c.B, c.A}; }

// The gradients count only while gradsSet holds; an allocated block alone is treated as none.
const gradients* gradsOf(const node* e) { return e->grads && e->gradsSet ? e->grads.get() : nullptr; }

bool anyAlpha(const std::vector<GradientStop>& stops) {
  return std::any_of(stops.begin(), stops.end(), [](const GradientStop& s) { return s.Color.A != 0; });
}

scene::Radii scaled(const float r[4], float s) { return {r[0] * s, r[1] * s, r[2] * s, r[3] * s}; }

}  // namespace

float Painter::borderPx(float w) const { return w > 0 ? std::max(1.0f, std::round(w * scale)) : w; }

void Painter::fill(Rect r, const float radius[4], Color bg, float bw, Color bc) {
  scene::Op op;
  op.Kind = scene::OpFill;
  op.Rect = snap(r);
  op.Radii = scaled(radius, scale);
  op.Color = rgba(bg);
  op.BorderColor = rgba(bc);
  op.Opacity = opacity;
  op.Continuous = true;
  if (bw > 0) {
    float px = std::max(1.0f, std::round(bw * scale));
    op.Border = {px, px, px, px};
  }
  op.Wide = wide(&bg, nullptr, bw > 0 ? &bc : nullptr);
  add(op);
}

void Painter::background(node* e, Rect box, bool withBorder) {
  const float* bw = e->ls.border;
  const gradients* g = gradsOf(e);
  bool gradientBorder = g && g->border != 0;
  // A transparent border colour means no border, unless a gradient paints it instead.
  bool border = withBorder && (bw[0] > 0 || bw[1] > 0 || bw[2] > 0 || bw[3] > 0) && (e->borderC.A != 0 || gradientBorder);
  // The material draws the box itself and there is no fill op to carry the border, so the border
  // follows as an op of its own, on top.
  if (e->fill == fillMaterial) {
    if (const auto& m = e->more().material) m->PaintMaterial(*this, box, {e->radius[0], e->radius[1], e->radius[2], e->radius[3]});
    if (border) this->border(e, box);
    return;
  }
  if (border && gradientBorder) {
    // An op has one set of gradient values and stops, which the border needs here, so the fill
    // goes first without it. The inner call has border false and cannot come back to this branch.
    background(e, box, false);
    this->border(e, box);
    return;
  }
  bool shows = false;
  switch (e->fill) {
    case fillColor: shows = e->bg.A != 0; break;
    case fillGradient: shows = g && (g->linear.From.A != 0 || g->linear.To.A != 0 || anyAlpha(g->linear.Stops)); break;
    case fillStripes: shows = e->bg.A != 0 || e->rare().stripes.c.A != 0; break;
    case fillConic: shows = g && anyAlpha(g->conic.Stops); break;
    case fillRadial: shows = g && anyAlpha(g->radial.Stops); break;
    default: break;
  }
  // A fully transparent box adds no op, but a visible border alone is enough to go on.
  if (!shows && !border) return;
  scene::Op op;
  op.Kind = scene::OpFill;
  op.Rect = snap(box);
  op.Radii = scaled(e->radius, scale);
  op.Color = rgba(e->bg);
  op.Opacity = opacity;
  op.Continuous = true;
  if (border) {
    op.Border = {borderPx(bw[0]), borderPx(bw[1]), borderPx(bw[2]), borderPx(bw[3])};
    op.BorderColor = rgba(e->borderC);
    op.Dashed = e->borderStyle == BorderDashed;
  }
  const Color* bc = border ? &e->borderC : nullptr;
  switch (e->fill) {
    case fillGradient: {
      // Stops of one colour paint that colour whatever the space they blend in: a plain fill
      // instead of a gradient evaluated at every pixel.
      const LinearGradient& lg = g->linear;
      const auto& st = lg.Stops;
      if (!st.empty() && std::all_of(st.begin(), st.end(), [&](const GradientStop& x) { return x.Color == st[0].Color; })) {
        op.Color = rgba(st[0].Color);
        op.Wide = wide(&st[0].Color, nullptr, bc);
        break;
      }
      gradient(op, lg);
      op.Wide = wide(lg.Stops.empty() ? &lg.From : nullptr, &lg.To, bc);
      break;
    }
    case fillStripes: {
      op.Paint = scene::PaintStripes;
      op.Color = rgba(e->rare().stripes.c);
      op.Color2 = rgba(e->bg);
      // The stripe is at least half a pixel wide, which also keeps the period above zero when
      // width and gap are both 0.
      float w = std::max(0.5f, e->rare().stripes.width * scale);
      double a = e->rare().stripes.angle * pi / 180;
      // Direction, stripe width and period: a width of 4 and a gap of 6 at scale 2 give 8 and 20.
      op.Gradient = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), w,
                     w + std::max(0.0f, e->rare().stripes.gap * scale)};
      op.Wide = wide(&e->rare().stripes.c, &e->bg, bc);
      break;
    }
    case fillConic:
      if (g) conic(op, g->conic);
      op.Wide = wide(nullptr, nullptr, bc);
      break;
    case fillRadial:
      if (g) radial(op, g->radial);
      op.Wide = wide(nullptr, nullptr, bc);
      break;
    default:
      op.Wide = wide(&e->bg, nullptr, bc);
      break;
  }
  add(op);
}

// Paints the border without a fill colour, so whatever was drawn before shows inside it.
// background() calls it when the border cannot share the op of the fill.
void Painter::border(node* e, Rect box) {
  const float* bw = e->ls.border;
  scene::Op op;
  op.Kind = scene::OpFill;
  op.Rect = snap(box);
  op.Radii = scaled(e->radius, scale);
  op.Border = {borderPx(bw[0]), borderPx(bw[1]), borderPx(bw[2]), borderPx(bw[3])};
  op.BorderColor = rgba(e->borderC);
  op.Dashed = e->borderStyle == BorderDashed;
  op.Opacity = opacity;
  op.Continuous = true;
  op.Wide = wide(nullptr, nullptr, &e->borderC);
  const gradients* g = gradsOf(e);
  if (g && g->border != 0) {
    op.BorderPaint = true;
    // borderC is not painted in this case, so its colour and its wide value are both replaced.
    op.BorderColor = scene::Color{255, 255, 255, 255};
    op.Wide = 0;
    if (g->border == 1) {
      if (g->borderLinear.Stops.empty()) {
        // Without stops gradient() would put the two colours into the op's fill colours. Turned
        // into two stops they leave these alone, and the range 0 to 0 is read as 0 to 1 here too.
        LinearGradient two = g->borderLinear;
        float start = two.Start, end = two.End;
        if (start == 0 && end == 0) end = 1;
        two.Stops = {GradientStop{two.From, start}, GradientStop{two.To, end}};
        gradient(op, two);
      } else {
        gradient(op, g->borderLinear);
      }
    } else {
      conic(op, g->borderConic);
    }
  }
  add(op);
}

void Painter::gradient(scene::Op& op, const LinearGradient& g) {
  double a = g.Angle * pi / 180;
  // Angle 0 points up and 90 to the right, as y grows downwards.
  float s = static_cast<float>(std::sin(a)), c = static_cast<float>(-std::cos(a));
  const scene::Rect& r = op.Rect;
  // The length of the box along the gradient's direction, so that the line's ends fall level with
  // the outermost corners: a 100 × 50 box gives 50 at angle 0, 100 at 90 and about 106 at 45.
  float L = std::fabs(r.W * s) + std::fabs(r.H * c);
  float half = L / 2;
  float cx = r.X + r.W / 2, cy = r.Y + r.H / 2;
  float p0x = cx - half * s, p0y = cy - half * c, p1x = cx + half * s, p1y = cy + half * c;
  if (!g.Stops.empty()) {
    op.Paint = g.Oklab ? scene::PaintLinearStopsOklab : scene::PaintLinearStops;
    op.Stops = stops(g.Stops);
    // A box under half a pixel long in this direction still gets two distinct end points.
    if (half < 0.25f) p1x = p0x + 0.5f * s, p1y = p0y + 0.5f * c;
    op.Gradient = {p0x, p0y, p1x, p1y};
    return;
  }
  op.Paint = g.Oklab ? scene::PaintOklab : scene::PaintLinear;
  op.Color = rgba(g.From);
  op.Color2 = rgba(g.To);
  float t0 = g.Start, t1 = g.End;
  // Start and End both 0 mean that no range was given, so the whole line is used.
  if (t0 == 0 && t1 == 0) t1 = 1;
  float q0x = p0x + (p1x - p0x) * t0, q0y = p0y + (p1y - p0y) * t0;
  float q1x = p0x + (p1x - p0x) * t1, q1y = p0y + (p1y - p0y) * t1;
  // Ends closer than half a pixel, or in reverse order, become a hard edge half a pixel long. On a
  // line of 100 pixels this applies to ranges below 0.005.
  if (t1 - t0 < 0.5f / std::max(1.0f, L)) q1x = q0x + 0.5f * s, q1y = q0y + 0.5f * c;
  op.Gradient = {q0x, q0y, q1x, q1y};
}

void Painter::conic(scene::Op& op, const ConicGradient& g) {
  // A centre of (0, 0) counts as not set and becomes the middle of the box.
  Point f = g.Center == Point{} ? Point{0.5f, 0.5f} : g.Center;
  op.Paint = g.Oklab ? scene::PaintConicOklab : scene::PaintConic;
  op.Gradient = {op.Rect.X + f.X * op.Rect.W, op.Rect.Y + f.Y * op.Rect.H, g.Angle * 3.1415927f / 180, 0};
  op.Stops = stops(g.Stops);
}

void Painter::radial(scene::Op& op, const RadialGradient& g) {
  Point f = g.Center == Point{} ? Point{0.5f, 0.5f} : g.Center;
  const scene::Rect& b = op.Rect;
  float cx = b.X + f.X * b.W, cy = b.Y + f.Y * b.H;
  float r = g.Radius * scale;
  // Without a radius the gradient reaches the farthest corner: a centred one in a 100 × 60 box has
  // distances 50 and 30, so about 58.3.
  if (r <= 0) {
    float dx = std::max(std::fabs(cx - b.X), std::fabs(b.X + b.W - cx));
    float dy = std::max(std::fabs(cy - b.Y), std::fabs(b.Y + b.H - cy));
    r = std::sqrt(dx * dx + dy * dy);
  }
  op.Paint = g.Oklab ? scene::PaintRadialOklab : scene::PaintRadial;
  op.Gradient = {cx, cy, std::max(r, 0.5f), 0};
  op.Stops = stops(g.Stops);
}

// Appends to the scene's shared stop list and returns the half-open range that was added. Entries
// beyond MaxStops are dropped.
scene::Range Painter::stops(std::span<const GradientStop> list) {
  auto first = static_cast<int32_t>(s->Stops.size());
  float at = 0;
  for (size_t i = 0; i < list.size() && i < static_cast<size_t>(scene::MaxStops); i++) {
    // Positions may not run backwards: 0, 0.6, 0.4 is stored as 0, 0.6, 0.6.
    at = i == 0 ? list[i].At : std::max(at, list[i].At);
    s->Stops.push_back(scene::Stop{rgba(list[i].Color), at});
  }
  return {first, static_cast<int32_t>(s->Stops.size())};
}

void Painter::shadow(Rect box, const float rad[4], const ui::shadow& sh) {
  float grown[4];
  // Only round corners follow the spread, and a square one stays square. A radius of 4 with a
  // spread of -6 stops at 0.
  for (int i = 0; i < 4; i++) grown[i] = rad[i] > 0 ? std::max(0.0f, rad[i] + sh.spread) : rad[i];
  scene::Op op;
  op.Kind = scene::OpShadow;
  op.Rect = snap(Rect{box.X + sh.x - sh.spread, box.Y + sh.y - sh.spread, box.W + 2 * sh.spread, box.H + 2 * sh.spread});
  op.Radii = scaled(grown, scale);
  op.Color = rgba(sh.color);
  op.Wide = wide(&sh.color, nullptr, nullptr);
  op.Blur = sh.blur * scale;
  // Cast keeps the box without offset and spread, next to the moved and grown shape in Rect.
  op.Cast = snap(box);
  op.CastRadii = scaled(rad, scale);
  op.Opacity = opacity;
  op.Continuous = true;
  add(op);
}

void Painter::insetShadow(Rect box, const float rad[4], const float bw[4], const ui::shadow& sh) {
  float s = scale;
  scene::Rect pad = snap(box);
  // The radii are fitted to the box before the border is taken off, so the inner corners follow
  // from the radii that fit.
  scene::Radii padRadii = scene::FitRadii(pad, scaled(rad, s));
  if (bw[0] > 0 || bw[1] > 0 || bw[2] > 0 || bw[3] > 0) {
    scene::Radii widths{borderPx(bw[0]), borderPx(bw[1]), borderPx(bw[2]), borderPx(bw[3])};
    auto [inner, innerRadii] = scene::InnerRadii(pad, padRadii, widths);
    pad = inner;
    padRadii = innerRadii;
  }
  if (pad.W <= 0 || pad.H <= 0) return;
  float spread = sh.spread * s;
  // The hole is the part left free of shadow: the inside of the border, moved by the offset and
  // narrowed by the spread on each side. The roles are swapped against shadow(), as Cast is now
  // the outer limit.
  scene::Rect hole{pad.X + std::round(sh.x * s) + spread, pad.Y + std::round(sh.y * s) + spread,
                   std::max(0.0f, pad.W - 2 * spread), std::max(0.0f, pad.H - 2 * spread)};
  scene::Radii holeRadii = padRadii;
  for (float& r : holeRadii) {
    if (r > 0) r = std::max(0.0f, r - spread);
  }
  scene::Op op;
  op.Kind = scene::OpShadow;
  op.Inset = true;
  op.Rect = hole;
  op.Radii = holeRadii;
  op.Color = rgba(sh.color);
  op.Wide = wide(&sh.color, nullptr, nullptr);
  op.Blur = sh.blur * s;
  op.Cast = pad;
  op.CastRadii = padRadii;
  op.Opacity = opacity;
  op.Continuous = true;
  add(op);
}

void Painter::dividers(node* e) {
  const dividerRequest* d = nullptr;
  // The first request for the element wins.
  for (const dividerRequest& r : rt->c.dividers) {
    if (r.element == e) {
      d = &r;
      break;
    }
  }
  if (!d) return;
  const bool list = e->list != nullptr;
  // The rows of a list are divided across its height whatever its own direction says.
  const bool row = e->ls.row && !list;
  const float* b = e->ls.border;
  // The divider spans the inside of the border, across the direction in which the children follow
  // each other.
  float lo = row ? e->y + b[sideTop] : e->x + b[sideLeft];
  float hi = row ? e->y + e->h - b[sideBottom] : e->x + e->w - b[sideRight];
  auto skip = [](const node* c) { return (c->flags & flagAbsolute) || c->rare().collapsed || c->hidden; };
  if (list) {
    paintLinks& links = paintOf(*rt).links;
    if (!links.listRow) return;
    for (const node* c = e->first; c; c = c->next) {
      if (skip(c)) continue;
      auto [index, rows] = links.listRow(e, c);
      // The index counts all rows of the list, not just its current children. A child that is no
      // row and the very last row get no divider.
      if (index < 0 || index >= rows - 1) continue;
      // Placed half a gap below the row itself, so the next row need not be among the children.
      float at = c->y + c->h + std::max(0.0f, e->ls.gapY) / 2;
      divider(false, at, std::min(lo, c->x), std::max(hi, c->x + c->w), d->width, d->color);
    }
    return;
  }
  const node* prev = nullptr;
  for (const node* cur = e->first; cur; cur = cur->next) {
    if (skip(cur)) continue;
    if (prev) {
      float pm0 = row ? prev->x : prev->y, pm1 = pm0 + (row ? prev->w : prev->h);
      float cm0 = row ? cur->x : cur->y, cm1 = cm0 + (row ? cur->w : cur->h);
      float pc0 = row ? prev->y : prev->x, pc1 = pc0 + (row ? prev->h : prev->w);
      float cc0 = row ? cur->y : cur->x, cc1 = cc0 + (row ? cur->h : cur->w);
      // In a wrapping container two neighbours share a line only if their extents across it
      // overlap: 0 to 20 and 30 to 50 do not, so no divider is drawn at the break.
      bool sameLine = !e->ls.wrap || (pc0 < cc1 && cc0 < pc1);
      if (sameLine) {
        // Children may be laid out in reverse: with the previous one at 100 to 140 and this one at
        // 50 to 90, the middle of the gap is (90 + 100) / 2 = 95.
        float at = cm0 < pm0 ? (cm1 + pm0) / 2 : (pm1 + cm0) / 2;
        divider(row, at, std::min({lo, pc0, cc0}), std::max({hi, pc1, cc1}), d->width, d->color);
      }
    }
    // Skipped children never become prev, so a hidden one between two others leaves a single
    // divider there.
    prev = cur;
  }
}

void Painter::divider(bool row, float at, float lo, float hi, float width, Color c) {
  float sc = scale;
  float w = std::max(1.0f, std::round(width * sc));
  // The leading edge is rounded after half the width is taken off, so the line covers whole
  // pixels: at 10.5 with width 1 and scale 2 it starts at 20 and is 2 wide.
  float a = std::round(at * sc - w / 2);
  float l = std::round(lo * sc);
  // Both ends are rounded and then subtracted; rounding the length by itself could miss the end by
  // a pixel.
  float len = std::round(hi * sc) - l;
  // Converted back to logical units for the visibility test, with the thickness that is really
  // drawn.
  Rect logical = row ? Rect{a / sc, lo, w / sc, hi - lo} : Rect{lo, a / sc, hi - lo, w / sc};
  if (!visible(logical, 0)) return;
  scene::Op op;
  op.Kind = scene::OpFill;
  op.Rect = row ? scene::Rect{a, l, w, len} : scene::Rect{l, a, len, w};
  op.Color = rgba(c);
  op.Wide = wide(&c, nullptr, nullptr);
  op.Opacity = opacity;
  add(op);
}

}  // namespace vexa::ui
