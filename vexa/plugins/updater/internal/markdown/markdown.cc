/*
 * Turns release notes into a tree of blocks and inlines, and that tree into HTML. Parse cuts and
 * normalises the source, splits it into lines and hands them to parseBlocks, which calls itself,
 * directly for quotes and through parseList for lists, on the lines inside them. Paragraph and
 * heading text goes on to parseInlineAt, which recurses for links and emphasis; the passes over
 * one paragraph share a brackets table, while a scan belongs to a single pass. The lines are views
 * into a buffer of Parse, whereas the tree owns its strings.
 */
#include "vexa/plugins/updater/internal/markdown/markdown.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/utf8.h"

namespace vexa::updater::markdown {

namespace {

// The notes come from the update feed: a longer text is cut, and quotes, lists, links and
// emphasis nested deeper than this stay literal text, so that neither a hostile feed's size nor
// its nesting can exhaust the stack or the time of the app that shows them.
constexpr size_t maxNotes = 64 * 1024;
// Blocks and inlines are counted apart: a paragraph inside 32 quotes starts its inline text at
// depth 0 again, so a tree can be about twice this deep.
constexpr int maxDepth = 32;

bool unicodeSpace(char32_t r) {
  switch (r) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

bool asciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// ASCII is tested byte by byte and the rest is decoded. Bytes that do not decode end the trimming
// and stay in the text. The result is a view into s.
std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.front());
    if (c < 0x80) {
      if (!asciiSpace(c)) break;
      s.remove_prefix(1);
      continue;
    }
    auto d = base::utf8::Decode(s);
    if (!d.valid || !unicodeSpace(d.rune)) break;
    s.remove_prefix(d.size);
  }
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    if (c < 0x80) {
      if (!asciiSpace(c)) break;
      s.remove_suffix(1);
      continue;
    }
    auto d = base::utf8::DecodeLast(s);
    if (!d.valid || !unicodeSpace(d.rune)) break;
    s.remove_suffix(d.size);
  }
  return s;
}

// Bytes that may start inline syntax; everything else is text, taken in runs.
bool special(unsigned char c) {
  switch (c) {
    // The 'h' stands for bare http addresses, and '!' matters when a "[" follows it.
    case '\\': case '\n': case '`': case '[': case '!': case '*': case '_': case '<': case 'h':
      return true;
    default:
      return false;
  }
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool alnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
// Bytes from 0x80 up belong to multi-byte characters and count as letters, so the first underscore
// of "é_a_" is inside a word and opens nothing.
bool wordByte(unsigned char c) { return alnum(c) || c >= 0x80; }
bool punct(unsigned char c) { return c > ' ' && c < 0x7f && !alnum(c); }

// Counts spaces alone, which is enough because Parse has already replaced tabs.
size_t indentation(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') n++;
  return n;
}

// Expects a trimmed line. "#" alone is level 1, while "#Word" and seven hashes give 0, meaning no
// heading.
int headingLevel(std::string_view t) {
  size_t n = 0;
  while (n < t.size() && t[n] == '#') n++;
  if (n < 1 || n > 6) return 0;
  if (n == t.size() || t[n] == ' ') return int(n);
  return 0;
}

bool fence(std::string_view t) { return startsWith(t, "```") || startsWith(t, "~~~"); }

struct marker {
  size_t indent = 0;
  bool ordered = false;
  bool ok = false;
};

// The marker needs a space after it, and a number has one to nine digits. The indent is filled in
// even when ok stays false.
marker listMarker(std::string_view line) {
  marker m;
  m.indent = indentation(line);
  std::string_view rest = line.substr(m.indent);
  if (rest.size() >= 2 && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') && rest[1] == ' ') {
    // "* * *" begins like a bullet but is a rule, so it must not become an item.
    m.ok = !isRule(trim(rest));
    return m;
  }
  size_t d = 0;
  while (d < rest.size() && rest[d] >= '0' && rest[d] <= '9') d++;
  if (d >= 1 && d <= 9 && d + 1 < rest.size() && (rest[d] == '.' || rest[d] == ')') && rest[d + 1] == ' ') {
    m.ok = true;
    m.ordered = true;
  }
  return m;
}

// Decides whether a list may interrupt a paragraph. Bullets may, but a number has to begin with 1,
// so that a sentence wrapped just before "2. more" stays in one piece.
bool startsList(std::string_view line) {
  marker m = listMarker(line);
  if (!m.ok) return false;
  return !m.ordered || startsWith(trim(line), "1");
}

// List markers are left out here; parseList tests for them separately.
bool isBlockStart(std::string_view line) {
  std::string_view t = trim(line);
  return headingLevel(t) > 0 || fence(t) || isRule(t) || startsWith(t, ">");
}

// Declared ahead because parseList and parseBlocks call each other.
std::vector<Block> parseBlocks(const std::vector<std::string_view>& lines, int depth);
struct brackets;
std::vector<Inline> parseInlineAt(std::string_view s, brackets& br, int depth);
std::vector<Inline> parseInlineAt(std::string_view s, int depth);

// The list starting at line i, and the first line after it.
std::pair<Block, size_t> parseList(const std::vector<std::string_view>& lines, size_t i, int depth) {
  // The caller has already found a marker on line i, so the loop takes at least one item and the
  // returned index lies past i. Without that, parseBlocks would stay on the same line forever.
  marker first = listMarker(lines[i]);
  Block list;
  list.Kind = BlockKind::ListBlock;
  list.Ordered = first.ordered;
  while (i < lines.size()) {
    marker m = listMarker(lines[i]);
    // The bullet character is not compared, so "-", "*" and "+" share a list; a change of indent
    // or of kind ends it.
    if (!m.ok || m.indent != first.indent || m.ordered != first.ordered) break;
    std::string_view line = lines[i];
    // The column where the item's text starts: past the marker and up to four spaces. "- a" gives
    // 2, "  - b" gives 4, and "-" followed by a tab, by now four spaces, gives 5.
    size_t width = m.indent;
    while (width < line.size() && line[width] != ' ') width++;
    for (int k = 0; k < 4 && width < line.size() && line[width] == ' '; k++) width++;
    std::vector<std::string_view> item{line.substr(width)};
    i++;
    bool blank = false;
    while (i < lines.size()) {
      std::string_view l = lines[i];
      if (trim(l).empty()) {
        // Blank lines are taken on trial: they separate paragraphs if more of the item follows,
        // and are popped from its end otherwise.
        item.emplace_back();
        blank = true;
        i++;
        continue;
      }
      size_t ind = indentation(l);
      marker lm = listMarker(l);
      if (ind >= width) {
        // Removing just the item's own columns keeps deeper indentation, on which nested lists
        // depend.
        item.push_back(l.substr(width));
      } else if (ind > m.indent && lm.ok) {
        // A marker deeper than this item's but short of its text still nests: in "1. a" followed
        // by " - b", the indent 1 lies between 0 and the width 3.
        item.push_back(l.substr(ind));
      } else if (!blank && !lm.ok && !isBlockStart(l)) {
        // An unindented line continues the item's paragraph, as in "- a" then "b", but not after a
        // blank line.
        item.push_back(trim(l));
      } else {
        // The line is not consumed; the outer loop sees it next, as a sibling item or as the end
        // of the list.
        break;
      }
      blank = false;
      i++;
    }
    while (!item.empty() && trim(item.back()).empty()) item.pop_back();
    list.Items.push_back(parseBlocks(item, depth + 1));
  }
  return {std::move(list), i};
}

// The tests run in a fixed order, and a line that none of them claims joins para. A branch that
// emits a block calls close first, so that the waiting paragraph lands ahead of it and source
// order is kept.
std::vector<Block> parseBlocks(const std::vector<std::string_view>& lines, int depth) {
  // At the deepest level quotes and lists are paragraph text.
  bool nest = depth < maxDepth;
  std::vector<Block> out;
  std::vector<std::string_view> para;
  // Lines are joined with a line break, so emphasis and links can span them; the inline pass later
  // turns the break into a space. With nothing waiting it does nothing, so calling it twice is
  // harmless.
  auto close = [&] {
    if (para.empty()) return;
    std::string joined;
    for (size_t k = 0; k < para.size(); k++) {
      if (k) joined += '\n';
      joined += para[k];
    }
    Block b;
    b.Inlines = parseInlineAt(joined, 0);
    out.push_back(std::move(b));
    para.clear();
  };
  size_t i = 0;
  while (i < lines.size()) {
    std::string_view line = lines[i];
    std::string_view t = trim(line);
    if (t.empty()) {
      close();
      i++;
      continue;
    }
    if (fence(t)) {
      close();
      std::string_view f = t.substr(0, 3);
      std::string code;
      // Testing code.empty() instead would lose a blank first line, since the text is still empty
      // after it.
      bool firstLine = true;
      i++;
      // A closing line need only begin with the same three characters, so "~~~x" closes "~~~" but
      // "```" does not. Without a closing line the code runs to the end of the lines given.
      while (i < lines.size() && !startsWith(trim(lines[i]), f)) {
        if (!firstLine) code += '\n';
        // The untrimmed line is used, to keep the code's indentation.
        code += lines[i];
        firstLine = false;
        i++;
      }
      if (i < lines.size()) i++;
      Block b;
      b.Kind = BlockKind::CodeBlock;
      b.Text = std::move(code);
      out.push_back(std::move(b));
      continue;
    }
    if (int level = headingLevel(t); level > 0) {
      close();
      // Trailing hashes go whether or not a space precedes them: "# Word #" gives "Word" and "##
      // C#" gives "C". The second trim removes the space they leave behind.
      std::string_view h = trim(t.substr(size_t(level)));
      while (!h.empty() && h.back() == '#') h.remove_suffix(1);
      h = trim(h);
      Block b;
      b.Kind = BlockKind::HeadingBlock;
      b.Level = level;
      b.Inlines = parseInlineAt(h, 0);
      out.push_back(std::move(b));
      i++;
      continue;
    }
    // Tested with a paragraph still open, so "---" under a line of text is a rule and does not
    // turn that text into a heading.
    if (isRule(t)) {
      close();
      Block b;
      b.Kind = BlockKind::RuleBlock;
      out.push_back(std::move(b));
      i++;
      continue;
    }
    if (nest && startsWith(t, ">")) {
      close();
      std::vector<std::string_view> quoted;
      // The first line is known to start with ">", so at least one line is consumed. One space
      // after the marker is dropped and further ones stay as indentation for the inner parse. A
      // line without the marker ends the quote.
      while (i < lines.size()) {
        std::string_view q = trim(lines[i]);
        if (!startsWith(q, ">")) break;
        q.remove_prefix(1);
        if (startsWith(q, " ")) q.remove_prefix(1);
        quoted.push_back(q);
        i++;
      }
      Block b;
      b.Kind = BlockKind::QuoteBlock;
      b.Blocks = parseBlocks(quoted, depth + 1);
      out.push_back(std::move(b));
      continue;
    }
    // Looks at line rather than t, because the indent that trimming removes tells nested items
    // from siblings.
    if (nest && listMarker(line).ok && (para.empty() || startsList(line))) {
      close();
      auto [list, next] = parseList(lines, i, depth);
      out.push_back(std::move(list));
      i = next;
      continue;
    }
    para.push_back(t);
    i++;
  }
  close();
  return out;
}

// The inline list being built: neighbouring texts merge.
struct inlines {
  std::vector<Inline> v;
  void text(std::string_view s) {
    if (!v.empty() && v.back().Kind == InlineKind::TextInline) {
      v.back().Text += s;
      return;
    }
    Inline in;
    in.Text = std::string(s);
    v.push_back(std::move(in));
  }
  void link(std::string_view href, std::vector<Inline> children) {
    if (SafeURL(href)) {
      Inline in;
      in.Kind = InlineKind::LinkInline;
      in.URL = std::string(href);
      in.Children = std::move(children);
      v.push_back(std::move(in));
      return;
    }
    for (auto& c : children) {
      if (c.Kind == InlineKind::TextInline) {
        text(c.Text);
      } else {
        v.push_back(std::move(c));
      }
    }
  }
};

// For labels that must stay literal: image descriptions and bare addresses.
Inline textInline(std::string_view s) {
  Inline in;
  in.Text = std::string(s);
  return in;
}

// The "]" closing each "[" of a paragraph's text, counted once from its start and shared by
// the passes over the texts of its links and emphasis, which are parts of it.
struct brackets {
  // Two different answers: unmatched is a "[" that was counted and has no partner, unseen is a
  // position the count did not record as an opening bracket.
  static constexpr uint32_t unmatched = UINT32_MAX, unseen = UINT32_MAX - 1;

  // A view, so the text must outlive the table.
  std::string_view all;
  std::vector<uint32_t> pair;

  explicit brackets(std::string_view text) : all(text) {}

  // The table is filled on the first call, so text without a link opener pays nothing. A stack
  // pairs a "]" with the nearest open "[": in "[a[b]" the bracket at 2 pairs with 4 and the one at
  // 0 stays unmatched.
  uint32_t at(size_t i) {
    if (pair.empty()) {
      pair.assign(all.size(), unseen);
      std::vector<uint32_t> opens;
      for (size_t k = 0; k < all.size(); k++) {
        if (all[k] == '\\') {
          k++;
          continue;
        }
        if (all[k] == '[') {
          pair[k] = unmatched;
          opens.push_back(uint32_t(k));
        } else if (all[k] == ']' && !opens.empty()) {
          pair[opens.back()] = uint32_t(k);
          opens.pop_back();
        }
      }
    }
    return pair[i];
  }
};

// What one inline pass has learnt about its text, so that an opener without a closer costs no
// new scan of the rest.
struct scan {
  std::string_view s;
  brackets& br;
  // Where s starts inside br.all, for converting positions to and from the shared table. It comes
  // from subtracting pointers, so s must be a view into that same text and not a copy.
  size_t base;
  // After a failed search from runFrom for runLen backticks, no run that long or longer follows.
  size_t runLen = std::string_view::npos, runFrom = std::string_view::npos;
  // For "*", "**", "_" and "__": the first text start after an opener that held no closer.
  std::array<size_t, 4> noCloser{std::string_view::npos, std::string_view::npos, std::string_view::npos,
                                 std::string_view::npos};
  // Lets parseLink give up without a search when no ")" lies ahead.
  size_t lastParen;

  scan(std::string_view text, brackets& b) : s(text), br(b), base(size_t(text.data() - b.all.data())), lastParen(text.rfind(')')) {}

  // The position of the first run of n backticks at or after from, or npos.
  size_t findRun(size_t n, size_t from) {
    // A longer run contains a shorter one, and a later start sees less text, so after a failed
    // search for two backticks from 10, one for three from 20 fails at once.
    if (runLen != std::string_view::npos && n >= runLen && from >= runFrom) return std::string_view::npos;
    // The match may lie within a longer run: for "`a``b`" the first backtick of the middle pair
    // closes one code span and the second opens another.
    size_t at = s.find(std::string(n, '`'), from);
    if (at == std::string_view::npos) {
      runLen = n;
      runFrom = from;
    }
    return at;
  }

  // The "]" ending the link text that starts with the "[" at open, or npos.
  size_t closeBracket(size_t open) {
    // The table is indexed by positions in the whole paragraph, hence base is added here and taken
    // off the answer.
    uint32_t p = br.at(base + open);
    if (p == brackets::unmatched) return std::string_view::npos;
    // A "]" past this text (the text of emphasis ends inside the brackets) closes nothing here.
    if (p != brackets::unseen) return p - base < s.size() ? p - base : std::string_view::npos;
    // A "[" the count from the start took as escaped: count from it alone.
    int depth = 0;
    // s[open] is itself a "[", so depth is 1 after the first step and returns to 0 at its partner.
    for (size_t i = open; i < s.size(); i++) {
      if (s[i] == '\\') {
        i++;
        continue;
      }
      if (s[i] == '[') depth++;
      if (s[i] == ']' && --depth == 0) return i;
    }
    return std::string_view::npos;
  }
};

// Maps "*", "**", "_" and "__" to 0, 1, 2 and 3, the order of noCloser.
size_t delimSlot(std::string_view delim) { return (delim[0] == '_' ? 2 : 0) + (delim.size() - 1); }

// The position of the closer of delim in the text from `at` (the text after the opener),
// relative to `at`, or npos.
size_t closing(scan& sc, size_t at, std::string_view delim) {
  size_t& none = sc.noCloser[delimSlot(delim)];
  // An earlier start already failed, and a later one has less text to find a closer in.
  if (none != std::string_view::npos && at >= none) return std::string_view::npos;
  std::string_view s = sc.s.substr(at);
  // Starts at 1, so the content cannot be empty and s[i - 1] can be read below.
  size_t i = 1;
  while (i + delim.size() <= s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '`') {
      size_t n = 0;
      while (i + n < s.size() && s[i + n] == '`') n++;
      // Code spans are skipped because a delimiter inside one closes nothing: "*a `*` b*" ends at
      // its last star. findRun works in positions of sc.s, hence at is added here and subtracted
      // after.
      size_t end = sc.findRun(n, at + i + n);
      // A run without its like later is text as a whole, as the inline pass takes it.
      i = end == std::string_view::npos ? i + n : end - at + n;
      continue;
    }
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (s.substr(i, delim.size()) == delim && s[i - 1] != ' ' && s[i - 1] != '\n') {
      size_t after = i + delim.size();
      // A doubled delimiter does not close a single one. In "*a** b*" the pair after "a" is
      // stepped over and the last star closes.
      if (delim.size() == 1 && after < s.size() && s[after] == delim[0]) {
        i += 2;
        continue;
      }
      // An underscore before a word byte is part of the word, so "_a_b_" is emphasis around "a_b".
      if (delim[0] == '_' && after < s.size() && wordByte(static_cast<unsigned char>(s[after]))) {
        i++;
        continue;
      }
      return i;
    }
    i++;
  }
  if (none == std::string_view::npos || at < none) none = at;
  return std::string_view::npos;
}

// The two views point into the scanned text and have meaning only when ok is true. The length runs
// from the "[" through the ")".
struct linkParts {
  std::string_view text, href;
  size_t length = 0;
  bool ok = false;
};

// The link whose text starts with the "[" at from.
linkParts parseLink(scan& sc, size_t from) {
  linkParts r;
  std::string_view s = sc.s.substr(from);
  size_t end = sc.closeBracket(from);
  if (end == std::string_view::npos) return r;
  end -= from;
  if (end + 1 >= s.size() || s[end + 1] != '(') return r;
  // from + end + 2 is the first byte after the "(". If the last ")" of the text lies before it,
  // the search below would run to the end for nothing, and would do so again for each "[a](" in a
  // long row.
  if (sc.lastParen == std::string_view::npos || sc.lastParen < from + end + 2) return r;
  size_t close = s.find(')', end + 2);
  if (close == std::string_view::npos) return r;
  std::string_view href = trim(s.substr(end + 2, close - end - 2));
  size_t cut = href.find_first_of(" \n");
  if (cut != std::string_view::npos) href = href.substr(0, cut);
  if (startsWith(href, "<")) href.remove_prefix(1);
  if (!href.empty() && href.back() == '>') href.remove_suffix(1);
  r.text = s.substr(1, end - 1);
  r.href = href;
  r.length = close + 1;
  r.ok = true;
  return r;
}

// A branch either consumes its syntax and continues, or falls through to the text run at the
// bottom, which takes at least one byte, so the loop moves forward on any input. The view s must
// lie inside br.all.
std::vector<Inline> parseInlineAt(std::string_view s, brackets& br, int depth) {
  inlines out;
  scan sc(s, br);
  // At the deepest level links and emphasis are text.
  bool nest = depth < maxDepth;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A backslash before anything but ASCII punctuation is ordinary text, so "\a" keeps it.
    if (c == '\\' && i + 1 < s.size() && punct(static_cast<unsigned char>(s[i + 1]))) {
      out.text(s.substr(i + 1, 1));
      i += 2;
      continue;
    }
    if (c == '\n') {
      out.text(" ");
      i++;
      continue;
    }
    if (c == '`') {
      size_t n = 0;
      while (i + n < s.size() && s[i + n] == '`') n++;
      std::string_view run = s.substr(i, n);
      size_t end = sc.findRun(n, i + n);
      if (end == std::string_view::npos) {
        // The whole run becomes text at once; taking one backtick at a time would let its
        // remainder open a shorter span.
        out.text(run);
        i += n;
        continue;
      }
      std::string code(s.substr(i + n, end - i - n));
      for (char& ch : code) {
        if (ch == '\n') ch = ' ';
      }
      Inline in;
      in.Kind = InlineKind::CodeInline;
      in.Text = std::string(trim(code));
      out.v.push_back(std::move(in));
      i = end + n;
      continue;
    }
    if (!nest) {
      // Links and emphasis stay literal; the rest of this step's syntax needs no nesting.
    } else if (c == '[' || (c == '!' && i + 1 < s.size() && s[i + 1] == '[')) {
      size_t from = c == '!' ? i + 1 : i;
      linkParts l = parseLink(sc, from);
      if (l.ok) {
        // An image becomes a link to its address, with the description taken literally; a link's
        // text is parsed one level deeper on the same bracket table.
        std::vector<Inline> content = c == '!' ? std::vector<Inline>{textInline(l.text)} : parseInlineAt(l.text, br, depth + 1);
        out.link(l.href, std::move(content));
        i = from + l.length;
        continue;
      }
    } else if (c == '*' || c == '_') {
      bool inWord = c == '_' && i > 0 && wordByte(static_cast<unsigned char>(s[i - 1]));
      if (!inWord) {
        size_t n = 1;
        // Two delimiters are taken before one, so "***x***" is strong text holding "*x", followed
        // by a lone star.
        if (i + 1 < s.size() && s[i + 1] == char(c)) n = 2;
        std::string_view delim = s.substr(i, n);
        std::string_view rest = s.substr(i + n);
        // An opener before a space, a line break or the end is text, which leaves "2 * 3 * 4"
        // alone.
        size_t end = rest.empty() || rest[0] == ' ' || rest[0] == '\n' ? std::string_view::npos : closing(sc, i + n, delim);
        if (end == std::string_view::npos) {
          out.text(delim);
          i += n;
          continue;
        }
        Inline in;
        in.Kind = n == 1 ? InlineKind::EmphasisInline : InlineKind::StrongInline;
        in.Children = parseInlineAt(rest.substr(0, end), br, depth + 1);
        out.v.push_back(std::move(in));
        i += n + end + n;
        continue;
      }
    }
    if (c == '<') {
      // The first space, "<" or ">" after it decides: only a ">" can end an address.
      size_t close = s.find_first_of(" <>", i + 1);
      if (close != std::string_view::npos && s[close] == '>' && close - i >= 1) {
        std::string_view inner = s.substr(i + 1, close - i - 1);
        if (SafeURL(inner)) {
          out.link(inner, {textInline(inner)});
          i = close + 1;
          continue;
        }
      }
    } else if (c == 'h' && (i == 0 || (static_cast<unsigned char>(s[i - 1]) < 0x80 && !alnum(static_cast<unsigned char>(s[i - 1])))) &&
               (startsWith(s.substr(i), "https://") || startsWith(s.substr(i), "http://"))) {
      size_t e = i;
      while (e < s.size() && static_cast<unsigned char>(s[e]) > ' ' && s[e] != '<') e++;
      std::string_view addr = s.substr(i, e - i);
      // Punctuation ending a sentence is not part of the address, nor is a ")" around it.
      while (!addr.empty() && std::string_view(".,:;!?\"')").find(addr.back()) != std::string_view::npos) {
        addr.remove_suffix(1);
      }
      size_t open = 0, shut = 0;
      for (char ch : addr) {
        open += ch == '(';
        shut += ch == ')';
      }
      if (shut < open && i + addr.size() < s.size() && s[i + addr.size()] == ')') addr = s.substr(i, addr.size() + 1);
      out.link(addr, {textInline(addr)});
      i += addr.size();
      continue;
    }
    // Text up to the next byte that may start syntax (UTF-8 sequences are never cut: their
    // bytes are all 0x80 or above).
    size_t e = i + 1;
    while (e < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[e]);
      // An 'h' stops the run only before "http", so ordinary words are not split.
      if (special(b) && (b != 'h' || s.compare(e, 4, "http") == 0)) break;
      e++;
    }
    out.text(s.substr(i, e - i));
    i = e;
  }
  return std::move(out.v);
}

// Starts a new paragraph or heading with its own bracket table; the recursion uses the other
// overload to share it.
std::vector<Inline> parseInlineAt(std::string_view s, int depth) {
  brackets br(s);
  return parseInlineAt(s, br, depth);
}

}  // namespace

void escape(std::string& out, std::string_view s) {
  size_t from = 0;
  for (size_t i = 0; i < s.size(); i++) {
    const char* ref;
    switch (s[i]) {
      case '&': ref = "&amp;"; break;
      case '\'': ref = "&#39;"; break;
      case '<': ref = "&lt;"; break;
      case '>': ref = "&gt;"; break;
      case '"': ref = "&#34;"; break;
      // This continues the for loop, not the switch, so ref is set whenever the lines below run.
      // Unchanged bytes gather from `from` and are appended in one piece.
      default: continue;
    }
    out.append(s.substr(from, i - from));
    out += ref;
    from = i + 1;
  }
  out.append(s.substr(from));
}

// Expects a trimmed line, as a leading space would be taken for the rule character. Spaces do not
// count towards the three: "- - -" is a rule and "- -" is not.
bool isRule(std::string_view t) {
  if (t.size() < 3) return false;
  char c = t[0];
  if (c != '-' && c != '*' && c != '_') return false;
  int n = 0;
  for (char x : t) {
    if (x == c) {
      n++;
    } else if (x != ' ') {
      return false;
    }
  }
  return n >= 3;
}

bool SafeURL(std::string_view u) {
  std::string l;
  for (char c : u.substr(0, 8)) l += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  return startsWith(l, "https://") || startsWith(l, "http://") || startsWith(l, "mailto:");
}

std::vector<Inline> parseInline(std::string_view s) { return parseInlineAt(s, 0); }

std::vector<Block> Parse(std::string_view src) {
  if (src.size() > maxNotes) {
    // Cut at the last line break that fits, or else before a partial UTF-8 sequence.
    size_t nl = src.rfind('\n', maxNotes);
    // src[cut] is the first byte left out. While it is a UTF-8 continuation byte, the cut moves
    // back to where that character starts.
    size_t cut = nl != std::string_view::npos ? nl : maxNotes;
    while (nl == std::string_view::npos && cut > 0 && (static_cast<unsigned char>(src[cut]) & 0xC0) == 0x80) cut--;
    src = src.substr(0, cut);
  }
  std::string text;
  text.reserve(src.size());
  for (size_t i = 0; i < src.size(); i++) {
    // The carriage return is dropped only before a line feed; a lone one stays in the text.
    if (src[i] == '\r' && i + 1 < src.size() && src[i + 1] == '\n') continue;
    if (src[i] == '\t') {
      text += "    ";
    } else {
      text += src[i];
    }
  }
  std::string_view all = text;
  std::vector<std::string_view> lines;
  size_t start = 0;
  // The piece after the last line break is added even when empty, so empty notes give one blank
  // line and hence no blocks.
  while (true) {
    size_t nl = all.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(all.substr(start));
      break;
    }
    lines.push_back(all.substr(start, nl - start));
    start = nl + 1;
  }
  return parseBlocks(lines, 0);
}

void writeInlines(std::string& out, const std::vector<Inline>& inlines) {
  for (const Inline& in : inlines) {
    switch (in.Kind) {
      case InlineKind::TextInline: escape(out, in.Text); break;
      case InlineKind::CodeInline:
        out += "<code>";
        escape(out, in.Text);
        out += "</code>";
        break;
      case InlineKind::EmphasisInline:
        out += "<em>";
        writeInlines(out, in.Children);
        out += "</em>";
        break;
      case InlineKind::StrongInline:
        out += "<strong>";
        writeInlines(out, in.Children);
        out += "</strong>";
        break;
      // The address is not checked here: in the parser, link() makes a LinkInline only after
      // SafeURL accepts it. Escaping quotes keeps the address within its attribute.
      case InlineKind::LinkInline:
        out += "<a href=\"";
        escape(out, in.URL);
        out += "\">";
        writeInlines(out, in.Children);
        out += "</a>";
        break;
    }
  }
}

// List items are written tight: their paragraphs lose the <p> tags and get a <br> between them, so
// an item of "a" and "second" becomes "a<br>second". A quote inside an item returns to full
// paragraphs.
void writeBlocks(std::string& out, const std::vector<Block>& blocks, bool tight) {
  int paragraphs = 0;
  for (const Block& b : blocks) {
    switch (b.Kind) {
      case BlockKind::ParagraphBlock:
        if (tight) {
          if (paragraphs > 0) out += "<br>";
          writeInlines(out, b.Inlines);
        } else {
          out += "<p>";
          writeInlines(out, b.Inlines);
          out += "</p>";
        }
        paragraphs++;
        break;
      case BlockKind::HeadingBlock:
        out += "<h" + std::to_string(b.Level) + ">";
        writeInlines(out, b.Inlines);
        out += "</h" + std::to_string(b.Level) + ">";
        break;
      case BlockKind::ListBlock:
        // The first number is not kept in the block, so a list written from 3 shows from 1.
        out += b.Ordered ? "<ol>" : "<ul>";
        for (const auto& item : b.Items) {
          out += "<li>";
          writeBlocks(out, item, true);
          out += "</li>";
        }
        out += b.Ordered ? "</ol>" : "</ul>";
        break;
      case BlockKind::QuoteBlock:
        out += "<blockquote>";
        writeBlocks(out, b.Blocks, false);
        out += "</blockquote>";
        break;
      case BlockKind::CodeBlock:
        out += "<pre><code>";
        escape(out, b.Text);
        out += "</code></pre>";
        break;
      case BlockKind::RuleBlock: out += "<hr>"; break;
    }
  }
}

std::string HTML(const std::vector<Block>& blocks) {
  std::string out;
  writeBlocks(out, blocks, false);
  return out;
}

}  // namespace vexa::updater::markdown
