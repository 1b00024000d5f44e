#include "internal/debugswitch/debugswitch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace kelvo::debugswitch {

namespace {

bool FromEnvironment() {
  const char* v = std::getenv("KELVO_DEBUG_INTERNAL");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

// Set while the program loads, before any task starts.
std::atomic<bool> on{FromEnvironment()};

}  // namespace

bool On() { return on.load(std::memory_order_relaxed); }

}  // namespace kelvo::debugswitch
