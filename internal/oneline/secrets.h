#pragma once

// Credential masking for text shown on one line: secret-looking assignments, secret
// options, authorization headers and passwords in URLs lose their values to "***".

#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"

namespace kelvo::oneline {

struct secretPattern {
  base::Regex re;
  std::string repl;  // "$1" is the expression's first group
};

// The rules in the order they apply, built on first use.
const std::vector<secretPattern>& secretPatterns();

// A run of at least 32 token characters, compiled on first use.
const base::Regex& longRun();

// text with every rule applied in order, each to every match, then every long run replaced
// by "***". A masked value that opens with a quote is hidden up to its closing quote, so
// PASSWORD="a b" gives PASSWORD=***.
std::string Mask(std::string_view text);

}  // namespace kelvo::oneline
