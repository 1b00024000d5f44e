/*
 * Turns the text of a block into styled runs, and rewrites raw source before blocks are parsed.
 * Inline drives InlineParser, which gathers text in a buffer, writes it out whenever the style
 * changes, and calls itself for the inside of emphasis and links. clean splits the source at code
 * fences and, outside them, turns HTML, reference links, footnotes and images into simpler
 * markdown that the block and inline parsers then read. Scan windows, a link budget and remembered
 * failed searches limit the time spent on text full of unmatched marks.
 */
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "base/once.h"
#include "base/textutil.h"
#include "base/regex.h"
#include "base/utf8.h"
#include "internal/markdown/markdown.h"

namespace kelvo::markdown {
namespace {

// Emphasis and links at this depth stay plain text, which bounds the recursion of parse.
constexpr int kMaxNest = 8;
// How many bytes an attempt at a link label, destination, title or angle-bracket link looks ahead.
constexpr size_t kScanWindow = 1024;
// Total of the bytes charged to link attempts in one InlineParser. Once it is used up, brackets
// are plain text.
constexpr int kLinkBudget = 262144;
// Also the size of Misses::tick, so longer runs must be refused before indexing.
constexpr size_t kMaxTickRun = 16;

bool isASCIIPunct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

bool isWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isSpaceRune(char32_t r) { return u_isUWhiteSpace(static_cast<UChar32>(r)); }
bool isPunctRune(char32_t r) { return u_ispunct(static_cast<UChar32>(r)); }

bool isWordRune(char32_t r) {
  return u_isalpha(static_cast<UChar32>(r)) || u_isdigit(static_cast<UChar32>(r));
}

// The end of the text counts as a space, and so does its start in before. A mark at either edge is
// therefore judged like one next to a blank.
char32_t after(std::string_view s, size_t i) {
  if (i >= s.size()) return U' ';
  return base::utf8::Decode(s.substr(i)).rune;
}

char32_t before(std::string_view s, size_t i) {
  if (i == 0) return U' ';
  return base::utf8::DecodeLast(s.substr(0, i)).rune;
}

// Whether the run of n marks at i can open emphasis: "* a" cannot, and neither can the star in
// "a*(b". An underscore also needs a non-word character before it, so the one in snake_case stays
// text.
bool leftFlanking(std::string_view s, size_t i, size_t n) {
  char32_t a = after(s, i + n);
  char32_t b = before(s, i);
  if (isSpaceRune(a)) return false;
  if (isPunctRune(a) && !isSpaceRune(b) && !isPunctRune(b)) return false;
  if (s[i] == '_') return !isWordRune(b);
  return true;
}

// The mirror image for closing: no space before the run, and for an underscore no word character
// after it.
bool rightFlanking(std::string_view s, size_t i, size_t n) {
  char32_t a = after(s, i + n);
  char32_t b = before(s, i);
  if (isSpaceRune(b)) return false;
  if (isPunctRune(b) && !isSpaceRune(a) && !isPunctRune(a)) return false;
  if (s[i] == '_') return !isWordRune(a);
  return true;
}

size_t runLength(std::string_view s, size_t i, char c) {
  size_t j = i;
  while (j < s.size() && s[j] == c) ++j;
  return j - i;
}

// The start of the next backtick run of exactly n from i, or npos. A limit bounds the search
// to [i, limit).
size_t closeTicks(std::string_view s, size_t i, size_t n, size_t limit = std::string_view::npos) {
  size_t end = std::min(limit, s.size());
  while (i < end) {
    if (s[i] != '`') {
      ++i;
      continue;
    }
    size_t m = runLength(s, i, '`');
    // A run of another length is skipped whole, since its tail must not count as a shorter run.
    // Runs are measured in full even across the limit, so a match can end beyond it.
    if (m == n) return i;
    i += m;
  }
  return std::string_view::npos;
}

// Takes the text between angle brackets. It is a link if a scheme of 2 to 32 characters is
// followed by a colon and something more, or if it has an '@' after its first character and a dot
// somewhere behind that.
bool autolink(std::string_view t) {
  if (t.find_first_of(" <>\n") != std::string_view::npos) return false;
  size_t colon = t.find(':');
  if (colon != std::string_view::npos && colon >= 2 && colon <= 32 && colon + 1 < t.size()) {
    for (char c : t.substr(0, colon)) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '+' || c == '-' || c == '.' || c == '_';
      if (!ok) return false;
    }
    return true;
  }
  size_t at = t.find('@', 1);
  return at != std::string_view::npos && t.find('.', at + 1) != std::string_view::npos;
}

bool addressStop(unsigned char c) { return c < 0x20 || c == ' ' || c == '<' || c == '`' || c == 0x7f; }

bool trailingPunct(char c) { return std::string_view(".,:;!?\"'*_~").find(c) != std::string_view::npos; }

// Bare-address scans of one parse level. Every attempt inside one stretch of address bytes
// shares the stretch's end, its trailing punctuation, its dots and its bracket counts, so a
// text packed with address prefixes costs linear time, not quadratic.
class AddressScan {
 public:
  explicit AddressScan(std::string_view s) : s_(s) {}

  // The length of the bare address at offset i, or 0.
  size_t at(size_t i) {
    std::string_view s = s_.substr(i);
    size_t prefix = 0;
    // After the loop prefix is the length of the matched start, or 0 when the text cannot be a
    // bare address.
    for (std::string_view p : {"https://", "http://", "www."}) {
      if (s.starts_with(p)) {
        prefix = p.size();
        break;
      }
    }
    if (prefix == 0) return 0;
    const size_t restStart = i + prefix;
    const size_t stop = stretchEnd(restStart);
    const bool localhost = s_.substr(restStart, stop - restStart).starts_with("localhost");
    // No dot anywhere in reach: no trimming can make one appear.
    if (!localhost && nextDot(restStart) >= stop) return 0;
    // The cached value may come from an earlier attempt and lie before this address's rest, hence
    // the lower bound.
    size_t end = std::max(punctEnd_, restStart);
    while (end > restStart) {
      char c = s_[end - 1];
      if (trailingPunct(c)) {
        --end;
        continue;
      }
      if (c == ')' && count(opens_, i, end) < count(closes_, i, end)) {
        --end;
        continue;
      }
      break;
    }
    if (end == restStart) return 0;
    if (nextDot(restStart) >= end && !s_.substr(restStart, end - restStart).starts_with("localhost")) {
      return 0;
    }
    return end - i;
  }

 private:
  // The first terminator at or after i; recomputed only when i leaves the cached stretch.
  size_t stretchEnd(size_t i) {
    // No terminator lies between from_ and end_, so the cached end holds for every i in that
    // range.
    if (i >= from_ && i <= end_ && scanned_) return end_;
    size_t e = i;
    while (e < s_.size() && !addressStop(static_cast<unsigned char>(s_[e]))) ++e;
    from_ = i;
    end_ = e;
    scanned_ = true;
    size_t p = e;
    while (p > i && trailingPunct(s_[p - 1])) --p;
    // Stored with the stretch, so later attempts in it need not walk over the same trailing
    // punctuation again.
    punctEnd_ = p;
    return e;
  }

  size_t nextDot(size_t i) {
    // The cached dot answers for offsets between the place the search began and the dot. If none
    // was found, it answers for everything after that place.
    if (!(dotValid_ && i >= dotFrom_ && (dot_ == std::string_view::npos || i <= dot_))) {
      dot_ = s_.find('.', i);
      dotFrom_ = i;
      dotValid_ = true;
    }
    return dot_;
  }

  // Counts brackets in [from, to) by subtracting two prefix sums. Both tables are built on the
  // first call, and the extra entry makes them non-empty even for empty text, so they are built
  // once.
  size_t count(std::vector<uint32_t>& table, size_t from, size_t to) {
    if (opens_.empty()) {
      opens_.assign(s_.size() + 1, 0);
      closes_.assign(s_.size() + 1, 0);
      for (size_t k = 0; k < s_.size(); ++k) {
        opens_[k + 1] = opens_[k] + (s_[k] == '(' ? 1 : 0);
        closes_[k + 1] = closes_[k] + (s_[k] == ')' ? 1 : 0);
      }
    }
    return table[to] - table[from];
  }

  std::string_view s_;
  bool scanned_ = false;
  size_t from_ = 0;
  size_t end_ = 0;
  size_t punctEnd_ = 0;
  bool dotValid_ = false;
  size_t dotFrom_ = 0;
  size_t dot_ = std::string_view::npos;
  std::vector<uint32_t> opens_;
  std::vector<uint32_t> closes_;
};

[[maybe_unused]] size_t bareURL(std::string_view s) { return AddressScan(s).at(0); }

// end is the offset of the label's closing bracket, next the offset after the whole link, and read
// the bytes charged to the budget. dest is a view into the scanned text. The offsets and dest make
// a link only when ok is true.
struct LinkResult {
  size_t end = 0;
  std::string_view dest;
  size_t next = 0;
  size_t read = 0;
  bool ok = false;
};

// Reads "[label](dest "title")" with its opening bracket at i. Nested brackets are counted, while
// escapes and code spans are passed over, so a bracket inside them does not end the label.
LinkResult link(std::string_view s, size_t i) {
  LinkResult r;
  const size_t window = std::min(s.size(), i + kScanWindow);
  int depth = 0;
  size_t j = i;
  bool found = false;
  while (j < window) {
    char c = s[j];
    if (c == '\\') {
      j += 2;
      continue;
    }
    if (c == '`') {
      size_t m = runLength(s, j, '`');
      size_t k = closeTicks(s, j + m, m, window);
      j = k == std::string_view::npos ? j + m : k + m;
      continue;
    }
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (--depth == 0) {
        found = true;
        break;
      }
    }
    ++j;
  }
  if (!found) {
    // Skipping an escape or a code span can carry j past the window, so the charge is capped.
    r.read = std::min(j, window) - i;
    return r;
  }
  r.end = j;
  r.read = j - i + 1;
  size_t p = j + 1;
  if (p >= s.size() || s[p] != '(') return r;
  ++p;
  while (p < s.size() && s[p] == ' ') ++p;
  // A destination in angle brackets may contain spaces, but not a line feed.
  if (p < s.size() && s[p] == '<') {
    size_t lim = std::min(s.size(), p + 1 + kScanWindow);
    size_t q = p + 1;
    while (q < lim && s[q] != '>' && s[q] != '\n') ++q;
    if (q >= lim || s[q] != '>') return r;
    r.dest = s.substr(p + 1, q - p - 1);
    p = q + 1;
  } else {
    size_t start = p;
    int nest = 0;
    while (p < s.size() && p - start < kScanWindow) {
      auto c = static_cast<unsigned char>(s[p]);
      if (c < 0x20 || c == ' ' || c == 0x7f) break;
      if (c == '\\') {
        // Without the cap a backslash at the very end would put p past the text.
        p = std::min(p + 2, s.size());
        continue;
      }
      if (c == '(') {
        ++nest;
      } else if (c == ')') {
        // An unpaired closing bracket ends the destination. In "(a(b)c)" the inner pair raises
        // nest to 1 and back to 0, so dest is "a(b)c".
        if (nest == 0) break;
        --nest;
      }
      ++p;
    }
    r.dest = s.substr(start, p - start);
    r.read += p - start;
  }
  while (p < s.size() && (s[p] == ' ' || s[p] == '\n')) ++p;
  // The title is read only to get past it; its text is not kept.
  if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
    char q = s[p];
    size_t lim = std::min(s.size(), p + 1 + kScanWindow);
    size_t k = p + 1;
    while (k < lim && s[k] != q) ++k;
    r.read += std::min(k, lim) - (p + 1);
    if (k >= lim) return r;
    p = k + 1;
    while (p < s.size() && s[p] == ' ') ++p;
  }
  if (p >= s.size() || s[p] != ')') return r;
  r.next = p + 1;
  r.ok = true;
  return r;
}

// Remembers failed searches for a closing run, by mark and run length. An entry is the failed
// opener's offset plus one, with 0 for none, and stops later openers of the same kind from
// scanning the rest again. The offsets refer to one text, so each parse call has its own.
struct Misses {
  std::array<std::array<size_t, 4>, 3> delim{};
  std::array<size_t, kMaxTickRun> tick{};
};

int delimIndex(char c) { return c == '*' ? 0 : c == '_' ? 1 : 2; }

// One instance handles one inline text. out and buf_ are shared by all nested parse calls, so
// pending text must be flushed under its old style before a call changes the style or the link.
class InlineParser {
 public:
  std::vector<Run> out;

  void flush(Style st, std::string_view url) {
    if (buf_.empty()) return;
    std::string text = std::move(buf_);
    // A moved-from string has unspecified content, so it is emptied explicitly.
    buf_.clear();
    // Neighbouring pieces with the same style and link are joined. A lone line feed is a hard
    // break and has to remain a run of its own.
    if (!out.empty() && out.back().Style == st && out.back().URL == url && out.back().Text != "\n" &&
        text != "\n") {
      out.back().Text += text;
      return;
    }
    out.push_back(Run{std::move(text), st, std::string(url)});
  }

  // Writes straight to out, so the caller flushes first or the break would land before the pending
  // text.
  void hardBreak(Style st, std::string_view url) {
    out.push_back(Run{"\n", st, std::string(url)});
  }

  void parse(std::string_view s, Style st, std::string_view url, int depth) {
    Misses miss;
    AddressScan addresses(s);
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
      char c = s[i];
      if (c == '\\') {
        if (i + 1 < n && s[i + 1] == '\n') {
          flush(st, url);
          hardBreak(st, url);
          i += 2;
          continue;
        }
        // The mark goes into the buffer as text and is skipped, so it cannot open anything. Before
        // other characters the backslash itself is text.
        if (i + 1 < n && isASCIIPunct(s[i + 1])) {
          buf_.push_back(s[i + 1]);
          i += 2;
          continue;
        }
        buf_.push_back(c);
        ++i;
        continue;
      }
      if (c == '\n') {
        // Two spaces at the end of a line make a hard break and are removed. Any other line end
        // becomes one space, and the next line's leading spaces are dropped.
        if (buf_.size() >= 2 && buf_.ends_with("  ")) {
          while (!buf_.empty() && buf_.back() == ' ') buf_.pop_back();
          flush(st, url);
          hardBreak(st, url);
        } else {
          buf_.push_back(' ');
        }
        ++i;
        while (i < n && s[i] == ' ') ++i;
        continue;
      }
      // An image is read as a link to its target, with the alternative text as label. On failure
      // both characters are taken, so the bracket is not tried a second time.
      if (c == '!' && i + 1 < n && s[i + 1] == '[') {
        if (tryLink(s, i + 1, st, url, depth, &i)) continue;
        buf_.append("![");
        i += 2;
        continue;
      }
      // Inside a link no second link may begin, hence the test for an empty url here and for bare
      // addresses.
      if (c == '<' && url.empty()) {
        size_t lim = std::min(n, i + kScanWindow);
        size_t gt = s.substr(0, lim).find('>', i + 1);
        if (gt != std::string_view::npos && gt - i >= 2) {
          std::string_view t = s.substr(i + 1, gt - i - 1);
          if (autolink(t)) {
            flush(st, url);
            buf_.assign(t);
            // Text without a colon can only have passed as a mail address, so it gets the matching
            // scheme.
            std::string target = t.find(':') == std::string_view::npos ? "mailto:" + std::string(t) : std::string(t);
            flush(st | StyleLink, target);
            i = gt + 1;
            continue;
          }
        }
        buf_.push_back(c);
        ++i;
        continue;
      }
      // The cheap tests come first: the accepted prefixes start with these two letters, and a
      // match in the middle of a word is no address.
      if ((c == 'h' || c == 'w') && url.empty() && (i == 0 || !isWordByte(s[i - 1]))) {
        if (size_t l = addresses.at(i); l > 0) {
          flush(st, url);
          std::string_view t = s.substr(i, l);
          buf_.assign(t);
          std::string target = t.starts_with("www.") ? "https://" + std::string(t) : std::string(t);
          flush(st | StyleLink, target);
          i += l;
          continue;
        }
      }
      if (c == '*' || c == '_' || c == '~') {
        size_t k = runLength(s, i, c);
        size_t end = 0;
        Style add = 0;
        if (emphasis(s, i, k, depth, miss, &end, &add)) {
          flush(st, url);
          // The text between the marks is parsed anew with the style added to the current one, so
          // nested marks accumulate.
          parse(s.substr(i + k, end - i - k), st | add, url, depth + 1);
          flush(st | add, url);
          i = end + k;
          continue;
        }
        // Without a partner the whole run is text, so its tail is not tried as a shorter opener.
        buf_.append(s.substr(i, k));
        i += k;
        continue;
      }
      if (c == '`') {
        size_t k = runLength(s, i, '`');
        // The length test guards the index. The second test lets the search run only if no earlier
        // run of this length failed.
        if (k < kMaxTickRun && (miss.tick[k] == 0 || i + 1 < miss.tick[k])) {
          size_t m = closeTicks(s, i + k, k);
          if (m != std::string_view::npos) {
            std::string code(s.substr(i + k, m - i - k));
            for (auto& ch : code) {
              if (ch == '\n') ch = ' ';
            }
            // One space is taken from both ends unless the code is all spaces. That allows code
            // that starts or ends with a backtick: "`` ` ``" shows a single one.
            if (code.size() > 1 && code.front() == ' ' && code.back() == ' ' &&
                code.find_first_not_of(' ') != std::string::npos) {
              code = code.substr(1, code.size() - 2);
            }
            // Must come before the buffer is overwritten with the code.
            flush(st, url);
            buf_ = std::move(code);
            flush(st | StyleCode, url);
            i = m + k;
            continue;
          }
          miss.tick[k] = i + 1;
        }
        buf_.append(s.substr(i, k));
        i += k;
        continue;
      }
      if (c == '[') {
        if (tryLink(s, i, st, url, depth, &i)) continue;
        buf_.push_back('[');
        ++i;
        continue;
      }
      // Copies a whole character, so i does not stop inside a multi-byte sequence.
      auto d = base::utf8::Decode(s.substr(i));
      buf_.append(s.substr(i, d.size));
      i += d.size;
    }
    flush(st, url);
  }

 private:
  // A link whose "[" is at `at`; on success *next is where parsing goes on.
  bool tryLink(std::string_view s, size_t at, Style st, std::string_view url, int depth, size_t* next) {
    // The budget is tested before the attempt, so the last one may go over it by what it reads.
    if (!url.empty() || depth >= kMaxNest || linkWork_ >= kLinkBudget) return false;
    LinkResult r = link(s, at);
    // Failed attempts are charged too, since they are what makes text full of brackets costly.
    linkWork_ += static_cast<int>(r.read);
    if (!r.ok) return false;
    flush(st, url);
    std::string_view label = s.substr(at + 1, r.end - at - 1);
    std::string dest(r.dest);
    // A link without a label shows its destination instead.
    if (label.empty()) label = r.dest;
    parse(label, st | StyleLink, dest, depth + 1);
    flush(st | StyleLink, dest);
    *next = r.next;
    return true;
  }

  bool emphasis(std::string_view s, size_t i, size_t n, int depth, Misses& miss, size_t* end,
                Style* add) {
    char c = s[i];
    // Runs of up to three marks open emphasis, but tildes only in pairs. The upper limit also
    // keeps n inside the row of misses indexed below.
    if (depth >= kMaxNest || n > 3 || (c == '~' && n != 2) || !leftFlanking(s, i, n)) return false;
    *add = c == '~' ? StyleStrike : n == 1 ? StyleItalic : n == 2 ? StyleBold : (StyleBold | StyleItalic);
    size_t& p = miss.delim[static_cast<size_t>(delimIndex(c))][n];
    if (p != 0 && i >= p) return false;
    size_t j = i + n;
    while (j < s.size()) {
      char ch = s[j];
      if (ch == '\\') {
        j += 2;
        continue;
      }
      if (ch == '`') {
        size_t m = runLength(s, j, '`');
        size_t k = closeTicks(s, j + m, m);
        j = k == std::string_view::npos ? j + m : k + m;
        continue;
      }
      // Only a run of the same length closes. In "*a **b** c*" the double runs are passed over,
      // the last star ends the italic part, and the bold part is found when the inside is parsed.
      if (ch == c) {
        size_t m = runLength(s, j, c);
        if (j > i + n && m == n && rightFlanking(s, j, m)) {
          *end = j;
          return true;
        }
        j += m;
        continue;
      }
      ++j;
    }
    p = i + 1;
    return false;
  }

  std::string buf_;
  // Counted over all nesting levels, so the budget holds for the whole inline text.
  int linkWork_ = 0;
};

// --- Cleaning ---------------------------------------------------------------------------

struct HtmlExprs {
  base::Regex htmlComment, htmlDropped, htmlDetails, htmlLink, htmlImage, htmlAlt, htmlHeading,
      htmlTag, refDefLine, noteDefLine, noteMark, refFull, alertLine, imageMark;
};

// Patterns are fixed in the code, so one that does not compile is a programming error and ends the
// process. The explicit length is needed because a string_view has no terminating zero.
base::Regex mustCompile(std::string_view p) {
  auto re = base::Regex::Compile(p);
  if (!re) {
    fprintf(stderr, "markdown: pattern %.*s: %s\n", static_cast<int>(p.size()), p.data(),
            re.error().Message().c_str());
    abort();
  }
  return std::move(*re);
}

const HtmlExprs& htmlExprs() {
  static base::Lazy<HtmlExprs> exprs([] {
    // Patterns are matched to the fields by position; a new one must be added at the same place in
    // both lists.
    return HtmlExprs{
        mustCompile(R"((?s)<!--.*?-->)"),
        mustCompile(R"((?is)<(script|style|title|textarea|xmp|iframe|noembed|noframes|plaintext)\b[^>]*>.*?</(?:script|style|title|textarea|xmp|iframe|noembed|noframes|plaintext)\s*>)"),
        mustCompile(R"((?is)<details\b([^>]*)>\s*(?:<summary\b[^>]*>(.*?)</summary>)?(.*?)</details\s*>)"),
        mustCompile(R"((?is)<a\b[^>]*\bhref\s*=\s*["']([^"']*)["'][^>]*>(.*?)</a\s*>)"),
        mustCompile(R"((?is)<img\b[^>]*>)"),
        mustCompile(R"((?is)\balt\s*=\s*["']([^"']*)["'])"),
        mustCompile(R"((?is)<h([1-6])\b[^>]*>(.*?)</h[1-6]\s*>)"),
        mustCompile(R"((?s)</?[a-zA-Z][a-zA-Z0-9-]*(?:\s[^<>]*)?/?>)"),
        mustCompile(R"((?m)^ {0,3}\[([^\]^][^\]]*)\]:[ ]+(\S+)[^\n]*$)"),
        mustCompile(R"((?m)^ {0,3}\[\^([^\]]+)\]:[ ]+(.*)$)"),
        mustCompile(R"(\[\^([^\]\s]+)\])"),
        mustCompile(R"(\[([^\[\]]+)\]\[([^\[\]]*)\])"),
        mustCompile(R"((?i)^\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\]\s*)"),
        mustCompile(R"(!\[([^\]]*)\]\([^)]*\))"),
    };
  });
  return exprs.Get();
}

// Marks for tags with a markdown counterpart. Opening and closing tags give the same mark, so
// "<b>x</b>" becomes "**x**". The map is never deleted, so no destructor runs at exit.
const std::map<std::string, std::string, std::less<>>& htmlInline() {
  static const auto* m = new std::map<std::string, std::string, std::less<>>{
      {"b", "**"}, {"strong", "**"}, {"i", "*"},  {"em", "*"},     {"code", "`"},
      {"kbd", "`"}, {"s", "~~"},     {"del", "~~"}, {"strike", "~~"}};
  return *m;
}

// Works on whole characters, so reference labels in other scripts also match without regard to
// case. Both the definition and the use of a label must go through it.
std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto d = base::utf8::Decode(s.substr(i));
    if (d.valid) {
      base::utf8::Append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(d.rune))));
    } else {
      out.push_back(s[i]);
    }
    i += d.size;
  }
  return out;
}

std::string upperASCII(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

// Text and fenced blocks alternate: even indexes are text, odd ones are blocks with their fence
// lines. Joining the parts restores the source. "a", a fenced block and "c" give three parts, and
// a source that begins with a fence has an empty first part.
std::vector<std::string> splitFences(std::string_view src) {
  std::vector<std::string> parts;
  std::string cur;
  bool inFence = false;
  Fence open;
  size_t start = 0;
  while (start < src.size()) {
    size_t nl = src.find('\n', start);
    size_t end = nl == std::string_view::npos ? src.size() : nl + 1;
    std::string_view line = src.substr(start, end - start);
    std::string_view bare = line;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.remove_suffix(1);
    if (!inFence) {
      Fence f;
      if (fence(bare, &f)) {
        parts.push_back(std::move(cur));
        cur.assign(line);
        inFence = true;
        open = f;
      } else {
        cur.append(line);
      }
    } else {
      cur.append(line);
      if (closes(bare, open.ch, open.n)) {
        parts.push_back(std::move(cur));
        cur.clear();
        inFence = false;
      }
    }
    start = end;
  }
  parts.push_back(std::move(cur));
  // An unclosed fence runs to the end; the empty part keeps the last index even.
  if (inFence) parts.emplace_back();
  return parts;
}

std::string imageText(std::string_view alt) {
  // The escaped brackets are shown literally and cannot be read as a link.
  return "\\[Image: " + std::string(alt.empty() ? std::string_view("image") : alt) + "\\]";
}

// Which of the cleaning patterns can match at all, from one look at every "<" of the text:
// a pattern whose tag never follows a "<" is not run over the text.
struct TagsSeen {
  bool comment = false, dropped = false, details = false, link = false, heading = false, image = false,
       tag = false;
};

TagsSeen tagsIn(std::string_view s) {
  static constexpr std::string_view kDropped[] = {"script", "style",   "title",    "textarea", "xmp",
                                                  "iframe", "noembed", "noframes", "plaintext"};
  auto named = [&](size_t at, std::string_view name) {
    // Requires at to be no greater than the size, or the unsigned subtraction would wrap.
    if (s.size() - at < name.size()) return false;
    for (size_t k = 0; k < name.size(); ++k) {
      char c = s[at + k];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (c != name[k]) return false;
    }
    return true;
  };
  TagsSeen t;
  for (size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
    const size_t at = i + 1;
    if (at >= s.size()) break;
    if (s.substr(at).starts_with("!--")) t.comment = true;
    const size_t name = at < s.size() && s[at] == '/' ? at + 1 : at;
    // Setting bit 0x20 folds ASCII capitals to small letters. Closing tags count for this flag but
    // not for the ones below, which need an opening tag.
    if (name < s.size() && ((s[name] | 0x20) >= 'a' && (s[name] | 0x20) <= 'z')) t.tag = true;
    if (name != at) continue;
    for (auto d : kDropped) t.dropped = t.dropped || named(at, d);
    t.details = t.details || named(at, "details");
    // This compares a prefix, so "<abbr" sets it as well; the word boundary in the pattern sorts
    // that out.
    t.link = t.link || named(at, "a");
    t.image = t.image || named(at, "img");
    t.heading = t.heading || (named(at, "h") && at + 1 < s.size() && s[at + 1] >= '1' && s[at + 1] <= '6');
  }
  return t;
}

// Rewrites HTML as markdown in passes from the most specific to the general. Comments and dropped
// elements go first, so tags inside them are not converted, and the last pass handles the tags
// that remain.
std::string cleanHTML(std::string_view s, const Options& opt) {
  const HtmlExprs& x = htmlExprs();
  // Each pass runs only when its tag can be in the text as the passes before left it.
  std::string t(s);
  TagsSeen seen = tagsIn(t);
  // Must run after each pass, since a replacement can remove tags or bring new ones together.
  auto ran = [&] { seen = tagsIn(t); };
  if (seen.comment) {
    t = x.htmlComment.ReplaceAllLiteral(t, "");
    ran();
  }
  if (seen.dropped) {
    t = x.htmlDropped.ReplaceAllLiteral(t, "");
    ran();
  }
  if (seen.details) t = x.htmlDetails.ReplaceAllSubmatchFunc(t, [&](const std::vector<base::Regex::Group>& g) {
    std::string head = "▸ " + std::string(base::text::TrimSpace(g[2].text));
    // The body is left out only when the option is set and the attributes do not mention "open".
    // The summary stays in both cases.
    if (opt.CloseDetails && lower(g[1].text).find("open") == std::string::npos) {
      return "\n\n" + head + "\n\n";
    }
    // The marker takes several bytes in UTF-8, so its size is computed, not assumed to be 1.
    head.replace(0, std::string_view("▸").size(), "▾");
    return "\n\n" + head + "\n\n" + std::string(g[3].text) + "\n\n";
  });
  if (seen.details) ran();
  if (seen.link) {
    // Done before images, so a linked image keeps its link: the image tag inside the label is
    // replaced afterwards by escaped text.
    t = x.htmlLink.ReplaceAll(t, "[$2]($1)");
    ran();
  }
  if (seen.heading) t = x.htmlHeading.ReplaceAllSubmatchFunc(t, [&](const std::vector<base::Regex::Group>& g) {
    int level = g[1].text[0] - '0';
    std::string inner = x.htmlTag.ReplaceAllLiteral(g[2].text, "");
    // The blank lines around it let the block parser see a heading of its own even if the tag
    // stood in running text. "<h2>a</h2>" becomes "## a".
    return "\n\n" + std::string(static_cast<size_t>(level), '#') + " " +
           std::string(base::text::TrimSpace(inner)) + "\n\n";
  });
  if (seen.heading) ran();
  if (seen.image) {
    t = x.htmlImage.ReplaceAllFunc(t, [&](std::string_view m) {
      auto alt = x.htmlAlt.FindSubmatch(m);
      return imageText(alt ? (*alt)[1].text : std::string_view());
    });
    ran();
  }
  if (!seen.tag) return t;
  t = x.htmlTag.ReplaceAllFunc(t, [&](std::string_view m) -> std::string {
    bool closing = m.starts_with("</");
    std::string_view rest = m.substr(closing ? 2 : 1);
    // Cuts the name before attributes, a slash or the bracket, so "<br/>" and "<br>" are both
    // "br".
    size_t e = rest.find_first_of(" \t\n/>");
    std::string name = lower(rest.substr(0, e));
    if (auto it = htmlInline().find(name); it != htmlInline().end()) return it->second;
    static constexpr std::string_view kBlocks[] = {"p",  "div",   "pre",     "table", "center", "picture",
                                                   "section", "blockquote", "tr", "ul", "ol"};
    for (auto b : kBlocks) {
      if (name == b) return "\n\n";
    }
    // Two spaces before a line feed are what the parser reads as a hard break.
    if (name == "br") return "  \n";
    if (name == "hr") return "\n\n---\n\n";
    if (name == "li") return closing ? "" : "\n- ";
    if (name == "td" || name == "th") return closing ? "" : " ";
    // Unlisted tags disappear while the text around them stays.
    return "";
  });
  return t;
}

}  // namespace

std::vector<Run> Inline(std::string_view src) {
  InlineParser p;
  p.parse(src, 0, "", 0);
  p.flush(0, "");
  return std::move(p.out);
}

// Splits an alert marker off the start of a quote's first paragraph: "[!note] Hi" gives "NOTE" and
// "Hi". An empty first value means there is no marker, and the text comes back unchanged. White
// space after the marker goes too, line feeds included.
std::pair<std::string, std::string> alert(std::string_view text) {
  auto m = htmlExprs().alertLine.FindSubmatch(text);
  if (!m || (*m)[0].begin != 0) return {std::string(), std::string(text)};
  return {upperASCII((*m)[1].text), std::string(text.substr((*m)[0].end))};
}

std::string clean(std::string_view src, Options opt) {
  // Each rewrite below needs one of these two characters, so plain text is returned without
  // running a pattern.
  if (src.find('<') == std::string_view::npos && src.find(']') == std::string_view::npos) {
    return std::string(src);
  }
  const HtmlExprs& x = htmlExprs();
  std::vector<std::string> parts = splitFences(src);
  std::map<std::string, std::string> refs;
  std::map<std::string, std::string> notes;
  // Definitions are gathered from all text parts before anything is replaced, because a reference
  // may stand before its definition. The step of 2 leaves fenced code alone.
  for (size_t k = 0; k < parts.size(); k += 2) {
    std::string& part = parts[k];
    // Definitions are "]:" lines; footnote definitions also hold "[^".
    if (part.find("]:") == std::string::npos) continue;
    part = x.refDefLine.ReplaceAllSubmatchFunc(part, [&](const std::vector<base::Regex::Group>& g) {
      std::string_view dest = g[2].text;
      while (!dest.empty() && (dest.front() == '<' || dest.front() == '>')) dest.remove_prefix(1);
      while (!dest.empty() && (dest.back() == '<' || dest.back() == '>')) dest.remove_suffix(1);
      // The line itself is removed by returning an empty string. A later definition of the same
      // label replaces an earlier one.
      refs[lower(g[1].text)] = std::string(dest);
      return std::string();
    });
    // The pattern for link definitions does not accept labels starting with '^', so footnote lines
    // are still in the text here.
    if (part.find("[^") == std::string::npos) continue;
    part = x.noteDefLine.ReplaceAllSubmatchFunc(part, [&](const std::vector<base::Regex::Group>& g) {
      notes[std::string(g[1].text)] = std::string(g[2].text);
      return std::string();
    });
  }
  std::map<std::string, int> numbers;
  std::vector<std::string> order;
  for (size_t k = 0; k < parts.size(); k += 2) {
    std::string& part = parts[k];
    // HTML goes first, so references and images in the text it leaves behind are handled by the
    // steps below.
    if (part.find('<') != std::string::npos) part = cleanHTML(part, opt);
    if (!refs.empty()) {
      part = x.refFull.ReplaceAllSubmatchFunc(part, [&](const std::vector<base::Regex::Group>& g) {
        // "[text][]" uses its own text as the label.
        std::string key = lower(g[2].text.empty() ? g[1].text : g[2].text);
        auto it = refs.find(key);
        if (it == refs.end()) return std::string(g[0].text);
        return "[" + std::string(g[1].text) + "](" + it->second + ")";
      });
    }
    if (!notes.empty()) {
      part = x.noteMark.ReplaceAllSubmatchFunc(part, [&](const std::vector<base::Regex::Group>& g) {
        std::string id(g[1].text);
        if (!notes.contains(id)) return std::string(g[0].text);
        // Numbers follow the order of first mention, and a repeated mark gets its old number: b,
        // a, b become 1, 2, 1. The size is read before the insertion.
        auto [it, added] = numbers.emplace(id, static_cast<int>(numbers.size()) + 1);
        if (added) order.push_back(id);
        return "\\[" + std::to_string(it->second) + "\\]";
      });
    }
    if (part.find("![") != std::string::npos) {
      part = x.imageMark.ReplaceAllSubmatchFunc(
          part, [&](const std::vector<base::Regex::Group>& g) { return imageText(g[1].text); });
    }
  }
  std::string out;
  for (const auto& p : parts) out += p;
  // Only footnotes that were mentioned are listed. order[k] holds the note numbered k + 1, so the
  // list agrees with the marks in the text.
  if (!order.empty()) {
    out += "\n\n---\n\n";
    for (size_t k = 0; k < order.size(); ++k) {
      out += std::to_string(k + 1) + ". " + notes[order[k]] + "\n";
    }
  }
  return out;
}

}  // namespace kelvo::markdown
