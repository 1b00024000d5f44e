#pragma once

// The drawing state of one band member and the routines it runs over its rows: fills, holes,
// shadows, glyphs, images, transformed ops and effects, all narrowed to the member's clip
// bounds and multiplied by the clip stack's coverage outside its solid span.

#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vexa/internal/raster/blend.h"
#include "vexa/internal/raster/paint.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/internal/raster/shape.h"
#include "vexa/internal/scene/fold.h"
#include "vexa/internal/scene/scene.h"

namespace vexa::raster {

inline constexpr int32_t noSpan = INT32_MIN;

// One entry of a member's clip stack.
struct clip {
  shape sh;
  scene::Affine transform, inverse;
  bool valid = true;
  bool round = false;
  int spans = -1;  // index of the clip's cached solid spans in spanBuf, or −1
};

// A blurred replacement of a blurred image op, made for one draw.
struct blurredImage {
  std::unique_ptr<scene::Image> img;
  scene::Rect src;
};

// The Gaussian (erf) profile helpers shared by the straight and the transformed shadows.
float erfApprox(float x);
float gaussian(float x, float sigma);

// The part of the device pixel centred at (x, y) covered by s, given in the space m maps to the
// device (inv = its inverse); supersampled near edges.
float transformedCoverage(const shape& s, const scene::Affine& m, const scene::Affine& inv, float x, float y);
// Bilinear read of an atlas cell (texels clamped to the cell), byte/255 per channel.
Vec4 atlasSample(const scene::Atlas& a, float u, float v, int ax, int ay, int w, int h);
// The image colour of an image op at source point (u, v) with footprint (du, dv), after
// pixelation, grayscale and tint.
Vec4 sampleOp(const scene::Op& op, float u, float v, float du, float dv);
// Bilinear sample of premultiplied RGBA, clamped to src: never reads outside it.
Vec4 sample(const scene::Image& img, float u, float v, const scene::Rect& src);

struct shadowMask;

// The process-wide cache of drop shadow masks, for tests: switched on at start.
struct shadowCacheStats {
  size_t entries = 0, bytes = 0;
  uint64_t hits = 0, misses = 0;
};
void setShadowCaching(bool on);
shadowCacheStats shadowCache();
void clearShadowCache();
// Whether sharp rings seen again at one place draw their corner and edge rows from the runs
// kept then; switched on at start (tests compare both).
void setRingCaching(bool on);
// How many sharp rings found their rows kept, since start.
uint64_t keptRingDraws();
// Whether blurred drop shadows seen again at one place draw their side runs from the coverages
// kept then; switched on at start (tests compare both).
void setShadowRowCaching(bool on);
// How many drop shadows found their rows kept, since start.
uint64_t keptShadowDraws();
// Whether ops are left out where a later opaque fill of their segment stores every pixel;
// switched on at start (tests compare both).
void setOcclusion(bool on);
// Whether solid fills over pixels known to hold one colour store the mix worked out once
// instead of mixing every pixel; switched on at start (tests compare both).
void setFlatFolding(bool on);

class bandRenderer;
// Gives each member the room for its own mask parts that the busiest one needed.
void shareMaskRoom(std::span<const std::unique_ptr<bandRenderer>> members);

class bandRenderer {
 public:
  Image* dst = nullptr;
  const scene::View* s = nullptr;
  std::vector<clip> clips;
  scene::IntRect area;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<float> profile;
  // The part of a drop shadow's mask this member works out itself (not cached).
  std::shared_ptr<shadowMask> ownMask;
  std::vector<int32_t> spanBuf;
  std::span<const std::unique_ptr<blurredImage>> blurred;
  // clipSolid's answers per row of the area for the current stack, valid while a row's stamp
  // equals stackStamp (every push and pop starts a new stamp).
  std::vector<span> rowSpans;
  std::vector<uint32_t> rowStamps;
  uint32_t stackStamp = 0;

  // Draws ops [from, to) inside area; visit, when given, lists in order the only ops that may
  // matter (every clip push and pop, and the ops meeting area), and ends, when given, the
  // index in visit of each push's pop (−1 when none).
  void render(Image* dst, const scene::View* s, scene::IntRect area, std::span<const scene::IntRect> bounds,
              int from, int to, const scene::EffectPixels* px, const scene::BackdropImage* b,
              const std::span<const int>* visit = nullptr, std::span<const int> ends = {});
  void clear(scene::Color c);

  // Clip stack.
  void push(const scene::Op& op);
  void pop();
  void updateBounds();
  span clipSolid(int y) {
    if (clips.empty()) return {x0, x1};
    size_t i = size_t(y - area.Min.Y);
    if (y >= area.Min.Y && i < rowStamps.size()) {
      if (rowStamps[i] != stackStamp) rowSpans[i] = stackSolid(y), rowStamps[i] = stackStamp;
      return rowSpans[i];
    }
    return stackSolid(y);
  }
  float clipCoverage(int x, int y) const;
  // Rows and columns where clipSolid is cols on every row of rows: the part of every clip
  // clear of its corners. False when there is none (or a clip is transformed).
  bool solidBox(span& rows, span& cols);

  void fill(const scene::Op& op);
  // fill of an opaque solid rectangle without corners or border whose edges are on whole pixels
  // or past the bounds, clear of the clips' edges (terminal cells): every pixel of it within the
  // bounds is stored, with none of the shapes' set-up. False, drawing nothing, for any other fill.
  bool wholePixelFill(const scene::Op& op, float opacity);
  // The pixels such a fill stores, and what it stores there (px); empty, px left as it is, for
  // any other fill.
  scene::IntRect wholePixelRect(const scene::Op& op, float opacity, spanSource& px);
  // The rectangle of a solid fill's interior within the clip's solid span, where every pixel
  // is mixed with px alone (whatever its alpha); empty when none or the paint is not solid.
  scene::IntRect interiorRect(const scene::Op& op, spanSource& px);
  // interiorRect of the fill just drawn, from the rows it found.
  scene::IntRect drawnInterior(spanSource& px);
  // The rectangle of the hole of a sharp inset shadow, which it leaves as it is.
  scene::IntRect untouchedRect(const shape& hole);
  // The rows of [r0, r1) around the middle whose span at(y) holds the middle row's, and that
  // span: a rectangle inside every span. same: rows known to share one span, passed over
  // without reading them.
  template <class F>
  scene::IntRect rowsHolding(int r0, int r1, F at, span same = {});
  // The rows where clipSolid gives one span (all of them without clips, none under a
  // transformed clip).
  span sameClipRows();
  void hole(const scene::Op& op);
  void shadow(const scene::Op& op);
  void insetShadow(const scene::Op& op);
  void glyphs(const scene::Op& op);
  void maskOpaque(const scene::Atlas& a, const scene::Glyph& g, int gx, int gy, scene::IntRect box);
  // The opaque mask mix over n pixels (the colour spread into 16-bit lanes).
  static void maskRow(uint8_t* p, const uint8_t* mask, int n, uint64_t colour);
  // maskRow of the rows of a cell, the next row stride bytes (and the mask maskStride) on.
  static void maskRows(uint8_t* p, ptrdiff_t stride, const uint8_t* mask, ptrdiff_t maskStride, int n, int rows,
                       uint64_t colour);
  void image(const scene::Op& op);
  void transformed(const scene::Op& op, const scene::EffectPixels* px, const scene::BackdropImage* b);
  void transformedGlyphs(const scene::Op& op);
  void effect(const scene::Op& op, const scene::EffectPixels* px, const scene::BackdropImage* b);
  void maskedEffect(const scene::Op& op, const scene::EffectOp& e, const scene::EffectPixels* px);

  uint8_t* pixel(int x, int y) const { return dst->Row(y) + size_t(x) * 4; }

 private:
  span stackSolid(int y);
  void newStamp();
  // solidBox's answer for the stack of solidStamp (0: none yet).
  span solidRows, solidCols;
  uint32_t solidStamp = 0;

 public:
  // A later opaque fill's stored rectangle within the area.
  struct cover {
    int op;
    scene::IntRect r;
    uint32_t px = 0;  // what it stores (target order), for an opaque fill
  };
  std::vector<cover> covers;
  // The ops of the last render that may matter to its area, in order.
  std::vector<int> mine;
  // The clip pushes findCovers met but has not pushed yet, innermost last.
  std::vector<int> pendingClips;
  // A translucent solid fill (op) whose interior r lies over the one colour of an opaque
  // cover (under) with nothing drawn in between: the cover leaves r out and the fill stores
  // px there, the mix of the two, worked out once.
  struct tint {
    int op, under;
    scene::IntRect r;
    uint32_t px = 0;
  };
  std::vector<tint> tints;
  static constexpr size_t mostTints = 16;
  std::vector<scene::IntRect> pieces, cut;
  // Ops of the last render drawn in pieces or left out (for tests).
  int cutOps = 0;

  // A rectangle of the area all of whose pixels hold px (target order), as drawn so far.
  struct flatRect {
    scene::IntRect r;
    uint32_t px = 0;
    int64_t area = 0;  // r.Area(), for the smallest's search when full
  };
  static constexpr int mostFlats = 24;
  std::array<flatRect, mostFlats> flats;
  int nflats = 0;
  // The smallest flat's index while full, −1 until worked out again: most rectangles offered
  // then are smaller and leave the set as it is.
  int leastFlat = -1;
  // The flats before an op cut them, as settle rebuilds them.
  std::array<flatRect, mostFlats> oldFlats;
  // Interior spans of the last render stored from a known colour (for tests).
  int flatSpans = 0;
  // What the last fill drawn found of its interior, row by row from r0, so that settling it
  // needs no second pass over its shapes.
  struct drawnFill {
    const scene::Op* op = nullptr;
    bool solid = false;
    spanSource px{};
    int r0 = 0, r1 = 0;
    span same{};  // rows known to have one interior, passed over when it is worked out
  };
  drawnFill lastFill;
  // The hole of the last sharp inset shadow drawn (holeOp), with the corner tables it read,
  // so that settling it needs no shape of its own.
  const scene::Op* holeOp = nullptr;
  shape lastHole;
  std::vector<span> fillRows;

 private:
  void findCovers(std::span<const scene::IntRect> bounds, int from, int to, const std::span<const int>* visit);
  // The parts of box that no cover after op i stores, in pieces; false when nothing is cut.
  bool visible(const scene::Op& op, int i, const scene::IntRect& box, size_t& next);
  // Whether the drop shadow op leaves every pixel of r as it is: r lies within its caster's
  // solid span on each of its rows, which the shadow never draws.
  // caster: the caster's shape, made on first need.
  static bool spares(const scene::Op& op, const scene::IntRect& r, std::optional<shape>& caster);
  // A sharp inset shadow: a ring that leaves its hole as it was (the mix with a transparent
  // pixel), so that the hole's untouchedRect keeps what lies under it.
  static bool sharpRing(const scene::Op& op) {
    return op.Kind == scene::OpShadow && op.Inset && !op.Transform.Set && op.Blur * 0.5f < 0.5f && op.Rect.W > 0 &&
           op.Rect.H > 0;
  }
  // Whether a cover stores every pixel of the band with no effect before it to read them.
  bool coveredWhole(int to, const std::span<const int>* visit) const;
  void draw(const scene::Op& op, int i, int from, const scene::EffectPixels* px, const scene::BackdropImage* b);
  // Brings the flat rectangles up to date after an op drawn inside box (in full when whole).
  void settle(const scene::Op& op, const scene::IntRect& box, bool whole);
  void keepFlat(const scene::IntRect& r, uint32_t px);
  // Keeps of was what lies outside box, and where in a fill mixed px alone, the mix.
  void cutFlats(std::span<const flatRect> was, const scene::IntRect& box, const scene::IntRect& in, spanSource px);
  // A flat rectangle a translucent fill meets, and its pixel after the fill's mix, worked out
  // on the first row that meets it rather than on every row. Left uninitialised in bulk: a
  // fill sets each one it uses.
  struct flatHit {
    const flatRect* f;
    uint32_t mix;
    bool known;
  };
  // The solid interior [lo, hi) of row y mixed with px; hits: the flat rectangles met by the
  // fill, in order of their left edge.
  void interiorSpan(uint8_t* row, int y, int lo, int hi, spanSource px, std::span<flatHit> hits) {
    // Opaque interiors, most rows of all, are stored without the call.
    if (px.a == 255) return storeSpan(row, lo, hi, px);
    mixInterior(row, y, lo, hi, px, hits);
  }
  // Stores the opaque px in the columns [lo, hi) of rows [r0, r1) but where the tints cut,
  // by their left edge, lie.
  void storeAround(int r0, int r1, int lo, int hi, spanSource px, std::span<const tint* const> cuts);
  // interiorSpan of a translucent px.
  void mixInterior(uint8_t* row, int y, int lo, int hi, spanSource px, std::span<flatHit> hits);
  float transformedShadowAt(const scene::Op& op, const shape& box, float x, float y) const;
  // One row of the drop shadow's vertical integration.
  struct shadowRow;
};

// scene::SatInt(std::round(v)) without the library call it makes for every glyph: below 2^23
// the fraction v − trunc(v) is exact.
inline int roundPixel(float v) {
  if (!(std::fabs(v) < 8388608.0f)) return scene::SatInt(std::round(v));
  int t = int(v);
  float d = v - float(t);
  return t + (d >= 0.5f ? 1 : d <= -0.5f ? -1 : 0);
}

// The frame's opacity of an op: 0 means 1.
inline float opacityOf(const scene::Op& op) { return op.Opacity == 0 ? 1 : op.Opacity; }

// The op's shape with fitted (and, when continuous, negated) radii.
inline shape opShape(const scene::Rect& r, const scene::Radii& radii, bool continuous) {
  return newShape(r, scene::Corners(r, radii, continuous));
}

}  // namespace vexa::raster
