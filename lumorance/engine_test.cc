#include "lumorance/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "lumorance/host.h"

namespace lumorance {
namespace {

std::unique_ptr<Engine> blank(int w = 20, int h = 10) {
  return NewHostEngine("", {.Width = w, .Height = h}, 1, 0.05);
}

Gradient reds(int n) {
  Gradient g;
  for (int i = 1; i <= n; i++) g.Spectrum.push_back({uint8_t(i), 0, 0});
  return g;
}

TEST(SceneTest, FramesFromGradients) {
  auto e = blank();
  Character* c = e->terminal.AddCharacter("a", {1, 1});
  Scene* s = c->animation.NewScene("s", {});
  Gradient ten = reds(10);
  ASSERT_TRUE(s->ApplyGradientToSymbols({"x", "y", "z"}, 1, &ten, nullptr));
  std::string syms;
  for (const auto& f : s->allFrames) syms += f.Visual->Symbol;
  EXPECT_EQ(syms, "xxxxyyyzzz");
  EXPECT_EQ(s->allFrames[4].Visual->Colors.Fg.R, 5);

  Scene* t = c->animation.NewScene("t", {});
  Gradient three = reds(3);
  ASSERT_TRUE(t->ApplyGradientToSymbols({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, 1,
                                        &three, nullptr));
  std::string reds3;
  for (const auto& f : t->allFrames) reds3 += char('0' + f.Visual->Colors.Fg.R);
  EXPECT_EQ(reds3, "1111222333");

  Scene* u = c->animation.NewScene("u", {});
  Gradient five = reds(5), two = reds(2);
  ASSERT_TRUE(u->ApplyGradientToSymbols({"q"}, 2, &five, &two));
  std::string bgs;
  for (const auto& f : u->allFrames) bgs += char('0' + f.Visual->Colors.Bg.R);
  EXPECT_EQ(bgs, "11122");

  EXPECT_EQ(u->AddFrame("q", 0, {}).error().Message(), "a frame must last at least one tick, got 0");
  EXPECT_EQ(u->ApplyGradientToSymbols({"q"}, 1, nullptr, nullptr).error().Message(),
            "at least one gradient must have at least one colour");
  EXPECT_EQ(u->ApplyGradientToSymbols({}, 1, &five, nullptr).error().Message(),
            "at least one symbol is needed");
  EXPECT_EQ(u->allFrames.size(), 5u);

  Scene* eased = c->animation.NewScene("e", {.HasEase = true});
  ASSERT_TRUE(eased->AddFrame("a", 2, {}));
  ASSERT_TRUE(eased->AddFrame("b", 3, {}));
  EXPECT_EQ(eased->frameIndexMap, (std::vector<int>{0, 0, 1, 1, 1}));
  EXPECT_EQ(eased->easingTotalSteps, 5);

  // Automatic IDs start at the count and skip taken ones.
  Character* d = e->terminal.AddCharacter("d", {1, 1});
  d->animation.NewScene("1", {});
  d->animation.NewScene("2", {});
  EXPECT_EQ(d->animation.NewScene("", {})->ID, "3");
  EXPECT_EQ(d->motion.NewPath("", {}).value()->ID, "0");
  EXPECT_EQ(d->motion.NewPath("", {}).value()->ID, "1");
  EXPECT_EQ(d->motion.NewPath("x", {.Speed = 0}).error().Message(), "path speed must be above 0, got 0");
  EXPECT_EQ(d->motion.NewPath("x", {.Speed = std::nan("")}).error().Message(), "path speed must be above 0, got NaN");
  // A speed so slow that the steps pass what an int holds keeps the largest count.
  Path* slow = *d->motion.NewPath("slow", {.Speed = 1e-300});
  ASSERT_TRUE(slow->NewWaypoint({1, 1}, {}, ""));
  ASSERT_TRUE(slow->NewWaypoint({5, 1}, {}, ""));
  EXPECT_EQ(slow->maxSteps, std::numeric_limits<int>::max());
  EXPECT_EQ(d->motion.NewPath("1", {}).error().Message(), "a path \"1\" already exists on this character");
  Path* p = *d->motion.NewPath("w", {});
  ASSERT_TRUE(p->NewWaypoint({1, 1}, {}, "1"));
  EXPECT_EQ((*p->NewWaypoint({2, 1}, {}, ""))->ID, "2");
  EXPECT_EQ(p->NewWaypoint({3, 1}, {}, "1").error().Message(), "path \"w\" already has a waypoint \"1\"");
}

TEST(SceneTest, AlwaysModeUsesInputColours) {
  auto e = NewHostEngine("\x1b[1;38;2;1;2;3mA\x1b[0mB", {.existingColorHandling = AlwaysExistingColors}, 1, 0.05);
  Character* a = e->terminal.InputCharacters[0];
  Character* b = e->terminal.InputCharacters[1];
  Gradient g = reds(3);
  for (Character* c : {a, b}) {
    Scene* s = c->animation.NewScene("s", {.UsesInputColors = true});
    ASSERT_TRUE(s->ApplyGradientToSymbols({c->InputSymbol}, 1, &g, nullptr));
  }
  for (const auto& f : a->animation.GetScene("s")->allFrames) {
    EXPECT_EQ(f.Visual->Colors, Fg({1, 2, 3}));
    EXPECT_TRUE(f.Visual->Bold);
  }
  for (const auto& f : b->animation.GetScene("s")->allFrames) {
    EXPECT_EQ(f.Visual->Colors, ColorPair{});  // the input had none
    EXPECT_FALSE(f.Visual->Bold);
  }
}

struct Recorder {
  std::vector<std::string> log;
  ActionCallback note(std::string what) {
    return [this, what](Engine&, Character&) { log.push_back(what); };
  }
};

TEST(EngineTest, PlainAndLoopingScenes) {
  for (bool looping : {false, true}) {
    auto e = blank();
    Character* c = e->terminal.AddCharacter("c", {1, 1});
    Scene* s = c->animation.NewScene("s", {.Looping = looping});
    ASSERT_TRUE(s->AddFrame("1", 2, {}));
    ASSERT_TRUE(s->AddFrame("2", 1, {}));
    Recorder rec;
    c->RegisterEvent(SceneComplete, SceneCaller("s"), Callback(rec.note("done")));
    e->ActivateScene(*c, "s");
    e->Activate(*c);
    std::string shown = c->animation.currentVisual->Symbol;
    std::vector<size_t> doneAt;
    for (int tick = 0; tick < 4; tick++) {
      if (looping) e->Activate(*c);  // a looping scene alone does not keep it active
      e->Update();
      shown += c->animation.currentVisual->Symbol;
      doneAt.push_back(rec.log.size());
    }
    if (!looping) {
      EXPECT_EQ(shown.substr(0, 4), "1112");
      EXPECT_EQ(doneAt[2], 1u);
      EXPECT_FALSE(c->animation.hasActive);
      EXPECT_EQ(e->ActiveCount(), 0);
    } else {
      EXPECT_EQ(shown, "11121");
      EXPECT_EQ(doneAt, (std::vector<size_t>{1, 2, 3, 4}));  // every step
      EXPECT_TRUE(c->animation.ActiveSceneIsComplete());
      EXPECT_EQ(e->ActiveCount(), 0);  // a looping scene keeps nobody active
    }
  }
  // A scene without frames changes nothing.
  auto e = blank();
  Character* c = e->terminal.AddCharacter("c", {1, 1});
  c->animation.NewScene("empty", {});
  const CharacterVisual* before = c->animation.currentVisual;
  e->ActivateScene(*c, "empty");
  EXPECT_FALSE(c->animation.hasActive);
  EXPECT_EQ(c->animation.currentVisual, before);
}

TEST(EngineTest, PathsHoldsLoopsAndEvents) {
  auto e = blank();
  Engine& en = *e;
  EXPECT_EQ(en.clock->now, 0);
  en.Update();  // nothing active: only the clock moves
  EXPECT_DOUBLE_EQ(en.clock->now, 0.05);

  // Total distance over speed at most one half: no steps, there at once.
  Character* quick = en.terminal.AddCharacter("q", {1, 1});
  Path* p = *quick->motion.NewPath("p", {.Speed = 10});
  ASSERT_TRUE(p->NewWaypoint({3, 1}, {}, ""));
  Recorder rec;
  quick->RegisterEvent(PathComplete, PathCaller("p"), Callback(rec.note("complete")));
  en.ActivatePath(*quick, "p");
  EXPECT_EQ(p->maxSteps, 0);
  en.Activate(*quick);
  en.Update();
  EXPECT_EQ(quick->motion.CurrentCoord, (Coord{3, 1}));
  EXPECT_EQ(rec.log, (std::vector<std::string>{"complete"}));
  EXPECT_EQ(en.ActiveCount(), 0);

  // Hold 3: holding on the arrival tick, complete three ticks later.
  Character* h = en.terminal.AddCharacter("h", {1, 1});
  Path* hp = *h->motion.NewPath("h", {.Speed = 1, .HoldTime = 3});
  ASSERT_TRUE(hp->NewWaypoint({3, 1}, {}, ""));
  Recorder hr;
  h->RegisterEvent(PathHolding, PathCaller("h"), Callback(hr.note("hold")));
  h->RegisterEvent(PathComplete, PathCaller("h"), Callback(hr.note("complete")));
  en.ActivatePath(*h, "h");
  en.Activate(*h);
  std::vector<std::string> perTick;
  for (int i = 0; i < 6; i++) {
    hr.log.clear();
    en.Update();
    perTick.push_back(hr.log.empty() ? "-" : hr.log[0]);
  }
  EXPECT_EQ(perTick, (std::vector<std::string>{"-", "hold", "-", "-", "complete", "-"}));
  EXPECT_EQ(h->motion.CurrentCoord, (Coord{3, 1}));

  // A looping path with one waypoint has only its origin segment and completes.
  Character* l = en.terminal.AddCharacter("l", {1, 1});
  Path* lp = *l->motion.NewPath("l", {.Speed = 1, .Loop = true});
  ASSERT_TRUE(lp->NewWaypoint({2, 1}, {}, ""));
  en.ActivatePath(*l, "l");
  en.Activate(*l);
  for (int i = 0; i < 3; i++) en.Update();
  EXPECT_FALSE(l->motion.hasActivePath);
  EXPECT_EQ(l->motion.completedPath, "l");

  // Waypoint callers match by ID and coordinate; registrations run in order.
  Character* w = en.terminal.AddCharacter("w", {1, 1});
  Path* wp = *w->motion.NewPath("w", {.Speed = 1});
  ASSERT_TRUE(wp->NewWaypoint({3, 1}, {}, "a"));
  ASSERT_TRUE(wp->NewWaypoint({5, 1}, {}, "b"));
  Recorder wr;
  w->RegisterEvent(SegmentExited, WaypointCaller("a", {3, 1}), Callback(wr.note("exit a 1")));
  w->RegisterEvent(SegmentExited, WaypointCaller("a", {3, 1}), Callback(wr.note("exit a 2")));
  w->RegisterEvent(SegmentExited, WaypointCaller("a", {4, 1}), Callback(wr.note("wrong coord")));
  w->RegisterEvent(SegmentEntered, WaypointCaller("b", {5, 1}), Callback(wr.note("enter b")));
  EXPECT_EQ(w->handler.subscribed, 0b11);
  en.ActivatePath(*w, "w");
  en.Activate(*w);
  for (int i = 0; i < 10; i++) en.Update();
  EXPECT_EQ(wr.log, (std::vector<std::string>{"exit a 1", "exit a 2", "enter b"}));
  EXPECT_EQ(w->motion.CurrentCoord, (Coord{5, 1}));

  // ChainPaths with loop: the third completing activates the first.
  Character* ch = en.terminal.AddCharacter("c", {1, 1});
  ch->RegisterEvent(SceneComplete, SceneCaller("x"), SetLayer(4));
  EXPECT_EQ(ch->handler.subscribed, 1 << 6);
  en.ChainPaths(*ch, {"one"}, false);
  EXPECT_EQ(ch->handler.subscribed, 1 << 6);
  for (const char* id : {"p1", "p2", "p3"}) ASSERT_TRUE((*ch->motion.NewPath(id, {}))->NewWaypoint({2, 1}, {}, ""));
  en.ChainPaths(*ch, {"p1", "p2", "p3"}, true);
  en.ActivatePath(*ch, "p3");
  en.Activate(*ch);
  en.Update();
  EXPECT_EQ(ch->motion.activePath, "p1");
  en.Update();  // p1 has no distance to go: done at once, p2 follows
  EXPECT_EQ(ch->motion.activePath, "p2");
}

// Paths an action activates and the actions a completion runs are found once and kept: they
// must be found again when the paths are made anew, and a completion that found nothing must
// see a later registration.
TEST(EngineTest, KeptLookupsFollowNewPathsAndRegistrations) {
  auto e = blank();
  Engine& en = *e;
  Character* c = en.terminal.AddCharacter("c", {1, 1});
  auto makePaths = [&](int column) {
    for (const char* id : {"a", "b"}) ASSERT_TRUE((*c->motion.NewPath(id, {.Speed = 10}))->NewWaypoint({column, 1}, {}, ""));
  };
  auto complete = [&](const char* id) {
    en.ActivatePath(*c, id);
    en.Activate(*c);
    en.Update();
  };
  makePaths(3);
  c->RegisterEvent(PathComplete, PathCaller("a"), ActivatePath("b"));
  complete("a");
  EXPECT_EQ(c->motion.activePath, "b");
  en.Update();
  EXPECT_FALSE(c->motion.hasActivePath);

  // The paths replaced: the kept "b" is gone, the new one is taken.
  c->motion.ClearPaths();
  makePaths(6);
  complete("a");
  ASSERT_TRUE(c->motion.hasActivePath);
  EXPECT_EQ(c->motion.ActivePath(), c->motion.GetPath("b"));
  en.Update();
  EXPECT_EQ(c->motion.CurrentCoord, (Coord{6, 1}));

  // "b" completes with nothing registered for it, then gets a registration.
  Recorder rec;
  c->RegisterEvent(PathComplete, PathCaller("b"), Callback(rec.note("b done")));
  complete("b");
  EXPECT_EQ(rec.log, (std::vector<std::string>{"b done"}));

  // Events cleared: the completion of "a" runs nothing, then what is registered anew.
  c->ClearEvents();
  c->RegisterEvent(PathComplete, PathCaller("x"), Callback(rec.note("x done")));
  complete("a");
  EXPECT_FALSE(c->motion.hasActivePath);
  c->RegisterEvent(PathComplete, PathCaller("a"), Callback(rec.note("a done")));
  complete("a");
  EXPECT_EQ(rec.log, (std::vector<std::string>{"b done", "a done"}));
}

// A completion's or activation's actions are found when registered on an existing path: later
// registrations for it still run, and a path made anew under the same name finds them by name.
TEST(EngineTest, CompletionRegisteredOnExistingPath) {
  auto e = blank();
  Engine& en = *e;
  Character* c = en.terminal.AddCharacter("c", {1, 1});
  auto makePath = [&](int column) {
    auto p = c->motion.NewPath("a", {.Speed = 10});
    ASSERT_TRUE(p.has_value());
    ASSERT_TRUE((*p)->NewWaypoint({column, 1}, {}, ""));
  };
  auto complete = [&] {
    en.ActivatePath(*c, "a");
    en.Activate(*c);
    en.Update();
  };
  Recorder rec;
  makePath(3);
  c->RegisterEvent(PathComplete, PathCaller("a"), Callback(rec.note("first")));
  c->RegisterEvent(PathActivated, PathCaller("a"), SetLayer(3));
  complete();
  EXPECT_EQ(c->Layer, 3);
  c->RegisterEvent(PathComplete, PathCaller("a"), Callback(rec.note("second")));
  // Another caller kind under the same name is another key.
  c->RegisterEvent(PathComplete, WaypointCaller("a", {0, 0}), Callback(rec.note("waypoint")));
  complete();
  EXPECT_EQ(rec.log, (std::vector<std::string>{"first", "first", "second"}));
  c->motion.ClearPaths();
  makePath(5);
  complete();
  EXPECT_EQ(c->motion.CurrentCoord, (Coord{5, 1}));
  EXPECT_EQ(rec.log.size(), 5u);
  c->ClearEvents();
  c->Layer = 0;
  complete();
  EXPECT_EQ(rec.log.size(), 5u);
  EXPECT_EQ(c->Layer, 0);
}

// A chain's next path is activated from what its completion found last: actions added to the
// completion later, or by the next path's activation while it runs, still run.
TEST(EngineTest, ChainedCompletionRunsWhatIsAddedToIt) {
  auto e = blank();
  Engine& en = *e;
  Character* c = en.terminal.AddCharacter("c", {1, 1});
  for (const char* id : {"a", "b"}) ASSERT_TRUE((*c->motion.NewPath(id, {.Speed = 10}))->NewWaypoint({4, 1}, {}, ""));
  auto complete = [&](const char* id) {
    c->motion.SetCoordinate({1, 1});
    en.ActivatePath(*c, id);
    en.Activate(*c);
    en.Update();
  };
  Recorder rec;
  c->RegisterEvent(PathComplete, PathCaller("a"), ActivatePath("b"));
  complete("a");
  EXPECT_EQ(c->motion.activePath, "b");
  c->RegisterEvent(PathComplete, PathCaller("a"), Callback(rec.note("after")));
  complete("a");
  EXPECT_EQ(c->motion.activePath, "b");
  EXPECT_EQ(rec.log, (std::vector<std::string>{"after"}));

  c->ClearEvents();
  c->RegisterEvent(PathComplete, PathCaller("a"), ActivatePath("b"));
  complete("a");
  c->RegisterEvent(PathActivated, PathCaller("b"), Callback([&rec](Engine&, Character& ch) {
    if (rec.log.size() == 1) ch.RegisterEvent(PathComplete, PathCaller("a"), Callback(rec.note("added")));
  }));
  complete("a");
  EXPECT_EQ(c->motion.activePath, "b");
  EXPECT_EQ(rec.log, (std::vector<std::string>{"after", "added"}));
}

// A path activated with no one told of segment entries: one registering before its first step
// is told of the first segment's entry by that step, as by any other.
TEST(EngineTest, EntryRegisteredBeforeTheFirstStepIsTold) {
  for (bool registerFirst : {false, true}) {
    auto e = blank();
    Engine& en = *e;
    Character* c = en.terminal.AddCharacter("c", {1, 1});
    ASSERT_TRUE((*c->motion.NewPath("a", {.Speed = 10}))->NewWaypoint({2, 1}, {}, ""));
    ASSERT_TRUE((*c->motion.NewPath("b", {.Speed = 1}))->NewWaypoint({9, 1}, {}, "w"));
    c->RegisterEvent(PathComplete, PathCaller("a"), ActivatePath("b"));
    Recorder rec;
    auto tell = [&] { c->RegisterEvent(SegmentEntered, WaypointCaller("w", {9, 1}), Callback(rec.note("entered"))); };
    if (registerFirst) tell();
    en.ActivatePath(*c, "a");
    en.Activate(*c);
    en.Update();
    ASSERT_EQ(c->motion.activePath, "b");
    if (!registerFirst) tell();
    en.Update();
    en.Update();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"entered"})) << registerFirst;
  }
}

// Easing answers kept by curve and point are Ease's own, bit for bit, however points collide.
TEST(EasingTest, MemoAnswersAsEase) {
  EaseMemo memo;
  for (int round = 0; round < 2; round++) {
    for (int e = 0; e <= int(InOutBounce); e++) {
      for (int step = 0; step <= 1200; step += 7) {
        for (int steps : {600, 1201}) {
          const double p = double(step) / double(steps);
          EXPECT_EQ(std::bit_cast<uint64_t>(memo(Easing(e), p)), std::bit_cast<uint64_t>(Ease(Easing(e), p)))
              << e << " " << p;
        }
      }
    }
  }
  // Kept by the step and the step count, as Ease of their quotient.
  for (int e = 0; e <= int(InOutBounce); e++) {
    for (int steps : {1, 37, 600, 1201}) {
      for (int step = -3; step <= steps + 40; step += 5) {
        EXPECT_EQ(std::bit_cast<uint64_t>(memo.atStep(Easing(e), step, steps)),
                  std::bit_cast<uint64_t>(Ease(Easing(e), double(step) / double(steps))))
            << e << " " << step << "/" << steps;
      }
    }
  }
  EXPECT_EQ(std::bit_cast<uint64_t>(memo(Linear, -0.0)), std::bit_cast<uint64_t>(-0.0));
  EXPECT_EQ(std::bit_cast<uint64_t>(memo(Linear, 0.0)), std::bit_cast<uint64_t>(0.0));
}

// The square and fourth power curves skip pow when they can, and answer as the pow forms bit
// for bit: at every point paths of up to 3,000 steps ask for (about one in eight of them takes
// pow), at random points and at the edges.
TEST(EasingTest, PowerCurvesAreThePowForm) {
  struct curve {
    Easing e;
    double (*powForm)(double);
  };
  const curve curves[] = {
      {InOutQuad, [](double p) { return p < 0.5 ? std::pow(2, 1) * std::pow(p, 2) : 1 - std::pow(2 - 2 * p, 2) / 2; }},
      {InQuart, [](double p) { return std::pow(p, 4); }},
      {OutQuart, [](double p) { return 1 - std::pow(1 - p, 4); }},
      {InOutQuart, [](double p) { return p < 0.5 ? std::pow(2, 3) * std::pow(p, 4) : 1 - std::pow(2 - 2 * p, 4) / 2; }},
  };
  for (const curve& k : curves) {
    int checked = 0;
    for (int steps = 1; steps <= 3000; steps++) {
      for (int step = 0; step <= steps; step++) {
        const double p = double(step) / double(steps);
        ASSERT_EQ(std::bit_cast<uint64_t>(Ease(k.e, p)), std::bit_cast<uint64_t>(k.powForm(p)))
            << k.e << " " << step << "/" << steps;
        checked++;
      }
    }
    Rng rng(5);
    for (int i = 0; i < 200000; i++) {
      const double p = rng.Uniform(-2, 3);
      ASSERT_EQ(std::bit_cast<uint64_t>(Ease(k.e, p)), std::bit_cast<uint64_t>(k.powForm(p))) << k.e << " " << p;
    }
    const double inf = std::numeric_limits<double>::infinity();
    for (double p : {0.0, -0.0, 1e-300, -1e-300, 1e-80, 1e300, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 0.5, 1.0}) {
      EXPECT_EQ(std::bit_cast<uint64_t>(Ease(k.e, p)), std::bit_cast<uint64_t>(k.powForm(p))) << k.e << " " << p;
    }
    EXPECT_GT(checked, 4000000);
  }
}

TEST(EngineTest, SyncedSceneWithoutPathShowsLastFrame) {
  auto e = blank();
  Character* c = e->terminal.AddCharacter("c", {1, 1});
  Scene* s = c->animation.NewScene("s", {.Sync = SyncStep});
  for (const char* f : {"1", "2", "3"}) ASSERT_TRUE(s->AddFrame(f, 1, {}));
  Recorder rec;
  c->RegisterEvent(SceneComplete, SceneCaller("s"), Callback(rec.note("done")));
  e->ActivateScene(*c, "s");
  e->Activate(*c);
  e->Update();
  EXPECT_EQ(c->animation.currentVisual->Symbol, "3");
  EXPECT_EQ(rec.log.size(), 1u);
  EXPECT_FALSE(c->animation.hasActive);
  EXPECT_EQ(s->Remaining(), 3u);  // rewound
}

// Scenes synced to their paths show the frame their step gives, whether their frames are
// another scene's too or their own among many hundred.
TEST(EngineTest, SyncedScenesShowTheirFramesHoweverMany) {
  auto e = blank(40, 30);
  constexpr int kLooks = 700, kCharacters = 1000;
  std::vector<Character*> cs;
  for (int i = 0; i < kCharacters; i++) {
    Character* c = e->terminal.AddCharacter("c", {1 + i % 40, 1 + i / 40 % 30});
    const int look = i % kLooks;
    Scene* s = c->animation.NewScene("s", {.Sync = SyncStep});
    for (const char* f : {"1", "2", "3", "4", "5"}) {
      ASSERT_TRUE(s->AddFrame(f, 1, {.Colors = Fg(Color{uint8_t(look % 256), uint8_t(look / 256), 0})}));
    }
    Path* p = *c->motion.NewPath("p", {.Speed = 1});
    ASSERT_TRUE(p->NewWaypoint({40, 30 - i % 7}, {}, ""));
    e->ActivatePath(*c, "p");
    e->ActivateScene(*c, "s");
    e->Activate(*c);
    cs.push_back(c);
  }
  int checked = 0;
  for (int frame = 0; frame < 200 && e->ActiveCount() > 0; frame++) {
    e->Update();
    for (Character* c : cs) {
      if (!c->motion.hasActivePath) continue;
      const Scene* s = c->animation.GetScene("s");
      const int n = int(s->Remaining());
      const double done = double(std::max(c->motion.progress.step, 1)) / double(std::max(c->motion.progress.maxSteps, 1));
      const int i = std::clamp(roundEven((n - 1) * done), 0, n - 1);
      ASSERT_EQ(c->animation.currentVisual, s->allFrames[s->next + size_t(i)].Visual) << c->ID << " at " << frame;
      checked++;
    }
  }
  EXPECT_GT(checked, kCharacters * 10);
}

TEST(EngineTest, ActiveListAfterActivationsAndDrops) {
  // Each step is a character to activate (+) or deactivate (-); the list is asked for where a
  // step is 0, and after the last.
  struct {
    std::vector<int> steps;
    std::vector<int> want;
  } cases[] = {
      {{+3, +1, +2}, {1, 2, 3}},
      {{+1, +2, +3, 0, -2, +4}, {1, 3, 4}},
      {{+1, +2, 0, -1, +1}, {1, 2}},
      {{+2, 0, -2, +2, -2, +2, +1}, {1, 2}},
      {{+1, +2, +3, 0, -1, -2, -3}, {}},
      {{+4, +2, 0, +3, +1, -4}, {1, 2, 3}},
      {{+1, +3, 0, -3, +4, +3, +2, +3}, {1, 2, 3, 4}},
  };
  for (const auto& tc : cases) {
    auto e = blank();
    std::vector<Character*> chars;
    for (int i = 0; i <= 4; i++) chars.push_back(e->terminal.AddCharacter("x", {1, 1}));
    for (int s : tc.steps) {
      if (s > 0) e->Activate(*chars[size_t(s)]);
      if (s < 0) e->Deactivate(*chars[size_t(-s)]);
      if (s == 0) e->ActiveCharacters();
    }
    std::vector<Character*> want;
    for (int i : tc.want) want.push_back(chars[size_t(i)]);
    EXPECT_EQ(e->ActiveCharacters(), want) << ::testing::PrintToString(tc.steps);
    EXPECT_EQ(e->ActiveCount(), int(want.size()));
  }
}

TEST(EngineTest, ActiveSetAndClock) {
  auto e = blank();
  Character* a = e->terminal.AddCharacter("a", {1, 1});
  Character* b = e->terminal.AddCharacter("b", {1, 1});
  e->Activate(*b);
  e->Activate(*a);
  e->Activate(*a);
  EXPECT_EQ(e->ActiveCount(), 2);
  EXPECT_EQ(e->ActiveCharacters(), (std::vector<Character*>{a, b}));
  e->Deactivate(*a);
  EXPECT_EQ(e->ActiveCount(), 1);
  e->ClearActive();
  EXPECT_EQ(e->ActiveCount(), 0);
  EXPECT_EQ(Clock::Wall(nullptr), 0);
  EXPECT_EQ(Clock::Elapsed(nullptr), 0);
  Clock v = Clock::Virtual(0.05);
  Clock::AdvanceFrame(&v);
  Clock::AdvanceFrame(&v);
  EXPECT_DOUBLE_EQ(Clock::Elapsed(&v), 0.1);

  const Canvas& cv = e->terminal.canvas;
  EXPECT_TRUE(cv.CoordIsInCanvas({20, 10}));
  EXPECT_FALSE(cv.CoordIsInCanvas({21, 10}));
  for (int i = 0; i < 200; i++) {
    Coord o = cv.RandomCoord(e->rng, true, false);
    EXPECT_FALSE(cv.CoordIsInCanvas(o));
    bool rowEdge = (o.Row == cv.Top + 1 || o.Row == cv.Bottom - 1) && o.Column >= cv.Left && o.Column <= cv.Right;
    bool colEdge = (o.Column == cv.Left - 1 || o.Column == cv.Right + 1) && o.Row >= cv.Bottom && o.Row <= cv.Top;
    EXPECT_TRUE(rowEdge || colEdge);
  }
}

}  // namespace
}  // namespace lumorance
