#pragma once

// From a configuration file on disk to one normalised UserConfig with its warnings.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "internal/config/layered.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

// The first existing "kelvo/config.toml" of the XDG configuration folders.
std::optional<std::string> existingConfig();
// The first existing "kelvo/config.toml" of the XDG configuration folders, else the default
// location (its "kelvo" folder made 0700).
base::Result<std::string> GetConfigPath();

base::Result<UserConfig> LoadUserConfig();
base::Result<UserConfig> ParseUserConfig(std::string_view bytes);
base::Result<UserConfig> parseUserConfigOnce(std::string_view bytes);
// Seeded bytes when at least one built-in value was added.
std::optional<std::string> seedDefaults(std::string_view bytes, const UserConfig& parsed);
base::Result<UserConfig> createDefaultConfig();

struct LoadedConfig {
  UserConfig cfg;
  LayeredConfig lc;
};
base::Result<LoadedConfig> loadConfigFile(const std::string& path);
base::Result<UserConfig> parseLayered(LayeredConfig& lc);

// The text of a new main file.
std::string FirstRunConfig(const std::string& path, std::string_view include);
// Its comment head alone, without the include and [startup] parts.
std::string firstRunHead(const std::string& path);

}  // namespace kelvo::config
