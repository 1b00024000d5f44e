// Effect ops: a scene effect over a rounded rectangle with its parameters, words, images and
// backdrop blur; where the backdrop of such an op lies; the frame's shared uniform words;
// colours as shader inputs; and the shader fill that turns the glyph runs of a callback into
// an effect masked by those glyphs.

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

namespace {

constexpr size_t maxWideEntries = 65535;

scene::Affine toScene(const Affine& a) { return scene::Affine{a.A, a.B, a.C, a.D, a.X, a.Y, a.G, a.H, a.Set}; }
Affine fromScene(const scene::Affine& a) { return Affine{a.A, a.B, a.C, a.D, a.X, a.Y, a.G, a.H, a.Set}; }

// The range of in's words, which must lie in this frame's list; empty otherwise.
scene::Range wordsOf(const ShaderWords& w, const scene::Scene& s) {
  // A default handle has no owner and one from another scene indexes a different word list, so
  // both give the empty range.
  if (w.owner() != &s) return {};
  return w.range();
}

void shaderInputs(scene::EffectOp& eo, const ShaderInput& in, const scene::Scene& s) {
  eo.Blur = in.Blur;
  eo.Uniforms = wordsOf(in.Uniforms, s);
  eo.WideUniforms = wordsOf(in.WideUniforms, s);
  for (size_t i = 0; i < 4; i++) eo.Images[i] = in.Images[i] ? in.Images[i].image() : nullptr;
}

}  // namespace

const Theme& Painter::Theme() const { return themeOrContext(); }

// Adds the window scale to the current transform: at scale 2, a translation of (5, 7) logical
// units becomes (10, 14) device pixels.
Affine Painter::deviceTransform() const { return composeOp(transform, scale, Affine{}); }

// Returns the sRGB form first and the extended-range form second, components as fractions where
// wideOne is 1. Without wide components, or at zero alpha, both are the same and nothing is filed.
std::pair<scene::Vec4, scene::Vec4> Painter::EffectColor(Color c) {
  scene::Vec4 srgb{c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, c.A / 255.0f};
  if (!c.hasWide() || c.A == 0) return {srgb, srgb};
  constexpr float unit = 1.0f / wideOne;
  scene::Vec4 w{c.wide[0] * unit, c.wide[1] * unit, c.wide[2] * unit, srgb[3]};
  // Only the last filed entry is compared, so filing A twice in a row keeps one, while A, B, A
  // keeps three.
  scene::WideColors entry;
  entry.Color = w;
  entry.Set = scene::WideColor;
  // Not referenced by any op: its presence keeps the window in extended-range mode.
  if ((s->Wide.empty() || !(s->Wide.back() == entry)) && s->Wide.size() < maxWideEntries) s->Wide.push_back(entry);
  return {srgb, w};
}

void Painter::Effect(const scene::Effect* fx, Rect r, std::array<float, 4> radii, float blur,
                     const std::array<scene::Vec4, 5>& params) {
  if (!fx || r.W <= 0 || r.H <= 0) return;
  scene::Op op;
  op.Kind = scene::OpEffect;
  op.Rect = snap(r);
  for (size_t i = 0; i < 4; i++) op.Radii[i] = radii[i] * scale;
  // Names the record pushed at the end of this function, so nothing in between may append to
  // s->Effects. ShaderEffect relies on the same order.
  op.Start = static_cast<int32_t>(s->Effects.size());
  op.Opacity = opacity;
  add(op);
  scene::EffectOp eo;
  eo.Effect = fx;
  eo.Blur = blur;
  eo.Params = params;
  s->Effects.push_back(eo);
}

void Painter::ShaderEffect(const scene::Effect* fx, Rect r, float radius, const ShaderInput& in) {
  if (!fx || r.W <= 0 || r.H <= 0) return;
  scene::Op op;
  op.Kind = scene::OpEffect;
  op.Rect = snap(r);
  op.Radii = {radius * scale, radius * scale, radius * scale, radius * scale};
  op.Start = static_cast<int32_t>(s->Effects.size());
  op.Opacity = opacity;
  add(op);
  scene::EffectOp eo;
  eo.Effect = fx;
  shaderInputs(eo, in, *s);
  s->Effects.push_back(eo);
}

ui::EffectBackdrop Painter::EffectBackdrop(Rect r, float blur, Point inset) {
  scene::Rect b = snap(r);
  Affine m = deviceTransform();
  Rect bounds = m.Set ? m.Bounds(Rect{b.X, b.Y, b.W, b.H}) : Rect{b.X, b.Y, b.W, b.H};
  scene::Backdrop bk = s->BackdropOf(scene::Rect{bounds.X, bounds.Y, bounds.W, bounds.H}, blur, s->Width, s->Height);
  ui::EffectBackdrop out;
  int aw = std::max(bk.Area.Dx(), 0), ah = std::max(bk.Area.Dy(), 0);
  // Rounds up so a partial texel at the edge is counted: 33 pixels at a factor of 4 give 9 texels.
  out.W = (aw + bk.Down - 1) / bk.Down;
  out.H = (ah + bk.Down - 1) / bk.Down;
  float cx = b.X + inset.X, cy = b.Y + inset.Y;
  float a = 1, bb = 0, c = 0, d = 1, x = 0, y = 0;
  if (m.Set) a = m.A, bb = m.B, c = m.C, d = m.D, x = m.X, y = m.Y;
  // Expands m applied to (cx + u·scale, cy + v·scale): the inset is already in device pixels,
  // while u and v are logical and take the scale.
  out.ToFrame = {{{a * scale, c * scale, a * cx + c * cy + x}, {bb * scale, d * scale, bb * cx + d * cy + y}}};
  out.Origin = {static_cast<float>(bk.Area.Min.X), static_cast<float>(bk.Area.Min.Y)};
  out.Down = static_cast<float>(bk.Down);
  return out;
}

ShaderWords Painter::EffectWords(int n) {
  if (n < 0) fail(base::Sprintf("ui: EffectWords of a negative count (%d)", n));
  auto at = static_cast<int32_t>(s->Words.size());
  // New words are zero. Growing may move the storage, which is why the handle keeps the scene and
  // a half-open index range instead of a pointer.
  s->Words.resize(s->Words.size() + static_cast<size_t>(n), 0);
  return ShaderWords(s, scene::Range{at, at + n});
}

// Lets fn draw as usual, then takes its ops back off the list and re-adds them in order, each run
// with uncoloured glyphs replaced by an effect that uses those glyphs as its mask.
void Painter::ShaderFill(const scene::Effect* fx, Rect box, const ShaderInput& in, const std::function<void()>& fn) {
  if (!fx || !fn) return;
  bool wasOpaque = opaque;
  opaque = false;
  size_t start = s->Ops.size();
  fn();
  opaque = wasOpaque;
  scene::Rect b = snap(box);
  scene::Affine at = toScene(deviceTransform());

  paintRecord& rec = paintOf(*rt);
  // Shared scratch buffer, filled only after fn has returned, so a fill nested inside fn is
  // already done with it.
  std::vector<scene::Op>& drawn = rec.fillOps;
  drawn.assign(s->Ops.begin() + static_cast<std::ptrdiff_t>(start), s->Ops.end());
  s->Ops.resize(start);
  for (const scene::Op& op : drawn) {
    if (op.Kind != scene::OpGlyphs || op.End <= op.Start) {
      s->Ops.push_back(op);
      continue;
    }
    auto g0 = static_cast<int32_t>(s->Glyphs.size());
    bool any = false;
    float l = 0, t = 0, r = 0, bt = 0;
    for (int32_t i = op.Start; i < op.End; i++) {
      // Copied by value: push_back on the same vector can move its storage and would leave a
      // reference dangling.
      scene::Glyph g = s->Glyphs[static_cast<size_t>(i)];
      if (g.Colored) continue;
      s->Glyphs.push_back(g);
      // The extra pixel covers a fractional position: X = 10.6 with W = 8 spans 10 to 19.
      float gl = std::floor(g.X), gt = std::floor(g.Y), gr = gl + g.W + 1, gb = gt + g.H + 1;
      if (!any) {
        l = gl, t = gt, r = gr, bt = gb;
        any = true;
      } else {
        l = std::min(l, gl), t = std::min(t, gt), r = std::max(r, gr), bt = std::max(bt, gb);
      }
    }
    if (!any) {
      s->Ops.push_back(op);
      continue;
    }
    auto g1 = static_cast<int32_t>(s->Glyphs.size());
    std::array<float, 2> origin{b.X, b.Y};
    if (!(op.Transform == at)) {
      // Carries the box corner to the frame and back into the run's own coordinates, which the
      // effect's rectangle also uses; if the run's transform has no inverse, the plain corner
      // stays.
      auto [inv, ok] = fromScene(op.Transform).Inverse();
      if (ok) {
        Affine both = inv.Mul(fromScene(at));
        Point o = both.Map(b.X, b.Y);
        origin = {o.X, o.Y};
      }
    }
    scene::Op eop;
    eop.Kind = scene::OpEffect;
    eop.Rect = scene::Rect{l, t, r - l, bt - t};
    eop.Transform = op.Transform;
    eop.Start = static_cast<int32_t>(s->Effects.size());
    eop.Opacity = opacity;
    s->Ops.push_back(eop);
    scene::EffectOp eo;
    eo.Effect = fx;
    shaderInputs(eo, in, *s);
    eo.Glyphs = {g0, g1};
    eo.Origin = origin;
    s->Effects.push_back(eo);
    // Fewer copied than the run held means some were coloured: for two letters and an emoji 3 > 2,
    // and the emoji gets a run of its own.
    if (op.End - op.Start > g1 - g0) {
      // Colour glyphs keep their own colours, drawn after the fill.
      scene::Op rest = op;
      rest.Start = static_cast<int32_t>(s->Glyphs.size());
      for (int32_t i = op.Start; i < op.End; i++) {
        scene::Glyph g = s->Glyphs[static_cast<size_t>(i)];
        if (g.Colored) s->Glyphs.push_back(g);
      }
      rest.End = static_cast<int32_t>(s->Glyphs.size());
      s->Ops.push_back(rest);
    }
  }
  drawn.clear();
}

}  // namespace vexa::ui
