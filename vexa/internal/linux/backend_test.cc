#include "vexa/internal/linux/backend.h"

#include <gtest/gtest.h>

namespace vexa::gtkb {
namespace {

TEST(Backend, OpenedItemsAreFilesThenLinks) {
  auto s = splitOpened({"/tmp/a.txt", "https://example.org/x", "file:///tmp/b%20c.txt", "", "notes/rel.md",
                        "mailto:x@example.org", "file://host/share/x"});
  EXPECT_EQ(s.files, (std::vector<std::string>{"/tmp/a.txt", "/tmp/b c.txt", "notes/rel.md"}));
  EXPECT_EQ(s.links, (std::vector<std::string>{"https://example.org/x", "mailto:x@example.org", "file://host/share/x"}));
}

TEST(Backend, PowerEventsOfLogind) {
  EXPECT_EQ(logindEvent("PrepareForSleep", true), "suspend");
  EXPECT_EQ(logindEvent("PrepareForSleep", false), "resume");
  EXPECT_EQ(logindEvent("Lock", false), "lock-screen");
  EXPECT_EQ(logindEvent("Unlock", false), "unlock-screen");
  EXPECT_EQ(logindEvent("SessionNew", false), std::nullopt);
}

}  // namespace
}  // namespace vexa::gtkb
