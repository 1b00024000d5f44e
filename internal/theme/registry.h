#pragma once

// The process-wide registry of terminal themes: built-ins, CharmTone, Zivo, Omarchy and the
// user's theme files, with the current theme.

#include <array>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/theme/colorspec.h"
#include "internal/theme/terminal_theme.h"

namespace kelvo::theme {

class ThemeRegistry {
 public:
  ThemeRegistry(std::vector<TerminalTheme> themes, const std::string& default_id);

  void Register(std::vector<TerminalTheme> themes);
  std::optional<TerminalTheme> Get(const std::string& id) const;
  std::vector<std::string> IDs() const;
  bool SetCurrent(const std::string& id);
  // The current theme; the first by id when none was chosen; none when empty.
  std::optional<TerminalTheme> Current() const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, TerminalTheme, std::less<>> themes_;
  std::string current_;
};

// The built-in rows of the compiled-in table, in id order.
const std::vector<TerminalTheme>& builtinTints();

void EnsureRegistry();
// The registry; EnsureRegistry must have run.
ThemeRegistry& Registry();

base::Status Initialize(const std::string& themeName);
std::vector<std::string> AvailableThemes();
std::string CurrentThemeID();
std::string DisplayName(const std::string& id);
std::pair<bool, bool> ThemeIsDark(const std::string& id);

struct ThemeColors {
  std::array<Color, 16> palette{};
  Color fg, bg, cursor;
  bool ok = false;
};
ThemeColors Colors(const std::string& id);

std::string ColorToString(const Color& c);

struct BorderOverrides {
  std::string Focused, FocusedWindow, FocusedTerminal, Unfocused;
};
struct BorderSpecs {
  ColorSpec Focused, FocusedWindow, FocusedTerminal, Unfocused;
};
void SetBorderOverrides(const BorderOverrides& o);
BorderSpecs CurrentBorderOverrides();

namespace testing_only {
// Forgets the registry, theming flag, bases and chrome so a test starts from scratch.
void ResetRegistry();
}  // namespace testing_only

}  // namespace kelvo::theme
