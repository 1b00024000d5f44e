#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace vexa {

// PNG bytes of premultiplied RGBA rows (width * 4 bytes each), written with straight alpha.
base::Result<std::string> encodePNG(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace vexa
