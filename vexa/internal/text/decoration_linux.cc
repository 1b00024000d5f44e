// Decorations of the Linux engine: underline and strikethrough measured from the font's own
// post and OS/2 tables, fitted to whole points, and underlines broken around glyph ink taken
// from FreeType outlines.

#include <algorithm>
#include <cmath>
#include <ft2build.h>
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "vexa/internal/text/decoration.h"
#include "vexa/internal/text/internal.h"
#include "vexa/internal/text/layout.h"
#include "vexa/internal/text/linux_engine.h"

namespace vexa::text {
namespace {

// Ink extents kept per font, glyph and band before the table is emptied.
constexpr size_t kMaxBands = 4096;

// True only for whole odd positive numbers; a fractional thickness takes the even branch in the
// callers.
bool odd(double t) { return std::fmod(t, 2.0) == 1.0; }

// Collects a glyph outline as straight segments in points, y upwards. (cx, cy) is the pen and (sx,
// sy) the start of the current contour, which is needed to close it.
struct flattener {
  std::vector<std::array<double, 4>> segs;
  double cx = 0, cy = 0, sx = 0, sy = 0;
  double k = 1, skew = 0;  // font units to points, and the oblique shear

  // The shear is proportional to the height above the baseline, so points on the baseline stay
  // where they are.
  std::pair<double, double> map(const FT_Vector* v) const {
    double x = v->x * k, y = v->y * k;
    return {x + skew * y, y};
  }
  void lineTo(double x, double y) {
    segs.push_back({cx, cy, x, y});
    cx = x, cy = y;
  }
  // Curves become 16 straight pieces.
  void curve(std::vector<std::pair<double, double>> pts) {
    // Repeated interpolation between neighbouring points works for three control points as well as
    // four. For (0,0), (5,10), (10,0) at t = 0.5 the first pass gives (2.5,5) and (7.5,5), the
    // second (5,5).
    for (int s = 1; s <= 16; ++s) {
      double t = s / 16.0;
      std::vector<std::pair<double, double>> p = pts;
      for (size_t m = p.size() - 1; m >= 1; --m) {
        for (size_t i = 0; i < m; ++i) {
          p[i].first += t * (p[i + 1].first - p[i].first);
          p[i].second += t * (p[i + 1].second - p[i].second);
        }
      }
      lineTo(p[0].first, p[0].second);
    }
  }
};

// On the first contour pen and start are both still zero, so nothing is closed.
int moveTo(const FT_Vector* to, void* user) {
  auto* f = static_cast<flattener*>(user);
  if (f->cx != f->sx || f->cy != f->sy) f->lineTo(f->sx, f->sy);  // close the last contour
  auto [x, y] = f->map(to);
  f->cx = f->sx = x;
  f->cy = f->sy = y;
  return 0;
}

int lineTo(const FT_Vector* to, void* user) {
  auto* f = static_cast<flattener*>(user);
  auto [x, y] = f->map(to);
  f->lineTo(x, y);
  return 0;
}

int conicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
  auto* f = static_cast<flattener*>(user);
  f->curve({{f->cx, f->cy}, f->map(c), f->map(to)});
  return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* f = static_cast<flattener*>(user);
  f->curve({{f->cx, f->cy}, f->map(c1), f->map(c2), f->map(to)});
  return 0;
}

}  // namespace

// Returns the stroke's centre as a distance below the baseline, and its thickness, both in points.
// With ascent 11, descent 3, position -1.5 and thickness 0.7, t becomes 1 and q stays 1.5, so the
// stroke covers 1 to 2 points below the baseline.
std::pair<double, double> underlineOf(const decoMetrics& m) {
  const double pos = m.underlinePos, th = m.underlineThick, asc = m.ascent, desc = m.descent;
  double d = desc >= 2 ? desc : (asc + desc) / 4;
  double reach = std::min(5.363699102829537 * d, asc + desc);
  // A position that is not below the baseline is not used; a share of the font's reach takes its
  // place.
  double q = pos < 0 ? -pos : 0.08805546253922189 * reach;
  double t = th;
  if (d >= 2 && th > 0.35) {
    // An odd stroke centres on a pixel's middle, an even one on a pixel edge.
    t = std::ceil(th);
    // A shallow descent thins the stroke by one point. Since d is at least 2 here, this only
    // happens from t = 2 up, so t never drops to zero.
    if (d <= t || (d <= 4 && t >= 3) || (d <= 2.5 && t >= 2)) t -= 1;
    q = odd(t) ? std::floor(q) + 0.5 : std::floor(q + 0.5);
    if (q < 1.5 || (q == 1.5 && d > 4)) q += 1;
  }
  // Keeps the lower edge within the whole points of the descent. The next line has the last word:
  // the upper edge stays at least ceil(th) below the baseline, even if that leaves the descent.
  if (d > 0) q = std::min(q, std::floor(d) - t / 2);
  double centre = std::max(q, std::ceil(th) + t / 2);
  if (t <= 0) t = 0.044027731269610945 * reach;
  return {centre, t};
}

// Returns the centre as a distance above the baseline, the opposite direction to underlineOf. An
// x-height of 7 and a thickness of 0.7 give centre 3.5 and thickness 1, so the stroke fills 3 to 4
// points above the baseline.
std::pair<double, double> strikethroughOf(const decoMetrics& m) {
  double c = m.xHeight / 2, t = m.underlineThick;
  // Without an x-height the OS/2 strikeout values are used; its position is the stroke's top, so
  // half the size is taken off to reach the centre.
  if (c <= 0 && m.os2) {
    double k = m.size / (m.upem == 0 ? 1 : m.upem);
    c = (m.strikePos - m.strikeSize / 2) * k;
    t = m.strikeSize * k;
  }
  if (c > 1 && t > 0.35) {
    t = std::ceil(t);
    c = odd(t) ? std::floor(c) + 0.5 : std::floor(c + 0.5);
  }
  return {c, t};
}

decoMetrics linuxEngine::decoMetricsOf(const linuxFont& f) {
  decoMetrics m;
  FT_Face ft = f.face->ft;
  m.size = f.Size;
  m.upem = f.face->upem;
  m.ascent = f.Ascent;
  m.descent = f.Descent;
  const double k = m.size / m.upem;
  // The post table's own values: FreeType's face field is moved by half a thickness.
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST))) {
    m.underlinePos = post->underlinePosition * k;
    m.underlineThick = post->underlineThickness * k;
  } else {
    // Adding the half thickness back makes this branch measure from the same edge as the post
    // table.
    m.underlinePos = (ft->underline_position + ft->underline_thickness / 2.0) * k;
    m.underlineThick = ft->underline_thickness * k;
  }
  // FreeType marks an absent OS/2 table with version 0xFFFF, and sxHeight exists only from version
  // 2. The strikeout values stay in font units; strikethroughOf scales them.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2)); os2 && os2->version != 0xFFFF) {
    if (os2->version >= 2) m.xHeight = os2->sxHeight * k;
    m.os2 = true;
    m.strikeSize = os2->yStrikeoutSize;
    m.strikePos = os2->yStrikeoutPosition;
  }
  return m;
}

// Loads unscaled font units, so the flattener does the scaling to points. A glyph that fails to
// load or has no outline gives no segments, hence no ink and no gap in the underline.
std::vector<std::array<double, 4>> linuxEngine::outline(const linuxFont& f, uint32_t glyph) {
  FT_Face ft = f.face->ft;
  if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
      ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    return {};
  }
  flattener fl;
  fl.k = f.Size / static_cast<double>(f.face->upem);
  fl.skew = f.oblique ? obliqueSkew : 0;
  FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
  FT_Outline_Decompose(&ft->glyph->outline, &funcs, &fl);
  // moveTo closes a contour only when another one starts, so the last is closed here.
  if (fl.cx != fl.sx || fl.cy != fl.sy) fl.lineTo(fl.sx, fl.sy);
  return std::move(fl.segs);
}

std::vector<Stroke> linuxEngine::decorate(const decoRange& r) {
  const auto& gs = r.line->Glyphs;
  int i = r.i, j = r.j;
  auto runeOf = [&](const Glyph& g) -> char32_t {
    return g.Cluster >= 0 && g.Cluster < static_cast<int>(r.l->Runes.size())
               ? r.l->Runes[static_cast<size_t>(g.Cluster)]
               : 0x1;  // no rune: not white space
  };
  // White space at the line's ends carries no decoration.
  if (i == 0) {
    while (i < j && isWhiteSpace(runeOf(gs[static_cast<size_t>(i)]))) ++i;
  }
  if (j == static_cast<int>(gs.size())) {
    while (j > i && isWhiteSpace(runeOf(gs[static_cast<size_t>(j - 1)]))) --j;
  }
  if (j <= i) return {};
  float x0 = std::numeric_limits<float>::max(), sum = 0;
  for (int k = i; k < j; ++k) {
    x0 = std::min(x0, gs[static_cast<size_t>(k)].X);
    sum += gs[static_cast<size_t>(k)].Advance;
  }
  // The small allowance keeps rounding noise in the summed advances from adding a point: 30.00005
  // gives 30, not 31.
  float x1 = x0 + std::ceil(sum - 0.0001f);

  double centre = 0, t = 0;
  if (r.d == Decoration::Strikethrough) {
    if (!r.font) return {};
    auto [c, th] = strikethroughOf(decoMetricsOf(static_cast<const linuxFont&>(*r.font)));
    // From here on centre counts downwards from the baseline, so the strikethrough's height
    // changes sign.
    centre = -c;
    t = th;
  } else {
    // Under mixed fonts: as low as the lowest and as thick as the thickest.
    const Font* last = nullptr;
    for (int k = i; k < j; ++k) {
      const Font* f = gs[static_cast<size_t>(k)].Font;
      if (!f || f == last) continue;
      last = f;
      auto [c, th] = underlineOf(decoMetricsOf(static_cast<const linuxFont&>(*f)));
      centre = std::max(centre, c);
      t = std::max(t, th);
    }
  }

  std::vector<std::pair<float, float>> pieces;
  if (r.d == Decoration::Underline) {
    // Outlines have y upwards while centre counts downwards, hence the negation and the swap:
    // centre 1.5 and t 1 give the band -2..-1.
    const float lo = static_cast<float>(-(centre + t / 2)), hi = static_cast<float>(-(centre - t / 2));
    std::vector<std::pair<float, float>> cuts;
    for (int k = i; k < j; ++k) {
      const Glyph& g = gs[static_cast<size_t>(k)];
      if (!g.Font || !skipsInk(runeOf(g))) continue;
      const auto& lf = static_cast<const linuxFont&>(*g.Font);
      // The band is part of the key because it depends on all fonts in the range, so one glyph can
      // have several entries.
      auto key = std::make_tuple(lf.face.get(), lf.Size, lf.oblique, g.ID, lo, hi);
      std::pair<float, float> ink;
      if (auto it = bands_.find(key); it != bands_.end()) {
        ink = it->second;
      } else {
        if (bands_.size() > kMaxBands - 1) bands_.clear();
        auto b = bandX(outline(lf, g.ID), lo, hi);
        // The inverted pair (1, 0) stands for no ink. It fails the test below, and storing it
        // spares another outline load for such glyphs.
        ink = b ? std::pair<float, float>(static_cast<float>(b->first), static_cast<float>(b->second))
                : std::pair<float, float>(1, 0);
        bands_.emplace(key, ink);
      }
      if (ink.first <= ink.second) {
        // The gap reaches one stroke thickness beyond the ink on both sides.
        cuts.emplace_back(g.X + ink.first - static_cast<float>(t), g.X + ink.second + static_cast<float>(t));
      }
    }
    // Slivers between neighbouring gaps, no longer than three quarters of the thickness, are
    // dropped.
    pieces = cut(x0, x1, std::move(cuts), static_cast<float>(0.75 * t));
  } else {
    pieces.emplace_back(x0, x1);
  }

  // The baseline is rounded up to a whole pixel after scaling, with a small tolerance: 11.3 points
  // at scale 2 is 22.6 and gives 23. All pieces share it, so they line up.
  const double base = std::ceil((r.line->Baseline + r.y - r.shift) * r.scale - 0.001);
  std::vector<Stroke> out;
  for (auto [p0, p1] : pieces) {
    out.push_back(Stroke{(r.x + p0) * r.scale, (r.x + p1) * r.scale,
                         static_cast<float>((centre - t / 2) * r.scale + base),
                         static_cast<float>((centre + t / 2) * r.scale + base)});
  }
  return out;
}

}  // namespace vexa::text
