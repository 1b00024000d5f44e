#pragma once

// The table-driven line lexer that colours most languages: comment markers, string forms,
// word tables and a handful of switches, read by one scanning routine.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "vexa/ui/editor/syntax.h"

namespace vexa::editor {

// One string syntax of a language.
struct lexString {
  std::string open, close;
  char escape = 0;
  bool multiline = false;
  std::string interpOpen, interpClose;
  std::string prefix;
  bool dollar = false;
  TokenKind kind = TokenString;
};

// Looked up by views of the line, without a string made for each word.
struct wordHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using wordTable = std::unordered_map<std::string, TokenKind, wordHash, std::equal_to<>>;

// Builds a word table from kinds and texts: each text is split at white space and every word
// maps to the kind given last before it; a later entry replaces an earlier one.
using wordItem = std::variant<TokenKind, const char*>;
wordTable words(std::initializer_list<wordItem> items);

// The token list being built; runs of one kind merge and empty or backward runs drop.
struct lexOut {
  Tokens* toks;
  size_t base;  // tokens before this index belong to the caller
  void add(int end, TokenKind k);
};

// The next occurrence of one byte at or after an offset, remembered for the rest of a line so
// that many openers without a closer do not each search to the line end.
struct closerMemo {
  size_t from = std::string_view::npos;  // where the remembered search began
  size_t found = std::string_view::npos;
  size_t next(std::string_view line, size_t j, char c);
};

class lexer final : public Tokenizer {
 public:
  std::vector<std::string> lineComments;
  std::vector<std::pair<std::string, std::string>> blockComments;
  bool nestComments = false;
  // Shared where languages share one list.
  std::shared_ptr<const std::vector<lexString>> strings;
  wordTable words;
  bool foldCase = false;
  std::string identChars;
  bool capitalTypes = false;
  bool calls = false;
  bool keys = false;
  char decorator = 0;
  bool directives = false;
  bool regexps = false;
  bool variables = false;
  std::string operators;

  uint64_t Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const override;

  bool startsComment(std::string_view s) const;
  bool prefixes() const { return hasPrefixes_; }
  // Called once the fields are set.
  void finish();

  struct lexState {
    std::string_view line;
    lexOut out{nullptr, 0};
    int mode = 0;
    int depth = 0;
    uint64_t stack = 0;
    bool prevDot = false;
    bool regexOK = true;
    closerMemo brace;
    // Where a failed regular-expression scan passed and whether it was inside a class there
    // (bit 1 outside, bit 2 inside): a later scan in the same place and state fails too.
    std::vector<uint8_t> reFail;
  };
  std::pair<size_t, bool> stringStart(lexState& st, size_t i, std::string_view prefix) const;

 private:
  size_t inComment(lexState& st, size_t i) const;
  size_t inString(lexState& st, size_t i) const;
  size_t code(lexState& st, size_t i) const;
  bool hasPrefixes_ = false;
  // First bytes of listed words that no identifier starts with ("@end", ".PHONY", "~").
  std::string markStarts_;
  // The bytes a comment or an unprefixed string can start with; before finish, all of them.
  std::array<bool, 256> opens_ = filled(true);
  static constexpr std::array<bool, 256> filled(bool v) {
    std::array<bool, 256> a{};
    a.fill(v);
    return a;
  }
};

inline constexpr int lexModeComment = 1;
inline constexpr int lexModeString = 32;

bool identStart(std::string_view s, std::string_view extra);
bool identPart(std::string_view s, std::string_view extra);
char32_t firstRune(std::string_view s);
size_t dollarEnd(std::string_view line, size_t i);

size_t dollarEnd(std::string_view line, size_t i, closerMemo& memo);

// Helpers the hand-written lexers share.
inline bool isAlpha(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool isAlnum(unsigned char c) { return isAlpha(c) || isDigit(c); }
inline bool at(std::string_view s, size_t i, std::string_view p) {
  return i <= s.size() && s.substr(i).starts_with(p);
}

}  // namespace vexa::editor
