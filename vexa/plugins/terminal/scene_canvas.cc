// The terminal's drawing as scene ops.

#include "vexa/plugins/terminal/scene_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexa::terminal {
namespace {

scene::Color sc(ui::Color c) { return {c.R, c.G, c.B, c.A}; }

// Narrowed to float first, so differences too small for a float do not make a new key. The result
// fits the low 32 bits.
uint64_t bitsOf(double v) {
  float f = static_cast<float>(v);
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Where a glyph's image lies in its atlas, and which atlas: what a group's stamp takes in
// for each glyph, since the text system decides it (a mask moves from a transient cell to a
// lasting one, say).
uint64_t placeOf(const scene::Glyph& g) {
  // U and V take bits 0 to 31, the sizes 14 bits each from 32 and 46, and the flags 60 to 62. The
  // masks keep a large size from spilling into its neighbour.
  return uint64_t{g.U} | uint64_t{g.V} << 16 | uint64_t{g.UW & 0x3fffu} << 32 | uint64_t{g.VH & 0x3fffu} << 46 |
         uint64_t{g.Colored} << 60 | uint64_t{g.Subpixel} << 61 | uint64_t{g.Thin} << 62;
}

uint64_t generationOf(const scene::Atlas* a) { return a != nullptr ? a->Generation() : 0; }

// The luminance class of a text colour, 0 (dark) to 3 (light).
text::Shade shadeOf(ui::Color c) {
  // The channels are weighted in linear light. A luminance of 0.6 gives class 2; full white would
  // give 4 and is held at 3.
  float l = 0.2126f * text::linear[c.R] + 0.7152f * text::linear[c.G] + 0.0722f * text::linear[c.B];
  return static_cast<text::Shade>(std::min(3, static_cast<int>(l * 4)));
}

const ui::Theme& fallbackTheme() {
  static const ui::Theme dark = ui::DarkTheme();
  return dark;
}

}  // namespace

Bitmap NewBitmap(const std::vector<uint8_t>& rgba, int w, int h) {
  // The product is taken in size_t, so large sides don't overflow an int. A 2 by 2 image needs 16
  // bytes, and a longer buffer is accepted. A refused image comes back as an empty Bitmap.
  if (w <= 0 || h <= 0 || rgba.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) return {};
  scene::PixelView v{rgba.data(), w, h, w * 4, scene::PixelFormat::NRGBA};
  return Bitmap{std::shared_ptr<scene::Image>(scene::NewImage(v)), w, h};
}

void useAtlases(scene::Scene& s, text::System& sys) {
  // Group mixes the generations of these atlases into its stamps, so they have to be set before a
  // stamped group is drawn.
  s.MaskAtlas = const_cast<scene::Atlas*>(text::sceneAtlasOf(sys.MaskAtlas()));
  s.ColorAtlas = const_cast<scene::Atlas*>(text::sceneAtlasOf(sys.ColorAtlas()));
}

sceneCanvas::sceneCanvas(scene::Scene& s, text::System& sys, float scale, base::MonoTime now)
    : s_(s), sys_(sys), scale_(scale > 0 ? scale : 1), now_(now) {}

void sceneCanvas::Fill(ui::Rect r, ui::Color c) {
  if (r.W <= 0 || r.H <= 0 || c.A == 0) return;
  s_.Ops.push_back({.Kind = scene::OpFill, .Rect = px(r), .Color = sc(c)});
}

// Drawn as a fill with no colour of its own, only a border of equal width on the four sides.
void sceneCanvas::Stroke(ui::Rect r, float width, ui::Color c) {
  if (r.W <= 0 || r.H <= 0 || c.A == 0 || width <= 0) return;
  float w = width * scale_;
  s_.Ops.push_back({.Kind = scene::OpFill, .Rect = px(r), .Border = {w, w, w, w}, .BorderColor = sc(c)});
}

// Turns the path into polylines in pixels, left in flat_ until the next call overwrites them. k
// walks the flat list of coordinates: a move or line uses 2, a quad 4, a cubic 6, and a close
// none.
void sceneCanvas::flatten(const Path& p) {
  svg::path sp;
  size_t k = 0;
  auto at = [&](size_t i) { return svg::point{p.pts[k + i] * scale_, p.pts[k + i + 1] * scale_}; };
  for (Path::Op op : p.ops) {
    switch (op) {
      case Path::opMove: sp.moveTo(at(0)); k += 2; break;
      case Path::opLine: sp.lineTo(at(0)); k += 2; break;
      case Path::opQuad: sp.quadTo(at(0), at(2)); k += 4; break;
      case Path::opCube: sp.cubicTo(at(0), at(2), at(4)); k += 6; break;
      case Path::opClose: sp.close(); break;
    }
  }
  flat_.reset();
  sp.flatten(svg::identity, true, flat_);
}

void sceneCanvas::FillPath(const Path& p, ui::Color c) {
  if (c.A == 0) return;
  flatten(p);
  // Every polyline of a fill is closed.
  std::fill(flat_.closed.begin(), flat_.closed.end(), uint8_t{1});
  mask(flat_, c);
}

// The line's outline is computed as polygons and then filled like any other shape. The stroker
// wants half the width in pixels: 3 points at scale 2 give 3.
void sceneCanvas::StrokePath(const Path& p, float width, ui::Color c) {
  if (c.A == 0 || width <= 0) return;
  flatten(p);
  outline_.reset();
  stroker_.hw = width * scale_ / 2;
  stroker_.join = 0;
  stroker_.cap = 0;
  stroker_.miter = 4;
  stroker_.tol = 0.1;
  stroker_.out = &outline_;
  stroker_.stroke(flat_);
  mask(outline_, c);
}

// The coverage of the polygons as a mask glyph. Masks are keyed by their shape relative to
// their whole-pixel corner, so equal shapes in different cells share one.
void sceneCanvas::mask(const svg::polys& outline, ui::Color c) {
  if (outline.len() == 0 || outline.pts.empty()) return;
  double x0 = outline.pts[0].x, x1 = x0, y0 = outline.pts[0].y, y1 = y0;
  for (const svg::point& q : outline.pts) {
    // One infinite or NaN coordinate drops the whole shape, since converting it to an int below
    // would be undefined.
    if (!std::isfinite(q.x) || !std::isfinite(q.y)) return;
    x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
    y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  }
  // Rounded outward to whole pixels: a span from 10.25 to 18.5 starts at 10 and is 9 wide. The
  // 4096 limit bounds the memory one mask can take.
  int ox = static_cast<int>(std::floor(x0)), oy = static_cast<int>(std::floor(y0));
  int w = static_cast<int>(std::ceil(x1)) - ox, h = static_cast<int>(std::ceil(y1)) - oy;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return;
  uint64_t key = 0x7465726d6d61736bull;
  for (size_t i = 0; i < outline.len(); ++i) {
    // Marks the start of each polygon, so the same points split up differently get another key. As
    // float bits the value is a NaN, which no coordinate here can be.
    mixHash(key, 0xffffffffull);
    for (const svg::point& q : outline.poly(i)) {
      mixHash(key, bitsOf(q.x - ox));
      mixHash(key, bitsOf(q.y - oy));
    }
  }
  text::GlyphImage img = sys_.Mask(key, [&] {
    text::maskPixels m;
    m.w = w;
    m.h = h;
    m.pix.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    rast_.Reset(w, h);
    for (size_t i = 0; i < outline.len(); ++i) {
      auto poly = outline.poly(i);
      // Drawn relative to the corner, just as the key was hashed; the two must agree for a shared
      // mask to fit each place it is used.
      rast_.MoveTo(static_cast<float>(poly[0].x - ox), static_cast<float>(poly[0].y - oy));
      for (size_t j = 1; j < poly.size(); ++j) {
        rast_.LineTo(static_cast<float>(poly[j].x - ox), static_cast<float>(poly[j].y - oy));
      }
      rast_.ClosePath();
    }
    rast_.Mask(m.pix, w);
    return m;
  });
  if (!img.OK) return;
  scene::Glyph g;
  g.X = static_cast<float>(ox);
  g.Y = static_cast<float>(oy);
  g.W = img.W;
  g.H = img.H;
  g.U = img.X;
  g.V = img.Y;
  g.UW = img.W;
  g.VH = img.H;
  g.Color = sc(c);
  // The stamp is nonzero only inside a stamped group, so drawing outside one mixes nothing.
  if (stamp_ != 0) mixHash(stamp_, placeOf(g));
  auto start = static_cast<int32_t>(s_.Glyphs.size());
  s_.Glyphs.push_back(g);
  s_.Ops.push_back({.Kind = scene::OpGlyphs, .Start = start, .End = start + 1});
}

void sceneCanvas::Clip(ui::Rect r, const std::function<void()>& fn) {
  s_.Ops.push_back({.Kind = scene::OpPushClip, .Rect = px(r)});
  fn();
  s_.Ops.push_back({.Kind = scene::OpPopClip});
}

void sceneCanvas::Glyphs(std::span<const text::Glyph> glyphs, float x, float y, ui::Color c, bool thicken) {
  if (glyphs.empty() || c.A == 0) return;
  text::Shade shade = thicken ? text::Thick : shadeOf(c);
  // The range is taken from the list's size before and after the run, because glyphs without an
  // image are skipped: 10 glyphs with 2 failures make a range of 8, and none at all adds no op.
  auto start = static_cast<int32_t>(s_.Glyphs.size());
  float base = sys_.Baseline(y * scale_);
  const scene::Color color = sc(c);
  // One lock for the run instead of one per glyph.
  sys_.EachGlyph(glyphs, x, scale_, shade, c.A == 255, [&](const text::Glyph& g, float pen, const text::GlyphImage& img) {
    if (!img.OK) return;
    scene::Glyph sg;
    // The pen is floored to a whole pixel before the image's own offset is added.
    sg.X = std::floor(pen) + img.Left;
    sg.Y = base + g.Y * scale_ + img.Top;
    sg.W = img.W;
    sg.H = img.H;
    sg.U = img.X;
    sg.V = img.Y;
    sg.UW = img.W;
    sg.VH = img.H;
    sg.Color = color;
    sg.Colored = img.Colored;
    sg.Subpixel = img.Subpixel;
    sg.Thin = img.Thin;
    if (stamp_ != 0) mixHash(stamp_, placeOf(sg));
    s_.Glyphs.push_back(sg);
  });
  auto end = static_cast<int32_t>(s_.Glyphs.size());
  if (end > start) s_.Ops.push_back({.Kind = scene::OpGlyphs, .Start = start, .End = end});
}

// Records the ops drawn by fn as one range under the key. Groups do not nest: an inner call just
// draws, and its ops and glyphs count toward the outer group. A stamp of 0 means the group has
// none and stays 0.
void sceneCanvas::Group(uint64_t key, uint64_t stamp, const std::function<void()>& fn) {
  if (grouping_) {
    fn();
    return;
  }
  grouping_ = true;
  stamp_ = stamp;
  if (stamp_ != 0) {
    // The caller's stamp knows nothing of the scale or the atlases, so a change in either has to
    // alter it here.
    mixHash(stamp_, bitsOf(scale_));
    mixHash(stamp_, generationOf(s_.MaskAtlas));
    mixHash(stamp_, generationOf(s_.ColorAtlas));
  }
  auto start = static_cast<int32_t>(s_.Ops.size());
  fn();
  grouping_ = false;
  auto end = static_cast<int32_t>(s_.Ops.size());
  // A mix that came out 0 would read as no stamp.
  if (stamp != 0 && stamp_ == 0) stamp_ = 1;
  // A group that drew nothing is not recorded.
  if (end > start) s_.Groups.push_back({key, start, end, stamp_});
  stamp_ = 0;
}

void sceneCanvas::ImageRegion(const Bitmap& b, ui::Rect src, ui::Rect dst) {
  if (!b || dst.W <= 0 || dst.H <= 0 || src.W <= 0 || src.H <= 0) return;
  if (stamp_ != 0) {
    // The version is taken in beside the id, so new pixels in the same image change the stamp.
    mixHash(stamp_, b.image->ID());
    mixHash(stamp_, b.image->Version());
  }
  // The op holds a plain pointer, so the caller must keep the Bitmap alive as long as the scene is
  // used. Only dst is scaled; src is passed on as given.
  s_.Ops.push_back({.Kind = scene::OpImage,
                    .Rect = px(dst),
                    .Image = b.image.get(),
                    .Src = {src.X, src.Y, src.W, src.H}});
}

// The toolkit's overlay bar, in the theme's colour and thickness.
void sceneCanvas::Scrollbar(const ui::Scrollbar& s, const ui::ScrollbarState& st) {
  if (!s.Scrolls()) return;
  const ui::Theme& th = theme_ ? *theme_ : fallbackTheme();
  float radius = 0;
  ui::Rect bar = ui::thumbShape(s.ThumbRect(ui::scrollbarWidth(th)), s.Horizontal, st.Dragging, radius);
  radius *= scale_;
  s_.Ops.push_back({.Kind = scene::OpFill,
                    .Rect = px(bar),
                    .Radii = {radius, radius, radius, radius},
                    .Color = sc(ui::scrollbarInk(th, st))});
}

void sceneCanvas::After(std::chrono::nanoseconds d) {
  if (d < std::chrono::nanoseconds(0)) d = std::chrono::nanoseconds(0);
  // Only the soonest request is kept: 40 ms followed by 16 ms leaves 16, and a negative delay
  // counts as 0.
  if (!next_ || d < *next_) next_ = d;
}

}  // namespace vexa::terminal
