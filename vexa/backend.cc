#include "vexa/backend.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vexa {

namespace {
std::mutex factoryMu;
BackendFactory& factory() {
  static BackendFactory f;
  return f;
}

std::unique_ptr<platform::Backend> newBackend() {
  BackendFactory f;
  {
    std::lock_guard lock(factoryMu);
    f = factory();
  }
  std::unique_ptr<platform::Backend> b = f ? f() : nullptr;
  if (!b) {
    std::fprintf(stderr, "vexa: no platform backend is available in this program\n");
    std::abort();
  }
  return b;
}
}  // namespace

void SetBackendFactory(BackendFactory f) {
  std::lock_guard lock(factoryMu);
  factory() = std::move(f);
}

platform::Backend& backend() {
  // Never destroyed: closures and timer tasks may still reach it while the process exits.
  static platform::Backend* const b = newBackend().release();
  return *b;
}

}  // namespace vexa
