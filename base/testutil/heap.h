#pragma once

// What the heap holds, for tests that bound the memory a structure keeps by a count that does
// not depend on what the allocator gives back to the system.

#include <malloc.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define BASE_TESTUTIL_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BASE_TESTUTIL_HEAP_ASAN 1
#endif
#endif
#ifdef BASE_TESTUTIL_HEAP_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace base::testutil {

// The bytes of the heap blocks in use now, all threads' (under AddressSanitizer, what its
// allocator counts as allocated): what a structure holds is the difference around it.
inline int64_t HeapInUse() {
#ifdef BASE_TESTUTIL_HEAP_ASAN
  return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
#endif
}

}  // namespace base::testutil
