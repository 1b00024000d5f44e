/*
 * Tokenizers for formats that need more than the table-driven lexer. JSON and TOML let a wrapped
 * lexer colour the line and then repaint keys and headers with relabel, while CSS, diff, markup
 * and Markdown scan the line themselves. Markup and Markdown also pass embedded code to other
 * tokenizers and pack the state of those beside their own, so the bit layouts must agree between
 * the start and the end of each Tokenize. Tokens already in the list belong to the caller and are
 * left as they were.
 */
#include "vexa/ui/editor/lexers.h"

#include <algorithm>
#include <map>

#include "base/textutil.h"
#include "vexa/ui/editor/languages.h"

namespace vexa::editor {

namespace {

constexpr size_t npos = std::string_view::npos;

int I(size_t v) { return static_cast<int>(v); }

bool blank(char c) { return c == ' ' || c == '\t'; }

// Appends inner tokens, shifted, through the merging rule.
void addShifted(lexOut& out, const Tokens& inner, size_t shift) {
  // Inner ends count from the start of the embedded piece: for a piece at offset 8, an end of 3
  // becomes 11.
  for (const Token& t : inner) out.add(t.End + I(shift), t.Kind);
}

}  // namespace

// Repaints the bytes from start up to end with k and splits tokens that straddle a border. With
// Text to 4 and String to 10, repainting 6 to 8 gives Text to 4, String to 6, k to 8 and String to
// 10. The tokens must begin at offset 0 of the line.
Tokens relabel(const Tokens& toks, int start, int end, TokenKind k) {
  Tokens res;
  lexOut out{&res, 0};
  int prev = 0;
  for (const Token& t : toks) {
    int a = prev, z = t.End;
    if (z <= start || a >= end) {
      out.add(z, t.Kind);
    } else {
      if (a < start) out.add(start, t.Kind);
      out.add(std::min(end, z), k);
      if (z > end) out.add(z, t.Kind);
    }
    prev = z;
  }
  return res;
}

// Tells a nested selector from a declaration by what follows on the line: true when a "{" comes
// with no ";" before it, as in ":hover {", and false for ": red;".
bool cssSelectorAhead(std::string_view s) {
  size_t brace = s.find('{');
  if (brace == npos) return false;
  return s.substr(0, brace).find(';') == npos;
}

// Finds sub without regard to ASCII case and returns its byte offset, npos when absent, or 0 for
// an empty sub. Other bytes are compared as they are, so offsets fit the original text.
size_t indexFold(std::string_view s, std::string_view sub) {
  if (sub.empty()) return 0;
  if (s.size() < sub.size()) return npos;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t i = 0; i + sub.size() <= s.size(); ++i) {
    size_t k = 0;
    while (k < sub.size() && lower(s[i + k]) == lower(sub[k])) ++k;
    if (k == sub.size()) return i;
  }
  return npos;
}

// JSON: strings followed by ":" are object keys.
uint64_t jsonLexer::Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const {
  size_t base = tokens.size();
  uint64_t out = l_->Tokenize(line, state, tokens);
  // relabel counts from offset 0, so it must see this line's tokens without those of the caller.
  Tokens mine(tokens.begin() + static_cast<ptrdiff_t>(base), tokens.end());
  // The ranges are collected first, because each relabel replaces the list that the loop walks by
  // index.
  std::vector<std::pair<int, int>> keys;
  int start = 0;
  for (size_t k = 0; k < mine.size();) {
    if (mine[k].Kind != TokenString) {
      start = mine[k].End;
      ++k;
      continue;
    }
    size_t m = k;
    while (m + 1 < mine.size() && (mine[m + 1].Kind == TokenString || mine[m + 1].Kind == TokenEscape)) ++m;
    // A string with escapes is several tokens in a row, and the run is treated as one string. In
    // {"a": 1} the run covers 1 to 4, a colon follows at 4, and (1, 4) is stored as a key.
    int end = mine[m].End;
    size_t p = static_cast<size_t>(end);
    while (p < line.size() && blank(line[p])) ++p;
    if (p < line.size() && line[p] == ':') keys.emplace_back(start, end);
    start = end;
    k = m + 1;
  }
  for (auto [a, z] : keys) mine = relabel(mine, a, z, TokenProperty);
  // Cuts the list back to the caller's part before the repainted tokens go in.
  tokens.resize(base);
  tokens.insert(tokens.end(), mine.begin(), mine.end());
  return out;
}

// TOML: table headers and bare keys.
uint64_t tomlLexer::Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const {
  size_t base = tokens.size();
  uint64_t out = l_->Tokenize(line, state, tokens);
  // The line starts inside something left open by an earlier one, so its first characters are
  // neither a header nor a key.
  if (state != 0) return out;
  size_t start = 0;
  while (start < line.size() && blank(line[start])) ++start;
  Tokens mine(tokens.begin() + static_cast<ptrdiff_t>(base), tokens.end());
  if (start < line.size() && line[start] == '[') {
    // The last "]" is wanted, so that "[[a]]" is repainted from 0 to 5 with both brackets.
    size_t close = line.rfind(']');
    if (close != npos && close > start) mine = relabel(mine, I(start), I(close + 1), TokenType);
  } else {
    // An inline table in an array ("{ name = 1 },") has its key after the brace.
    while (start < line.size() && (line[start] == '{' || line[start] == ',' || blank(line[start]))) ++start;
    size_t eq = line.find('=', start);
    if (eq != npos) {
      std::string_view key = line.substr(start, eq - start);
      // Text with quotes, brackets, commas or "#" before the "=" is no bare key; this keeps "# a =
      // 1" a comment.
      if (key.find_first_of("\"'#{}[],") == npos) {
        while (!key.empty() && blank(key.back())) key.remove_suffix(1);
        // For "name = 1" the "=" is at 5, the blank before it has been trimmed, and 0 to 4 is
        // repainted.
        if (!key.empty()) mine = relabel(mine, I(start), I(start + key.size()), TokenProperty);
      }
    }
  }
  tokens.resize(base);
  tokens.insert(tokens.end(), mine.begin(), mine.end());
  return out;
}

// The state holds the mode in the low four bits, where 1 means inside a comment, and the brace
// depth in bits 8 to 15. Each turn of the loop takes one token and moves j to its end.
uint64_t cssLexer::Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const {
  lexOut out{&tokens, tokens.size()};
  int mode = static_cast<int>(state & 0xf);
  int depth = static_cast<int>((state >> 8) & 0xff);
  if (mode > 1) mode = 0;
  // True between the colon of a declaration and the next ";", "{" or "}". It decides how words,
  // "#" and signed numbers are read, and it is not carried to the next line.
  bool value = false;
  const size_t n = line.size();
  auto wordByte = [](unsigned char b) { return isAlnum(b) || b == '_' || b == '-' || b >= 0x80; };
  auto runOf = [&](size_t k, auto pred) {
    while (k < n && pred(static_cast<unsigned char>(line[k]))) ++k;
    return k;
  };
  auto nameByte = [](unsigned char b) { return isAlnum(b) || b == '_' || b == '-'; };
  size_t j = 0;
  while (j < n) {
    if (mode == 1) {
      size_t e = line.find("*/", j);
      if (e == npos) {
        out.add(I(n), TokenComment);
        j = n;
      } else {
        out.add(I(e + 2), TokenComment);
        mode = 0;
        j = e + 2;
      }
      continue;
    }
    auto c = static_cast<unsigned char>(line[j]);
    unsigned char next = j + 1 < n ? static_cast<unsigned char>(line[j + 1]) : 0;
    size_t e = j + 1;
    TokenKind k = TokenOperator;
    if (c == ' ' || c == '\t' || c == '\r') {
      k = TokenText;
    } else if (c == '/' && next == '*') {
      e = j + 2;
      k = TokenComment;
      mode = 1;
    } else if (c == '/' && next == '/' && !(j > 0 && line[j - 1] == ':')) {
      e = n;
      k = TokenComment;
    } else if (c == '"' || c == '\'') {
      e = j + 1;
      while (e < n && static_cast<unsigned char>(line[e]) != c) e += line[e] == '\\' ? 2 : 1;
      // A backslash skips two bytes and can carry e past the end, hence the clamp. A string left
      // open stops at the line end and is not continued on the next.
      e = std::min(n, e + 1);
      k = TokenString;
    } else if (c == '{') {
      // The depth has eight bits in the state, so it stays at 255 for deeper nesting.
      depth = std::min(depth + 1, 255);
      value = false;
      k = TokenPunctuation;
    } else if (c == '}') {
      // A stray "}" leaves the depth at 0.
      depth = std::max(depth - 1, 0);
      value = false;
      k = TokenPunctuation;
    } else if (c == ';') {
      value = false;
      k = TokenPunctuation;
    } else if (c == '@') {
      e = runOf(j + 1, nameByte);
      k = TokenKeyword;
    } else if (c == '$' && nameByte(next)) {
      e = runOf(j + 1, nameByte);
      k = TokenVariable;
    } else if (c == '#' && value) {
      // Within a value "#" starts a colour such as "#fff"; outside one, a branch below reads it as
      // a selector.
      e = runOf(j + 1, [](unsigned char b) { return isAlnum(b) || b == '_'; });
      k = TokenNumber;
    } else if (isDigit(c) || ((c == '.' || c == '-' || c == '+') && isDigit(next) && value)) {
      // Digits and dots come first, then a unit of lower-case letters or "%": "-1.5em" is one
      // token, with the sign taken only inside a value.
      e = runOf(j + 1, [](unsigned char b) { return isDigit(b) || b == '.'; });
      e = runOf(e, [](unsigned char b) { return (b >= 'a' && b <= 'z') || b == '%'; });
      k = TokenNumber;
    } else if (isAlpha(c) || c == '_' || c == '-' || c >= 0x80) {
      e = runOf(j, wordByte);
      size_t p = e;
      while (p < n && blank(line[p])) ++p;
      char ch = p < n ? line[p] : 0;
      bool dashes = line.substr(j).starts_with("--");
      if (value) {
        k = ch == '(' ? TokenFunction : dashes ? TokenVariable : TokenConstant;
      } else if (depth > 0 && ch == ':' && !cssSelectorAhead(line.substr(p))) {
        // In "color: red;" within braces, "color" becomes a property here, the colon turns value
        // on, "red" is a constant and ";" turns value off. In "a:hover {" the look ahead finds a
        // selector, and "a" becomes a tag.
        k = TokenProperty;
      } else {
        k = dashes ? TokenVariable : TokenTag;
      }
    } else if (c == ':' && !value && depth > 0 && !cssSelectorAhead(line.substr(j))) {
      k = TokenPunctuation;
      value = true;
    } else if (c == ':') {
      // Colons that start no value are pseudo-classes and elements, taken with their name and with
      // doubled colons, as in "::before".
      e = runOf(j + 1, [](unsigned char b) { return isAlnum(b) || b == ':' || b == '_' || b == '-'; });
      k = TokenKeyword;
    } else if ((c == '#' || c == '.') && !value && nameByte(next)) {
      e = runOf(j + 1, nameByte);
      k = TokenType;
    } else if (line.substr(j).starts_with("!important")) {
      e = j + 10;
      k = TokenKeyword;
    } else {
      k = std::string_view("(),[]").find(static_cast<char>(c)) != npos ? TokenPunctuation : TokenOperator;
    }
    out.add(I(e), k);
    j = e;
  }
  return static_cast<uint64_t>(mode) | static_cast<uint64_t>(depth) << 8;
}

// Each line is judged by its first characters alone; the incoming state is ignored and 0 is
// returned.
uint64_t tokenizeDiff(std::string_view line, uint64_t, Tokens& tokens) {
  if (line.empty()) return 0;
  lexOut out{&tokens, tokens.size()};
  const int n = I(line.size());
  // File headers must be tested before the switch, which would otherwise read them as inserted or
  // deleted lines.
  if (line.starts_with("+++") || line.starts_with("---")) {
    out.add(n, TokenMeta);
    return 0;
  }
  for (std::string_view p : {"diff ", "index ", "new file", "deleted file", "similarity", "rename ", "old mode",
                             "new mode"}) {
    if (line.starts_with(p)) {
      out.add(n, TokenMeta);
      return 0;
    }
  }
  if (line.starts_with("@@")) {
    size_t second = line.find("@@", 2);
    if (second == npos) {
      out.add(n, TokenKeyword);
    } else {
      // In "@@ -1,2 +1,3 @@ main()" the range up to the second "@@" is a keyword and the rest is
      // shown as a function. If nothing follows, the second add is dropped as empty.
      out.add(I(second + 2), TokenKeyword);
      out.add(n, TokenFunction);
    }
    return 0;
  }
  switch (line[0]) {
    case '+':
    case '>':
      out.add(n, TokenInserted);
      break;
    case '-':
    case '<':
      out.add(n, TokenDeleted);
      break;
    // Diff writes its own remarks, such as the one about a missing newline at the end of a file,
    // after a backslash.
    case '\\':
      out.add(n, TokenComment);
      break;
    default:
      out.add(n, TokenText);
  }
  return 0;
}

// The state holds the mode in bits 0 to 3, pending in 4 and 5, and the embedded tokenizer's state
// from bit 16 up. pending is 1 when the open tag is a script and 2 when it is a style, so that its
// ">" can lead into raw text.
uint64_t markupLexer::Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const {
  lexOut out{&tokens, tokens.size()};
  int mode = static_cast<int>(state & 0xf);
  int pending = static_cast<int>((state >> 4) & 3);
  uint64_t inner = state >> 16;
  if (mode > mlStyle) mode = mlText;
  const size_t n = line.size();
  Tokens tmp;
  size_t b = 0;
  auto untilFound = [&](std::string_view closer, TokenKind k, int then) {
    size_t f = line.find(closer, b);
    // Without a closer the mode stays as it is, and the next line goes on inside the same
    // construct.
    if (f == npos) {
      out.add(I(n), k);
      b = n;
    } else {
      b = f + closer.size();
      out.add(I(b), k);
      mode = then;
    }
  };
  while (b < n) {
    switch (mode) {
      case mlComment:
        untilFound("-->", TokenComment, mlText);
        continue;
      case mlDouble:
        untilFound("\"", TokenString, mlTag);
        continue;
      case mlSingle:
        untilFound("'", TokenString, mlTag);
        continue;
      case mlCData:
        untilFound("]]>", TokenString, mlText);
        continue;
      case mlScript:
      case mlStyle: {
        const Tokenizer* t = mode == mlScript ? script : style;
        size_t a = indexFold(line.substr(b), mode == mlScript ? "</script" : "</style");
        bool found = a != npos;
        // indexFold counted from b, so b is added back; without a closing tag the embedded text
        // runs to the line end.
        a = found ? a + b : n;
        if (t && a > b) {
          tmp.clear();
          // The embedded tokenizer sees only its own piece, with offsets from 0. Its state is cut
          // to 48 bits because it is shifted by 16 on return.
          inner = t->Tokenize(line.substr(b, a - b), inner, tmp) & ((uint64_t{1} << 48) - 1);
          addShifted(out, tmp, b);
        }
        // Covers the piece when there is no tokenizer for it, or when the inner tokens stop short;
        // otherwise add drops it.
        out.add(I(a), TokenText);
        if (found) {
          // The closing tag itself is not consumed: the next turn reads it as character data and
          // finds the "<".
          mode = mlText;
          inner = 0;
        }
        b = a;
        continue;
      }
      case mlTag: {
        char c = line[b];
        size_t e = b + 1;
        TokenKind k = TokenAttribute;
        if (c == '>') {
          k = TokenPunctuation;
          mode = pending == 1 ? mlScript : pending == 2 ? mlStyle : mlText;
          pending = 0;
        } else if (at(line, b, "/>")) {
          e = b + 2;
          k = TokenPunctuation;
          // A tag that closes itself has no content, so pending is cleared without entering script
          // or style.
          mode = mlText;
          pending = 0;
        } else if (c == '"' || c == '\'') {
          k = TokenString;
          mode = c == '"' ? mlDouble : mlSingle;
        } else if (c == '=') {
          k = TokenOperator;
        } else if (c == ' ' || c == '\t' || c == '\r') {
          k = TokenText;
        } else {
          // A lone "/" is itself in the stop set and would give a length of zero, so at least one
          // byte is taken.
          e = std::max(b + 1, std::min(n, line.find_first_of(" \t\r=>/\"'", b)));
        }
        out.add(I(e), k);
        b = e;
        continue;
      }
      default:
        break;
    }
    // Character data.
    char c = line[b];
    unsigned char next = b + 1 < n ? static_cast<unsigned char>(line[b + 1]) : 0;
    // This test and the CDATA one must precede the general "<!" test, which would match both.
    if (at(line, b, "<!--")) {
      b += 4;
      out.add(I(b), TokenComment);
      mode = mlComment;
    } else if (at(line, b, "<![CDATA[")) {
      b += 9;
      out.add(I(b), TokenString);
      mode = mlCData;
    } else if (c == '<' && (next == '!' || next == '?')) {
      // Only the opening word, such as "<!DOCTYPE", is taken here; what follows up to ">" is read
      // as attributes.
      b = std::min(n, line.find_first_of("> ", b + 1));
      out.add(I(b), TokenMeta);
      mode = mlTag;
    } else if (c == '<' && (next == '/' || identStart(line.substr(b + 1), ""))) {
      out.add(I(b + 1), TokenPunctuation);
      size_t p = b + 1;
      bool closing = next == '/';
      if (closing) out.add(I(++p), TokenPunctuation);
      size_t e = p;
      while (e < n && (isAlnum(static_cast<unsigned char>(line[e])) || std::string_view("-.:_").find(line[e]) != npos)) ++e;
      out.add(I(e), TokenTag);
      std::string name = base::text::ToLowerASCII(line.substr(p, e - p));
      // Raw text follows only opening tags in HTML; the name was lower-cased, so "<SCRIPT>" counts
      // too.
      pending = html && !closing && name == "script" ? 1 : html && !closing && name == "style" ? 2 : 0;
      mode = mlTag;
      b = e;
    } else if (c == '&') {
      size_t e = b + 1;
      // At most 31 characters are examined for the ";". "&amp;" becomes one escape of five bytes;
      // without the ";" just the "&" is consumed, as text.
      while (e < n && e - b - 1 < 31 &&
             (isAlnum(static_cast<unsigned char>(line[e])) || line[e] == '#' || line[e] == '_')) {
        ++e;
      }
      if (e < n && line[e] == ';') {
        b = e + 1;
        out.add(I(b), TokenEscape);
      } else {
        out.add(I(++b), TokenText);
      }
    } else {
      // The search starts after the current byte, so a "<" that opens no tag, as in "a < b", is
      // passed as text.
      b = std::min(n, line.find_first_of("<&", b + 1));
      out.add(I(b), TokenText);
    }
  }
  return static_cast<uint64_t>(mode) | static_cast<uint64_t>(pending) << 4 | inner << 16;
}

namespace {

// Searches within one line for closers, remembering what each search found so that a line
// of openers without closers stays linear.
struct inlineScan {
  std::string_view line;
  // A memo does not record which byte it looked for, so each of these is used for a single one.
  closerMemo bracket, angle, paren, square;
  // Runs of a byte known to be missing from an offset on: (byte, length) → offset.
  std::map<std::pair<char, size_t>, size_t> missing;

  size_t findRun(char c, size_t len, size_t from) {
    auto it = missing.find({c, len});
    // If no such run exists from offset 10 on, none exists from 20 on either, so the search is
    // skipped.
    if (it != missing.end() && it->second <= from) return npos;
    size_t f = line.find(std::string(len, c), from);
    if (f == npos) missing[{c, len}] = from;
    return f;
  }
};

}  // namespace

// Colours inline spans from i to the line end. Returns true when a comment is left open, which the
// caller has to carry into the next line. Each step moves i forward, and the order matters, since
// a span found early hides the marks inside it.
bool mdInline(std::string_view line, size_t i, lexOut& out) {
  inlineScan sc{line, {}, {}, {}, {}, {}};
  const size_t n = line.size();
  while (i < n) {
    char c = line[i];
    char next = i + 1 < n ? line[i + 1] : 0;
    // 1. Backslash escapes.
    if (c == '\\' && next != 0 && std::string_view("\\`*_{}[]()#+-.!|<>~").find(next) != npos) {
      // Both bytes are consumed together, so the "*" in "\*" cannot open emphasis.
      i += 2;
      out.add(I(i), TokenEscape);
      continue;
    }
    // 2. Code spans.
    if (c == '`') {
      size_t run = 1;
      while (i + run < n && line[i + run] == '`') ++run;
      size_t f = sc.findRun('`', run, i + run);
      if (f != npos) {
        // A longer run can enclose shorter ones: in "``a`b``" the run is 2, the closer is found at
        // 5, and the span ends at 7.
        i = f + run;
        out.add(I(i), TokenCode);
      } else {
        // The whole run is passed at once, so the scan does not try again from its second
        // backtick.
        i += run;
        out.add(I(i), TokenText);
      }
      continue;
    }
    // 3. Comments.
    if (at(line, i, "<!--")) {
      size_t f = line.find("-->", i + 4);
      if (f == npos) {
        out.add(I(n), TokenComment);
        return true;
      }
      i = f + 3;
      out.add(I(i), TokenComment);
      continue;
    }
    // 4. Autolinks and inline HTML.
    if (c == '<' && (next == '/' || identStart(line.substr(i + 1), ""))) {
      size_t f = sc.angle.next(line, i + 1, '>');
      if (f == npos) {
        out.add(I(++i), TokenText);
        continue;
      }
      std::string_view inside = line.substr(i + 1, f - i - 1);
      bool link = inside.find("://") != npos || inside.find('@') != npos;
      i = f + 1;
      out.add(I(i), link ? TokenLink : TokenTag);
      continue;
    }
    // 5. Links and images.
    if (c == '[' || (c == '!' && next == '[')) {
      // For an image the bracket is one past the "!".
      size_t open = c == '[' ? i : i + 1;
      size_t f = sc.bracket.next(line, open + 1, ']');
      if (f == npos) {
        // No "]" follows, so the "[" right after this one cannot open a link either.
        i = open + 1;
        while (i < n && line[i] == '[') ++i;
        out.add(I(i), TokenText);
        continue;
      }
      i = f + 1;
      out.add(I(i), TokenLink);
      // The target must follow the "]" directly. In "[a](b)" the link ends at 3 and the target at
      // 6; a target without a closer is left to the following turns.
      if (i < n && (line[i] == '(' || line[i] == '[')) {
        size_t g = line[i] == '(' ? sc.paren.next(line, i + 1, ')') : sc.square.next(line, i + 1, ']');
        if (g != npos) {
          i = g + 1;
          out.add(I(i), TokenString);
        }
      }
      continue;
    }
    // 6. Emphasis, strong and strikethrough.
    if (c == '*' || c == '_' || c == '~') {
      size_t run = 1;
      while (i + run < n && line[i + run] == c) ++run;
      // A run is plain when it is a single "~", ends the line, stands before a space, or is a "_"
      // after a word character, as in "snake_case".
      bool plain = (c == '~' && run < 2) || i + run >= n || line[i + run] == ' ' ||
                   (c == '_' && i > 0 &&
                    (isAlnum(static_cast<unsigned char>(line[i - 1])) || line[i - 1] == '_'));
      if (!plain) {
        size_t f = sc.findRun(c, run, i + run);
        // There must be text between the runs and no space before the closing one. For "**a**" the
        // run is 2, the closer is at 3, and the strong span ends at 5.
        if (f != npos && f > i + run && line[f - 1] != ' ') {
          i = f + run;
          out.add(I(i), c == '~' ? TokenDeleted : run == 1 ? TokenEmphasis : TokenStrong);
          continue;
        }
      }
      i += run;
      out.add(I(i), TokenText);
      continue;
    }
    // 7. Bare URLs.
    if (at(line, i, "http://") || at(line, i, "https://")) {
      i = std::min(n, line.find_first_of(" )>", i));
      out.add(I(i), TokenLink);
      continue;
    }
    // 8. Table cells.
    if (c == '|') {
      out.add(I(++i), TokenPunctuation);
      continue;
    }
    // 9. Text.
    i = std::min(n, line.find_first_of("\\`<[!*_~h|", i + 1));
    // The stop set holds the first byte of each step above, with "h" for the bare URLs; a new step
    // needs its first byte there, or text before it would run over it.
    out.add(I(i), TokenText);
  }
  return false;
}

// Tries an open comment first, then an open fence, then the block forms, and last the inline
// spans. Besides the flags, the state keeps the fence length in bits 42 to 45, the language
// position from bit 46, and the embedded tokenizer's state under mdInner.
uint64_t markdownLexer::Tokenize(std::string_view line, uint64_t state, Tokens& tokens) const {
  lexOut out{&tokens, tokens.size()};
  const size_t n = line.size();
  size_t indent = 0;
  while (indent < n && line[indent] == ' ') ++indent;
  std::string_view trimmed = line.substr(indent);

  if (state & mdComment) {
    size_t f = line.find("-->");
    if (f == npos) {
      out.add(I(n), TokenComment);
      return state;
    }
    out.add(I(f + 3), TokenComment);
    mdInline(line, f + 3, out);
    return state & ~mdComment;
  }

  if (state & mdFence) {
    char fc = (state & mdTilde) ? '~' : '`';
    size_t need = (state >> 42) & 15;
    size_t run = 0;
    while (run < trimmed.size() && trimmed[run] == fc) ++run;
    // A closing fence is indented by at most three spaces, is at least as long as the opening one
    // and has only white space after it. Returning 0 also drops the language and its state.
    if (indent <= 3 && run >= need &&
        trimmed.substr(run).find_first_not_of(" \t\r\f\v") == npos) {
      out.add(I(n), TokenPunctuation);
      return 0;
    }
    // Positions count from 1, so 0 means that the fence named no known language.
    size_t pos = (state >> 46) & 0xff;
    const auto& langs = Languages();
    const Language* l = pos > 0 && pos <= langs.size() ? langs[pos - 1] : nullptr;
    if (l && l->Tokenizer) {
      Tokens inner;
      uint64_t ns = l->Tokenizer->Tokenize(line, state & mdInner, inner);
      // The whole line was passed on, so the inner ends need no shift.
      for (const Token& t : inner) out.add(t.End, t.Kind);
      out.add(I(n), TokenText);
      // A larger state would run into the fence's own bits, so the embedded language starts afresh
      // on the next line instead.
      if (ns > mdInner) ns = 0;
      return (state & ~mdInner) | ns;
    }
    out.add(I(n), TokenCode);
    return state;
  }

  if (indent < 4) {
    // Fences.
    if (trimmed.starts_with("```") || trimmed.starts_with("~~~")) {
      char ch = trimmed[0];
      size_t run = 0;
      while (run < trimmed.size() && trimmed[run] == ch) ++run;
      std::string_view info = base::text::TrimSpace(trimmed.substr(run));
      // A backtick later on the line makes this an inline code span, as in "```a```", not a fence.
      if (ch == '`' && info.find('`') != npos) {
        mdInline(line, 0, out);
        return state;
      }
      out.add(I(indent + run), TokenPunctuation);
      out.add(I(n), TokenType);
      // The length has four bits, hence the limit of 15.
      uint64_t st = mdFence | (ch == '~' ? mdTilde : 0) | static_cast<uint64_t>(std::min<size_t>(run, 15)) << 42;
      // The language is the first word, cut at a blank or "{": "js {x}" gives "js".
      std::string_view word = info.substr(0, std::min(info.size(), info.find_first_of(" \t{")));
      if (const Language* l = LanguageNamed(word)) {
        const auto& langs = Languages();
        auto it = std::find(langs.begin(), langs.end(), l);
        st |= static_cast<uint64_t>(it - langs.begin() + 1) << 46;
      }
      return st;
    }
    // ATX headings.
    size_t hashes = 0;
    while (hashes < trimmed.size() && trimmed[hashes] == '#') ++hashes;
    // "#" signs need a blank or the line end after them, so "#tag" stays text, and seven of them
    // make no heading.
    if (hashes >= 1 && hashes <= 6 && (hashes == trimmed.size() || blank(trimmed[hashes]))) {
      out.add(I(n), TokenHeading);
      return state & ~mdPara;
    }
    // Setext underlines (only under a paragraph's line) and thematic breaks.
    std::string_view bare = base::text::TrimSpace(trimmed);
    auto only = [&](std::string_view chars) { return !bare.empty() && bare.find_first_not_of(chars) == npos; };
    // Tested before the breaks, because "---" under a paragraph is an underline and elsewhere a
    // break.
    if ((state & mdPara) && (only("=") || (only("-") && bare.size() > 1))) {
      out.add(I(n), TokenHeading);
      return state & ~mdPara;
    }
    // Spaces between the marks are allowed: "* * *" has three stars and counts. An empty line
    // gives a count of 0.
    if (std::count(bare.begin(), bare.end(), bare.empty() ? ' ' : bare[0]) >= 3 &&
        (only("* ") || only("_ ") || only("- "))) {
      out.add(I(n), TokenPunctuation);
      return state & ~mdPara;
    }
  }

  // Block prefixes, then inline spans.
  size_t p = indent;
  out.add(I(p), TokenText);
  while (p < n && line[p] == '>') {
    out.add(I(++p), TokenPunctuation);
    while (p < n && line[p] == ' ') ++p;
    out.add(I(p), TokenText);
  }
  bool marker = false;
  if (p + 1 < n && (line[p] == '*' || line[p] == '+' || line[p] == '-') && line[p + 1] == ' ') {
    out.add(I(++p), TokenPunctuation);
    marker = true;
  } else {
    size_t d = 0;
    while (p + d < n && d < 10 && isDigit(static_cast<unsigned char>(line[p + d]))) ++d;
    // The digit scan stops at ten, so that ten or more are refused here. For "12. a" d is 2 and
    // the marker ends at 3.
    if (d >= 1 && d <= 9 && p + d + 1 < n && (line[p + d] == '.' || line[p + d] == ')') && line[p + d + 1] == ' ') {
      p += d + 1;
      out.add(I(p), TokenPunctuation);
      marker = true;
    }
  }
  if (marker) {
    size_t q = p;
    while (q < n && line[q] == ' ') ++q;
    // Handled before the inline spans, which would colour "[x]" as a link. The space after the box
    // is required but not part of the token.
    if (at(line, q, "[ ] ") || at(line, q, "[x] ") || at(line, q, "[X] ")) {
      out.add(I(q), TokenText);
      p = q + 3;
      out.add(I(p), TokenKeyword);
    }
  }
  // A line of paragraph text: an underline may follow it.
  bool para = p == indent && !base::text::TrimSpace(line).empty() && (indent < 4 || (state & mdPara));
  // p equals indent only if no quote mark or list marker was taken. A line indented by four or
  // more continues a paragraph but does not start one.
  state = para ? state | mdPara : state & ~mdPara;
  return mdInline(line, p, out) ? state | mdComment : state;
}

}  // namespace vexa::editor
