#pragma once

// The in-place normalisers a parsed configuration runs through: fills from the built-in
// record, clamps, and the moves of legacy keys.

#include <string>
#include <string_view>
#include <vector>

#include "internal/config/userconfig.h"

namespace kelvo::config {

inline constexpr std::string_view kDefaultSidebarSections =
    "sessions:25,terminals,files:25,agents:34";

struct SidebarSectionShare {
  std::string Name;
  int64_t Share = 0;
  std::string String() const;
  bool operator==(const SidebarSectionShare&) const = default;
};
std::vector<SidebarSectionShare> ParseSidebarSections(std::string_view source);
std::string SidebarSectionsWithout(std::string_view source, std::string_view section);

void fillMissingAppearance(UserConfig& cfg, const UserConfig& d);
void fillMissingMotion(UserConfig& cfg);
void fillMissingDaemon(UserConfig& cfg, const UserConfig& d);
void migrateLegacySidebar(UserConfig& cfg);
void migrateSidebarSectionToggles(SidebarConfig& s);
void fillMissingScreenshot(UserConfig& cfg, const UserConfig& d);
void fillMissingHints(UserConfig& cfg, const UserConfig& d);
void fillMissingScratch(UserConfig& cfg, const UserConfig& d);
void fillMissingPiP(UserConfig& cfg, const UserConfig& d);
void fillMissingPanes(UserConfig& cfg, const UserConfig& d);
void fillMissingReview(UserConfig& cfg, const UserConfig& d);

// Effect names that were renamed: old name -> new name.
const std::vector<std::pair<std::string, std::string>>& retiredScreensaverEffects();

}  // namespace kelvo::config
