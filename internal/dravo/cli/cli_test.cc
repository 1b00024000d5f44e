/*
 * Runs the cli functions against small shell scripts that take the place of kelvo, and checks
 * states, captured output and errors. A FakeKelvo writes its script to a temporary folder and
 * points Kelvo() at it until it goes out of scope, so real processes are started. That path is
 * shared by the whole process, so these tests must run one after another.
 */
#include "internal/dravo/cli/cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace dravo::cli {
namespace {

// A kelvo stand-in script: prints its arguments and what the test asks for.
class FakeKelvo {
 public:
  explicit FakeKelvo(const std::string& body) : tmp_("dravo-cli") {
    path_ = tmp_.path() + "/kelvo";
    EXPECT_TRUE(base::WriteFile(path_, "#!/bin/sh\n" + body, 0755).has_value());
    // The umask can take bits from the mode given at creation; chmod sets them regardless.
    chmod(path_.c_str(), 0755);
    saved_ = Kelvo();
    Kelvo() = path_;
  }
  // This body runs before tmp_ is destroyed, so Kelvo() stops naming the script before its folder
  // goes.
  ~FakeKelvo() { Kelvo() = saved_; }
  std::string dir() const { return tmp_.path(); }

 private:
  base::testutil::TempDir tmp_;
  std::string path_;
  std::string saved_;
};

TEST(SkillStates, RowsAndStates) {
  // The script exits with 3 on any other arguments, which would give an empty result. The pi row
  // has current set but is not installed, so it is "missing"; the opencode row is dropped because
  // its folder does not exist.
  FakeKelvo k(R"(test "$*" = "integration status --json" || exit 3
cat <<'J'
[{"harness":"claude-code","name":"Claude Code","path":"/h/.claude","config_dir_exists":true,"installed":true,"current":true},
 {"harness":"codex","name":"Codex","path":"/h/.codex","config_dir_exists":true,"installed":true,"current":false},
 {"harness":"pi","name":"Pi","path":"/h/.pi","config_dir_exists":true,"installed":false,"current":true},
 {"harness":"opencode","name":"OpenCode","path":"/h/.oc","config_dir_exists":false,"installed":true,"current":true}]
J
)");
  EXPECT_EQ(SkillStates(), (std::vector<SkillState>{
                               {"claude-code", "Claude Code", "/h/.claude", "current"},
                               {"codex", "Codex", "/h/.codex", "outdated"},
                               {"pi", "Pi", "/h/.pi", "missing"},
                           }));
}

TEST(SkillStates, FailuresGiveEmpty) {
  {
    FakeKelvo k("echo 'not json'\n");
    EXPECT_TRUE(SkillStates().empty());
  }
  {
    FakeKelvo k("echo '[]'; exit 1\n");
    EXPECT_TRUE(SkillStates().empty());
  }
  // No FakeKelvo is used here, so the path is saved and put back by hand.
  std::string saved = Kelvo();
  Kelvo() = "/nonexistent/kelvo";
  EXPECT_TRUE(SkillStates().empty());
  Kelvo() = saved;
}

TEST(Run, ErrorsCarryOutput) {
  FakeKelvo k("echo \"first $1\"; echo second >&2; exit 2\n");
  auto st = run({"hosts", "add", "--", "-weird;host"});
  ASSERT_FALSE(st.has_value());
  // Both streams arrive in the order they were written, and the text replaces the exit status as
  // the message.
  EXPECT_EQ(st.error().Message(), "first hosts\nsecond\n");
  OutputResult o = Output({"x"});
  EXPECT_EQ(o.out, "first x\nsecond\n");
  EXPECT_FALSE(o.err.has_value());
}

TEST(Run, ArgumentsPassUnchangedWithoutShell) {
  FakeKelvo k("for a in \"$@\"; do printf '<%s>' \"$a\"; done\n");
  // A shell in between would run "$(touch x)" and split at the other signs; the brackets show that
  // each argument arrived whole.
  OutputResult o = Output({"hosts", "remove", "--", "$(touch x) ;|&"});
  EXPECT_TRUE(o.err.has_value());
  EXPECT_EQ(o.out, "<hosts><remove><--><$(touch x) ;|&>");
  EXPECT_TRUE(run({"restart-server", "--yes"}).has_value());
}

TEST(Run, OutputIsCapped) {
  // 1 MiB of output, then a line that shows the program ran to its end.
  FakeKelvo k("head -c 1048576 /dev/zero | tr '\\0' x; echo; echo done > \"$0.done\"\n");
  OutputResult o = Output({"x"});
  EXPECT_TRUE(o.err.has_value());
  // 65536 of the 1048576 bytes are kept, and they are the first ones: the newline after them is
  // not among them.
  EXPECT_EQ(o.out.size(), size_t{64 << 10});
  EXPECT_EQ(o.out.find_first_not_of('x'), std::string::npos);
  EXPECT_TRUE(base::FileExists(k.dir() + "/kelvo.done")) << "the rest was read, not left to block the program";
  auto st = run({"x"});
  EXPECT_TRUE(st.has_value());
}

TEST(Run, SilentFailureAndMissingExecutable) {
  {
    FakeKelvo k("exit 4\n");
    auto st = run({"x"});
    ASSERT_FALSE(st.has_value());
    // With nothing printed, the exit status is the message.
    EXPECT_EQ(st.error().Message(), "exit status 4");
  }
  std::string saved = Kelvo();
  Kelvo() = "/nonexistent/kelvo";
  auto st = run({"x"});
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().Message().find("/nonexistent/kelvo"), std::string::npos)
      << st.error().Message();
  Kelvo() = saved;
}

}  // namespace
}  // namespace dravo::cli
