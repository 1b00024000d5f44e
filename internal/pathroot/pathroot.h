#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelvo::pathroot {

// Where `path` lies inside `root`, by text alone: the relative path ("." for the root itself),
// or nullopt when it lies outside, or when one of the two is absolute and the other is not.
std::optional<std::string> Within(std::string_view root, std::string_view path);

}  // namespace kelvo::pathroot
