// Links under the pointer: hyperlinks programs attach to cells, URLs in the text and, when
// the owner opens them, file paths; with their spans and the trimming of trailing punctuation.

#include <algorithm>
#include <cmath>

#include "base/regex.h"
#include "base/utf8.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {
namespace {

const base::Regex& urlPattern() {
  // Compiled once, on the first call, and shared by later ones. The pattern runs on to a space,
  // quote, angle bracket or control character, so it also picks up closing punctuation, which
  // trimURL() takes off.
  static const base::Regex re =
      *base::Regex::Compile(R"((?:https?|ftp|file)://[^\s"'<>`\x00-\x1f]+|mailto:[^\s"'<>`]+)");
  return re;
}

const base::Regex& pathPattern() {
  // Three shapes: a path from /, ~/, ./ or ../; a relative one with at least one slash; and a bare
  // name with an extension. Each may end in a line and column, as in src/main.cc:12:5.
  static const base::Regex re = *base::Regex::Compile(
      R"((?:(?:~|\.{1,2})?/[^\s"'<>`\x00-\x1f:]+|[\w.@+-]+(?:/[\w.@+-]+)+/?)(?::\d+(?::\d+)?)?|[\w@+-][\w.@+-]*\.\w+(?::\d+(?::\d+)?)?)");
  return re;
}

// Compiled when the package starts, so a bad pattern shows at once.
[[maybe_unused]] const bool kCompiled = (urlPattern(), pathPattern(), true);

}  // namespace

// Strips from the end until a character belongs. A closing bracket goes only while it outnumbers
// its opening one: from wiki/A_(b)). the full stop goes, then one bracket, 2 against 1, and
// wiki/A_(b) stays.
std::string trimURL(std::string u) {
  while (!u.empty()) {
    char c = u.back();
    if (c == '.' || c == ',' || c == ':' || c == ';' || c == '!' || c == '?') {
      u.pop_back();
      continue;
    }
    char open = c == ')' ? '(' : c == ']' ? '[' : c == '}' ? '{' : 0;
    if (open != 0 && std::count(u.begin(), u.end(), c) > std::count(u.begin(), u.end(), open)) {
      u.pop_back();
      continue;
    }
    break;
  }
  return u;
}

namespace {

// The first match of the pattern covering col, trimmed, accepted by keep.
std::optional<foundLink> search(const base::Regex& re, std::u32string_view text, std::span<const int> cols, int col,
                                bool (*keep)(std::string_view)) {
  // The regex works on UTF-8 bytes and cols on code points, so index leads from a match's byte
  // offset back to its code point.
  std::string joined;
  std::vector<size_t> index;  // code points before each byte
  index.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    std::string enc = base::utf8::Encode(text[i]);
    joined += enc;
    // One entry per byte: a two-byte character at position 3 adds 3 twice.
    index.insert(index.end(), enc.size(), i);
  }
  index.push_back(text.size());
  for (const base::Regex::Span& m : re.FindAll(joined)) {
    std::string s = trimURL(joined.substr(m.begin, m.end - m.begin));
    // keep judges the trimmed text, the same text that would be returned.
    if (s.empty() || (keep != nullptr && !keep(s))) continue;
    size_t start = index[m.begin];
    size_t n = base::utf8::RuneCount(s);
    // Keeps both lookups below inside cols; with n at 0 the last one would read before the start.
    if (start + n > cols.size() || n == 0) continue;
    int first = cols[start], last = cols[start + n - 1];
    // The end column is exclusive: a match on columns 4 to 6 gives 4 and 7. The row stays 0 until
    // linkAt() sets it.
    if (first <= col && last >= col) return foundLink{std::move(s), false, {0, first, last + 1}};
  }
  return std::nullopt;
}

// Turns down plain numbers, which the bare-name pattern also matches: 3.14 has no letter, slash or
// colon, while a.txt has letters.
bool pathLike(std::string_view s) {
  if (s.find('/') != std::string_view::npos || s.find(':') != std::string_view::npos) return true;
  return std::any_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

std::optional<foundLink> matchAt(std::u32string_view text, std::span<const int> cols, int col) {
  return search(urlPattern(), text, cols, col, nullptr);
}

std::optional<foundLink> pathAt(std::u32string_view text, std::span<const int> cols, int col) {
  auto f = search(pathPattern(), text, cols, col, pathLike);
  if (f) f->path = true;
  return f;
}

std::pair<int, int> view::cellUnder(float x, float y) const {
  // Scaled to pixels first, then taken from the grid's origin: x 30 at scale 2 with ox 4 and cells
  // 16 wide is 56 / 16, column 3. A point outside the grid gives the nearest edge cell.
  int c = static_cast<int>(std::floor((x * scale - static_cast<float>(ox)) / static_cast<float>(std::max(cellW, 1))));
  int r = static_cast<int>(
      std::floor((y * scale - static_cast<float>(oy) - pull * scale) / static_cast<float>(std::max(cellH, 1))));
  return {std::clamp(c, 0, std::max(cols - 1, 0)), std::clamp(r, 0, std::max(rows - 1, 0))};
}

std::string view::hyperlinkAt(vt::Terminal& term, int col, int row) {
  auto ref = term.CellAt(col, row);
  return ref ? term.Hyperlink(*ref) : std::string();
}

std::optional<foundLink> view::linkAt(vt::Terminal& term, int col, int row) {
  // A hyperlink set by the program wins over whatever the cell's text looks like.
  if (std::string target = hyperlinkAt(term, col, row); !target.empty()) {
    // The span grows both ways over cells with the same target, within this row only.
    int x0 = col, x1 = col + 1;
    while (x0 > 0 && hyperlinkAt(term, x0 - 1, row) == target) --x0;
    while (x1 < cols && hyperlinkAt(term, x1, row) == target) ++x1;
    return foundLink{std::move(target), false, {row, x0, x1}};
  }
  auto [text, at] = term.RowText(row);
  if (text.empty()) return std::nullopt;
  std::u32string_view tv(text.data(), text.size());
  auto found = matchAt(tv, at, col);
  // Paths are tried only when no URL covers the cell and the owner has a handler to open them.
  if (!found && t.opts_.OpenLink) found = pathAt(tv, at, col);
  if (found) found->span.row = row;
  return found;
}

std::optional<foundLink> view::linkUnder(vt::Terminal& term, ui::Modifiers mods, float x, float y) {
  // Links react only with Super held, and not during a selection, while reporting is set, over the
  // scrollbar or before the cells have a size.
  if (!(mods & ui::ModSuper) || selecting || reporting || cellW == 0 || overScrollbar(term, x, y)) return std::nullopt;
  auto [c, r] = cellUnder(x, y);
  return linkAt(term, c, r);
}

void view::setHover(const std::optional<foundLink>& l) {
  if (l) {
    hover = l->span;
    hoverLink = l->target;
    hoverPath = l->path;
  } else {
    // The empty span is what hovered() tests; target and path flag are cleared with it so that
    // none outlives the link.
    hover = {};
    hoverLink.clear();
    hoverPath = false;
  }
}

std::optional<hoveredLink> Terminal::HoveredLink() {
  std::lock_guard lock(mu_);
  return v_ ? v_->hovered() : std::nullopt;
}

std::optional<hoveredLink> view::hovered() const {
  // A zero scale would divide by zero below.
  if (scale == 0 || hover.empty()) return std::nullopt;
  const view& v = *this;
  float s = v.scale, cw = static_cast<float>(v.cellW), ch = static_cast<float>(v.cellH);
  hoveredLink h;
  h.target = v.hoverLink;
  h.path = v.hoverPath;
  // Pixels back to the units of box: with scale 2, ox 4, cells 16 wide and columns 3 to 5, the
  // left edge is box.X + 2 + 24 and the width 16.
  h.rect = {v.box.X + static_cast<float>(v.ox) / s + static_cast<float>(v.hover.x0) * cw / s,
            v.box.Y + static_cast<float>(v.oy) / s + static_cast<float>(v.hover.row) * ch / s,
            static_cast<float>(v.hover.x1 - v.hover.x0) * cw / s, ch / s};
  return h;
}

}  // namespace vexa::terminal
