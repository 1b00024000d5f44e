/*
 * Defines the shared patterns that pick attributes, style properties and colour parts out of
 * markup text.
 */
#include "quilan/internal/svg/patterns.h"

namespace quilan::svg {

// The leading blank keeps longer attribute names that end in "fill" from matching.
const lazyre::Regexp reFill(" fill=\"([^\"]*)\"");
const lazyre::Regexp reStroke(" stroke=\"([^\"]*)\"");
const lazyre::Regexp reStyle(" style=\"([^\"]*)\"");
const lazyre::Regexp reStyleFill("(?:^|;)[" QUILAN_SVG_WS "]*fill:([^;]*)");
const lazyre::Regexp reStyleOpacity("(?:^|;)[" QUILAN_SVG_WS "]*opacity:([^;]*)");
const lazyre::Regexp reCaseWidth("^[\\d.]+(?:px)?$");
// The quote or semicolon in front ties the match to a property at its start, so the attribute form
// with an equals sign is passed over.
const lazyre::Regexp reInkFill("[\";]fill:([^;\"]*)");
const lazyre::Regexp reOpacities("[\";](?:fill-)?opacity:([^;\"]*)");
const lazyre::Regexp reHex("(?i)^#(?:[\\da-f]{3,4}|[\\da-f]{6}|[\\da-f]{8})$");
const lazyre::Regexp reFunction("(?i)^(rgba?|hsla?)\\(([^()]*)\\)$");
// Digits must follow a dot: .5 is a number, 5. is not.
const lazyre::Regexp reNumber("(?i)^[+-]?(?:\\d+(?:\\.\\d+)?|\\.\\d+)(?:e[+-]?\\d+)?(%|deg|grad|rad|turn)?$");
const lazyre::Regexp reComma("[" QUILAN_SVG_WS "]*,[" QUILAN_SVG_WS "]*");
const lazyre::Regexp reBlanks("[" QUILAN_SVG_WS "]+");
const lazyre::Regexp reUnsafe("(?i)url[" QUILAN_SVG_WS "]*\\(|expression[" QUILAN_SVG_WS
                              "]*\\(|javascript:|[<>{};\\\\]|@import|image-set|/\\*");
const lazyre::Regexp reImportant("(?i)!important");
const lazyre::Regexp rePx("^[\\d.]+(px)?$");

}  // namespace quilan::svg
