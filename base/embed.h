#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base::embed {

// A read-only view of files compiled into the program (see add_embedded_files). Paths use
// "/" and are relative to the view's root.
class FS {
 public:
  struct Entry {
    std::string_view path;
    std::string_view data;
  };

  FS() = default;
  FS(std::initializer_list<Entry> entries);

  // The file's bytes; an error naming the path when there is no such file.
  Result<std::string_view> Read(std::string_view path) const;
  bool Exists(std::string_view path) const;
  // Paths of all files, sorted.
  std::vector<std::string> List() const;
  // Paths matching a glob pattern ("*" and "?" within one path element, "[...]" classes),
  // sorted.
  std::vector<std::string> Glob(std::string_view pattern) const;
  // The files below dir, with dir's prefix removed.
  FS Sub(std::string_view dir) const;

 private:
  std::map<std::string, std::string_view, std::less<>> files_;
};

// Whether name matches a shell pattern: "*" and "?" never match "/", "[a-z]" and "[!x]"
// classes, "\\" quotes the next character.
bool Match(std::string_view pattern, std::string_view name);

}  // namespace base::embed
