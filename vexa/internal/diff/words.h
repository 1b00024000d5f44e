#pragma once

// Word diff inside a changed line pair: both texts cut into tokens, the token sequences
// diffed, and the changed byte ranges of each text returned with neighbouring changes on the
// same line joined.

#include <string_view>
#include <vector>

#include "vexa/internal/diff/diff.h"

namespace vexa::diff {

// Appends one range per token of text, covering it completely and in order.
using splitter = void (*)(std::string_view text, std::vector<Range>& out);

struct tokenDiff {
  std::vector<Range> a, b;  // changed byte ranges of each text
  // 1 - changed bytes / (len a + len b), the spans counted before joining; 1 for two empty texts.
  double similarity = 1;
};

tokenDiff tokens(std::string_view a, std::string_view b, splitter split);
// Words (letters, decimal digits, "_"), runs of white space other than line feeds, and
// every other character alone.
void wordTokens(std::string_view text, std::vector<Range>& out);
// One user-perceived character each: a rune with its following non-spacing and enclosing
// marks, zero width joiners and variation selectors.
void charTokens(std::string_view text, std::vector<Range>& out);
bool isWord(char32_t r);
// Appends r, or extends the last range to r's end when only white space other than line feeds
// lies between them.
void join(std::vector<Range>& ranges, Range r, std::string_view text);

}  // namespace vexa::diff
