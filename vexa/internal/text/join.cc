// Glyph runs: consecutive glyphs of one font merged into one image, for engines whose glyphs'
// ink overlaps; and the test of whether two placed images share an inked pixel.

#include <algorithm>
#include <cmath>
#include <string>

#include "vexa/internal/text/layout.h"

namespace vexa::text {
namespace {

// Builds one atlas image for a run of glyphs and tests placed images for common ink, both by
// reading pixels already in the atlases. GlyphRun looks up each glyph, forms a key from their
// relative placement and returns the cached run image when the key is known; otherwise it sums the
// glyphs' coverage in a scratch buffer and stores the result as a new atlas entry in runs_. The
// public methods take mu_ themselves, while the helpers they call run with it already held.
constexpr int kMaxRunW = 4096;
constexpr int kMaxRunH = 2048;

}  // namespace

bool System::JoinsGlyphs() {
  std::lock_guard lock(mu_);
  return eng().join();
}

GlyphImage System::GlyphRun(const Font* f, std::span<const uint32_t> ids, std::span<const float> xs,
                            float scale, Shade shade, bool opaque) {
  std::lock_guard lock(mu_);
  // ids and xs are parallel arrays; an empty run or unequal lengths give an image with OK false.
  if (!f || ids.empty() || ids.size() != xs.size()) return {};
  // The lock is held: the glyphs are looked up through the unlocked inner form.
  std::vector<GlyphImage> gs;
  gs.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) gs.push_back(glyphLocked(f, ids[i], scale, xs[i], shade, opaque));
  Shade s = normalShade(f, shade);
  bool subpixel = opaque && subpixel_;
  // Offsets count from the first pen's whole pixel, so a run moved by whole pixels keeps its key:
  // pens 10.25 and 18.25 give offsets 0 and 8, as do 110.25 and 118.25.
  const double origin = std::floor(static_cast<double>(xs[0]));
  // Scale enters the key in steps of 1/256: 1.5 becomes 384.
  std::string key = std::to_string(static_cast<uint32_t>(256 * scale + 0.5f));
  key += static_cast<char>('0' + s);
  if (subpixel) key += 's';
  for (size_t i = 0; i < ids.size(); ++i) {
    subPlace sp = place(f, scale, subpixel, xs[i]);
    key += ' ';
    key += std::to_string(ids[i]);
    key += '@';
    key += std::to_string(static_cast<long long>(std::floor(static_cast<double>(xs[i])) - origin) + sp.carry);
    key += '+';
    key += std::to_string(sp.q);
  }
  runKey rk{f, std::move(key)};
  if (auto it = runs_.find(rk); it != runs_.end()) {
    it->second->used = frame_;
    return it->second->image;
  }

  // Merge: the union of the images' boxes, coverage summed per byte.
  const GlyphImage* firstOK = nullptr;
  // The box is relative to the origin pixel and the baseline, so its corners may be negative.
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (size_t i = 0; i < gs.size(); ++i) {
    const GlyphImage& g = gs[i];
    if (!g.OK) continue;
    int left = static_cast<int>(std::floor(static_cast<double>(xs[i])) - origin) + static_cast<int>(g.Left);
    int top = static_cast<int>(g.Top);
    if (!firstOK) {
      firstOK = &g;
      x0 = left, y0 = top, x1 = left + g.W, y1 = top + g.H;
    } else {
      x0 = std::min(x0, left), y0 = std::min(y0, top);
      x1 = std::max(x1, left + g.W), y1 = std::max(y1, top + g.H);
    }
  }
  if (!firstOK) return {};
  // The first usable glyph picks the atlas and the bytes per pixel; glyphs that live in the other
  // atlas are skipped below.
  const bool merged = firstOK->Subpixel;
  const int a = merged ? 1 : 0;
  const int bpp = merged ? 4 : 1;
  const int w = x1 - x0, h = y1 - y0;
  if (w < 1 || h < 1 || w > kMaxRunW || h > kMaxRunH || !atlases_[a]) return {};
  // Sixteen bits hold overlapping ink without wrapping: 200 + 100 stays 300 here and is clamped to
  // 255 afterwards.
  std::vector<uint16_t> sum(static_cast<size_t>(w) * h * bpp, 0);
  const glyphAtlas& src = *atlases_[a];
  for (size_t i = 0; i < gs.size(); ++i) {
    const GlyphImage& g = gs[i];
    if (!g.OK || (g.Colored || g.Subpixel) != merged) continue;
    // Never negative, since x0 is the least left edge of the usable glyphs.
    int ox = static_cast<int>(std::floor(static_cast<double>(xs[i])) - origin) + static_cast<int>(g.Left) - x0;
    int oy = static_cast<int>(g.Top) - y0;
    for (int y = 0; y < g.H; ++y) {
      const uint8_t* row = src.pix() + (static_cast<size_t>(g.Y + y) * src.w() + g.X) * bpp;
      uint16_t* out = sum.data() + (static_cast<size_t>(oy + y) * w + ox) * bpp;
      for (int k = 0; k < g.W * bpp; ++k) out[k] = static_cast<uint16_t>(out[k] + row[k]);
    }
  }
  std::vector<uint8_t> pix(sum.size());
  for (size_t k = 0; k < sum.size(); ++k) pix[k] = static_cast<uint8_t>(std::min<uint16_t>(sum[k], 255));
  atlasCell c = alloc(a, w, h);
  // A failed allocation is not cached, so a later call tries again.
  if (!c.Ok) return {};
  atlases_[a]->put(c.X, c.Y, w, h, pix, w * bpp);
  auto e = std::make_unique<atlasEntry>();
  GlyphImage& img = e->image;
  img.OK = true;
  img.Subpixel = merged;
  img.Thin = f->thin;
  img.X = static_cast<uint16_t>(c.X);
  img.Y = static_cast<uint16_t>(c.Y);
  img.W = static_cast<uint16_t>(w);
  img.H = static_cast<uint16_t>(h);
  img.Left = static_cast<float>(x0);
  img.Top = static_cast<float>(y0);
  e->used = frame_;
  GlyphImage out = img;
  runs_.emplace(std::move(rk), std::move(e));
  return out;
}

// The caller keeps x and y inside the image; nothing is checked here.
bool System::atlasPixel(const GlyphImage& g, int x, int y) const {
  const int a = g.Colored || g.Subpixel ? 1 : 0;
  const glyphAtlas* at = atlases_[a].get();
  if (!at) return false;
  const int bpp = at->bpp();
  const uint8_t* p = at->pix() + (static_cast<size_t>(g.Y + y) * at->w() + g.X + x) * bpp;
  if (bpp == 1) return p[0] != 0;
  return p[0] != 0 || p[1] != 0 || p[2] != 0;
}

bool System::Shares(const GlyphImage& a, float ax, float ay, const GlyphImage& b, float bx, float by) {
  std::lock_guard lock(mu_);
  if (!a.OK || !b.OK || a.Colored || b.Colored || a.Subpixel != b.Subpixel) return false;
  int ax0 = static_cast<int>(ax), ay0 = static_cast<int>(ay);
  int bx0 = static_cast<int>(bx), by0 = static_cast<int>(by);
  int x0 = std::max(ax0, bx0), y0 = std::max(ay0, by0);
  // Only the boxes' intersection is scanned: spans 10 to 18 and 15 to 21 leave columns 15 to 17,
  // and disjoint boxes leave none.
  int x1 = std::min(ax0 + a.W, bx0 + b.W), y1 = std::min(ay0 + a.H, by0 + b.H);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (atlasPixel(a, x - ax0, y - ay0) && atlasPixel(b, x - bx0, y - by0)) return true;
    }
  }
  return false;
}

}  // namespace vexa::text
