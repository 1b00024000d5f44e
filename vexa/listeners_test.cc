#include "vexa/listeners.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"

// The replacements pair malloc with free; gcc takes the inlined pair for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Counts the allocations of the thread that asks, to check what a firing costs.
namespace {
thread_local bool counting = false;
thread_local int allocations = 0;
}  // namespace

void* operator new(std::size_t n) {
  if (counting) allocations++;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Every form that the replaced delete may receive comes from malloc too (the sanitizers
// check that allocation and release match).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (counting) allocations++;
  return std::malloc(n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace vexa {
namespace {

int allocationsOf(const std::function<void()>& fn) {
  allocations = 0;
  counting = true;
  fn();
  counting = false;
  return allocations;
}

TEST(VexaListeners, OrderAddAndRemoveDuringFiring) {
  listeners<int> l;
  std::vector<std::string> ran;
  std::function<void()> removeA, removeC;
  removeA = l.add([&](int n) {
    ran.push_back("A" + std::to_string(n));
    removeA();  // itself: called now, never again
    removeC();  // a later one: still called in this firing
    l.add([&](int m) { ran.push_back("D" + std::to_string(m)); });  // from the next firing on
  });
  l.add([&](int n) { ran.push_back("B" + std::to_string(n)); });
  removeC = l.add([&](int n) { ran.push_back("C" + std::to_string(n)); });
  l.fire(1);
  l.fire(2);
  EXPECT_EQ(ran, (std::vector<std::string>{"A1", "B1", "C1", "B2", "D2"}));
}

TEST(VexaListeners, OnceEntriesIdentitiesAndRemovalTwice) {
  listeners<> l;
  int once = 0, lasting = 0;
  l.add([&] { once++; }, true);
  auto remove = l.add([&] { lasting++; });
  auto other = l.add([&] { lasting += 10; });
  l.fire();
  l.fire();
  EXPECT_EQ(once, 1);
  EXPECT_EQ(lasting, 22);
  remove();
  remove();  // a second call removes nothing else
  EXPECT_EQ(l.len(), 1u);
  l.fire();
  EXPECT_EQ(lasting, 32);
  other();
  EXPECT_EQ(l.len(), 0u);

  // Identities run on and are never reused: a removal of an old identity is harmless.
  listeners<> fresh;
  auto first = fresh.add([] {});
  first();
  int hits = 0;
  fresh.add([&] { hits++; });
  first();
  fresh.fire();
  EXPECT_EQ(hits, 1);
}

TEST(VexaListeners, RemovalOutlivesTheList) {
  std::function<void()> remove;
  {
    listeners<> l;
    remove = l.add([] {});
  }
  remove();  // the list is gone: nothing happens
}

TEST(VexaListeners, PreventedEventStillReachesEveryListener) {
  listeners<QuitEvent&> l;
  int calls = 0;
  l.add([&](QuitEvent& e) {
    calls++;
    e.PreventDefault();
  });
  l.add([&](QuitEvent&) { calls++; });
  QuitEvent e;
  l.fire(e);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(e.DefaultPrevented());
}

TEST(VexaListeners, FiringAllocatesAtMostTwice) {
  ASSERT_GT(allocationsOf([] { base::testutil::OpaqueAllocation(); }), 0) << "the count works";
  listeners<int> l;
  EXPECT_EQ(allocationsOf([&] { l.fire(1); }), 0) << "an empty list";
  std::string big(200, 'x');  // large captures: copying the functions themselves would allocate
  int sum = 0;
  for (int i = 0; i < 5; i++) l.add([&sum, big](int n) { sum += n + static_cast<int>(big.size()); });
  EXPECT_LE(allocationsOf([&] { l.fire(1); }), 1);
  l.add([&sum](int n) { sum += n; }, true);
  EXPECT_LE(allocationsOf([&] { l.fire(1); }), 2) << "with a once-only entry dropped";
  EXPECT_EQ(l.len(), 5u);
  EXPECT_EQ(sum, 1005 + 1006);  // five listeners, then the same five and the once-only one
}

}  // namespace
}  // namespace vexa
