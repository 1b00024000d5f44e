#include <gtest/gtest.h>

#include "vexa/internal/l10n/l10n.h"

namespace vexa::locales::zh_hans {
namespace {

// Linking the package is enough: nothing here calls Load.
TEST(ZhHansTest, AddedAtStartUp) {
  EXPECT_EQ(l10n::Catalog()->Languages(), (std::vector<std::string>{"en", "zh-Hans"}));
  EXPECT_EQ(l10n::Messages{"zh-CN"}.Copy(), "拷贝");
  EXPECT_EQ(l10n::Messages{"zh-CN"}.OpenProgramDetail(), "这是来自下载或代码仓库的程序或启动器。打开它可能会运行它。");
}

}  // namespace
}  // namespace vexa::locales::zh_hans
