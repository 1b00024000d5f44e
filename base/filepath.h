#pragma once

// Lexical operations on slash-separated paths: nothing here touches the file system.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace base::filepath {

// The shortest path naming the same file by text alone: repeated slashes collapse, "."
// elements go, ".." removes the element before it (and stays at the start of a relative
// path; above the root it is dropped). The empty path becomes ".".
std::string Clean(std::string_view path);

// The non-empty parts joined with "/" and cleaned; "" when every part is empty.
std::string Join(std::initializer_list<std::string_view> parts);

// Everything but the last element, cleaned: Dir("/a/b") is "/a", Dir("b") is ".".
std::string Dir(std::string_view path);

// The path that, joined to `base`, names `target`, found by text after cleaning both;
// nullopt when there is none (one absolute and the other relative, or `base` leading
// through ".." elements that cannot be undone).
std::optional<std::string> Rel(std::string_view base, std::string_view target);

}  // namespace base::filepath
