/*
 * Parses SVG text into shared documents with ids and draws them in two ways. Painter::drawIcon
 * snaps the box, sizes a canvas for the rotation, leaves an iconJob in the svgRecord and asks the
 * text system for a mask; its callback rasterises that job, so the job must be filled before the
 * lookup. Painter::drawSVG fits the picture to its box and takes a full-colour image from
 * svgRecord::picture, which stamps the entry with the frame number that agePictures later
 * compares.
 */
#include "vexa/ui/svgicon.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "vexa/internal/svg/svg.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/key.h"
#include "vexa/ui/painter.h"

namespace vexa::ui {

namespace {

// Longest snapped side, in device pixels, that drawIcon and drawSVG accept; a picture at this
// limit already takes 4096 × 4096 × 4 bytes, or 64 MiB.
constexpr int maxSide = 4096;
constexpr uint64_t keptFrames = 30;

// Incremented before use, so the first document gets 1 and 0 stays the id of an empty SVG.
std::atomic<uint64_t> lastSVG{0};

void putLE(uint8_t* p, uint64_t v, int n) {
  for (int i = 0; i < n; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

scene::Color rgba(Color c) { return scene::Color{c.R, c.G, c.B, c.A}; }

}  // namespace

base::Result<SVG> ParseSVG(std::string_view data) {
  auto doc = svg::Parse(data);
  if (!doc) return base::Err(doc.error());
  SVG s;
  // Read before the document is moved from on the next line.
  auto [w, h] = doc->Size();
  s.doc_ = std::make_shared<const svg::Doc>(std::move(*doc));
  s.id_ = ++lastSVG;
  s.w_ = static_cast<float>(w);
  s.h_ = static_cast<float>(h);
  return s;
}

SVG MustParseSVG(std::string_view data) {
  auto s = ParseSVG(data);
  if (!s) fail("ui: " + s.error().Message());
  return *s;
}

// The fields are packed without overlap: width above height, then four colour bytes with stretch
// at bit 32. Each round mixes in the previous one.
size_t pictureKeyHash::operator()(const pictureKey& k) const {
  uint64_t h = splitMix(k.s);
  h = splitMix(h ^ (uint64_t(uint32_t(k.w)) << 32 | uint32_t(k.h)));
  h = splitMix(h ^ (uint64_t{k.color.R} | uint64_t{k.color.G} << 8 | uint64_t{k.color.B} << 16 |
                    uint64_t{k.color.A} << 24 | uint64_t{k.stretch} << 32));
  return static_cast<size_t>(h);
}

// The bytes are 1 + 8 + 4 + 4 + 4 = 21. The rotation enters as its bit pattern, so pass it through
// quantiseRotation first: -90 and 270 share a mask only after that.
uint64_t iconKey(uint64_t id, int w, int h, float rotate) {
  uint8_t key[21];
  key[0] = 's';
  putLE(key + 1, id, 8);
  putLE(key + 9, static_cast<uint32_t>(w), 4);
  putLE(key + 13, static_cast<uint32_t>(h), 4);
  uint32_t bits;
  std::memcpy(&bits, &rotate, 4);
  putLE(key + 17, bits, 4);
  return seededHash(std::string_view(reinterpret_cast<const char*>(key), sizeof key));
}

// Sixteenths are exact in a float, so equal steps compare equal. Rounding can reach the full turn:
// 359.98 × 16 rounds to 5760, which gives 360 and is returned as 0.
float quantiseRotation(float degrees) {
  float a = std::fmod(degrees, 360.0f);
  if (a < 0) a += 360;
  a = std::round(16 * a) * 0.0625f;
  return a == 360 ? 0 : a;
}

std::pair<int, int> iconCanvas(int w, int h, float a) {
  if (a == 0) return {w, h};
  // Double precision, and quarter turns exact: a float cosine of 90 degrees, or a double one
  // of 270, leaves a residue that adds a pixel.
  double p, q;
  if (std::fmod(a, 90.0f) == 0) {
    bool odd = static_cast<int>(a / 90) % 2 == 1;
    p = odd ? 1 : 0;
    q = odd ? 0 : 1;
  } else {
    double rad = static_cast<double>(a) * 3.14159265358979323846 / 180;
    p = std::fabs(std::sin(rad));
    q = std::fabs(std::cos(rad));
  }
  int cw = static_cast<int>(std::ceil(w * q + h * p)), ch = static_cast<int>(std::ceil(w * p + h * q));
  // The margin on both sides must be a whole number of pixels, since drawIcon halves the
  // difference. A 20 × 20 icon at 45° needs 28.28, so 29, made 30 to match the parity of 20, then
  // 32 with the margin.
  if ((cw - w) % 2 != 0) cw++;
  if ((ch - h) % 2 != 0) ch++;
  return {cw + 2, ch + 2};
}

void svgRecord::canvasFor(int w, int h) {
  // Growing swaps in a fresh zeroed buffer and so copies no old pixels; reuse needs the explicit
  // fill, because resize clears just the elements it adds.
  size_t n = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  if (canvas.capacity() >= n) {
    canvas.resize(n);
    std::fill(canvas.begin(), canvas.end(), 0);
  } else {
    std::vector<uint8_t>(n, 0).swap(canvas);
  }
  canvasW = w;
  canvasH = h;
}

std::pair<int, int> svgRecord::rasterizeIcon() {
  rasterized++;
  canvasFor(job.cw, job.ch);
  svg::RGBA view{canvas.data(), 4 * job.cw, svg::Rect{0, 0, job.cw, job.ch}};
  const svg::Doc* doc = job.s->doc();
  const svg::Color8 black{0, 0, 0, 255};
  if (job.rotate == 0) doc->Draw(view, black, false);
  else doc->DrawRotated(view, black, job.w, job.h, job.rotate);
  size_t n = static_cast<size_t>(job.cw) * static_cast<size_t>(job.ch);
  // The mask never shrinks, so its size may exceed this icon's; the returned width and height tell
  // how much of it is valid.
  if (mask.size() < n) mask.resize(n);
  for (size_t i = 0; i < n; i++) mask[i] = canvas[i * 4 + 3];
  return {job.cw, job.ch};
}

scene::Image* svgRecord::picture(const pictureKey& k, const SVG& s, uint64_t frame) {
  if (auto it = pictures.find(k); it != pictures.end()) {
    it->second.used = frame;
    return it->second.img.get();
  }
  std::shared_ptr<scene::Image> img;
  for (auto it = pictures.begin(); it != pictures.end(); ++it) {
    const pictureKey& o = it->first;
    // An image already used in this frame may be referenced by an op of the scene being built, so
    // it is not redrawn: red and green copies in one frame need two images. One left from an
    // earlier frame is recycled without a new allocation.
    if (o.s == k.s && o.w == k.w && o.h == k.h && o.stretch == k.stretch && it->second.used != frame) {
      img = std::move(it->second.img);
      pictures.erase(it);
      std::fill(img->Pix.begin(), img->Pix.end(), 0);
      break;
    }
  }
  if (!img) img = std::make_shared<scene::Image>(k.w, k.h);
  svg::RGBA view{img->Pix.data(), 4 * k.w, svg::Rect{0, 0, k.w, k.h}};
  s.doc()->Draw(view, svg::Color8{k.color.R, k.color.G, k.color.B, k.color.A}, k.stretch);
  img->Changed();
  scene::Image* out = img.get();
  pictures[k] = cachedPicture{std::move(img), frame, s.docRef()};
  return out;
}

void svgRecord::agePictures(uint64_t frame) {
  for (auto it = pictures.begin(); it != pictures.end();) {
    // The first test keeps the unsigned subtraction from wrapping. An entry last used in frame 10
    // stays at frame 40 and goes at 41.
    if (frame > it->second.used && frame - it->second.used > keptFrames) it = pictures.erase(it);
    else ++it;
  }
}

void Painter::Icon(const SVG& icon, Rect r, Color c) { drawIcon(icon, r, c, 0); }

void Painter::drawIcon(const SVG& icon, Rect r, Color c, float rotate) {
  if (!icon || c.A == 0) return;
  // A turned icon reaches outside its box, so the visibility test uses a box widened by W + H on
  // every side.
  float grow = r.W + r.H;
  if (!visible(Rect{r.X - grow, r.Y - grow, r.W + 2 * grow, r.H + 2 * grow}, 0)) return;
  scene::Rect px = snap(r);
  int W = static_cast<int>(px.W), H = static_cast<int>(px.H);
  if (W < 1 || W > maxSide || H < 1 || H > maxSide) return;
  float a = quantiseRotation(rotate);
  auto [cw, ch] = iconCanvas(W, H, a);
  svgRecord& svgs = paintOf(*rt).svgs;
  svgs.job = iconJob{&icon, W, H, cw, ch, a};
  glyphImage gi = text().Mask(iconKey(icon.id(), W, H, a), [&svgs] {
    auto [w, h] = svgs.rasterizeIcon();
    return maskView{w, h, std::span<const uint8_t>(svgs.mask.data(), static_cast<size_t>(w) * static_cast<size_t>(h))};
  });
  // The job borrows the caller's SVG, so the pointer is dropped once the lookup is over.
  svgs.job.s = nullptr;
  if (!gi.OK) return;
  Color tint = c;
  tint.A = glyphAlpha(c.A);
  scene::Glyph g;
  g.X = px.X - static_cast<float>((cw - W) / 2);
  g.Y = px.Y - static_cast<float>((ch - H) / 2);
  g.W = gi.W, g.H = gi.H;
  g.U = gi.X, g.V = gi.Y, g.UW = gi.W, g.VH = gi.H;
  g.Color = rgba(tint);
  g.Wide = glyphWide(tint);
  auto at = static_cast<int32_t>(s->Glyphs.size());
  s->Glyphs.push_back(g);
  scene::Op op;
  op.Kind = scene::OpGlyphs;
  op.Start = at;
  op.End = at + 1;
  add(op);
}

void Painter::drawSVG(const SVG& sv, Rect box, ui::Fit fit, const float radius[4], Color current, bool gray) {
  auto [w, h] = sv.Size();
  if (!sv || w <= 0 || h <= 0 || !visible(box, 0)) return;
  Rect dest = box;
  if (fit != FillBox) {
    float kx = box.W / w, ky = box.H / h, k = 1;
    if (fit == Contain) k = std::min(kx, ky);
    else if (fit == Cover) k = std::max(kx, ky);
    else if (fit == ScaleDown) k = std::min(std::min(kx, ky), 1.0f);
    dest = Rect{box.X + (box.W - w * k) * 0.5f, box.Y + (box.H - h * k) * 0.5f, w * k, h * k};
  }
  scene::Rect px = snap(dest);
  int W = static_cast<int>(px.W), H = static_cast<int>(px.H);
  if (W < 1 || W > maxSide || H < 1 || H > maxSide) return;
  // A document without currentColor gets a zero colour in its key, so a change of text colour does
  // not draw it again.
  pictureKey key{sv.id(), W, H, sv.doc()->UsesCurrentColor() ? current.SRGB() : Color{}, fit == FillBox};
  scene::Image* img = paintOf(*rt).svgs.picture(key, sv, rt->frame);
  scene::Op op;
  op.Kind = scene::OpImage;
  op.Continuous = true;
  op.Rect = px;
  for (int i = 0; i < 4; i++) op.Radii[static_cast<size_t>(i)] = radius[i] * scale;
  op.Image = img;
  op.Src = scene::Rect{0, 0, static_cast<float>(W), static_cast<float>(H)};
  op.Grayscale = gray;
  op.Opacity = opacity;
  // These fits can overflow the box, so the op is cut to the overlap and Src shifted to match. A
  // 100 × 50 picture covering a 50 × 50 box at 0 starts at x = -25, giving a Src of {25, 0, 50,
  // 50}. Without overlap the op has zero size.
  if (fit == Cover || fit == NaturalSize) {
    scene::Rect b = snap(box);
    float x0 = std::max(b.X, px.X), y0 = std::max(b.Y, px.Y);
    float x1 = std::min(b.X + b.W, px.X + px.W), y1 = std::min(b.Y + b.H, px.Y + px.H);
    scene::Rect in = x1 > x0 && y1 > y0 ? scene::Rect{x0, y0, x1 - x0, y1 - y0} : scene::Rect{x0, y0, 0, 0};
    op.Rect = in;
    op.Src = scene::Rect{in.X - px.X, in.Y - px.Y, in.W, in.H};
  }
  add(op);
}

}  // namespace vexa::ui
