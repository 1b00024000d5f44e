#pragma once

// The application's well-known folders by name ("userData", "cache", "logs", "temp", ...).

#include <string>
#include <string_view>

#include "base/error.h"
#include "vexa/app.h"

namespace vexa {

struct defaultPathResult {
  std::string dir;
  bool create = false;
};

// The default of a name, without creating anything.
base::Result<defaultPathResult> defaultPath(const PathName& name);
// The resources folder of an executable started in the working folder wd.
std::string resourcesDir(const std::string& exe, const std::string& wd);
// The user's standard folder of that name under home.
std::string userDir(const std::string& home, const PathName& name);

// Path of App: the override when set, else the default, created private when missing.
base::Result<std::string> Path(const PathName& name);

}  // namespace vexa
