/*
 * Checks the drag-and-drop and tray decisions as plain functions and small state objects, with no
 * display needed. The drag cases follow a drag through its life: action bits are translated to
 * operations, leave and drop are told apart, dropped data is fetched target by target, and the
 * source's result is settled at the end. Call order matters for the stateful helpers, so those
 * tests replay sequences instead of single calls.
 */
#include "vexa/internal/linux/dragrules.h"

#include <gtest/gtest.h>

#include "vexa/internal/linux/trayrules.h"

namespace vexa::gtkb {
namespace {

constexpr transfer::Operation copy = transfer::kOperationCopy, move = transfer::kOperationMove;

TEST(DragRules, Operations) {
  EXPECT_EQ(actionsOf(copy | move), kActionCopy | kActionMove);
  EXPECT_EQ(actionsOf(move), kActionMove);
  // The sum is 63, every bit from 1 to 32; bits 2 and 4 alone survive, as copy and move.
  EXPECT_EQ(operationsOf(1 | 2 | 4 | 8 | 16 | 32), copy | move);  // default, link, private, ask dropped
  EXPECT_EQ(operationsOf(8), transfer::kOperationNone);
  EXPECT_EQ(actionOf(copy | move), kActionCopy);
  EXPECT_EQ(actionOf(move), kActionMove);
  EXPECT_EQ(actionOf(0), 0u);
  EXPECT_EQ(suggestedOf(platform::kModAlt), copy);
  EXPECT_EQ(suggestedOf(platform::kModSuper), move);
  // With both modifiers held copy wins, the same preference actionOf shows for a copy-and-move
  // set.
  EXPECT_EQ(suggestedOf(platform::kModAlt | platform::kModSuper), copy);
  EXPECT_EQ(suggestedOf(platform::kModCtrl | platform::kModShift), transfer::kOperationNone);
}

TEST(DragRules, NoStrayLeaveBeforeADrop) {
  dropTracker t;
  // The toolkit's order on a drop: leave, then drop; the flush comes after both.
  t.motion();
  EXPECT_TRUE(t.leave());
  t.drop();
  // The drop cancels the pending leave, so the later flush has nothing to report.
  EXPECT_FALSE(t.flush());
  // A real leave is reported once, however often the toolkit says it.
  t.motion();
  EXPECT_TRUE(t.leave());
  EXPECT_FALSE(t.leave());
  EXPECT_TRUE(t.flush());
  EXPECT_FALSE(t.flush());
  // Leaving and coming back before the flush: still over the surface.
  EXPECT_TRUE(t.leave());
  t.motion();
  EXPECT_FALSE(t.flush());
}

TEST(DragRules, DropFetch) {
  std::vector<std::string> targets = {"text/uri-list", "UTF8_STRING", "STRING", "image/bmp"};
  // Plain text is asked for twice and both UTF8_STRING and STRING could supply it, yet one fetch
  // of UTF8_STRING is expected.
  dropFetch f({"application/x-vexa-file-list", "text/uri-list", "text/plain", "text/html", "text/plain"}, targets);
  // The file list and the URI list come from one target, fetched once; HTML is not offered.
  EXPECT_EQ(f.targets(), (std::vector<std::string>{"text/uri-list", "UTF8_STRING"}));
  EXPECT_FALSE(f.complete());
  f.received("text/uri-list", "file:///a%20b\r\nhttps://x.org/\r\n");
  f.received("elsewhere", "ignored");
  EXPECT_FALSE(f.complete());
  // An empty answer still counts as an answer: the fetch completes, and text/plain is left out of
  // the data.
  f.received("UTF8_STRING", std::nullopt);  // the source gave nothing
  ASSERT_TRUE(f.complete());
  auto d = f.data();
  EXPECT_EQ(d.Formats(), (std::vector<transfer::Format>{"application/x-vexa-file-list", "text/uri-list"}));
  // The file list keeps the file entry, still percent-encoded, and drops the https one; Files()
  // decodes it to a path.
  EXPECT_EQ(d.Read("application/x-vexa-file-list").value(), "file:///a%20b");
  EXPECT_EQ(d.Files().value(), std::vector<std::string>{"/a b"});

  dropFetch none({"text/html"}, targets);
  EXPECT_TRUE(none.targets().empty());
  EXPECT_TRUE(none.complete());
  EXPECT_TRUE(none.data().Empty());
}

TEST(DragRules, EscapedAgainstCancelled) {
  struct Case {
    const char* name;
    bool failed, byUser, byCall, err;
    unsigned action;
    transfer::Operation op;
    bool canceled, escaped;
  } cases[] = {
      {"dropped and copied", false, false, false, false, kActionCopy, copy, false, false},
      {"dropped and moved", false, false, false, false, kActionMove, move, false, false},
      {"Escape pressed", true, true, false, false, 0, 0, true, true},
      {"nothing took it", true, false, false, false, 0, 0, true, false},
      {"cancelled by the backend", true, false, true, false, 0, 0, true, true},
      {"a provider failed", false, false, false, true, kActionCopy, 0, false, false},
      {"the destination chose a link", false, false, false, false, 8, 0, true, false},
  };
  for (const auto& c : cases) {
    dragOutcome o;
    // A cancel by the backend arrives as a failure not caused by the user, and cancelledByCall()
    // is what turns it into an escape.
    if (c.failed) o.failed(c.byUser);
    if (c.byCall) o.cancelledByCall();
    if (c.err) o.error(base::Error("boom"));
    auto r = o.finish(c.action, {5, 7});
    EXPECT_EQ(r.Operation, c.op) << c.name;
    EXPECT_EQ(r.Canceled, c.canceled) << c.name;
    EXPECT_EQ(r.Escaped, c.escaped) << c.name;
    EXPECT_EQ(r.Err.has_value(), c.err) << c.name;
    EXPECT_EQ(r.Point.X, 5);
    EXPECT_EQ(r.Point.Y, 7);
  }
}

TEST(TrayRules, ClicksImagesAndBounds) {
  EXPECT_FALSE(rightClick(1, 0));
  EXPECT_TRUE(rightClick(1, platform::kModCtrl));
  EXPECT_TRUE(rightClick(3, 0));
  EXPECT_FALSE(rightClick(2, platform::kModCtrl));
  // Height is scaled to 18 and width follows: 64 * 18 / 32 = 36. A zero height leaves the size
  // alone, and width stays at least 1.
  EXPECT_EQ(trayImageSize({64, 32}, 18), (platform::Size{36, 18}));
  EXPECT_EQ(trayImageSize({10, 0}, 18), (platform::Size{10, 0}));
  EXPECT_EQ(trayImageSize({1, 100}, 22), (platform::Size{1, 22}));
  platform::Rect r{100, 0, 22, 22};
  EXPECT_TRUE(onIcon(r, {100, 0}));
  EXPECT_TRUE(onIcon(r, {121, 21}));
  // Right and bottom edges are outside: 100 + 22 = 122.
  EXPECT_FALSE(onIcon(r, {122, 5}));
  EXPECT_FALSE(onIcon(r, {105, 22}));
}

}  // namespace
}  // namespace vexa::gtkb
