#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "internal/overlay/color.h"

namespace kelvo::theme {

struct CreditSource {
  std::string name, link;
  bool operator==(const CreditSource&) const = default;
};

// One registered terminal theme. Colours are absent or opaque RGB.
struct TerminalTheme {
  std::string display_name;
  std::string id;
  std::vector<CreditSource> credit_sources;
  bool dark = false;
  overlay::Color fg, bg, selection_bg, cursor;
  overlay::Color black, red, green, yellow, blue, purple, cyan, white;
  overlay::Color bright_black, bright_red, bright_green, bright_yellow, bright_blue,
      bright_purple, bright_cyan, bright_white;

  // A slot: 0-15 the ANSI colours, 16 fg, 17 bg; absent for anything else.
  overlay::Color Slot(int slot) const;
  bool operator==(const TerminalTheme&) const = default;
};

// The 20 colour keys of a theme, in file order, with their members.
struct ThemeColorKey {
  std::string_view name;
  overlay::Color TerminalTheme::*member;
};
const std::array<ThemeColorKey, 20>& ThemeColorKeys();

}  // namespace kelvo::theme
