#pragma once

// The markdown corpus the markdown benchmarks share: the documents the system's packages ship.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"

namespace bench {

// About want bytes of real markdown: the .md files under /usr/share/doc, in path order.
inline std::string RealMarkdown(size_t want) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/doc", ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == ".md") files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  std::string out;
  for (const auto& f : files) {
    if (out.size() >= want) break;
    if (auto text = base::ReadFile(f)) out += *text + "\n";
  }
  return out;
}

}  // namespace bench
