/*
 * Defines the lookup tables that turn line directions, shape names and commit kinds into drawing
 * choices, plus the reverse lookup from a line character to its directions. The header's extern
 * declarations give these const tables external linkage, so it must stay included.
 */
#include "quilan/text/textart.h"

namespace quilan::textart {

const std::array<char32_t, 16> joins = {U' ',    U'\u2502', U'\u2500', U'\u2514', U'\u2502', U'\u2502',
                                        U'\u250C', U'\u251C', U'\u2500', U'\u2518', U'\u2500', U'\u2534',
                                        U'\u2510', U'\u2524', U'\u252C', U'\u253C'};

const std::map<char32_t, int>& strokeOf() {
  static const std::map<char32_t, int> m = [] {
    std::map<char32_t, int> out;
    // Counts down because emplace keeps the first entry for a key: U+2502 stands at masks 5, 4 and
    // 1 and gets 5, U+2500 at 10, 8 and 2 gets 10. Mask 0, the blank, is left out.
    for (int mask = 15; mask >= 1; --mask) out.emplace(joins[size_t(mask)], mask);
    out[U'\u2502'] = 5;
    out[U'\u2500'] = 10;
    return out;
  }();
  return m;
}

const std::map<std::string, std::string> erCardinality = {
    {"only_one", "1"}, {"zero_or_one", "0..1"}, {"one_or_more", "1..*"}, {"zero_or_more", "0..*"}};

const std::set<std::string> pointShapes = {"diam", "hex"};
const std::set<std::string> slantShapes = {"lean-r", "lean-l", "trap-b", "trap-t"};
const std::set<std::string> cylShapes = {"cyl", "lin-cyl"};
const std::set<std::string> dotShapes = {"sm-circ", "f-circ", "fr-circ", "cross-circ"};
const std::set<std::string> pillShapes = {"stadium", "circle", "dbl-circ"};

const std::map<std::string, char32_t> commitMarks = {{"normal", U'\u25CF'},
                                                     {"reverse", U'\u00D7'},
                                                     {"highlight", U'\u25A0'},
                                                     {"merge", U'\u25CB'},
                                                     {"cherry-pick", U'\u25C6'}};

}  // namespace quilan::textart
