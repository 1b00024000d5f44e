#pragma once

// Text boundaries for caret movement, word selection, ellipsis cuts and line breaking:
// grapheme clusters and line-break opportunities from the Unicode segmenter, words from the
// system's own two-rune rule. Positions are rune indices.

#include <memory>
#include <string_view>
#include <vector>

namespace vexa::text {

// A reusable Unicode segmenter of one kind (graphemes or line breaks) and its buffers. One
// caller's scratch: never shared between threads.
class segmenter {
 public:
  enum class kind { grapheme, line };
  explicit segmenter(kind k);
  ~segmenter();
  segmenter(const segmenter&) = delete;
  segmenter& operator=(const segmenter&) = delete;

  // Calls out(end) with the rune offset where each segment ends, in order.
  template <class F>
  void segments(std::u32string_view runes, F&& out) {
    size_t n = run(runes);
    for (size_t i = 0; i < n; ++i) out(ends_[i]);
  }

 private:
  size_t run(std::u32string_view runes);
  struct impl;
  std::unique_ptr<impl> impl_;
  std::vector<int> ends_;
};

class Boundaries {
 public:
  Boundaries();
  // Remembers the runes (held, not copied) and computes the grapheme boundaries.
  void Reset(std::u32string_view runes);
  // The start of every grapheme, then the text length; empty before the first Reset.
  std::vector<int> GraphemeOffsets() const { return graphemes_; }
  const std::vector<int>& graphemes() const { return graphemes_; }
  int NextGrapheme(int i) const;
  int PrevGrapheme(int i) const;
  int NextWord(int i) const;
  int PrevWord(int i) const;
  std::pair<int, int> WordAt(int i) const;

 private:
  std::unique_ptr<segmenter> seg_;
  std::u32string_view runes_;
  std::vector<int> graphemes_;
};

// One flag per offset 0..n: a line may break before rune i. Reuses flags' storage.
std::vector<bool>& lineBreaks(segmenter& seg, std::vector<bool>& flags, std::u32string_view runes);

}  // namespace vexa::text
