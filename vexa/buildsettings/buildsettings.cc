#include "vexa/buildsettings/buildsettings.h"

namespace vexa {

packageSettings& buildSettings() {
  static packageSettings s;
  return s;
}

}  // namespace vexa
