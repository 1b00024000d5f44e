// The inspector's highlight and tooltip, read from the scene a frame paints.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/inspector.h"
#include "vexa/ui/inspector_panel.h"
#include "vexa/ui/loop_test.h"

namespace vexa::ui {
namespace {

// A window with one absolutely placed element that the inspector hovers.
struct lit {
  testing::loop l;
  Rect at{20, 40, 100, 60};
  float marginTop = 8, border = 2, pad = 5;
  uint64_t id = 0;

  // The view captures this, so a lit must stay where it was built. It reads the fields each time
  // it runs, which lets a test change them before overlay() and get the new box. The first frame
  // fills in id.
  lit() {
    l.view = [this](Context& ctx) {
      node* n = ctx.runtime()->c.newElement(kindBox);
      n->Absolute().Left(at.X).Top(at.Y).Width(at.W).Height(at.H);
      n->Margin(marginTop, 0, 0, 0).Padding(pad).Border(border, Color{0, 0, 0, 255});
      id = n->id;
    };
    l.h.sz = {400, 300, 1};
    l.rt->insp.enabled = true;
    l.rt->toggleInspector();
    l.rt->runFrame();
  }
  // The ops of the overlay: after its clip to the application area.
  std::vector<scene::Op> overlay() {
    // While picking the tree leaves the hovered element alone.
    l.rt->insp.picking = true;
    l.rt->insp.hovered = id;
    l.rt->runFrame();
    l.rt->runFrame();  // hoverElem is found by the snapshot, before the paint
    const auto& ops = l.rt->scene.Ops;
    // Searching from the back finds the last clip of this size, so an earlier clip over the same
    // area is not mistaken for the overlay's. The 300 is the window height set in the constructor.
    for (size_t i = ops.size(); i-- > 0;) {
      if (ops[i].Kind == scene::OpPushClip && ops[i].Rect.W == l.rt->insp.appW && ops[i].Rect.H == 300) {
        return {ops.begin() + static_cast<long>(i) + 1, ops.end()};
      }
    }
    return {};
  }
  // The tooltip body: the first fill after the shadow.
  static scene::Rect tip(const std::vector<scene::Op>& ops) {
    // Stops one short of the end because the body is read from the op after the shadow. Without a
    // shadow the result is an empty rectangle.
    for (size_t i = 0; i + 1 < ops.size(); i++) {
      if (ops[i].Kind == scene::OpShadow) return ops[i + 1].Rect;
    }
    return {};
  }
};

float area(const scene::Rect& r) { return std::max(r.W, 0.0f) * std::max(r.H, 0.0f); }

// The pairwise check rules out overlap and the sum of areas rules out gaps; together they show
// that the strips and the content box cover the margin box once.
TEST(UIInspectorHighlight, RingsTileTheMarginBoxWithoutOverlap) {
  lit t;
  auto ops = t.overlay();
  ASSERT_FALSE(ops.empty());
  std::vector<scene::Rect> boxes;
  for (const auto& op : ops) {
    // The tooltip begins with its shadow, so the fills before it belong to the box model.
    if (op.Kind == scene::OpShadow) break;
    if (op.Kind == scene::OpFill && !op.Rect.Empty()) boxes.push_back(op.Rect);
  }
  ASSERT_FALSE(boxes.empty());
  float sum = 0;
  for (size_t i = 0; i < boxes.size(); i++) {
    sum += area(boxes[i]);
    for (size_t j = i + 1; j < boxes.size(); j++) EXPECT_TRUE(boxes[i].Intersect(boxes[j]).Empty()) << i << " " << j;
  }
  // Here 100 × (60 + 8) = 6800.
  EXPECT_FLOAT_EQ(sum, t.at.W * (t.at.H + t.marginTop)) << "the margin box, once";
  EXPECT_EQ(ops.back().Kind, scene::OpPopClip);
}

TEST(UIInspectorHighlight, AnEmptyInnerBoxFillsTheWholeRing) {
  lit t;
  // Border and padding take 2 × (2 + 5) = 14, so the content height is 0 and ring() takes its
  // early branch. The expected fill is the padding box at (22, 50), 96 × 10.
  t.at.H = 14;  // border and padding leave no content height
  auto ops = t.overlay();
  bool padBox = false;
  for (const auto& op : ops) {
    if (op.Kind == scene::OpShadow) break;
    if (op.Kind == scene::OpFill && op.Rect == scene::Rect{t.at.X + 2, t.at.Y + t.marginTop + 2, t.at.W - 4, t.at.H - 4}) padBox = true;
  }
  std::string seen;
  for (const auto& op : ops) seen += fmt::format("{} {} {} {} {}\n", int(op.Kind), op.Rect.X, op.Rect.Y, op.Rect.W, op.Rect.H);
  EXPECT_TRUE(padBox) << "the padding ring fills the padding box\n" << seen;
}

// One case for each placement: no room above, pushed in from the right edge, no room above or
// below, and the usual place above.
TEST(UIInspectorHighlight, TheTooltipStaysInsideTheApplicationArea) {
  struct {
    Rect at;
    const char* where;
  } cases[] = {{{20, 0, 100, 60}, "top"}, {{300, 150, 90, 60}, "right"}, {{20, 20, 100, 270}, "tall"},
               {{20, 200, 100, 40}, "above"}};
  for (const auto& c : cases) {
    lit t;
    t.at = c.at;
    // Without a margin the margin box equals the element's box, so the expected places follow
    // directly from c.at.
    t.marginTop = 0;
    auto ops = t.overlay();
    scene::Rect tip = lit::tip(ops);
    float appW = t.l.rt->insp.appW;
    // The least width is 160 of content and 8 of padding on each side.
    EXPECT_GE(tip.W, 176) << c.where;
    EXPECT_GE(tip.X, 4) << c.where;
    EXPECT_LE(tip.X + tip.W, appW - 4 + 0.5f) << c.where;
    std::string where = c.where;
    if (where == "top") {
      // The element ends at 60, so the tooltip starts at 67.
      EXPECT_FLOAT_EQ(tip.Y, c.at.Y + c.at.H + 7) << "below, the arrow up";
    } else if (where == "right") {
      EXPECT_FLOAT_EQ(tip.X + tip.W, appW - 4);
    } else if (where == "tall") {
      // The element spans 20 to 290 of 300, so the tooltip starts inside it at 24.
      EXPECT_FLOAT_EQ(tip.Y, c.at.Y + 4) << "over the element";
    } else {
      EXPECT_FLOAT_EQ(tip.Y + tip.H, c.at.Y - 7);
    }
  }
}

TEST(UIInspectorHighlight, NothingWithoutAHoveredElement) {
  lit t;
  t.l.rt->runFrame();
  for (const auto& op : t.l.rt->scene.Ops) EXPECT_NE(op.Kind, scene::OpShadow);
}

// A shadow op stands for the whole overlay here, since paintTooltip adds one whenever it runs.
bool painted(const engine& rt) {
  return std::any_of(rt.scene.Ops.begin(), rt.scene.Ops.end(), [](const scene::Op& op) { return op.Kind == scene::OpShadow; });
}

TEST(UIInspectorHighlight, AHoveredElementThatIsGoneLeavesTheSelectionToTheFocusedTree) {
  lit t;
  engine& rt = *t.l.rt;
  rt.insp.selected = t.id;
  rt.runFrame();
  const inspPanel* p = panelOf(rt);
  ASSERT_NE(p, nullptr);
  // paintHighlight ignores a listID of 0, so the focused case below needs a real one.
  ASSERT_NE(p->listID, 0u);
  // Picking keeps the tree from taking the hover over; the id names no element of the window.
  rt.insp.picking = true;
  struct {
    bool treeFocused;
    bool want;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    // A focus of 0 is no focus, so the selection must stay unpainted although it is still set.
    rt.focused = c.treeFocused ? p->listID : 0;
    rt.insp.hovered = t.id + 1;
    rt.runFrame();
    rt.runFrame();
    // Confirms that the hovered id resolved to nothing, so that what is painted can come only from
    // the selection.
    ASSERT_EQ(rt.insp.hoverElem, nullptr);
    EXPECT_EQ(painted(rt), c.want) << "tree focused: " << c.treeFocused;
  }
}

}  // namespace
}  // namespace vexa::ui
