/*
 * Looks up data by path in a fixed set filled at construction, and matches paths against
 * shell-style patterns. Reading, listing and globbing all go through the same map, while taking a
 * subdirectory builds a second set with shortened paths. The matcher walks pattern and name
 * together and, on a mismatch, goes back to the latest star.
 */
#include "base/embed.h"

#include "base/format.h"

namespace base::embed {

FS::FS(std::initializer_list<Entry> entries) {
  for (const auto& e : entries) files_.emplace(std::string(e.path), e.data);
}

Result<std::string_view> FS::Read(std::string_view path) const {
  auto it = files_.find(path);
  if (it == files_.end()) return Err(Errorf("open %s: file does not exist", path));
  return it->second;
}

bool FS::Exists(std::string_view path) const { return files_.find(path) != files_.end(); }

std::vector<std::string> FS::List() const {
  std::vector<std::string> out;
  out.reserve(files_.size());
  for (const auto& [path, _] : files_) out.push_back(path);
  return out;
}

std::vector<std::string> FS::Glob(std::string_view pattern) const {
  std::vector<std::string> out;
  for (const auto& [path, _] : files_)
    if (Match(pattern, path)) out.push_back(path);
  return out;
}

FS FS::Sub(std::string_view dir) const {
  FS sub;
  std::string prefix(dir);
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  // "", "/" and "." all mean the root, which gives a copy of the whole set.
  if (prefix.empty() || prefix == ".") return *this;
  // With the slash put back, "a" selects "a/x" but not "ab/x", and "a/x" becomes "x". A directory
  // without entries gives an empty set, not an error.
  prefix.push_back('/');
  for (const auto& [path, data] : files_) {
    if (path.starts_with(prefix)) sub.files_.emplace(path.substr(prefix.size()), data);
  }
  return sub;
}

namespace {

// Tests c against one bracket class and moves pi past it. The caller passes a copy of its
// position, so a failed test leaves the original in place for backtracking.
bool matchClass(std::string_view pattern, size_t& pi, char c) {
  // pattern[pi] is just after '['.
  bool negate = false;
  if (pi < pattern.size() && (pattern[pi] == '!' || pattern[pi] == '^')) {
    negate = true;
    ++pi;
  }
  bool matched = false;
  // A "]" in first place is an ordinary member, so "[]a]" matches "]" or "a".
  bool first = true;
  while (pi < pattern.size() && (first || pattern[pi] != ']')) {
    first = false;
    char lo = pattern[pi++];
    if (lo == '\\' && pi < pattern.size()) lo = pattern[pi++];
    char hi = lo;
    // A "-" just before the closing bracket is literal: "[a-]" matches "a" or "-".
    if (pi + 1 < pattern.size() && pattern[pi] == '-' && pattern[pi + 1] != ']') {
      hi = pattern[pi + 1];
      pi += 2;
      if (hi == '\\' && pi < pattern.size()) hi = pattern[pi++];
    }
    // The loop goes on after a hit, because pi still has to reach the end of the class.
    if (c >= lo && c <= hi) matched = true;
  }
  if (pi < pattern.size()) ++pi;  // ']'
  return matched != negate;
}

}  // namespace

bool Match(std::string_view pattern, std::string_view name) {
  size_t pi = 0, ni = 0;
  size_t star_p = std::string_view::npos, star_n = 0;
  while (ni < name.size()) {
    if (pi < pattern.size()) {
      char p = pattern[pi];
      if (p == '*') {
        // A star starts out matching nothing and grows by one character per retry. For "*b" and
        // "ab", "b" fails against "a", the star takes the "a", and the next try succeeds.
        star_p = ++pi;
        star_n = ni;
        continue;
      }
      if (p == '?' && name[ni] != '/') {
        ++pi;
        ++ni;
        continue;
      }
      if (p == '[' && name[ni] != '/') {
        size_t q = pi + 1;
        if (matchClass(pattern, q, name[ni])) {
          pi = q;
          ++ni;
          continue;
        }
      } else if (p == '\\' && pi + 1 < pattern.size()) {
        if (pattern[pi + 1] == name[ni]) {
          pi += 2;
          ++ni;
          continue;
        }
      } else if (p != '?' && p != '[' && p == name[ni]) {
        ++pi;
        ++ni;
        continue;
      }
    }
    // Backtrack to the last star, which may not swallow a "/".
    if (star_p != std::string_view::npos && name[star_n] != '/') {
      pi = star_p;
      ni = ++star_n;
      continue;
    }
    return false;
  }
  while (pi < pattern.size() && pattern[pi] == '*') ++pi;
  // With the name used up, only stars may remain, as they can match nothing: "a*" matches "a", but
  // "a?" does not.
  return pi == pattern.size();
}

}  // namespace base::embed
