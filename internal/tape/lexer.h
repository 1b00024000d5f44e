#pragma once

// The lexer of tape scripts: bytes to tokens with line and column. It never fails; a byte it
// cannot place becomes an "ILLEGAL" token for the parser to report.

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/tape/token.h"

namespace kelvo::tape {

class Lexer {
 public:
  explicit Lexer(std::string_view input);

  // The next token; "EOF" for ever at the end.
  Token NextToken();

 private:
  void readChar();
  unsigned char peekChar() const;
  void skipWhitespace();
  void skipComment();
  std::string readString(unsigned char quote);
  bool readHexEscape(std::string& out);
  std::string readIdentifier();
  std::string readNumberWithDecimal();
  std::string readRegex();

  std::string input_;
  size_t pos_ = 0;        // offset of ch_
  size_t next_pos_ = 0;   // offset of the next byte to read
  unsigned char ch_ = 0;  // 0 past the end
  int line_ = 1;          // position of ch_
  int column_ = 0;
};

}  // namespace kelvo::tape
