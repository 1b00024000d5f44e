#pragma once

// Base64 as the wire formats use it: the standard alphabet with padding by default, and the
// URL-safe alphabet and unpadded forms beside it. Decoding skips '\r' and '\n' and ignores
// non-zero bits left over in the last character.

#include <string>
#include <string_view>

#include "base/error.h"

namespace base::base64 {

// Standard alphabet, padded with '='.
std::string Encode(std::string_view data);
Result<std::string> Decode(std::string_view text);

// Standard alphabet in its one canonical form: padding required, no line breaks, no stray
// bits in the last character. For signatures and keys, where two spellings of one value
// must not both pass.
Result<std::string> DecodeStrict(std::string_view text);

// Standard alphabet, no padding.
std::string EncodeRaw(std::string_view data);
Result<std::string> DecodeRaw(std::string_view text);

// URL-safe alphabet ('-' and '_'), padded.
std::string EncodeURL(std::string_view data);
Result<std::string> DecodeURL(std::string_view text);

// URL-safe alphabet, no padding.
std::string EncodeRawURL(std::string_view data);
Result<std::string> DecodeRawURL(std::string_view text);

}  // namespace base::base64
