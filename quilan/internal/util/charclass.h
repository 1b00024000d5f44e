#pragma once

// Character tests of the diagram lexers. A negative code is the lexers' "no character".

#include <cstdint>
#include <string>
#include <string_view>

namespace quilan::util {

bool IsSpace(int32_t c);  // ECMAScript white space and line terminators
bool IsDigit(int32_t c);
bool IsWord(int32_t c);  // ASCII letters, digits and "_"
bool IsLineEnd(int32_t c);
// A letter of Unicode 6.3 from U+00AA to U+FFDC, so lexing does not move with the platform's
// Unicode version; ASCII letters give false (the lexers test those themselves).
bool IsUnicodeLetter(int32_t code);

// The lexers' character at byte offset q: -1 outside the text, an ASCII byte as itself, a
// character above U+FFFF as 0xD800, a bad sequence or U+FFFD as 0xFFFE. SizeAt is its length
// in bytes, 1 for a bad sequence and outside the text.
int32_t CodeAt(std::string_view s, int q);
int SizeAt(std::string_view s, int q);

// Class-diagram generics: tildes around a type parameter become angle brackets
// ("List~int~" gives "List<int>", "Map~K, V~" gives "Map<K, V>").
std::string ParseGenericTypes(std::string_view input);

}  // namespace quilan::util
