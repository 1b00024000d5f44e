/*
 * Holds the scene logic that renderers share: emptying a scene for reuse, ordering the canvases it
 * depends on, fitting corner radii and correcting glyph coverage. EachCanvas feeds its roots to
 * canvasWalk, which steps through each nested scene with shownAt. The radius, coverage and colour
 * functions keep no state and depend on their arguments alone.
 */
#include "vexa/internal/scene/scene.h"

#include <algorithm>
#include <cmath>

namespace vexa::scene {

void Scene::Reset(int width, int height, Color clear) {
  Width = width, Height = height, Clear = clear, Drawn = {};
  Ops.clear();
  Glyphs.clear();
  Stops.clear();
  Effects.clear();
  Wide.clear();
  Words.clear();
  Groups.clear();
  Canvases.clear();
}

namespace {

// The images a scene shows: every image op's, then the four inputs of every effect op.
template <typename F>
void eachShown(const Scene& s, F&& f) {
  for (const Op& op : s.Ops) {
    if (op.Kind == OpImage) f(op.Image);
  }
  for (const EffectOp& e : s.Effects) {
    for (Image* img : e.Images) f(img);
  }
}

// The n-th image a scene shows (image ops, then effect inputs), or false past the last.
bool shownAt(const Scene& s, size_t& op, size_t& slot, Image*& out) {
  for (; op < s.Ops.size(); op++) {
    if (s.Ops[op].Kind == OpImage) {
      out = s.Ops[op++].Image;
      return true;
    }
  }
  // op and slot are the caller's cursor, so each call resumes where the last one ended. With the
  // ops used up, slot counts four inputs per effect: slot 6 is Effects[1].Images[2]. The image
  // handed out may be null.
  if (slot < 4 * s.Effects.size()) {
    out = s.Effects[slot / 4].Images[slot % 4];
    slot++;
    return true;
  }
  return false;
}

// Depth-first over the canvases, with an explicit stack (nesting comes from the toolkit) and
// storage kept per thread, so that steady frames allocate nothing.
struct canvasWalk {
  // A canvas being walked and its place in shownAt, so that the walk can go on after an inner
  // canvas is done.
  struct frame {
    Image* img;
    size_t op = 0, slot = 0;
  };
  std::vector<const Image*> seen;
  std::vector<frame> stack;

  // Accepts a canvas the first time only. It is marked on entry, not on completion, so a cycle
  // ends: when A shows B and B shows A, the second A is refused.
  bool mark(const Image* c) {
    if (c == nullptr || c->Scene == nullptr || std::find(seen.begin(), seen.end(), c) != seen.end()) return false;
    seen.push_back(c);
    return true;
  }
  void visit(Image* c, const std::function<void(Image*)>& fn) {
    if (!mark(c)) return;
    stack.push_back({c});
    while (!stack.empty()) {
      frame& top = stack.back();
      Image* k = nullptr;
      if (shownAt(*top.img->Scene, top.op, top.slot, k)) {
        // push_back may move the stack and leave top dangling, so the loop starts over and fetches
        // it again.
        if (mark(k)) stack.push_back({k});
        continue;
      }
      // Copied first, because pop_back destroys the frame that top refers to.
      Image* done = top.img;
      stack.pop_back();
      fn(done);
    }
  }
};

}  // namespace

void Scene::EachCanvas(const std::function<void(Image*)>& fn) const {
  bool any = false;
  for (Image* c : Canvases) any = any || (c != nullptr && c->Scene != nullptr);
  eachShown(*this, [&](Image* img) { any = any || (img != nullptr && img->Scene != nullptr); });
  if (!any) return;
  // fn may walk another scene's canvases: only the outermost walk uses the kept storage.
  thread_local canvasWalk kept;
  thread_local bool busy = false;
  canvasWalk local;
  // A nested call finds busy set and takes local; clearing kept would wipe the stack of the walk
  // that is calling fn.
  canvasWalk& w = busy ? local : kept;
  bool outer = !busy;
  busy = true;
  w.seen.clear();
  w.stack.clear();
  for (Image* c : Canvases) w.visit(c, fn);
  // seen carries over from the loop above, so a canvas both listed and shown is still reported
  // once.
  eachShown(*this, [&](Image* img) { w.visit(img, fn); });
  if (outer) busy = false;
}

Backdrop Scene::BackdropOf(const Rect& r, float blur, int w, int h) const {
  if (Drawn.X != 0 || Drawn.Y != 0) w = std::min(w, Drawn.X), h = std::min(h, Drawn.Y);
  return scene::BackdropOf(r, blur, w, h);
}

Radii FitRadii(const Rect& r, const Radii& radii) {
  float f = 1;
  auto side = [&](float a, float b, float length) {
    float sum = a + b;
    // Two radii of 80 and 40 on a side of 100 give f = 100 / 120, and they become 66.7 and 33.3.
    // The sum > 0 test keeps the division valid.
    if (sum > length && sum > 0) f = std::min(f, length / sum);
  };
  side(radii[0], radii[1], r.W);
  side(radii[2], radii[3], r.W);
  side(radii[3], radii[0], r.H);
  side(radii[2], radii[1], r.H);
  Radii out;
  // A rectangle of negative size makes f negative, which turns positive radii into 0 here.
  for (int i = 0; i < 4; i++) out[i] = std::max(radii[i] * f, 0.0f);
  return out;
}

Radii Corners(const Rect& r, const Radii& radii, bool continuous) {
  Radii out = FitRadii(r, radii);
  if (continuous) {
    for (float& v : out) v = -v;
  }
  return out;
}

std::pair<Rect, Radii> InnerRadii(const Rect& r, const Radii& radii, const Radii& widths) {
  // widths: top, right, bottom, left.
  Rect in{r.X + widths[3], r.Y + widths[0], r.W - widths[1] - widths[3], r.H - widths[0] - widths[2]};
  bool continuous = false;
  // The sign carries the continuous flag. One negative radius is enough, since a square corner of
  // a continuous shape is -0, which does not compare below 0.
  for (float v : radii) continuous = continuous || v < 0;
  // The two widths meeting at each corner: (top, left), (top, right), (bottom, right),
  // (bottom, left).
  const int wa[4] = {0, 0, 2, 2}, wb[4] = {3, 1, 1, 3};
  Radii out;
  for (int i = 0; i < 4; i++) {
    // The wider of the two borders counts: a radius of -12 between widths 4 and 6 gives 6, and
    // Corners makes it -6 again.
    out[i] = std::max(std::fabs(radii[i]) - std::max(widths[wa[i]], widths[wb[i]]), 0.0f);
  }
  return {in, Corners(in, out, continuous)};
}

namespace {

float correct(float a, float k, float f, const Vec4& g) {
  // Raises the middle and leaves 0 and 1 in place: with k = 1, coverage 0.5 becomes 1 / 1.5 =
  // 0.67. The gamma term below vanishes at both ends too, through a1 * (1 - a1).
  float a1 = (1 + k) * a / (a * k + 1);
  float v = a1 + a1 * (1 - a1) * ((g[0] * f + g[1]) * a1 + (g[2] * f + g[3]));
  return std::clamp(v, 0.0f, 1.0f);
}

float contrastK(const std::array<float, 3>& c, float contrast, float boost) {
  float lum = 0.30f * c[0] + 0.59f * c[1] + 0.11f * c[2];
  // Text of luminance up to 0.5 gets the full contrast, from 0.75 up none, and 0.6 gets 0.6 of it.
  // boost is added whatever the colour.
  return std::clamp(3 - 4 * lum, 0.0f, 1.0f) * contrast + boost;
}

}  // namespace

float TextCoverage(float a, const std::array<float, 3>& c, float contrast, float boost,
                   const Vec4& gamma) {
  float k = contrastK(c, contrast, boost);
  float f = 0.25f * c[0] + 0.5f * c[1] + 0.25f * c[2];
  return correct(a, k, f, gamma);
}

std::array<float, 3> SubpixelCoverage(const std::array<float, 3>& a, const std::array<float, 3>& c,
                                      float contrast, float boost, const Vec4& gamma) {
  float k = contrastK(c, contrast, boost);
  // Each channel uses its own colour component as f, where TextCoverage uses one weighted mean.
  return {correct(a[0], k, c[0], gamma), correct(a[1], k, c[1], gamma), correct(a[2], k, c[2], gamma)};
}

float ToLinear(float c) {
  if (c <= 0.04045f) return c / 12.92f;
  return float(std::pow((double(c) + 0.055) / 1.055, 2.4));
}

std::array<float, 3> Oklab(Color c) {
  float r = ToLinear(float(c.R) / 255), g = ToLinear(float(c.G) / 255), b = ToLinear(float(c.B) / 255);
  float l = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
  float m = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
  float s = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
  // The cube roots must follow the mix of linear components. White gives l = m = s = 1 and so
  // about (1, 0, 0).
  l = std::cbrt(l), m = std::cbrt(m), s = std::cbrt(s);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

}  // namespace vexa::scene
