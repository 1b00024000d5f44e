#include "standin/kelvo/outputtail.h"

#include <gtest/gtest.h>

namespace standin::kelvo {
namespace {

struct ScanCase {
  std::string name;
  std::vector<std::string> chunks;  // fed one after another
  std::optional<std::string> title, cwd;
  int bells = 0;
  std::string replies;
};

TEST(OutputTail, ScansTitlesFoldersBellsAndQueries) {
  const std::vector<ScanCase> cases = {
      {"osc 2 with BEL", {"\x1b]2;vim main.c\x07"}, "vim main.c", std::nullopt, 0, ""},
      {"osc 0 with ST", {"\x1b]0;top\x1b\\"}, "top", std::nullopt, 0, ""},
      {"split across chunks", {"\x1b]2;ab", "cd\x07"}, "abcd", std::nullopt, 0, ""},
      {"osc 7 decodes the path",
       {"\x1b]7;file://host/home/a%20b\x07"},
       std::nullopt,
       "/home/a b",
       0,
       ""},
      {"osc 7 without a file url", {"\x1b]7;http://x/y\x07"}, std::nullopt, std::nullopt, 0, ""},
      {"bells outside sequences only", {"a\x07", "\x1b]2;t\x07", "\x07"}, "t", std::nullopt, 2, ""},
      {"bell inside DCS is data", {"\x1bPq\x07#0\x1b\\"}, std::nullopt, std::nullopt, 0, ""},
      {"device attributes and status",
       {"\x1b[c", "\x1b[5n", "\x1b[>c", "\x1b[6n"},
       std::nullopt,
       std::nullopt,
       0,
       "\x1b[?62;22c\x1b[0n"},
      {"an oversized title is dropped",
       {"\x1b]2;" + std::string(5000, 'x') + "\x07"},
       std::nullopt,
       std::nullopt,
       0,
       ""},
      {"CAN aborts a sequence", {"\x1b]2;ti\x18tle\x07"}, std::nullopt, std::nullopt, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputTail tail;
    ScanEffects fx;
    for (const auto& chunk : c.chunks) tail.Append(chunk, fx);
    EXPECT_EQ(fx.title, c.title);
    EXPECT_EQ(fx.cwd, c.cwd);
    EXPECT_EQ(fx.bells, c.bells);
    EXPECT_EQ(fx.replies, c.replies);
  }
}

TEST(OutputTail, CutsAfterLineFeedsOutsideSequences) {
  OutputTail tail(52);
  ScanEffects fx;
  tail.Append(std::string(40, 'a') + "\n", fx);
  // The line feed inside this title is not a place to start a replay.
  tail.Append("\x1b]2;" + std::string(20, 'x') + "\n" + std::string(20, 'y') + "\x07", fx);
  tail.Append(std::string(10, 'z') + "\n", fx);
  tail.Append("end\n", fx);
  EXPECT_EQ(tail.Snapshot(), "end\n");
}

TEST(OutputTail, NeverStartsInsideACharacter) {
  OutputTail tail(70000);
  ScanEffects fx;
  // No line feeds at all: the fallback places keep whole characters.
  std::string text;
  while (text.size() < 200000) text += "\xc3\xa9";  // é
  tail.Append(text, fx);
  std::string snap = tail.Snapshot();
  ASSERT_FALSE(snap.empty());
  EXPECT_LE(snap.size(), 140000u);
  EXPECT_EQ(static_cast<unsigned char>(snap[0]), 0xc3);
  EXPECT_EQ(snap.size() % 2, 0u);
}

TEST(OutputTail, AlternateScreenReplaysFromItsStart) {
  OutputTail tail;
  ScanEffects fx;
  tail.Append("$ ls\nfile\n$ vim\n", fx);
  tail.Append("\x1b[?1049h\x1b[Hscreen", fx);
  EXPECT_TRUE(tail.alternate());
  EXPECT_EQ(tail.Snapshot(), "\x1b[?1049h\x1b[Hscreen");
  // Clearing keeps the program in its alternate screen on replay.
  tail.Clear();
  EXPECT_EQ(tail.Snapshot(), "\x1b[?1049h");
  tail.Append("\x1b[?1049l$ ", fx);
  EXPECT_FALSE(tail.alternate());
  EXPECT_EQ(tail.Snapshot(), "\x1b[?1049l$ ");
}

TEST(OutputTail, BoundedEvenWithoutSafePlaces) {
  OutputTail tail(1000);
  ScanEffects fx;
  // An endless DCS string never offers a clean start; memory stays bounded anyway.
  tail.Append("\x1bP", fx);
  for (int i = 0; i < 100; ++i) tail.Append(std::string(1000, 'q'), fx);
  EXPECT_LE(tail.size(), 2000u);
}

}  // namespace
}  // namespace standin::kelvo
