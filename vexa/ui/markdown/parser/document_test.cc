/*
 * A new document holds just the root block, and setting empty text on it leaves it that way.
 */
#include "vexa/ui/markdown/parser/parser.h"

#include <gtest/gtest.h>

namespace vexa::ui::markdown::parser {
namespace {

TEST(DocumentTest, NewHoldsOnlyTheRoot) {
  Document d(0);
  ASSERT_EQ(d.Len(), 1);
  EXPECT_EQ(d.Block(0).Kind, Root);
  EXPECT_EQ(d.Block(0).Next, 1);
  d.Set("");
  EXPECT_EQ(d.Len(), 1);
  EXPECT_EQ(d.HTML(), "");
}

}  // namespace
}  // namespace vexa::ui::markdown::parser
