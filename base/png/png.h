#pragma once

// PNG files from premultiplied RGBA pixels (written with straight alpha, as the format holds).

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"

namespace base::png {

struct EncodeOptions {
  // zlib's level: -1 the default, 1 the fastest (for images made to be shown at once).
  int compression = -1;
};

// `stride` bytes from one row to the next (at least width * 4).
Result<std::string> EncodePremultiplied(int width, int height, const uint8_t* rgba, size_t stride,
                                        EncodeOptions opts = {});

}  // namespace base::png
