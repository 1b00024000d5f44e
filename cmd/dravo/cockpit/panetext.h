#pragma once

#include <string>
#include <string_view>

namespace dravo::app {

// A text a program in a pane wrote, on one line, each invisible or bidi-control character
// drawn as a visible mark of its code.
std::string paneText(std::string_view s);

}  // namespace dravo::app
