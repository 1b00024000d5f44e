#pragma once

// Resolving a configuration into Settings, and the command-line appearance overrides.
// Resolution also pushes three process-wide choices into the theme registry: the active glyph
// set, the theme and the border colour overrides (in that order).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "internal/config/settings.h"
#include "internal/config/userconfig.h"
#include "internal/theme/registry.h"

namespace kelvo::config {

// Command-line appearance overrides. An all-empty value changes nothing; an override never
// turns a flag off.
struct Overrides {
  bool ASCIIOnly = false;
  std::string BorderStyle;
  std::string DockbarPosition;
  bool HideWindowButtons = false;
  bool HideScrollbar = false;
  std::string WindowButtonStyle;
  std::string WindowButtonPosition;
  std::string WindowTitlePosition;
  bool HideClock = false;
  bool ShowClock = false;
  bool ShowCPU = false;
  bool ShowRAM = false;
  bool SharedBorders = false;
  int64_t ScrollbackLines = 0;
  bool NoAnimations = false;
  bool ConfirmQuit = false;
  std::string ThemeName;
  int64_t ZoomMaxWidth = 0;
};

// The calls resolution makes into the theme registry and the overlay. Tests replace them to
// watch the order.
struct ThemeRegistryCalls {
  std::function<void(const std::string& id)> SetActiveGlyphs;
  // Whether the installed Omarchy palette could be read.
  std::function<bool()> LoadOmarchy;
  std::function<base::Status(const std::string& name)> Initialize;
  std::function<void(const theme::BorderOverrides&)> SetBorderOverrides;
  std::function<void(int columns)> SetPanelPadding;
  std::function<bool()> LightScheme;
};
// The real registry.
ThemeRegistryCalls DefaultThemeRegistryCalls();

// Replaces the calls for the life of the value.
class ScopedThemeRegistryCalls {
 public:
  explicit ScopedThemeRegistryCalls(ThemeRegistryCalls calls);
  ~ScopedThemeRegistryCalls();
  ScopedThemeRegistryCalls(const ScopedThemeRegistryCalls&) = delete;
  ScopedThemeRegistryCalls& operator=(const ScopedThemeRegistryCalls&) = delete;

 private:
  std::shared_ptr<const ThemeRegistryCalls> previous_;
};

// The four border colour texts of the appearance section, as written.
theme::BorderOverrides BorderOverridesOf(const AppearanceConfig& a);

void ApplyAppearanceConfig(UserConfig& cfg, Settings& s);
void ApplyNotificationConfig(const UserConfig& cfg, Settings& s);
int64_t notificationDurationMax(std::string_view key);
void ApplyOverrides(Settings& s, const Overrides& o);
// DefaultSettings, then the configuration when given, then the overrides.
Settings AppearanceFrom(UserConfig* cfg, const Overrides& o);

// The theme name given on the command line; empty until ApplyOverrides stores one.
std::string themeFlagValue();

namespace testing_only {
void ResetThemeFlag();
}  // namespace testing_only

}  // namespace kelvo::config
