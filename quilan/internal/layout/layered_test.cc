#include "quilan/internal/layout/layered.h"

#include <gtest/gtest.h>

namespace quilan::layout {
namespace {

TEST(LayeredTest, Empty) {
  EXPECT_EQ(Layered({}, {}, {}).Width, 0);
}

}  // namespace
}  // namespace quilan::layout
