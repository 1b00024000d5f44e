// The editor's finder: a query with its options, a sorted list of at most 100,000 matches kept
// current through edits by re-scanning only the changed lines, stepping, replacing and turning
// the matches into selections.

#include <algorithm>

#include "base/regex.h"
#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

// A list that reaches this size may be incomplete, and findStatus words its message accordingly.
constexpr size_t maxMatches = 100000;

// Changes no byte count, so an offset found in the lowered copy is valid in the original text.
std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The literal text as a pattern.
std::string quoteMeta(std::string_view s) {
  std::string out;
  for (char c : s) {
    // Escapes each character with a meaning in patterns: a.b becomes a\.b and matches only a real
    // dot.
    if (std::string_view("\\.+*?()|[]{}^$").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

int64_t carryLine(int64_t line, const std::vector<change>& changes) { return mapLine(line, changes); }

}  // namespace

void findState::moved(const std::vector<change>& changes) {
  if (stale) return;
  // These queries can depend on text beyond one line, or find nothing at all, so re-scanning
  // changed lines would not be enough. The next findSearch starts over.
  if (regex || query.empty() || query.find('\n') != std::string::npos) {
    stale = true;
    return;
  }
  std::vector<Range> kept;
  kept.reserve(matches.size());
  // Both lists are in text order, so one walk finds the changes that touch each match.
  size_t j = 0;
  for (const Range& m : matches) {
    while (j < changes.size() && changes[j].oldEnd < m.Start) ++j;
    // The test includes the edges: an edit at 13 drops a match at 10..13, as it may have changed
    // whether the match is a whole word. The match is not lost, because its line joins dirty below
    // and is scanned again.
    if (j < changes.size() && changes[j].oldStart <= m.End) continue;
    kept.push_back({mapOffset(m.Start, changes, biasRight), mapOffset(m.End, changes, biasLeft)});
  }
  matches = std::move(kept);
  // Lines still waiting from earlier edits are in old numbers and must be mapped before the new
  // ones, already in final numbers, are added.
  for (lineSpan& d : dirty) {
    d.from = carryLine(d.from, changes);
    d.to = carryLine(d.to, changes);
  }
  for (const change& c : changes) dirty.push_back({c.newLine, c.newEndLine});
}

// Builds the pattern with the same flags as findScan, so group numbers in the replacement mean the
// same as in the search. A query that does not compile gives nullopt.
std::optional<base::Regex> editor::findPattern() const {
  std::string p = "(?m)";
  if (!find.caseSens) p += "(?i)";
  p += find.query;
  auto r = base::Regex::Compile(p);
  if (!r.has_value()) return std::nullopt;
  return std::move(r).value();
}

// Offsets within the scanned text are raised by base before they are reported, so the same code
// serves the whole text and a slice of lines. found returns false to stop the scan. An empty lower
// means the lowered copy is made here if needed.
void editor::findScan(std::string_view text, std::string_view lower, int64_t base,
                      const std::function<bool(int64_t, int64_t, std::vector<int64_t>)>& found) {
  const std::string extra = wordChars();
  const rope::Text& t = view.text;
  auto keep = [&](int64_t s, int64_t e) {
    if (find.wholeWord) {
      // The test reads the scanned text; outside it, the view's text around it.
      if (!isWholeWord(t, base + s, base + e, extra)) return false;
    }
    // A match has to lie wholly inside one scope range; a match across two does not count.
    if (find.inSelection && !find.scope.empty()) {
      return std::any_of(find.scope.begin(), find.scope.end(),
                         [&](const sel& x) { return x.start() <= base + s && base + e <= x.end(); });
    }
    return true;
  };
  const std::string& q = find.query;
  // asciiLower cannot fold such a query, so the pattern engine does the case folding on the
  // literal text.
  if (!find.regex && !find.caseSens && !ascii(q)) {
    auto re = base::Regex::Compile("(?i)" + quoteMeta(q));
    if (!re.has_value()) return;
    for (const auto& sp : re.value().FindAll(text, static_cast<int>(maxMatches))) {
      const auto s = static_cast<int64_t>(sp.begin), e = static_cast<int64_t>(sp.end);
      if (keep(s, e) && !found(base + s, base + e, {})) return;
    }
    return;
  }
  if (!find.regex) {
    std::string ownLower;
    std::string_view hay = text;
    std::string needle = q;
    if (!find.caseSens) {
      if (lower.empty() && !text.empty()) {
        ownLower = asciiLower(text);
        lower = ownLower;
      }
      hay = lower;
      needle = asciiLower(q);
    }
    // Goes on behind each hit, so hits do not overlap: aa in aaaa is found at 0 and 2. The needle
    // must not be empty or the position would never advance; findSearch returns early for an empty
    // query.
    for (size_t i = hay.find(needle); i != std::string_view::npos; i = hay.find(needle, i + needle.size())) {
      const auto s = static_cast<int64_t>(i), e = s + static_cast<int64_t>(needle.size());
      if (keep(s, e) && !found(base + s, base + e, {})) return;
    }
    return;
  }
  std::string p = "(?m)";
  if (!find.caseSens) p += "(?i)";
  p += q;
  auto re = base::Regex::Compile(p);
  if (!re.has_value()) {
    find.err = re.error().Message();
    return;
  }
  for (const auto& groups : re.value().FindAllSubmatch(text, static_cast<int>(maxMatches))) {
    const auto s = static_cast<int64_t>(groups[0].begin), e = static_cast<int64_t>(groups[0].end);
    // A pattern such as x* also matches nothing at all; those empty hits cannot be shown or
    // selected and are skipped.
    if (s == e || !keep(s, e)) continue;
    std::vector<int64_t> offs;
    // Two offsets per group, with the whole match first. A group that took no part is stored as
    // -1, -1 to keep the numbering of the later ones.
    for (const auto& g : groups) {
      offs.push_back(g.matched ? base + static_cast<int64_t>(g.begin) : -1);
      offs.push_back(g.matched ? base + static_cast<int64_t>(g.end) : -1);
    }
    if (!found(base + s, base + e, std::move(offs))) return;
  }
}

void editor::findSearch() {
  findState& f = find;
  const std::array<bool, 4> opts{f.caseSens, f.wholeWord, f.regex, f.inSelection};
  // If text, query and options are unchanged, the list is still good and at most the dirty lines
  // are scanned. This makes it cheap for the other methods to call findSearch before reading
  // matches.
  if (!f.stale && f.version == view.version && f.searched == f.query && f.options == opts) {
    if (!f.dirty.empty()) findSearchLines();
    return;
  }
  // Switching the option forgets the old scope, so the current selections are taken below.
  // Afterwards the scope stays fixed, since stepping through matches replaces the selections.
  if (opts[3] != f.options[3]) f.scope.clear();
  f.stale = false;
  f.dirty.clear();
  f.version = view.version;
  f.searched = f.query;
  f.options = opts;
  f.matches.clear();
  f.subs.clear();
  f.err.reset();
  if (f.query.empty()) return;
  if (f.inSelection && f.scope.empty())
    for (const sel& s : sels)
      if (!s.empty()) f.scope.push_back(s);
  const std::string text = view.text.String();
  // The lowered copy depends on the text alone, so further typing in the query reuses it.
  if (!f.regex && !f.caseSens && ascii(f.query) && (f.lowerVer != f.version || (f.lower.empty() && !text.empty()))) {
    f.lower = asciiLower(text);
    f.lowerVer = f.version;
  }
  const bool useLower = !f.regex && !f.caseSens && ascii(f.query);
  findScan(text, useLower ? std::string_view(f.lower) : std::string_view(), 0,
           [&](int64_t s, int64_t e, std::vector<int64_t> subs) {
             f.matches.push_back({s, e});
             // Kept parallel to matches, so that subs[i] holds the groups of matches[i].
             if (f.regex) f.subs.push_back(std::move(subs));
             return f.matches.size() < maxMatches;
           });
  f.current = std::clamp<int64_t>(f.current, 0, std::max<int64_t>(0, static_cast<int64_t>(f.matches.size()) - 1));
}

// Reached only for literal queries, because moved marks pattern searches stale; subs therefore
// needs no update here.
void editor::findSearchLines() {
  findState& f = find;
  // Merging first means that no line shared by two edits is scanned twice.
  const auto spans = mergeSpans(std::move(f.dirty));
  f.dirty.clear();
  const rope::Text& t = view.text;
  const int64_t last = t.LineCount() - 1;
  for (lineSpan sp : spans) {
    sp.from = std::clamp<int64_t>(sp.from, 0, last);
    sp.to = std::clamp<int64_t>(sp.to, 0, last);
    const int64_t a = t.LineStart(sp.from), z = t.LineEnd(sp.to);
    // moved keeps untouched matches on a changed line, and the scan finds them again; without this
    // removal they would appear twice. The insertion point is looked up afterwards, so the list
    // stays sorted.
    std::erase_if(f.matches, [&](const Range& m) { return m.Start >= a && m.Start <= z; });
    auto at = std::lower_bound(f.matches.begin(), f.matches.end(), a, [](const Range& m, int64_t v) { return m.Start < v; });
    std::vector<Range> found;
    findScan(t.Slice(a, z), {}, a, [&](int64_t s, int64_t e, std::vector<int64_t>) {
      found.push_back({s, e});
      return true;
    });
    f.matches.insert(at, found.begin(), found.end());
  }
  if (f.matches.size() > maxMatches) f.matches.resize(maxMatches);
  f.current = std::min<int64_t>(f.current, std::max<int64_t>(0, static_cast<int64_t>(f.matches.size()) - 1));
}

// The first match starting at or after off, going round to 0 past the last. An empty list also
// gives 0, so callers check for matches before indexing.
int64_t editor::findNearest(int64_t off) const {
  const auto& m = find.matches;
  auto it = std::lower_bound(m.begin(), m.end(), off, [](const Range& r, int64_t v) { return r.Start < v; });
  return it == m.end() ? 0 : it - m.begin();
}

void editor::openFind(bool replace) {
  findState& f = find;
  f.open = true;
  if (replace) f.replacing = true;
  const sel& p = primary();
  const rope::Text& t = view.text;
  // A selection within one line becomes the query. One across lines leaves the query alone, and a
  // bare caret offers its word only if there is no query yet.
  if (!p.empty() && t.LineOf(p.start()) == t.LineOf(p.end())) {
    f.query = t.Slice(p.start(), p.end());
  } else if (p.empty() && f.query.empty()) {
    auto [a, z] = wordAt(t, p.head, wordChars());
    f.query = t.Slice(a, z);
  }
  if (f.inSelection) f.scope.clear();
  f.focusQuery = f.stale = f.scrollTo = true;
  needsBuild = true;
}

void editor::findSetQuery(const std::string& q) {
  find.query = q;
  find.stale = true;
}

void editor::findUpdate() {
  findState& f = find;
  if (f.query != f.typed) {
    f.typed = f.query;
    f.scrollTo = true;
  }
  findSearch();
  // Without matches the request stays set and is served once the query finds something.
  if (f.scrollTo && !f.matches.empty()) {
    f.scrollTo = false;
    // Searching from the selection's start lets a match grow with the query: f selects 10..11, and
    // after fo the search from 10 gives 10..12 instead of moving on.
    f.current = findNearest(primary().start());
    const Range m = f.matches[static_cast<size_t>(f.current)];
    setSels({{m.Start, m.End, -1, ++nextID}}, revealCenter);
    if (!o.sharedScroll) doReveal();
  }
}

bool editor::findStep(int dir) {
  findSearch();
  const auto& m = find.matches;
  if (m.empty()) return false;
  const sel& p = primary();
  const auto n = static_cast<int64_t>(m.size());
  int64_t i = 0;
  if (dir > 0) {
    i = findNearest(p.end());
    if (m[static_cast<size_t>(i)].Start == p.start() && m[static_cast<size_t>(i)].End == p.end()) i = (i + 1) % n;
  } else {
    // One before the first match at or after the selection. With matches at 10, 20 and 30 and the
    // caret at 40, findNearest gives 0, so i becomes -1 and wraps to the last match, the one at
    // 30.
    i = findNearest(p.start()) - 1;
    if (i < 0) i = n - 1;
  }
  find.current = i;
  const Range r = m[static_cast<size_t>(i)];
  setSels({{r.Start, r.End, -1, ++nextID}}, revealCenter);
  return true;
}

// Returns the replacement as typed unless the match has stored groups and a pattern is given. text
// must be the very text that was searched, since the groups are views into it by stored offsets.
std::string editor::findReplacement(const std::string& text, size_t i, const base::Regex* re) const {
  if (!re || i >= find.subs.size() || find.subs[i].empty()) return find.replace;
  const auto& offs = find.subs[i];
  std::vector<base::Regex::Group> groups;
  for (size_t k = 0; k + 1 < offs.size(); k += 2) {
    base::Regex::Group g;
    if (offs[k] >= 0) {
      g.matched = true;
      g.begin = static_cast<size_t>(offs[k]);
      g.end = static_cast<size_t>(offs[k + 1]);
      g.text = std::string_view(text).substr(g.begin, g.end - g.begin);
    }
    groups.push_back(g);
  }
  return re->Expand(find.replace, groups);
}

bool editor::findReplaceOne() {
  findSearch();
  const sel p = primary();
  const auto& m = find.matches;
  auto it = std::lower_bound(m.begin(), m.end(), p.start(), [](const Range& r, int64_t v) { return r.Start < v; });
  // Replaces only if the primary selection is exactly a match. Otherwise the call just steps to
  // the next match, so a first call selects and a second one replaces.
  if (it != m.end() && it->Start == p.start() && it->End == p.end()) {
    const auto j = static_cast<size_t>(it - m.begin());
    const bool grouped = find.regex && j < find.subs.size() && !find.subs[j].empty();
    const std::string text = grouped ? view.text.String() : std::string();
    auto re = grouped ? findPattern() : std::nullopt;
    const std::string r = findReplacement(text, j, re ? &*re : nullptr);
    // Copied because the search after the edit rebuilds the list this iterator points into.
    const Range at = *it;
    apply({{at.Start, at.End, r}}, editOther, [&](const moveFn& mv) -> std::optional<std::vector<sel>> {
      // The caret goes behind the new text, so the next step does not find a match inside it;
      // replacing a with aa moves on.
      const int64_t c = mv(at.Start, biasLeft) + static_cast<int64_t>(r.size());
      return std::vector<sel>{{c, c, -1, ++nextID}};
    });
    findSearch();
    find.current = static_cast<int64_t>(j);
  }
  return findStep(1);
}

bool editor::findReplaceAll() {
  findSearch();
  if (find.matches.empty()) return false;
  // The text and the pattern are made once for all matches, not once per match.
  const bool grouped = find.regex && !find.subs.empty();
  const std::string text = grouped ? view.text.String() : std::string();
  auto re = grouped ? findPattern() : std::nullopt;
  std::vector<Edit> edits;
  edits.reserve(find.matches.size());
  for (size_t i = 0; i < find.matches.size(); ++i)
    edits.push_back({find.matches[i].Start, find.matches[i].End, findReplacement(text, i, re ? &*re : nullptr)});
  // All edits go in one call because their offsets refer to the text before any replacement;
  // applied one by one, each would shift those after it.
  return apply(edits, editOther);
}

bool editor::findSelectAll() {
  findSearch();
  if (find.matches.empty()) return false;
  std::vector<sel> list;
  list.reserve(find.matches.size());
  for (const Range& r : find.matches) list.push_back({r.Start, r.End, -1, ++nextID});
  setSels(std::move(list), revealFit);
  // The matches are now ordinary selections, so the finder closes and focus is requested back.
  find.open = false;
  refocus = true;
  return true;
}

std::string editor::findStatus(const l10n::Messages& m) {
  if (find.err) return m.Invalid();
  if (find.query.empty()) return "";
  findSearch();
  if (find.matches.empty()) return m.NoResults();
  const auto n = static_cast<int64_t>(find.matches.size()), cur = find.current + 1;
  // current counts from 0 and the message from 1. At the cap the real number of matches is
  // unknown, so the other wording is used.
  return n < static_cast<int64_t>(maxMatches) ? m.Matches(cur, n) : m.MatchesMore(cur, n);
}

}  // namespace vexa::editor
