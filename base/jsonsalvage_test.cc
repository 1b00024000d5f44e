#include "base/jsonsalvage.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json.h"

namespace base::json {
namespace {

TEST(JsonSalvage, KeepsWhatComesBeforeTheBreak) {
  struct row {
    std::string in, text, broke;
    bool cut;
  } rows[] = {
      // Whole texts pass as they are.
      {R"({"a":[1,2],"b":"x"})", R"({"a":[1,2],"b":"x"})", "-", false},
      {R"(  [true, null] )", R"([true,null])", "-", false},
      // Cut in a string: kept up to there and closed; a half escape or UTF-8 sequence goes.
      {R"({"a":[1,2],"b":"xy)", R"({"a":[1,2],"b":"xy"})", "/b", true},
      {R"({"t":"ab\u00)", R"({"t":"ab"})", "/t", true},
      {R"({"t":"line\)", R"({"t":"line"})", "/t", true},
      {"{\"t\":\"caf\xc3", R"({"t":"caf"})", "/t", true},
      {R"({"u":[{"p":"x","t":"y"},{"p":"z","t":"w)", R"({"u":[{"p":"x","t":"y"},{"p":"z","t":"w"}]})", "/u/1/t", true},
      // A number or literal the text ends in may be short of its end: left out.
      {R"({"a":[1,2)", R"({"a":[1]})", "/a", false},
      {R"({"a":1,"b":tr)", R"({"a":1})", "", false},
      {R"({"a":[1,2])", R"({"a":[1,2]})", "", false},
      // A member whose name or value never came is left out.
      {R"({"a":1,"k)", R"({"a":1})", "", false},
      {R"({"a":1,"k":)", R"({"a":1})", "", false},
      // A fault part way is a break too.
      {R"([1,2 x,3])", R"([1,2])", "", false},
      {"{\"t\":\"a\x01b\"}", R"({"t":"a"})", "/t", true},
      {R"({"a/b~":{"c":"d)", R"({"a/b~":{"c":"d"}})", "/a~1b~0/c", true},
      // Nothing of a value: nothing at all.
      {"garbage", "", "", false},
      {"", "", "", false},
  };
  for (const auto& r : rows) {
    Salvaged s = Salvage(r.in);
    EXPECT_EQ(s.text, r.text) << r.in;
    EXPECT_EQ(s.broke.value_or("-"), r.broke) << r.in;
    EXPECT_EQ(s.cut, r.cut) << r.in;
    if (!s.text.empty()) {
      EXPECT_TRUE(Valid(s.text)) << r.in;
    }
  }
}

// Deep nesting and a long garbage text end in bounded work, without exhausting the stack.
TEST(JsonSalvage, DeepAndLongInputs) {
  Salvaged deep = Salvage(std::string(100000, '['));
  EXPECT_TRUE(Valid(deep.text));
  EXPECT_TRUE(deep.broke.has_value());
  Salvaged noise = Salvage(std::string(8 << 20, '\x9c'));
  EXPECT_EQ(noise.text, "");
  std::string big = R"({"t":")" + std::string(8 << 20, 'a');
  Salvaged text = Salvage(big);
  EXPECT_EQ(text.text.size(), big.size() + 2);
  EXPECT_TRUE(text.cut);
}

}  // namespace
}  // namespace base::json
