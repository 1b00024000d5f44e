/*
 * Exercises the particle pool and the spanning-tree walkers on small engines made by
 * NewHostEngine. The pool test keeps one engine for several pools, so characters and active counts
 * left by one section carry into the next. The tree tests share one text between walkers and clear
 * Links before each new one, because links live on the characters and not in the walker.
 */
#include "lumorance/particles.h"

#include <gtest/gtest.h>

#include "lumorance/host.h"
#include "lumorance/spanning.h"

namespace lumorance {
namespace {

std::unique_ptr<Engine> blank() { return NewHostEngine("", {.Width = 20, .Height = 10}, 3, 0.05); }

TEST(ParticlePoolTest, PreallocateReclaimAndReuse) {
  EXPECT_TRUE(NewParticlePool({}, 0, nullptr).error().SameAs(ErrNoParticleSymbols));
  auto e = blank();
  int initialised = 0;
  auto pool = *NewParticlePool({"*", "+"}, 2000, [&](Engine&, Character&) { initialised++; });
  // One above the maximum of 2000 refuses the whole request: the pool stays at 0 and does not fill
  // up to its limit first.
  auto err = pool->Preallocate(*e, 2001);
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Message(), "lumorance: cannot preallocate more particles than the pool's maximum");
  EXPECT_EQ(pool->Len(), 0);
  ASSERT_TRUE(pool->Preallocate(*e, 2000));
  EXPECT_EQ(pool->Len(), 2000);
  EXPECT_EQ(pool->AvailableCount(), 2000);
  EXPECT_EQ(initialised, 2000);
  EXPECT_EQ(e->terminal.AddedCharacters.size(), 2000u);

  // With a maximum of 1, a second Emit has nothing to hand out while the first particle is in use,
  // so it returns null and callers must check for that.
  auto one = *NewParticlePool({"o"}, 1, nullptr);
  Character* p = one->Emit(*e, {4, 4}, "", true, {}, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->motion.CurrentCoord, (Coord{4, 4}));
  EXPECT_TRUE(p->IsVisible);
  // The 2000 preallocated particles share this engine, so a count of 1 also shows that
  // preallocating activates none of them.
  EXPECT_EQ(e->ActiveCount(), 1);
  EXPECT_EQ(one->Emit(*e, {1, 1}, "", true, {}, nullptr), nullptr);  // at its maximum
  one->Reclaim(*e, *p, false, true);
  one->Reclaim(*e, *p, false, true);  // twice: still one free entry
  EXPECT_EQ(one->AvailableCount(), 1);
  EXPECT_TRUE(p->IsVisible);  // not hidden: stays drawn where it stopped
  EXPECT_EQ(e->ActiveCount(), 0);
  // The maximum bounds how many particles exist, not how often they are emitted. The reused one
  // takes the given symbol, though "x" is not in the pool's list, and becomes hidden again
  // although Reclaim had left it visible.
  Character* again = one->Emit(*e, {2, 2}, "x", false, {}, nullptr);
  EXPECT_EQ(again, p);
  EXPECT_EQ(p->InputSymbol, "x");
  EXPECT_EQ(p->animation.currentVisual->Symbol, "x");
  EXPECT_FALSE(p->IsVisible);

  // Last in, first out.
  auto lifo = *NewParticlePool({"l"}, 0, nullptr);
  // A maximum of 0 does not stop the pool from making particles: both calls return one.
  Character* a = lifo->Acquire(*e, "", {});
  Character* b = lifo->Acquire(*e, "", {});
  lifo->Reclaim(*e, *a, true, true);
  lifo->Reclaim(*e, *b, true, true);
  EXPECT_EQ(lifo->Acquire(*e, "", {}), b);
  EXPECT_EQ(lifo->Acquire(*e, "", {}), a);

  // A scene end reclaims through the registered callback.
  Character* s = lifo->Acquire(*e, "", {});
  Scene* sc = s->animation.NewScene("puff", {});
  // A single frame of duration 1 lets the one Update below finish the scene and raise the event.
  ASSERT_TRUE(sc->AddFrame("s", 1, {}));
  lifo->ReclaimOnEvent(*s, SceneComplete, SceneCaller("puff"), true, true);
  e->terminal.SetCharacterVisibility(*s, true);
  e->ActivateScene(*s, "puff");
  e->Activate(*s);
  e->Update();
  EXPECT_FALSE(s->IsVisible);
  // Both earlier particles were acquired again above, so the one free entry is the particle
  // reclaimed by the callback.
  EXPECT_EQ(lifo->AvailableCount(), 1);
}

TEST(SpanningTreeTest, WalkersAndLinks) {
  auto e = NewHostEngine("abc\ndef", {.Width = 10, .Height = 4}, 9, 0.05);
  Terminal& t = e->terminal;
  Character& a = *t.InputCharacters[0];
  Character& b = *t.InputCharacters[1];
  LinkCharacters(b, a);
  // The second call, with the ends swapped, adds no duplicate: each side still lists the other
  // once.
  LinkCharacters(a, b);
  EXPECT_EQ(a.Links, (std::vector<Character*>{&b}));
  EXPECT_EQ(b.Links, (std::vector<Character*>{&a}));
  for (auto& c : t.Characters) c->Links.clear();

  auto prims = *NewPrimsSimple(*e, nullptr, true);
  // The limit of 40 steps turns a walker that never completes into a failed check instead of a
  // hang.
  for (int i = 0; i < 40 && !prims.Complete; i++) prims.Step(*e);
  EXPECT_TRUE(prims.Complete);
  EXPECT_EQ(prims.CharLinkOrder.size(), 6u);
  for (auto& c : t.Characters) c->Links.clear();

  auto weighted = *NewPrimsWeighted(*e, &a, true);
  for (int i = 0; i < 40 && !weighted.Complete; i++) weighted.Step(*e);
  EXPECT_EQ(weighted.CharLinkOrder.size(), 6u);
  for (auto& c : t.Characters) c->Links.clear();

  auto back = *NewRecursiveBacktracker(*e, &b, false);
  for (int i = 0; i < 40 && !back.Complete; i++) back.Step(*e);
  EXPECT_EQ(back.CharLinkOrder.size(), 6u);

  // No character at a random start fails without retrying.
  auto empty = NewHostEngine("", {.Width = 10, .Height = 4}, 1, 0.05);
  EXPECT_TRUE(NewPrimsSimple(*empty, nullptr, false).error().SameAs(ErrNoStartingCharacter));

  // A one-character text.
  auto single = NewHostEngine("x", {.Width = 5, .Height = 2}, 1, 0.05);
  auto p1 = *NewPrimsSimple(*single, nullptr, true);
  p1.Step(*single);
  // Even with nothing to link, completion shows only on the second step.
  EXPECT_FALSE(p1.Complete);
  p1.Step(*single);
  EXPECT_TRUE(p1.Complete);
  auto r1 = *NewRecursiveBacktracker(*single, nullptr, true);
  r1.Step(*single);
  EXPECT_NE(r1.StackLastPopped, nullptr);
  EXPECT_FALSE(r1.Complete);
  r1.Step(*single);
  EXPECT_TRUE(r1.Complete);
}

TEST(SpanningTreeTest, BreadthFirstOverAChainOfFive) {
  auto e = NewHostEngine("abcde", {.Width = 10, .Height = 2}, 1, 0.05);
  auto& in = e->terminal.InputCharacters;
  for (size_t i = 0; i + 1 < in.size(); i++) LinkCharacters(*in[i], *in[i + 1]);
  auto bfs = *NewBreadthFirst(*e, in[0], false);
  std::vector<size_t> perStep;
  for (int i = 0; i < 6; i++) {
    bfs.Step();
    perStep.push_back(bfs.ExploredLastStep.size());
    // The start is not counted in any step: four steps reach b, c, d and e, the fifth finds
    // nothing, and the sixth sets Complete.
    EXPECT_EQ(bfs.Complete, i == 5) << i;
  }
  EXPECT_EQ(perStep, (std::vector<size_t>{1, 1, 1, 1, 0, 0}));
  EXPECT_EQ(bfs.CharExploreOrder.back(), in[4]);
}

}  // namespace
}  // namespace lumorance
