// Go to line: parsing "N", "+N", "-N" and "N:C" against the caret's line, the live preview
// scroll, the jump and the way back.

#include <algorithm>
#include <limits>

#include "base/utf8.h"
#include "vexa/ui/editor/state.h"

namespace vexa::editor {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A decimal integer with an optional sign; digits past the range saturate instead of
// overflowing.
std::optional<int64_t> parseInt(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  constexpr int64_t big = std::numeric_limits<int64_t>::max();
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // The test comes before the multiplication, so v never overflows. Once v reaches big it stays
    // there, while later characters are still checked to be digits.
    v = v > (big - d) / 10 ? big : v * 10 + d;
  }
  return neg ? -v : v;
}

// Overflow needs both operands on the same side of zero, so the sign of b tells which limit was
// passed.
int64_t addSat(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

}  // namespace

void editor::openGoTo() {
  goTo.open = true;
  goTo.text.clear();
  goTo.focus = true;
  // Previews scroll the view, and closeGoTo(true) uses these values to undo that.
  goTo.savedY = scrollY;
  goTo.savedX = scrollX;
  goTo.preview = -1;
  needsBuild = true;
}

void editor::closeGoTo(bool restore) {
  goTo.open = false;
  if (restore) {
    setScroll(goTo.savedY);
    scrollX = goTo.savedX;
  }
  goTo.preview = -1;
  refocus = true;
  needsBuild = true;
}

// Typed lines and columns count from 1, the result from 0. With the caret on line index 10, "+3"
// gives 13, while "5" gives 4.
std::optional<Pos> editor::goToTarget() {
  std::string_view s = trim(goTo.text);
  if (s.empty()) return std::nullopt;
  const rope::Text& t = view.text;
  const int64_t cur = t.LineOf(std::clamp<int64_t>(primary().head, 0, t.Len()));
  int rel = 0;
  if (s.front() == '+' || s.front() == '-') {
    rel = s.front() == '+' ? 1 : -1;
    s.remove_prefix(1);
  }
  const size_t colon = s.find(':');
  const auto n = parseInt(trim(s.substr(0, colon)));
  if (!n) return std::nullopt;
  int64_t col = 1;
  if (colon != std::string_view::npos) {
    const auto c = parseInt(trim(s.substr(colon + 1)));
    // A missing, unreadable or non-positive column means the first one; only a bad line number
    // rejects the input.
    col = c && *c > 0 ? *c : 1;
  }
  int64_t line = rel > 0 ? addSat(cur, *n) : rel < 0 ? addSat(cur, *n == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max() : -*n) : addSat(*n, -1);
  line = std::max<int64_t>(std::min(line, t.LineCount() - 1), 0);
  const int64_t ls = t.LineStart(line), le = t.LineEnd(line);
  int64_t off = ls;
  // Pos holds a byte column, so characters are stepped one by one: column 7 of "line é4" takes six
  // steps and lands on byte 7. Reaching the line's end stops the loop, even for a huge column.
  for (int64_t k = 1; k < col && off < le; ++k) off += t.RuneAt(off).second;
  return Pos{line, std::min(off, le) - ls};
}

bool editor::goToGo() {
  auto target = goToTarget();
  if (!target) return false;
  const int64_t off = offsetOf(view.text, *target);
  // Closed here directly, as closeGoTo(true) would put the old scroll back over the jump.
  goTo.open = false;
  setSels({{off, off, -1, ++nextID}}, revealCenter);
  refocus = true;
  needsBuild = true;
  return true;
}

void editor::goToPreview() {
  auto target = goToTarget();
  // Typing a column leaves the line unchanged and so does not scroll again.
  if (!target || target->Line == goTo.preview) return;
  goTo.preview = target->Line;
  auto [rc, ok] = caretRect(offsetOf(view.text, *target));
  // Only the scroll changes. The caret stays, so a relative target keeps counting from the same
  // line.
  if (ok) setScroll(rc.Y - (viewH - view.lineHeight) / 2);
}

}  // namespace vexa::editor
