#pragma once

// Colour maths for showing Oklch colours on sRGB and Display P3 targets: the sRGB transfer
// function (extended to negative values by odd symmetry), Oklab and Oklch, the conversion
// between linear sRGB and linear Display P3, and a gamut mapping that lowers chroma at constant
// lightness and hue until the colour fits (bisection judged by the Oklab distance of the
// clipped colour, as CSS Color 4 does). All values are float64; results of Map are linear.

#include <array>

namespace vexa::gamut {

enum Space : int { SRGB = 0, DisplayP3 = 1 };

using Triple = std::array<double, 3>;

// The sRGB transfer curve: encoded to linear and back.
double Decode(double v);
double Encode(double v);
// Linear sRGB to Oklab (l, a, b) and back.
Triple Oklab(double r, double g, double b);
Triple LinearSRGB(double l, double a, double b);
// Oklab to Oklch (l, c, h in degrees 0..360) and back.
Triple Oklch(double l, double a, double b);
Triple FromOklch(double l, double c, double h);
Triple LinearSRGBToP3(double r, double g, double b);
Triple LinearP3ToSRGB(double r, double g, double b);
// An Oklch colour brought into the space's gamut: linear red, green, blue each in 0..1.
Triple Map(Space space, double l, double c, double h);

// Oklab to linear RGB of a space, and back.
Triple ToSpace(Space space, double l, double a, double b);
Triple FromSpace(Space space, double r, double g, double b);

}  // namespace vexa::gamut
