#include "bench/alloc_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements pair malloc with free; gcc takes the inlined pair for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<uint64_t> made{0};

}  // namespace

namespace bench {

uint64_t allocations() { return made.load(std::memory_order_relaxed); }

}  // namespace bench

void* operator new(size_t n) {
  made.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
