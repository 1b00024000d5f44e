// The builder's clip stack, clip modes and cached clip masks, and the batches of effects and
// holes.

#include <algorithm>
#include <cmath>
#include <numeric>

#include "vexa/internal/gpu/impl.h"
#include "vexa/internal/raster/raster.h"

namespace vexa::gpu {

using scene::Op;

// Sets encloses to 1 for each push that has transformed content, glyphs or clips anywhere below
// it. pushed needs this before the content itself is reached, because the choice between a plain
// rectangle and a mask is made when the clip is pushed.
void Builder::state::markEnclosing(const scene::View& s) {
  encloses.assign(s.Ops.size(), 0);
  pushes.clear();
  for (size_t i = 0; i < s.Ops.size(); i++) {
    const Op& op = s.Ops[i];
    if (op.Kind == scene::OpPopClip) {
      if (!pushes.empty()) pushes.pop_back();
      continue;
    }
    bool transformed = op.Transform.Set;
    // A translated clip does not count, since pushed can fold the offset into its rectangle.
    // Content that is merely translated still does.
    if (op.Kind == scene::OpPushClip && op.Transform.PureTranslation()) transformed = false;
    if (op.Kind == scene::OpGlyphs) {
      for (const scene::Glyph& g : scene::Slice<scene::Glyph>(s.Glyphs, {op.Start, op.End})) {
        transformed = transformed || g.Transform.Set;
      }
    }
    if (transformed) {
      // Marking runs outwards to the root, so a push that is already marked has all its ancestors
      // marked too and the walk can stop there.
      for (int k = int(pushes.size()) - 1; k >= 0 && !encloses[size_t(pushes[size_t(k)])]; k--) {
        encloses[size_t(pushes[size_t(k)])] = 1;
      }
    }
    // The push is added after the marking, so a clip's own transform marks its ancestors and not
    // itself.
    if (op.Kind == scene::OpPushClip) pushes.push_back(int(i));
  }
}

clip Builder::state::pushed(const clip& top, const Op& op, bool enc) const {
  clip c;
  scene::Rect rect = op.Rect;
  scene::Affine t = op.Transform;
  scene::FoldClip(rect, t);
  // Intersecting with the parent's bounds means a nested clip can shrink the visible area but
  // never enlarge it.
  scene::Rect bounds = t.Bounds(rect).Intersect(top.bounds);
  if (bounds.Empty()) bounds = {};
  c.rect = rect;
  c.radii = scene::Corners(rect, op.Radii, op.Continuous);
  c.bounds = bounds;
  c.shape = {rect, op.Radii, t, op.Continuous};
  // Tested after FoldClip, so a translated clip is not moved: {0, 0, 100, 100} shifted by 30, 40
  // is simply {30, 40, 100, 100}. Once a clip is moved, everything nested in it is too.
  c.moved = top.moved || t.Set;
  bool rounded = c.radii != scene::Radii{};
  // An unmoved clip needs a mask only when it has transformed content and is rounded or lies in a
  // masked parent. Otherwise its rectangle, radii and scissor are enough.
  c.masked = c.moved || (enc && (top.masked || rounded));
  if (bounds.W > 0 && bounds.H > 0) {
    // Rounding outwards keeps partly covered edge pixels: a clip from 10.5 to 30.5 gives 10–31.
    c.scissor = {floorI(bounds.X), floorI(bounds.Y), ceilI(bounds.X + bounds.W), ceilI(bounds.Y + bounds.H)};
  }
  c.maskSlot = -1;
  return c;
}

void Builder::state::push(const Op& op, bool enc) {
  clip c = pushed(stack.back(), op, enc);
  // Masked clips are numbered in push order. clipTexture uses the number to pair a clip with its
  // mask from the previous frame.
  if (c.masked) c.maskSlot = maskUsed++;
  clipShapes.push_back(c.shape);
  stack.push_back(c);
}

void Builder::state::pop() {
  // The root entry is never removed, so stack.back() stays valid and a surplus pop is ignored, as
  // in markEnclosing.
  if (stack.size() <= 1) return;
  stack.pop_back();
  clipShapes.pop_back();
}

// Fills in the instance's transform and clip fields and leaves the mask for the batch in
// preparedMask. On false nothing can be drawn, and the caller must drop the instance.
bool Builder::state::prepare(Instance& in, const scene::Affine& m, clip& c) {
  preparedMask = 0;
  if (c.scissor.Empty() || in.Rect[2] <= 0 || in.Rect[3] <= 0 || !m.Inverse().second) return false;
  in.Transform0 = {1, 0, 0, 0}, in.Transform1 = {0, 1, 0, 0}, in.Transform2 = {};
  if (m.Set) {
    in.Transform0 = {m.A, m.C, m.X, 1}, in.Transform1 = {m.B, m.D, m.Y, 0}, in.Transform2 = {m.G, m.H, 0, 0};
  }
  in.Clip = rectVec(c.rect), in.ClipRadii = radiiVec(c.radii);
  if (!c.masked) return true;
  bool shared;
  float dx = 0, dy = 0;
  // Shared means that the clip is a plain rectangle in the content's own space: both have the same
  // transform, or the content has none and the clip is only shifted by dx, dy.
  if (m.Set) {
    shared = c.shape.Transform == m;
  } else {
    auto off = c.shape.Transform.Translation();
    dx = off.X, dy = off.Y, shared = off.Ok;
  }
  // For such a square clip the parent's mask is enough. The clip must be the top of the stack,
  // because the parent and its shapes are found by leaving out the last entry.
  if (c.shape.Radii == scene::Radii{} && shared && stack.size() >= 2 && &c == &stack.back() &&
      stack[stack.size() - 2].masked) {
    clip& parent = stack[stack.size() - 2];
    Texture mask = clipTexture(parent, std::span<const scene::ClipShape>(clipShapes).first(clipShapes.size() - 1));
    if (mask == 0) return false;
    in.Clip = {c.rect.X + dx, c.rect.Y + dy, c.rect.W, c.rect.H};
    const Scissor& ps = parent.scissor;
    // A square clip has no use for its radii, so the field carries the area of the parent's mask
    // as x, y, width and height.
    in.ClipRadii = {float(ps.Left), float(ps.Top), float(ps.Right - ps.Left), float(ps.Bottom - ps.Top)};
    in.Transform1[3] = 2;
    preparedMask = mask;
    return true;
  }
  Texture mask = clipTexture(c, clipShapes);
  if (mask == 0) return false;
  const Scissor& sc = c.scissor;
  in.Clip = {float(sc.Left), float(sc.Top), float(sc.Right - sc.Left), float(sc.Bottom - sc.Top)};
  in.ClipRadii = {};
  in.Transform1[3] = 1;
  preparedMask = mask;
  return true;
}

namespace {

bool sameShapes(std::span<const scene::ClipShape> a, std::span<const scene::ClipShape> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (!(a[i].Rect == b[i].Rect && a[i].Radii == b[i].Radii && a[i].Transform == b[i].Transform &&
          a[i].Continuous == b[i].Continuous)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Returns the mask for a clip, drawing it only if no stored slot has the same area and shapes. The
// result is kept in the clip, so later instances under it skip the search.
Texture Builder::state::clipTexture(clip& c, std::span<const scene::ClipShape> shapes) {
  if (c.maskTexture != 0) return c.maskTexture;
  scene::IntRect area{{c.scissor.Left, c.scissor.Top}, {c.scissor.Right, c.scissor.Bottom}};
  int found = -1, reuse = -1;
  for (size_t i = 0; i < maskSlots.size(); i++) {
    clipMaskSlot& sl = maskSlots[i];
    if (sl.area == area && sameShapes(sl.shapes, shapes)) {
      found = int(i);
      break;
    }
    // Only a slot last used in the previous frame may be overwritten. One used in this frame may
    // already belong to a batch.
    if (reuse < 0 && sl.frame + 1 == frame && sl.slot == c.maskSlot) reuse = int(i);
  }
  if (found < 0) {
    if (reuse < 0) {
      maskSlots.emplace_back();
      reuse = int(maskSlots.size()) - 1;
    }
    clipMaskSlot& sl = maskSlots[size_t(reuse)];
    if (sl.image) {
      raster::ClipMask(*sl.image, shapes, area);
    } else {
      sl.image = raster::ClipMask(shapes, area);
    }
    sl.area = area;
    sl.shapes.assign(shapes.begin(), shapes.end());
    found = reuse;
  }
  clipMaskSlot& sl = maskSlots[size_t(found)];
  sl.frame = frame, sl.slot = c.maskSlot;
  c.maskTexture = texture(sl.image.get());
  return c.maskTexture;
}

void Builder::state::dropIdleMasks(int64_t budget) {
  std::stable_sort(maskSlots.begin(), maskSlots.end(),
                   [](const clipMaskSlot& a, const clipMaskSlot& b) { return a.frame > b.frame; });
  // Masks used in this frame sort first and cost nothing. With a budget of 100 and idle masks of
  // 60, 30 and 20 bytes, newest first, the rest falls to 40, 10 and -10, so the third and
  // everything older is erased.
  for (size_t i = 0; i < maskSlots.size(); i++) {
    if (maskSlots[i].frame == frame) continue;
    budget -= maskSlots[i].image ? int64_t(maskSlots[i].image->Pix.size()) : 0;
    if (budget < 0) {
      maskSlots.erase(maskSlots.begin() + std::ptrdiff_t(i), maskSlots.end());
      return;
    }
  }
}

void Builder::state::addEffect(const scene::View& s, const Op& op) {
  const scene::Scene& sc = *s.Scene;
  const scene::EffectOp& fx = sc.Effects[size_t(op.Start)];
  clip& cur = stack.back();
  if (cur.scissor.Empty()) return;
  if (fx.Masked()) {
    addMaskedEffect(s, op, fx, cur);
    return;
  }
  Instance in;
  in.Rect = rectVec(op.Rect);
  in.Radii = radiiVec(scene::Corners(op.Rect, op.Radii, op.Continuous));
  in.Inner = fx.Params[0], in.Color = fx.Params[1], in.Color2 = fx.Params[2], in.Border = fx.Params[3];
  in.Grad = fx.Params[4];
  in.Params = {KindEffect, 0, 1, opacityOf(op)};
  if (!prepare(in, op.Transform, cur)) return;
  Batch bt;
  bt.Start = int(b.Instances.size()), bt.Count = 1, bt.Scissor = cur.scissor, bt.Effect = fx.Effect;
  bt.ClipMask = preparedMask;
  if (fx.Effect->Shader != nullptr) {
    bt.Shader = &fx;
    auto wide = sc.WordsOf(fx.WideUniforms);
    // Wide uniforms are used only if the builder asks for them and the effect has some; otherwise
    // the ordinary ones are.
    bt.Uniforms = (b.Wide && !wide.empty()) ? wide : sc.WordsOf(fx.Uniforms);
    for (int i = 0; i < 4; i++) {
      scene::Image* img = fx.Images[size_t(i)];
      if (img != nullptr && img->W > 0 && img->H > 0) bt.Textures[size_t(i)] = texture(img);
    }
  }
  if (fx.Effect->Backdrop) {
    scene::Rect bounds = op.Transform.Bounds(op.Rect);
    scene::Backdrop bk = sc.BackdropOf(bounds, fx.Blur, sc.Width, sc.Height);
    if (bk.Area.Empty()) return;
    b.Backdrops.push_back(bk);
    // Taken after the push, so the index counts from 1 and 0 still means that there is no
    // backdrop.
    bt.Backdrop = int(b.Backdrops.size());
    auto [w, h] = bk.Size();
    in.UV = {float(bk.Area.Min.X), float(bk.Area.Min.Y), float(w), float(h)};
    in.Params[2] = float(bk.Down);
  }
  b.Batches.push_back(bt);
  b.Instances.push_back(in);
}

// Draws the effect through the shapes of its glyphs, one instance for each, all in one batch.
// Coloured and subpixel glyphs are skipped, and if none is left no batch is added.
void Builder::state::addMaskedEffect(const scene::View& s, const Op& op, const scene::EffectOp& fx, clip& cur) {
  const scene::Scene& sc = *s.Scene;
  const scene::Atlas* a = sc.MaskAtlas;
  if (a == nullptr || fx.Effect->Shader == nullptr || fx.Effect->Backdrop) return;
  Batch bt;
  bt.Start = int(b.Instances.size()), bt.Scissor = cur.scissor, bt.Effect = fx.Effect, bt.Shader = &fx;
  auto wide = sc.WordsOf(fx.WideUniforms);
  bt.Uniforms = (b.Wide && !wide.empty()) ? wide : sc.WordsOf(fx.Uniforms);
  for (int i = 0; i < 4; i++) {
    scene::Image* img = fx.Images[size_t(i)];
    if (img != nullptr && img->W > 0 && img->H > 0) bt.Textures[size_t(i)] = texture(img);
  }
  float aw = float(a->W), ah = float(a->H);
  for (const scene::Glyph& g : scene::Slice<scene::Glyph>(s.Glyphs, fx.Glyphs)) {
    if (g.Colored || g.Subpixel) continue;
    Instance in;
    in.Rect = {std::round(g.X), std::round(g.Y), float(g.UW), float(g.VH)};
    in.Radii = sc.Text.GammaRatios;
    in.Inner = {sc.Text.Contrast, g.Thin ? 0.5f : 0.0f, 0, 0};
    in.Grad = {fx.Origin[0], fx.Origin[1], 1, 0};
    in.UV = {float(g.U) / aw, float(g.V) / ah, float(g.U + g.UW) / aw, float(g.V + g.VH) / ah};
    in.Params = {KindEffect, 1, 0, opacityOf(op)};
    if (!prepare(in, op.Transform.Mul(g.Transform), cur)) continue;
    if (bt.Count == 0) bt.ClipMask = preparedMask;
    b.Instances.push_back(in);
    bt.Count++;
  }
  if (bt.Count > 0) b.Batches.push_back(bt);
}

void Builder::state::addHole(const Op& op) {
  Instance in;
  in.Rect = rectVec(op.Rect);
  in.Radii = radiiVec(scene::Corners(op.Rect, op.Radii, op.Continuous));
  in.Color = {0, 0, 0, 1};
  in.Params = {KindFill, 0, 0, opacityOf(op)};
  clip& cur = stack.back();
  if (!prepare(in, op.Transform, cur)) return;
  auto [cls, cont] = classOf(in);
  // Only the last batch is considered, so a hole never moves ahead of something drawn before it.
  if (!b.Batches.empty() && b.Batches.back().Hole && b.Batches.back().Scissor == cur.scissor &&
      b.Batches.back().ClipMask == preparedMask) {
    Batch& last = b.Batches.back();
    // A plain hole followed by one of another class turns the batch into ClassGeneral, which can
    // draw both.
    if (last.Class != cls) last.Class = ClassGeneral;
    last.Continuous = last.Continuous || cont;
  } else {
    Batch bt;
    bt.Start = int(b.Instances.size()), bt.Scissor = cur.scissor, bt.ClipMask = preparedMask, bt.Class = cls;
    bt.Continuous = cont, bt.Hole = true;
    b.Batches.push_back(bt);
  }
  b.Instances.push_back(in);
  b.Batches.back().Count++;
}

}  // namespace vexa::gpu
