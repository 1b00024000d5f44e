#include "cmd/dravo/icons/icons.h"

#include <map>
#include <mutex>
#include <string>

#include "vexa/ui/diagnostics.h"

namespace dravo::icons {

vexa::ui::SVG glyph(std::string_view name) {
  // Views ask for their icons every frame: parsed once, an icon also keeps its id, so that
  // its drawn mask stays in the atlas instead of being drawn again each frame.
  static std::mutex mu;
  static auto* parsed = new std::map<std::string, vexa::ui::SVG, std::less<>>;
  std::lock_guard lock(mu);
  if (auto it = parsed->find(name); it != parsed->end()) return it->second;
  auto data = files().Read("icons/" + std::string(name) + ".svg");
  if (!data) vexa::ui::fail("nuvi: no icon " + std::string(name));
  return parsed->emplace(std::string(name), vexa::ui::MustParseSVG(*data)).first->second;
}

}  // namespace dravo::icons
