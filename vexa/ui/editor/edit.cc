// Editing: the one gate through which an editor changes its buffer, and the operations that
// act on every selection at once (typing with closed pairs, Enter, Backspace, deleting,
// undo, copy and paste). Each operation makes at most one buffer step.

#include <unicode/uchar.h>

#include <algorithm>

#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

// One copy made by an editor: the joined text as it went to the clipboard, and for each selection
// its piece and whether that piece was a whole line.
struct clipboard {
  std::string text;
  std::vector<std::string> pieces;
  std::vector<bool> lines;
};
// Shared by all editors of the process, so a copy in one can be pasted piece by piece in another.
// paste compares texts to see whether the clipboard still holds it.
clipboard lastClip;

bool hasAny(std::string_view s, std::string_view chars) { return s.find_first_of(chars) != std::string_view::npos; }

bool isSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool wordChar(char32_t c) { return c == '_' || u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c)); }

std::string_view trimRightBlanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view trimLeftBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The first character of a UTF-8 string.
char32_t firstRune(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return c;
  // The count of continuation bytes, which also sets how many bits of the lead byte are kept. For
  // C3 A9, n is 1, the lead gives 3, and (3 << 6) | 0x29 is E9. A string cut short ends the loop
  // early.
  int n = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
  char32_t r = c & (0x3f >> n);
  for (int i = 1; i <= n && static_cast<size_t>(i) < s.size(); ++i) r = (r << 6) | (static_cast<unsigned char>(s[static_cast<size_t>(i)]) & 0x3f);
  return r;
}

bool oneRune(std::string_view s) {
  if (s.empty()) return false;
  const auto c = static_cast<unsigned char>(s[0]);
  // The length the lead byte announces must be the whole string, so text of several characters
  // never reaches autoPair.
  const size_t n = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
  return s.size() == n;
}

// An empty string counts as blank.
bool blank(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const char32_t c = firstRune(s.substr(i));
    if (!isSpace(c)) return false;
    const auto b = static_cast<unsigned char>(s[i]);
    i += b < 0x80 ? 1 : b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
  }
  return true;
}

}  // namespace

// Indentation: the leading run of spaces and tabs.
std::string_view indentOf(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return line.substr(0, n);
}

int indentWidth(std::string_view s, int tab) {
  int col = 0;
  for (char c : s) {
    // A tab runs to the next stop: with tab 4, a space and a tab give column 4, not 5. The width
    // must not be 0, since it divides.
    if (c == '\t') col += tab - col % tab;
    else if (c == ' ') ++col;
    else break;
  }
  return col;
}

bool blankLine(std::string_view s) { return blank(s); }

// Carets close together can ask to delete overlapping or touching ranges, which become one here:
// [3, 5) and [5, 8) give [3, 8). Edits that carry text are left as they are.
std::vector<Edit> mergeEdits(std::vector<Edit> edits) {
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.Start < b.Start; });
  std::vector<Edit> out;
  for (Edit& e : edits) {
    if (!out.empty() && e.Text.empty() && out.back().Text.empty() && out.back().End >= e.Start) {
      out.back().End = std::max(out.back().End, e.End);
      continue;
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::string outdentOnce(std::string indent, int tab) {
  if (!indent.empty() && indent.back() == '\t') {
    indent.pop_back();
    return indent;
  }
  size_t n = 0;
  while (n < indent.size() && indent[indent.size() - 1 - n] == ' ') ++n;
  if (n == 0) return indent;
  // Drops spaces back to the previous stop, counted over the trailing spaces: with tab 4, six
  // spaces lose 2 and four lose 4.
  const size_t drop = std::min((n - 1) % static_cast<size_t>(std::max(tab, 1)) + 1, n);
  indent.resize(indent.size() - drop);
  return indent;
}

// Wraps a copy of the selections for a buffer step to hold, and bounds the memory all such lists
// take together.
opaqueSel editor::keepSels(const std::vector<sel>& list) {
  auto kept = std::make_shared<std::vector<sel>>(list);
  // Only a weak reference is kept here, so a list dies with the last step that holds it.
  keptSels.emplace_back(kept, list.size());
  keptTotal += list.size();
  // The lists of steps the buffer dropped are swept out once as many again were kept, and
  // before the budget makes live ones give theirs up: a sweep on every edit would make each
  // edit cost the whole undo history.
  if (keptSels.size() >= 2 * keptSwept || keptTotal > keptBudget) {
    std::erase_if(keptSels, [](const auto& k) { return k.first.expired(); });
    keptTotal = 0;
    for (const auto& k : keptSels) keptTotal += k.second;
    keptSwept = keptSels.size();
  }
  // The oldest lists give up their selections first; their undo then leaves the carets where
  // the change carries them.
  for (size_t i = 0; keptTotal > keptBudget && i + 1 < keptSels.size(); ++i) {
    // The loop stops before the last list, so the one being returned keeps its selections whatever
    // its size.
    if (auto p = keptSels[i].first.lock()) {
      keptTotal -= keptSels[i].second;
      keptSels[i].second = 0;
      // The step still holds this pointer, so the list is emptied in place; undo takes an empty
      // list as nothing to restore.
      std::vector<sel>().swap(*p);
    }
  }
  return kept;
}

// The offsets in edits are those of view.text at view.version. The buffer is changed first, then
// after places the selections, then the view catches up. A false result with stale set means the
// text had moved on and the operation has to be computed again, which retry does.
bool editor::apply(const std::vector<Edit>& edits, editKind kind, const afterFn& after) {
  Buffer* b = view.buf.get();
  if (!b || o.readOnly || edits.empty()) return false;
  opaqueSel before = keepSels(sels);
  std::vector<change> made;
  uint64_t madeVersion = 0;
  {
    std::lock_guard l(b->mutex());
    // The check and the edit share one lock; otherwise another writer could slip in between and
    // the offsets would point into a different text.
    if (b->entriesSinceLocked(view.version).version != view.version) {
      stale = true;
      return false;
    }
    made = b->edit(edits, kind, this, std::move(before));
    madeVersion = view.version + 1;
  }
  // The buffer had nothing to change, but the operation may still move the selections; offsets
  // then map to themselves.
  if (made.empty()) {
    if (!after) return false;
    auto list = after([](int64_t off, bias) { return off; });
    if (!list) return false;
    setSels(mergeSels(std::move(*list)), revealFit);
    blinkStart = frameNow;
    return true;
  }
  if (!suggestion.empty()) setSuggestion(0, "");
  std::optional<std::vector<sel>> placed;
  // This runs before sync, so after still sees the old text in the view and gets new positions
  // only through the mapping.
  if (after) placed = after([&](int64_t off, bias bs) { return mapOffset(off, made, bs); });
  sync();
  if (placed) {
    // Once the lock is released others may edit, and sync then brings in their changes too. The
    // placed selections know only this step, so the later changes are applied to them one by one.
    if (view.version > madeVersion) {
      auto since = b->entriesSince(madeVersion);
      for (const logEntry& e : since.entries) {
        // Entries past the view's version are not in its text yet, so mapping through them would
        // put the selections ahead of it.
        if (e.version > view.version) break;
        for (sel& s : *placed) s = mapSel(s, e.changes);
      }
    }
    sels = mergeSels(std::move(*placed));
  }
  // Redo restores these, as undo restores the list saved before the edit.
  b->setSelectionsAfter(this, keepSels(sels));
  if (reveal == revealNone) reveal = revealFit;
  blinkStart = frameNow;
  needsBuild = true;
  return true;
}

// Replaces each selection with the text fn gives for it, as one step. The running shift below
// relies on the selections being in text order without overlap.
bool editor::replaceEach(editKind kind, bool selectInserted, const std::function<std::string(size_t, const sel&)>& fn) {
  std::vector<Edit> edits;
  edits.reserve(sels.size());
  for (size_t i = 0; i < sels.size(); ++i) edits.push_back({sels[i].start(), sels[i].end(), fn(i, sels[i])});
  const std::vector<sel> old = sels;
  return apply(edits, kind, [&](const moveFn&) -> std::optional<std::vector<sel>> {
    std::vector<sel> out;
    out.reserve(old.size());
    int64_t d = 0;
    for (size_t i = 0; i < old.size(); ++i) {
      const int64_t start = edits[i].Start + d, len = static_cast<int64_t>(edits[i].Text.size());
      out.push_back({selectInserted ? start : start + len, start + len, -1, old[i].id});
      // The growth of the earlier edits moves the later ones: carets at 2 and 5 that each insert
      // "ab" end at 4 and 9.
      d += len - (edits[i].End - edits[i].Start);
    }
    return out;
  });
}

void editor::insert(const std::string& text) {
  if (o.readOnly) return;
  // When autoPair answers true it has dealt with the text fully; on false nothing was changed and
  // the plain insert follows.
  if (o.autoClose && oneRune(text) && autoPair(text)) return;
  const editKind kind = hasAny(text, " \n\t") ? editOther : editTyping;
  if (replaceEach(kind, false, [&](size_t, const sel&) { return text; })) outdentTyped(text);
  afterTyping(text);
}

void editor::afterTyping(const std::string& t) {
  if (!o.onCompletion) return;
  if (wordChar(firstRune(t)) || hasAny(t, ".:>")) requestCompletions(false);
  else closeCompletions();
}

TokenKind editor::tokenAt(int64_t off) {
  const rope::Text& t = view.text;
  off = std::clamp<int64_t>(off, 0, t.Len());
  const lineLayout& l = view.line(t.LineOf(off));
  // The character left of the caret decides: at column 3 it is the token covering column 2. At a
  // line start the first token answers, and past the last one TokenText.
  const int64_t r = off > l.start ? off - l.start - 1 : 0;
  for (const Token& k : l.toks)
    if (k.End > r) return k.Kind;
  return TokenText;
}

// Tries three things in turn: step over a closer, wrap the selections, insert a pair. Each is done
// for all selections or for none, so carets never behave differently from one another.
bool editor::autoPair(const std::string& t) {
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  if (!lang) return false;
  const rope::Text& text = view.text;
  // Stepping over a closer this editor inserted.
  std::vector<int64_t> at;
  for (const autoclose& a : autoclosed)
    if (a.close == t) at.push_back(a.at);
  if (!at.empty()) {
    const auto len = static_cast<int64_t>(t.size());
    // Every caret must stand at a recorded closer that is still in the text. Only the carets move
    // then, so no buffer step is made.
    const bool all = std::all_of(sels.begin(), sels.end(), [&](const sel& s) {
      return s.empty() && std::find(at.begin(), at.end(), s.head) != at.end() && text.Slice(s.head, s.head + len) == t;
    });
    if (all) {
      for (sel& s : sels) {
        s.anchor = s.head = s.head + len;
        s.goal = -1;
      }
      // With the records gone, typing the same closer once more inserts it.
      std::erase_if(autoclosed, [&](const autoclose& a) { return a.close == t; });
      if (reveal == revealNone) reveal = revealFit;
      return true;
    }
  }
  const BracketPair* pair = nullptr;
  for (const BracketPair& p : lang->AutoClose)
    if (p.Open == t) {
      pair = &p;
      break;
    }
  if (!pair) return false;
  const bool anySelected = std::any_of(sels.begin(), sels.end(), [](const sel& s) { return !s.empty(); });
  if (anySelected) {
    // With carets and selections mixed, neither wrapping nor pairing fits all of them, so the text
    // is inserted plainly.
    if (std::any_of(sels.begin(), sels.end(), [](const sel& s) { return s.empty(); })) return false;
    std::vector<Edit> edits;
    for (const sel& s : sels) {
      edits.push_back({s.start(), s.start(), pair->Open});
      edits.push_back({s.end(), s.end(), pair->Close});
    }
    const std::vector<sel> old = sels;
    return apply(edits, editOther, [&](const moveFn& mv) -> std::optional<std::vector<sel>> {
      std::vector<sel> out = old;
      for (sel& s : out) {
        // The biases keep the brackets outside the selection: 2 to 5 wrapped in one-byte brackets
        // becomes 3 to 6. The direction is read before anchor and head are overwritten.
        const int64_t a = mv(s.start(), biasRight), z = mv(s.end(), biasLeft);
        const bool reversed = s.head < s.anchor;
        s.anchor = reversed ? z : a;
        s.head = reversed ? a : z;
      }
      return out;
    });
  }
  for (const sel& s : sels) {
    const int64_t p = s.head;
    if (p < text.Len()) {
      const char32_t c = text.RuneAt(p).first;
      // A pair is inserted only before a blank, a line end or one of these characters; before a
      // word the closer would cut it off from its opener.
      if (c != '\n' && !isSpace(c) && !std::u32string_view(U")]}>,;:").contains(c)) return false;
    }
    // When opener and closer are the same, one typed after a word character is more likely the end
    // of a quote or an apostrophe, as in don't.
    if (pair->Open == pair->Close && p > 0 && wordChar(text.RuneBefore(p).first)) return false;
    if (!pair->NotIn.empty()) {
      const TokenKind k = tokenAt(p);
      if (std::find(pair->NotIn.begin(), pair->NotIn.end(), k) != pair->NotIn.end()) return false;
    }
  }
  const std::string both = pair->Open + pair->Close;
  if (!replaceEach(editTyping, false, [&](size_t, const sel&) { return both; })) return false;
  const auto back = static_cast<int64_t>(pair->Close.size());
  // The carets stand after the closer and step back between the two. The record lets a typed
  // closer be stepped over and lets Backspace remove both halves.
  for (sel& s : sels) {
    s.anchor = s.head = s.head - back;
    s.goal = -1;
    autoclosed.push_back({s.id, s.head, pair->Close});
  }
  // insert returns right after autoPair, so completions have to be handled here as well.
  afterTyping(t);
  return true;
}

// Moves a line back when the text just typed closes a block. It runs after the insert and so reads
// the line with that text in it.
void editor::outdentTyped(const std::string& t) {
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  if (!lang || t.find('\n') != std::string::npos) return;
  const rope::Text& text = view.text;
  std::vector<Edit> edits;
  int64_t lastLine = -1;
  const auto tl = static_cast<int64_t>(t.size());
  for (const sel& s : sels) {
    if (!s.empty()) continue;
    const int64_t L = text.LineOf(s.head);
    // Several carets on one line must not replace its indent twice; comparing with the last line
    // is enough while the selections are in order.
    if (L == lastLine) continue;
    lastLine = L;
    const int64_t st = text.LineStart(L);
    const std::string line = text.Line(L);
    const auto n = static_cast<int64_t>(indentOf(line).size());
    const int64_t col = s.head - st;
    // The typed text must end at the caret and begin after the indent: for four spaces and "}",
    // col is 5 and n + tl is 5.
    if (col < n + tl || line.compare(static_cast<size_t>(col - tl), t.size(), t) != 0) continue;
    auto [target, ok] = closedIndent(L, st + n, line, col, t);
    // Widths are compared in columns, so tabs and spaces can mix, and the line only ever moves
    // left.
    if (ok && indentWidth(target, tabSize()) < indentWidth(line.substr(0, static_cast<size_t>(n)), tabSize()))
      edits.push_back({st, st + n, target});
  }
  if (!edits.empty()) apply(edits, editTyping);
}

// Gives the indent the line should have once t closes something, or false to leave it alone. Here
// at is the offset of the line's first character after the indent, and col is the caret's column
// in text.
std::pair<std::string, bool> editor::closedIndent(int64_t line, int64_t at, const std::string& text, int64_t col,
                                                  const std::string& t) {
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  if (!lang) return {"", false};
  const rope::Text& rt = view.text;
  const int64_t ls = rt.LineStart(line);
  // All that stands between the indent and the caret; a bracket counts only when it is the first
  // thing on its line.
  const std::string word = text.substr(static_cast<size_t>(at - ls), static_cast<size_t>(col - (at - ls)));
  if (lang->Brackets) {
    for (const BracketPair& p : *lang->Brackets) {
      if (p.Open == "<" || word != p.Close || t != p.Close) continue;
      auto [open, close, ok] = bracketsAround(at, at + static_cast<int64_t>(t.size()));
      // The line of the matching opener lends its indent, provided the pair found really ends in
      // the closer just typed.
      if (ok && close.Start == at) return {std::string(indentOf(rt.Line(rt.LineOf(open.Start)))), true};
      return {"", false};
    }
  }
  if (!lang->DecreaseIndent || !lang->DecreaseIndent->Match(text)) return {"", false};
  const std::string without = text.substr(0, static_cast<size_t>(col) - t.size()) + text.substr(static_cast<size_t>(col));
  // The pattern has to match because of this very text. If it matches "else", only the final "e"
  // moves the line, and typing further on the line does not move it again.
  if (lang->DecreaseIndent->Match(without)) return {"", false};
  int64_t up = line - 1;
  while (up >= 0 && blank(rt.Line(up))) --up;
  if (up < 0) return {"", false};
  const std::string above = rt.Line(up);
  const std::string ind(indentOf(above));
  // Right below a line that opens a block, the closing line goes level with it; otherwise it goes
  // one step less than the nearest line that is not blank.
  if (increasesIndent(above)) return {ind, true};
  return {outdentOnce(ind, tabSize()), true};
}

std::string editor::indentUnit() const { return hardTabs() ? "\t" : std::string(static_cast<size_t>(tabSize()), ' '); }

bool editor::increasesIndent(std::string_view before) const {
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  if (!lang) return false;
  // A pattern of the language decides alone; the bracket rule below serves languages without one.
  if (lang->IncreaseIndent) return lang->IncreaseIndent->Match(before);
  std::string_view s = trimRightBlanks(before);
  if (!lang->LineComment.empty()) {
    const size_t at = s.find(lang->LineComment);
    // The comment is cut off so that an opener before it still counts. With a quote before the
    // marker, the marker may be part of a string, so the line stays whole.
    if (at != std::string_view::npos && !hasAny(s.substr(0, at), "\"'`")) s = trimRightBlanks(s.substr(0, at));
  }
  if (!lang->Brackets) return false;
  for (const BracketPair& p : *lang->Brackets)
    if (p.Open != "<" && s.ends_with(p.Open)) return true;
  return false;
}

bool editor::closesBefore(std::string_view before, std::string_view after) const {
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  if (!lang || !lang->Brackets) return false;
  before = trimRightBlanks(before);
  after = trimLeftBlanks(after);
  for (const BracketPair& p : *lang->Brackets)
    if (p.Open != "<" && before.ends_with(p.Open) && after.starts_with(p.Close)) return true;
  return false;
}

// A highlighter that is an Indenter goes first and may answer with a negative count; without an
// answer from it, the text before the caret gives 0 or 1.
int editor::indentAfter(int64_t off, const std::string& before) {
  if (view.buf) {
    if (auto* in = dynamic_cast<Indenter*>(view.buf->highlighter().get()))
      if (auto levels = in->IndentAfter(off)) return *levels;
  }
  return increasesIndent(before) ? 1 : 0;
}

bool editor::newline() {
  const rope::Text& t = view.text;
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  std::vector<Edit> edits;
  std::vector<int64_t> carets;
  for (const sel& s : sels) {
    const int64_t start = s.start(), end = s.end();
    const int64_t L = t.LineOf(start), ls = t.LineStart(L);
    const std::string before = t.Slice(ls, start);
    const std::string after = t.Slice(end, t.LineEnd(t.LineOf(end)));
    const std::string line = t.Line(L);
    const std::string lineIndent(indentOf(line));
    const int levels = indentAfter(start, before);
    // With the caret inside the indent, only the part left of it is copied, since the rest moves
    // down with the caret. At column 4 of 8 spaces, 4 are copied and 4 follow, which makes 8
    // again.
    const std::string indent = before.size() < lineIndent.size() ? before : lineIndent;
    std::string next = indent;
    for (int i = 0; i < levels; ++i) next += indentUnit();
    for (int i = 0; i > levels && !next.empty(); --i) next = outdentOnce(next, tabSize());
    // A line comment goes on at the same indent, whatever levels says.
    if (lang && !lang->LineComment.empty() && trimLeftBlanks(before).starts_with(lang->LineComment))
      next = indent + lang->LineComment + " ";
    std::string text = "\n" + next;
    // Taken before the closer's line is added, so the caret stays on the middle line: between
    // braces with a unit of 4 spaces, text is a newline, 4 spaces and a newline, and the caret
    // goes to 5.
    carets.push_back(static_cast<int64_t>(text.size()));
    if (closesBefore(before, after)) text += "\n" + indent;
    // The blanks of an otherwise empty line are replaced too, so Enter leaves no trailing blanks
    // behind.
    if (!line.empty() && blank(line) && start == t.LineEnd(L)) edits.push_back({ls, end, text});
    else edits.push_back({start, end, text});
  }
  const std::vector<sel> old = sels;
  return apply(edits, editOther, [&](const moveFn&) -> std::optional<std::vector<sel>> {
    std::vector<sel> out;
    int64_t d = 0;
    for (size_t i = 0; i < edits.size(); ++i) {
      const int64_t c = carets[i] + edits[i].Start + d;
      out.push_back({c, c, -1, old[i].id});
      // Unlike a plain insert, the replaced text has to be taken off the shift for the later
      // carets.
      d += static_cast<int64_t>(edits[i].Text.size()) - (edits[i].End - edits[i].Start);
    }
    return out;
  });
}

std::pair<int64_t, int64_t> lineSpanOf(const rope::Text& t, const sel& s) {
  const int64_t first = t.LineOf(s.start());
  int64_t last = t.LineOf(s.end());
  if (last > first && s.end() == t.LineStart(last)) --last;
  return {first, last};
}

// Opens a line above or below each selection without touching the selected text. Above, the indent
// comes before the newline, so the caret lands at the indent's size; below, the newline comes
// first and adds one.
bool editor::newlineAround(bool above) {
  const rope::Text& t = view.text;
  std::vector<Edit> edits;
  std::vector<int64_t> carets;
  for (const sel& s : sels) {
    auto [from, to] = lineSpanOf(t, s);
    if (above) {
      const std::string ind(indentOf(t.Line(from)));
      edits.push_back({t.LineStart(from), t.LineStart(from), ind + "\n"});
      carets.push_back(static_cast<int64_t>(ind.size()));
    } else {
      const std::string line = t.Line(to);
      std::string ind(indentOf(line));
      if (increasesIndent(line)) ind += indentUnit();
      edits.push_back({t.LineEnd(to), t.LineEnd(to), "\n" + ind});
      carets.push_back(static_cast<int64_t>(ind.size()) + 1);
    }
  }
  const std::vector<sel> old = sels;
  return apply(edits, editOther, [&](const moveFn&) -> std::optional<std::vector<sel>> {
    std::vector<sel> out;
    int64_t d = 0;
    for (size_t i = 0; i < edits.size(); ++i) {
      const int64_t c = carets[i] + edits[i].Start + d;
      out.push_back({c, c, -1, old[i].id});
      d += static_cast<int64_t>(edits[i].Text.size());
    }
    return out;
  });
}

bool editor::backspace() {
  const rope::Text& t = view.text;
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  const int tab = tabSize();
  std::vector<Edit> edits;
  for (const sel& s : sels) {
    if (!s.empty()) {
      edits.push_back({s.start(), s.end(), ""});
      continue;
    }
    const int64_t p = s.head, ls = t.LineStart(t.LineOf(p));
    const std::string lead = t.Slice(ls, p);
    if (!lead.empty() && lead.find_first_not_of(' ') == std::string::npos && !hardTabs()) {
      // Deletes back to the previous tab stop: with tab 4, column 6 goes to 4 and column 4 goes to
      // 0.
      edits.push_back({ls + tab * ((p - ls - 1) / tab), p, ""});
      continue;
    }
    const int64_t from = graphemeLeft(t, p);
    int64_t to = p;
    if (o.autoClose && lang) {
      const std::string gone = t.Slice(from, p);
      for (const BracketPair& pr : lang->AutoClose) {
        if (gone != pr.Open) continue;
        const auto cl = static_cast<int64_t>(pr.Close.size());
        if (t.Slice(p, p + cl) != pr.Close) continue;
        // The closer goes along only if this editor inserted it at this place; one the user typed
        // stays.
        if (std::none_of(autoclosed.begin(), autoclosed.end(),
                         [&](const autoclose& a) { return a.at == p && a.close == pr.Close; }))
          continue;
        to = p + cl;
        break;
      }
    }
    if (from < to) edits.push_back({from, to, ""});
  }
  // Two carets in one indent can overlap: with tab 4, columns 2 and 4 give [0, 2) and [0, 4),
  // which have to be merged first.
  return apply(mergeEdits(std::move(edits)), editDeleting);
}

// Deletes from each caret to where fn would move it, in either direction. A selection is deleted
// as it is, without asking fn, and a caret that would not move adds no edit.
bool editor::deleteMove(const std::function<int64_t(const sel&)>& fn) {
  std::vector<Edit> edits;
  for (const sel& s : sels) {
    if (!s.empty()) {
      edits.push_back({s.start(), s.end(), ""});
      continue;
    }
    const int64_t to = std::clamp<int64_t>(fn(s), 0, view.text.Len());
    if (to != s.head) edits.push_back({std::min(to, s.head), std::max(to, s.head), ""});
  }
  return apply(mergeEdits(std::move(edits)), editDeleting);
}

bool editor::undo(bool redo) {
  Buffer* b = view.buf.get();
  if (!b || o.readOnly) return false;
  opaqueSel saved;
  bool mine = false;
  {
    std::lock_guard l(b->mutex());
    auto [tx, ok] = redo ? b->redoStep() : b->undoStep();
    if (!ok) return false;
    saved = redo ? tx->selAfter : tx->selBefore;
    // Read under the lock, together with the step it belongs to.
    mine = tx->owner == this;
  }
  sync();
  // Only a step this editor made holds its selections; after another owner's step they stay where
  // sync left them. The owner check also backs the cast, since apply stores lists of sel.
  if (mine && saved) {
    // A copy, so the step keeps its own list for the next undo or redo.
    auto list = *std::static_pointer_cast<const std::vector<sel>>(saved);
    if (!list.empty()) {
      const int64_t n = view.text.Len();
      for (sel& s : list) {
        // The view may have taken in other changes along with this step, so the saved offsets are
        // held within the text.
        s.anchor = std::min(s.anchor, n);
        s.head = std::min(s.head, n);
      }
      sels = mergeSels(std::move(list));
    }
  }
  reveal = revealFit;
  needsBuild = true;
  closeCompletions();
  return true;
}

void editor::copy(bool cut) {
  const rope::Text& t = view.text;
  clipboard c;
  std::vector<Edit> ranges;
  for (const sel& s : sels) {
    if (s.empty()) {
      const int64_t L = t.LineOf(s.head);
      // A caret copies its whole line with the newline. The last line has none, so the range stops
      // at the text's end and the piece gets one added below.
      const int64_t a = t.LineStart(L), z = std::min(t.LineEnd(L) + 1, t.Len());
      std::string piece = t.Slice(a, z);
      if (!piece.ends_with("\n")) piece += "\n";
      c.pieces.push_back(std::move(piece));
      c.lines.push_back(true);
      ranges.push_back({a, z, ""});
    } else {
      c.pieces.push_back(t.Slice(s.start(), s.end()));
      c.lines.push_back(false);
      ranges.push_back({s.start(), s.end(), ""});
    }
  }
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    c.text += c.pieces[i];
    // Whole lines already end in a newline; other pieces get one between them, so "a" and "b" are
    // joined as two lines.
    if (!c.lines[i] && i + 1 < c.pieces.size()) c.text += "\n";
  }
  lastClip = c;
  services.WriteClipboard(c.text);
  if (cut && !o.readOnly) apply(ranges, editOther);
}

void editor::paste(std::string text) {
  if (o.readOnly || text.empty()) return;
  text = lf(text);
  std::vector<std::string> pieces;
  std::vector<bool> lines;
  // The clipboard still holds the last copy and there are as many selections as pieces, so each
  // selection gets its own piece back.
  if (text == lastClip.text && lastClip.pieces.size() == sels.size()) {
    pieces = lastClip.pieces;
    lines = lastClip.lines;
  } else {
    pieces = {text};
    // The full text goes to every selection, and counts as whole lines only if all its pieces
    // were.
    lines = {text == lastClip.text && !lastClip.lines.empty() &&
             std::all_of(lastClip.lines.begin(), lastClip.lines.end(), [](bool b) { return b; })};
  }
  const bool each = pieces.size() == sels.size();
  const rope::Text& t = view.text;
  std::vector<Edit> edits;
  for (size_t i = 0; i < sels.size(); ++i) {
    const size_t k = each ? i : 0;
    const sel& s = sels[i];
    if (lines[k] && s.empty()) {
      // Whole lines go in above the caret's line, so that line is not split in two.
      const int64_t ls = t.LineStart(t.LineOf(s.head));
      edits.push_back({ls, ls, pieces[k]});
    } else {
      edits.push_back({s.start(), s.end(), pieces[k]});
    }
  }
  const std::vector<sel> old = sels;
  apply(edits, editOther, [&](const moveFn& mv) -> std::optional<std::vector<sel>> {
    std::vector<sel> out = old;
    for (sel& s : out) {
      // Bias right puts the caret after text inserted at its place; after a whole-line paste it
      // stays by the same character, moved down.
      s.anchor = s.head = mv(std::max(s.anchor, s.head), biasRight);
      s.goal = -1;
    }
    return out;
  });
}

// Runs fn again when apply found the view behind the buffer, at most four times. Each round syncs
// first, so fn has to compute its edits anew from the view and must not keep offsets from an
// earlier round.
bool editor::retry(const std::function<bool()>& fn) {
  for (int i = 0; i < 4; ++i) {
    sync();
    stale = false;
    const bool r = fn();
    if (!stale) return r;
  }
  return false;
}

}  // namespace vexa::editor
