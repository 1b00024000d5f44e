#pragma once

// The icon at the start of every row that names a file or folder.

#include <string>
#include <string_view>

#include "cmd/dravo/core/tables.h"
#include "vexa/ui/api.h"
#include "vexa/ui/svgicon.h"

namespace dravo::app {

struct palette;

// The icon name of a folder: its lower-cased name in folders, else the open or closed folder.
std::string folderIconName(const iconTheme& t, std::string_view name, bool open);
// A file icon's drawing in the dark or light palette's form, parsed once a form and kept; a
// missing form takes the dark form of the theme's file icon.
const vexa::ui::SVG& fileIconSVG(std::string_view icon, bool dark);

// The 16-point icon of a file or folder named name, in the palette's form, drawn in grey.
vexa::ui::Element fileIconImage(vexa::ui::Context& c, const palette& pal, std::string_view name, bool folder,
                                bool open);

}  // namespace dravo::app
