// What a long search costs the frames that follow it: its text is copied for the search
// listener when the status changes, not in every frame.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "vexa/plugins/terminal/view_test.h"

// Allocations of a mebibyte or more, in this binary.
static std::atomic<long> gBig{0};
void* operator new(std::size_t n) {
  if (n >= (size_t{1} << 20)) gBig.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// The emulation library allocates with the nothrow form: it must come from malloc too, as
// the replaced delete frees it (the sanitizers check that the two match).
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (n >= (size_t{1} << 20)) gBig.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace vexa::terminal {
namespace {

class SearchCost : public ViewTest {
 protected:
  view::frameInput in() {
    view::frameInput f;
    f.now = clock.Now();
    return f;
  }
};

TEST_F(SearchCost, ALongSearchIsToldOnceAndNotCopiedEveryFrame) {
  Options o;
  int told = 0;
  size_t heard = 0;
  o.OnSearch = [&](const SearchStatus& s) {
    told++;
    heard = s.Text.size();
  };
  open(o);
  ui::Rect r = fit(20, 4);
  t->Feed("needle\r\n");
  paint(r);
  const std::string text(2 << 20, 'q');
  t->Search(text);
  for (int i = 0; i < 1000 && t->SearchStatus().Searching; ++i) v->sync(in());
  ASSERT_FALSE(t->SearchStatus().Searching);
  v->sync(in());
  EXPECT_EQ(heard, text.size());

  const long big = gBig.load();
  const int before = told;
  for (int i = 0; i < 50; ++i) v->sync(in());
  EXPECT_EQ(gBig.load() - big, 0) << "frames copied the search's text";
  EXPECT_EQ(told, before) << "an unchanged status is not told again";

  t->EndSearch();
  v->sync(in());
  EXPECT_EQ(heard, 0u) << "the end of the search is told";
}

}  // namespace
}  // namespace vexa::terminal
