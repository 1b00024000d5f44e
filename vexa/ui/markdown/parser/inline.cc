// The inline parser: a working tree in one node array, the delimiter and bracket stacks, and
// the flattening into a block's inline list.

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "vexa/ui/markdown/parser/internal.h"

namespace vexa::ui::markdown::parser {

namespace {

// Indexed by InlineKind, so the names must stay in the order of the enum. A kind added after the
// footnote reference needs a name here and a new upper bound in String.
constexpr const char* kInlineNames[] = {"text", "soft break", "line break", "code",   "emphasis", "strong",
                                        "strikethrough", "link", "image", "HTML", "math", "footnote reference"};

bool blankText(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n') return false;
  }
  return true;
}

}  // namespace

const char* String(InlineKind k) { return k <= InlineFootnoteRef ? kInlineNames[k] : "unknown"; }

// Makes the key under which labels are stored and looked up. White space is trimmed at the ends
// and each inner run becomes one space: " Foo \n bar " gives "FOO BAR". Storing and looking up
// must both use this form, or a lookup misses.
std::string NormalizeLabel(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool space = false;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      // The space is only noted here and written before the next character, which drops leading
      // and trailing ones.
      space = true;
      ++i;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    if (c < 0x80) {
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      ++i;
      continue;
    }
    auto d = base::utf8::Decode(s.substr(i));
    if (!d.valid) {
      out += s[i];
      ++i;
      continue;
    }
    // Lowering first brings the capital sharp s, U+1E9E, to 0xDF like the small one. Both then
    // become "SS", which u_toupper cannot give, as it maps one code point to one.
    UChar32 l = u_tolower(static_cast<UChar32>(d.rune));
    if (l == 0xDF) {
      out += "SS";
    } else {
      base::utf8::Append(out, static_cast<char32_t>(u_toupper(l)));
    }
    i += d.size;
  }
  return out;
}

// --- The tree ---------------------------------------------------------------------------------

int inlineParser::newNode(InlineKind k, int start, int end) {
  inode n;
  n.kind = k;
  n.start = start;
  n.end = end;
  // The node is not in the tree until append or insertAfter links it. This push_back may move the
  // array, so a reference to an inode must not be held across a call; indices stay valid.
  nodes.push_back(std::move(n));
  return static_cast<int>(nodes.size()) - 1;
}

void inlineParser::setLink(int n, std::string dest, std::string title) {
  nodes[static_cast<size_t>(n)].link = static_cast<int>(links.size());
  links.push_back(linkTarget{std::move(dest), std::move(title)});
}

// Called once the inlines have been copied out. Clearing keeps a vector's capacity, so a buffer
// that one huge block blew up past the bound is swapped for an empty one; smaller buffers are kept
// for the next block.
void inlineParser::release() {
  constexpr size_t keep = 4096;
  if (nodes.capacity() > keep) std::vector<inode>().swap(nodes);
  if (links.capacity() > keep) std::vector<linkTarget>().swap(links);
  if (dl.capacity() > keep) std::vector<delim>().swap(dl);
  if (br.capacity() > keep) std::vector<bracket>().swap(br);
  if (leftover.capacity() > keep) std::vector<leftoverRun>().swap(leftover);
  if (healBuf.capacity() > (size_t{1} << 20)) std::string().swap(healBuf);
}

// Adds n as the last child. The old links of n are overwritten, so a node still in the tree must
// go through unlink first, or its former neighbours keep pointing at it.
void inlineParser::append(int parent, int n) {
  inode& x = nodes[static_cast<size_t>(n)];
  x.parent = parent;
  x.next = -1;
  x.prev = nodes[static_cast<size_t>(parent)].last;
  if (x.prev >= 0) {
    nodes[static_cast<size_t>(x.prev)].next = n;
  } else {
    nodes[static_cast<size_t>(parent)].first = n;
  }
  nodes[static_cast<size_t>(parent)].last = n;
}

void inlineParser::insertAfter(int at, int n) {
  inode& a = nodes[static_cast<size_t>(at)];
  inode& x = nodes[static_cast<size_t>(n)];
  x.parent = a.parent;
  x.prev = at;
  x.next = a.next;
  if (a.next >= 0) {
    nodes[static_cast<size_t>(a.next)].prev = n;
  } else {
    nodes[static_cast<size_t>(a.parent)].last = n;
  }
  a.next = n;
}

// Takes n out with its children still attached and clears its links, so a loop over siblings has
// to read next before calling this. The root and nodes already detached have no parent and are
// left alone.
void inlineParser::unlink(int n) {
  inode& x = nodes[static_cast<size_t>(n)];
  if (x.parent < 0) return;
  inode& p = nodes[static_cast<size_t>(x.parent)];
  if (x.prev >= 0) {
    nodes[static_cast<size_t>(x.prev)].next = x.next;
  } else {
    p.first = x.next;
  }
  if (x.next >= 0) {
    nodes[static_cast<size_t>(x.next)].prev = x.prev;
  } else {
    p.last = x.prev;
  }
  x.parent = x.prev = x.next = -1;
}

// Grows the previous plain node when the new range touches it, so ordinary text needs few nodes. A
// plain node's text is the source between start and end. Literals are not extended, because
// delimiter and bracket nodes must remain separate to be cut or removed later.
void inlineParser::addText(int start, int end) {
  int l = nodes[0].last;
  if (l >= 0) {
    inode& x = nodes[static_cast<size_t>(l)];
    if (x.kind == InlineText && x.plain && x.end == start) {
      x.end = end;
      return;
    }
  }
  int n = newNode(InlineText, start, end);
  nodes[static_cast<size_t>(n)].plain = true;
  append(0, n);
}

int inlineParser::addLiteral(int start, int end, std::string text) {
  int n = newNode(InlineText, start, end);
  nodes[static_cast<size_t>(n)].text = std::move(text);
  append(0, n);
  return n;
}

// --- One run ----------------------------------------------------------------------------------

void inlineParser::run(std::string_view text) {
  // Resets the state of the previous run, except hide, labels and labelSet: heal sets hide for the
  // second run, and the labels looked up in both runs are collected.
  s = text;
  pos = 0;
  nodes.clear();
  links.clear();
  nodes.push_back(inode{});
  nodes[0].end = static_cast<int>(s.size());
  dl.clear();
  last = -1;
  br.clear();
  lastB = -1;
  linked = 0;
  scannedBackticks = false;
  for (int t : touchedTicks) backticks[static_cast<size_t>(t)] = -1;
  touchedTicks.clear();
  html.reset();
  // These remember where a search for a closer failed. A search from further right would fail as
  // well, so it is skipped, and many unmatched openers stay cheap.
  noMath = noDollar = noParen = noBracket = -1;
  openMath = openDollar = -1;
  noQuote[0] = noQuote[1] = -1;
  leftover.clear();
  ext = d->ext;
  int n = static_cast<int>(s.size());
  while (pos < n) parseInline();
  // The order matters: unused delimiters settle as text here, joinTexts then merges the pieces,
  // and the e-mail search comes after that, since a marker such as _ splits an address over
  // several nodes.
  processEmphasis(0, true);
  joinTexts();
  if ((ext & Autolinks) && s.find('@') != std::string_view::npos) emailLinks(0);
  d->steps += n + html.steps;
}

// Picks the handler by the character at pos. Each path has to move pos forward, as run loops until
// it reaches the end. A $ or ~ whose extension is off falls through to textRun.
void inlineParser::parseInline() {
  int n = static_cast<int>(s.size());
  char c = s[static_cast<size_t>(pos)];
  switch (c) {
    case '\n': lineBreak(); return;
    case '!':
      if (pos + 1 < n && s[static_cast<size_t>(pos + 1)] == '[') {
        // At hide the marker gets an empty text, which flatten leaves out. The literal must be
        // added before addBracket, which takes the root's last child as the bracket's node.
        addLiteral(pos, pos + 2, pos == hide ? "" : "![");
        pos += 2;
        addBracket(true);
      } else {
        addText(pos, pos + 1);
        ++pos;
      }
      return;
    case '$':
      if (ext & Math) {
        if (!dollarMath()) {
          addText(pos, pos + 1);
          ++pos;
        }
        return;
      }
      break;
    case '&': {
      std::string dec;
      int m = scanEntity(s, pos, &dec);
      if (m > 0) {
        addLiteral(pos, pos + m, std::move(dec));
        pos += m;
      } else {
        addText(pos, pos + 1);
        ++pos;
      }
      return;
    }
    case '*':
    case '_': handleDelim(c); return;
    case ':':
      if ((ext & Autolinks) && urlLink()) return;
      addText(pos, pos + 1);
      ++pos;
      return;
    case '<': angle(); return;
    case '[':
      addLiteral(pos, pos + 1, pos == hide ? "" : "[");
      ++pos;
      addBracket(false);
      return;
    case '\\': backslash(); return;
    case ']': parseCloseBracket(); return;
    case '`': codeSpan(); return;
    case 'w':
      if ((ext & Autolinks) && wwwLink()) return;
      break;
    case '~':
      if (ext & Strikethrough) {
        handleDelim(c);
        return;
      }
      break;
    default: break;
  }
  textRun();
}

void inlineParser::textRun() {
  const auto& special = charTables().special;
  size_t n = s.size();
  // The character at pos is taken without a test: parseInline has already found no use for it, and
  // this guarantees progress.
  size_t st = static_cast<size_t>(pos), p = st + 1;
  while (p < n) {
    unsigned char c = static_cast<unsigned char>(s[p]);
    if (special[c]) {
      if (c == '~' && !(ext & Strikethrough)) {
      } else if (c == '$' && !(ext & Math)) {
      } else if (c == 'w' && !((ext & Autolinks) && s.substr(p, 4) == "www.")) {
      } else if (c == ':' && !((ext & Autolinks) && s.substr(p, 3) == "://")) {
      } else {
        break;
      }
    }
    ++p;
  }
  addText(static_cast<int>(st), static_cast<int>(p));
  pos = static_cast<int>(p);
}

void inlineParser::lineBreak() {
  int cut = 0;
  int l = nodes[0].last;
  if (l >= 0 && nodes[static_cast<size_t>(l)].kind == InlineText) {
    inode& x = nodes[static_cast<size_t>(l)];
    // Spaces before a line end are not shown, and two or more make it a hard break: "a" with two
    // spaces gives cut 2. A plain node is shortened by its end, a literal by its text.
    if (x.plain) {
      while (x.end > x.start && s[static_cast<size_t>(x.end - 1)] == ' ') --x.end, ++cut;
    } else {
      while (!x.text.empty() && x.text.back() == ' ') x.text.pop_back(), ++cut;
    }
  }
  int b = newNode(cut >= 2 ? InlineLineBreak : InlineSoftBreak, pos, pos + 1);
  append(0, b);
  ++pos;
  while (pos < static_cast<int>(s.size()) && isSpaceTab(static_cast<unsigned char>(s[static_cast<size_t>(pos)]))) ++pos;
}

void inlineParser::backslash() {
  int n = static_cast<int>(s.size());
  char nx = pos + 1 < n ? s[static_cast<size_t>(pos + 1)] : '\0';
  if (pos + 1 < n && nx == '\n') {
    append(0, newNode(InlineLineBreak, pos, pos + 2));
    pos += 2;
    while (pos < n && isSpaceTab(static_cast<unsigned char>(s[static_cast<size_t>(pos)]))) ++pos;
    return;
  }
  if ((ext & Math) && (nx == '(' || nx == '[')) {
    int& memo = nx == '(' ? noParen : noBracket;
    if (memo < 0 || pos < memo) {
      size_t f = s.find(nx == '(' ? "\\)" : "\\]", static_cast<size_t>(pos + 2));
      if (f == std::string_view::npos) {
        memo = pos;
      } else if (static_cast<int>(f) > pos + 2) {
        int m = newNode(InlineMath, pos, static_cast<int>(f) + 2);
        nodes[static_cast<size_t>(m)].text = std::string(s.substr(static_cast<size_t>(pos + 2), f - static_cast<size_t>(pos + 2)));
        nodes[static_cast<size_t>(m)].display = nx == '[';
        append(0, m);
        pos = static_cast<int>(f) + 2;
        return;
      }
    }
  }
  // Reached also by \( without a closer and by the empty \(\), which then shows as ().
  if (pos + 1 < n && isASCIIPunct(static_cast<unsigned char>(nx))) {
    addLiteral(pos, pos + 2, std::string(1, nx));
    pos += 2;
    return;
  }
  addText(pos, pos + 1);
  ++pos;
}

void inlineParser::codeSpan() {
  int n = static_cast<int>(s.size());
  int st = pos;
  while (pos < n && s[static_cast<size_t>(pos)] == '`') ++pos;
  int len = pos - st;
  int after = pos;
  if (len > 1000) {
    addText(st, after);
    return;
  }
  int closer = -1;
  // backticks[k] is the start of the last run of length k seen. Once a scan has reached the end
  // the table is complete, so an entry at or before st means that no closer follows, and the text
  // is not scanned again.
  if (!(scannedBackticks && backticks[static_cast<size_t>(len)] <= st)) {
    int p = after;
    for (;;) {
      const void* f = p < n ? std::memchr(s.data() + p, '`', static_cast<size_t>(n - p)) : nullptr;
      if (!f) {
        d->steps += n - p;
        scannedBackticks = true;
        break;
      }
      int q = static_cast<int>(static_cast<const char*>(f) - s.data());
      int e = q;
      while (e < n && s[static_cast<size_t>(e)] == '`') ++e;
      int k = e - q;
      d->steps += e - p;
      if (k <= 1000) {
        if (backticks[static_cast<size_t>(k)] < 0) touchedTicks.push_back(k);
        backticks[static_cast<size_t>(k)] = q;
      }
      if (k == len) {
        closer = q;
        break;
      }
      p = e;
    }
  }
  if (closer < 0) {
    addText(st, after);
    return;
  }
  std::string content(s.substr(static_cast<size_t>(after), static_cast<size_t>(closer - after)));
  for (char& c : content) {
    if (c == '\n') c = ' ';
  }
  // One space is stripped from each side, which lets content begin or end with a backtick when a
  // space separates it from the fence. Content of spaces alone is kept.
  if (content.size() > 1 && content.front() == ' ' && content.back() == ' ' &&
      content.find_first_not_of(' ') != std::string::npos) {
    content = content.substr(1, content.size() - 2);
  }
  int m = newNode(InlineCode, st, closer + len);
  nodes[static_cast<size_t>(m)].text = std::move(content);
  append(0, m);
  pos = closer + len;
}

// Returns true with pos past the formula, or false with pos unmoved, in which case the caller
// writes one $ as text.
bool inlineParser::dollarMath() {
  int n = static_cast<int>(s.size());
  if (pos + 1 < n && s[static_cast<size_t>(pos + 1)] == '$') {
    if (noMath >= 0 && pos >= noMath) return false;
    size_t f = s.find("$$", static_cast<size_t>(pos + 2));
    if (f == std::string_view::npos) {
      // openMath keeps the first unclosed $$ for heal, while noMath stops later searches.
      noMath = pos;
      if (openMath < 0) openMath = pos;
      return false;
    }
    std::string_view content = s.substr(static_cast<size_t>(pos + 2), f - static_cast<size_t>(pos + 2));
    if (blankText(content)) return false;
    int m = newNode(InlineMath, pos, static_cast<int>(f) + 2);
    nodes[static_cast<size_t>(m)].text = std::string(content);
    nodes[static_cast<size_t>(m)].display = true;
    append(0, m);
    pos = static_cast<int>(f) + 2;
    return true;
  }
  if (!(ext & DollarMath)) return false;
  if (pos + 1 >= n) return false;
  char nx = s[static_cast<size_t>(pos + 1)];
  // A $ before white space or a digit opens nothing, so "$5" stays text. The closing $ has a
  // matching rule: no white space before it and no digit after.
  if (nx == ' ' || nx == '\t' || nx == '\n' || isDigit(static_cast<unsigned char>(nx))) return false;
  if (noDollar >= 0 && pos >= noDollar) return false;
  int q = pos + 1;
  bool atEnd = true;
  while (q < n) {
    char c = s[static_cast<size_t>(q)];
    if (c == '\\') {
      q += 2;
      continue;
    }
    if (c == '\n' && q + 1 < n && s[static_cast<size_t>(q + 1)] == '\n') {
      atEnd = false;
      break;
    }
    if (c == '$') {
      char before = s[static_cast<size_t>(q - 1)];
      bool digitAfter = q + 1 < n && isDigit(static_cast<unsigned char>(s[static_cast<size_t>(q + 1)]));
      if (before != ' ' && before != '\t' && before != '\n' && !digitAfter) {
        int m = newNode(InlineMath, pos, q + 1);
        nodes[static_cast<size_t>(m)].text = std::string(s.substr(static_cast<size_t>(pos + 1), static_cast<size_t>(q - pos - 1)));
        append(0, m);
        d->steps += q - pos;
        pos = q + 1;
        return true;
      }
    }
    ++q;
  }
  d->steps += q - pos;
  noDollar = pos;
  // Only a search that ran out of text can still be completed by more input; one stopped by a
  // blank line cannot.
  if (atEnd && openDollar < 0) openDollar = pos;
  return false;
}

// Tries a URI in angle brackets, then an e-mail address, then an HTML tag; what matches none
// leaves the bracket as text. The first two make a link whose child shows what stands between the
// brackets.
void inlineParser::angle() {
  int n = static_cast<int>(s.size());
  int p = pos + 1;
  // URI autolink.
  if (p < n && isLetter(static_cast<unsigned char>(s[static_cast<size_t>(p)]))) {
    int q = p + 1;
    while (q < n && q - p < 33) {
      unsigned char c = static_cast<unsigned char>(s[static_cast<size_t>(q)]);
      if (!(isAlnum(c) || c == '+' || c == '.' || c == '-')) break;
      ++q;
    }
    if (q - p >= 2 && q - p <= 32 && q < n && s[static_cast<size_t>(q)] == ':') {
      int e = q + 1;
      while (e < n) {
        unsigned char c = static_cast<unsigned char>(s[static_cast<size_t>(e)]);
        if (c <= 32 || c == '<' || c == '>') break;
        ++e;
      }
      if (e < n && s[static_cast<size_t>(e)] == '>') {
        std::string dest(s.substr(static_cast<size_t>(p), static_cast<size_t>(e - p)));
        int l = newNode(InlineLink, pos, e + 1);
        setLink(l, dest);
        nodes[static_cast<size_t>(l)].auto_ = true;
        append(0, l);
        int t = newNode(InlineText, p, e);
        nodes[static_cast<size_t>(t)].text = std::move(dest);
        append(l, t);
        pos = e + 1;
        return;
      }
    }
  }
  // E-mail autolink.
  {
    auto localChar = [](unsigned char c) {
      // strchr also finds the terminating zero of its string, so a NUL must be ruled out first.
      return isAlnum(c) || (c != 0 && std::strchr(".!#$%&'*+/=?^_`{|}~-", c) != nullptr);
    };
    int q = p;
    while (q < n && localChar(static_cast<unsigned char>(s[static_cast<size_t>(q)]))) ++q;
    if (q > p && q < n && s[static_cast<size_t>(q)] == '@') {
      int e = q + 1;
      bool ok = true;
      for (;;) {
        int ls = e;
        while (e < n && e - ls < 64 &&
               (isAlnum(static_cast<unsigned char>(s[static_cast<size_t>(e)])) || s[static_cast<size_t>(e)] == '-')) {
          ++e;
        }
        int len = e - ls;
        if (len < 1 || len > 63 || s[static_cast<size_t>(ls)] == '-' || s[static_cast<size_t>(e - 1)] == '-') {
          ok = false;
          break;
        }
        if (e < n && s[static_cast<size_t>(e)] == '.') {
          ++e;
          continue;
        }
        break;
      }
      if (ok && e < n && s[static_cast<size_t>(e)] == '>') {
        std::string addr(s.substr(static_cast<size_t>(p), static_cast<size_t>(e - p)));
        int l = newNode(InlineLink, pos, e + 1);
        setLink(l, "mailto:" + addr);
        nodes[static_cast<size_t>(l)].auto_ = true;
        append(0, l);
        int t = newNode(InlineText, p, e);
        nodes[static_cast<size_t>(t)].text = std::move(addr);
        append(l, t);
        pos = e + 1;
        return;
      }
    }
  }
  int m = scanHTMLTag(s, pos, html);
  if (m > 0) {
    int h = newNode(InlineHTML, pos, pos + m);
    nodes[static_cast<size_t>(h)].text = std::string(s.substr(static_cast<size_t>(pos), static_cast<size_t>(m)));
    append(0, h);
    pos += m;
    return;
  }
  addText(pos, pos + 1);
  ++pos;
}

// --- Emphasis ------------------------------------------------------------------------------

void inlineParser::handleDelim(char c) {
  int n = static_cast<int>(s.size());
  int st = pos;
  while (pos < n && s[static_cast<size_t>(pos)] == c) ++pos;
  int len = pos - st;
  // The start and end of the text count as a line end, thus as white space, so the first character
  // does not look as if a word stood before it.
  char32_t before = '\n', after = '\n';
  if (st > 0) before = base::utf8::DecodeLast(s.substr(0, static_cast<size_t>(st))).rune;
  if (pos < n) after = base::utf8::Decode(s.substr(static_cast<size_t>(pos))).rune;
  bool bs = isUnicodeSpace(before), as = isUnicodeSpace(after);
  bool bp = isUnicodePunct(before), ap = isUnicodePunct(after);
  bool left = !as && (!ap || bs || bp);
  bool right = !bs && (!bp || as || ap);
  bool canOpen, canClose;
  // An underscore inside a word does nothing: in a_b the run is flanked on both sides and has no
  // punctuation next to it, so neither test holds. In a*b the star may do both.
  if (c == '_') {
    canOpen = left && (!right || bp);
    canClose = right && (!left || ap);
  } else {
    canOpen = left;
    canClose = right;
    if (c == '~' && len == 1 && isUnicodeAlnum(before) && isUnicodeAlnum(after)) canOpen = canClose = false;
  }
  int node = addLiteral(st, pos, std::string(s.substr(static_cast<size_t>(st), static_cast<size_t>(len))));
  if ((c == '~' && len >= 3) || (!canOpen && !canClose)) return;
  delim dd;
  dd.c = c;
  dd.n = dd.orig = len;
  dd.node = node;
  dd.prev = last;
  dd.canOpen = canOpen;
  dd.canClose = canClose;
  dd.at = st;
  dl.push_back(dd);
  int idx = static_cast<int>(dl.size()) - 1;
  if (last >= 0) dl[static_cast<size_t>(last)].next = idx;
  last = idx;
}

// The entry stays in dl, so indices remain valid; n = -1 marks it as gone. Callers read next
// beforehand, as it is cleared here.
void inlineParser::removeDelim(int i) {
  delim& x = dl[static_cast<size_t>(i)];
  if (x.prev >= 0) dl[static_cast<size_t>(x.prev)].next = x.next;
  if (x.next >= 0) {
    dl[static_cast<size_t>(x.next)].prev = x.prev;
  } else if (last == i) {
    last = x.prev;
  }
  x.prev = x.next = -1;
  x.n = -1;
}

// Pairs two markers if both runs have two left, else one, taken from the inner ends. For ***a**
// use is 2: the opener keeps one star as text and the closer is spent, so closer moves on. A
// closer with markers left stays and is tried again.
void inlineParser::insertEmphasis(int opener, int& closer) {
  delim& O = dl[static_cast<size_t>(opener)];
  delim& C = dl[static_cast<size_t>(closer)];
  int use = O.n >= 2 && C.n >= 2 ? 2 : 1;
  O.n -= use;
  C.n -= use;
  inode& on = nodes[static_cast<size_t>(O.node)];
  on.text.resize(on.text.size() - static_cast<size_t>(use));
  on.end -= use;
  inode& cn = nodes[static_cast<size_t>(C.node)];
  cn.text.erase(0, static_cast<size_t>(use));
  cn.start += use;
  // newNode may move the array, so on and cn are not used past this point.
  int onode = O.node, cnode = C.node;
  int em = newNode(use == 2 ? InlineStrong : InlineEmphasis, nodes[static_cast<size_t>(onode)].end,
                   nodes[static_cast<size_t>(cnode)].start);
  for (int x = nodes[static_cast<size_t>(onode)].next; x >= 0 && x != cnode;) {
    int nx = nodes[static_cast<size_t>(x)].next;
    unlink(x);
    append(em, x);
    x = nx;
  }
  insertAfter(onode, em);
  for (int x = dl[static_cast<size_t>(opener)].next; x >= 0 && x != closer;) {
    int nx = dl[static_cast<size_t>(x)].next;
    removeDelim(x);
    x = nx;
  }
  if (dl[static_cast<size_t>(opener)].n == 0) {
    unlink(onode);
    removeDelim(opener);
  }
  if (dl[static_cast<size_t>(closer)].n == 0) {
    int nx = dl[static_cast<size_t>(closer)].next;
    unlink(cnode);
    removeDelim(closer);
    closer = nx;
  }
}

void inlineParser::insertStrike(int opener, int& closer) {
  int onode = dl[static_cast<size_t>(opener)].node, cnode = dl[static_cast<size_t>(closer)].node;
  // Runs of different lengths strike nothing and both stay text; they still leave the stack,
  // so that later closers do not search past them again.
  if (dl[static_cast<size_t>(opener)].n == dl[static_cast<size_t>(closer)].n) {
    int st = newNode(InlineStrikethrough, nodes[static_cast<size_t>(onode)].start, nodes[static_cast<size_t>(cnode)].end);
    for (int x = nodes[static_cast<size_t>(onode)].next; x >= 0 && x != cnode;) {
      int nx = nodes[static_cast<size_t>(x)].next;
      unlink(x);
      append(st, x);
      x = nx;
    }
    insertAfter(onode, st);
    unlink(onode);
    unlink(cnode);
  }
  int nx = dl[static_cast<size_t>(closer)].next;
  for (int x = dl[static_cast<size_t>(opener)].next; x >= 0 && x != closer;) {
    int y = dl[static_cast<size_t>(x)].next;
    removeDelim(x);
    x = y;
  }
  removeDelim(closer);
  removeDelim(opener);
  closer = nx;
}

// Walks the closers from left to right and looks back from each for the nearest opener. bottom is
// a text position: delimiters before it are left for a later call, which keeps emphasis from
// crossing a link's edge.
void inlineParser::processEmphasis(int bottom, bool final) {
  // For each kind of closer, the position before which no opener is left. The row is the run
  // length modulo 3, the column the character and whether the closer can also open. Without it,
  // each unmatched closer would search the whole stack.
  int openersBottom[3][6];
  for (auto& row : openersBottom) std::fill(std::begin(row), std::end(row), bottom);
  int closer = last;
  if (closer >= 0 && dl[static_cast<size_t>(closer)].at < bottom) closer = -1;
  while (closer >= 0) {
    int p = dl[static_cast<size_t>(closer)].prev;
    if (p < 0 || dl[static_cast<size_t>(p)].at < bottom) break;
    closer = p;
  }
  while (closer >= 0) {
    const delim& C = dl[static_cast<size_t>(closer)];
    if (!C.canClose) {
      closer = C.next;
      continue;
    }
    int cls = C.c == '*' ? 0 : C.c == '_' ? 2 : 4;
    int col = cls + (C.canOpen ? 1 : 0);
    int row = C.orig % 3;
    int op = C.prev;
    bool found = false;
    while (op >= 0) {
      ++d->steps;
      const delim& O = dl[static_cast<size_t>(op)];
      if (O.at < bottom || O.at < openersBottom[row][col]) break;
      if (O.c == C.c && O.canOpen) {
        // If either run can both open and close, the two do not pair when their lengths add up to
        // a multiple of 3, unless both are multiples themselves. In *a**b* the ** meets a * before
        // it: 2 + 1 = 3, so they stay apart.
        bool odd = (C.canOpen || O.canClose) && C.orig % 3 != 0 && (C.orig + O.orig) % 3 == 0;
        if (!odd) {
          found = true;
          break;
        }
      }
      op = O.prev;
    }
    if (found) {
      if (C.c == '~') {
        insertStrike(op, closer);
      } else {
        insertEmphasis(op, closer);
      }
    } else {
      openersBottom[row][col] = C.at;
      int nx = C.next;
      if (!C.canOpen) removeDelim(closer);
      closer = nx;
    }
  }
  while (last >= 0 && dl[static_cast<size_t>(last)].at >= bottom) {
    const delim& x = dl[static_cast<size_t>(last)];
    // What can still open at the end of the text is kept, rightmost first, for heal, which decides
    // whether to close it.
    if (final && x.canOpen && x.n > 0) leftover.push_back(leftoverRun{x.c, x.n, x.orig, x.at});
    removeDelim(last);
  }
}

// --- Brackets and links ----------------------------------------------------------------------

void inlineParser::addBracket(bool image) {
  bracket b;
  b.node = nodes[0].last;
  b.prev = lastB;
  b.index = pos;
  b.image = image;
  // The text of the enclosing bracket now holds another bracket, which a label may not, so it
  // cannot serve as its own reference.
  if (lastB >= 0) br[static_cast<size_t>(lastB)].bracketAfter = true;
  br.push_back(b);
  lastB = static_cast<int>(br.size()) - 1;
}

// Lookups that fail are recorded too: a definition that arrives later must find the blocks that
// asked for its label.
void inlineParser::addLabel(const std::string& key) {
  if (labelSet.insert(key).second) labels.push_back(key);
}

// Skips at most one newline, because a blank line may not fall inside a link. The count tells
// callers whether a title is separated from the destination.
int inlineParser::skipSpace() {
  int n = static_cast<int>(s.size());
  int st = pos;
  bool nl = false;
  while (pos < n) {
    char c = s[static_cast<size_t>(pos)];
    if (c == ' ' || c == '\t') {
      ++pos;
    } else if (c == '\n' && !nl) {
      nl = true;
      ++pos;
    } else {
      break;
    }
  }
  return pos - st;
}

// On failure pos is left where it was. The form in angle brackets may hold spaces but no newline;
// the bare form ends at white space, a control character or an unmatched ")", so a(b) is taken
// whole.
bool inlineParser::linkDest(std::string* out) {
  int n = static_cast<int>(s.size());
  if (pos < n && s[static_cast<size_t>(pos)] == '<') {
    int q = pos + 1;
    while (q < n) {
      char c = s[static_cast<size_t>(q)];
      if (c == '\\' && q + 1 < n && isASCIIPunct(static_cast<unsigned char>(s[static_cast<size_t>(q + 1)]))) {
        q += 2;
      } else if (c == '\n' || c == '<') {
        return false;
      } else if (c == '>') {
        *out = unescapeString(s.substr(static_cast<size_t>(pos + 1), static_cast<size_t>(q - pos - 1)));
        pos = q + 1;
        return true;
      } else {
        ++q;
      }
    }
    return false;
  }
  int q = pos, depth = 0;
  while (q < n) {
    unsigned char c = static_cast<unsigned char>(s[static_cast<size_t>(q)]);
    if (c == '\\' && q + 1 < n && isASCIIPunct(static_cast<unsigned char>(s[static_cast<size_t>(q + 1)]))) {
      q += 2;
      continue;
    }
    if (c == '(') {
      if (++depth > 32) return false;
    } else if (c == ')') {
      if (depth == 0) break;
      --depth;
    } else if (c <= 0x20 || c == 0x7F) {
      break;
    }
    ++q;
  }
  d->steps += q - pos;
  if (q == pos) {
    if (q < n && s[static_cast<size_t>(q)] == ')') {
      out->clear();
      return true;
    }
    return false;
  }
  if (depth != 0) return false;
  *out = unescapeString(s.substr(static_cast<size_t>(pos), static_cast<size_t>(q - pos)));
  pos = q;
  return true;
}

// noQuote remembers a quote with no partner up to the end, so later titles in the same quotes fail
// at once. A title in parentheses has no such memo; its search gives up at the next "(".
bool inlineParser::linkTitle(std::string* out) {
  int n = static_cast<int>(s.size());
  if (pos >= n) return false;
  char open = s[static_cast<size_t>(pos)];
  if (open != '"' && open != '\'' && open != '(') return false;
  char close = open == '(' ? ')' : open;
  int* memo = open == '"' ? &noQuote[0] : open == '\'' ? &noQuote[1] : nullptr;
  if (memo && *memo >= 0 && pos >= *memo) return false;
  int q = pos + 1;
  while (q < n) {
    char c = s[static_cast<size_t>(q)];
    if (c == '\\') {
      q += 2;
      continue;
    }
    if (c == close) {
      *out = unescapeString(s.substr(static_cast<size_t>(pos + 1), static_cast<size_t>(q - pos - 1)));
      pos = q + 1;
      return true;
    }
    if (open == '(' && c == '(') return false;
    ++q;
  }
  d->steps += q - pos;
  if (memo) *memo = pos;
  return false;
}

// Returns the length with both brackets, so [] gives 2, or 0 if p starts no label. An unescaped
// "[" inside or more than 999 bytes between the brackets rule it out.
int inlineParser::linkLabel(int p) {
  int n = static_cast<int>(s.size());
  if (p >= n || s[static_cast<size_t>(p)] != '[') return 0;
  for (int q = p + 1; q < n && q - p <= 1001; ++q) {
    char c = s[static_cast<size_t>(q)];
    if (c == '\\') {
      ++q;
      continue;
    }
    if (c == '[') return 0;
    if (c == ']') {
      d->steps += q - p;
      return q - p - 1 <= 999 ? q - p + 1 : 0;
    }
  }
  d->steps += 1001;
  return 0;
}

// Tries an inline link, then a reference, then a footnote, and otherwise writes "]" as text. In
// each case the innermost bracket is taken off the stack, and a failed try puts pos back to after.
void inlineParser::parseCloseBracket() {
  int st = pos;
  ++pos;
  int after = pos;
  if (lastB < 0) {
    addText(st, after);
    return;
  }
  bracket B = br[static_cast<size_t>(lastB)];
  // Links do not nest: a bracket opened before the last finished link is dropped. Images may
  // contain links, so they pass.
  if (!B.image && lastB < linked) {
    addText(st, after);
    lastB = B.prev;
    return;
  }
  int n = static_cast<int>(s.size());
  std::string dest, title;
  bool isLink = false;
  if (pos < n && s[static_cast<size_t>(pos)] == '(') {
    ++pos;
    skipSpace();
    if (linkDest(&dest)) {
      int remember = pos;
      bool titled = skipSpace() > 0 && linkTitle(&title);
      if (!titled) {
        pos = remember;
        skipSpace();
      }
      skipSpace();
      if (pos < n && s[static_cast<size_t>(pos)] == ')') {
        ++pos;
        isLink = true;
      }
    }
    if (!isLink) {
      pos = after;
      dest.clear();
      title.clear();
    }
  }
  if (!isLink) {
    // A label after the bracket, as in [text][ref], wins. With [] or no label after it, the
    // bracket's own text is the label, unless it holds another bracket.
    int lab = linkLabel(pos);
    std::string_view ref;
    bool have = false;
    if (lab > 2) {
      ref = s.substr(static_cast<size_t>(pos + 1), static_cast<size_t>(lab - 2));
      pos += lab;
      have = true;
    } else {
      if (!B.bracketAfter) {
        ref = s.substr(static_cast<size_t>(B.index), static_cast<size_t>(st - B.index));
        have = true;
      }
      if (lab == 2) pos += 2;
    }
    // A label longer than any definition's cannot match; not normalising it keeps nested
    // brackets linear.
    if (have && ref.size() <= 999) {
      std::string key = NormalizeLabel(ref);
      if (!key.empty()) {
        addLabel(key);
        auto it = d->refs.find(key);
        if (it != d->refs.end()) {
          dest = it->second.dest;
          title = it->second.title;
          isLink = true;
        }
      }
    }
    if (!isLink) pos = after;
  }
  if (isLink) {
    int l = newNode(B.image ? InlineImage : InlineLink, nodes[static_cast<size_t>(B.node)].start, pos);
    setLink(l, std::move(dest), std::move(title));
    for (int x = nodes[static_cast<size_t>(B.node)].next; x >= 0;) {
      int nx = nodes[static_cast<size_t>(x)].next;
      unlink(x);
      append(l, x);
      x = nx;
    }
    append(0, l);
    // Emphasis inside is settled now, so that its delimiters cannot pair with ones outside the
    // link: in *a [b*](u) the inner star stays text.
    processEmphasis(B.index, false);
    lastB = B.prev;
    unlink(B.node);
    if (!B.image) linked = static_cast<int>(br.size());
    return;
  }
  if ((ext & Footnotes) && !B.image && !B.bracketAfter) {
    std::string_view t = s.substr(static_cast<size_t>(B.index), static_cast<size_t>(st - B.index));
    if (t.size() >= 2 && t[0] == '^' && t.size() <= 1000) {
      std::string key = NormalizeLabel(t.substr(1));
      addLabel("^" + key);
      if (!key.empty() && d->notes.contains(key)) {
        pos = after;
        int f = newNode(InlineFootnoteRef, nodes[static_cast<size_t>(B.node)].start, after);
        nodes[static_cast<size_t>(f)].text = std::string(t.substr(1));
        // Removes the delimiters of the label before its nodes are dropped; otherwise a later
        // closer could pair with a node no longer in the tree.
        processEmphasis(B.index, false);
        for (int x = nodes[static_cast<size_t>(B.node)].next; x >= 0;) {
          int nx = nodes[static_cast<size_t>(x)].next;
          unlink(x);
          x = nx;
        }
        // insertAfter needs the parent of the bracket node, so that node is unlinked only
        // afterwards.
        insertAfter(B.node, f);
        unlink(B.node);
        lastB = B.prev;
        return;
      }
    }
  }
  lastB = B.prev;
  pos = after;
  addText(st, after);
}

// Reads one definition at the start of text and returns its length, or 0 if there is none; at is
// stored with it. The parser's s, pos and quote memos belong to another text and are restored on
// every return by the two destructors.
int inlineParser::parseReference(std::string_view text, int at) {
  std::string_view savedS = s;
  int savedPos = pos;
  struct restore {
    inlineParser* p;
    std::string_view s;
    int pos;
    ~restore() { p->s = s, p->pos = pos; }
  } r{this, savedS, savedPos};
  s = text;
  pos = 0;
  int saved0 = noQuote[0], saved1 = noQuote[1];
  noQuote[0] = noQuote[1] = -1;
  struct restoreMemo {
    int* q;
    int a, b;
    ~restoreMemo() { q[0] = a, q[1] = b; }
  } rm{noQuote, saved0, saved1};
  int n = static_cast<int>(s.size());
  int lab = linkLabel(0);
  if (lab == 0 || lab >= n || s[static_cast<size_t>(lab)] != ':') return 0;
  pos = lab + 1;
  skipSpace();
  std::string dest, title;
  if (!linkDest(&dest)) return 0;
  int remember = pos;
  bool titled = skipSpace() > 0 && linkTitle(&title);
  if (!titled) pos = remember;
  auto lineEnds = [&] {
    while (pos < n && isSpaceTab(static_cast<unsigned char>(s[static_cast<size_t>(pos)]))) ++pos;
    if (pos >= n) return true;
    if (s[static_cast<size_t>(pos)] == '\n') {
      ++pos;
      return true;
    }
    return false;
  };
  if (!lineEnds()) {
    if (!titled) return 0;
    // Something follows the title. If the title began on a new line, the definition ends before
    // it: for [a]: /u with "t" x on the next line, /u is defined and the second line is not
    // consumed. On the same line the whole definition fails.
    title.clear();
    pos = remember;
    if (!lineEnds()) return 0;
  }
  std::string key = NormalizeLabel(s.substr(1, static_cast<size_t>(lab - 2)));
  if (key.empty()) return 0;
  d->define(key, linkRef{std::move(dest), std::move(title), at});
  return pos;
}

// --- After the run ----------------------------------------------------------------------------

void inlineParser::joinTexts() {
  // Visits the children of nested containers through a stack. Plain neighbours that touch are
  // copied as one slice of the source; a literal among them, such as a decoded entity, or a gap
  // forces joining piece by piece.
  std::vector<int> stack{0};
  while (!stack.empty()) {
    int p = stack.back();
    stack.pop_back();
    for (int c = nodes[static_cast<size_t>(p)].first; c >= 0; c = nodes[static_cast<size_t>(c)].next) {
      if (nodes[static_cast<size_t>(c)].kind != InlineText) {
        if (nodes[static_cast<size_t>(c)].first >= 0) stack.push_back(c);
        continue;
      }
      int nx = nodes[static_cast<size_t>(c)].next;
      if (nx < 0 || nodes[static_cast<size_t>(nx)].kind != InlineText) continue;
      bool contiguous = nodes[static_cast<size_t>(c)].plain;
      int lastEnd = nodes[static_cast<size_t>(c)].end;
      for (int x = nx; x >= 0 && nodes[static_cast<size_t>(x)].kind == InlineText; x = nodes[static_cast<size_t>(x)].next) {
        if (!nodes[static_cast<size_t>(x)].plain || nodes[static_cast<size_t>(x)].start != lastEnd) contiguous = false;
        lastEnd = nodes[static_cast<size_t>(x)].end;
      }
      std::string merged;
      if (contiguous) {
        merged = std::string(s.substr(static_cast<size_t>(nodes[static_cast<size_t>(c)].start),
                                      static_cast<size_t>(lastEnd - nodes[static_cast<size_t>(c)].start)));
      } else {
        merged = std::string(textOf(c));
        for (int x = nx; x >= 0 && nodes[static_cast<size_t>(x)].kind == InlineText; x = nodes[static_cast<size_t>(x)].next) {
          merged += textOf(x);
        }
      }
      while (nx >= 0 && nodes[static_cast<size_t>(nx)].kind == InlineText) {
        int y = nodes[static_cast<size_t>(nx)].next;
        unlink(nx);
        nx = y;
      }
      inode& x = nodes[static_cast<size_t>(c)];
      x.text = std::move(merged);
      x.plain = false;
      x.end = lastEnd;
    }
  }
}

// Writes the tree in document order, each container before its contents. Positions are clamped to
// healFrom, the end of the real text, then moved by base for the trimmed front and mapped to the
// source, so added closers do not show in them.
void inlineParser::flatten(int base, int healFrom, const sourceMap& m, std::vector<Inline>* out) {
  out->clear();
  // Room for exactly the nodes in the tree: a block's list is kept, and one grown by doubling
  // could hold twice its size.
  size_t count = 0;
  for (int n = nodes[0].first; n >= 0;) {
    const inode& x = nodes[static_cast<size_t>(n)];
    if (!(x.kind == InlineText && textOf(n).empty())) count++;
    if (x.first >= 0) {
      n = x.first;
      continue;
    }
    while (n > 0 && nodes[static_cast<size_t>(n)].next < 0) n = nodes[static_cast<size_t>(n)].parent;
    n = n > 0 ? nodes[static_cast<size_t>(n)].next : -1;
  }
  if (out->capacity() > 2 * count + 16) std::vector<Inline>().swap(*out);
  out->reserve(count);
  auto mapPos = [&](int p) { return m.source(std::min(p, healFrom) + base); };
  std::vector<std::pair<int, int>> stack;  // node, its entry
  int n = nodes[0].first;
  while (n >= 0) {
    const inode& x = nodes[static_cast<size_t>(n)];
    bool skip = x.kind == InlineText && textOf(n).empty();
    if (!skip) {
      int idx = static_cast<int>(out->size());
      Inline in;
      in.Kind = x.kind;
      in.Text = std::string(textOf(n));
      if (x.link >= 0) {
        in.Dest = links[static_cast<size_t>(x.link)].dest;
        in.Title = links[static_cast<size_t>(x.link)].title;
      }
      in.Start = mapPos(x.start);
      in.End = mapPos(x.end);
      in.Auto = x.auto_;
      in.Display = x.display;
      in.Pending = (x.kind == InlineLink || x.kind == InlineImage) && x.end > healFrom;
      out->push_back(std::move(in));
      if (x.first >= 0) {
        // A container's Next is unknown until its last child is written, so its entry waits on the
        // stack and is filled in on the way up. An entry without children ends at idx + 1.
        stack.emplace_back(n, idx);
        n = x.first;
        continue;
      }
      (*out)[static_cast<size_t>(idx)].Next = idx + 1;
    }
    while (n >= 0 && nodes[static_cast<size_t>(n)].next < 0) {
      int p = nodes[static_cast<size_t>(n)].parent;
      if (p <= 0 || stack.empty()) {
        n = -1;
        break;
      }
      (*out)[static_cast<size_t>(stack.back().second)].Next = static_cast<int>(out->size());
      stack.pop_back();
      n = p;
    }
    if (n >= 0) n = nodes[static_cast<size_t>(n)].next;
  }
}

// Labels are cleared here rather than in run, so both runs of a healed block add to them. release
// comes last, because flatten still reads the nodes and links.
void inlineParser::parse(int i, bool doHeal, std::vector<Inline>* out, std::vector<std::string>* labelsOut) {
  auto content = d->contentOf(i);
  std::string_view text = content.first;
  size_t a = 0, e = text.size();
  auto trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  while (a < e && trimmed(text[a])) ++a;
  while (e > a && trimmed(text[e - 1])) --e;
  std::string_view t = text.substr(a, e - a);
  labels.clear();
  // Clearing a hash set costs its bucket count: after a block with many labels, start afresh so
  // that the many small blocks after it stay cheap.
  if (labelSet.bucket_count() > 64) {
    labelSet = std::unordered_set<std::string>();
  } else {
    labelSet.clear();
  }
  hide = -1;
  int healFrom;
  if (!doHeal) {
    run(t);
    healFrom = static_cast<int>(t.size());
  } else {
    healed h = heal(t);
    healFrom = h.real;
    // When heal had no closer to add and no bracket to hide after its own run, that tree already
    // fits healBuf and is used as it is.
    if (!h.final) run(healBuf);
  }
  sourceMap m = d->sourceMapOf(i);
  flatten(static_cast<int>(a), healFrom, m, out);
  *labelsOut = labels;
  release();
}

// Parses on first use and caches the result. It is empty for an index out of range and for kinds
// of block that hold no inlines.
const std::vector<Inline>& Document::Inlines(int i) {
  static const std::vector<Inline> none;
  if (i < 0 || i >= Len()) return none;
  struct Block& b = blocks[static_cast<size_t>(i)];
  if (b.Kind != Paragraph && b.Kind != Heading && b.Kind != TableCell) return none;
  if (b.inlOK) {
    const inlineCache* ic = b.cache.get();
    return ic != nullptr ? ic->inl : none;
  }
  b.inlOK = true;
  const std::string_view text = contentOf(i).first;
  // oldInl must be sorted by at for this search. An entry is taken over only if text and segments
  // are equal, as its inlines carry source positions; it keeps its revision, so users see no
  // change. The tail is left out, as it may need healing.
  if (b.segA < b.segB && i != tail) {
    int at = segs[b.segA].start;
    auto lo = std::lower_bound(oldInl.begin(), oldInl.end(), at, [](const oldInline& r, int v) { return r.at < v; });
    for (auto it = lo; it != oldInl.end() && it->at == at; ++it) {
      if (!it->textOK || it->healed || it->text != text || it->segs.size() != b.segB - b.segA) continue;
      if (!std::equal(it->segs.begin(), it->segs.end(), segs.begin() + b.segA)) continue;
      inlineCache& ic = b.cache.made();
      ic.inl = std::move(it->inl);
      ic.labels = std::move(it->labels);
      b.rev = it->rev;
      b.healed = false;
      it->textOK = false;
      return ic.inl;
    }
  }
  bool heal = streaming && i == tail;
  if (heal) healedAt = i;
  inlineCache& ic = b.cache.made();
  inp->parse(i, heal, &ic.inl, &ic.labels);
  b.healed = heal;
  b.rev = ++revs;
  return ic.inl;
}

}  // namespace vexa::ui::markdown::parser
