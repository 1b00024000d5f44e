#pragma once

// The configuration's built-in values.

#include "base/embed.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

const base::embed::FS& BuiltinFiles();

// The whole built-in configuration, a new record on every call.
UserConfig DefaultConfig();

}  // namespace kelvo::config
