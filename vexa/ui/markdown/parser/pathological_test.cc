// Hostile inputs stay linear: the work counter of each family grows with its size as it does
// for prose, and nesting depth never recurses (a stack overflow would end the test). The
// times at 10 MB are in the benchmark.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "vexa/ui/markdown/parser/parser.h"

namespace vexa::ui::markdown::parser {
namespace {

constexpr Extensions kAll = Tables | TaskLists | Strikethrough | Autolinks | Footnotes | Math | DollarMath;

// Whole copies of s, until there are at least the given number of bytes: "*a " with 10 gives 12.
// An empty s would never end the loop.
std::string repeat(std::string_view s, size_t bytes) {
  std::string out;
  out.reserve(bytes + s.size());
  while (out.size() < bytes) out += s;
  return out;
}

// The families, each a text of about the given size.
struct family {
  const char* name;
  std::function<std::string(size_t)> make;
};

const std::vector<family>& families() {
  static const std::vector<family> f = {
      {"prose", [](size_t n) { return repeat("Some *words* and a [link](u) with `code` here.\n\n", n); }},
      {"nested brackets", [](size_t n) { return std::string(n / 2, '[') + std::string(n / 2, ']'); }},
      {"nested images", [](size_t n) { return repeat("![", n / 2) + std::string(n / 2, ']'); }},
      {"unclosed comments", [](size_t n) { return repeat("<!-- ", n); }},
      {"unclosed declarations", [](size_t n) { return repeat("a <!X <?p <![CDATA[ ", n); }},
      {"stars", [](size_t n) { return repeat("*a ", n); }},
      {"double stars", [](size_t n) { return repeat("**a ", n); }},
      {"closers", [](size_t n) { return repeat("a* ", n); }},
      {"mixed delimiters", [](size_t n) { return repeat("*a _b ~~c **d ", n); }},
      {"deep quotes", [](size_t n) { return repeat(std::string(1000, '>') + " x\n", n); }},
      {"deep lists", [](size_t n) { return repeat("- - - - - - - - - - x\n", n); }},
      {"backtick runs", [](size_t n) {
         std::string s;
         // Run lengths go from 1 to 500 and start over, with an "x" between runs to keep them
         // apart. One round takes 125,750 bytes, so the 60,000 byte text repeats no length and no
         // run finds a closer, while the 240,000 byte text does repeat them.
         for (size_t k = 1; s.size() < n; k = k % 500 + 1) s += std::string(k, '`') + "x";
         return s;
       }},
      {"link openers", [](size_t n) { return repeat("[a](", n); }},
      {"unclosed destinations", [](size_t n) { return repeat("[a](<b", n); }},
      {"unclosed titles", [](size_t n) { return repeat("[a](b \"c ", n); }},
      {"many references", [](size_t n) {
         std::string s;
         for (size_t k = 0; s.size() < n / 2; ++k) s += "[r" + std::to_string(k) + "]: /u\n";
         // Counting restarts at 0 to use the labels defined above. A use is shorter than a
         // definition, so this half runs past the last defined label and covers failed lookups
         // too.
         for (size_t k = 0; s.size() < n; ++k) s += "[r" + std::to_string(k) + "] ";
         return s;
       }},
      {"dollars", [](size_t n) { return repeat("$a $$b \\(c \\[d ", n); }},
      {"autolinks", [](size_t n) { return repeat("www.a http:// a@b. ", n); }},
      {"tilde closers of another length", [](size_t n) { return "~~x" + repeat(" *a", n / 2) + repeat(" a~", n / 2); }},
      {"table", [](size_t n) { return "| a | b |\n| - | - |\n" + repeat("| x | y | z |\n", n); }},
  };
  return f;
}

int64_t work(const std::string& src) {
  Document d(kAll);
  d.Set(src);
  // Inlines are parsed only when asked for, so the steps must be read after HTML(). Adding the
  // output's length makes swollen output count as work.
  std::string html = d.HTML();
  EXPECT_FALSE(html.empty());
  return d.workSteps() + static_cast<int64_t>(html.size());
}

TEST(PathologicalTest, WorkGrowsLinearly) {
  for (const auto& f : families()) {
    int64_t small = work(f.make(60000));
    int64_t large = work(f.make(240000));
    // The text is 4 times as long, so linear work grows about 4 times and quadratic work about 16;
    // 5 leaves room for uneven sizes.
    EXPECT_LT(static_cast<double>(large), 5.0 * static_cast<double>(small)) << f.name;
    // Growth alone would pass a steep but linear cost, so this also caps work at 40 units per
    // byte.
    EXPECT_LT(large, 40 * 240000) << f.name;
  }
}

TEST(PathologicalTest, DepthDoesNotRecurse) {
  Document d(kAll);
  std::string quotes;
  // Each line is 90 quotes deeper than the one before, up to 299 * 90 = 26,910 levels.
  for (int k = 0; k < 300; ++k) quotes += std::string(static_cast<size_t>(k * 90), '>') + " x\n";
  d.Set(quotes);
  EXPECT_GT(d.Len(), 20000);
  EXPECT_FALSE(d.HTML().empty());
  Document e(kAll);
  // The stars pair into deeply nested strong nodes, and of the brackets only the outermost pair is
  // followed by "(u)".
  e.Set(std::string(200000, '*') + "a" + std::string(200000, '*') + std::string(100000, '[') + "x" +
        std::string(100000, ']') + "(u)");
  EXPECT_FALSE(e.HTML().empty());
  EXPECT_FALSE(PlainText(e.Inlines(1)).empty());
}

}  // namespace
}  // namespace vexa::ui::markdown::parser
