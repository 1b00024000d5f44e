#pragma once

// The default palette of named colour roles for the plug-in interface module wyl.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kelvo::wefo {

struct RGBA {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 255;
  bool operator==(const RGBA&) const = default;
};

struct OKLab {
  double L = 0;
  double a = 0;
  double b = 0;
};

// The sRGB transfer curve and its inverse (8-bit channel <-> linear light).
double toLinear(uint8_t channel);
uint8_t fromLinear(double f);
OKLab toOKLab(RGBA c);
RGBA fromOKLab(OKLab lab);
// Interpolates in OKLab; t = 0 is first, t = 1 second. The result is opaque.
RGBA mixRGB(RGBA first, RGBA second, double t);

// The 26 roles of wyl followed by eight more (34 in all).
const std::vector<std::string>& roleNames();
// The 26 roles of wyl.
const std::vector<std::string>& docRoles();
// Colours registered from outside; empty by default.
const std::map<std::string, RGBA>& externals();
// Role name to colour, one entry per role of roleNames.
const std::map<std::string, RGBA>& defaultRGB();

}  // namespace kelvo::wefo
