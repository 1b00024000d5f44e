// The counted list: reading leaves its count, and every way of writing moves it, so that a
// reader that saw the count unmoved may keep what it made of the list.

#include "cmd/dravo/core/counted.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dravo::app {
namespace {

using list = countedList<std::string>;

// The reads go through a const reference, because overloads are picked by the constness of the
// expression: ranging over l itself would call the non-const begin and end and move the count.
TEST(CountedList, ReadingLeavesTheCount) {
  list l = {"a", "b"};
  const uint64_t was = l.changes();
  const list& r = l;
  size_t n = 0;
  for (const std::string& s : r) n += s.size();
  n += r[0].size() + r.front().size() + r.back().size() + r.all().size() + l.size();
  // The conversion operator is const and hands out the list's own vector, so v refers to it
  // without a copy or a count.
  const std::vector<std::string>& v = l;
  n += v.size();
  // The loop gives 1+1, the second sum 1+1+1+2+2, and v.size() 2: 11 in all.
  EXPECT_EQ(n, 11u);
  EXPECT_FALSE(l.empty());
  EXPECT_TRUE(l == std::vector<std::string>({"a", "b"}));
  EXPECT_EQ(l.changes(), was);
}

TEST(CountedList, EveryWayOfWritingCounts) {
  const std::vector<std::pair<std::string, std::function<void(list&)>>> writes = {
      {"an element", [](list& l) { l[0] = "x"; }},
      {"the front", [](list& l) { l.front() += "x"; }},
      {"the back", [](list& l) { l.back() += "x"; }},
      {"through an iteration", [](list& l) {
         // The non-const begin and end each count, so this adds two however many elements are
         // changed.
         for (std::string& s : l) s += "x";
       }},
      {"an append", [](list& l) { l.push_back("c"); }},
      {"an emplace", [](list& l) { l.emplace_back("c"); }},
      {"an insert", [](list& l) { l.insert(l.cbegin(), "c"); }},
      {"an erase", [](list& l) { l.erase(l.cbegin()); }},
      {"a removal by a test", [](list& l) { std::erase_if(l.edit(), [](const std::string& s) { return s == "a"; }); }},
      {"a clear", [](list& l) { l.clear(); }},
      {"a vector assigned", [](list& l) { l = std::vector<std::string>{"a", "b"}; }},
      {"a list assigned", [](list& l) { l = {"a", "b"}; }},
      {"a copy assigned", [](list& l) {
         // Assignment raises l's own count from 0 to 1; taking over other's count, which is 0,
         // would look like no change.
         const list other = {"a", "b"};
         l = other;
       }},
      {"a list moved in", [](list& l) { l = list{"a", "b"}; }},
      {"moved from", [](list& l) { list taken = std::move(l); }},
  };
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    // A fresh list for each write starts at count 0, so no entry can pass on an earlier one's
    // change.
    list l = {"a", "b"};
    const uint64_t was = l.changes();
    write(l);
    // Only a difference is checked, since ways of writing may add one or more.
    EXPECT_NE(l.changes(), was);
  }
}

using map = countedMap<std::string, int>;

TEST(CountedMap, FindingLeavesTheCountAndWritingMovesIt) {
  map m = {{"a", 1}, {"b", 2}};
  const uint64_t was = m.changes();
  const map& r = m;
  int sum = 0;
  for (const auto& [k, v] : r) sum += v;
  const std::string_view key = "b";
  // The map's find and end exist only as const, so even a non-const map is merely read here; the
  // transparent std::less<> lets a string_view be the key.
  if (auto it = m.find(key); it != m.end()) sum += it->second;
  // Walking adds 1+2, and the entry found under "b" adds 2 more.
  EXPECT_EQ(sum, 5);
  EXPECT_TRUE(m.contains("a"));
  EXPECT_FALSE(m.contains("c"));
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(m.changes(), was) << "reading";

  const std::vector<std::pair<std::string, std::function<void(map&)>>> writes = {
      {"an entry asked for", [](map& w) { w["a"] = 3; }},
      {"an entry added", [](map& w) { w[std::string("c")] = 3; }},
      {"a clear", [](map& w) { w.clear(); }},
      {"a list assigned", [](map& w) { w = {{"c", 3}}; }},
      {"a map moved in", [](map& w) {
         // Filling next moves only next's count; w's moves at the assignment, by its own
         // increment.
         map next;
         next["c"] = 3;
         w = std::move(next);
       }},
      {"a change by a test", [](map& w) { w.edit().erase("a"); }},
  };
  for (const auto& [what, write] : writes) {
    SCOPED_TRACE(what);
    map w = {{"a", 1}, {"b", 2}};
    const uint64_t before = w.changes();
    write(w);
    EXPECT_NE(w.changes(), before);
  }
}

}  // namespace
}  // namespace dravo::app
