#pragma once

// Test helper: zones by name; every gantt test pins its zone.

#include <gtest/gtest.h>

#include "quilan/internal/js/date.h"

namespace quilan::diagrams::gantt {

inline const js::Zone* zoneOf(const char* name) {
  auto z = js::Zone::Find(name);
  EXPECT_TRUE(z) << name;
  return z ? *z : nullptr;
}

}  // namespace quilan::diagrams::gantt
