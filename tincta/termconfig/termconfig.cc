/*
 * Builds the colour table once, on first use, from fixed hex strings; each must parse, because the
 * result is dereferenced directly.
 */
#include "tincta/termconfig/termconfig.h"

namespace tincta::termconfig {

const std::array<RGBA, 8>& xterm() {
  static const std::array<RGBA, 8> table = [] {
    const char* hex[8] = {"#000000", "#cd0000", "#00cd00", "#cdcd00",
                          "#0000ee", "#cd00cd", "#00cdcd", "#e5e5e5"};
    std::array<RGBA, 8> t{};
    for (size_t i = 0; i < 8; ++i) t[i] = *ParseHex(hex[i]);
    return t;
  }();
  return table;
}

}  // namespace tincta::termconfig
