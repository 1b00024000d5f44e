/*
 * Turns script text into tokens one call at a time, holding a single current byte in ch_ and
 * looking at most one byte further to choose a token. NextToken skips blanks, notes the position,
 * then picks a reader by the current byte; each reader leaves ch_ on the first byte it did not
 * use, which is where the next call starts. All movement goes through readChar, which keeps line
 * and column right even inside strings and patterns that span lines.
 */
#include "internal/tape/lexer.h"

#include <cstdint>

#include "base/utf8.h"

namespace kelvo::tape {
namespace {

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The first readChar loads byte 0 and moves the column from 0 to 1, so NextToken can rely on ch_
// from the start.
Lexer::Lexer(std::string_view text) : input_(text) { readChar(); }

void Lexer::readChar() {
  // The line goes up when the newline is left, not when it is reached, so a newline token still
  // carries the line it ends.
  if (ch_ == '\n') {
    ++line_;
    column_ = 1;
  } else {
    ++column_;
  }
  // Zero stands for the end, so a zero byte in the text also ends the script there. The cast keeps
  // bytes above 127 positive for the letter tests.
  ch_ = next_pos_ < input_.size() ? static_cast<unsigned char>(input_[next_pos_]) : 0;
  pos_ = next_pos_;
  ++next_pos_;
}

unsigned char Lexer::peekChar() const {
  return next_pos_ < input_.size() ? static_cast<unsigned char>(input_[next_pos_]) : 0;
}

void Lexer::skipWhitespace() {
  while (ch_ == ' ' || ch_ == '\t' || ch_ == '\r') readChar();
}

void Lexer::skipComment() {
  while (ch_ != '\n' && ch_ != 0) readChar();
}

Token Lexer::NextToken() {
  skipWhitespace();
  Token tok;
  tok.Line = line_;
  tok.Column = column_;
  auto single = [&](TokenType type) {
    tok.Type = type;
    tok.Literal = std::string(1, static_cast<char>(ch_));
    readChar();
    return tok;
  };
  switch (ch_) {
    case 0:
      tok.Type = TokEOF;
      return tok;
    case '\n':
      return single(TokNewline);
    case '"':
    case '\'':
    case '`':
      tok.Type = TokString;
      tok.Literal = readString(ch_);
      return tok;
    case '#':
      // The newline is left unread, so a commented line still yields its newline token. The nested
      // call then finds a newline or the end, and the recursion goes no deeper.
      skipComment();
      return NextToken();
    case '(':
      return single(TokLParen);
    case ')':
      return single(TokRParen);
    case '+':
      return single(TokPlus);
    case ',':
      return single(TokComma);
    case '@':
      return single(TokAt);
    case '/':
      // A slash opens a pattern only before another slash or an identifier byte: "//" is an empty
      // pattern, while "/^" gives a lone slash and then an illegal token.
      if (peekChar() == '/' || isIdentifierChar(peekChar())) {
        tok.Type = TokSlash;
        tok.Literal = readRegex();
        return tok;
      }
      return single(TokSlash);
    default:
      break;
  }
  if (isDigit(ch_)) {
    tok.Literal = readNumberWithDecimal();
    if (!isLetter(ch_)) {
      tok.Type = TokNumber;
      return tok;
    }
    // A number with letters after it is a duration; units are checked by the parser.
    while (true) {
      while (isLetter(ch_)) {
        tok.Literal += static_cast<char>(ch_);
        readChar();
      }
      // For "1h30m" the loop adds "h", then "30", then "m". "1h30" stops after the digits and is
      // still a duration.
      if (!isDigit(ch_)) break;
      tok.Literal += readNumberWithDecimal();
      if (!isLetter(ch_)) break;
    }
    tok.Type = TokDuration;
    return tok;
  }
  if (isLetter(ch_) || ch_ == '_') {
    tok.Literal = readIdentifier();
    tok.Type = LookupKeyword(tok.Literal);
    return tok;
  }
  return single(TokIllegal);
}

std::string Lexer::readString(unsigned char quote) {
  std::string out;
  readChar();  // the opening quote
  while (ch_ != quote && ch_ != 0) {
    if (ch_ != '\\') {
      out += static_cast<char>(ch_);
      readChar();
      continue;
    }
    readChar();
    switch (ch_) {
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'v':
        out += '\v';
        break;
      case 'x':
      case 'u':
      case 'U':
        // A bad escape consumes nothing, so only its letter is added here and the rest is read as
        // ordinary text: "\xZZ" gives "xZZ".
        if (!readHexEscape(out)) out += static_cast<char>(ch_);
        break;
      default:
        // Quotes, backslashes and any other byte stand for themselves; a backslash at the
        // very end leaves a zero byte.
        out += static_cast<char>(ch_);
        break;
    }
    readChar();
  }
  // At the end of the input there is no closing quote to step over; an unterminated string returns
  // what it gathered.
  if (ch_ == quote) readChar();
  return out;
}

bool Lexer::readHexEscape(std::string& out) {
  size_t digits = ch_ == 'x' ? 2 : ch_ == 'u' ? 4 : 8;
  // The first test keeps the unsigned subtraction from wrapping. All digits are checked before any
  // is consumed, so a failure leaves the position untouched.
  if (input_.size() < next_pos_ || input_.size() - next_pos_ < digits) return false;
  uint32_t value = 0;
  for (size_t i = 0; i < digits; ++i) {
    int v = hexValue(static_cast<unsigned char>(input_[next_pos_ + i]));
    if (v < 0) return false;
    value = value * 16 + static_cast<uint32_t>(v);
  }
  if (ch_ == 'x') {
    out += static_cast<char>(value);
  } else {
    if (!(value < 0xD800 || (value >= 0xE000 && value <= 0x10FFFF))) return false;
    base::utf8::Append(out, static_cast<char32_t>(value));
  }
  // This stops on the last digit; the readChar at the end of the loop in readString steps past it.
  for (size_t i = 0; i < digits; ++i) readChar();
  return true;
}

std::string Lexer::readIdentifier() {
  size_t start = pos_;
  readChar();
  while (isIdentifierChar(ch_) || ch_ == '.' || ch_ == '-') readChar();
  return input_.substr(start, pos_ - start);
}

std::string Lexer::readNumberWithDecimal() {
  size_t start = pos_;
  while (isDigit(ch_)) readChar();
  // The dot belongs to the number only when a digit follows, so "1." gives the number 1 and leaves
  // the dot.
  if (ch_ == '.' && isDigit(peekChar())) {
    readChar();
    while (isDigit(ch_)) readChar();
  }
  return input_.substr(start, pos_ - start);
}

std::string Lexer::readRegex() {
  std::string out;
  readChar();  // the opening slash
  while (ch_ != '/' && ch_ != 0) {
    if (ch_ == '\\') {
      // The backslash is kept for the regex engine, and the byte after it is copied unseen, so
      // "\/" does not close the pattern. Newlines do not close it either.
      out += '\\';
      readChar();
      if (ch_ == 0) break;
    }
    out += static_cast<char>(ch_);
    readChar();
  }
  if (ch_ == '/') readChar();
  return out;
}

}  // namespace kelvo::tape
