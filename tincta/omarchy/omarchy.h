#pragma once

// Reads the themes of the Omarchy desktop: the installed theme folders, the applied one
// (through its "current" folder) and their "colors.toml" files. Nothing here writes there.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "tincta/palette.h"

namespace tincta::omarchy {

struct Theme {
  std::string ID, Dir;
  std::string Name() const;
  base::Result<Palette> Load() const;
  bool operator==(const Theme&) const = default;
};

std::vector<std::string> CurrentDirs(const std::string& home);
std::shared_ptr<const Source> At(std::vector<std::string> dirs);
std::shared_ptr<const Source> Current();
std::vector<std::string> ThemeDirs(const std::string& home);
std::vector<Theme> Themes();
std::vector<Theme> ThemesIn(const std::vector<std::string>& dirs);
std::string DisplayName(std::string_view id);

using ColorTable = std::map<std::string, std::string, std::less<>>;
ColorTable Resolve(std::string_view data, bool light_file);
Palette FromColors(const ColorTable& table);

// The steps, for tests.
ColorTable parseColors(std::string_view data);
std::string mixColor(std::string_view start, std::string_view end, double amount);
std::optional<RGBA> hyprColor(std::string_view s);
bool isAngle(std::string_view s);
std::optional<RGBA> gradientStart(std::string_view spec, const ColorTable& table);
base::Result<std::string> readCapped(const std::string& path, size_t limit);

}  // namespace tincta::omarchy
