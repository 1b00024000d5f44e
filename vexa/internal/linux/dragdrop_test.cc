// Drags inside the application on a private Xvfb, driven by xdotool.

#include "vexa/internal/linux/dragdrop.h"

#include <gtest/gtest.h>

#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/svc_test.h"

namespace vexa::gtkb {
namespace {

using testing::runOnDisplay;
using testing::serviceDesk;
using namespace std::chrono_literals;

// Starts a drag of "hello" when the pointer moves with the button held, and takes drops of
// text when told to.
class dropWindow : public testing::commandWindow {
 public:
  surfaceDrags* drags = nullptr;
  bool start = false, accept = true;
  std::vector<int> kinds;  // 23, 24 and 25 as they came
  std::string dropped;
  std::vector<transfer::Result> done;

  bool SurfaceEvent(platform::SurfaceEvent& ev) override {
    commandWindow::SurfaceEvent(ev);
    if (ev.Kind == 2 && ev.Clicks > 0 && start && drags != nullptr) {
      start = false;
      platform::DragRequest r;
      r.Data = transfer::TextData("hello");
      r.Operations = transfer::kOperationCopy | transfer::kOperationMove;
      r.Session = "s-1";
      r.Preview.assign(16 * 16 * 4, 0x80);
      r.Width = r.Height = 16;
      r.Done = [this](const transfer::Result& res) { done.push_back(res); };
      EXPECT_TRUE(drags->StartDataDrag(std::move(r)));
    }
    if (ev.Kind == 23 || ev.Kind == 24 || ev.Kind == 25) {
      kinds.push_back(ev.Kind);
      if (ev.Kind == 24) return false;
      if (!accept) return false;
      // The drop names the drag it came from (motions may still arrive after a cancel).
      if (ev.Kind == 25) {
        EXPECT_EQ(ev.Drag->Session, "s-1");
      }
      ev.Drag->Operation = transfer::kOperationCopy;
      ev.Drag->Formats = {"text/plain"};
      if (ev.Kind == 25) dropped = ev.Drag->Data.Read("text/plain").value_or("");
      return true;
    }
    return false;
  }
};

TEST(Desktop, DragsInsideTheApplication) { runOnDisplay("Drags"); }
TEST(DesktopScenario, DISABLED_Drags) {
  serviceDesk d;
  ASSERT_TRUE(d.b);
  base::testutil::TempDir scratch("drags");
  auto h = std::make_shared<dropWindow>();
  auto shownWin = d.shown(40, 40, 400, 300, h);
  auto w = shownWin.w;
  auto* s = dynamic_cast<surface*>(w->Surface());
  ASSERT_NE(s, nullptr);
  // The surface's own drags, reached through its operations.
  surfaceDrags& drags = *s->dataDrags();
  s->SetDropFormats({"text/plain"});
  h->drags = &drags;
  auto xdo = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return testing::pumpRun(d, scratch.path(), args).code == 0;
  };
  auto gesture = [&](std::vector<std::string> last) {
    h->start = true;
    EXPECT_TRUE(xdo({"mousemove", "100", "100"}));
    EXPECT_TRUE(xdo({"mousedown", "1"}));
    for (const char* at : {"110", "130", "160", "200"}) {
      EXPECT_TRUE(xdo({"mousemove", at, at}));
      d.idle(60ms);
    }
    EXPECT_TRUE(drags.dragging());
    EXPECT_TRUE(xdo(last));
  };

  // Without a press there is nothing to drag from.
  transfer::Result early;
  platform::DragRequest r;
  r.Data = transfer::TextData("x");
  r.Done = [&](const transfer::Result& res) { early = res; };
  ASSERT_TRUE(drags.StartDataDrag(std::move(r)));
  ASSERT_TRUE(early.Err);
  EXPECT_EQ(early.Err->Message(), "vexa: native drag needs a pointer gesture");

  // Dropped onto itself: over, over, ..., dropped; no leave before the drop.
  gesture({"mouseup", "1"});
  ASSERT_TRUE(d.settle([&] { return h->done.size() == 1; }));
  d.idle(100ms);
  ASSERT_FALSE(h->kinds.empty());
  EXPECT_EQ(h->kinds.back(), 25);
  EXPECT_EQ(std::count(h->kinds.begin(), h->kinds.end(), 24), 0);
  EXPECT_EQ(h->dropped, "hello");
  EXPECT_EQ(h->done[0].Operation, transfer::kOperationCopy);
  EXPECT_FALSE(h->done[0].Canceled);
  EXPECT_FALSE(h->done[0].Err);

  // Escape: cancelled and escaped.
  h->kinds.clear();
  gesture({"key", "Escape"});
  ASSERT_TRUE(d.settle([&] { return h->done.size() == 2; }));
  EXPECT_TRUE(h->done[1].Canceled);
  EXPECT_TRUE(h->done[1].Escaped);
  EXPECT_EQ(std::count(h->kinds.begin(), h->kinds.end(), 25), 0);
  ASSERT_TRUE(xdo({"mouseup", "1"}));

  // Dropped where nothing takes it: cancelled, not escaped.
  h->accept = false;
  gesture({"mouseup", "1"});
  ASSERT_TRUE(d.settle([&] { return h->done.size() == 3; }));
  EXPECT_TRUE(h->done[2].Canceled);
  EXPECT_FALSE(h->done[2].Escaped);

  // Cancelled by the content: as Escape.
  h->accept = true;
  gesture({"mousemove", "210", "210"});
  drags.CancelDataDrag();
  ASSERT_TRUE(d.settle([&] { return h->done.size() == 4; }));
  EXPECT_TRUE(h->done[3].Canceled);
  EXPECT_TRUE(h->done[3].Escaped);
  ASSERT_TRUE(xdo({"mouseup", "1"}));
  drags.CancelDataDrag();  // nothing runs: nothing happens
  d.idle(100ms);
  EXPECT_EQ(h->done.size(), 4u);
}

}  // namespace
}  // namespace vexa::gtkb
