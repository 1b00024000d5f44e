// Build: ops encoded as instances, batches started when a bound resource or the class changes,
// small neighbouring batches joined.

#include <algorithm>
#include <cmath>

#include "base/format.h"
#include "vexa/internal/gpu/impl.h"

namespace vexa::gpu {

using scene::Op;

int32_t floorI(float v) { return scene::SatInt(std::floor(v)); }
int32_t ceilI(float v) { return scene::SatInt(std::ceil(v)); }

// Rounds outward after growing by e, so partly covered pixels are included: X = 10.3, W = 5, e = 1
// spans 9 to 17.
Scissor quadOf(const scene::Rect& r, float e) {
  return {floorI(r.X - e), floorI(r.Y - e), ceilI(r.X + r.W + e), ceilI(r.Y + r.H + e)};
}

// Rounds inward, the opposite of quadOf. A 100 wide rect at 0 with radius 10 gives 12 to 88, or 19
// to 81 when continuous. A rect too small for the margin yields crossed edges, which
// Scissor::Empty reports.
Scissor shadowCore(const scene::Rect& r, const scene::Radii& radii, bool continuous) {
  float corner = 0;
  for (float v : radii) corner = std::max(corner, std::fabs(v));
  if (continuous) corner *= 1.7f;
  float m = corner + 2;
  return {ceilI(r.X + m), ceilI(r.Y + m), floorI(r.X + r.W - m), floorI(r.Y + r.H - m)};
}

Pass DownPass(const scene::Backdrop& bk, std::array<int32_t, 2> shift) {
  Pass p;
  p.Origin = {bk.Area.Min.X, bk.Area.Min.Y};
  // Limit names the last pixel itself, not one past it, hence the -1; BlurPass does the same with
  // the size of the backdrop.
  p.Limit = {bk.Area.Max.X - 1, bk.Area.Max.Y - 1};
  p.Shift = shift;
  p.Down = bk.Down;
  return p;
}
Pass ImageDownPass(const scene::Backdrop& bk) {
  Pass p = DownPass(bk, {0, 0});
  p.Mode = PassClear;
  return p;
}
Pass BlurPass(const scene::Backdrop& bk, std::array<int32_t, 2> dir) {
  Pass p;
  auto [w, h] = bk.Size();
  p.Limit = {w - 1, h - 1};
  p.Dir = dir;
  p.Radius = bk.Radius;
  p.Sigma = bk.Sigma;
  return p;
}
Pass ImageBlurPass(const scene::Backdrop& bk, std::array<int32_t, 2> dir) {
  Pass p = BlurPass(bk, dir);
  p.Mode = PassClear;
  return p;
}

Builder::Builder() : st_(std::make_unique<state>(*this)) {}
Builder::~Builder() = default;

// The flag lives in the state object, which Release replaces, so call this again after Release.
void Builder::SplitCorners() { st_->cutCorners = true; }

std::pair<int, int> Builder::StopsSize() const {
  if (Stops.size() < 4) return {0, 0};
  // Four floats make one texel, so a stop of 8 floats takes two. For example 513 stops are 1026
  // texels, which need 2 rows of 1024.
  size_t texels = (Stops.size() + 3) / 4;
  return {StopsWidth, int((texels + StopsWidth - 1) / StopsWidth)};
}

// Width and height are maximised separately, so the result may match no single backdrop but is
// large enough for each of them.
std::pair<int, int> Builder::BackdropSize() const {
  int w = 0, h = 0;
  for (const auto& bk : Backdrops) {
    auto [bw, bh] = bk.Size();
    w = std::max(w, bw), h = std::max(h, bh);
  }
  return {w, h};
}

std::string Builder::Summary() const {
  int byClass[NumClasses] = {}, opaque = 0;
  for (const Batch& bt : Batches) {
    // A joined batch of mixed classes has Class set to general, so it is counted there and not
    // under the classes it contains.
    if (bt.Class < NumClasses) byClass[bt.Class]++;
    opaque += bt.Opaque;
  }
  return base::Sprintf(
      "%d instances in %d batches (%d opaque; by class general %d, plain %d, fill %d, shadow %d, glyph %d, subpixel "
      "%d, image %d), %d ops culled, %d opaque cores",
      int(Instances.size()), int(Batches.size()), opaque, byClass[0], byClass[1], byClass[2], byClass[3], byClass[4],
      byClass[5], byClass[6], Culled, OpaqueCores);
}

void Builder::Release() {
  Instances = {}, Batches = {}, Backdrops = {}, Stops = {}, OpStart = {};
  Culled = OpaqueCores = 0;
  BlurredImage = nullptr;
  Wide = NoShadowSplit = NoRingSplit = NoCornerSplit = NoClasses = Classes = false;
  GeneralClasses = 0;
  Opaque = NoCull = GeneralFill = NoClipSkip = ClipSkip = NoJoin = NoFold = false;
  st_ = std::make_unique<state>(*this);
}

clip Builder::state::root() const {
  clip c;
  // Spans -1000000 to 1000000 on both axes, so the root clip shape lies far outside the frame;
  // bounds and scissor do the limiting to the frame size.
  c.rect = {-1000000, -1000000, 2000000, 2000000};
  c.bounds = {0, 0, float(s->Scene->Width), float(s->Scene->Height)};
  c.scissor = {0, 0, s->Scene->Width, s->Scene->Height};
  c.shape.Rect = c.rect;
  c.maskSlot = 0;
  return c;
}

// op.Wide is a 1-based index in which 0 means none, and Set tells which of the three colours the
// entry really carries. An empty result makes colorOf fall back to the 8-bit colour.
std::optional<Vec4> Builder::state::wideOf(const Op& op, uint8_t bit) const {
  const auto& wide = s->Scene->Wide;
  if (!b.Wide || op.Wide == 0 || op.Wide > wide.size()) return std::nullopt;
  const scene::WideColors& w = wide[op.Wide - 1u];
  if (!(w.Set & bit)) return std::nullopt;
  return bit == scene::WideColor ? w.Color : bit == scene::WideColor2 ? w.Color2 : w.Border;
}

Vec4 Builder::state::colorOf(const Op& op, scene::Color c, uint8_t bit) const {
  if (auto w = wideOf(op, bit)) return *w;
  return {float(c.R) / 255, float(c.G) / 255, float(c.B) / 255, float(c.A) / 255};
}

// Appends the gradient's stops to the shared list and returns where they are, as {first stop,
// count, 0, 0}, for the caller to store in Color2. With 16 floats already listed, first is 2. An
// invalid range returns zeros and appends nothing; stops beyond MaxStops are dropped.
Vec4 Builder::state::addStops(const Op& op) {
  const auto& stops = s->Scene->Stops;
  int a = op.Stops[0], e = op.Stops[1];
  if (!(a >= 0 && a < e && size_t(e) <= stops.size())) return {};
  float first = float(b.Stops.size() / 8);
  int n = std::min(e, a + scene::MaxStops) - a;
  for (int i = a; i < a + n; i++) {
    const scene::Stop& st = stops[size_t(i)];
    auto lab = scene::Oklab(st.Color);
    b.Stops.insert(b.Stops.end(), {float(st.Color.R) / 255, float(st.Color.G) / 255, float(st.Color.B) / 255,
                                   float(st.Color.A) / 255, st.At, lab[0], lab[1], lab[2]});
  }
  return {first, float(n), 0, 0};
}

// Picks the shader class from the finished instance, and whether any of its corners are
// continuous, which is encoded as negative radii. It has to run after markFill, which edits fields
// read here.
std::pair<Class, bool> Builder::state::classOf(const Instance& in) const {
  if (!b.Classes || b.NoClasses) return {ClassGeneral, false};
  auto result = [&]() -> std::pair<Class, bool> {
    if (in.Transform0[3] > 0.5f) return {ClassGeneral, false};
    // Clip radii count only while Transform1[3] is 0; the value 3 set by markFill takes the clip
    // out of consideration.
    bool clipCont = in.Transform1[3] == 0 && anyNegative(in.ClipRadii);
    switch (int(in.Params[0])) {
      case KindFill: {
        bool cont = clipCont || anyNegative(in.Radii) || anyNegative(in.Inner);
        bool border = in.UV[0] > 0 || in.UV[1] > 0 || in.UV[2] > 0 || in.UV[3] > 0;
        // Plain needs all three: solid paint, opacity exactly 1 and no border width. Anything else
        // is a full fill.
        return {(in.Params[2] >= 0.5f || in.Params[3] != 1 || border) ? ClassFill : ClassPlain, cont};
      }
      case KindShadow:
        return {ClassShadow, clipCont || anyNegative(in.Radii) || anyNegative(in.Inner)};
      case KindMaskGlyph:
        return {ClassGlyph, clipCont};
      case KindColorGlyph:
        return {ClassImage, clipCont};
      case KindImage:
        return {ClassImage, clipCont || anyNegative(in.Radii)};
      case KindSubpixel:
        return {ClassSubpixel, clipCont};
      default:
        return {ClassGeneral, false};
    }
  }();
  // The mask is applied last, so a class listed in GeneralClasses falls back to general, and its
  // continuous flag is dropped with it.
  if (b.GeneralClasses & (1u << result.first)) return {ClassGeneral, false};
  return result;
}

void Builder::state::markFill(Instance& in, const scene::Affine& m, const clip& cur) const {
  if (m.Set) return;
  // The tiny border width is there for classOf, which sees a width above 0 and answers ClassFill
  // instead of ClassPlain.
  if (b.GeneralFill && in.Params[2] == 0 && in.UV == Vec4{}) in.UV = {0.000001f, 0, 0, 0};
  if (b.ClipSkip && !b.NoClipSkip && in.Transform1[3] == 0 && !cur.masked && cur.radii == scene::Radii{}) {
    const scene::Rect& c = cur.rect;
    float X = in.Rect[0], Y = in.Rect[1], W = in.Rect[2], H = in.Rect[3];
    // The clip must exceed the fill by 3 pixels on every side: a fill from 10 to 50 needs a clip
    // from at most 7 to at least 53. Only unmasked clips with square corners get here.
    if (c.X <= X - 3 && c.Y <= Y - 3 && X + W + 3 <= c.X + c.W && Y + H + 3 <= c.Y + c.H) in.Transform1[3] = 3;
  }
}

// Appends one instance, extending the last batch when its state matches and starting a new one
// otherwise. The instance is prepared and marked before it is classified, because the class is
// read from its final fields.
void Builder::state::add(Instance in, Texture image, const scene::Affine& m) {
  clip& cur = stack.back();
  if (!prepare(in, m, cur)) return;
  if (int(in.Params[0]) == KindFill) markFill(in, m, cur);
  auto [cls, cont] = classOf(in);
  Scissor sc = split ? splitScissor : cur.scissor;
  bool fresh = b.Batches.empty();
  // An image of 0 on either side is compatible with any texture, so untextured instances do not
  // break a textured batch. Effect and hole batches are not extended.
  if (!fresh) {
    const Batch& last = b.Batches.back();
    fresh = !(last.Scissor == sc) || last.Effect != nullptr || last.Hole || last.Opaque != opaque ||
            last.ClipMask != preparedMask || last.Class != cls || (image != 0 && last.Image != 0 && last.Image != image);
  }
  if (fresh) {
    // The previous batch is complete only now, so this is the point to try joining it to the one
    // before. It must run before the new batch is pushed, as joinLast looks at the back of the
    // list.
    joinLast();
    Batch nb;
    nb.Start = int(b.Instances.size());
    nb.Scissor = sc, nb.Image = image, nb.ClipMask = preparedMask, nb.Opaque = opaque, nb.Class = cls;
    nb.Continuous = cont;
    b.Batches.push_back(nb);
  } else if (cont) {
    b.Batches.back().Continuous = true;
  }
  // Lets a batch begun without a texture adopt the first one it meets; an instance without an
  // image leaves the texture in place.
  if (image != 0) b.Batches.back().Image = image;
  b.Instances.push_back(in);
  b.Batches.back().Count++;
}

// Joins the last batch into its predecessor when both are small and share scissor, mask, opacity
// flag and a compatible image. Order is kept, as only neighbours merge and their instances are
// already contiguous.
void Builder::state::joinLast() {
  if (b.Batches.empty() || !b.Classes || b.NoClasses || b.NoJoin) return;
  const Batch& last = b.Batches.back();
  float area = 0;
  // Summing stops as soon as the limit is passed, so a long batch costs little to reject.
  for (int i = last.Start; i < last.Start + last.Count && area <= float(joinArea); i++) {
    const Instance& in = b.Instances[size_t(i)];
    // A shadow reaches 3 sigma past its rect plus a pixel: sigma 4 adds 13 on each side.
    float e = int(in.Params[0]) == KindShadow ? 1 + 3 * in.Params[2] : 1;
    area += (in.Rect[2] + 2 * e) * (in.Rect[3] + 2 * e);
  }
  bool small = area <= float(joinArea);
  if (b.Batches.size() >= 2 && joinSmall && small) {
    Batch& prev = b.Batches[b.Batches.size() - 2];
    if (prev.Scissor == last.Scissor && prev.ClipMask == last.ClipMask && prev.Opaque == last.Opaque &&
        prev.Effect == nullptr && last.Effect == nullptr && !prev.Hole && !last.Hole &&
        (prev.Image == 0 || last.Image == 0 || prev.Image == last.Image)) {
      uint32_t set = prev.Classes() | last.Classes();
      // Equal classes keep their specialisation. Plain with fill gives the set 0b110, so the batch
      // turns general and records the set in Joined. If general is itself in the set, Joined is 0,
      // and Classes() then reports general alone.
      if (set != (1u << prev.Class)) {
        prev.Class = ClassGeneral;
        prev.Joined = (set & 1u) ? 0 : set;
      }
      prev.Count += last.Count;
      prev.Continuous = prev.Continuous || last.Continuous;
      // The OR is a choice, not a mix: the handles are equal or one of them is 0.
      prev.Image |= last.Image;
      b.Batches.pop_back();
    }
  }
  // Remembers the size verdict for the next call, where this batch will be the predecessor. After
  // a join both parts were small, so the merged batch still counts as small without being measured
  // again.
  joinSmall = small;
}

scene::View Builder::Build(const scene::Scene& scn, const ImageFunc& image) {
  state& st = *st_;
  st.imageTexture = &image;
  st.view = NoFold ? scene::View(scn) : st.fold.Fold(scn);
  // Must be set before root(), which reads the frame size through this pointer. From here on
  // everything uses the view, not the input scene.
  st.s = &st.view;
  const scene::View& s = st.view;
  st.markEnclosing(s);
  st.maskUsed = 0;
  st.frame++;
  st.clipShapes.clear();
  Instances.clear(), Batches.clear(), Backdrops.clear(), Stops.clear();
  OpaqueCores = 0;
  st.joinSmall = false;
  st.stack.clear();
  st.stack.push_back(st.root());
  st.planCull(s);
  OpStart.clear();
  const scene::Scene& sc = *s.Scene;
  for (size_t i = 0; i < s.Ops.size(); i++) {
    // Recorded before the culling check so that culled ops keep their index. Op i owns the
    // instances from OpStart[i] up to OpStart[i + 1], and the total pushed after the loop closes
    // the last range.
    OpStart.push_back(int32_t(Instances.size()));
    if (i < st.culled.size() && st.culled[i]) continue;
    const Op& op = s.Ops[i];
    switch (op.Kind) {
      case scene::OpFill: {
        if (op.Rect.Empty()) break;
        // A fully transparent border colour counts as no border, which lets such a fill still
        // qualify for the plain class.
        scene::Radii widths = op.BorderColor.A == 0 ? scene::Radii{} : op.Border;
        scene::Radii radii = scene::Corners(op.Rect, op.Radii, op.Continuous);
        Instance in;
        in.Rect = rectVec(op.Rect), in.Radii = radiiVec(radii);
        if (widths[0] > 0 || widths[1] > 0 || widths[2] > 0 || widths[3] > 0) {
          in.Inner = radiiVec(scene::InnerRadii(op.Rect, radii, widths).second);
        }
        in.Color = st.colorOf(op, op.Color, scene::WideColor);
        in.Color2 = scene::HasStops(op.Paint) ? st.addStops(op) : st.colorOf(op, op.Color2, scene::WideColor2);
        in.Border = st.colorOf(op, op.BorderColor, scene::WideBorder);
        in.Grad = op.Gradient;
        in.UV = radiiVec(widths);
        // Dashed and painted borders share one number as bits: 1 dashed, 2 painted, 3 both.
        in.Params = {KindFill, float((op.Dashed ? 1 : 0) + (op.BorderPaint ? 2 : 0)), float(op.Paint), opacityOf(op)};
        st.addFill(s, in, op);
        break;
      }
      case scene::OpShadow: {
        float sigma = op.Blur / 2;
        // Blurs below 1 are treated as hard edges: Blur 0.9 gives 0.45, which becomes 0.
        if (sigma < 0.5f) sigma = 0;
        Instance in;
        in.Color = st.colorOf(op, op.Color, scene::WideColor);
        // The two rects swap places between the branches: an inset shadow has Cast in Rect and the
        // op's own rect in UV, an outer shadow the reverse. The one in Rect must not be empty,
        // while an empty partner just leaves UV and Inner zero.
        if (op.Inset) {
          if (op.Cast.Empty()) break;
          in.Rect = rectVec(op.Cast), in.Radii = radiiVec(scene::Corners(op.Cast, op.CastRadii, op.Continuous));
          in.Params = {KindShadow, 1, sigma, opacityOf(op)};
          if (!op.Rect.Empty()) {
            in.UV = rectVec(op.Rect), in.Inner = radiiVec(scene::Corners(op.Rect, op.Radii, op.Continuous));
          }
          st.add(in, 0, op.Transform);
        } else {
          if (op.Rect.Empty()) break;
          in.Rect = rectVec(op.Rect), in.Radii = radiiVec(scene::Corners(op.Rect, op.Radii, op.Continuous));
          in.Params = {KindShadow, 0, sigma, opacityOf(op)};
          if (!op.Cast.Empty()) {
            in.UV = rectVec(op.Cast), in.Inner = radiiVec(scene::Corners(op.Cast, op.CastRadii, op.Continuous));
          }
          st.addShadow(in, op, sigma);
        }
        break;
      }
      case scene::OpGlyphs: {
        bool painted = op.Paint == scene::PaintLinear || op.Paint == scene::PaintOklab || scene::HasStops(op.Paint);
        Vec4 runColor{}, runColor2{};
        // Resolved once per run, so a gradient's stops are appended a single time and shared by
        // all glyphs of the op.
        if (painted) {
          runColor = st.colorOf(op, op.Color, scene::WideColor);
          runColor2 = scene::HasStops(op.Paint) ? st.addStops(op) : st.colorOf(op, op.Color2, scene::WideColor2);
        }
        for (const scene::Glyph& g : scene::Slice<scene::Glyph>(s.Glyphs, {op.Start, op.End})) {
          int kind = g.Colored ? KindColorGlyph : g.Subpixel ? KindSubpixel : KindMaskGlyph;
          // Subpixel glyphs live in the colour atlas along with coloured ones; a glyph whose atlas
          // is absent is skipped.
          const scene::Atlas* a = kind == KindMaskGlyph ? sc.MaskAtlas : sc.ColorAtlas;
          if (a == nullptr) continue;
          Instance in;
          // The origin is rounded to whole units and the size is the glyph's size in the atlas, so
          // before any transform one texel covers one unit.
          in.Rect = {std::round(g.X), std::round(g.Y), float(g.UW), float(g.VH)};
          in.Radii = sc.Text.GammaRatios;
          in.Inner = {kind == KindSubpixel ? sc.Text.SubpixelContrast : sc.Text.Contrast, g.Thin ? 0.5f : 0.0f, 0, 0};
          float aw = float(a->W), ah = float(a->H);
          in.UV = {float(g.U) / aw, float(g.V) / ah, float(g.U + g.UW) / aw, float(g.V + g.VH) / ah};
          in.Color = {float(g.Color.R) / 255, float(g.Color.G) / 255, float(g.Color.B) / 255, float(g.Color.A) / 255};
          if (Wide && g.Wide != 0 && g.Wide <= sc.Wide.size() && (sc.Wide[g.Wide - 1u].Set & scene::WideColor)) {
            in.Color = sc.Wide[g.Wide - 1u].Color;
          }
          in.Params = {float(kind), 0, 0, 1};
          // Coloured glyphs keep their own colour and ignore the run's paint.
          if (painted && !g.Colored) {
            in.Color = runColor, in.Color2 = runColor2, in.Grad = op.Gradient;
            in.Params[2] = float(op.Paint), in.Params[3] = opacityOf(op);
          }
          st.add(in, 0, op.Transform.Mul(g.Transform));
        }
        break;
      }
      case scene::OpImage: {
        scene::Image* img = op.Image;
        if (img == nullptr || op.Rect.Empty() || img->W == 0 || img->H == 0) break;
        scene::Rect src = op.Src;
        Texture tex = 0;
        float tw = float(img->W), th = float(img->H);
        if (op.Blur > 0 && BlurredImage) {
          scene::Backdrop bk = scene::BackdropOf({}, op.Blur, 0, 0);
          // Must read src before it is remapped below. UVs are then divided by the blurred
          // texture's size instead of the image's, so src, tw and th have to change together.
          bk.Area = scene::ImageArea(src, img->W, img->H);
          auto [bw, bh] = bk.Size();
          if (bw < 1 || bh < 1) break;
          tex = BlurredImage(img, bk);
          src = bk.ImageSrc(src);
          tw = float(bw), th = float(bh);
        } else {
          tex = st.texture(img);
        }
        if (tex == 0) break;
        Instance in;
        in.Rect = rectVec(op.Rect), in.Radii = radiiVec(scene::Corners(op.Rect, op.Radii, op.Continuous));
        // An unset tint becomes white rather than transparent black. Passing bit 0 matches no wide
        // colour, so the tint comes from the 8-bit value.
        in.Color = op.Color.Zero() ? Vec4{1, 1, 1, 1} : st.colorOf(op, op.Color, 0);
        in.UV = {src.X / tw, src.Y / th, (src.X + src.W) / tw, (src.Y + src.H) / th};
        in.Params = {KindImage, op.Grayscale ? 1.0f : 0.0f, op.Pixelated ? 1.0f : 0.0f, opacityOf(op)};
        st.addCut(in, tex, op.Transform);
        break;
      }
      case scene::OpPushClip:
        st.push(op, i < st.encloses.size() && st.encloses[i]);
        break;
      case scene::OpPopClip:
        st.pop();
        break;
      case scene::OpEffect:
        if (!op.Rect.Empty() && op.Start >= 0 && size_t(op.Start) < sc.Effects.size() &&
            sc.Effects[size_t(op.Start)].Effect != nullptr) {
          st.addEffect(s, op);
        }
        break;
      case scene::OpHole:
        if (!op.Rect.Empty()) st.addHole(op);
        break;
      default:
        break;
    }
  }
  OpStart.push_back(int32_t(Instances.size()));
  // add joins a batch only when the next one starts, so the final batch needs its own call.
  st.joinLast();
  st.dropIdleMasks(idleMaskBytes);
  // The callback belongs to the caller and may be gone after the return, so the pointer to it is
  // not kept.
  st.imageTexture = nullptr;
  return s;
}

}  // namespace vexa::gpu
