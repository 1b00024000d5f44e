#pragma once

#include <string>
#include <vector>

namespace kelvo::config {

// One row of the option table before it is completed at start-up.
struct optionRow {
  const char* path;
  const char* type;
  const char* default_;
  std::vector<std::string> (*accepted)();  // null when any value goes
  const char* description;
};

const std::vector<optionRow>& optionRows();

}  // namespace kelvo::config
