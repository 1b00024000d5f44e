// Extended autolinks: "www." addresses, http, https and ftp URLs, and e-mail addresses.

#include <algorithm>
#include <cstring>

#include "base/utf8.h"
#include "vexa/ui/markdown/parser/internal.h"

namespace vexa::ui::markdown::parser {

namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// Judges only the first character of s. Empty or invalid UTF-8 is refused, and so are '-', '_' and
// '.', which checkDomain handles itself.
bool isHostChar(std::string_view s) {
  if (s.empty()) return false;
  auto d = base::utf8::Decode(s);
  if (!d.valid) return false;
  if (d.rune < 0x80) {
    unsigned char c = static_cast<unsigned char>(d.rune);
    if (isUnicodeSpace(c) || isASCIIPunct(c)) return false;
    return true;
  }
  return !isUnicodeSpace(d.rune) && !isUnicodePunctP(d.rune);
}

// Returns how many bytes at the start of data pass as a domain, or 0. The first byte is not looked
// at, so callers check it beforehand, and the last is not either; callers then extend the end
// themselves.
int checkDomain(std::string_view data, bool shortOK) {
  size_t np = 0, us1 = 0, us2 = 0;
  size_t n = data.size(), i = 1;
  for (; i + 1 < n; ++i) {
    if (data[i] == '\\' && i + 2 < n) ++i;
    if (data[i] == '_') {
      ++us2;
    } else if (data[i] == '.') {
      us1 = us2;
      us2 = 0;
      ++np;
    } else if (!isHostChar(data.substr(i)) && data[i] != '-') {
      break;
    }
  }
  if ((us1 > 0 || us2 > 0) && np <= 10) return 0;
  // With shortOK a name without a period will do, such as "localhost".
  if (shortOK) return static_cast<int>(i);
  return np ? static_cast<int>(i) : 0;
}

// Shortens a link's length so that punctuation of the sentence around it stays outside. Everything
// from the first '<' is cut before the end is trimmed.
int autolinkDelim(std::string_view data, int end) {
  size_t e = static_cast<size_t>(end);
  size_t lt = data.substr(0, e).find('<');
  if (lt != std::string_view::npos) e = lt;
  size_t opening = 0, closing = 0;
  for (size_t i = 0; i < e; ++i) {
    if (data[i] == '(') ++opening;
    else if (data[i] == ')') ++closing;
  }
  while (e > 0) {
    char c = data[e - 1];
    // strchr also finds the terminating null, so a null byte has to be ruled out first.
    if (c != '\0' && std::strchr("?!.,:*_~'\"", c) != nullptr) {
      --e;
    } else if (c == ';') {
      // A trailing entity goes as a whole: "x&copy;" becomes "x". Without the '&' and at least one
      // letter, only the semicolon is dropped.
      size_t ne = e - 1;
      while (ne > 0 && isLetter(static_cast<unsigned char>(data[ne - 1]))) --ne;
      if (ne < e - 1 && ne > 0 && data[ne - 1] == '&') {
        e = ne - 1;
      } else {
        --e;
      }
    } else if (c == ')') {
      // A closing parenthesis is dropped only while there are more of them than opening ones:
      // "a(b))" becomes "a(b)".
      if (closing <= opening) break;
      --e;
      --closing;
    } else {
      break;
    }
  }
  return static_cast<int>(e);
}

emailFound findEmail(std::string_view data) {
  size_t n = data.size(), off = 0;
  while (off < n) {
    size_t at = data.find('@', off);
    if (at == std::string_view::npos) break;
    bool prefix = true, xmpp = false;
    for (;;) {
      size_t r = at;
      while (r > 0) {
        unsigned char c = static_cast<unsigned char>(data[r - 1]);
        if (isAlnum(c) || c == '.' || c == '+' || c == '-' || c == '_') {
          --r;
          continue;
        }
        if (c == ':') {
          // A scheme already written out joins the range and none is added later. It must not be
          // the tail of a longer word.
          if (r >= 7 && data.substr(r - 7, 7) == "mailto:" && (r == 7 || !isAlnum(static_cast<unsigned char>(data[r - 8])))) {
            r -= 7;
            prefix = false;
            continue;
          }
          if (r >= 5 && data.substr(r - 5, 5) == "xmpp:" && (r == 5 || !isAlnum(static_cast<unsigned char>(data[r - 6])))) {
            r -= 5;
            prefix = false;
            xmpp = true;
            continue;
          }
        }
        break;
      }
      if (r == at) {
        off = at + 1;
        break;
      }
      size_t q = at + 1;
      int periods = 0;
      bool again = false;
      while (q < n) {
        unsigned char c = static_cast<unsigned char>(data[q]);
        if (isAlnum(c) || c == '-' || c == '_' || (c == '/' && xmpp)) {
          ++q;
        } else if (c == '.' && q + 1 < n && isAlnum(static_cast<unsigned char>(data[q + 1]))) {
          // A period counts only with a letter or digit after it, so one that ends a sentence
          // stays outside.
          ++q;
          ++periods;
        } else if (c == '@') {
          again = true;
          break;
        } else {
          break;
        }
      }
      if (again) {
        at = q;
        continue;
      }
      unsigned char lastc = static_cast<unsigned char>(data[q - 1]);
      if (q - at < 2 || periods == 0 || !(isLetter(lastc) || lastc == '.')) {
        off = q;
        break;
      }
      int len = autolinkDelim(data.substr(at), static_cast<int>(q - at));
      if (len == 0) {
        off = at + 1;
        break;
      }
      return emailFound{static_cast<int>(r), static_cast<int>(at) + len, prefix, true};
    }
  }
  return {};
}

// The link and its text child cover the same source range, though dest may differ from what is
// shown.
void inlineParser::addAutolink(int a, int b, std::string dest) {
  int l = newNode(InlineLink, a, b);
  setLink(l, std::move(dest));
  nodes[static_cast<size_t>(l)].auto_ = true;
  append(0, l);
  int t = newNode(InlineText, a, b);
  nodes[static_cast<size_t>(t)].text = std::string(s.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
  append(l, t);
}

// On false neither pos nor the nodes have changed.
bool inlineParser::wwwLink() {
  if (lastB >= 0) return false;
  size_t p = static_cast<size_t>(pos), n = s.size();
  if (n - p < 4 || s.substr(p, 4) != "www.") return false;
  // The address must begin the text or follow a space or one of these marks, so "xwww.a.de" is
  // left alone.
  if (p > 0) {
    char c = s[p - 1];
    if (c != '*' && c != '_' && c != '~' && c != '(' && !isCSpace(c)) return false;
  }
  std::string_view rest = s.substr(p);
  int e = checkDomain(rest, false);
  if (e == 0) return false;
  size_t end = static_cast<size_t>(e);
  while (end < rest.size() && !isCSpace(rest[end]) && rest[end] != '<') ++end;
  int len = autolinkDelim(rest, static_cast<int>(end));
  if (len == 0) return false;
  addAutolink(pos, pos + len, "http://" + std::string(rest.substr(0, static_cast<size_t>(len))));
  pos += len;
  return true;
}

// Runs with pos at the colon, when the scheme is already in the tree as text. The letters are
// taken back from that node, which must be the root's last child and end exactly at pos.
bool inlineParser::urlLink() {
  if (lastB >= 0) return false;
  size_t p = static_cast<size_t>(pos), n = s.size();
  if (n - p <= 2 || s.substr(p, 3) != "://") return false;
  int l = nodes[0].last;
  if (l < 0) return false;
  inode& t = nodes[static_cast<size_t>(l)];
  if (t.kind != InlineText || !t.plain || t.end != pos) return false;
  int sc = pos;
  while (sc > t.start && isLetter(static_cast<unsigned char>(s[static_cast<size_t>(sc - 1)]))) --sc;
  std::string scheme(s.substr(static_cast<size_t>(sc), static_cast<size_t>(pos - sc)));
  // Lower case serves the comparison only; the target keeps the letters as written.
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return false;
  if (!isHostChar(s.substr(p + 3))) return false;
  int dom = checkDomain(s.substr(p + 3), true);
  if (dom == 0) return false;
  std::string_view rest = s.substr(p);
  size_t end = 3 + static_cast<size_t>(dom);
  while (end < rest.size() && !isCSpace(rest[end]) && rest[end] != '<') ++end;
  int len = autolinkDelim(rest, static_cast<int>(end));
  if (len == 0) return false;
  t.end = sc;
  addAutolink(sc, pos + len, std::string(s.substr(static_cast<size_t>(sc), static_cast<size_t>(pos + len - sc))));
  pos += len;
  return true;
}

// Turns text node c into the text before the address, a link, and the text after it, then goes on
// with the latter, which is shorter each time.
void inlineParser::splitEmails(int c) {
  for (;;) {
    std::string text(textOf(c));
    emailFound f = findEmail(text);
    if (!f.ok) return;
    inode& x = nodes[static_cast<size_t>(c)];
    int start = x.start, end = x.end;
    std::string_view src = s.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
    // Offsets in the text can differ from those in the source, so both ends are mapped back.
    int a = start + literalToSource(src, text, f.a);
    int b = start + literalToSource(src, text, f.b);
    std::string addr = text.substr(static_cast<size_t>(f.a), static_cast<size_t>(f.b - f.a));
    int l = newNode(InlineLink, a, b);
    setLink(l, (f.mailto ? "mailto:" : "") + addr);
    nodes[static_cast<size_t>(l)].auto_ = true;
    int lt = newNode(InlineText, a, b);
    nodes[static_cast<size_t>(lt)].text = addr;
    int rest = newNode(InlineText, b, end);
    nodes[static_cast<size_t>(rest)].text = text.substr(static_cast<size_t>(f.b));
    // Looked up again, since newNode may have invalidated x.
    inode& y = nodes[static_cast<size_t>(c)];
    y.text = text.substr(0, static_cast<size_t>(f.a));
    y.plain = false;
    y.end = a;
    insertAfter(c, l);
    append(l, lt);
    insertAfter(l, rest);
    c = rest;
  }
}

void inlineParser::emailLinks(int n) {
  std::vector<int> stack{n};
  while (!stack.empty()) {
    int p = stack.back();
    stack.pop_back();
    for (int c = nodes[static_cast<size_t>(p)].first; c >= 0;) {
      const inode& x = nodes[static_cast<size_t>(c)];
      // Read before the split, which puts new nodes right after c; splitEmails has already
      // searched those.
      int nx = x.next;
      if (x.kind == InlineText) {
        if (textOf(c).find('@') != std::string_view::npos) {
          splitEmails(c);
        }
      } else if (x.kind != InlineLink && x.kind != InlineImage && x.first >= 0) {
        stack.push_back(c);
      }
      c = nx;
    }
  }
}

}  // namespace vexa::ui::markdown::parser
