// Opaque cores, border rings and shadow cuts: a fill or outer shadow split into scissored
// pieces of the same instance, so that most pixels skip blending or are not shaded at all.

#include <algorithm>
#include <cmath>

#include "vexa/internal/gpu/impl.h"

namespace vexa::gpu {
namespace {

// Only the part of the core inside the quad counts. It needs 4096 pixels and a quarter of the
// quad: a 100×100 quad has a quarter of 2500, so the 4096 floor decides, while a 200×100 quad
// needs 5000.
bool worthSplitting(const Scissor& core, const Scissor& quad) {
  int64_t a = core.Intersect(quad).Area();
  return a >= shadowSplitMin && 4 * a >= quad.Area();
}

// Intersecting the cores of the outer and the inner shape keeps the result clear of both curves.
// When the border widths use up the whole rectangle the result is empty, and worthSplitting then
// rejects it.
Scissor ringCore(const scene::Rect& r, const scene::Radii& radii, const scene::Radii& widths, bool continuous) {
  auto [inner, iradii] = scene::InnerRadii(r, radii, widths);
  if (inner.W <= 0 || inner.H <= 0) return {};
  return shadowCore(r, radii, continuous).Intersect(shadowCore(inner, iradii, continuous));
}

}  // namespace

void Builder::state::addFill(const scene::View& s, const Instance& in, const scene::Op& op) {
  const clip& cur = stack.back();
  const Scissor& sc = cur.scissor;
  Scissor quad = quadOf(op.Rect, 1).Intersect(sc);
  if (b.Opaque && in.Color[3] == 1 && !op.Rect.Empty() && !sc.Empty()) {
    Scissor core = occluderOf(s, op, cur);
    // The core must also cover at least half of the visible quad. With a 200×200 quad that is
    // 20000 pixels, so a core of 128×128, which just meets opaqueMin, still takes the paths below.
    if (!core.Empty() && core.Area() >= opaqueMin && 2 * core.Area() >= quad.Area()) {
      addOpaque(in, op.Transform, core);
      return;
    }
  }
  bool border = in.UV[0] > 0 || in.UV[1] > 0 || in.UV[2] > 0 || in.UV[3] > 0;
  // A solid fill with zero alpha and some border draws only its ring, so the interior can be left
  // out. A transformed op skips this, since the cores and bands are axis-aligned pixel rectangles.
  if (!b.NoRingSplit && !op.Transform.Set && op.Paint == scene::PaintSolid && in.Color[3] == 0 && border &&
      !op.Rect.Empty() && !sc.Empty()) {
    scene::Radii widths = vecRadii(in.UV);
    if (op.Continuous) {
      Scissor core = ringCore(op.Rect, vecRadii(in.Radii), widths, true);
      if (worthSplitting(core, quad)) {
        addAround(in, op.Transform, core);
      } else {
        addCut(in, 0, op.Transform);
      }
      return;
    }
    auto [ir, iradii] = scene::InnerRadii(op.Rect, vecRadii(in.Radii), widths);
    rounded hole{ir, iradii};
    if (planBands(quad, rounded{op.Rect, vecRadii(in.Radii)}, std::span<const rounded>(&hole, 1))) {
      addBands(in, op.Transform);
    } else {
      addCut(in, 0, op.Transform);
    }
    return;
  }
  addCut(in, 0, op.Transform);
}

void Builder::state::addShadow(const Instance& in, const scene::Op& op, float sigma) {
  const clip& cur = stack.back();
  if (b.NoShadowSplit || op.Cast.Empty() || op.Transform.Set || cur.scissor.Empty()) {
    addCut(in, 0, op.Transform);
    return;
  }
  // The blur spreads past the rectangle by three sigma plus a pixel: sigma 4 grows each side by
  // 13.
  Scissor quad = quadOf(op.Rect, 1 + 3 * sigma).Intersect(cur.scissor);
  if (op.Continuous) {
    Scissor core = shadowCore(op.Cast, vecRadii(in.Inner), true);
    if (worthSplitting(core, quad)) {
      addAround(in, op.Transform, core);
    } else {
      addCut(in, 0, op.Transform);
    }
    return;
  }
  rounded hole{op.Cast, vecRadii(in.Inner)};
  if (planBands(quad, std::nullopt, std::span<const rounded>(&hole, 1))) {
    addBands(in, op.Transform);
  } else {
    addCut(in, 0, op.Transform);
  }
}

void Builder::state::addOpaque(const Instance& in, const scene::Affine& m, const Scissor& core) {
  split = true, splitScissor = core, opaque = true;
  addCut(in, 0, m);
  // opaque has to be off before addAround, which sets and clears only split and splitScissor. Left
  // on, it would also apply to the edge strips, which need blending.
  split = false, splitScissor = {}, opaque = false;
  b.OpaqueCores++;
  addAround(in, m, core);
}

void Builder::state::addAround(const Instance& in, const scene::Affine& m, const Scissor& core) {
  const Scissor sc = stack.back().scissor;
  // The top and bottom strips span the full scissor width, and the side strips only fill the rows
  // from T to B, so no pixel lies in two strips and is blended twice. Scissor 0,0–100,100 around
  // core 20,30–80,70 gives rows 0–30 and 70–100, then columns 0–20 and 80–100 of rows 30–70.
  int32_t T = std::max(core.Top, sc.Top), B = std::min(core.Bottom, sc.Bottom);
  const Scissor strips[4] = {{sc.Left, sc.Top, sc.Right, T},
                             {sc.Left, B, sc.Right, sc.Bottom},
                             {sc.Left, T, std::max(core.Left, sc.Left), B},
                             {std::min(core.Right, sc.Right), T, sc.Right, B}};
  for (const Scissor& st : strips) {
    if (st.Empty()) continue;
    split = true, splitScissor = st;
    addCut(in, 0, m);
  }
  split = false, splitScissor = {};
}

}  // namespace vexa::gpu
