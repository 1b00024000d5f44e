// Line scanners, HTML tags, entities and the character tables.

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "vexa/ui/markdown/parser/internal.h"

namespace vexa::ui::markdown::parser {

namespace {

// One named character reference: name comes without the ampersand and semicolon, and text is the
// UTF-8 result. A string rather than a code point is needed because some names, such as ngE, stand
// for two code points.
struct entityEntry {
  const char* name;
  const char* text;
};
// scanEntity finds names here by binary search, so the included entries must stay sorted by name
// in byte order, capitals before small letters; an entry out of place could be missed.
constexpr entityEntry kEntities[] = {
#include "vexa/ui/markdown/parser/entities.inc"
};

// Names that start a block of kind 6. The four raw-text names of kind 1 (script, pre, style,
// textarea) are absent, so a line that fails the kind 1 test cannot come back as kind 6 through
// them.
constexpr const char* kBlockTags[] = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center", "col",
    "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
    "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr",
    "html", "iframe", "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes", "ol",
    "optgroup", "option", "p", "param", "search", "section", "summary", "table", "tbody", "td", "tfoot",
    "th", "thead", "title", "tr", "track", "ul"};

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Only s is folded, so word must already be in lower case. Bytes outside A to Z are compared as
// they are.
bool startsWithFold(std::string_view s, size_t pos, std::string_view word) {
  // The min keeps the unsigned subtraction from wrapping when pos lies past the end; the room left
  // is then 0 and any non-empty word fails.
  if (s.size() - std::min(pos, s.size()) < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = s[pos + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != word[i]) return false;
  }
  return true;
}

// s equals word (lower case) without regard to ASCII case.
bool equalFold(std::string_view s, std::string_view word) {
  return s.size() == word.size() && startsWithFold(s, 0, word);
}

// s holds word (lower case) without regard to ASCII case; the scanners copy nothing.
bool containsFold(std::string_view s, std::string_view word) {
  // Only positions of '<' are tried, so word has to begin with that character. It has no case,
  // which lets a plain find skip quickly over the text between tags.
  for (size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
    if (startsWithFold(s, i, word)) return true;
  }
  return false;
}

}  // namespace

const tables& charTables() {
  // The tables are built on the first call and shared from then on; initialisation of a local
  // static is thread-safe, and the returned reference stays valid.
  static const tables t = [] {
    tables t;
    for (int c = 0; c < 256; ++c) t.hrefSafe[static_cast<size_t>(c)] = isAlnum(static_cast<unsigned char>(c));
    // The cast to unsigned char matters wherever char is signed: a negative value would index
    // outside the table.
    for (char c : std::string_view("-_.+!*(),%#@?=;:/,+$~")) t.hrefSafe[static_cast<unsigned char>(c)] = true;
    for (char c : std::string_view("\n\\`*_[]!<&~$:w")) t.special[static_cast<unsigned char>(c)] = true;
    return t;
  }();
  return t;
}

// The whole name must match, since equalFold compares lengths first: "H1" is found, "h1x" is not.
bool isHTMLBlockTag(std::string_view name) {
  for (const char* t : kBlockTags) {
    if (equalFold(name, t)) return true;
  }
  return false;
}

// Below 0x80 just these five characters count, so a vertical tab does not. Above it the category
// must be Zs: U+00A0 passes, while the line separator U+2028 (category Zl) fails.
bool isUnicodeSpace(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') return true;
  return c >= 0x80 && u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// Narrower than isUnicodePunct: outside ASCII it leaves out the symbol categories. The euro sign
// (Sc) is false here and true there, while an em dash (Pd) is true in both.
bool isUnicodePunctP(char32_t c) {
  if (c < 0x80) return isASCIIPunct(static_cast<unsigned char>(c));
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0;
}

bool isUnicodePunct(char32_t c) {
  if (c < 0x80) return isASCIIPunct(static_cast<unsigned char>(c));
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

// Outside ASCII, letters and decimal digits count. Combining marks and letter-like numbers such as
// the Roman numeral U+2160 (Nl) do not.
bool isUnicodeAlnum(char32_t c) {
  if (c < 0x80) return isAlnum(static_cast<unsigned char>(c));
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_ND_MASK)) != 0;
}

// Returns the length of the hashes plus the blanks after them, which is the offset of the
// heading's text from pos, or 0. For "### x" n is 3 and one blank makes it 4.
int scanATXStart(std::string_view line, int pos) {
  int n = 0;
  while (n < 7 && at(line, static_cast<size_t>(pos + n)) == '#') ++n;
  // Counting stops at 7, one more than a heading may have, so longer runs are told apart from six
  // without reading them to the end.
  if (n < 1 || n > 6) return 0;
  char c = at(line, static_cast<size_t>(pos + n));
  // A hash run must be followed by a blank or the line's end: "#" alone gives 1, "#x" gives 0.
  if (!isLineEnd(static_cast<unsigned char>(c)) && !isSpaceTab(static_cast<unsigned char>(c))) return 0;
  int len = n;
  while (isSpaceTab(static_cast<unsigned char>(at(line, static_cast<size_t>(pos + len))))) ++len;
  return len;
}

// Returns the length of the run of the character found at pos, or 0 if it is shorter than three.
int scanOpenFence(std::string_view line, int pos) {
  char c = at(line, static_cast<size_t>(pos));
  int n = 0;
  while (at(line, static_cast<size_t>(pos + n)) == c) ++n;
  if (n < 3) return 0;
  // A backtick later in the line would make this inline code, so it rules out a backtick fence; a
  // tilde fence has no such limit.
  if (c == '`' && line.find('`', static_cast<size_t>(pos + n)) != std::string_view::npos) return 0;
  return n;
}

// Returns the offset of the note's text from pos, or 0. In "[^1]: x" the label ends at 3, the
// colon is at 4 and the blank after it is skipped, giving 6. An empty label or one with white
// space is refused.
int scanFootnoteDef(std::string_view line, int pos) {
  size_t p = static_cast<size_t>(pos);
  if (line.substr(std::min(p, line.size()), 2) != "[^") return 0;
  size_t i = p + 2, start = i;
  while (i < line.size() && line[i] != ']') {
    char c = line[i];
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ') return 0;
    ++i;
  }
  if (i >= line.size() || i == start) return 0;
  ++i;
  if (at(line, i) != ':') return 0;
  ++i;
  while (isSpaceTab(static_cast<unsigned char>(at(line, i)))) ++i;
  return static_cast<int>(i - p);
}

// Returns the kind of HTML block, 1 to 6, not a length; htmlBlockEnds takes the same number to
// find the block's end. Kind 7 has its own function, scanHTMLBlockStart7.
int scanHTMLBlockStart(std::string_view line, int pos) {
  size_t p = static_cast<size_t>(pos);
  if (line.size() < p + 2 || line[p] != '<') return 0;
  for (std::string_view w : {"<script", "<pre", "<style", "<textarea"}) {
    if (startsWithFold(line, p, w)) {
      // The character after the name has to end it, otherwise a longer name such as "prefix" would
      // be taken for "pre".
      char c = at(line, p + w.size());
      if (isLineEnd(static_cast<unsigned char>(c)) || c == ' ' || c == '\t' || c == '>') return 1;
    }
  }
  std::string_view rest = line.substr(p);
  if (rest.starts_with("<!--")) return 2;
  if (rest.starts_with("<?")) return 3;
  if (rest.starts_with("<![CDATA[")) return 5;
  // A CDATA opening has a bracket where a declaration has a letter, so the two tests cannot both
  // match.
  if (rest.size() >= 3 && rest[1] == '!' && isLetter(static_cast<unsigned char>(rest[2]))) return 4;
  size_t i = 1;
  if (at(rest, 1) == '/') i = 2;
  size_t s = i;
  while (i < rest.size() && isAlnum(static_cast<unsigned char>(rest[i]))) ++i;
  // Kind 6 needs just a known name and a proper character after it; the tag may stay unfinished on
  // this line, and a closing tag counts as well.
  if (i == s || !isHTMLBlockTag(rest.substr(s, i - s))) return 0;
  char c = at(rest, i);
  if (isLineEnd(static_cast<unsigned char>(c)) || c == ' ' || c == '\t' || c == '>') return 6;
  if (c == '/' && at(rest, i + 1) == '>') return 6;
  return 0;
}

// Kind 7 asks for one complete tag of nearly any name with nothing but blanks after it, so a line
// that goes on with text after the tag gives 0.
int scanHTMLBlockStart7(std::string_view line, int pos) {
  size_t p = static_cast<size_t>(pos);
  if (p >= line.size() || line[p] != '<') return 0;
  int n = scanOpenTag(line, pos);
  // The name starts one byte after pos in an opening tag and two in a closing one; the raw-text
  // check below needs the right place.
  size_t nameAt = p + 1;
  if (n == 0) {
    n = scanClosingTag(line, pos);
    nameAt = p + 2;
  }
  if (n == 0) return 0;
  size_t e = nameAt;
  while (e < line.size() && (isAlnum(static_cast<unsigned char>(line[e])) || line[e] == '-')) ++e;
  std::string_view name = line.substr(nameAt, e - nameAt);
  for (std::string_view w : {"pre", "style", "script", "textarea"}) {
    if (equalFold(name, w)) return 0;
  }
  for (size_t i = p + static_cast<size_t>(n); i < line.size(); ++i) {
    if (!isSpaceTab(static_cast<unsigned char>(line[i]))) return 0;
  }
  return 7;
}

// Any of the four end tags closes a kind 1 block, whichever tag opened it. Kinds 6 and 7 have no
// closing text and fall to the default, false.
bool htmlBlockEnds(int kind, std::string_view text) {
  switch (kind) {
    case 1:
      return containsFold(text, "</script>") || containsFold(text, "</pre>") || containsFold(text, "</style>") ||
             containsFold(text, "</textarea>");
    case 2: return text.find("-->") != std::string_view::npos;
    case 3: return text.find("?>") != std::string_view::npos;
    case 4: return text.find('>') != std::string_view::npos;
    case 5: return text.find("]]>") != std::string_view::npos;
    default: return false;
  }
}

int scanTagName(std::string_view s, int pos) {
  size_t p = static_cast<size_t>(pos);
  if (p >= s.size() || !isLetter(static_cast<unsigned char>(s[p]))) return 0;
  size_t i = p + 1;
  while (i < s.size() && (isAlnum(static_cast<unsigned char>(s[i])) || s[i] == '-')) ++i;
  return static_cast<int>(i - p);
}

// Returns the length of a complete opening tag, or 0. i marks the end of what has been accepted,
// while j and k look ahead, so an attribute is taken in only once it has been read whole.
int scanOpenTag(std::string_view s, int pos) {
  size_t p = static_cast<size_t>(pos);
  if (p >= s.size() || s[p] != '<') return 0;
  int n = scanTagName(s, pos + 1);
  if (n == 0) return 0;
  size_t i = p + 1 + static_cast<size_t>(n);
  auto attrNameStart = [](char c) { return isLetter(static_cast<unsigned char>(c)) || c == '_' || c == ':'; };
  auto attrNameChar = [](char c) {
    return isAlnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == ':' || c == '-';
  };
  for (;;) {
    size_t j = i;
    while (j < s.size() && isTagSpace(s[j])) ++j;
    // An attribute needs white space before it. When none follows, i moves past the blanks so that
    // the closing bracket can be tested after the loop.
    if (j == i || j >= s.size() || !attrNameStart(s[j])) {
      i = j;
      break;
    }
    ++j;
    while (j < s.size() && attrNameChar(s[j])) ++j;
    // Without a value i stays right behind the name. Blanks passed over while looking for '=' are
    // then read again as the separator before the next attribute.
    i = j;
    // An optional value.
    size_t k = j;
    while (k < s.size() && isTagSpace(s[k])) ++k;
    if (k < s.size() && s[k] == '=') {
      ++k;
      while (k < s.size() && isTagSpace(s[k])) ++k;
      if (k >= s.size()) return 0;
      if (s[k] == '"' || s[k] == '\'') {
        // A quoted value runs to the same quote character and may hold '>' or line breaks; without
        // that quote there is no tag.
        size_t e = s.find(s[k], k + 1);
        if (e == std::string_view::npos) return 0;
        i = e + 1;
      } else {
        // strchr also matches the terminator of its list, so a NUL in the value would look like a
        // stop character; the loop tests for NUL first and lets it through.
        size_t e = k;
        while (e < s.size() && (s[e] == '\0' || std::strchr(" \t\n\r\"'=<>`", s[e]) == nullptr)) ++e;
        if (e == k) return 0;
        i = e;
      }
    }
  }
  if (i < s.size() && s[i] == '>') return static_cast<int>(i + 1 - p);
  if (i + 1 < s.size() && s[i] == '/' && s[i + 1] == '>') return static_cast<int>(i + 2 - p);
  return 0;
}

int scanClosingTag(std::string_view s, int pos) {
  size_t p = static_cast<size_t>(pos);
  if (s.substr(std::min(p, s.size()), 2) != "</") return 0;
  int n = scanTagName(s, pos + 2);
  if (n == 0) return 0;
  size_t i = p + 2 + static_cast<size_t>(n);
  while (i < s.size() && isTagSpace(s[i])) ++i;
  if (i < s.size() && s[i] == '>') return static_cast<int>(i + 1 - p);
  return 0;
}

// Finds term from skip bytes after pos and returns the length from pos through term, or 0. memo
// keeps the lowest start whose search failed: a later start sees only part of the same text and
// must fail too, so many unclosed openers cost no repeated scans. A memo therefore holds for one
// text and one term only; negative means no failure yet.
int htmlMemo::until(std::string_view s, int pos, int skip, std::string_view term, int& memo) {
  int start = pos + skip;
  if (memo >= 0 && start >= memo) return 0;
  if (static_cast<size_t>(start) > s.size()) return 0;
  size_t f = s.find(term, static_cast<size_t>(start));
  if (f == std::string_view::npos) {
    steps += static_cast<int64_t>(s.size()) - start;
    memo = start;
    return 0;
  }
  steps += static_cast<int64_t>(f) - start;
  // For "?>" in a ten-byte instruction with skip 2 and the term found at 8, this is 2 + 8 - 2 + 2
  // = 10.
  return skip + static_cast<int>(f) - start + static_cast<int>(term.size());
}

// Returns the length of the inline HTML at pos, or 0. Each terminator has its own memo field,
// because a missing one says nothing about the others.
int scanHTMLTag(std::string_view s, int pos, htmlMemo& memo) {
  size_t p = static_cast<size_t>(pos);
  if (p + 1 >= s.size() || s[p] != '<') return 0;
  char c = s[p + 1];
  std::string_view rest = s.substr(p);
  if (c == '/') return scanClosingTag(s, pos);
  if (c == '?') return memo.until(s, pos, 2, "?>", memo.pi);
  if (rest.starts_with("<!--")) {
    // These two short comments share their dashes with the opening, so a search that starts after
    // four bytes would run past them.
    if (rest.starts_with("<!-->")) return 5;
    if (rest.starts_with("<!--->")) return 6;
    return memo.until(s, pos, 4, "-->", memo.comment);
  }
  if (rest.starts_with("<![CDATA[")) return memo.until(s, pos, 9, "]]>", memo.cdata);
  if (c != '!') return scanOpenTag(s, pos);
  if (rest.size() >= 3 && isLetter(static_cast<unsigned char>(rest[2]))) return memo.until(s, pos, 3, ">", memo.decl);
  return 0;
}

// On success fills aligns, if given, with one entry per column; on failure aligns is left
// untouched.
bool scanDelimiterRow(std::string_view line, std::vector<Align>* aligns) {
  while (!line.empty() && isSpaceTab(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
  if (line.empty()) return false;
  if (line.front() == '|') line.remove_prefix(1);
  // The emptiness test matters for a lone pipe: it was removed as the left edge and must not be
  // looked for again as the right one.
  if (!line.empty() && line.back() == '|') line.remove_suffix(1);
  std::vector<Align> out;
  size_t i = 0;
  for (;;) {
    size_t e = line.find('|', i);
    std::string_view part = line.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i);
    while (!part.empty() && isSpaceTab(static_cast<unsigned char>(part.front()))) part.remove_prefix(1);
    while (!part.empty() && isSpaceTab(static_cast<unsigned char>(part.back()))) part.remove_suffix(1);
    bool left = !part.empty() && part.front() == ':';
    if (left) part.remove_prefix(1);
    bool right = !part.empty() && part.back() == ':';
    if (right) part.remove_suffix(1);
    // At least one dash must be left once the colons are off. ":-:" shrinks to "-" and is centred,
    // while ":" leaves nothing and fails the row.
    if (part.empty()) return false;
    for (char c : part) {
      if (c != '-') return false;
    }
    out.push_back(left && right ? AlignCenter : left ? AlignLeft : right ? AlignRight : AlignNone);
    if (e == std::string_view::npos) break;
    i = e + 1;
  }
  if (aligns) *aligns = std::move(out);
  return true;
}

// Returns byte ranges into line, end exclusive, with blanks trimmed. "| a | b |" gives {2, 3} and
// {6, 7}: the closing pipe adds no cell, but blanks between two pipes give an empty range.
std::vector<std::pair<int, int>> splitRow(std::string_view line) {
  std::vector<std::pair<int, int>> cells;
  size_t i = 0, n = line.size();
  if (i < n && line[i] == '|') ++i;
  while (i < n && isSpaceTab(static_cast<unsigned char>(line[i]))) ++i;
  while (i < n) {
    size_t s = i;
    while (i < n && line[i] != '|') {
      // Skipping the escaped character keeps a backslashed pipe inside its cell; the backslash
      // stays in the range.
      if (line[i] == '\\' && i + 1 < n && isASCIIPunct(static_cast<unsigned char>(line[i + 1]))) ++i;
      ++i;
    }
    size_t e = std::min(i, n);
    while (e > s && isSpaceTab(static_cast<unsigned char>(line[e - 1]))) --e;
    cells.emplace_back(static_cast<int>(s), static_cast<int>(e));
    if (i >= n) break;
    ++i;  // the '|'
    while (i < n && isSpaceTab(static_cast<unsigned char>(line[i]))) ++i;
  }
  return cells;
}

// Returns the length of the reference including its semicolon, or 0. out may be null and is
// written only on success.
int scanEntity(std::string_view s, int pos, std::string* out) {
  size_t p = static_cast<size_t>(pos);
  if (p >= s.size() || s[p] != '&') return 0;
  size_t i = p + 1;
  if (at(s, i) == '#') {
    ++i;
    bool hex = at(s, i) == 'x' || at(s, i) == 'X';
    if (hex) ++i;
    size_t d = i;
    uint32_t v = 0;
    size_t maxDigits = hex ? 6 : 7;
    // One digit more than allowed is read, so that a number that is too long is refused instead of
    // being cut short.
    while (i < s.size() && i - d < maxDigits + 1) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      int digit = -1;
      if (isDigit(c)) digit = c - '0';
      else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') digit = (c | 0x20) - 'a' + 10;
      if (digit < 0) break;
      // Past 0x10FFFF the value stops growing; it only has to stay too large for the test below.
      if (v <= 0x10FFFF) v = v * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
      ++i;
    }
    if (i == d || i - d > maxDigits || at(s, i) != ';') return 0;
    // Zero, surrogates and values above the Unicode range still count as references but decode to
    // U+FFFD, so seven-digit 1234567 has length 10 with its signs.
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
    if (out) *out = base::utf8::Encode(static_cast<char32_t>(v));
    return static_cast<int>(i + 1 - p);
  }
  size_t n = i;
  if (n >= s.size() || !isLetter(static_cast<unsigned char>(s[n]))) return 0;
  while (n < s.size() && n - i < 34 && isAlnum(static_cast<unsigned char>(s[n]))) ++n;
  // Names are compared with case and need the semicolon; the loop reads up to 34 characters so
  // that more than 33 can be told apart.
  if (n - i > 33 || at(s, n) != ';') return 0;
  std::string_view name = s.substr(i, n - i);
  auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
                             [](const entityEntry& e, std::string_view k) { return std::string_view(e.name) < k; });
  if (it == std::end(kEntities) || std::string_view(it->name) != name) return 0;
  if (out) *out = it->text;
  return static_cast<int>(n + 1 - p);
}

std::pair<int, std::string> Entity(std::string_view text) {
  std::string out;
  int n = scanEntity(text, 0, &out);
  return {n, n ? out : std::string()};
}

// One pass, so results are not decoded again. The backslash is tested first: a backslash before
// "&amp;" yields a plain "&" and then "amp;" unchanged. A backslash before anything but ASCII
// punctuation stays.
std::string unescapeString(std::string_view s) {
  if (s.find_first_of("\\&") == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  std::string ent;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && isASCIIPunct(static_cast<unsigned char>(s[i + 1]))) {
      out += s[i + 1];
      i += 2;
    } else if (c == '&') {
      int n = scanEntity(s, static_cast<int>(i), &ent);
      if (n > 0) {
        out += ent;
        i += static_cast<size_t>(n);
      } else {
        out += c;
        ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Maps offset j in the unescaped text back to an offset in source by walking both together. With
// source "a\*b&amp;c" and j = 4 the source position goes 1, 3, 4, 9. An offset inside a decoded
// reference lands after the whole reference.
int literalToSource(std::string_view source, std::string_view text, int j) {
  if (source == text) return std::min(j, static_cast<int>(source.size()));
  size_t si = 0, ti = 0;
  std::string ent;
  while (ti < static_cast<size_t>(j) && si < source.size()) {
    // An escape or reference is stepped over as a unit only if text really holds its decoded form;
    // otherwise both sides advance by one byte, which suits text that kept its backslashes.
    if (source[si] == '\\' && si + 1 < source.size() && isASCIIPunct(static_cast<unsigned char>(source[si + 1])) &&
        ti < text.size() && text[ti] == source[si + 1]) {
      si += 2;
      ti += 1;
      continue;
    }
    if (source[si] == '&') {
      int n = scanEntity(source, static_cast<int>(si), &ent);
      if (n > 0 && text.substr(ti, ent.size()) == ent) {
        si += static_cast<size_t>(n);
        ti += ent.size();
        continue;
      }
    }
    ++si;
    ++ti;
  }
  return static_cast<int>(si);
}

}  // namespace vexa::ui::markdown::parser
