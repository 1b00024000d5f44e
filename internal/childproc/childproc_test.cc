/*
 * Checks how outside commands are prepared, from small pure steps up to whole runs. The first
 * tests feed literal lists and listings to the helpers. The `GitEnv` tests write real repository
 * and user configuration, then read the numbered GIT_CONFIG entries back out of the returned
 * environment. The `Git` tests run the finished command, against real git for the configuration
 * rules and against a shell script put first on PATH for the timing rules. A `Sandbox` has to
 * exist before `Environ` or `Git` is called, since it points the process environment at temporary
 * files.
 */
#include "internal/childproc/childproc.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

#include "base/file.h"
#include "internal/childproc/gittest.h"

namespace kelvo::childproc {
namespace {

using gittest::Sh;
using Args = std::vector<std::string>;

// The program is recognised by its last path component, with ".exe" allowed and letter case
// respected, so "/usr/bin/git" gets the prefix while "gitx" and "Git" do not. A plain command also
// keeps an inherited environment and no group of its own; those are extras that `Git` adds.
TEST(CommandContext, FsmonitorOnlyForGit) {
  struct Case {
    std::string name;
    bool prefixed;
  } cases[] = {{"/usr/bin/git", true}, {"git.exe", true}, {"git", true},
               {"gitx", false},        {"Git", false},    {"/usr/bin/jj", false}};
  for (const auto& c : cases) {
    Command cmd = CommandContext(std::nullopt, c.name, {"status"});
    Args want = c.prefixed ? Args{"-c", "core.fsmonitor=false", "status"} : Args{"status"};
    EXPECT_EQ(cmd.args, want) << c.name;
    EXPECT_FALSE(cmd.own_group);
    EXPECT_FALSE(cmd.env.has_value());
  }
}

// The flags belong right after the subcommand, so global options before it have to be stepped
// over. "-C" and "-c" take the next word with them, which is how "log" is found behind "/repo".
// With "--git-dir x log" the word "x" stands where a subcommand would, so the list comes back
// unchanged, as it does when the first word is empty.
TEST(DiffFlags, InsertsAfterSubcommand) {
  struct Case {
    Args in, want;
  } cases[] = {
      {{"-C", "/repo", "log", "-1"}, {"-C", "/repo", "log", "--no-ext-diff", "--no-textconv", "-1"}},
      {{"--no-pager", "diff", "HEAD"}, {"--no-pager", "diff", "--no-ext-diff", "--no-textconv", "HEAD"}},
      {{"-c", "a=b", "show"}, {"-c", "a=b", "show", "--no-ext-diff", "--no-textconv"}},
      {{"status", "--porcelain"}, {"status", "--porcelain"}},
      {{"rev-parse", "HEAD"}, {"rev-parse", "HEAD"}},
      {{"", "log"}, {"", "log"}},
      {{"--git-dir", "x", "log"}, {"--git-dir", "x", "log"}},
      {{"--version"}, {"--version"}},
  };
  for (const auto& c : cases) EXPECT_EQ(diffFlags(c.in), c.want);
}

// Keys are given in lower case, as section, optional subsection and name. The subsection may hold
// dots itself, as in "diff.a.b.textconv" or the credential URL, so the name is what follows the
// last dot. Some names need a subsection ("merge.x.driver" but not "merge.driver") and others
// refuse one ("core.x.askpass"). An empty subsection, as in "core..sshcommand", is refused too.
TEST(ProgramKey, Table) {
  struct Case {
    std::string key;
    bool accepted;
    std::string neutral;
    bool multi;
  } cases[] = {
      {"gpg.ssh.program", true, "ssh-keygen", false},
      {"gpg.x509.program", true, "gpgsm", false},
      {"gpg.program", true, "gpg", false},
      {"gpg.openpgp.program", true, "gpg", false},
      {"gpg.ssh.defaultkeycommand", true, "", false},
      {"gpg.defaultkeycommand", false, "", false},
      {"lfs.customtransfer.x.y.path", true, "", false},
      {"lfs.extension.a.smudge", true, "", false},
      {"lfs.path", false, "", false},
      {"core.sshcommand", true, "ssh", false},
      {"core.gitproxy", true, "none", false},
      {"core.x.askpass", false, "", false},
      {"core.pager", false, "", false},
      {"diff.external", true, "", false},
      {"diff.tool", false, "", false},
      {"diff.a.b.textconv", true, "", false},
      {"merge.driver", false, "", false},
      {"merge.x.driver", true, "", false},
      {"filter.lfs.required", true, "false", false},
      {"filter.lfs.process", true, "", false},
      {"filter.clean", false, "", false},
      {"remote.origin.uploadpack", true, "git-upload-pack", false},
      {"remote.receivepack", false, "", false},
      {"credential.helper", true, "", true},
      {"credential.https://x.example.helper", true, "", true},
      {"nodot", false, "", false},
      {"core..sshcommand", false, "", false},
  };
  for (const auto& c : cases) {
    ProgramKey k = programKey(c.key);
    EXPECT_EQ(k.accepted, c.accepted) << c.key;
    // For a refused key the other two fields carry no meaning, so they are not compared.
    if (!c.accepted) continue;
    EXPECT_EQ(k.neutral, c.neutral) << c.key;
    EXPECT_EQ(k.multi, c.multi) << c.key;
  }
}

// Builds text in the shape of git's NUL-separated configuration listing with scopes: scope, NUL,
// key, newline, value, NUL. The terminators are pushed as characters because a NUL inside a string
// literal would end the text early.
std::string listing(std::initializer_list<std::pair<std::string, std::string>> entries) {
  std::string out;
  for (auto& [scope, kv] : entries) {
    out += scope;
    out.push_back('\0');
    out += kv;
    out.push_back('\0');
  }
  return out;
}

TEST(OverridesFrom, RestoresUserValues) {
  std::string text = listing({
      {"global", "core.sshcommand\nssh -v"},
      {"global", "credential.helper\nstore"},
      {"system", "credential.helper\ncache"},
      {"global", "diff.external\nmydiff"},
      {"local", "core.sshcommand\ntouch /tmp/x"},
      {"local", "credential.helper\nevil"},
      {"local", "credential.helper\nevil2"},
      {"worktree", "gpg.program\nevil"},
      {"local", "core.pager\nless"},
      {"local", "flag"},
  });
  text += "global";  // a last unpaired field is ignored
  std::vector<Override> want = {
      {"core.sshcommand", "ssh -v"},
      {"credential.helper", ""},
      {"credential.helper", "store"},
      {"credential.helper", "cache"},
      {"gpg.program", "gpg"},
  };
  EXPECT_EQ(overridesFrom(text), want);
}

// With 2 entries already in force the new pairs take numbers 2 and 3, and the count becomes 2 + 2
// = 4. The old count entry is removed rather than left beside the new one, because the first of
// two equal names would win.
TEST(AppendConfig, NumbersAfterCaller) {
  auto env = appendConfig({"A=1", "GIT_CONFIG_COUNT=2", "GIT_CONFIG_KEY_0=x"}, 2,
                          {{"k1", "v1"}, {"k2", ""}});
  Args want = {"A=1", "GIT_CONFIG_KEY_0=x", "GIT_CONFIG_KEY_2=k1", "GIT_CONFIG_VALUE_2=v1",
               "GIT_CONFIG_KEY_3=k2", "GIT_CONFIG_VALUE_3=", "GIT_CONFIG_COUNT=4"};
  EXPECT_EQ(env, want);
}

// The overrides and fixed pairs GitEnv added, read back from the numbered entries.
std::vector<Override> configPairs(const Args& env, int from) {
  // Walks the numbers upward from `from` and stops at the first one lacking its key or its value,
  // so a gap in the numbering shows up as a short list. The "=" in each prefix keeps number 1 from
  // matching number 10. Taking the first match mirrors how a duplicated name is looked up.
  std::vector<Override> out;
  for (int i = from;; ++i) {
    std::string k = "GIT_CONFIG_KEY_" + std::to_string(i) + "=";
    std::string v = "GIT_CONFIG_VALUE_" + std::to_string(i) + "=";
    auto ki = std::find_if(env.begin(), env.end(), [&](auto& e) { return e.starts_with(k); });
    auto vi = std::find_if(env.begin(), env.end(), [&](auto& e) { return e.starts_with(v); });
    if (ki == env.end() || vi == env.end()) break;
    out.push_back({ki->substr(k.size()), vi->substr(v.size())});
  }
  return out;
}

// The order counts, since whole lists are compared. These pairs come after the overrides, and git
// lets the last value of a single-valued setting win, so a fixed pair beats an override of the
// same key.
const std::vector<Override> kFixed = {{"core.fsmonitor", "false"},
                                      {"core.hooksPath", "/dev/null"},
                                      {"diff.external", ""},
                                      {"protocol.ext.allow", "never"},
                                      {"diff.ignoreSubmodules", "dirty"}};

std::vector<Override> withFixed(std::vector<Override> v) {
  v.insert(v.end(), kFixed.begin(), kFixed.end());
  return v;
}

size_t countPrefix(const Args& env, std::string_view prefix) {
  return static_cast<size_t>(
      std::count_if(env.begin(), env.end(), [&](auto& e) { return e.starts_with(prefix); }));
}

// Each case gives the text added to the repository's file and the whole of the user's file. A
// setting found only in the user's file needs no override, as git reads it there anyway. When the
// repository sets diff.external the key appears twice, once as an override and once among the
// fixed pairs.
TEST(GitEnv, RepositoryAndUserConfiguration) {
  gittest::Sandbox sb;
  std::string repo = sb.Repo("r");
  struct Case {
    std::string name, local, global;
    std::vector<Override> want;
  } cases[] = {
      {"only repo sets ssh", "[core]\n\tsshCommand = touch x\n", "",
       {{"core.sshcommand", "ssh"}}},
      {"both set ssh", "[core]\n\tsshCommand = touch x\n", "[core]\n\tsshCommand = ssh -4\n",
       {{"core.sshcommand", "ssh -4"}}},
      {"credential reset then user's", "[credential]\n\thelper = evil\n",
       "[credential]\n\thelper = one\n\thelper = two\n",
       {{"credential.helper", ""}, {"credential.helper", "one"}, {"credential.helper", "two"}}},
      {"only global", "", "[core]\n\tsshCommand = ssh -6\n[credential]\n\thelper = x\n", {}},
      {"diff.external then fixed", "[diff]\n\texternal = touch y\n", "", {{"diff.external", ""}}},
  };
  // Kept so that every round starts from the file git init wrote; the cases would otherwise pile
  // up in one file.
  std::string base_cfg = base::ReadFile(repo + "/.git/config").value();
  for (const auto& c : cases) {
    ASSERT_TRUE(base::WriteFile(repo + "/.git/config", base_cfg + c.local));
    ASSERT_TRUE(base::WriteFile(sb.global(), c.global));
    auto [env, err] = GitEnv(std::nullopt, repo, Environ());
    ASSERT_FALSE(err) << c.name << ": " << err->Message();
    EXPECT_EQ(configPairs(env, 0), withFixed(c.want)) << c.name;
    EXPECT_EQ(countPrefix(env, "GIT_CONFIG_COUNT="), 1u);
    // The count has to cover overrides and fixed pairs together: the credential case gives 3 + 5 =
    // 8.
    EXPECT_EQ(env.back(), "GIT_CONFIG_COUNT=" + std::to_string(c.want.size() + kFixed.size()));
  }
}

TEST(GitEnv, DropsRepositoryPathsAndKeepsCallerEntries) {
  gittest::Sandbox sb;
  std::string repo = sb.Repo("r");
  ASSERT_TRUE(base::WriteFile(repo + "/.git/config",
                              base::ReadFile(repo + "/.git/config").value() +
                                  "[core]\n\tsshCommand = evil\n"));
  // Starting from the process environment carries the sandbox's HOME and global file along. The
  // GIT_DIR and GIT_INDEX_FILE added next would send git to another repository than the one in
  // `repo`, so they must not survive.
  Args in = Environ();
  in.push_back("GIT_DIR=/elsewhere");
  in.push_back("GIT_INDEX_FILE=/elsewhere/index");
  in.push_back("GIT_CONFIG_COUNT=2");
  in.push_back("GIT_CONFIG_KEY_0=core.sshcommand");
  in.push_back("GIT_CONFIG_VALUE_0=ssh -caller");
  in.push_back("GIT_CONFIG_KEY_1=user.name");
  in.push_back("GIT_CONFIG_VALUE_1=caller");
  auto [env, err] = GitEnv(std::nullopt, repo, in);
  ASSERT_FALSE(err) << err->Message();
  EXPECT_EQ(countPrefix(env, "GIT_DIR="), 0u);
  EXPECT_EQ(countPrefix(env, "GIT_INDEX_FILE="), 0u);
  EXPECT_EQ(countPrefix(env, "GIT_CONFIG_COUNT="), 1u);
  // The caller's command-scope entry counts as the user's own value.
  EXPECT_EQ(configPairs(env, 2), withFixed({{"core.sshcommand", "ssh -caller"}}));
  // Two entries from the caller, one override and five fixed pairs make 8. The caller's two keep
  // numbers 0 and 1, which is why the pairs above are read from 2.
  EXPECT_EQ(env.back(), "GIT_CONFIG_COUNT=8");
  EXPECT_EQ(countPrefix(env, "GIT_CONFIG_KEY_0=core.sshcommand"), 1u);
  EXPECT_EQ(countPrefix(env, "GIT_CONFIG_KEY_1=user.name"), 1u);

  // Numbered entries past the count are not in force; left in place they would shadow the
  // appended entries of the same names (the first of two equal names wins).
  Args stale = Environ();
  stale.push_back("GIT_CONFIG_KEY_0=core.hooksPath");
  stale.push_back("GIT_CONFIG_VALUE_0=/evil/hooks");
  stale.push_back("GIT_CONFIG_KEY_7=x.y");
  // A number too large for a 64-bit integer must still be recognised as a numbered entry and
  // dropped, while the name without digits on the next line is not one and stays.
  stale.push_back("GIT_CONFIG_KEY_99999999999999999999=x.y");
  stale.push_back("GIT_CONFIG_KEY_=kept");
  auto [env3, err3] = GitEnv(std::nullopt, repo, stale);
  ASSERT_FALSE(err3);
  EXPECT_EQ(countPrefix(env3, "GIT_CONFIG_KEY_0="), 1u);
  EXPECT_EQ(countPrefix(env3, "GIT_CONFIG_VALUE_0=/evil"), 0u);
  EXPECT_EQ(countPrefix(env3, "GIT_CONFIG_KEY_7="), 0u);
  EXPECT_EQ(countPrefix(env3, "GIT_CONFIG_KEY_9999"), 0u);
  EXPECT_EQ(countPrefix(env3, "GIT_CONFIG_KEY_=kept"), 1u);
  // The repository still sets sshCommand and the user has no value here, so the neutral "ssh"
  // takes number 0, where the stale hooksPath entry stood.
  EXPECT_EQ(configPairs(env3, 0), withFixed({{"core.sshcommand", "ssh"}}));

  // git itself refuses such a count ("bogus count", "too many entries"): handed on, every
  // command would fail.
  for (std::string bad : {"x", "0", "-3", "2147483648"}) {
    Args in2 = Environ();
    in2.push_back("GIT_CONFIG_COUNT=" + bad);
    auto [env2, err2] = GitEnv(std::nullopt, repo, in2);
    ASSERT_FALSE(err2);
    // An unusable count is treated as none at all: numbering starts at 0 again, and one override
    // plus five fixed pairs give 6.
    EXPECT_EQ(configPairs(env2, 0).size(), 6u) << bad;
    EXPECT_EQ(countPrefix(env2, "GIT_CONFIG_COUNT="), 1u);
    EXPECT_EQ(env2.back(), "GIT_CONFIG_COUNT=6");
  }
}

TEST(Git, ScanFailureStopsTheCommand) {
  gittest::Sandbox sb;
  // The folder does not exist, so the configuration scan cannot run. `Git` still returns a
  // command, but with the error stored in it, and `Run` must hand that error back instead of a
  // result.
  Command cmd = Git(Context{}, sb.path() + "/missing", {"status"});
  ASSERT_TRUE(cmd.start_err.has_value());
  EXPECT_TRUE(cmd.start_err->Message().starts_with("git config: ")) << cmd.start_err->Message();
  auto r = cmd.Run();
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Message().starts_with("git config: "));
  EXPECT_TRUE(cmd.own_group);
  EXPECT_EQ(cmd.wait_delay, std::chrono::seconds(2));
  // The environment is the list as it stood before the scan: the prompt is already switched off,
  // but the numbered pairs, which depend on the scan, are absent.
  EXPECT_EQ(countPrefix(*cmd.env, "GIT_TERMINAL_PROMPT=0"), 1u);
  EXPECT_EQ(countPrefix(*cmd.env, "GIT_CONFIG_COUNT="), 0u);
}

// A repository whose configuration, hooks and attributes would each leave a marker file if
// git ran the program it names.
TEST(Git, HostileRepositoryRunsNothing) {
  gittest::Sandbox sb;
  std::string repo = sb.Repo("hostile");
  std::string marks = sb.path() + "/marks";
  ASSERT_TRUE(base::MkdirAll(marks, 0755));
  std::string evil = sb.path() + "/evil.sh";
  // The script leaves a marker named after its first argument, then copies its input through so
  // that it also works as a filter.
  ASSERT_TRUE(base::WriteFile(evil, "#!/bin/sh\ntouch \"" + marks + "/$1\"\ncat\n", 0755));
  Sh(repo, "mkdir -p hooks && for h in pre-commit post-commit post-index-change "
           "reference-transaction; do printf '#!/bin/sh\\ntouch " + marks +
           "/hook-'$h'\\n' > .git/hooks/$h; chmod +x .git/hooks/$h; done");
  ASSERT_TRUE(base::WriteFile(
      repo + "/.git/config",
      base::ReadFile(repo + "/.git/config").value() +
          "[core]\n\tfsmonitor = " + evil + " fsmonitor\n\tsshCommand = " + evil + " ssh\n"
          "[diff]\n\texternal = " + evil + " external\n"
          "[diff \"evil\"]\n\ttextconv = " + evil + " textconv\n"
          "[filter \"evil\"]\n\tclean = " + evil + " clean\n\tsmudge = " + evil +
          " smudge\n\trequired = true\n"
          "[credential]\n\thelper = !" + evil + " credential\n"));
  // Ties the text files to the diff and filter drivers called "evil"; without this line git would
  // have no reason to consult those two sections.
  ASSERT_TRUE(base::WriteFile(repo + "/.gitattributes", "*.txt diff=evil filter=evil\n"));
  ASSERT_TRUE(base::WriteFile(repo + "/a.txt", "changed\n"));

  // Plain git does run the repository's program: the marker shows the setup is live.
  Sh(repo, "git diff >/dev/null || true");
  ASSERT_TRUE(base::FileExists(marks + "/external"));
  // Clears the marker of the unprotected run, so whatever is found at the end comes from the runs
  // below.
  Sh(sb.path(), "rm -f '" + marks + "'/*");

  // The order matters. The first four commands look at the unstaged change, "add" puts it through
  // the clean filter, and "commit" creates the second commit, without which HEAD~1 would not
  // resolve.
  std::vector<Args> runs = {{"status", "--porcelain"}, {"diff"},  {"log", "-p"},
                            {"show", "HEAD"},          {"add", "a.txt"},
                            {"commit", "-qm", "two"},  {"diff", "HEAD~1"}};
  for (const auto& args : runs) {
    Command cmd = Git(Context{}, repo, args);
    auto r = cmd.Run();
    ASSERT_TRUE(r) << r.error().Message();
    // Success matters as much as the absence of markers. The filter is marked as required, so
    // blanking its programs without also setting "required" to false would make "add" fail.
    EXPECT_EQ(r->exit_code, 0) << args[0] << ": " << r->stderr_data;
  }
  EXPECT_EQ(Sh(sb.path(), "ls -A '" + marks + "'"), "");
}

// A fake git whose background child keeps the output pipe open after git itself exits.
TEST(Git, GrandchildHoldingOutputDoesNotHoldTheRun) {
  gittest::Sandbox sb;
  std::string bin = sb.path() + "/bin";
  ASSERT_TRUE(base::MkdirAll(bin, 0755));
  std::string pidfile = sb.path() + "/grandchild.pid";
  // Git's configuration scan goes through this script as well, so any call with the word "config"
  // exits at once with an empty listing. Other calls leave a sleep behind that inherits standard
  // output and note its process id.
  ASSERT_TRUE(base::WriteFile(bin + "/git",
                              "#!/bin/sh\n"
                              "for a in \"$@\"; do [ \"$a\" = config ] && exit 0; done\n"
                              "sleep 600 &\necho $! > " + pidfile + "\necho out\nexit 0\n",
                              0755));
  // PATH has to change before `Git` is called, as the scan is already run there.
  sb.env().Set("PATH", bin + ":" + std::string(std::getenv("PATH")));
  Command cmd = Git(WithTimeout(Context{}, std::chrono::seconds(120)), sb.path(), {"status"});
  ASSERT_FALSE(cmd.start_err) << cmd.start_err->Message();
  auto start = std::chrono::steady_clock::now();
  auto r = cmd.Run();
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r) << r.error().Message();
  // What was written before the wait ended is kept, even though the pipe never reached its end.
  EXPECT_EQ(r->stdout_data, "out\n");
  EXPECT_TRUE(r->wait_delay_expired);
  // Far below the grandchild's sleep and the deadline: the wait delay ended the run.
  EXPECT_LT(took, std::chrono::seconds(60));
  // Ends the sleep by its recorded id, so that it does not linger for up to ten minutes after the
  // test.
  auto pid = base::ReadFile(pidfile);
  if (pid) ::kill(std::stoi(*pid), SIGKILL);
}

TEST(Git, DeadlineKillsTheGroup) {
  gittest::Sandbox sb;
  std::string bin = sb.path() + "/bin";
  ASSERT_TRUE(base::MkdirAll(bin, 0755));
  ASSERT_TRUE(base::WriteFile(bin + "/git",
                              "#!/bin/sh\n"
                              "for a in \"$@\"; do [ \"$a\" = config ] && exit 0; done\n"
                              "sleep 600\n",
                              0755));
  sb.env().Set("PATH", bin + ":" + std::string(std::getenv("PATH")));
  // The clock starts in `WithTimeout`, so the time spent preparing the command counts against the
  // 300 ms too.
  Command cmd = Git(WithTimeout(Context{}, std::chrono::milliseconds(300)), sb.path(), {"log"});
  auto r = cmd.Run();
  // A child killed at the deadline has run, so this is a result and not an error; `RunError` is
  // what turns it into one.
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_TRUE(r->timed_out);
  EXPECT_TRUE(RunError(r).has_value());
}

}  // namespace
}  // namespace kelvo::childproc
