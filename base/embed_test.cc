/*
 * Checks FS lookups on a small in-memory tree, then runs Match over a table of patterns.
 */
#include "base/embed.h"

#include <gtest/gtest.h>

namespace base::embed {
namespace {

TEST(Embed, ReadListGlobSub) {
  FS fs({{"themes/dark.json", "{}"}, {"themes/light.json", "[]"}, {"themes/extra/x.json", "1"},
         {"README", "hi"}});
  EXPECT_EQ(*fs.Read("README"), "hi");
  auto missing = fs.Read("nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "open nope: file does not exist");
  EXPECT_EQ(fs.Glob("themes/*.json"),
            (std::vector<std::string>{"themes/dark.json", "themes/light.json"}));
  // Each star covers one path element, so only a path of exactly three elements matches;
  // themes/dark.json has two.
  EXPECT_EQ(fs.Glob("*/*/*.json"), (std::vector<std::string>{"themes/extra/x.json"}));
  // README lies outside themes and drops out; the other files lose the prefix, so
  // themes/light.json is read as light.json.
  FS sub = fs.Sub("themes");
  EXPECT_EQ(sub.List(),
            (std::vector<std::string>{"dark.json", "extra/x.json", "light.json"}));
  EXPECT_EQ(*sub.Read("light.json"), "[]");
}

TEST(Embed, Match) {
  struct Case {
    const char *pattern, *name;
    bool want;
  };
  // The literal "a\\*" is the pattern a\*, whose quoted star matches just a star.
  const Case cases[] = {
      {"*.xml", "go.xml", true},     {"*.xml", "a/go.xml", false}, {"?o.xml", "go.xml", true},
      {"[a-c]*", "bash", true},      {"[!a-c]*", "bash", false},   {"a\\*", "a*", true},
      {"*", "", true},               {"a*b*c", "axxbyyc", true},   {"a*b*c", "axxbyy", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Match(c.pattern, c.name), c.want) << c.pattern << " " << c.name;
}

}  // namespace
}  // namespace base::embed
