#pragma once

// CPU profiles of this process in the profile format of pprof tools (gzip-compressed
// protocol buffers), sampled 100 times a second of CPU time, and the names of the functions
// at program addresses.

#include <cstdint>
#include <stop_token>
#include <string>

#include "base/duration.h"
#include "base/error.h"

namespace dravo::pprof {

// Samples the whole process for d, or until st is stopped. One profile at a time: another
// one asked for meanwhile fails.
base::Result<std::string> CPUProfile(base::Duration d, std::stop_token st);

// The demangled name of the function that holds the address; empty when none is known.
std::string FunctionAt(uintptr_t pc);

}  // namespace dravo::pprof
