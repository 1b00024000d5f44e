// Occlusion culling: an op is dropped when its whole visible pixel rectangle lies inside the
// opaque core of a fill drawn after it, with no backdrop effect in between.

#include <algorithm>
#include <cmath>

#include "vexa/internal/gpu/impl.h"

namespace vexa::gpu {
namespace {

// Rounds outwards, then clamps to the scissor: X 10.2 and W 5 with margin 1 give columns 9 to 17.
// Each empty result becomes the same zero Scissor, which planCull takes as nothing to test.
Scissor visibleOf(const Scissor& sc, const scene::Rect& b, float margin) {
  if (sc.Empty()) return {};
  Scissor v{std::max(floorI(b.X - margin), sc.Left), std::max(floorI(b.Y - margin), sc.Top),
            std::min(ceilI(b.X + b.W + margin), sc.Right), std::min(ceilI(b.Y + b.H + margin), sc.Bottom)};
  return v.Empty() ? Scissor{} : v;
}

float marginOf(const scene::Affine& t) { return t.Set ? 3 : 1; }

// A test on the op alone, so that planCull can give up before it walks the clips. occluderOf
// repeats these conditions and adds those that depend on the clip and on wide colours.
bool couldOcclude(const scene::Op& op) {
  return op.Kind == scene::OpFill && !op.Transform.Set && op.Paint == scene::PaintSolid && op.Color.A == 255 &&
         (op.Opacity == 0 || op.Opacity == 1);
}

Scissor glyphsVisible(const scene::View& s, const scene::Op& op, const Scissor& sc) {
  // An invalid or empty glyph range gives an empty rectangle, and planCull never culls an op whose
  // rectangle is empty.
  if (sc.Empty() || op.Start < 0 || size_t(op.End) > s.Glyphs.size() || op.End <= op.Start) return {};
  float margin = 1;
  bool any = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int32_t i = op.Start; i < op.End; i++) {
    const scene::Glyph& g = s.Glyphs[size_t(i)];
    scene::Affine m = op.Transform.Mul(g.Transform);
    // One transformed glyph raises the margin for the whole run, because the union is grown only
    // once, at the end.
    margin = std::max(margin, marginOf(m));
    scene::Rect b = m.Bounds({std::round(g.X), std::round(g.Y), float(g.UW), float(g.VH)});
    if (!any) {
      x0 = b.X, y0 = b.Y, x1 = b.X + b.W, y1 = b.Y + b.H, any = true;
    } else {
      x0 = std::min(x0, b.X), y0 = std::min(y0, b.Y), x1 = std::max(x1, b.X + b.W), y1 = std::max(y1, b.Y + b.H);
    }
  }
  return visibleOf(sc, {x0, y0, x1 - x0, y1 - y0}, margin);
}

}  // namespace

Scissor Builder::state::occluderOf(const scene::View& s, const scene::Op& op, const clip& cur) const {
  // A mask or a rounded clip can leave pixels of the fill uncovered, so such a fill hides nothing.
  // Opacity 0 passes because opacityOf reads it as 1.
  if (op.Transform.Set || op.Paint != scene::PaintSolid || op.Color.A != 255 || !(op.Opacity == 0 || op.Opacity == 1) ||
      cur.masked || cur.radii != scene::Radii{} || cur.scissor.Empty()) {
    return {};
  }
  const auto& wide = s.Scene->Wide;
  // Wide is a one-based index, with 0 for none. The wide colour has its own alpha, which can be
  // below 1 even though Color.A is 255.
  if (b.Wide && op.Wide != 0 && op.Wide <= wide.size()) {
    const scene::WideColors& w = wide[op.Wide - 1u];
    if ((w.Set & scene::WideColor) && w.Color[3] != 1) return {};
  }
  scene::Radii radii = scene::Corners(op.Rect, op.Radii, op.Continuous);
  Scissor core = shadowCore(op.Rect, radii, op.Continuous);
  scene::Radii widths = op.BorderColor.A == 0 ? scene::Radii{} : op.Border;
  if (widths[0] > 0 || widths[1] > 0 || widths[2] > 0 || widths[3] > 0) {
    // The widest side is taken off all four: widths 1, 4, 1, 1 shrink the core by 4 everywhere.
    // That may give up some pixels but never claims one under the border.
    int32_t w = ceilI(std::max({widths[0], widths[1], widths[2], widths[3]}));
    core = {core.Left + w, core.Top + w, core.Right - w, core.Bottom - w};
  }
  const Scissor& sc = cur.scissor;
  const scene::Rect& r = op.Rect;
  // With square corners, a side that reaches the clip's edge and has no border covers right up to
  // it, so the core may be widened there. This lets a full-window background hide ops that touch
  // the window's edge.
  if (radii == scene::Radii{}) {
    if (r.X <= float(sc.Left) && widths[3] == 0) core.Left = sc.Left;
    if (r.Y <= float(sc.Top) && widths[0] == 0) core.Top = sc.Top;
    if (r.X + r.W >= float(sc.Right) && widths[1] == 0) core.Right = sc.Right;
    if (r.Y + r.H >= float(sc.Bottom) && widths[2] == 0) core.Bottom = sc.Bottom;
  }
  // Rounding inwards drops pixels the fill covers only in part: edges at 10.5 and 30.5 leave
  // columns 11 to 30.
  Scissor out = core.Intersect(sc).Intersect({ceilI(r.X), ceilI(r.Y), floorI(r.X + r.W), floorI(r.Y + r.H)});
  return out.Empty() ? Scissor{} : out;
}

void Builder::state::planCull(const scene::View& s) {
  size_t n = s.Ops.size();
  // Sized before the early returns, so there is an entry for each op even when nothing is culled.
  culled.assign(n, 0);
  b.Culled = 0;
  if (b.NoCull || n < 2) return;
  if (std::none_of(s.Ops.begin(), s.Ops.end(), couldOcclude)) return;
  plan.assign(n, cullInfo{});
  // The walk replays the clips on a stack of its own and leaves the one used for building alone.
  planStack.clear();
  clip r = root();
  r.maskSlot = -1;
  planStack.push_back(r);
  bool anyOcc = false;
  const scene::Scene& sc = *s.Scene;
  for (size_t i = 0; i < n; i++) {
    const scene::Op& op = s.Ops[i];
    const clip& cur = planStack.back();
    float margin = marginOf(op.Transform);
    cullInfo& ci = plan[i];
    switch (op.Kind) {
      case scene::OpFill:
        if (op.Rect.Empty()) break;
        ci.vis = visibleOf(cur.scissor, op.Transform.Bounds(op.Rect), margin);
        ci.occ = occluderOf(s, op, cur);
        anyOcc = anyOcc || !ci.occ.Empty();
        break;
      case scene::OpShadow: {
        bool inset = op.Inset && !op.Cast.Empty();
        if (op.Rect.Empty() && !inset) break;
        scene::Rect sup = op.Inset ? op.Cast : op.Rect;
        // The support grows by twice the blur plus a pixel, so a blur of 8 adds 17 on each side. A
        // negative blur counts as 0.
        float g = 1 + 2 * std::max(op.Blur, 0.0f);
        ci.vis = visibleOf(cur.scissor, op.Transform.Bounds({sup.X - g, sup.Y - g, sup.W + 2 * g, sup.H + 2 * g}), margin);
        break;
      }
      case scene::OpGlyphs:
        // The clip stands in for the glyphs' bounds here. The backward pass calls glyphsVisible
        // for the tighter rectangle only once there is an occluder to test it against.
        ci.vis = cur.scissor;
        break;
      case scene::OpImage:
      case scene::OpHole:
        if (op.Rect.Empty()) break;
        ci.vis = visibleOf(cur.scissor, op.Transform.Bounds(op.Rect), margin);
        break;
      case scene::OpPushClip:
        planStack.push_back(pushed(cur, op, i < encloses.size() && encloses[i]));
        break;
      case scene::OpPopClip:
        if (planStack.size() > 1) planStack.pop_back();
        break;
      case scene::OpEffect:
        if (op.Start >= 0 && size_t(op.Start) < sc.Effects.size()) {
          const scene::Effect* e = sc.Effects[size_t(op.Start)].Effect;
          if (e != nullptr && e->Backdrop) ci.barrier = true;
        }
        break;
      default:
        break;
    }
  }
  if (!anyOcc) return;
  struct occluder {
    Scissor r;
    int64_t area;
  };
  occluder list[cullOccluders];
  int count = 0;
  // Going from the last op to the first, the list holds only fills drawn after op k. An op is
  // tested before its own core is added, so it can't hide itself.
  for (size_t k = n; k-- > 0;) {
    const cullInfo& ci = plan[k];
    if (ci.barrier) {
      // A backdrop effect reads what was drawn before it, so fills that come after it must not
      // remove those ops.
      count = 0;
      continue;
    }
    if (count > 0) {
      Scissor v = ci.vis;
      if (s.Ops[k].Kind == scene::OpGlyphs) v = glyphsVisible(s, s.Ops[k], v);
      if (!v.Empty()) {
        for (int i = 0; i < count; i++) {
          // One occluder must contain the whole rectangle. Two fills that cover it only together
          // don't cull it.
          if (list[i].r.Contains(v)) {
            culled[k] = 1;
            b.Culled++;
            break;
          }
        }
      }
    }
    if (!ci.occ.Empty()) {
      int64_t a = ci.occ.Area();
      if (count < cullOccluders) {
        list[count++] = {ci.occ, a};
      } else {
        // A full list trades its smallest core for a larger one, since a large core is likelier to
        // contain other ops. Dropping an occluder only costs culling, never correctness.
        int smallest = 0;
        for (int i = 1; i < count; i++) {
          if (list[i].area < list[smallest].area) smallest = i;
        }
        if (list[smallest].area < a) list[smallest] = {ci.occ, a};
      }
    }
  }
}

}  // namespace vexa::gpu
