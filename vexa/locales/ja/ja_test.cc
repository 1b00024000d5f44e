#include <gtest/gtest.h>

#include "vexa/internal/l10n/l10n.h"

namespace vexa::locales::ja {
namespace {

// Linking the package is enough: nothing here calls Load.
TEST(JaTest, AddedAtStartUp) {
  EXPECT_EQ(l10n::Catalog()->Languages(), (std::vector<std::string>{"en", "ja"}));
  EXPECT_EQ(l10n::Messages{"ja"}.Undo(), "取り消す");
  EXPECT_EQ(l10n::Messages{"ja"}.OpenProgramTitle("run.sh"), "“run.sh”を開きますか？");
}

}  // namespace
}  // namespace vexa::locales::ja
