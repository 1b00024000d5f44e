/*
 * Runs shortcut texts through Parse and compares the mask, the stored key and the printed form,
 * then the exact messages for rejected texts. Most cases parse as "darwin", where CmdOrCtrl means
 * Super; one "linux" case covers the Ctrl side. Has is tested last, on a parsed value.
 */
#include "vexa/internal/accelerator/accelerator.h"

#include <gtest/gtest.h>

namespace vexa::accelerator {
namespace {

TEST(VexaAccelerator, ParseAndPrint) {
  struct Case {
    const char* text;
    const char* os;
    Modifiers mods;
    const char* key;
    const char* printed;
  };
  // Key and printed form differ on purpose: a letter is stored in lower case and printed in upper
  // case, while é stays as it is. Printed modifiers follow Super, Ctrl, Alt, Shift, so
  // "Shift+Alt+CmdOrCtrl+V" comes back as "Super+Alt+Shift+V".
  const Case cases[] = {
      {"+", "darwin", 0, "+", "+"},
      {"Ctrl++", "darwin", kCtrl, "+", "Ctrl++"},
      {" cmdorctrl + A ", "darwin", kSuper, "a", "Super+A"},
      {"cmdorctrl+A", "linux", kCtrl, "a", "Ctrl+A"},
      {"shift+cmd+k", "darwin", kSuper | kShift, "k", "Super+Shift+K"},
      {"CmdOrCtrl+Plus", "darwin", kSuper, "+", "Super++"},
      {"Ctrl+Ctrl+X", "darwin", kCtrl, "x", "Ctrl+X"},
      {"Shift+Alt+CmdOrCtrl+V", "darwin", kSuper | kAlt | kShift, "v", "Super+Alt+Shift+V"},
      {"Option+Control+Win+F24", "darwin", kSuper | kCtrl | kAlt, "F24", "Super+Ctrl+Alt+F24"},
      {"f12", "darwin", 0, "F12", "F12"},
      {"Num7", "darwin", 0, "Num7", "Num7"},
      {"alt+esc", "darwin", kAlt, "Escape", "Alt+Escape"},
      {"Meta+PageDown", "darwin", kSuper, "PageDown", "Super+PageDown"},
      {"Cmd+é", "darwin", kSuper, "é", "Super+é"},
      {"Cmd+É", "darwin", kSuper, "é", "Super+é"},
      {"Cmd+|", "darwin", kSuper, "|", "Super+|"},
      {"AltGr+numadd", "darwin", kAlt, "NumAdd", "Alt+NumAdd"},
  };
  for (const auto& c : cases) {
    auto a = Parse(c.text, c.os);
    // ASSERT leaves the test on failure, so a failed result is never dereferenced below.
    ASSERT_TRUE(a) << c.text << ": " << a.error().Message();
    EXPECT_EQ(a->Modifiers, c.mods) << c.text;
    EXPECT_EQ(a->Key, c.key) << c.text;
    EXPECT_EQ(a->String(), c.printed) << c.text;
  }
}

TEST(VexaAccelerator, Errors) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Messages quote the failing part trimmed but the whole text as given, as the Banana case shows.
  // In "Ctrl+ +X" the middle part trims to nothing, which makes the whole text invalid.
  const Case cases[] = {
      {"", "accelerator: empty accelerator"},
      {"  ", "accelerator: empty accelerator"},
      {"++", "accelerator: invalid accelerator \"++\""},
      {"Ctrl+ +X", "accelerator: invalid accelerator \"Ctrl+ +X\""},
      {"Ctrl+Shift", "accelerator: unknown key \"Shift\" in \"Ctrl+Shift\""},
      {"Hyper+X", "accelerator: unknown modifier \"Hyper\" in \"Hyper+X\""},
      {"F25", "accelerator: unknown key \"F25\" in \"F25\""},
      {"F0", "accelerator: unknown key \"F0\" in \"F0\""},
      {"F01", "accelerator: unknown key \"F01\" in \"F01\""},
      {"Num10", "accelerator: unknown key \"Num10\" in \"Num10\""},
      {"Ctrl+ Banana ", "accelerator: unknown key \"Banana\" in \"Ctrl+ Banana \""},
  };
  for (const auto& c : cases) {
    auto a = Parse(c.text, "darwin");
    ASSERT_FALSE(a) << c.text;
    EXPECT_EQ(a.error().Message(), c.message);
  }
}

TEST(VexaAccelerator, Has) {
  auto a = Parse("Shift+Cmd+Z", "darwin");
  ASSERT_TRUE(a);
  // Has needs every bit of its argument to be set; here each query carries one.
  EXPECT_TRUE(a->Has(kShift));
  EXPECT_TRUE(a->Has(kSuper));
  EXPECT_FALSE(a->Has(kCtrl));
}

}  // namespace
}  // namespace vexa::accelerator
