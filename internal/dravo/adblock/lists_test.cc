/*
 * Checks that catalog ids keep their exact order and that an id or address resolves as expected.
 */
#include "internal/dravo/adblock/lists.h"

#include <gtest/gtest.h>

namespace dravo::adblock {
namespace {

TEST(Find, CatalogAndAddresses) {
  std::vector<std::string> ids;
  for (const auto& s : Catalog()) ids.push_back(s.ID);
  EXPECT_EQ(ids, (std::vector<std::string>{"easylist", "easyprivacy", "vandrel", "easylist-china", "quenby-cookie",
                                           "quenby-social", "quenby-annoyance"}));
  for (auto id : DefaultLists) EXPECT_TRUE(Find(id).has_value()) << id;

  auto easy = Find("easylist");
  ASSERT_TRUE(easy.has_value());
  EXPECT_EQ(easy->Name, "EasyList");

  auto byURL = Find("https://Lists.example.org/mine.txt");
  ASSERT_TRUE(byURL.has_value());
  // The address is kept unchanged as both id and download address; the name is its host, capitals
  // included.
  EXPECT_EQ(*byURL, (Source{"https://Lists.example.org/mine.txt", "Lists.example.org",
                            "https://Lists.example.org/mine.txt"}));
  EXPECT_TRUE(Find("http://lists.example.org:8080/x").has_value());

  for (const char* no : {"", "EasyList", "mylist", "ftp://lists.example.org/x", "https://", "https:///x", "file:///x"}) {
    EXPECT_FALSE(Find(no).has_value()) << no;
  }
}

}  // namespace
}  // namespace dravo::adblock
