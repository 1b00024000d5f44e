#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

struct Decoded {
  char32_t rune;  // kReplacement when invalid
  size_t size;    // bytes consumed: 1 for an invalid byte, 0 only for empty input
  bool valid;
};

// Decodes the first character of s. Overlong forms, surrogates and values above U+10FFFF are
// invalid and consume one byte.
Decoded Decode(std::string_view s);
// Decodes the last character of s.
Decoded DecodeLast(std::string_view s);
// Appends the encoding of r; invalid characters append U+FFFD.
void Append(std::string& out, char32_t r);
std::string Encode(char32_t r);
// Number of characters; every invalid byte counts as one.
size_t RuneCount(std::string_view s);
bool Valid(std::string_view s);
bool ValidRune(char32_t r);
// s with every invalid byte sequence replaced by U+FFFD (one per maximal invalid run start).
std::string Sanitize(std::string_view s);
// The longest prefix of s of at most max_bytes that does not cut a character.
std::string_view TruncateBytes(std::string_view s, size_t max_bytes);
// Decodes all characters of s.
std::u32string ToRunes(std::string_view s);
std::string FromRunes(std::u32string_view runes);

}  // namespace base::utf8
