/*
 * Draws a tree of compiled nodes into layers of premultiplied pixels. A shape is flattened, turned
 * into coverage by cover and blended by paintRect, while a node that needs a clip, a mask or group
 * opacity is drawn into a layer of its own and composited afterwards. The polylines, the
 * rasterizer and the coverage row are shared scratch, so the result of one cover must be used up
 * before the next. Each layer's dirty rectangle bounds what was painted, and clearing, masking and
 * compositing visit nothing else. A work budget set by begin limits the total effort, and finished
 * renderers go back to a pool.
 */
#include "vexa/internal/svg/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace vexa::svg {

namespace {

// cover drops a shape with a coordinate this large or larger. This is 2^24, up to which a float,
// the type handed to the rasterizer, holds every integer.
constexpr double kCoordLimit = 16777216;

// Whether the eight coverage bytes at p are all 0.
inline bool empty8(const uint8_t* p) {
  uint64_t v;
  // Copying the bytes allows p to have any alignment.
  std::memcpy(&v, p, 8);
  return v == 0;
}

// Whether the eight coverage bytes at p are all 255.
inline bool full8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v == ~uint64_t{0};
}

// Pixels as little-endian words: R in the low byte, A in the high one. Two channels share
// each half of the arithmetic, which rounds exactly as div255 does; premultiplied pixels
// never carry from one channel into the next.
inline uint32_t load(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t pack(const px4& c) {
  return static_cast<uint32_t>(c.r) | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.b) << 16 |
         static_cast<uint32_t>(c.a) << 24;
}
// Each channel of p becomes div255(channel * k), k at most 255.
inline uint32_t scalePix(uint32_t p, uint32_t k) {
  // Each channel has 16 bits to itself, and 255 * 255 + 128 = 65153 plus its own high byte still
  // fits, so nothing spills into the neighbour. For channel 200 and k 128: 25728 + 100 = 25828,
  // and the high byte is 100.
  uint32_t rb = (p & 0x00FF00FFu) * k + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  uint32_t ag = ((p >> 8) & 0x00FF00FFu) * k + 0x00800080u;
  // These two channels belong in the high bytes, so the result is masked in place instead of
  // shifted down.
  ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return rb | ag;
}
// Source over for a premultiplied source s.
inline uint32_t overPix(uint32_t d, uint32_t s) { return s + scalePix(d, 255 - (s >> 24)); }

Rect unite(const Rect& a, const Rect& b) {
  // An empty rectangle is skipped, as its corners would otherwise stretch the result, for a fresh
  // layer towards the origin.
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Rect intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  // Disjoint inputs would give negative sizes; they become the zero rectangle instead.
  if (r.Empty()) return {};
  return r;
}

// Maps the unit square onto b: (0, 0) goes to its corner and (1, 1) to the opposite one.
matrix boxMatrix(const box& b) { return {b.w, 0, 0, b.h, b.x, b.y}; }

int64_t area(const Rect& r) { return r.Empty() ? 0 : int64_t{r.W()} * r.H(); }

}  // namespace

px4 premul(const rgba& c, double alpha) {
  double a = std::clamp(c.a * alpha, 0.0, 1.0);
  // clamp passes NaN through, and converting that to int would be undefined.
  if (std::isnan(a)) a = 0;
  // Limiting v to 1 before multiplying keeps each channel at or below alpha, which overPix relies
  // on. Half-transparent full red gives 128 for both red and alpha.
  auto ch = [&](double v) { return static_cast<int>((v > 0 ? std::min(v, 1.0) : 0.0) * a * 255 + 0.5); };
  return {ch(c.r), ch(c.g), ch(c.b), static_cast<int>(a * 255 + 0.5)};
}

std::pair<double, bool> gradientAt(const gradient& g, point p) { return gradientAt(gradGeom::of(g), p); }

// Fills the table with the colours at t = i / 255. The stops must not be empty and their offsets
// must not decrease, which lets k move only forward. Colours are interpolated first and
// premultiplied last.
void gradientLUT(const gradient& g, const rgba& current, double alpha, std::array<px4, 256>& out) {
  auto colorOf = [&](const stop& s) {
    rgba c = s.current ? current : s.color;
    c.a *= s.opacity;
    return c;
  };
  size_t k = 0, n = g.stops.size();
  for (int i = 0; i < 256; ++i) {
    double t = i / 255.0;
    while (k + 1 < n && t >= g.stops[k + 1].offset) ++k;
    rgba c;
    // Covers every t up to the first stop, so the interpolation below never starts before it.
    if (t <= g.stops[0].offset) {
      c = colorOf(g.stops[0]);
    } else if (k == n - 1) {
      c = colorOf(g.stops[k]);
    } else {
      rgba a = colorOf(g.stops[k]), b = colorOf(g.stops[k + 1]);
      // The divisor is above 0, because k has moved past each stop whose offset is at or below t.
      // Two stops at the same offset therefore make a hard edge.
      double f = (t - g.stops[k].offset) / (g.stops[k + 1].offset - g.stops[k].offset);
      c = {a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, a.a + (b.a - a.a) * f};
    }
    out[i] = premul(c, alpha);
  }
}

// Renderer state.

void renderer::begin(int width, int height, rgba cur) {
  if (width != w || height != h) {
    w = width, h = height;
    free.clear();
    owned.clear();
  }
  current = cur;
  size_t bytes = static_cast<size_t>(w) * h * 4;
  layerCap = static_cast<int>(std::clamp<size_t>(kLayerBytes / std::max<size_t>(bytes, 1), kMinLayers, kMaxLayers));
  layersOut = 0;
  maskDepth = 0;
  work = std::clamp<int64_t>(kWorkPerPixel * w * h, kMinWork, kMaxWork);
}

size_t renderer::scratchBytes() const {
  size_t n = z.Bytes() + covRow.capacity();
  // A polyline takes 5 bytes besides its points: a 4-byte start and a closed flag.
  for (const polys* p : {&flat, &dashed, &outline}) n += p->pts.capacity() * sizeof(point) + p->starts.capacity() * 5;
  n += st.pts.capacity() * sizeof(point);
  for (const auto& m : masks) n += m.capacity();
  return n;
}

void renderer::trim(size_t budget) {
  size_t bytes = std::max<size_t>(static_cast<size_t>(w) * h * 4, 1);
  // Never more than owned.size(), so the resize only drops layers and adds no null ones.
  size_t keep = bytes > kKeepLayerBytes ? 0 : std::min({owned.size(), kKeepLayers, budget / bytes});
  owned.resize(keep);
  free.clear();
  // Every remaining layer is listed as free, so no layer may be in use when trim is called.
  for (auto& l : owned) free.push_back(l.get());
}

bool renderer::spend(int64_t units) {
  // The units are taken off even when refused, so work stays negative and drawNode then skips all
  // further nodes. What is already painted remains.
  work -= units;
  return work >= 0;
}

// Hands out a layer that is all zero: new ones are filled here, reused ones were cleared by
// release. The cap counts layers in use at once, and null means it is reached.
layer* renderer::takeLayer() {
  if (layersOut >= layerCap) return nullptr;
  ++layersOut;
  if (!free.empty()) {
    layer* l = free.back();
    free.pop_back();
    return l;
  }
  auto l = std::make_unique<layer>();
  l->pix.assign(static_cast<size_t>(w) * h * 4, 0);
  owned.push_back(std::move(l));
  return owned.back().get();
}

void renderer::release(layer* l) {
  if (!l) return;
  // Only this area is cleared, so whatever writes pixels must also extend dirty, or old pixels
  // would show up in the next use of the layer.
  const Rect& d = l->dirty;
  for (int y = d.y0; y < d.y1; ++y) {
    std::memset(l->pix.data() + (static_cast<size_t>(y) * w + d.x0) * 4, 0, static_cast<size_t>(d.W()) * 4);
  }
  l->dirty = {};
  free.push_back(l);
  --layersOut;
}

// Masks form a stack matched by popMask. clipMask and maskLayer keep the returned reference while
// deeper masks are pushed, so the container must not move its elements when it grows.
std::vector<uint8_t>& renderer::pushMask(size_t n) {
  if (masks.size() <= static_cast<size_t>(maskDepth)) masks.emplace_back();
  std::vector<uint8_t>& m = masks[maskDepth++];
  m.assign(n, 0);
  return m;
}

// Drawing.

void renderer::drawNode(const node& n, const matrix& ctm, layer& dst, double alpha) {
  double a = alpha * n.opacity;
  // Written so that a NaN opacity is skipped as well.
  if (!(a > 0) || work < 0) return;
  matrix m = mul(ctm, n.m);
  // Passing the opacity down is equal to group opacity only if nothing overlaps. Two opaque shapes
  // in a group of opacity 0.5 would cover 0.75 of the backdrop where they cross, but 0.5 when
  // drawn through a layer.
  if (!n.clip && !n.mask && (n.opacity >= 1 || n.single)) {
    content(n, m, dst, a);
    return;
  }
  layer* l = takeLayer();
  if (!l) return;  // nested too deep: the group is left out
  // Drawn at full strength, because composite applies a; using it here too would apply it twice.
  content(n, m, *l, 1);
  if (n.clip) clip(*l, *n.clip, m, n.bbox, n.hasBox);
  if (n.mask) maskLayer(*l, *n.mask, m, n.bbox, n.hasBox);
  composite(dst, *l, a);
  release(l);
}

void renderer::content(const node& n, const matrix& m, layer& dst, double alpha) {
  if (n.sh) {
    if (n.sh->strokeFirst) {
      strokeShape(*n.sh, m, dst, alpha, n.bbox);
      fill(*n.sh, m, dst, alpha, n.bbox);
    } else {
      fill(*n.sh, m, dst, alpha, n.bbox);
      strokeShape(*n.sh, m, dst, alpha, n.bbox);
    }
    return;
  }
  for (const node* k : n.kids) drawNode(*k, m, dst, alpha);
}

void renderer::fill(const shape& s, const matrix& m, layer& dst, double alpha, const box& bbox) {
  // The fixed charge makes shapes that cover no pixels count against the budget too; cover adds
  // the area.
  if (s.fill.kind == drawNone || !spend(256)) return;
  flat.reset();
  s.p.flatten(m, true, flat);
  Rect rect;
  if (cover(flat, s.evenOdd, rect)) paintRect(dst, rect, s.fill, alpha * s.fillOpacity, m, bbox);
}

void renderer::strokeShape(const shape& s, const matrix& m, layer& dst, double alpha, const box& bbox) {
  if (s.stroke.kind == drawNone || !(s.width > 0)) return;
  double sc = stretch(m);
  if (!(sc > 0) || !spend(256)) return;
  flat.reset();
  s.p.flatten(m, false, flat);
  const polys* lines = &flat;
  if (!s.dashes.empty()) {
    dashed.reset();
    dash(flat, s.dashes, s.dashOffset, dashed, kMaxDashes);
    lines = &dashed;
  }
  outline.reset();
  st.hw = s.width / 2;
  st.join = s.join;
  st.cap = s.cap;
  st.miter = s.miter;
  // In user units, so that after mapping the error is at most 0.1 pixel: with a scale of 4 it is
  // 0.025.
  st.tol = 0.1 / sc;
  st.out = &outline;
  st.stroke(*lines);
  outline.transform(m);
  Rect rect;
  // Not even-odd, since overlapping parts of an outline would then turn into holes.
  if (cover(outline, false, rect)) paintRect(dst, rect, s.stroke, alpha * s.strokeOpacity, m, bbox);
}

// Loads the polylines into the rasterizer and sets rect to their pixel bounds within the layer. On
// true, z, covRow and covEvenOdd describe this shape until the next call; on false there is
// nothing to paint.
bool renderer::cover(const polys& ps, bool evenOdd, Rect& rect) {
  if (ps.len() == 0) return false;
  double x0 = ps.pts[0].x, x1 = x0, y0 = ps.pts[0].y, y1 = y0;
  for (const point& p : ps.pts) {
    // The negated form also rejects NaN. It protects the conversions to int below, which are
    // undefined for values out of range.
    if (!(p.x > -kCoordLimit && p.x < kCoordLimit && p.y > -kCoordLimit && p.y < kCoordLimit)) return false;
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  Rect r{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(x1)) + 1,
         static_cast<int>(std::ceil(y1)) + 1};
  rect = intersect(r, Rect{0, 0, w, h});
  if (rect.Empty() || !spend(area(rect))) return false;
  int rw = rect.W(), rh = rect.H();
  z.Reset(rw, rh);
  for (size_t i = 0; i < ps.len(); ++i) {
    auto pl = ps.poly(i);
    // Coverage is relative to the corner of rect, so readers must add rect.x0 and rect.y0 back to
    // get layer positions.
    z.MoveTo(static_cast<float>(pl[0].x - rect.x0), static_cast<float>(pl[0].y - rect.y0));
    for (size_t k = 1; k < pl.size(); ++k) {
      z.LineTo(static_cast<float>(pl[k].x - rect.x0), static_cast<float>(pl[k].y - rect.y0));
    }
    z.ClosePath();
  }
  z.ClosePath();
  covEvenOdd = evenOdd;
  if (covRow.size() < static_cast<size_t>(rw)) covRow.resize(rw);
  return true;
}

// Blends p through the coverage left by the last cover, whose rect must be passed in. The row
// callback gets y in layer rows but x0 and x1 relative to rect.
void renderer::paintRect(layer& dst, const Rect& rect, const paint& p, double alpha, const matrix& m,
                         const box& bbox) {
  if (p.kind == drawColor || p.kind == drawCurrent) {
    px4 c = premul(p.kind == drawColor ? p.color : current, alpha);
    if (c.a == 0) return;
    uint32_t src = pack(c);
    bool opaque = c.a == 255;
    coveredRows(rect, [&](int y, const uint8_t* cv, int x0, int x1) {
      uint8_t* d = dst.pix.data() + (static_cast<size_t>(y) * w + rect.x0 + x0) * 4;
      for (int x = x0; x < x1; ++x, d += 4) {
        // Handles eight pixels at a time when they are all empty or all opaque. The loop's own
        // step adds the last pixel, hence 7 and 28 instead of 8 and 32.
        if (x + 8 <= x1) {
          if (empty8(cv + x)) {
            x += 7, d += 28;
            continue;
          }
          if (opaque && full8(cv + x)) {
            for (int k = 0; k < 8; ++k) store(d + 4 * k, src);
            x += 7, d += 28;
            continue;
          }
        }
        uint32_t v = cv[x];
        if (v == 0) continue;
        if (v == 255 && opaque) {
          store(d, src);
        } else {
          store(d, overPix(load(d), scalePix(src, v)));
        }
      }
    });
  } else if (p.kind == drawGradient && p.grad) {
    const gradient& g = *p.grad;
    matrix gm = m;
    if (g.bbox) {
      // A box without width or height cannot be mapped to the unit square, so nothing is painted.
      if (bbox.w == 0 || bbox.h == 0) return;
      gm = mul(m, boxMatrix(bbox));
    }
    // The inverse leads from a device pixel back to gradient space, where gradientAt works.
    auto [inv, ok] = invert(mul(gm, g.m));
    if (!ok) return;
    std::array<px4, 256> lut;
    gradientLUT(g, current, alpha, lut);
    std::array<uint32_t, 256> packed;
    for (int i = 0; i < 256; ++i) packed[i] = pack(lut[i]);
    // Locals, so the pixel stores cannot make the compiler read them again.
    const gradGeom geo = gradGeom::of(g);
    const matrix iv = inv;
    coveredRows(rect, [&](int y, const uint8_t* cv, int x0, int x1) {
      uint8_t* d = dst.pix.data() + (static_cast<size_t>(y) * w + rect.x0 + x0) * 4;
      for (int x = x0; x < x1; ++x, d += 4) {
        if (x + 8 <= x1 && empty8(cv + x)) {
          x += 7, d += 28;
          continue;
        }
        uint32_t v = cv[x];
        if (v == 0) continue;
        // Sampled at the pixel's centre.
        double px = rect.x0 + x + 0.5, py = y + 0.5;
        auto [t, in] = gradientAt(geo, {iv.a * px + iv.c * py + iv.e, iv.b * px + iv.d * py + iv.f});
        if (!in) continue;
        store(d, overPix(load(d), scalePix(packed[static_cast<int>(t * 255 + 0.5)], v)));
      }
    });
  } else {
    return;
  }
  // Reached only when painting was possible; the early returns above leave dirty as it was. The
  // whole rect is added, even if parts had no coverage.
  dst.dirty = unite(dst.dirty, rect);
}

void renderer::composite(layer& dst, const layer& src, double alpha) {
  const Rect& r = src.dirty;
  // When the budget is exhausted here, the finished group is left out altogether.
  if (r.Empty() || !spend(area(r))) return;
  double ca = alpha > 0 ? std::min(alpha, 1.0) : 0.0;
  // Rounded to a byte: 0.5 becomes 128.
  int ia = static_cast<int>(255 * ca + 0.5);
  for (int y = r.y0; y < r.y1; ++y) {
    size_t off = (static_cast<size_t>(y) * w + r.x0) * 4;
    const uint8_t* s = src.pix.data() + off;
    uint8_t* d = dst.pix.data() + off;
    for (int x = r.x0; x < r.x1; ++x, s += 4, d += 4) {
      uint32_t sp = load(s);
      if (sp == 0) continue;  // alpha 0 means all zero for premultiplied pixels
      store(d, overPix(load(d), ia == 255 ? sp : scalePix(sp, ia)));
    }
  }
  dst.dirty = unite(dst.dirty, r);
}

// Multiplies the layer by the mask. The mask is stored row by row for exactly l.dirty, so dirty
// must not change between building the mask and this call.
void renderer::scale(layer& l, const std::vector<uint8_t>& mask) {
  const Rect& r = l.dirty;
  int rw = r.W();
  for (int y = r.y0; y < r.y1; ++y) {
    uint8_t* d = l.pix.data() + (static_cast<size_t>(y) * w + r.x0) * 4;
    const uint8_t* mv = mask.data() + static_cast<size_t>(y - r.y0) * rw;
    for (int x = 0; x < rw; ++x, d += 4) {
      int v = mv[x];
      if (v == 255) continue;
      if (v == 0) {
        std::memset(d, 0, 4);
        continue;
      }
      store(d, scalePix(load(d), v));
    }
  }
}

void renderer::clip(layer& l, const clipDef& cd, const matrix& m, const box& bbox, bool hasBox) {
  if (l.dirty.Empty()) return;
  std::vector<uint8_t>& mask = clipMask(cd, m, bbox, hasBox, l.dirty, 0);
  scale(l, mask);
  // Removes the mask that clipMask pushed and left for its caller.
  popMask();
}

std::vector<uint8_t>& renderer::clipMask(const clipDef& cd, const matrix& m, const box& bbox, bool hasBox,
                                         const Rect& rect, int chain) {
  // Starts at 0, which means fully clipped, so each early return below hides everything.
  std::vector<uint8_t>& mask = pushMask(static_cast<size_t>(area(rect)));
  // A chain of clips past the cap clips everything away.
  if (chain >= kMaxClipChain) return mask;
  matrix cm = mul(m, cd.m);
  if (cd.bbox) {
    if (!hasBox || bbox.w == 0 || bbox.h == 0) return mask;
    cm = mul(cm, boxMatrix(bbox));
  }
  for (const node* k : cd.kids) clipNode(*k, cm, rect, mask);
  if (cd.clip) {
    // The inner clip gets m, not cm: the transform and box units of cd apply to its own children
    // alone.
    std::vector<uint8_t>& inner = clipMask(*cd.clip, m, bbox, hasBox, rect, chain + 1);
    // The product intersects the two clips: 128 and 128 give 64.
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(div255(mask[i] * inner[i]));
    popMask();
  }
  return mask;
}

void renderer::clipNode(const node& n, const matrix& m, const Rect& rect, std::vector<uint8_t>& mask) {
  matrix mm = mul(m, n.m);
  if (n.sh) {
    if (!spend(256)) return;
    flat.reset();
    n.sh->p.flatten(mm, true, flat);
    Rect cr;
    if (!cover(flat, n.sh->evenOdd, cr)) return;
    // cr is where the shape has coverage and rect is what the mask stores. Each has its own
    // origin, so the indexes below subtract different corners.
    Rect r = intersect(cr, rect);
    if (r.Empty()) return;
    coveredRows(cr, [&](int y, const uint8_t* cv, int s0, int s1) {
      if (y < r.y0 || y >= r.y1) return;
      uint8_t* mv = mask.data() + static_cast<size_t>(y - rect.y0) * rect.W();
      for (int x = std::max(r.x0, cr.x0 + s0), xe = std::min(r.x1, cr.x0 + s1); x < xe; ++x) {
        int u = mv[x - rect.x0], v = cv[x - cr.x0];
        // Joins the shapes as a union that cannot pass 255: 128 and 128 give 128 + 128 - 64 = 192.
        mv[x - rect.x0] = static_cast<uint8_t>(u + v - div255(u * v));
      }
    });
    return;
  }
  for (const node* k : n.kids) clipNode(*k, mm, rect, mask);
}

void renderer::maskLayer(layer& l, const maskDef& md, const matrix& m, const box& bbox, bool hasBox) {
  const Rect& r = l.dirty;
  if (r.Empty()) return;
  box region = md.region;
  matrix cm = m;
  std::vector<uint8_t>& values = pushMask(static_cast<size_t>(area(r)));
  // Pops the mask on every return path below.
  struct popper {
    renderer& rr;
    ~popper() { rr.popMask(); }
  } pop{*this};
  if (md.units || md.content) {
    if (!hasBox || bbox.w == 0 || bbox.h == 0) {
      // The values are still all 0, so this erases the layer.
      scale(l, values);
      return;
    }
    // From fractions of the box to user units: with bbox.x = 10 and a width of 200, a region.x of
    // -0.1 becomes -10.
    if (md.units) region = {bbox.x + region.x * bbox.w, bbox.y + region.y * bbox.h, region.w * bbox.w, region.h * bbox.h};
    if (md.content) cm = mul(m, boxMatrix(bbox));
  }
  layer* ml = takeLayer();
  if (!ml) {
    scale(l, values);  // no room for the mask's content: nothing shows through
    return;
  }
  for (const node* k : md.kids) drawNode(*k, cm, *ml, 1);
  int rw = r.W();
  for (int y = r.y0; y < r.y1; ++y) {
    const uint8_t* s = ml->pix.data() + (static_cast<size_t>(y) * w + r.x0) * 4;
    uint8_t* v = values.data() + static_cast<size_t>(y - r.y0) * rw;
    for (int x = 0; x < rw; ++x, s += 4) {
      // The weights add up to 256, so white gives 255. The channels are premultiplied, so
      // transparency already lowers the luminance.
      v[x] = static_cast<uint8_t>(md.alpha ? s[3] : std::min(255, (54 * s[0] + 183 * s[1] + 19 * s[2] + 128) >> 8));
    }
  }
  release(ml);
  path rp;
  rp.rect(region.x, region.y, region.w, region.h, 0, 0);
  // The region has to be rasterized after the mask content, because drawing that content uses the
  // same flat, z and covRow.
  flat.reset();
  rp.flatten(m, true, flat);
  Rect rr;
  if (cover(flat, false, rr)) {
    // Rows of the layer outside the region's rows, and columns outside its coverage, go to 0.
    for (int y = r.y0; y < r.y1; ++y) {
      uint8_t* v = values.data() + static_cast<size_t>(y - r.y0) * rw;
      if (y < rr.y0 || y >= rr.y1) {
        std::fill_n(v, rw, 0);
        continue;
      }
      std::pair<int, int> runs[vec::Rasterizer::kMaxRuns];
      int nr = z.Row(y - rr.y0, false, covRow.data(), runs);
      // Coverage is 0 between the runs.
      int at = r.x0;
      for (int i = 0; i < nr; ++i) {
        // Assumes that the runs come from left to right. With the layer at columns 0 to 9 and a
        // run from 3 to 6, columns 0 to 2 and 6 to 9 become 0 and 3 to 5 are multiplied.
        int c0 = std::max(r.x0, rr.x0 + runs[i].first), c1 = std::min(r.x1, rr.x0 + runs[i].second);
        if (c0 >= c1) continue;
        std::fill(v + (at - r.x0), v + (c0 - r.x0), 0);
        for (int x = c0; x < c1; ++x) v[x - r.x0] = static_cast<uint8_t>(div255(v[x - r.x0] * covRow[x - rr.x0]));
        at = c1;
      }
      std::fill(v + (at - r.x0), v + rw, 0);
    }
  } else {
    std::fill(values.begin(), values.end(), 0);
  }
  scale(l, values);
}

// The pool.

namespace {

std::mutex& poolMutex() {
  static std::mutex m;
  return m;
}

std::vector<std::unique_ptr<renderer>>& pool() {
  // Never freed, so the pooled renderers are not destroyed at program exit. Callers must hold
  // poolMutex.
  static auto* p = new std::vector<std::unique_ptr<renderer>>();
  return *p;
}

}  // namespace

// The caller owns the result, which may still carry the state of its last use until begin is
// called. A new one is built outside the lock.
std::unique_ptr<renderer> takeRenderer() {
  {
    std::lock_guard lock(poolMutex());
    if (!pool().empty()) {
      auto r = std::move(pool().back());
      pool().pop_back();
      return r;
    }
  }
  return std::make_unique<renderer>();
}

// Takes a renderer back, or lets it be destroyed when its scratch, the pool's size or the pool's
// total scratch is over the limit. r must not be null.
void giveRenderer(std::unique_ptr<renderer> r) {
  if (r->scratchBytes() > kKeepScratch) return;
  std::lock_guard lock(poolMutex());
  if (pool().size() >= kPoolSize) return;
  size_t held = 0, scratch = r->scratchBytes();
  for (const auto& p : pool()) held += p->layerBytes(), scratch += p->scratchBytes();
  if (scratch > kPoolScratchBytes) return;
  // Layers get only what the pool has left. The comparison keeps the unsigned subtraction from
  // wrapping round to a huge budget.
  r->trim(held < kPoolLayerBytes ? kPoolLayerBytes - held : 0);
  pool().push_back(std::move(r));
}

}  // namespace vexa::svg
