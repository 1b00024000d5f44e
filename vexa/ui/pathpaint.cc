#include "vexa/ui/pathpaint.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "vexa/ui/key.h"

namespace vexa::ui {
namespace {

// A key holds eight bytes a point: hashed a word at a time (a byte at a time cost as much as
// snapping the points), each word stirred in by a multiply and a shift, the end by splitMix.
uint64_t hashBytes(std::span<const uint8_t> b) {
  uint64_t h = 0xcbf29ce484222325ULL ^ keySeed();
  size_t i = 0, n = b.size();
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, b.data() + i, 8);
    h = (h ^ w) * goldenGamma;
    h ^= h >> 29;
  }
  uint64_t tail = 0;
  if (n > i) std::memcpy(&tail, b.data() + i, n - i);
  h = (h ^ tail) * goldenGamma;
  return splitMix(h ^ n);
}

static_assert(std::endian::native == std::endian::little, "keys are hashed little-endian");

template <class T>
void put(std::vector<uint8_t>& out, T v) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  out.insert(out.end(), raw, raw + sizeof(T));
}

scene::Color sceneColor(Color c) { return {c.R, c.G, c.B, c.A}; }

// std::round without the library call, which snapping and the key take for every point: the
// conversion truncates, the remainder (exact below 2^52) rounds halves away from zero, and
// the sign stays on a zero.
[[gnu::always_inline]] inline double roundNear(double v) {
  if (!(std::fabs(v) < 4503599627370496.0)) [[unlikely]] return std::round(v);
  double t = double(int64_t(v)), f = v - t;
  t += double(int(f >= 0.5) - int(f <= -0.5));
  return std::copysign(t, v);
}


// Calls fn(a, b) for every outline segment in mask coordinates: consecutive points of each
// subpath plus the closing segment of every subpath of a fill and of closed ones of a stroke.
template <class Fn>
void eachOutline(const flatPath& f, bool stroke, float x0, float y0, Fn&& fn) {
  for (int i = 0; i < f.count(); i++) {
    std::span<const Point> s = f.sub(i);
    Point prev{s[0].X - x0, s[0].Y - y0}, first = prev;
    for (size_t j = 1; j < s.size(); j++) {
      Point p{s[j].X - x0, s[j].Y - y0};
      fn(prev, p);
      prev = p;
    }
    if (!stroke || f.isClosed(i)) fn(prev, first);
  }
}

struct pathBox {
  double x0 = 0, y0 = 0, w = 0, h = 0;
  bool ok() const { return w > 0 && w <= pathBoxMax && h > 0 && h <= pathBoxMax; }
};

pathBox boxAround(float minX, float minY, float maxX, float maxY, double grow) {
  pathBox b;
  b.x0 = std::floor(double(minX) - grow);
  b.y0 = std::floor(double(minY) - grow);
  b.w = std::ceil(double(maxX) + grow - b.x0) + 1;
  b.h = std::ceil(double(maxY) + grow - b.y0) + 1;
  return b;
}

// Places one mask (or the shared full one) and appends its glyph; draw, when given, draws the
// mask if the atlas lacks it, in place of the job.
void pathMask(pathRecord& r, pathHost& h, uint64_t key, float hw, float x0, float y0, int w, int ht,
              bool full, const scene::Glyph& tint, const std::function<pathPixels()>* draw = nullptr) {
  pathJob& j = r.job;
  j.f = &r.flat;
  j.w = w, j.h = ht, j.hw = hw, j.x0 = x0, j.y0 = y0, j.full = full;
  if (!j.rasterize) j.rasterize = [&r] { return r.rasterizePath(); };
  pathCell cell = h.mask(key, draw != nullptr ? *draw : j.rasterize);
  j.f = nullptr;
  if (!cell.ok) return;
  scene::Glyph g = tint;
  g.X = x0, g.Y = y0;
  g.W = float(w), g.H = float(ht);
  g.U = cell.x, g.V = cell.y, g.UW = uint16_t(w), g.VH = uint16_t(ht);
  h.scene().Glyphs.push_back(g);
}

void pathTiles(pathRecord& r, pathHost& h, uint64_t key, float hw, double x0, double y0, int W, int H,
               const scene::Glyph& tint) {
  const int t = pathTile;
  double s = h.pixelScale();
  Rect v = h.Visible();
  int cols = (W + t - 1) / t, rows = (H + t - 1) / t;
  auto lo = [&](double from, double origin) {
    return std::max(std::floor((s * from - origin - 1) / t), 0.0);
  };
  auto hi = [&](double to, double origin, int n) { return std::min(std::ceil((s * to - origin + 1) / t), double(n)); };
  double c0d = lo(v.X, x0), c1d = hi(double(v.X) + v.W, x0, cols);
  double r0d = lo(v.Y, y0), r1d = hi(double(v.Y) + v.H, y0, rows);
  if (!(c1d > c0d && r1d > r0d && (c1d - c0d) * (r1d - r0d) <= pathTilesMax)) return;
  int c0 = int(c0d), c1 = int(c1d), r0 = int(r0d), r1 = int(r1d);
  int vc = c1 - c0;
  r.reached.assign(size_t(vc) * size_t(r1 - r0), false);
  bool stroke = hw > 0;
  float m = 2 + reach(r.flat, hw);
  float fx0 = float(x0), fy0 = float(y0);
  auto flag = [&](int row, float xa, float xb) {
    int a = std::max(int(std::floor((xa - m) / t)), c0), b = std::min(int(std::floor((xb + m) / t)), c1 - 1);
    for (int c = a; c <= b; c++) r.reached[size_t(row - r0) * size_t(vc) + size_t(c - c0)] = true;
  };
  eachOutline(r.flat, stroke, fx0, fy0, [&](Point a, Point b) {
    float ylo = std::min(a.Y, b.Y), yhi = std::max(a.Y, b.Y);
    double rowA = std::max(std::floor(double(ylo - m) / t), double(r0));
    double rowB = std::min(std::floor(double(yhi + m) / t), double(r1 - 1));
    for (int row = int(rowA); row <= int(rowB); row++) {
      if (a.Y == b.Y) {
        flag(row, std::min(a.X, b.X), std::max(a.X, b.X));
        continue;
      }
      float bandLo = float(row) * t - m, bandHi = float(row + 1) * t + m;
      float ta = std::clamp((bandLo - a.Y) / (b.Y - a.Y), 0.0f, 1.0f);
      float tb = std::clamp((bandHi - a.Y) / (b.Y - a.Y), 0.0f, 1.0f);
      float xa = a.X + ta * (b.X - a.X), xb = a.X + tb * (b.X - a.X);
      flag(row, std::min(xa, xb), std::max(xa, xb));
    }
  });
  int64_t budget = 0;
  for (int row = r0; row < r1; row++) {
    for (int c = c0; c < c1; c++) {
      if (!r.reached[size_t(row - r0) * size_t(vc) + size_t(c - c0)]) continue;
      int64_t tw = std::min(t, W - c * t), th = std::min(t, H - row * t);
      budget += (tw + 1) * (th + 1);
    }
  }
  if (budget > pathTilePixelsMax) return;
  for (int row = r0; row < r1; row++) {
    int y = row * t, th = std::min(t, H - y);
    auto reachedAt = [&](int c) { return bool(r.reached[size_t(row - r0) * size_t(vc) + size_t(c - c0)]); };
    bool gaps = false;
    for (int c = c0; c < c1 && !gaps; c++) gaps = !reachedAt(c);
    r.cross.clear();
    if (!stroke && gaps) {
      float Y = float(y) + 0.5f;
      eachOutline(r.flat, false, fx0, fy0, [&](Point a, Point b) {
        if ((a.Y <= Y) == (b.Y <= Y)) return;
        r.cross.push_back({a.X + (Y - a.Y) * (b.X - a.X) / (b.Y - a.Y), b.Y < a.Y ? -1 : 1});
      });
      std::sort(r.cross.begin(), r.cross.end(), [](const pathCrossing& p, const pathCrossing& q) { return p.x < q.x; });
    }
    size_t next = 0;
    int winding = 0;
    for (int c = c0; c < c1; c++) {
      int x = c * t, tw = std::min(t, W - x);
      float ox = float(x0 + x), oy = float(y0 + y);
      if (reachedAt(c)) {
        pathMask(r, h, tileKey(key, x, y, tw, th), hw, ox, oy, tw, th, false, tint);
        continue;
      }
      if (stroke) continue;
      float X = float(x) + 0.5f;
      while (next < r.cross.size() && r.cross[next].x < X) winding += r.cross[next++].dir;
      if (winding != 0) pathMask(r, h, tileKey(0, -1, -1, tw, th), 0, ox, oy, tw, th, true, tint);
    }
  }
}

}  // namespace

uint64_t tileKey(uint64_t key, int32_t x, int32_t y, int32_t w, int32_t h) {
  uint8_t b[24];
  std::memcpy(b, &key, 8);
  std::memcpy(b + 8, &x, 4);
  std::memcpy(b + 12, &y, 4);
  std::memcpy(b + 16, &w, 4);
  std::memcpy(b + 20, &h, 4);
  return hashBytes(b);
}

pathPixels pathRecord::rasterizePath() {
  size_t n = size_t(job.w) * size_t(job.h);
  if (pix.size() < n) pix.resize(n);
  std::span<uint8_t> out(pix.data(), n);
  if (job.full) {
    std::fill(out.begin(), out.end(), uint8_t{255});
  } else {
    raster.Reset(job.w, job.h);
    if (job.hw > 0) {
      strokeInto(raster, stroke, *job.f, job.hw, job.x0, job.y0);
    } else {
      fillInto(raster, *job.f, job.x0, job.y0);
    }
    raster.Mask(out, job.w);
  }
  return {job.w, job.h, out};
}

void fillInto(vec::Rasterizer& z, const flatPath& f, float x0, float y0) {
  for (int i = 0; i < f.count(); i++) {
    std::span<const Point> s = f.sub(i);
    z.MoveTo(s[0].X - x0, s[0].Y - y0);
    for (size_t j = 1; j < s.size(); j++) z.LineTo(s[j].X - x0, s[j].Y - y0);
    z.ClosePath();
  }
}

namespace {

// A flattened path snapped for its mask: the mask's key and box, and the path's own box.
struct pathShape {
  uint64_t key = 0;
  pathBox box;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// Snaps f's points to quarter pixels from a whole-pixel origin and makes the key of its mask
// for a fill (width 0) or a stroke of width device pixels; false when there is nothing to draw.
bool shapeOf(flatPath& f, std::vector<uint8_t>& kb, float width, pathShape& out) {
  if (f.pts.empty()) return false;
  ensurePathSlots(f);
  float hw = width / 2;
  bool stroke = width > 0;
  float minX = f.pts[0].X, minY = f.pts[0].Y, maxX = minX, maxY = minY;
  for (Point p : f.pts) {
    minX = std::min(minX, p.X), maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y), maxY = std::max(maxY, p.Y);
  }
  pathBox box = boxAround(minX, minY, maxX, maxY, double(width) / 2);
  if (!box.ok()) return false;
  for (Point& p : f.pts) {
    p.X = float(box.x0 + roundNear(4 * (double(p.X) - box.x0)) / 4);
    p.Y = float(box.y0 + roundNear(4 * (double(p.Y) - box.y0)) / 4);
  }
  bool dashed = stroke && !f.dash.empty();
  if (dashed) pathSlots().snapPhases(f);
  float rc = stroke ? reach(f, hw) : 0;
  box = boxAround(minX, minY, maxX, maxY, rc);
  if (!box.ok()) return false;

  kb.clear();
  if (stroke) {
    put(kb, uint64_t{2} + 256 * uint64_t{std::bit_cast<uint32_t>(hw)});
    put(kb, uint8_t(f.cap));
    put(kb, uint8_t(f.join));
    put(kb, f.join == JoinMiter ? f.miter : 0.0f);
    put(kb, uint32_t(f.dash.size()));
    for (float d : f.dash) put(kb, d);
  } else {
    put(kb, uint64_t{1});
  }
  // The points are written in place: room for all of them first.
  size_t at = kb.size(), room = 0;
  for (int i = 0; i < f.count(); i++) room += f.sub(i).size() * 8 + (dashed ? 5 : 1);
  kb.resize(at + room);
  uint8_t* to = kb.data() + at;
  for (int i = 0; i < f.count(); i++) {
    for (Point p : f.sub(i)) {
      float q[2] = {float(roundNear(4 * (double(p.X) - box.x0))), float(roundNear(4 * (double(p.Y) - box.y0)))};
      std::memcpy(to, q, 8);
      to += 8;
    }
    if (dashed) {
      std::memcpy(to, &f.phase[size_t(i)], 4);
      to += 4;
    }
    *to++ = uint8_t(f.isClosed(i) ? 0xFE : 0xFF);
  }
  out.key = hashBytes(kb);
  out.box = box;
  out.minX = minX, out.minY = minY, out.maxX = maxX, out.maxY = maxY;
  return true;
}

// The mask of a shape, tinted by c or painted by g or cg, and the op drawing it; draw, when
// given, draws the mask if the atlas lacks it.
void drawShape(pathRecord& r, pathHost& h, const pathShape& sh, float width, Color c, const LinearGradient* g,
               const ConicGradient* cg, const std::function<pathPixels()>* draw) {
  float hw = width / 2;
  const pathBox& box = sh.box;
  scene::Glyph tint;
  tint.Color = sceneColor(c.Alpha(h.alpha()));
  tint.Wide = h.glyphWide(c);

  scene::Scene& s = h.scene();
  size_t before = s.Glyphs.size();
  int W = int(box.w), H = int(box.h);
  if (W <= pathMaskMax && H <= pathMaskMax) {
    pathMask(r, h, sh.key, hw, float(box.x0), float(box.y0), W, H, false, tint, draw);
  } else {
    pathTiles(r, h, sh.key, hw, box.x0, box.y0, W, H, tint);
  }
  if (s.Glyphs.size() == before) return;
  scene::Op op;
  op.Kind = scene::OpGlyphs;
  op.Start = int32_t(before);
  op.End = int32_t(s.Glyphs.size());
  if (g || cg) {
    const float minX = sh.minX, minY = sh.minY, maxX = sh.maxX, maxY = sh.maxY;
    op.Rect = {minX - width / 2, minY - width / 2, maxX - minX + width, maxY - minY + width};
    op.Opacity = h.alpha();
    if (g) {
      h.gradient(op, *g);
      op.Wide = h.opWide(&g->From, &g->To);
    } else {
      h.conic(op, *cg);
    }
  }
  h.add(op);
}

// The words a path's mask follows from, drawn at scale with width device pixels (0: filled),
// into in; the hash of them.
uint64_t memoInput(std::vector<uint32_t>& in, const Path& p, float scale, float width) {
  const std::vector<pathCmd>& cmds = p.cmds();
  in.resize(9 + p.dash().size() + 7 * cmds.size());
  uint32_t* w = in.data();
  auto f = [&w](float v) { *w++ = std::bit_cast<uint32_t>(v); };
  f(scale);
  f(width);
  *w++ = uint32_t(p.cap()) | uint32_t(p.join()) << 8 | uint32_t(p.trimmed()) << 16;
  f(p.miter());
  f(p.trimFrom());
  f(p.trimTo());
  f(p.dashOffset());
  *w++ = uint32_t(p.dash().size());
  for (float d : p.dash()) f(d);
  *w++ = uint32_t(cmds.size());
  for (const pathCmd& c : cmds) {
    *w++ = c.op;
    const int n = c.op == pathClose ? 0 : c.op == pathMove || c.op == pathLine ? 1 : c.op == pathQuad ? 2 : 3;
    for (int i = 0; i < n; i++) {
      f(c.pts[i].X);
      f(c.pts[i].Y);
    }
  }
  in.resize(size_t(w - in.data()));
  return hashBytes(std::span(reinterpret_cast<const uint8_t*>(in.data()), in.size() * sizeof(uint32_t)));
}

// A plain fill (width 0) or stroke of width device pixels in c. A path drawn before the same,
// at the same scale and width, is drawn from its kept key and box: its mask is the same, and
// is flattened again only if the atlas has to draw it anew.
void drawKept(pathRecord& r, pathHost& h, const Path& path, float width, Color c) {
  const float scale = h.pixelScale();
  const uint64_t hash = memoInput(r.memoIn, path, scale, width);
  if (r.memos.empty()) r.memos.resize(pathMemos);
  // A few places a path may take, so that two paths of one frame whose hashes share low bits
  // do not push each other out every frame.
  pathMemo* found = nullptr;
  pathMemo* oldest = nullptr;
  for (size_t k = 0; k < pathMemoWays; k++) {
    pathMemo& at = r.memos[(hash + k) & (pathMemos - 1)];
    if (at.w > 0 && at.hash == hash && at.in == r.memoIn) {
      found = &at;
      break;
    }
    if (oldest == nullptr || at.used < oldest->used) oldest = &at;
  }
  const bool stroke = width > 0;
  if (found != nullptr) {
    pathMemo& m = *found;
    m.used = ++r.memoTick;
    if (!r.rasterizeAgain) {
      r.rasterizeAgain = [&r] {
        flatten(*r.again, r.flat, r.againScale);
        pathShape again;
        shapeOf(r.flat, r.keyBytes, r.againWidth, again);
        return r.rasterizePath();
      };
    }
    r.again = &path;
    r.againScale = scale;
    r.againWidth = width;
    pathShape sh;
    sh.key = m.key;
    sh.box = {m.x0, m.y0, double(m.w), double(m.h)};
    drawShape(r, h, sh, width, stroke ? c.Alpha(m.fade) : c, nullptr, nullptr, &r.rasterizeAgain);
    r.again = nullptr;
    return;
  }
  flatten(path, r.flat, scale);
  r.flattened++;
  const float fade = stroke ? strokeFade(r.flat, width) : 1;
  pathShape sh;
  if (!shapeOf(r.flat, r.keyBytes, width, sh)) return;
  if (sh.box.w <= pathMaskMax && sh.box.h <= pathMaskMax) {
    pathMemo& m = *oldest;
    m.used = ++r.memoTick;
    m.in = r.memoIn;
    m.hash = hash;
    m.key = sh.key;
    m.x0 = float(sh.box.x0), m.y0 = float(sh.box.y0);
    m.w = int(sh.box.w), m.h = int(sh.box.h);
    m.fade = fade;
  }
  drawShape(r, h, sh, width, stroke ? c.Alpha(fade) : c, nullptr, nullptr, nullptr);
}

}  // namespace

void drawPathPaint(pathRecord& r, pathHost& h, float width, Color c, const LinearGradient* g,
                   const ConicGradient* cg) {
  if (!(width > 0)) width = 0;
  pathShape sh;
  if (!shapeOf(r.flat, r.keyBytes, width, sh)) return;
  drawShape(r, h, sh, width, c, g, cg, nullptr);
}

float strokeFade(const flatPath& f, float w) {
  if (f.trimmed && f.cap != CapButt && w > 0 && f.kept < w) return f.kept / w;
  return 1;
}

void fillPath(pathRecord& r, pathHost& h, const Path& path, Color c) { drawKept(r, h, path, 0, c); }

void fillPathGradient(pathRecord& r, pathHost& h, const Path& path, const LinearGradient& g) {
  flatten(path, r.flat, h.pixelScale());
  drawPathPaint(r, h, 0, g.From, &g, nullptr);
}

void fillPathConicGradient(pathRecord& r, pathHost& h, const Path& path, const ConicGradient& g) {
  flatten(path, r.flat, h.pixelScale());
  drawPathPaint(r, h, 0, Color{255, 255, 255, 255}, nullptr, &g);
}

// A stroke of no width draws nothing (it would otherwise rasterise as a fill).
void strokePath(pathRecord& r, pathHost& h, const Path& path, float width, Color c) {
  float w = width * h.pixelScale();
  if (!(w > 0)) return;
  drawKept(r, h, path, w, c);
}

void strokePathGradient(pathRecord& r, pathHost& h, const Path& path, float width, const LinearGradient& g) {
  float w = width * h.pixelScale();
  if (!(w > 0)) return;
  flatten(path, r.flat, h.pixelScale());
  float fade = strokeFade(r.flat, w);
  if (fade == 1) {
    drawPathPaint(r, h, w, g.From, &g, nullptr);
    return;
  }
  LinearGradient faded = g;
  faded.From = g.From.Alpha(fade);
  faded.To = g.To.Alpha(fade);
  drawPathPaint(r, h, w, faded.From, &faded, nullptr);
}

void strokePathConicGradient(pathRecord& r, pathHost& h, const Path& path, float width, const ConicGradient& g) {
  float w = width * h.pixelScale();
  if (!(w > 0)) return;
  flatten(path, r.flat, h.pixelScale());
  float was = h.alpha();
  h.setAlpha(was * strokeFade(r.flat, w));
  drawPathPaint(r, h, w, Color{255, 255, 255, 255}, nullptr, &g);
  h.setAlpha(was);
}

void strokePolyline(pathRecord& r, pathHost& h, std::span<const Point> points, float width, Color c) {
  if (!(width > 0) || !std::isfinite(width) || c.A == 0) return;
  flatPath& f = r.flat;
  f.pts.clear();
  f.starts.clear();
  f.closed.clear();
  f.dash.clear();
  f.phase.clear();
  f.period = 0;
  f.trimmed = false;
  f.kept = 0;
  f.cap = CapRound;
  f.join = JoinRound;
  f.miter = 4;
  float s = h.pixelScale();
  size_t begin = 0;
  auto end = [&] {
    if (f.pts.size() - begin >= 2) {
      f.starts.push_back(int(begin));
      f.closed.push_back(false);
    } else {
      f.pts.resize(begin);
    }
    begin = f.pts.size();
  };
  for (Point p : points) {
    Point q{p.X * s, p.Y * s};
    if (!std::isfinite(q.X) || !std::isfinite(q.Y)) {
      end();
      continue;
    }
    f.pts.push_back(q);
  }
  end();
  float w = width * s;
  if (!std::isfinite(w) || !(w > 0)) return;
  if (h.Accelerated() && c.A == 255 && h.alpha() == 1) {
    uint16_t wide = h.opWide(&c, nullptr);
    for (int i = 0; i < f.count(); i++) {
      std::span<const Point> run = f.sub(i);
      for (size_t j = 0; j + 1 < run.size(); j++) {
        Point a = run[j], b = run[j + 1];
        float dx = b.X - a.X, dy = b.Y - a.Y, l = std::hypot(dx, dy);
        if (!std::isfinite(l)) continue;
        scene::Op op;
        op.Kind = scene::OpFill;
        op.Rect = {-w / 2, -w / 2, l + w, w};
        op.Radii = {w / 2, w / 2, w / 2, w / 2};
        op.Color = sceneColor(c);
        op.Wide = wide;
        op.Opacity = h.alpha();
        float cs = l > 0 ? dx / l : 1, sn = l > 0 ? dy / l : 0;
        op.Transform = {cs, sn, -sn, cs, a.X, a.Y, 0, 0, true};
        if (cs == 1 && sn == 0 && a.X == 0 && a.Y == 0) op.Transform = {};
        h.add(op);
      }
    }
    return;
  }
  drawPathPaint(r, h, w, c, nullptr, nullptr);
}

}  // namespace vexa::ui
