#pragma once

// The Windows folder that an MSYS2 or Cygwin layer shows as "/".

#include <functional>
#include <string>
#include <string_view>

namespace kelvo::winpath {

struct Mounts {
  std::string Root;
  std::string Tmp;  // empty for Cygwin
  bool operator==(const Mounts&) const = default;
};

Mounts FindMounts(std::string_view pathList, std::string_view exepath, std::string_view tmp,
                  const std::function<bool(const std::string&)>& exists);
// `cygpath -w /`, or empty.
std::string cygpathRoot();
// This machine's mounts, found once.
const Mounts& localMounts();

}  // namespace kelvo::winpath
