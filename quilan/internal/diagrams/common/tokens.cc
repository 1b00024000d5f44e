/*
 * Splits source text into tokens by a list of token types and gives parsers a cursor over the
 * result. Scanners take the text and a position and return the end of their match, or -1. Tokenize
 * picks the candidates by the next byte and takes the first in list order that matches, unless one
 * of its Longer types reaches further; hidden types are consumed but not recorded. A token's kind
 * is its index in the list, and -1 marks the end, so a Reader needs the same list. The value
 * functions at the end turn a matched text into its content.
 */
#include "quilan/internal/diagrams/common/tokens.h"

#include <pthread.h>

#include <cassert>
#include <map>
#include <memory>
#include <mutex>

#include "base/utf8.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::common {

namespace {

// Positions are signed so that -1 can mean no match.
int size(std::string_view s) { return static_cast<int>(s.size()); }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isBreak(char c) { return c == '\n' || c == '\r'; }
// Wider than isBreak: the two Unicode separators count as well.
bool isTerminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

int skipBlanks(std::string_view s, int q) {
  while (q < size(s) && isBlank(s[q])) ++q;
  return q;
}

bool at(std::string_view s, int q, std::string_view lit) { return q <= size(s) && s.substr(q).starts_with(lit); }

char32_t runeAt(std::string_view s, int q, int* len) {
  auto d = base::utf8::Decode(s.substr(q));
  *len = static_cast<int>(d.size);
  return d.rune;
}

// Where a one-line value ends: at the line break, or earlier at "%%". In "title Hi %% x" the
// search starts at 6 and stops at 9, which leaves the comment for its own token.
int toCommentOrLineEnd(std::string_view s, int q) {
  int e = q;
  while (e < size(s) && !isBreak(s[e])) ++e;
  size_t c = s.substr(q, e - q).find("%%");
  return c == std::string_view::npos ? e : q + static_cast<int>(c);
}

// What may follow a closing marker: a line break, which is taken in, the end of the text, or other
// white space, which is left in place. Anything else gives -1.
int lineBreakOrSpace(std::string_view s, int q) {
  if (at(s, q, "\r\n")) return q + 2;
  if (q < size(s) && s[q] == '\n') return q + 1;
  if (q >= size(s)) return q;
  int len;
  return js::IsSpace(runeAt(s, q, &len)) ? q : -1;
}

// Two forms: a colon with a value up to the line's end, or braces whose text may span lines. The
// colon has to be on the word's own line, while the brace may come after line breaks. The first
// '}' closes; without one there is no match.
int matchAccDescr(std::string_view s, int p) {
  int q = skipBlanks(s, p);
  if (!at(s, q, "accDescr")) return -1;
  q += 8;
  int r = skipBlanks(s, q);
  if (r < size(s) && s[r] == ':') return toCommentOrLineEnd(s, r + 1);
  while (q < size(s)) {
    int len;
    if (!js::IsSpace(runeAt(s, q, &len))) break;
    q += len;
  }
  if (q >= size(s) || s[q] != '{') return -1;
  size_t close = s.find('}', q + 1);
  return close == std::string_view::npos ? -1 : static_cast<int>(close) + 1;
}

int matchAccTitle(std::string_view s, int p) {
  int q = skipBlanks(s, p);
  if (!at(s, q, "accTitle")) return -1;
  q = skipBlanks(s, q + 8);
  if (q >= size(s) || s[q] != ':') return -1;
  return toCommentOrLineEnd(s, q + 1);
}

int matchTitle(std::string_view s, int p) {
  int q = skipBlanks(s, p);
  if (!at(s, q, "title")) return -1;
  q += 5;
  // Without a blank behind it the word matches on its own, and TitleValue gives an empty title for
  // it.
  if (q < size(s) && isBlank(s[q])) return toCommentOrLineEnd(s, q + 1);
  return q;
}

// Past the closing quote, which must be the same kind as the opening one. A bare line break may
// stand inside the string, but a backslash directly before one, or at the end of the text, makes
// the match fail.
int matchString(std::string_view s, int p) {
  if (p >= size(s) || (s[p] != '"' && s[p] != '\'')) return -1;
  char quote = s[p];
  int i = p + 1;
  while (i < size(s)) {
    char c = s[i];
    if (c == '\\') {
      if (i + 1 >= size(s) || isBreak(s[i + 1])) return -1;
      int len;
      char32_t r = runeAt(s, i + 1, &len);
      if (r == 0x2028 || r == 0x2029) return -1;
      // Steps over the escaped character as a whole, so an escaped quote does not close the string
      // and a multi-byte character is not cut.
      i += 1 + len;
      continue;
    }
    if (c == quote) return i + 1;
    ++i;
  }
  return -1;
}

int matchNewline(std::string_view s, int p) {
  if (p < size(s) && s[p] == '\n') return p + 1;
  return at(s, p, "\r\n") ? p + 2 : -1;
}

int matchWhitespace(std::string_view s, int p) {
  int q = skipBlanks(s, p);
  return q > p ? q : -1;
}

int openYaml(std::string_view s, int p) {
  if (!at(s, p, "---")) return -1;
  int q = skipBlanks(s, p + 3);
  if (at(s, q, "\r\n")) return q + 2;
  if (q < size(s) && s[q] == '\n') return q + 1;
  return -1;
}

int closeYaml(std::string_view s, int q) { return at(s, q, "---") ? lineBreakOrSpace(s, q + 3) : -1; }

// Tries the line starts after the opening line in turn. For "---\na: 1\n---\n" the block opens up
// to 4, the closing dashes stand at 9, and the match ends at 13.
int matchYaml(std::string_view s, int p) {
  int o = openYaml(s, p);
  if (o < 0) return -1;
  for (size_t f = s.find('\n', o); f != std::string_view::npos; f = s.find('\n', f + 1)) {
    int r = closeYaml(s, static_cast<int>(f) + 1);
    if (r >= 0) return r;
  }
  // An empty block closes on its very first line; this is tried last, so a closing line further
  // down wins.
  return closeYaml(s, o);
}

int openDirective(std::string_view s, int p) {
  int q = skipBlanks(s, p);
  return at(s, q, "%%{") ? q + 3 : -1;
}

int matchDirective(std::string_view s, int p) {
  int q = openDirective(s, p);
  if (q < 0) return -1;
  // A "}%%" with other text directly behind it does not close the directive; the search goes on to
  // the next one.
  for (size_t c = s.find("}%%", q); c != std::string_view::npos; c = s.find("}%%", c + 1)) {
    int r = lineBreakOrSpace(s, static_cast<int>(c) + 3);
    if (r >= 0) return r;
  }
  return -1;
}

// Leaves the line break in place. It also fits "%%{", so DIRECTIVE must come before this type in a
// list to get its match.
int matchComment(std::string_view s, int p) {
  int q = skipBlanks(s, p);
  if (!at(s, q, "%%")) return -1;
  q += 2;
  while (q < size(s) && !isBreak(s[q])) ++q;
  return q;
}

TokenType make(std::string name, bool hidden, Scanner opener, std::string first, Scanner match) {
  TokenType t;
  t.Name = std::move(name);
  t.Hidden = hidden;
  t.Opener = std::move(opener);
  t.First = std::move(first);
  t.Match = std::move(match);
  return t;
}

// A token list prepared for lookup. starting holds the candidates for an ASCII byte and every the
// full list for other bytes, both in list order, which decides between types that match. longer
// holds a type's Longer entries as indices.
struct Table {
  TokenList types;  // the list it was built for, to notice a reused address
  std::vector<int> starting[128];
  std::vector<int> every;
  std::vector<std::vector<int>> longer;
};

std::shared_ptr<const Table> prepare(const TokenList& types) {
  auto t = std::make_shared<Table>();
  t->types = types;
  int n = static_cast<int>(types.size());
  for (int k = 0; k < n; ++k) t->every.push_back(k);
  for (int b = 0; b < 128; ++b) {
    for (int k = 0; k < n; ++k) {
      const TokenType& ty = *types[k];
      // A Pattern goes by its first byte, and First is then ignored. An empty First joins the type
      // to all bytes; a byte missing from a filled First means that the type is not tried there.
      bool joins = !ty.Pattern.empty() ? static_cast<unsigned char>(ty.Pattern[0]) == b
                                       : ty.First.empty() || ty.First.find(static_cast<char>(b)) != std::string::npos;
      if (joins) t->starting[b].push_back(k);
    }
  }
  t->longer.resize(n);
  for (int k = 0; k < n; ++k) {
    for (const TokenType* alt : types[k]->Longer) {
      int idx = -1;
      for (int j = 0; j < n; ++j) {
        if (types[j] == alt) {
          idx = j;
          break;
        }
      }
      // Stays -1 for a type that is not in this list; Tokenize skips it.
      t->longer[k].push_back(idx);
    }
  }
  return t;
}

#ifndef NDEBUG
// Whether p lies in the calling thread's stack: such a list dies with its frame.
bool onStack(const void* p) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
  void* base = nullptr;
  size_t sz = 0;
  pthread_attr_getstack(&attr, &base, &sz);
  pthread_attr_destroy(&attr);
  auto a = reinterpret_cast<uintptr_t>(p), lo = reinterpret_cast<uintptr_t>(base);
  return a >= lo && a < lo + sz;
}
#endif

std::shared_ptr<const Table> tableFor(const TokenList& types) {
  static std::mutex mu;
  // Allocated and not destroyed, so it can still be used while the program exits.
  static auto* tables = new std::map<const void*, std::shared_ptr<const Table>>;
  // An empty list may have no data pointer, so its own address is the key.
  const void* key = types.empty() ? static_cast<const void*>(&types) : static_cast<const void*>(types.data());
  assert(!onStack(&types) && "token lists must live for the program");
  {
    std::lock_guard lock(mu);
    // Equal contents are required as well, because another list may later occupy the same address.
    if (auto it = tables->find(key); it != tables->end() && it->second->types == types) return it->second;
  }
  // Built outside the lock. Two threads may build the same table at once; the later one is stored,
  // and both hold a valid copy through their shared pointers.
  auto t = prepare(types);
  std::lock_guard lock(mu);
  (*tables)[key] = t;
  return t;
}

// State of a single Tokenize run: the types given up on, the scanners made for the run and the
// last recorded kind. Keeping it here lets runs share a Table without affecting one another.
class Tokenizer {
 public:
  Tokenizer(std::string_view src, const TokenList& types)
      : src_(src), types_(types), dead_(types.size(), false), scanners_(types.size()) {}

  int match(int k, int p) {
    if (dead_[k]) return -1;
    const TokenType& t = *types_[k];
    if (t.MatchAfter) return t.MatchAfter(src_, p, previous_);
    if (t.Match) return t.Match(src_, p);
    if (t.ScannerFactory) {
      // Made at first use and kept for the run, so a scanner with memory starts afresh in the next
      // run.
      if (!scanners_[k]) scanners_[k] = t.ScannerFactory();
      return scanners_[k](src_, p);
    }
    if (!t.Pattern.empty() && at(src_, p, t.Pattern)) return p + size(t.Pattern);
    return -1;
  }

  std::string_view src_;
  const TokenList& types_;
  std::vector<bool> dead_;
  std::vector<Scanner> scanners_;
  int previous_ = -1;
};

std::string single(std::string_view text);

// Shortens runs of two or more blanks to one space; a single tab stays a tab.
std::string collapseBlanks(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t j = i;
    while (j < text.size() && isBlank(text[j])) ++j;
    if (j - i >= 2) {
      out += ' ';
      i = j;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Two or more break characters become one line feed, so "\r\n" does too, while a lone "\r" stays.
std::string collapseBreaks(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t j = i;
    while (j < text.size() && isBreak(text[j])) ++j;
    if (j - i >= 2) {
      out += '\n';
      i = j;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string single(std::string_view text) { return collapseBlanks(js::Trim(text)); }

// Drops white space at the start of lines. Line breaks are white space themselves, so blank lines
// go as well: " a\n\n  b" becomes "a\nb". Invalid bytes are copied.
std::string trimLineStarts(std::string_view text) {
  std::string out;
  bool lineStart = true;
  for (size_t i = 0; i < text.size();) {
    auto d = base::utf8::Decode(text.substr(i));
    if (!(lineStart && d.valid && js::IsSpace(d.rune))) {
      out.append(text.substr(i, d.size));
      lineStart = d.valid && isTerminator(d.rune);
    }
    i += d.size;
  }
  return out;
}

std::string trimLineEnds(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    auto d = base::utf8::Decode(text.substr(i));
    if (!(d.valid && js::IsSpace(d.rune))) {
      out.append(text.substr(i, d.size));
      i += d.size;
      continue;
    }
    // A run of white space: find its end and its last terminator past the first position.
    size_t start = i, keepFrom = std::string_view::npos;
    while (i < text.size()) {
      auto r = base::utf8::Decode(text.substr(i));
      if (!(r.valid && js::IsSpace(r.rune))) break;
      // A break in first place is left out because nothing stands before it to trim; such a run is
      // kept whole unless a later break follows. In "a \n b" the text from the line feed on is
      // kept, which gives "a\n b".
      if (i != start && isTerminator(r.rune)) keepFrom = i;
      i += r.size;
    }
    if (i >= text.size()) break;  // a run at the very end is dropped
    out.append(text.substr(keepFrom == std::string_view::npos ? start : keepFrom,
                           i - (keepFrom == std::string_view::npos ? start : keepFrom)));
  }
  return out;
}

std::string_view afterWord(std::string_view text, std::string_view word) {
  size_t at = text.find(word);
  return at == std::string_view::npos ? std::string_view() : text.substr(at + word.size());
}

std::string_view toLineBreak(std::string_view text) { return text.substr(0, text.find_first_of("\r\n")); }

std::string_view skipBlanksText(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return text.substr(i);
}

}  // namespace

// The shared types; their addresses are constants, so other files' token lists made while
// the program starts can hold them.
namespace {
// The fourth argument lists the bytes a match can start with. Scanners that skip leading blanks
// need tab and space in it, or an indented match would not be tried.
const TokenType accDescr = make("ACC_DESCR", false, nullptr, "\t a", matchAccDescr);
const TokenType accTitle = make("ACC_TITLE", false, nullptr, "\t a", matchAccTitle);
const TokenType title = make("TITLE", false, nullptr, "\t t", matchTitle);
const TokenType string = make("STRING", false, nullptr, "\"'", matchString);
const TokenType newline = make("NEWLINE", false, nullptr, "\r\n", matchNewline);
const TokenType whitespace = make("WHITESPACE", true, nullptr, "\t ", matchWhitespace);
const TokenType yaml = make("YAML", true, openYaml, "-", matchYaml);
const TokenType directive = make("DIRECTIVE", true, openDirective, "\t %", matchDirective);
const TokenType comment = make("SINGLE_LINE_COMMENT", true, nullptr, "\t %", matchComment);
}  // namespace

// Before the types above are initialised just these addresses are ready; their fields must not be
// read that early.
constinit const TokenType* const ACC_DESCR = &accDescr;
constinit const TokenType* const ACC_TITLE = &accTitle;
constinit const TokenType* const TITLE = &title;
constinit const TokenType* const STRING = &string;
constinit const TokenType* const NEWLINE = &newline;
constinit const TokenType* const WHITESPACE = &whitespace;
constinit const TokenType* const YAML = &yaml;
constinit const TokenType* const DIRECTIVE = &directive;
constinit const TokenType* const SINGLE_LINE_COMMENT = &comment;

// Matches the word when white space, "%%" or the end of the text follows: "class" fits "class A"
// but not "classes". Each call makes a new type, so a list and the Longer entries that refer to it
// must use the same pointer.
const TokenType* Keyword(std::string_view word) {
  std::string w(word);
  // Keywords live for the program, as the token lists that hold them.
  return new TokenType(make(w, false, nullptr, w.substr(0, 1), [w](std::string_view s, int p) {
    if (!at(s, p, w)) return -1;
    int after = p + size(w);
    if (after >= size(s) || at(s, after, "%%")) return after;
    int len;
    return js::IsSpace(runeAt(s, after, &len)) ? after : -1;
  }));
}

Tokens Tokenize(std::string_view src, const TokenList& types, std::string_view diagram) {
  auto table = tableFor(types);
  Tokenizer tz(src, types);
  Tokens out;
  out.Src = src;
  int p = 0, n = size(src);
  while (p < n) {
    auto b = static_cast<unsigned char>(src[p]);
    const std::vector<int>& cands = b < 128 ? table->starting[b] : table->every;
    int chosen = -1, end = -1;
    for (int k : cands) {
      int e = tz.match(k, p);
      // Empty matches are refused, as p would not move and the loop would not end.
      if (e > p) {
        chosen = k;
        end = e;
        break;
      }
      // The block opens here but nothing closes it, so later openings would fail too and the type
      // is dropped for this run. That saves a scan to the end for each of them. An Opener
      // therefore suits just those types whose failure holds for the rest of the text.
      if (e < 0 && !tz.dead_[k] && types[k]->Opener && types[k]->Opener(src, p) >= 0) tz.dead_[k] = true;
    }
    if (chosen < 0) throw types::OrvyException{types::SyntaxError(diagram, src, static_cast<size_t>(p), "", true)};
    // The first alternative that ends beyond the chosen match replaces it: if the pattern "in"
    // lists an identifier type, "index" becomes an identifier, since 5 is more than 2.
    for (int alt : table->longer[chosen]) {
      if (alt < 0) continue;
      int e = tz.match(alt, p);
      if (e > end) {
        chosen = alt;
        end = e;
        break;
      }
    }
    if (!types[chosen]->Hidden) {
      out.Kinds.push_back(chosen);
      out.Starts.push_back(p);
      out.Ends.push_back(end);
      // Hidden tokens leave previous_ alone, so a MatchAfter scanner sees the last visible kind
      // even across blanks and comments.
      tz.previous_ = chosen;
    }
    p = end;
  }
  // The end marker has an empty range at the end of the text, so the lists hold at least one
  // entry.
  out.Kinds.push_back(-1);
  out.Starts.push_back(n);
  out.Ends.push_back(n);
  return out;
}

Reader NewReader(Tokens tokens, const TokenList& types, std::string_view diagram) {
  Reader r;
  // Copied before the next line moves tokens away.
  r.Kinds = tokens.Kinds;
  r.Tokens = std::move(tokens);
  // Keeps a pointer, so the list must outlive the reader.
  r.Types = &types;
  r.Diagram = std::string(diagram);
  return r;
}

int Reader::Kind() const { return I >= static_cast<int>(Kinds.size()) ? -1 : Kinds[I]; }

std::string_view Reader::Text(int index) const {
  int last = static_cast<int>(Tokens.Starts.size()) - 1;
  if (last < 0) return {};
  // An index past the end reads the end marker, whose text is empty.
  index = std::min(index, last);
  return Tokens.Src.substr(Tokens.Starts[index], Tokens.Ends[index] - Tokens.Starts[index]);
}

// May run past the end: Kind then stays -1 and Text stays empty.
std::string_view Reader::Take() { return Text(I++); }

bool Reader::Accept(int kind) {
  if (Kind() != kind) return false;
  ++I;
  return true;
}

// kind must be an index into the list, because a mismatch looks up its name for the message; Fail
// throws and does not return.
std::string_view Reader::Expect(int kind) {
  if (Kind() == kind) return Take();
  Fail("token of type '" + (*Types)[kind]->Name + "'");
}

void Reader::Fail(std::string_view expected) const {
  int last = static_cast<int>(Tokens.Starts.size()) - 1;
  int a = std::max(0, std::min(I, last));
  int offset = last >= 0 ? Tokens.Starts[a] : 0;
  std::string found;
  if (Kind() == -1) {
    found = "end of input";
    while (a > 0 && js::Trim(Text(a - 1)).empty()) --a;
    if (a > 0) offset = Tokens.Ends[a - 1];
  } else {
    found = "`" + types::Printable(Text(I)) + "`";
  }
  std::string detail = "Expecting " + std::string(expected) + " but found " + found + ".";
  throw types::OrvyException{types::SyntaxError(Diagram, Tokens.Src, static_cast<size_t>(offset), detail, false)};
}

// Cuts the word and the rest after a line break, then trims and shortens the blanks: "title  My
// chart " gives "My chart".
std::string TitleValue(std::string_view text) {
  std::string_view rest = afterWord(text, "title");
  if (rest.empty() || !isBlank(rest[0])) return "";
  return single(toLineBreak(rest));
}

std::string AccTitleValue(std::string_view text) {
  std::string_view rest = skipBlanksText(afterWord(text, "accTitle"));
  if (rest.empty() || rest[0] != ':') return "";
  return single(toLineBreak(rest.substr(1)));
}

// The colon form gives one line, the brace form keeps its line breaks. A body of "\n  one\n\n  two
// \n" loses its line starts to become "one\ntwo \n", and trimming the line ends leaves "one\ntwo".
// Text in neither form gives an empty string.
std::string AccDescrValue(std::string_view text) {
  std::string_view rest = skipBlanksText(afterWord(text, "accDescr"));
  if (!rest.empty() && rest[0] == ':') return single(toLineBreak(rest.substr(1)));
  size_t open = rest.find('{'), close = rest.find('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return "";
  std::string body = trimLineStarts(rest.substr(open + 1, close - open - 1));
  return collapseBreaks(collapseBlanks(trimLineEnds(body)));
}

std::string StringValue(std::string_view text) {
  if (text.size() < 2) return "";
  // Drops the first and last byte without looking at them, so the text must still have its quotes.
  text = text.substr(1, text.size() - 2);
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    char c = text[++i];
    switch (c) {
      case '0': out += '\0'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      // An unlisted escape loses just its backslash, which covers escaped quotes and backslashes.
      default: out += c; break;  // a multi-byte character's first byte; the rest follows as is
    }
  }
  return out;
}

}  // namespace quilan::diagrams::common
