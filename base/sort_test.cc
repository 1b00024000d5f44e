/*
 * Checks that SortFunc puts an element first when the comparison is negative, for integer results
 * and for a three-way ordering.
 */
#include "base/sort.h"

#include <gtest/gtest.h>

#include <compare>
#include <string>
#include <vector>

namespace base {
namespace {

TEST(SortFuncTest, OrdersByNegativeResult) {
  struct Case {
    std::vector<int> in;
    std::vector<int> want;
  };
  const Case cases[] = {
      {{}, {}},
      {{1}, {1}},
      {{3, 1, 2}, {1, 2, 3}},
      {{5, 5, -1, 0, 5, -7}, {-7, -1, 0, 5, 5, 5}},
  };
  for (const auto& c : cases) {
    std::vector<int> v = c.in;
    // Subtraction serves as a comparison because these values are small; operands far apart could
    // overflow int.
    SortFunc(v, [](int a, int b) { return a - b; });
    EXPECT_EQ(v, c.want);
  }
}

TEST(SortFuncTest, ReversedComparisonAndOrderingResults) {
  std::vector<std::string> v = {"b", "c", "a"};
  // Swapping the operands reverses the order: for ("b", "c") the result is positive, so "b" does
  // not go first.
  SortFunc(v, [](const std::string& a, const std::string& b) { return b.compare(a); });
  EXPECT_EQ(v, (std::vector<std::string>{"c", "b", "a"}));

  // A three-way ordering works as the result too.
  struct Key {
    std::string name;
    int rank;
  };
  std::vector<Key> keys = {{"x", 2}, {"y", 0}, {"z", 1}};
  SortFunc(keys, [](const Key& a, const Key& b) { return a.rank <=> b.rank; });
  EXPECT_EQ(keys[0].name, "y");
  EXPECT_EQ(keys[1].name, "z");
  EXPECT_EQ(keys[2].name, "x");
}

}  // namespace
}  // namespace base
