#pragma once

// Pieces shared by the effects.

#include <optional>
#include <string>

#include "lumorance/engine.h"

namespace lumorance {

// Under dynamic colour handling, keeps added characters on the input's background colours.
void carryAddedCharactersOverBackgrounds(Engine& engine);
// Shows c's symbol and foreground on the input background of the cell it stands on, if any.
void carryOverBackground(const Terminal& t, Character& c);

// The final-gradient mapping over the text rectangle of the canvas.
struct FinalGradient {
  Gradient gradient;
  CoordColorMap mapping;
};
base::Result<FinalGradient> buildFinalGradient(const Engine& engine, const std::vector<Color>& stops,
                                               const std::vector<int>& steps,
                                               GradientDirection direction);

// The colours a character ends on: the input's own under dynamic handling, else the mapped
// final colour (or the gradient's first colour) without background.
ColorPair finalColors(const Engine& engine, const Character& c, const FinalGradient& g);
// The same with the effect's own colour for cells the mapping leaves out.
ColorPair finalColors(const Engine& engine, const Character& c, const FinalGradient& g, Color fallback);

// Lays the ramps (either may be absent) over the symbol, or adds one plain frame of it when
// there are none.
base::Status applyRampOrPlain(Scene* s, const std::string& symbol, int duration,
                              const std::optional<Gradient>& fg, const std::optional<Gradient>& bg);

// Refuses an empty list that an effect draws from: "effect: Field needs at least one noun".
base::Status requireSome(std::string_view effect, std::string_view field, size_t size,
                         std::string_view noun);

// The whole part of a count worked out from a share in the configuration, as an int: at least
// least, a share that is no number gives least, and one past what an int holds stays at its end
// (a plain conversion of such a value is undefined).
int wholeCount(double value, int least);
// The same for a count taken to the nearest integer, ties to even.
int roundedCount(double value, int least);

// A single space that the input gave no colour: effects pass over it rather than animate it.
bool isPlainSpace(const Character& c);

// Registers every effect of the library once.
void registerBuiltinEffects();

}  // namespace lumorance
