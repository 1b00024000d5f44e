// Cell geometry from the font and the element, the colours of cell styles, and rows turned
// into background spans, decorations, box cells and shaped runs aligned to the cell grid.

#include <algorithm>
#include <atomic>
#include <cmath>

#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {
namespace {

// Measures a cell in whole device pixels, then turns a row's cells into spans, decorations and
// glyph runs keyed by column, so that text and drawing share one grid. layout has to run first: it
// sets the fonts, cell size and scale that the row code reads, and a changed font key empties the
// caches filled under the old one. buildRow resolves styles to colours and collects text of one
// colour and variant, and shapeRun shapes it through an LRU cache and puts the glyphs back on
// their columns. The scratch buffers are members reused from row to row, so a view can build only
// one row at a time.
ui::Color opaque(vt::RGB c) { return ui::Color{c.R, c.G, c.B, 255}; }

std::atomic<uint64_t> rowBuilds{0};  // every view's, on whichever thread paints it

float contrastOf(float a, float b) {
  float hi = std::max(a, b), lo = std::min(a, b);
  return (hi + 0.05f) / (lo + 0.05f);
}

// Characters that get no contrast adjustment: box drawing, blocks, powerline and legacy
// computing symbols.
bool lineArt(char32_t cp) {
  // Wider than boxDrawn: dashed lines such as U+2504, for instance, are shaped from the font but
  // still take the unadjusted colour.
  return (cp >= 0x2500 && cp <= 0x259F) || (cp >= 0xE0B0 && cp <= 0xE0D7) || (cp >= 0x1FB00 && cp <= 0x1FBFF);
}

// The characters drawn by geometry.
bool boxDrawn(char32_t cp) {
  if (cp >= 0x2500 && cp <= 0x257F) return !(cp >= 0x2504 && cp <= 0x250B) && !(cp >= 0x254C && cp <= 0x254F);
  return (cp >= 0x2580 && cp <= 0x259F) || (cp >= 0x1FB00 && cp <= 0x1FB3B) || (cp >= 0xE0B0 && cp <= 0xE0B7);
}

constexpr char32_t kPlaceholder = 0x10EEEE;

}  // namespace

// sRGB bytes to linear light, worked out once because contrasted needs many luminances per colour.
// Byte 10 (0.039) is on the straight part and gives about 0.003; from byte 11 (0.043) on the power
// curve applies.
const std::array<double, 256> linearTable = [] {
  std::array<double, 256> t{};
  for (int v = 0; v < 256; ++v) {
    double x = v / 255.0;
    t[static_cast<size_t>(v)] = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  }
  return t;
}();

// Relative luminance, 0 for black to 1 for white; alpha plays no part.
float luminance(ui::Color c) {
  return static_cast<float>(0.2126 * linearTable[c.R] + 0.7152 * linearTable[c.G] + 0.0722 * linearTable[c.B]);
}

// Moves fg towards white or black, whichever contrasts more with bg, just far enough to reach
// ratio. On grey 128 (luminance 0.216) white gives 1.05/0.266 = 3.9 and black 0.266/0.05 = 5.3, so
// black is the target.
ui::Color contrasted(ui::Color fg, ui::Color bg, float ratio) {
  float lb = luminance(bg);
  if (ratio <= contrastOf(luminance(fg), lb)) return fg;
  ui::Color target = contrastOf(1, lb) > contrastOf(0, lb) ? ui::Color{255, 255, 255, 255} : ui::Color{0, 0, 0, 255};
  float lo = 0, hi = 1;
  // Halves the interval to 1/256. Even when the way to the target leads through bg's own
  // luminance, the ratio is crossed only once, since fg starts below it. hi is either a mix that
  // met the ratio or still 1, so an unreachable ratio yields the target itself.
  for (int i = 0; i < 8; ++i) {
    float mid = (lo + hi) / 2;
    if (contrastOf(luminance(fg.Mix(target, mid)), lb) < ratio) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return fg.Mix(target, hi);
}

ui::Color faint(ui::Color c) {
  float a = static_cast<float>(c.A) / 255 * 0.5f;
  c.A = a <= 0 ? 0 : a >= 1 ? 255 : static_cast<uint8_t>(255 * a + 0.5f);
  return c;
}

size_t shapeCache::hash::operator()(const key& k) const {
  size_t h = std::hash<std::u32string_view>{}(k.text);
  h ^= std::hash<int>{}(k.variant) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h ^= std::hash<float>{}(k.scale) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// Not const: a hit moves the entry to the front of the ring, which leaves its address and the
// map's iterators valid. The pointer holds until the entry is evicted or the cache cleared. probe_
// keeps its storage, so a lookup need not allocate a new string.
const std::vector<text::Glyph>* shapeCache::find(std::u32string_view text, int variant, float scale) {
  probe_.text.assign(text);
  probe_.variant = variant;
  probe_.scale = scale;
  auto it = map_.find(probe_);
  if (it == map_.end()) return nullptr;
  ring_.splice(ring_.begin(), ring_, it->second);
  return &it->second->g;
}

// Leaves the order of use alone, unlike find.
bool shapeCache::has(std::u32string_view text, int variant, float scale) const {
  return map_.contains(key{std::u32string(text), variant, scale});
}

// Only for a key that find has just missed: a second ring entry with the same key would, when
// evicted, take the newer one's map entry with it.
const std::vector<text::Glyph>& shapeCache::add(std::u32string_view text, int variant, float scale,
                                                std::vector<text::Glyph> g) {
  // Evicts from the least recently used end; the map goes first because its key is read from the
  // ring entry. With a capacity of 0 the loop stops at an empty map and the new entry is still
  // stored, so the returned reference is valid.
  while (!map_.empty() && map_.size() >= cap_) {
    map_.erase(ring_.back().k);
    ring_.pop_back();
  }
  ring_.push_front(entry{key{std::u32string(text), variant, scale}, std::move(g)});
  map_[ring_.front().k] = ring_.begin();
  return ring_.front().g;
}

void shapeCache::clear() {
  map_.clear();
  ring_.clear();
}

// Rounds the edges rather than the size, so rectangles that touch still touch afterwards. At scale
// 1.5, X 1..2 becomes pixels 2..3 and X 2..3 becomes pixels 3..5: widths of 1 and 2, but no gap.
ui::Rect snapToPixels(ui::Rect r, float scale) {
  // Written this way round so that NaN is turned away as well as zero and negative scales.
  if (!(scale > 0)) return r;
  const float x0 = std::round(r.X * scale), y0 = std::round(r.Y * scale);
  const float x1 = std::round((r.X + r.W) * scale), y1 = std::round((r.Y + r.H) * scale);
  return {x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale};
}

void view::layout(ui::Rect r, float sc) {
  terminal::Font f;
  terminal::Padding pad;
  {
    // Held only while the options are copied; the measuring and shaping below run without the
    // lock.
    std::lock_guard lock(t.mu_);
    f = t.opts_.Font;
    if (t.fontSize_ > 0) f.Size = t.fontSize_;
    pad = t.opts_.Padding;
  }
  fontKey k = f.key(sc);
  if (!fontSet || k != font) {
    fontSet = true;
    font = k;
    scale = sc;
    // Bit 0 of the index is bold and bit 1 italic, the same coding as resolved::variant.
    for (int v = 0; v < 4; ++v) {
      uiFont& u = fonts[static_cast<size_t>(v)];
      u = uiFont{};
      u.Family = k.family;
      u.Size = k.size;
      u.Features = k.features;
      u.Thicken = k.thicken;
      // Bold is 300 above the base weight, kept within 700..900: 400 gives 700, 500 gives 800 and
      // 700 gives 900.
      u.Weight = (v & 1) ? std::min(std::max(k.weight + 300, 700), 900) : k.weight;
      u.Italic = (v & 2) != 0;
    }
    fontMetrics m = metricsOf(*sys, fonts[0]);
    std::u32string ascii;
    for (char32_t c = ' '; c <= '~'; ++c) ascii.push_back(c);
    float maxAdvance = 0;
    for (const text::Glyph& g : shapeLine(*sys, ascii, fonts[0])) maxAdvance = std::max(maxAdvance, g.Advance);
    // The 0.05 forgives a sliver of a pixel: an advance of 8.03 pixels keeps a cell of 8, while
    // 8.2 takes 9. The minimum of 1 also keeps the divisions for cols and rows valid.
    cellW = std::max(1, static_cast<int>(std::ceil(maxAdvance * sc - 0.05f)));
    cellH = std::max(1, static_cast<int>(std::ceil((m.Ascent + m.Descent + m.LineGap) * k.lineHeight * sc - 0.05f)));
    // Shares the height beyond ascent and descent equally above and below: ascent 12, descent 4
    // and a cell of 20 pixels put the baseline at 14.
    baseline = static_cast<int>(std::round(m.Ascent * sc + (static_cast<float>(cellH) - (m.Ascent + m.Descent) * sc) / 2));
    shaped.clear();
    lines.clear();
  }
  size = {r.W, r.H};
  // Snapped in the coordinates r is given in, then made relative to r, so the origin can be a
  // fraction off zero: X 0.3 at scale 1 gives -0.3.
  box = snapToPixels(r, sc);
  box.X -= r.X;
  box.Y -= r.Y;
  // These defaults apply only when both paddings are 0. With X 0 and Y 8 the horizontal padding
  // really is 0.
  float px = 6, py = 4;
  if (pad.X != 0 || pad.Y != 0) {
    px = std::max(pad.X, 0.0f);
    py = std::max(pad.Y, 0.0f);
  }
  ox = static_cast<int>(std::round(px * sc));
  oy = static_cast<int>(std::round(py * sc));
  // Whole cells only: 800 pixels with an offset of 6 and cells of 8 give 788 / 8 = 98 columns. An
  // element smaller than its padding still gets one.
  cols = std::max(1, (static_cast<int>(std::round(r.W * sc)) - 2 * ox) / cellW);
  rows = std::max(1, (static_cast<int>(std::round(r.H * sc)) - 2 * oy) / cellH);
}

resolved view::resolve(const vt::Style& s) const {
  auto pick = [&](const vt::Color& c, bool& set) {
    set = true;
    if (c.Kind == 1) return opaque(colors.Palette[c.Index]);
    if (c.Kind == 2) return opaque(c.RGB);
    set = false;
    return ui::Color{};
  };
  resolved out;
  bool fgSet = false;
  out.fg = pick(s.FG, fgSet);
  if (!fgSet) out.fg = opaque(colors.Foreground);
  out.bg = pick(s.BG, out.hasBg);
  if (!out.hasBg) out.bg = opaque(colors.Background);
  out.ul = pick(s.UnderlineColor, out.hasUl);
  if (!out.hasUl) out.ul = opaque(colors.Foreground);
  // Swapped after the defaults are filled in, so an inverse cell without colours of its own gets
  // real ones; hasBg makes its background count as set.
  if (s.Inverse) {
    std::swap(out.fg, out.bg);
    out.hasBg = true;
    out.inverse = true;
  }
  // Taken before the contrast step, so line art keeps the exact colour it may have to match in a
  // neighbouring background.
  out.shapeFg = out.fg;
  if (contrast > 1) out.fg = contrasted(out.fg, out.bg, contrast);
  // Comes last, because it only lowers alpha, which the contrast calculation ignores.
  if (s.Faint) {
    out.fg = faint(out.fg);
    out.shapeFg = faint(out.shapeFg);
  }
  out.variant = (s.Bold ? 1 : 0) | (s.Italic ? 2 : 0);
  out.invisible = s.Invisible;
  out.underline = s.Underline;
  out.strike = s.Strikethrough;
  out.overline = s.Overline;
  return out;
}

void view::buildRow(rowCache& line, vt::RenderState& rs, int ncols) {
  ++rowsBuilt;
  line.ok = true;
  // Counts from 1 and is unique across views. Relaxed order is enough, as only the number matters
  // and no other data is published through it.
  line.built = rowBuilds.fetch_add(1, std::memory_order_relaxed) + 1;
  line.filled = true;
  line.bgs.clear();
  // Runs go back to the pool with their storage, for this row's runs to take.
  for (glyphRun& r : line.runs) spareRuns_.push_back(std::move(r));
  line.runs.clear();
  line.decos.clear();
  line.boxes.clear();
  line.wide.clear();
  line.holders.clear();
  line.sel = rs.RowSelection(line.selA, line.selB);

  const std::vector<vt::Cell>& cells = rs.RowCells();
  const ui::Color defBg = opaque(colors.Background);
  resolved def;
  def.fg = def.shapeFg = opaque(colors.Foreground);
  def.bg = defBg;
  styles_.clear();

  runText_.clear();
  runCols_.clear();
  runWidths_.clear();
  ui::Color runFg;
  int runVariant = 0;
  auto flush = [&] {
    if (!runText_.empty()) shapeRun(line, runText_, runCols_, runWidths_, runFg, runVariant);
    runText_.clear();
    runCols_.clear();
    runWidths_.clear();
  };
  // Extends only the newest entry, and only when it ends at x0 with the same kind and colour.
  auto addDeco = [&](int x0, int x1, int kind, ui::Color c) {
    if (!line.decos.empty()) {
      deco& d = line.decos.back();
      if (d.x1 == x0 && d.kind == kind && d.c == c) {
        d.x1 = x1;
        return;
      }
    }
    line.decos.push_back({x0, x1, kind, c});
  };

  size_t lastStyle = 0;
  int n = std::min(static_cast<int>(cells.size()), ncols);
  for (int x = 0; x < n; ++x) {
    const vt::Cell& cell = cells[static_cast<size_t>(x)];
    // The cell with Wide 1 before it has already claimed both columns.
    if (cell.Wide == 2 || cell.Wide == 3) continue;
    int w = 1;
    if (cell.Wide == 1) {
      line.wide.push_back(static_cast<uint16_t>(x));
      w = 2;
    }
    resolved st = def;
    if (cell.Style != 0) {
      // Neighbouring cells mostly share a style: the last one is tried first.
      if (lastStyle >= styles_.size() || styles_[lastStyle].first != cell.Style) {
        auto it = std::find_if(styles_.begin(), styles_.end(), [&](const auto& p) { return p.first == cell.Style; });
        if (it == styles_.end()) {
          styles_.emplace_back(cell.Style, resolve(rs.CellStyle(x)));
          // emplace_back may have moved the storage, so the old iterator is void. For the same
          // reason lastStyle is an index.
          it = styles_.end() - 1;
        }
        lastStyle = static_cast<size_t>(it - styles_.begin());
      }
      // A copy, so that the cell's own background below does not leak into other cells of this
      // style.
      st = styles_[lastStyle].second;
    }
    if (cell.HasBackground) {
      // For a palette background, R holds the index.
      st.bg = cell.Palette ? opaque(colors.Palette[cell.Background.R]) : opaque(cell.Background);
      st.hasBg = true;
    }
    if (!st.hasBg || st.bg == defBg) line.filled = false;
    if (st.hasBg && st.bg != defBg) {
      // The cursor flag lasts only while the span comes from a single inverse cell; joining a
      // second one clears it.
      if (!line.bgs.empty() && line.bgs.back().x1 == x && line.bgs.back().c == st.bg) {
        line.bgs.back().x1 = x + w;
        line.bgs.back().cursor = false;
      } else {
        line.bgs.push_back({x, x + w, st.bg, st.inverse});
      }
    }
    if (st.underline != 0) addDeco(x, x + w, st.underline, st.hasUl ? st.ul : st.fg);
    if (st.strike) addDeco(x, x + w, decoStrike, st.fg);
    if (st.overline) addDeco(x, x + w, decoOverline, st.fg);

    char32_t cp = static_cast<char32_t>(cell.Codepoint);
    // A placeholder shows its image even when its text is hidden.
    if (cp != kPlaceholder && (cp == 0 || st.invisible)) cp = ' ';
    if (cp == kPlaceholder) {
      graphemes_.clear();
      if (cell.Grapheme) rs.CellGraphemes(x, graphemes_);
      std::span<const char32_t> marks(graphemes_);
      // The list may begin with the base character itself; only the marks after it are wanted.
      if (!marks.empty() && marks.front() == kPlaceholder) marks = marks.subspan(1);
      // The style as stored, not the resolved one, whose colours have already been through the
      // palette, inversion and contrast.
      vt::Style raw = cell.Style != 0 ? rs.CellStyle(x) : vt::Style{};
      addHolder(line.holders, x, readHolder(raw, marks));
      cp = ' ';
    }
    ui::Color fg = st.fg;
    if (lineArt(cp)) fg = st.shapeFg;
    if (boxDrawn(cp)) {
      line.boxes.push_back({x, cp, fg});
      // A blank keeps the column in the run, so text on both sides can still be shaped together.
      cp = ' ';
    }
    if (!runText_.empty() && (st.variant != runVariant || fg != runFg)) {
      // A blank shows no ink, so its colour and variant do not matter: red "ab", a plain space and
      // red "cd" stay one run.
      if (cp != ' ') {
        flush();
      }
    }
    if (runText_.empty()) {
      runFg = fg;
      runVariant = st.variant;
    }
    bool whole = false;
    if (cell.Grapheme && cp != ' ') {
      graphemes_.clear();
      rs.CellGraphemes(x, graphemes_);
      if (!graphemes_.empty()) {
        for (size_t i = 0; i < graphemes_.size(); ++i) {
          runText_.push_back(graphemes_[i]);
          runCols_.push_back(static_cast<uint16_t>(x));
          // All code points of a cluster share the column, but only the first carries the width,
          // so summing widths counts the cell once.
          runWidths_.push_back(static_cast<uint8_t>(i == 0 ? w : 0));
        }
        whole = true;
      }
    }
    if (!whole) {
      runText_.push_back(cp);
      runCols_.push_back(static_cast<uint16_t>(x));
      runWidths_.push_back(static_cast<uint8_t>(w));
    }
  }
  flush();
}

void view::shapeRun(rowCache& line, std::u32string_view textIn, std::span<const uint16_t> colsIn,
                    std::span<const uint8_t> widthsIn, ui::Color fg, int variant) {
  size_t n = textIn.size();
  while (n > 0 && textIn[n - 1] == ' ') --n;
  if (n == 0) return;
  std::u32string_view txt = textIn.substr(0, n);
  std::span<const uint16_t> cs = colsIn.first(n);
  std::span<const uint8_t> ws = widthsIn.first(n);

  alone.clear();
  std::span<const text::Glyph> glyphs;
  if (appendAlone(*sys, alone, txt, fonts[static_cast<size_t>(variant & 3)])) {
    glyphs = alone;
  } else {
    // Kept apart: shaping a group again below may evict cache entries.
    alone = shape(txt, variant, 1);
    glyphs = alone;
  }
  float cw = static_cast<float>(cellW) / scale;
  glyphRun run;
  if (!spareRuns_.empty()) {
    run = std::move(spareRuns_.back());
    spareRuns_.pop_back();
    run.glyphs.clear();
    run.cols.clear();
  }
  run.c = fg;
  run.glyphs.reserve(glyphs.size());
  run.cols.reserve(glyphs.size());
  int last = static_cast<int>(n) - 1;
  // Cluster values index the column and width arrays, so they are kept inside the trimmed text.
  auto clampCluster = [&](int c) { return std::clamp(c, 0, last); };
  size_t i = 0;
  while (i < glyphs.size()) {
    int first = clampCluster(glyphs[i].Cluster);
    uint16_t col = cs[static_cast<size_t>(first)];
    size_t j = i + 1;
    while (j < glyphs.size() && cs[static_cast<size_t>(clampCluster(glyphs[j].Cluster))] == col) ++j;
    float x0 = glyphs[i].X, x1 = glyphs[i].X + glyphs[i].Advance;
    int end = 0;
    for (size_t k = i; k < j; ++k) {
      x0 = std::min(x0, glyphs[k].X);
      x1 = std::max(x1, glyphs[k].X + glyphs[k].Advance);
      // The last character the group covers: a ligature of 3 runes at cluster 0 gives 2, and so
      // the room of three cells.
      end = std::max(end, std::min(glyphs[k].Cluster + std::max(glyphs[k].Runes, 1), static_cast<int>(n)) - 1);
    }
    end = std::max(end, first);
    int span = 0;
    for (int k = first; k <= end; ++k) span += ws[static_cast<size_t>(k)];
    span = std::max(span, 1);
    float room = static_cast<float>(span) * cw;
    std::span<const text::Glyph> group = glyphs.subspan(i, j - i);
    // Shapes the group again, smaller, when it overflows by more than about 5%: 10 points in a
    // room of 8 gives 0.8, while 8.2 is left alone. The size never drops below half, and a group
    // without width skips the division.
    if (x0 < x1 && room / (x1 - x0) < 0.95f) {
      float f = room / (x1 - x0);
      const std::vector<text::Glyph>& again =
          shape(txt.substr(static_cast<size_t>(first), static_cast<size_t>(end - first + 1)), variant, std::max(f, 0.5f));
      if (!again.empty()) {
        group_ = again;
        group = group_;
        x0 = group_[0].X;
        x1 = group_[0].X + group_[0].Advance;
        for (const text::Glyph& g : group_) {
          x0 = std::min(x0, g.X);
          x1 = std::max(x1, g.X + g.Advance);
        }
      }
    }
    // Centres the group in its cells: 12 points in a room of 16 start 2 in. A group still too wide
    // gets a negative offset and spills equally on both sides.
    float off = (room - (x1 - x0)) / 2;
    // Under half a device pixel the shift would only blur the alignment with the cell edge.
    if (std::fabs(off) < 0.5f / scale) off = 0;
    for (text::Glyph g : group) {
      // Placed from the column number, not from the previous glyph, so advances that differ from
      // the cell width never add up along the row.
      g.X = off + static_cast<float>(col) * cw + (g.X - x0);
      run.glyphs.push_back(g);
      run.cols.push_back(col);
    }
    i = j;
  }
  line.runs.push_back(std::move(run));
}

// sc multiplies the font size and is not the device scale. The reference holds only until a later
// miss, which may evict the entry, so shapeRun copies what it keeps.
const std::vector<text::Glyph>& view::shape(std::u32string_view txt, int variant, float sc) {
  if (const auto* hit = shaped.find(txt, variant, sc)) return *hit;
  uiFont f = fonts[static_cast<size_t>(variant & 3)];
  f.Size *= sc;
  return shaped.add(txt, variant, sc, shapeLine(*sys, txt, f));
}

}  // namespace vexa::terminal
