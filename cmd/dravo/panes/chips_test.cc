// The pane header's chips, its controls and the pane number labels on a headless window: what
// the state chip says and in which colours, the close button of a lone exited pane, the zoom
// chip, the controls of a single pane, and which panes get a number.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/testing/header_test.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;
using testing::headerPane;
using testing::headerSession;
using testing::headerWin;

// One pane alone in its session, its header drawn twice so that the plan is sized.
void shown(headerWin& f, const proto::Pane& p) {
  // Replaces the whole session list, so one test can call this repeatedly with a changed pane and
  // see only the latest.
  f.s.a->st.Sessions = {headerSession("s", {p})};
  f.cards("s", false);
  f.frame();
  f.frame();
}

TEST(Chips, AWorkingPaneShowsItsProgressOrItsTime) {
  headerWin f;
  proto::Pane p = headerPane("p", "make");
  p.Status = "working";
  p.Message = "build";
  p.Progress = 37;
  shown(f, p);
  // The search is limited to the state chip, so the same words elsewhere in the header could not
  // satisfy it.
  ui::node* t = f.text("build · 37%", f.find("state"));
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->ts.features.find("tnum"), std::string::npos) << "tabular digits";

  // A negative progress switches the chip from the percentage to the elapsed time; the message
  // stays in front.
  p.Progress = -1;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(f.s.clock.WallNow().time_since_epoch());
  // Since is in milliseconds and is taken from the window's own clock, so the pane has been
  // working for five minutes whatever the real time is.
  p.Since = (now - 5min).count();
  shown(f, p);
  // The expected words come from the same ago the chip uses, so the test does not depend on how a
  // duration is written. The check for empty words keeps the next search from passing on the
  // message alone.
  const std::string since = ago(p.Since, f.s.clock.WallNow());
  ASSERT_FALSE(since.empty());
  EXPECT_NE(f.text("build · " + since, f.find("state")), nullptr) << since;
  // Five minutes can never read "59m", so finding that text would mean that a text built for
  // measuring had reached the screen.
  EXPECT_EQ(f.text("build · 59m"), nullptr) << "the measuring text is not shown";
}

TEST(Chips, AnExitedPane) {
  for (bool alone : {true, false}) {
    SCOPED_TRACE(alone ? "alone" : "among others");
    headerWin f;
    proto::Pane p = headerPane("p", "make");
    p.Status = "exited";
    p.ExitCode = 3;
    f.s.a->st.Sessions = {alone ? headerSession("s", {p}) : headerSession("s", {p, headerPane("q")})};
    // The multi flag has to agree with the number of panes given above, since it alone tells the
    // header whether the pane has company.
    f.cards("s", !alone);
    f.frame();
    f.frame();
    ui::node* chip = f.find("state", f.find("slot-p"));
    ASSERT_NE(chip, nullptr);
    EXPECT_NE(f.text(loc::PaneExited("3"), chip), nullptr);
    const palette& pal = *f.s.a->lastPal;
    EXPECT_EQ(chip->bg, pal.danger.Alpha(0.10f));
    EXPECT_EQ(chip->ts.color, pal.dangerText);
    ui::node* close = f.find("close-p");
    // Checks both directions: the button must be there for the lone pane and missing for the one
    // with a neighbour, where there is nothing to click and the loop goes on.
    ASSERT_EQ(close != nullptr, alone) << "a close button only alone in its session";
    if (!close) continue;
    EXPECT_EQ(close->label, loc::PaneClose());
    const ui::Rect b = headerWin::boxOf(close);
    f.win.click(b.X + b.W / 2, b.Y + b.H / 2);
    // The button only queues the closing, so frames have to run before the result can be seen.
    f.frame();
    f.frame();
    EXPECT_FALSE(f.s.a->confirm.open) << "closed without asking";
    // The pane was the session's only one, so the session goes with it.
    EXPECT_EQ(f.s.a->sessionByID("s"), nullptr);
  }
}

TEST(Chips, AnApprovalNamesTheToolInSemibold) {
  headerWin f;
  proto::Pane p = headerPane("p", "claude");
  p.Status = "waiting";
  p.Message = "allow Bash: make test";
  shown(f, p);
  ui::node* chip = f.find("state");
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->bg, f.s.a->lastPal->attnFill);
  // The approval message is split in two: the tool "Bash" goes into the translated verb, and "make
  // test" follows as a text of its own. Each part is searched separately because each has its own
  // weight.
  ui::node* verb = f.text(loc::CockpitAllowTool("Bash"), chip);
  ui::node* rest = f.text("make test", chip);
  ASSERT_NE(verb, nullptr);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(verb->ts.weight, 600);
  EXPECT_NE(rest->ts.weight, 600);

  // Without an approval in it, the message itself; without a message, the pane's kind.
  p.Message = "pick a colour";
  shown(f, p);
  EXPECT_NE(f.text("pick a colour", f.find("state")), nullptr);
  // With the message empty, only the kind is left to say what the pane waits for, here a sign-in.
  p.Message.clear();
  p.Kind = "auth";
  shown(f, p);
  EXPECT_NE(f.text(loc::PaneNeedsSignIn(), f.find("state")), nullptr);
}

TEST(Chips, TheZoomChipCountsTheHiddenPanes) {
  headerWin f;
  proto::Session s = headerSession("s", {headerPane("a"), headerPane("b"), headerPane("c")});
  s.Zoomed = "b";
  f.s.a->st.Sessions = {s};
  // The zoomed pane is also the focused one.
  f.s.a->focus["s"] = "b";
  f.cards("s", true, 1400);
  f.frame();
  f.frame();
  EXPECT_EQ(f.find("zoomed", f.find("slot-a")), nullptr) << "only on the zoomed pane";
  ui::node* chip = f.find("zoomed", f.find("slot-b"));
  ASSERT_NE(chip, nullptr);
  // Pins the English wording with its plural once; the next check then only has to find that text
  // in the chip. Three panes with one zoomed leave 2 hidden.
  EXPECT_EQ(loc::PaneZoomedHides(2), "Zoomed · 2 panes hidden");
  EXPECT_NE(f.text(loc::PaneZoomedHides(2), chip), nullptr);
  EXPECT_EQ(chip->label, loc::PaneZoomedEnd());
  const ui::Rect b = headerWin::boxOf(chip);
  f.win.click(b.X + b.W / 2, b.Y + b.H / 2);
  f.frame();
  // An empty Zoomed means that no pane is zoomed.
  EXPECT_EQ(f.s.a->sessionByID("s")->Zoomed, "") << "a click ends the zoom";
}

TEST(Chips, ASinglePaneHasOnlyTheSplitButtons) {
  for (bool multi : {false, true}) {
    headerWin f;
    // The session's pane count follows multi, so each round draws a consistent header.
    f.s.a->st.Sessions = {multi ? headerSession("s", {headerPane("a"), headerPane("b")})
                                : headerSession("s", {headerPane("a")})};
    f.cards("s", multi, 1000);
    f.frame();
    f.frame();
    // The buttons are there while the controls show: with the pointer over the card.
    f.hover("slot-a");
    // Every card uses the same keys for its controls, so the search starts from the first pane's
    // slot.
    ui::node* controls = f.find("controls", f.find("slot-a"));
    ASSERT_NE(controls, nullptr);
    for (const char* key : {"split-r", "split-d"}) EXPECT_NE(f.find(key, controls), nullptr) << key;
    // Zoom and close must be present with two panes and absent with one; a single comparison
    // covers both rounds.
    for (const char* key : {"zoom", "close"}) EXPECT_EQ(f.find(key, controls) != nullptr, multi) << key;
  }
}

// Controls that faded out once the pointer left hold no buttons, and a button of them that
// held the keyboard lets it go as they hide.
TEST(Chips, HiddenControlsLetTheKeyboardGo) {
  headerWin f;
  f.s.a->st.Sessions = {headerSession("s", {headerPane("a"), headerPane("b")})};
  f.cards("s", true, 1000);
  f.frame();
  f.frame();
  f.hover("slot-a");
  ui::node* split = f.find("split-r", f.find("slot-a"));
  ASSERT_NE(split, nullptr);
  f.win.rt.focusNode(split);
  // The id is kept rather than the node, because the node belongs to a frame that will be
  // replaced.
  const uint64_t held = f.win.rt.focused;
  ASSERT_NE(held, 0u);

  // Takes the pointer off the card so that its controls start to hide.
  f.win.move(1200, 780);
  f.frame();
  // Longer than the 120 ms fade, so the opacity reaches 0. The frame after it gives the button,
  // built once more while it held the keyboard, time to be dropped.
  f.frame(200ms);
  f.frame();
  ui::node* controls = f.find("controls", f.find("slot-a"));
  ASSERT_NE(controls, nullptr);
  // The row itself stays in the tree, invisible; only its buttons are gone.
  EXPECT_NE(controls->flags & ui::flagInvisible, 0u);
  EXPECT_EQ(f.find("split-r", controls), nullptr);
  EXPECT_NE(f.win.rt.focused, held) << "the hidden button no longer has the keyboard";
}

TEST(Chips, NumberLabels) {
  // Ids follow the position from 1, so "p10" is the tenth pane and the expected digits can be read
  // off the ids.
  auto panes = [](int n) {
    std::vector<proto::Pane> out;
    for (int i = 1; i <= n; i++) out.push_back(headerPane("p" + std::to_string(i)));
    return out;
  };
  // Ten is the last count that gets labels, eleven the first that gets none.
  for (int n : {10, 11}) {
    SCOPED_TRACE(n);
    headerWin f;
    const proto::Session s = headerSession("s", panes(n));
    // Draws the labels directly in a row of slots instead of going through the key mode, so only
    // paneLabel is under test. The last id, "gone", is in no session.
    f.rec->centre = [&](App& a, ui::Context& c, const palette& pal) {
      c.Key("test-row");
      ui::Row(c).Size(1200, 200).Shrink(0).Children([&] {
        for (const std::string id : {"p1", "p9", "p10", "gone"}) {
          c.Key("slot-" + id);
          ui::Box(c).Size(100, 200).Shrink(0).Children([&] { a.paneLabel(c, pal, s, id); });
        }
      });
    };
    f.frame();
    // Gives the digit shown in a slot, "none" when there is no label at all, and "?" for a label
    // with some other number, so that a wrong number is not mistaken for a missing label.
    auto label = [&](const std::string& id) -> std::string {
      ui::node* l = f.find("label", f.find("slot-" + id));
      if (!l) return "none";
      for (const char* d : {"1", "9", "0"}) {
        if (f.text(d, l)) return d;
      }
      return "?";
    };
    if (n == 10) {
      EXPECT_EQ(label("p1"), "1");
      EXPECT_EQ(label("p9"), "9");
      EXPECT_EQ(label("p10"), "0") << "the tenth pane";
    } else {
      // Even the first pane stays without a number once there are more than ten.
      for (const char* id : {"p1", "p9", "p10"}) EXPECT_EQ(label(id), "none") << id;
    }
    EXPECT_EQ(label("gone"), "none") << "a pane not in the session";
  }
}

}  // namespace
}  // namespace dravo::app
