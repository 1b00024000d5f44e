// The process-wide load: from beside the executable, from the variable, and a failure that
// every later creation repeats. Each case runs in a fresh process of its own.

#include <gtest/gtest.h>

#include <filesystem>

#include "vexa/plugins/terminal/load.h"
#include "vexa/plugins/terminal/session_test.h"

namespace vexa::terminal {
namespace {

TEST(LoadChild, DISABLED_Run) {
  std::string mode = std::getenv("TERM_LOAD_MODE");
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  auto conn = std::make_shared<SocketConn>(fds[0]);
  Options o;
  o.Conn = conn;
  if (mode == "beside") {
    // The build puts the library beside this test binary; nothing else names it.
    ASSERT_EQ(std::getenv("VEXA_GHOSTTY_VT"), nullptr);
    auto t = Terminal::New(o);
    ASSERT_TRUE(t) << t.error().Message();
    (*t)->Feed("loaded");
    EXPECT_EQ((*t)->Text(), "loaded");
    ASSERT_TRUE((*t)->Close());
    ::close(fds[1]);
  } else if (mode == "missing") {
    std::string path = std::getenv("VEXA_GHOSTTY_VT");
    auto first = Terminal::New(o);
    ASSERT_FALSE(first);
    EXPECT_TRUE(first.error().Message().starts_with("loading " + path + ": ")) << first.error().Message();
    // The library appears: this process does not look again.
    std::filesystem::copy_file(GHOSTTY_VT_LIB, path);
    auto second = Terminal::New(o);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().SameAs(first.error()));
    EXPECT_TRUE(Load().error().SameAs(first.error()));
  } else {
    FAIL() << mode;
  }
}

TEST(Load, OncePerProcess) {
  base::testutil::TempDir tmp;
  EXPECT_EQ(base::testutil::RunSelf("LoadChild.DISABLED_Run", {"TERM_LOAD_MODE=beside", "XDG_CACHE_HOME=" + tmp.path()},
                                    {"VEXA_GHOSTTY_VT"}),
            0);
  EXPECT_EQ(base::testutil::RunSelf("LoadChild.DISABLED_Run",
                                    {"TERM_LOAD_MODE=missing", "VEXA_GHOSTTY_VT=" + (tmp / "vt.so").string()}),
            0);
}

TEST(Load, TheProgramsPlaces) {
  library::Places p = programPlaces();
  EXPECT_EQ(p.System + "-" + p.Arch, library::ThisSystem() + "-" + library::ThisArch());
  auto exe = p.Executable();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(exe->ends_with("/vexa_terminal_test")) << *exe;
  auto res = p.Resources();
  ASSERT_TRUE(res);
  EXPECT_EQ(*res, std::filesystem::path(*exe).parent_path().string());
  EXPECT_FALSE(p.Packaged());
}

}  // namespace
}  // namespace vexa::terminal
