/*
 * Picks the colour a machine is drawn in and the name a new one gets from its address. A colour
 * stays a name until the last step: the configured name wins, else a hash of the machine's name
 * picks one, and only then does the table turn it into the palette's dark or light variant. None
 * of these functions keeps state.
 */
#include "cmd/dravo/sidebar/hostcolors.h"

#include <cstdint>

#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/dravo/settings/settings.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;

vexa::ui::Color tableColor(const palette& pal, std::string_view name) {
  const auto& table = hostColors();
  auto it = table.find(name);
  // A configured name that the table lacks ends up muted instead of failing.
  if (it == table.end()) return pal.textMuted;
  return pal.dark ? it->second.second : it->second.first;
}

}  // namespace

std::string hostColorName(const host& h) {
  if (!h.cfg.Color.empty()) return h.cfg.Color;
  // 32-bit FNV-1a of the lower-case name: the same machine gets the same colour everywhere.
  uint32_t hash = 2166136261u;
  for (unsigned char b : base::text::ToLowerASCII(h.name)) {
    hash ^= b;
    hash *= 16777619u;
  }
  return std::string(settings::HostColors[hash % settings::HostColors.size()]);
}

vexa::ui::Color hostColor(const palette& pal, const host& h) {
  if (!h.remote()) return pal.textMuted;
  return tableColor(pal, hostColorName(h));
}

vexa::ui::Color linkUp(const palette& pal) { return tableColor(pal, "green"); }

std::string colorLabel(std::string_view name) {
  if (name == "red") return loc::ColorRed();
  if (name == "orange") return loc::ColorOrange();
  if (name == "amber") return loc::ColorAmber();
  if (name == "green") return loc::ColorGreen();
  if (name == "teal") return loc::ColorTeal();
  if (name == "blue") return loc::ColorBlue();
  if (name == "purple") return loc::ColorPurple();
  return loc::ColorPink();
}

std::string defaultHostName(std::string_view address) {
  std::string_view s = base::text::TrimSpace(address);
  if (auto at = s.find("://"); at != std::string_view::npos) s.remove_prefix(at + 3);
  if (auto at = s.rfind('@'); at != std::string_view::npos) s.remove_prefix(at + 1);
  for (char stop : {':', '/', '.'}) s = s.substr(0, s.find(stop));
  std::string out;
  for (char ch : base::text::ToLowerASCII(s)) {
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-') out += ch;
  }
  return out.empty() ? "devbox" : out;
}

}  // namespace dravo::app
