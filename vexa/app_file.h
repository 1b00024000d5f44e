#pragma once

// Writing the framework's own files safely: a uniquely named temporary sibling is created
// exclusively (private, 0600), written, flushed to disk and renamed over the target; on any
// failure the temporary goes and the target stays as it was.

#include <functional>
#include <string>

#include "base/error.h"

namespace vexa {

// writer gets the open temporary file.
base::Status writeAppFile(const std::string& path, const std::function<base::Status(int fd)>& writer);
// The temporary sibling "." + base name + "." + 8 random base-32 characters + ".tmp", made
// exclusively; after 10 names that exist already, "vexa: cannot create a temporary file next
// to PATH". The open file and its name.
base::Result<std::pair<int, std::string>> createSibling(const std::string& path);
// The random text source of the sibling names; tests replace it.
void setSiblingRandom(std::function<std::string()> f);

}  // namespace vexa
