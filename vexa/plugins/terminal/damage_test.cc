// Damage through a whole window: a terminal pane in the toolkit's window host, drawn by the
// CPU renderer and presented to a surface that takes damaged rectangles. Each change repaints
// only what it must, and the frame drawn from the damage equals the same scene drawn whole.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vexa/plugins/terminal/view_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/loop_test.h"
#include "vexa/ui/window_host.h"
#include "vexa/ui/widgets.h"

namespace vexa::terminal {
namespace {

using namespace std::chrono_literals;

constexpr int winW = 400, winH = 300;
constexpr float paneX = 20, paneY = 10, paneW = 320, paneH = 200;
constexpr float popX = 120, popY = 150, popW = 160, popH = 80;

class Damage : public ViewTest {
 protected:
  ui::testing::richSurface surface;
  ui::testing::fakeClipboard clip;
  std::unique_ptr<ui::testing::fakeWindow> win;
  std::shared_ptr<ui::windowHost> host;
  bool popover = false;
  int builds = 0;

  // A window showing the terminal with eight lines of text, settled.
  void start() {
    popover = false;
    surface.damages.clear();
    open({}, 40, 10);
    v.reset();  // the window's own view of the terminal draws
    surface.sz = {winW, winH, 1};
    win = std::make_unique<ui::testing::fakeWindow>(&surface, &clip);
    host = ui::windowHost::attach(
        [this](ui::Context& c) {
          builds++;
          ui::testing::Box(c).Children([&] {
            View(c, t).Absolute().Left(paneX).Top(paneY).Width(paneW).Height(paneH).AutoFocus();
          });
          if (popover) {
            ui::Overlay(c, [&] {
              ui::testing::Box(c)
                  .Absolute()
                  .Left(popX)
                  .Top(popY)
                  .Size(popW, popH)
                  .Radius(8)
                  .Background(ui::Hex("#f0f0f0"))
                  .Children([&] { ui::Text(c, "Copy"); });
            });
          }
        },
        win->conn, {&clock, &sched});
    std::string screen;
    for (int y = 0; y < 8; ++y) screen += "\x1b[" + std::to_string(y + 1) + ";1Hline " + std::to_string(y) + " of the screen";
    t->Feed(screen + "\x1b[3;1H");
    for (int i = 0; i < 4; ++i) frame();
  }
  void stop() {
    if (win && win->conn->Detach) win->conn->Detach();
    host.reset();
    win.reset();
    if (t) (void)t->Close();
    t.reset();
    if (peer >= 0) ::close(peer);
    peer = -1;
    got.clear();
  }
  void TearDown() override {
    stop();
    ViewTest::TearDown();
  }

  // One frame callback after what was asked; the damage of the frames it presented, in
  // device pixels.
  std::vector<platform::Rect> frame(bool ask = true) {
    size_t before = surface.damages.size();
    win->run();
    if (ask) host->runtime().requestFrame();
    platform::SurfaceEvent ev;
    ev.Kind = 0;
    win->conn->Event(ev);
    win->run();
    std::vector<platform::Rect> out;
    for (size_t i = before; i < surface.damages.size(); ++i) {
      out.insert(out.end(), surface.damages[i].begin(), surface.damages[i].end());
    }
    return out;
  }
  view& pane() { return *view::of(*t); }
  // The band of a row of the pane, in window pixels.
  platform::Rect rowBand(int row) {
    view& pv = pane();
    return {static_cast<int>(paneX), static_cast<int>(paneY) + pv.oy + row * pv.cellH, static_cast<int>(paneW), pv.cellH};
  }
  // Whether the frame drawn from damage equals the last scene drawn whole.
  ::testing::AssertionResult sameAsWhole() {
    if (host->last == nullptr) return ::testing::AssertionFailure() << "no frame";
    const raster::Image& got = host->soft.Image;
    auto whole = raster::NewImage(host->last->Width, host->last->Height);
    raster::Render(*whole, *host->last);
    if (got.W != whole->W || got.H != whole->H) {
      return ::testing::AssertionFailure() << got.W << "x" << got.H << " against " << whole->W << "x" << whole->H;
    }
    for (int y = 0; y < got.H; ++y) {
      const uint8_t* a = got.Pix.data() + static_cast<size_t>(y) * static_cast<size_t>(got.Stride);
      const uint8_t* b = whole->Row(y);
      if (std::memcmp(a, b, static_cast<size_t>(got.W) * 4) != 0) {
        int x = 0;
        while (x < got.W && std::memcmp(a + 4 * x, b + 4 * x, 4) == 0) ++x;
        return ::testing::AssertionFailure() << "stale pixel at " << x << "," << y;
      }
    }
    return ::testing::AssertionSuccess();
  }
};

bool inside(const platform::Rect& r, const platform::Rect& in, int slack) {
  return r.X >= in.X - slack && r.Y >= in.Y - slack && r.X + r.Width <= in.X + in.Width + slack &&
         r.Y + r.Height <= in.Y + in.Height + slack;
}

std::string show(const std::vector<platform::Rect>& d) {
  std::string s;
  for (const platform::Rect& r : d) s += " " + std::to_string(r.X) + "," + std::to_string(r.Y) + " " + std::to_string(r.Width) + "x" + std::to_string(r.Height);
  return s;
}

TEST_F(Damage, EachChangeRepaintsWhatItMustAndEqualsAWholeFrame) {
  struct change {
    const char* name;
    std::function<void()> make;
    // The regions the damage must stay inside; empty: the whole window.
    std::function<std::vector<platform::Rect>()> within;
    bool whole = false;
    bool output = false;  // the terminal's output: its frame repaints the pane without a build
  };
  const std::vector<change> table{
      {"one cell's text",
       [this] { t->Feed("\x1b[3;6HX\x1b[3;1H"); },
       [this] { return std::vector{rowBand(2)}; }, false, true},
      {"the caret moves",
       [this] { t->Feed("\x1b[6;4H"); },
       [this] { return std::vector{rowBand(2), rowBand(5)}; }, false, true},
      {"the caret blinks",
       [this] { sched.Advance(600ms); },
       [this] { return std::vector{rowBand(2)}; }},
      {"a popover opens over the pane",
       [this] { popover = true; },
       [] {
         return std::vector{platform::Rect{static_cast<int>(popX), static_cast<int>(popY), static_cast<int>(popW),
                                           static_cast<int>(popH)}};
       }},
      {"a popover closes",
       [this] {
         popover = true;
         frame();
         popover = false;
       },
       [] {
         return std::vector{platform::Rect{static_cast<int>(popX), static_cast<int>(popY), static_cast<int>(popW),
                                           static_cast<int>(popH)}};
       }},
      {"output scrolls the pane",
       [this] { t->Feed("\x1b[10;1H\nnew line\x1b[3;1H"); },
       [] {
         return std::vector{platform::Rect{static_cast<int>(paneX), static_cast<int>(paneY), static_cast<int>(paneW),
                                           static_cast<int>(paneH)}};
       },
       false, true},
      {"the window is resized", [this] { surface.sz = {winW + 40, winH - 20, 1}; }, nullptr, true},
      {"the theme changes",
       [this] {
         win->conn->IsDark = [] { return true; };
         win->conn->ThemeChanged();
       },
       nullptr, true},
  };
  for (const change& c : table) {
    SCOPED_TRACE(c.name);
    stop();
    start();
    ASSERT_TRUE(pane().focused);
    ASSERT_TRUE(frame().empty()) << "a settled window repaints nothing";
    // Output asks for the pane alone from its second change on.
    if (c.output) {
      t->Feed("\x1b[3;1H");
      frame(false);
    }
    int built = builds;
    c.make();
    // The change asks for its own frame.
    std::vector<platform::Rect> damage = frame(false);
    ASSERT_FALSE(damage.empty());
    EXPECT_TRUE(sameAsWhole());
    if (c.output) {
      EXPECT_EQ(builds, built) << "output repaints the pane without building the window";
      // Nothing else to draw: the request of output that was drawn already draws no frame.
      EXPECT_TRUE(frame(false).empty());
    }
    if (c.whole) {
      platform::Rect all{0, 0, static_cast<int>(surface.sz.Width), static_cast<int>(surface.sz.Height)};
      EXPECT_EQ(damage.size(), 1u) << show(damage);
      EXPECT_EQ(damage[0], all) << show(damage);
      continue;
    }
    std::vector<platform::Rect> in = c.within();
    for (const platform::Rect& r : damage) {
      EXPECT_TRUE(std::any_of(in.begin(), in.end(), [&](const platform::Rect& b) { return inside(r, b, 2); }))
          << show({r}) << " outside" << show(in);
    }
    // The window built and painted again finds nothing left to repaint: the damaged frame's
    // scene was the whole frame's.
    EXPECT_TRUE(frame().empty()) << show(damage);
    EXPECT_TRUE(sameAsWhole());
  }
}

}  // namespace
}  // namespace vexa::terminal
