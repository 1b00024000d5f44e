#pragma once

#include <string_view>

#include "internal/harness/manifest.h"

namespace kelvo::harness {

// The document as written, before any normalising or checking.
base::Result<Manifest> decodeManifest(std::string_view data);

}  // namespace kelvo::harness
