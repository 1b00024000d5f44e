#pragma once

// Shared pieces of the git state reader's files.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvo::gitstate::internal {

// Guards the state cache, the misses and the jj cache; held only for table operations.
extern std::mutex mu;

// At most max bytes from the start of a regular file; opening never waits on a FIFO.
base::Result<std::string> readPrefix(const std::string& path, size_t max);
// Calls f with each line (without its newline) until f answers false. False when the file
// could not be read or a line was longer than 64 KiB.
bool forEachLine(const std::string& path, const std::function<bool(std::string_view)>& f);

// The last element of a cleaned path ("/" for the root).
inline std::string baseName(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  size_t s = p.rfind('/');
  if (s == std::string_view::npos || p.size() == 1) return std::string(p);
  return std::string(p.substr(s + 1));
}

void resetJJCache();
void resetReftableCache();

}  // namespace kelvo::gitstate::internal
