#pragma once

// Omarchy's themes in the registry: every installed one as "omarchy/<id>" and the applied
// one as the live theme "omarchy".

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "internal/theme/colorspec.h"
#include "internal/theme/terminal_theme.h"
#include "tincta/omarchy/omarchy.h"
#include "tincta/palette.h"

namespace kelvo::theme {

// "omarchy is not installed on this machine".
const base::Error& ErrOmarchyNotFound();

// The source of the applied Omarchy theme (by default the reader's Current), replaceable.
std::shared_ptr<const tincta::Source> OmarchySource();
void SetOmarchySource(std::function<std::shared_ptr<const tincta::Source>()> f);
// The installed Omarchy themes, replaceable. By default none when TINCTA_OMARCHY_DIR is set.
void SetOmarchyThemes(std::function<std::vector<tincta::omarchy::Theme>()> f);

bool OmarchyInstalled();
bool FollowsOmarchy(const std::string& name);
base::Result<tincta::Palette> loadOmarchy();
// Registers p as "omarchy"; false when it equals the palette registered last.
bool SetOmarchyPalette(const tincta::Palette& p);
base::Result<bool> refreshOmarchy();
base::Status initOmarchy();
void registerOmarchyThemes();
std::pair<TerminalTheme, Chrome> FromPalette(const std::string& id, const std::string& name,
                                             const tincta::Palette& p);

namespace testing_only {
void ResetOmarchyState();
}  // namespace testing_only

}  // namespace kelvo::theme
