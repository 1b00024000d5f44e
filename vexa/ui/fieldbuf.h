#pragma once

// The text of one field, text area or selectable text: either one UTF-8 string with a table
// of paragraph starts in code points, bytes and UTF-16 units, or the rope of a bound
// document's snapshot. It answers the offset questions of editing (conversions between the
// three units, paragraphs, words, grapheme clusters) and carries the text area's per-paragraph
// layout caches; the measured heights feed a Fenwick index that maps paragraphs to estimated
// tops and back. Offsets are code points unless a name says otherwise; a paragraph is the text
// between two line feeds. UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexa/internal/rope/rope.h"
#include "vexa/internal/text/edit.h"
#include "vexa/internal/text/layout.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/textbuffer.h"

namespace vexa::ui {

struct glyphMemo;

// A string holding far less than its storage gives the rest back: a field emptied of a paste
// of megabytes keeps none of them.
inline void giveBackRoom(std::string& s) {
  if (s.capacity() > (size_t{1} << 20) && s.size() < s.capacity() / 4) s.shrink_to_fit();
}

// The text area's cache of a laid-out paragraph: the shaped layout, the composition and style
// key it was made with.
struct laidPara {
  text::LayoutRef layout;
  laidTextRef shown;  // the layout as the painter takes it, made on first use
  std::shared_ptr<glyphMemo> painted;  // its glyphs as last painted
  std::string compose;
  std::string spans;
};

// One entry per line feed and one more: a pasted text of many short lines must not cost many
// times itself, so what only laid-out paragraphs need is kept apart.
struct paragraph {
  int rune = 0, byte = 0, units = 0;  // where the paragraph starts (plain mode)
  float h = 0;                        // the measured height (0: not measured)
  std::unique_ptr<laidPara> laid;   // while laid out

  const text::Layout* layout() const { return laid ? laid->layout.get() : nullptr; }
  void clearCache() {
    laid.reset();
    h = 0;
  }
};

// UTF-16 units of a string; every invalid byte counts as one unit.
int countUnits(std::string_view s);

// What a replace did to the paragraph table: entries from `first` on, the old entries that
// were replaced, and how many entries stand in their place.
struct replaced {
  int first = 0;
  std::vector<paragraph> old;
  int after = 1;
};

class buffer {
 public:
  std::string s;  // plain mode
  int n = 0;      // code points
  int units = 0;  // UTF-16 units
  std::vector<paragraph> paras{1};
  uint64_t version = 0;
  bool indexed = false;  // rope mode
  rope::NodeRef root;

  void set(std::string_view text);
  void setSnapshot(const TextSnapshot& snap);
  // The whole text; in rope mode built once per version.
  const std::string& string() const;
  int paragraphs() const { return static_cast<int>(paras.size()); }
  int start(int p) const { return indexed ? lineStart(p).first : paras[static_cast<size_t>(p)].rune; }
  // The start of paragraph p + 1, or (n, byte length) after the last.
  std::pair<int, int> next(int p) const;
  int para(int i) const;
  int byteOf(int i) const;
  int utf16At(int i) const;
  int runeAtUTF16(int u) const;
  std::string slice(int a, int z) const;
  // The bytes [from, to) of the text.
  std::string bytes(int from, int to) const;
  // Where paragraph p starts in bytes.
  int byteStart(int p) const { return indexed ? lineStart(p).second : paras[static_cast<size_t>(p)].byte; }
  // Paragraph p without its line feed.
  std::string text(int p) const;
  replaced replace(int a, int z, std::string_view text);
  int nextWord(int i) const;
  int prevWord(int i) const;
  std::pair<int, int> wordAt(int i) const;
  char32_t runeAt(int i) const;

 private:
  mutable std::string joined_;
  mutable uint64_t joinedVersion_ = 0;
  mutable bool joinedSet_ = false;
  // Rope mode: the starts (code point, byte) of paragraphs startsBase_ on asked for at this
  // version; a code point below 0 is not known yet. Edits move them along.
  mutable std::vector<std::pair<int, int>> starts_;
  mutable int startsBase_ = 0;
  mutable int paraHint_ = 0;
  mutable uint64_t paraHintVersion_ = ~uint64_t{0};
  mutable uint64_t startsVersion_ = 0;
  // Rope mode: the last code point asked for in UTF-16 units at this version; the input
  // method asks for the caret's units and then back for the code point.
  mutable int unitsRune_ = 0, unitsAt_ = 0;
  mutable uint64_t unitsVersion_ = ~uint64_t{0};
  std::pair<int, int> lineStart(int p) const {
    auto k = static_cast<size_t>(static_cast<int64_t>(p) - startsBase_);
    if (startsVersion_ == version && k < starts_.size() && starts_[k].first >= 0) return starts_[k];
    return findStart(p);
  }
  std::pair<int, int> findStart(int p) const;

  TextSnapshot snap() const { return TextSnapshot(root, 0); }
  void resizeTable(size_t entries);
  void index();
};

// Grapheme-cluster boundaries of one paragraph at a time, cached by paragraph and version; of
// a long paragraph only a stretch around the position asked about.
class graphemes {
 public:
  int next(const buffer& b, int i);
  int prev(const buffer& b, int i);
  // Segments the stretch of paragraph p around i when needed; answers the stretch's start.
  int of(const buffer& b, int p, int i);

 private:
  text::Boundaries b_;
  std::u32string runes_;
  int para_ = 0;
  int from_ = 0, to_ = 0;  // the stretch segmented
  uint64_t version_ = 0;
  bool valid_ = false;
};

// Estimated paragraph tops: Fenwick trees of measured heights and of unmeasured counts.
class heights {
 public:
  double est = 0;  // height of one unmeasured paragraph

  void reset(const std::vector<paragraph>& paras);
  // P entries, entry i of measured height h(i) (0: not measured).
  template <class H>
  void reset(size_t P, H&& h) {
    begin(P);
    for (size_t i = 1; i <= P; i++) {
      const float v = h(i - 1);
      if (v > 0) measured_[i] = v;
      else unknown_[i] = 1;
    }
    build(P);
  }
  int size() const { return static_cast<int>(measured_.empty() ? 0 : measured_.size() - 1); }
  // Paragraph p (0-based) gained d of measured height and u of unmeasured count.
  void add(int p, double d, int u);
  // The estimated top of paragraph p: the paragraphs before it.
  double top(int p) const {
    const knownTop& k = tops_[static_cast<size_t>(p) & (tops_.size() - 1)];
    if (k.p == p && k.resets == resets_ && k.est == est) return k.top;
    return computeTop(p);
  }
  double measuredSum() const;
  int unknownCount() const;
  // The paragraph whose estimated span holds y.
  int at(double y) const;

 private:
  std::pair<double, int64_t> prefix(int p) const;
  double computeTop(int p) const;
  void begin(size_t P);
  void build(size_t P);
  std::vector<double> measured_;
  std::vector<int32_t> unknown_;
  // Tops asked for since the last change: a frame asks for the same few many times. A change
  // of paragraph p leaves the sums up to p as they were, so only later tops are dropped.
  struct knownTop {
    int p = -1;
    uint64_t resets = 0;
    double est = 0, top = 0;
  };
  mutable std::array<knownTop, 64> tops_{};
  uint64_t resets_ = 1;
  // The last answer of at().
  mutable double atY_ = 0, atEst_ = 0;
  mutable uint64_t atChanges_ = 0;
  mutable int atP_ = 0;
  uint64_t changes_ = 1;
};

}  // namespace vexa::ui
