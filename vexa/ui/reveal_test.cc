#include <gtest/gtest.h>

#include <vector>

#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::window;

// An outer scroller 200 tall holding 100 of space, an inner scroller 100 tall and more space;
// the inner one holds ten rows of 30 and one tall row of 150.
struct revealWindow {
  std::vector<uint64_t> rows;
  uint64_t outer = 0, inner = 0, tall = 0;
  ScrollState track;
  window win{[this](Context& ctx) {
    rows.clear();
    Element o = Box(ctx).Size(100, 200);
    o.resolve()->flags |= flagScrollY;
    outer = o.ID();
    o.Children([&] {
      Flex(ctx).Height(100);
      Element i = Flex(ctx).Height(100).Border(5, Color{});
      i.resolve()->flags |= flagScrollY;
      i.resolve()->track = &track;
      inner = i.ID();
      i.Children([&] {
        for (int r = 0; r < 10; r++) rows.push_back(Flex(ctx).Height(30).Focusable().ID());
        tall = Flex(ctx).Height(150).ID();
      });
      Flex(ctx).Height(300);
    });
  }};
};

TEST(UIReveal, NestedScrollersBothBringTheElementIntoView) {
  revealWindow t;
  t.win.frame();
  t.win.rt.reveal(t.rows[6]);  // 180..210 inside the inner scroller's content
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 210 - 90) << "its bottom at the inner padding box's bottom";
  EXPECT_EQ(t.track.Y, 120) << "and the application's ScrollState follows";
  EXPECT_EQ(t.win.st(t.outer)->scrollY, 0) << "the inner scroller is fully in view already";
  EXPECT_TRUE(t.win.rt.revealIDs.empty());
}

TEST(UIReveal, ATallElementShowsItsTop) {
  revealWindow t;
  t.win.frame();
  t.win.rt.reveal(t.tall);  // 300..450, taller than the 90 inside the borders
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 300) << "its top (305) at the inner top border (5)";
  t.win.rt.reveal(t.rows[0]);
  t.win.st(t.outer)->scrollY = 150;  // the inner scroller now starts above the outer viewport
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 0);
  EXPECT_EQ(t.win.st(t.outer)->scrollY, 105) << "the outer one brings the inner one's row in too";
}

TEST(UIReveal, KeyboardFocusScrollsIntoView) {
  revealWindow t;
  t.win.frame();
  t.win.rt.focused = t.rows[8];
  t.win.key(KeyTab);
  t.win.frame();
  EXPECT_EQ(t.win.rt.focused, t.rows[9]);
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 300 - 90);
}

TEST(UIReveal, AdoptingTheApplicationsOffsets) {
  revealWindow t;
  t.win.frame();
  t.track.Y = 77;
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 77);
  EXPECT_EQ(t.win.st(t.inner)->moveFrame, t.win.rt.frame);
  t.track.Y = 5000;
  t.win.frame();
  EXPECT_EQ(t.win.st(t.inner)->scrollY, 450 + 10 - 100) << "clamped to the content";
  EXPECT_EQ(t.track.Y, 360) << "and written back";
  EXPECT_EQ(t.track.MaxY, 360);
}

}  // namespace
}  // namespace vexa::ui
