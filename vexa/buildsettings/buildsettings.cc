/*
 * Holds the process's one settings record; the development check reads its production flag first,
 * then VEXA_ENV, where unset means development.
 */
#include "vexa/buildsettings/buildsettings.h"

#include <cstdlib>
#include <string_view>

namespace vexa {

packageSettings& buildSettings() {
  static packageSettings s;
  return s;
}

bool IsDev() {
  if (buildSettings().production == "1") return false;
  const char* env = std::getenv("VEXA_ENV");
  return env == nullptr || std::string_view(env) != "production";
}

}  // namespace vexa
