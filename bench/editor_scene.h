#pragma once

// The window of a code editor benchmark: a box whose drawing is what each frame paints,
// shaped with the process's text system and drawn into fake glyphs; seconds is the time its
// frames took to paint.

#include <chrono>
#include <functional>

#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace bench {

struct editorScene {
  static constexpr float width = 1200, height = 900;
  vexa::ui::testing::fakeText glyphs;
  vexa::scene::Scene sc;
  std::function<void(vexa::ui::Painter&, vexa::ui::Rect)> draw;
  double seconds = 0;
  vexa::ui::testing::window win{[this](vexa::ui::Context& ctx) {
                                  vexa::ui::testing::Box(ctx).Draw(
                                      [this](vexa::ui::Painter& p, vexa::ui::Rect r) { draw(p, r); });
                                },
                                width, height};
  editorScene() {
    vexa::ui::installPainter(win.rt);
    vexa::ui::paintOf(win.rt).text = &glyphs;
    win.paint = [this] {
      auto t0 = std::chrono::steady_clock::now();
      vexa::ui::paintFrame(win.rt, sc, win.rt.c.root, width, height, 1);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
  }
};

}  // namespace bench
