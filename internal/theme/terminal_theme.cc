/*
 * Keeps one static table from colour key to TerminalTheme member, and its order also serves as the
 * index for slot lookup.
 */
#include "internal/theme/terminal_theme.h"

namespace kelvo::theme {

const std::array<ThemeColorKey, 20>& ThemeColorKeys() {
  using T = TerminalTheme;
  static const std::array<ThemeColorKey, 20> keys = {{
      {"fg", &T::fg},
      {"bg", &T::bg},
      {"selection_bg", &T::selection_bg},
      {"cursor", &T::cursor},
      {"black", &T::black},
      {"red", &T::red},
      {"green", &T::green},
      {"yellow", &T::yellow},
      {"blue", &T::blue},
      {"purple", &T::purple},
      {"cyan", &T::cyan},
      {"white", &T::white},
      {"bright_black", &T::bright_black},
      {"bright_red", &T::bright_red},
      {"bright_green", &T::bright_green},
      {"bright_yellow", &T::bright_yellow},
      {"bright_blue", &T::bright_blue},
      {"bright_purple", &T::bright_purple},
      {"bright_cyan", &T::bright_cyan},
      {"bright_white", &T::bright_white},
  }};
  return keys;
}

overlay::Color TerminalTheme::Slot(int slot) const {
  if (slot == 16) return fg;
  if (slot == 17) return bg;
  if (slot < 0 || slot > 15) return {};
  // The table starts with fg, bg, selection_bg and cursor, so slot 0 reads entry 4 (black) and
  // slot 15 entry 19 (bright_white). Moving an entry changes what a slot returns.
  return this->*ThemeColorKeys()[4 + slot].member;
}

}  // namespace kelvo::theme
