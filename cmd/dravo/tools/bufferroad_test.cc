// kelvo's paste buffers through the leader on an X server of the test's own, with the
// stand-in daemon and a real shell: a copy in copy mode keeps a buffer, and the leader's
// paste-buffer key types it into the shell; the verb log shows both verbs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;

TEST(BufferRoad, ACopyIsPastedBackByTheLeader) { vexa::gtkb::testing::runOnDisplay("BufferRoadPaste", true); }
TEST(DesktopScenario, DISABLED_BufferRoadPaste) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    auto ps = panesShown(a);
    ASSERT_EQ(ps.size(), 1u);
    const std::string pane = ps[0];
    ASSERT_TRUE(typeLine(window, "clear; echo kept-words"));
    ASSERT_TRUE(waitFor([&] { return rowStarting(a, pane, "kept") == "kept-words"; }));
    ASSERT_TRUE(waitFor([&] { return prompts(termOf(a, pane)->Text()); }));

    ASSERT_TRUE(xdo(window, {"key", "ctrl+b", "bracketleft"}));
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.cm != nullptr; }); }));
    ASSERT_TRUE(xdo(window, {"key", "--delay", "30", "k", "0", "v", "dollar", "y", "q"}));
    ASSERT_TRUE(waitFor([&] { return r.verbCount("set-buffer") == 1; }));
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.cm == nullptr; }); }));
    // The keyboard is back on the shell before the leader is typed: a typed key shows at the
    // prompt and is erased again.
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.ko.phase == koPhase::idle; }); }));
    auto atPrompt = [&] { return termOf(a, pane)->Text().find("# x") != std::string::npos; };
    ASSERT_TRUE(xdo(window, {"key", "x"}));
    ASSERT_TRUE(waitFor(atPrompt)) << termOf(a, pane)->Text();
    ASSERT_TRUE(xdo(window, {"key", "BackSpace"}));
    ASSERT_TRUE(waitFor([&] { return !atPrompt(); })) << termOf(a, pane)->Text();

    // The shell gets the buffer as typed text.
    ASSERT_TRUE(xdo(window, {"key", "--delay", "30", "ctrl+b", "bracketright"}));
    ASSERT_TRUE(waitFor([&] { return r.verbCount("paste-buffer") == 1; })) << termOf(a, pane)->Text();
    // The echoed line, and the same words again after the prompt.
    auto twice = [&] {
      const std::string t = termOf(a, pane)->Text();
      const size_t first = t.find("kept-words");
      return first != std::string::npos && t.find("kept-words", first + 1) != std::string::npos;
    };
    EXPECT_TRUE(waitFor(twice)) << termOf(a, pane)->Text();
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
