#pragma once

// Stands in for the decode of a picture at the budget that follows its first look, so that a
// test can make it fail; unset, the preview's own decoder runs.

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"
#include "internal/childproc/childproc.h"
#include "internal/dravo/preview/picture.h"

namespace dravo::app {

extern std::function<base::Result<dravo::preview::Picture>(const kelvo::childproc::Context&, const std::string&,
                                                           int64_t)>
    pictureDecodeForTests;

}  // namespace dravo::app
