/*
 * Checks which paths count as font files and that callers share one cache.
 */
#include "internal/screencap/fonts.h"

#include <gtest/gtest.h>

namespace kelvo::screencap {
namespace {

TEST(FontsTest, FontFileExtensions) {
  EXPECT_EQ(fontFileExts().size(), 5u);
  struct Case {
    const char* path;
    bool want;
  };
  const Case cases[] = {
      {"/usr/share/fonts/DejaVuSans.ttf", true},
      {"Menlo.TTC", true},
      {"a.otf", true},
      {"b.otc", true},
      {"Old.dfont", true},
      {"font.woff2", false},
      {"ttf", false},
      {"/fonts.ttf/readme", false},
      {"x.ttf.bak", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFontFile(c.path), c.want) << c.path;
}

TEST(FontsTest, CacheStartsEmptyAndIsShared) {
  FontCache& cache = fontCache();
  std::lock_guard lock(cache.mu);
  // Holds only while no earlier test in the same process fills the cache, because fontCache
  // returns the same static object for the whole run.
  EXPECT_TRUE(cache.fonts.empty());
  EXPECT_EQ(&cache, &fontCache());
}

}  // namespace
}  // namespace kelvo::screencap
