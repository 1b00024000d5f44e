// Key names, their bytes and chords, and loading kelvo's key bindings from its configuration
// file: the defaults, what the settings change, reloading on a new modification time only,
// and files that cannot be loaded.

#include "cmd/dravo/keys/keynames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/core/app.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
using std::nullopt;

// The rows take each branch of keyString: Shift folded into a letter or a US character, Shift
// spelled out beside another modifier or on a named key, all four modifiers in their fixed order,
// and keys that have no name.
TEST(KeyNames, KeyString) {
  struct row {
    ui::Modifiers mods;
    ui::Key key;
    std::optional<std::string> want;
  } rows[] = {
      {ui::ModCtrl, ui::KeyLetter('b'), "ctrl+b"},
      {0, ui::KeyLetter('q'), "q"},
      {ui::ModShift, ui::KeyLetter('a'), "A"},
      {ui::ModShift, ui::KeyDigit(1), "!"},
      {ui::ModShift, ui::KeyQuote, "\""},
      {ui::ModCtrl | ui::ModShift, ui::KeyLetter('a'), "ctrl+shift+a"},
      {ui::ModCtrl | ui::ModShift, ui::KeyDigit(1), "ctrl+shift+1"},
      {ui::ModShift, ui::KeyTab, "shift+tab"},
      {ui::ModSuper, ui::KeyLetter('k'), "super+k"},
      {ui::ModSuper | ui::ModShift | ui::ModAlt | ui::ModCtrl, ui::KeyEnter, "ctrl+alt+shift+super+enter"},
      {ui::ModAlt, ui::KeyBackslash, "alt+\\"},
      {0, ui::KeyF12, "f12"},
      {0, ui::KeyPageUp, "pgup"},
      {0, ui::KeyEscape, "esc"},
      {0, ui::KeyContextMenu, nullopt},
      {ui::ModCtrl, ui::KeyUnknown, nullopt},
      {0, ui::KeyBack, nullopt},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(keyString(r.mods, r.key), r.want) << int(r.mods) << " " << r.key;
  }
}

// The refused rows fail for different reasons: a tab, DEL and escape are control characters,
// "\xff" and a lone "\xc3" are not valid UTF-8, and "ab" is more than one character.
TEST(KeyNames, TypedKey) {
  struct row {
    std::string text;
    std::optional<std::string> want;
  } rows[] = {
      {" ", "space"}, {"é", "é"},     {"?", "?"},      {"B", "B"},     {"\t", nullopt},
      {"\x7f", nullopt}, {"\x1b", nullopt}, {"\xff", nullopt}, {"\xc3", nullopt}, {"ab", nullopt},
      {"", nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(typedKey(r.text), r.want) << r.text;
}

TEST(KeyNames, KeyBytes) {
  struct row {
    std::string name;
    // The rows expecting a zero byte build it with a count; a literal would compare as an empty
    // string.
    std::optional<std::string> want;
  } rows[] = {
      {"ctrl+[", "\x1b"},
      {"ctrl+@", std::string(1, '\0')},
      {"ctrl+2", std::string(1, '\0')},
      {"ctrl+space", std::string(1, '\0')},
      {"ctrl+\\", "\x1c"},
      {"ctrl+]", "\x1d"},
      {"ctrl+a", "\x01"},
      {"ctrl+b", "\x02"},
      {"alt+x", "\x1b\x78"},
      {"alt+ctrl+x", "\x1b\x18"},
      {"A", "A"},
      {"é", "é"},
      {"ctrl+1", nullopt},
      {"ctrl+B", nullopt},
      {"ctrl+é", nullopt},
      {"ctrl+alt+x", nullopt},
      {"alt+f5", nullopt},
      {"enter", nullopt},
      {"f12", nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(keyBytes(r.name), r.want) << r.name;
}

TEST(KeyNames, LeaderChord) {
  struct row {
    std::string name;
    // A wanted chord is compared by modifiers and key together, so a row also fails when a
    // modifier is lost or added.
    std::optional<keyChord> want;
  } rows[] = {
      {"cmd+shift+p", keyChord{ui::ModSuper | ui::ModShift, ui::KeyLetter('p')}},
      {"ctrl+b", keyChord{ui::ModCtrl, ui::KeyLetter('b')}},
      {"opt+super+left", keyChord{ui::ModAlt | ui::ModSuper, ui::KeyLeft}},
      {"hyper+ctrl+[", keyChord{ui::ModCtrl, ui::KeyBracketLeft}},
      {"pgdown", keyChord{0, ui::KeyPageDown}},
      {"ctrl+f12", nullopt},
      {"ctrl+B", nullopt},
      {"ctrl+!", nullopt},
      {"ctrl++", nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(leaderChord(r.name), r.want) << r.name;
}

TEST(KeyNames, NormalFormsAndLabels) {
  struct row {
    // " É" shows the order of the steps: the space is trimmed first, and what remains counts as
    // one character and keeps its case. "F5" is two characters and is lowered.
    std::string in, norm;
  } norms[] = {{" Ctrl+B ", "ctrl+b"}, {"B", "B"}, {" É", "É"}, {"F5", "f5"}, {"", ""}};
  for (const auto& r : norms) EXPECT_EQ(normKey(r.in), r.norm) << r.in;
  struct label {
    // "b" and "+" are the edge cases: the first has no plus, and in the second the plus is the key
    // itself, at position 0, so neither label has a letter raised.
    std::string name, shown;
  } labels[] = {{"ctrl+b", "Ctrl+B"}, {"f12", "F12"}, {"b", "b"}, {"+", "+"}};
  for (const auto& r : labels) EXPECT_EQ(chordLabel(r.name), r.shown) << r.name;
}

TEST(KeyNames, WhatTypesText) {
  EXPECT_TRUE(byText(0, ui::KeyLetter('x')));
  EXPECT_TRUE(byText(ui::ModShift, ui::KeySlash));
  // A modifier other than Shift makes the key act through its key event, even though x is a
  // character key.
  EXPECT_FALSE(byText(ui::ModAlt, ui::KeyLetter('x')));
  EXPECT_FALSE(byText(0, ui::KeySpace)) << "space is a named key";
  EXPECT_FALSE(byText(0, ui::KeyF1));
}

class KeyLoad : public ::testing::Test {
 protected:
  KeyLoad() : env_({"HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "DRAVO_HOME", "DRAVO_CONFIG"}) {
    // The home, configuration and data paths all lead into the temporary folder, so the settings
    // of whoever runs the tests do not affect the results. This comes before newApp, so the app is
    // made with these values in place.
    env_.Set("HOME", tmp_.path() + "/home");
    env_.Set("XDG_CONFIG_HOME", tmp_.path() + "/cfg");
    env_.Set("XDG_CONFIG_DIRS", tmp_.path() + "/etc");
    env_.Set("DRAVO_HOME", tmp_.path() + "/data");
    env_.Set("DRAVO_CONFIG", tmp_.path() + "/config");
    // Just the folder is made; each test decides whether there is a file in it.
    std::filesystem::create_directories(tmp_.path() + "/cfg/kelvo");
    a_ = newApp();
  }
  std::string file() const { return tmp_.path() + "/cfg/kelvo/config.toml"; }
  // Writes the file and gives it the modification time at, in seconds.
  void write(const std::string& text, int at) {
    // A failed assertion here leaves write but not the test that called it, which goes on to its
    // own checks.
    ASSERT_TRUE(base::WriteFile(file(), text));
    // The time is set by hand because loadKeys decides by it whether to read the file; two writes
    // in quick succession could otherwise carry times too close to tell apart.
    std::filesystem::last_write_time(file(), std::filesystem::file_time_type(std::chrono::seconds(at)));
  }

  // The order of these members matters: they are destroyed from the last to the first, so this
  // test's hold on the app is released while the folder and the environment are still there.
  base::testutil::TempDir tmp_{"dravo-keys"};
  base::testutil::ScopedEnv env_;
  std::shared_ptr<App> a_;
};

TEST_F(KeyLoad, DefaultsWithoutAFile) {
  EXPECT_EQ(a_->tk.reg, nullptr);
  a_->loadKeys();
  ASSERT_NE(a_->tk.reg, nullptr);
  EXPECT_EQ(a_->tk.leader, "ctrl+b");
  EXPECT_EQ(a_->tk.literal, "\x02");
  EXPECT_EQ(a_->tk.nestExit, "f12");
  EXPECT_TRUE(a_->tk.whichKey);
  EXPECT_EQ(a_->tk.path, "");
  EXPECT_EQ(a_->tk.err, "");
  EXPECT_FALSE(std::filesystem::exists(file())) << "kelvo writes its own first file";
  // Holding the old registry keeps its address from being used again, so an equal pointer after
  // the second call means that no new one was made.
  auto reg = a_->tk.reg;
  a_->loadKeys();
  EXPECT_EQ(a_->tk.reg, reg) << "nothing changed";
}

TEST_F(KeyLoad, WhatTheFileSets) {
  struct row {
    std::string toml;
    // The leader "A" keeps its case and is its own byte, "Ctrl+A" is lowered and gives 0x01, and
    // "f5" has no byte form, so its literal is empty.
    std::string leader, literal, nestExit;
    bool whichKey;
  } rows[] = {
      {"[keybindings]\nleader_key = \"Ctrl+A\"\n", "ctrl+a", "\x01", "f12", true},
      {"[keybindings]\nleader_key = \"A\"\nnest_exit_key = \"F11\"\n", "A", "A", "f11", true},
      {"[keybindings]\nleader_key = \"f5\"\n[appearance]\nwhichkey_enabled = false\n", "f5", "", "f12", false},
  };
  int at = 1000;
  for (const auto& r : rows) {
    // The time goes up with each row, 1000, 1001, 1002; with the same time loadKeys would return
    // early and the row would see the bindings of the one before.
    write(r.toml, at++);
    a_->loadKeys();
    EXPECT_EQ(a_->tk.err, "") << r.toml;
    EXPECT_EQ(a_->tk.path, file());
    EXPECT_EQ(a_->tk.leader, r.leader) << r.toml;
    EXPECT_EQ(a_->tk.literal, r.literal) << r.toml;
    EXPECT_EQ(a_->tk.nestExit, r.nestExit) << r.toml;
    EXPECT_EQ(a_->tk.whichKey, r.whichKey) << r.toml;
  }
}

TEST_F(KeyLoad, PaletteChordsFromBothSections) {
  // Both sections use the same modifiers, so the difference between the two chords expected below
  // comes from the section alone.
  write("[keybindings.global]\ncommand_palette = [\"ctrl+shift+p\"]\n"
        "[keybindings.gui]\ncommand_palette = [\"ctrl+shift+k\"]\n",
        1000);
  a_->loadKeys();
  // The global section's chords first, then the gui section's, where ctrl+shift is Cmd.
  EXPECT_EQ(a_->tk.palette, (std::vector<keyChord>{{ui::ModCtrl | ui::ModShift, ui::KeyLetter('p')},
                                                   {ui::ModCmd, ui::KeyLetter('k')}}));
}

TEST_F(KeyLoad, ReloadsOnANewModificationTimeOnly) {
  write("[keybindings]\nleader_key = \"ctrl+a\"\n[appearance]\ncalm = true\n", 1000);
  a_->loadKeys();
  EXPECT_EQ(a_->tk.leader, "ctrl+a");
  EXPECT_TRUE(a_->calm) << "the first load sets calm mode";
  // Kept so that the old registry stays alive: the pointer comparisons below then tell a kept
  // registry from a new one.
  auto reg = a_->tk.reg;

  // The text differs but the time does not, which shows that the time decides and the content is
  // not looked at.
  write("[keybindings]\nleader_key = \"ctrl+x\"\n[appearance]\ncalm = false\n", 1000);
  a_->loadKeys();
  EXPECT_EQ(a_->tk.reg, reg) << "the same modification time is not parsed again";
  EXPECT_EQ(a_->tk.leader, "ctrl+a");

  // The text stays as written above; moving the time from 1000 to 1001 is enough to have it read.
  std::filesystem::last_write_time(file(), std::filesystem::file_time_type(std::chrono::seconds(1001)));
  a_->loadKeys();
  EXPECT_NE(a_->tk.reg, reg);
  EXPECT_EQ(a_->tk.leader, "ctrl+x");
  // 'x' is 0x78, and its low five bits are 0x18.
  EXPECT_EQ(a_->tk.literal, "\x18");
  // The file now says calm = false, but this is not the first load, so the value from the first
  // one holds.
  EXPECT_TRUE(a_->calm) << "later loads leave calm mode alone";
}

TEST_F(KeyLoad, AFileThatCannotBeLoadedKeepsTheBindings) {
  write("[keybindings]\nleader_key = \"ctrl+a\"\n", 1000);
  a_->loadKeys();
  auto reg = a_->tk.reg;
  // The rows run in order on one path, each replacing what the row before left there, and none of
  // them may disturb the bindings loaded at the start.
  struct row {
    std::string name;
    std::function<void()> make;
    std::string says;
  } rows[] = {
      {"too large",
       [&] {
         write("", 1001);
         // 8 << 20 is 8388608, so the file is one byte over the size named in the message.
         // Resizing also gives the file a new modification time, in place of the 1001 set by
         // write.
         std::filesystem::resize_file(file(), (8 << 20) + 1);
       },
       "larger than 8388608 bytes"},
      {"a folder",
       [&] {
         std::filesystem::remove(file());
         std::filesystem::create_directory(file());
       },
       "config.toml"},
      {"not TOML",
       [&] {
         // This removes the empty folder left by the row before, as write needs the path free for
         // a file.
         std::filesystem::remove(file());
         write("[keybindings\n", 1002);
       },
       "config.toml"},
  };
  for (const auto& r : rows) {
    r.make();
    a_->loadKeys();
    EXPECT_EQ(a_->tk.reg, reg) << r.name;
    EXPECT_EQ(a_->tk.leader, "ctrl+a") << r.name;
    // The wording shows which path was taken: bindings were already loaded, so loadKeys returned
    // early instead of falling back to the defaults.
    EXPECT_TRUE(a_->tk.err.starts_with("kelvo's key bindings stay as they were: ")) << r.name << ": " << a_->tk.err;
    EXPECT_NE(a_->tk.err.find(r.says), std::string::npos) << r.name << ": " << a_->tk.err;
  }
  auto failed = a_->tk.err;
  // The failed attempt recorded its path and time, so this call returns before it clears or sets
  // the error.
  a_->loadKeys();
  EXPECT_EQ(a_->tk.err, failed) << "the same file is not tried again";

  std::filesystem::remove(file());
  write("[keybindings]\nleader_key = \"ctrl+q\"\n", 1003);
  // A new time leads to a new attempt, and its success clears the old error along with replacing
  // the leader.
  a_->loadKeys();
  EXPECT_EQ(a_->tk.leader, "ctrl+q");
  EXPECT_EQ(a_->tk.err, "");
}

TEST_F(KeyLoad, AFirstLoadThatFailsUsesTheDefaults) {
  write("[keybindings\n", 1000);
  a_->loadKeys();
  // Without earlier bindings to keep, a failed load still builds a registry, from the default
  // configuration, so the leader works while err tells what went wrong.
  ASSERT_NE(a_->tk.reg, nullptr);
  EXPECT_EQ(a_->tk.leader, "ctrl+b");
  EXPECT_TRUE(a_->tk.err.starts_with("kelvo's default key bindings apply: ")) << a_->tk.err;
}

}  // namespace
}  // namespace dravo::app
