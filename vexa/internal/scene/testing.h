#pragma once

// Readable failure messages for the scene's value types in tests.

#include <ostream>

#include "vexa/internal/scene/geom.h"
#include "vexa/internal/scene/scene.h"

namespace vexa::scene {

inline void PrintTo(const IntRect& r, std::ostream* os) {
  *os << "(" << r.Min.X << "," << r.Min.Y << ")-(" << r.Max.X << "," << r.Max.Y << ")";
}
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.X << "," << r.Y << " " << r.W << "x" << r.H << "}";
}
inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "rgba(" << int(c.R) << "," << int(c.G) << "," << int(c.B) << "," << int(c.A) << ")";
}

// A 200 × 60 terminal's frame of 4 × 8 pixel cells: every row's background runs first, then
// every row's glyph runs (mask cell 0, 0 of 4 × 8); row `odd` has `runs` runs instead of four
// and its glyphs' green is ink + the run's index. Grouped: each row's backgrounds and its
// glyphs are groups, as the terminal draws them; stamped: stamps of what each row is drawn
// from, too.
inline void TerminalFrame(Scene& s, int odd, int runs, uint8_t ink = 0, bool grouped = false, bool stamped = false) {
  constexpr int rows = 60, cols = 200;
  constexpr float cw = 4, ch = 8;
  s.Reset(int(cols * cw), int(rows * ch), {0, 0, 0, 255});
  auto runsOf = [&](int y) { return y == odd ? runs : 4; };
  auto group = [&](uint64_t key, int32_t start) {
    int y = int(key / 2);
    uint64_t stamp = stamped ? 1 + key + (y == odd ? uint64_t(runs) << 20 | uint64_t(ink) << 40 : 0) : 0;
    if (grouped) s.Groups.push_back({key, start, int32_t(s.Ops.size()), stamp});
  };
  for (int y = 0; y < rows; y++) {
    int n = runsOf(y);
    auto start = int32_t(s.Ops.size());
    for (int r = 0; r < n; r++) {
      s.Ops.push_back({.Kind = OpFill,
                       .Rect = {float(r * cols / n) * cw, float(y) * ch, float(cols / n) * cw, ch},
                       .Color = {uint8_t(40 * r), uint8_t(y), 9, 255}});
    }
    group(uint64_t(2 * y), start);
  }
  for (int y = 0; y < rows; y++) {
    int n = runsOf(y);
    auto start = int32_t(s.Ops.size());
    for (int r = 0; r < n; r++) {
      int first = int(s.Glyphs.size());
      for (int c = r * cols / n; c < (r + 1) * cols / n; c++) {
        s.Glyphs.push_back({.X = float(c) * cw, .Y = float(y) * ch, .W = cw, .H = ch, .UW = 4, .VH = 8,
                            .Color = {200, uint8_t((y == odd ? ink : 0) + r), 0, 255}});
      }
      s.Ops.push_back({.Kind = OpGlyphs, .Start = first, .End = int(s.Glyphs.size())});
    }
    group(uint64_t(2 * y + 1), start);
  }
}

}  // namespace vexa::scene
