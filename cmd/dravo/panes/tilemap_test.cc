// The tile map: the tiles of a session, the blink of a pane that starts waiting in 250 ms
// steps of the frame clock, painted on the mascot, and the mascot alone without a session.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/sidebar/usage.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/internal/scene/scene.h"
#include "vexa/ui/anim_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;

proto::Session mapSession(int n) {
  proto::Session s;
  s.ID = "s";
  s.Name = "work";
  for (int i = 0; i < n; i++) {
    proto::Pane p;
    p.ID = "p" + std::to_string(i);
    s.Panes.push_back(p);
  }
  s.Focus = "p1";
  return s;
}

TEST(TileMap, TilesFollowTheLayoutTheZoomOrEqualColumns) {
  proto::Session s = mapSession(3);
  s.Panes[2].Status = std::string(proto::kWaiting);
  auto tiles = roduzTiles(s);
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0], (roduzTile{{0, 0, 1.0 / 3, 1}, false, false, "p0"}));
  EXPECT_EQ(tiles[1], (roduzTile{{1.0 / 3, 0, 1.0 / 3, 1}, true, false, "p1"}));
  EXPECT_EQ(tiles[2], (roduzTile{{2.0 / 3, 0, 1.0 / 3, 1}, false, true, "p2"}));

  s.Zoomed = "p2";
  tiles = roduzTiles(s);
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_EQ(tiles[0].r, (frac{0, 0, 1, 1}));
  EXPECT_EQ(tiles[0].paneID, "p2");

  // A tree: p0 above, p1 below; a pane outside the tree has no tile.
  s.Zoomed = "gone";
  auto leaf = [](const std::string& id) {
    auto l = std::make_shared<proto::Layout>();
    l->Pane = id;
    return l;
  };
  auto root = std::make_shared<proto::Layout>();
  root->A = leaf("p0");
  root->B = leaf("p1");
  root->Ratio = 0.25;
  s.Layout = root;
  tiles = roduzTiles(s);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].r, (frac{0, 0, 1, 0.25}));
  EXPECT_EQ(tiles[1].r, (frac{0, 0.25, 1, 0.75}));
}

TEST(TileMap, ANewlyWaitingPaneBlinksDarkLitDarkThenStaysLit) {
  const base::MonoTime t0 = base::MonoTime{} + 10s;
  roduzState st;
  roduzTile a{{0, 0, 0.5, 1}, false, true, "a"}, b{{0.5, 0, 0.5, 1}, false, false, "b"};
  // Waiting when the first map is drawn: no blink.
  roduzNotice(st, {a, b}, t0, false);
  EXPECT_TRUE(st.blinkID.empty());
  EXPECT_TRUE(roduzLit(a, st, t0, nullptr));

  b.needs = true;
  roduzNotice(st, {a, b}, t0, false);
  EXPECT_EQ(st.blinkID, "b");
  struct step {
    base::Duration at;
    bool lit;
    std::optional<base::Duration> next;
  } steps[] = {{0ms, false, 250ms}, {100ms, false, 150ms}, {250ms, true, 250ms},
               {499ms, true, 1ms},  {500ms, false, 250ms}, {750ms, true, std::nullopt},
               {5s, true, std::nullopt}};
  for (const auto& s : steps) {
    std::optional<base::Duration> next;
    EXPECT_EQ(roduzLit(b, st, t0 + s.at, &next), s.lit) << s.at.count();
    EXPECT_EQ(next, s.next) << s.at.count();
  }
  EXPECT_TRUE(roduzLit(a, st, t0, nullptr)) << "only the new one blinks";
  // Waiting again after a pause: a new blink; still frames start none.
  roduzNotice(st, {a}, t0 + 1s, false);
  b.needs = true;
  roduzNotice(st, {a, b}, t0 + 2s, true);
  EXPECT_EQ(st.blinkAt, t0) << "reduced motion: simply lit";
  EXPECT_TRUE(roduzLit(b, st, t0 + 2s, nullptr));
  EXPECT_EQ(roduzStep(-1ms), 0);
  EXPECT_EQ(roduzStep(1h), 3);
}

// The map of a session (or the mascot alone) painted on a window of its own.
struct painted {
  painted() : win([this](ui::Context& c) { build(c); }, 200, 200) {
    ui::installPainter(win.rt);
    ui::paintOf(win.rt).text = &glyphs;
    win.paint = [this] { ui::paintFrame(win.rt, sc, win.rt.c.root, win.w, win.h, 1); };
  }
  void build(ui::Context& c) {
    pal = lookFor(c)->pal;
    ui::Column(c).Fill().Children([&] { s.a->roduz(c, pal, "map", 100, shown ? &sess : nullptr); });
  }
  void frame(base::Duration after) {
    win.clock.Advance(after);
    win.frame();
  }
  // The tiles filled with the attention colour in the last paint.
  int lit() {
    int n = 0;
    const ui::Color a = pal.attention;
    for (const auto& op : sc.Ops) {
      if (op.Kind == vexa::scene::OpFill && op.Color == vexa::scene::Color{a.R, a.G, a.B, a.A}) n++;
    }
    return n;
  }
  // The repaint the paint asked for, from now.
  base::Duration repaint() {
    return win.rt.repaintAt == base::MonoTime{} ? base::Duration(-1) : win.rt.repaintAt - win.clock.Now();
  }

  testing::scene s;
  proto::Session sess = mapSession(2);
  bool shown = true;
  palette pal;
  ui::testing::fakeText glyphs;
  vexa::scene::Scene sc;
  ui::testing::window win;
};

TEST(TileMap, TheBlinkStepsWithTheFrameClock) {
  painted f;
  f.frame(0ms);
  f.frame(16ms);
  EXPECT_EQ(f.lit(), 0);
  f.sess.Panes[1].Status = std::string(proto::kWaiting);
  f.frame(16ms);
  EXPECT_EQ(f.lit(), 0) << "dark first";
  EXPECT_EQ(f.repaint(), 250ms);
  std::vector<int> shown;
  for (int i = 0; i < 4; i++) {
    f.frame(250ms);
    shown.push_back(f.lit());
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 0, 1, 1}));
  ui::node* map = ui::testing::findNode(f.win.rt.c.root, [](ui::node* n) { return n->label == "work"; });
  ASSERT_NE(map, nullptr) << "the session's name labels the map";
}

TEST(TileMap, WithReducedMotionAWaitingPaneIsSimplyLit) {
  painted f;
  ui::testing::setReduceMotion(f.win, true);
  f.frame(0ms);
  f.frame(16ms);
  f.sess.Panes[0].Status = std::string(proto::kWaiting);
  f.frame(16ms);
  EXPECT_EQ(f.lit(), 1);
}

TEST(TileMap, WithoutASessionTheMascotAlone) {
  painted f;
  f.shown = false;
  f.frame(0ms);
  EXPECT_EQ(f.lit(), 0);
  EXPECT_EQ(ui::testing::findNode(f.win.rt.c.root, [](ui::node* n) { return n->label == "work"; }), nullptr);
  EXPECT_EQ(f.repaint(), base::Duration(-1));
}

}  // namespace
}  // namespace dravo::app
