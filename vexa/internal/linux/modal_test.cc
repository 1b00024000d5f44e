// Modal sessions of the backend: a quit ends the newest session still open, whichever order
// the sessions end in.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::gtkb {
namespace {

TEST(Desktop, NestedModalSessionsEndInEitherOrder) { testing::runOnDisplay("NestedModals"); }
TEST(DesktopScenario, DISABLED_NestedModals) {
  testing::desk d;
  for (bool outerFirst : {true, false}) {
    std::vector<std::string> seen;
    uint64_t outer = 0, inner = 0;
    // Each abort ends its own session, as a dialog does.
    outer = d.b->beginModal([&] {
      seen.push_back("outer aborted");
      d.b->endModal(outer);
    });
    inner = d.b->beginModal([&] {
      seen.push_back("inner aborted");
      d.b->endModal(inner);
    });
    d.b->endModal(outerFirst ? outer : inner);
    d.b->endModal(outerFirst ? outer : inner);  // twice: nothing more
    d.b->post([&] { d.b->Quit(); });
    ASSERT_TRUE(d.b->Run());
    std::string still = outerFirst ? "inner aborted" : "outer aborted";
    EXPECT_EQ(seen, (std::vector<std::string>{still})) << (outerFirst ? "outer ended first" : "inner ended first");
  }
}

}  // namespace
}  // namespace vexa::gtkb
