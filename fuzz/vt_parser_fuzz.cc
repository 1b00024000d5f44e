// The emulator's parser and screen over arbitrary bytes: no crash, no unbounded growth.
#include <cstddef>
#include <cstdint>
#include <string>

#include "standin/vt/format.h"
#include "standin/vt/ghostty_vt.h"
#include "standin/vt/render.h"
#include "standin/vt/terminal.h"

namespace {
uintptr_t sink(GhosttyTerminal, void*, const uint8_t*, size_t) { return 0; }
uintptr_t attrs(GhosttyTerminal, void*, GhosttyDeviceAttributes* da) {
  da->primary.conformance_level = 62;
  return 1;
}
uintptr_t readClipboard(GhosttyTerminal, void*, const GhosttyClipboardRead* r) {
  GhosttyClipboardContent c{{reinterpret_cast<const uint8_t*>("text/plain"), 10}, {reinterpret_cast<const uint8_t*>("x"), 1}};
  GhosttyClipboardReadReply rep{sizeof(rep), 0, &c, 1, nullptr, 0, false};
  r->reply(r, &rep);
  return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  GhosttyTerminal t = nullptr;
  ghostty_terminal_new(nullptr, &t, uint16_t(1 + data[0] % 100), uint16_t(1 + data[1] % 40));
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_WRITE_PTY, reinterpret_cast<const void*>(&sink));
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_DEVICE_ATTRIBUTES, reinterpret_cast<const void*>(&attrs));
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_CLIPBOARD_READ, reinterpret_cast<const void*>(&readClipboard));
  size_t limit = 65536;
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_SCROLLBACK_LIMIT, &limit);
  GhosttyTerminalModeConfig m{2027, bool(data[0] & 1)};
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_MODE_DEFAULT, &m);
  data += 2, size -= 2;
  // Split the input in a few writes with resizes between them.
  size_t half = size / 2;
  ghostty_terminal_vt_write(t, data, half);
  if (size > 3) ghostty_terminal_resize(t, uint16_t(1 + data[0] % 120), uint16_t(1 + data[1] % 50), 8, 16);
  ghostty_terminal_vt_write(t, data + half, size - half);
  GhosttyRenderState rs = nullptr;
  ghostty_render_state_new(nullptr, &rs);
  ghostty_render_state_begin_update(rs, t);
  ghostty_render_state_end_update(rs);
  ghostty_render_state_free(rs);
  // The dump with every extra, replayed into a fresh terminal of the same size, dumps the
  // same again. One and two rows are left out: a soft wrap of the bottom row, or of a row
  // already in the scrollback, cannot be made again there.
  standin::vt::Terminal& a = *standin::vt::terminalOf(t);
  standin::vt::FormatOptions o;
  o.vt = true;
  o.extra.palette = o.extra.modes = o.extra.tabstops = o.extra.scrolling_region = o.extra.pwd = o.extra.keyboard = true;
  auto& sx = o.extra.screen;
  sx.cursor = sx.style = sx.hyperlink = sx.protection = sx.kitty_keyboard = sx.charsets = true;
  std::string dump = standin::vt::formatTerminal(a, o);
  if (a.rows() >= 3 && a.cols() >= 3) {
    GhosttyTerminal b = nullptr;
    ghostty_terminal_new(nullptr, &b, a.cols(), a.rows());
    ghostty_terminal_vt_write(b, reinterpret_cast<const uint8_t*>(dump.data()), dump.size());
    std::string again = standin::vt::formatTerminal(*standin::vt::terminalOf(b), o);
    ghostty_terminal_free(b);
    if (again != dump) __builtin_trap();
  }
  ghostty_terminal_free(t);
  return 0;
}
