// Every CommonMark 0.31.2 example (npm's commonmark-spec, installed into the build tree on
// first use) through HTML() with no extensions, compared after the normalisation that
// CommonMark's own test runner applies.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "vexa/ui/markdown/parser/parser.h"
#include "vexa/ui/markdown/parser/testing_test.h"
#include "vexa/ui/nodejs_test.h"

namespace vexa::ui::markdown::parser {
namespace {

struct example {
  int number;
  std::string section, markdown, html;
};

// Walks the text line by line, keeping the latest heading as the section, and turns each block
// fenced by exactly 32 backticks and " example" into one entry. Numbers count from 1 in file
// order, and nothing after the end marker is read.
std::vector<example> readExamples(const std::string& text) {
  std::vector<example> out;
  const std::string fence(32, '`');
  std::string section;
  size_t pos = 0;
  int number = 0;
  auto untab = [](std::string s) {
    std::string o;
    for (size_t i = 0; i < s.size(); ++i) {
      // The arrow U+2192 stands for a tab and takes three bytes; i += 2 together with the loop's
      // ++i steps over all three.
      if (s.compare(i, 3, "\xE2\x86\x92") == 0) {
        o += '\t';
        i += 2;
      } else {
        o += s[i];
      }
    }
    return o;
  };
  while (pos < text.size()) {
    size_t e = text.find('\n', pos);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(pos, e - pos);
    pos = e + 1;
    if (line == "<!-- END TESTS -->") break;
    if (line.starts_with("#")) {
      size_t h = line.find_first_not_of('#');
      // h equals the number of leading '#', so "## Tabs" has h = 2 and gives "Tabs". Seven signs,
      // or no space after them, leave the section as it was.
      if (h != std::string::npos && h <= 6 && line[h] == ' ') section = line.substr(h + 1);
      continue;
    }
    if (line != fence + " example") continue;
    example ex;
    ex.number = ++number;
    ex.section = section;
    std::string* into = &ex.markdown;
    while (pos < text.size()) {
      e = text.find('\n', pos);
      if (e == std::string::npos) e = text.size();
      line = text.substr(pos, e - pos);
      pos = e + 1;
      if (line == fence) break;
      // Only the first lone "." separates markdown from HTML; a later one belongs to the expected
      // HTML.
      if (line == "." && into == &ex.markdown) {
        into = &ex.html;
        continue;
      }
      *into += line + "\n";
    }
    ex.markdown = untab(ex.markdown);
    ex.html = untab(ex.html);
    out.push_back(std::move(ex));
  }
  return out;
}

TEST(CommonMarkSpecTest, EveryExample) {
  ui::testing::nodeReference ref;
  NEED_NODE_REFERENCE(ref, "commonmark-spec", "0.31.2");
  auto path = std::filesystem::path(VEXA_UI_NODE_DIR) / "commonmark-spec" / "node_modules" / "commonmark-spec" / "spec.txt";
  auto text = base::ReadFile(path.string());
  ASSERT_TRUE(text.has_value());
  auto examples = readExamples(*text);
  // A reader that skipped examples would otherwise pass with fewer comparisons.
  ASSERT_EQ(examples.size(), 652u);
  int failed = 0;
  for (const auto& ex : examples) {
    Document d(0);
    d.Set(ex.markdown);
    std::string got = d.HTML();
    if (testing::NormalizeHTML(got) != testing::NormalizeHTML(ex.html)) {
      ++failed;
      // Does not stop the loop, so one run reports every mismatch.
      ADD_FAILURE() << "example " << ex.number << " (" << ex.section << ")\n--- markdown\n"
                    << ex.markdown << "--- want\n" << ex.html << "--- got\n" << got;
    }
  }
  EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace vexa::ui::markdown::parser
