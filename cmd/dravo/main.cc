// dravo: the desktop front end of the kelvo multiplexer.
//
// The window does not exist yet; until it does, the program runs the start-up checks that
// exist (the server scope, the version line, the daemon's socket) and says what it cannot do.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/serverscope/serverscope.h"
#include "internal/session/socket.h"

namespace dravo::app {
namespace {

std::string clientVersion() {
  const char* v = std::getenv("DRAVO_VERSION");
  return v && *v ? std::string(v) : std::string("dravo");
}

int run(int argc, char** argv) {
  if (auto scoped = kelvo::serverscope::ApplyEnv(); !scoped) {
    std::fprintf(stderr, "dravo: %s.\n", scoped.error().Message().c_str());
    return 1;
  }
  if (argc > 1) {
    std::string_view first = argv[1];
    if (first == "version" || first == "--version") {
      std::printf("dravo %s\n", clientVersion().c_str());
      return 0;
    }
  }
  auto path = kelvo::session::GetSocketPath();
  if (!path) {
    std::fprintf(stderr, "dravo: %s\n", path.error().Message().c_str());
    return 1;
  }
  bool running = kelvo::session::IsDaemonRunning();
  std::printf("dravo: daemon socket %s (%s)\n", path->c_str(),
              running ? "a daemon answers" : "no daemon answers");
  if (int pid = kelvo::session::GetDaemonPID(); pid > 0) std::printf("dravo: daemon process %d\n", pid);
  std::printf("dravo: the window, the daemon connection and the panes are not built yet; nothing more to do\n");
  return 0;
}

}  // namespace
}  // namespace dravo::app

int main(int argc, char** argv) { return dravo::app::run(argc, argv); }
