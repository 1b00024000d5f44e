#pragma once

#include <array>

#include "tincta/palette.h"

namespace tincta::termconfig {

// The eight standard xterm base colours, ANSI 0 to 7.
const std::array<RGBA, 8>& xterm();

}  // namespace tincta::termconfig
