#pragma once

// Which unified ideograph a font draws with the same glyph as a radical: the font, named by
// its PostScript name, is found through fontconfig and read with FreeType. Any thread.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexa::gtkb {

using radicalMap = std::map<char32_t, char32_t>;

// The walk over a font's character map: the radicals in 1..U+FFFF are kept, those without a
// glyph dropped; then U+4E00..U+9FFF and U+3400..U+4DBF are searched in order, the lowest
// ideograph sharing a radical's glyph winning. None when no radical is left to search for.
std::optional<radicalMap> radicalWalk(const std::vector<char32_t>& radicals,
                                      const std::function<unsigned(char32_t)>& glyphOf);

// The walk for the installed font of that PostScript name; none when there is no such font
// (a font that only resembles it does not count) or no radical to search for.
std::optional<radicalMap> radicalIdeographs(const std::string& postscriptName, const std::vector<char32_t>& radicals);

}  // namespace vexa::gtkb
