#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "vexa/ui/flatmap.h"

namespace vexa::ui {
namespace {

TEST(UIIdMap, AgreesWithAStandardMapUnderInsertsAndRemovals) {
  idMap<int> m;
  std::unordered_map<uint64_t, int> ref;
  std::mt19937_64 rng(7);
  for (int step = 0; step < 20000; step++) {
    // Few distinct keys, so probe runs collide and removals shift entries back often; 0 is a
    // key like any other.
    uint64_t k = rng() % 300;
    if (k > 5) k *= 0x10000;
    if (rng() % 3 == 0) {
      EXPECT_EQ(m.erase(k), ref.erase(k) == 1) << "step " << step;
    } else {
      m[k] = step;
      ref[k] = step;
    }
    if (step % 997 == 0) {
      ASSERT_EQ(m.size(), ref.size());
      for (auto [key, v] : ref) {
        const int* got = m.find(key);
        ASSERT_NE(got, nullptr) << key;
        EXPECT_EQ(*got, v);
      }
      size_t seen = 0;
      m.forEach([&](uint64_t key, int& v) {
        seen++;
        EXPECT_EQ(ref.at(key), v);
      });
      EXPECT_EQ(seen, ref.size());
    }
  }
  m.clear();
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.find(0), nullptr);
}

}  // namespace
}  // namespace vexa::ui
