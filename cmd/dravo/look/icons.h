#pragma once

// The program icons of the panes' programs, the tray icon's image and the app's own icon.

#include <map>
#include <string>

#include "vexa/ui/svgicon.h"

namespace dravo::app {

// Program name to the mark of that program.
const std::map<std::string, vexa::ui::SVG, std::less<>>& programIcons();

// The tray's template image: the terminal icon as a 36 by 36 PNG of grey and alpha.
const std::string& trayTemplate();

// The app's icon, for its windows and its about panel where no application bundle gives one:
// the mascot as a 128 by 128 PNG.
const std::string& appIcon();

}  // namespace dravo::app
