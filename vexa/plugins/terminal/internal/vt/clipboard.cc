// The refusal the library writes for a read answered later: it tells how the answer must be
// framed (the OSC 52 prefix and terminator, or the kitty request's id and location).

#include "vexa/plugins/terminal/internal/vt/terminal.h"

namespace vexa::terminal::vt {

bool DeferredClipboardRead::setRefusal(std::string_view p) {
  static constexpr std::string_view kOSC52 = "\x1b]52;";
  static constexpr std::string_view kKitty = "\x1b]5522;type=read:status=";
  if (p.size() > 4 && p.starts_with(kOSC52)) {
    size_t first = p.find(';');
    size_t second = first == std::string_view::npos ? first : p.find(';', first + 1);
    if (second == std::string_view::npos) return false;
    kitty = false;
    prefix = std::string(p.substr(0, second + 1));
    terminator = std::string(p.substr(second + 1));
    refusal = std::string(p);
    return true;
  }
  if (p.size() > 23 && p.starts_with(kKitty)) {
    kitty = true;
    refusal = std::string(p);
    if (p.ends_with("\x1b\\")) {
      terminator = "\x1b\\";
    } else if (p.ends_with('\a')) {
      terminator = "\a";
    } else {
      terminator = "\x1b\\";
    }
    id.clear();
    if (size_t at = p.find(":id="); at != std::string_view::npos) {
      std::string_view rest = p.substr(at + 4);
      id = std::string(rest.substr(0, rest.find_first_of(":\x1b\a")));
    }
    if (p.find(":loc=primary") != std::string_view::npos) primary = true;
    return true;
  }
  return false;
}

}  // namespace vexa::terminal::vt
