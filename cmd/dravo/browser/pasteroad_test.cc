// A paste of ten megabytes into a browser pane's address field, as a person makes it: the
// field takes the address's most and says so, the app stays within a few times the paste's
// size, and emptying the field gives the memory back.

#include <gtest/gtest.h>

#include <string>

#include "base/testutil/need.h"
#include "cmd/dravo/browser/browser.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/paste_test.h"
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
  const hugePaste paste(r.f.tmp.path());
  const int64_t size = paste.size();

  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    ASSERT_TRUE(press(window, "super+shift+b"));
    ASSERT_TRUE(waitFor([&] { return addressOf(a).editing; })) << "a browser pane with its address field";
    ASSERT_TRUE(paste.served());

    ASSERT_TRUE(press(window, "super+l"));
    ASSERT_TRUE(waitFor([&] { return addressOf(a).editing; }));
    const residentFrom mem;
    const int64_t bound = residentFrom::times(6, size);
    ASSERT_TRUE(xdo(window, {"key", "--delay", "40", "ctrl+a", "ctrl+v"}));
    ASSERT_TRUE(waitFor([&] { return !addressOf(a).text.empty(); })) << "the paste reached the field";
    // The field takes an address's most, its line feeds as spaces, and says so.
    const std::string cut = paste.lineCut(addressMostKB);
    EXPECT_TRUE(addressOf(a).text == cut) << addressOf(a).text.size() << " bytes";
    EXPECT_TRUE(waitFor([&] { return shows(loc::BrowserAddressCut(static_cast<int64_t>(addressMostKB))); }));
    EXPECT_LT(mem.peak(), bound) << "the paste took " << (mem.peak() >> 20) << " MiB at its peak";

    ASSERT_TRUE(press(window, "x"));
    ASSERT_TRUE(waitFor([&] { return addressOf(a).text == cut + "x"; })) << addressOf(a).text.size();
    EXPECT_LT(mem.peak(), bound) << "one key more took " << (mem.peak() >> 20) << " MiB at its peak";

    ASSERT_TRUE(xdo(window, {"key", "--delay", "40", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(waitFor([&] { return addressOf(a).text.empty(); }));
    const int64_t slack = residentFrom::times(2, size);
    EXPECT_TRUE(waitFor([&] { return mem.now() < slack; })) << "after emptying the field " << (mem.now() >> 20) << " MiB stay";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
