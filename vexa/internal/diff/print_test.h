#pragma once

// Test printing of hunks and ranges.

#include <ostream>

#include "vexa/internal/diff/diff.h"

namespace vexa::diff {

inline void PrintTo(const Hunk& h, std::ostream* os) {
  *os << "{" << h.A0 << "," << h.A1 << "," << h.B0 << "," << h.B1 << "}";
}
inline void PrintTo(const Range& r, std::ostream* os) { *os << "[" << r.Start << "," << r.End << ")"; }

}  // namespace vexa::diff
