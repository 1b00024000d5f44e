// Tiled placement: the fractions of a split tree, the motion of a tile, the pixel rounding,
// and the tile box on a headless window with a fake frame clock: a split's placeholder and
// the pane growing out of it, the zoom and its veil, reduced motion, and the panes hidden
// when the area is too small.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/proto/layout_test.h"
#include "vexa/ui/anim_test.h"
#include "vexa/ui/harness_test.h"

namespace dravo::app {

// Rectangles in failure messages.
static std::ostream& operator<<(std::ostream& o, const frac& f) {
  return o << "{" << f.x << ", " << f.y << ", " << f.w << ", " << f.h << "}";
}

namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;

using proto::testing::leaf;
using proto::testing::split;

TEST(LayoutFracs, RatiosOutsideTheOpenIntervalGiveHalves) {
  struct {
    double ratio, want;
  } cases[] = {{0, 0.5}, {1, 0.5}, {-0.25, 0.5}, {1.5, 0.5}, {0.25, 0.25}};
  for (const auto& tc : cases) {
    for (bool row : {true, false}) {
      std::map<std::string, frac> out, from;
      std::vector<fracSplit> splits;
      layoutFracs(split(row, tc.ratio, leaf("a"), leaf("b")), {0, 0, 1, 1}, "k", nullptr, out, from, splits);
      const frac a = row ? frac{0, 0, tc.want, 1} : frac{0, 0, 1, tc.want};
      const frac b = row ? frac{tc.want, 0, 1 - tc.want, 1} : frac{0, tc.want, 1, 1 - tc.want};
      EXPECT_EQ(out["a"], a) << tc.ratio << " row " << row;
      EXPECT_EQ(out["b"], b) << tc.ratio << " row " << row;
      ASSERT_EQ(splits.size(), 1u);
      EXPECT_EQ(splits[0].at, tc.want);
      EXPECT_TRUE(from.empty());
    }
  }
}

TEST(LayoutFracs, SplitKeysInPreOrderAndFreshSlivers) {
  // Two columns side by side, each split top and bottom.
  auto tree = split(true, 0.5, split(false, 0.5, leaf("p1"), leaf("p2")), split(false, 0.5, leaf("p3"), leaf("p4")));
  std::map<std::string, frac> out, from;
  std::vector<fracSplit> splits;
  layoutFracs(tree, {0, 0, 1, 1}, "split-s", nullptr, out, from, splits);
  ASSERT_EQ(splits.size(), 3u);
  EXPECT_EQ(splits[0].key, "split-s");
  EXPECT_EQ(splits[1].key, "split-sa");
  EXPECT_EQ(splits[2].key, "split-sb");
  EXPECT_EQ(splits[0].l, tree);
  EXPECT_EQ(splits[2].r, (frac{0.5, 0, 0.5, 1}));
  EXPECT_EQ(splits[2].at, 0.5);
  EXPECT_EQ(out["p4"], (frac{0.5, 0.5, 0.5, 0.5}));

  // A new pane starts as a sliver on its parent's outer edge, on its own side, also beside a
  // split; two new siblings start nowhere special.
  struct {
    proto::LayoutPtr tree;
    std::set<std::string> fresh;
    std::map<std::string, frac> want;
  } cases[] = {
      {split(true, 0.5, leaf("a"), leaf("b")), {"b"}, {{"b", {1, 0, 0, 1}}}},
      {split(true, 0.5, leaf("a"), leaf("b")), {"a"}, {{"a", {0, 0, 0, 1}}}},
      {split(false, 0.5, leaf("a"), leaf("b")), {"a"}, {{"a", {0, 0, 1, 0}}}},
      {split(false, 0.5, leaf("a"), leaf("b")), {"b"}, {{"b", {0, 1, 1, 0}}}},
      {split(true, 0.5, leaf("a"), leaf("b")), {"a", "b"}, {}},
      {tree, {"p3"}, {{"p3", {0.5, 0, 0.5, 0}}}},
      {split(true, 0.5, leaf("a"), split(false, 0.5, leaf("b"), leaf("c"))), {"a", "b", "c"}, {{"a", {0, 0, 0, 1}}}},
  };
  for (const auto& tc : cases) {
    std::map<std::string, frac> o, f;
    std::vector<fracSplit> sp;
    layoutFracs(tc.tree, {0, 0, 1, 1}, "k", [&](const std::string& id) { return tc.fresh.contains(id); }, o, f, sp);
    EXPECT_EQ(f, tc.want) << *tc.fresh.begin();
  }
}

TEST(TileAnim, EasedLandsAt200msAndASpringSettlesWithinHalfAPixel) {
  const base::MonoTime t0 = base::MonoTime{} + 10s;
  tileAnim a{.from = {0, 0, 1, 1}, .cur = {0, 0, 1, 1}, .to = {0, 0, 0.5, 1}, .start = t0};
  EXPECT_GT(a.step(t0 + 100ms, false, 1008, 808), 0.5);
  EXPECT_GT(a.cur.w, 0.5);
  EXPECT_LT(a.cur.w, 1);
  EXPECT_GT(a.progress(), 0);
  EXPECT_LT(a.progress(), 1);
  EXPECT_EQ(a.step(t0 + 200ms, false, 1008, 808), 0);
  EXPECT_EQ(a.cur, a.to) << "exactly on the target";
  EXPECT_EQ(a.progress(), 1);

  // Before its start an eased motion stands at its beginning.
  tileAnim early{.from = {0, 0, 1, 1}, .cur = {0, 0, 1, 1}, .to = {0, 0, 0.5, 1}, .start = t0};
  early.step(t0 - 5ms, false, 1008, 808);
  EXPECT_EQ(early.cur, early.from);

  // The spring is not cut off by time.
  tileAnim s{.from = {0, 0, 1, 1}, .cur = {0, 0, 1, 1}, .to = {0, 0, 0.5, 1}, .start = t0, .spring = true};
  EXPECT_GT(s.step(t0 + 200ms, false, 1008, 808), 0.5);
  base::MonoTime now = t0 + 200ms;
  double left = 1;
  while (left > 0 && now < t0 + 2s) {
    now += 16ms;
    left = s.step(now, false, 1008, 808);
  }
  EXPECT_EQ(left, 0);
  EXPECT_EQ(s.cur, s.to);
  EXPECT_LT(now, t0 + 2s);

  // Instant, or nowhere to go.
  tileAnim i{.from = {0, 0, 1, 1}, .cur = {0, 0, 1, 1}, .to = {0.5, 0, 0.5, 1}, .start = t0};
  EXPECT_EQ(i.step(t0, true, 1008, 808), 0);
  EXPECT_EQ(i.cur, i.to);
  tileAnim still{.from = {0, 0, 1, 1}, .cur = {0.2, 0, 1, 1}, .to = {0, 0, 1, 1}, .start = t0};
  EXPECT_EQ(still.progress(), 1) << "no distance to cover";
}

TEST(TilePixels, RoundsHalvesAwayFromZeroAndGivesUpTheGap) {
  struct {
    frac f;
    double ew, eh;
    ui::Rect want;
  } cases[] = {
      {{0, 0, 1, 1}, 808, 608, {0, 0, 800, 600}},
      {{0, 0, 0.5, 1}, 808, 608, {0, 0, 396, 600}},
      {{0.5, 0.5, 0.5, 0.5}, 808, 608, {404, 304, 396, 296}},
      // 2.5 goes to 3, 12.5 − 8 = 4.5 to 5.
      {{0.25, 0.25, 1, 1}, 10, 10, {3, 3, 2, 2}},
      {{0.125, 0, 0.5, 0.625}, 20, 20, {3, 0, 2, 5}},
      // Thinner than the gap: nothing.
      {{0.5, 0.5, 0.1, 0.1}, 20, 20, {10, 10, 0, 0}},
  };
  for (const auto& tc : cases) {
    const ui::Rect r = tilePixels(tc.f, tc.ew, tc.eh);
    EXPECT_EQ(r.X, tc.want.X) << tc.f;
    EXPECT_EQ(r.Y, tc.want.Y) << tc.f;
    EXPECT_EQ(r.W, tc.want.W) << tc.f;
    EXPECT_EQ(r.H, tc.want.H) << tc.f;
  }
}

// --- The tile box in frames ---------------------------------------------------------------

// One session's tile box filling a headless window. Each frame rotates the motion record
// the way the pane area does.
struct tiles {
  explicit tiles(float w = 800, float h = 600)
      : win([this](ui::Context& c) { s.a->tiled(c, pal, {}, 1, sess, true); }, w, h) {
    sess.ID = "s1";
  }

  void panes(const std::vector<std::string>& ids, proto::LayoutPtr l) {
    sess.Panes.clear();
    for (const auto& id : ids) {
      proto::Pane p;
      p.ID = id;
      sess.Panes.push_back(p);
    }
    sess.Layout = std::move(l);
  }
  void frame(base::Duration after = 16ms) {
    motionWatch& m = s.a->motion;
    if (framed) m.last = m.now;
    framed = true;
    m.now.clear();
    m.placed.clear();
    m.width.clear();
    s.a->panesCrowded = false;
    win.clock.Advance(after);
    win.frame();
  }
  // Frames until no tile moves.
  void settle() {
    for (int i = 0; i < 40 && (i == 0 || s.a->motion.moved); i++) frame();
  }
  // The box's bounds follow one frame later.
  void resize(float w, float h) {
    win.w = w;
    win.h = h;
    frame();
    frame();
  }
  void cells() {
    s.a->cell.w = 8;
    s.a->cell.h = 16;
  }
  void focus(const std::string& id) {
    sess.Focus = id;
    s.a->focus[sess.ID] = id;
  }

  ui::node* find(std::string_view key, ui::node* n = nullptr) {
    if (n == nullptr) n = win.rt.c.root;
    if (n->key.view().kind() == ui::ElementKey::kText && n->key.view().text() == key) return n;
    for (ui::node* c = n->first; c; c = c->next) {
      if (ui::node* f = find(key, c)) return f;
    }
    return nullptr;
  }
  // The tiles and the veil among the tile box's children, in drawing order.
  std::vector<std::string> drawn() {
    std::vector<std::string> out;
    if (ui::node* box = find("tiles-" + sess.ID)) {
      for (ui::node* c = box->first; c; c = c->next) {
        std::string_view k = c->key.view().text();
        if (k.starts_with("tile-") || k == "zoom-dim") out.emplace_back(k);
      }
    }
    return out;
  }
  int count(std::string_view prefix, ui::node* n = nullptr) {
    if (n == nullptr) n = win.rt.c.root;
    int k = n->key.view().kind() == ui::ElementKey::kText && n->key.view().text().starts_with(prefix) ? 1 : 0;
    for (ui::node* c = n->first; c; c = c->next) k += count(prefix, c);
    return k;
  }
  const frac& cur(const std::string& id) { return s.a->motion.tiles.at(id).cur; }

  // The panes the hidden strip lists, in its order (waiting ones first).
  std::vector<std::string> hidden() {
    std::vector<std::string> out;
    if (ui::node* strip = find("hidden-strip")) {
      for (ui::node* c = strip->first; c; c = c->next) {
        std::string_view k = c->key.view().text();
        if (k.starts_with("hidden-") && k != "hidden-note") out.emplace_back(k.substr(7));
      }
    }
    return out;
  }

  testing::scene s;
  palette pal = ownLook(false)->pal;
  proto::Session sess;
  ui::testing::window win;
  bool framed = false;
};

TEST(Tiled, TheFirstFrameUsesPercentagesThenPixels) {
  tiles t(800, 600);
  t.panes({"p1", "p2"}, split(true, 0.5, leaf("p1"), leaf("p2")));
  t.frame();
  EXPECT_TRUE(t.win.rt.animating) << "another frame, now with bounds";
  EXPECT_EQ(t.s.a->motion.placed, (std::set<std::string>{"p1", "p2"}));
  EXPECT_TRUE(t.s.a->motion.width.empty());
  ui::node* p2 = t.find("tile-p2");
  ASSERT_NE(p2, nullptr);
  // Half the box, less the 4-point padding on the inner side.
  EXPECT_EQ(p2->Bounds().X, 400);
  EXPECT_EQ(p2->Bounds().W, 400);

  t.frame();
  ASSERT_NE(t.find("tile-p2"), nullptr);
  EXPECT_EQ(t.find("tile-p2")->Bounds(), (ui::Rect{404, 0, 396, 600}));
  EXPECT_EQ(t.find("tile-p1")->Bounds(), (ui::Rect{0, 0, 396, 600}));
  EXPECT_EQ(t.s.a->motion.width["p1"], 396);
  EXPECT_FALSE(t.s.a->motion.moved);
  EXPECT_FALSE(t.win.rt.animating) << "a still layout asks for no frames";

  // A live window resize is followed in the same frame.
  t.s.a->winGrew = {-200, 0};
  t.frame();
  EXPECT_EQ(t.find("tile-p2")->Bounds(), (ui::Rect{304, 0, 296, 600}));
}

TEST(Tiled, TilesFollowARatioChangedInPlace) {
  tiles t(800, 600);
  t.panes({"p1", "p2"}, split(true, 0.5, leaf("p1"), leaf("p2")));
  t.frame();
  t.frame();
  ASSERT_EQ(t.find("tile-p2")->Bounds(), (ui::Rect{404, 0, 396, 600}));
  // As a divider drag writes it, on the session's own tree.
  t.sess.Layout->Ratio = 0.25;
  t.settle();
  EXPECT_EQ(t.find("tile-p1")->Bounds(), (ui::Rect{0, 0, 194, 600}));
  EXPECT_EQ(t.find("tile-p2")->Bounds(), (ui::Rect{202, 0, 598, 600}));
  EXPECT_EQ(t.cur("p2"), (frac{0.25, 0, 0.75, 1}));
}

TEST(Tiled, ADroppedPaneSpringsFromItsGhost) {
  tiles t(800, 600);
  t.panes({"p1", "p2"}, split(true, 0.5, leaf("p1"), leaf("p2")));
  t.frame();
  t.frame();
  const frac ghost{0.3, 0.3, 0.2, 0.2};
  t.s.a->motion.landing = {"p1", ghost, t.win.clock.Now()};
  t.sess.Layout = split(true, 0.5, leaf("p2"), leaf("p1"));
  t.frame();
  EXPECT_TRUE(t.s.a->motion.tiles["p1"].spring);
  EXPECT_EQ(t.s.a->motion.tiles["p1"].from, ghost);
  EXPECT_FALSE(t.s.a->motion.tiles["p2"].spring);
  EXPECT_TRUE(t.s.a->motion.landing.pane.empty());
  t.settle();
  EXPECT_EQ(t.cur("p1"), (frac{0.5, 0, 0.5, 1}));

  // The record of a drop that moved nothing goes after 300 ms.
  t.s.a->motion.landing = {"p2", ghost, t.win.clock.Now()};
  t.frame(300ms);
  EXPECT_EQ(t.s.a->motion.landing.pane, "p2");
  t.frame();
  EXPECT_TRUE(t.s.a->motion.landing.pane.empty());
}

TEST(Tiled, APlaceholderStandsForTheSplitAndThePaneGrowsFromIt) {
  tiles t(800, 600);
  t.panes({"p1"}, nullptr);
  t.frame();
  t.frame();
  EXPECT_EQ(t.drawn(), std::vector<std::string>{"tile-p1"});

  client::CreateParams p;
  p.Split = "p1";
  p.Direction = "right";
  t.s.a->guessSplit(t.sess, p);
  ASSERT_TRUE(t.s.a->guesses.contains("s1"));
  EXPECT_EQ(t.s.a->guesses["s1"].id, "guess-s1");
  EXPECT_EQ(t.s.a->guesses["s1"].panes, 1);

  // The placeholder slides in from the right edge while p1 shrinks.
  t.frame();
  EXPECT_EQ(t.drawn(), (std::vector<std::string>{"tile-p1", "tile-guess-s1"}));
  EXPECT_EQ(t.s.a->motion.tiles["guess-s1"].from, (frac{1, 0, 0, 1}));
  ui::node* ph = t.find("tile-guess-s1");
  ASSERT_NE(ph, nullptr);
  EXPECT_EQ(ph->bg, t.pal.card);
  EXPECT_GT(t.cur("p1").w, 0.5);
  EXPECT_LT(t.cur("p1").w, 1);
  EXPECT_EQ(t.s.a->motion.guess.id, "guess-s1");
  // The motion started 8 ms before that frame, so it lands exactly 192 ms later.
  t.frame(96ms);
  EXPECT_TRUE(t.s.a->motion.moved);
  EXPECT_NE(t.cur("p1"), (frac{0, 0, 0.5, 1}));
  t.frame(96ms);
  EXPECT_EQ(t.cur("p1"), (frac{0, 0, 0.5, 1}));
  EXPECT_EQ(t.cur("guess-s1"), (frac{0.5, 0, 0.5, 1}));
  EXPECT_FALSE(t.s.a->motion.moved);
  EXPECT_EQ(t.s.a->motion.guess.at, (frac{0.5, 0, 0.5, 1}));

  // The real pane arrives where the daemon put it and grows out of the placeholder.
  t.panes({"p1", "p2"}, split(true, 0.6, leaf("p1"), leaf("p2")));
  t.frame();
  EXPECT_FALSE(t.s.a->guesses.contains("s1")) << "more panes than when guessed";
  EXPECT_EQ(t.drawn(), (std::vector<std::string>{"tile-p1", "tile-p2"}));
  EXPECT_EQ(t.s.a->motion.tiles["p2"].from, (frac{0.5, 0, 0.5, 1}));
  EXPECT_TRUE(t.s.a->motion.guess.id.empty());
  EXPECT_FALSE(t.s.a->motion.tiles.contains("guess-s1"));
  t.settle();
  EXPECT_EQ(t.cur("p2"), (frac{0.6, 0, 1 - 0.6, 1}));
}

TEST(Tiled, NoGuessWhenZoomedArrangedOrThePaneIsNotInTheTree) {
  tiles t;
  client::CreateParams p;
  p.Split = "p1";
  p.Direction = "down";
  struct {
    const char* name;
    std::function<void(proto::Session&)> set;
    bool guessed;
  } cases[] = {
      {"plain", [](proto::Session&) {}, true},
      {"zoomed", [](proto::Session& s) { s.Zoomed = "p2"; }, false},
      {"gone zoom", [](proto::Session& s) { s.Zoomed = "p9"; }, true},
      {"arranged", [](proto::Session& s) { s.Arrange.emplace().Rects["p1"] = {}; }, false},
      {"floating", [](proto::Session& s) { s.Arrange.emplace().Float = {"p2"}; }, false},
      {"not in the tree", [](proto::Session& s) { s.Layout = split(true, 0.5, leaf("p2"), leaf("p3")); }, false},
      {"no pane", [](proto::Session& s) { s.Panes.erase(s.Panes.begin()); }, false},
  };
  for (const auto& tc : cases) {
    t.panes({"p1", "p2"}, split(true, 0.5, leaf("p1"), leaf("p2")));
    t.sess.Zoomed.clear();
    t.sess.Arrange.reset();
    tc.set(t.sess);
    t.s.a->guesses.clear();
    t.s.a->guessSplit(t.sess, p);
    EXPECT_EQ(t.s.a->guesses.contains("s1"), tc.guessed) << tc.name;
    if (std::string_view(tc.name) == "plain") {
      EXPECT_EQ(proto::Panes(t.s.a->guesses["s1"].layout), (std::vector<std::string>{"p1", "guess-s1", "p2"}));
    }
  }
}

TEST(Tiled, TheZoomedCardGrowsOverAVeilAndShrinksBackOnTop) {
  tiles t(800, 600);
  t.panes({"p1", "p2"}, split(true, 0.5, leaf("p1"), leaf("p2")));
  t.frame();
  t.frame();

  t.sess.Zoomed = "p1";
  bool partial = false, full = false;
  for (int i = 0; i < 20 && !t.s.a->settledZoom; i++) {
    t.frame();
    EXPECT_EQ(t.s.a->motion.top, "p1");
    if (t.s.a->settledZoom) break;
    EXPECT_EQ(t.drawn(), (std::vector<std::string>{"tile-p2", "zoom-dim", "tile-p1"}));
    ui::node* veil = t.find("zoom-dim");
    ASSERT_NE(veil, nullptr);
    const float p = static_cast<float>(t.s.a->motion.tiles["p1"].progress());
    EXPECT_EQ(veil->bg, t.pal.overlay.Alpha(std::min(1.0f, 1.6f * p)));
    if (p >= 0.625f) {
      EXPECT_EQ(veil->bg, t.pal.overlay);
      full = true;
    } else {
      EXPECT_NE(veil->bg, t.pal.overlay);
      partial = true;
    }
  }
  EXPECT_TRUE(partial);
  EXPECT_TRUE(full) << "the overlay's own alpha from 62.5 % on";
  ASSERT_TRUE(t.s.a->settledZoom);
  EXPECT_EQ(t.drawn(), std::vector<std::string>{"tile-p1"}) << "only the zoomed card once in place";
  EXPECT_EQ(t.find("tile-p1")->Bounds(), (ui::Rect{0, 0, 800, 600}));
  EXPECT_EQ(t.count("div-"), 0) << "no dividers while zoomed";

  // Unzooming: p1 shrinks back above p2 while the veil fades, then the order is the tree's.
  t.sess.Zoomed.clear();
  t.frame();
  EXPECT_FALSE(t.s.a->settledZoom);
  EXPECT_EQ(t.drawn(), (std::vector<std::string>{"tile-p2", "zoom-dim", "tile-p1"}));
  const float p = static_cast<float>(t.s.a->motion.tiles["p1"].progress());
  EXPECT_EQ(t.find("zoom-dim")->bg, t.pal.overlay.Alpha(std::min(1.0f, 1.6f * (1 - p))));
  t.settle();
  EXPECT_TRUE(t.s.a->motion.top.empty());
  t.frame();
  EXPECT_EQ(t.drawn(), (std::vector<std::string>{"tile-p1", "tile-p2"}));
}

TEST(Tiled, ReducedMotionMovesAtOnce) {
  tiles t;
  ui::testing::setReduceMotion(t.win, true);
  t.panes({"p1"}, nullptr);
  t.frame();
  t.frame();
  t.panes({"p1", "p2"}, split(true, 0.5, leaf("p1"), leaf("p2")));
  t.frame();
  EXPECT_EQ(t.cur("p1"), (frac{0, 0, 0.5, 1}));
  EXPECT_EQ(t.cur("p2"), (frac{0.5, 0, 0.5, 1}));
  EXPECT_FALSE(t.s.a->motion.moved);
  t.sess.Zoomed = "p2";
  t.frame();
  EXPECT_TRUE(t.s.a->settledZoom);
  EXPECT_EQ(t.drawn(), std::vector<std::string>{"tile-p2"});
}

TEST(Tiled, ShortTilesGoToTheStripAndComeBackWithAMargin) {
  // Cells of 8 × 16: a tile is short under 116 × 104 px, and while panes are hidden under
  // 132 × 120 px.
  struct step {
    float w, h;
    bool hidden;
  };
  struct {
    bool row;
    std::vector<step> steps;
  } cases[] = {
      {true, {{240, 400, false}, {238, 400, true}, {270, 400, true}, {272, 400, false}}},
      {false, {{400, 216, false}, {400, 214, true}, {400, 246, true}, {400, 248, false}}},
  };
  for (const auto& tc : cases) {
    tiles t(400, 400);
    t.cells();
    t.panes({"p1", "p2"}, split(tc.row, 0.5, leaf("p1"), leaf("p2")));
    t.focus("p1");
    t.frame();
    t.frame();
    for (const auto& st : tc.steps) {
      t.resize(st.w, st.h);
      const std::string at = std::to_string(st.w) + " × " + std::to_string(st.h);
      EXPECT_EQ(t.s.a->narrowed["s1"], st.hidden) << at;
      EXPECT_EQ(t.find("hidden-strip") != nullptr, st.hidden) << at;
      EXPECT_EQ(t.find("tile-p2") == nullptr, st.hidden) << at;
      ASSERT_NE(t.find("tile-p1"), nullptr) << at;
      if (st.hidden) {
        EXPECT_EQ(t.hidden(), std::vector<std::string>{"p2"});
        // The strip's room is kept at the bottom.
        const double eh = st.h + 8;
        EXPECT_EQ(t.s.a->motion.tiles["p1"].to, (frac{0, 0, 1, 1 - 36 / eh})) << at;
        EXPECT_EQ(t.count("div-"), 0) << "no dividers while panes are hidden";
      }
    }
  }
}

TEST(Tiled, TheVictimIsNeitherFocusedNorWaitingShortElseSmallest) {
  // In 600 × 400: p1 takes the left half, p2 a 0.2 wide column (short of columns, but larger
  // than p3 and p4), p3 and p4 share the rest top and bottom (p3 the smaller).
  auto tree = [] {
    return split(true, 0.5, leaf("p1"), split(true, 0.4, leaf("p2"), split(false, 0.45, leaf("p3"), leaf("p4"))));
  };
  struct {
    std::string focused;
    std::set<std::string> waiting;
    std::vector<std::string> hidden;
  } cases[] = {
      {"p1", {}, {"p2"}},                // the short tile, though larger
      {"p2", {}, {"p3", "p4"}},          // the short one is focused: the smallest, then the next
      {"p1", {"p2", "p3"}, {"p3", "p4"}},  // p2 waits first; p4 and the waiting p3, listed first
  };
  for (const auto& tc : cases) {
    tiles t(600, 400);
    t.cells();
    t.panes({"p1", "p2", "p3", "p4"}, tree());
    t.focus(tc.focused);
    for (auto& p : t.sess.Panes) p.Status = tc.waiting.contains(p.ID) ? "waiting" : "idle";
    t.frame();
    t.frame();
    t.frame();
    EXPECT_EQ(t.hidden(), tc.hidden) << tc.focused;
  }
}

TEST(Tiled, NarrowingKeepsTheLastTile) {
  // Too low for any tile, and nothing to keep: one tile still stays.
  tiles t(400, 100);
  t.cells();
  t.panes({"p1", "p2"}, split(false, 0.5, leaf("p1"), leaf("p2")));
  t.frame();
  t.frame();
  ASSERT_EQ(t.hidden().size(), 1u);
  const std::string kept = t.hidden()[0] == "p1" ? "p2" : "p1";
  EXPECT_NE(t.find("tile-" + kept), nullptr);
  EXPECT_EQ(t.s.a->motion.placed, std::set<std::string>{kept});
}

TEST(Tiled, CrowdedPanesAskTheSidebarsToGiveWay) {
  // With the sidebar shown at its full width the panes count what they have.
  struct {
    float w;
    float sideW;
    bool hiddenPref;
    bool crowded;
  } cases[] = {
      {240, 268, false, false},
      {238, 268, false, true},
      // The sidebar gave way already: the panes would have 268 points less with it back.
      {500, 0, false, true},
      {520, 0, false, false},
      // A sidebar hidden by preference does not count.
      {500, 0, true, false},
  };
  for (const auto& tc : cases) {
    tiles t(tc.w, 400);
    t.cells();
    t.s.a->pr.SidebarWidth = 268;
    t.s.a->pr.SidebarHidden = tc.hiddenPref;
    t.s.a->chrome.sideW = tc.sideW;
    t.panes({"p1", "p2"}, split(true, 0.5, leaf("p1"), leaf("p2")));
    t.frame();
    t.frame();
    EXPECT_EQ(t.s.a->panesCrowded, tc.crowded) << tc.w << " " << tc.sideW;
  }
}

}  // namespace
}  // namespace dravo::app
