#include "cmd/dravo/icons/icons.h"

#include <string>

#include "vexa/ui/diagnostics.h"

namespace dravo::icons {

vexa::ui::SVG glyph(std::string_view name) {
  auto data = files().Read("icons/" + std::string(name) + ".svg");
  if (!data) vexa::ui::fail("nuvi: no icon " + std::string(name));
  return vexa::ui::MustParseSVG(*data);
}

}  // namespace dravo::icons
