// A tiled pane dragged by its header's grip on an X server of the test's own, with openbox, the
// stand-in daemon and real shells: while the pointer is outside the tile box (where the pane's
// ghost is not drawn) the grip itself, icon and title, follows the pointer translucently, and
// it is gone once the pointer lets go.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;

int channelDiff(std::array<uint8_t, 3> p, std::array<uint8_t, 3> q) {
  return std::abs(int(p[0]) - int(q[0])) + std::abs(int(p[1]) - int(q[1])) + std::abs(int(p[2]) - int(q[2]));
}

// The ink of a region: pixels that differ clearly from its most common colour.
std::vector<std::pair<int, int>> inkOf(const shot& s, vexa::platform::RectF r) {
  const int x0 = int(r.X), y0 = int(r.Y), x1 = int(r.X + r.W), y1 = int(r.Y + r.H);
  std::map<uint32_t, int> counts;
  auto key = [](std::array<uint8_t, 3> c) { return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]; };
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) ++counts[key(s.at(x, y))];
  }
  std::vector<std::pair<int, int>> out;
  if (counts.empty()) return out;
  const uint32_t g = std::max_element(counts.begin(), counts.end(), [](auto& l, auto& r) { return l.second < r.second; })->first;
  const std::array<uint8_t, 3> ground{uint8_t(g >> 16), uint8_t(g >> 8), uint8_t(g)};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (channelDiff(s.at(x, y), ground) > 120) out.emplace_back(x, y);
    }
  }
  return out;
}

TEST(GripRoad, ADraggedGripFollowsThePointer) { vexa::gtkb::testing::runOnDisplay("GripRoadPreview", true); }
TEST(DesktopScenario, DISABLED_GripRoadPreview) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    // Two panes: only then is a grip a drag source.
    ASSERT_TRUE(press(window, "super+d"));
    ASSERT_TRUE(waitFor([&] { return panesShown(a).size() == 2 && terminalsShown() == 2; }));
    const std::string pane = panesShown(a)[0];
    // The pane keeps the focus the press would give it, so its title keeps its colour.
    ASSERT_TRUE(focusByClick(a, window, pane));
    vexa::ui::Rect card;
    ASSERT_TRUE(waitFor([&] {
      vexa::ui::Rect now = cardOf(a, pane);
      const bool still = now.W > 0 && now.X == card.X && now.Y == card.Y && now.W == card.W;
      card = now;
      return still && !ask<bool>([&] { return a.motion.moved; });
    }));
    const std::string title = ask<std::string>([&] {
      const proto::Session* s = a.sessionByID(session);
      const proto::Pane* p = s ? s->PaneByID(pane) : nullptr;
      return p ? p->PaneName() : std::string();
    });
    ASSERT_FALSE(title.empty());
    vexa::platform::RectF t;
    ASSERT_TRUE(waitFor([&] {
      for (const auto& b : allBounds(title)) {
        if (b.X >= card.X && b.X < card.X + card.W && b.Y >= card.Y && b.Y < card.Y + 48) t = b;
      }
      return t.W > 0;
    })) << "the title \"" << title << "\" in the header of " << pane;

    // The pointer rests away from the header first, so the grip shows no hover.
    const int px = int(t.X + 4), py = int(t.Y + t.H / 2);
    auto move = [&](int x, int y) {
      return run({"xdotool", "mousemove", "--window", window, "--sync", std::to_string(x), std::to_string(y)}).ok;
    };
    ASSERT_TRUE(move(int(card.X + card.W / 2), int(card.Y + card.H / 2)));
    shot pre;
    ASSERT_TRUE(waitFor([&] { return (pre = capture(window, 1280, 800)).w > 0; }));
    const std::vector<std::pair<int, int>> ink = inkOf(pre, t);
    ASSERT_GT(ink.size(), 20u) << "the title has ink to follow";

    // Down on the title, then over the sidebar's empty lower part, outside the tile box.
    const int dx = 60 - px, dy = 640 - py;
    ASSERT_LT(int(t.X) + dx + int(t.W), int(card.X)) << "the destination lies left of the tiles";
    ASSERT_TRUE(move(px, py));
    ASSERT_TRUE(run({"xdotool", "mousedown", "1"}).ok);
    for (int step = 1; step <= 8; ++step) ASSERT_TRUE(move(px + dx * step / 8, py + dy * step / 8));
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.motion.dragging; }) == pane; }));

    // Where the title's ink lands, the grip is drawn at three quarters over what was there.
    double blend = 0, none = 0;
    shot mid;
    const bool shown = waitFor([&] {
      mid = capture(window, 1280, 800);
      if (mid.w == 0) return false;
      blend = none = 0;
      for (auto [x, y] : ink) {
        const auto src = pre.at(x, y), under = pre.at(x + dx, y + dy), now = mid.at(x + dx, y + dy);
        std::array<uint8_t, 3> want;
        for (size_t k = 0; k < 3; ++k) want[k] = uint8_t(std::lround(0.75 * src[k] + 0.25 * under[k]));
        blend += channelDiff(now, want);
        none += channelDiff(now, under);
      }
      blend /= double(ink.size()) * 3;
      none /= double(ink.size()) * 3;
      return none > 20 && blend < none / 2;
    });
    EXPECT_TRUE(shown) << "off the grip's blend by " << blend << ", off the ground by " << none;

    // Let go: nothing of the grip stays there.
    ASSERT_TRUE(run({"xdotool", "mouseup", "1"}).ok);
    EXPECT_TRUE(waitFor([&] {
      shot post = capture(window, 1280, 800);
      if (post.w == 0) return false;
      double off = 0;
      for (auto [x, y] : ink) off += channelDiff(post.at(x + dx, y + dy), pre.at(x + dx, y + dy));
      return off / (double(ink.size()) * 3) < 6 && ask<std::string>([&] { return a.motion.dragging; }).empty();
    }));
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
