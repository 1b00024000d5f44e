#pragma once

// Base64 and hex for the protocols that carry bytes inside escape sequences.

#include <string>
#include <string_view>

namespace standin::vt {

std::string base64Encode(std::string_view in);
// Standard alphabet; padding optional. False on any other byte. Stops growing `out` past
// `limit` bytes (and returns false).
bool base64Decode(std::string_view in, std::string& out, size_t limit = size_t(-1));
std::string hexEncode(std::string_view in);

}  // namespace standin::vt
