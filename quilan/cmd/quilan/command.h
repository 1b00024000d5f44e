#pragma once

// quilan [-o OUT] [FILE]: renders the diagram in FILE (or standard input) to SVG, written to
// OUT (or standard output).

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "quilan/internal/engine/engine.h"

namespace quilan::cmd {

struct Io {
  // Standard input, at most limit bytes (more is refused).
  std::function<base::Result<std::string>(size_t limit)> ReadStdin;
  std::string Out;  // what goes to standard output
  std::string Err;  // what goes to standard error
};

// The exit status: 0 done, 1 failed, 2 bad usage.
int Run(const std::vector<std::string>& args, const engine::Table& table, Io& io);

}  // namespace quilan::cmd
