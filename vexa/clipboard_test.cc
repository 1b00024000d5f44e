#include <gtest/gtest.h>

#include "vexa/app.h"
#include "vexa/errors.h"
#include "vexa/modules.h"
#include "vexa/test_app_test.h"

namespace vexa {
namespace {

TEST(VexaClipboardChild, DISABLED_ProvidersAndReleases) {
  testing::runApp([](headless::Backend& hb) {
    std::optional<base::Error> fromProvider;
    auto lazy = transfer::New({transfer::NewItem({transfer::FromProvider("text/plain", [&]() -> base::Result<std::string> {
      // A provider reading the clipboard would wait on itself.
      auto r = Clipboard().Read({"text/plain"});
      if (!r) fromProvider = r.error();
      return std::string("lazy");
    })})});
    int released = 0;
    ASSERT_TRUE(Clipboard().Write(lazy, [&] { released++; }));
    ASSERT_TRUE(Clipboard().Flush());
    ASSERT_TRUE(fromProvider);
    EXPECT_TRUE(fromProvider->Is(ErrClipboardReentrant()));
    auto read = Clipboard().Read({"text/plain"});
    ASSERT_TRUE(read);
    EXPECT_EQ(*read->Read("text/plain"), "lazy");
    // Replaced data is released on the main thread once the operation that replaced it ended.
    ASSERT_TRUE(Clipboard().Write(transfer::TextData("next")));
    EXPECT_EQ(released, 0);
    hb.Settle();
    EXPECT_EQ(released, 1);
  });
  // After the run, the clipboard is released for good.
  auto r = Clipboard().Read({"text/plain"});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "vexa: the event loop has stopped");
}
TEST(VexaClipboard, ProvidersAndReleases) { testing::expectChild("VexaClipboard", "ProvidersAndReleases"); }

}  // namespace
}  // namespace vexa
