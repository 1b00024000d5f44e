// Damage on the road: frames that repaint only what changed never leave stale pixels. On an X
// server of the test's own, with openbox, the stand-in daemon and a real shell, typed keys echo
// in a pane and a flood of output runs through it; each time the app settles, the X server's
// pixels of the whole window equal the app's last frame drawn whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/window_host.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;

// The window's last frame drawn whole by the CPU renderer, as RGBA, on the app's thread.
vexa::surface::Capture wholeFrame() {
  return vexa::onMainValue<vexa::surface::Capture>([] {
    auto* h = dynamic_cast<vexa::ui::windowHost*>(automated.load());
    return h == nullptr ? vexa::surface::Capture{} : h->capture();
  });
}

// Whether the X server shows the window's last frame drawn whole, pixel for pixel, while the
// app draws nothing new. Pixels the frame leaves translucent are composed by the desktop and
// not compared. Fills why with the first difference.
bool showsWholeFrame(App& a, const std::string& window, std::string& why) {
  auto [ww, wh] = ask<std::pair<float, float>>([&] { return a.winSeen; });
  const int w = static_cast<int>(ww), h = static_cast<int>(wh);
  vexa::surface::Capture before = wholeFrame();
  shot s = capture(window, w, h);
  vexa::surface::Capture after = wholeFrame();
  if (before.Width != w || before.Height != h || s.w == 0) {
    why = "no frame of " + std::to_string(w) + "x" + std::to_string(h) + ": " + std::to_string(before.Width) + "x" +
          std::to_string(before.Height) + ", shot " + std::to_string(s.w);
    return false;
  }
  if (before.Pixels != after.Pixels) {
    why = "the app was still drawing";
    return false;
  }
  int differ = 0, compared = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &before.Pixels[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      if (p[3] != 255) continue;
      ++compared;
      auto c = s.at(x, y);
      if (c[0] == p[0] && c[1] == p[1] && c[2] == p[2]) continue;
      if (differ++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  if (static_cast<int64_t>(compared) * 10 < static_cast<int64_t>(w) * h * 9) {
    why = "only " + std::to_string(compared) + " opaque pixels";
    return false;
  }
  if (differ == 0) return true;
  auto c = s.at(firstX, firstY);
  const uint8_t* p = &before.Pixels[(static_cast<size_t>(firstY) * static_cast<size_t>(w) + static_cast<size_t>(firstX)) * 4];
  why = std::to_string(differ) + " stale pixels, the first at " + std::to_string(firstX) + "," + std::to_string(firstY) +
        ": the X server has " + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) +
        ", the whole frame " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
  return false;
}

// Whether the window built and painted whole now draws the scene that its last frames left,
// which may have repainted only the pane: a partial repaint's pixels are a full one's.
bool sameAsBuilt(std::string& why) {
  vexa::surface::Capture kept = wholeFrame();
  vexa::surface::Capture built = vexa::onMainValue<vexa::surface::Capture>([] {
    auto* h = dynamic_cast<vexa::ui::windowHost*>(automated.load());
    if (h == nullptr) return vexa::surface::Capture{};
    h->runtime().runFrame();
    return h->capture();
  });
  if (kept.Width == 0 || kept.Width != built.Width || kept.Height != built.Height) {
    why = "no frame to compare";
    return false;
  }
  size_t n = kept.Pixels.size() / 4, differ = 0, first = 0;
  for (size_t i = 0; i < n; ++i) {
    if (std::equal(kept.Pixels.begin() + static_cast<ptrdiff_t>(4 * i), kept.Pixels.begin() + static_cast<ptrdiff_t>(4 * i + 4),
                   built.Pixels.begin() + static_cast<ptrdiff_t>(4 * i))) {
      continue;
    }
    if (differ++ == 0) first = i;
  }
  if (differ == 0) return true;
  why = std::to_string(differ) + " pixels differ from a frame built whole, the first at " +
        std::to_string(first % static_cast<size_t>(kept.Width)) + "," + std::to_string(first / static_cast<size_t>(kept.Width));
  return false;
}

TEST(Road, DamagedFramesLeaveTheWindowAsAWholeFrameWould) { vexa::gtkb::testing::runOnDisplay("RoadDamage", true); }
TEST(DesktopScenario, DISABLED_RoadDamage) {
  roadRun r;
  int rc = r.go([&](App& a) {
    std::string window = r.sized(a, 1180, 760);
    std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    auto ps = panesShown(a);
    ASSERT_EQ(ps.size(), 1u);
    const std::string pane = ps[0];
    std::string why;
    EXPECT_TRUE(waitFor([&] { return showsWholeFrame(a, window, why); })) << why;

    // Typed keys echo, one frame each, then a command's answer.
    ASSERT_TRUE(xdo(window, {"type", "--delay", "60", "echo typed-$((6*7))"}));
    EXPECT_TRUE(waitFor([&] { return screenOf(a, pane).find("echo typed-$((6*7))") != std::string::npos; }))
        << screenOf(a, pane);
    EXPECT_TRUE(waitFor([&] { return showsWholeFrame(a, window, why); })) << why;
    // The echo was drawn by frames of the pane alone: they leave what a built frame draws.
    EXPECT_TRUE(waitFor([&] { return sameAsBuilt(why); })) << why;
    ASSERT_TRUE(press(window, "Return"));
    EXPECT_TRUE(waitFor([&] { return rowStarting(a, pane, "typed-42") == "typed-42"; })) << screenOf(a, pane);
    EXPECT_TRUE(waitFor([&] { return showsWholeFrame(a, window, why); })) << why;

    // A flood of output scrolls the pane for a while.
    ASSERT_TRUE(typeLine(window, "seq 1 200000; echo flood-$((1+1))-done"));
    EXPECT_TRUE(base::testutil::Eventually([&] { return rowStarting(a, pane, "flood-2-done") == "flood-2-done"; }, 180s))
        << screenOf(a, pane);
    EXPECT_TRUE(waitFor([&] { return showsWholeFrame(a, window, why); })) << why;
    EXPECT_TRUE(waitFor([&] { return sameAsBuilt(why); })) << why;
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
