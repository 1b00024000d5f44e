/*
 * Parses markdown source into a tree of blocks. ParseWith cuts the source to a size limit, repairs
 * its bytes, has clean rewrite it, splits it into lines with tabs expanded, and hands them to
 * parseBlocks. That function tries the block kinds in a fixed order and calls itself on the inner
 * lines of quotes and list items. The small recognisers each look at a single line without its
 * line feed, and those with output pointers accept null when the caller needs just the answer.
 */
#include <algorithm>

#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/markdown/markdown.h"

namespace kelvo::markdown {
namespace {

// Source bytes kept when Options.Max is zero or negative.
constexpr int kDefaultMax = 32768;
// Bounds the recursion of parseBlocks. At this depth quote and list markers are no longer opened
// and fall through to the later kinds.
constexpr int kMaxDepth = 8;
constexpr size_t kMaxColumns = 64;
// One more than kMaxColumns, since a row of 64 cells with outer pipes has 65 of them.
constexpr size_t kMaxPipes = 65;
// Limit on the cells of one table, its header included.
constexpr size_t kMaxCells = 4096;

size_t indentOf(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

// Only spaces count, which is enough because ParseWith has expanded the tabs before the lines get
// here.
bool blank(std::string_view s) { return indentOf(s) == s.size(); }

std::string_view dropLeading(std::string_view s) { return s.substr(indentOf(s)); }

// Unlike substr, gives an empty view when n is past the end. That happens for a bare "-", whose
// content offset is 2 while the line has one byte.
std::string_view from(std::string_view s, size_t n) { return n >= s.size() ? std::string_view() : s.substr(n); }

// Every maximal run of invalid bytes becomes one U+FFFD, and every CR LF pair a line feed.
// Runs of ASCII other than carriage returns are copied whole; only the other bytes are looked
// at one character at a time.
std::string prepare(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // True while inside a run of invalid bytes, so that the run gets a single replacement. Valid
  // text of either kind ends the run.
  bool inBad = false;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    size_t run = i;
    while (run < n && p[run] < 0x80 && p[run] != '\r') ++run;
    if (run > i) {
      out.append(s.substr(i, run - i));
      inBad = false;
      i = run;
      continue;
    }
    if (p[i] == '\r') {
      // Before a line feed the carriage return is dropped here, and the line feed goes out with
      // the next ASCII run. A lone one is kept.
      if (i + 1 >= n || p[i + 1] != '\n') out.push_back('\r');
      inBad = false;
      ++i;
      continue;
    }
    auto d = base::utf8::Decode(s.substr(i));
    if (!d.valid) {
      if (!inBad) base::utf8::Append(out, base::utf8::kReplacement);
      inBad = true;
    } else {
      out.append(s.substr(i, d.size));
      inBad = false;
    }
    i += d.size;
  }
  return out;
}

std::string joinLines(const std::vector<std::string_view>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

}  // namespace

// Recognises the opening line of a fenced code block: at most three spaces, then three or more of
// the same mark. "  ~~~ cpp x" gives mark '~', length 3 and info "cpp x".
bool fence(std::string_view s, Fence* out) {
  size_t ind = indentOf(s);
  if (ind > 3 || ind >= s.size()) return false;
  char ch = s[ind];
  if (ch != '`' && ch != '~') return false;
  size_t j = ind;
  while (j < s.size() && s[j] == ch) ++j;
  if (j - ind < 3) return false;
  std::string_view info = base::text::TrimSpace(s.substr(j));
  // With backticks in the info the line is inline code such as ```a```, not a fence. Tilde fences
  // have no such limit.
  if (ch == '`' && info.find('`') != std::string_view::npos) return false;
  if (out != nullptr) {
    out->ch = ch;
    out->n = static_cast<int>(j - ind);
    out->info = std::string(info);
  }
  return true;
}

// The closing run may be longer than the opening one but not shorter, and only spaces may follow.
// For an opening of 3, "````" closes and "``` x" does not.
bool closes(std::string_view s, char ch, int n) {
  size_t ind = indentOf(s);
  if (ind > 3) return false;
  size_t j = ind;
  while (j < s.size() && s[j] == ch) ++j;
  if (static_cast<int>(j - ind) < n) return false;
  return blank(s.substr(j));
}

bool heading(std::string_view s, int* level, std::string* text) {
  size_t ind = indentOf(s);
  if (ind > 3) return false;
  size_t j = ind;
  while (j < s.size() && s[j] == '#') ++j;
  size_t n = j - ind;
  if (n < 1 || n > 6) return false;
  // "#tag" is ordinary text; the marks must be followed by a space or the end of the line.
  if (j < s.size() && s[j] != ' ') return false;
  std::string_view t = base::text::TrimSpace(s.substr(j));
  std::string_view stripped = t;
  while (!stripped.empty() && stripped.back() == '#') stripped.remove_suffix(1);
  // Closing marks go only when a space stands before them or nothing else is left: "## a ##" gives
  // "a", while "# C#" keeps "C#".
  if (stripped.size() != t.size() && (stripped.empty() || stripped.back() == ' ')) t = base::text::TrimSpace(stripped);
  if (level != nullptr) *level = static_cast<int>(n);
  if (text != nullptr) *text = std::string(t);
  return true;
}

// Three or more of one mark, with spaces allowed between them. "- - -" also looks like a list
// item, so callers must test for a rule first.
bool rule(std::string_view s) {
  if (indentOf(s) > 3) return false;
  char mark = 0;
  int n = 0;
  for (char c : s) {
    if (c == ' ') continue;
    if (c != '*' && c != '-' && c != '_') return false;
    if (mark != 0 && c != mark) return false;
    mark = c;
    ++n;
  }
  return n >= 3;
}

// Returns the heading level an underline gives to the paragraph above it, or 0. A single mark is
// enough. "---" is a rule as well, so the meaning depends on whether a paragraph is open.
int setext(std::string_view s) {
  if (indentOf(s) > 3) return 0;
  std::string_view t = base::text::TrimSpace(s);
  if (t.empty()) return 0;
  if (std::all_of(t.begin(), t.end(), [](char c) { return c == '='; })) return 1;
  if (std::all_of(t.begin(), t.end(), [](char c) { return c == '-'; })) return 2;
  return 0;
}

// content is the column where the item's text begins and that later lines must reach to belong to
// it: 2 for "- a", 4 for "10. x". It can lie past the end of the line, so slice with from.
bool listItem(std::string_view s, ListMarker* out) {
  size_t ind = indentOf(s);
  if (ind > 3 || ind >= s.size()) return false;
  size_t end = 0;
  bool ordered = false;
  char c = s[ind];
  if (c == '-' || c == '+' || c == '*') {
    end = ind + 1;
  } else {
    size_t j = ind;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
    size_t digits = j - ind;
    // At most nine digits, then '.' or ')'; otherwise a long number opening a sentence would
    // become a list item.
    if (digits < 1 || digits > 9 || j >= s.size() || (s[j] != '.' && s[j] != ')')) return false;
    end = j + 1;
    ordered = true;
  }
  if (end < s.size() && s[end] != ' ') return false;
  size_t spaces = 0;
  while (end + spaces < s.size() && s[end + spaces] == ' ') ++spaces;
  size_t content = end + spaces;
  // With more than four spaces just one belongs to the marker, and the rest stays as indentation,
  // so "-      x" holds an indented code block.
  if (spaces == 0 || spaces > 4 || blank(from(s, end))) content = end + 1;
  if (out != nullptr) {
    out->ordered = ordered;
    out->number = ordered ? std::string(s.substr(ind, end - ind)) : std::string();
    out->content = content;
  }
  return true;
}

bool quote(std::string_view s, std::string_view* rest) {
  size_t ind = indentOf(s);
  if (ind > 3 || ind >= s.size() || s[ind] != '>') return false;
  size_t j = ind + 1;
  // One space after the mark belongs to it; further ones are kept, since they can make indented
  // code.
  if (j < s.size() && s[j] == ' ') ++j;
  if (rest != nullptr) *rest = s.substr(j);
  return true;
}

// Tells whether a line ends an open paragraph. Empty list items do not, and ordered ones only when
// numbered 1, so a wrapped line that starts with "1984. " remains text.
bool interrupts(std::string_view s) {
  if (fence(s, nullptr) || heading(s, nullptr, nullptr) || quote(s, nullptr) || rule(s)) return true;
  ListMarker m;
  if (listItem(s, &m) && !blank(from(s, m.content))) {
    if (!m.ordered) return true;
    return m.number == "1." || m.number == "1)";
  }
  return false;
}

// Splits a table row at pipes that are neither escaped nor inside a code span. "| a | b\\|c |"
// gives "a" and "b|c". An empty row gives one empty cell, so the result has at least one entry.
std::vector<std::string> cells(std::string_view s) {
  s = base::text::TrimSpace(s);
  if (!s.empty() && s.front() == '|') s.remove_prefix(1);
  // A final pipe after a backslash is cell text, not the border.
  if (!s.empty() && s.back() == '|' && !(s.size() >= 2 && s[s.size() - 2] == '\\')) s.remove_suffix(1);
  std::vector<std::string> out;
  auto finish = [&](std::string_view cell) {
    std::string c;
    for (size_t i = 0; i < cell.size(); ++i) {
      // Only the escape of a pipe is resolved; other backslashes remain for the inline parser.
      if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '|') {
        c.push_back('|');
        ++i;
      } else {
        c.push_back(cell[i]);
      }
    }
    out.emplace_back(base::text::TrimSpace(c));
  };
  size_t start = 0;
  size_t open = 0;  // length of the open code span's backtick run, 0 when none
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (c == '\\') {
      i += 2;
      continue;
    }
    if (c == '`') {
      size_t j = i;
      while (j < s.size() && s[j] == '`') ++j;
      size_t k = j - i;
      if (open == 0) {
        // Pipes do not split until a run of exactly this length comes; a run of another length is
        // part of the code.
        open = k;
      } else if (k == open) {
        open = 0;
      }
      i = j;
      continue;
    }
    if (c == '|' && open == 0) {
      finish(s.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  finish(start <= s.size() ? s.substr(start) : std::string_view());
  return out;
}

// Reads the line under a table header. Every cell must be dashes with an optional colon at either
// end: "|:-|-:|:-:|" gives left, right and center.
bool delimiterRow(std::string_view s, std::vector<enum Align>* aligns) {
  if (s.find('-') == std::string_view::npos) return false;
  // Checked before splitting, so a line packed with pipes does not build a huge list of cells.
  if (static_cast<size_t>(std::count(s.begin(), s.end(), '|')) > kMaxPipes) return false;
  std::vector<enum Align> out;
  for (const auto& cell : cells(s)) {
    std::string_view t = base::text::TrimSpace(cell);
    bool left = !t.empty() && t.front() == ':';
    bool right = !t.empty() && t.back() == ':';
    while (!t.empty() && t.front() == ':') t.remove_prefix(1);
    while (!t.empty() && t.back() == ':') t.remove_suffix(1);
    if (t.empty() || !std::all_of(t.begin(), t.end(), [](char c) { return c == '-'; })) return false;
    out.push_back(left && right ? AlignCenter : left ? AlignLeft : right ? AlignRight : AlignNone);
  }
  if (out.empty()) return false;
  if (aligns != nullptr) *aligns = std::move(out);
  return true;
}

// Tab stops are four columns apart and counted in characters, not bytes: in "a\\tb" the tab stands
// at column 1 and becomes three spaces.
std::string expandTabs(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  size_t col = 0;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\t') {
      size_t n = 4 - col % 4;
      out.append(n, ' ');
      col += n;
      ++i;
      continue;
    }
    auto d = base::utf8::Decode(s.substr(i));
    out.append(s.substr(i, d.size));
    i += d.size;
    ++col;
  }
  return out;
}

// Each branch consumes at least one line, which keeps the loop finite. Blocks copy their text, so
// the views in lines need to live only during the call.
std::vector<Block> parseBlocks(const std::vector<std::string_view>& lines, int depth) {
  std::vector<Block> out;
  const size_t n = lines.size();
  size_t i = 0;
  while (i < n) {
    std::string_view line = lines[i];
    if (blank(line)) {
      ++i;
      continue;
    }
    Fence f;
    if (fence(line, &f)) {
      Block b;
      b.Kind = KindCode;
      // Stays true when the lines run out before a closing fence.
      b.Open = true;
      b.Lang = f.info.substr(0, f.info.find(' '));
      size_t ind = indentOf(line);
      ++i;
      while (i < n) {
        std::string_view l = lines[i];
        ++i;
        if (closes(l, f.ch, f.n)) {
          b.Open = false;
          break;
        }
        // Removes at most the indentation of the opening fence, so deeper indentation of the code
        // survives.
        b.Lines.emplace_back(l.substr(std::min(indentOf(l), ind)));
      }
      out.push_back(std::move(b));
      continue;
    }
    size_t ind = indentOf(line);
    if (ind >= 4) {
      Block b;
      b.Kind = KindCode;
      // Blank lines inside the code are kept; those at its end are consumed too but taken out
      // below.
      while (i < n && (blank(lines[i]) || indentOf(lines[i]) >= 4)) {
        b.Lines.emplace_back(from(lines[i], 4));
        ++i;
      }
      while (!b.Lines.empty() && blank(b.Lines.back())) b.Lines.pop_back();
      out.push_back(std::move(b));
      continue;
    }

    int level = 0;
    std::string text;
    if (heading(line, &level, &text)) {
      Block b;
      b.Kind = KindHeading;
      b.Level = level;
      b.Text = std::move(text);
      out.push_back(std::move(b));
      ++i;
      continue;
    }
    // Must come before the list test, or "* * *" would open an item.
    if (rule(line)) {
      Block b;
      b.Kind = KindRule;
      out.push_back(std::move(b));
      ++i;
      continue;
    }
    std::string_view rest;
    if (depth < kMaxDepth && quote(line, &rest)) {
      std::vector<std::string_view> inner{rest};
      ++i;
      while (i < n) {
        std::string_view l = lines[i];
        std::string_view r;
        if (quote(l, &r)) {
          inner.emplace_back(r);
        } else if (blank(l) || interrupts(l) || blank(inner.back())) {
          break;
        } else {
          inner.emplace_back(l);
        }
        ++i;
      }
      Block b;
      b.Kind = KindQuote;
      b.Children = parseBlocks(inner, depth + 1);
      if (!b.Children.empty() && b.Children[0].Kind == KindParagraph) {
        auto [kind, after] = alert(b.Children[0].Text);
        if (!kind.empty()) {
          b.Alert = std::move(kind);
          b.Children[0].Text = std::move(after);
        }
      }
      out.push_back(std::move(b));
      continue;
    }
    ListMarker m;
    if (depth < kMaxDepth && listItem(line, &m)) {
      std::vector<std::string_view> inner{from(line, m.content)};
      ++i;
      while (i < n) {
        std::string_view l = lines[i];
        if (blank(l)) {
          size_t k = i;
          while (k < n && blank(lines[k])) ++k;
          // Blank lines belong to the item only if the text after them is indented far enough.
          // Otherwise they are left for the outer loop.
          if (k == n || indentOf(lines[k]) < m.content) break;
          for (; i < k; ++i) inner.emplace_back();
          continue;
        }
        if (indentOf(l) < m.content) {
          // A less indented line can only continue text. Any list marker ends the item here, so
          // "3. x" follows "2. y" although interrupts accepts just number 1.
          if (blank(inner.back()) || interrupts(l) || listItem(l, nullptr)) break;
          inner.emplace_back(dropLeading(l));
        } else {
          inner.emplace_back(l.substr(m.content));
        }
        ++i;
      }
      Block b;
      b.Kind = KindListItem;
      b.Ordered = m.ordered;
      b.Number = m.number;
      // A reference into inner, valid because nothing is appended from here on. Shortening it
      // removes the task box before the content is parsed.
      std::string_view& first = inner[0];
      if (first.size() >= 3 && first[0] == '[' && first[2] == ']' &&
          (first.size() == 3 || first[3] == ' ')) {
        // 1 is an open task, 2 a done one; 0 means the brackets are ordinary text.
        int8_t task = first[1] == ' ' ? 1 : (first[1] == 'x' || first[1] == 'X') ? 2 : 0;
        if (task != 0) {
          b.Task = task;
          size_t j = 3;
          while (j < first.size() && first[j] == ' ') ++j;
          first.remove_prefix(j);
        }
      }
      b.Children = parseBlocks(inner, depth + 1);
      out.push_back(std::move(b));
      continue;
    }
    std::vector<enum Align> aligns;
    // Looked for only where a new block starts, so a table cannot break into a paragraph above it.
    if (i + 1 < n && line.find('|') != std::string_view::npos && delimiterRow(lines[i + 1], &aligns)) {
      auto header = cells(line);
      // When the column counts differ, the lines fall through and become a paragraph.
      if (header.size() == aligns.size() && header.size() <= kMaxColumns) {
        Block b;
        b.Kind = KindTable;
        b.Header = std::move(header);
        b.Align = std::move(aligns);
        size_t cols = b.Header.size();
        i += 2;
        // The 2 stands for the header and the row about to be added. With 64 columns this lets in
        // 63 rows: 64 * 64 = 4096.
        while (i < n && (b.Rows.size() + 2) * cols <= kMaxCells) {
          std::string_view l = lines[i];
          if (blank(l) || l.find('|') == std::string_view::npos || interrupts(l)) break;
          auto row = cells(l);
          // Short rows are filled with empty cells and extra cells are dropped, so all rows match
          // the header.
          row.resize(cols);
          b.Rows.push_back(std::move(row));
          ++i;
        }
        out.push_back(std::move(b));
        continue;
      }
    }

    std::vector<std::string_view> para{dropLeading(line)};
    int setextLevel = 0;
    ++i;
    while (i < n) {
      std::string_view l = lines[i];
      if (blank(l)) break;
      // Must come before interrupts, which would take "---" for a rule.
      if (int lv = setext(l); lv != 0) {
        setextLevel = lv;
        ++i;
        break;
      }
      if (interrupts(l)) break;
      para.push_back(dropLeading(l));
      ++i;
    }
    Block b;
    // Spaces at line ends stay inside the text, because two of them before a line feed mean a hard
    // break to the inline parser.
    b.Text = joinLines(para);
    while (!b.Text.empty() && b.Text.back() == ' ') b.Text.pop_back();
    if (setextLevel != 0) {
      b.Kind = KindHeading;
      b.Level = setextLevel;
    }
    out.push_back(std::move(b));
  }
  return out;
}

ParseResult ParseWith(std::string_view src, Options opt) {
  ParseResult res;
  size_t limit = opt.Max > 0 ? static_cast<size_t>(opt.Max) : kDefaultMax;
  if (src.size() > limit) {
    size_t nl = src.substr(0, limit).rfind('\n');
    // Cuts at the last line feed within the limit, to end on a whole line. A single overlong line
    // is cut at the limit itself, and prepare replaces a character split there if its bytes become
    // invalid.
    src = nl == std::string_view::npos ? src.substr(0, limit) : src.substr(0, nl);
    res.cut = true;
  }
  // Bytes are repaired first, so the patterns in clean meet valid UTF-8 and plain line feeds. The
  // result owns its text, and the temporary lives until clean returns.
  const std::string cleaned = clean(prepare(src), opt);
  // The lines are views of the cleaned text, or of their tab-expanded copies; the blocks copy
  // what they keep, so both live only as long as the parse.
  std::vector<std::string_view> lines;
  std::vector<std::string> expanded;
  std::vector<std::pair<size_t, size_t>> tabbed;  // line index, index into expanded
  size_t start = 0;
  for (;;) {
    size_t nl = cleaned.find('\n', start);
    std::string_view l = std::string_view(cleaned).substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (l.find('\t') != std::string_view::npos) {
      tabbed.emplace_back(lines.size(), expanded.size());
      expanded.push_back(expandTabs(l));
    }
    // A tabbed line is stored in its raw form for now and replaced after the loop. Source ending
    // in a line feed adds an empty last line, which parseBlocks skips.
    lines.push_back(l);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // Views of the copies may be taken only now: growing the vector moves its strings, and the bytes
  // of short ones move with them.
  for (auto [line, k] : tabbed) lines[line] = expanded[k];
  res.blocks = parseBlocks(lines, 0);
  return res;
}

ParseResult Parse(std::string_view src) { return ParseWith(src, Options{}); }

}  // namespace kelvo::markdown
