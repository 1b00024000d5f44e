/*
 * Checks the debug log from the outside: level names, the content warning, which level reaches the
 * ring, the printer and the daemon log file, and rotation of that file at 5 MiB. The fixture swaps
 * in a capturing printer and a fixed clock, then each test sets a level, logs something and looks
 * at the newest ring entry, the captured lines or the file. Level, ring, clock and printer are
 * shared by the whole process, so tests restore what they change and compare against the latest
 * entry instead of expecting an empty ring. The start-up level needs a fresh process and is tested
 * through a child run.
 */
#include "internal/session/debuglog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <mutex>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "base/xdg.h"
#include "internal/serverscope/serverscope.h"
#include "internal/session/debuglog_internal.h"
#include "internal/session/frames.h"

namespace kelvo::session {
namespace {

using base::testutil::ScopedEnv;
using base::testutil::TempDir;

// Captures printed lines and puts the level, clock and daemon log back afterwards.
class DebugLogTest : public ::testing::Test {
 protected:
  // The level is saved before a test can change it, so TearDown can put it back.
  void SetUp() override {
    saved_ = GetDebugLevel();
    setDebugLoggerSink([this](std::string_view line) {
      std::lock_guard lock(mu_);
      printed_.emplace_back(line);
    });
    // The clock is pinned to an instant ending in 42 ms, which the printed time shows as ".042000"
    // in any time zone with whole-minute offsets.
    setLogTimeNow([] {
      return std::chrono::system_clock::time_point(std::chrono::milliseconds(1786000000042));
    });
  }
  // The daemon log is closed first, so putting the level back cannot write to a test's file. The
  // sink captures this fixture, so it has to be removed before the object goes away.
  void TearDown() override {
    installDaemonLogForTest("");
    setDebugLoggerSink(nullptr);
    SetDebugLevel(saved_);
    setLogTimeNow(nullptr);
  }
  std::vector<std::string> printed() {
    std::lock_guard lock(mu_);
    return printed_;
  }
  // Entries() returns a copy, oldest first, so back() is the newest message. The ring outlives a
  // single test, so an earlier test's entries may still sit in front of it.
  std::string lastRingMessage() {
    auto e = ProcessLogBuffer().Entries();
    return e.empty() ? "" : e.back().Message;
  }

  DebugLevel saved_ = DebugLevel::kOff;
  // Guards printed_, which the sink fills and printed() copies.
  std::mutex mu_;
  std::vector<std::string> printed_;
};

// Matching ignores case but not spaces, so " verbose" turns logging off, and so does a digit past
// the last level such as "6". Type names have gaps: 75 is named while 71 is not.
TEST(DebugLevelNames, ParseAndPrint) {
  struct Case {
    std::string text;
    DebugLevel want;
  } cases[] = {
      {"", DebugLevel::kOff},         {"0", DebugLevel::kOff},
      {"off", DebugLevel::kOff},      {"error", DebugLevel::kErrors},
      {"ERRORS", DebugLevel::kErrors}, {"2", DebugLevel::kBasic},
      {"msg", DebugLevel::kMessages}, {"message", DebugLevel::kMessages},
      {"VERBOSE", DebugLevel::kVerbose}, {" verbose", DebugLevel::kOff},
      {"all", DebugLevel::kTrace},    {"6", DebugLevel::kOff},
      {"none", DebugLevel::kOff},
  };
  for (const Case& tc : cases) EXPECT_EQ(ParseDebugLevel(tc.text), tc.want) << tc.text;
  EXPECT_EQ(String(DebugLevel::kMessages), "messages");
  EXPECT_EQ(String(static_cast<DebugLevel>(7)), "unknown(7)");
  EXPECT_EQ(String(static_cast<DebugLevel>(-1)), "unknown(-1)");
  EXPECT_EQ(MessageTypeName(1), "Hello");
  EXPECT_EQ(MessageTypeName(23), "Welcome");
  EXPECT_EQ(MessageTypeName(75), "PluginUI");
  EXPECT_EQ(MessageTypeName(0), "Unknown(0)");
  EXPECT_EQ(MessageTypeName(71), "Unknown(71)");
  EXPECT_EQ(MessageTypeName(200), "Unknown(200)");
}

// The warning is expected when the level crosses from messages or lower into the content-recording
// levels, not when it moves between verbose and trace or goes down.
TEST_F(DebugLogTest, WarningWhenTheLevelRecordsContent) {
  const std::string warning =
      "[WARNING] Log level trace records pane content, window titles and paths. Set the level "
      "to messages or lower when you finish.";
  struct Case {
    DebugLevel from, to;
    bool warns;
  } cases[] = {
      {DebugLevel::kMessages, DebugLevel::kTrace, true},
      {DebugLevel::kVerbose, DebugLevel::kTrace, false},
      {DebugLevel::kTrace, DebugLevel::kErrors, false},
  };
  for (const Case& tc : cases) {
    SetDebugLevel(tc.from);
    // The marker hides older warnings. Without it, the second case would still find the first
    // case's warning as the newest entry and wrongly count as warned.
    ProcessLogBuffer().Add("x", "marker");
    SetDebugLevel(tc.to);
    bool warned = lastRingMessage() == warning;
    EXPECT_EQ(warned, tc.warns) << String(tc.from) << " -> " << String(tc.to);
  }
}

// With the level off, an errors entry reaches both ring and file, while a messages entry reaches
// the ring alone; neither is printed. Raising the level to messages sends such an entry to all
// three.
TEST_F(DebugLogTest, WhereEachLevelGoes) {
  TempDir tmp("debuglog");
  std::string log = tmp.path() + "/daemon.log";
  ASSERT_TRUE(installDaemonLogForTest(log));
  SetDebugLevel(DebugLevel::kOff);
  ProtocolLog(DebugLevel::kErrors, "failed %d times", 3);
  EXPECT_EQ(lastRingMessage(), "failed 3 times");
  EXPECT_EQ(ProcessLogBuffer().Entries().back().Level, "errors");
  ProtocolLog(DebugLevel::kMessages, "a message line");
  EXPECT_EQ(lastRingMessage(), "a message line");
  EXPECT_TRUE(printed().empty());
  auto text = base::ReadFile(log);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(" [errors] failed 3 times\n"), std::string::npos) << *text;
  EXPECT_EQ(text->find("a message line"), std::string::npos);

  SetDebugLevel(DebugLevel::kMessages);
  ProtocolLog(DebugLevel::kMessages, "now printed");
  auto p = printed();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_TRUE(p[0].starts_with("[KELVO] ")) << p[0];
  EXPECT_TRUE(p[0].ends_with(".042000 now printed\n")) << p[0];
  EXPECT_NE(base::ReadFile(log)->find("[messages] now printed"), std::string::npos);
}

// Unlike ProtocolLog, LogMessage leaves even the ring untouched when the level is too low, which
// is why the newest entry is compared after each call.
TEST_F(DebugLogTest, ProtocolMessages) {
  SetDebugLevel(DebugLevel::kMessages);
  LogMessage("SEND", Message{kMsgHello, std::string(12, 'h'), 0});
  EXPECT_EQ(lastRingMessage(), "[SEND] Hello 12 bytes");
  LogMessage("RECV", Message{kMsgPTYOutput, "out", 0});
  LogMessage("SEND", Message{kMsgInput, "in", 0});
  // Terminal output and input are held back at the messages level, so the Hello line is still the
  // newest. Input appears once the level is verbose.
  EXPECT_EQ(lastRingMessage(), "[SEND] Hello 12 bytes");
  SetDebugLevel(DebugLevel::kVerbose);
  LogMessage("SEND", Message{kMsgInput, "in", 0});
  EXPECT_EQ(lastRingMessage(), "[SEND] Input 2 bytes");
  SetDebugLevel(DebugLevel::kTrace);
  // The byte 0xab is negative where char is signed, so a sign-extended conversion would print more
  // than two digits for it. Of the 1000 bytes, 256 are shown, as 512 hexadecimal digits, while the
  // size still reads 1000.
  std::string payload(1000, '\xab');
  LogMessage("RECV", Message{kMsgWelcome, payload, 0});
  std::string hex;
  for (int i = 0; i < 256; ++i) hex += "ab";
  EXPECT_EQ(lastRingMessage(), "[RECV] Welcome 1000 bytes: " + hex);
  SetDebugLevel(DebugLevel::kBasic);
  ProcessLogBuffer().Add("x", "marker");
  LogMessage("SEND", Message{kMsgHello, "", 0});
  EXPECT_EQ(lastRingMessage(), "marker");
}

TEST(LogBufferTest, RingOverwritesTheOldest) {
  LogBuffer ring(1000);
  // One entry more than the capacity: entry 1001 takes the place of entry 1, so the oldest one
  // left is entry 2.
  for (int i = 1; i <= 1001; ++i) ring.Add("basic", "entry " + std::to_string(i));
  EXPECT_EQ(ring.count(), 1000u);
  auto e = ring.Entries();
  ASSERT_EQ(e.size(), 1000u);
  EXPECT_EQ(e.front().Message, "entry 2");
  EXPECT_EQ(e.back().Message, "entry 1001");
  EXPECT_EQ(e.back().Level, "basic");
}

TEST_F(DebugLogTest, RotationAtExactlyFiveMiB) {
  TempDir tmp("rotate");
  std::string log = tmp.path() + "/daemon.log";
  // One line is the 23-character time, " [errors] ", the message and a line feed.
  const std::string msg = "0123456789";
  // The 10 is the length of " [errors] " with both spaces, so a line is 23 + 10 + 10 + 1 = 44
  // bytes.
  const int64_t line = 23 + 10 + static_cast<int64_t>(msg.size()) + 1;
  const int64_t limit = 5 * 1024 * 1024;
  // The file starts two lines short of the limit, at 5242880 - 88 = 5242792 bytes. The first write
  // brings it to 5242836 and the second to exactly 5242880, so reaching the limit is enough to
  // rotate.
  ASSERT_TRUE(base::WriteFile(log, std::string(static_cast<size_t>(limit - 2 * line), 'x'), 0600));
  ASSERT_TRUE(installDaemonLogForTest(log));
  SetDebugLevel(DebugLevel::kOff);

  writeDaemonLogFile("errors", msg);
  EXPECT_EQ(daemonLogSizeForTest(), limit - line);
  EXPECT_FALSE(base::FileExists(log + ".old"));

  writeDaemonLogFile("errors", msg);  // exactly 5 MiB now
  auto old = base::ReadFile(log + ".old");
  ASSERT_TRUE(old);
  // The line that reaches the limit belongs to the old file; the new one starts with the banner
  // alone.
  EXPECT_EQ(static_cast<int64_t>(old->size()), limit);
  EXPECT_TRUE(old->ends_with(" [errors] 0123456789\n"));
  auto fresh = base::ReadFile(log);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->starts_with("\n=== kelvo daemon log started ")) << *fresh;
  EXPECT_NE(fresh->find(" pid=" + std::to_string(getpid()) + " level=off ===\n"),
            std::string::npos);
  EXPECT_TRUE(fresh->ends_with(
      "# Levels off, errors, basic and messages record identifiers, sizes, counts, states and "
      "error text.\n# Levels verbose and trace also record pane content, window titles and "
      "paths.\n"));
  // After rotation the counter includes the banner, so it matches the real file size.
  EXPECT_EQ(daemonLogSizeForTest(), static_cast<int64_t>(fresh->size()));
  struct stat st;
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// When the full file cannot be moved aside, logging must go on in the same file and the byte count
// must keep growing instead of starting again.
TEST_F(DebugLogTest, FailedRenameKeepsAppendingAndRetries) {
  TempDir tmp("rotate-fail");
  std::string log = tmp.path() + "/daemon.log";
  ASSERT_TRUE(base::MkdirAll(log + ".old/blocker", 0700));  // a full folder cannot be replaced
  // The file is already at the limit when opened, so the very first write attempts a rotation.
  ASSERT_TRUE(base::WriteFile(log, std::string(5 * 1024 * 1024, 'x'), 0600));
  ASSERT_TRUE(installDaemonLogForTest(log));
  writeDaemonLogFile("errors", "one");
  int64_t after_first = daemonLogSizeForTest();
  EXPECT_GT(after_first, 5 * 1024 * 1024);
  writeDaemonLogFile("errors", "two");
  EXPECT_GT(daemonLogSizeForTest(), after_first);
  auto text = base::ReadFile(log);
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->ends_with(" [errors] two\n"));
}

// Runs in a child whose KELVO_LOG_LEVEL is "verbose": the first use of the log reads the
// level and logs the content warning at once.
TEST(DebugLogStartChild, DISABLED_VerboseStartLevelWarnsOnce) {
  setDebugLoggerSink([](std::string_view) {});
  ProtocolLog(DebugLevel::kBasic, "first line");
  EXPECT_EQ(GetDebugLevel(), DebugLevel::kVerbose);
  auto e = ProcessLogBuffer().Entries();
  // The warning comes before the line that triggered it and is filed under errors.
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].Level, "errors");
  EXPECT_EQ(e[0].Message,
            "[WARNING] Log level verbose records pane content, window titles and paths. Set the "
            "level to messages or lower when you finish.");
  EXPECT_EQ(e[1].Message, "first line");
}

TEST(DebugLogStart, LevelFromTheEnvironment) {
  EXPECT_EQ(base::testutil::RunSelf("DebugLogStartChild.*", {"KELVO_LOG_LEVEL=verbose"}), 0);
}

// Pins the key names, their order and the compact form without spaces.
TEST(LogEntryTest, JSONKeys) {
  auto text = base::json::Marshal(LogEntry{1786000000042, "basic", "hello"});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\"timestamp\":1786000000042,\"level\":\"basic\",\"message\":\"hello\"}");
}

TEST(DaemonLogPath, StateFolderAndServerScope) {
  TempDir tmp("logpath");
  ScopedEnv env{"XDG_STATE_HOME", "KELVO_SERVER"};
  env.Set("XDG_STATE_HOME", tmp.path());
  EXPECT_EQ(DefaultDaemonLogPath(), tmp.path() + "/kelvo/daemon.log");
  // Once a scope is applied, the path must follow the state home that base::xdg reports and no
  // longer the folder set in the environment.
  ASSERT_TRUE(serverscope::Apply("dev"));
  EXPECT_EQ(DefaultDaemonLogPath(), base::xdg::StateHome() + "/kelvo/daemon.log");
  EXPECT_NE(DefaultDaemonLogPath(), tmp.path() + "/kelvo/daemon.log");
  ASSERT_TRUE(serverscope::Apply(""));
  base::xdg::SetStateHome("");
}

}  // namespace
}  // namespace kelvo::session
