// The command marks of a pane's output: plain lines, the commands between OSC 133 marks with
// their command lines, exit codes and line counts, the alternate screen left out, and the
// limits of a capture.

#include "standin/kelvo/marks.h"

#include <gtest/gtest.h>

#include <string>

namespace standin::kelvo {
namespace {

using json = nlohmann::json;

const std::string A = "\x1b]133;A\x07", B = "\x1b]133;B\x07", C = "\x1b]133;C\x07";
std::string D(int code) { return "\x1b]133;D;" + std::to_string(code) + "\x07"; }

TEST(CommandMarks, CommandsBetweenTheMarks) {
  CommandMarks m;
  m.Append("welcome\r\n");
  m.Append(A + "$ " + B + "ls\r\n" + C + "a\r\nb\r\n" + D(0));
  m.Append(A + "$ " + B + "fals\x08\x1b[Kse\r\n" + C + D(1));
  // Typed over a redrawn line, then the running command's output.
  m.Append(A + "\x1b[32m$\x1b[0m " + B + "sleep 9\r\n" + C + "zz\x1b]0;title\x1b\\" "z\r\n");
  m.Append(A + "$ " + B);
  json got = m.Capture(200, 20000);
  EXPECT_TRUE(got["command_marks"]);
  EXPECT_EQ(got["content"], "$ ls\na\nb\n$ false\n$ sleep 9\nzzz\n$ \n") << "from the first prompt on";
  json want = json::array({
      {{"cmdline", "ls"}, {"exit_code", 0}, {"finished", true}, {"lines", 3}},
      {{"cmdline", "false"}, {"exit_code", 1}, {"finished", true}, {"lines", 1}},
      {{"cmdline", "sleep 9"}, {"exit_code", nullptr}, {"finished", false}, {"lines", 2}},
      {{"cmdline", ""}, {"exit_code", nullptr}, {"finished", false}, {"lines", 1}},
  });
  EXPECT_EQ(got["commands"], want);

  // The newest two commands; then lines that cut into the oldest kept command drop it.
  got = m.Capture(2, 20000);
  ASSERT_EQ(got["commands"].size(), 2u);
  EXPECT_EQ(got["commands"][0]["cmdline"], "sleep 9");
  EXPECT_EQ(got["content"], "$ sleep 9\nzzz\n$ \n");
  got = m.Capture(200, 4);
  ASSERT_EQ(got["commands"].size(), 3u) << "false starts 4 lines from the end";
  got = m.Capture(200, 3);
  ASSERT_EQ(got["commands"].size(), 2u) << "the lines asked for start inside false's";
  EXPECT_EQ(got["commands"][0]["cmdline"], "sleep 9");
}

TEST(CommandMarks, UnmarkedOutputAndTheAlternateScreen) {
  CommandMarks m;
  m.Append("one\r\ntwo\r\n\x1b[?1049hfull\r\nscreen\x1b[?1049lthree");
  json got = m.Capture(200, 20000);
  EXPECT_FALSE(got["command_marks"]);
  EXPECT_EQ(got["content"], "one\ntwo\nthree\n");
  EXPECT_TRUE(got["commands"].empty());
  EXPECT_EQ(m.Capture(200, 2)["content"], "two\nthree\n");
  m.Clear();
  EXPECT_EQ(m.Capture(200, 20000)["content"], "\n");
}

TEST(CommandMarks, Limits) {
  CommandMarks m;
  // A line longer than the width is cut; the oldest lines and commands go.
  m.Append(std::string(CommandMarks::kWidth + 10, 'x') + "\r\n");
  EXPECT_EQ(m.Capture(1, 1)["content"].get<std::string>().size(), 1u);
  EXPECT_EQ(m.Capture(1, 2)["content"].get<std::string>().size(), CommandMarks::kWidth + 2);
  for (size_t i = 0; i < CommandMarks::kLines; ++i) m.Append(A + "$ " + B + "true\r\n" + C + D(0));
  json got = m.Capture(100000, 100000);
  EXPECT_EQ(got["commands"].size(), CommandMarks::kCommands);
  EXPECT_EQ(got["content"].get<std::string>().find('x'), std::string::npos);
}

// Text written over, moved past and cut at the width, whole and a byte at a time; and lines
// past the limit, whose storage new lines take over, keep nothing of the old text.
TEST(CommandMarks, TextInPlace) {
  const std::string wide(CommandMarks::kWidth - 3, 'w');
  const struct {
    const char* name;
    std::string output, content;
  } cases[] = {
      {"written over after a carriage return", "abcdef\rXY\r\n", "XYcdef\n\n"},
      {"past the end of the line", "ab\x1b[4Ccd\x1b[2Dz", "ab    zd\n"},
      {"text and characters between runs", "a\xc3\xa9" "b\tc", "a\xc3\xa9" "b     c\n"},
      {"cut at the width", wide + "abcdef\r\nnext", wide + "abc\nnext\n"},
  };
  for (const auto& c : cases) {
    CommandMarks whole, bytes;
    whole.Append(c.output);
    for (char b : c.output) bytes.Append(std::string_view(&b, 1));
    EXPECT_EQ(whole.Capture(1, 100)["content"], c.content) << c.name;
    EXPECT_EQ(bytes.Capture(1, 100)["content"], c.content) << c.name << ", byte by byte";
  }

  CommandMarks m;
  for (size_t i = 0; i < CommandMarks::kLines + 5; ++i) m.Append("line " + std::to_string(i) + " of the output\n");
  m.Append("ab\nc");
  EXPECT_EQ(m.Capture(1, 3)["content"], "line " + std::to_string(CommandMarks::kLines + 4) + " of the output\nab\nc\n");
}

}  // namespace
}  // namespace standin::kelvo
