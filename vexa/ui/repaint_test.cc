// Partial repaint: animated draw callbacks run alone and their ops are spliced in place; the
// conditions that force a full paint.

#include <gtest/gtest.h>

#include <memory>

#include "vexa/ui/loop_test.h"
#include "vexa/ui/owndrawing.h"
#include "vexa/ui/paint_test.h"
#include "vexa/ui/path.h"

namespace vexa::ui {
namespace {

using testing::Box;
using testing::opRow;
using testing::paintWindow;

const Color grey{128, 128, 128, 255}, white{255, 255, 255, 255};

// Three boxes; the middle ones' callbacks animate: each draws one fill whose colour counts its
// runs, and a number of uniform words.
struct spinners {
  int views = 0;
  std::vector<int> order;  // which callback ran, in order
  int runs[2] = {0, 0};
  int words = 0, wordsBefore = 0;
  bool both = false;
  bool ask = true;
  bool path = false;  // the first box draws a path: a mask placed in the atlas
  paintWindow win;
  spinners()
      : win([this](Context& ctx) {
          views++;
          Box(ctx).Absolute().Left(0).Top(0).Size(10, 10).Background(grey).Draw([this](Painter& p, Rect) {
            if (wordsBefore) p.EffectWords(wordsBefore);
            if (path) {
              Path dot;
              dot.Circle(5, 5, 3);
              p.FillPath(dot, grey);
            }
          });
          for (int i = 0; i < (both ? 2 : 1); i++) {
            Box(ctx).Absolute().Left(20 + 20 * float(i)).Top(0).Size(10, 10).Draw([this, i](Painter& p, Rect box) {
              order.push_back(i);
              runs[i]++;
              p.Fill(box, Color{uint8_t(runs[i]), uint8_t(i), 0, 255});
              if (words) p.EffectWords(words);
              if (ask) p.AnimationFrame();
            });
          }
          Box(ctx).Absolute().Left(80).Top(0).Size(10, 10).Background(white);
        }) {}
  // A repaint frame as the frame loop runs it: its requests start afresh.
  bool repaint() {
    win.rt.repainting = win.rt.repaintFull = win.rt.untracked = false;
    return repaintParts(win.rt);
  }
  void full() {
    win.rt.untracked = false;
    win.frame();
  }
};

TEST(UIRepaint, ASpinnerRunsAloneBetweenItsNeighbours) {
  spinners t;
  t.full();
  EXPECT_TRUE(t.win.rt.repainting) << "the spinner asked for frames";
  ASSERT_EQ(t.win.rec().parts.drawn.size(), 1u);
  std::vector<opRow> want{{scene::OpFill, {0, 0, 10, 10}, {}, {128, 128, 128, 255}},
                          {scene::OpFill, {20, 0, 10, 10}, {}, {1, 0, 0, 255}},
                          {scene::OpFill, {80, 0, 10, 10}, {}, {255, 255, 255, 255}}};
  ASSERT_TRUE(testing::opsAre(t.win.scene, 0, want));
  for (uint8_t run = 2; run <= 4; run++) {
    ASSERT_TRUE(t.repaint());
    want[1].color = {run, 0, 0, 255};
    ASSERT_TRUE(testing::opsAre(t.win.scene, 0, want)) << "repaint " << int(run);
    EXPECT_EQ(t.win.scene.Ops.size(), 3u);
  }
  EXPECT_EQ(t.views, 1) << "no view function ran";
  EXPECT_EQ(t.win.rec().parts.partPaints, 3u);
  // A callback that stops asking is still run until the next full paint.
  t.ask = false;
  ASSERT_TRUE(t.repaint());
  ASSERT_TRUE(t.repaint());
  EXPECT_EQ(t.runs[0], 6);
  t.full();
  EXPECT_TRUE(t.win.rec().parts.drawn.empty());
  EXPECT_FALSE(t.repaint());
}

TEST(UIRepaint, TwoCallbacksRunInPaintOrder) {
  spinners t;
  t.both = true;
  t.full();
  ASSERT_EQ(t.win.rec().parts.drawn.size(), 2u);
  t.order.clear();
  ASSERT_TRUE(t.repaint());
  ASSERT_TRUE(t.repaint());
  EXPECT_EQ(t.order, (std::vector<int>{0, 1, 0, 1}));
  ASSERT_TRUE(testing::opsAre(t.win.scene, 0,
                              {{scene::OpFill, {0, 0, 10, 10}, {}, {128, 128, 128, 255}},
                               {scene::OpFill, {20, 0, 10, 10}, {}, {3, 0, 0, 255}},
                               {scene::OpFill, {40, 0, 10, 10}, {}, {3, 1, 0, 255}},
                               {scene::OpFill, {80, 0, 10, 10}, {}, {255, 255, 255, 255}}}));
}

TEST(UIRepaint, SideListsGrowOnlyTo2BasePlus4096) {
  spinners t;
  t.wordsBefore = 900;
  t.words = 100;
  t.full();
  EXPECT_EQ(t.win.rec().parts.partsBase, 1000u);
  // Repaint k starts from 1000 + 100 (k - 1) entries: the one that starts from 6100 is refused.
  int done = 0;
  while (t.repaint()) done++;
  EXPECT_EQ(done, 51);
  EXPECT_EQ(t.win.scene.Words.size(), 6100u);
}

TEST(UIRepaint, WhatForcesAFullPaint) {
  struct askingEffect : ui::Effect {
    Point EffectMargin() const override { return {}; }
    void PaintEffect(Painter& p, const Bitmap&, Rect, Point) const override { p.AnimationFrame(); }
  };
  struct cases {
    const char* name;
    std::function<void(spinners&)> after;  // run after the full paint
  };
  const std::vector<cases> table{
      {"the mask atlas grew", [](spinners& t) { t.win.text.mask.Grow(); }},
      {"the colour atlas was reset", [](spinners& t) { t.win.text.color.Reset(); }},
      {"the inspector is open", [](spinners& t) { t.win.rt.insp.open = true; }},
      {"a value drag runs", [](spinners& t) { t.win.rt.drag = std::make_unique<valueDrag>(); }},
      {"a pose moves", [](spinners& t) { t.win.rt.untracked = true; }},
      {"a glyph image made outside the spinner", [](spinners& t) {
         t.path = true;
         t.full();
       }},
  };
  for (const cases& c : table) {
    spinners t;
    t.full();
    ASSERT_TRUE(t.repaint()) << c.name;
    c.after(t);
    if (std::string(c.name) == "a pose moves") {
      EXPECT_FALSE(repaintParts(t.win.rt)) << c.name;
    } else {
      EXPECT_FALSE(t.repaint()) << c.name;
    }
  }
  // A frame asked for outside any draw callback (from an element effect) during the full
  // paint: the next repaint paints everything, though the repaint frame clears the request.
  auto fx = std::make_shared<askingEffect>();
  paintWindow win([&](Context& ctx) {
    Box(ctx).Size(10, 10).Effect(fx);
    Box(ctx).Size(10, 10).Draw([](Painter& p, Rect) { p.AnimationFrame(); });
  });
  win.frame();
  EXPECT_TRUE(win.rt.untracked);
  win.rt.untracked = false;
  EXPECT_FALSE(repaintParts(win.rt));
}

// Through the frame loop: the spinner's request makes the next frame callback a repaint frame
// that runs only the spinner; a request from outside any callback makes it paint everything.
TEST(UIRepaint, TheFrameLoopRepaintsOnlyTheSpinner) {
  struct askingEffect : ui::Effect {
    Point EffectMargin() const override { return {}; }
    void PaintEffect(Painter& p, const Bitmap&, Rect, Point) const override { p.AnimationFrame(); }
  };
  for (bool untracked : {false, true}) {
    testing::loop l;
    int views = 0, spins = 0;
    auto fx = std::make_shared<askingEffect>();
    l.view = [&](Context& ctx) {
      views++;
      Box(ctx).Size(10, 10).Background(grey);
      Box(ctx).Size(10, 10).Draw([&](Painter& p, Rect box) {
        spins++;
        p.Fill(box, Color{uint8_t(spins), 0, 0, 255});
        p.AnimationFrame();
      });
      if (untracked) Box(ctx).Size(10, 10).Effect(fx);
    };
    l.callback();
    uint64_t paints = l.rt->paints;
    l.callback();
    l.callback();
    EXPECT_EQ(views, 1) << "repaint frames run no view";
    EXPECT_EQ(spins, 3);
    EXPECT_EQ(paintOf(*l.rt).parts.partPaints, untracked ? 0u : 2u) << untracked;
    EXPECT_EQ(l.rt->paints - paints, untracked ? 2u : 0u) << "full paints";
    bool found = false;
    for (const auto& o : l.rt->scene.Ops) found = found || o.Color == scene::Color{3, 0, 0, 255};
    EXPECT_TRUE(found) << "the spinner's latest op is in the scene";
  }
}

// A box whose content changes from outside the frames (a terminal's output) asks to repaint
// only itself: after the first request, which paints everything, its frames run no view and
// only its callback; anything else pending makes the frame full, and a request whose content
// was drawn already draws nothing.
TEST(UIRepaint, AnElementRepaintsAloneWhenAskedFromOutside) {
  testing::loop l;
  int views = 0, outs = 0, others = 0;
  uint8_t content = 1;
  uint64_t id = 0;
  l.view = [&](Context& ctx) {
    views++;
    Box(ctx).Size(10, 10).Background(grey).Draw([&](Painter&, Rect) { others++; });
    Element out = Box(ctx).Size(10, 10).Draw([&](Painter& p, Rect box) {
      outs++;
      p.Fill(box, Color{content, 0, 0, 255});
    });
    id = out.ID();
    Box(ctx).Size(10, 10).Background(white);
  };
  Services svc = l.rt->publicCtx.Services();
  auto shows = [&](uint8_t c) {
    for (const auto& o : l.rt->scene.Ops) {
      if (o.Color == scene::Color{c, 0, 0, 255}) return true;
    }
    return false;
  };
  auto wholePaint = [&] {
    std::vector<scene::Op> kept = l.rt->scene.Ops;
    paintFrame(*l.rt, l.rt->scene, l.rt->c.root, 400, 300, 1);
    bool same = kept.size() == l.rt->scene.Ops.size();
    for (size_t i = 0; same && i < kept.size(); i++) {
      same = kept[i].Kind == l.rt->scene.Ops[i].Kind && kept[i].Color == l.rt->scene.Ops[i].Color;
    }
    return same;
  };
  l.callback();
  ASSERT_EQ(views, 1);
  int invalidations = l.h.invalidations;
  content = 2;
  svc.Repaint(id);
  EXPECT_EQ(l.h.invalidations, invalidations + 1) << "the request asks for a frame";
  uint64_t paints = l.rt->paints;
  l.callback();
  EXPECT_EQ(views, 1) << "no view ran";
  EXPECT_EQ(l.rt->paints - paints, 1u) << "the first request paints everything";
  EXPECT_TRUE(shows(2));

  uint64_t parts = paintOf(*l.rt).parts.partPaints;
  int presents = l.h.presents, othersBefore = others;
  content = 3;
  svc.Repaint(id);
  l.callback();
  EXPECT_EQ(views, 1);
  EXPECT_EQ(paintOf(*l.rt).parts.partPaints, parts + 1);
  EXPECT_EQ(l.rt->paints - paints, 1u) << "no full paint";
  EXPECT_EQ(others, othersBefore) << "only the asking element's callback ran";
  EXPECT_EQ(l.h.presents, presents + 1);
  EXPECT_TRUE(shows(3));
  EXPECT_TRUE(wholePaint()) << "the spliced scene is the whole paint's";

  // Drawn already by the time the frame comes: nothing is painted or presented.
  presents = l.h.presents;
  int outsBefore = outs;
  svc.Repaint(id, [] { return false; });
  l.callback();
  EXPECT_EQ(outs, outsBefore);
  EXPECT_EQ(l.h.presents, presents);
  EXPECT_EQ(views, 1);

  struct pending {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<pending> table{
      {"the view was invalidated", [&] { svc.Invalidate(); }},
      {"the frame was asked for by the engine", [&] { l.rt->changed(); }},
      {"input arrived",
       [&] {
         platform::SurfaceEvent ev;
         ev.Kind = surface::PointerMove;
         ev.X = ev.Y = 5;
         l.rt->event(ev);
       }},
      {"the window was resized", [&] { l.h.sz = {420, 300, 1}; }},
      {"an animation runs", [&] { l.rt->animating = true; }},
  };
  for (const pending& c : table) {
    int before = views;
    content++;
    c.make();
    svc.Repaint(id);
    l.callback();
    EXPECT_EQ(views, before + 1) << c.name << ": a full frame";
    EXPECT_TRUE(shows(content)) << c.name;
    // The next request repaints alone again.
    content++;
    svc.Repaint(id);
    l.callback();
    EXPECT_EQ(views, before + 1) << c.name;
    EXPECT_TRUE(shows(content)) << c.name;
  }
}


// A key release or a change of modifiers asks for a frame only through what it reaches: one
// that no handler takes and that changes nothing leaves the next frame to repaint the asking
// element alone; one that a handler takes, that a handler answers by invalidating, or that
// changes the modifiers makes it a full frame.
TEST(UIRepaint, AnEventThatChangesNothingKeepsTheFrameARepaint) {
  testing::loop l;
  int views = 0;
  uint8_t content = 1;
  uint64_t id = 0;
  bool takes = false, invalidates = false;
  Services svc = l.rt->publicCtx.Services();
  l.view = [&](Context& ctx) {
    views++;
    Box(ctx).Size(10, 10).Focusable().HandleInput([&](const InputEvent& ev) {
      if (ev.Kind != InputKeyUp) return false;
      if (invalidates) svc.Invalidate();
      return takes;
    });
    Element out = Box(ctx).Size(10, 10).Draw([&](Painter& p, Rect box) { p.Fill(box, Color{content, 0, 0, 255}); });
    id = out.ID();
  };
  auto shows = [&](uint8_t c) {
    for (const auto& o : l.rt->scene.Ops) {
      if (o.Color == scene::Color{c, 0, 0, 255}) return true;
    }
    return false;
  };
  l.callback();
  ASSERT_FALSE(l.rt->focusOrder.empty());
  l.rt->focused = l.rt->focusOrder.front();
  // The element is watched from here on.
  svc.Repaint(id);
  l.callback();

  auto release = [&] {
    platform::SurfaceEvent ev;
    ev.Kind = surface::KeyUp;
    ev.Key = KeyLetter('a');
    ev.Mods = l.rt->mods;
    l.rt->event(ev);
  };
  auto modifiers = [&](Modifiers m) {
    platform::SurfaceEvent ev;
    ev.Kind = surface::ModifiersChanged;
    ev.Mods = m;
    l.rt->event(ev);
  };
  struct step {
    const char* name;
    bool takes, invalidates;
    std::function<void()> send;
    bool whole;
  };
  const std::vector<step> table{
      {"a release nothing takes", false, false, release, false},
      {"a release the handler takes", true, false, release, true},
      {"a release the handler answers by invalidating", false, true, release, true},
      {"other modifiers", false, false, [&] { modifiers(l.rt->mods ^ ModShift); }, true},
      {"the same modifiers again", false, false, [&] { modifiers(l.rt->mods); }, false},
  };
  for (const step& s : table) {
    takes = s.takes;
    invalidates = s.invalidates;
    l.rt->changed();
    l.callback();
    int before = views, requests = l.h.frameRequests, invalidations = l.h.invalidations;
    s.send();
    EXPECT_EQ(l.h.frameRequests + l.h.invalidations > requests + invalidations, s.whole)
        << s.name << ": whether the event itself asked for a frame";
    content++;
    svc.Repaint(id);
    l.callback();
    EXPECT_EQ(views, before + (s.whole ? 1 : 0)) << s.name;
    EXPECT_TRUE(shows(content)) << s.name;
  }
}

// A key or text that the focused handler takes for its own drawing alone repaints that element
// without a build, and holds back nothing after it; one taken otherwise, one the handler also
// answers by invalidating and one nothing takes make a full frame.
TEST(UIRepaint, AKeyTakenForItsOwnDrawingRepaintsItAlone) {
  testing::loop l;
  int views = 0;
  uint8_t content = 1;
  uint64_t id = 0;
  bool takes = false, own = false, invalidates = false;
  Services svc = l.rt->publicCtx.Services();
  l.view = [&](Context& ctx) {
    views++;
    Element e = Box(ctx)
                    .Size(10, 10)
                    .Focusable()
                    .HandleInput([&](const InputEvent& ev) {
                      if (ev.Kind != InputKeyDown && ev.Kind != InputText) return false;
                      content++;
                      if (own) RepaintOnly(svc, id);
                      if (invalidates) svc.Invalidate();
                      return takes;
                    })
                    .Draw([&](Painter& p, Rect box) { p.Fill(box, Color{content, 0, 0, 255}); });
    id = e.ID();
  };
  auto shows = [&](uint8_t c) {
    for (const auto& o : l.rt->scene.Ops) {
      if (o.Color == scene::Color{c, 0, 0, 255}) return true;
    }
    return false;
  };
  l.callback();
  ASSERT_FALSE(l.rt->focusOrder.empty());
  l.rt->focused = l.rt->focusOrder.front();
  svc.Repaint(id);
  l.callback();

  auto key = [&](Key k) {
    return [&l, k] {
      platform::SurfaceEvent ev;
      ev.Kind = surface::KeyDown;
      ev.Key = k;
      ev.Mods = l.rt->mods;
      l.rt->event(ev);
    };
  };
  auto text = [&] {
    platform::SurfaceEvent ev;
    ev.Kind = surface::TextInserted;
    ev.Text = "a";
    l.rt->event(ev);
  };
  struct step {
    const char* name;
    bool takes, own, invalidates;
    std::function<void()> send;
    bool whole;
  };
  const std::vector<step> table{
      {"a letter taken for the drawing", true, true, false, key(KeyLetter('a')), false},
      {"text taken for the drawing", true, true, false, text, false},
      {"a key that acts taken for the drawing", true, true, false, key(KeyBackspace), false},
      {"a letter taken otherwise", true, false, false, key(KeyLetter('a')), true},
      {"text taken otherwise", true, false, false, text, true},
      {"a key taken for the drawing and invalidating", true, true, true, key(KeyLetter('a')), true},
      {"a key not taken", false, true, false, key(KeyLetter('a')), true},
  };
  for (const step& s : table) {
    takes = s.takes;
    own = s.own;
    invalidates = s.invalidates;
    l.rt->changed();
    l.callback();
    int before = views;
    uint8_t drawn = content;
    s.send();
    ASSERT_NE(content, drawn) << s.name << ": the handler saw the event";
    if (!s.whole) {
      EXPECT_FALSE(l.rt->keysPending() || !l.rt->behind.empty()) << s.name << ": nothing waits for a build";
    }
    l.callback();
    EXPECT_EQ(views, before + (s.whole ? 1 : 0)) << s.name;
    EXPECT_TRUE(shows(content)) << s.name;
  }
}

}  // namespace
}  // namespace vexa::ui
