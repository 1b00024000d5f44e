/*
 * Plays the decrypt effect on engines with a fixed size, seed and frame time, and checks its
 * symbol table, typing pace, hand-over to the decrypting scenes and empty input. Build comes
 * first, then Advance is called step by step. Progress is read from the terminal's visible set and
 * from each character's active scene.
 */
#include "lumorance/decrypt.h"

#include <gtest/gtest.h>

#include "lumorance/host.h"

namespace lumorance {
namespace {

TEST(DecryptTest, CipherSymbols) {
  Decrypt a(DefaultDecryptConfig()), b(DefaultDecryptConfig());
  const auto& s = a.encryptedSymbols();
  ASSERT_EQ(s.size(), 523u);
  EXPECT_EQ(s.front(), "!");
  EXPECT_EQ(s[93], "~");
  EXPECT_EQ(s[94], "\u2588");
  EXPECT_EQ(s[118], "\u2500");
  EXPECT_EQ(s.back(), "\u01C3");
  EXPECT_NE(&s, &b.encryptedSymbols());
}

TEST(DecryptTest, TypesAtMostTypingSpeedThenSwitchesAtOnce) {
  auto e = NewHostEngine("abcdefghij klmnopqrst", {.Width = 30, .Height = 4}, 3, 0.05);
  Decrypt fx(DefaultDecryptConfig());
  ASSERT_TRUE(fx.Build(*e));
  size_t shown = 0;
  int idle = 0, calls = 0;
  auto fastPlaying = [&] {
    for (Character* c : e->terminal.InputCharacters) {
      if (c->animation.hasActive && c->animation.activeScene == "fast_decrypt") return true;
    }
    return false;
  };
  while (!fastPlaying()) {
    ASSERT_TRUE(fx.Advance(*e));
    ASSERT_LT(++calls, 1000);
    size_t now = e->terminal.visible.size();
    // The call that switches phase leaves the loop here, so the checks below judge typing calls
    // alone.
    if (fastPlaying()) break;
    // Both counts are unsigned: a call that hid a character would wrap the difference to a huge
    // value and fail here too.
    EXPECT_LE(now - shown, 2u);
    // Calls made after the whole text is shown start nobody either, so they are not counted as
    // idle.
    if (now == shown && now < e->terminal.InputCharacters.size()) idle++;
    shown = now;
  }
  EXPECT_GT(idle, 0);  // about a quarter of the calls start nobody
  // The switching call already played the first fast frame of every character.
  for (Character* c : e->terminal.InputCharacters) {
    Scene* fast = c->animation.GetScene("fast_decrypt");
    EXPECT_EQ(c->animation.activeScene, "fast_decrypt");
    EXPECT_EQ(c->animation.currentVisual, fast->allFrames[0].Visual);
    EXPECT_EQ(fast->allFrames.size(), 80u);
    EXPECT_LE(c->animation.GetScene("slow_decrypt")->allFrames.size(), 15u);
  }
}

TEST(DecryptTest, EmptyTextAndEmptyColours) {
  auto e = NewHostEngine("", {.Width = 10, .Height = 3}, 1, 0.05);
  Decrypt fx(DefaultDecryptConfig());
  ASSERT_TRUE(fx.Build(*e));
  EXPECT_FALSE(fx.Advance(*e));

  auto cfg = DefaultDecryptConfig();
  cfg.CiphertextColors.clear();
  auto e2 = NewHostEngine("x", {}, 1, 0.05);
  EXPECT_EQ(Decrypt(cfg).Build(*e2).error().Message(), "decrypt: CiphertextColors needs at least one colour");
}

}  // namespace
}  // namespace lumorance
