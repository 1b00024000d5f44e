#include "base/format.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace base {
namespace {

struct Named {
  std::string String() const { return "named"; }
};

TEST(Sprintf, Verbs) {
  struct Case {
    std::string got, want;
  };
  std::vector<std::string> list = {"a", "b"};
  Error boom("boom");
  std::optional<Error> none;
  const Case cases[] = {
      {Sprintf("%d", 3), "3"},
      {Sprintf("%d", -42), "-42"},
      {Sprintf("%d", uint64_t(18446744073709551615ull)), "18446744073709551615"},
      {Sprintf("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042"},
      {Sprintf("%+d", 5), "+5"},
      {Sprintf("%s and %v", "text", std::string("more")), "text and more"},
      {Sprintf("%v", list), "[a b]"},
      {Sprintf("%v", std::vector<int>{1, 2, 3}), "[1 2 3]"},
      {Sprintf("%q", list), "[\"a\" \"b\"]"},
      {Sprintf("%v", std::vector<std::string>{}), "[]"},
      {Sprintf("%3d", std::vector<int>{1, 22}), "[  1  22]"},
      {Sprintf("%x", std::vector<int>{255, 16}), "[ff 10]"},
      {Sprintf("%v", boom), "boom"},
      {Sprintf("%s", boom), "boom"},
      {Sprintf("%v", none), "<nil>"},
      {Sprintf("%v", Named{}), "named"},
      {Sprintf("%t %v", true, false), "true false"},
      {Sprintf("%c%c", 'h', char32_t(0x00e9)), "h\xc3\xa9"},
      {Sprintf("%x %X %#x", 255, 255, 255), "ff FF 0xff"},
      {Sprintf("%x", "hi"), "6869"},
      {Sprintf("%o %b", 8, 5), "10 101"},
      {Sprintf("%U", char32_t(0x1F600)), "U+1F600"},
      {Sprintf("%.2f", 3.14159), "3.14"},
      {Sprintf("%f", 1.5), "1.500000"},
      {Sprintf("%e", 1234.5678), "1.234568e+03"},
      {Sprintf("%v", 1.5), "1.5"},
      {Sprintf("%v", 42.0), "42"},
      {Sprintf("%v", 1e6), "1e+06"},
      {Sprintf("%v", 123456.0), "123456"},
      {Sprintf("%v", 0.0001), "0.0001"},
      {Sprintf("%v", 0.00001), "1e-05"},
      {Sprintf("%g", 100000000.0), "1e+08"},
      {Sprintf("%.3g", 3.14159), "3.14"},
      {Sprintf("%v", std::chrono::milliseconds(1500)), "1.5s"},
      {Sprintf("%d", std::chrono::nanoseconds(7)), "7"},
      {Sprintf("%8s|%-4s|", "ab", "c"), "      ab|c   |"},
      {Sprintf("%.2s", "h\xc3\xa9llo"), "h\xc3\xa9"},
      {Sprintf("100%%"), "100%"},
      // Mistakes are visible in the text rather than fatal.
      {Sprintf("%d", "x"), "%!d(string=x)"},
      {Sprintf("%d %d", 1), "1 %!d(MISSING)"},
      {Sprintf("%d", 1, "extra"), "1%!(EXTRA string=extra)"},
      {Sprintf("%w", 3), "%!w(int=3)"},
      {Sprintf("trailing %"), "trailing %!(NOVERB)"},
      {Sprintf("%4444444444d", 1), "%!(NOVERB)%!(EXTRA int=1)"},
      {Sprintf("%.99999999d", 1), "%!(NOVERB)%!(EXTRA int=1)"},
      {Sprintf("%*d|%-*d", 3, 7, 3, 8), "  7|8  "},
      {Sprintf("%*d", int64_t(1) << 40, 7), "%!(BADWIDTH)7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Sprintf, LargePrecisions) {
  EXPECT_EQ(Sprintf("%.600f", 1.0), "1." + std::string(600, '0'));
  EXPECT_EQ(Sprintf("%.1000d", 5), std::string(999, '0') + "5");
  EXPECT_EQ(Sprintf("%.3e", 1e300), "1.000e+300");
}

TEST(Quote, Escapes) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\tnl\ncr\r", "\"tab\\tnl\\ncr\\r\""},
      {"\a\b\f\v", "\"\\a\\b\\f\\v\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"\x1b[0m", "\"\\x1b[0m\""},
      {"\x7f", "\"\\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},              // printable letters stay
      {"\xe4\xb8\xad\xe6\x96\x87", "\"\xe4\xb8\xad\xe6\x96\x87\""},
      {"bad\xff", "\"bad\\xff\""},                        // invalid UTF-8 byte
      {"\xc2\xa0", "\"\\u00a0\""},                        // no-break space does not print
      {"\xe2\x80\xa8", "\"\\u2028\""},                    // line separator
      {"\xf3\xa0\x80\x81", "\"\\U000e0001\""},            // tag character
      {"'single'", "\"'single'\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quote(c.in), c.want) << c.in;
    // Unquote takes the text between the quotes back to what it was.
    EXPECT_EQ(Unquote(c.want.substr(1, c.want.size() - 2)), c.in) << c.want;
  }
  EXPECT_EQ(Unquote("\\101\\u00e9 \\x41"), "A\u00e9 A");
  for (const char* bad : {"a\\", "bare\"quote", "raw\nline", "\\q", "\\x1", "\\400", "\\ud800"}) {
    EXPECT_EQ(Unquote(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(Sprintf("%q", "a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(Sprintf("%q", 'x'), "'x'");
  EXPECT_EQ(Sprintf("%q", char32_t('\'')), "'\\''");
  EXPECT_EQ(Sprintf("%#q", "raw"), "`raw`");
}

TEST(Errorf, ConstantTextAndFormatting) {
  EXPECT_EQ(Errorf("plain text").Message(), "plain text");
  EXPECT_EQ(Errorf("n=%d", 3).Message(), "n=3");
  EXPECT_EQ(Errorf("server name %q is longer than %d characters", "abcdefghijklmnop", 14).Message(),
            "server name \"abcdefghijklmnop\" is longer than 14 characters");
}

TEST(Errorf, WrapKeepsCause) {
  Error sentinel("connection broken", "broken");
  Error wrapped = Errorf("failed to connect to daemon: %w", sentinel);
  EXPECT_EQ(wrapped.Message(), "failed to connect to daemon: connection broken");
  ASSERT_NE(wrapped.Cause(), nullptr);
  EXPECT_TRUE(wrapped.Cause()->SameAs(sentinel));
  EXPECT_TRUE(wrapped.Is(sentinel));
  EXPECT_TRUE(wrapped.HasCode("broken"));
  EXPECT_EQ(wrapped.FirstCode(), "broken");

  Error twice = Errorf("outer: %w", wrapped);
  EXPECT_TRUE(twice.Is(sentinel));
  EXPECT_EQ(twice.Message(), "outer: failed to connect to daemon: connection broken");

  // %v prints the text but does not wrap.
  Error printed = Errorf("outer: %v", sentinel);
  EXPECT_EQ(printed.Cause(), nullptr);
  EXPECT_FALSE(printed.Is(sentinel));
}

}  // namespace
}  // namespace base
