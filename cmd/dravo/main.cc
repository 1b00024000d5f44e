// dravo: the desktop front end of the kelvo multiplexer.
//
// The window does not exist yet; until it does, the program runs the start-up road that
// exists (the server scope, the version line, the daemon's socket, starting the daemon when
// none answers, the handshake) and says what it cannot do.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/json.h"
#include "base/process.h"
#include "internal/config/startup.h"
#include "internal/serverscope/serverscope.h"
#include "internal/session/socket.h"
#include "internal/session/tables.h"
#include "internal/session/verb_client.h"

namespace dravo::app {
namespace {

std::string clientVersion() {
  const char* v = std::getenv("DRAVO_VERSION");
  return v && *v ? std::string(v) : std::string("dravo");
}

// Starts the daemon through its own command line, which returns once the socket answers.
base::Status startDaemon() {
  base::ProcessSpec spec;
  spec.argv = {"kelvo", "start-server"};
  spec.stdout_mode = base::ProcessOutput::kInherit;
  spec.stderr_mode = base::ProcessOutput::kInherit;
  spec.deadline = base::SystemClock().Now() + std::chrono::seconds(15);
  std::printf("dravo: starting the kelvo daemon\n");
  auto res = base::RunProcess(spec);
  if (!res) return base::Err(res.error());
  if (res->timed_out) return base::Err(base::Error("kelvo start-server did not finish in 15s"));
  return res->ExitStatus();
}

int run(int argc, char** argv) {
  // The load-time tables are built before any task starts.
  kelvo::config::InitPackageTables();
  kelvo::session::InitSessionTables();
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
  if (!running) {
    if (auto st = startDaemon(); !st) {
      std::fprintf(stderr, "dravo: could not start the kelvo daemon: %s\n",
                   st.error().Message().c_str());
      return 1;
    }
  }
  auto client = kelvo::session::DialVerbClientAs(clientVersion());
  if (!client) {
    std::fprintf(stderr, "dravo: %s\n", client.error().Message().c_str());
    return 1;
  }
  const auto& d = (*client)->Daemon();
  std::printf("dravo: connected to kelvo %s (protocol %lld, process %lld)\n",
              d.DaemonVersion.c_str(), static_cast<long long>(d.Protocol),
              static_cast<long long>(d.PID));
  if (auto listed = (*client)->Call("list-sessions"); listed) {
    base::json::Value v;
    if (base::json::Unmarshal(listed->text, v)) {
      std::printf("dravo: %zu session(s)\n", v["sessions"].size());
    }
  }
  std::printf("dravo: the window and the panes are not built yet; nothing more to do\n");
  return 0;
}

}  // namespace
}  // namespace dravo::app

int main(int argc, char** argv) { return dravo::app::run(argc, argv); }
