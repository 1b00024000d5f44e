/*
 * Checks the placement rules against a fake host that keeps stacking, visibility and focus in
 * plain containers and logs show, hide and surface focus calls in order. The fixture registers
 * three children stacked in creation order; its tests place lists and look at the host's records
 * or the placer's own answers. The pointer region is tested apart from the fixture, with the
 * placements' own hit test as the measure at whole points.
 */
#include "vexa/internal/linux/webplace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace vexa::gtkb {
namespace {

// Web views are only compared by address here.
platform::WebView* view(int i) { return reinterpret_cast<platform::WebView*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }

// Records what the placer asks of the toolkit; the clips stack in a list, bottom first.
struct fakeHost : webPlaceHost {
  std::vector<platform::WebView*> order;  // bottom first
  std::map<platform::WebView*, bool> shown;
  std::map<platform::WebView*, platform::WebViewPlacement> moved;
  platform::WebView* keyboard = nullptr;  // the page with the focus, or none: the surface
  int restacks = 0, refocuses = 0;
  std::vector<std::string> log;

  void move(platform::WebView* v, const platform::WebViewPlacement& p) override { moved[v] = p; }
  // The map adds an unseen view as false, so a new child counts as hidden.
  bool visible(platform::WebView* v) override { return shown[v]; }
  void setVisible(platform::WebView* v, bool on) override {
    shown[v] = on;
    log.push_back(on ? "show" : "hide");
  }
  bool hasKeyboard(platform::WebView* v) override { return keyboard == v; }
  void focusSurface() override {
    keyboard = nullptr;
    log.push_back("surface");
  }
  std::vector<platform::WebView*> stacking() override { return order; }
  void restack(const std::vector<platform::WebView*>& o) override {
    ++restacks;
    // Each listed view is taken out and put on top in turn, so the unlisted ones end up below: 1,
    // 2, 3 restacked as 2, 1 gives 3, 2, 1.
    for (auto* v : o) {
      std::erase(order, v);
      order.push_back(v);
    }
    keyboard = nullptr;  // as taking widgets out and back would
  }
  // The page's view stands for the focused widget, and null for the surface; the placer only
  // compares the pointer and hands it back.
  void* focused() override { return keyboard; }
  void refocus(void* w) override {
    ++refocuses;
    keyboard = static_cast<platform::WebView*>(w);
  }
};

platform::WebViewPlacement at(platform::WebView* v, platform::RectF frame, platform::RectF clip, std::vector<platform::RectF> covers = {}) {
  return {v, frame, clip, std::move(covers)};
}
platform::WebViewPlacement at(platform::WebView* v, platform::RectF r) { return at(v, r, r); }

// The host is declared before the placer, which binds a reference to it when constructed.
struct WebPlacement : ::testing::Test {
  fakeHost h;
  webPlacer p{h};
  void SetUp() override {
    // Both lists are filled here because adding a child to the placer makes no call to the host.
    for (int i = 1; i <= 3; ++i) {
      p.add(view(i));
      h.order.push_back(view(i));
    }
  }
};

TEST_F(WebPlacement, NewChildrenStayHiddenUntilPlaced) {
  EXPECT_EQ(p.children(), (std::vector{view(1), view(2), view(3)}));
  p.place({at(view(2), {10, 10, 100, 50})});
  EXPECT_TRUE(h.shown[view(2)]);
  EXPECT_FALSE(h.shown[view(1)]);
  EXPECT_FALSE(h.shown[view(3)]);
  // A single entry: views 1 and 3 were hidden already, so no hide is asked for them.
  EXPECT_EQ(h.log, (std::vector<std::string>{"show"}));
}

TEST_F(WebPlacement, RestacksOnlyWhenTheOrderDiffers) {
  p.place({at(view(1), {0, 0, 100, 100}), at(view(2), {50, 50, 100, 100})});
  EXPECT_EQ(h.restacks, 0) << "creation order is already bottom first";
  // In the stacking 1, 2, 3 nothing after 2 is view 1, so the match ends at one of two views and
  // the clips are restacked.
  p.place({at(view(2), {0, 0, 100, 100}), at(view(1), {50, 50, 100, 100})});
  EXPECT_EQ(h.restacks, 1);
  EXPECT_EQ(h.order, (std::vector{view(3), view(2), view(1)}));
  p.place({at(view(2), {0, 0, 100, 100}), at(view(1), {50, 50, 100, 100})});
  // New frames in the same order: the views are still moved, but not restacked.
  p.place({at(view(2), {1, 0, 100, 100}), at(view(1), {51, 50, 100, 100})});
  EXPECT_EQ(h.restacks, 1) << "the same order again changes nothing";
  EXPECT_EQ(h.moved[view(1)].Frame.X, 51);
}

TEST_F(WebPlacement, ARestackGivesTheFocusBack) {
  p.place({at(view(1), {0, 0, 10, 10}), at(view(2), {0, 0, 10, 10})});
  // The fake's restack clears this, so only a refocus can bring it back.
  h.keyboard = view(1);
  p.place({at(view(2), {0, 0, 10, 10}), at(view(1), {0, 0, 10, 10})});
  EXPECT_EQ(h.refocuses, 1);
  EXPECT_EQ(h.keyboard, view(1));
}

TEST_F(WebPlacement, AMissingViewIsHiddenAndAFocusedOneGivesTheSurfaceTheKeysFirst) {
  p.place({at(view(1), {0, 0, 10, 10}), at(view(2), {0, 0, 10, 10})});
  h.log.clear();
  h.keyboard = view(2);
  p.place({at(view(1), {0, 0, 10, 10})});
  EXPECT_FALSE(h.shown[view(2)]);
  EXPECT_EQ(h.keyboard, nullptr);
  EXPECT_EQ(h.log, (std::vector<std::string>{"surface", "hide"}));
  h.log.clear();
  p.place({});
  EXPECT_EQ(h.log, (std::vector<std::string>{"hide"})) << "the surface kept the focus; hidden views stay as they are";
}

TEST_F(WebPlacement, ADrawnElementTakesTheKeysOnlyFromAChild) {
  p.place({at(view(1), {0, 0, 10, 10}), at(view(2), {0, 0, 10, 10})});
  h.log.clear();
  h.keyboard = view(2);
  p.takeKeyboard();
  EXPECT_EQ(h.keyboard, nullptr);
  EXPECT_EQ(h.log, (std::vector<std::string>{"surface"}));
  h.log.clear();
  // Nobody's page has it: whatever holds it (the surface, another window) keeps it.
  p.takeKeyboard();
  EXPECT_TRUE(h.log.empty());
}

TEST_F(WebPlacement, ClosedAndForeignViewsAreIgnored) {
  p.place({at(view(1), {0, 0, 10, 10}), at(view(2), {0, 0, 10, 10})});
  p.remove(view(2));
  EXPECT_EQ(p.placed().size(), 1u) << "a closed view's placements are forgotten";
  h.moved.clear();
  // View 2 was removed and view 9 never added, so both fail the membership check and only view 1
  // is moved.
  p.place({at(view(2), {0, 0, 10, 10}), at(view(9), {0, 0, 10, 10}), at(view(1), {5, 5, 10, 10})});
  EXPECT_EQ(h.moved.size(), 1u);
  EXPECT_TRUE(h.moved.contains(view(1)));
  EXPECT_EQ(p.placed().size(), 1u);
  EXPECT_EQ(p.at(6, 6), view(1));
  // The point lay in view 1's first clip. The new one starts at 5, 5, so this shows that a
  // placement replaces the one before it.
  EXPECT_EQ(p.at(1, 1), nullptr);
}

TEST_F(WebPlacement, AClipSmallerThanItsFrameAndANegativeOrigin) {
  // A page scrolled up and left out of its pane: the clip is the visible part.
  p.place({at(view(1), {-40, -30, 200, 100}, {0, 0, 160, 70})});
  // The view's offset inside its clip is the frame's origin less the clip's, and it is negative
  // for a page scrolled up and left.
  const auto& m = h.moved[view(1)];
  EXPECT_EQ(m.Frame.X - m.Clip.X, -40);
  EXPECT_EQ(m.Frame.Y - m.Clip.Y, -30);
  // The far edge is not part of the clip: from 0 with a width of 160, the last whole point is 159.
  EXPECT_EQ(p.at(159, 69), view(1));
  EXPECT_EQ(p.at(160, 10), nullptr) << "beyond the clip, though inside the frame";
}

TEST_F(WebPlacement, TheTopmostUncoveredPlacementHasThePointer) {
  // B lies over A, with a menu drawn over B's corner.
  p.place({at(view(1), {0, 0, 100, 100}), at(view(2), {50, 50, 100, 100}, {50, 50, 100, 100}, {{50, 50, 20, 20}})});
  // At 55, 55 the cover takes view 2 out, so the search goes on down to view 1, whose clip also
  // holds the point. At 120, 120 only view 2 is there.
  struct {
    double x, y;
    platform::WebView* v;
  } cases[] = {{10, 10, view(1)}, {80, 80, view(2)}, {55, 55, view(1)}, {120, 120, view(2)}, {200, 10, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(p.at(c.x, c.y), c.v) << c.x << "," << c.y;
}

TEST(WebPointerShape, KeepsThePointerExactlyWherePagesDoNotShow) {
  // Two overlapping pages, a cover over the upper one where both lie, another over the
  // lower one alone, and a clip on fractional points.
  std::vector<platform::WebViewPlacement> ps = {
      at(view(1), {10, 10, 60, 60}, {10, 10, 60, 60}, {{12, 12, 4, 4}}),
      at(view(2), {40, 40, 60, 60}, {40.5, 40.5, 59.5, 59.5}, {{45, 45, 10, 10}}),
  };
  // The area reaches past both pages, which end at 70 and 100, so points outside every clip are
  // compared too.
  cairo_region_t* shape = pointerShape(120, 110, ps);
  for (int y = 0; y < 110; ++y) {
    for (int x = 0; x < 120; ++x) {
      // At 50, 50 the upper page is covered but the lower one is not, so the point still belongs
      // to a page and must be missing from the shape.
      bool page = std::any_of(ps.begin(), ps.end(), [&](const auto& p) { return p.At(x, y); });
      ASSERT_EQ(cairo_region_contains_point(shape, x, y), !page) << x << "," << y;
    }
  }
  cairo_region_destroy(shape);
}

TEST(WebPointerShape, WithoutPlacementsTheSurfaceKeepsAll) {
  cairo_region_t* shape = pointerShape(30, 20, {});
  cairo_rectangle_int_t r;
  cairo_region_get_extents(shape, &r);
  // The extents alone would not reveal a hole in the middle; a single rectangle of 30 by 20 points
  // does show that nothing was cut out.
  EXPECT_EQ(cairo_region_num_rectangles(shape), 1);
  EXPECT_EQ(r.width * r.height, 600);
  cairo_region_destroy(shape);
}

}  // namespace
}  // namespace vexa::gtkb
