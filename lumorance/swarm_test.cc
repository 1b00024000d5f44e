#include "lumorance/swarm.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lumorance/host.h"

namespace lumorance {
namespace {

std::vector<size_t> sizes(const Swarm& fx) {
  std::vector<size_t> out;
  for (const auto& s : fx.swarms()) out.push_back(s.size());
  return out;
}

TEST(SwarmTest, SwarmSizesRoundToEvenAndShortTailsMerge) {
  struct Case {
    int chars;
    std::vector<size_t> want;
  } cases[] = {
      {95, {10, 10, 10, 10, 10, 10, 10, 10, 10, 5}},
      {91, {9, 9, 9, 9, 9, 9, 9, 9, 9, 10}},
      {25, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1}},  // 2.5 rounds to 2; 1 is not below 2 / 2
      {0, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.chars);
    auto e = NewHostEngine(std::string(size_t(k.chars), 'x'), {.Width = 120, .Height = 10}, 1, 0.05);
    Swarm fx(DefaultSwarmConfig());
    ASSERT_TRUE(fx.Build(*e));
    EXPECT_EQ(sizes(fx), k.want);
  }
  // The swarm holding the start of the text flies last.
  auto e = NewHostEngine("abcdefghij\nklmnopqrst", {.Width = 30, .Height = 8}, 1, 0.05);
  Swarm fx(DefaultSwarmConfig());
  ASSERT_TRUE(fx.Build(*e));
  ASSERT_EQ(fx.swarms().size(), 10u);
  EXPECT_EQ(fx.swarms().front().front()->InputSymbol, "a");
  EXPECT_EQ(fx.swarms().back().back()->InputSymbol, "t");

  // A size past what an int holds is one short swarm with nothing to merge into; no number, swarms of 1.
  for (double size : {1e300, HUGE_VAL, std::nan("")}) {
    auto e = NewHostEngine(std::string(95, 'x'), {.Width = 120, .Height = 10}, 1, 0.05);
    auto cfg = DefaultSwarmConfig();
    cfg.SwarmSize = size;
    auto st = Swarm(cfg).Build(*e);
    if (std::isnan(size)) {
      ASSERT_TRUE(st);
    } else {
      ASSERT_FALSE(st) << size;
      EXPECT_EQ(st.error().Message(), "swarm: no preceding swarm to merge the last one into");
    }
  }
  auto cfg = DefaultSwarmConfig();
  cfg.SwarmSize = 4;  // one swarm of 1, below 4 / 2, with nothing before it
  auto one = NewHostEngine("a", {.Width = 10, .Height = 4}, 1, 0.05);
  auto st = Swarm(cfg).Build(*one);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "swarm: no preceding swarm to merge the last one into");
  cfg = DefaultSwarmConfig();
  cfg.BaseColors.clear();
  st = Swarm(cfg).Build(*one);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "swarm: BaseColors needs at least one colour");
}

TEST(SwarmTest, MembersChainAreasThenLand) {
  auto cfg = DefaultSwarmConfig();
  cfg.SwarmAreaCountLow = cfg.SwarmAreaCountHigh = 3;
  auto e = NewHostEngine("abcdefghij\nklmnopqrst", {.Width = 40, .Height = 12}, 5, 0.05);
  Swarm fx(cfg);
  ASSERT_TRUE(fx.Build(*e));
  Character* a = e->terminal.InputCharacters[0];
  std::vector<std::string> ids;
  for (size_t i = 0; i < a->motion.paths.Len(); i++) ids.push_back(a->motion.paths.At(i)->ID);
  // Repeated centres give fewer distinct areas; with three distinct ones the ids run as below.
  ASSERT_GE(ids.size(), 4u);
  EXPECT_EQ(ids[0], "0_swarm_area");
  EXPECT_EQ(ids[1], "1");
  EXPECT_EQ(ids[2], "2");
  if (ids.size() == 10) {
    EXPECT_EQ(ids, (std::vector<std::string>{"0_swarm_area", "1", "2", "1_swarm_area", "4", "5", "2_swarm_area", "7",
                                             "8", "9"}));
  }
  EXPECT_FALSE(a->IsVisible);
  ASSERT_TRUE(fx.Advance(*e));
  EXPECT_TRUE(e->terminal.InputCharacters[19]->IsVisible);  // the last swarm holds the end
  int calls = 0;
  while (fx.Advance(*e)) ASSERT_LT(++calls, 20000);
  for (Character* c : e->terminal.InputCharacters) {
    EXPECT_EQ(c->motion.CurrentCoord, c->InputCoord);
    EXPECT_EQ(c->Layer, 0);
  }
}

}  // namespace
}  // namespace lumorance
