#pragma once

// The colour that marks another machine's sessions, headers and rows, and the name a new
// machine gets from its address. UI thread.

#include <string>
#include <string_view>

#include "cmd/dravo/look/looks.h"
#include "vexa/ui/color.h"

namespace dravo::app {

struct host;

// The host's chosen colour name, else one derived from its name.
std::string hostColorName(const host& h);
// The colour to draw the host in: muted text for this machine, else its table colour in
// the palette's variant.
vexa::ui::Color hostColor(const palette& pal, const host& h);
// The dot of a connected machine: the table's green in the palette's variant.
vexa::ui::Color linkUp(const palette& pal);
// The catalog's name of a colour.
std::string colorLabel(std::string_view name);
// The machine name an address suggests ("me@devbox:22" gives "devbox"); "devbox" when it
// suggests nothing.
std::string defaultHostName(std::string_view address);

}  // namespace dravo::app
