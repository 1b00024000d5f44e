#pragma once

#include <string>
#include <string_view>

namespace base {

// The WHATWG MIME-sniffing answer for the first bytes of a body (at most 512 are looked at),
// as a media type with its charset where it has one.
std::string SniffContentType(std::string_view head);

}  // namespace base
