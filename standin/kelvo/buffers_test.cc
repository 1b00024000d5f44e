/*
 * Checks the paste buffers directly, without a daemon. The first test fills a single instance step
 * by step, so its names and order depend on each earlier Add, and the second tries the cut of
 * samples on plain and two-byte characters.
 */
#include "standin/kelvo/buffers.h"

#include <gtest/gtest.h>

namespace standin::kelvo {
namespace {

TEST(PasteBuffers, NewestFirstWithinTheLimits) {
  PasteBuffers b;
  EXPECT_FALSE(b.Get(""));
  EXPECT_EQ(b.List(), json({{"buffers", json::array()}}));
  EXPECT_FALSE(b.Add("")) << "an empty buffer";
  EXPECT_FALSE(b.Add(std::string(kMaxBufferBytes + 1, 'x'))) << "too large";
  EXPECT_EQ(b.Add("one"), "buffer0");
  EXPECT_EQ(b.Add("two\n  words"), "buffer1");
  EXPECT_EQ(b.Get(""), "two\n  words");
  EXPECT_EQ(b.Get("buffer0"), "one");
  EXPECT_FALSE(b.Get("buffer9"));
  EXPECT_EQ(b.List(), json::parse(R"({"buffers":[{"name":"buffer1","sample":"two\n  words","bytes":11},
                                                 {"name":"buffer0","sample":"one","bytes":3}]})"));
  // Two buffers are there already, so 50 more make 52 and push out buffer0 and buffer1.
  for (size_t i = 0; i < kMaxBuffers; ++i) ASSERT_TRUE(b.Add("x"));
  EXPECT_EQ(b.List()["buffers"].size(), kMaxBuffers);
  EXPECT_FALSE(b.Get("buffer1")) << "the oldest went";
}

TEST(PasteBuffers, SamplesEndOnACharacter) {
  EXPECT_EQ(sampleOf("short", 50), "short");
  EXPECT_EQ(sampleOf("abcdef", 3), "abc");
  // "é" is two bytes; a cut inside it leaves it out.
  EXPECT_EQ(sampleOf("ab\xC3\xA9z", 3), "ab");
  // Byte 4 is the "z", the start of a character, so the cut stays at 4 and both bytes of "é" are
  // kept.
  EXPECT_EQ(sampleOf("ab\xC3\xA9z", 4), "ab\xC3\xA9");
}

}  // namespace
}  // namespace standin::kelvo
