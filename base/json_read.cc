/*
 * Reads JSON in two stages: Checker walks the text against the grammar and reports the first error
 * with its position, and the Decoder methods then pull values out of text that has passed. Decoder
 * mostly looks at a value's first character and advances by known lengths, so it depends on that
 * earlier check rather than repeating it. Both keep a byte position into a text they view but do
 * not own. Type mismatches found while decoding do not stop the walk: the first one is stored, and
 * Finish hands it back at the end. Strings share one unescaping routine, which the strict check
 * also uses to compare member names.
 */
#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/json.h"
#include "base/utf8.h"

namespace base::json {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that isHex accepts; anything else gives a meaningless number, as there is no
// error result. For example 'b' gives 1 + 10 = 11.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Declared ahead of its definition because Checker::memberName needs it.
size_t unescapeString(std::string_view s, size_t pos, std::string& out, bool keepBytes);

// Validates a whole text without recursion: containers are tracked on an explicit stack. A
// strict checker also refuses strings that are not valid UTF-8 and repeated member names.
class Checker {
 public:
  explicit Checker(std::string_view s, bool strict = false) : s_(s), strict_(strict) {}

  // Each pass of the outer loop begins at the first character of a value, with white space already
  // skipped. The inner loop runs after a complete value and either closes containers, breaks out
  // for the next value, or ends at the top level.
  Status Run() {
    std::vector<char> stack;
    skipSpace();
    for (;;) {
      // At the start of a value.
      if (i_ == s_.size()) return Err(end());
      char c = s_[i_];
      if (c == '{' || c == '[') {
        stack.push_back(c);
        // Tested after the push, so exactly kMaxDepth open containers are accepted and one more is
        // refused.
        if (stack.size() > static_cast<size_t>(kMaxDepth)) {
          return Err(Error::Make<SyntaxError>("exceeded max depth", i_ + 1));
        }
        if (strict_ && c == '{') names_.emplace_back();
        ++i_;
        skipSpace();
        if (i_ == s_.size()) return Err(end());
        // An empty container is closed here and then treated as a finished value. A closing
        // bracket is accepted only here or after a value, so in "[1,]" the ']' meets the
        // start-of-value branch and is refused.
        if (s_[i_] == (c == '{' ? '}' : ']')) {
          ++i_;
          stack.pop_back();
          if (strict_ && c == '{') names_.pop_back();
        } else if (c == '{') {
          TRY(memberName());
          continue;
        } else {
          continue;
        }
      } else if (c == '"') {
        TRY(string());
      } else if (c == '-' || isDigit(c)) {
        TRY(number());
      } else if (c == 't') {
        TRY(literal("true"));
      } else if (c == 'f') {
        TRY(literal("false"));
      } else if (c == 'n') {
        TRY(literal("null"));
      } else {
        return Err(bad("looking for beginning of value"));
      }
      // After a value: close containers, or move to the next element.
      for (;;) {
        skipSpace();
        // With no container open the value was the whole document, so only the white space just
        // skipped may follow it.
        if (stack.empty()) {
          if (i_ != s_.size()) return Err(bad("after top-level value"));
          return Ok();
        }
        if (i_ == s_.size()) return Err(end());
        char top = stack.back();
        char d = s_[i_];
        if (d == ',') {
          ++i_;
          skipSpace();
          if (top == '{') TRY(memberName());
          break;
        }
        // The bracket must match the innermost container: "[1}" fails here even though '}' closes
        // some other kind.
        if (d == (top == '{' ? '}' : ']')) {
          ++i_;
          stack.pop_back();
          if (strict_ && top == '{') names_.pop_back();
          // The closed container is itself a finished value of its parent, so the same checks run
          // again one level up.
          continue;
        }
        return Err(bad(top == '{' ? "after object key:value pair" : "after array element"));
      }
    }
  }

 private:
  void skipSpace() {
    while (i_ < s_.size() && isSpace(s_[i_])) ++i_;
  }

  Error end() const { return Error::Make<SyntaxError>("unexpected end of JSON input", s_.size()); }

  // Needs i_ to be on an existing byte, so callers test for the end of the text first. The
  // position is counted from 1: a bad first byte is reported as 1.
  Error bad(std::string_view context) const {
    return Error::Make<SyntaxError>(
        "invalid character " + QuoteRune(static_cast<unsigned char>(s_[i_])) + " " +
            std::string(context),
        i_ + 1);
  }

  // A member name and its ':', then white space up to the value.
  Status memberName() {
    if (i_ == s_.size()) return Err(end());
    if (s_[i_] != '"') return Err(bad("looking for beginning of object key string"));
    const size_t at = i_;
    TRY(string());
    if (strict_) {
      std::string name;
      unescapeString(s_, at + 1, name, true);
      if (!names_.back().insert(std::move(name)).second) {
        return Err(Error::Make<SyntaxError>(
            "duplicate member name " + std::string(s_.substr(at, i_ - at)), at + 1));
      }
    }
    skipSpace();
    if (i_ == s_.size()) return Err(end());
    if (s_[i_] != ':') return Err(bad("after object key"));
    ++i_;
    skipSpace();
    return Ok();
  }

  // Starts on the opening quote and leaves i_ just past the closing one.
  Status string() {
    ++i_;
    for (;;) {
      if (i_ == s_.size()) return Err(end());
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return Ok();
      }
      // Raw control characters, including tab and newline, must be written as escapes inside a
      // string.
      if (c < 0x20) return Err(bad("in string literal"));
      // Without strict, bytes from 0x80 up pass one at a time below, and bad UTF-8 is left for the
      // decoder to replace.
      if (strict_ && c >= 0x80) {
        utf8::Decoded d = utf8::Decode(s_.substr(i_));
        if (!d.valid) return Err(Error::Make<SyntaxError>("invalid UTF-8 in string literal", i_ + 1));
        i_ += d.size;
        continue;
      }
      if (c != '\\') {
        ++i_;
        continue;
      }
      ++i_;
      if (i_ == s_.size()) return Err(end());
      char e = s_[i_];
      if (e == 'u') {
        ++i_;
        for (int k = 0; k < 4; ++k, ++i_) {
          if (i_ == s_.size()) return Err(end());
          if (!isHex(s_[i_])) return Err(bad("in \\u hexadecimal character escape"));
        }
        // i_ now stands just past the four hex digits, which is where surrogate() expects it.
        if (strict_) TRY(surrogate());
        continue;
      }
      if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return Err(bad("in string escape code"));
      }
      ++i_;
    }
  }

  // After a \\u escape: a high surrogate must be followed by an escaped low one, and a low one
  // must not stand alone.
  Status surrogate() {
    uint32_t r = 0;
    // Rebuilds the code unit from the four digits just passed, shifting by 4 bits per digit.
    for (size_t k = i_ - 4; k < i_; ++k) r = r << 4 | static_cast<uint32_t>(hexValue(s_[k]));
    if (r < 0xD800 || r >= 0xE000) return Ok();
    auto lowAt = [&](size_t p) {
      if (p + 6 > s_.size() || s_[p] != '\\' || s_[p + 1] != 'u') return false;
      uint32_t lo = 0;
      for (size_t k = p + 2; k < p + 6; ++k) {
        if (!isHex(s_[k])) return false;
        lo = lo << 4 | static_cast<uint32_t>(hexValue(s_[k]));
      }
      return lo >= 0xDC00 && lo < 0xE000;
    };
    if (r < 0xDC00 && lowAt(i_)) {
      // Steps over the low half as well; otherwise the next pass of string() would see it standing
      // alone and refuse it.
      i_ += 6;
      return Ok();
    }
    return Err(Error::Make<SyntaxError>("invalid UTF-8 in string literal: a lone surrogate", i_));
  }

  Status digits(std::string_view context) {
    if (i_ == s_.size()) return Err(end());
    if (!isDigit(s_[i_])) return Err(bad(context));
    while (i_ < s_.size() && isDigit(s_[i_])) ++i_;
    return Ok();
  }

  // Entered on '-' or a digit, and stops at the first character that cannot continue the number,
  // leaving Run to judge what follows.
  Status number() {
    if (s_[i_] == '-') {
      ++i_;
      if (i_ == s_.size()) return Err(end());
      if (!isDigit(s_[i_])) return Err(bad("in numeric literal"));
    }
    // A leading zero ends the integer part. In "01" the number is just 0, and Run then refuses the
    // '1' as a character after a value.
    if (s_[i_] == '0') {
      ++i_;
    } else {
      TRY(digits("in numeric literal"));
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      TRY(digits("after decimal point in numeric literal"));
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      TRY(digits("in exponent of numeric literal"));
    }
    return Ok();
  }

  // Run chose the word by its first letter, so matching starts at the second.
  Status literal(std::string_view word) {
    ++i_;
    for (size_t k = 1; k < word.size(); ++k, ++i_) {
      if (i_ == s_.size()) return Err(end());
      if (s_[i_] != word[k]) {
        return Err(bad("in literal " + std::string(word) + " (expecting " +
                       QuoteRune(static_cast<unsigned char>(word[k])) + ")"));
      }
    }
    return Ok();
  }

  std::string_view s_;
  bool strict_ = false;
  size_t i_ = 0;
  // Grows and shrinks with the '{' entries of the stack in Run, so back() belongs to the innermost
  // open object. The same name may therefore appear in two different objects.
  std::vector<std::set<std::string>> names_;  // strict: the member names of each open object
};

// Created on the first call and kept for the life of the process, so callers must not free it.
locale_t cLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// The caller guarantees four hex digits from at; neither the length nor the characters are checked
// here.
uint32_t hex4(std::string_view s, size_t at) {
  uint32_t v = 0;
  for (size_t k = 0; k < 4; ++k) v = v << 4 | static_cast<uint32_t>(hexValue(s[at + k]));
  return v;
}

}  // namespace

namespace detail {
Status Check(std::string_view text) { return Checker(text).Run(); }
Status CheckStrict(std::string_view text) { return Checker(text, true).Run(); }
}  // namespace detail

bool Valid(std::string_view text) { return detail::Check(text).has_value(); }

void Decoder::skipSpace() {
  while (pos_ < s_.size() && isSpace(s_[pos_])) ++pos_;
}

// Moves pos_ past white space, which is why other methods call it just for that effect. At the end
// of the text it returns '\0'.
char Decoder::Peek() {
  skipSpace();
  return pos_ < s_.size() ? s_[pos_] : '\0';
}

// Tests only the first letter and then steps over all four. When it returns false the value is
// still unread, so the caller can go on to read it as another type.
bool Decoder::ReadNull() {
  if (Peek() != 'n') return false;
  pos_ += 4;
  return true;
}

// Anything not starting with 't' is taken as false and five characters are skipped, so call it
// only when a boolean is next.
bool Decoder::ReadBool() {
  bool b = Peek() == 't';
  pos_ += b ? 4 : 5;
  return b;
}

// Collects the run of characters that can occur in a number without checking their order. The
// result is a view into the input, and is empty if no number is next.
std::string_view Decoder::ReadNumber() {
  Peek();
  size_t start = pos_;
  while (pos_ < s_.size()) {
    char c = s_[pos_];
    if (!isDigit(c) && c != '-' && c != '+' && c != '.' && c != 'e' && c != 'E') break;
    ++pos_;
  }
  return s_.substr(start, pos_ - start);
}

namespace {

// Decodes the string whose content starts at pos of a well-formed text into out and returns
// the position after its closing quote. Bytes that are not valid UTF-8 become U+FFFD, or
// stay as they are with keepBytes.
size_t unescapeString(std::string_view s, size_t pos, std::string& out, bool keepBytes) {
  // Has no end-of-text test: the closing quote is what stops the loop. Output is appended, so out
  // keeps whatever it held before.
  for (;;) {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c == '"') return pos + 1;
    if (c >= 0x80) {
      utf8::Decoded d = utf8::Decode(s.substr(pos));
      if (keepBytes && !d.valid) {
        // Pushes the single byte c while pos moves by d.size, so keeping bytes intact relies on
        // Decode giving size 1 for an invalid one.
        out.push_back(static_cast<char>(c));
      } else {
        utf8::Append(out, d.rune);  // U+FFFD for each invalid byte
      }
      pos += d.size;
      continue;
    }
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    char e = s[pos + 1];
    pos += 2;
    switch (e) {
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        char32_t r = hex4(s, pos);
        pos += 4;
        if (r >= 0xD800 && r < 0xE000) {
          // A high surrogate followed by an escaped low one makes one character; any other
          // surrogate stands for U+FFFD.
          if (r < 0xDC00 && pos + 6 <= s.size() && s[pos] == '\\' && s[pos + 1] == 'u' &&
              isHex(s[pos + 2]) && isHex(s[pos + 3]) && isHex(s[pos + 4]) &&
              isHex(s[pos + 5])) {
            char32_t lo = hex4(s, pos + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
              r = 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00);
              pos += 6;
              utf8::Append(out, r);
              break;
            }
          }
          r = utf8::kReplacement;
        }
        utf8::Append(out, r);
        break;
      }
      default: out.push_back(e); break;  // '"', '\\' and '/'
    }
  }
}

}  // namespace

void Decoder::ReadString(std::string& out) {
  Peek();
  ++pos_;  // the opening quote
  out.clear();
  // Most strings hold no escapes and only valid UTF-8: take them whole.
  size_t end = pos_;
  while (end < s_.size() && s_[end] != '"' && s_[end] != '\\') ++end;
  // Invalid UTF-8 must take the slow path, where the bad bytes are replaced.
  if (end < s_.size() && s_[end] == '"' && utf8::Valid(s_.substr(pos_, end - pos_))) {
    out.assign(s_.substr(pos_, end - pos_));
    pos_ = end + 1;
    return;
  }
  // pos_ has not moved during the scan, so decoding starts again from the first character of the
  // string.
  pos_ = unescapeString(s_, pos_, out, false);
}

// Takes the literal with both quotes: decoding starts after the first and stops at the last. The
// reserved size is enough, since a six-byte escape yields at most three bytes and a twelve-byte
// pair four.
std::string UnquoteKeepingBytes(std::string_view literal) {
  std::string out;
  out.reserve(literal.size());
  unescapeString(literal, 1, out, true);
  return out;
}

// Steps over one whole value and returns its text without surrounding white space. One counter
// serves both bracket kinds, which suffices because the text is known to nest correctly. A scalar
// leaves depth at 0, so the loop ends after one pass.
std::string_view Decoder::Skip() {
  Peek();
  size_t start = pos_;
  int depth = 0;
  do {
    char c = s_[pos_];
    if (c == '"') {
      ++pos_;
      while (s_[pos_] != '"') pos_ += s_[pos_] == '\\' ? 2 : 1;
      ++pos_;
    } else if (c == '{' || c == '[') {
      ++depth;
      ++pos_;
    } else if (c == '}' || c == ']') {
      --depth;
      ++pos_;
    } else if (c == ',' || c == ':' || isSpace(c)) {
      ++pos_;
    } else {
      // A number or a literal.
      while (pos_ < s_.size() && std::string_view(",:]} \t\r\n").find(s_[pos_]) ==
                                     std::string_view::npos) {
        ++pos_;
      }
    }
  } while (depth > 0);
  return s_.substr(start, pos_ - start);
}

void Decoder::ReadValue(Value& out) {
  // Without recursion: nesting may be as deep as kMaxDepth, too deep for the stack.
  std::vector<Value*> open;  // containers being filled, innermost last
  Value* slot = &out;
  for (;;) {
    switch (Peek()) {
      case 'n':
        pos_ += 4;
        *slot = Value();
        break;
      case 't':
      case 'f':
        *slot = Value(ReadBool());
        break;
      case '"': {
        std::string s;
        ReadString(s);
        *slot = Value(std::move(s));
        break;
      }
      case '[':
        ++pos_;
        *slot = Value(Array());
        open.push_back(slot);
        break;
      case '{':
        ++pos_;
        *slot = Value(Object());
        open.push_back(slot);
        break;
      default:
        *slot = Value::FromNumberText(ReadNumber()).value();
    }
    // The next slot to fill. Parents are not touched while a child is open, so the
    // pointers stay valid.
    for (slot = nullptr; slot == nullptr; open.pop_back()) {
      if (open.empty()) return;
      Value* top = open.back();
      // If neither branch breaks, the container has just closed: the loop step pops it and its
      // parent is asked next. A break skips that step, so a container stays on the stack while it
      // still has contents.
      if (Array* a = top->mutable_array()) {
        if (NextElement()) {
          slot = &a->emplace_back();
          break;
        }
      } else {
        std::string key;
        if (NextMember(key)) {
          slot = &(*top->mutable_object())[key];
          *slot = Value();  // a repeated member: the later one wins
          break;
        }
      }
    }
  }
}

void Decoder::BeginObject() {
  Peek();
  ++pos_;
}

// Call BeginObject first, then call this until it returns false. After true, pos_ is just past the
// ':' and the caller must consume exactly one value, by reading or Skip, before the next call.
bool Decoder::NextMember(std::string& key) {
  char c = Peek();
  if (c == '}') {
    ++pos_;
    return false;
  }
  // The first member has no comma before it, so one is skipped only if present.
  if (c == ',') ++pos_;
  ReadString(key);
  Peek();
  ++pos_;  // ':'
  return true;
}

void Decoder::BeginArray() {
  Peek();
  ++pos_;
}

// Follows the same protocol as NextMember, after BeginArray: each true must be followed by
// consuming one value.
bool Decoder::NextElement() {
  char c = Peek();
  if (c == ']') {
    ++pos_;
    return false;
  }
  if (c == ',') ++pos_;
  return true;
}

// With record_ "T" and path_ holding "a" and "b" this gives "T.a.b". At the top level, where path_
// is empty, the result is empty even if record_ is set.
std::string Decoder::fieldPath() const {
  if (path_.empty()) return "";
  std::string out(record_);
  for (std::string_view p : path_) {
    out.push_back('.');
    out.append(p);
  }
  return out;
}

// Consumes the mismatched value, so the caller can carry on with the next member or element.
void Decoder::TypeError(std::string_view type) {
  char c = Peek();
  const char* what = "number";
  if (c == '"') what = "string";
  else if (c == '{') what = "object";
  else if (c == '[') what = "array";
  else if (c == 't' || c == 'f') what = "bool";
  // Taken before Skip moves pos_, so the error points at the first byte of the value.
  size_t at = pos_;
  Skip();
  if (!error_) {
    error_ = Error::Make<UnmarshalTypeError>(what, std::string(type), fieldPath(),
                                             static_cast<int64_t>(at));
  }
}

// Call it right after ReadNumber: the start is worked out backwards from pos_. A literal "300"
// ending at 8 is reported at 5. Nothing is skipped, as the number is already consumed.
void Decoder::NumberError(std::string_view literal, std::string_view type) {
  if (!error_) {
    error_ = Error::Make<UnmarshalTypeError>("number " + std::string(literal), std::string(type),
                                             fieldPath(),
                                             static_cast<int64_t>(pos_ - literal.size()));
  }
}

// The first error wins; later ones are dropped.
void Decoder::SaveError(Error e) {
  if (!error_) error_ = std::move(e);
}

std::optional<double> Decoder::ParseFloat(std::string_view literal, int bits) {
  // strtod with the C locale: the process locale may use a decimal comma.
  std::string text(literal);
  // Parsing straight to float rounds once, where going through double could round twice. The range
  // differs too: "1e39" overflows to infinity here and gives nullopt, but fits a double.
  if (bits == 32) {
    float f = strtof_l(text.c_str(), nullptr, cLocale());
    if (std::isinf(f)) return std::nullopt;
    return f;
  }
  double d = strtod_l(text.c_str(), nullptr, cLocale());
  if (std::isinf(d)) return std::nullopt;
  return d;
}

// Call after the last value has been read. The stored error is copied out, so it stays set in the
// decoder.
Status Decoder::Finish() {
  if (error_) return Err(*error_);
  return Ok();
}

}  // namespace base::json
