#pragma once

// One screen row ready to draw, the resolved colours of a cell style, the cache of shaped
// text, and the placeholder cells of kitty images that row building collects.

#include <array>
#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "vexa/internal/text/engine.h"
#include "vexa/plugins/terminal/internal/vt/render.h"
#include "vexa/ui/color.h"

namespace vexa::terminal {

// Columns [x0, x1) in one colour. cursor: started by an inverse cell and never extended, so
// never stretched into the padding.
struct bgSpan {
  int x0 = 0, x1 = 0;
  ui::Color c;
  bool cursor = false;
};

// Shaped text in one colour; glyph X in points from the grid's left edge, with each glyph's
// column.
struct glyphRun {
  std::vector<text::Glyph> glyphs;
  std::vector<uint16_t> cols;
  ui::Color c;
};

enum decoKind : int { decoSingle = 1, decoDouble = 2, decoCurly = 3, decoDotted = 4, decoDashed = 5,
                      decoStrike = 10, decoOverline = 11 };

struct deco {
  int x0 = 0, x1 = 0;
  int kind = decoSingle;
  ui::Color c;
};

// A cell drawn by geometry rather than by the font.
struct boxCell {
  int x = 0;
  char32_t r = 0;
  ui::Color c;
};

// What one placeholder cell of a kitty image says; -1 where a mark is missing.
struct holderCell {
  uint32_t image = 0;  // the low 24 bits of the image id
  uint32_t placement = 0;
  int row = -1, col = -1, high = -1;
};

// Consecutive placeholder cells showing consecutive parts of one image row.
struct holderRun {
  int x = 0, w = 0;
  uint32_t image = 0;  // the full id
  uint32_t placement = 0;
  int row = 0, col = 0, high = -1;
};

holderCell readHolder(const vt::Style& style, std::span<const char32_t> marks);
void addHolder(std::vector<holderRun>& runs, int x, const holderCell& cell);
// The value of a row or column diacritic, -1 for other code points.
int diacriticValue(char32_t r);

struct rowCache {
  bool ok = false;
  // Which row build made it: numbered across the process, so that no other build of a row
  // (of any view, one made since at the same address too) has its number. 0: none yet.
  uint64_t built = 0;
  std::vector<bgSpan> bgs;
  std::vector<glyphRun> runs;
  std::vector<deco> decos;
  std::vector<boxCell> boxes;
  int selA = 0, selB = 0;
  bool sel = false;
  std::vector<uint16_t> wide;
  std::vector<holderRun> holders;
  bool filled = false;
};

// A cell style as colours.
struct resolved {
  ui::Color fg, bg, ul, shapeFg;
  bool hasBg = false, hasUl = false;
  int variant = 0;  // bit 0 bold, bit 1 italic
  bool inverse = false, invisible = false;
  int underline = 0;
  bool strike = false, overline = false;
};

// The sRGB transfer of each 8-bit value, in double precision.
extern const std::array<double, 256> linearTable;
float luminance(ui::Color c);
// fg moved toward white or black until it has the contrast ratio against bg.
ui::Color contrasted(ui::Color fg, ui::Color bg, float ratio);
// Alpha halved as a faint cell draws it.
ui::Color faint(ui::Color c);

// Shaped text by (text, variant, scale), least recently used out first.
class shapeCache {
 public:
  explicit shapeCache(size_t cap = 4096) : cap_(cap) {}
  // The glyphs cached for the key, made the most recent; null on a miss.
  const std::vector<text::Glyph>* find(std::u32string_view text, int variant, float scale);
  // Adds an entry, evicting the least recent one when full.
  const std::vector<text::Glyph>& add(std::u32string_view text, int variant, float scale, std::vector<text::Glyph> g);
  void clear();
  size_t size() const { return map_.size(); }
  bool has(std::u32string_view text, int variant, float scale) const;

 private:
  struct key {
    std::u32string text;
    int variant = 0;
    float scale = 0;
    bool operator==(const key&) const = default;
  };
  struct hash {
    size_t operator()(const key& k) const;
  };
  struct entry {
    key k;
    std::vector<text::Glyph> g;
  };
  size_t cap_;
  std::list<entry> ring_;  // most recent first
  std::unordered_map<key, std::list<entry>::iterator, hash> map_;
  key probe_;
};

}  // namespace vexa::terminal
