// A paste of ten megabytes into a browser pane's address field, as a person makes it: the
// field takes the address's most and says so, the app stays within a few times the paste's
// size, and emptying the field gives the memory back.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/file.h"
#include "base/testutil/need.h"
#include "cmd/dravo/browser/browser.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// The text of the first browser pane's address field, and whether it has the keyboard.
struct addressField {
  std::string pane, text;
  bool editing = false;
};
addressField addressOf(App& a) {
  return ask<addressField>([&] {
    for (const auto& [id, e] : a.webs) {
      if (e->view) return addressField{id, e->address, e->editing};
    }
    return addressField{};
  });
}

TEST(BrowserPasteRoad, AHugePasteIntoTheAddressStaysNearItsSize) {
  vexa::gtkb::testing::runOnDisplay("BrowserPasteRoad", true);
}
TEST(DesktopScenario, DISABLED_BrowserPasteRoad) {
  NEED_PACKAGES(base::testutil::Missing("xclip", "xclip"));
  roadRun r;
  // 100,000 lines of 100 characters, the last of each a line feed.
  std::string paste;
  paste.reserve(10'000'000);
  for (int i = 0; i < 100'000; i++) {
    std::string line = std::to_string(i) + " ";
    line.resize(99, static_cast<char>('a' + i % 26));
    paste += line + "\n";
  }
  const std::string file = r.f.tmp.path() + "/paste.txt";
  ASSERT_TRUE(base::WriteFile(file, paste));
  const auto size = static_cast<int64_t>(paste.size());

  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    ASSERT_TRUE(press(window, "super+shift+b"));
    ASSERT_TRUE(waitFor([&] { return addressOf(a).editing; })) << "a browser pane with its address field";
    ASSERT_TRUE(run({"sh", "-c", "xclip -selection clipboard -i \"$0\" >/dev/null 2>&1", file}).ok);
    ASSERT_TRUE(waitFor([&] { return clipboard("UTF8_STRING").size() == paste.size(); }));

    ASSERT_TRUE(press(window, "super+l"));
    ASSERT_TRUE(waitFor([&] { return addressOf(a).editing; }));
    base::testutil::ResetPeakResident();
    const int64_t before = base::testutil::StatusBytes("VmRSS");
    // A few times the paste; the sanitizer's allocator keeps what was freed for a while.
    const int64_t bound = 6 * size + (base::testutil::AddressSanitized() ? int64_t{384} << 20 : 0);
    ASSERT_TRUE(xdo(window, {"key", "--delay", "40", "ctrl+a", "ctrl+v"}));
    ASSERT_TRUE(waitFor([&] { return !addressOf(a).text.empty(); })) << "the paste reached the field";
    // The field takes an address's most, its line feeds as spaces, and says so.
    std::string cut = paste.substr(0, addressMostKB << 10);
    std::replace(cut.begin(), cut.end(), '\n', ' ');
    EXPECT_TRUE(addressOf(a).text == cut) << addressOf(a).text.size() << " bytes";
    EXPECT_TRUE(waitFor([&] { return shows(loc::BrowserAddressCut(static_cast<int64_t>(addressMostKB))); }));
    EXPECT_LT(base::testutil::StatusBytes("VmHWM") - before, bound)
        << "the paste took " << ((base::testutil::StatusBytes("VmHWM") - before) >> 20) << " MiB at its peak";

    ASSERT_TRUE(press(window, "x"));
    ASSERT_TRUE(waitFor([&] { return addressOf(a).text == cut + "x"; })) << addressOf(a).text.size();
    EXPECT_LT(base::testutil::StatusBytes("VmHWM") - before, bound)
        << "one key more took " << ((base::testutil::StatusBytes("VmHWM") - before) >> 20) << " MiB at its peak";

    ASSERT_TRUE(xdo(window, {"key", "--delay", "40", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(waitFor([&] { return addressOf(a).text.empty(); }));
    const int64_t slack = 2 * size + (base::testutil::AddressSanitized() ? int64_t{384} << 20 : 0);
    EXPECT_TRUE(waitFor([&] { return base::testutil::StatusBytes("VmRSS") - before < slack; }))
        << "after emptying the field " << ((base::testutil::StatusBytes("VmRSS") - before) >> 20) << " MiB stay";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
