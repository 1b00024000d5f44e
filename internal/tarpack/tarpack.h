#pragma once

// Archives the program carries inside itself: gzip-compressed tar files read whole.

#include <map>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvo::tarpack {

// Each member's contents under its name; a later member of the same name wins. The first
// gzip, tar or read error is returned, and no map.
base::Result<std::map<std::string, std::string>> Unpack(std::string_view archive);

}  // namespace kelvo::tarpack
