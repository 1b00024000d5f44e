#pragma once

// The app's single-colour icons: SVG files drawn in the current colour, written by
// gen/gen.mjs from public icon sets (licences in LICENSES) and packed into the program.

#include <string_view>

#include "base/embed.h"
#include "vexa/ui/svgicon.h"

namespace dravo::icons {

// The files, each as "icons/" + name + ".svg".
const base::embed::FS& files();

// The parsed icon of that name. The names are fixed in the program, so a missing one is a
// fault of the build and stops the program with "nuvi: no icon " and the name.
vexa::ui::SVG glyph(std::string_view name);

}  // namespace dravo::icons
