/*
 * Splits ER source text into tokens with a state machine. tokenize calls step until the input is
 * used up, and step picks the rules by state: 0 for statements, 1 for an attribute block, 2 for a
 * backquoted word, 3 and 4 for one-line accessibility values, 5 for a braced description, and 6
 * for style lines. Rules either emit a token or just move the position p forward. Several searches
 * are cached between calls, which is correct only because p never moves back.
 */
#include "quilan/internal/diagrams/er/lexer.h"

#include <cstdint>
#include <string>

#include "quilan/internal/js/number.h"
#include "quilan/internal/util/charclass.h"

namespace quilan::diagrams::er {

// Indexed by Tok value, so the order must match the enum entry for entry.
const std::array<std::string_view, 47> TOKEN_NAMES = {
    "$end",          "INVALID",        "ER_DIAGRAM",  "EOF",
    "NEWLINE",       "COLON",          "STYLE_SEPARATOR", "BLOCK_START",
    "BLOCK_STOP",    "SQS",            "SQE",         "acc_title",
    "acc_title_value", "acc_descr",    "acc_descr_value", "acc_descr_multiline_value",
    "END",           "SUBGRAPH",       "direction_tb", "direction_bt",
    "direction_rl",  "direction_lr",   "CLASSDEF",    "UNICODE_TEXT",
    "STYLE_TEXT",    "COMMA",          "CLASS",       "STYLE",
    "SEMI",          "NUM",            "BRKT",        "ENTITY_NAME",
    "DECIMAL_NUM",   "ENTITY_ONE",     "ATTRIBUTE_WORD", "ATTRIBUTE_KEY",
    "COMMENT",       "ZERO_OR_ONE",    "ZERO_OR_MORE", "ONE_OR_MORE",
    "ONLY_ONE",      "MD_PARENT",      "NON_IDENTIFYING", "IDENTIFYING",
    "WORD",          "CHAR",          "title",
};

namespace {

// Separate bits let one table byte hold several memberships: '.' may occur in a name or later in
// an attribute word, but not in style text.
enum : uint8_t { kName = 1, kStyle = 2, kAttrStart = 4, kAttrMore = 8 };

const std::array<uint8_t, 128> CLASS = [] {
  std::array<uint8_t, 128> t{};
  for (int c = 0; c < 128; c++) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (letter || digit || c == '_' || c == '-' || c == '*' || c == '.') t[c] |= kName;
    if (letter || digit || c == '_' || c == '-' || c == '*') t[c] |= kStyle;
    if (letter || c == '_' || c == '*') t[c] |= kAttrStart;
    if (letter || digit || c == '_' || c == '-' || c == '*' || c == '.' || c == '[' || c == ']' || c == '(' ||
        c == ')' || c == ',')
      t[c] |= kAttrMore;
  }
  return t;
}();

// The range check comes before the lookup because c can be a code point beyond the table.
bool hasClass(int c, uint8_t bit) { return c >= 0 && c < 128 && (CLASS[c] & bit); }

char foldByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// word (lower case) at q, a lower-case letter also matching its capital.
bool matchFold(std::string_view s, int q, std::string_view word) {
  if (q < 0 || q + word.size() > s.size()) return false;
  for (size_t i = 0; i < word.size(); i++) {
    char c = s[q + i];
    if (c != word[i] && !(word[i] >= 'a' && word[i] <= 'z' && foldByte(c) == word[i])) return false;
  }
  return true;
}

int indexFrom(std::string_view s, std::string_view sub, int from) {
  if (from < 0 || from > static_cast<int>(s.size())) return -1;
  auto i = s.find(sub, from);
  return i == std::string_view::npos ? -1 : static_cast<int>(i);
}

// The word must not be empty, since its first letter is read for a quick test before the full
// comparison.
int indexFold(std::string_view s, std::string_view word, int from) {
  if (from < 0 || from > static_cast<int>(s.size())) return -1;
  for (int q = from; q + static_cast<int>(word.size()) <= static_cast<int>(s.size()); q++) {
    if (foldByte(s[q]) == word[0] && matchFold(s, q, word)) return q;
  }
  return -1;
}

struct Lexer {
  std::string_view src;
  int n = 0;
  Tokens toks;
  int state = 0;
  int p = 0;
  // Offset of the next "direction" at or after p. -2 means not searched yet, and -1 means none is
  // left, which stays true as p advances.
  int dirNext = -2;
  // End of a line on which direction() has already failed, so that later positions on it are not
  // searched again.
  int dirFailed = 0;
  int lineEnd = -1;
  // Uses the same -2 and -1 coding as dirNext, for the next tilde.
  int tildeNext = -2;
  // The line end for which tildeLast was worked out. A different line end makes that value stale.
  int tildeLine = -1;
  int tildeLast = -1;
  int wsNext = -1;

  // Consumes the input up to end as well as recording the token. The text is a view into src, so
  // the source must outlive the tokens.
  void emit(int kind, int start, int end) {
    toks.types.push_back(kind);
    toks.texts.push_back(src.substr(start, end - start));
    toks.starts.push_back(start);
    p = end;
  }
  // Adds an empty token at the end of the input without moving p.
  void mark(int kind) {
    toks.types.push_back(kind);
    toks.texts.push_back(src.substr(n, 0));
    toks.starts.push_back(n);
  }
  int at(int q) const { return util::CodeAt(src, q); }
  int lower(int q) const {
    int c = at(q);
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
  }
  bool space(int q) const { return util::IsSpace(at(q)); }
  int skipWs(int q) const {
    while (q < n && space(q)) q += util::SizeAt(src, q);
    return q;
  }
  // Gives the end of the input when text is not found, so an unclosed value runs to the end.
  int until(std::string_view text, int from) const {
    int i = indexFrom(src, text, from);
    return i < 0 ? n : i;
  }
  int nextLineEnd(int q) const {
    while (q < n) {
      int c = at(q);
      if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) return q;
      q += util::SizeAt(src, q);
    }
    return n;
  }
  int currentLineEnd() {
    if (lineEnd < p) lineEnd = nextLineEnd(p);
    return lineEnd;
  }
  // The character after the word must not be a word character: "class" matches in "class A" but
  // not in "classes".
  bool kwb(std::string_view word) const {
    return matchFold(src, p, word) && !util::IsWord(at(p + static_cast<int>(word.size())));
  }
  // word, optional whitespace, the mark and optional whitespace at p; the end or -1.
  int accAt(std::string_view word, char mark) const {
    if (!matchFold(src, p, word)) return -1;
    int q = skipWs(p + static_cast<int>(word.size()));
    if (at(q) != mark) return -1;
    return skipWs(q + 1);
  }

  bool step(int c);
  bool initial(int c);
  bool direction();
  bool keyword(int c);
  void number(int c);
  void quoted();
  bool generic();
  bool block(int c);
};

// Takes the text from p to the line feed as one token if a direction occurs on the line, including
// whatever stands before the word. For "x direction LR y" the token is T_DIRECTION_LR and starts
// at x. With several directions on a line, the order of names decides, not their position.
bool Lexer::direction() {
  if (p < dirFailed) return false;
  if (dirNext == -2 || (dirNext >= 0 && dirNext < p)) dirNext = indexFold(src, "direction", p);
  if (dirNext < 0) return false;
  int le = currentLineEnd();
  if (dirNext >= le) return false;
  static constexpr std::string_view names[] = {"tb", "bt", "rl", "lr"};
  for (int k = 0; k < 4; k++) {
    int end = -1;
    // Only this line's occurrences count, so the search stops at its end.
    for (int o = dirNext; o >= 0 && o < le; o = indexFold(src.substr(0, le), "direction", o + 1)) {
      int q = o + 9;
      int r = skipWs(q);
      // At least one blank must separate the word from its value, so "directionLR" does not count.
      if (r == q) continue;
      if (lower(r) == names[k][0] && lower(r + 1) == names[k][1]) end = until("\n", r + 2);
    }
    if (end >= 0) {
      // Relies on the four direction tokens being consecutive in the enum, in the order of names.
      emit(T_DIRECTION_TB + k, p, end);
      return true;
    }
  }
  dirFailed = le;
  return false;
}

// The closing quote may be on a later line. Without one, the opening quote alone becomes T_CHAR
// and scanning goes on after it.
void Lexer::quoted() {
  int close = indexFrom(src, "\"", p + 1);
  if (close < 0) {
    emit(T_CHAR, p, p + 1);
    return;
  }
  std::string_view inner = src.substr(p + 1, close - p - 1);
  // Empty quotes, or text with one of these six characters, give T_WORD instead of an entity name.
  // The explicit length is the number of characters in the set.
  bool name = !inner.empty() && inner.find_first_of(std::string_view("\b\n\v\r%\\", 6)) == std::string_view::npos;
  emit(name ? T_ENTITY_NAME : T_WORD, p, close + 1);
}

// The order of the tests sorts out the meanings of 1: "1+" is T_ONE_OR_MORE, "1.5" a decimal, "1
// B" and "1--" T_ONLY_ONE, and "1]" T_ENTITY_ONE. "12" fails them all and becomes T_NUM.
void Lexer::number(int c) {
  int d = at(p + 1);
  if (c == '1' && d == '+') return emit(T_ONE_OR_MORE, p, p + 2);
  if (c == '0' && d == '+') return emit(T_ZERO_OR_MORE, p, p + 2);
  int e = p;
  while (e < n && util::IsDigit(at(e))) e++;
  if (at(e) == '.' && util::IsDigit(at(e + 1))) {
    int f = e + 1;
    while (f < n && util::IsDigit(at(f))) f++;
    return emit(T_DECIMAL_NUM, p, f);
  }
  if (c == '1') {
    if (util::IsSpace(d)) {
      int next = at(skipWs(p + 1));
      if (util::IsWord(next) || next == '"' || next == '\'') return emit(T_ONLY_ONE, p, p + 1);
    }
    if ((d == '-' || d == '.') && (at(p + 2) == '-' || at(p + 2) == '.')) return emit(T_ONLY_ONE, p, p + 1);
    if (!util::IsWord(d)) return emit(T_ENTITY_ONE, p, p + 1);
  }
  emit(T_NUM, p, e);
}

// Expects c in lower case. False means that no keyword starts here, and the caller then tries a
// name.
bool Lexer::keyword(int c) {
  int d = at(p + 1);
  auto take = [&](int kind, int len) {
    emit(kind, p, p + len);
    return true;
  };
  switch (c) {
    case '-':
      if (d == '-') return take(T_IDENTIFYING, 2);
      if (d == '.') return take(T_NON_IDENTIFYING, 2);
      return false;
    case '.':
      if (d == '.' || d == '-') return take(T_NON_IDENTIFYING, 2);
      return false;
    case 'c':
      if (kwb("classdef")) {
        take(T_CLASSDEF, 8);
        state = 6;
        return true;
      }
      if (kwb("class")) return take(T_CLASS, 5);
      return false;
    case 'e':
      if (kwb("erdiagram")) return take(T_ER_DIAGRAM, 9);
      if (kwb("end")) {
        // The token takes the following whitespace with it, line feeds included, so no T_NEWLINE
        // comes after "end".
        emit(T_END, p, skipWs(p + 3));
        return true;
      }
      return false;
    case 'm':
      // The forms with parentheses must come before plain "many", which also matches in front of
      // '('. Otherwise "many(1)" would be read as zero or more.
      if (matchFold(src, p, "many(0)")) return take(T_ZERO_OR_MORE, 7);
      if (matchFold(src, p, "many(1)")) return take(T_ONE_OR_MORE, 7);
      if (kwb("many")) return take(T_ZERO_OR_MORE, 4);
      return false;
    case 'o':
      // The longer phrases come before "one", because the blank after "one" already counts as a
      // word end.
      if (kwb("one or zero")) return take(T_ZERO_OR_ONE, 11);
      if (kwb("one or more") || kwb("one or many")) return take(T_ONE_OR_MORE, 11);
      if (kwb("one")) return take(T_ONLY_ONE, 3);
      if (kwb("only one")) return take(T_ONLY_ONE, 8);
      if (d == '|') return take(T_ZERO_OR_ONE, 2);
      if (d == '{') return take(T_ZERO_OR_MORE, 2);
      if (kwb("optionally to")) return take(T_NON_IDENTIFYING, 13);
      return false;
    case 's':
      if (kwb("style")) {
        take(T_STYLE, 5);
        state = 6;
        return true;
      }
      if (kwb("subgraph")) return take(T_SUBGRAPH, 8);
      return false;
    case 't':
      if (kwb("to")) return take(T_IDENTIFYING, 2);
      return false;
    case 'u':
      // A lone u is a mark only directly before a line or bar, so names such as "user" are left
      // alone.
      if (d == '-' || d == '.' || d == '|') return take(T_MD_PARENT, 1);
      return false;
    case 'z':
      if (kwb("zero or one")) return take(T_ZERO_OR_ONE, 11);
      if (kwb("zero or more") || kwb("zero or many")) return take(T_ZERO_OR_MORE, 12);
      return false;
    case '|':
      if ((d == 'o' || d == 'O') && !util::IsWord(at(p + 2))) return take(T_ZERO_OR_ONE, 2);
      if (d == '|') return take(T_ONLY_ONE, 2);
      if (d == '{') return take(T_ONE_OR_MORE, 2);
      return false;
    case '}':
      if ((d == 'o' || d == 'O') && !util::IsWord(at(p + 2))) return take(T_ZERO_OR_MORE, 2);
      if (d == '|') return take(T_ONE_OR_MORE, 2);
      return false;
    default:
      return false;
  }
}

bool Lexer::initial(int c) {
  // "title", a blank and the rest of the line, as a statement of its own: the diagram's title,
  // as the other kinds take it, not two entities.
  if (c == 't' && src.substr(size_t(p)).starts_with("title") && (at(p + 5) == ' ' || at(p + 5) == '\t') &&
      (toks.types.empty() || toks.types.back() == T_NEWLINE || toks.types.back() == T_ER_DIAGRAM)) {
    int end = nextLineEnd(p);
    // With nothing but blanks after it, "title" falls through and is read as an ordinary name.
    if (js::Trim(src.substr(size_t(p) + 5, size_t(end - p - 5))).size() > 0) {
      emit(T_TITLE, p, end);
      return true;
    }
  }
  if ((c == 'a' || c == 'A') && matchFold(src, p, "acc")) {
    if (int e = accAt("acctitle", ':'); e >= 0) {
      emit(T_ACC_TITLE, p, e);
      state = 3;
      return true;
    }
    if (int e = accAt("accdescr", ':'); e >= 0) {
      emit(T_ACC_DESCR, p, e);
      state = 4;
      return true;
    }
    if (int e = accAt("accdescr", '{'); e >= 0) {
      // No T_ACC_DESCR is emitted for the braced form. Its value token stands alone.
      p = e;
      state = 5;
      return true;
    }
  }
  // Must run before the blank and name rules, since a direction token may begin with blanks or
  // other text.
  if (direction()) return true;
  switch (c) {
    case ' ':
    case '\t':
    case '\r': {
      int q = p;
      while (q < n && (src[q] == ' ' || src[q] == '\t' || src[q] == '\r')) q++;
      p = q;
      return true;
    }
    case '\n': {
      // A run of line feeds makes one token, but blanks between them split the run: "\n \n" gives
      // two.
      int q = p;
      while (q < n && src[q] == '\n') q++;
      emit(T_NEWLINE, p, q);
      return true;
    }
    case '"':
      quoted();
      return true;
    case '#':
      emit(T_BRKT, p, p + 1);
      return true;
    case ',':
      emit(T_COMMA, p, p + 1);
      return true;
    case '[':
      emit(T_SQS, p, p + 1);
      return true;
    case ']':
      emit(T_SQE, p, p + 1);
      return true;
    case ':':
      if (at(p + 1) == ':' && at(p + 2) == ':') {
        emit(T_STYLE_SEPARATOR, p, p + 3);
      } else {
        emit(T_COLON, p, p + 1);
      }
      return true;
    case '{':
      emit(T_BLOCK_START, p, p + 1);
      state = 1;
      return true;
    default:
      break;
  }
  // Digits are tried before names, so "2nd" becomes T_NUM "2" followed by the name "nd".
  if (util::IsDigit(c)) {
    number(c);
    return true;
  }
  if (keyword((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c)) return true;
  // Bytes from 128 up count as name bytes, which keeps UTF-8 characters whole. '-' and '.' count
  // too, so "A--B" without blanks is a single name.
  auto nameByte = [&](int q) {
    auto b = static_cast<unsigned char>(src[q]);
    return b >= 128 || hasClass(b, kName);
  };
  if (nameByte(p)) {
    int q = p;
    while (q < n && nameByte(q)) q++;
    emit(T_UNICODE_TEXT, p, q);
    return true;
  }
  emit(T_CHAR, p, p + 1);
  return true;
}

// Reads a type with tildes as one word even if it contains blanks. In "Map~K, V~ name" the first
// tilde is at 3, before the first blank at 6, and the last is at 8, so the token is "Map~K, V~". A
// single tilde on the line is not enough.
bool Lexer::generic() {
  if (tildeNext == -2 || (tildeNext >= 0 && tildeNext < p)) tildeNext = indexFrom(src, "~", p);
  if (tildeNext < 0) return false;
  if (wsNext < p) {
    int q = p;
    while (q < n && !space(q)) q += util::SizeAt(src, q);
    wsNext = q;
  }
  if (tildeNext >= wsNext) return false;
  int le = currentLineEnd();
  if (tildeLine != le) {
    tildeLine = le;
    tildeLast = -1;
    for (int q = le - 1; q >= p; q--) {
      if (src[q] == '~') {
        tildeLast = q;
        break;
      }
    }
  }
  if (tildeLast < 0 || tildeNext >= tildeLast) return false;
  // Text attached to the last tilde still belongs to the word.
  int q = tildeLast + 1;
  while (q < n && !space(q)) q += util::SizeAt(src, q);
  emit(T_ATTRIBUTE_WORD, p, q);
  return true;
}

bool Lexer::block(int c) {
  if (util::IsSpace(c)) {
    p = skipWs(p);
    return true;
  }
  int lc = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
  // Tested before attribute words, which would otherwise swallow the key. The check on the third
  // character keeps "fkey" a word.
  if ((lc == 'f' || lc == 'p' || lc == 'u') && (at(p + 1) == 'k' || at(p + 1) == 'K') && !util::IsWord(at(p + 2))) {
    emit(T_ATTRIBUTE_KEY, p, p + 2);
    return true;
  }
  if (generic()) return true;
  // Digits, '-', '.', ',' and brackets may continue a word but not start one: "varchar(255)" is
  // one word, while a leading digit becomes T_CHAR.
  auto wordCode = [](int x, uint8_t bit) { return hasClass(x, bit) || x > 191 || x == 181; };
  if (wordCode(c, kAttrStart)) {
    int q = p + util::SizeAt(src, p);
    while (q < n && wordCode(at(q), kAttrMore)) q += util::SizeAt(src, q);
    emit(T_ATTRIBUTE_WORD, p, q);
    return true;
  }
  // The backquotes are skipped, so the word's text holds only what is between them.
  if (c == '`') {
    p++;
    state = 2;
    return true;
  }
  if (c == '"') {
    int close = indexFrom(src, "\"", p + 1);
    if (close >= 0) {
      emit(T_COMMENT, p, close + 1);
      return true;
    }
  }
  if (c == '}') {
    emit(T_BLOCK_STOP, p, p + 1);
    state = 0;
    return true;
  }
  // Steps over the whole code point, so a multi-byte character is not cut in two.
  emit(T_CHAR, p, p + util::SizeAt(src, p));
  return true;
}

// False means that no rule fits, which happens only in the style state, and it ends the scan.
bool Lexer::step(int c) {
  switch (state) {
    case 0:
      return initial(c);
    case 1:
      return block(c);
    case 2:
      if (c == '`') {
        p++;
        state = 1;
      } else {
        // The word may contain blanks and line feeds, since only the closing backquote ends it.
        emit(T_ATTRIBUTE_WORD, p, until("`", p));
      }
      return true;
    case 3:
    case 4:
      emit(state == 3 ? T_ACC_TITLE_VALUE : T_ACC_DESCR_VALUE, p, until("\n", p));
      state = 0;
      return true;
    case 5:
      if (c == '}') {
        p++;
        state = 0;
      } else {
        emit(T_ACC_DESCR_MULTILINE_VALUE, p, until("}", p));
      }
      return true;
    default: {  // style
      if (c == '\n') {
        int q = p;
        while (q < n && src[q] == '\n') q++;
        emit(T_NEWLINE, p, q);
        state = 0;
        return true;
      }
      if (util::IsSpace(c)) {
        p += util::SizeAt(src, p);
        return true;
      }
      switch (c) {
        case ':':
          emit(T_COLON, p, p + 1);
          return true;
        case ',':
          emit(T_COMMA, p, p + 1);
          return true;
        case '#':
          emit(T_BRKT, p, p + 1);
          return true;
        case ';':
          emit(T_SEMI, p, p + 1);
          return true;
        default:
          break;
      }
      // Style text has no '.', so "opacity:0.5" stops with T_INVALID at the dot.
      auto styleByte = [&](int q) {
        auto b = static_cast<unsigned char>(src[q]);
        return b >= 128 || hasClass(b, kStyle);
      };
      if (!styleByte(p)) return false;
      int q = p;
      while (q < n && styleByte(q)) q++;
      emit(T_STYLE_TEXT, p, q);
      return true;
    }
  }
}

}  // namespace

// After a failed step the list ends with an empty T_INVALID at the failing offset, with neither
// T_EOF nor the end mark. Otherwise T_END_MARK is last.
Tokens tokenize(std::string_view src) {
  Lexer lx;
  lx.src = src;
  lx.n = static_cast<int>(src.size());
  while (lx.p < lx.n) {
    if (!lx.step(lx.at(lx.p))) {
      lx.toks.types.push_back(T_INVALID);
      lx.toks.texts.push_back(src.substr(lx.p, 0));
      lx.toks.starts.push_back(lx.p);
      return std::move(lx.toks);
    }
  }
  // Input that ends where an accessibility value is expected gets an empty value token, so
  // "accTitle:" alone still forms a pair. An open attribute block or backquote gets no T_EOF, only
  // the end mark.
  switch (lx.state) {
    case 0:
    case 6:  // a last style line without a line feed still ends its statement
      lx.mark(T_EOF);
      break;
    case 3:
      lx.mark(T_ACC_TITLE_VALUE);
      break;
    case 4:
      lx.mark(T_ACC_DESCR_VALUE);
      break;
    case 5:
      lx.mark(T_ACC_DESCR_MULTILINE_VALUE);
      break;
    default:
      break;
  }
  lx.mark(T_END_MARK);
  return std::move(lx.toks);
}

}  // namespace quilan::diagrams::er
