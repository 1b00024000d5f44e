#pragma once

// The git runner of review views: the hardened command, optional locks off, and a byte
// limit on standard output that stops git as soon as it is reached.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/childproc/childproc.h"

namespace kelvo::review {

// git's standard output in dir, without a limit.
base::Result<std::string> Git(const childproc::Context& ctx, const std::string& dir,
                              const std::vector<std::string>& extra, std::vector<std::string> args);
// At most limit bytes of git's standard output (no limit when limit <= 0); reaching the limit
// kills git and is not an error.
base::Result<std::string> gitHead(const childproc::Context& ctx, const std::string& dir,
                                  const std::vector<std::string>& extra, int64_t limit,
                                  std::vector<std::string> args);

std::vector<std::string> gitEnv(const std::string& dir, std::vector<std::string> base,
                                const std::vector<std::string>& extra);

// The error a full headWriter reports.
const base::Error& errHeadFull();

// Keeps the first limit bytes written, then calls stop once.
struct headWriter {
  std::string buf;
  size_t limit = 0;
  bool full = false;
  std::function<void()> stop;

  // The bytes taken, and errHeadFull when the chunk did not fit.
  std::pair<size_t, std::optional<base::Error>> Write(std::string_view chunk);
};

}  // namespace kelvo::review
