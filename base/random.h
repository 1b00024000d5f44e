#pragma once

#include <cstddef>
#include <string>

namespace base {

// n bytes from the system's random source, for secrets, tokens and nonces. Without that source
// the program stops: going on with guessable values would be worse.
std::string RandomBytes(size_t n);

}  // namespace base
