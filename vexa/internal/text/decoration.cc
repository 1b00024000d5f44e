// Decorations of laid-out text: the System resolves the run's style and font and asks the
// engine for the strokes; the primitives here break underlines around glyph ink.

#include "vexa/internal/text/decoration.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "vexa/internal/text/internal.h"
#include "vexa/internal/text/layout.h"

namespace vexa::text {

// Runes whose script lookup fails or that belong to any other script count as breakable; only
// white space and the four listed scripts keep a solid line.
bool skipsInk(char32_t r) {
  if (isWhiteSpace(r)) return false;
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode s = uscript_getScript(static_cast<UChar32>(r), &err);
  return !(s == USCRIPT_HAN || s == USCRIPT_HIRAGANA || s == USCRIPT_KATAKANA || s == USCRIPT_HANGUL);
}

// Each segment is clipped to the band by its parameter t, and the x at both clipped ends widens
// the result. A segment from (0,0) to (10,10) with the band 2..4 gives t 0.2..0.4, so x 2..4. The
// result is one extent from the leftmost to the rightmost ink, with gaps between strokes included.
std::optional<std::pair<double, double>> bandX(const std::vector<std::array<double, 4>>& segs,
                                               double lo, double hi) {
  double a = std::numeric_limits<double>::infinity(), b = -a;
  for (const auto& s : segs) {
    double x0 = s[0], y0 = s[1], x1 = s[2], y1 = s[3];
    double dy = y1 - y0, t0, t1;
    // A horizontal segment would divide by zero below; it lies wholly inside the band or wholly
    // outside.
    if (dy == 0) {
      if (y0 < lo || y0 > hi) continue;
      t0 = 0, t1 = 1;
    } else {
      double ta = (lo - y0) / dy, tb = (hi - y0) / dy;
      t0 = std::max(0.0, std::min(ta, tb));
      t1 = std::min(1.0, std::max(ta, tb));
      if (t0 > t1) continue;
    }
    for (double t : {t0, t1}) {
      double x = x0 + t * (x1 - x0);
      a = std::min(a, x);
      b = std::max(b, x);
    }
  }
  // When no segment touched the band, a is still +infinity and b -infinity, so the comparison
  // fails.
  if (!(a <= b)) return std::nullopt;
  return std::pair{a, b};
}

// Sweeps from left to right, with at as the end of what is already handled. For x0 = 0, x1 = 100,
// cuts {20,30} and {25,40} and minLen 3, the pieces are 0..20 and 40..100.
std::vector<std::pair<float, float>> cut(float x0, float x1, std::vector<std::pair<float, float>> cuts,
                                         float minLen) {
  std::sort(cuts.begin(), cuts.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  std::vector<std::pair<float, float>> out;
  float at = x0;
  for (const auto& [c0, c1] : cuts) {
    if (at < c0) {
      float end = std::min(x1, c0);
      if (end - at > minLen) out.emplace_back(at, end);
    }
    // The maximum keeps a cut nested in an earlier, longer one from moving the sweep back.
    at = std::max(at, c1);
    if (at >= x1) return out;
  }
  if (x1 - at > minLen) out.emplace_back(at, x1);
  return out;
}

std::vector<Stroke> System::Decorate(const text::Layout* l, int li, int i, int j, Decoration d,
                                     float x, float y, float scale, float thick) {
  std::lock_guard lock(mu_);
  if (!l || li < 0 || li >= static_cast<int>(l->Lines.size())) return {};
  const Line& line = l->Lines[static_cast<size_t>(li)];
  i = std::max(i, 0);
  j = std::min(j, static_cast<int>(line.Glyphs.size()));
  if (i >= j) return {};
  Style style = l->Params.Style;
  float shift = 0;
  if (!l->Params.Spans.empty()) {
    std::vector<Span> spans = DecodeSpans(l->Params.Spans);
    // The span at the range's first glyph supplies style and baseline shift for the whole range.
    size_t k = spanIndex(spans, line.Glyphs[static_cast<size_t>(i)].Cluster);
    if (k < spans.size()) {
      style = spanStyle(style, spans[k]);
      shift = spans[k].BaselineShift;
    }
  }
  FontRef f = font(style);
  if (!f) return {};
  decoRange r{l, &line, i, j, f.get(), x, y, shift, scale, d};
  std::vector<Stroke> strokes = eng().decorate(r);
  // A requested thickness replaces the engine's but keeps its centre, at no less than one pixel.
  // With c = 1, a stroke from 10 to 13 becomes 11 to 12.
  if (thick > 0) {
    float c = std::max(1.0f, std::round(thick * scale));
    for (Stroke& s : strokes) {
      s.Top = std::round((s.Top + s.Bottom - c) / 2);
      s.Bottom = s.Top + c;
    }
  }
  return strokes;
}

}  // namespace vexa::text
