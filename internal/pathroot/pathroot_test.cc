/*
 * Runs Within over a table of root and path pairs, with nullopt standing for a path outside.
 */
#include "internal/pathroot/pathroot.h"

#include <gtest/gtest.h>

namespace kelvo::pathroot {
namespace {

// "/ab" under "/a" catches a plain prefix comparison, and "..x" catches taking two leading dots
// for the parent.
TEST(WithinTest, Cases) {
  struct Case {
    const char* root;
    const char* path;
    std::optional<std::string> want;
  } cases[] = {
      {"/a", "/a", "."},
      {"/a", "/a/b/../c", "c"},
      {"/a/", "/a//b/c", "b/c"},
      {"/a", "/ab", std::nullopt},
      {"/a", "/a/..", std::nullopt},
      {"/a/b", "/a", std::nullopt},
      {"/a", "/a/../a/x", "x"},
      {"/a", "a/b", std::nullopt},
      {"a", "/a/b", std::nullopt},
      {"a", "a/b", "b"},
      {".", "..x", "..x"},
      {".", "../x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Within(c.root, c.path), c.want) << c.root << " , " << c.path;
  }
}

}  // namespace
}  // namespace kelvo::pathroot
