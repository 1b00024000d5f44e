// Folding: where a block starting at a line ends (brackets, indentation or a run of imports),
// whether the gutter offers to fold a line, and the editor's list of folds.

#include <algorithm>

#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

// foldable looks at no more than this many lines below a header. Only blank lines can make it read
// that far, since the first non-blank line decides.
constexpr int64_t foldLookAhead = 49;
// foldAt tries this many lines at most, counting the line it starts from.
constexpr int64_t foldLookUp = 10000;

}  // namespace

// Gives the byte column of an opening bracket that ends the line, once trailing blanks and a
// trailing line comment are dropped. With "//" as the comment marker, "if x { // note" gives
// column 5.
std::pair<int64_t, bool> editor::trailingOpener(int64_t line, std::string_view s) {
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  if (!lang) return {0, false};
  auto strip = [](std::string_view x) {
    while (!x.empty() && (x.back() == ' ' || x.back() == '\t')) x.remove_suffix(1);
    return x;
  };
  std::string_view t = strip(s);
  if (!lang->LineComment.empty()) {
    const size_t at = t.rfind(lang->LineComment);
    if (at != std::string_view::npos) {
      // A marker may also stand inside a string, so the text after it is cut only when the first
      // token ending past the marker is a comment.
      const Tokens& toks = lineTokens(line, s);
      TokenKind k = TokenText;
      for (const Token& tk : toks)
        if (tk.End > static_cast<int>(at)) {
          k = tk.Kind;
          break;
        }
      if (k == TokenComment) t = strip(t.substr(0, at));
    }
  }
  if (t.empty() || !lang->Brackets) return {0, false};
  // Only suffixes were removed from s, so the last index of t is also a valid column in s, which
  // callers add to the line's start offset.
  for (const BracketPair& p : *lang->Brackets)
    if (p.Open.size() == 1 && p.Open != "<" && t.back() == p.Open[0]) return {static_cast<int64_t>(t.size()) - 1, true};
  return {0, false};
}

// The pattern alone would also accept import-like text inside a multi-line string or block
// comment, so the first non-empty token has to be neither. A line without tokens passes on the
// pattern alone.
bool editor::isImport(int64_t line) {
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  if (!lang || !lang->Imports) return false;
  const std::string s = view.text.Line(line);
  if (!lang->Imports->Match(s)) return false;
  int prev = 0;
  for (const Token& k : lineTokens(line, s)) {
    if (k.End > prev) return k.Kind != TokenString && k.Kind != TokenComment;
    prev = k.End;
  }
  return true;
}

int64_t editor::importEnd(int64_t line) {
  const rope::Text& t = view.text;
  auto [col, ok] = trailingOpener(line, t.Line(line));
  if (ok) {
    auto [o, c, m] = matchBracket(t.LineStart(line) + col);
    if (m) return t.LineOf(c);
  }
  return line;
}

// Only the first import of a run gets the fold; on the later ones this returns false, so a run is
// not offered again at each of its lines.
std::pair<int64_t, bool> editor::importsEnd(int64_t line) {
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  if (!lang || !lang->Imports || !isImport(line)) return {0, false};
  const rope::Text& t = view.text;
  for (int64_t up = line - 1; up >= 0; --up) {
    const std::string s = t.Line(up);
    const size_t nb = s.find_first_not_of(" \t");
    if (nb == std::string::npos) continue;
    if (isImport(up)) return {0, false};
    // The nearest non-blank line above may be the closing bracket of a multi-line import. It
    // matches no import pattern itself, so the line of its opener is tested instead.
    auto [o, c, m] = matchBracket(t.LineStart(up) + static_cast<int64_t>(nb));
    if (m && c == t.LineStart(up) + static_cast<int64_t>(nb) && isImport(t.LineOf(o))) return {0, false};
    break;
  }
  const int64_t first = importEnd(line);
  int64_t end = first;
  const int64_t last = t.LineCount() - 1;
  for (int64_t l = first + 1; l <= last; ++l) {
    if (blankLine(t.Line(l))) continue;
    if (!isImport(l)) break;
    end = importEnd(l);
    // Jumps over the inside of a multi-line import, whose lines need not look like imports and
    // would end the run.
    l = end;
  }
  // A lone import yields no run, even a bracketed one; foldEnd then folds that one by its bracket.
  return {end, end > first};
}

// A highlighter that implements Folder decides alone, even when it answers that there is no fold.
// Otherwise an import run is tried first, then a trailing bracket, then indentation.
std::pair<int64_t, bool> editor::foldEnd(int64_t line) {
  if (auto* f = dynamic_cast<Folder*>(view.hl.get())) {
    if (auto e = f->FoldEnd(line)) return {*e, true};
    return {0, false};
  }
  const rope::Text& t = view.text;
  const int64_t last = t.LineCount() - 1;
  if (line >= last) return {0, false};
  if (auto r = importsEnd(line); r.second) return r;
  const std::string s = t.Line(line);
  if (blankLine(s)) return {0, false};
  if (auto [col, ok] = trailingOpener(line, s); ok) {
    auto [o, c, m] = matchBracket(t.LineStart(line) + col);
    if (m) {
      const int64_t h = t.LineOf(c);
      if (h > line + 1) return {h - 1, true};
      if (h == line + 1) return {0, false};
    }
  }
  const int tab = tabSize();
  const int w = indentWidth(s, tab);
  int64_t cand = -1;
  for (int64_t l = line + 1; l <= last; ++l) {
    const std::string x = t.Line(l);
    if (blankLine(x)) continue;
    if (indentWidth(x, tab) <= w) break;
    cand = l;
  }
  if (cand < 0) return {0, false};
  return {cand, true};
}

// A cheaper question than foldEnd, as paintGutter asks it for each drawn line while the pointer is
// over the gutter: the indentation of the next non-blank line decides, without walking the block.
bool editor::foldable(int64_t line) {
  if (auto* f = dynamic_cast<Folder*>(view.hl.get())) return f->FoldEnd(line).has_value();
  const rope::Text& t = view.text;
  const int64_t last = t.LineCount() - 1;
  if (line >= last) return false;
  const std::string s = t.Line(line);
  if (blankLine(s)) return false;
  if (importsEnd(line).second) return true;
  const int tab = tabSize();
  for (int64_t l = line + 1; l <= std::min(last, line + foldLookAhead); ++l) {
    const std::string x = t.Line(l);
    if (blankLine(x)) continue;
    return indentWidth(x, tab) > indentWidth(s, tab);
  }
  return false;
}

// Moves each cursor whose head is now hidden to the end of the header line. foldAt adds the fold
// first, so that the spans read here include it.
void editor::afterFold(int64_t line) {
  needsBuild = true;
  const rope::Text& t = view.text;
  const auto spans = hiddenSpans();
  bool moved = false;
  for (sel& s : sels) {
    const int64_t l = t.LineOf(s.head);
    if (std::any_of(spans.begin(), spans.end(), [&](const lineSpan& sp) { return sp.from <= l && l <= sp.to; })) {
      s.anchor = s.head = t.LineEnd(line);
      s.goal = -1;
      moved = true;
    }
  }
  // Several moved cursors can land on the same offset.
  if (moved) sels = mergeSels(std::move(sels));
}

// Walks up to the nearest line whose block reaches the line of off and is not folded yet. Lines
// already folded are passed over, so calling again folds the next block outward.
bool editor::foldAt(int64_t off) {
  const rope::Text& t = view.text;
  const int64_t a = t.LineOf(std::clamp<int64_t>(off, 0, t.Len()));
  auto starts = [&](int64_t line) { return std::any_of(folds.begin(), folds.end(), [&](const fold& f) { return f.start == line; }); };
  for (int64_t line = a; line >= 0 && a - line < foldLookUp; --line) {
    if (line != a && starts(line)) continue;
    auto [end, ok] = foldEnd(line);
    if (!ok || end < a) continue;
    if (!starts(line)) {
      folds.push_back({line, end});
      afterFold(line);
      return true;
    }
  }
  return false;
}

bool editor::unfoldAt(int64_t off, bool recursive) {
  const rope::Text& t = view.text;
  const int64_t a = t.LineOf(std::clamp<int64_t>(off, 0, t.Len()));
  auto hits = [&](const fold& f) { return f.start == a || (f.start < a && a <= f.end); };
  const fold* outer = nullptr;
  for (const fold& f : folds)
    if (hits(f) && (!outer || f.end - f.start > outer->end - outer->start)) outer = &f;
  if (!outer) return false;
  // Copied because outer points into folds, whose elements erase_if moves.
  const fold o = *outer;
  const size_t before = folds.size();
  std::erase_if(folds, [&](const fold& f) { return hits(f) || (recursive && f.start >= o.start && f.end <= o.end); });
  needsBuild = true;
  return folds.size() != before;
}

// Lists the blocks by start line, with a parallel list of depths counted from 1. The stack holds
// blocks that still reach the current line: 0-9, 3-5 and 7-8 get depths 1, 2 and 2.
std::pair<std::vector<fold>, std::vector<int>> editor::foldRanges() {
  std::vector<fold> out;
  std::vector<int> depths;
  std::vector<fold> stack;
  const rope::Text& t = view.text;
  const int64_t last = t.LineCount() - 1;
  for (int64_t line = 0; line < last; ++line) {
    while (!stack.empty() && stack.back().end < line) stack.pop_back();
    // foldable sees only indentation and imports here, so a bracketed block with an unindented
    // body needs the second test.
    if (!foldable(line) && !trailingOpener(line, t.Line(line)).second) continue;
    auto [end, ok] = foldEnd(line);
    if (!ok) continue;
    out.push_back({line, end});
    depths.push_back(static_cast<int>(stack.size()) + 1);
    stack.push_back({line, end});
  }
  return {out, depths};
}

// Replaces the current folds rather than adding to them. Level 0 folds blocks of every depth,
// level 1 just the outermost.
bool editor::foldLevel(int level) {
  auto [ranges, depths] = foldRanges();
  folds.clear();
  for (size_t i = 0; i < ranges.size(); ++i)
    if (level == 0 || depths[i] == level) folds.push_back(ranges[i]);
  needsBuild = true;
  moveOutOfFolds();
  return true;
}

bool editor::foldRecursive(int64_t off) {
  if (!foldAt(off)) return false;
  // foldAt has just appended this fold. It is copied because the push_back below may reallocate
  // folds.
  const fold outer = folds.back();
  for (const fold& r : foldRanges().first) {
    if (r.start <= outer.start || r.end > outer.end) continue;
    if (std::none_of(folds.begin(), folds.end(), [&](const fold& f) { return f.start == r.start; })) folds.push_back(r);
  }
  return true;
}

void editor::moveOutOfFolds() {
  const rope::Text& t = view.text;
  const auto spans = hiddenSpans();
  auto hidden = [&](int64_t l) {
    return std::any_of(spans.begin(), spans.end(), [&](const lineSpan& sp) { return sp.from <= l && l <= sp.to; });
  };
  for (sel& s : sels) {
    int64_t l = t.LineOf(s.head);
    if (!hidden(l)) continue;
    while (l > 0 && hidden(l)) --l;
    s.anchor = s.head = t.LineEnd(l);
    s.goal = -1;
  }
  sels = mergeSels(std::move(sels));
}

// Acts only on a block starting at this very line, where foldAt would look outward. Opening it
// leaves folds nested inside it closed.
void editor::toggleFoldLine(int64_t line) {
  if (std::none_of(folds.begin(), folds.end(), [&](const fold& f) { return f.start == line; })) {
    auto [end, ok] = foldEnd(line);
    if (!ok) return;
    folds.push_back({line, end});
    moveOutOfFolds();
  } else {
    std::erase_if(folds, [&](const fold& f) { return f.start == line; });
  }
  needsBuild = true;
}

}  // namespace vexa::editor
