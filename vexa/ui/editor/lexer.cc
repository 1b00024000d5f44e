/*
 * Splits one line at a time into coloured tokens, steered by a lexer's marker lists, word table
 * and switches. Tokenize unpacks the state left by the line before, then passes the current offset
 * to inString, inComment or code, as the mode says; each adds tokens and returns the offset to go
 * on from. code opens strings and comments by setting the mode, and a string can return to code
 * for an embedded expression, with the way back kept on a small stack. A token holds its end but
 * no start, which is the end of the token before. finish must run before the first line.
 */
#include "vexa/ui/editor/lexer.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "base/textutil.h"
#include "base/utf8.h"

namespace vexa::editor {

wordTable words(std::initializer_list<wordItem> items) {
  wordTable out;
  // Texts listed before the first kind map to TokenText.
  TokenKind k = TokenText;
  for (const wordItem& it : items) {
    if (const TokenKind* kind = std::get_if<TokenKind>(&it)) {
      k = *kind;
      continue;
    }
    for (std::string_view w : base::text::Fields(std::get<const char*>(it))) out[std::string(w)] = k;
  }
  return out;
}

void lexOut::add(int end, TokenKind k) {
  // Only tokens added since base are merged or compared, so the caller's last token is never
  // stretched. With ends 3 Text, 3 String, 5 Text, the second is dropped and the third extends the
  // first to 5.
  if (toks->size() > base) {
    Token& last = toks->back();
    if (last.End >= end) return;
    if (last.Kind == k) {
      last.End = end;
      return;
    }
  } else if (end <= 0) {
    return;
  }
  toks->push_back({end, k});
}

char32_t firstRune(std::string_view s) { return base::utf8::Decode(s).rune; }

bool identStart(std::string_view s, std::string_view extra) {
  if (s.empty()) return false;
  auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) {
    if (isAlpha(c) || c == '_') return true;
    // These two can continue a word when extra lists them, but not start one: with "-" in extra,
    // "a-b" is one word while "-b" starts outside the identifier step.
    if (c == '-' || c == '.') return false;
    return extra.find(static_cast<char>(c)) != std::string_view::npos;
  }
  return u_isalpha(static_cast<UChar32>(firstRune(s)));
}

bool identPart(std::string_view s, std::string_view extra) {
  if (s.empty()) return false;
  auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) {
    if (isAlnum(c) || c == '_') return true;
    return extra.find(static_cast<char>(c)) != std::string_view::npos;
  }
  auto r = static_cast<UChar32>(firstRune(s));
  int8_t t = u_charType(r);
  // Decimal digits and combining marks of other scripts continue a word though identStart refuses
  // them at its head.
  return u_isalpha(r) || t == U_DECIMAL_DIGIT_NUMBER || t == U_NON_SPACING_MARK;
}

size_t closerMemo::next(std::string_view line, size_t j, char c) {
  // An earlier search from at or before j that found nothing, or something at or after j, still
  // answers for j. After a search from 2 that found 9, asking at 5 gives 9 and asking at 10
  // searches again. The byte and the line are not recorded, so one memo must serve one byte on one
  // line.
  if (from != std::string_view::npos && from <= j && (found == std::string_view::npos || found >= j)) {
    return found;
  }
  from = j;
  found = line.find(c, j);
  return found;
}

// Returns the end of the variable whose "$" is at i. A result of i + 1 means that nothing after
// the "$" forms a name, which code uses to reject the match.
size_t dollarEnd(std::string_view line, size_t i, closerMemo& memo) {
  size_t j = i + 1;
  if (j >= line.size()) return j > line.size() ? line.size() : j;
  char c = line[j];
  if (c == '{') {
    size_t close = memo.next(line, j + 1, '}');
    // Without a "}" the variable takes the rest of the line. In "${a}" at 0 the closer is at 3 and
    // the result is 4.
    return close == std::string_view::npos ? line.size() : close + 1;
  }
  // These names are a single character long, so "$12" ends after "$1".
  if (std::string_view("@*#?$!-0123456789").find(c) != std::string_view::npos) return j + 1;
  while (j < line.size() && (isAlnum(static_cast<unsigned char>(line[j])) || line[j] == '_')) ++j;
  return j;
}

size_t dollarEnd(std::string_view line, size_t i) {
  closerMemo m;
  return dollarEnd(line, i, m);
}

bool lexer::startsComment(std::string_view s) const {
  for (const auto& m : lineComments) {
    if (s.starts_with(m)) return true;
  }
  for (const auto& [open, close] : blockComments) {
    if (s.starts_with(open)) return true;
  }
  return false;
}

void lexer::finish() {
  hasPrefixes_ = false;
  // stringStart dereferences the list without a check, so a lexer with no strings gets an empty
  // one.
  if (!strings) strings = std::make_shared<std::vector<lexString>>();
  for (const auto& s : *strings) hasPrefixes_ = hasPrefixes_ || !s.prefix.empty();
  opens_ = filled(false);
  auto opener = [&](std::string_view o) {
    // An empty marker matches at any offset, so no byte may be filtered out by opens_.
    if (o.empty()) opens_ = filled(true);  // starts anywhere
    else opens_[static_cast<unsigned char>(o[0])] = true;
  };
  for (const auto& [open, close] : blockComments) opener(open);
  for (const auto& m : lineComments) opener(m);
  for (const auto& s : *strings)
    if (s.prefix.empty()) opener(s.open);
  markStarts_.clear();
  for (const auto& [w, k] : words) {
    if (!w.empty() && !identStart(w, identChars) && static_cast<unsigned char>(w[0]) < 0x80 &&
        markStarts_.find(w[0]) == std::string::npos) {
      markStarts_ += w[0];
    }
  }
  // Lookups lower-case the word first, so the keys must be lower case too; spellings that differ
  // only in ASCII case become one entry.
  if (foldCase) {
    wordTable lower;
    for (auto& [w, k] : words) lower[base::text::ToLowerASCII(w)] = k;
    words = std::move(lower);
  }
}

// The first form in list order wins, so a long opener such as three quotes must be listed before a
// single quote. The prefix has not been added as a token yet, and the run added here therefore
// covers it as well.
std::pair<size_t, bool> lexer::stringStart(lexState& st, size_t i, std::string_view prefix) const {
  const auto& list = *strings;
  for (size_t k = 0; k < list.size(); ++k) {
    const lexString& s = list[k];
    if (s.prefix != prefix || !at(st.line, i, s.open)) continue;
    size_t end = i + s.open.size();
    st.out.add(static_cast<int>(end), s.kind);
    // Modes from lexModeString up carry the index of the string form, so the state depends on the
    // order of the list.
    st.mode = lexModeString + static_cast<int>(k);
    st.prevDot = false;
    return {end, true};
  }
  return {i, false};
}

size_t lexer::inComment(lexState& st, size_t i) const {
  const auto& [open, close] = blockComments[static_cast<size_t>(st.mode - lexModeComment)];
  std::string_view line = st.line;
  while (i < line.size()) {
    if (nestComments && at(line, i, open)) {
      ++st.depth;
      i += open.size();
    } else if (at(line, i, close)) {
      i += close.size();
      if (st.depth <= 0) {
        st.mode = 0;
        break;
      }
      --st.depth;
    } else {
      ++i;
    }
  }
  st.out.add(static_cast<int>(i), TokenComment);
  return i;
}

size_t lexer::inString(lexState& st, size_t i) const {
  const size_t index = static_cast<size_t>(st.mode - lexModeString);
  const lexString& s = (*strings)[index];
  std::string_view line = st.line;
  const int n = static_cast<int>(line.size());
  while (i < line.size()) {
    char c = line[i];
    // Tested before the closer, so that an escaped quote does not end the string.
    if (s.escape != 0 && c == s.escape) {
      st.out.add(static_cast<int>(i), s.kind);
      size_t e = i + 2;
      // An escaped character of several bytes is taken whole, so the token does not end inside a
      // UTF-8 sequence.
      if (i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) >= 0x80) {
        e = i + 1 + base::utf8::Decode(line.substr(i + 1)).size;
      }
      // With the escape character last on the line, i + 2 is one past the end.
      e = std::min(e, line.size());
      st.out.add(static_cast<int>(e), TokenEscape);
      i = e;
      continue;
    }
    if (at(line, i, s.close)) {
      size_t e = i + s.close.size();
      st.out.add(static_cast<int>(e), s.kind);
      st.mode = 0;
      // A string is a value, so a "/" after it divides and does not open a regular expression.
      st.regexOK = false;
      return e;
    }
    if (!s.interpOpen.empty() && at(line, i, s.interpOpen)) {
      st.out.add(static_cast<int>(i), s.kind);
      i += s.interpOpen.size();
      st.out.add(static_cast<int>(i), TokenEscape);
      // The stack has room for three frames of eight bits, and a value below 65536 leaves the
      // third free. An index up to 30 keeps (index + 1) * 8 within a byte, at most 248. When
      // either limit is passed, the opener is still coloured but the text after it stays string.
      if (st.stack < 65536 && index < 31) {
        st.stack = st.stack * 256 + (index + 1) * 8;
        st.mode = 0;
        st.regexOK = true;
        return i;
      }
      continue;
    }
    if (s.dollar && c == '$' && i + 1 < line.size()) {
      auto d = static_cast<unsigned char>(line[i + 1]);
      if (isAlnum(d) || d == '_' || d == '{') {
        st.out.add(static_cast<int>(i), s.kind);
        // The memo is shared with code, which is sound because both look for "}" on the same line.
        i = dollarEnd(line, i, st.brace);
        st.out.add(static_cast<int>(i), TokenVariable);
        continue;
      }
    }
    ++i;
  }
  st.out.add(n, s.kind);
  return line.size();
}

// Handles what starts at i, which must be inside the line, and returns the end of the token added.
// The numbered steps run in order and the first match wins; a step that declines falls through to
// the next.
size_t lexer::code(lexState& st, size_t i) const {
  std::string_view line = st.line;
  const size_t n = line.size();
  auto c = static_cast<unsigned char>(line[i]);
  size_t j = i + 1;
  auto emit = [&](size_t end, TokenKind k) {
    st.out.add(static_cast<int>(end), k);
    return end;
  };
  auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f'; };

  // 1. White space.
  if (space(static_cast<char>(c))) {
    while (j < n && space(line[j])) ++j;
    // prevDot and regexOK are left alone, so the name in "a. b" still counts as a member.
    return emit(j, TokenText);
  }
  // 2. Code embedded in a string.
  if (st.stack != 0) {
    // The low byte is the innermost frame: index + 1 in the upper five bits, open braces in the
    // lower three. A frame of 17 means index 1 with one brace open.
    uint64_t f = st.stack & 0xff;
    size_t idx = static_cast<size_t>(f >> 3) - 1;
    if ((f >> 3) == 0 || idx >= strings->size()) {
      st.stack = 0;
    } else {
      const lexString& s = (*strings)[idx];
      uint64_t b = f & 7;
      auto setFrame = [&] { st.stack = (st.stack & ~uint64_t{0xff}) | ((idx + 1) * 8 + b); };
      if (c == '{' && s.interpClose == "}") {
        // The count stops at 7, as one more would spill into the index bits.
        if (b < 7) ++b;
        setFrame();
        return emit(j, TokenPunctuation);
      }
      // When the closer is "}", it counts only with no inner brace open: in "{a}}" inside an
      // expression, the first "}" matches the "{" and the second returns to the string.
      if ((b == 0 || s.interpClose != "}") && !s.interpClose.empty() && at(line, i, s.interpClose)) {
        st.stack /= 256;
        st.mode = lexModeString + static_cast<int>(idx);
        return emit(i + s.interpClose.size(), TokenEscape);
      }
      if (c == '}' && b > 0) {
        --b;
        setFrame();
        return emit(j, TokenPunctuation);
      }
    }
  }
  std::string_view rest = line.substr(i);
  if (opens_[c]) {
    // 3. Block comment.
    for (size_t k = 0; k < blockComments.size(); ++k) {
      // Block openers come before line markers, so an opener such as "--[[" is not lost to a line
      // marker "--".
      if (rest.starts_with(blockComments[k].first)) {
        st.mode = lexModeComment + static_cast<int>(k);
        st.depth = 0;
        return emit(i + blockComments[k].first.size(), TokenComment);
      }
    }
    // 4. Line comment.
    for (const auto& m : lineComments) {
      if (rest.starts_with(m)) return emit(n, TokenComment);
    }
    // 5. String.
    if (auto [end, ok] = stringStart(st, i, ""); ok) return end;
  }
  // 6. Directive.
  if (directives && c == '#' && line.find_first_not_of(" \t") == i) {
    while (j < n && (line[j] == ' ' || line[j] == '\t')) ++j;
    while (j < n && (isAlnum(static_cast<unsigned char>(line[j])) || line[j] == '_')) ++j;
    return emit(j, TokenMeta);
  }
  // 6b. A listed word that starts with a mark, standing alone: the mark and the identifier
  // after it are looked up as one.
  if (!markStarts_.empty() && markStarts_.find(static_cast<char>(c)) != std::string::npos &&
      (i == 0 || !identPart(line.substr(i - 1), identChars))) {
    size_t e = j;
    while (e < n && identPart(line.substr(e), identChars)) {
      e += std::max<size_t>(1, base::utf8::Decode(line.substr(e)).size);
    }
    e = std::min(e, n);
    // The word must stand alone to its right as well: ".PHONY:" is looked up as ".PHONY" and
    // accepted because ":" follows.
    bool ends = e == n || space(line[e]) || std::string_view(",;:)]}#").find(line[e]) != std::string_view::npos;
    std::string_view w = line.substr(i, e - i);
    auto it = foldCase ? words.find(base::text::ToLowerASCII(w)) : words.find(w);
    if (ends && it != words.end()) {
      st.prevDot = false;
      st.regexOK = false;
      return emit(e, it->second);
    }
  }
  // 7. Decorator.
  if (decorator != 0 && c == static_cast<unsigned char>(decorator) && identStart(line.substr(j), identChars)) {
    while (j < n && (line[j] == '.' || identPart(line.substr(j), identChars))) {
      j += line[j] == '.' ? 1 : std::max<size_t>(1, base::utf8::Decode(line.substr(j)).size);
    }
    return emit(std::min(j, n), TokenMeta);
  }
  // 8. Variable.
  if (variables && c == '$' && j < n) {
    size_t e = dollarEnd(line, i, st.brace);
    if (e > j) {
      st.prevDot = false;
      st.regexOK = false;
      return emit(e, TokenVariable);
    }
  }
  // 9. Number.
  if (isDigit(c) || (c == '.' && j < n && isDigit(static_cast<unsigned char>(line[j])) && !st.prevDot)) {
    // In hexadecimal "e" is a digit, so a sign is taken only after "p": "1e+5" is one number, but
    // "0xE+1" stops after "0xE".
    bool hex = c == '0' && j < n && (line[j] == 'x' || line[j] == 'X');
    size_t k = j;
    while (k < n) {
      auto b = static_cast<unsigned char>(line[k]);
      if (isAlnum(b) || b == '_') {
        ++k;
      } else if (b == '.' && k + 1 < n && isDigit(static_cast<unsigned char>(line[k + 1]))) {
        // A dot needs a digit after it, so "1..2" stops after the first "1".
        ++k;
      } else if ((b == '+' || b == '-') &&
                 (hex ? (line[k - 1] == 'p' || line[k - 1] == 'P') : (line[k - 1] == 'e' || line[k - 1] == 'E'))) {
        ++k;
      } else {
        break;
      }
    }
    st.prevDot = false;
    st.regexOK = false;
    return emit(k, TokenNumber);
  }
  // 10. Identifier.
  if (identStart(rest, identChars)) {
    size_t e = i;
    while (e < n) {
      // ASCII letters, digits and underscores, the most of any word, one byte each.
      const auto b = static_cast<unsigned char>(line[e]);
      if (b < 0x80 && (isAlnum(b) || b == '_')) {
        ++e;
        continue;
      }
      if (!identPart(line.substr(e), identChars)) break;
      e += std::max<size_t>(1, base::utf8::Decode(line.substr(e)).size);
    }
    e = std::min(e, n);
    std::string_view w = line.substr(i, e - i);
    if (e < n && prefixes()) {
      // The whole word has to equal the prefix, with its case: for the prefix "r", the word in
      // bar"x" does not match.
      if (auto [end, ok] = stringStart(st, e, w); ok) return end;
    }
    TokenKind kind = TokenVariable;
    bool listed = false;
    // After a dot the table is skipped, so a member named like a keyword is not coloured as one.
    if (!st.prevDot) {
      auto it = foldCase ? words.find(base::text::ToLowerASCII(w)) : words.find(w);
      if (it != words.end()) {
        kind = it->second;
        listed = true;
      }
    }
    if (!listed) {
      size_t p = e;
      while (p < n && (line[p] == ' ' || line[p] == '\t')) ++p;
      char ch = p < n ? line[p] : 0;
      char after = p + 1 < n ? line[p + 1] : 0;
      // "a::b" is excluded here, as its first colon belongs to a double one.
      if (keys && ch == ':' && after != ':') {
        kind = TokenProperty;
      } else if (calls && (ch == '(' || (ch == '!' && after == '('))) {
        kind = TokenFunction;
      } else if (st.prevDot) {
        kind = TokenProperty;
      } else if (capitalTypes && u_isupper(static_cast<UChar32>(firstRune(w)))) {
        kind = TokenType;
      }
    }
    st.prevDot = false;
    // A "/" after a keyword, as in "return /x/", may open a regular expression; after other words
    // it divides.
    st.regexOK = kind == TokenKeyword;
    return emit(e, kind);
  }
  // 11. Regular expression.
  if (regexps && c == '/' && st.regexOK && j < n && line[j] != '/' && line[j] != '*') {
    // A "/" inside a class does not close: "/[/]x/g" is one token of seven bytes, flag included. A
    // scan that reaches the line end adds nothing, and the "/" goes on to the steps below.
    bool inClass = false;
    std::vector<uint8_t>& seen = st.reFail;
    std::vector<std::pair<size_t, uint8_t>> path;
    for (size_t k = j; k < n;) {
      uint8_t mark = inClass ? 2 : 1;
      if (!seen.empty() && (seen[k] & mark)) break;  // an earlier scan failed from here
      path.emplace_back(k, mark);
      char b = line[k];
      if (b == '\\') {
        k += 2;
      } else if (b == '[') {
        inClass = true;
        ++k;
      } else if (b == ']') {
        inClass = false;
        ++k;
      } else if (b == '/' && !inClass) {
        ++k;
        while (k < n && line[k] >= 'a' && line[k] <= 'z') ++k;
        st.regexOK = false;
        return emit(k, TokenRegexp);
      } else {
        ++k;
      }
    }
    // No closing "/" on this line: remember the way, so that openers after this one that
    // join it stop there instead of scanning to the line end again.
    if (seen.empty()) seen.assign(n, 0);
    for (auto [k, mark] : path) seen[k] |= mark;
  }
  // 12. Brackets and separators.
  if (std::string_view("()[]{},;").find(static_cast<char>(c)) != std::string_view::npos) {
    st.prevDot = false;
    // After an opening bracket or a separator a value is expected; after a closing one a value has
    // just ended.
    st.regexOK = c != ')' && c != ']' && c != '}';
    return emit(j, TokenPunctuation);
  }
  // 13. Member access.
  if (c == '.') {
    st.prevDot = true;
    st.regexOK = false;
    return emit(j, TokenPunctuation);
  }
  // 14. Operators.
  if (c != 0 && operators.find(static_cast<char>(c)) != std::string::npos) {
    // Signs join into one token such as "+=", but the run stops where a comment marker starts.
    while (j < n && line[j] != 0 && operators.find(line[j]) != std::string::npos &&
           !startsComment(line.substr(j))) {
      ++j;
    }
    st.prevDot = false;
    st.regexOK = true;
    return emit(j, TokenOperator);
  }
  // 15. Anything else, one character.
  st.prevDot = false;
  // Takes a whole character and at least one byte, so the loop in Tokenize keeps moving even on
  // malformed UTF-8.
  return emit(std::min(n, i + std::max<size_t>(1, base::utf8::Decode(rest).size)), TokenText);
}

// The state holds the mode in bits 0 to 7, the comment depth in 8 to 15 and the stack in 16 to 39;
// zero means nothing is open. The other fields of lexState start anew on each line.
uint64_t lexer::Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const {
  lexState st;
  st.line = line;
  st.out = lexOut{&tokens, tokens.size()};
  st.mode = static_cast<int>(state & 0xff);
  st.depth = static_cast<int>((state >> 8) & 0xff);
  st.stack = (state >> 16) & 0xffffff;
  // A state that names no form of this lexer means nothing is open.
  if (st.mode >= lexModeString ? static_cast<size_t>(st.mode - lexModeString) >= strings->size()
                               : st.mode >= lexModeComment &&
                                     static_cast<size_t>(st.mode - lexModeComment) >= blockComments.size()) {
    st.mode = 0;
  }
  size_t i = 0;
  while (i < line.size()) {
    if (st.mode >= lexModeString) {
      i = inString(st, i);
    } else if (st.mode >= lexModeComment) {
      i = inComment(st, i);
    } else {
      i = code(st, i);
    }
  }
  // A string form that cannot span lines ends here, and the code around it is forgotten too. A
  // line that ends inside embedded code has mode 0 and keeps its stack.
  if (st.mode >= lexModeString && !(*strings)[static_cast<size_t>(st.mode - lexModeString)].multiline) {
    st.mode = 0;
    st.stack = 0;
  }
  return static_cast<uint64_t>(st.mode) | (static_cast<uint64_t>(st.depth) & 0xff) << 8 |
         (st.stack & 0xffffff) << 16;
}

}  // namespace vexa::editor
