#pragma once

// Allocations made by the process so far, counted by the replacement of the global operator
// new that linking this library brings in. A benchmark reads the count before and after the
// code it measures.

#include <cstdint>

namespace bench {

uint64_t allocations();

}  // namespace bench
