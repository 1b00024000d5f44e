// The editor's side of a language service: when to ask for completions, filtering and
// ranking the answer locally, accepting an item at every caret, inlay hints and the inline
// suggestion that Tab accepts.

#include <unicode/uchar.h>

#include <algorithm>

#include "base/utf8.h"
#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

// Used only to find word boundaries when scoring. It knows nothing of a language's extra word
// characters, unlike classOf.
bool wordRune(char32_t c) { return c == '_' || u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c)); }

// Decoded so that positions and lengths in the score count code points rather than bytes.
std::u32string runes(std::string_view s) { return base::utf8::ToRunes(s); }

}  // namespace

// Matches the query as a subsequence, ignoring case, taking the leftmost possible position for
// each rune; no match gives {0, false}. Points are 9 at the start, 6 right after the previous
// match, 5 at a word or camel-case boundary and 1 elsewhere, plus 1 for equal case. For "gl" in
// "getLine", g gives 10*16-0 and L gives 5*16-3, in sum 237; adding 2 and taking off 7 for the
// lengths gives 232.
std::pair<int, bool> fuzzyScore(std::string_view text, std::string_view query) {
  if (query.empty()) return {0, true};
  const std::u32string t = runes(text), q = runes(query);
  int score = 0;
  // prev starts at -2 so that no position looks adjacent before the first match.
  int64_t j = 0, prev = -2;
  for (char32_t qc : q) {
    const auto ql = static_cast<char32_t>(u_tolower(static_cast<UChar32>(qc)));
    while (j < static_cast<int64_t>(t.size()) && static_cast<char32_t>(u_tolower(static_cast<UChar32>(t[static_cast<size_t>(j)]))) != ql) ++j;
    if (j >= static_cast<int64_t>(t.size())) return {0, false};
    const char32_t c = t[static_cast<size_t>(j)];
    int points = 1;
    if (j == 0) {
      points = 9;
    } else if (j == prev + 1) {
      points = 6;
    } else {
      const char32_t before = t[static_cast<size_t>(j - 1)];
      if (!wordRune(before) || (u_isupper(static_cast<UChar32>(c)) && u_islower(static_cast<UChar32>(before)))) points = 5;
    }
    score += (qc == c ? points + 1 : points) * 16 - static_cast<int>(j);
    prev = j;
    ++j;
  }
  // The length term lets the shorter of two otherwise equal texts win.
  return {score + static_cast<int>(q.size()) - static_cast<int>(t.size()), true};
}

// Ranks items by index and leaves them in place, so a shorter prefix can bring back what a longer
// one dropped. filtered and scores stay parallel. The stable sort keeps the service's order among
// equal scores, and so for the whole list when the prefix is empty.
void completeState::filter(const std::string& p) {
  prefix = p;
  std::vector<std::pair<int, int>> kept;  // (index, score)
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    auto [s, ok] = fuzzyScore(it.FilterText.empty() ? it.Label : it.FilterText, p);
    if (ok) kept.emplace_back(static_cast<int>(i), s);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  filtered.clear();
  scores.clear();
  for (auto [i, s] : kept) {
    filtered.push_back(i);
    scores.push_back(s);
  }
  selected = 0;
  scrollTo = true;
}

void completeState::close() {
  shown = false;
  items.clear();
  filtered.clear();
  scores.clear();
  selected = 0;
  prefix.clear();
  request = false;
}

void editor::closeCompletions() {
  // Checked before close() clears shown; a rebuild is needed only if the menu was visible.
  if (complete.shown) needsBuild = true;
  complete.close();
}

// Returns the offset itself, clamped to the text, when no word character stands before it.
int64_t editor::wordStartBefore(int64_t off) {
  const rope::Text& t = view.text;
  const std::string extra = wordChars();
  off = std::clamp<int64_t>(off, 0, t.Len());
  while (off > 0) {
    auto [r, n] = t.RuneBefore(off);
    if (classOf(r, extra) != classWord) break;
    off -= n;
  }
  return off;
}

// Returns true when the menu was handled, either by filtering locally or by asking the service.
bool editor::requestCompletions(bool explicitly) {
  if (!o.onCompletion || o.readOnly) return false;
  const sel& p = primary();
  if (!p.empty()) return false;
  const int64_t h = p.head, start = wordStartBefore(h);
  const std::string prefix = view.text.Slice(start, h);
  // While typing, an empty prefix closes the old menu but still goes on to ask, as just after a
  // dot.
  if (!explicitly && prefix.empty()) closeCompletions();
  if (complete.shown && start == complete.at && !complete.items.empty()) {
    complete.filter(prefix);
    needsBuild = true;
    // Nothing matches any more: typing just closes the menu, while an explicit request falls
    // through and asks again.
    if (!complete.filtered.empty()) return true;
    if (!explicitly) {
      closeCompletions();
      return true;
    }
  }
  complete.at = start;
  // Set before the callback, so a handler that answers at once through showCompletions has the
  // last word on request.
  complete.request = true;
  complete.version = view.version;
  o.onCompletion({h, prefix, view.version, explicitly});
  return true;
}

void editor::showCompletions(int64_t at, std::vector<Completion> items) {
  const sel& p = primary();
  if (items.empty() || !p.empty()) {
    closeCompletions();
    return;
  }
  const int64_t h = p.head;
  // An answer for a word start the caret has left behind falls back on the word before it,
  // so accepting never replaces text from an old word start to the caret.
  const int64_t ws = wordStartBefore(h);
  // With "foo.ba" and the caret at 6 the word starts at 4: an answer for 4 is kept, one for 0
  // becomes 4.
  const int64_t start = at >= ws && at <= h ? at : ws;
  complete.at = start;
  complete.items = std::move(items);
  complete.request = false;
  complete.filter(view.text.Slice(start, h));
  complete.shown = !complete.filtered.empty();
  needsBuild = true;
}

bool editor::acceptCompletion() {
  if (!complete.shown || complete.filtered.empty()) return false;
  const int sel_ = std::clamp<int>(complete.selected, 0, static_cast<int>(complete.filtered.size()) - 1);
  // Copied, as are the text and the typed prefix, because closeCompletions() empties the list
  // before the edits are made.
  const Completion item = complete.items[static_cast<size_t>(complete.filtered[static_cast<size_t>(sel_)])];
  const std::string text = item.Insert.empty() ? item.Label : item.Insert;
  const int64_t h = primary().head;
  const std::string typed = view.text.Slice(std::min(complete.at, h), h);
  closeCompletions();
  const rope::Text& t = view.text;
  const auto tl = static_cast<int64_t>(typed.size());
  std::vector<Edit> edits;
  for (const sel& s : sels) {
    int64_t a = s.start();
    // The typed prefix is replaced only at carets that have the same bytes before them. With "pr"
    // typed, a caret after "pr" has it replaced, while one after "x" gets a plain insertion.
    if (s.head - tl >= 0 && t.Slice(s.head - tl, s.head) == typed) a = std::min(a, s.head - tl);
    edits.push_back({a, s.end(), text});
  }
  const std::vector<sel> old = sels;
  return apply(mergeEdits(std::move(edits)), editOther, [&](const moveFn& mv) -> std::optional<std::vector<sel>> {
    std::vector<sel> out = old;
    for (sel& s : out) {
      // old holds offsets from before the edit; mapping each end with a right bias puts the caret
      // after the inserted text.
      s.anchor = s.head = mv(s.end(), biasRight);
      s.goal = -1;
    }
    return out;
  });
}

void sortInlays(std::vector<inlay>& list) {
  std::stable_sort(list.begin(), list.end(), [](const inlay& a, const inlay& b) { return a.at < b.at; });
}

void editor::setInlays(const std::vector<Inlay>& list) {
  // Kind 0 is replaced as a whole; the inline suggestion, kind 1, shares the list and has to
  // survive.
  std::erase_if(view.inlays, [](const inlay& i) { return i.kind == 0; });
  for (const Inlay& i : list) view.inlays.push_back({i.Offset, i.Text, 0});
  sortInlays(view.inlays);
  view.dropLines();
  needsBuild = true;
}

void editor::setSuggestion(int64_t at, const std::string& text) {
  std::erase_if(view.inlays, [](const inlay& i) { return i.kind == 1; });
  suggestion = text;
  if (!text.empty()) {
    const size_t nl = text.find('\n');
    // Only the first line is displayed, "a\nb" as "a" with an ellipsis, while suggestion keeps the
    // full text for accepting.
    std::string shown = text.substr(0, nl);
    if (nl != std::string::npos) shown += " \u2026";
    view.inlays.push_back({at, shown, 1});
    sortInlays(view.inlays);
  }
  view.dropLines();
  needsBuild = true;
}

bool editor::acceptSuggestion() {
  auto it = std::find_if(view.inlays.begin(), view.inlays.end(), [](const inlay& i) { return i.kind == 1; });
  // Needs a single bare caret exactly at the suggestion, so that a moved caret cannot insert it
  // elsewhere.
  if (it == view.inlays.end() || sels.size() != 1 || !sels[0].empty() || sels[0].head != it->at) return false;
  // Copied because suggestion is cleared before the edit that inserts it.
  const std::string text = suggestion;
  view.inlays.erase(it);
  view.dropLines();
  suggestion.clear();
  return replaceEach(editOther, false, [&](size_t, const sel&) { return text; });
}

void editor::closeHover() {
  if (hover.shown) needsBuild = true;
  hover = {};
  // 0 is a valid offset, so -1 marks that there is none.
  hover.asked = -1;
  hover.restOff = -1;
}

}  // namespace vexa::editor
