#pragma once

// Fixed tables of the text-mode drawing of diagrams.

#include <array>
#include <map>
#include <set>
#include <string>

namespace quilan::textart {

// Box-drawing characters by the directions lines leave a cell: 1 up, 2 right, 4 down, 8 left.
extern const std::array<char32_t, 16> joins;
// The reverse of joins; a plain vertical or horizontal line reads as both its directions.
const std::map<char32_t, int>& strokeOf();

extern const std::map<std::string, std::string> erCardinality;
extern const std::set<std::string> pointShapes, slantShapes, cylShapes, dotShapes, pillShapes;
extern const std::map<std::string, char32_t> commitMarks;

}  // namespace quilan::textart
