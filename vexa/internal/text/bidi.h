#pragma once

// Bidirectional levels and visual order of a paragraph (Unicode Standard Annex 9), by rune
// index, from the Unicode library's implementation. One caller's scratch: not shared.

#include <memory>
#include <string_view>
#include <vector>

namespace vexa::text {

class bidi {
 public:
  enum class base { ltr = 0, rtl = 1, automatic = 2 };
  bidi();
  ~bidi();
  bidi(const bidi&) = delete;
  bidi& operator=(const bidi&) = delete;

  // Resolves the levels of one paragraph; false when the library refuses the text.
  bool run(std::u32string_view runes, base dir);
  // The paragraph's embedding level (odd: right to left).
  int paragraphLevel() const { return para_; }
  // The resolved level of every rune.
  const std::vector<uint8_t>& levels() const { return levels_; }
  // The runes of [start, end) in visual order, left to right, as one line of the paragraph.
  bool visualOrder(int start, int end, std::vector<int>& out);
  // The levels of the runes of [start, end) as one line (trailing white space takes the
  // paragraph's level).
  bool lineLevels(int start, int end, std::vector<uint8_t>& out);
  // The visual order of runs from their levels, left to right.
  static void reorder(const std::vector<uint8_t>& runLevels, std::vector<int>& order);

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
  int para_ = 0;
  std::vector<uint8_t> levels_;
};

}  // namespace vexa::text
