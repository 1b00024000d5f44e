/*
 * Works out paths as text, so ".." takes away the element before it even where that element is a
 * symbolic link on disk. Join and Dir clean their result and Rel cleans both inputs; Rel can then
 * compare element by element, without doubled slashes or "." in the way.
 */
#include "base/filepath.h"

#include <algorithm>
#include <vector>

namespace base::filepath {

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view elem = path.substr(i, j - i);
    i = j + 1;
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // A kept ".." is not popped by the next one, so "../../a" stays whole.
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!rooted) {
        out.push_back(elem);
      }
      continue;
    }
    out.push_back(elem);
  }
  std::string result = rooted ? "/" : "";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k > 0) result += '/';
    result += out[k];
  }
  if (result.empty()) return ".";
  return result;
}

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  bool any = false;
  for (std::string_view p : parts) {
    if (p.empty()) continue;
    if (any) joined += '/';
    joined += p;
    any = true;
  }
  if (!any) return "";
  return Clean(joined);
}

std::string Dir(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept so that "/x" yields "/"; empty text would clean to ".".
  return Clean(path.substr(0, slash + 1));
}

std::optional<std::string> Rel(std::string_view base_in, std::string_view target_in) {
  std::string base = Clean(base_in);
  std::string target = Clean(target_in);
  if (base == target) return ".";
  // "." has no elements to climb out of; emptied, it lets the target come back whole.
  if (base == ".") base.clear();
  const bool base_rooted = !base.empty() && base.front() == '/';
  const bool target_rooted = !target.empty() && target.front() == '/';
  if (base_rooted != target_rooted) return std::nullopt;

  // Walk both element by element to the first difference.
  const size_t bl = base.size(), tl = target.size();
  size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  // Ends because equal paths returned above; a side that runs out compares as an empty element.
  while (true) {
    while (bi < bl && base[bi] != '/') ++bi;
    while (ti < tl && target[ti] != '/') ++ti;
    if (std::string_view(target).substr(t0, ti - t0) !=
        std::string_view(base).substr(b0, bi - b0)) {
      break;
    }
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
  }
  // What remains of the base must be climbed out of; ".." cannot be.
  if (std::string_view(base).substr(b0, bi - b0) == "..") return std::nullopt;
  if (b0 != bl) {
    // From "/a/b/c" to "/a/x/y", "b/c" remains: one slash, so "../.." and then "/x/y".
    size_t seps = std::count(base.begin() + static_cast<std::ptrdiff_t>(b0), base.end(), '/');
    std::string up = "..";
    for (size_t k = 0; k < seps; ++k) up += "/..";
    if (t0 != tl) {
      up += '/';
      up.append(target, t0);
    }
    return up;
  }
  return target.substr(t0);
}

}  // namespace base::filepath
