// kelvo's paste buffers through the leader on an X server of the test's own, with the
// stand-in daemon and a real shell: a copy in copy mode keeps a buffer, and the leader's
// paste-buffer key types it into the shell; the verb log shows both verbs. A copy too large
// for a paste buffer is said, and the paste key then types no older buffer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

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

// A copy larger than kelvo keeps as a paste buffer: the clipboard holds it whole, the window
// says it is on the clipboard only, and the leader's paste then types no older buffer into
// the shell in its place. The pane holds about a mebibyte of its rows and pages older ones
// from kelvo's history, so the stand-in takes a smaller largest buffer than kelvo's mebibyte,
// which a copy of the rows the pane holds exceeds.
TEST(BufferRoad, ATooLargeCopyIsNotAnsweredByAnOlderBuffer) {
  vexa::gtkb::testing::runOnDisplay("BufferRoadTooLarge", true);
}
TEST(DesktopScenario, DISABLED_BufferRoadTooLarge) {
  base::testutil::ScopedEnv limit({"KELVO_STANDIN_BUFFER_BYTES"});
  limit.Set("KELVO_STANDIN_BUFFER_BYTES", "32768");
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    auto ps = panesShown(a);
    ASSERT_EQ(ps.size(), 1u);
    const std::string pane = ps[0];
    auto copyMode = [&](const std::vector<std::string>& keys) {
      ASSERT_TRUE(xdo(window, {"key", "ctrl+b", "bracketleft"}));
      ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.cm != nullptr; }); }));
      std::vector<std::string> cmds = {"key", "--delay", "30"};
      cmds.insert(cmds.end(), keys.begin(), keys.end());
      ASSERT_TRUE(xdo(window, cmds));
      ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.cm == nullptr; }); }));
    };
    // An older buffer first.
    ASSERT_TRUE(typeLine(window, "clear; echo kept-words"));
    ASSERT_TRUE(waitFor([&] { return rowStarting(a, pane, "kept") == "kept-words"; }));
    ASSERT_TRUE(waitFor([&] { return prompts(termOf(a, pane)->Text()); }));
    copyMode({"k", "0", "v", "dollar", "y", "q"});
    ASSERT_TRUE(waitFor([&] { return r.verbCount("set-buffer") == 1; }));

    // Lines enough to fill what the pane holds, copied whole from the top of its history.
    ASSERT_TRUE(typeLine(window, "clear; yes 0123456789012345678901234567890123456789012345678901234567890123456789 | "
                                 "head -n 3000; echo end-of-it"));
    ASSERT_TRUE(waitFor([&] { return rowStarting(a, pane, "end-of") == "end-of-it"; })) << termOf(a, pane)->Text();
    ASSERT_TRUE(waitFor([&] { return prompts(termOf(a, pane)->Text()); }));
    copyMode({"g", "g", "v", "G", "dollar", "y", "q"});
    ASSERT_TRUE(waitFor([&] { return r.verbCount("set-buffer") == 2; }));
    std::string told = loc::ToastCopyNotBuffered("");
    told = told.substr(0, told.find('('));
    EXPECT_TRUE(waitFor([&] { return shows(told); })) << "the window says the copy is on the clipboard only";
    const std::string clip = clipboard("UTF8_STRING");
    EXPECT_GT(clip.size(), size_t{32768}) << "the clipboard holds it all";
    EXPECT_NE(clip.find("end-of-it"), std::string::npos);

    // Ctrl+B ] says so and pastes nothing: no older buffer reaches the shell.
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.ko.phase == koPhase::idle; }); }));
    ASSERT_TRUE(xdo(window, {"key", "--delay", "30", "ctrl+b", "bracketright"}));
    EXPECT_TRUE(waitFor([&] { return shows(loc::KeysCopyNotBuffered()); }));
    EXPECT_EQ(r.verbCount("paste-buffer"), 0);
    EXPECT_TRUE(prompts(termOf(a, pane)->Text())) << "the prompt has nothing typed after it";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
