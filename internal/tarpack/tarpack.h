#pragma once

// Archives the program carries inside itself: gzip-compressed tar files read whole.

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace kelvo::tarpack {

// A member whose contents could not be read. The text is the read error's own; Name says
// which member it was, for callers that name it.
class EntryError : public base::ErrorDetail {
 public:
  EntryError(std::string name, base::Error cause) : Name(std::move(name)), cause_(std::move(cause)) {}
  std::string Message() const override { return cause_.Message(); }
  const base::Error* Cause() const override { return &cause_; }

  const std::string Name;

 private:
  base::Error cause_;
};

// Each member's contents under its name; a later member of the same name wins. The first
// gzip, tar or read error is returned, and no map; a member that cannot be read gives an
// EntryError.
base::Result<std::map<std::string, std::string>> Unpack(std::string_view archive);

}  // namespace kelvo::tarpack
