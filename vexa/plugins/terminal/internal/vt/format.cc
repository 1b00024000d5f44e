// The whole screen as text or as the escape sequences that re-create it, through the
// library's formatter.

#include "base/format.h"
#include "vexa/plugins/terminal/internal/vt/lib.h"
#include "vexa/plugins/terminal/internal/vt/terminal.h"

namespace vexa::terminal::vt {
namespace {

// The library reads the size members, so each nested record needs its own. Everything not set here
// stays zero, which leaves the extras off until the caller turns them on.
GhosttyFormatterTerminalOptions options(int32_t emit, bool unwrap, bool trim) {
  GhosttyFormatterTerminalOptions o{};
  o.size = sizeof o;
  o.emit = emit;
  o.unwrap = unwrap;
  o.trim = trim;
  o.extra.size = sizeof o.extra;
  o.extra.screen.size = sizeof o.extra.screen;
  return o;
}

}  // namespace

// Returns nullopt when the formatter can't be created or fails. The text is copied, then the
// library's buffer goes back through lib.free with the same null allocator that made it.
std::optional<std::string> Terminal::format(const GhosttyFormatterTerminalOptions& o) {
  GhosttyFormatter f = nullptr;
  if (lib.formatter_terminal_new(nullptr, &f, h_, o) != 0) return std::nullopt;
  uint8_t* p = nullptr;
  size_t n = 0;
  std::optional<std::string> out;
  if (lib.formatter_format_alloc(f, nullptr, &p, &n) == 0) {
    // A null buffer becomes an empty string, since a string must not be built from a null pointer
    // with a length.
    out.emplace(reinterpret_cast<const char*>(p), p != nullptr ? n : 0);
    lib.free(nullptr, p, n);
  }
  lib.formatter_free(f);
  return out;
}

// A failed format gives "", the same as an empty screen.
std::string Terminal::Text() {
  return format(options(GHOSTTY_FORMATTER_PLAIN, true, true)).value_or("");
}

std::string Terminal::VT() {
  // Rows are neither joined nor trimmed, because padRows compares the dump's line ends with the
  // emulator's line count.
  GhosttyFormatterTerminalOptions o = options(GHOSTTY_FORMATTER_VT, false, false);
  o.extra.palette = false;
  o.extra.modes = true;
  o.extra.scrolling_region = true;
  o.extra.tabstops = true;
  o.extra.pwd = true;
  o.extra.keyboard = true;
  o.extra.screen.cursor = true;
  o.extra.screen.style = true;
  o.extra.screen.hyperlink = true;
  o.extra.screen.protection = true;
  o.extra.screen.kitty_keyboard = true;
  o.extra.screen.charsets = true;
  auto out = format(o);
  if (!out) return {};
  return padRows(std::move(*out));
}

// A dump of a screen with scrollback holds fewer line ends than the emulator holds lines;
// line ends before the final cursor move make a replay scroll as many lines into history.
std::string Terminal::padRows(std::string bytes) {
  vt::Scrollbar sb = Scrollbar();
  auto rows = static_cast<uint64_t>(Size().second);
  if (sb.Total <= rows || AltScreen()) return bytes;
  auto [x, y] = Cursor();
  // Cursor counts from 0 and the sequence from 1: x 4, y 9 gives "\x1b[10;5H". The last match is
  // taken as the final cursor move; without one the dump is returned unpadded.
  std::string seq = base::Sprintf("\x1b[%d;%dH", y + 1, x + 1);
  size_t at = bytes.rfind(seq);
  if (at == std::string::npos) return bytes;
  int64_t count = 0;
  for (size_t i = bytes.find("\r\n"); i != std::string::npos && i < at; i = bytes.find("\r\n", i + 2)) ++count;
  // Total lines need one line end fewer. With 100 lines and 90 line ends found, 100 - 90 - 1 = 9
  // are added.
  int64_t missing = static_cast<int64_t>(sb.Total) - count - 1;
  if (missing <= 0) return bytes;
  std::string pad;
  pad.reserve(static_cast<size_t>(missing) * 2);
  for (int64_t i = 0; i < missing; ++i) pad += "\r\n";
  bytes.insert(at, pad);
  return bytes;
}

// Reads the mode from a dump: one cell is formatted with the keyboard state, and the sequence that
// sets modifyOtherKeys to 2 is looked for. The single cell keeps the dump short. A missing cell or
// a failed format counts as off.
bool Terminal::ModifyOtherKeys() {
  auto ref = CellAt(0, 0);
  if (!ref) return false;
  GhosttyFormatterTerminalOptions o = options(GHOSTTY_FORMATTER_VT, false, false);
  o.extra.keyboard = true;
  Selection one{};
  one.size = sizeof one;
  one.start = *ref;
  one.end = *ref;
  o.selection = &one;
  auto out = format(o);
  return out && out->find("\x1b[>4;2m") != std::string::npos;
}

}  // namespace vexa::terminal::vt
