#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/embed.h"

namespace kelvo::shellinteg {

// The shell-integration scripts compiled into the program, under files/.
const base::embed::FS& EmbeddedFiles();

struct File {
  std::string_view name;  // path below the integration folder, e.g. "bash/kelvo.bash"
  std::string_view data;
};

// "bash/kelvo.bash", "zsh/.zshenv" and "zsh/kelvo.zsh", in that order.
const std::vector<File>& Files();

// 16 lower-case hexadecimal digits that change whenever any file's name or text does: the
// start of a SHA-256 over, per file in order, name, NUL, decimal length, NUL, data.
const std::string& Version();

}  // namespace kelvo::shellinteg
