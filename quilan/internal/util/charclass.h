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

// Class-diagram generics: tildes around a type parameter become angle brackets
// ("List~int~" gives "List<int>", "Map~K, V~" gives "Map<K, V>").
std::string ParseGenericTypes(std::string_view input);

}  // namespace quilan::util
