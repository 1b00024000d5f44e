/*
 * Checks that row keys compare by type as well as value, and that selections report only real
 * changes of membership. The selection tests go partly through the Selector interface, where plain
 * values first become row keys, and partly through the typed methods. Death tests cover a key
 * whose type differs from that of its selection, which ends the process with a message.
 */
#include "vexa/ui/rowkeys.h"

#include <gtest/gtest.h>

#include <string>

namespace vexa::ui {
namespace {

// Neither an integer nor a text, so its keys take the shared-value path, where equality compares
// the pointed-to values, not the pointers.
struct point {
  int x = 0, y = 0;
  bool operator==(const point&) const = default;
};

TEST(UIRowKey, EqualByTypeAndValue) {
  EXPECT_EQ(RowKey(3), RowKey(3));
  EXPECT_NE(RowKey(3), RowKey(4));
  EXPECT_NE(RowKey(3), RowKey(int64_t{3})) << "int and int64 are different types";
  EXPECT_NE(RowKey(3), RowKey(uint32_t{3}));
  EXPECT_EQ(RowKey("a"), RowKey(std::string("a")));
  EXPECT_EQ(RowKey(std::string_view("a")), RowKey("a"));
  EXPECT_NE(RowKey("3"), RowKey(3));
  EXPECT_EQ(RowKey(point{1, 2}), RowKey(point{1, 2}));
  EXPECT_NE(RowKey(point{1, 2}), RowKey(point{2, 1}));
  EXPECT_EQ(RowKey(), RowKey());
  // An empty key has no type at all, so it differs even from a zero integer.
  EXPECT_NE(RowKey(), RowKey(0));
  EXPECT_EQ(*RowKey(uint32_t{7}).get<uint32_t>(), 7u);
  EXPECT_EQ(RowKey(7).get<std::string>(), nullptr);
  EXPECT_EQ(RowKey(3).element().hash(), ElementKey(3).hash()) << "a row keyed 3 is the element keyed 3";
  EXPECT_EQ(RowKey("k").element().hash(), ElementKey("k").hash());
}

TEST(UISelection, SetsReportChangesOnly) {
  Selection<std::string> sel;
  Selector& s = sel;
  EXPECT_EQ(sel.Len(), 0);
  EXPECT_FALSE(s.clear()) << "an empty selection held nothing";
  EXPECT_FALSE(s.set("a", false)) << "removing an absent key changes nothing";
  EXPECT_TRUE(s.set("a", true));
  EXPECT_FALSE(s.set("a", true)) << "already present";
  EXPECT_TRUE(s.has("a"));
  EXPECT_EQ(s.size(), 1);
  EXPECT_TRUE(s.clear());
  EXPECT_FALSE(sel.Has("a"));

  // The set inside is created by the first Add; until then Remove and All return without touching
  // anything.
  Selection<int> zero;
  zero.Remove(4);
  EXPECT_EQ(zero.Len(), 0);
  int seen = 0;
  zero.All([&](const int&) { return ++seen, true; });
  EXPECT_EQ(seen, 0);
  zero.Add(1);
  zero.Add(2);
  zero.Add(3);
  zero.All([&](const int&) { return ++seen, false; });
  EXPECT_EQ(seen, 1) << "stopping after the first key yields one";
}

TEST(UISelectionDeathTest, AKeyOfAnotherTypeStops) {
  Selection<std::string> sel;
  EXPECT_DEATH(static_cast<Selector&>(sel).has(RowKey(5)), "ui: a row's key is a int, not the string of its Selection");
  // Here int32_t is int, which is named before the sized integer names apply, so the message says
  // int but int64.
  Selection<int32_t> ints;
  EXPECT_DEATH(static_cast<Selector&>(ints).set(RowKey(int64_t{5}), true), "ui: a row's key is a int64, not the int of its Selection");
}

}  // namespace
}  // namespace vexa::ui
