/*
 * Asks for the relative path from root to path and turns down a result that climbs out.
 */
#include "internal/pathroot/pathroot.h"

#include "base/filepath.h"

namespace kelvo::pathroot {

std::optional<std::string> Within(std::string_view root, std::string_view path) {
  std::optional<std::string> rel = base::filepath::Rel(root, path);
  if (!rel || rel->empty() || rel->front() == '/') return std::nullopt;
  // The slash matters: "..x" is a name inside the root, "../x" is not.
  if (*rel == ".." || rel->starts_with("../")) return std::nullopt;
  return rel;
}

}  // namespace kelvo::pathroot
