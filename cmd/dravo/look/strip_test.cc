// The strip of panes that do not fit and the ghost of a dragged pane, on a headless window.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/node.h"
#include "vexa/ui/state.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

// Draws the strip and the ghost through App's own methods on a headless window, then checks the
// tree they build and the state they leave. A test sets up the session, assigns overlays::draw and
// calls frame(), which runs draw inside the tile box bound to "tiles-s1". Clicks are heard in the
// next frame and only queue work in the app's later list, which the test runs by hand to see the
// focus before and after.
proto::Session threePanes() {
  proto::Session s;
  s.ID = "s1";
  for (const char* id : {"p1", "p2", "p3"}) {
    proto::Pane p;
    p.ID = id;
    p.Title = std::string("pane ") + id;
    s.Panes.push_back(p);
  }
  s.Focus = "p1";
  return s;
}

// A tile box of 800 × 600 in a 1000 × 800 window, drawing what the test asks for over it.
struct overlays {
  // Run inside the tile box on each build while it is set. The tests' lambdas capture locals by
  // reference, so frames have to be drawn while those locals live.
  std::function<void(App&, ui::Context&, ui::Element)> draw;
  testing::scene s;
  palette pal = ownLook(false)->pal;
  // Declared after the members its callback reads, so they are built before the window and
  // destroyed after it.
  ui::testing::window win{[this](ui::Context& c) {
                            // dragGhost measures the box through the ref "tiles-" + s.ID, so the
                            // name bound here has to match the session's id, s1.
                            c.Key("tiles-s1");
                            ui::Element box =
                                ui::Box(c).Absolute().Left(0).Top(0).Size(800, 600).Bind(&s.a->ref("tiles-s1"));
                            box.Children([&] {
                              if (draw) draw(*s.a, c, box);
                            });
                          },
                          1000, 800};

  overlays() { s.a->st.Sessions = {threePanes()}; }
  void frame() {
    win.clock.Advance(16ms);
    win.frame();
  }
  // Only text keys are compared. Without a starting node the whole tree is searched, so a null
  // result of an earlier find passed as from widens the search; assert it first.
  ui::node* find(std::string_view key, ui::node* from = nullptr) {
    return ui::testing::findNode(from ? from : win.rt.c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  // A missing node and one without state both give a zero rectangle.
  ui::Rect box(std::string_view key) {
    ui::node* n = find(key);
    if (!n || !n->st) return {};
    return ui::Rect{n->st->x, n->st->y, n->st->w, n->st->h};
  }
  const proto::Session& s1() { return s.a->st.Sessions[0]; }
};

TEST(HiddenStrip, WaitingPanesComeFirstAndTheNoteBringsOneBack) {
  overlays o;
  o.s.a->st.Sessions[0].Panes[2].Status = "waiting";
  // p3 waits but is given second, and "gone" is no pane of the session, so the strip has to
  // reorder one and drop the other.
  std::vector<std::string> hidden = {"p2", "p3", "gone"};
  o.draw = [&](App& a, ui::Context& c, ui::Element) { a.hiddenStrip(c, o.pal, o.s1(), hidden); };
  o.frame();
  o.frame();

  ui::node* strip = o.find("hidden-strip");
  ASSERT_NE(strip, nullptr);
  std::vector<std::string> order;
  for (ui::node* n = strip->first; n; n = n->next) order.emplace_back(n->key.view().text());
  EXPECT_EQ(order, (std::vector<std::string>{"hidden-note", "hidden-p3", "hidden-p2"}))
      << "the waiting pane first, a pane the session no longer lists left out";
  const ui::Rect sb = o.box("hidden-strip");
  EXPECT_EQ(sb.H, 28);
  EXPECT_EQ(sb.Y + sb.H, 600) << "along the bottom of the tile box";

  const std::string note = loc::PaneNarrow(3) + " " + loc::PaneNarrowNeeds(1) + " " + loc::PaneNarrowPick(3);
  EXPECT_EQ(note, "3 panes do not fit. 1 needs you. Select one to show it.");
  // The draw callback holds this list by reference, so the next frame shows the shorter one.
  hidden = {"p2", "p3"};
  o.frame();
  EXPECT_EQ(loc::PaneNarrow(2) + " " + loc::PaneNarrowNeeds(1) + " " + loc::PaneNarrowPick(2),
            "2 panes do not fit. 1 needs you. Select one to show it.");
  EXPECT_EQ(loc::PaneNarrow(1) + " " + loc::PaneNarrowPick(1), "1 pane does not fit. Select it to show it.");
  ui::node* label = o.find("hidden-note");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->label, loc::PaneNarrow(2) + " " + loc::PaneNarrowNeeds(1) + " " + loc::PaneNarrowPick(2));

  // Selecting the note brings the waiting pane back, once the frame is built.
  const ui::Rect nb = o.box("hidden-note");
  o.win.click(nb.X + nb.W / 2, nb.Y + nb.H / 2);
  o.frame();
  EXPECT_EQ(o.s.a->focusOf(o.s1()), "p1") << "not while the tree is built";
  ASSERT_FALSE(o.s.a->later.empty());
  // The exchange empties the list before the work runs, so work queued meanwhile lands in the
  // fresh list and nothing runs twice.
  for (auto& fn : std::exchange(o.s.a->later, {})) fn();
  EXPECT_EQ(o.s.a->focusOf(o.s1()), "p3");

  // A pane's own button selects it.
  const ui::Rect pb = o.box("hidden-p2");
  // The test's hidden list does not change with the focus, so p2 still has its button after p3 was
  // picked.
  o.win.click(pb.X + pb.W / 2, pb.Y + pb.H / 2);
  o.frame();
  for (auto& fn : std::exchange(o.s.a->later, {})) fn();
  EXPECT_EQ(o.s.a->focusOf(o.s1()), "p2");
}

// The full tile is 800 × 600 and is limited by its height, 320 / 600. The half tile is 800 × 296
// and is limited by its width, 480 / 800 = 0.6, which gives 177.6 high. The last is below both
// limits and keeps scale 1.
TEST(DragGhost, AtMost480By320WithTheCardsProportions) {
  struct ghostCase {
    const char* what;
    frac tile;
    float w, h;  // the ghost's shown size
  };
  // The box counts 808 × 608 with its gap; a tile gives the gap up at its right and bottom.
  const ghostCase cases[] = {
      {"a large card scaled down", {0, 0, 1, 1}, 800 * 0.4f / 0.75f, 320},
      {"a wide card", {0, 0, 1, 0.5}, 480, 296 * 0.6f},
      {"a small card is not enlarged", {0, 0, 0.25, 0.2}, 194, 114},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    overlays o;
    App& a = *o.s.a;
    a.motion.dragging = "p1";
    std::map<std::string, frac> shownAt = {{"p1", tc.tile}};
    o.draw = [&](App& app, ui::Context& c, ui::Element box) {
      // 808 × 608 is the box plus its gap, the same measure dragGhost divides by.
      app.dragGhost(c, o.pal, o.s1(), box, shownAt, [](const frac& f) { return tilePixels(f, 808, 608); });
    };
    o.win.move(300, 200);
    o.frame();
    o.frame();
    const paneGhost g = a.motion.ghost;
    EXPECT_EQ(g.pane, "p1");
    EXPECT_NEAR(g.at.x * 808, 300 - 24, 1e-3) << "held 24 from its left edge";
    EXPECT_NEAR(g.at.y * 608, 200 - 12, 1e-3) << "and 12 from its top";
    // The recorded size includes the gap of 8, which comes off to give the shown size.
    EXPECT_NEAR(g.at.w * 808 - 8, tc.w, 0.01);
    EXPECT_NEAR(g.at.h * 608 - 8, tc.h, 0.01);
    ASSERT_NE(o.find("ghost"), nullptr);
    ASSERT_NE(o.find("card", o.find("ghost")), nullptr);

    // The pointer outside the box keeps the last ghost recorded; no drag clears it.
    o.win.move(900, 700);
    // (900, 700) lies in the window but outside the 800 × 600 box.
    o.frame();
    EXPECT_EQ(a.motion.ghost.at, g.at);
    EXPECT_EQ(o.find("ghost"), nullptr);
    // The pointer is still outside, so this also shows that the end of a drag clears the ghost
    // before the pointer is looked at.
    a.motion.dragging.clear();
    o.frame();
    EXPECT_EQ(a.motion.ghost.pane, "");
  }
}

}  // namespace
}  // namespace dravo::app
