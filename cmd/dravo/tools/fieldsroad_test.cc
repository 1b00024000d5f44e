// A paste of ten megabytes into the command palette and into a terminal pane's find bar, as a
// person makes it: each field takes a search's most and says so in a toast, and the app stays
// within a few times the paste's size, one key more included.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/testutil/need.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/paste_test.h"
#include "cmd/dravo/testing/paths_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/access.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// The main window's node that has the keyboard: its label and bounds, whether it is a text
// field; found false when none has it.
struct focusedNode {
  bool found = false, field = false;
  std::string label;
  RectF bounds;
  std::string said() const { return found ? "[" + label + "]" : "none"; }
};
focusedNode focused() {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<focusedNode>([&] {
    const auto tree = v->AutomationTree().first;
    for (const auto& n : tree.Nodes) {
      if (n.ID == tree.Focus) return focusedNode{true, n.Role == vexa::ui::accessTextField, n.Label, n.Bounds};
    }
    return focusedNode{};
  });
}

// Ctrl+A and Ctrl+V of the paste into the field that has the keys, whose bound text text()
// reads: it holds a search's most, the toast says so, and neither the paste nor one key more
// takes more than a few times the paste's size.
void pasteCut(const std::string& window, const hugePaste& paste, const std::function<std::string()>& text) {
  const std::string cut = paste.lineCut(searchMostKB);
  const residentFrom mem;
  const int64_t bound = residentFrom::times(6, paste.size());
  ASSERT_TRUE(xdo(window, {"key", "--delay", "40", "ctrl+a", "ctrl+v"}));
  ASSERT_TRUE(waitFor([&] { return !text().empty(); })) << "the paste reached the field";
  EXPECT_TRUE(text() == cut) << text().size() << " bytes";
  EXPECT_TRUE(waitFor([&] { return shows(loc::FieldSearchCut(static_cast<int64_t>(searchMostKB))); }));
  EXPECT_LT(mem.peak(), bound) << "the paste took " << (mem.peak() >> 20) << " MiB at its peak";

  ASSERT_TRUE(xdo(window, {"key", "x"}));
  ASSERT_TRUE(waitFor([&] { return text() == cut + "x"; })) << text().size();
  EXPECT_LT(mem.peak(), bound) << "one key more took " << (mem.peak() >> 20) << " MiB at its peak";
}

TEST(FieldsPasteRoad, AHugePasteIntoThePaletteIsCut) { vexa::gtkb::testing::runOnDisplay("FieldsPastePalette", true); }
TEST(DesktopScenario, DISABLED_FieldsPastePalette) {
  onASession([](App& a, const std::string& window, const hugePaste& paste) {
    ASSERT_TRUE(press(window, "super+p"));
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.pal.open; }); }));
    ASSERT_TRUE(waitFor([&] {
      const focusedNode f = focused();
      return f.field && f.label == loc::PalettePlaceholder();
    })) << "the palette's field has the keys, not " << focused().said();
    pasteCut(window, paste, [&] { return ask<std::string>([&] { return a.pal.query; }); });
    ASSERT_TRUE(press(window, "Escape"));
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.pal.open; }); }));
  });
}

TEST(FieldsPasteRoad, AHugePasteIntoTheFindBarIsCut) { vexa::gtkb::testing::runOnDisplay("FieldsPasteFind", true); }
TEST(DesktopScenario, DISABLED_FieldsPasteFind) {
  onASession([](App& a, const std::string& window, const hugePaste& paste) {
    const std::string pane = panesShown(a).at(0);
    ASSERT_TRUE(press(window, "super+f"));
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.find.pane; }) == pane; }));
    ASSERT_TRUE(waitFor([&] {
      const focusedNode f = focused();
      const RectF bar = boundsOf(loc::FindLabel());
      return f.field && bar.W > 0 && f.bounds.X >= bar.X && f.bounds.X + f.bounds.W <= bar.X + bar.W;
    })) << "the bar's field has the keys, not " << focused().said();
    pasteCut(window, paste, [&] { return ask<std::string>([&] { return a.find.query; }); });
    // The terminal searches for what the field holds.
    EXPECT_TRUE(waitFor([&] { return termOf(a, pane)->SearchStatus().Text == paste.lineCut(searchMostKB) + "x"; }));
    ASSERT_TRUE(press(window, "Escape"));
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return a.find.pane.empty(); }); }));
  });
}

}  // namespace
}  // namespace dravo::app
