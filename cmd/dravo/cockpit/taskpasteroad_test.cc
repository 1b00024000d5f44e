// A paste of ten megabytes on one line into the Task field of the New agent sheet, as a person
// makes it on an X server of the test's own with the stand-in daemon: the task holds it whole,
// the app stays within a few times the paste's size, again when the sheet is closed and opened
// on its kept draft, and the memory comes back once the draft is cleared.

#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/paste_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;

TEST(TaskPasteRoad, AHugePasteIntoTheTaskStaysWithinAFewTimesItsSize) {
  vexa::gtkb::testing::runOnDisplay("TaskPasteRoad", true);
}
TEST(DesktopScenario, DISABLED_TaskPasteRoad) {
  onASession(
      [](App& a, const std::string& window, const hugePaste& paste) {
        auto open = [&] {
          return ask<bool>([&] { return a.ck.spawn != nullptr && a.ck.spawn->read && a.ck.spawn->open; });
        };
        auto task = [&] { return ask<size_t>([&] { return a.ck.spawn ? a.ck.spawn->task.text.size() : 0; }); };
        const residentFrom mem;
        const int64_t bound = residentFrom::times(8, paste.size());

        ASSERT_TRUE(press(window, "super+shift+n"));
        ASSERT_TRUE(waitFor(open)) << "the sheet opens";
        ASSERT_TRUE(xdo(window, {"key", "--delay", "40", "ctrl+v"}));
        ASSERT_TRUE(waitFor([&] { return task() == paste.text.size(); })) << task() << " bytes in the task";
        EXPECT_TRUE(ask<bool>([&] { return a.ck.spawn->task.text == paste.text; })) << "the paste is whole";
        // A key more: what the field lays out and paints of it again.
        ASSERT_TRUE(xdo(window, {"key", "x"}));
        ASSERT_TRUE(waitFor([&] { return task() == paste.text.size() + 1; }));
        EXPECT_LT(mem.peak(), bound) << "the paste took " << (mem.peak() >> 20) << " MiB at its peak";

        // Closed, the draft is kept; opened again, it shows within the same bound.
        ASSERT_TRUE(press(window, "Escape"));
        ASSERT_TRUE(waitFor([&] { return !open(); }));
        ASSERT_TRUE(press(window, "super+shift+n"));
        ASSERT_TRUE(waitFor(open));
        ASSERT_TRUE(waitFor([&] { return task() == paste.text.size() + 1; })) << "the draft is kept";
        ASSERT_TRUE(xdo(window, {"key", "y"}));
        ASSERT_TRUE(waitFor([&] { return task() == paste.text.size() + 2; }));
        EXPECT_LT(mem.peak(), bound) << "the sheet opened again took " << (mem.peak() >> 20) << " MiB at its peak";

        // The draft cleared, the memory comes back.
        ASSERT_TRUE(xdo(window, {"key", "--delay", "40", "ctrl+a", "BackSpace"}));
        ASSERT_TRUE(waitFor([&] { return task() == 0; }));
        ASSERT_TRUE(press(window, "Escape"));
        ASSERT_TRUE(waitFor([&] { return !open(); }));
        const int64_t room = residentFrom::times(3, paste.size());
        int64_t now = 0;
        EXPECT_TRUE(waitFor([&] {
          malloc_trim(0);
          return (now = mem.now()) < room;
        })) << (now >> 20) << " MiB stay once the draft is cleared";
      },
      true);
}

}  // namespace
}  // namespace dravo::app
