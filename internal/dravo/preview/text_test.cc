/*
 * Exercises TextFile and the text helpers on real files in a temporary directory. The common path
 * is writeFile, then indexed to open and count, then lineOf or Find; where the state before or
 * during counting matters, a test calls OpenText and Index itself. Block reads run on threads, so
 * waitReads comes before a check that needs a block to have arrived. A generated log is compared
 * with wc and grep, and the last test covers the number helpers of the large text screen.
 */
#include "internal/dravo/preview/text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "base/textutil.h"
#include "internal/dravo/preview/errors.h"

namespace dravo::preview {
namespace {

// Binary mode and an explicit length keep carriage returns and odd bytes as given. The stream
// closes on return, so the file is complete before a test opens it.
void writeFile(const std::string& path, std::string_view data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string shell(const std::string& cmd) {
  base::ProcessSpec spec;
  spec.argv = {"/bin/sh", "-c", cmd};
  auto r = base::RunProcess(spec);
  EXPECT_TRUE(r && r->Success()) << cmd;
  return r ? r->stdout_data : std::string();
}

std::unique_ptr<TextFile> indexed(const std::string& path) {
  auto tf = OpenText(path);
  EXPECT_TRUE(tf) << (tf ? "" : tf.error().Message());
  if (!tf) return nullptr;
  // Index returns an error or nothing, so false means success. The second argument is an empty
  // function: no progress is reported.
  EXPECT_FALSE((*tf)->Index({}, {}));
  return std::move(*tf);
}

// Line i, reading its block first when needed.
std::string lineOf(TextFile& tf, int64_t i) {
  // On a block not yet cached the first call starts the read, waitReads joins it, and the second
  // call has to hit. That needs the block's mark, hence an indexed file.
  auto [text, ok] = tf.Line(i);
  if (ok) return text;
  tf.waitReads();
  auto again = tf.Line(i);
  EXPECT_TRUE(again.second) << i;
  return again.first;
}

TEST(TextFile, Counts) {
  base::testutil::TempDir tmp;
  struct Case {
    std::string data;
    int64_t lines;
  } cases[] = {
      {"", 0}, {"\n", 1}, {"a\nb", 2}, {"a\nb\n", 2}, {"a\r\nb\r\n", 2}, {"\n\n\n", 3},
  };
  // Line feeds are counted, plus one for an unterminated last line: "a\nb" has one line feed and
  // ends in another byte, so 2. Carriage returns play no part.
  for (const Case& c : cases) {
    writeFile(tmp.path() + "/f", c.data);
    auto tf = indexed(tmp.path() + "/f");
    ASSERT_TRUE(tf);
    TextFile::Counted n = tf->Count();
    EXPECT_EQ(n.lines, c.lines) << testing::PrintToString(c.data);
    EXPECT_TRUE(n.done);
  }
}

TEST(TextFile, RefusesAFifo) {
  base::testutil::TempDir tmp;
  std::string p = tmp.path() + "/fifo";
  ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, so a broken check would hang here
  // instead of failing.
  EXPECT_FALSE(OpenText(p));
  EXPECT_FALSE(OpenText(tmp.path() + "/missing"));
}

TEST(TextFile, DisplayForm) {
  base::testutil::TempDir tmp;
  std::string longLine(10000, 'x');
  writeFile(tmp.path() + "/f", "one\r\na\tb\n" + longLine + "\nbad\xff\xfe|\xc3\n\xe2\x82\xac");
  auto tf = indexed(tmp.path() + "/f");
  ASSERT_TRUE(tf);
  EXPECT_EQ(tf->Count().lines, 5);
  EXPECT_EQ(lineOf(*tf, 0), "one");
  EXPECT_EQ(lineOf(*tf, 1), "a    b");
  EXPECT_EQ(lineOf(*tf, 2), std::string(4096, 'x') + std::string(textCutMark));
  // The bytes \xff and \xfe side by side make one replacement, "|" ends the run, and the lone lead
  // byte \xc3 makes a second.
  EXPECT_EQ(lineOf(*tf, 3), "bad\xef\xbf\xbd|\xef\xbf\xbd");
  EXPECT_EQ(lineOf(*tf, 4), "\xe2\x82\xac");
  EXPECT_EQ(lineOf(*tf, 9), "");  // past the end, in a cached block
}

// A line of megabytes is shown cut and marked, and the lines after it, in its block and the
// next, read as they are; a search lands on the line that holds the hit.
TEST(TextFile, LinesAfterAVeryLongLine) {
  base::testutil::TempDir tmp;
  // 5 MiB is more than one search chunk of 4 MiB and fills 80 reads of 64 KiB in readBlock, so the
  // line feed that ends the line is the first byte of the 81st.
  std::string data = std::string(size_t{5} << 20, 'x') + "\nhello\n";
  for (int i = 0; i < 300; ++i) data += "n" + std::to_string(i) + "\n";
  // Cut in the middle of a character: the mark follows the characters before it.
  data += std::string(4095, 'y') + "\xc3\xa9z" + std::string(5000, 'y') + "\r\nend\r\n";
  writeFile(tmp.path() + "/f", data);
  auto tf = indexed(tmp.path() + "/f");
  ASSERT_TRUE(tf);
  EXPECT_EQ(tf->Count().lines, 304);
  EXPECT_EQ(lineOf(*tf, 0), std::string(4096, 'x') + std::string(textCutMark));
  EXPECT_EQ(lineOf(*tf, 1), "hello");
  EXPECT_EQ(lineOf(*tf, 2), "n0");
  EXPECT_EQ(lineOf(*tf, 255), "n253");
  EXPECT_EQ(lineOf(*tf, 256), "n254");
  EXPECT_EQ(lineOf(*tf, 301), "n299");
  EXPECT_EQ(lineOf(*tf, 302), std::string(4095, 'y') + std::string(textCutMark));
  EXPECT_EQ(lineOf(*tf, 303), "end");
  auto hit = tf->Find({}, "hello", 0, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(*hit, 1);
  EXPECT_EQ(lineOf(*tf, *hit), "hello");
  auto back = tf->Find({}, "hello", 200, true);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, 1);
  // A line just one carriage return past what is shown is whole.
  EXPECT_EQ(displayLine(std::string(4096, 'a') + "\r"), std::string(4096, 'a'));
  EXPECT_EQ(displayLine(std::string(4097, 'a')), std::string(4096, 'a') + std::string(textCutMark));
}

std::string numbered(int64_t n) {
  std::string s;
  for (int64_t i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\n";
  return s;
}

TEST(TextFile, BlocksAndTheirCache) {
  base::testutil::TempDir tmp;
  // 50 blocks are two more than the cache keeps.
  writeFile(tmp.path() + "/f", numbered(256 * 50));
  auto opened = OpenText(tmp.path() + "/f");
  ASSERT_TRUE(opened);
  TextFile& tf = **opened;
  // Before counting, only block 0 has a mark: line 256 reads nothing.
  EXPECT_EQ(tf.Line(256), std::make_pair(std::string(), false));
  EXPECT_EQ(tf.readsStarted(), 0);
  EXPECT_FALSE(tf.Index({}, {}));
  EXPECT_EQ(tf.Count().lines, 256 * 50);
  // Atomic because ready runs on the reader threads.
  std::atomic<int> ready = 0;
  auto read = [&](int64_t k) {
    EXPECT_FALSE(tf.Line(k * 256 + 7, [&] { ++ready; }).second);
    // Asked twice before it arrives: read once.
    EXPECT_FALSE(tf.Line(k * 256 + 8).second);
    // Joining each time makes the blocks enter the cache in the order of k, which the eviction
    // checks below count on.
    tf.waitReads();
  };
  for (int64_t k = 0; k < 48; ++k) read(k);
  EXPECT_EQ(tf.cached(), 48u);
  // Block 0 is touched, so the 49th block pushes out block 1, the least recent.
  EXPECT_EQ(tf.Line(5), std::make_pair(std::string("line 5"), true));
  read(48);
  EXPECT_EQ(ready.load(), 49);
  EXPECT_EQ(tf.readsStarted(), 49);
  EXPECT_EQ(tf.cached(), 48u);
  EXPECT_EQ(tf.cacheOrder().front(), 2);
  EXPECT_EQ(tf.cacheOrder().back(), 48);
  EXPECT_FALSE(tf.Line(256 + 3).second);
  EXPECT_EQ(tf.Line(3), std::make_pair(std::string("line 3"), true));
  EXPECT_EQ(tf.cacheOrder().back(), 0);
  EXPECT_EQ(lineOf(tf, 256 * 49 + 255), "line 12799");
}

TEST(TextFile, ProgressAndClose) {
  base::testutil::TempDir tmp;
  writeFile(tmp.path() + "/f", numbered(5000));
  auto tf = OpenText(tmp.path() + "/f");
  ASSERT_TRUE(tf);
  EXPECT_EQ((*tf)->Size(), static_cast<int64_t>(numbered(5000).size()));
  int calls = 0;
  TextFile::Counted last;
  EXPECT_FALSE((*tf)->Index({}, [&] {
    ++calls;
    // Count takes the lock, so this would deadlock if progress were called with it held.
    last = (*tf)->Count();
  }));
  // The last report comes with counting done.
  EXPECT_GE(calls, 1);
  EXPECT_EQ(last.lines, 5000);
  EXPECT_TRUE(last.done);
  EXPECT_EQ(lineOf(**tf, 4999), "line 4999");
  // After Close nothing more is read; what is cached stays.
  (*tf)->Close();
  EXPECT_FALSE((*tf)->Line(10).second);
  EXPECT_EQ((*tf)->readsStarted(), 1);
  EXPECT_EQ((*tf)->Line(4990), std::make_pair(std::string("line 4990"), true));
}

TEST(TextFile, LineOffsets) {
  base::testutil::TempDir tmp;
  // Lines longer than a skip read, so skipping spans several reads.
  std::string data;
  for (int i = 0; i < 600; ++i) data += std::string(static_cast<size_t>(i % 3 == 0 ? 70000 : 5), 'a') + "\n";
  writeFile(tmp.path() + "/f", data);
  auto tf = indexed(tmp.path() + "/f");
  ASSERT_TRUE(tf);
  int64_t want = 0;
  for (int64_t i = 0; i < 600; ++i) {
    auto [off, ok] = tf->lineOffset(i);
    ASSERT_TRUE(ok);
    ASSERT_EQ(off, want) << i;
    want += (i % 3 == 0 ? 70000 : 5) + 1;
  }
  EXPECT_EQ(tf->lineOffset(600).first, static_cast<int64_t>(data.size()));
  EXPECT_FALSE(tf->lineOffset(256 * 3).second);
}

TEST(TextFile, Find) {
  base::testutil::TempDir tmp;
  std::string data = "zero\nan Error here\nERROR loud\nplain\ttab\n" + std::string(5000, '.') + "deep\n";
  for (int i = 0; i < 600; ++i) data += "filler\n";
  data += "last error\n";
  writeFile(tmp.path() + "/f", data);
  auto tf = indexed(tmp.path() + "/f");
  ASSERT_TRUE(tf);
  struct Case {
    std::string needle;
    int64_t from;
    bool back;
    int64_t want;  // -1: not found
  } cases[] = {
      {"error", 0, false, 1},    {"error", 2, false, 2},   {"error", 3, false, 605},
      {"Error", 2, false, -1},   {"Error", 0, false, 1},   {"ERROR", 0, false, 2},
      {"error", 605, true, 2},   {"error", 2, true, 1},    {"error", 1, true, -1},
      {"\t", 0, false, 3},       {"\t", 10, true, -1},     {"deep", 0, false, 4},
      {"deep", 600, true, -1},   {"", 0, false, -1},       {"error", 100000, true, 605},
      {"filler", 5, false, 5},   {"filler", 5, true, -1},  {"nowhere", 0, false, -1},
  };
  // Backwards the starting line is left out, so "error" from 605 gives 2. Display lines are
  // searched that way: the tab has become spaces and "deep" lies past the 4,096 bytes kept, so
  // neither is found. From 100000 the search begins in the last block.
  for (const Case& c : cases) {
    auto got = tf->Find({}, c.needle, c.from, c.back);
    if (c.want < 0) {
      ASSERT_FALSE(got) << c.needle << " " << c.from;
      EXPECT_EQ(got.error().Message(), "not found");
    } else {
      ASSERT_TRUE(got) << c.needle << " " << c.from << " " << got.error().Message();
      EXPECT_EQ(*got, c.want) << c.needle << " " << c.from << " " << c.back;
    }
  }
}

TEST(TextFile, FindBeforeCountingAndCancelled) {
  base::testutil::TempDir tmp;
  writeFile(tmp.path() + "/f", numbered(1000));
  auto tf = OpenText(tmp.path() + "/f");
  ASSERT_TRUE(tf);
  auto early = (*tf)->Find({}, "line", 0, false);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().Message(), "preview: the lines are still being counted");
  std::stop_source stop;
  stop.request_stop();
  kelvo::childproc::Context cancelled{stop.get_token(), std::nullopt};
  // The stop is seen before the first chunk is read, so this pass publishes nothing and the next
  // Index still starts from a fresh state.
  EXPECT_TRUE((*tf)->Index(cancelled, {}));
  EXPECT_FALSE((*tf)->Count().done);
  EXPECT_FALSE((*tf)->Index({}, {}));
  auto c = (*tf)->Find(cancelled, "line 999", 0, false);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().HasCode("canceled")) << c.error().Message();
}

TEST(TextFile, FindAcrossChunksOfOneLongLine) {
  base::testutil::TempDir tmp;
  // One line of 9 MiB; the needle straddles the first 4 MiB cut.
  std::string data = "head\n";
  std::string line(size_t{9} << 20, 'q');
  // line begins 5 bytes into the file, after "head\n", so cut is the index in line of file offset
  // 4 MiB. Replacing six bytes with six keeps the length and puts three on each side.
  size_t cut = static_cast<size_t>(textChunk) - data.size();
  line.replace(cut - 3, 6, "NEEDLE");
  data += line + "\ntail NEEDLE\n";
  writeFile(tmp.path() + "/f", data);
  auto tf = indexed(tmp.path() + "/f");
  ASSERT_TRUE(tf);
  for (std::string needle : {"NEEDLE", "needle"}) {
    auto got = tf->Find({}, needle, 0, false);
    ASSERT_TRUE(got) << needle;
    EXPECT_EQ(*got, 1) << needle;
  }
  EXPECT_EQ(*tf->Find({}, "NEEDLE", 2, false), 2);
  // Backwards sees only the first 4,096 bytes of the long line.
  EXPECT_FALSE(tf->Find({}, "NEEDLE", 2, true));
}

TEST(TextFile, Text) {
  // The last pair splits its literals so that the letter after \xff is not read as part of the hex
  // escape. That byte is invalid UTF-8 and has to come through unchanged.
  struct Fold {
    std::string in, low;
  } folds[] = {{"ABC déF", "abc déf"}, {"ÀÉÎ", "àéî"}, {"a\xff" "B", "a\xff" "b"}};
  for (const Fold& f : folds) EXPECT_EQ(lowerText(f.in), f.low);
  EXPECT_FALSE(hasUpper("error é"));
  EXPECT_TRUE(hasUpper("Error"));
  EXPECT_TRUE(hasUpper("é É"));
  using R = std::vector<std::pair<size_t, size_t>>;
  EXPECT_EQ(matchRanges("Error and ERROR, error", "error", true), (R{{0, 5}, {10, 15}, {17, 22}}));
  EXPECT_EQ(matchRanges("Error and ERROR, error", "Error", false), (R{{0, 5}}));
  // The Kelvin sign lowers to a one-byte k: the highlight covers its three bytes.
  EXPECT_EQ(matchRanges("x\xe2\x84\xaay", "ky", true), (R{{1, 5}}));
  EXPECT_EQ(matchRanges("abc", "", true), R{});
}

// Set NUVI_BIG_LOG_MB to the size wanted (2048 for the full check); the default keeps the
// suite quick.
TEST(TextFile, GeneratedLogMatchesWcAndGrep) {
  base::testutil::TempDir tmp;
  int64_t mb = 48;
  // atoll gives 0 for text that is no number, which is raised to 1 MiB.
  if (const char* e = std::getenv("NUVI_BIG_LOG_MB")) mb = std::max<int64_t>(1, std::atoll(e));
  std::string path = tmp.path() + "/big.log";
  {
    std::ofstream f(path, std::ios::binary);
    std::string piece;
    int64_t written = 0, n = 0;
    while (written < (mb << 20)) {
      piece.clear();
      for (int i = 0; i < 4096; ++i, ++n) {
        piece += "2026-12-29 06:00:00 worker " + std::to_string(n % 97) + (n % 1000003 == 777 ? " Fatal Mark" : "") +
                 (n % 500009 == 12 ? " fatal mark" : "") + " request " + std::to_string(n) + "\n";
      }
      f << piece;
      written += static_cast<int64_t>(piece.size());
    }
  }
  auto tf = indexed(path);
  ASSERT_TRUE(tf);
  EXPECT_EQ(tf->Count().lines, std::atoll(shell("wc -l < '" + path + "'").c_str()));
  // The capitals in "Fatal Mark" make Find exact, like grep -F; the lower-case needle matches both
  // spellings, as -i does.
  for (auto [needle, flags] : {std::pair{"Fatal Mark", "-F"}, std::pair{"fatal mark", "-Fi"}}) {
    std::string grep = shell(std::string("grep -n ") + flags + " '" + needle + "' '" + path + "' | cut -d: -f1");
    std::vector<int64_t> want;
    for (std::string_view l : base::text::Split(grep, '\n')) {
      // grep numbers lines from 1, Find from 0.
      if (!l.empty()) want.push_back(std::atoll(std::string(l).c_str()) - 1);
    }
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(want.empty());
    std::vector<int64_t> got;
    // Going on from the line after each hit gives every matching line once, as grep prints it,
    // until Find reports no more.
    for (int64_t from = 0;;) {
      auto hit = tf->Find({}, needle, from, false);
      if (!hit) break;
      got.push_back(*hit);
      from = *hit + 1;
    }
    EXPECT_EQ(got, want) << needle;
  }
}

TEST(BigScreen, Numbers) {
  EXPECT_FLOAT_EQ(bigGutter(0), 7.6f + 18);
  EXPECT_FLOAT_EQ(bigGutter(9), 7.6f + 18);
  EXPECT_FLOAT_EQ(bigGutter(10), 7.6f * 2 + 18);
  EXPECT_FLOAT_EQ(bigGutter(1000000), 7.6f * 7 + 18);
  struct Case {
    std::string query;
    std::optional<int64_t> line;
  } cases[] = {{"120", 119}, {" 1 ", 0}, {"0", std::nullopt}, {"-3", std::nullopt}, {"abc", std::nullopt},
               {"12a", std::nullopt}, {"", std::nullopt}};
  // "0" and "-3" parse but are not above 0, "12a" leaves a character unread, and the other refused
  // entries hold no number. Valid entries come back one lower because lines are counted from 0.
  for (const Case& c : cases) EXPECT_EQ(bigGoTo(c.query), c.line) << c.query;
  EXPECT_TRUE(bigFold("error"));
  EXPECT_FALSE(bigFold("Error"));
  // Next without a hit starts at the first line; previous finds nothing before line 0.
  EXPECT_EQ(bigStart(-1, false), 0);
  EXPECT_EQ(bigStart(-1, true), 0);
  EXPECT_EQ(bigStart(41, false), 42);
  EXPECT_EQ(bigStart(41, true), 41);
  // A search submitted with lines 500 to 540 on screen starts at 500.
  EXPECT_EQ(bigStart(500 - 1, false), 500);
}

}  // namespace
}  // namespace dravo::preview
