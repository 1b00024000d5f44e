/*
 * Runs the headless bases inside a test window: a builder lambda constructs a small tree, the test
 * feeds clicks or keys, and the next frame applies them to the bound variables. One frame may run
 * the builder more than once, so what a pass returned is collected in a vector, which is cleared
 * before the input so that its first entry belongs to the pass that handled it. Later entries come
 * from passes that already see the new state. The spinner and chevron tests need no window and
 * check the geometry and timing functions directly.
 */
#include "vexa/ui/bases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "vexa/ui/bind.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {
namespace {

using testing::Flex;
using testing::recordingCanvas;
using testing::window;

struct popoverCase {
  const char* name;
  bool modal;
  Point press;
  bool escape;
  bool closes;
};

// The anchor covers x 50 to 150 and y 10 to 30, so the 60 by 60 panel starts at (50, 30) and ends
// at (110, 90). That puts the press at (70, 50) inside it and the one at (300, 250) outside.
// Escape cases leave the press point empty because it is not used.
TEST(UIBases, PopoversCloseOnTheirBackdropAPressOutsideOrEscape) {
  const popoverCase cases[] = {
      {"modal, backdrop", true, {300, 250}, false, true},
      {"modal, inside", true, {70, 50}, false, false},
      {"plain, outside", false, {300, 250}, false, true},
      {"plain, inside", false, {70, 50}, false, false},
      {"modal, escape", true, {}, true, true},
      {"plain, escape", false, {}, true, true},
  };
  for (const auto& tc : cases) {
    bool open = true;
    std::vector<bool> dismissed;
    node* panel = nullptr;
    window win([&](Context& ctx) {
      node* anchor = testing::Box(ctx).Size(100, 20).Left(50).Top(10).resolve();
      panel = popover(ctx.runtime()->c, anchor, &open, tc.modal, [&](node*) { Flex(ctx).Size(60, 60); });
      // A closed popover returns null and adds no entry, so a non-empty vector after the closing
      // frame proves that the panel was still built in that frame.
      if (panel) dismissed.push_back(panel->rare().dismissed);
    });
    win.frame();
    ASSERT_NE(panel, nullptr) << tc.name;
    EXPECT_EQ(panel->st->x, 50) << tc.name << ": the panel hangs below its anchor";
    EXPECT_EQ(panel->st->y, 30) << tc.name;
    EXPECT_EQ(panel->role, widgetRole::popup);
    dismissed.clear();
    if (tc.escape) {
      win.key(KeyEscape);
    } else {
      // Press and release both arrive before the next frame, which therefore handles them
      // together.
      win.press(tc.press.X, tc.press.Y);
      win.release(tc.press.X, tc.press.Y);
    }
    win.frame();
    EXPECT_EQ(!open, tc.closes) << tc.name;
    ASSERT_FALSE(dismissed.empty()) << tc.name;
    EXPECT_EQ(dismissed[0], tc.closes) << tc.name << ": the closing pass still builds it, dismissed";
  }
}

TEST(UIBases, DialogsCloseOnTheirBackdropAndEscape) {
  bool open = true;
  node* panel = nullptr;
  window win([&](Context& ctx) {
    panel = coreDialogBase(ctx.runtime()->c, &open, [&](node*, node*) { Flex(ctx).Size(100, 100); });
  });
  win.frame();
  ASSERT_NE(panel, nullptr);
  // A panel 100 points wide in the 400-point window starts at (400 - 100) / 2 = 150.
  EXPECT_EQ(panel->st->x, 150) << "centred";
  win.click(200, 150);
  win.frame();
  EXPECT_TRUE(open) << "a click on the panel keeps it";
  win.click(10, 10);
  win.frame();
  EXPECT_FALSE(open);
}

TEST(UIBases, AnAlertsLastButtonIsPrimaryAndEscapeGivesMinusTwo) {
  bool open = true;
  std::vector<int> results;
  window win([&](Context& ctx) { results.push_back(AlertDialog(ctx, &open, "Delete?", "It cannot be undone.", {"Cancel", "Delete"})); });
  win.frame();
  // A button is recognised by the text of its first child, since the caption is a node of its own
  // below the button.
  node* del = testing::findNode(win.rt.c.root, [](node* n) { return n->first && n->first->ls.text == "Delete"; });
  ASSERT_NE(del, nullptr);
  EXPECT_EQ(del->bg, win.rt.c.theme->Accent) << "the last button is the primary one";
  EXPECT_EQ(win.rt.focused, del->id) << "and has the focus";
  node* panel = testing::findNode(win.rt.c.root, [](node* n) { return n->role == widgetRole::alertDialog; });
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->label, "Delete?");
  EXPECT_EQ(panel->description, "It cannot be undone.");
  // Dropping the earlier results, all from passes with nothing chosen, makes front() the answer of
  // the pass that handles Escape.
  results.clear();
  win.key(KeyEscape);
  win.frame();
  EXPECT_EQ(results.front(), -2);
  EXPECT_FALSE(open);
  win.frame();
  EXPECT_EQ(results.back(), -1) << "closed: -1, once";

  open = true;
  win.frame();
  node* cancel = testing::findNode(win.rt.c.root, [](node* n) { return n->first && n->first->ls.text == "Cancel"; });
  ASSERT_NE(cancel, nullptr);
  results.clear();
  // Two points in from the corner is enough to hit the button without knowing its size.
  win.click(cancel->st->x + 2, cancel->st->y + 2);
  win.frame();
  EXPECT_EQ(results.front(), 0);
  EXPECT_FALSE(open);

  // Asked outside a frame, an open alert reports that nothing happened, not a press of its
  // first button, and leaves its flag alone.
  Context kept;
  // The builder just copies its context out, so the call below reaches an existing runtime while
  // no build is running.
  window late([&](Context& ctx) { kept = ctx; });
  late.frame();
  open = true;
  EXPECT_EQ(AlertDialog(kept, &open, "Delete?", "", {"Cancel", "Delete"}), -1);
  EXPECT_TRUE(open);
}

// Every way a dialog closes gives the keyboard back to what had it before it opened, also
// when the dialog's own button took the focus as it appeared.
TEST(UIBases, AClosingDialogGivesTheFocusBack) {
  enum closing { escape, button, outside };
  // The button case is paired with the alert alone, because it looks for the caption \"Deny\",
  // which the plain dialog does not have.
  struct dialogCase {
    const char* name;
    bool alert;
    closing how;
  };
  const dialogCase cases[] = {
      {"alert, escape", true, escape},
      {"alert, a button", true, button},
      {"dialog, escape", false, escape},
      {"dialog, a click outside", false, outside},
  };
  for (const auto& tc : cases) {
    bool open = false;
    uint64_t field = 0;
    window win([&](Context& ctx) {
      field = testing::Box(ctx).Size(100, 20).Focusable().ID();
      if (tc.alert) {
        // Index 0 makes Deny the default button, so it takes the focus as the alert opens; the
        // plain dialog below gets the same effect from AutoFocus.
        coreAlertDialog(ctx.runtime()->c, &open, "Read the clipboard?", "", {"Deny", "Allow"}, 0);
      } else {
        coreDialogBase(ctx.runtime()->c, &open, [&](node*, node*) { testing::Box(ctx).Size(100, 100).Focusable().AutoFocus(); });
      }
    });
    win.frame();
    // The field is clicked first so that there is a focus to give back; without it the last check
    // would prove nothing.
    win.click(10, 10);
    win.frame();
    ASSERT_EQ(win.rt.focused, field) << tc.name;
    open = true;
    win.frame();
    ASSERT_NE(win.rt.focused, field) << tc.name << ": the dialog takes the keyboard";
    if (tc.how == escape) {
      win.key(KeyEscape);
    } else if (tc.how == button) {
      node* deny = testing::findNode(win.rt.c.root, [](node* n) { return n->first && n->first->ls.text == "Deny"; });
      ASSERT_NE(deny, nullptr) << tc.name;
      win.click(deny->st->x + 2, deny->st->y + 2);
    } else {
      // The bottom right corner lies well off the centred 100 by 100 panel, so this lands on the
      // backdrop.
      win.click(390, 290);
    }
    win.frame();
    win.frame();
    EXPECT_FALSE(open) << tc.name;
    EXPECT_EQ(win.rt.focused, field) << tc.name;
  }
}

// The alert's core runs straight from the facade, as Overlay's does: no public call is counted
// open around it and no value edits are applied on its way out.
TEST(UIBases, AnAlertLeavesTheValueEditsToTheCallsAroundIt) {
  bool open = true;
  int during = -1, finalized = -1;
  int calls = 0;
  window win([&](Context& ctx) {
    // The difference of the counter around the call isolates what the alert itself triggers from
    // the applications made by the rest of the pass.
    int before = calls;
    AlertDialog(ctx, &open, "Delete?", "", {"Cancel", "Delete"});
    finalized = calls - before;
    during = ctx.runtime()->building;
  });
  // Set before the first frame, this hook stays in place, because controlsOf installs its own only
  // where none is set. It counts and applies nothing.
  win.rt.seams.finalizeInputs = [&](bool) {
    calls++;
    if (win.rt.building != 0) during = win.rt.building;
  };
  win.frame();
  EXPECT_EQ(finalized, 0) << "no value edits applied by the alert";
  EXPECT_EQ(during, 0) << "no public call counted open";
  EXPECT_TRUE(open);
}

// A turn of 900 ms has 12 steps of 75 ms. At 899 ms the step is 899 / 75 = 11 with 900 - 899 = 1
// ms left; at 4650 ms five turns drop out and 150 ms remain, which is exactly the start of step 2.
TEST(UIBases, TheSpinnerStepsEvery75Milliseconds) {
  EXPECT_EQ(spinnerStep(0), (std::pair<int, int>{0, 75}));
  EXPECT_EQ(spinnerStep(899), (std::pair<int, int>{11, 1})) << "b = 899: the last step, one millisecond left";
  EXPECT_EQ(spinnerStep(900 * 5 + 150), (std::pair<int, int>{2, 75}));
  recordingCanvas cv;
  cv.unix = 899;
  Color ink{10, 20, 30, 255};
  paintSpinner(cv, Rect{0, 0, 100, 100}, ink);
  ASSERT_EQ(cv.afters.size(), 1u);
  EXPECT_EQ(cv.afters[0], std::chrono::milliseconds(1));
  ASSERT_EQ(cv.ops.size(), 12u);
  EXPECT_EQ(cv.ops[11].c.A, 255) << "the head spoke";
  // The head is at spoke 11, so spoke 0 is 11 places behind in the fade: 255 * (1 - 0.779) is
  // about 56.
  EXPECT_EQ(cv.ops[0].c.A, std::lround(255 * (1 - 11.0 / 12 * 0.85))) << "the spoke just ahead of the head";
  EXPECT_EQ(cv.ops[0].width, 9);
  // In a box of 100 the spokes run from 22 to 46 points from the centre (50, 50); pts[0] is the
  // inner end and pts[1] the outer one.
  EXPECT_NEAR(cv.ops[0].pts[0].Y, 50 - 22, 1e-4) << "spoke 0 points up";
  EXPECT_NEAR(cv.ops[3].pts[1].X, 50 + 46, 1e-4) << "spoke 3 points right";
}

// Settings are kept twice, as set in this pass and as shown to the user, so that input is read
// against the slider the user actually saw. The orientation therefore reaches the node one frame
// before it reaches the shown settings.
TEST(UIBases, SliderSettingsTakeEffectFromTheNextPass) {
  double v = 0.5;
  node* n = nullptr;
  bool vertical = false;
  window win([&](Context& ctx) {
    Element s = SliderBase(ctx, &v, 0, 10);
    Step(s, 0);
    if (vertical) SliderVertical(s);
    n = s.resolve();
  });
  win.frame();
  EXPECT_EQ(n->widget, "SliderBase");
  // With a step of 0 the range decides: (10 - 0) / 100 = 0.1.
  EXPECT_DOUBLE_EQ(n->rare().accStep, 0.1) << "no step: a hundredth of the range";
  vertical = true;
  win.frame();
  EXPECT_TRUE(n->rare().vertical);
  EXPECT_FALSE(sliderSettingsOf(n).shown.vertical) << "shown from the next pass";
  win.frame();
  EXPECT_TRUE(sliderSettingsOf(n).shown.vertical);
}

TEST(UIBases, ARadioHoldingItsValueReportsNoChange) {
  int selected = 1;
  std::vector<bool> changes;
  window win([&](Context& ctx) {
    // publicCall ends the call before Changed is asked, so a click on the item is already applied
    // by then. The two items stack, the first over y 0 to 20 and the second over 20 to 40.
    Element r = publicCall(ctx, [&](context& c) { return coreRadioBase(c, &selected, 1); }).Size(50, 20);
    Element other = publicCall(ctx, [&](context& c) { return coreRadioBase(c, &selected, 2); }).Size(50, 20);
    changes.push_back(r.Changed() || other.Changed());
  });
  win.frame();
  changes.clear();
  win.click(5, 5);
  win.frame();
  EXPECT_EQ(std::count(changes.begin(), changes.end(), true), 0);
  changes.clear();
  // At y 25 the click falls on the second item, whose value 2 differs from the selected 1.
  win.click(5, 25);
  win.frame();
  EXPECT_EQ(selected, 2);
  EXPECT_TRUE(changes.front());
}

// In a box of 16 the centre is (8, 8) and the tip lies 2 points from it: at x 10 reading left to
// right, at x 6 reading right to left. Turning the offset (2, 0) clockwise by 90 degrees gives (0,
// 2), hence (8, 10).
TEST(UIBases, TheDisclosureChevronPointsToTheReadingDirection) {
  auto ltr = disclosurePath(Rect{0, 0, 16, 16}, 0, false);
  ASSERT_EQ(ltr.size(), 3u);
  EXPECT_FLOAT_EQ(ltr[1].X, 10);  // the tip, right of centre
  EXPECT_FLOAT_EQ(ltr[1].Y, 8);
  auto rtl = disclosurePath(Rect{0, 0, 16, 16}, 0, true);
  EXPECT_FLOAT_EQ(rtl[1].X, 6);
  auto down = disclosurePath(Rect{0, 0, 16, 16}, 90, false);
  EXPECT_NEAR(down[1].X, 8, 1e-5);
  EXPECT_NEAR(down[1].Y, 10, 1e-5);
}

}  // namespace
}  // namespace vexa::ui
