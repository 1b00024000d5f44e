/*
 * Checks the embedded shell integration files in two ways: by looking at what Files() and
 * Version() return, and by running real bash and zsh against copies in a scratch folder. The shell
 * tests share ShellTest, whose SetUp lays out the copies and a fake home, and whose Run feeds a
 * script on standard input and returns what was printed. The assertions then search that output
 * for the OSC 133 marks: A before a prompt, B after it, C before a command's output, and D with
 * its exit status.
 */
#include "internal/shellinteg/shellinteg.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/sha256.h"
#include "base/testutil/need.h"
#include "base/testutil/testutil.h"

namespace kelvo::shellinteg {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The positions are asserted as well as the names, so adding or reordering an embedded file needs
// a change here.
TEST(ShellIntegTest, FilesInOrderWithTheOffNote) {
  const auto& files = Files();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "bash/kelvo.bash");
  EXPECT_EQ(files[1].name, "zsh/.zshenv");
  EXPECT_EQ(files[2].name, "zsh/kelvo.zsh");
  for (const auto& f : files) {
    EXPECT_FALSE(f.data.empty()) << f.name;
    EXPECT_THAT(std::string(f.data), HasSubstr("integration = \"off\"")) << f.name;
    EXPECT_THAT(std::string(f.data), HasSubstr("[shell]")) << f.name;
  }
}

// Rebuilds the hashed text independently of Version: name, NUL, decimal length, NUL, data. The
// separators and lengths fix where each part ends, so bytes cannot move from one file to the next
// without changing the digest.
TEST(ShellIntegTest, VersionCoversNamesLengthsAndData) {
  std::string framed;
  for (const auto& f : Files()) {
    framed += f.name;
    framed += '\0';
    framed += std::to_string(f.data.size());
    framed += '\0';
    framed += f.data;
  }
  const std::string& v = Version();
  EXPECT_EQ(v, base::Sha256Hex(framed).substr(0, 16));
  EXPECT_EQ(v.find_first_not_of("0123456789abcdef"), std::string::npos) << v;
  // Equal addresses show that both calls return the same string object, not a fresh copy.
  EXPECT_EQ(&v, &Version());
}

// A scratch folder holding the embedded files and a fake home, removed afterwards.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path would make the joins below relative, and the files would land in the working
    // directory.
    ASSERT_FALSE(dir_.path().empty());
    for (const auto& f : Files()) {
      fs::path p = dir_ / std::string(f.name);
      // Names such as bash/kelvo.bash contain a folder, which ofstream does not create by itself.
      fs::create_directories(p.parent_path());
      Write(p, f.data);
    }
    fs::create_directories(home());
  }

  fs::path home() const { return dir_ / "home"; }

  static void Write(const fs::path& p, std::string_view data) {
    // The stream is local so that its destructor flushes and closes the file before a shell reads
    // it.
    std::ofstream out(p, std::ios::binary);
    out << data;
  }

  // Runs `command` under sh with input on its standard input; returns both output streams.
  std::string Run(const std::string& command, std::string_view input) {
    // popen in "r" mode carries only the child's output, so the input reaches the command through
    // a file.
    fs::path in = dir_ / "input";
    Write(in, input);
    // A hanging shell is ended after 30 seconds. Standard error is merged in because interactive
    // shells write their prompts there. With timeout in front, `command` must begin with a
    // program; a bare HOME=x would be taken for one.
    std::string full = "timeout 30 " + command + " <'" + in.string() + "' 2>&1";
    std::string out;
    FILE* p = popen(full.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }

  // env -i drops the inherited environment, so settings of whoever runs the tests cannot leak in.
  // The trailing space lets callers append more assignments or the command directly.
  std::string CleanEnv() const {
    return "env -i HOME='" + home().string() + "' PATH=/usr/bin:/bin TERM=dumb ";
  }

  base::testutil::TempDir dir_{"shellinteg_test"};
};

size_t CountOf(const std::string& s, std::string_view part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

// With -n the shell reads a script without running it, so anything printed is a complaint about
// syntax.
TEST_F(ShellTest, ScriptsParse) {
  struct Case {
    const char* shell;
    const char* file;
  };
  const Case cases[] = {
      {"bash", "bash/kelvo.bash"},
      {"zsh", "zsh/.zshenv"},
      {"zsh", "zsh/kelvo.zsh"},
  };
  NEED_PACKAGES(base::testutil::Missing({{"bash", "bash"}, {"zsh", "zsh"}}));
  for (const auto& c : cases) {
    std::string out = Run(std::string(c.shell) + " -n '" + (dir_ / c.file).string() + "'", "");
    EXPECT_EQ(out, "") << c.file;
  }
}

TEST_F(ShellTest, BashMarksPromptsAndCommands) {
  NEED_PACKAGES(base::testutil::Missing("bash", "bash"));
  struct Case {
    const char* name;
    const char* bashrc;
    std::vector<std::string> want;
    std::vector<std::string> unwanted;
    size_t prompt_marks;  // "\e]133;A" seen: one per prompt
    size_t done_marks;    // "\e]133;D;" seen
  };
  // The input lines true, false and exit give three prompts. In the plain case true and false are
  // each reported at the following prompt, with status 0 and 1, while exit ends the shell before
  // another one: 3 A marks, 2 D marks.
  const Case cases[] = {
      {"plain",
       "echo from-user-bashrc\nPS1='$ '\n",
       {"from-user-bashrc", "\x1b]133;A\a$ \x1b]133;B\a", "\x1b]133;C\a", "\x1b]133;D;0\a",
        "\x1b]133;D;1\a"},
       {},
       3,
       2},
      {"prompt sends A, hook sends D",
       "PS1='\\[\\e]133;A\\a\\]$ '\n"
       "mine() { printf '\\e]133;D;%s\\a' \"$?\"; }\nPROMPT_COMMAND=mine\n",
       {"\x1b]133;A\a$ \x1b]133;B\a", "\x1b]133;C\a"},
       {},
       3,
       3},  // the user's hook sends D at every prompt, ours stays quiet
      {"read-only prompt command", "PS1='$ '\nreadonly PROMPT_COMMAND=true\n", {}, {"133;"}, 0, 0},
      {"strict user settings",
       "set -u\nPS1='$ '\nPROMPT_COMMAND=(true)\n",
       {"\x1b]133;D;1\a"},
       {"unbound variable"},
       3,
       2},
  };
  for (const auto& c : cases) {
    // --rcfile replaces bash's usual startup file, so output from this one shows that kelvo.bash
    // loads it.
    Write(home() / ".bashrc", c.bashrc);
    // Without line editing each prompt is printed once.
    std::string bash = "bash --noediting --rcfile '" + (dir_ / "bash/kelvo.bash").string() + "' -i";
    std::string out = Run(CleanEnv() + bash, "true\nfalse\nexit\n");
    for (const auto& w : c.want) EXPECT_THAT(out, HasSubstr(w)) << c.name;
    for (const auto& u : c.unwanted) EXPECT_THAT(out, Not(HasSubstr(u))) << c.name;
    // HasSubstr is also satisfied by a mark sent twice, so the exact counts are what catch
    // duplicates.
    EXPECT_EQ(CountOf(out, "\x1b]133;A"), c.prompt_marks) << c.name << "\n" << out;
    EXPECT_EQ(CountOf(out, "\x1b]133;D;"), c.done_marks) << c.name << "\n" << out;
  }
}

TEST_F(ShellTest, ZshRestoresZdotdirAndMarks) {
  NEED_PACKAGES(base::testutil::Missing("zsh", "zsh"));
  fs::path own = home() / "own";
  fs::create_directories(own);
  Write(own / ".zshenv", "echo from-user-zshenv\n");
  // PROMPT_SP would print padding of its own ahead of prompts. The doubled %% expands to the
  // single % expected between the A and B marks.
  Write(own / ".zshrc", "unsetopt PROMPT_SP\nPS1='%% '\necho \"zdotdir=$ZDOTDIR\"\n");
  std::string zsh_dir = (dir_ / "zsh").string();

  std::string out =
      Run(CleanEnv() + "ZDOTDIR='" + zsh_dir + "' KELVO_ZSH_ZDOTDIR='" + own.string() + "' zsh -i",
          "true\nfalse\necho \"left=${KELVO_ZSH_ZDOTDIR-unset}\"\nexit\n");
  EXPECT_THAT(out, HasSubstr("from-user-zshenv"));
  EXPECT_THAT(out, HasSubstr("zdotdir=" + own.string()));
  // The "-" expansion falls back only for a variable that does not exist; one left behind empty
  // would print "left=" and fail.
  EXPECT_THAT(out, HasSubstr("left=unset"));
  EXPECT_THAT(out, HasSubstr("\x1b]133;A\a% \x1b]133;B\a"));
  EXPECT_THAT(out, HasSubstr("\x1b]133;C\a"));
  EXPECT_THAT(out, HasSubstr("\x1b]133;D;0\a"));
  EXPECT_THAT(out, HasSubstr("\x1b]133;D;1\a"));

  // Without a saved ZDOTDIR the user's files come from the home folder.
  Write(home() / ".zshrc", "echo \"home-zshrc zdotdir=${ZDOTDIR-unset}\"\n");
  out = Run(CleanEnv() + "ZDOTDIR='" + zsh_dir + "' zsh -i", "exit\n");
  EXPECT_THAT(out, HasSubstr("home-zshrc zdotdir=unset"));
}

}  // namespace
}  // namespace kelvo::shellinteg
