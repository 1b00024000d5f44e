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
#include "base/format.h"
#include "base/process.h"
#include "base/utf8.h"
#include "cmd/dravo/locales/locales.h"
#include "internal/config/loader.h"
#include "internal/config/startup.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/proto/proto.h"
#include "internal/serverscope/serverscope.h"
#include "internal/session/socket.h"
#include "internal/session/tables.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/backend.h"

namespace dravo::app {
namespace {

// Names, titles and messages from the daemon with their control characters escaped, so that
// none of them can drive the terminal this prints to. Line feeds stay where multi-line
// messages keep them.
std::string printable(std::string_view s, bool keepLineFeeds = false) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    auto d = base::utf8::Decode(s.substr(i));
    if (!d.valid) {
      static constexpr char kHex[] = "0123456789abcdef";
      const auto c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      ++i;
      continue;
    }
    char32_t r = d.rune;
    bool control = r < 0x20 || (r >= 0x7f && r < 0xa0);
    if (control && !(keepLineFeeds && r == '\n')) {
      std::string q = base::QuoteRune(r);
      out += q.substr(1, q.size() - 2);
    } else {
      out.append(s.substr(i, d.size));
    }
    i += d.size;
  }
  return out;
}

// Starts the daemon through its own command line, which returns once the socket answers.
base::Status startDaemon() {
  // Found first, so that nothing claims a start that cannot happen.
  std::string program = TRY(base::LookPath("kelvo"));
  base::ProcessSpec spec;
  spec.argv = {program, "start-server"};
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
    std::printf("dravo:   %s (%zu pane(s))\n", printable(s.DisplayName("focused")).c_str(),
                s.Panes.size());
    for (const auto& p : s.Panes) {
      std::printf("dravo:     %s  %s\n", printable(p.ID).c_str(), printable(p.Title).c_str());
    }
  }
}

// An error line on standard error; the text may come from the daemon.
void printError(const base::Error& err) {
  std::fprintf(stderr, "dravo: %s\n", printable(err.Message(), true).c_str());
}

int run(int argc, char** argv) {
  // Line by line, so that piped output keeps its order with standard error.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // The load-time tables are built before any task starts.
  kelvo::config::InitPackageTables();
  kelvo::session::InitSessionTables();
  // The desktop backend when a display can be opened, else the headless one.
  vexa::SetBackendFactory(vexa::gtkb::NewBackend);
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
    printError(client.error());
    return 1;
  }
  const auto& c = **client;
  std::printf("dravo: connected to the kelvo daemon (process %d)\n", c.PID);
  dravo::proto::State st;
  if (auto built = (*client)->Call("state", base::json::Value(nullptr), &st); !built) {
    printError(built.error());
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

int main(int argc, char** argv) {
  // First: every text the app shows comes from the catalog.
  dravo::locales::Init();
  return dravo::app::run(argc, argv);
}
