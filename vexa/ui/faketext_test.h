/*
 * Turns each glyph request into a cell of one of two public atlases, filled with solid pixels, so
 * a picture's size and place follow from plain arithmetic on the font size. Glyph and Mask look in
 * their own maps before they allocate, while GlyphRun takes a new cell on each call. The logs,
 * counters and switches are public and shared by the methods: a test sets the switches, draws,
 * then reads what was asked for.
 */
#pragma once

// A small text system behind the painting contract for tests and benchmarks: glyphs are solid
// boxes placed in real atlases, so the CPU renderer can draw them, and every request is
// recorded.

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "vexa/ui/textraster.h"

namespace vexa::ui::testing {

// Glyph ids are code points; a glyph is a box 0.4 em wide and 0.7 em tall standing on the
// baseline, one pixel right of the pen. U+1F600 is a red colour glyph.
class fakeText final : public textRaster {
 public:
  static constexpr uint32_t emoji = 0x1F600;
  scene::Atlas mask{1, 512, 512};
  scene::Atlas color{4, 512, 512};
  bool joins = false;
  bool subpixel = false;  // opaque glyphs come as subpixel masks
  struct call {
    uint32_t id;
    Shade shade;
    bool opaque;
    float x;
  };
  // Filled before the cache is consulted, so repeated glyphs and spaces are logged too; GlyphRun
  // adds nothing here.
  std::vector<call> calls;
  int masksDrawn = 0, runsAsked = 0;
  uint64_t transient = 0;
  std::map<uint64_t, glyphImage> masks;
  std::map<std::tuple<const textFont*, uint32_t, float, Shade, bool>, glyphImage> cache;

  static float sizeOf(const textFont* f) {
    float s = fixedFontSize(f);
    return s > 0 ? s : 14;
  }

  // Fills a new cell with 255 in every byte. A coloured glyph then loses bytes 1 and 2 of each
  // pixel, which leaves opaque red. When the atlas has no room the result is a default image.
  glyphImage place(scene::Atlas& a, int w, int h, bool colored, bool sub, float top) {
    auto cell = a.Alloc(w, h);
    if (!cell.Ok) return {};
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * a.BPP, 255);
    if (colored) {
      for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = px[i + 2] = 0;
    }
    a.Put(cell.X, cell.Y, w, h, px, w * a.BPP);
    glyphImage g;
    g.OK = true;
    g.Colored = colored;
    g.Subpixel = sub;
    g.X = static_cast<uint16_t>(cell.X), g.Y = static_cast<uint16_t>(cell.Y);
    g.W = static_cast<uint16_t>(w), g.H = static_cast<uint16_t>(h);
    g.Left = 1;
    g.Top = top;
    return g;
  }

  glyphImage Glyph(const textFont* f, uint32_t id, float scale, float x, Shade shade, bool opaque) override {
    calls.push_back({id, shade, opaque, x});
    if (id == ' ') return {};
    bool sub = subpixel && opaque && id != emoji;
    // The key holds sub rather than opaque: while subpixel is off, opaque and other requests share
    // one entry, and switching it on later cannot return an old plain mask.
    auto key = std::make_tuple(f, id, scale, shade, sub);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    float size = sizeOf(f) * scale;
    // At size 14 and scale 1 the box is 5.6 by 9.8, rounded up to 6 by 10.
    int w = std::max(1, static_cast<int>(std::ceil(0.4f * size))), h = std::max(1, static_cast<int>(std::ceil(0.7f * size)));
    bool colored = id == emoji;
    // Subpixel masks need four bytes a pixel, so they go to the colour atlas although they are not
    // coloured.
    glyphImage g = place(colored || sub ? color : mask, w, h, colored, sub, static_cast<float>(-h));
    // A failed placement is stored as well, so the same key keeps giving the empty image.
    cache[key] = g;
    return g;
  }
  glyphImage GlyphRun(const textFont* f, std::span<const uint32_t> ids, std::span<const float> xs, float scale,
                      Shade, bool) override {
    runsAsked++;
    float size = sizeOf(f) * scale;
    int h = std::max(1, static_cast<int>(std::ceil(0.7f * size)));
    // One box wider than the distance between the first and last pens, both floored: pens from 0.5
    // to 20.2 at 14 pixels give 20 - 0 + 6 = 26. xs must not be empty.
    int w = static_cast<int>(std::floor(xs.back()) - std::floor(xs.front())) +
            std::max(1, static_cast<int>(std::ceil(0.4f * size)));
    (void)ids;
    return place(mask, w, h, false, false, static_cast<float>(-h));
  }
  bool Shares(const glyphImage& a, float, float ay, const glyphImage& b, float, float by) override {
    return a.H == b.H && ay == by;
  }
  bool JoinsGlyphs() override { return joins; }
  // Runs draw on a miss only. An empty view or a full atlas is counted but not stored, so the next
  // request for that key draws again.
  glyphImage Mask(uint64_t key, const std::function<maskView()>& draw) override {
    if (auto it = masks.find(key); it != masks.end()) return it->second;
    maskView v = draw();
    masksDrawn++;
    transient++;
    if (v.w <= 0 || v.h <= 0) return {};
    auto cell = mask.Alloc(v.w, v.h);
    if (!cell.Ok) return {};
    mask.Put(cell.X, cell.Y, v.w, v.h, v.pix, v.w);
    glyphImage g;
    g.OK = true;
    g.X = static_cast<uint16_t>(cell.X), g.Y = static_cast<uint16_t>(cell.Y);
    g.W = static_cast<uint16_t>(v.w), g.H = static_cast<uint16_t>(v.h);
    masks[key] = g;
    return g;
  }
  float Baseline(float y) override { return std::round(y); }
  scene::TextParams TextParams() override { return {}; }
  uint64_t TransientUses() override { return transient; }
  // An underline one em / 14 thick (or thick) one pixel under the baseline; a strike-through
  // 0.3 em above it.
  std::vector<textStroke> Decorate(const laidText& l, int li, int i, int j, float x, float y, float scale, int kind,
                                   float thick) override {
    const textLine& line = l.Lines[static_cast<size_t>(li)];
    if (i >= j) return {};
    const textGlyph& a = line.Glyphs[static_cast<size_t>(i)];
    const textGlyph& b = line.Glyphs[static_cast<size_t>(j - 1)];
    // With size 14, scale 2 and a baseline at 10, the stroke is 2 thick; an underline starts at
    // 22, a strike-through at 20 - 8.4, rounded to 12.
    float t = thick > 0 ? std::max(1.0f, std::round(thick * scale)) : std::max(1.0f, std::round(a.Size / 14 * scale));
    float base = std::round((y + line.Baseline) * scale);
    float top = kind == decoUnderline ? base + scale : std::round(base - 0.3f * a.Size * scale);
    return {textStroke{(x + a.X) * scale, (x + b.X + b.Advance) * scale, top, top + t}};
  }
  scene::Atlas* MaskAtlas() override { return &mask; }
  scene::Atlas* ColorAtlas() override { return &color; }
  fontMetrics Metrics(const textStyleRequest& s) override {
    float size = s.Size > 0 ? s.Size : 14;
    return {0.8f * size, 0.2f * size, (s.LineHeight > 0 ? s.LineHeight : 1.25f) * size};
  }
  float FontSize(const textFont* f) override { return sizeOf(f); }
  // Combining marks need shaping.
  bool Alone(std::u32string_view runes, const textStyleRequest& s, const std::function<void(const textGlyph&)>& fn) override {
    // Checked before the first glyph is handed out, so a refusal never leaves the caller with part
    // of the text.
    for (char32_t r : runes) {
      if (r >= 0x300 && r < 0x370) return false;
    }
    float size = s.Size > 0 ? s.Size : 14;
    for (size_t i = 0; i < runes.size(); i++) {
      textGlyph g;
      g.Font = fixedFont(size);
      g.ID = runes[i];
      g.Size = size;
      g.X = static_cast<float>(i) * 0.5f * size;
      g.Advance = 0.5f * size;
      g.Cluster = static_cast<int>(i);
      g.Runes = 1;
      fn(g);
    }
    return true;
  }
  // "end:height:descent:shift" per span, separated by ";".
  std::vector<textSpan> DecodeSpans(std::string_view enc) override {
    std::vector<textSpan> out;
    std::istringstream in{std::string(enc)};
    std::string item;
    while (std::getline(in, item, ';')) {
      textSpan s;
      char c;
      std::istringstream f(item);
      // The reads into c swallow the colons: "5:20:4:0;9:12:3:1" gives two spans ending at 5 and
      // 9.
      f >> s.End >> c >> s.ObjectHeight >> c >> s.ObjectDescent >> c >> s.BaselineShift;
      out.push_back(s);
    }
    return out;
  }
};

}  // namespace vexa::ui::testing
