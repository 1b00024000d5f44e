// Kitty graphics commands over arbitrary control keys and payloads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "standin/vt/ghostty_vt.h"

namespace {
uintptr_t sink(GhosttyTerminal, void*, const uint8_t*, size_t) { return 0; }
// A decoder that returns a small picture of the size the header names (bounded by the caller).
bool decode(const GhosttyAllocator* a, const uint8_t* d, size_t n, GhosttySysImage* out) {
  // The size is read from bytes 19 and 23, the low bytes of width and height in a PNG header, so
  // 24 bytes are needed.
  if (n < 24) return false;
  // Each side falls in 1 to 64 (a byte of 64 gives 1), so a picture takes at most 64 * 64 * 4 =
  // 16384 bytes.
  uint32_t w = uint32_t(d[19]) % 64 + 1, h = uint32_t(d[23]) % 64 + 1;
  out->width = w, out->height = h;
  out->data_len = size_t(w) * h * 4;
  out->data = static_cast<uint8_t*>(ghostty_alloc(a, out->data_len));
  if (!out->data) return false;
  memset(out->data, 0x7f, out->data_len);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GhosttyTerminal t = nullptr;
  ghostty_terminal_new(nullptr, &t, 40, 12);
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_WRITE_PTY, reinterpret_cast<const void*>(&sink));
  // This setting takes no terminal: the decoder is installed for the library as a whole.
  ghostty_sys_set(GHOSTTY_SYS_OPT_DECODE_PNG, reinterpret_cast<const void*>(&decode));
  uint64_t limit = 1 << 20;
  ghostty_terminal_set(t, GHOSTTY_TERMINAL_OPT_KITTY_IMAGE_LIMIT, &limit);
  // Each line of the input is one command.
  std::string in(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  // The test is <= so that an empty last line is still sent: empty input writes one command with
  // no content.
  while (pos <= in.size()) {
    size_t nl = in.find('\n', pos);
    // The line is wrapped in the escape that opens a graphics command and the one that ends it.
    // The "x" and line break after it print text and move the cursor between commands.
    std::string cmd = "\x1b_G" + in.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos) + "\x1b\\x\r\n";
    ghostty_terminal_vt_write(t, reinterpret_cast<const uint8_t*>(cmd.data()), cmd.size());
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  GhosttyKittyGraphics k = nullptr;
  ghostty_terminal_get(t, GHOSTTY_TERMINAL_DATA_KITTY_GRAPHICS, &k);
  GhosttyKittyGraphicsPlacementIterator it = nullptr;
  ghostty_kitty_graphics_placement_iterator_new(nullptr, &it);
  if (k && ghostty_kitty_graphics_get(k, GHOSTTY_KITTY_GRAPHICS_DATA_PLACEMENT_ITERATOR, it) == 0) {
    while (ghostty_kitty_graphics_placement_next(it)) {
      uint32_t id = 0;
      ghostty_kitty_graphics_placement_get(it, GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_IMAGE_ID, &id);
      GhosttyKittyGraphicsImage img = ghostty_kitty_graphics_image(k, id);
      GhosttyKittyGraphicsPlacementRenderInfo info{};
      info.size = sizeof(info);
      if (img) ghostty_kitty_graphics_placement_render_info(it, img, t, &info);
    }
  }
  // The iterator goes before the terminal whose placements it walked.
  ghostty_kitty_graphics_placement_iterator_free(it);
  ghostty_terminal_free(t);
  return 0;
}
