/*
 * Checks the path functions on tables of plain strings, so none of the paths has to exist.
 */
#include "base/filepath.h"

#include <gtest/gtest.h>

namespace base::filepath {
namespace {

TEST(FilepathTest, Clean) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"a/./b/.", "a/b"},
      {"/a/b/../c", "/a/c"},
      {"/../a", "/a"},
      {"../../a", "../../a"},
      {"a/../..", ".."},
      {"a/..", "."},
      {"./", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(Clean(c.in), c.want) << c.in;
}

TEST(FilepathTest, JoinAndDir) {
  EXPECT_EQ(Join({"/x/", "kelvo", "servers"}), "/x/kelvo/servers");
  EXPECT_EQ(Join({"", "a", "", "b"}), "a/b");
  // All parts empty gives "", not the "." that Clean makes of an empty path.
  EXPECT_EQ(Join({"", ""}), "");
  EXPECT_EQ(Dir("/a/b/kelvo.sock"), "/a/b");
  EXPECT_EQ(Dir("/kelvo.sock"), "/");
  EXPECT_EQ(Dir("kelvo.sock"), ".");
}

// The pair "/a" and "/ab" catches a comparison by characters: they share a prefix but no element.
TEST(FilepathTest, Rel) {
  struct Case {
    const char* base;
    const char* target;
    std::optional<std::string> want;
  } cases[] = {
      {"/a", "/a", "."},
      {"/a", "/a/b/../c", "c"},
      {"/a", "/ab", "../ab"},
      {"/a/b", "/a", ".."},
      {"/a/b/c", "/a/x/y", "../../x/y"},
      {".", "a/b", "a/b"},
      {"a", "b", "../b"},
      {"/", "/a/b", "a/b"},
      {"/a", "b", std::nullopt},
      {"a", "/b", std::nullopt},
      {"../a", "b", std::nullopt},
  };
  for (const auto& c : cases) {
    // Compares whole optionals, so an unexpected nullopt fails the check and is not dereferenced.
    EXPECT_EQ(Rel(c.base, c.target), c.want) << c.base << " -> " << c.target;
  }
}

}  // namespace
}  // namespace base::filepath
