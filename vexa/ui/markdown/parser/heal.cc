// Healing the streamed tail: drop markers that open nothing yet and close what is open, so
// that the text being typed shows in its final style.

#include <algorithm>

#include "vexa/ui/markdown/parser/internal.h"

namespace vexa::ui::markdown::parser {

// Returns the length of the backtick run that opens a code span nothing closes, or 0. A span
// closes at a run of exactly its own length: in "x ``code`" the single backtick is passed over and
// the result is 2. An unclosed run that ends the text also gives 0, as it has no content yet.
int openCodeSpan(std::string_view text) {
  size_t n = text.size(), i = 0;
  while (i < n) {
    char c = text[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c != '`') {
      ++i;
      continue;
    }
    size_t st = i;
    while (i < n && text[i] == '`') ++i;
    size_t k = i - st;
    bool closed = false;
    while (i < n) {
      if (text[i] != '`') {
        ++i;
        continue;
      }
      size_t r = i;
      while (i < n && text[i] == '`') ++i;
      if (i - r == k) {
        closed = true;
        break;
      }
    }
    if (!closed) return st + k == n ? 0 : static_cast<int>(k);
  }
  return 0;
}

// Strips one kind of marker per round, because dropping one can bare another: "a ** [" loses "[",
// then the space, then "**". A run of * or _ right after a word stays, since it may be a closer.
std::string_view trimTrailingMarkers(std::string_view t) {
  for (;;) {
    while (!t.empty() && isSpaceTab(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
    if (t.empty()) return t;
    char c = t.back();
    size_t rs = t.size();
    while (rs > 0 && t[rs - 1] == c) --rs;
    size_t run = t.size() - rs;
    bool opening = rs == 0 || t[rs - 1] == ' ' || t[rs - 1] == '\t' || t[rs - 1] == '\n';
    if (t.ends_with("![")) {
      t.remove_suffix(2);
    } else if ((c == '$' || c == '*' || c == '_' || c == '~') && opening) {
      t.remove_suffix(run);
    } else if (c == '[') {
      t.remove_suffix(run);
    } else if (c == '`' && static_cast<int>(run) != openCodeSpan(t.substr(0, rs))) {
      t.remove_suffix(run);
    } else if (c == '\\' && run % 2 == 1) {
      // An even run is made of escaped pairs; in an odd one the last backslash has nothing to
      // escape, so three become two.
      t.remove_suffix(1);
    } else {
      return t;
    }
  }
}

// Returns what must be appended to finish the destination after the last "](": for "a(b" the depth
// ends at 1 and the result is "))". White space in a bare destination gives nothing, since a title
// may have begun.
std::string pendingLink(std::string_view text) {
  size_t p = text.rfind("](");
  if (p == std::string_view::npos) return "";
  std::string_view before = text.substr(0, p);
  if (before.find('[') == std::string_view::npos) return "";
  if (std::count(before.begin(), before.end(), '`') % 2 != 0) return "";
  std::string_view rest = text.substr(p + 2);
  if (rest.empty() || rest[0] != '<') {
    int depth = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
      char c = rest[i];
      if (c == ' ' || c == '\t' || c == '\n') return "";
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (depth == 0) return "";
        --depth;
      } else if (c == '\\') {
        ++i;
      }
    }
    return std::string(static_cast<size_t>(depth + 1), ')');
  }
  if (rest.find('>') == std::string_view::npos && rest.find('\n') == std::string_view::npos) return ">)";
  return "";
}

bool wordInside(std::string_view text, int position, int length) {
  size_t p = static_cast<size_t>(position), e = p + static_cast<size_t>(length);
  return p > 0 && isAlnum(static_cast<unsigned char>(text[p - 1])) && e < text.size() &&
         isAlnum(static_cast<unsigned char>(text[e]));
}

inlineParser::healed inlineParser::heal(std::string_view text) {
  std::string_view t = trimTrailingMarkers(text);
  healed h;
  h.real = static_cast<int>(t.size());
  healBuf.assign(t);
  healBuf += pendingLink(healBuf);
  if (int k = openCodeSpan(healBuf); k > 0) {
    size_t tail = 0;
    while (tail < healBuf.size() && healBuf[healBuf.size() - 1 - tail] == '`') ++tail;
    size_t add = static_cast<size_t>(k);
    if (tail >= 1 && tail < add) add -= tail;
    healBuf.append(add, '`');
  }
  if (healBuf.size() >= 1 && healBuf.back() == '~' && !healBuf.ends_with("~~") &&
      healBuf.find("~~") != std::string::npos) {
    healBuf += '~';
  }
  // This first run shows which openers stay unmatched. It leaves s viewing healBuf, so once
  // closers are appended below, run must be called again before the tree is used; parse does so
  // when final is false.
  run(healBuf);
  struct opener {
    int at;
    std::string closer;
  };
  std::vector<opener> ops;
  int limit = static_cast<int>(healBuf.size());
  if ((ext & Math) && openMath >= 0) {
    ops.push_back({openMath, "$$"});
    // Whatever follows an open formula belongs to it, so openers past limit get no closer: "t $$ a
    // *b" only gains "$$".
    limit = openMath;
  }
  if ((ext & Math) && (ext & DollarMath) && openDollar >= 0 && openDollar < limit) {
    ops.clear();
    ops.push_back({openDollar, "$"});
    limit = openDollar;
  }
  for (const auto& r : leftover) {
    if (r.c == '*' && wordInside(healBuf, r.at, r.orig)) continue;
    if (r.c == '~' && r.orig == 1) continue;
    if (r.at > limit) continue;
    ops.push_back({r.at, std::string(static_cast<size_t>(r.n), r.c)});
  }
  // An open bracket is hidden, not closed: on the second run parseInline gives it an empty text at
  // this position.
  if (lastB >= 0) {
    int at = nodes[static_cast<size_t>(br[static_cast<size_t>(lastB)].node)].start;
    if (at < limit) hide = at;
  }
  if (ops.empty() && hide < 0) {
    h.final = true;
    return h;
  }
  // Inner openers come later in the text and must close first: "**a *b" gets "*" and then "**".
  std::stable_sort(ops.begin(), ops.end(), [](const opener& a, const opener& b) { return a.at > b.at; });
  for (const auto& o : ops) healBuf += o.closer;
  return h;
}

}  // namespace vexa::ui::markdown::parser
