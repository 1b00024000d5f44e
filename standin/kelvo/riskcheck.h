#pragma once

// The risk rules a held call matches: a shell line cut into simple commands (words, pipes,
// redirects, sudo) for the built-in rules, or a file path for a write.

#include <string>
#include <vector>

#include "internal/risk/rules.h"

namespace standin::kelvo {

// The simple commands of a shell line; quotes group words, and are dropped.
std::vector<::kelvo::risk::command> SplitCommands(const std::string& line);
// Names of the built-in rules the call matches, in rule order.
std::vector<std::string> RiskNames(const std::string& tool, const std::string& text, const std::string& cwd,
                                   const std::string& home);

}  // namespace standin::kelvo
