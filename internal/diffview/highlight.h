#pragma once

// Highlight spans for the lines of a source text: byte ranges of each line tagged with one of
// fifteen colour classes, for diffs (lexer from the file path or a "#!" line) and for fenced
// code in agent markdown (lexer from the language name).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/diffview/lexer.h"
#include "internal/diffview/registry.h"

namespace kelvo::diffview {

enum Class : uint8_t {
  Plain = 0,
  Keyword = 1,
  Type = 2,
  Func = 3,
  Builtin = 4,
  String = 5,
  Number = 6,
  Comment = 7,
  Operator = 8,
  Punct = 9,
  Preproc = 10,
  Tag = 11,
  Attr = 12,
  Heading = 13,
  Meta = 14,
};
inline constexpr int NumClasses = 15;

struct Span {
  int Start = 0;
  int End = 0;
  enum Class Class = Plain;
  bool operator==(const Span&) const = default;
};

using LineSpans = std::vector<std::vector<Span>>;

inline constexpr size_t maxHighlightBytes = 524288;
inline constexpr size_t maxHighlightLine = 4096;
inline constexpr size_t langMissMax = 64;

// One span list per line, or nothing when the text cannot be highlighted.
std::optional<LineSpans> Highlight(std::string_view path, const std::vector<std::string>& lines);
std::optional<LineSpans> HighlightLang(std::string_view lang, const std::vector<std::string>& lines);

// The lexer registry is GetRegistry() of registry.h (a function named like the class would
// hide it).

enum Class classOf(TokenType t);
LexerPtr lexerFor(std::string_view path, std::string_view text);
LexerPtr lexerForLang(std::string_view lang);

}  // namespace kelvo::diffview
