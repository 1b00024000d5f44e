/*
 * Compares the ECMAScript number and text functions with two kinds of expectation: rows of a
 * tab-separated table read at run time, and small tables written into the tests. In the file, the
 * first field of a row picks the function, the next fields are its arguments and the last is the
 * wanted result. Doubles are held there as the hex of their bits and texts as the hex of their
 * bytes, which fromHex and textOf decode. Most double results go through sameDouble, so a zero of
 * the wrong sign fails.
 */
#include "quilan/internal/js/number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>

#include "base/textutil.h"

namespace quilan::js {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

uint64_t bitsOf(double x) { return std::bit_cast<uint64_t>(x); }

// Same double, every NaN counting as one.
::testing::AssertionResult sameDouble(double want, double got) {
  if (std::isnan(want) && std::isnan(got)) return ::testing::AssertionSuccess();
  // Comparing bits tells -0 from 0, which == would take as equal.
  if (bitsOf(want) == bitsOf(got)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "want " << Num(want) << " (" << std::hex << bitsOf(want)
                                       << ") got " << Num(got) << " (" << bitsOf(got) << ")";
}

// Takes lowercase digits, highest first: "3ff0000000000000" gives 1.0.
double fromHex(std::string_view h) {
  uint64_t v = 0;
  for (char c : h) v = v * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  return std::bit_cast<double>(v);
}

// Two lowercase digits make one byte, so "c3a9" gives the two bytes of é. Hex lets an argument
// contain tabs or line ends without splitting its row.
std::string textOf(std::string_view h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) {
    auto nib = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    out += static_cast<char>(nib(h[i]) * 16 + nib(h[i + 1]));
  }
  return out;
}

// Every row of the tables Node 20 wrote (testdata/golden.js).
TEST(NumberTest, AgreesWithNode) {
  std::ifstream in(QUILAN_JS_TESTDATA "/golden.txt");
  ASSERT_TRUE(in) << "golden.txt missing";
  std::string line;
  int rows = 0, bad = 0;
  while (std::getline(in, line)) {
    auto f = base::text::Split(line, '\t');
    // A name, one argument and the result are the least a row can have; functions of two arguments
    // also read f[2].
    ASSERT_GE(f.size(), 3u) << line;
    std::string_view fn = f[0];
    std::string_view want = f.back();
    ++rows;
    auto dbl = [&](double got) {
      auto r = sameDouble(fromHex(want), got);
      // bad grows on each mismatch but only the first 29 are printed; the final check on bad still
      // fails for the rest.
      if (!r && ++bad < 30) ADD_FAILURE() << line << ": " << r.message();
    };
    auto txt = [&](std::string_view got) {
      if (got != textOf(want) && ++bad < 30) {
        ADD_FAILURE() << line << ": want \"" << textOf(want) << "\" got \"" << got << "\"";
      }
    };
    // The first argument is decoded as a double just for these functions; for the others it is
    // text and x stays unused.
    double x = fn == "Round" || fn == "Sign" || fn == "Num" || fn == "ToFixed0" || fn == "Atan" ||
                       fn == "Sin" || fn == "Cos" || fn == "Atan2" || fn == "Hypot"
                   ? fromHex(f[1])
                   : 0;
    std::string s = textOf(f[1]);
    if (fn == "Round") dbl(Round(x));
    else if (fn == "Sign") dbl(Sign(x));
    else if (fn == "Num") txt(Num(x));
    else if (fn == "ToFixed0") txt(ToFixed0(x));
    else if (fn == "Atan") dbl(Atan(x));
    else if (fn == "Sin") dbl(Sin(x));
    else if (fn == "Cos") dbl(Cos(x));
    else if (fn == "Atan2") dbl(Atan2(x, fromHex(f[2])));
    else if (fn == "Hypot") {
      double v[] = {x, fromHex(f[2])};
      dbl(Hypot(v));
    } else if (fn == "Number") dbl(Number(s));
    else if (fn == "ParseFloat") dbl(ParseFloat(s));
    else if (fn == "ParseIntPrefix") dbl(ParseIntPrefix(s, std::stoi(std::string(f[2]))));
    else if (fn == "Trim") txt(Trim(s));
    else if (fn == "TrimStart") txt(TrimStart(s));
    else if (fn == "TrimEnd") txt(TrimEnd(s));
    else if (fn == "Len") {
      // The wanted length is decimal too, so it bypasses dbl and txt.
      if (Len(s) != std::stoll(std::string(want)) && ++bad < 30) ADD_FAILURE() << line;
    } else {
      ADD_FAILURE() << "unknown function " << fn;
    }
  }
  // An empty or cut-off table would leave bad at 0, so the row count is checked as well.
  EXPECT_GT(rows, 10000);
  EXPECT_EQ(bad, 0);
}

// Round and ToFixed0 part on negative halves: -2.5 gives -2 but "-3". 0.49999999999999994 must
// give 0, though adding 0.5 and taking the floor would give 1, because the sum rounds up to 1.0.
TEST(NumberTest, Rounding) {
  struct Case {
    double in, round;
    const char* fixed;
  } cases[] = {
      {2.5, 3, "3"},      {-2.5, -2, "-3"},  {-0.5, -0.0, "-1"}, {0.5, 1, "1"},
      {-0.4, -0.0, "-0"}, {-0.0, -0.0, "0"}, {1.45, 1, "1"},     {0.49999999999999994, 0, "0"},
      {1e21, 1e21, "1e+21"}, {1152921504606846976.0, 1152921504606846976.0, "1152921504606846976"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(sameDouble(c.round, Round(c.in))) << c.in;
    EXPECT_EQ(ToFixed0(c.in), c.fixed) << c.in;
  }
  EXPECT_TRUE(std::isnan(Round(kNaN)));
  EXPECT_EQ(ToFixed0(kNaN), "NaN");
  EXPECT_EQ(Or(0, 7), 7);
  EXPECT_EQ(Or(kNaN, 7), 7);
  EXPECT_EQ(Or(-3, 7), -3);
  EXPECT_TRUE(sameDouble(-0.0, Sign(-0.0)));
}

// 1152921504606846976 prints here as its shortest round-trip digits padded with zeros, whereas
// ToFixed0 prints it exactly.
TEST(NumberTest, NumberText) {
  struct Case {
    double in;
    const char* want;
  } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"}, {1e21, "1e+21"}, {1e20, "100000000000000000000"},
      {0.000001, "0.000001"}, {1e-7, "1e-7"}, {-0.0, "0"}, {1.23e-18, "1.23e-18"},
      {123456789012345680000.0, "123456789012345680000"}, {1152921504606846976.0, "1152921504606847000"},
      {1.5, "1.5"}, {-kInf, "-Infinity"}, {kNaN, "NaN"}, {5e-324, "5e-324"}, {-12, "-12"},
  };
  for (const auto& c : cases) EXPECT_EQ(Num(c.in), c.want);
  // This value is just past 2^53 and has no exact double, so a detour through double would change
  // the last digit.
  EXPECT_EQ(Int(-9007199254740993), "-9007199254740993");
}

// Number must use up the whole text, while ParseFloat keeps the longest valid prefix: "12px" gives
// NaN and 12, and "0x1F" gives 31 and 0.
TEST(NumberTest, ReadingText) {
  struct Case {
    const char* in;
    double number, parseFloat;
  } cases[] = {
      {" 42 ", 42, 42},          {"", 0, kNaN},          {"0x1F", 31, 0},
      {"0b102", kNaN, 0},        {"-0x1", kNaN, -0.0},   {"1e3", 1000, 1000},
      {"1e", kNaN, 1},           {"Infinity", kInf, kInf}, {"infinity", kNaN, kNaN},
      {"  3.14abc", kNaN, 3.14}, {"-.5e1x", kNaN, -5},   {"e5", kNaN, kNaN},
      {"Infinityx", kNaN, kInf}, {".5", 0.5, 0.5},       {"5.", 5, 5},
      {"12px", kNaN, 12},        {"1_000", kNaN, 1},     {"0x", kNaN, 0},
      {"1e400", kInf, kInf},     {"-1e-400", -0.0, -0.0},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(sameDouble(c.number, Number(c.in))) << "Number " << c.in;
    EXPECT_TRUE(sameDouble(c.parseFloat, ParseFloat(c.in))) << "ParseFloat " << c.in;
  }
  struct IntCase {
    const char* in;
    int radix;
    double want;
  } ints[] = {
      {"0x1A", 16, 26}, {"  -12abc", 10, -12}, {"z", 36, 35},
      {"9007199254740993", 10, 9007199254740992.0}, {"", 10, kNaN}, {"-0", 10, -0.0},
  };
  for (const auto& c : ints) EXPECT_TRUE(sameDouble(c.want, ParseIntPrefix(c.in, c.radix))) << c.in;
}

TEST(NumberTest, TextMeasures) {
  EXPECT_EQ(Len("a"), 1);
  EXPECT_EQ(Len("é"), 1);
  EXPECT_EQ(Len("😀"), 2);
  // A malformed byte counts as one unit.
  EXPECT_EQ(Len("\xff"), 1);
  EXPECT_EQ(Trim("\u3000x\uFEFF"), "x");
  EXPECT_EQ(Trim("\u200Bx"), "\u200Bx");
  EXPECT_FALSE(IsSpace(0x85));
  EXPECT_TRUE(IsSpace(0x205F));
}

TEST(NumberTest, Trigonometry) {
  // M_PI is only close to pi, so its sine is a tiny nonzero value.
  EXPECT_TRUE(sameDouble(1.2246467991473532e-16, Sin(M_PI)));
  EXPECT_TRUE(sameDouble(-1, Cos(M_PI)));
  EXPECT_TRUE(sameDouble(2.356194490192345, Atan2(1, -1)));
  EXPECT_TRUE(std::isnan(Sin(kInf)));
  double v1[] = {3, 4};
  double v2[] = {kNaN, kInf};
  double v3[] = {0, 0};
  EXPECT_EQ(Hypot(v1), 5);
  // An infinite argument wins over NaN.
  EXPECT_EQ(Hypot(v2), kInf);
  EXPECT_TRUE(sameDouble(0, Hypot(v3)));
}

TEST(NumberTest, DecodedValues) {
  Value list{Value::List{Value{int64_t{1}}, Value{std::string("a")}, Value{}}};
  // Null inside a list becomes empty text, hence the trailing comma; on its own it is "null".
  EXPECT_EQ(String(list), "1,a,");
  EXPECT_EQ(String(Value{Value::Map{}}), "[object Object]");
  EXPECT_EQ(String(Value{2.5}), "2.5");
  EXPECT_EQ(String(Value{}), "null");
  EXPECT_EQ(String(Value{false}), "false");
  EXPECT_FALSE(Truthy(Value{kNaN}));
  EXPECT_FALSE(Truthy(Value{std::string()}));
  EXPECT_FALSE(Truthy(Value{int64_t{0}}));
  EXPECT_TRUE(Truthy(Value{Value::List{}}));
}

}  // namespace
}  // namespace quilan::js
