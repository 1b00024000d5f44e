#pragma once

// The headless backend as the process's backend, for the framework's own tests.

#include "vexa/backend.h"
#include "vexa/internal/headless/headless.h"

namespace vexa::testing {

inline headless::Backend*& testBackendSlot() {
  static headless::Backend* b = nullptr;
  return b;
}

// Installs the factory (once) and returns the process's headless backend.
inline headless::Backend& testBackend() {
  static const bool installed = [] {
    SetBackendFactory([] {
      auto b = std::make_unique<headless::Backend>();
      testBackendSlot() = b.get();
      return b;
    });
    return true;
  }();
  (void)installed;
  backend();
  return *testBackendSlot();
}

}  // namespace vexa::testing
