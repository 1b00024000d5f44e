#pragma once

// The build settings fixed at link time, in a package of their own so that code needing only
// them (the app's protocol records, for one) does not link the whole framework.

#include <string>

namespace vexa {

// All empty in this build.
struct packageSettings {
  std::string packageName, packageVersion, packageIdentifier;
  std::string packageURLSchemes;      // comma separated
  std::string packageFileExtensions;  // lower case, no dots, comma separated
  std::string production;             // "1" marks a production build
  std::string packageUpdateFeed, packageUpdateKey;
};
packageSettings& buildSettings();

// True unless this is a production build (the flag above is "1") or VEXA_ENV is
// "production".
bool IsDev();

}  // namespace vexa
