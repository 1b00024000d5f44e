#pragma once

// The text system: one per process, shared by every window. It owns the shaping engine, the
// font cache, the settings that change how text looks, a bounded cache of finished layouts,
// the glyph atlases with their caches, and the frame counter that ages them. Every public
// operation holds the one lock, so any thread may call it; operations never nest.
//
// A Layout is immutable once built and shared: callers keep it as long as they like, even after
// the cache drops it. Its caret tables are computed on first use, once, so several threads may
// query one layout at the same time.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/once.h"
#include "vexa/internal/text/atlas.h"
#include "vexa/internal/text/edit.h"
#include "vexa/internal/text/engine.h"

namespace vexa::text {

// Horizontal alignment of a line inside the box.
using Align = uint8_t;
inline constexpr Align AlignStart = 0;  // left; in a right-to-left line the right
inline constexpr Align AlignCenter = 1;
inline constexpr Align AlignEnd = 2;  // right; in a right-to-left line the left
inline constexpr Align AlignLeft = 3;
inline constexpr Align AlignRight = 4;

// A layout request; also the cache key, compared field by field.
struct Params {
  std::string Text;
  text::Style Style;
  float Width = 0;  // wrapping width and alignment box; 0 or less: no wrapping
  int MaxLines = 0;
  std::string Ellipsis;  // empty: U+2026
  bool NoWrap = false;
  text::Align Align = AlignStart;
  bool RTL = false;  // base direction of paragraphs without a strong letter
  bool KeepSpaces = false;
  bool NoBreakWords = false;
  float Indent = 0;
  bool Justify = false;
  std::string Spans;  // EncodeSpans
  bool operator==(const Params&) const = default;
};

struct ParamsHash {
  size_t operator()(const Params& p) const;
};

struct Line {
  float X = 0, Y = 0;
  float Width = 0;
  float Height = 0;
  float Baseline = 0;
  float Ascent = 0, Descent = 0;
  int Start = 0, End = 0;  // End reaches the next line's Start
  bool RTL = false;
  // Visual order left to right, layout coordinates.
  std::span<text::Glyph> Glyphs;
};

using Affinity = uint8_t;
inline constexpr Affinity Downstream = 0;  // with the rune at Index
inline constexpr Affinity Upstream = 1;    // with the rune before Index

struct CaretPosition {
  int Index = 0;
  text::Affinity Affinity = Downstream;
  bool operator==(const CaretPosition&) const = default;
};

struct Range {
  int Start = 0, End = 0;
  bool operator==(const Range&) const = default;
};

struct Rect {
  float X = 0, Y = 0, W = 0, H = 0;
  bool operator==(const Rect&) const = default;
};

struct caretPos {
  float x = 0, y = 0, h = 0;
  bool operator==(const caretPos&) const = default;
};

struct caretStop {
  CaretPosition position;
  float x = 0;
  // +1: the right edge of the cluster on the stop's left (where a rightward move lands); -1
  // the left edge of the cluster on its right; 0 inside a cluster or not from one.
  int arrival = 0;
};

class System;

class Layout {
 public:
  text::Params Params;  // the request (its base style's Lang as requested)
  std::u32string Runes;
  std::vector<Line> Lines;
  float Width = 0;
  float Height = 0;
  bool Truncated = false;

  Layout() = default;
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;

  // Logical family: plain rune indices, one caret x per index.
  int LineAt(int index) const;
  caretPos Caret(int index) const;
  int IndexAt(float x, float y) const;
  // `on`: the selection runs on past the end of this text.
  std::vector<Rect>& AppendSelection(std::vector<Rect>& dst, int start, int end, bool on) const;
  std::vector<Rect> Selection(int start, int end) const;
  std::vector<Rect> SelectionOn(int start, int end, bool on) const;
  std::vector<Rect> SelectionVisual(int start, int end, bool on) const;

  // Bidirectional family: positions with an affinity and visual caret stops.
  caretPos CaretAt(CaretPosition p) const;
  CaretPosition PositionAt(float x, float y) const;
  // direction < 0 moves left on screen, > 0 right.
  CaretPosition MoveCaret(CaretPosition p, int direction) const;
  std::vector<Range> SelectionRanges(CaretPosition a, CaretPosition b) const;

  // Internal: the caret tables of a line and the grapheme boundaries of all runes.
  const std::vector<float>& lineCarets(int line) const;
  const std::vector<caretStop>& visualStops(int line) const;
  const std::vector<float>& upstreamCarets(int line) const;
  const std::vector<int>& boundaries() const;
  int caretLine(CaretPosition p) const;

 private:
  friend class System;
  struct lineCache {
    base::Once caretsOnce, stopsOnce;
    std::vector<float> carets, upstream;
    std::vector<caretStop> stops;
  };
  int lineByIndex(int index) const;
  int lineByY(float y) const;

  // One glyph array per paragraph, carved into the lines' pieces.
  std::vector<std::vector<text::Glyph>> glyphs_;
  // The fonts the glyphs point at.
  std::vector<FontRef> fonts_;
  mutable std::unique_ptr<lineCache[]> caches_;
  mutable base::Once boundariesOnce_;
  mutable std::vector<int> boundaries_;
};

using LayoutRef = std::shared_ptr<const Layout>;

// Where an image sits in its atlas and how to draw it.
struct GlyphImage {
  bool OK = false;
  bool Colored = false;  // in the colour atlas, drawn with its own colours
  bool Subpixel = false;  // in the colour atlas as per-channel coverage
  bool Thin = false;
  uint16_t X = 0, Y = 0, W = 0, H = 0;
  // From the pen position (whole device pixel) on the baseline to the top-left corner.
  float Left = 0, Top = 0;
  bool operator==(const GlyphImage&) const = default;
};

struct lineMetrics {
  float ascent = 0, descent = 0, lineHeight = 0;
};

// A mask drawn on demand: w × h coverage bytes.
struct maskPixels {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;
};

std::string EncodeSpans(std::span<const Span> spans);
std::vector<Span> DecodeSpans(std::string_view encoded);

// sRGB value i / 255 in linear light.
extern const std::array<float, 256> linear;
// tan(14°), the shear of synthetic italics.
extern const double obliqueSkew;

class System {
 public:
  using engineMaker = std::function<std::unique_ptr<engine>()>;
  explicit System(atlasMaker atlases = defaultAtlasMaker(), engineMaker makeEngine = newEngine);
  System(const System&) = delete;
  System& operator=(const System&) = delete;
  ~System();

  // Settings.
  void SetFontRendering(std::string_view antialias, std::string_view hinting,
                        std::string_view subpixels);
  void SetUIFamily(std::string_view family);
  void SetLanguage(std::string_view tag);
  std::string Language();
  void UseJustify();
  base::Status RegisterFont(std::span<const uint8_t> data, std::string_view family);
  std::vector<FontFamily> FontFamilies();
  void Preload();
  lineMetrics Metrics(const Style& style);
  uint64_t Generation();
  uint64_t LayoutsMade();

  // Layout, from the cache when an equal request was laid out before; Shape skips the cache.
  LayoutRef Layout(const Params& p);
  LayoutRef Shape(const Params& p);

  // Frames, glyphs and masks.
  void BeginFrame();
  void EndFrame();
  GlyphImage Glyph(const Font* f, uint32_t id, float scale, float x, Shade shade, bool opaque);
  // Glyph for each glyph of a run at pen (x + its X) * scale, under one lock: fn(glyph, pen,
  // image) runs with the lock held, so it must not call back into the system.
  template <class Fn>
  void EachGlyph(std::span<const text::Glyph> run, float x, float scale, Shade shade, bool opaque, Fn&& fn) {
    std::lock_guard lock(mu_);
    for (const text::Glyph& g : run) {
      if (g.Font == nullptr) continue;
      const float pen = (x + g.X) * scale;
      fn(g, pen, glyphLocked(g.Font, g.ID, scale, pen, shade, opaque));
    }
  }
  GlyphImage GlyphRun(const Font* f, std::span<const uint32_t> ids, std::span<const float> xs,
                      float scale, Shade shade, bool opaque);
  bool Shares(const GlyphImage& a, float ax, float ay, const GlyphImage& b, float bx, float by);
  bool JoinsGlyphs();
  GlyphImage Mask(uint64_t key, const std::function<maskPixels()>& draw);
  float Baseline(float y);
  text::TextParams TextParams();
  bool Full();
  void MakeRoom();
  uint64_t TransientUses();
  glyphAtlas* MaskAtlas() { return atlases_[0].get(); }
  glyphAtlas* ColorAtlas() { return atlases_[1].get(); }

  // The underline or strikethrough under glyphs [i, j) of line li of a layout drawn at (x, y),
  // device pixels; thick above 0 sets the thickness in layout units.
  std::vector<Stroke> Decorate(const text::Layout* l, int li, int i, int j, Decoration d, float x,
                               float y, float scale, float thick);

  // The unshaped fast path: calls glyph once per rune and answers true, or answers false and
  // calls nothing. Glyphs are in line terms: x from the line's start, y from the baseline.
  // Runs under the lock: the callback must not call the System.
  bool Alone(std::u32string_view text, const Style& style,
             const std::function<void(const text::Glyph&)>& glyph);

  // Internal steps, called with the lock held (package use and tests).
  engine& eng();
  FontRef font(const Style& style);
  lineMetrics metricsOf(const Font* f, const Style& style);
  LayoutRef layout(const Params& p);
  shapedLine ellipsize(std::u32string_view text, std::span<const Span> spans, int start,
                       const Params& p, float width, bool rtl);

 private:
  struct cached {
    LayoutRef layout;
    const Params* key = nullptr;
    uint64_t used = 0;
    int64_t bytes = 0;
    cached* prev = nullptr;  // toward the oldest
    cached* next = nullptr;  // toward the newest
  };
  struct markKey {
    Style style;
    std::string mark;
    bool rtl = false;
    bool operator==(const markKey&) const = default;
  };
  struct markHash {
    size_t operator()(const markKey& k) const;
  };

  struct glyphKey {
    const Font* font = nullptr;
    uint32_t id = 0;
    uint32_t scale = 0;
    uint8_t subX = 0;
    Shade shade = 0;
    bool subpixel = false;
    bool operator==(const glyphKey&) const = default;
  };
  struct glyphHash {
    size_t operator()(const glyphKey& k) const;
  };
  struct placeKey {
    const Font* font = nullptr;
    uint32_t scale = 0;
    bool subpixel = false;
    bool operator==(const placeKey&) const = default;
  };
  struct placeHash {
    size_t operator()(const placeKey& k) const;
  };
  struct placement {
    int n = 1;
    bool round = false;
  };
  struct runKey {
    const Font* font = nullptr;
    std::string key;
    bool operator==(const runKey&) const = default;
  };
  struct runHash {
    size_t operator()(const runKey& k) const;
  };
  struct atlasEntry {
    GlyphImage image;
    uint64_t used = 0;
  };
  struct aloneGlyph {
    bool known = false;
    bool ok = false;
    text::Glyph g;
  };
  struct aloneTable {
    Style key;
    aloneGlyph ascii[128];
    std::unique_ptr<std::unordered_map<char32_t, aloneGlyph>> other;
  };

  // Layout cache.
  void dropLayouts();
  void evict(cached* c);
  void touch(cached* c);
  void insert(const Params& p, LayoutRef l, int64_t bytes);
  static int64_t estimate(const text::Layout& l);
  void cacheLayout(const Params& p, const LayoutRef& l);

  // Layout building (paragraph.cc).
  int paragraph(text::Layout& out, const Params& p, std::span<const Span> spans, int start,
                int end, int maxLines, bool continues, const lineMetrics& m, float& y,
                bool& truncated);

  // Glyphs and masks (raster.cc, join.cc).
  struct subPlace {
    int q = 0, n = 1, carry = 0;
  };
  Shade normalShade(const Font* f, Shade s) const;
  subPlace place(const Font* f, float scale, bool subpixel, double x);
  GlyphImage glyphLocked(const Font* f, uint32_t id, float scale, float x, Shade shade,
                         bool opaque);
  GlyphImage rasterize(const Font* f, uint32_t id, float scale, float dx, Shade shade,
                       bool subpixel);
  atlasCell alloc(int atlas, int w, int h);
  void noRoom(int atlas, int w, int h);
  void makeRoom(int atlas, int64_t want, int wantW, int wantH, bool grow);
  bool atlasPixel(const GlyphImage& g, int x, int y) const;

  // Lone-glyph fast path (alone.cc).
  aloneTable& aloneTableFor(const Style& style);
  aloneGlyph aloneGlyphOf(const Style& style, char32_t r);

  std::mutex mu_;
  engineMaker makeEngine_;
  std::unique_ptr<engine> eng_;
  std::string uiFamily_;
  std::unique_ptr<std::array<std::string, 3>> rendering_;
  std::vector<FontFamily> families_;
  bool listed_ = false;
  uint64_t familiesGen_ = 0;
  std::string lang_;
  std::unordered_map<Style, FontRef, StyleHash> fonts_;

  std::unique_ptr<std::unordered_map<Style, std::unique_ptr<aloneTable>, StyleHash>> alone_;
  aloneTable* aloneLast_ = nullptr;
  uint64_t aloneGen_ = 0;

  std::unordered_map<Params, std::unique_ptr<cached>, ParamsHash> layouts_;
  cached* oldest_ = nullptr;
  cached* newest_ = nullptr;
  int64_t layoutBytes_ = 0;
  uint64_t frame_ = 0;
  uint64_t made_ = 0;
  uint64_t gen_ = 0;

  std::unordered_map<glyphKey, std::unique_ptr<atlasEntry>, glyphHash> glyphs_;
  std::unordered_map<placeKey, placement, placeHash> places_;
  std::unordered_map<runKey, std::unique_ptr<atlasEntry>, runHash> runs_;
  std::unordered_map<uint64_t, std::unique_ptr<atlasEntry>> masks_;
  std::unordered_map<uint64_t, GlyphImage> transient_;
  std::unordered_map<uint64_t, uint64_t> recent_;
  uint64_t transientUses_ = 0;
  std::unique_ptr<glyphAtlas> atlases_[2];  // mask, colour
  bool full_[2] = {false, false};
  int64_t want_[2] = {0, 0};
  int wantW_[2] = {0, 0}, wantH_[2] = {0, 0};
  int failed_ = 0;
  bool subpixel_ = false;
  int rooms_ = 0;        // MakeRoom calls since a frame last ended with room to spare
  uint64_t ranOut_ = 0;  // the frame whose images found no room

  std::vector<int> starts_;
  std::vector<float> advances_;
  std::u32string ellipsized_;
  std::unordered_map<markKey, float, markHash> marks_;
  std::function<std::pair<float, bool>(Line&, std::u32string_view, float)> justify_;

  friend class Layout;
};

// The process-wide System, made on first use.
System& shared();

}  // namespace vexa::text
