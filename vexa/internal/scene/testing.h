#pragma once

// Readable failure messages for the scene's value types in tests.

#include <ostream>

#include "vexa/internal/scene/geom.h"

namespace vexa::scene {

inline void PrintTo(const IntRect& r, std::ostream* os) {
  *os << "(" << r.Min.X << "," << r.Min.Y << ")-(" << r.Max.X << "," << r.Max.Y << ")";
}
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.X << "," << r.Y << " " << r.W << "x" << r.H << "}";
}
inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "rgba(" << int(c.R) << "," << int(c.G) << "," << int(c.B) << "," << int(c.A) << ")";
}

}  // namespace vexa::scene
