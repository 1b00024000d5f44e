#pragma once

// Tokens of the tape language and its keyword table.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace kelvo::tape {

// The kind of a token, by its name ("EOF", "STRING", "Type", "true"...). Kinds appear in
// error messages, so the names are part of the language. The name always points into
// static storage: the constants below, or the keyword table.
class TokenType {
 public:
  constexpr TokenType() = default;
  constexpr explicit TokenType(std::string_view name) : name_(name) {}

  constexpr std::string_view Name() const { return name_; }
  std::string String() const { return std::string(name_); }

  // The 54 keywords that start commands (every keyword but "true" and "false").
  bool IsCommand() const;
  // "Ctrl", "Alt", "Shift".
  bool IsModifier() const;
  // "Up", "Down", "Left", "Right", "Home", "End".
  bool IsNavigationKey() const;

  friend constexpr bool operator==(TokenType a, TokenType b) { return a.name_ == b.name_; }
  friend constexpr bool operator==(TokenType a, std::string_view b) { return a.name_ == b; }

 private:
  std::string_view name_ = "ILLEGAL";
};

inline constexpr TokenType TokEOF{"EOF"};
inline constexpr TokenType TokNewline{"NEWLINE"};
inline constexpr TokenType TokString{"STRING"};
inline constexpr TokenType TokNumber{"NUMBER"};
inline constexpr TokenType TokDuration{"DURATION"};
inline constexpr TokenType TokIdentifier{"IDENTIFIER"};
inline constexpr TokenType TokSlash{"SLASH"};
inline constexpr TokenType TokAt{"AT"};
inline constexpr TokenType TokPlus{"PLUS"};
inline constexpr TokenType TokComma{"COMMA"};
inline constexpr TokenType TokLParen{"LPAREN"};
inline constexpr TokenType TokRParen{"RPAREN"};
inline constexpr TokenType TokIllegal{"ILLEGAL"};

struct Token {
  TokenType Type;
  std::string Literal;
  int Line = 0;    // from 1
  int Column = 0;  // from 1, in bytes
};

// The 56 keywords, each mapped to the kind of the same name.
const std::map<std::string_view, TokenType>& KeywordTokenMap();
// The same entries keyed by the lower-case keyword.
const std::map<std::string, TokenType>& keywordTokenMapLower();

// The kind of a word: its keyword in any letter case, else "IDENTIFIER".
TokenType LookupKeyword(std::string_view ident);

// Byte classes of the lexer: letters are the letters of Latin-1, so each byte of a
// multi-byte character is classified on its own.
bool isLetter(unsigned char c);
bool isIdentifierChar(unsigned char c);

}  // namespace kelvo::tape
