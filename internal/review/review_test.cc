/*
 * Checks headWriter alone with literal chunks, then the git runner against real repositories and
 * against fake git scripts placed first on PATH. The fakes exit at once when an argument is
 * "config" and otherwise write more than the limit and sleep for 600 seconds. The run's timeout is
 * 120 seconds and the tests demand an end within 60, so a pass shows that the limit ended the run,
 * not the timeout.
 */
#include "internal/review/review.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>

#include "base/file.h"
#include "internal/childproc/gittest.h"

namespace kelvo::review {
namespace {

using childproc::gittest::Sandbox;
using childproc::gittest::Sh;

TEST(HeadWriter, CutsAndStopsOnce) {
  int stops = 0;
  headWriter w{.buf = {}, .limit = 5, .full = false, .stop = [&] { ++stops; }};
  auto [n1, e1] = w.Write("abc");
  EXPECT_EQ(n1, 3u);
  EXPECT_FALSE(e1);
  // Two bytes of room are left: "de" is kept and "fg" dropped.
  auto [n2, e2] = w.Write("defg");
  EXPECT_EQ(n2, 2u);
  ASSERT_TRUE(e2);
  EXPECT_TRUE(e2->SameAs(errHeadFull()));
  // Later writes take nothing and still report the error, without a second call to stop.
  auto [n3, e3] = w.Write("h");
  EXPECT_EQ(n3, 0u);
  EXPECT_TRUE(e3);
  EXPECT_EQ(w.buf, "abcde");
  EXPECT_EQ(stops, 1);
}

TEST(GitHead, LimitOnLargeDiff) {
  Sandbox sb;
  std::string repo = sb.Repo("r");
  Sh(repo, "seq 1 200000 > a.txt");
  auto out = gitHead({}, repo, {}, 10, {"diff"});
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(out->size(), 10u);
  // The first ten bytes of a diff are exactly this text.
  EXPECT_EQ(*out, "diff --git");
  auto all = Git({}, repo, {"GIT_PAGER=cat"}, {"diff", "--stat"});
  ASSERT_TRUE(all) << all.error().Message();
  EXPECT_NE(all->find("a.txt"), std::string::npos);
}

TEST(GitHead, LimitKillsGit) {
  Sandbox sb;
  std::string bin = sb.path() + "/bin";
  ASSERT_TRUE(base::MkdirAll(bin, 0755));
  // Writes 16 bytes, six past the limit. The exec turns the shell itself into sleep, so no child
  // is left behind when it is killed.
  ASSERT_TRUE(base::WriteFile(bin + "/git",
                              "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = config ] && exit 0; done\n"
                              "printf '0123456789abcdef'\nexec sleep 600\n",
                              0755));
  sb.env().Set("PATH", bin + ":" + std::string(std::getenv("PATH")));
  auto ctx = childproc::WithTimeout({}, std::chrono::seconds(120));
  auto start = std::chrono::steady_clock::now();
  auto out = gitHead(ctx, sb.path(), {}, 10, {"diff"});
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, "0123456789");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// A writer that left git's process group keeps the output pipe open and full after git is
// killed: the run still ends.
TEST(GitHead, EscapedWriterDoesNotHoldTheRun) {
  Sandbox sb;
  std::string bin = sb.path() + "/bin";
  ASSERT_TRUE(base::MkdirAll(bin, 0755));
  std::string pidfile = sb.path() + "/writer.pid";
  // setsid moves yes into a session of its own, out of reach of a kill sent to git's group. The
  // exec keeps the pid, so $! names yes itself.
  ASSERT_TRUE(base::WriteFile(bin + "/git",
                              "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = config ] && exit 0; done\n"
                              "( exec setsid yes ) &\necho $! > " + pidfile + "\nexec sleep 600\n",
                              0755));
  sb.env().Set("PATH", bin + ":" + std::string(std::getenv("PATH")));
  auto ctx = childproc::WithTimeout({}, std::chrono::seconds(120));
  auto start = std::chrono::steady_clock::now();
  auto out = gitHead(ctx, sb.path(), {}, 10, {"diff"});
  auto took = std::chrono::steady_clock::now() - start;
  // Runs before the assertion below, which returns on failure and would leave yes running; the
  // time is taken first so that this kill cannot shorten it.
  if (auto pid = base::ReadFile(pidfile)) ::kill(std::stoi(*pid), SIGKILL);
  ASSERT_TRUE(out) << out.error().Message();
  // Five lines of "y" and a newline make the ten bytes.
  EXPECT_EQ(*out, "y\ny\ny\ny\ny\n");
  EXPECT_LT(took, std::chrono::seconds(60));
}

TEST(GitHead, ErrorNamesSubcommand) {
  Sandbox sb;
  std::string plain = sb.path() + "/plain";
  ASSERT_TRUE(base::MkdirAll(plain, 0755));
  // The "-c" pair must not be taken for the subcommand in the message.
  auto out = Git({}, plain, {}, {"-c", "core.quotePath=false", "status"});
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().Message().starts_with("git status: ")) << out.error().Message();
  EXPECT_NE(out.error().Message().find("not a git repository"), std::string::npos);

  std::stop_source cancel;
  // Stopped before the call, so the run is canceled from the outset and the error must carry that
  // code rather than git's own text.
  cancel.request_stop();
  std::string repo = sb.Repo("r");
  auto c = Git({cancel.get_token(), std::nullopt}, repo, {}, {"status"});
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().HasCode("canceled")) << c.error().Message();
}

}  // namespace
}  // namespace kelvo::review
