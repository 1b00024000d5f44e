/*
 * Checks which tags count as pseudo-locales and what each method does to text, values and whole
 * messages. Every case takes a fresh method from pseudoFor, since the accented one keeps a
 * character count.
 */
#include "vexa/i18n/pseudo.h"

#include <gtest/gtest.h>

namespace vexa::i18n {
namespace {

TEST(PseudoTest, IsPseudo) {
  for (const char* t : {"en-XA", "en_XA", "en-XA-u-nu-latn", "ar-XB", "ar_XB.UTF-8"}) EXPECT_TRUE(IsPseudo(t)) << t;
  // The region belongs to its language: "en-XB" and "ar-XA" swap them and are ordinary tags.
  for (const char* t : {"en-XB", "ar-XA", "en", "", "!!"}) EXPECT_FALSE(IsPseudo(t)) << t;
  EXPECT_EQ(pseudoFor("en"), nullptr);
}

TEST(PseudoTest, Accents) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"Save", "[Šåṽé one]"},
      {"", "[]"},
      {"Hi!", "[Ĥî! one]"},  // target (6 + 4) / 5 = 2
      // 30 characters: target 12, filler "one two three" reaches 14.
      {"abcdefghijklmnopqrstuvwxyz ABC",
       "[åƀçðéƒĝĥîĵķļɱñöþǫŕšţûṽŵẋýž ÅƁÇ one two three]"},
      {"日本", "[日本 one]"},
  };
  for (const auto& c : cases) {
    auto m = pseudoFor("en-XA");
    ASSERT_NE(m, nullptr);
    std::string body = m->text(c.in);
    EXPECT_EQ(m->wrap(body), c.want) << c.in;
  }
  // Argument values are neither accented nor counted.
  auto m = pseudoFor("en-XA");
  EXPECT_EQ(m->wrap(m->placeholder("Alice")), "[Alice]");
  // Long texts cycle through the filler words.
  auto l = pseudoFor("en-XA");
  // The target is (800 + 4) / 5 = 160, and the twenty words with their spaces fill only 132, so
  // the list starts again.
  std::string s = l->wrap(l->text(std::string(400, 'x')));
  EXPECT_NE(s.find("twenty one two"), std::string::npos);
}

TEST(PseudoTest, Bidi) {
  auto m = pseudoFor("ar-XB");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->text("Open file"),
            "\u200F\u202EOpen\u202C\u200F \u200F\u202Efile\u202C\u200F");
  // The ideographic space U+3000 ends the run just as an ASCII space does.
  EXPECT_EQ(m->text("  a\u3000"), "  \u200F\u202Ea\u202C\u200F\u3000");
  EXPECT_EQ(m->placeholder("42"), "\u200F42\u200F");
  EXPECT_EQ(m->wrap("x"), "x");
}

}  // namespace
}  // namespace vexa::i18n
