// The controls' drawing and restyling reach the window's painter.

#include "vexa/ui/widget_draw.h"

#include <gtest/gtest.h>

#include "vexa/ui/canvas_test.h"
#include "vexa/ui/paint_test.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {
namespace {

using testing::paintWindow;

// Draw and style callbacks have different effects, so each is checked on its own: the progress bar
// by an op in the scene, the button by its node's background after painting.
TEST(UIWidgetDraw, ControlsDrawAndRestyleWhenTheWindowPaints) {
  uint64_t bar = 0, button = 0;
  paintWindow win([&](Context& ctx) {
    bar = Progress(ctx, 0.5).Width(200).ID();
    button = Button(ctx, "Go").ID();
  });
  win.frame();
  node* b = testing::findNode(win.rt.c.root, [&](node* n) { return n->id == bar; });
  ASSERT_NE(b, nullptr);
  int halves = 0;
  for (const scene::Op& o : win.scene.Ops) {
    // Half of the 200 width is 100, and the left edge must be the bar's own.
    if (o.Kind == scene::OpFill && o.Rect.W == 100 && o.Rect.X == b->x && o.Rect.H == b->h) halves++;
  }
  EXPECT_EQ(halves, 1) << "the progress bar's fill, half its width";

  node* go = testing::findNode(win.rt.c.root, [&](node* n) { return n->id == button; });
  ASSERT_NE(go, nullptr);
  // Hover is set by hand and the window painted again, so the colour must come from the style
  // callback.
  win.rt.hover = {go->id};
  win.paint();
  EXPECT_EQ(go->bg, win.rt.defaultTheme().SurfaceHover) << "hover is taken when the button is painted";
}

}  // namespace
}  // namespace vexa::ui
