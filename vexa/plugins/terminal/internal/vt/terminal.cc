// The emulator's operations as library calls.

#include "vexa/plugins/terminal/internal/vt/terminal.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/format.h"
#include "vexa/plugins/terminal/internal/vt/lib.h"

namespace vexa::terminal::vt {
namespace {

// Carries out the emulator's operations on the library handle h_. Most pass through get and set,
// which take an option number and an untyped pointer, so each variable must have exactly the type
// the library expects for that number. Getters start from a default and fall back to it when the
// call fails. Viewport positions become grid references in CellAt, which RowText uses cell by cell
// and which callers can hand on to Hyperlink and ExtendSelection.
GhosttyColorRgb rgb(RGB c) { return {c.R, c.G, c.B}; }
RGB ours(GhosttyColorRgb c) { return {c.r, c.g, c.b}; }

// Out-of-range values stop at the ends instead of wrapping: -1 becomes 0 and 70000 becomes 65535.
uint16_t u16(int v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); }

}  // namespace

void Terminal::Write(std::string_view p) {
  if (p.empty() || h_ == nullptr) return;
  // Emptied before and after the parse, so whatever is left there while these bytes are handled
  // lasts no longer than this call. An empty write returns earlier and leaves both deferred_ and
  // silent_ alone.
  deferred_.reset();
  lib.terminal_vt_write(h_, reinterpret_cast<const uint8_t*>(p.data()), p.size());
  deferred_.reset();
  silent_ = false;
}

base::Status Terminal::Resize(int cols, int rows, int cellW, int cellH) {
  // No size reaches the library as zero: 0 columns become 1 and a cell size of 0 or less becomes 1
  // pixel.
  return check(lib.terminal_resize(h_, u16(std::max(cols, 1)), u16(std::max(rows, 1)),
                                   static_cast<uint32_t>(cellW <= 0 ? 1 : cellW),
                                   static_cast<uint32_t>(cellH <= 0 ? 1 : cellH)));
}

void Terminal::Reset() { lib.terminal_reset(h_); }

base::Status Terminal::set(int32_t option, const void* value) { return check(lib.terminal_set(h_, option, value)); }

base::Status Terminal::setValue(int32_t option, uintptr_t value) {
  // Sends the number itself in the pointer argument, not the address of a variable as the other
  // callers of terminal_set do.
  return check(lib.terminal_set(h_, option, reinterpret_cast<const void*>(value)));
}

base::Status Terminal::get(int32_t data, void* out) { return check(lib.terminal_get(h_, data, out)); }

std::pair<int, int> Terminal::Size() {
  uint16_t c = 0, r = 0;
  (void)get(kDataCols, &c);
  (void)get(kDataRows, &r);
  return {c, r};
}

std::pair<int, int> Terminal::Cursor() {
  uint16_t x = 0, y = 0;
  (void)get(kDataCursorX, &x);
  (void)get(kDataCursorY, &y);
  return {x, y};
}

std::string Terminal::str(int32_t data) {
  GhosttyString s{};
  if (!get(data, &s) || s.ptr == nullptr || s.len == 0) return {};
  // Copied, so the result does not depend on how long the library keeps its own string.
  return std::string(reinterpret_cast<const char*>(s.ptr), s.len);
}

bool Terminal::Mode(int mode) {
  // The struct goes both ways: the mode number is the question and the library writes the answer
  // into value.
  GhosttyTerminalModeConfig q{u16(mode), false};
  if (!get(kDataMode, &q)) return false;
  return q.value;
}

void Terminal::SetMode(int mode, bool v) {
  GhosttyTerminalModeConfig q{u16(mode), v};
  (void)set(kOptMode, &q);
}

void Terminal::SetModeDefault(int mode, bool v) {
  GhosttyTerminalModeConfig q{u16(mode), v};
  (void)set(kOptModeDefault, &q);
}

bool Terminal::MouseTracking() {
  bool on = false;
  (void)get(kDataMouseTracking, &on);
  return on;
}

int Terminal::MouseShape() {
  int32_t shape = 0;
  (void)get(kDataMouseShape, &shape);
  return shape;
}

TermColors Terminal::Colors(bool defaults) {
  // Foreground, background, cursor and palette are read at base, base + 1, base + 2 and base + 3,
  // so both groups of constants must keep that order without gaps.
  int32_t base = defaults ? kDataForegroundDefault : kDataForeground;
  TermColors c;
  GhosttyColorRgb v{};
  // Success of the read is what marks a colour as set; a failed one leaves the flag false and the
  // colour at its default.
  c.HasForeground = get(base, &v).has_value();
  if (c.HasForeground) c.Foreground = ours(v);
  v = {};
  c.HasBackground = get(base + 1, &v).has_value();
  if (c.HasBackground) c.Background = ours(v);
  v = {};
  c.HasCursor = get(base + 2, &v).has_value();
  if (c.HasCursor) c.Cursor = ours(v);
  GhosttyColorRgb pal[256] = {};
  (void)get(base + 3, pal);
  for (int i = 0; i < 256; ++i) c.Palette[i] = ours(pal[i]);
  return c;
}

bool Terminal::AltScreen() {
  int32_t screen = 0;
  if (!get(kDataScreen, &screen)) return false;
  return screen == 1;
}

vt::Scrollbar Terminal::Scrollbar() {
  GhosttyTerminalScrollbar s{};
  if (!get(kDataScrollbar, &s)) return {};
  return {s.total, s.offset, s.len};
}

bool Terminal::AtBottom() {
  bool at = true;
  // Counts as being at the bottom when the library can't tell.
  if (!get(kDataAtBottom, &at)) return true;
  return at;
}

void Terminal::SetColors(RGB fg, RGB bg, const RGB* cursor, const std::array<RGB, 256>* palette) {
  GhosttyColorRgb f = rgb(fg), b = rgb(bg);
  (void)set(kOptForeground, &f);
  (void)set(kOptBackground, &b);
  GhosttyColorRgb c{};
  // Without a cursor colour the library gets a null pointer, not the black held in c; the palette
  // below is treated the same way.
  if (cursor != nullptr) c = rgb(*cursor);
  (void)set(kOptCursorColor, cursor != nullptr ? &c : nullptr);
  // Both are three bytes in the same order: the table goes over as it is.
  static_assert(sizeof(RGB) == sizeof(GhosttyColorRgb) && offsetof(RGB, G) == offsetof(GhosttyColorRgb, g) &&
                offsetof(RGB, B) == offsetof(GhosttyColorRgb, b));
  GhosttyColorRgb pal[256];
  if (palette != nullptr) std::memcpy(pal, palette->data(), sizeof pal);
  (void)set(kOptPalette, palette != nullptr ? pal : nullptr);
}

void Terminal::SetScrollback(int64_t bytes) {
  // A negative limit means none. Cast directly, -1 would become the largest possible size.
  size_t v = bytes < 0 ? 0 : static_cast<size_t>(bytes);
  (void)set(kOptScrollback, &v);
}

void Terminal::SetTerminfoName(std::string_view name) {
  GhosttyString s{reinterpret_cast<const uint8_t*>(name.data()), name.size()};
  (void)set(kOptTerminfo, &s);
}

void Terminal::SetDefaultCursor(int style, bool blink) {
  int32_t s = style;
  (void)set(kOptCursorStyle, &s);
  (void)set(kOptCursorBlink, &blink);
}

void Terminal::SetResizePullBack(bool v) { (void)set(kOptResizePullBack, &v); }

namespace {
// Only the union member that belongs to the tag is filled; top and bottom need none. A delta keeps
// its sign, while a row below 0 becomes row 0.
GhosttyTerminalScrollViewport scroll(int32_t tag, int64_t value) {
  GhosttyTerminalScrollViewport v{};
  v.tag = tag;
  if (tag == GHOSTTY_SCROLL_VIEWPORT_DELTA) v.value.delta = value;
  if (tag == GHOSTTY_SCROLL_VIEWPORT_ROW) v.value.row = static_cast<uint64_t>(std::max<int64_t>(value, 0));
  return v;
}
}  // namespace

void Terminal::ScrollToTop() { lib.terminal_scroll_viewport(h_, scroll(GHOSTTY_SCROLL_VIEWPORT_TOP, 0)); }
void Terminal::ScrollToBottom() { lib.terminal_scroll_viewport(h_, scroll(GHOSTTY_SCROLL_VIEWPORT_BOTTOM, 0)); }
void Terminal::ScrollBy(int64_t rows) { lib.terminal_scroll_viewport(h_, scroll(GHOSTTY_SCROLL_VIEWPORT_DELTA, rows)); }
void Terminal::ScrollToRow(int64_t row) { lib.terminal_scroll_viewport(h_, scroll(GHOSTTY_SCROLL_VIEWPORT_ROW, row)); }

std::optional<GridRef> Terminal::CellAt(int x, int y) {
  GridRef ref{};
  ref.size = sizeof ref;
  GhosttyPoint pt{};
  // Coordinates count from the visible top left corner, so the same x and y give another cell
  // after scrolling. Negative ones are moved to 0.
  pt.tag = GHOSTTY_POINT_VIEWPORT;
  pt.value.coordinate.x = u16(x);
  pt.value.coordinate.y = static_cast<uint32_t>(std::max(y, 0));
  if (lib.terminal_grid_ref(h_, pt, &ref) != 0) return std::nullopt;
  return ref;
}

// The two lists have equal length, and cols[i] is the column that cps[i] came from. A wide
// character followed by a gives columns 0 and 2; an e with a combining accent gives column 0
// twice.
std::pair<std::vector<char32_t>, std::vector<int>> Terminal::RowText(int y) {
  std::vector<char32_t> cps;
  std::vector<int> cols;
  int n = Size().first;
  for (int x = 0; x < n; ++x) {
    auto ref = CellAt(x, y);
    if (!ref) break;
    GhosttyCell cell = 0;
    if (lib.grid_ref_cell(&*ref, &cell) == 0) {
      uint64_t wide = field(cell, cellBits.wide);
      // Spacers belong to a wide character and hold no text, so skipping them keeps false spaces
      // out of the row.
      if (wide == GHOSTTY_CELL_WIDE_SPACER_TAIL || wide == GHOSTTY_CELL_WIDE_SPACER_HEAD) continue;
    }
    uint32_t buf[16];
    size_t count = 0;
    // An empty cell, or one whose text can't be read, becomes a space so that words on either side
    // stay apart.
    if (lib.grid_ref_graphemes(&*ref, buf, 16, &count) != 0 || count == 0) {
      cps.push_back(U' ');
      cols.push_back(x);
      continue;
    }
    for (size_t i = 0; i < std::min<size_t>(count, 16); ++i) {
      cps.push_back(static_cast<char32_t>(buf[i]));
      cols.push_back(x);
    }
  }
  return {std::move(cps), std::move(cols)};
}

std::string Terminal::Hyperlink(const GridRef& ref) {
  std::string buf(512, '\0');
  size_t len = 0;
  int32_t rc = lib.grid_ref_hyperlink_uri(&ref, reinterpret_cast<uint8_t*>(buf.data()), buf.size(), &len);
  // A link longer than 512 bytes fails with its needed length in len, so one of 700 bytes is read
  // again into a buffer of exactly 700.
  if (rc == GHOSTTY_OUT_OF_SPACE && len != 0) {
    buf.assign(len, '\0');
    rc = lib.grid_ref_hyperlink_uri(&ref, reinterpret_cast<uint8_t*>(buf.data()), buf.size(), &len);
  }
  if (rc != 0) return {};
  buf.resize(std::min(len, buf.size()));
  return buf;
}

void Terminal::SetSelection(const Selection* s) { (void)set(kOptSelection, s); }

bool Terminal::ExtendSelection(const GridRef& ref) {
  Selection sel{};
  sel.size = sizeof sel;
  // Needs an existing selection: its start stays, its end moves to ref, and a rectangular one
  // becomes a normal one.
  if (!get(kDataSelection, &sel)) return false;
  sel.end = ref;
  sel.rectangle = false;
  return set(kOptSelection, &sel).has_value();
}

std::optional<Selection> Terminal::SelectAll() {
  Selection sel{};
  sel.size = sizeof sel;
  if (lib.terminal_select_all(h_, &sel) != 0) return std::nullopt;
  return sel;
}

std::optional<std::string> Terminal::SelectionText() {
  GhosttyTerminalSelectionFormatOptions o{};
  o.size = sizeof o;
  o.emit = GHOSTTY_FORMATTER_PLAIN;
  o.unwrap = true;
  o.trim = true;
  // A null selection makes the library format the terminal's own current one.
  o.selection = nullptr;
  uint8_t* p = nullptr;
  size_t n = 0;
  if (lib.terminal_selection_format_alloc(h_, nullptr, o, &p, &n) != 0) return std::nullopt;
  // The text is copied before the buffer is given back. A null buffer is read with length 0 and
  // gives an empty string, which differs from the nullopt of a failed call.
  std::string text(reinterpret_cast<const char*>(p), p != nullptr ? n : 0);
  // The null allocator must match the one passed to the allocating call.
  lib.free(nullptr, p, n);
  return text;
}

bool Terminal::Compress() {
  bool done = false;
  return lib.terminal_compress(h_, 0, &done) == 0 && done;
}

uint64_t Terminal::Activity() {
  uint64_t v = 0;
  lib.terminal_compression_activity(h_, &v);
  return v;
}

int Terminal::ScrollbackRows() {
  size_t n = 0;
  (void)get(kDataScrollbackRows, &n);
  // Capped at INT32_MAX so that a larger count can't turn negative in the cast.
  return static_cast<int>(std::min<size_t>(n, INT32_MAX));
}

int Terminal::KittyKeyboardFlags() {
  uint8_t f = 0;
  (void)get(kDataKittyKeyboard, &f);
  return f;
}

}  // namespace vexa::terminal::vt
