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

// A clear that keeps the line being written: a replay shows that line alone, its bytes as
// they came; a request inside it is still left out.
TEST(OutputTail, KeepingTheLastLine) {
  struct keepCase {
    std::string name;
    std::vector<std::string> output;
    std::string replay;
  };
  const std::vector<keepCase> cases = {
      {"a prompt after output", {"one\r\ntwo\r\n\x1b[1m$ \x1b[0mls"}, "\x1b[1m$ \x1b[0mls"},
      {"the line feed last", {"one\r\ntwo\r\n"}, ""},
      {"no line feed at all", {"$ ec", "ho"}, "$ echo"},
      {"a request on the kept line", {"old\n$ \x1b[6n!"}, "$ !"},
      {"a long line without a feed keeps its whole line", {"a\n" + std::string(70000, 'x')}, std::string(70000, 'x')},
      {"the alternate screen forgets all", {"$ vim\n\x1b[?1049h\x1b[Hscreen"}, "\x1b[?1049h"},
  };
  for (const auto& c : cases) {
    OutputTail tail;
    ScanEffects fx;
    for (const auto& chunk : c.output) tail.Append(chunk, fx);
    const uint64_t from = tail.KeepLastLine();
    EXPECT_EQ(tail.Snapshot(), c.replay) << c.name;
    uint64_t at = 0;
    EXPECT_EQ(tail.Since(at).size(), tail.size()) << c.name;
    EXPECT_LE(from, at) << c.name;
  }
}

// A replay shows the screen without asking the terminal again: the requests a program made
// were answered when it made them, and a second answer would reach it as typed input.
TEST(OutputTail, ReplaysLeaveOutRequests) {
  struct replayCase {
    std::string name, output, replay;
  };
  const std::vector<replayCase> cases = {
      {"device attributes", "a\x1b[cb\x1b[>0c\x1b[=cc", "abc"},
      {"status and cursor reports", "\x1b[5n\x1b[6n$ \x1b[?996n", "$ "},
      {"a key modifier reset is kept", "\x1b[>4n", "\x1b[>4n"},
      {"mode requests", "\x1b[?2026$px\x1b[4$p", "x"},
      {"version, keyboard flags and sizes", "\x1b[>q\x1b[?u\x1b[14t\x1b[18tok", "ok"},
      {"sets stay", "\x1b[?1049h\x1b[22t\x1b[u\x1b[2 q\x1b[>1u", "\x1b[?1049h\x1b[22t\x1b[u\x1b[2 q\x1b[>1u"},
      {"colour reads", "\x1b]10;?\x07\x1b]11;?\x1b\\\x1b]4;1;?\x07" "fg", "fg"},
      {"colour sets and a title of ?", "\x1b]10;#ffffff\x07\x1b]2;?\x07", "\x1b]10;#ffffff\x07\x1b]2;?\x07"},
      {"clipboard read, not write", "\x1b]52;c;?\x1b\\\x1b]52;c;aGk=\x07", "\x1b]52;c;aGk=\x07"},
      {"setting and capability requests", "\x1bP$qm\x1b\\\x1bP+q544e\x1b\\\x1bPq#0\x1b\\", "\x1bPq#0\x1b\\"},
      {"kitty graphics query, not a display", "\x1b_Gi=1,a=q;AAAA\x1b\\\x1b_Ga=T,f=24;AAAA\x1b\\",
       "\x1b_Ga=T,f=24;AAAA\x1b\\"},
  };
  for (const replayCase& c : cases) {
    OutputTail tail;
    ScanEffects fx;
    // Byte by byte as well as whole: a request split across chunks is still one.
    tail.Append(c.output, fx);
    EXPECT_EQ(tail.Snapshot(), c.replay) << c.name;
    OutputTail split;
    for (char b : c.output) split.Append(std::string_view(&b, 1), fx);
    EXPECT_EQ(split.Snapshot(), c.replay) << c.name << ", byte by byte";
  }

  // Cut with the tail, and gone with a clear.
  OutputTail tail(16);
  ScanEffects fx;
  tail.Append("\x1b[6n" + std::string(20, 'a') + "\n", fx);
  tail.Append("\x1b[6nb\n", fx);
  EXPECT_EQ(tail.Snapshot(), "b\n");
  tail.Clear();
  tail.Append("c\x1b[c", fx);
  EXPECT_EQ(tail.Snapshot(), "c");
}

TEST(OutputTail, BoundedEvenWithoutSafePlaces) {
  OutputTail tail(1000);
  ScanEffects fx;
  // An endless DCS string never offers a clean start; memory stays bounded anyway.
  tail.Append("\x1bP", fx);
  for (int i = 0; i < 100; ++i) tail.Append(std::string(1000, 'q'), fx);
  EXPECT_LE(tail.size(), 2000u);
}

// Many chunks of lines through a small tail: after each, the replay is the output from the
// first line start that keeps it within the limit, as cut then, and the size says so.
TEST(OutputTail, KeepsTheNewestLinesAcrossManyChunks) {
  constexpr size_t kLimit = 300;
  OutputTail tail(kLimit);
  ScanEffects fx;
  std::string all;
  size_t start = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string chunk;
    for (int j = 0; j <= i % 7; ++j) chunk += "line " + std::to_string(i) + "." + std::to_string(j) + std::string(static_cast<size_t>(i % 13), '.') + "\n";
    if (i % 5 == 0) chunk += "part of a line ";
    all += chunk;
    tail.Append(chunk, fx);
    if (all.size() - start > kLimit) {
      // The first line start at or after the limit's edge, once one is there.
      const size_t nl = all.find('\n', all.size() - kLimit - 1);
      if (nl != std::string::npos) start = nl + 1;
    }
    ASSERT_EQ(tail.Snapshot(), all.substr(start)) << "after chunk " << i;
    ASSERT_EQ(tail.size(), all.size() - start) << "after chunk " << i;
  }
}

// A line longer than the fallback spacing, with a title in it: fed whole and in pieces of
// every size, the fallback starts, the title and the replay are the same.
TEST(OutputTail, FallbackStartsDoNotDependOnChunks) {
  std::string out = std::string(70000, 'a') + "\x1b]2;t\x07" + std::string(100000, 'b') + "\xc3\xa9" + std::string(60000, 'c');
  OutputTail whole(100000);
  ScanEffects fx;
  whole.Append(out, fx);
  ASSERT_EQ(fx.title, "t");
  for (size_t piece : {1u, 7u, 4096u, 65535u, 65536u}) {
    OutputTail split(100000);
    ScanEffects sfx;
    for (size_t at = 0; at < out.size(); at += piece) split.Append(std::string_view(out).substr(at, piece), sfx);
    EXPECT_EQ(sfx.title, "t") << piece;
    EXPECT_EQ(split.Snapshot(), whole.Snapshot()) << piece;
  }
}

}  // namespace
}  // namespace standin::kelvo
