/*
 * Drives Trimmer with a fake clock, a manual scheduler and made-up statistics, so its delay,
 * spacing and thresholds are tested at their exact edges without waiting. Counters in the read and
 * trim callbacks show how far each check got. The last test alone calls the real read and trimNow.
 */
#include "internal/memtrim/memtrim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/clock.h"
#include "base/timer.h"

namespace kelvo::memtrim {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

class TrimmerTest : public ::testing::Test {
 protected:
  base::FakeClock clock_;
  base::ManualScheduler scheduler_{clock_};
  // An excess of 100 MiB and an unmoving total pass both thresholds, so only the generation and
  // the spacing can stop a check of trimmer_.
  Stats stats_{.total_alloc = 100 * kMiB, .held = 200 * kMiB, .goal = 100 * kMiB};
  int reads_ = 0;
  int trims_ = 0;
  // Declared last, since it is built from the clock and scheduler above and must be destroyed
  // before them.
  Trimmer trimmer_{clock_, scheduler_,
                   [this] {
                     ++reads_;
                     return stats_;
                   },
                   [this] { ++trims_; }};
};

TEST_F(TrimmerTest, BurstOfRequestsOnlyLastCheckGoesOn) {
  for (int i = 0; i < 10; ++i) {
    // Requests fall at 0 to 900 ms and their checks at 2000 to 2900 ms, so the advance to 2850 ms
    // covers nine of them.
    if (i > 0) scheduler_.Advance(100ms);
    trimmer_.Request();
  }
  EXPECT_EQ(reads_, 10);  // each request reads the statistics once
  // The nine earlier checks come due and stop without reading.
  scheduler_.Advance(2s - 50ms);
  EXPECT_EQ(reads_, 10);
  EXPECT_EQ(trims_, 0);
  EXPECT_EQ(scheduler_.Pending(), 1u);
  // The tenth request's check, 2 seconds after it, reads and trims.
  scheduler_.Advance(50ms);
  EXPECT_EQ(reads_, 11);
  EXPECT_EQ(trims_, 1);
  EXPECT_EQ(scheduler_.Pending(), 0u);
}

TEST_F(TrimmerTest, TrimsAtLeastThirtySecondsApart) {
  trimmer_.Request();
  scheduler_.Advance(2s);
  ASSERT_EQ(trims_, 1);
  const int reads_after_trim = reads_;

  // 10 seconds after the trim: the check stops at once.
  scheduler_.Advance(10s);
  trimmer_.Request();
  scheduler_.Advance(2s);
  EXPECT_EQ(reads_, reads_after_trim + 1);  // only the request's own read
  EXPECT_EQ(trims_, 1);

  // A check exactly 30 seconds after the trim goes on.
  scheduler_.Advance(16s);
  // This request comes 28 seconds after the trim, so its check lands on exactly 30, which the
  // strict comparison lets through.
  trimmer_.Request();
  scheduler_.Advance(2s);
  EXPECT_EQ(trims_, 2);
}

TEST(TrimmerCasesTest, BusyProcessIsNotTrimmed) {
  struct Case {
    uint64_t allocated;
    int want_trims;
  };
  const Case cases[] = {{20 * kMiB, 0}, {16 * kMiB + 1, 0}, {16 * kMiB, 1}, {0, 1}};
  for (const auto& c : cases) {
    base::FakeClock clock;
    base::ManualScheduler scheduler(clock);
    Stats stats{.total_alloc = 500 * kMiB, .held = 300 * kMiB, .goal = 100 * kMiB};
    int reads = 0, trims = 0;
    Trimmer t(
        clock, scheduler,
        [&] {
          ++reads;
          return stats;
        },
        [&] { ++trims; });
    t.Request();
    // The callback captures stats by reference, so the check sees this growth against the total
    // noted by Request.
    stats.total_alloc += c.allocated;
    scheduler.Advance(2s);
    EXPECT_EQ(reads, 2) << c.allocated;  // the check went on to read
    EXPECT_EQ(trims, c.want_trims) << c.allocated;
  }
}

TEST(TrimmerCasesTest, MinimumExcess) {
  struct Case {
    std::optional<uint64_t> min_excess;  // nullopt: the default
    uint64_t held, goal;
    int want_trims;
  };
  // The last row sets the minimum to 0: an excess clamped to 0 is not below it, so the trim goes
  // ahead.
  const Case cases[] = {
      {std::nullopt, 132 * kMiB, 100 * kMiB, 1},
      {std::nullopt, 132 * kMiB - 1, 100 * kMiB, 0},
      {4 * kMiB, 104 * kMiB, 100 * kMiB, 1},
      {4 * kMiB, 104 * kMiB - 1, 100 * kMiB, 0},
      {4 * kMiB, 50 * kMiB, 100 * kMiB, 0},  // held below goal counts as no excess
      {0, 50 * kMiB, 100 * kMiB, 1},
  };
  for (const auto& c : cases) {
    base::FakeClock clock;
    base::ManualScheduler scheduler(clock);
    int trims = 0;
    Trimmer t(
        clock, scheduler, [&] { return Stats{.total_alloc = 0, .held = c.held, .goal = c.goal}; },
        [&] { ++trims; });
    if (c.min_excess) t.SetMinExcess(*c.min_excess);
    t.Request();
    scheduler.Advance(2s);
    EXPECT_EQ(trims, c.want_trims) << c.held << " " << c.goal;
  }
}

TEST_F(TrimmerTest, PendingCheckOutlivesTrimmerHarmlessly) {
  int trims = 0;
  {
    Trimmer t(
        clock_, scheduler_, [this] { return stats_; }, [&] { ++trims; });
    // Leaving the block frees the state, so the callback's weak pointer no longer locks.
    t.Request();
  }
  scheduler_.Advance(3s);
  EXPECT_EQ(trims, 0);
}

TEST(ReadTest, TotalNeverGoesBack) {
  Stats before = read();
  std::vector<void*> blocks;
  // Asks for 4 MiB in all; freeing it later may lower the live bytes but must not lower the total.
  for (int i = 0; i < 64; ++i) blocks.push_back(std::malloc(64 << 10));
  Stats during = read();
  for (void* b : blocks) std::free(b);
  trimNow();
  Stats after = read();
  EXPECT_LE(before.total_alloc, during.total_alloc);
  EXPECT_LE(during.total_alloc, after.total_alloc);
}

}  // namespace
}  // namespace kelvo::memtrim
