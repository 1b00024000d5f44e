/*
 * Writes small tapes into a temporary folder, loads them through LoadFile, and compares the
 * combined text, the located commands and the messages with exact expectations. Most cases go
 * through the fixture's write and load helpers; those that expect the main file itself to fail
 * call LoadFile directly, because load treats such a failure as a test failure. The message texts
 * are matched word for word, so rewording one in the loader or parser means changing it here too.
 * The last test checks how a single line is recognised as an include, without any files.
 */
#include "internal/tape/script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace kelvo::tape {
namespace {

using V = std::vector<std::string>;

// GoogleTest builds a new fixture object for each test, so dir_ is a different folder each time
// and names such as main.tape can be reused between tests.
class TapeLoad : public ::testing::Test {
 protected:
  // Missing parent folders are created first, so a test can write sub/a.tape directly. Writing the
  // same name again within a test replaces the earlier content, which SizeLimit relies on.
  std::string write(const std::string& rel, std::string_view content) {
    std::filesystem::path p = dir_ / rel;
    std::filesystem::create_directories(p.parent_path());
    EXPECT_TRUE(base::WriteFile(p.string(), content).has_value()) << p;
    return p.string();
  }
  // A failed load is recorded as a test failure and yields an empty Script, so the caller goes on
  // without touching a missing value. Tests that index into Commands should assert the size first.
  Script load(const std::string& rel) {
    auto s = LoadFile((dir_ / rel).string());
    EXPECT_TRUE(s.has_value()) << s.error().Message();
    return s ? std::move(*s) : Script{};
  }

  base::testutil::TempDir dir_{"tape-test"};
};

// Joins type and place in one string, so that a single comparison checks the order, expansion and
// origin of all commands.
V where(const std::vector<Command>& cmds) {
  V out;
  for (const auto& c : cmds) out.push_back(c.Type + " @ " + c.Where());
  return out;
}

TEST_F(TapeLoad, InlinesAndMapsBack) {
  write("main.tape", "Enter\nSource \"b.tape\"\nSpace\n");
  write("b.tape", "Tab\nUp x\nDown@1ms 2\n");
  Script s = load("main.tape");
  EXPECT_EQ(s.Text, "Enter\nTab\nUp x\nDown@1ms 2\nSpace\n");
  EXPECT_EQ(where(s.Commands),
            (V{"Enter @ line 1, column 1", "Tab @ b.tape line 1, column 1",
               "Down @ b.tape line 3, column 1", "Sleep @ b.tape line 3, column 1",
               "Down @ b.tape line 3, column 1", "Space @ line 3, column 1"}));
  EXPECT_EQ(s.Errors, V{"b.tape line 2, column 4: Up: \"x\" is not a positive whole number"});
}

TEST_F(TapeLoad, IncludeLineForms) {
  // Any letter case, a trailing comment, a carriage return before the line feed.
  write("main.tape", "source 'b.tape' # helpers\r\nSOURCE \"b.tape\"\n");
  write("b.tape", "Tab\r\n");
  Script s = load("main.tape");
  EXPECT_EQ(s.Text, "Tab\r\nTab\r\n");
  // The streamed Errors[0] is evaluated only when the check fails, so an empty list is not
  // indexed.
  EXPECT_TRUE(s.Errors.empty()) << s.Errors[0];
  EXPECT_EQ(where(s.Commands),
            (V{"Tab @ b.tape line 1, column 1", "Tab @ b.tape line 1, column 1"}));
}

// A refused include keeps its line in Text and is still parsed, so a Source command appears among
// the commands. In the second half the cycle is found although ./x.tape is spelled differently
// from x.tape, and the message repeats the spelling used in the include.
TEST_F(TapeLoad, SelfIncludeAndCycle) {
  write("a.tape", "Enter\nSource \"a.tape\"\n");
  Script s = load("a.tape");
  EXPECT_EQ(s.Text, "Enter\nSource \"a.tape\"\n");
  EXPECT_EQ(s.Errors,
            V{"line 2, column 1: a.tape is already being read, so this Source would never end"});
  EXPECT_EQ(where(s.Commands), (V{"Enter @ line 1, column 1", "Source @ line 2, column 1"}));
  EXPECT_EQ(s.Commands[1].Args, V{"a.tape"});

  write("x.tape", "Source \"y.tape\"\n");
  write("y.tape", "Tab\nSource './x.tape'\n");
  Script c = load("x.tape");
  EXPECT_EQ(c.Errors, V{"y.tape line 2, column 1: ./x.tape is already being read, so this "
                        "Source would never end"});
  EXPECT_EQ(c.Text, "Tab\nSource './x.tape'\n");
}

TEST_F(TapeLoad, MissingInclude) {
  write("main.tape", "Enter\nSource \"nope.tape\"\n");
  Script s = load("main.tape");
  ASSERT_EQ(s.Errors.size(), 1u);
  const std::string want = "line 2, column 1: cannot read nope.tape: ";
  EXPECT_EQ(s.Errors[0].substr(0, want.size()), want);
  // Only the prefix and this phrase are checked, not the whole system error text around them.
  EXPECT_NE(s.Errors[0].find("no such file or directory"), std::string::npos) << s.Errors[0];
  EXPECT_EQ(s.Text, "Enter\nSource \"nope.tape\"\n");
  ASSERT_EQ(s.Commands.size(), 2u);
  EXPECT_EQ(s.Commands[1].Type, "Source");
}

// The file type has to be checked before any content is read: an ordinary blocking open of a pipe
// without a writer waits forever, and /dev/zero has no end. The same rule covers a main file,
// where the failure is returned instead of being listed in Errors.
TEST_F(TapeLoad, OnlyRegularFiles) {
  std::filesystem::create_directories(dir_ / "sub");
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  write("main.tape", "Source \"sub\"\nSource \"pipe\"\nSource \"/dev/zero\"\n");
  Script s = load("main.tape");
  EXPECT_EQ(
      s.Errors,
      (V{"line 1, column 1: cannot read sub: read " + (dir_ / "sub").string() + ": is a directory",
         "line 2, column 1: cannot read pipe: read " + (dir_ / "pipe").string() +
             ": not a regular file",
         "line 3, column 1: cannot read /dev/zero: read /dev/zero: not a regular file"}));

  auto direct = LoadFile((dir_ / "pipe").string());
  ASSERT_FALSE(direct.has_value());
  EXPECT_EQ(direct.error().Message(), "read " + (dir_ / "pipe").string() + ": not a regular file");
}

TEST_F(TapeLoad, SizeLimit) {
  write("big.tape", std::string(kMaxTapeFileBytes + 1, '#'));
  write("main.tape", "Source \"big.tape\"\nEnter\n");
  Script s = load("main.tape");
  const std::string big = (dir_ / "big.tape").string();
  EXPECT_EQ(s.Errors, (V{"line 1, column 1: cannot read big.tape: read " + big + ": larger than " +
                         std::to_string(kMaxTapeFileBytes) + " bytes"}));
  auto direct = LoadFile(big);
  ASSERT_FALSE(direct.has_value());
  EXPECT_EQ(direct.error().Message(),
            "read " + big + ": larger than " + std::to_string(kMaxTapeFileBytes) + " bytes");
  // A file of exactly the limit loads.
  write("big.tape", std::string(kMaxTapeFileBytes, '#'));
  EXPECT_TRUE(load("main.tape").Errors.empty());

  // Includes together may build at most the combined limit: four quarters fit, a fifth not.
  write("quarter.tape", std::string(kMaxTapeBytes / 4 - 1, '#'));
  std::string main;
  for (int i = 0; i < 5; ++i) main += "Source \"quarter.tape\"\n";
  write("main.tape", main);
  Script all = load("main.tape");
  EXPECT_EQ(all.Errors, (V{"line 5, column 1: Source would make the tape larger than " +
                           std::to_string(kMaxTapeBytes) + " bytes"}));
  // The refused Source line stays in the text on top of the included bytes; the 64 leaves room for
  // its 22 bytes.
  EXPECT_LE(all.Text.size(), kMaxTapeBytes + 64);
}

// f17.tape exists, so the refusal comes from the depth and not from a missing file. f1 to f16 are
// the sixteen files being read at once, the main file among them.
TEST_F(TapeLoad, DepthLimit) {
  for (int i = 1; i <= 17; ++i) {
    write("f" + std::to_string(i) + ".tape",
          "Tab " + std::to_string(i) + "\nSource \"f" + std::to_string(i + 1) + ".tape\"\n");
  }
  Script s = load("f1.tape");
  EXPECT_EQ(s.Errors, V{"f16.tape line 2, column 1: Source nests deeper than 16 files"});
  // Tab 16 remains one command with the argument 16; without a delay a count is not expanded.
  ASSERT_EQ(s.Commands.size(), 17u);  // 16 Tabs, then the failed Source
  EXPECT_EQ(s.Commands[15].Args, V{"16"});
  EXPECT_EQ(s.Commands[15].File, "f16.tape");
  EXPECT_EQ(s.Commands[16].Type, "Source");
  EXPECT_EQ(s.Commands[16].Args, V{"f17.tape"});
}

// Only files still being read count as a cycle. The first b.tape is finished before the second
// include starts, so repeating it is allowed.
TEST_F(TapeLoad, SameFileTwiceInARow) {
  write("main.tape", "Source \"b.tape\"\nSource \"b.tape\"\n");
  write("b.tape", "Tab\n");
  Script s = load("main.tape");
  EXPECT_TRUE(s.Errors.empty());
  EXPECT_EQ(s.Text, "Tab\nTab\n");
}

// A relative include is looked up from the folder of the file that names it, so c.tape is found in
// sub. The absolute include is read from its own path, but its display name is still prefixed with
// the including file's folder.
TEST_F(TapeLoad, NestedFoldersAndDisplayNames) {
  write("main.tape", "Source \"sub/a.tape\"\n");
  write("sub/a.tape", "Source \"c.tape\"\nSource \"" + (dir_ / "abs.tape").string() + "\"\n");
  write("sub/c.tape", "Enter x\n");
  write("abs.tape", "Space 0\n");
  Script s = load("main.tape");
  EXPECT_EQ(s.Errors, (V{"sub/c.tape line 1, column 7: Enter: \"x\" is not a positive whole number",
                         "sub" + (dir_ / "abs.tape").string() +
                             " line 1, column 7: Space: \"0\" is not a positive whole number"}));
}

// Unquoted, the slash ends the word, so the line is not taken as an include and goes to the parser
// as it stands. Column 11 is the slash: Source and a space fill 1 to 7, sub fills 8 to 10.
TEST_F(TapeLoad, BareNameWithSlash) {
  write("main.tape", "Source sub/x.tape\n");
  Script s = load("main.tape");
  EXPECT_EQ(s.Errors, V{"line 1, column 11: Source takes a tape file to include, and "
                        "\"x.tape\\n\" is one too many"});
}

TEST_F(TapeLoad, EmptyAndUnterminated) {
  write("empty.tape", "");
  Script e = load("empty.tape");
  EXPECT_EQ(e.Text, "");
  EXPECT_TRUE(e.Commands.empty());
  EXPECT_TRUE(e.Errors.empty());

  write("a.tape", "Enter\nTab");
  write("b.tape", "Enter\nTab\n");
  Script a = load("a.tape");
  Script b = load("b.tape");
  EXPECT_EQ(a.Text, b.Text);
  EXPECT_EQ(where(a.Commands), where(b.Commands));
}

TEST_F(TapeLoad, ParseErrorsBeforeIncludeErrors) {
  write("main.tape", "Source \"gone.tape\"\nBogus\n");
  Script s = load("main.tape");
  ASSERT_EQ(s.Errors.size(), 2u);
  EXPECT_EQ(s.Errors[0],
            "line 2, column 1: unknown command \"Bogus\". For a keybinding action, write Action "
            "and its name");
  EXPECT_EQ(s.Errors[1].rfind("line 1, column 1: cannot read gone.tape: ", 0), 0u) << s.Errors[1];
}

TEST_F(TapeLoad, FileCountLimit) {
  write("e.tape", "");
  std::string main;
  for (int i = 0; i < kMaxSourceFiles + 1; ++i) main += "Source \"e.tape\"\n";
  write("main.tape", main);
  Script s = load("main.tape");
  EXPECT_EQ(s.Errors, V{"line 1025, column 1: Source reads at most 1024 files for one tape"});
  // Empty files add no lines; the refused include stays.
  EXPECT_EQ(s.Text, "Source \"e.tape\"\n");
}

TEST_F(TapeLoad, Locate) {
  write("main.tape", "Enter\nSource \"b.tape\"\n");
  write("b.tape", "Tab\n");
  Script s = load("main.tape");
  EXPECT_EQ(s.Locate("line 2, column 9: boom"), "b.tape line 1, column 9: boom");
  EXPECT_EQ(s.Locate("line 1, column 3"), "line 1, column 3");
  EXPECT_EQ(s.Locate("no location here"), "no location here");
  EXPECT_EQ(s.Locate("line 3, column 1: past the end"), "line 3, column 1: past the end");
  EXPECT_EQ(s.Locate("line 0, column 1: x"), "line 0, column 1: x");
  EXPECT_EQ(s.Locate(" line 1, column 1: x"), " line 1, column 1: x");
}

TEST_F(TapeLoad, ConcurrentLoads) {
  write("main.tape", "Source \"b.tape\"\nWaitFor text \"ready\"\nBad\n");
  write("b.tape", "Type@1ms \"abc\"\n");
  const std::string path = (dir_ / "main.tape").string();
  // The slots exist before the threads start, so the captured references stay valid and no two
  // threads write the same one.
  std::vector<std::optional<Script>> got(4);
  {
    // The jthread destructors join at the end of this block, so the slots are read only after all
    // writes are done.
    std::vector<std::jthread> tasks;
    for (auto& slot : got) {
      tasks.emplace_back([&slot, &path] {
        auto s = LoadFile(path);
        if (s) slot = std::move(*s);
      });
    }
  }
  for (const auto& s : got) {
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->Commands.size(), 6u);
    EXPECT_EQ(s->Errors.size(), 1u);
    EXPECT_EQ(s->Text, got[0]->Text);
  }
}

// A missing main file keeps its not-exist error for the caller, unlike a missing include, which
// becomes text in Errors.
TEST_F(TapeLoad, MainFileUnreadable) {
  auto s = LoadFile((dir_ / "missing.tape").string());
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(base::IsNotExist(s.error()));
}

// A delay, a second argument or a missing one makes the line no include; leading blanks, a
// trailing comment and a carriage return do not matter.
TEST(TapeSource, Target) {
  struct Case {
    std::string line;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"Source \"a.tape\"", "a.tape"},
      {"source a.tape", "a.tape"},
      {"Source 'a b.tape' # x", "a b.tape"},
      {"Source", std::nullopt},
      {"Source a b", std::nullopt},
      {"Source@1s a", std::nullopt},
      {"Enter", std::nullopt},
      {"Source \"a\"\r", "a"},
      {"  Source x", "x"},
      {"Source sub/x.tape", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sourceTarget(c.line), c.want) << c.line;
}

}  // namespace
}  // namespace kelvo::tape
