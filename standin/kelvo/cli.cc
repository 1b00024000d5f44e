/*
 * Runs the kelvo command line. Main first takes off the --server options and applies the server
 * scope, then logs the command and hands over to the function for it. Starting and stopping work
 * through the socket, lock and pid file that CurrentLocations names, so the scope has to be set
 * before any of them is looked up. The hosts command edits a file without a daemon, while
 * agent-hook passes its input to a running one. The functions here return 0 for success, 1 for a
 * failure and 2 for a wrong call.
 */
#include "standin/kelvo/cli.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/filepath.h"
#include "base/json.h"
#include "internal/serverscope/serverscope.h"
#include "internal/session/verb_client.h"
#include "standin/kelvo/daemon.h"
#include "standin/kelvo/daemonlog.h"
#include "standin/kelvo/hosts.h"
#include "standin/kelvo/integration.h"
#include "standin/kelvo/paths.h"
#include "standin/kelvo/verblog.h"

namespace standin::kelvo {

namespace {

constexpr auto kStartWait = std::chrono::seconds(5);
constexpr auto kStopWait = std::chrono::seconds(5);

std::string selfPath(const char* argv0) {
  char buf[4096];
  // The link names the running binary even when argv[0] is a bare word found on PATH. readlink
  // writes no closing zero, so the string is built from the length; argv[0] serves where the link
  // can't be read.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  return argv0;
}

// Starts "kelvo server" detached, its output going to the daemon log, and waits until the
// socket answers.
int startServer(const char* argv0) {
  if (auto prepared = PrepareSocketDirs(); !prepared) {
    std::fprintf(stderr, "kelvo: %s\n", prepared.error().Message().c_str());
    return 1;
  }
  const Locations loc = CurrentLocations();
  // A daemon that answers already makes this a success, so start-server can be called again
  // without harm to the running one.
  if (Answers(loc.socket)) return 0;
  if (auto made = base::MkdirAllPrivate(base::filepath::Dir(loc.log)); !made) {
    std::fprintf(stderr, "kelvo: %s\n", made.error().Message().c_str());
    return 1;
  }
  // Without its log the daemon writes nowhere; never into the caller's output, which it
  // would otherwise hold open for as long as it runs.
  int out = -1;
  if (auto log = OpenPrivateLog(loc.log)) {
    out = *log;
  } else {
    std::fprintf(stderr, "kelvo: daemon log: %s\n", log.error().Message().c_str());
    out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  }
  // The daemon reads from /dev/null, so it can't take input meant for the caller's terminal.
  int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Worked out before the fork, so that the child makes nothing but plain system calls until it
  // runs the new program.
  const std::string exe = selfPath(argv0);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("kelvo: fork");
    return 1;
  }
  if (pid == 0) {
    // A session of its own has no controlling terminal, so closing the caller's terminal or
    // pressing Ctrl-C there doesn't reach the daemon.
    setsid();
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    // The arguments carry no --server option; the child has the environment it inherits and
    // nothing else to tell it which server it is.
    execl(exe.c_str(), "kelvo", "server", static_cast<char*>(nullptr));
    // Reached when execl fails. _exit skips the exit handlers and the buffered output copied from
    // the parent, which would otherwise be run or written twice.
    _exit(127);
  }
  if (out >= 0) close(out);
  if (in >= 0) close(in);
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  // Each round asks the socket first, then looks whether the child has ended, and rests 20 ms. The
  // steady clock keeps the 5 seconds right when the system time is changed.
  while (std::chrono::steady_clock::now() < deadline) {
    if (Answers(loc.socket, 200)) return 0;
    int status = 0;
    // With WNOHANG this gives 0 while the child still runs and its pid once it has ended, so a
    // daemon that fails at start is reported at once and not after the full wait.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // Another start may have won the race; its daemon answers then.
      if (Answers(loc.socket)) return 0;
      std::fprintf(stderr, "kelvo: the daemon stopped at start; see %s\n", loc.log.c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The child is left running here, so a slow daemon may still begin to answer after this error.
  std::fprintf(stderr, "kelvo: the daemon did not answer on %s within 5 seconds; see %s\n",
               loc.socket.c_str(), loc.log.c_str());
  return 1;
}

// Whether a running daemon holds the lock of this socket; a pid file alone may name a
// process id that was reused by something else.
bool lockHeld(const std::string& lock_path) {
  // Opened without O_CREAT, so a lock file that doesn't exist counts as no daemon and isn't made
  // by asking.
  int fd = open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // Tries the lock without waiting. EWOULDBLOCK means that another process has it; any other
  // failure counts as not held. If the try succeeds, the close below gives the lock up again.
  bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

int killServer(bool quiet_when_absent) {
  const Locations loc = CurrentLocations();
  // The pid file is read only while the lock is held; a file left by a daemon that has ended gives
  // 0 and leads to the "no daemon" branch.
  int pid = lockHeld(loc.lock) ? ReadPid(loc.pid) : 0;
  if (pid <= 0) {
    if (quiet_when_absent) return 0;
    std::fprintf(stderr, "kelvo: no kelvo daemon is running for %s\n", loc.socket.c_str());
    return 1;
  }
  if (kill(pid, SIGTERM) != 0) {
    std::fprintf(stderr, "kelvo: could not stop the daemon (pid %d): %s\n", pid,
                 std::strerror(errno));
    return 1;
  }
  // Stopped once its process is gone: the socket may already answer again, for a daemon the
  // app started at once in its place.
  const auto deadline = std::chrono::steady_clock::now() + kStopWait;
  while (true) {
    // Signal 0 sends nothing and just tells whether the process exists. This is asked before the
    // deadline is looked at, so a daemon gone during the last pause still counts as stopped.
    if (kill(pid, 0) != 0) return 0;
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // No stronger signal follows; the daemon may still be ending when this returns 1.
  std::fprintf(stderr, "kelvo: the daemon (pid %d) did not stop within 5 seconds\n", pid);
  return 1;
}

constexpr const char* kUsage =
    "usage: kelvo [--server NAME] COMMAND\n"
    "\n"
    "This kelvo is a minimal stand-in daemon that runs shells in panes for dravo and its\n"
    "tests. Its commands:\n"
    "  start-server            start the daemon in the background; returns once it answers\n"
    "  server [--foreground]   run the daemon here (--foreground: log to standard error too)\n"
    "  kill-server             stop the running daemon\n"
    "  restart-server --yes    stop the daemon, ending every pane, and start it again\n"
    "  integration install AGENT... [--mcp [--write]] [--statusline [--then CMD]] [--skill]\n"
    "                          wire kelvo's hooks (and tool server, status line, skill) into\n"
    "                          an agent's own settings\n"
    "  integration uninstall AGENT...\n"
    "                          take all of that out again\n"
    "  integration status [--json] [AGENT...]\n"
    "                          report each agent's integration\n"
    "  --skill [TOPIC]         print the skill that teaches an agent to drive kelvo\n"
    "  agent-hook AGENT [--integration N]\n"
    "                          hand an agent hook's event (standard input) to the daemon\n"
    "  hosts add|remove|test|sync ...\n"
    "                          edit or check the machines of the KELVO_STANDIN_HOSTS file\n"
    "  version                 print the version\n"
    "  help                    print this text\n"
    "\n"
    "Environment:\n"
    "  KELVO_SERVER            a server name (as --server): a daemon and socket of its own\n"
    "  KELVO_LOG_LEVEL         off, errors, basic, messages, verbose or trace; errors and\n"
    "                          basic lines always reach the daemon log\n"
    "  KELVO_STANDIN_VERB_LOG  a file the daemon appends one JSON line to per request it\n"
    "                          reads, and the command line one per command; it holds the verb,\n"
    "                          the request's id and a few short identifiers, never pane input\n"
    "  KELVO_STANDIN_HOSTS     a JSON file of other machines, {\"hosts\": [report, ...]} as\n"
    "                          list-hosts answers it (at most 1 MiB, a regular file); a report's\n"
    "                          \"socket\" names the socket of the daemon that stands for the\n"
    "                          machine, which open-host-connection joins; changes are seen\n"
    "                          within a second and announced as host-changed\n"
    "\n"
    "It has no terminal client and runs no agents.\n";

// "hosts VERB [options] [--] operands": the machines of the hosts file, edited as kelvo's own
// command edits its hosts. Options may stand anywhere before "--"; everything after it is an
// operand, so a name or an address starting with "-" is never taken for an option.
int hostsCommand(const std::vector<std::string>& args) {
  auto usage = [](const std::string& why) {
    std::fprintf(stderr,
                 "kelvo: hosts: %s\n"
                 "usage: kelvo hosts add [--command CMD] [--] NAME ADDRESS\n"
                 "       kelvo hosts remove [--] NAME\n"
                 "       kelvo hosts test [--start] [--] NAME\n"
                 "       kelvo hosts sync [--start | --restart] [--yes] [--] NAME\n",
                 why.c_str());
    return 2;
  };
  if (args.size() < 2) return usage("a command is missing");
  const std::string& verb = args[1];
  // The options the verb knows. For add and remove the map stays empty, so the loop below refuses
  // every option there except add's --command.
  std::map<std::string, bool> flags;
  if (verb == "test") flags = {{"--start", false}};
  if (verb == "sync") flags = {{"--start", false}, {"--restart", false}, {"--yes", false}};
  if (verb != "add" && verb != "remove" && verb != "test" && verb != "sync") {
    return usage("no command \"" + verb + "\"");
  }
  std::string command;
  std::vector<std::string> operands;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    }
    // --command takes the next word whatever it looks like. As the last word it has no value,
    // fails this test and ends as an unknown option. Example: add --command run -- -box 10 gives
    // the command "run" and the operands "-box" and "10".
    if (verb == "add" && a == "--command" && i + 1 < args.size()) {
      command = args[++i];
    } else if (auto f = flags.find(a); f != flags.end()) {
      f->second = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage("no option " + a + " for " + verb);
    } else {
      // A lone "-" lands here too, since an option needs at least one more character.
      operands.push_back(a);
    }
  }
  if (operands.size() != (verb == "add" ? 2u : 1u)) {
    return usage(verb == "add" ? "add needs a name and an address" : verb + " needs a name");
  }
  // Looked up after the arguments are checked, so a wrong call returns 2 whether or not a file is
  // named.
  const char* file = std::getenv("KELVO_STANDIN_HOSTS");
  if (file == nullptr || *file == '\0') {
    std::fprintf(stderr, "kelvo: hosts: this stand-in keeps its machines in the file "
                         "KELVO_STANDIN_HOSTS names, and none is named\n");
    return 1;
  }
  // A file that doesn't exist yet counts as one without machines, so the first add creates it,
  // while the other verbs find no host in it.
  nlohmann::json doc = {{"hosts", nlohmann::json::array()}};
  if (base::FileExists(file)) {
    // ParseHosts looks at the text before the plain parse below, which throws on bad JSON. A file
    // it refuses is left as it is and not written over.
    auto read = base::ReadRegularFile(file, kMaxHostsFileBytes);
    if (!read || !ParseHosts(*read)) {
      std::fprintf(stderr, "kelvo: hosts: %s is no hosts file\n", file);
      return 1;
    }
    doc = nlohmann::json::parse(*read);
  }
  const std::string& name = operands[0];
  // A reference into doc, so the edits below change what is written back, and whatever else the
  // document holds is kept.
  auto& hosts = doc["hosts"];
  auto it = std::find_if(hosts.begin(), hosts.end(),
                         [&](const nlohmann::json& h) { return h.value("host", "") == name; });
  if (verb != "add" && it == hosts.end()) {
    std::fprintf(stderr, "kelvo: hosts: no host \"%s\"\n", name.c_str());
    return 1;
  }
  // Both end once the machine is found in the file, which stays untouched.
  if (verb == "test" || verb == "sync") return 0;
  if (verb == "remove") {
    hosts.erase(it);
  } else {
    // Adding a name that is there already changes its entry and makes no second one: the address
    // is replaced, and the command stays unless a new one is given. push_back may move the array,
    // so the iterator is taken anew afterwards.
    if (it == hosts.end()) {
      hosts.push_back({{"host", name}, {"status", "connecting"}});
      it = std::prev(hosts.end());
    }
    (*it)["addr"] = operands[1];
    if (!command.empty()) (*it)["command"] = command;
  }
  const std::string text = doc.dump(2) + "\n";
  // The new text must pass the same check as a file that is read, before it replaces anything; if
  // it fails, the old file stays in place.
  if (auto parsed = ParseHosts(text); !parsed) {
    std::fprintf(stderr, "kelvo: hosts: %s\n", parsed.error().Message().c_str());
    return 1;
  }
  if (auto written = base::ReplaceFile(file, text, 0600); !written) {
    std::fprintf(stderr, "kelvo: hosts: %s\n", written.error().Message().c_str());
    return 1;
  }
  return 0;
}

// "agent-hook ID --integration N": an agent's hook hands its event (standard input, at most
// 1 MiB) to the daemon for the pane it runs in.
int agentHookCommand(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1].empty()) {
    std::fprintf(stderr, "usage: kelvo agent-hook AGENT [--integration N] < event.json\n");
    return 2;
  }
  const char* pane = std::getenv("KELVO_PANE_ID");
  // The pane comes from the environment and not from an argument, so the command works just inside
  // a pane, and it says so before it reads any input.
  if (pane == nullptr || *pane == '\0') {
    std::fprintf(stderr, "kelvo agent-hook: not inside a kelvo pane (KELVO_PANE_ID is not set)\n");
    return 1;
  }
  constexpr size_t kMaxPayload = size_t{1} << 20;
  std::string payload;
  char buf[65536];
  while (true) {
    // A read broken off by a signal is tried again; the end of input and other errors both end the
    // loop with what has arrived so far.
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    payload.append(buf, static_cast<size_t>(n));
    // Checked after each piece, so no more than one buffer of 65536 bytes is held above the limit.
    // An event of exactly 1048576 bytes still passes.
    if (payload.size() > kMaxPayload) {
      std::fprintf(stderr, "kelvo agent-hook: the event is longer than 1 MiB\n");
      return 1;
    }
  }
  auto vc = ::kelvo::session::DialVerbClientAs(kDaemonVersion);
  if (!vc) {
    std::fprintf(stderr, "kelvo agent-hook: %s\n", vc.error().Message().c_str());
    return 1;
  }
  // The event is sent on as text, unparsed; the daemon gets the harness as the name given on the
  // command line.
  base::json::Object params{{"pane", std::string(pane)}, {"harness", args[1]}, {"payload", payload}};
  // A permission request waits here until the person answers it in the app.
  auto r = (*vc)->CallWithTimeout("agent-hook", params, std::chrono::seconds(310));
  (void)(*vc)->Close();
  if (!r) {
    std::fprintf(stderr, "kelvo agent-hook: %s\n", r.error().Message().c_str());
    return 1;
  }
  base::json::Value v;
  // An answer without a decision prints nothing and still returns 0, as for an event that just
  // reports something. With a decision, one line of JSON goes to standard output, where the agent
  // that ran the hook reads it: a "deny" with the message "no" becomes behavior "deny" and message
  // "no" within hookSpecificOutput. An empty message is left out.
  if (base::json::Unmarshal(r->text, v) && v.IsObject()) {
    const base::json::Value* d = v.Find("decision");
    if (d != nullptr && d->IsString() && !d->string_value().empty()) {
      const bool allow = d->string_value() != "deny";
      base::json::Object decision{{"behavior", allow ? "allow" : "deny"}};
      if (const base::json::Value* m = v.Find("message"); m != nullptr && m->IsString() && !m->string_value().empty()) {
        decision["message"] = m->string_value();
      }
      base::json::Object out{{"hookSpecificOutput", base::json::Object{{"hookEventName", "PermissionRequest"},
                                                                         {"decision", std::move(decision)}}}};
      if (auto text = base::json::Marshal(base::json::Value(std::move(out)))) std::printf("%s\n", text->c_str());
    }
  }
  return 0;
}

// Prints the usage to standard error, unlike help, which prints it to standard output and returns
// 0.
int unsupported(const std::string& what) {
  std::fprintf(stderr, "kelvo: %s is not available in this stand-in.\n\n%s", what.c_str(),
               kUsage);
  return 2;
}

}  // namespace

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string server;
  // A global --server NAME (or --server=NAME) before the command picks the server scope.
  while (!args.empty() && args[0].starts_with("--server")) {
    // Options may repeat, and the last name wins. "--server" without a name leaves the loop and is
    // later refused as an unknown command.
    if (args[0] == "--server" && args.size() >= 2) {
      server = args[1];
      args.erase(args.begin(), args.begin() + 2);
    } else if (args[0].starts_with("--server=")) {
      // 9 is the length of "--server=", so "--server=work" gives "work". An empty name counts as
      // none and leaves the choice to the environment below.
      server = args[0].substr(9);
      args.erase(args.begin());
    } else {
      break;
    }
  }
  // A name on the command line goes before the one in the environment. Either way this has to be
  // done before the log is opened and any command runs.
  if (!server.empty()) {
    if (auto applied = ::kelvo::serverscope::Apply(server); !applied) {
      std::fprintf(stderr, "kelvo: %s\n", applied.error().Message().c_str());
      return 1;
    }
  } else if (auto applied = ::kelvo::serverscope::ApplyEnv(); !applied) {
    std::fprintf(stderr, "kelvo: %s\n", applied.error().Message().c_str());
    return 1;
  }
  if (args.empty()) return unsupported("the terminal client (kelvo without a command)");
  const std::string& cmd = args[0];
  // The daemon's own "server" is no request of a client; its requests are logged as it reads
  // them.
  if (cmd != "server") {
    // A log that can't be opened gives a message but doesn't stop the command.
    if (auto opened = Verbs().OpenFromEnv(); !opened) {
      std::fprintf(stderr, "kelvo: verb log: %s\n", opened.error().Message().c_str());
    }
    Verbs().Command(cmd);
  }
  if (cmd == "help" || cmd == "--help" || cmd == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "version" || cmd == "--version") {
    std::printf("kelvo %s (stand-in)\n", kDaemonVersion);
    return 0;
  }
  if (cmd == "start-server") return startServer(argv[0]);
  if (cmd == "server") {
    DaemonOptions opts;
    opts.loc = CurrentLocations();
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--foreground")
        opts.foreground = true;
      else
        return unsupported("server option " + args[i]);
    }
    return RunDaemon(opts);
  }
  if (cmd == "kill-server") return killServer(false);
  if (cmd == "restart-server") {
    // --yes must be the very next word; without it nothing is stopped.
    if (args.size() < 2 || args[1] != "--yes") {
      std::fprintf(stderr,
                   "kelvo: restart-server ends every pane; run it as kelvo restart-server --yes\n");
      return 2;
    }
    // Quiet, since a restart with no daemon running is simply a start. If the old one didn't stop,
    // its error is returned and no second daemon is started beside it.
    if (int rc = killServer(true); rc != 0) return rc;
    return startServer(argv[0]);
  }
  if (cmd == "hosts") return hostsCommand(args);
  if (cmd == "integration") return IntegrationCommand(args);
  if (cmd == "agent-hook") return agentHookCommand(args);
  if (cmd == "--skill") return SkillCommand(args);
  return unsupported("\"" + cmd + "\"");
}

}  // namespace standin::kelvo
