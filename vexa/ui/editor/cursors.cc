// More selections and larger ones: the next or every occurrence of the primary selection,
// carets added above or below, and growing a selection by word, string, brackets and lines.

#include <algorithm>

#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {

// Looks only at the runes just outside the range, not at what is inside; the text's edges count as
// boundaries. "cat" at 3 in "concat" fails because of the n before it.
bool isWholeWord(const rope::Text& t, int64_t a, int64_t b, std::string_view extra) {
  if (a > 0 && classOf(t.RuneBefore(a).first, extra) == classWord) return false;
  if (b < t.Len() && classOf(t.RuneAt(b).first, extra) == classWord) return false;
  return true;
}

namespace {

// Every occurrence start of q in s, overlapping ones included.
std::vector<int64_t> occurrences(const std::string& s, const std::string& q) {
  std::vector<int64_t> out;
  for (size_t at = s.find(q); at != std::string::npos; at = s.find(q, at + 1)) out.push_back(static_cast<int64_t>(at));
  return out;
}

}  // namespace

// Searches from at to the end, then wraps to matches that start before at; -1 means none was
// accepted. In "ab ab ab", "ab" from 2 gives 3, and from 8 it wraps to 0. Stepping by one byte
// keeps a rejected match from hiding one that overlaps it. Each call flattens the whole text.
int64_t searchFwd(const rope::Text& t, const std::string& q, int64_t at, bool whole, std::string_view extra,
                  const std::function<bool(int64_t)>& ok) {
  if (q.empty()) return -1;
  at = std::clamp<int64_t>(at, 0, t.Len());
  const std::string s = t.String();
  const auto len = static_cast<int64_t>(q.size());
  auto accept = [&](int64_t m) { return (!whole || isWholeWord(t, m, m + len, extra)) && ok(m); };
  for (size_t m = s.find(q, static_cast<size_t>(at)); m != std::string::npos; m = s.find(q, m + 1))
    if (accept(static_cast<int64_t>(m))) return static_cast<int64_t>(m);
  for (size_t m = s.find(q); m != std::string::npos && static_cast<int64_t>(m) < at; m = s.find(q, m + 1))
    if (accept(static_cast<int64_t>(m))) return static_cast<int64_t>(m);
  return -1;
}

// The mirror of searchFwd: the nearest match starting before the offset, then a wrap to the last
// one at or after it. In "ab ab ab", 3 gives 0 and 0 gives 6. A match may run past the offset, so
// it is up to ok to refuse overlaps.
int64_t searchBack(const rope::Text& t, const std::string& q, int64_t before, bool whole, std::string_view extra,
                   const std::function<bool(int64_t)>& ok) {
  if (q.empty()) return -1;
  before = std::clamp<int64_t>(before, 0, t.Len());
  const auto len = static_cast<int64_t>(q.size());
  const auto all = occurrences(t.String(), q);
  auto accept = [&](int64_t m) { return (!whole || isWholeWord(t, m, m + len, extra)) && ok(m); };
  for (auto it = all.rbegin(); it != all.rend(); ++it)
    if (*it < before && accept(*it)) return *it;
  for (auto it = all.rbegin(); it != all.rend() && *it >= before; ++it)
    if (accept(*it)) return *it;
  return -1;
}

// The first call on a bare caret only selects its word and turns on whole-word matching; later
// calls add one occurrence each. Returns false when there is no word or no free occurrence is
// left.
bool editor::selectNext(bool prev) {
  const rope::Text& t = view.text;
  const std::string extra = wordChars();
  const sel p = primary();
  if (p.empty()) {
    auto [a, z] = wordAt(t, p.head, extra);
    if (a == z) return false;
    std::vector<sel> list = sels;
    for (sel& s : list)
      if (s.id == p.id) s = {a, z, -1, p.id};
    setSels(std::move(list), revealFit);
    wholeWord = true;
    return true;
  }
  const std::string q = t.Slice(p.start(), p.end());
  const auto len = static_cast<int64_t>(q.size());
  // Refuses matches that overlap a selection. With 0..2 of "aaaa" selected, the match at 1 is
  // refused and the one at 2 is free.
  auto free = [&](int64_t m) {
    return std::none_of(sels.begin(), sels.end(), [&](const sel& s) { return s.start() < m + len && m < s.end(); });
  };
  const bool whole = wholeWord;
  const int64_t m = prev ? searchBack(t, q, p.start(), whole, extra, free) : searchFwd(t, q, p.end(), whole, extra, free);
  if (m < 0) return false;
  std::vector<sel> list = sels;
  list.push_back({m, m + len, -1, ++nextID});
  setSels(std::move(list), revealFit);
  // Read before setSels and written back after it, so that the next call searches in the same
  // mode.
  wholeWord = whole;
  return true;
}

bool editor::selectAllMatches() {
  const rope::Text& t = view.text;
  const std::string extra = wordChars();
  sel p = primary();
  bool whole = wholeWord;
  if (p.empty()) {
    auto [a, z] = wordAt(t, p.head, extra);
    if (a == z) return false;
    p.anchor = a;
    p.head = z;
    whole = true;
  }
  const std::string q = t.Slice(p.start(), p.end());
  const auto len = static_cast<int64_t>(q.size());
  const std::string s = t.String();
  std::vector<sel> list;
  // Steps by the query's length, so matches don't overlap each other: "aa" in "aaaa" gives 0 and
  // 2.
  for (size_t m = s.find(q); m != std::string::npos; m = s.find(q, m + q.size())) {
    const auto mm = static_cast<int64_t>(m);
    if (mm == p.start() || (whole && !isWholeWord(t, mm, mm + len, extra))) continue;
    list.push_back({mm, mm + len, -1, ++nextID});
  }
  // The original selection was skipped in the loop and goes in last, with an id higher than those
  // of the matches. revealNone then asks for no scrolling.
  p.id = ++nextID;
  list.push_back(p);
  setSels(std::move(list), revealNone);
  return true;
}

// Adds a caret beyond the outermost one in the given direction. Going the opposite way takes back
// the latest added caret first, so down, down, up leaves one extra caret.
bool editor::addCursor(int dir) {
  if (addDir == -dir && !addStack.empty()) {
    const int64_t id = addStack.back().empty() ? -1 : addStack.back().front().id;
    addStack.pop_back();
    std::erase_if(sels, [&](const sel& s) { return s.id == id; });
    if (!sels.empty()) {
      sels = mergeSels(std::move(sels));
      reveal = revealFit;
      return true;
    }
  }
  // The direction is fixed by the first caret added and can change only once the stack is empty
  // again.
  if (addStack.empty()) addDir = dir;
  const rope::Text& t = view.text;
  const sel p = primary();
  int64_t from = sels.front().head;
  for (const sel& s : sels) from = dir < 0 ? std::min(from, s.head) : std::max(from, s.head);
  const int64_t line = t.LineOf(from);
  if ((dir < 0 && line == 0) || (dir > 0 && line >= t.LineCount() - 1)) return false;
  // The column comes from the primary caret, not from the outermost one, so a short line on the
  // way does not pull later carets to the left.
  float goal = p.goal;
  if (goal < 0) {
    auto [rc, ok] = caretRect(p.head);
    if (ok) goal = rc.X;
  }
  auto [b, g] = verticalMove(from, goal, dir);
  const int64_t id = ++nextID;
  addStack.push_back({{b, b, g, id}});
  sels.push_back({b, b, g, id});
  sels = mergeSels(std::move(sels));
  reveal = revealFit;
  return true;
}

// Finds the inside of a string literal on one line. Tokens store only their ends, so each start is
// the end before it, and neighbouring string and escape tokens are joined into one run. One byte
// is dropped at each side for the quotes: in x = "ab" the run 4..8 gives 5..7.
std::tuple<int64_t, int64_t, bool> editor::stringAround(int64_t a, int64_t z) {
  const rope::Text& t = view.text;
  const int64_t L = t.LineOf(a);
  if (t.LineOf(z) != L) return {0, 0, false};
  lineLayout& l = view.line(L);
  int64_t start = 0;
  for (size_t i = 0; i < l.toks.size(); ++i) {
    const Token& k = l.toks[i];
    if (k.Kind != TokenString && k.Kind != TokenEscape) {
      start = k.End;
      continue;
    }
    const int64_t runStart = start;
    size_t j = i;
    while (j + 1 < l.toks.size() && (l.toks[j + 1].Kind == TokenString || l.toks[j + 1].Kind == TokenEscape)) ++j;
    const int64_t runEnd = l.toks[j].End;
    if (l.start + runStart <= a && z <= l.start + runEnd && runEnd - runStart > 1)
      return {l.start + runStart + 1, l.start + runEnd - 1, true};
    start = runEnd;
    i = j;
  }
  return {0, 0, false};
}

std::pair<int64_t, int64_t> editor::larger(int64_t a, int64_t z) {
  const rope::Text& t = view.text;
  if (auto* ss = dynamic_cast<SyntaxSelector*>(view.hl.get())) {
    // An equal range is not enough: it would be returned again on each call and growth would stop
    // there.
    if (auto r = ss->Enclosing(a, z); r && r->Start <= a && z <= r->End && r->End - r->Start > z - a)
      return {r->Start, r->End};
  }
  if (a == z) {
    auto [wa, wz] = wordAt(t, a, wordChars());
    // wordAt may also give a run of other characters, which is not taken as a word.
    if (wa < wz && classOf(t.RuneAt(wa).first, wordChars()) == classWord) return {wa, wz};
  }
  if (auto [sa, sz, ok] = stringAround(a, z); ok) {
    if (sa < a || sz > z) return {sa, sz};
    if (sa - 1 >= 0 && sa - 1 >= t.LineStart(t.LineOf(a)) && (sa - 1 < a || sz + 1 > z)) return {sa - 1, sz + 1};
  }
  auto [op, cl, ok] = bracketsAround(a, z);
  // The pair itself is already selected, so the search restarts one byte further out; at the
  // text's start there is nothing outside.
  if (ok && op.Start == a && cl.End == z) {
    if (a > 0) std::tie(op, cl, ok) = bracketsAround(a - 1, z);
    else ok = false;
  }
  if (ok) {
    // If the contents are exactly selected, or the range touches a bracket, the brackets are
    // included; otherwise the contents come first.
    if (a < op.End || z > cl.Start || (a == op.End && z == cl.Start)) return {op.Start, cl.End};
    return {op.End, cl.Start};
  }
  const int64_t ls = t.LineStart(t.LineOf(a)), le = t.LineEnd(t.LineOf(z));
  if (ls < a || le > z) return {ls, le};
  return {0, t.Len()};
}

bool editor::selectLarger() {
  std::vector<sel> list = sels, before;
  for (sel& s : list) {
    auto [a, z] = larger(s.start(), s.end());
    // Nothing wider is left for this selection, so no step is recorded for it.
    if (a >= s.start() && z <= s.end()) continue;
    // Keeps anchor and head as they were, so that shrinking also restores the selection's
    // direction; growing always puts the head at the end.
    before.push_back({s.anchor, s.head, 0, s.id});
    s.anchor = a;
    s.head = z;
  }
  if (before.empty()) return false;
  // The history is saved around setSels and put back, so that earlier steps stay available to
  // selectSmaller.
  auto kept = larged;
  setSels(std::move(list), revealFit);
  larged = std::move(kept);
  larged.push_back(std::move(before));
  return true;
}

// Takes each selection back one step by itself, through the newest entry with its id. Selections
// that grew a different number of times therefore shrink independently. Used entries are erased,
// and emptied steps are dropped only after the loop.
bool editor::selectSmaller() {
  if (larged.empty()) return false;
  bool changed = false;
  for (sel& s : sels) {
    for (auto step = larged.rbegin(); step != larged.rend(); ++step) {
      auto it = std::find_if(step->begin(), step->end(), [&](const sel& x) { return x.id == s.id; });
      if (it == step->end()) continue;
      s.anchor = it->anchor;
      s.head = it->head;
      step->erase(it);
      changed = true;
      break;
    }
  }
  std::erase_if(larged, [](const std::vector<sel>& l) { return l.empty(); });
  if (!changed) return false;
  sels = mergeSels(std::move(sels));
  reveal = revealFit;
  return true;
}

}  // namespace vexa::editor
