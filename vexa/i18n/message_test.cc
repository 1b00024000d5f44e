/*
 * Checks message parsing and formatting through two helpers, one that parses a text and one that
 * also formats it. Syntax tests compare error texts, byte offsets and the node tree; format tests
 * compare output strings for plurals, numbers, other value kinds and pseudo-locales. The last test
 * needs a process in which linkTimes has not run, because that call changes how times are written
 * from then on.
 */
#include "vexa/i18n/message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace vexa::i18n {
namespace {

// Marks the test failed on a syntax error but still returns an empty Message, so the remaining
// expectations run.
Message parse(std::string_view s) {
  auto m = parseMessage(s);
  EXPECT_TRUE(m.has_value()) << s << ": " << (m ? "" : m.error().Message());
  return m ? *m : Message();
}

std::string render(std::string_view s, const Args& a = {}, std::string_view locale = "en") {
  return parse(s).Format(locale, a);
}

TEST(MessageSyntaxTest, Quoting) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"it''s", "it's"},
      {"'{a}' b", "{a} b"},
      {"don't", "don't"},
      {"'# and #", "'# and #"},
      {"x'", "x'"},
      {"'{never closed } }", "{never closed } }"},
      {"'{it''s}'", "{it's}"},
      {"{n, plural, other {'#' is #}}", "# is 5"},
      {"{n, plural, other {{k, select, other {# here}}}}", "# here"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.in, {{"n", V(5)}, {"k", V("x")}}), c.want) << c.in;
}

TEST(MessageSyntaxTest, Errors) {
  // Builds 33 nested selects, one more than the parser allows. Each opening part is 19 bytes long,
  // so the body at depth 33 begins at offset 33 * 19 = 627, where the error is reported.
  std::string deep;
  for (int i = 0; i < 33; ++i) deep += "{s, select, other {";
  deep += "x";
  for (int i = 0; i < 33; ++i) deep += "}}";
  // offset counts bytes to where the parser stood when it gave up, often just past the offending
  // word: 3 for {01}, after the digits.
  struct Case {
    std::string in;
    std::string err;
    int offset;
  } cases[] = {
      {"{n, plural, one {x}}", "the plural argument \"n\" has no other case", 20},
      {"{n, plural, few {a} few {b} other {c}}", "the plural argument \"n\" has the case few twice", 23},
      {"{01}", "\"01\" is not an argument name", 3},
      {"{a-b}", "expected , or } after the argument name \"a\"", 2},
      {"{n, number,}", "the number argument \"n\" has an empty style", 11},
      {"a } b", "unmatched }", 2},
      {deep, "arguments nest too deep", 33 * 19},
      {"{n, plural, =1. {x} other {y}}", "=1. is not a number", 15},
      {"{n, plural, =.5 {x} other {y}}", "=.5 is not a number", 15},
      {"{}", "an argument has no name", 1},
      {"{ n", "unclosed argument {n", 3},
      {"{n,}", "the argument \"n\" has no type", 3},
      {"{n, money}", "unknown argument type \"money\" (want number, date, time, plural, selectordinal or select)", 9},
      {"{n, number", "unclosed argument {n, number", 10},
      {"{n, date, short", "unclosed style", 15},
      {"{n, date, 'x}", "unclosed quote in a style", 13},
      {"{n, plural}", "expected , after plural", 10},
      {"{n, plural, offset:x other {}}", "offset: needs a number", 19},
      {"{n, plural, other {x}", "unclosed plural argument \"n\"", 21},
      {"{n, plural, lots {x} other {y}}", "\"lots\" is not a plural category (zero, one, two, few, many, other)", 16},
      {"{n, select, =1 {x} other {y}}", "expected a case of the select argument \"n\"", 12},
      {"{n, select, a b}", "expected { after the case a", 14},
      {"{n, select, a {x", "unclosed case a", 16},
      {"{n, plural, other {'#", "unclosed case other", 21},
  };
  for (const auto& c : cases) {
    auto m = parseMessage(c.in);
    // Must stop the test on success, since a result that holds a value has no error to read.
    ASSERT_FALSE(m.has_value()) << c.in;
    const auto* se = m.error().As<SyntaxError>();
    ASSERT_NE(se, nullptr);
    EXPECT_EQ(se->Err, c.err) << c.in;
    EXPECT_EQ(se->Offset, c.offset) << c.in;
  }
  auto m = parseMessage("a } b");
  EXPECT_EQ(m.error().Message(), "i18n: unmatched } at offset 2 of \"a } b\"");
}

TEST(MessageSyntaxTest, Tree) {
  Message m = parse("{n, plural, offset:1 =0 {none} one {one} other {# more}}");
  ASSERT_EQ(m.nodes().size(), 1u);
  const node& n = m.nodes()[0];
  EXPECT_EQ(n.kind, nodeKind::Plural);
  EXPECT_EQ(n.offset, 1);
  ASSERT_EQ(n.cases.size(), 3u);
  EXPECT_EQ(n.cases[0].key, "=0");
  EXPECT_EQ(m.Cases("n"), (std::vector<std::string>{"=0", "one", "other"}));
  EXPECT_TRUE(parseMessage("{n, plural, =1.5 {x} other {y}}").has_value());
  EXPECT_TRUE(parseMessage("{0} {_x}").has_value());
  EXPECT_EQ(parse("{n, number, ::percent group-off }").nodes()[0].style, "::percent group-off");
  EXPECT_EQ(parse("{n, date, {a} 'x}' }").nodes()[0].style, "{a} 'x}'");
  EXPECT_EQ(parse("a {b} c").String(), "a {b} c");

  Message a = parse("{n, plural, other {{n} by {who}}} {k, select, x {{n, number}} other {}}");
  // n is listed once as plural because the outer use comes first, and the typed use of it inside
  // the select adds nothing.
  EXPECT_EQ(a.Args(), (std::vector<Arg>{{"n", "plural"}, {"who", ""}, {"k", "select"}}));
  EXPECT_EQ(a.Cases("n"), (std::vector<std::string>{"other"}));
  EXPECT_EQ(parse("{x} {x, number}").Args(), (std::vector<Arg>{{"x", "number"}}));
}

TEST(MessageFormatTest, Plurals) {
  const char* dp = "{n, plural, one {Use at most # decimal place} other {Use at most # decimal places}}";
  EXPECT_EQ(render(dp, {{"n", V(1)}}), "Use at most 1 decimal place");
  EXPECT_EQ(render(dp, {{"n", V(1.0)}}), "Use at most 1 decimal place");
  EXPECT_EQ(render(dp, {{"n", V(2)}}), "Use at most 2 decimal places");
  // A text keeps its written fraction digits, and English has one only for 1 without any, so 1.0
  // as text takes other while the double 1.0 above takes one.
  EXPECT_EQ(render(dp, {{"n", V("1.0")}}), "Use at most 1.0 decimal places");
  EXPECT_EQ(render(dp, {{"n", V(1234567)}}), "Use at most 1,234,567 decimal places");
  EXPECT_EQ(render(dp, {{"n", V("abc")}}), "Use at most abc decimal places");

  const char* off = "{n, plural, offset:1 =0 {nobody} =1 {just {who}} one {{who} and # other} other {{who} and # others}}";
  // Exact cases compare the whole value, categories and # the value less the offset: 2 - 1 = 1
  // selects one and shows 1. For the 1 below, =1 wins although 1 - 1 = 0 would fall to other.
  EXPECT_EQ(render(off, {{"n", V(2)}, {"who", V("Ann")}}), "Ann and 1 other");
  EXPECT_EQ(render(off, {{"n", V(1)}, {"who", V("Ann")}}), "just Ann");
  EXPECT_EQ(render(off, {{"n", V(3)}, {"who", V("Ann")}}), "Ann and 2 others");
  // The offset is taken off a text with any number of fraction digits.
  std::string longFrac = "2." + std::string(600, '5');
  EXPECT_EQ(render("{n, plural, offset:1 other {#}}", {{"n", V(longFrac)}}).substr(0, 15), "1.5555555555555");

  const char* ex = "{n, plural, =1 {exactly one} =1.5 {one and a half} other {#}}";
  // Exact cases match by value, whatever fraction zeros the text has; the sign counts, so -1
  // misses =1.
  for (const char* one : {"1", "1.0", "1.00"}) EXPECT_EQ(render(ex, {{"n", V(one)}}), "exactly one") << one;
  EXPECT_EQ(render(ex, {{"n", V(-1)}}), "-1");
  EXPECT_EQ(render(ex, {{"n", V("1.50")}}), "one and a half");

  const char* ord = "{n, selectordinal, one {#st} two {#nd} few {#rd} other {#th}}";
  EXPECT_EQ(render(ord, {{"n", V(21)}}), "21st");
  EXPECT_EQ(render(ord, {{"n", V(12)}}), "12th");
  EXPECT_EQ(render(ord, {{"n", V(uint8_t{3})}}), "3rd");
  // Plural categories follow the plural locale, numbers the display locale.
  Message m = parse("{n, plural, one {one #} few {few #} many {many #} other {other #}}");
  // 5 is many in Russian; English rules would have given other.
  EXPECT_EQ(m.format("en", "ru", {{"n", V(5)}}), "many 5");
  EXPECT_EQ(m.Format("ru", {{"n", V(1.5)}}), "other 1,5");
  EXPECT_EQ(m.Format("ru", {{"n", V(Operands{21, 0, 0, 0, 0, 0})}}), "one 21");
}

TEST(MessageFormatTest, NumbersAndValues) {
  EXPECT_EQ(render("{v, number, percent}", {{"v", V(0.5)}}), "50%");
  EXPECT_EQ(render("{v, number, percent}", {{"v", V(0.5)}}, "de"), "50\u00A0%");
  // A tie goes to the even neighbour here: 2.5 gives 2, not 3.
  EXPECT_EQ(render("{v, number, integer}", {{"v", V(2.5)}}), "2");
  EXPECT_EQ(render("{v, number}", {{"v", V("1.50")}}), "1.50");
  EXPECT_EQ(render("{v, number, ::group-off}", {{"v", V(12345)}}), "12345");
  EXPECT_EQ(render("{v, number, ::.00}", {{"v", V(3)}}), "3.00");
  // This tie goes up instead, since rounding to even would give 2.34.
  EXPECT_EQ(render("{v, number, ::.0#}", {{"v", V("2.345")}}), "2.35");
  // The double sum is slightly above 0.3; the default of at most three fraction digits hides the
  // excess.
  EXPECT_EQ(render("{v, number}", {{"v", V(0.1 + 0.2)}}), "0.3");
  EXPECT_EQ(render("{v, number}", {{"v", V(1e21)}}), "1,000,000,000,000,000,000,000");
  // Large values keep their shortest digits: 1e23 is not written as the binary value's
  // 99999999999999991611392.
  EXPECT_EQ(render("{v, number, ::group-off}", {{"v", V(1e23)}}), "1" + std::string(23, '0'));
  EXPECT_EQ(render("{v, number, ::group-off}", {{"v", V(-1e300)}}), "-1" + std::string(300, '0'));
  EXPECT_EQ(render("{v, number, ::group-off}", {{"v", V(1e30f)}}), "1" + std::string(30, '0'));
  EXPECT_EQ(render("{v, number, ::group-off}", {{"v", V(-0.0)}}), "-0");
  EXPECT_EQ(render("{v, number, ::.000}", {{"v", V(0.000125)}}), "0.000");
  EXPECT_EQ(render("{v, number}", {{"v", V(std::nan(""))}}), "NaN");
  EXPECT_EQ(render("{v}", {{"v", V(-HUGE_VAL)}}), "-Inf");
  EXPECT_EQ(render("{v, number}", {{"v", V("x")}}), "x");
  EXPECT_EQ(render("{v}", {{"v", V(true)}}), "true");
  EXPECT_EQ(render("{v}", {{"v", V(base::Error("boom"))}}), "boom");
  EXPECT_EQ(render("{v}", {{"v", V(Stringer{[] { return std::string("me"); }})}}), "me");
  EXPECT_EQ(render("{v}", {{"v", V(-42)}}), "-42");
  // An empty value writes nothing, while an argument absent from the map is written back in its
  // braces.
  EXPECT_EQ(render("{v}", {{"v", Value()}}), "");
  EXPECT_EQ(render("a {missing} b"), "a {missing} b");
  EXPECT_EQ(render("{b, select, true {yes} false {no} other {?}}", {{"b", V(false)}}), "no");
  EXPECT_EQ(render("{b, select, a {A} other {other}}", {{"b", V("zzz")}}), "other");
  EXPECT_EQ(render("{b, select, 3 {three} other {other}}", {{"b", V(3)}}), "three");
}

TEST(MessageFormatTest, Pseudo) {
  EXPECT_EQ(render("Save", {}, "en-XA"), "[Šåṽé one]");
  // The brackets enclose the whole message, but only literal text is accented and padded, so the
  // argument value stays as it is.
  EXPECT_EQ(render("{name}", {{"name", V("Bob")}}, "en-XA"), "[Bob]");
  EXPECT_EQ(render("{missing}", {}, "en-XA"), "[{missing}]");
  // The case is chosen by English rules, so 1 takes one. The number stands between two
  // right-to-left marks, and the word also sits inside a right-to-left override that is closed
  // again after it.
  EXPECT_EQ(render("{n, plural, one {# file} other {# files}}", {{"n", V(1)}}, "ar-XB"),
            "\u200F1\u200F \u200F\u202Efile\u202C\u200F");
  // Numbers of a pseudo-locale follow the language of the text.
  EXPECT_EQ(parse("{n, number}").format("en-XA", "de", {{"n", V(1234.5)}}), "[1.234,5]");
}

// The checks of the unlinked form must come first, as nothing here undoes linkTimes. Returns a
// bool so that the caller can turn it into an exit code.
bool timesBeforeAndAfterLinking() {
  using namespace std::chrono;
  Time t{sys_days{2024y / March / 5} + 13h + 4min + 5s, 0, 0, ""};
  bool ok = render("{t, date}", {{"t", V(t)}}) == "2024-03-05T13:04:05Z";
  // Minus 5:30 is -19800 seconds, which moves 13:04:05 back to 07:34:05 and is written as the
  // suffix -05:30.
  t.offsetSeconds = -(5 * 3600 + 30 * 60);
  ok = ok && render("{t}", {{"t", V(t)}}) == "2024-03-05T07:34:05-05:30";
  ok = ok && render("{t, time}", {{"t", V("noon")}}) == "noon";
  linkTimes();
  t.offsetSeconds = 0;
  ok = ok && render("{t, date}", {{"t", V(t)}}) == "Mar 5, 2024";
  ok = ok && render("{t, date, full}", {{"t", V(t)}}) == "Tuesday, March 5, 2024";
  ok = ok && render("{t, time, short}", {{"t", V(t)}}) == "1:04 PM";
  ok = ok && render("{t}", {{"t", V(t)}}) == "3/5/24, 1:04 PM";
  ok = ok && render("{t, date, ::yMMMd}", {{"t", V(t)}}, "de") == "5. M\u00E4rz 2024";
  return ok;
}

// Runs in a fresh process: once any catalog exists, dates go through the CLDR formatter.
TEST(MessageFormatDeathTest, TimesBeforeAndAfterLinking) {
  // The threadsafe style starts the test binary again for the child, so a time formatter linked by
  // tests already run in this process is not inherited, as it would be by a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(timesBeforeAndAfterLinking() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexa::i18n
