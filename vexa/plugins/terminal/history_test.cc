#include <gtest/gtest.h>

#include "vexa/plugins/terminal/history.h"
#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

using History = ViewTest;

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t crlf; (crlf = s.find("\r\n", at)) != std::string::npos; at = crlf + 2) out.push_back(s.substr(at, crlf - at));
  if (at < s.size()) out.push_back(s.substr(at));
  return out;
}

TEST_F(History, RowsUpToTheCursorWithStylesAndLinks) {
  open({}, 20, 24);
  // Two rows of scrollback, then the cursor on screen row 3.
  for (int i = 0; i < 26; ++i) t->Feed(i == 0 ? "first" : i == 1 ? "\r\n\x1b[31mab\x1b[0mcd" : "\r\n");
  t->Feed("\x1b[H\r\n\r\n\r\n");
  std::vector<std::string> lines = split(t->History());
  ASSERT_LE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "first\x1b[0m");
  EXPECT_EQ(lines[1], "\x1b[0;38:5:1mab\x1b[0mcd\x1b[0m");
  t->Feed("\x1b[?1049h");
  EXPECT_EQ(t->History(), "");
}

TEST_F(History, ASoftWrappedRowIsPaddedAndLinksOpenOnce) {
  open({}, 10, 4);
  t->Feed("12345678\x1b]8;;https://x.example\x1b\\ab\x1b]8;;\x1b\\cd");
  std::string h = t->History();
  // Row one ends at column 10 (no padding), continues without a break.
  EXPECT_EQ(h, "12345678\x1b]8;;https://x.example\x1b\\ab\x1b]8;;\x1b\\\x1b[0mcd\x1b[0m\r\n");
  // A range always has its length, rows past the end empty.
  auto lock = access::lock(*t);
  auto* term = access::emulator(*t);
  std::vector<line> rows = readLines(*term, 1, 9);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0].vt, "cd");
  EXPECT_EQ(rows[7].vt, "");
  EXPECT_TRUE(term->AtBottom());
}

TEST_F(History, WrappedRowShortOfTheWidthGetsSpaces) {
  open({}, 80, 4);
  // A soft-wrapped row whose content ends at column 78 (its last two cells erased).
  t->Feed(std::string(80, 'a') + "z\x1b[A\x1b[79G\x1b[2X\x1b[B");
  std::string h = t->History();
  EXPECT_EQ(h, std::string(78, 'a') + "\x1b[0m  z\x1b[0m\r\n");
}

TEST_F(History, ProgramColorsAreResetsUntilChanged) {
  open();
  auto lock = access::lock(*t);
  auto* term = access::emulator(*t);
  EXPECT_EQ(programColors(*term), "\x1b]110\x1b\\\x1b]111\x1b\\\x1b]112\x1b\\\x1b]104\x1b\\");
  term->Write("\x1b]10;rgb:ff/80/00\x1b\\\x1b]4;3;rgb:01/02/03\x1b\\");
  EXPECT_EQ(programColors(*term),
            "\x1b]10;rgb:ff/80/00\x1b\\\x1b]111\x1b\\\x1b]112\x1b\\\x1b]104\x1b\\\x1b]4;3;rgb:01/02/03\x1b\\");
}

}  // namespace
}  // namespace vexa::terminal
