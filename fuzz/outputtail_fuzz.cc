// Pane output is whatever a program writes: the daemon's scanner of it (titles, folders,
// bells, terminal queries) and the tail it replays must stay bounded and replay only what the
// program wrote.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "standin/kelvo/outputtail.h"

namespace sk = standin::kelvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte sets a small limit so that trimming happens; the second the chunk size.
  const size_t limit = 16 + size_t(data[0]) * 8;
  const size_t chunk = size_t(data[1] % 64) + 1;
  std::string_view in(reinterpret_cast<const char*>(data) + 2, size - 2);
  sk::OutputTail tail(limit);
  std::string all;
  for (size_t off = 0; off < in.size(); off += chunk) {
    std::string_view part = in.substr(off, chunk);
    // A chunk starting with DEL clears the tail, as "clear-history" does.
    if (part[0] == 0x7f) {
      tail.Clear();
      all.clear();
      continue;
    }
    sk::ScanEffects fx;
    tail.Append(part, fx);
    all += part;
    if (fx.title && fx.title->size() > sk::OutputTail::kMaxOsc) std::abort();
    if (fx.cwd && fx.cwd->find('\0') != std::string::npos) std::abort();
    if (fx.bells < 0) std::abort();
    if (tail.size() > 2 * limit) std::abort();
    // The replay is the end of what was written, behind a re-entry of the alternate screen
    // when that was cut off.
    std::string snap = tail.Snapshot();
    std::string_view body = snap;
    if (!std::string_view(all).ends_with(body)) {
      if (!body.starts_with("\x1b[?1049h")) std::abort();
      body.remove_prefix(8);
      if (!std::string_view(all).ends_with(body)) std::abort();
    }
  }
  return 0;
}
