#pragma once

// The package's patterns, compiled on first use.

#include "quilan/internal/lazyre/lazyre.h"

// The ECMAScript white-space and line-terminator set, as a class body.
#define QUILAN_SVG_WS "\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}"

namespace quilan::svg {

// Math in labels.
extern const lazyre::Regexp reFill, reStroke, reStyle, reStyleFill, reStyleOpacity;
// Casings and ink.
extern const lazyre::Regexp reCaseWidth, reInkFill, reOpacities;
// Colour parsing.
extern const lazyre::Regexp reHex, reFunction, reNumber, reComma, reBlanks;
// Style resolution.
extern const lazyre::Regexp reUnsafe, reImportant, rePx;

}  // namespace quilan::svg
