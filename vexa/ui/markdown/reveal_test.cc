#include "vexa/ui/markdown/reveal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vexa::ui::markdown {
namespace {

using namespace std::chrono_literals;

struct revealRun {
  base::FakeClock clock;
  revealState st;
  Reveal r;
  std::pair<int, bool> frame(std::string_view src, bool streaming, base::Duration dt = 16ms) {
    clock.Advance(dt);
    return st.step(clock.Now(), src, streaming, &r);
  }
};

TEST(MarkdownReveal, NotStreamingShowsEverythingAtOnce) {
  revealRun run;
  std::string text(500, 'x');
  EXPECT_EQ(run.frame(text, false), std::make_pair(500, false));
  EXPECT_FALSE(run.st.fading());
  EXPECT_FALSE(run.st.revealing);
  EXPECT_FALSE(run.st.fadeAt(run.clock.Now(), false, &run.r));
}

TEST(MarkdownReveal, PaceFollowsTheBacklog) {
  revealRun run;
  run.r.Unit = RevealRune;
  std::string big(1000, 'x');
  // 1000 bytes in 250 ms: 4000 bytes a second, 64 in a 16 ms frame.
  EXPECT_EQ(run.frame(big, true), std::make_pair(64, true));
  // A pause longer than 100 ms counts as 16 ms: 936 bytes owed give 59.9 more.
  EXPECT_EQ(run.frame(big, true, 500ms).first, 64 + 59);

  revealRun small;
  small.r.Unit = RevealRune;
  std::string ten(10, 'y');
  // At least 240 bytes a second: 3.84 bytes a frame, the fractions carried.
  EXPECT_EQ(small.frame(ten, true).first, 3);
  EXPECT_EQ(small.frame(ten, true).first, 7);
  EXPECT_EQ(small.frame(ten, true), std::make_pair(10, false));
}

TEST(MarkdownReveal, TheBacklogIsShownAfterStreamingStops) {
  revealRun run;
  run.r.Unit = RevealRune;
  std::string text(300, 'z');
  run.frame(text, true);
  int frames = 0;
  std::pair<int, bool> got;
  do {
    got = run.frame(text, false);
    ASSERT_LT(++frames, 100);
  } while (got.second);
  EXPECT_EQ(got.first, 300);
  // Idle again: no more frames wanted.
  EXPECT_EQ(run.frame(text, false), std::make_pair(300, false));
  EXPECT_FALSE(run.st.revealing);
}

TEST(MarkdownReveal, SentencesWaitForTheirEnd) {
  revealRun run;
  run.r.Unit = RevealSentence;
  std::string text = "Hello world. Next";
  std::pair<int, bool> got;
  for (int k = 0; k < 20; k++) got = run.frame(text, true);
  EXPECT_EQ(got, std::make_pair(13, false));
  text += " part! Then";
  for (int k = 0; k < 20; k++) got = run.frame(text, true);
  EXPECT_EQ(text.substr(0, static_cast<size_t>(got.first)), "Hello world. Next part! ");
}

TEST(MarkdownReveal, UnitBoundaries) {
  struct Case {
    std::string src;
    int i;
    RevealUnit unit;
    int want;
  } cases[] = {
      {"hello world", 2, RevealWord, 6},          // a word is never cut
      {"hello world", 5, RevealWord, 6},          // spaces are skipped
      {"日本語です", 4, RevealWord, 6},            // each kanji is a word
      {"日本語です", 3, RevealWord, 6},
      {"かなカナ", 7, RevealWord, 9},              // and each kana
      {"ab日本", 1, RevealWord, 2},               // a lone character after the point waits
      {"héllo", 2, RevealRune, 3},                // moved to the start of a code point
      {"Say \"hi.\" Then", 0, RevealSentence, 10},  // closing quotes stay with the sentence
      {"v1.2 is out. Yes", 0, RevealSentence, 13},
      {"一文。次", 0, RevealSentence, 9},
      {"one\ntwo", 0, RevealLine, 4},
      {"one\ntwo\n\nthree", 0, RevealParagraph, 9},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(snap(c.src, c.i, static_cast<int>(c.src.size()), c.unit), c.want) << c.src << " " << c.i;
  }
  EXPECT_EQ(unitEnd("no end here", 0, 11, RevealSentence), -1);
  EXPECT_EQ(unitEnd("one\ntwo", 0, 3, RevealLine), -1);
}

TEST(MarkdownReveal, FadeHasSeventeenLevels) {
  revealRun run;
  run.r.Unit = RevealRune;
  std::string text(1000, 'x');
  run.frame(text, true);  // mark at 0
  base::MonoTime t0 = run.clock.Now();
  run.frame(text, true);  // mark at 64
  fadeFunc f = run.st.fadeAt(t0 + 150ms, false, &run.r);
  ASSERT_TRUE(f);
  // 150 of 300 ms: 1 - 0.5^3 = 0.875, exactly 14 sixteenths.
  EXPECT_FLOAT_EQ(f(10), 0.875f);
  EXPECT_FLOAT_EQ(f(63), 0.875f);
  float later = f(64);
  EXPECT_LT(later, 0.875f);
  EXPECT_FLOAT_EQ(later * 16, std::floor(later * 16));
  // Reduce motion: the pace is kept and nothing fades.
  EXPECT_FALSE(run.st.fadeAt(t0 + 20ms, true, &run.r));
  EXPECT_FALSE(run.st.fading());
  EXPECT_EQ(run.frame(text, true).first, 64 + 59 + 57);
  // Marks expire after the fade time.
  EXPECT_TRUE(run.st.fadeAt(run.clock.Now(), false, &run.r));
  EXPECT_FALSE(run.st.fadeAt(run.clock.Now() + 300ms, false, &run.r));
}

TEST(MarkdownReveal, AReplacedTextShowsAtOnce) {
  revealRun run;
  auto words = [](int n, char c) {
    std::string s;
    for (int k = 0; k < n; k++) s += std::string(3, c) + " ";
    return s;
  };
  std::string text = words(200, 'a');
  EXPECT_LT(run.frame(text, true).first, 800);
  std::string other = words(200, 'b');
  EXPECT_EQ(run.frame(other, true), std::make_pair(800, false));
  // Appending to the replacement reveals again, by whole words.
  int got = run.frame(other + words(100, 'c'), true).first;
  EXPECT_GT(got, 800);
  EXPECT_LT(got, 1200);
  EXPECT_EQ(got % 4, 0);
}

}  // namespace
}  // namespace vexa::ui::markdown
