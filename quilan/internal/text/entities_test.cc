/*
 * Checks decoding through a table of inputs and results, then table lookups from two threads. Many
 * of the inputs must come back unchanged: zero, surrogates, numbers past U+10FFFF, unknown names
 * and broken placeholders.
 */
#include "quilan/internal/text/entities.h"

#include <gtest/gtest.h>

#include <thread>

namespace quilan::text {
namespace {

TEST(EntitiesTest, Decodes) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"A &amp; B", "A & B"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#065;", "A"},
      {"&#0;", "&#0;"},
      {"&#xD800;", "&#xD800;"},
      {"&#1114112;", "&#1114112;"},
      {"&#x110000;", "&#x110000;"},
      {"&#xFFFFFFFFFFFFFFFFF;", "&#xFFFFFFFFFFFFFFFFF;"},
      {"&AMP;", "&"},
      {"&Amp;", "&Amp;"},
      {"&nosuch;", "&nosuch;"},
      {"&amp", "&amp"},
      {"&amp;lt;", "&lt;"},
      {"&tilde;&hat;&Hat;", "~^^"},
      {"&hearts;&check;&sigmaf;&nbsp;", "\u2665\u2713\u03C2\u00A0"},
      {"\uFB02\u00B0amp\u00B6\u00DF", "&"},
      {"\uFB02\u00B0\u00B09829\u00B6\u00DF", "\u2665"},
      {"a\uFB02\u00B0b", "a\uFB02\u00B0b"},
      {"\uFB02\u00B0x\u00B6 \u00B6\u00DF", "\uFB02\u00B0x\u00B6 \u00B6\u00DF"},
      {"plain text", "plain text"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeEntities(c.in), c.want) << c.in;
}

TEST(EntitiesTest, TableFromAnyThread) {
  std::string got[2];
  // Both threads look up a name at once, so either of them may be the one that finds the table not
  // yet built.
  std::thread a([&] { got[0] = DecodeEntities("&mdash;"); });
  std::thread b([&] { got[1] = DecodeEntities("&larr;"); });
  a.join();
  b.join();
  EXPECT_EQ(got[0], "\u2014");
  EXPECT_EQ(got[1], "\u2190");
  EXPECT_EQ(LookupEntity("quot"), "\"");
  // "AMP" decodes above because the table lists it, not because case is ignored.
  EXPECT_FALSE(LookupEntity("QuOt"));
}

}  // namespace
}  // namespace quilan::text
