/*
 * Checks that an error matches ErrUnsupported by its code, not its text, both directly and through
 * an Errorf wrap.
 */
#include "base/unsupported.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace base {
namespace {

TEST(Unsupported, MatchedByCodeThroughWrapping) {
  Error own("not supported on this platform", "unsupported");
  EXPECT_TRUE(own.Is(ErrUnsupported()));
  EXPECT_TRUE(Errorf("tray: %w", own).Is(ErrUnsupported()));
  EXPECT_FALSE(Error("other").Is(ErrUnsupported()));
}

}  // namespace
}  // namespace base
