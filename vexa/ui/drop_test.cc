/*
 * Checks how drags and drops pass through the UI by building small element trees in a test window
 * and sending it hand-made platform events. The data drop tests keep a shared pointer to the event
 * they send, so they can read the answer that the window writes into it. Order matters: a first
 * frame builds the elements and gives them IDs and places, a send then changes the runtime's
 * state, and a further frame lets the build function see the result. The drag source tests work
 * the other way, putting lambdas in the runtime's abilities to watch what an element hands to the
 * platform.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/ui/harness_test.h"
#include "vexa/ui/locals.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::window;

using formats = std::vector<transfer::Format>;

// Fills in only the source's side of the event. Operation and Formats outside Offer stay at their
// defaults, so a test can tell what the window answered; Data and Local are set by the tests that
// need them.
std::shared_ptr<platform::DataDragEvent> offer(formats f, transfer::Operation ops, transfer::Operation suggested) {
  auto ev = std::make_shared<platform::DataDragEvent>();
  ev->Offer.Formats = std::move(f);
  ev->Offer.Operations = ops;
  ev->Offer.Suggested = suggested;
  return ev;
}

// The surface event shares ev with the caller instead of copying it, which is what makes the
// window's answer visible after send. ev may be null, as it is when a drag leaves.
platform::SurfaceEvent dragEvent(int kind, std::shared_ptr<platform::DataDragEvent> ev, float x, float y) {
  platform::SurfaceEvent s;
  s.Kind = kind;
  s.Drag = std::move(ev);
  s.X = x;
  s.Y = y;
  return s;
}

// An outer data target filling the window with an inner one at its top left.
struct targetWindow {
  transfer::DropOptions outer{{"text/plain"}, transfer::kOperationCopy | transfer::kOperationMove};
  // The inner target names the session marker on purpose: the first table row shows that the
  // marker is left out of the answer even when a target asks for it.
  transfer::DropOptions inner{{"text/plain", std::string(formatSession)}, transfer::kOperationCopy};
  uint64_t outerID = 0, innerID = 0;
  // innerGot and outerGot keep the last drop seen and are not cleared by later passes, so
  // outerDrops is needed to notice a drop that is delivered twice.
  std::optional<transfer::Drop> innerGot, outerGot;
  int outerDrops = 0;
  // Declared last, so the members its build lambda uses are constructed before the window and
  // destroyed after it.
  window win{[this](Context& ctx) {
    Element o = Box(ctx);
    outerID = o.ID();
    // The call both makes the element a target with these options and returns a drop waiting for
    // it, so it has to run in each build.
    if (auto d = o.DroppedData(outer)) {
      outerGot = d;
      outerDrops++;
    }
    o.Children([&] {
      // Covers 0 to 100 on both axes: a point at (50, 50) lies over both targets, one at (150,
      // 150) over the outer one alone.
      Element i = Box(ctx).Size(100, 100);
      innerID = i.ID();
      if (auto d = i.DroppedData(inner)) innerGot = d;
    });
  }};
};

TEST(UIDataDrop, TargetAndOperationTable) {
  using transfer::kOperationCopy;
  using transfer::kOperationMove;
  // op is the expected answer, with 0 standing for no target at all; toInner is looked at only
  // when op is not 0.
  struct Case {
    const char* what;
    transfer::Operation innerOps;
    formats offered;
    transfer::Operation ops, suggested;
    bool toInner;
    transfer::Operation op;
    formats taken;
  };
  // Example: in the fourth row the inner target allows only move and the source only copy, so they
  // share nothing and the outer target, which allows copy, takes the drag. In the second row the
  // suggested move is not allowed by the inner target, so the operation they do share, copy, is
  // answered.
  const Case cases[] = {
      {"the session marker is never taken", kOperationCopy, {"text/plain", std::string(formatSession)},
       kOperationCopy, kOperationCopy, true, kOperationCopy, {"text/plain"}},
      {"a suggested move over a copy-only target becomes copy", kOperationCopy, {"text/plain"},
       kOperationCopy | kOperationMove, kOperationMove, true, kOperationCopy, {"text/plain"}},
      {"a target allowing move keeps the move", kOperationMove, {"text/plain"}, kOperationCopy | kOperationMove,
       kOperationMove, true, kOperationMove, {"text/plain"}},
      {"a target allowing nothing offered is passed over", kOperationMove, {"text/plain"}, kOperationCopy,
       kOperationCopy, false, kOperationCopy, {"text/plain"}},
      {"no format in common: no target", kOperationCopy, {"image/png"}, kOperationCopy, kOperationCopy, false, 0, {}},
  };
  for (const Case& c : cases) {
    // A new window for each row, so no hover or drag state carries over. The inner options must be
    // changed before the frame, because the build reads them.
    targetWindow t;
    t.inner.Operations = c.innerOps;
    t.win.frame();
    auto ev = offer(c.offered, c.ops, c.suggested);
    bool taken = t.win.send(dragEvent(surface::DataDragOver, ev, 50, 50));
    uint64_t want = c.op == 0 ? 0 : c.toInner ? t.innerID : t.outerID;
    EXPECT_EQ(t.win.rt.dataOver, want) << c.what;
    EXPECT_EQ(taken, want != 0) << c.what;
    EXPECT_EQ(ev->Operation, c.op) << c.what;
    EXPECT_EQ(ev->Formats, c.taken) << c.what;
    // The window remembers the drag even when no target takes it, as in the last row.
    ASSERT_NE(t.win.rt.incoming, nullptr) << c.what;
  }
}

TEST(UIDataDrop, DropReadsTheChosenFormats) {
  targetWindow t;
  t.win.frame();
  // Two formats are offered but the outer target accepts one, so the drop must arrive with
  // text/html left out although the data holds it.
  auto ev = offer({"text/plain", "text/html"}, transfer::kOperationCopy, transfer::kOperationCopy);
  ev->Data = transfer::New({transfer::NewItem({transfer::Bytes("text/plain", "hello"), transfer::Bytes("text/html", "<b>")})});
  t.win.send(dragEvent(surface::DataDragOver, ev, 150, 150));
  EXPECT_EQ(t.win.rt.dataOver, t.outerID);
  EXPECT_TRUE(t.win.send(dragEvent(surface::DataDrop, ev, 150, 150)));
  EXPECT_EQ(t.win.rt.incoming, nullptr) << "the drop ends the drag over the window";
  // The drop waits in the runtime until a build collects it through DroppedData, so nothing can be
  // checked before this frame.
  t.win.frame();
  ASSERT_TRUE(t.outerGot.has_value());
  EXPECT_EQ(t.outerGot->Operation, transfer::kOperationCopy);
  EXPECT_EQ(t.outerGot->Data.Formats(), formats{"text/plain"});
  EXPECT_EQ(*t.outerGot->Data.Read("text/plain"), "hello");
  EXPECT_FALSE(t.innerGot.has_value());
  t.win.frame();
  EXPECT_EQ(t.outerDrops, 1) << "a drop is delivered for one pass";
}

TEST(UIDataDrop, ADropPastTheSizeLimitIsRefused) {
  targetWindow t;
  // The limit counts bytes and is inclusive: a payload of 10 passes and one of 11 is refused.
  t.win.rt.maxDrop = 10;
  t.win.frame();
  for (size_t size : {10u, 11u}) {
    auto ev = offer({"text/plain"}, transfer::kOperationCopy, transfer::kOperationCopy);
    ev->Data = transfer::New({transfer::NewItem({transfer::Bytes("text/plain", std::string(size, 'x'))})});
    // One window serves both sizes, so the count is compared with its value before the send.
    int before = t.outerDrops;
    // No drag-over event comes first; the drop finds its target from its own position.
    bool taken = t.win.send(dragEvent(surface::DataDrop, ev, 150, 150));
    t.win.frame();
    EXPECT_EQ(taken, size == 10) << size << " bytes";
    EXPECT_EQ(t.outerDrops - before, size == 10 ? 1 : 0) << size << " bytes";
    // A refusal is also written into the event's Operation, not only returned by send.
    EXPECT_EQ(ev->Operation, size == 10 ? transfer::kOperationCopy : transfer::kOperationNone) << size << " bytes";
  }
}

TEST(UIDataDrop, InProcessValuesAreCopiedAndDeliveredAsValues) {
  int dropped = 0;
  bool over = false;
  uint64_t target = 0;
  window win([&](Context& ctx) {
    Element t = Box(ctx).Size(100, 100);
    target = t.ID();
    auto [v, ok] = Drop<int>(t);
    // Kept only when a value arrived, so later passes without a drop do not overwrite it; over, in
    // contrast, is set anew in each pass.
    if (ok) dropped = v;
    over = DragOver<int>(t).second;
    t.DroppedData(transfer::DropOptions{{"text/plain"}, 0});
  });
  win.frame();
  auto moveOnly = offer({std::string(formatSession)}, transfer::kOperationMove, transfer::kOperationMove);
  // Local holds an int, the type that the target's Drop<int> asks for, so the refusal comes from
  // the operation and not from the type.
  moveOnly->Local = 5;
  EXPECT_FALSE(win.send(dragEvent(surface::DataDragOver, moveOnly, 50, 50))) << "an in-process value needs copy";

  // Move is suggested and allowed by the source, yet the answer must be copy, the operation that
  // an in-process value takes.
  auto ev = offer({std::string(formatSession), "text/plain"}, transfer::kOperationCopy | transfer::kOperationMove,
                  transfer::kOperationMove);
  ev->Local = 5;
  // The event carries both the value 5 and the text "five", so the checks can tell which of the
  // two the target received.
  ev->Data = transfer::TextData("five");
  EXPECT_TRUE(win.send(dragEvent(surface::DataDragOver, ev, 50, 50)));
  EXPECT_EQ(ev->Operation, transfer::kOperationCopy);
  win.frame();
  EXPECT_TRUE(over) << "DragOver reads the in-process value";
  EXPECT_TRUE(win.send(dragEvent(surface::DataDrop, ev, 50, 50)));
  win.frame();
  EXPECT_EQ(dropped, 5) << "the value itself, not bytes";
  // The text must not be queued as a second, separate drop on the same element.
  EXPECT_FALSE(win.st(target)->dropsOf().dataDropped.has_value());
}

TEST(UIDataDrop, TheTargetMovedByLayoutIsFoundAgain) {
  float left = 0;
  uint64_t target = 0;
  window win([&](Context& ctx) {
    Element t = Box(ctx).Size(100, 100).Left(left);
    target = t.ID();
    // Operations of 0 does not mean that nothing is allowed: the copy offered below still finds
    // this target.
    t.DroppedData(transfer::DropOptions{{"text/plain"}, 0});
  });
  win.frame();
  auto ev = offer({"text/plain"}, transfer::kOperationCopy, transfer::kOperationCopy);
  win.send(dragEvent(surface::DataDragOver, ev, 50, 50));
  EXPECT_EQ(win.rt.dataOver, target);
  // The target moves from x 0..100 to 200..300 while the pointer stays at 50, so the hover has to
  // end without any new event.
  left = 200;
  win.frame();
  EXPECT_TRUE(win.rt.dataTargetMoved());
  EXPECT_EQ(win.rt.dataOver, 0u);
  EXPECT_TRUE(win.rt.animating);
  // The first call already cleared the hover, so a second one finds no change: a move is reported
  // once.
  EXPECT_FALSE(win.rt.dataTargetMoved());
  win.send(dragEvent(surface::DataDragLeft, nullptr, 0, 0));
  EXPECT_EQ(win.rt.incoming, nullptr);
}

TEST(UIDataDrop, RegisteredFormatsFollowTheTargetsBuilt) {
  bool build = false;
  std::vector<formats> sent;
  window win([&](Context& ctx) {
    // One of the two formats is also built in, so the merged list must hold four entries and not
    // five.
    if (build) Box(ctx).DroppedData(transfer::DropOptions{{"text/plain", "application/x-vexa-file-list"}, 0});
  });
  win.rt.abilities.setDropFormats = [&](const formats& f) { sent.push_back(f); };
  auto frame = [&] {
    win.frame();
    // Called by hand after each frame, once the build has shown which targets exist.
    win.rt.syncDropFormats();
  };
  frame();
  const formats builtIn{"application/x-vexa-drag-session", "application/x-vexa-file-list", "text/uri-list"};
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], builtIn) << "the built-in formats, sorted";
  frame();
  EXPECT_EQ(sent.size(), 1u) << "told only when the list changes";
  build = true;
  frame();
  ASSERT_EQ(sent.size(), 2u);
  // text/plain sorts between the application formats and text/uri-list, and the file list format
  // appears once though it comes from two places.
  EXPECT_EQ(sent[1], (formats{"application/x-vexa-drag-session", "application/x-vexa-file-list", "text/plain", "text/uri-list"}));
  build = false;
  frame();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], builtIn) << "forgotten in the first frame that does not build the target";
}

TEST(UIFileDrop, NestedTargetsHoverAndDrop) {
  std::vector<std::string> inner, outer;
  bool innerOver = false, outerOver = false;
  window win([&](Context& ctx) {
    Element o = Box(ctx);
    for (const std::string& f : o.DroppedFiles()) outer.push_back(f);
    outerOver = o.FileDragOver();
    o.Children([&] {
      Element i = Box(ctx).Size(100, 100);
      for (const std::string& f : i.DroppedFiles()) inner.push_back(f);
      innerOver = i.FileDragOver();
    });
  });
  win.frame();
  EXPECT_FALSE(win.rt.consumed) << "no files: the pass is not consumed";
  platform::SurfaceEvent over;
  over.Kind = surface::FileDragOver;
  // The point lies inside both targets, so the checks show that only the innermost one counts as
  // hovered.
  over.X = over.Y = 50;
  EXPECT_TRUE(win.send(over));
  win.frame();
  EXPECT_TRUE(innerOver);
  EXPECT_FALSE(outerOver);

  platform::SurfaceEvent drop;
  drop.Kind = surface::FileDrop;
  drop.X = drop.Y = 50;
  EXPECT_FALSE(win.send(drop)) << "an empty path list is not taken";
  EXPECT_EQ(win.rt.dropOver, 0u) << "and clears the hover";
  // The same event is sent again, now with paths, and is taken although the empty drop before it
  // cleared the hover: a drop finds its target itself.
  drop.Files = {"/tmp/a", "/tmp/b"};
  EXPECT_TRUE(win.send(drop));
  win.frame();
  // The frame makes two passes, yet each path is appended once: the first pass takes the files and
  // the second gets an empty list.
  EXPECT_EQ(inner, (std::vector<std::string>{"/tmp/a", "/tmp/b"}));
  EXPECT_TRUE(outer.empty()) << "files go to the inner target only";
  EXPECT_EQ(win.passes, 2) << "dropped files ask for another pass";
  win.frame();
  EXPECT_EQ(inner.size(), 2u) << "delivered once";
}

TEST(UIDataDrag, PreviewIsCutFromTheLastFrame) {
  uint64_t src = 0;
  window win([&](Context& ctx) { src = Box(ctx).Size(1000, 300).Left(10).Top(20).ID(); }, 1200, 400);
  int renders = 0;
  win.rt.abilities.renderLastFrame = [&] {
    renders++;
    // A 2x rendering where each pixel holds its own coordinates: blue = x / 8, green = y / 8.
    frameImage f;
    // 2400 by 800 pixels is the 1200 by 400 window at scale 2.
    f.width = 2400;
    f.height = 800;
    f.scale = 2;
    f.bgra.resize(static_cast<size_t>(f.width) * f.height * 4);
    for (int y = 0; y < f.height; y++) {
      for (int x = 0; x < f.width; x++) {
        uint8_t* p = &f.bgra[(static_cast<size_t>(y) * f.width + x) * 4];
        // The cast wraps for x of 2048 and more, but the cut reaches only x = 1042, so the sampled
        // values stay distinct from wrapped ones.
        p[0] = static_cast<uint8_t>(x / 8);
        p[1] = static_cast<uint8_t>(y / 8);
        // A constant red makes a swap of the red and blue channels show up in the first byte of an
        // output pixel.
        p[2] = 7;
        p[3] = 255;
      }
    }
    return f;
  };
  win.frame();
  state* st = win.st(src);
  // The press point comes back unchanged as the hot spot: the element's offset of 10 and 20 is not
  // subtracted.
  st->pressX = 30;
  st->pressY = 40;
  auto preview = win.rt.dataPreview(st);
  const transfer::Image& img = preview.first;
  const transfer::Point& hot = preview.second;
  EXPECT_EQ(renders, 1);
  // The element is 1000 wide and the preview is cut at 512, not scaled down, so output column 511
  // is still element column 511. The height of 300 is kept whole.
  EXPECT_EQ(img.Width, 512);
  EXPECT_EQ(img.Height, 300);
  auto px = [&](int l, int k) { return &img.Pixels[(static_cast<size_t>(k) * img.Width + l) * 4]; };
  // Output pixel (l, k) samples the 2x rendering at ((l + 10) * 2, (k + 20) * 2), in RGBA order.
  EXPECT_EQ(px(0, 0)[0], 7);
  EXPECT_EQ(px(0, 0)[2], (10 * 2) / 8);
  EXPECT_EQ(px(0, 0)[1], (20 * 2) / 8);
  // Worked through: (511 + 10) * 2 = 1042, and 1042 / 8 = 130 for blue; (299 + 20) * 2 = 638, and
  // 638 / 8 = 79 for green.
  EXPECT_EQ(px(511, 299)[2], static_cast<uint8_t>(((511 + 10) * 2) / 8));
  EXPECT_EQ(px(511, 299)[1], static_cast<uint8_t>(((299 + 20) * 2) / 8));
  EXPECT_EQ(hot.X, 30);
  EXPECT_EQ(hot.Y, 40);

  st->vw = 0;
  auto [none, noHot] = win.rt.dataPreview(st);
  EXPECT_EQ(none.Width, 0) << "an element that does not show has no preview";
}

TEST(UIDataDrag, NativeDragStartAndCompletion) {
  // Keeps what the platform hook was given, with done stored so that the test can finish the drag
  // later in the platform's place.
  struct started {
    std::string text;
    std::any local;
    float x = 0, y = 0;
    std::function<void(const transfer::Result&)> done;
  };
  for (bool fails : {false, true}) {
    std::vector<transfer::Result> results;
    int clicks = 0;
    window win([&](Context& ctx) {
      transfer::DragOptions o;
      o.Operations = transfer::kOperationCopy;
      o.Done = [&](const transfer::Result& r) { results.push_back(r); };
      // The element carries two payloads: 9 for targets in this process and the text for others.
      // Both must reach the platform hook.
      Element s = Box(ctx).Size(50, 50).Drag(9).DragData(transfer::TextData("payload"), o);
      if (s.Clicked()) clicks++;
    });
    std::vector<started> calls;
    win.rt.abilities.startDataDrag = [&](transfer::Data d, std::any local, transfer::DragOptions o, float x, float y) -> base::Status {
      calls.push_back(started{*d.Read("text/plain"), local, x, y, o.Done});
      if (fails) return base::Err("no drags here");
      return base::Ok();
    };
    // With a zoom of 2, a position given in content units would arrive as (10, 15); the checks
    // below expect (20, 30).
    win.rt.contentZoom = 2;
    win.frame();
    win.press(20, 20);
    win.move(20, 30);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "payload");
    EXPECT_EQ(std::any_cast<int>(calls[0].local), 9) << "the element's drag value goes along";
    EXPECT_EQ(calls[0].x, 20) << "the position in surface units";
    EXPECT_EQ(calls[0].y, 30);
    if (fails) {
      ASSERT_EQ(results.size(), 1u) << "a failed start completes at once";
      EXPECT_EQ(results[0].Err->Message(), "no drags here");
      // A failed start must leave neither a drag nor a press behind.
      EXPECT_EQ(win.rt.drag, nullptr);
      EXPECT_EQ(win.rt.pressed, nullptr);
      continue;
    }
    ASSERT_NE(win.rt.drag, nullptr);
    EXPECT_TRUE(win.rt.drag->native);
    win.release(20, 30);
    EXPECT_NE(win.rt.drag, nullptr) << "the platform ends a native drag";
    transfer::Result r;
    r.Operation = transfer::kOperationCopy;
    // Calling the done that the hook received does two things: it clears the runtime's drag and
    // passes the result on to the application's Done.
    calls[0].done(r);
    EXPECT_EQ(win.rt.drag, nullptr);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Operation, transfer::kOperationCopy);
    win.frame();
    // A press that turned into a drag must not count as a click once it ends.
    EXPECT_EQ(clicks, 0);
  }
}

TEST(UIDataDragDeathTest, BadSourcesStop) {
  window two([&](Context& ctx) { Box(ctx).DragData(transfer::TextData("x"), transfer::DragOptions{}, transfer::DragOptions{}); });
  // The check fires while the frame builds, not when the window is constructed. EXPECT_DEATH runs
  // the frame in a child process, so the test goes on to the second case.
  EXPECT_DEATH(two.frame(), "ui: DragData expects at most one options value");
  window none([&](Context& ctx) { Box(ctx).DragDataFrom(nullptr); });
  EXPECT_DEATH(none.frame(), "ui: nil drag data source");
}

}  // namespace
}  // namespace vexa::ui
