#pragma once

// The YAML subset of diagram sources (front matter, node shape data, participant metadata):
// block and flow collections, plain and quoted scalars, block scalars, comments. Anchors,
// aliases and tags stay text. Nesting is bounded at 64 levels in both styles.

#include <string_view>

#include "base/error.h"
#include "quilan/internal/js/number.h"

namespace quilan::util {

// The document's value; numbers are doubles. Failures read "YAML: ..." (or "Invalid code
// point N").
base::Result<js::Value> ParseYaml(std::string_view src);

}  // namespace quilan::util
