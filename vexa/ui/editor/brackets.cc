// Bracket matching on single bytes: brackets inside strings, comments and the like do not
// count, and every scan stops after 1000 lines or 64 KiB so that it stays fast anywhere; of a
// line too long to have tokens only the part within those 64 KiB is read.

#include <algorithm>

#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

constexpr int64_t bracketScanLines = 1000;
constexpr int64_t bracketScanBytes = 65536;
constexpr int maxOpenersTried = 64;
const Tokens noTokens;

bool ignored(TokenKind k) {
  return k == TokenString || k == TokenEscape || k == TokenRegexp || k == TokenComment || k == TokenCode;
}

TokenKind kindAt(const Tokens& toks, int64_t i) {
  for (const Token& t : toks)
    if (t.End > i) return t.Kind;
  return TokenText;
}

// The lines of a scan from line L to line stop in direction dir, as EachLine and EachLineBack
// give them, with whole = true; but a first or last line longer than maxTokenize is read only
// within the bytes [lo, hi), starting at the offset given, with whole = false. Such a line has
// no tokens, and reading all of a line of megabytes for every question about the caret would
// cost far more than the scan's own bounds; the lines between lie within the window anyway.
template <class Fn>
void eachScanLine(const rope::Text& t, int64_t L, int64_t stop, int dir, int64_t lo, int64_t hi, Fn&& fn) {
  auto edge = [&](int64_t line) {
    const int64_t a = t.LineStart(line), z = t.LineEnd(line);
    if (z - a <= static_cast<int64_t>(maxTokenize)) return fn(line, a, std::string_view(t.Slice(a, z)), true);
    const int64_t x = std::clamp(lo, a, z);
    return fn(line, x, std::string_view(t.Slice(x, std::clamp(hi, x, z))), false);
  };
  if (!edge(L) || stop == L) return;
  bool go = true;
  auto middle = [&](int64_t line, int64_t a, std::string_view s) { return go = fn(line, a, s, true); };
  if (dir > 0 && L + 1 < stop) t.EachLine(L + 1, stop, middle);
  if (dir < 0 && L - 1 > stop) t.EachLineBack(L - 1, stop + 1, middle);
  if (go) edge(stop);
}

}  // namespace

bool hasAnyByte(std::string_view s, std::string_view a, std::string_view b) {
  // Looking for one byte at a time runs at memory speed; looking for any byte of a set tests
  // every byte of s against the set, which on a long line costs many times more.
  for (std::string_view set : {a, b})
    for (char c : set)
      if (s.find(c) != std::string_view::npos) return true;
  return false;
}

std::pair<std::string, std::string> editor::bracketPairs() const {
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  if (!lang || !lang->Brackets) return {"([{", ")]}"};
  std::string opens, closes;
  for (const BracketPair& p : *lang->Brackets) {
    if (p.Open.size() != 1 || p.Close.size() != 1 || p.Open == "<") continue;
    opens += p.Open;
    closes += p.Close;
  }
  return {opens, closes};
}

const Tokens& editor::lineTokens(int64_t i, std::string_view s) {
  tokScratch.clear();
  if (auto it = view.lines.m.find(i); it != view.lines.m.end() && it->second) return it->second->toks;
  const auto& h = view.hl;
  if (!h || s.size() > maxTokenize) return tokScratch;
  if (auto* th = dynamic_cast<tokenHighlighter*>(h.get())) {
    const bool fresh = i >= static_cast<int64_t>(th->states.size()) || th->states[static_cast<size_t>(i)] == 0;
    if (fresh && s.find_first_of("\"'`/#*-<%;") == std::string_view::npos) return tokScratch;
  }
  h->Tokens(i, s, tokScratch);
  return tokScratch;
}

std::pair<int64_t, bool> editor::scanBracket(int64_t off, int dir, char same, char want) {
  const rope::Text& t = view.text;
  if (off < 0 || off >= t.Len()) return {0, false};
  int depth = 0;
  const int64_t L = t.LineOf(off);
  const int64_t stop = dir > 0 ? std::min(t.LineOf(std::min(off + bracketScanBytes, t.Len())), L + bracketScanLines - 1)
                               : std::max(t.LineOf(std::max<int64_t>(off - bracketScanBytes, 0)), L - bracketScanLines);
  int64_t found = -1;
  // The rope walks the window's lines in one pass; a line without either byte is skipped
  // without tokens.
  auto visit = [&](int64_t line, int64_t a, std::string_view s, bool whole) {
    if (s.find(same) == std::string_view::npos && s.find(want) == std::string_view::npos) return true;
    const Tokens& toks = whole ? lineTokens(line, s) : noTokens;
    const auto last = static_cast<int64_t>(s.size()) - 1;
    // Backwards from a line break, the scan starts at the last byte before it.
    int64_t i = line == L ? (dir > 0 ? off - a : std::min(off - a, last)) : dir > 0 ? 0 : last;
    for (; i >= 0 && i < static_cast<int64_t>(s.size()); i += dir) {
      const char c = s[static_cast<size_t>(i)];
      if (c != same && c != want) continue;
      if (ignored(kindAt(toks, i))) continue;
      if (c == same) {
        ++depth;
      } else if (depth == 0) {
        found = a + i;
        return false;
      } else {
        --depth;
      }
    }
    return true;
  };
  if (dir > 0) eachScanLine(t, L, stop, dir, off, off + bracketScanBytes + 1, visit);
  else eachScanLine(t, L, stop, dir, off - bracketScanBytes, off + 1, visit);
  if (found < 0) return {0, false};
  return {found, true};
}

std::tuple<int64_t, int64_t, bool> editor::matchBracket(int64_t off) {
  const rope::Text& t = view.text;
  if (off < 0 || off >= t.Len()) return {0, 0, false};
  const char c = t.Slice(off, off + 1)[0];
  auto [opens, closes] = bracketPairs();
  for (size_t i = 0; i < opens.size(); ++i) {
    if (c == opens[i]) {
      auto [at, ok] = scanBracket(off + 1, 1, opens[i], closes[i]);
      if (ok) return {off, at, true};
      return {0, 0, false};
    }
    if (c == closes[i]) {
      auto [at, ok] = scanBracket(off - 1, -1, closes[i], opens[i]);
      if (ok) return {at, off, true};
      return {0, 0, false};
    }
  }
  return {0, 0, false};
}

std::tuple<int64_t, int, bool> editor::unmatchedOpener(int64_t off, const std::string& opens, const std::string& closes) {
  const rope::Text& t = view.text;
  if (off < 0) return {0, 0, false};
  off = std::min(off, t.Len());
  const int64_t L = t.LineOf(off);
  const int64_t stop = std::max(t.LineOf(std::max<int64_t>(off - bracketScanBytes, 0)), L - bracketScanLines);
  std::string stack;
  std::tuple<int64_t, int, bool> out{0, 0, false};
  eachScanLine(t, L, stop, -1, off - bracketScanBytes, off + 1, [&](int64_t line, int64_t a, std::string_view s, bool whole) {
    if (!hasAnyByte(s, opens, closes)) return true;
    const Tokens& toks = whole ? lineTokens(line, s) : noTokens;
    int64_t i = line == L ? std::min<int64_t>(off - a, static_cast<int64_t>(s.size()) - 1) : static_cast<int64_t>(s.size()) - 1;
    for (; i >= 0; --i) {
      const char c = s[static_cast<size_t>(i)];
      const size_t oi = opens.find(c), ci = closes.find(c);
      if (oi == std::string::npos && ci == std::string::npos) continue;
      if (ignored(kindAt(toks, i))) continue;
      if (ci != std::string::npos) {
        stack.push_back(c);
      } else if (stack.empty()) {
        out = {a + i, static_cast<int>(oi), true};
        return false;
      } else if (stack.back() == closes[oi]) {
        stack.pop_back();
      }
    }
    return true;
  });
  return out;
}

std::tuple<int64_t, int64_t, bool> editor::enclosingBracketsOf(int64_t a, int64_t z) {
  const rope::Text& t = view.text;
  auto [opens, closes] = bracketPairs();
  auto byteAt = [&](int64_t i) { return t.Slice(i, i + 1)[0]; };
  bool have = false;
  int64_t co = 0, cc = 0;
  if (z > 0 && z <= t.Len() && closes.find(byteAt(z - 1)) != std::string::npos && !ignored(tokenAt(z))) {
    auto [o, c, ok] = matchBracket(z - 1);
    if (ok && o <= a) {
      have = true;
      co = o;
      cc = z - 1;
    }
  }
  if (a >= 0 && a < t.Len() && opens.find(byteAt(a)) != std::string::npos && !ignored(tokenAt(a + 1))) {
    auto [o, c, ok] = matchBracket(a);
    if (ok && c >= z - 1 && (!have || c - o < cc - co)) {
      have = true;
      co = o;
      cc = c;
    }
  }
  if (have) return {co, cc, true};
  int64_t p = a - 1;
  for (int i = 0; i < maxOpenersTried && p >= 0; ++i) {
    auto [at, which, ok] = unmatchedOpener(p, opens, closes);
    if (!ok) break;
    const auto w = static_cast<size_t>(which);
    auto [found, fok] = scanBracket(at + 1, 1, opens[w], closes[w]);
    if (fok && found >= z) return {at, found, true};
    p = at - 1;
  }
  return {0, 0, false};
}

std::tuple<Range, Range, bool> editor::bracketsAround(int64_t a, int64_t z) {
  if (view.buf) {
    if (auto* m = dynamic_cast<BracketMatcher*>(view.hl.get())) {
      if (auto p = m->EnclosingBrackets(a, z)) return {p->open, p->close, true};
      return {{}, {}, false};
    }
  }
  auto [o, c, ok] = enclosingBracketsOf(a, z);
  if (!ok) return {{}, {}, false};
  return {{o, o + 1}, {c, c + 1}, true};
}

std::tuple<Range, Range, bool> editor::enclosingBrackets(int64_t off) {
  if (brackets.valid && brackets.version == view.version && brackets.hlGen == view.hlGen && brackets.at == off)
    return {brackets.open, brackets.close, brackets.ok};
  auto [o, c, ok] = bracketsAround(off, off);
  brackets.valid = true;
  brackets.version = view.version;
  brackets.hlGen = view.hlGen;
  brackets.at = off;
  brackets.open = o;
  brackets.close = c;
  brackets.ok = ok;
  return {o, c, ok};
}

}  // namespace vexa::editor
