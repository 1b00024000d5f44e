#pragma once

// The program icons of the panes' programs, and the tray icon's image.

#include <map>
#include <string>

#include "vexa/ui/svgicon.h"

namespace dravo::app {

// Program name to the mark of that program.
const std::map<std::string, vexa::ui::SVG, std::less<>>& programIcons();

// The tray's template image: the terminal icon as a 36 by 36 PNG of grey and alpha.
const std::string& trayTemplate();

}  // namespace dravo::app
