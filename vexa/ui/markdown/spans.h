#pragma once

// Styled text spans: a block's inline nodes turned into the toolkit's rich-text spans, in
// pieces so that links can be elements of their own, with a map from every run of text back
// to the source bytes it came from.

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

struct piece {
  int link = -1;  // -1 plain; 0 or more a link inline; -2 - k a footnote reference at inline k
  std::vector<ui::Span> spans;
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

struct para {
  std::vector<piece> pieces;
  std::vector<runMark> marks;
  std::vector<mathObject> objects;
  int runes = 0;
  bool fading = false;
  float width = 0;
  bool measured = false;

  // The source offset of code point r of the text; with end, a run boundary gives the end of
  // the run before it.
  int sourceAt(std::string_view src, int r, bool end) const;
  // The shown text, pieces joined.
  std::string text() const;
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
  void append(ui::Span sp, int link);

  const std::vector<md::Inline>* in_ = nullptr;
  para* p_ = nullptr;
  piece* cur_ = nullptr;
  spanStyle style_;
  std::vector<std::string> html_;
  int linkIndex_ = -1;
};

}  // namespace vexa::ui::markdown
