// Pastes announced to programs, answers to clipboard reads given later, and where grid
// references lie.

#include <algorithm>

#include "base/base64.h"
#include "vexa/plugins/terminal/internal/vt/lib.h"
#include "vexa/plugins/terminal/internal/vt/terminal.h"

namespace vexa::terminal::vt {
namespace {

// Places grid references in viewport or screen coordinates, offers pastes to programs as events,
// and turns a clipboard read held for later into bytes for the PTY. AnswerClipboard chooses
// between a ready-made refusal, the packets built by kittyAnswer and a single base64 reply.
constexpr size_t kKittyPiece = 4096;

GhosttyString string(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

}  // namespace

std::optional<std::pair<int, int>> Terminal::ViewportPoint(const GridRef& ref) {
  uint16_t x = 0;
  uint32_t y = 0;
  if (lib.terminal_point_from_grid_ref(h_, &ref, GHOSTTY_POINT_VIEWPORT, &x, &y) != 0) return std::nullopt;
  // The row arrives as an unsigned 32-bit number, so it is capped at INT32_MAX before the cast,
  // which keeps it from turning negative.
  return std::pair<int, int>{x, static_cast<int>(std::min<uint32_t>(y, INT32_MAX))};
}

std::optional<int> Terminal::ScreenRow(const GridRef& ref) {
  uint16_t x = 0;
  uint32_t y = 0;
  if (lib.terminal_point_from_grid_ref(h_, &ref, GHOSTTY_POINT_SCREEN, &x, &y) != 0) return std::nullopt;
  return static_cast<int>(std::min<uint32_t>(y, INT32_MAX));
}

bool Terminal::PasteEvent(const std::vector<std::string>& mimes) {
  if (h_ == nullptr || !Mode(5522) || !effects_.ClipboardRead) return false;
  std::vector<GhosttyString> list;
  // string() only borrows the characters, so mimes and list must both stay alive and unchanged
  // until terminal_paste returns.
  for (const std::string& m : mimes) list.push_back(string(m));
  GhosttyPaste p{};
  p.size = sizeof p;
  p.location = 0;
  p.source = 0;
  p.mimes = list.data();
  p.mimes_len = list.size();
  p.reader = emptyReader();
  p.allow_unsafe = false;
  bool written = false;
  return lib.terminal_paste(h_, &p, &written) == 0 && written;
}

void Terminal::AnswerClipboard(const DeferredClipboardRead* d, bool allowed,
                               const std::map<std::string, std::string>& contents,
                               const std::vector<std::string>& available) {
  if (d == nullptr || !effects_.WritePTY) return;
  if (!allowed) {
    effects_.WritePTY(d->refusal);
    return;
  }
  if (d->kitty) {
    effects_.WritePTY(d->kittyAnswer(contents, available));
    return;
  }
  auto it = contents.find("text/plain");
  // Without a text/plain entry the program still gets a reply, with nothing between prefix and
  // terminator, so it isn't left waiting.
  std::string text = it == contents.end() ? std::string() : it->second;
  effects_.WritePTY(d->prefix + base::base64::Encode(text) + d->terminator);
}

std::string DeferredClipboardRead::kittyAnswer(const std::map<std::string, std::string>& contents,
                                               const std::vector<std::string>& available) const {
  const std::string head = "\x1b]5522;type=read:status=";
  const std::string idField = id.empty() ? std::string() : ":id=" + id;
  std::string out = head + "OK" + (primary ? ":loc=primary" : "") + idField + terminator;
  if (list) {
    out += head + "DATA" + idField + ":mime=" + base::base64::Encode(".");
    std::string joined;
    for (const std::string& a : available) {
      std::string next = joined.empty() ? a : joined + " " + a;
      // The extra 1 is the newline added before encoding: 4095 joined bytes still fit, 4096 do
      // not. The first name that doesn't fit ends the list, so names are never cut.
      if (next.size() + 1 > kKittyPiece) break;
      joined = std::move(next);
    }
    if (!joined.empty()) out += ";" + base::base64::Encode(joined + "\n");
    out += terminator;
  }
  for (const std::string& m : mimes) {
    auto it = contents.find(m);
    if (it == contents.end() || it->second.empty()) continue;
    std::string_view data = it->second;
    // Each piece is encoded by itself under a full header: 10000 bytes go out as 4096, 4096 and
    // 1808.
    for (size_t at = 0; at < data.size(); at += kKittyPiece) {
      out += head + "DATA" + idField + ":mime=" + base::base64::Encode(m) + ";" +
             base::base64::Encode(data.substr(at, kKittyPiece)) + terminator;
    }
  }
  // Sent even when no type had data, since it marks the end of the answer.
  out += head + "DONE" + idField + terminator;
  return out;
}

}  // namespace vexa::terminal::vt
