/*
 * Checks the height index against a plain model that keeps one optional height per row and adds
 * them up on each query. The random test applies the same set, shift and resize to both and then
 * compares estimates, heights, tops and the row at an offset, so a wrong prefix sum or block
 * boundary shows as a difference. The other tests pin down single rules with numbers worked out by
 * hand: the mean and the default, the dirty flag, and the blocks dropped when the count shrinks.
 */
#include "vexa/ui/listheights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

namespace vexa::ui {
namespace {

// The same index as a plain vector of optional heights.
struct model {
  std::vector<std::optional<float>> h;
  double def = 32;

  double estimate() const {
    double sum = 0;
    int k = 0;
    for (auto& v : h) {
      if (v) {
        sum += *v;
        k++;
      }
    }
    return k == 0 ? def : sum / k;
  }
  double height(int i) const { return h[static_cast<size_t>(i)] ? *h[static_cast<size_t>(i)] : estimate(); }
  double top(int i, double gap) const {
    int x = std::clamp(i, 0, static_cast<int>(h.size()));
    double est = estimate(), y = 0;
    for (int r = 0; r < x; r++) y += (h[static_cast<size_t>(r)] ? *h[static_cast<size_t>(r)] : est) + gap;
    return y;
  }
  int rowAt(double y, double gap) const {
    int n = static_cast<int>(h.size());
    if (n == 0) return 0;
    double est = estimate(), at = 0;
    for (int i = 0; i < n - 1; i++) {
      // The gap is added before the comparison, as in the index, so both give an offset inside a
      // gap to the row above.
      at += (h[static_cast<size_t>(i)] ? *h[static_cast<size_t>(i)] : est) + gap;
      if (at > y) return i;
    }
    return n - 1;
  }
};

TEST(UIListHeights, AgreesWithABruteForceModelOverRandomEdits) {
  std::mt19937 rng(49);
  for (int round = 0; round < 20; round++) {
    listHeights hs;
    model m;
    int n = std::uniform_int_distribution<int>(0, 700)(rng);
    hs.resize(n);
    m.h.assign(static_cast<size_t>(n), std::nullopt);
    double gap = round % 2 ? 3 : 0;
    for (int step = 0; step < 300; step++) {
      int kind = std::uniform_int_distribution<int>(0, 9)(rng);
      int size = static_cast<int>(m.h.size());
      if (kind <= 5) {
        // Rows just outside the list are included: the index must ignore them, and the model skips
        // them in the same way.
        int i = std::uniform_int_distribution<int>(-3, size + 3)(rng);
        float h = static_cast<float>(std::uniform_int_distribution<int>(1, 80)(rng));
        hs.set(i, h);
        if (i >= 0 && i < size) m.h[static_cast<size_t>(i)] = h;
      } else if (kind <= 7) {
        int d = std::uniform_int_distribution<int>(-150, 150)(rng);
        hs.shift(d);
        // The shifted heights go into a new vector, because moving in place could overwrite a
        // height not yet read.
        std::vector<std::optional<float>> moved(m.h.size());
        for (int r = 0; r < size; r++) {
          int to = r + d;
          if (m.h[static_cast<size_t>(r)] && to >= 0 && to < size) moved[static_cast<size_t>(to)] = m.h[static_cast<size_t>(r)];
        }
        m.h = moved;
      } else {
        int to = std::uniform_int_distribution<int>(0, 700)(rng);
        hs.resize(to);
        m.h.resize(static_cast<size_t>(to));
      }
      size = static_cast<int>(m.h.size());
      ASSERT_EQ(hs.n, size);
      ASSERT_NEAR(hs.estimate(), m.estimate(), 1e-9);
      for (int probe = 0; probe < 8; probe++) {
        int i = std::uniform_int_distribution<int>(-2, size + 2)(rng);
        if (i >= 0 && i < size) {
          ASSERT_NEAR(hs.height(i), m.height(i), 1e-9) << "row " << i;
        }
        ASSERT_NEAR(hs.top(i, gap), m.top(i, gap), 1e-6) << "top of " << i;
        // Offsets reach from above the first row to past the end, which covers the clamping to the
        // first and last rows.
        double y = std::uniform_real_distribution<double>(-10, m.top(size, gap) + 50)(rng);
        ASSERT_EQ(hs.rowAt(y, gap), m.rowAt(y, gap)) << "row at " << y;
      }
    }
  }
}

TEST(UIListHeights, UnmeasuredRowsCountAsTheMeanOrTheDefault) {
  listHeights hs;
  hs.def = 24;
  hs.resize(1000);
  EXPECT_EQ(hs.height(500), 24);
  EXPECT_EQ(hs.top(1000, 0), 24000);
  hs.set(10, 10);
  hs.set(700, 30);
  EXPECT_EQ(hs.height(500), 20) << "the mean of the measured rows";
  // The ten unmeasured rows before row 10 count 20 each and row 10 its own 10, which makes 210.
  EXPECT_EQ(hs.top(11, 0), 10 * 20 + 10);
  EXPECT_EQ(hs.top(1000, 1), 998 * 20 + 10 + 30 + 1000);
  hs.forget();
  EXPECT_EQ(hs.n, 1000);
  EXPECT_EQ(hs.height(10), 24);
}

TEST(UIListHeights, SettingAnUnchangedHeightLeavesTheSumsClean) {
  listHeights hs;
  hs.resize(200);
  hs.set(130, 12);
  hs.index();
  EXPECT_FALSE(hs.dirty);
  hs.set(130, 12);
  EXPECT_FALSE(hs.dirty);
  hs.set(130, 13);
  EXPECT_TRUE(hs.dirty);
  // Row 130 lies in block 130 / 64 = 2, the only one stored.
  EXPECT_EQ(hs.ids, std::vector<int>{2});
}

TEST(UIListHeights, ShorterCountsDropTheHeightsBeyondIt) {
  listHeights hs;
  hs.resize(300);
  hs.set(70, 5);
  hs.set(130, 7);
  hs.set(299, 9);
  hs.resize(131);
  // Row 299 was in block 4 and is dropped; row 130 is the last of 131 rows and keeps block 2
  // alive.
  EXPECT_EQ(hs.ids, (std::vector<int>{1, 2}));
  hs.resize(129);
  EXPECT_EQ(hs.ids, std::vector<int>{1}) << "a block left without known rows goes";
  hs.resize(300);
  // Growing again does not bring row 130 back. Row 70 is the only measured row left, so the mean
  // is its 5.
  EXPECT_EQ(hs.height(130), 5) << "forgotten rows take the mean";
}

}  // namespace
}  // namespace vexa::ui
