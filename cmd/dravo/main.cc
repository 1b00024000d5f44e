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
#include "internal/config/loader.h"
#include "internal/config/startup.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/proto/proto.h"
#include "internal/serverscope/serverscope.h"
#include "internal/session/socket.h"
#include "internal/session/tables.h"

namespace dravo::app {
namespace {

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

// Prints the sessions and panes of the state the client builds from the daemon's rows.
void printState(const dravo::proto::State& st) {
  std::printf("dravo: %zu session(s)\n", st.Sessions.size());
  for (const auto& s : st.Sessions) {
    std::printf("dravo:   %s (%zu pane(s))\n", s.DisplayName("focused").c_str(), s.Panes.size());
    for (const auto& p : s.Panes) {
      std::printf("dravo:     %s  %s\n", p.ID.c_str(), p.Title.c_str());
    }
  }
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
      std::printf("dravo %s\n", dravo::client::Version().c_str());
      return 0;
    }
  }
  // A configuration that cannot be read is reported; the built-in one serves meanwhile.
  if (auto cfg = kelvo::config::LoadUserConfig(); !cfg) {
    std::fprintf(stderr, "dravo: configuration: %s\n", cfg.error().Message().c_str());
  } else {
    for (const auto& w : cfg->LoadWarnings) std::fprintf(stderr, "dravo: configuration: %s\n", w.c_str());
  }
  auto path = kelvo::session::GetSocketPath();
  if (!path) {
    std::fprintf(stderr, "dravo: %s\n", path.error().Message().c_str());
    return 1;
  }
  std::printf("dravo: daemon socket %s (%s)\n", path->c_str(),
              kelvo::session::IsDaemonRunning() ? "a daemon answers" : "no daemon answers");
  dravo::client::StartDaemon() = startDaemon;
  auto client = dravo::client::Connect(false);
  if (!client) {
    std::fprintf(stderr, "dravo: %s\n", client.error().Message().c_str());
    return 1;
  }
  const auto& c = **client;
  std::printf("dravo: connected to the kelvo daemon (process %d)\n", c.PID);
  dravo::proto::State st;
  if (auto built = (*client)->Call("state", base::json::Value(nullptr), &st); !built) {
    std::fprintf(stderr, "dravo: %s\n", built.error().Message().c_str());
    (void)(*client)->Close();
    return 1;
  }
  printState(st);
  std::printf("dravo: the window is not built yet; nothing more to do\n");
  (void)(*client)->Close();
  return 0;
}

}  // namespace
}  // namespace dravo::app

int main(int argc, char** argv) { return dravo::app::run(argc, argv); }
