/*
 * Covers the status-line code from word splitting up to edits of a real settings file in a
 * temporary home folder. The long test runs in order on one file, each step relying on what the
 * step before left there. The last test gives every case a fresh home, because a backup from one
 * case would spoil the next.
 */
#include "internal/integration/statusline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/integration/ordered.h"

namespace kelvo::integration {
namespace {

namespace fs = std::filesystem;

struct Home {
  base::testutil::TempDir tmp{"kelvo-sl"};
  // The agent's folder is made up front because install refuses to run without it.
  Home() { fs::create_directories(tmp.path() + "/.claude"); }
  std::string settings() const { return tmp.path() + "/.claude/settings.json"; }
  Env env() const { return Env{tmp.path(), nullptr, nullptr}; }
  void write(std::string_view data) const { ASSERT_TRUE(base::WriteFile(settings(), data)); }
  // The placeholder makes a missing file fail a comparison with readable text.
  std::string read() const { return base::ReadFile(settings()).value_or("<absent>"); }
};

const Target& claude() { return *LookupTarget("claude"); }

TEST(StatusLine, Words) {
  EXPECT_EQ(StatusLineCommand("kelvo", ""), "kelvo agent-statusline claude-code --integration 1");
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  // The first line covers repeated spaces, both kinds of quotes, an escaped quote, a backslash
  // kept before x, an escaped space and an empty word. The second ends in a lone backslash, which
  // is kept.
  for (const Case& c : std::vector<Case>{
           {"a  'b c' \"d\\\"e\\x\" f\\ g ''", {"a", "b c", "d\"e\\x", "f g", ""}},
           {"x\\", {"x\\"}},
       }) {
    auto w = splitWords(c.line);
    ASSERT_TRUE(w) << c.line;
    EXPECT_EQ(*w, c.words) << c.line;
  }
  EXPECT_EQ(splitWords("'a").error().Message(), "unterminated single quote");
  EXPECT_EQ(splitWords("\"a").error().Message(), "unterminated double quote");
  // Quotes and a line feed in the chained command must survive quoting and splitting unchanged.
  std::string then = "echo 'one'\necho two";
  auto m = managedStatusLine(StatusLineCommand("/my kelvo", then));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->program, "/my kelvo");
  EXPECT_EQ(m->then, then);
  // Six words: --then without a value does not count as kelvo's line.
  EXPECT_FALSE(managedStatusLine("kelvo agent-statusline claude-code --integration 1 --then"));
  EXPECT_FALSE(managedStatusLine("kelvo agent-statusline claude-code --integration x"));
}

TEST(StatusLine, InstallChainAndRemove) {
  Home h;
  h.write("{\"z\": 1, \"a\": 2}");
  auto [r, e] = InstallStatusLine(claude(), h.env(), "kelvo", "");
  ASSERT_FALSE(e) << e->Message();
  // Existing keys keep their order, z before a, and the new entry comes last.
  EXPECT_EQ(h.read(), "{\n  \"z\": 1,\n  \"a\": 2,\n  \"statusLine\": {\n    \"type\": \"command\",\n"
                      "    \"command\": \"kelvo agent-statusline claude-code --integration 1\"\n  }\n}\n");
  EXPECT_TRUE(StatusLineState(claude(), h.env(), "kelvo").Current);
  EXPECT_FALSE(StatusLineState(claude(), h.env(), "/other").Current);
  ASSERT_FALSE(UninstallStatusLine(claude(), h.env()).second);
  // Compared as JSON because the layout was rewritten on install and removal does not bring the
  // old spacing back.
  EXPECT_TRUE(sameJSON("{\"z\": 1, \"a\": 2}", h.read()));

  h.write("{\"statusLine\": {\"type\": \"command\", \"command\": \"my-line\", \"padding\": 0}}");
  // The chained command given is not the one in the file, so install must refuse and not drop
  // "my-line".
  auto [r2, e2] = InstallStatusLine(claude(), h.env(), "kelvo", "other");
  ASSERT_TRUE(e2);
  EXPECT_EQ(e2->Message(), h.settings() + " has a status line of your own, so it is left alone. "
                                          "To keep it and feed kelvo too, install with --then and your command");
  StatusLineStatus s = StatusLineState(claude(), h.env(), "kelvo");
  EXPECT_TRUE(s.Foreign);
  EXPECT_EQ(s.Command, "my-line");
  // Repeating the existing command exactly is what permits the takeover.
  ASSERT_FALSE(InstallStatusLine(claude(), h.env(), "kelvo", "my-line").second);
  s = StatusLineState(claude(), h.env(), "kelvo");
  EXPECT_EQ(s.Then, "my-line");
  // Reinstalling without --then keeps the chained command.
  ASSERT_FALSE(InstallStatusLine(claude(), h.env(), "kelvo", "").second);
  EXPECT_EQ(StatusLineState(claude(), h.env(), "kelvo").Then, "my-line");
  ASSERT_FALSE(UninstallStatusLine(claude(), h.env()).second);
  // The padding key shows that the original object was edited in place, not rebuilt.
  EXPECT_TRUE(sameJSON("{\"statusLine\": {\"type\": \"command\", \"command\": \"my-line\", \"padding\": 0}}", h.read()));
  // The person's own line is left alone by removal.
  auto [r3, e3] = UninstallStatusLine(claude(), h.env());
  EXPECT_FALSE(e3);
  EXPECT_FALSE(r3.Changed);

  // Three values that are present but cannot be chained: a type other than command, an empty
  // command, and a plain string where an object belongs.
  for (std::string odd : {"{\"statusLine\": {\"type\": \"static\", \"command\": \"x\"}}",
                          "{\"statusLine\": {\"command\": \"\"}}", "{\"statusLine\": \"x\"}"}) {
    h.write(odd);
    auto [r4, e4] = InstallStatusLine(claude(), h.env(), "kelvo", "");
    ASSERT_TRUE(e4) << odd;
    EXPECT_TRUE(e4->Message().ends_with("it is not a command kelvo can chain to, so it is left alone"));
  }
  EXPECT_TRUE(InstallStatusLine(*LookupTarget("codex"), h.env(), "kelvo", "").second);
  // Text that does not parse must end in an error that tells the person the file was left as it
  // was.
  h.write("{not json");
  EXPECT_TRUE(InstallStatusLine(claude(), h.env(), "kelvo", "").second->Message().ends_with(
      "It was left unchanged"));
}

// Every write over a file that was there names its backup, removal as much as install.
TEST(StatusLine, AWriteOverAnExistingFileNamesTheBackup) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no settings file
    bool install;
    bool backup;
  };
  // This line has no type, which the reader accepts as a command, so removal still recognises it.
  const std::string managed = "{\"statusLine\": {\"command\": \"kelvo agent-statusline claude-code --integration 1\"}}";
  for (const Case& c : std::vector<Case>{
           {"install into a new file", nullptr, true, false},
           {"install into a file there", "{\"z\": 1}", true, true},
           {"remove from a file there", managed.c_str(), false, true},
       }) {
    SCOPED_TRACE(c.name);
    Home h;
    // A null before leaves the settings file out altogether, which is the one case without a
    // backup.
    if (c.before) h.write(c.before);
    auto [r, e] = c.install ? InstallStatusLine(claude(), h.env(), "kelvo", "")
                            : UninstallStatusLine(claude(), h.env());
    ASSERT_FALSE(e) << e->Message();
    EXPECT_TRUE(r.Changed);
    EXPECT_EQ(r.Backup, c.backup ? h.settings() + ".kelvo.bak" : "");
    EXPECT_EQ(base::FileExists(h.settings() + ".kelvo.bak"), c.backup);
    if (c.backup) {
      // The backup must hold the bytes from before the write, not the new ones.
      EXPECT_EQ(base::ReadFile(r.Backup).value_or(""), c.before);
    }
  }
}

}  // namespace
}  // namespace kelvo::integration
