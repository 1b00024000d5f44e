// Glyph images and masks in the atlases: each glyph rasterised once per font, size step,
// subpixel position, shade and subpixel mode; masks drawn by callbacks, transient for one
// frame unless they recur; and room made when an atlas fills up.

#include <algorithm>
#include <cmath>

#include "vexa/internal/text/layout.h"

namespace vexa::text {
namespace {

// The largest glyph image kept, either side.
constexpr int kMaxGlyph = 2048;

// Folds one more field into the running hash. The shifted copies of h make the result depend on
// order, so a key's fields must be mixed in one fixed sequence.
void mix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }

uint32_t scaleKey(float scale) { return static_cast<uint32_t>(256 * scale + 0.5f); }

}  // namespace

size_t System::glyphHash::operator()(const glyphKey& k) const {
  size_t h = std::hash<const void*>{}(k.font);
  mix(h, k.id);
  mix(h, k.scale);
  // The position takes the low byte, the shade starts at bit 8 and the mode at bit 16, so one mix
  // covers all three.
  mix(h, static_cast<size_t>(k.subX) | static_cast<size_t>(k.shade) << 8 |
             static_cast<size_t>(k.subpixel) << 16);
  return h;
}

size_t System::placeHash::operator()(const placeKey& k) const {
  size_t h = std::hash<const void*>{}(k.font);
  mix(h, k.scale);
  mix(h, k.subpixel);
  return h;
}

size_t System::runHash::operator()(const runKey& k) const {
  size_t h = std::hash<const void*>{}(k.font);
  mix(h, std::hash<std::string_view>{}(k.key));
  return h;
}

// The transient cells and the table pointing at them go together, since those cells are handed out
// again. recent_ stays, which lets Mask recognise a key from an earlier frame.
void System::BeginFrame() {
  std::lock_guard lock(mu_);
  if (atlases_[0]) atlases_[0]->resetTransient();
  transient_.clear();
  for (int a = 0; a < 2; ++a) {
    full_[a] = false;
    want_[a] = 0;
    wantW_[a] = wantH_[a] = 0;
  }
}

// Shades the font cannot tell apart collapse into one, so the cache holds one image for them.
// Thick is tested before shaded because a font may thicken without being shaded.
Shade System::normalShade(const Font* f, Shade s) const {
  if (s == Thick && f->thickens) return Thick;
  if (!f->shaded) return 0;
  if (s == Flat) return Flat;
  return s < Shades ? s : Shades - 1;
}

System::subPlace System::place(const Font* f, float scale, bool subpixel, double x) {
  placeKey k{f, scaleKey(scale), subpixel};
  auto it = places_.find(k);
  if (it == places_.end()) {
    // The engine is asked once per font, scale step and mode. At least one position is kept, as
    // glyphLocked divides by the count.
    auto [n, round] = eng().positions(*f, scale, subpixel);
    it = places_.emplace(k, placement{std::max(n, 1), round}).first;
  }
  const placement& p = it->second;
  // Taking the floor keeps the fraction in [0, 1) for negative x too: -0.25 gives 0.75.
  double frac = x - std::floor(x);
  if (p.round) {
    int q = static_cast<int>(std::floor(p.n * frac + 0.5));
    // Rounding can reach the next pixel: with one position, 10.5 gives q = 1, which becomes
    // position 0 with a carry of 1.
    if (q == p.n) return {0, p.n, 1};
    return {q, p.n, 0};
  }
  // Without rounding the position is cut down: with three, 10.4 gives 1.2 and so position 1, drawn
  // a third of a pixel in.
  return {std::min(static_cast<int>(std::floor(frac * p.n)), p.n - 1), p.n, 0};
}

GlyphImage System::Glyph(const Font* f, uint32_t id, float scale, float x, Shade shade,
                         bool opaque) {
  std::lock_guard lock(mu_);
  return glyphLocked(f, id, scale, x, shade, opaque);
}

// The caller holds mu_. The shade is normalised before the key is built, so equivalent requests
// meet in one entry.
GlyphImage System::glyphLocked(const Font* f, uint32_t id, float scale, float x, Shade shade,
                               bool opaque) {
  if (!f) return {};
  shade = normalShade(f, shade);
  bool subpixel = opaque && subpixel_;
  subPlace sp = place(f, scale, subpixel, x);
  glyphKey key{f, id, scaleKey(scale), static_cast<uint8_t>(sp.q), shade, subpixel};
  GlyphImage img;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) {
    // This stamp decides whether makeRoom keeps the image.
    it->second->used = frame_;
    img = it->second->image;
  } else {
    // A changed count means the atlas refused the image. An empty result with the count unchanged
    // is cached, so the engine is not asked for it again.
    int before = failed_;
    img = rasterize(f, id, scale, static_cast<float>(sp.q) / static_cast<float>(sp.n), shade,
                    subpixel);
    // A glyph that found no room is tried again on the next request.
    if (failed_ == before) {
      auto e = std::make_unique<atlasEntry>();
      e->image = img;
      e->used = frame_;
      glyphs_.emplace(key, std::move(e));
    }
  }
  // The carry goes on the returned copy only: the cached image serves both 10.4, without a carry,
  // and 10.5, with one.
  if (img.OK) img.Left += static_cast<float>(sp.carry);
  return img;
}

GlyphImage System::rasterize(const Font* f, uint32_t id, float scale, float dx, Shade shade,
                             bool subpixel) {
  bitmap b = eng().glyph(*f, id, scale, dx, shade, subpixel);
  if (b.w < 1 || b.h < 1 || b.w > kMaxGlyph || b.h > kMaxGlyph) return {};
  // Atlas 1 holds colour and subpixel images at four bytes a pixel, atlas 0 coverage at one.
  int a = b.color || b.subpixel ? 1 : 0;
  int bpp = a == 1 ? 4 : 1;
  if (b.pix.size() < static_cast<size_t>(b.w) * static_cast<size_t>(b.h) * static_cast<size_t>(bpp)) {
    return {};
  }
  atlasCell c = alloc(a, b.w, b.h);
  if (!c.Ok) return {};
  atlases_[a]->put(c.X, c.Y, b.w, b.h, b.pix, b.w * bpp);
  GlyphImage img;
  img.OK = true;
  img.Colored = b.color;
  img.Subpixel = b.subpixel;
  img.Thin = f->thin && !b.color;
  img.X = static_cast<uint16_t>(c.X);
  img.Y = static_cast<uint16_t>(c.Y);
  img.W = static_cast<uint16_t>(b.w);
  img.H = static_cast<uint16_t>(b.h);
  img.Left = static_cast<float>(b.left);
  img.Top = static_cast<float>(b.top);
  return img;
}

atlasCell System::alloc(int a, int w, int h) {
  glyphAtlas* at = atlases_[a].get();
  if (!at) return {};
  // A fresh atlas first grows to fit its first image (the colour atlas starts at 1 × 1).
  if (at->version() == 0) {
    while ((at->w() < w + 1 || at->h() < h + 1) && at->grow()) {
    }
  }
  atlasCell c = at->alloc(w, h);
  if (!c.Ok) noRoom(a, w, h);
  return c;
}

void System::noRoom(int a, int w, int h) {
  full_[a] = true;
  // Refusals add up until room is made, each with a pixel of spacing per side; the widening comes
  // before the product to avoid int overflow.
  want_[a] += static_cast<int64_t>(w + 1) * (h + 1);
  wantW_[a] = std::max(wantW_[a], w + 1);
  wantH_[a] = std::max(wantH_[a], h + 1);
  ++failed_;
  ranOut_ = frame_;
}

GlyphImage System::Mask(uint64_t key, const std::function<maskPixels()>& draw) {
  std::lock_guard lock(mu_);
  if (auto it = masks_.find(key); it != masks_.end()) {
    it->second->used = frame_;
    return it->second->image;
  }
  if (auto it = transient_.find(key); it != transient_.end()) {
    ++transientUses_;
    return it->second;
  }
  glyphAtlas* at = atlases_[0].get();
  auto seen = recent_.find(key);
  // A mask asked for again in a later frame is given lasting space.
  bool lasting = seen != recent_.end() && seen->second != frame_;
  // The callback runs with mu_ held.
  maskPixels m = draw();
  if (m.w <= 0 || m.h <= 0 || !at) return {};
  if (m.pix.size() < static_cast<size_t>(m.w) * static_cast<size_t>(m.h)) return {};
  atlasCell c = lasting ? at->alloc(m.w, m.h) : at->allocTransient(m.w, m.h);
  if (!c.Ok) {
    noRoom(0, m.w, m.h);
    return {};
  }
  at->put(c.X, c.Y, m.w, m.h, m.pix, m.w);
  GlyphImage img;
  img.OK = true;
  img.X = static_cast<uint16_t>(c.X);
  img.Y = static_cast<uint16_t>(c.Y);
  img.W = static_cast<uint16_t>(m.w);
  img.H = static_cast<uint16_t>(m.h);
  if (lasting) {
    recent_.erase(seen);
    auto e = std::make_unique<atlasEntry>();
    e->image = img;
    e->used = frame_;
    masks_[key] = std::move(e);
  } else {
    transient_[key] = img;
    recent_[key] = frame_;
    ++transientUses_;
  }
  return img;
}

float System::Baseline(float y) {
  std::lock_guard lock(mu_);
  return eng().baseline(y);
}

TextParams System::TextParams() {
  std::lock_guard lock(mu_);
  auto [params, subpixel] = eng().textParams();
  // Later opaque glyph requests follow this mode. It is part of their key, so images of the two
  // modes never mix.
  subpixel_ = subpixel;
  return params;
}

bool System::Full() {
  std::lock_guard lock(mu_);
  return full_[0] || full_[1];
}

uint64_t System::TransientUses() {
  std::lock_guard lock(mu_);
  return transientUses_;
}

void System::MakeRoom() {
  std::lock_guard lock(mu_);
  ++rooms_;
  for (int a = 0; a < 2; ++a) {
    if (full_[a]) makeRoom(a, want_[a], wantW_[a], wantH_[a], rooms_ > 1);
    full_[a] = false;
    want_[a] = 0;
    wantW_[a] = wantH_[a] = 0;
  }
}

// Surviving images may move, so a GlyphImage handed out earlier must be requested again.
void System::makeRoom(int a, int64_t want, int wantW, int wantH, bool grow) {
  glyphAtlas* at = atlases_[a].get();
  if (!at) return;
  // Entries without an image belong to neither atlas and outlive both the sweep and the reset.
  auto inAtlas = [&](const GlyphImage& g) { return g.OK && (g.Colored || g.Subpixel) == (a == 1); };
  std::vector<atlasEntry*> kept;
  if (a == 0) {
    // Transient masks are dropped, but their area still counts because the repaint will ask for
    // them again.
    for (auto& [k, img] : transient_) want += static_cast<int64_t>(img.W + 1) * (img.H + 1);
    transient_.clear();
    at->resetTransient();
    for (auto it = masks_.begin(); it != masks_.end();) {
      if (it->second->used == ranOut_) {
        kept.push_back(it->second.get());
        ++it;
      } else {
        it = masks_.erase(it);
      }
    }
  }
  // Only the images of the frame that ran out of room survive (that frame may have ended
  // before room is made).
  auto keepUsed = [&](auto& table) {
    for (auto it = table.begin(); it != table.end();) {
      atlasEntry* e = it->second.get();
      if (!inAtlas(e->image)) {
        ++it;
      } else if (e->used == ranOut_) {
        kept.push_back(e);
        ++it;
      } else {
        it = table.erase(it);
      }
    }
  };
  keepUsed(glyphs_);
  keepUsed(runs_);
  std::vector<atlasRect> rects;
  rects.reserve(kept.size());
  for (atlasEntry* e : kept) {
    const GlyphImage& g = e->image;
    rects.push_back(atlasRect{g.X, g.Y, g.X + g.W, g.Y + g.H});
    want += static_cast<int64_t>(g.W + 1) * (g.H + 1);
  }
  if (grow) at->grow();
  // Grows until the area is twice the need. Keeping 255 × 100 and 255 × 101 after refusing 255 ×
  // 102 needs 25856 + 26112 + 26368 = 78336, so at least 156672 pixels. The widest and tallest
  // refused images must fit as well.
  while ((static_cast<int64_t>(at->w()) * at->h() < 2 * want || at->w() < wantW ||
          at->h() < wantH) &&
         at->grow()) {
  }
  std::vector<atlasCell> moved;
  if (at->repack(rects, moved)) {
    for (size_t i = 0; i < kept.size(); ++i) {
      // moved runs parallel to rects and kept. The pointers still hold because nothing is erased
      // after they are collected.
      kept[i]->image.X = static_cast<uint16_t>(moved[i].X);
      kept[i]->image.Y = static_cast<uint16_t>(moved[i].Y);
    }
    return;
  }
  // The images no longer fit together: start the atlas afresh and rasterise on demand.
  at->reset();
  auto dropAll = [&](auto& table) {
    for (auto it = table.begin(); it != table.end();) {
      it = inAtlas(it->second->image) ? table.erase(it) : std::next(it);
    }
  };
  dropAll(glyphs_);
  dropAll(runs_);
  // Masks live only in atlas 0, so a reset of the other leaves them alone.
  if (a == 0) masks_.clear();
}

}  // namespace vexa::text
