/*
 * Checks how elements that show a web view are placed over the drawn content, painted and given
 * input. Tests describe a small window in a build function that captures locals by reference, so
 * several of them change a variable and run another frame to change the tree. Placement and cursor
 * tests use webWindow, which runs a frame, then the placement step, and records the lists sent to
 * the host. Painting, press and focus tests use the plain paintWindow and read its scene, the
 * engine's state or the fake host's records.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "vexa/internal/surface/conn.h"
#include "vexa/ui/input.h"
#include "vexa/ui/paint_test.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::Flex;
using testing::opRow;
using testing::opsAre;
using testing::paintWindow;

// Stands for a web view by its address alone: the tests compare pointers, and there is no native
// view behind it.
struct fakeView final : vexa::surface::WebView {
  platform::WebView* SurfaceWebView(const vexa::surface::Conn&) override { return nullptr; }
};

// A window that records every placement list it hands to the host.
struct webWindow : paintWindow {
  // The callback captures this, so the window must stay at one address while frames run. It copies
  // each list into sent, which lets a test compare earlier frames with later ones.
  explicit webWindow(View v, float sc = 1) : paintWindow(std::move(v), 400, 300, sc) {
    rec().links.placeWebViews = [this](const std::vector<placedWebView>& l) { sent.push_back(l); };
  }
  std::vector<std::vector<placedWebView>> sent;
  // Placement works from the notes and hits the frame has just committed, so the frame must come
  // first.
  void frameAndPlace() {
    frame();
    placeWebViews(rt);
  }
};

// Puts the view in the element's rare data for the build in progress. A build that leaves the call
// out makes the element let go of the view.
Element showing(Element e, fakeView* v) {
  e.resolve()->setRare().webView = v;
  return e;
}

// Compares with a small tolerance, since the coordinates come out of float layout and scaling.
bool same(const platform::RectF& a, double x, double y, double w, double h) {
  return std::abs(a.X - x) < 1e-4 && std::abs(a.Y - y) < 1e-4 && std::abs(a.W - w) < 1e-4 && std::abs(a.H - h) < 1e-4;
}

TEST(UIWebView, PlacedWithItsFrameAndVisiblePart) {
  fakeView v;
  bool menu = false;
  webWindow win([&](Context& ctx) {
    Element s = Box(ctx).Size(100, 100).Column();
    // Scrolling cuts the content at the box's edge, which makes the web view's clip differ from
    // its frame.
    s.resolve()->flags |= flagScrollY;
    s.Children([&] {
      // Without Shrink(0) the two children, 150 high together, would be squeezed into the 100 of
      // the column and nothing would overflow.
      Flex(ctx).Size(100, 50).Shrink(0);
      showing(Flex(ctx).Size(100, 100).Shrink(0).Padding(5), &v);
    });
    if (menu) Box(ctx).Left(60).Top(60).Size(80, 30);
  });
  win.frameAndPlace();
  ASSERT_EQ(win.sent.size(), 1u);
  ASSERT_EQ(win.sent[0].size(), 1u);
  const placedWebView& p = win.sent[0][0];
  EXPECT_EQ(p.view, &v);
  // The element starts at y 50 and its padding is 5, so the content box is at (5, 55) and measures
  // 100 - 10 = 90 each way.
  EXPECT_TRUE(same(p.frame, 5, 55, 90, 90)) << "the content box, its full size";
  // The scroll area ends at y 100, so 100 - 55 = 45 of the height shows.
  EXPECT_TRUE(same(p.clip, 5, 55, 90, 45)) << "the half inside the scroll area";
  EXPECT_TRUE(p.covers.empty());
  menu = true;
  win.frameAndPlace();
  ASSERT_EQ(win.sent[1][0].covers.size(), 1u);
  // The menu spans x 60 to 140 but the visible part ends at 95, which leaves a cover 35 wide. Its
  // height, y 60 to 90, fits whole.
  EXPECT_TRUE(same(win.sent[1][0].covers[0], 60, 60, 35, 30)) << "the menu above it, within the visible part";
}

// Over a web view its page sets the cursor; back on the window's own content the engine's
// cursor is sent again, even the one it sent before.
TEST(UIWebView, AWebViewOwnsTheCursorOverIt) {
  fakeView v;
  webWindow win([&](Context& ctx) {
    // The view covers x 200 to 300 and y 0 to 100 of a box that asks for cursor 4 everywhere, so
    // the moves below differ only in whether they are over the view.
    Box(ctx).Size(400, 300).Cursor(4).Children([&] { showing(Flex(ctx).Left(200).Size(100, 100), &v); });
  });
  win.frameAndPlace();
  win.move(10, 10);
  ASSERT_EQ(win.fake.cursors, (std::vector<Cursor>{4}));
  win.move(250, 50);
  win.frameAndPlace();
  EXPECT_EQ(win.fake.cursors, (std::vector<Cursor>{4})) << "nothing sent over the web view";
  win.move(20, 10);
  EXPECT_EQ(win.fake.cursors, (std::vector<Cursor>{4, 4})) << "sent again when the pointer comes back";
}

TEST(UIWebView, AnElementThatStopsShowingAViewLetsGoOfIt) {
  fakeView v;
  bool shown = true;
  uint64_t id = 0;
  webWindow win([&](Context& ctx) {
    Element e = Box(ctx).Size(100, 100);
    // The id is taken in the build so that the element's state can be looked up after the frame.
    id = e.ID();
    if (shown) showing(e, &v);
  });
  win.frameAndPlace();
  ASSERT_NE(win.st(id), nullptr);
  EXPECT_EQ(win.st(id)->webView, &v);
  shown = false;
  win.frameAndPlace();
  EXPECT_EQ(win.st(id)->webView, nullptr) << "the element's state no longer names the view";
  // This was the window's last web view, so the host gets an empty list telling it to remove the
  // view.
  EXPECT_TRUE(win.sent.back().empty());
}

TEST(UIWebView, OneViewInTwoPlacesIsPlacedOnce) {
  fakeView v;
  bool firstShown = false;
  webWindow win([&](Context& ctx) {
    Element tab1 = Box(ctx).Size(100, 100);
    // Hiding the ancestor leaves the first element in the tree, so the view is still named twice
    // and the engine has to choose between the two.
    if (!firstShown) tab1.Invisible();
    tab1.Children([&] { showing(Box(ctx).Size(100, 100), &v); });
    showing(Box(ctx).Left(150).Size(100, 100), &v);
  });
  win.frameAndPlace();
  ASSERT_EQ(win.sent.back().size(), 1u);
  EXPECT_TRUE(same(win.sent.back()[0].frame, 150, 0, 100, 100)) << "at the element where it shows";
  // The hidden first place must not add a cover to the visible one.
  EXPECT_TRUE(win.sent.back()[0].covers.empty());
  firstShown = true;
  win.frameAndPlace();
  ASSERT_EQ(win.sent.back().size(), 1u);
  EXPECT_TRUE(same(win.sent.back()[0].frame, 0, 0, 100, 100)) << "with both visible, at the first";
}

TEST(UIWebView, HiddenAncestorsCoverAndInvisibleElementsLeave) {
  fakeView v;
  // The modes run in order in one window, because what is sent depends on whether the previous
  // frame had a placement.
  int mode = 0;  // 0 under an invisible ancestor, 1 its own element invisible, 2 gone
  webWindow win([&](Context& ctx) {
    Element outer = Box(ctx).Size(100, 100);
    if (mode == 0) outer.Invisible();
    outer.Children([&] {
      if (mode == 2) return;
      Element e = showing(Box(ctx).Size(100, 100), &v);
      if (mode == 1) e.Invisible();
    });
  });
  win.frameAndPlace();
  ASSERT_EQ(win.sent.size(), 1u);
  ASSERT_EQ(win.sent[0].size(), 1u);
  ASSERT_EQ(win.sent[0][0].covers.size(), 1u);
  // A hidden ancestor does not end the placement: the host still gets the frame, with one cover of
  // the same size.
  EXPECT_TRUE(same(win.sent[0][0].covers[0], 0, 0, 100, 100)) << "placed but covered entirely";
  mode = 1;
  win.frameAndPlace();
  ASSERT_EQ(win.sent.size(), 2u);
  EXPECT_TRUE(win.sent[1].empty()) << "the last view went away: an empty list, once";
  win.frameAndPlace();
  mode = 2;
  win.frameAndPlace();
  // Two more frames ran, one still in mode 1 and one with the element gone, and neither repeats
  // the empty list.
  EXPECT_EQ(win.sent.size(), 2u) << "then nothing while there are none";
}

TEST(UIWebView, FramesSnapToDevicePixels) {
  fakeView v;
  webWindow win([&](Context& ctx) { showing(Box(ctx).Left(10.3f).Top(4).Size(50, 20), &v); }, 2);
  win.frameAndPlace();
  win.frameAndPlace();  // the scale of the last full frame is known now
  // At scale 2 a device pixel is half a point: 10.3 * 2 = 20.6 rounds to 21 pixels, which is 10.5
  // points.
  EXPECT_TRUE(same(win.sent.back()[0].frame, 10.5, 4, 50, 20)) << "the nearest half point";
  win.rt.contentZoom = 2;
  win.frameAndPlace();
  // The left edge is the snapped 10.5 doubled. Zooming first would give 20.6, which snaps to 20.5
  // instead.
  EXPECT_TRUE(same(win.sent.back()[0].frame, 21, 8, 100, 40)) << "and zoomed with the content";
}

TEST(UIWebView, HolesAndTheOpaqueBackdrop) {
  fakeView v;
  paintWindow win([&](Context& ctx) {
    ctx.Root().Background(Color{255, 255, 255, 255});
    showing(Box(ctx).Left(10).Top(10).Size(100, 60).Radius(12).Border(2, Color{0, 0, 0, 255}).Padding(3), &v);
  });
  win.frame();
  // The comparison starts at op 1, after the root's background. The hole is inset by border 2 plus
  // padding 3, so the box at (10, 10) of 100 by 60 gives (15, 15) of 90 by 50, and the radius
  // drops from 12 to 7.
  ASSERT_TRUE(opsAre(win.scene, 1,
                     {{scene::OpFill, {10, 10, 100, 60}, {12, 12, 12, 12}, {}, scene::PaintSolid, {2, 2, 2, 2}},
                      {scene::OpHole, {15, 15, 90, 50}, {7, 7, 7, 7}}}));
  EXPECT_TRUE(win.scene.Ops[2].Continuous);
  ASSERT_EQ(win.painter().holes.size(), 0u) << "handed back emptied after the paint";
}

TEST(UIWebView, PressesAndTabbingOut) {
  fakeView v;
  uint64_t before = 0, view = 0, after = 0;
  paintWindow win([&](Context& ctx) {
    before = Box(ctx).Size(20, 20).Focusable().ID();
    view = showing(Box(ctx).Left(30).Size(100, 100).Focusable(), &v).ID();
    after = Box(ctx).Left(140).Size(20, 20).Focusable().ID();
  });
  win.frame();
  // Focus starts on a drawn element, so the press has something to take it from.
  win.rt.setFocused(before, true);
  platform::SurfaceEvent press = testing::window::pointer(surface::WebViewPress, 50, 50, 0, 1, 0);
  win.send(press);
  EXPECT_EQ(win.rt.focused, 0u) << "the web view has the keyboard now";
  EXPECT_FALSE(win.rt.focusVisible);
  ASSERT_FALSE(win.rt.downs.empty());
  // The element showing the view still counts as pressed, although it does not get the engine's
  // focus.
  EXPECT_EQ(win.rt.downs.back(), view);
  EXPECT_TRUE(win.rt.pointerIn);
  win.frame();
  webViewTabOut(win.rt, &v, false);
  EXPECT_EQ(win.rt.focused, after);
  // Focus is on the element after the view by now, and going back still lands before the view: the
  // search starts at the view's element, not at the focused one.
  webViewTabOut(win.rt, &v, true);
  EXPECT_EQ(win.rt.focused, before);
  // Leaving a page must not hand the keyboard into one.
  EXPECT_TRUE(win.fake.tabbedInto.empty());

  // Tab onto the element hands the keyboard into the page, from its end when going back.
  win.key(KeyTab);
  EXPECT_EQ(win.rt.focused, view);
  win.frame();
  // Focus is put past the view so that Shift+Tab reaches it from the other side.
  win.rt.setFocused(after, true);
  win.key(KeyTab, ModShift);
  EXPECT_EQ(win.rt.focused, view);
  using into = std::pair<vexa::surface::WebView*, bool>;
  EXPECT_EQ(win.fake.tabbedInto, (std::vector<into>{{&v, false}, {&v, true}}));
}

TEST(UIWebView, APressInThePageIsAPressOfItsElementForOnePass) {
  fakeView v;
  // A frame may run the build more than once, so the answers are collected in lists, and a test
  // picks the first or last.
  std::vector<bool> pressed, around;
  paintWindow win([&](Context& ctx) {
    Element card = Box(ctx).Size(200, 200);
    card.Children([&] { pressed.push_back(showing(Box(ctx).Left(30).Size(100, 100), &v).Pressed()); });
    around.push_back(card.Pressed());
  });
  win.frame();
  win.send(testing::window::pointer(surface::WebViewPress, 50, 50, 0, 1, 0));
  // Drops the answers from before the press, so front() is the first build that could see it.
  pressed.clear();
  around.clear();
  win.frame();
  ASSERT_FALSE(pressed.empty());
  EXPECT_TRUE(pressed.front()) << "the press is seen by the view built after it";
  EXPECT_FALSE(around.front()) << "the element around the page is not pressed";
  pressed.clear();
  win.frame();
  ASSERT_FALSE(pressed.empty());
  EXPECT_FALSE(pressed.back()) << "the page keeps the press; its element lets it go";
}

TEST(UIWebView, ADrawnElementTheProgramFocusesTakesTheKeyboardFromThePage) {
  fakeView v;
  bool toField = false, toPage = false;
  uint64_t field = 0, page = 0;
  paintWindow win([&](Context& ctx) {
    Element f = Box(ctx).Size(20, 20).Focusable();
    field = f.ID();
    // The exchange resets the flag as it reads it, so a request focuses once even if the build
    // runs again.
    if (std::exchange(toField, false)) f.Focus();
    Element p = showing(Box(ctx).Left(30).Size(100, 100).Focusable(), &v);
    page = p.ID();
    if (std::exchange(toPage, false)) p.Focus();
  });
  win.frame();
  win.send(testing::window::pointer(surface::WebViewPress, 50, 50, 0, 1, 0));
  win.frame();
  EXPECT_EQ(win.fake.keyboardTaken, 0) << "a press into the page leaves the keys there";
  toPage = true;
  win.frame();
  EXPECT_EQ(win.rt.focused, page);
  EXPECT_EQ(win.fake.keyboardTaken, 0) << "the page's own element leaves the keyboard with the page";
  toField = true;
  win.frame();
  EXPECT_EQ(win.rt.focused, field);
  EXPECT_EQ(win.fake.keyboardTaken, 1);
  win.frame();
  // Focus stays on the field here, and an unchanged focus must not take the keyboard again.
  EXPECT_EQ(win.fake.keyboardTaken, 1) << "once for each move";
}

}  // namespace
}  // namespace vexa::ui
