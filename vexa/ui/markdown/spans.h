#pragma once

// Styled text spans: a block's inline nodes turned into the toolkit's rich-text spans, in
// pieces so that links can be elements of their own, with a map from every run of text back
// to the source bytes it came from.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/ui/color.h"
#include "vexa/ui/markdown/parser/parser.h"
#include "vexa/ui/markdown/reveal.h"
#include "vexa/ui/markdown/theme.h"
#include "vexa/ui/span.h"
#include "vexa/ui/values.h"

namespace vexa::ui {
class Painter;
}

namespace vexa::ui::markdown {

namespace md = vexa::ui::markdown::parser;

// An inline object laid out by the caller (inline math): its box in points and its drawing.
struct InlineObject {
  float Width = 0, Height = 0, Depth = 0;
  std::function<void(ui::Painter&, ui::Rect)> Draw;
};
using InlineMathFunc = std::function<std::pair<InlineObject, bool>(std::string_view source, float size)>;

struct spanStyle {
  int weight = 0;
  bool italic = false, strike = false, underline = false, code = false, sub = false, mark = false;
  ui::Color color;
  float size = 0;
  std::string font;
  bool inLink = false;
  bool operator==(const spanStyle&) const = default;
};

// A run of the para's text in one style: its bytes start at `at` and end where the next run
// starts (the last one at the end of the text).
// A para longer than this many code points or pieces is cut into slices of about as many.
inline constexpr int longRunes = 4096, sliceRunes = 2048;
inline constexpr size_t longPieces = 512, slicePieces = 256;

struct textRun {
  uint32_t at = 0;
  uint32_t style = 0;  // index into the para's styles
};

// Runs that take one element: plain text, a link or a footnote reference.
struct piece {
  int link = -1;  // -1 plain; 0 or more a link inline; -2 - k a footnote reference at inline k
  uint32_t from = 0, to = 0;  // runs
};

struct runMark {
  int rune = 0;  // first code point of the run in the para's text
  int src = 0, end = 0;
  bool exact = false;  // the run's text is the source bytes one to one
};

struct mathObject {
  int rune = 0;
  int src = 0, end = 0;
  std::function<void(ui::Painter&, ui::Rect)> draw;
};

// Where a slice of a long para starts: a para of many thousand code points or pieces is laid
// out in slices of its own, so that only the slices in sight take elements and layouts.
struct slice {
  uint32_t piece = 0, run = 0;  // the piece and run that hold its first byte
  uint32_t at = 0;              // its first byte in the text
  int rune = 0;                 // its first code point
  // From the frames that laid it out.
  uint64_t id = 0;
  float h = 0;
  bool known = false;
};

// A block's text as styled runs. The styles are spans without text, shared by every run of
// the style, so that a run costs a few words however many there are; spans with their text
// are made for the pieces an element shows.
struct para {
  std::string txt;
  std::vector<textRun> runs;
  std::vector<ui::Span> styles;
  std::vector<piece> pieces;
  std::vector<runMark> marks;
  std::vector<mathObject> objects;
  std::vector<slice> slices;  // empty: one element holds the whole text
  int runes = 0;
  bool fading = false;
  float width = 0;
  bool measured = false;

  // The source offset of code point r of the text; with end, a run boundary gives the end of
  // the run before it.
  int sourceAt(std::string_view src, int r, bool end) const;
  // The shown text, pieces joined.
  const std::string& text() const { return txt; }
  // The spans of a piece, cut to bytes [from, to) of the text.
  std::vector<ui::Span> spansOf(const piece& pc, size_t from = 0, size_t to = SIZE_MAX) const;
  // The bytes of a piece.
  size_t startOf(const piece& pc) const;
  size_t endOf(const piece& pc) const;
  // The bytes of slice k (the whole text when there are no slices).
  std::pair<size_t, size_t> sliceBytes(size_t k) const;
  // Cuts a long text into slices.
  void cut();
};

// Whether c is ASCII punctuation that a backslash escapes.
bool isEscapable(char c);
// Whether an inline HTML tag is one the spans understand (and so show nothing for).
bool knownTag(std::string_view tag);

class spanBuilder {
 public:
  md::Document* d = nullptr;
  const Theme* th = nullptr;
  int block = 0;
  fadeFunc fade;
  std::function<int(std::string_view label)> notes;  // 0 for an undefined note
  InlineMathFunc math;

  // Rebuilds p from the inlines of block with the base style.
  void build(para& p, const spanStyle& base);

 private:
  void inlines(int from, int to, const spanStyle& s0);
  spanStyle htmlStyle(spanStyle s) const;
  bool inlineHTML(std::string_view tag);
  bool mathObjectOf(const md::Inline& x, int link, const spanStyle& s);
  void add(std::string_view text, int src, int end, bool exact, const spanStyle& s, int link);
  void addAligned(std::string_view text, int src, int end, const spanStyle& s, int link);
  void addSpan(std::string_view text, int src, int end, bool exact, const spanStyle& s, int link, float alpha);
  void append(std::string_view text, const ui::Span& style, int link);

  const std::vector<md::Inline>* in_ = nullptr;
  para* p_ = nullptr;
  spanStyle style_;
  std::vector<std::string> html_;
  int linkIndex_ = -1;
};

}  // namespace vexa::ui::markdown
