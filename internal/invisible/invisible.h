#pragma once

// Whether a text shows everything it holds: no invisible formatting characters, no
// characters that draw as nothing, no piles of combining marks.

#include <string_view>

namespace kelvo::invisible {

// An invisible formatting character (the Cf category, line and paragraph separators,
// variation selectors, tags).
bool Rune(char32_t r);

// A character that draws as nothing although it is not a format character (fillers,
// the braille blank and the like).
bool Blank(char32_t r);

// Valid UTF-8 of printable characters and the ASCII space only.
bool Printable(std::string_view text);

// As Printable, with tabs and line feeds allowed.
bool PrintableText(std::string_view text);

}  // namespace kelvo::invisible
