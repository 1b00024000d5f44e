// Transitions as drawn by the CPU renderer: exit ghosts fading out, pose fades, colour
// transitions of backgrounds and icons changing through the painter's content canvas.

#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "base/clock.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/ui/components.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/headless_host.h"
#include "vexa/ui/media.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/svgicon.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using rgba = std::array<int, 4>;

// The fixed size goes with at(), which finds a pixel with a row width of 40: change both together.
class sizedHost final : public headlessHost {
 public:
  hostSize size() override { return {40, 40, 1}; }
};

// A 40 × 40 window on a white root, made as the window host makes one, on a fake clock.
struct timedWindow {
  // The engine holds pointers to host and text and reads clock through a lambda, so rt is declared
  // last: members are destroyed in reverse order, and it goes first.
  sizedHost host;
  base::FakeClock clock;
  testing::fakeText text;  // icons draw their masks
  std::function<void(Context&)> view;
  std::unique_ptr<engine> rt;

  timedWindow() {
    // The root lambda and the clock lambda capture this, so a timedWindow has to stay where it was
    // constructed. The view is looked up on each build, which lets a test assign it after
    // construction; an empty one leaves the plain white root.
    rt = newRuntime([this](Context& c) {
      c.Root().Background(Color{255, 255, 255, 255});
      if (view) view(c);
    }, &host);
    rt->clock = [this] { return clock.Now(); };
    paintOf(*rt).text = &text;
  }
  // A full frame after d, drawn.
  std::vector<uint8_t> frame(base::Duration d = {}) {
    // Time moves before the frame runs, so the frame sees the new time. With the default of zero
    // it draws the same instant again.
    clock.Advance(d);
    rt->requestFrame();
    rt->runFrame();
    raster::Image img;
    img.Resize(rt->scene.Width, rt->scene.Height);
    raster::Render(img, rt->scene);
    return img.RGBA();
  }
};

rgba at(const std::vector<uint8_t>& pix, int x, int y) {
  // Four bytes a pixel, row after row: (10, 10) starts at byte (10 * 40 + 10) * 4 = 1640.
  const uint8_t* p = &pix[(static_cast<size_t>(y) * 40 + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// Each channel within 3 of the wanted one.
::testing::AssertionResult near(rgba got, rgba want) {
  for (size_t i = 0; i < 4; i++) {
    if (std::abs(got[i] - want[i]) > 3) {
      return ::testing::AssertionFailure() << "(" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3]
                                           << ") where (" << want[0] << ", " << want[1] << ", " << want[2] << ", "
                                           << want[3] << ") was wanted";
    }
  }
  return ::testing::AssertionSuccess();
}

// halfRed is red at half opacity over the white root: red stays 255, green and blue come to 255 /
// 2, about 128.
const rgba white{255, 255, 255, 255}, red{255, 0, 0, 255}, halfRed{255, 128, 128, 255};

TEST(UIContentPaint, AnExitGhostFadesOutAndIsGone) {
  timedWindow win;
  bool shown = true;
  ElementTransition t{.Duration = 100ms, .Ease = Linear, .Exit = Motion{.Opacity = 0}};
  win.view = [&](Context& ctx) {
    Box(ctx).Size(40, 40).Children([&] {
      // Leaving the element out of the build is what starts its exit; nothing asks for the removal
      // explicitly.
      if (shown) Box(ctx).Key("gone").Size(20, 20).Background(Color{255, 0, 0, 255}).Transition(t);
    });
  };
  EXPECT_TRUE(near(at(win.frame(), 10, 10), red));
  shown = false;
  // The 16 ms before this frame do not count: the exit begins in the first frame that lacks the
  // element, still at full opacity. The next 50 ms are half of its 100 ms, and 60 more make 110,
  // past the end.
  EXPECT_TRUE(near(at(win.frame(16ms), 10, 10), red)) << "the exit starts from where it was";
  EXPECT_TRUE(near(at(win.frame(50ms), 10, 10), halfRed)) << "halfway out";
  EXPECT_TRUE(near(at(win.frame(), 30, 30), white)) << "outside the ghost";
  EXPECT_TRUE(near(at(win.frame(60ms), 10, 10), white)) << "the ghost is gone";
}

TEST(UIContentPaint, APoseFadeAndAColourTransitionBlend) {
  timedWindow win;
  float fade = 0;
  Color bg{255, 0, 0, 255};
  win.view = [&](Context& ctx) {
    Box(ctx).Size(10, 10).Background(Color{255, 0, 0, 255}).AnimatePose(Pose{.Fade = fade}, Animation{.Duration = 100ms, .Ease = Linear});
    // Placed at top 20, clear of the first box, so that (5, 5) and (5, 25) each sample one
    // animation.
    Box(ctx).Absolute().Left(0).Top(20).Size(10, 10).Background(bg).Transition(ElementTransition{.Duration = 100ms, .Ease = Linear, .Colors = true});
  };
  win.frame();
  fade = 1;
  bg = Color{0, 0, 255, 255};
  // The frame that first sees the new values starts both animations at their old ones; the 50 ms
  // after it bring them halfway.
  win.frame(16ms);
  auto pix = win.frame(50ms);
  EXPECT_TRUE(near(at(pix, 5, 5), halfRed)) << "half faded";
  rgba mid = at(pix, 5, 25);
  // The band around 128 is wide, so the exact way of mixing is not pinned down; green has to stay
  // near zero in any case.
  EXPECT_TRUE(mid[0] > 100 && mid[0] < 160 && mid[2] > 100 && mid[2] < 160 && mid[1] < 5)
      << "between red and blue: " << mid[0] << ", " << mid[1] << ", " << mid[2];
  pix = win.frame(60ms);
  EXPECT_TRUE(near(at(pix, 5, 5), white)) << "faded out";
  EXPECT_TRUE(near(at(pix, 5, 25), (rgba{0, 0, 255, 255})));
}

// The left and the right half of a 20 × 20 icon.
const char* leftHalf = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20"><rect width="10" height="20"/></svg>)";
const char* rightHalf = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20"><rect x="10" width="10" height="20"/></svg>)";

TEST(UIContentPaint, AChangedIconCrossFadesAndScalesAboutItsCentre) {
  timedWindow win;
  SVG a = MustParseSVG(leftHalf), b = MustParseSVG(rightHalf);
  const SVG* shown = &a;
  win.view = [&](Context& ctx) {
    Icon(ctx, *shown).Absolute().Left(10).Top(10).Size(20, 20).TextColor(Color{255, 0, 0, 255})
        .ContentTransition(ContentTransition{.Animation = Animation{.Duration = 100ms, .Ease = Linear}});
  };
  auto pix = win.frame();
  // The icon covers 10 to 30, so x = 12 lies in its left half, 10 to 20.
  EXPECT_TRUE(near(at(pix, 12, 20), red));
  shown = &b;
  win.frame(16ms);
  pix = win.frame(50ms);
  // Both at three quarters of their size about (20, 20): 12.5 to 27.5.
  EXPECT_TRUE(near(at(pix, 16, 20), halfRed)) << "the old left half, half gone";
  EXPECT_TRUE(near(at(pix, 24, 20), halfRed)) << "the new right half, half come";
  // At full size the old left half would cover x = 11, so white here shows the scaling and not
  // just the fade.
  EXPECT_TRUE(near(at(pix, 11, 20), white)) << "both shrunk away from the edge";
  pix = win.frame(60ms);
  EXPECT_TRUE(near(at(pix, 12, 20), white));
  // x = 28 lies beyond the 27.5 reached halfway, so full red also shows that the new icon has
  // grown back to its full size.
  EXPECT_TRUE(near(at(pix, 28, 20), red));
}

}  // namespace
}  // namespace vexa::ui
