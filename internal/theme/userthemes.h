#pragma once

// The user's theme files in the themes folder of the shared configuration.

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "internal/theme/colorspec.h"
#include "internal/theme/terminal_theme.h"

namespace kelvo::theme {

base::Result<std::string> GetThemesDir();
// Reads and registers every theme file of the folder, logging each problem. Builds the
// registry first when it does not exist yet.
base::Result<std::vector<std::string>> LoadCustomThemes(const std::string& themesDir);
// LoadCustomThemes for the registry build itself, which holds the build guard.
base::Result<std::vector<std::string>> loadCustomThemes(const std::string& themesDir);
// Reads the files again; returns the ids registered and the problem texts. Logs nothing.
std::pair<std::vector<std::string>, std::vector<std::string>> ReloadCustomThemes();
bool Exists(const std::string& id);

void fillDefaults(TerminalTheme& theme);
void rememberBuiltins();

// The first folder "<config folder>/<rel>"'s parent that exists or can be made (0700),
// searching XDG_CONFIG_HOME then XDG_CONFIG_DIRS with their defaults.
base::Result<std::string> configFilePath(const std::string& rel);

// The largest theme or glyph set file read: far above any real one, so a stray huge file in
// the themes folder is refused instead of read into memory.
inline constexpr size_t kThemeFileLimit = 1 << 20;

// The id of a theme or glyph set file that names none: the file name without its last
// extension, lower-cased by the Unicode mapping (bytes that are not UTF-8 stay as written).
std::string idOfFileName(const std::string& path);

// A registered chrome record in text form, for bases.
chromeRaw chromeRawOf(const std::optional<Chrome>& c);

namespace testing_only {
void ResetThemeBases();
}  // namespace testing_only

}  // namespace kelvo::theme
