// Line operations: delete, move, duplicate and join lines, transpose, indent, the Tab key,
// comments, sorting and case conversion. Each is one batch through apply, so one undo step.

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <unordered_set>

#include "base/utf8.h"
#include "vexa/ui/editor/editing.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

// The result is a view into the argument, which has to outlive it. Only spaces and tabs go, so a
// carriage return at the end stays and stops the trimming.
std::string_view stripRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
std::string_view stripLeft(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Full Unicode case mapping (ß upper-cases to SS, a final sigma lower-cases to ς), as ICU's
// string functions do it.
std::string upper(std::string_view s) {
  // Without an argument toUpper follows ICU's default locale, so under a Turkish one "i" becomes a
  // dotted capital. The result can differ in byte length from the input, and ill-formed UTF-8
  // comes back as U+FFFD.
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))).toUpper().toUTF8String(out);
  return out;
}
std::string lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))).toLower().toUTF8String(out);
  return out;
}
std::string title(std::string_view s) {
  std::string out;
  // toTitle works on whole words and lower-cases what follows the first letter, so callers pass
  // the bytes of one decoded character.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // Title case of one character: ICU's full title mapping of a lone character.
  u.toTitle(nullptr);
  u.toUTF8String(out);
  return out;
}

bool wordRune(char32_t c) { return c == '_' || u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c)); }
bool isUpper(char32_t c) { return u_isUUppercase(static_cast<UChar32>(c)); }
bool isLower(char32_t c) { return u_isULowercase(static_cast<UChar32>(c)); }

// Cuts at underscores, dashes and white space, which are dropped, and before a capital that starts
// a new hump. "parseHTTPResponse" gives parse, HTTP, Response: H follows a lower-case letter, and
// R follows a capital but has a lower-case letter after it. A digit is neither case, so "utf8Text"
// stays one word.
std::vector<std::u32string> splitWords(std::u32string_view s) {
  std::vector<std::u32string> words;
  std::u32string cur;
  for (size_t i = 0; i < s.size(); ++i) {
    const char32_t c = s[i];
    if (c == '_' || c == '-' || u_isUWhiteSpace(static_cast<UChar32>(c))) {
      if (!cur.empty()) words.push_back(std::move(cur));
      // A moved-from string holds an unspecified value, so it is cleared before it is filled
      // again.
      cur.clear();
      continue;
    }
    if (isUpper(c) && !cur.empty()) {
      const char32_t last = cur.back();
      const bool nextLower = i + 1 < s.size() && isLower(s[i + 1]);
      if (isLower(last) || (nextLower && isUpper(last))) {
        words.push_back(std::move(cur));
        cur.clear();
      }
    }
    cur.push_back(c);
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  return words;
}

// Changes only the first character, which may take several bytes; the caller has already
// lower-cased the rest.
std::string firstTitle(const std::string& w) {
  if (w.empty()) return w;
  auto d = base::utf8::Decode(w);
  return title(w.substr(0, d.size)) + w.substr(d.size);
}

}  // namespace

std::string convertCase(std::string_view s, Command cmd) {
  switch (cmd) {
    case Uppercase: return upper(s);
    case Lowercase: return lower(s);
    case TitleCase: {
      std::string out;
      char32_t prev = 0;
      for (size_t i = 0; i < s.size();) {
        auto d = base::utf8::Decode(s.substr(i));
        const std::string_view one = s.substr(i, d.size);
        // A character is title-cased when none precedes it or the one before is not a word
        // character, otherwise lower-cased. "fOO bar_baz" becomes "Foo Bar_baz", since the
        // underscore counts as part of the word.
        out += prev && wordRune(prev) ? lower(one) : title(one);
        prev = d.rune;
        // Advances by at least one byte, so the loop ends even if Decode reports a size of 0.
        i += std::max<size_t>(d.size, 1);
      }
      return out;
    }
    case SnakeCase:
    case KebabCase:
    case CamelCase:
    case PascalCase: {
      std::string out;
      // The words are lower-cased and joined afresh, so "parseHTTPResponse" gives
      // parse_http_response or parseHttpResponse. Separators in the input, line breaks and leading
      // underscores included, are not kept.
      const auto words = splitWords(base::utf8::ToRunes(s));
      for (size_t i = 0; i < words.size(); ++i) {
        std::string w = lower(base::utf8::FromRunes(words[i]));
        if (cmd == SnakeCase || cmd == KebabCase) {
          if (i > 0) out += cmd == SnakeCase ? "_" : "-";
          out += w;
        } else {
          out += cmd == PascalCase || i > 0 ? firstTitle(w) : w;
        }
      }
      return out;
    }
    default: return std::string(s);
  }
}

// Turns the selections into disjoint line ranges in ascending order, which relies on sels being
// sorted. Ranges that overlap or touch become one: 2-3 and 4-4 give 2-4, while 2-3 and 5-5 stay
// apart. The callers need the free line between ranges, because their edits may reach into a
// neighbouring line and must not overlap.
std::vector<lineSpan> editor::selLines() const {
  std::vector<lineSpan> out;
  for (const sel& s : sels) {
    auto [from, to] = lineSpanOf(view.text, s);
    if (!out.empty() && from <= out.back().to + 1) out.back().to = std::max(out.back().to, to);
    else out.push_back({from, to});
  }
  return out;
}

bool editor::deleteLines() {
  const rope::Text& t = view.text;
  const int64_t last = t.LineCount() - 1;
  std::vector<Edit> edits;
  for (const lineSpan& sp : selLines()) {
    int64_t start = t.LineStart(sp.from), end = sp.to < last ? t.LineStart(sp.to + 1) : t.Len();
    // The last line has no newline after it, so the one before it goes instead: deleting "b" from
    // "a\nb" removes [1, 3) and leaves "a", not "a\n". When the range covers the whole text there
    // is none to take.
    if (sp.to >= last && sp.from > 0) start = t.LineEnd(sp.from - 1);
    edits.push_back({start, end, ""});
  }
  // Columns are counted in characters and taken before the edit, so that each caret can land in
  // the same column of the line that moves up.
  std::vector<int64_t> cols;
  for (const sel& s : sels)
    cols.push_back(static_cast<int64_t>(base::utf8::RuneCount(t.Slice(t.LineStart(t.LineOf(s.head)), s.head))));
  const std::vector<sel> old = sels;
  return apply(edits, editOther, [&](const moveFn& mv) -> std::optional<std::vector<sel>> {
    std::vector<sel> out = old;
    rope::Text next = t;
    // Builds the resulting text to measure its lines. The edits are applied from last to first so
    // that the offsets of the earlier ones stay valid. t refers to view.text, so apply has to run
    // this callback while that still holds the old text.
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) next = next.Replace(it->Start, it->End, it->Text);
    for (size_t i = 0; i < out.size(); ++i) {
      const int64_t h = mv(out[i].head, biasLeft);
      const int64_t L = next.LineOf(std::clamp<int64_t>(h, 0, next.Len()));
      const int64_t ls = next.LineStart(L), le = next.LineEnd(L);
      int64_t p = ls;
      // Steps one character at a time and stops at the line end, so a caret from a longer line
      // ends up at the end of a shorter one.
      for (int64_t c = 0; c < cols[i] && p < le; ++c) p += next.RuneAt(p).second;
      out[i].anchor = out[i].head = std::min(p, le);
      out[i].goal = -1;
    }
    return out;
  });
}

bool editor::moveLines(int dir) {
  const rope::Text& t = view.text;
  const auto spans = selLines();
  if (spans.empty()) return false;
  // One range at the edge of the text stops the whole command, so several ranges move together or
  // not at all.
  if (dir < 0 && spans.front().from == 0) return false;
  if (dir > 0 && spans.back().to >= t.LineCount() - 1) return false;
  struct shift {
    int64_t from, to, by;
  };
  std::vector<shift> shifts;
  std::vector<Edit> edits;
  for (const lineSpan& sp : spans) {
    const int64_t a = t.LineStart(sp.from), z = t.LineEnd(sp.to);
    const std::string block = t.Slice(a, z);
    if (dir < 0) {
      const std::string prev = t.Line(sp.from - 1);
      // A single edit rewrites the neighbour and the block in swapped order. Moving "ab" up in
      // "x\nab" replaces [0, 4) with "ab\nx" and shifts its selection by -2, the length of "x" and
      // its newline.
      edits.push_back({t.LineStart(sp.from - 1), z, block + "\n" + prev});
      shifts.push_back({a, z, -static_cast<int64_t>(prev.size() + 1)});
    } else {
      const std::string next = t.Line(sp.to + 1);
      edits.push_back({a, t.LineEnd(sp.to + 1), next + "\n" + block});
      shifts.push_back({a, z, static_cast<int64_t>(next.size() + 1)});
    }
  }
  // Copied before apply and put back afterwards, so the folds that result are these and not what
  // apply leaves. A fold that lies wholly inside a moved range shifts by one line; the others keep
  // their line numbers.
  std::vector<fold> kept = folds;
  const std::vector<sel> old = sels;
  const bool ok = apply(edits, editOther, [&](const moveFn&) -> std::optional<std::vector<sel>> {
    std::vector<sel> out = old;
    for (sel& s : out) {
      for (const shift& sh : shifts) {
        // The edit replaces both lines, so selections are shifted by the recorded distance instead
        // of being mapped through the edit. The extra 1 admits a selection that ends just after
        // the block's newline. The break keeps a selection from being shifted twice.
        if (s.start() >= sh.from && s.end() <= sh.to + 1) {
          s.anchor += sh.by;
          s.head += sh.by;
          break;
        }
      }
    }
    return out;
  });
  if (ok) {
    for (fold& f : kept)
      for (const lineSpan& sp : spans)
        if (f.start >= sp.from && f.end <= sp.to) {
          f.start += dir;
          f.end += dir;
          break;
        }
    folds = std::move(kept);
  }
  return ok;
}

bool editor::duplicateLines(bool up) {
  const rope::Text& t = view.text;
  const auto spans = selLines();
  std::vector<Edit> edits;
  for (const lineSpan& sp : spans) {
    const int64_t e = t.LineEnd(sp.to);
    // The copy is inserted below the block in both directions; up only decides which of the two
    // equal copies keeps the selection.
    edits.push_back({e, e, "\n" + t.Slice(t.LineStart(sp.from), e)});
  }
  const std::vector<sel> old = sels;
  return apply(edits, editOther, [&](const moveFn& mv) -> std::optional<std::vector<sel>> {
    std::vector<sel> out = old;
    for (sel& s : out) {
      const int64_t first = t.LineOf(s.start());
      int64_t d = 0;
      const lineSpan* in = nullptr;
      for (size_t i = 0; i < spans.size(); ++i) {
        if (first >= spans[i].from && first <= spans[i].to) {
          in = &spans[i];
          break;
        }
        // Edit i belongs to range i, so this sums the text inserted above the range that holds the
        // selection.
        d += static_cast<int64_t>(edits[i].Text.size());
      }
      if (!in) {
        s.anchor = mv(s.anchor, biasLeft);
        s.head = mv(s.head, biasLeft);
        continue;
      }
      // Going down, the selection also skips the block and its newline. In "ab\ncd" a caret at 1
      // moves by 2 - 0 + 1 = 3 to offset 4, the same column in the copy.
      const int64_t by = up ? d : d + t.LineEnd(in->to) - t.LineStart(in->from) + 1;
      s.anchor += by;
      s.head += by;
    }
    return out;
  });
}

bool editor::joinLines() {
  const rope::Text& t = view.text;
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  const int64_t last = t.LineCount() - 1;
  std::vector<Edit> edits;
  auto join = [&](int64_t L) {
    if (L >= last) return;
    const std::string line = t.Line(L), nextLine = t.Line(L + 1);
    const std::string_view cur = stripRight(line);
    std::string_view next = stripLeft(nextLine);
    // When both lines are line comments the second marker is dropped, so the joined comment
    // carries one marker.
    if (lang && !lang->LineComment.empty() && stripLeft(cur).starts_with(lang->LineComment) &&
        next.starts_with(lang->LineComment))
      next = stripLeft(next.substr(lang->LineComment.size()));
    // A space separates the two parts unless the next line is blank or the joint lies just inside
    // a bracket: "f(" and "x" give "f(x", while "a" and "b" give "a b".
    const bool space = !next.empty() && next.front() != ')' && next.front() != ']' && !cur.ends_with('(') &&
                       !cur.ends_with('[');
    const int64_t from = t.LineStart(L) + static_cast<int64_t>(cur.size());
    // next is a suffix of nextLine, so the difference in size is the number of bytes dropped at
    // its front.
    const int64_t to = t.LineStart(L + 1) + static_cast<int64_t>(nextLine.size() - next.size());
    edits.push_back({from, to, space ? " " : ""});
  };
  for (const lineSpan& sp : selLines()) {
    // A range of one line is joined with the line below it. A longer range joins only its own
    // lines, so its last line is not pulled into what follows.
    if (sp.from == sp.to) join(sp.from);
    else
      for (int64_t L = sp.from; L < sp.to; ++L) join(L);
  }
  return apply(edits, editOther);
}

bool editor::transpose() {
  const rope::Text& t = view.text;
  std::vector<Edit> edits;
  std::vector<sel> out = sels;
  int64_t prevEnd = -1;
  for (sel& s : out) {
    if (!s.empty()) continue;
    int64_t p = s.head;
    const int64_t L = t.LineOf(p), ls = t.LineStart(L);
    // At the end of a line the two characters before the caret are swapped, so "abc" with the
    // caret at 3 becomes "acb".
    if (p == t.LineEnd(L)) p = graphemeLeft(t, p);
    const int64_t a = graphemeLeft(t, p), z = graphemeRight(t, p);
    // Skips a caret with no character on one side, one whose left neighbour would be the newline
    // of the line above, and one whose pair overlaps the pair swapped before it. With carets at 1
    // and 2 in "abc" only the first swaps.
    if (a >= p || p >= z || a < ls || a < prevEnd) continue;
    edits.push_back({a, z, t.Slice(p, z) + t.Slice(a, p)});
    prevEnd = z;
    s.anchor = s.head = z;
    s.goal = -1;
  }
  if (edits.empty()) return false;
  // A swap keeps the byte length, so the positions in out are valid in the new text without
  // mapping.
  return apply(edits, editOther, [&](const moveFn&) { return std::optional(out); });
}

bool editor::indentLines(int dir) {
  const rope::Text& t = view.text;
  const int tab = tabSize();
  const std::string unit = indentUnit();
  std::vector<Edit> edits;
  for (const lineSpan& sp : selLines()) {
    for (int64_t L = sp.from; L <= sp.to; ++L) {
      const std::string line = t.Line(L);
      const int64_t ls = t.LineStart(L);
      if (dir > 0) {
        // Blank lines inside a larger range get no trailing white space, but a blank line on its
        // own is indented.
        if (blankLine(line) && sp.from != sp.to) continue;
        edits.push_back({ls, ls, unit});
      } else if (!line.empty() && line[0] == '\t') {
        edits.push_back({ls, ls + 1, ""});
      } else if (!line.empty() && line[0] == ' ') {
        const auto n = static_cast<int64_t>(line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
        // Goes back to the previous tab stop. With a tab size of 4, six leading spaces lose (6 -
        // 1) % 4 + 1 = 2 and four lose all 4.
        edits.push_back({ls, ls + std::min((n - 1) % tab + 1, n), ""});
      }
    }
  }
  const std::vector<sel> old = sels;
  return apply(edits, editOther, [&](const moveFn& mv) -> std::optional<std::vector<sel>> {
    std::vector<sel> out = old;
    for (sel& s : out) {
      s.goal = -1;
      if (s.empty()) {
        s.anchor = s.head = mv(s.head, biasRight);
        continue;
      }
      auto carry = [&](int64_t end) {
        const bool atLineStart = end == t.LineStart(t.LineOf(end));
        // A selection that starts at a line start keeps its start there, so it includes the new
        // indent. The other ends move along with their text.
        return mv(end, end == s.start() && atLineStart ? biasLeft : biasRight);
      };
      // Both ends are computed before either is stored, because carry compares with s.start(),
      // which changes as soon as one of them is written.
      const int64_t a = carry(s.anchor), h = carry(s.head);
      s.anchor = a;
      s.head = h;
    }
    return out;
  });
}

bool editor::tab() {
  // One non-empty selection is enough to indent lines for all of them; otherwise white space is
  // inserted at each caret.
  if (std::any_of(sels.begin(), sels.end(), [](const sel& s) { return !s.empty(); })) return indentLines(1);
  const rope::Text& t = view.text;
  const int size = tabSize();
  const bool hard = hardTabs();
  return replaceEach(editTyping, false, [&](size_t, const sel& s) {
    if (hard) return std::string("\t");
    const std::string before = t.Slice(t.LineStart(t.LineOf(s.head)), s.head);
    // Columns count characters, as the display lays tabs out, not bytes.
    int col = 0;
    for (size_t i = 0; i < before.size();) {
      const auto d = base::utf8::Decode(std::string_view(before).substr(i));
      // A tab advances to the next multiple of size: with size 4, "a" and a tab reach column 4.
      col = d.rune == '\t' ? col + size - col % size : col + 1;
      i += std::max<size_t>(d.size, 1);
    }
    // Fills up to the next tab stop, so column 6 with size 4 gets 2 spaces and a column on a stop
    // gets a full 4.
    return std::string(static_cast<size_t>(size - col % size), ' ');
  });
}

bool editor::toggleComment() {
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  if (!lang) return false;
  if (lang->LineComment.empty()) return !lang->BlockComment.first.empty() && toggleBlockComment();
  const rope::Text& t = view.text;
  const std::string& mark = lang->LineComment;
  std::vector<Edit> edits;
  for (const lineSpan& sp : selLines()) {
    // Each range is judged on its own. The markers are removed only if every line that is not
    // blank has one; otherwise all of those get one, including lines already commented, so a
    // second toggle restores the mix.
    bool any = false, commented = true;
    size_t minIndent = std::string::npos;
    for (int64_t L = sp.from; L <= sp.to; ++L) {
      const std::string line = t.Line(L);
      if (blankLine(line)) continue;
      any = true;
      const std::string_view ind = indentOf(line);
      minIndent = std::min(minIndent, ind.size());
      if (!std::string_view(line).substr(ind.size()).starts_with(mark)) commented = false;
    }
    if (!any) {
      // With nothing but blank lines the loop leaves commented true, which has to be undone so
      // that a single blank line can receive a marker at its own indent.
      commented = false;
      minIndent = indentOf(t.Line(sp.from)).size();
    }
    for (int64_t L = sp.from; L <= sp.to; ++L) {
      const std::string line = t.Line(L);
      const int64_t ls = t.LineStart(L);
      const bool isBlank = blankLine(line);
      if (commented) {
        if (isBlank) continue;
        const auto at = static_cast<int64_t>(indentOf(line).size());
        int64_t len = static_cast<int64_t>(mark.size());
        // Takes one space after the marker with it, the one that commenting adds, and leaves
        // deeper alignment alone.
        if (static_cast<size_t>(at + len) < line.size() && line[static_cast<size_t>(at + len)] == ' ') ++len;
        edits.push_back({ls + at, ls + at + len, ""});
      } else if (!isBlank || sp.from == sp.to) {
        // The markers line up at the smallest indent of the range: lines indented by 2 and 4 both
        // get theirs at column 2.
        const auto at = static_cast<int64_t>(std::min(line.size(), minIndent));
        edits.push_back({ls + at, ls + at, mark + " "});
      }
    }
  }
  const std::vector<sel> old = sels;
  return apply(edits, editOther, [&](const moveFn& mv) -> std::optional<std::vector<sel>> {
    std::vector<sel> out = old;
    for (sel& s : out) {
      s.anchor = mv(s.anchor, biasRight);
      s.head = mv(s.head, biasRight);
    }
    return out;
  });
}

bool editor::toggleBlockComment() {
  const Language* lang = view.buf ? view.buf->Language() : nullptr;
  if (!lang || lang->BlockComment.first.empty()) return false;
  const auto& [open, close] = lang->BlockComment;
  const rope::Text& t = view.text;
  std::vector<Edit> edits;
  for (const sel& s : sels) {
    int64_t a = s.start(), z = s.end();
    // A caret stands for its line without the indent, so the opening mark goes in front of the
    // first visible character.
    if (s.empty()) {
      const int64_t L = t.LineOf(s.head);
      a = t.LineStart(L) + static_cast<int64_t>(indentOf(t.Line(L)).size());
      z = t.LineEnd(L);
    }
    const std::string x = t.Slice(a, z);
    // The size check keeps the two marks from sharing bytes: with two-byte marks, a text of three
    // bytes could both start with one and end with the other.
    if (x.size() >= open.size() + close.size() && x.starts_with(open) && x.ends_with(close)) {
      auto ol = static_cast<int64_t>(open.size()), cl = static_cast<int64_t>(close.size());
      // The inner spaces go only as a pair and only if they are two different bytes. With a single
      // space between the marks, just the marks are removed and the space remains.
      if (x.size() >= open.size() + close.size() + 2 && x[open.size()] == ' ' && x[x.size() - close.size() - 1] == ' ') {
        ++ol;
        ++cl;
      }
      edits.push_back({a, a + ol, ""});
      edits.push_back({z - cl, z, ""});
    } else {
      edits.push_back({a, a, open + " "});
      edits.push_back({z, z, " " + close});
    }
  }
  return apply(edits, editOther);
}

bool editor::manipulateLines(Command cmd) {
  const rope::Text& t = view.text;
  auto spans = selLines();
  // A caret or a selection within one line means the whole text.
  if (spans.size() == 1 && spans[0].from == spans[0].to) spans = {{0, t.LineCount() - 1}};
  std::vector<Edit> edits;
  for (const lineSpan& sp : spans) {
    const int64_t a = t.LineStart(sp.from), z = t.LineEnd(sp.to);
    const std::string block = t.Slice(a, z);
    std::vector<std::string_view> lines;
    for (size_t i = 0;;) {
      const size_t nl = block.find('\n', i);
      // The lines are views into block, which has to live until they are joined again. Text after
      // the last newline counts as a line, so a block that ends in a newline has an empty last
      // line that takes part like the others.
      lines.push_back(std::string_view(block).substr(i, nl == std::string::npos ? std::string::npos : nl - i));
      if (nl == std::string::npos) break;
      i = nl + 1;
    }
    switch (cmd) {
      // Compares bytes, so ASCII capitals sort before small letters.
      case SortLines: std::stable_sort(lines.begin(), lines.end()); break;
      case SortLinesCaseInsensitive: {
        std::vector<std::pair<std::string, std::string_view>> keyed;
        // Each line is lower-cased once instead of in every comparison. Lines that differ only in
        // case have equal keys and keep their order.
        for (auto l : lines) keyed.emplace_back(lower(l), l);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (size_t i = 0; i < lines.size(); ++i) lines[i] = keyed[i].second;
        break;
      }
      case ReverseLines: std::reverse(lines.begin(), lines.end()); break;
      case UniqueLines: {
        std::unordered_set<std::string_view> seen;
        // insert reports false for a line already seen, so the first of each set of equal lines
        // stays in place. The set holds views of block, so moving the elements of lines does not
        // disturb it.
        std::erase_if(lines, [&](std::string_view l) { return !seen.insert(l).second; });
        break;
      }
      default: return false;
    }
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) joined += "\n";
      joined += lines[i];
    }
    edits.push_back({a, z, std::move(joined)});
  }
  const std::vector<sel> old = sels;
  return apply(edits, editOther, [&](const moveFn& mv) -> std::optional<std::vector<sel>> {
    std::vector<sel> out = old;
    int64_t n = t.Len();
    // The length of the new text, used to clamp carets, which keep their offset. Removing the
    // repeated line from "b\na\nb" gives 5 + 3 - 5 = 3, so a caret at 5 moves to 3.
    for (const Edit& e : edits) n += static_cast<int64_t>(e.Text.size()) - (e.End - e.Start);
    for (sel& s : out) {
      if (s.empty()) {
        s.anchor = s.head = std::min(s.head, n);
        s.goal = -1;
        continue;
      }
      for (const Edit& e : edits) {
        if (s.start() >= e.Start && s.end() <= e.End + 1) {
          // A selection grows to cover the whole rewritten block, since its old ends no longer
          // mark the same lines.
          const int64_t st = mv(e.Start, biasLeft);
          s.anchor = st;
          s.head = st + static_cast<int64_t>(e.Text.size());
          break;
        }
      }
    }
    return out;
  });
}

bool editor::convertCaseSels(Command cmd) {
  const std::string extra = wordChars();
  for (sel& s : sels) {
    if (!s.empty()) continue;
    auto [a, z] = wordAt(view.text, s.head, extra);
    s.anchor = a;
    s.head = z;
  }
  // Two carets in one word have just been widened to the same range, so they are merged before the
  // replacement would edit that word twice.
  sels = mergeSels(std::move(sels));
  const rope::Text& t = view.text;
  return replaceEach(editOther, true, [&](size_t, const sel& s) { return convertCase(t.Slice(s.start(), s.end()), cmd); });
}

}  // namespace vexa::editor
