/*
 * Checks Unpack against archives packed in memory: duplicate names, wrong formats and a truncated
 * member, including which failures carry an EntryError.
 */
#include "internal/tarpack/tarpack.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/tarpack/pack_test.h"

namespace kelvo::tarpack {
namespace {

TEST(Unpack, ReadsMembersAndRefusesOthers) {
  auto files = Unpack(testing::Pack({{"assets/a.js", "one"}, {"b", ""}, {"assets/a.js", "two"}}, true));
  ASSERT_TRUE(files) << files.error().Message();
  EXPECT_EQ(files->size(), 2u);
  EXPECT_EQ(files->at("assets/a.js"), "two");
  EXPECT_EQ(files->at("b"), "");

  // The same packing without gzip is a valid tar, so this refusal rests on the filter check alone.
  EXPECT_FALSE(Unpack(testing::Pack({{"a", "x"}}, false)));  // plain tar is not what we pack
  EXPECT_FALSE(Unpack("not an archive"));
  EXPECT_EQ(Unpack("not an archive").error().As<EntryError>(), nullptr);
}

// The cut falls inside the second member's data, after its header, so its name is known when
// reading fails.
TEST(Unpack, AMemberCutShortIsNamed) {
  auto files = Unpack(testing::CutShort("docs/first.md", "docs/second.md"));
  ASSERT_FALSE(files);
  const EntryError* e = files.error().As<EntryError>();
  ASSERT_NE(e, nullptr) << files.error().Message();
  EXPECT_EQ(e->Name, "docs/second.md");
  EXPECT_FALSE(files.error().Message().empty());
  EXPECT_EQ(files.error().Message().find("second.md"), std::string::npos) << "the caller names it";
}

}  // namespace
}  // namespace kelvo::tarpack
