// The state rebuild against the stand-in daemon, started on a temporary socket: 50 sessions
// of 20 panes in the split-tree mode, every pane already in its session's tree. In the same
// run the same daemon calls are made over a plain connection with nothing decoded, the floor
// a rebuild stands on; the counters give both and their ratio.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/client/client.h"
#include "internal/session/verb_client.h"
#include "internal/session/wire_conn.h"
#include "standin/kelvo/testdaemon_test.h"
#include "bench/report.h"

namespace {

namespace sk = standin::kelvo::testing;
namespace dc = dravo::client;
namespace ks = kelvo::session;

using json = nlohmann::json;
constexpr int kSessions = 50;
// The canned replies put ten panes in each tree, so this must stay at 10 or more.
constexpr int kPanes = 20;

double millisSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// This thread's processor time, which the machine's load does not stretch the way it does
// the wall clock.
double threadMillis() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  // Seconds and nanoseconds both become milliseconds: 2 s and 500,000 ns give 2000.5.
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Takes a copy, so sorting leaves the caller's samples in order. For an even count it picks the
// upper of the two middle values: of 60 samples, index 30, the 31st smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The rebuild's calls, each request written and its reply line read back, nothing decoded.
base::Status rawCalls(ks::VerbClient& vc, const std::vector<std::string>& names, size_t* bytes) {
  uint64_t id = 1000000;
  std::string line;
  auto call = [&](std::string_view verb, const std::string* params) -> base::Status {
    std::string req = TRY(ks::encodeVerbRequest(++id, verb, params));
    TRY(vc.conn()->Write(req));
    // One buffer serves every reply; it is emptied first so that the size added below is this
    // reply's alone.
    line.clear();
    TRY(vc.reader()->ReadLineInto(line, 64 << 20));
    *bytes += line.size();
    return base::Ok();
  };
  TRY(call("list-sessions", nullptr));
  // Three calls a session after the one list: 1 + 3 × 50 = 151 round trips, each waiting for its
  // reply before the next is sent.
  for (const auto& n : names) {
    // The name goes into the JSON unescaped, which holds for names like "s0" that need no
    // escaping.
    std::string s = "{\"session\":\"" + n + "\"}";
    std::string ws = "{\"session\":\"" + n + "\",\"workspace\":1}";
    TRY(call("list-windows", &s));
    TRY(call("session-info", &s));
    TRY(call("layout-tree", &ws));
  }
  return base::Ok();
}

void BM_Rebuild1000Panes(benchmark::State& state) {
  base::testutil::TempDir tmp("dravo-rebuild-bench");
  base::testutil::ScopedEnv env({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "HOME", "DRAVO_HOME"});
  env.Set("XDG_RUNTIME_DIR", tmp.path() + "/run");
  env.Set("HOME", tmp.path() + "/home");
  env.Set("DRAVO_HOME", tmp.path() + "/app");
  env.Unset("KELVO_SOCKET");
  env.Unset("KELVO_SERVER");
  // This is XDG_RUNTIME_DIR as set above plus kelvo/kelvo.sock. The daemon is started with it and
  // the raw connection dials it later, so both kinds of call reach the same daemon.
  const std::string socket = tmp.path() + "/run/kelvo/kelvo.sock";
  sk::DaemonProcess daemon(sk::BaseEnv(tmp.path()), socket);
  daemon.Quiet();
  if (!daemon.Start()) {
    state.SkipWithError("the stand-in daemon did not start");
    return;
  }
  auto c = dc::Connect(true);
  if (!c) {
    state.SkipWithError(c.error().Message().c_str());
    return;
  }
  std::vector<std::string> names;
  // An hour's sleep keeps each pane's process alive and silent for the whole run.
  const base::json::Array idle{"sleep", "3600"};
  for (int s = 0; s < kSessions; ++s) {
    std::string name = "s" + std::to_string(s);
    names.push_back(name);
    auto r = (*c)->verb("new-session", base::json::Object{{"name", name}, {"command", idle}});
    // new-session already brought the first pane, so 19 new-window calls make up the 20. A failed
    // call ends the loop with the error still in r, which skips the layout call and is reported
    // below.
    for (int p = 1; p < kPanes && r; ++p) {
      r = (*c)->verb("new-window", base::json::Object{{"session", name}, {"command", idle}});
    }
    // Tiled in the split-tree mode, so the rebuild keeps trees and sends nothing back.
    if (r) {
      r = (*c)->verb("set-layout-state",
                     base::json::Object{{"session", name}, {"mode", "bsp"}, {"tiling", true}});
    }
    if (!r) {
      state.SkipWithError(r.error().Message().c_str());
      return;
    }
  }
  // The first rebuild places every pane and sends the trees; the measured ones find them.
  if (!(*c)->state().build()) {
    state.SkipWithError("the first rebuild failed");
    return;
  }
  auto raw = ks::DialVerbClientAt(socket, "bench");
  if (!raw) {
    state.SkipWithError(raw.error().Message().c_str());
    return;
  }
  std::vector<double> rebuilds, floors, rebuildCPU, floorCPU;
  size_t panes = 0, replyBytes = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = threadMillis();
    auto st = (*c)->state().build();
    // Processor time is read before the wall clock, so its span lies inside the wall-clock one.
    rebuildCPU.push_back(threadMillis() - c0);
    rebuilds.push_back(millisSince(t0));
    if (!st) {
      state.SkipWithError(st.error().Message().c_str());
      // Leaves the loop without returning, so the counters are still set and both connections
      // closed.
      break;
    }
    // Starts again each pass, so the counter gives the size of the last rebuild and not a sum over
    // passes.
    panes = 0;
    for (const auto& s : st->Sessions) panes += s.Panes.size() + s.Others.size();
    // The floor is measured right after each rebuild, so both sides meet much the same machine
    // load. The pause keeps it out of the library's own time; the samples come from clocks read
    // here and are not affected.
    state.PauseTiming();
    t0 = std::chrono::steady_clock::now();
    c0 = threadMillis();
    replyBytes = 0;
    if (auto f = rawCalls(**raw, names, &replyBytes); !f) {
      state.SkipWithError(f.error().Message().c_str());
      break;
    }
    floorCPU.push_back(threadMillis() - c0);
    floors.push_back(millisSince(t0));
    state.ResumeTiming();
  }
  const double rebuild = median(rebuilds), floor = median(floors);
  state.counters["panes"] = static_cast<double>(panes);
  state.counters["reply_kb"] = static_cast<double>(replyBytes) / 1024;
  state.counters["rebuild_ms"] = rebuild;
  state.counters["socket_floor_ms"] = floor;
  bench::ReportRatio(state, rebuild, floor);
  // These cover the calling thread alone: the daemon's work is in the wall-clock figures above but
  // not in these two.
  state.counters["rebuild_cpu_ms"] = median(rebuildCPU);
  state.counters["floor_cpu_ms"] = median(floorCPU);
  (void)(*raw)->Close();
  (void)(*c)->Close();
}
// Real time, because much of a rebuild may be spent waiting for the daemon, which processor time
// would not show.
BENCHMARK(BM_Rebuild1000Panes)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string paneID(int s, int p) { return "p" + std::to_string(s) + "-" + std::to_string(p); }

// A balanced tree of leaves lo..hi.
json treeOf(int lo, int hi, int depth) {
  // A leaf carries its own number; inner nodes carry 0, so leaves have to be numbered from 1. The
  // range must not be empty: with lo above hi the recursion would never reach this case.
  if (lo == hi) return {{"window_id", lo}, {"split_type", 0}, {"split_ratio", 0}};
  // The lower half takes the odd leaf: 1..10 splits into 1..5 and 6..10, then 1..5 into 1..3 and
  // 4..5. The split type alternates with depth, 1 at the root, 2 below it, then 1 again.
  int mid = (lo + hi) / 2;
  return {{"window_id", 0},
          {"split_type", depth % 2 == 0 ? 1 : 2},
          {"split_ratio", 0.5},
          {"left", treeOf(lo, mid, depth + 1)},
          {"right", treeOf(mid + 1, hi, depth + 1)}};
}

// The replies, by verb and session name.
struct Replies {
  std::string sessions;
  std::map<std::string, std::string> windows, info, trees;

  // Every reply is built and dumped to text here, once, so that answering during the benchmark is
  // little more than a lookup and a copy.
  Replies() {
    json list = json::array();
    for (int s = 0; s < kSessions; ++s) {
      std::string name = "s" + std::to_string(s);
      list.push_back({{"id", "id" + std::to_string(s)},
                      {"name", name},
                      {"dir", "~"},
                      {"space", s % 5 == 0 ? "" : "proj" + std::to_string(s % 5)}});
      json rows = json::array();
      json leaves = json::object();
      for (int p = 0; p < kPanes; ++p) {
        // Panes 0 to 9 are in workspace 1 and 10 to 19 in workspace 2. Pane 0 has the focus, which
        // has to agree with focused_window_id below.
        rows.push_back({{"window_id", paneID(s, p)},
                        {"title", "vim"},
                        {"cwd", "/"},
                        {"width", 80},
                        {"height", 24},
                        {"focused", p == 0},
                        {"workspace", p < 10 ? 1 : 2},
                        {"agent_state", p % 3 == 0 ? "working" : "done"}});
        // Maps the tree's leaf numbers to pane ids. Numbers start at 1 and panes at 0, so in
        // session 3 leaf "8" is "p3-7". Only the ten panes of workspace 1 get a leaf, matching
        // treeOf(1, 10, 0) below.
        if (p < 10) leaves[std::to_string(p + 1)] = paneID(s, p);
      }
      windows[name] = json{{"windows", rows},
                           {"focused_window_id", paneID(s, 0)},
                           {"current_workspace", 1},
                           {"shell", "sh"}}
                          .dump();
      info[name] = json{{"tui_attached", false}, {"num_workspaces", 9}}.dump();
      trees[name] = json{{"tree", {{"root", treeOf(1, 10, 0)},
                                   {"auto_scheme", 2},
                                   {"default_ratio", 0.5}}},
                         {"leaves", leaves},
                         {"mode", "bsp"},
                         {"tiling", true}}
                        .dump();
    }
    sessions = json{{"sessions", list}}.dump();
  }

  // Mutable because answer is const, atomic because the server thread adds while the benchmark's
  // thread reads. Relaxed order is enough for a plain count that guards no other data.
  mutable std::atomic<int64_t> calls{0};

  std::string answer(const json& req) const {
    calls.fetch_add(1, std::memory_order_relaxed);
    std::string verb = req.value("verb", "");
    std::string name;
    if (req.contains("params") && req["params"].contains("session")) {
      name = req["params"]["session"].get<std::string>();
    }
    // A verb not listed below gets an empty object as its result. The three session verbs look the
    // name up with at, which needs a name built by the constructor, s0 to s49.
    std::string result = "{}";
    if (verb == "list-sessions") {
      result = sessions;
    } else if (verb == "list-windows") {
      result = windows.at(name);
    } else if (verb == "session-info") {
      result = info.at(name);
    } else if (verb == "layout-tree") {
      result = trees.at(name);
    }
    // The result is JSON text already and is pasted in without parsing. The request's id is sent
    // back with it, and the newline marks the end of the reply.
    return "{\"id\":" + std::to_string(req.value("id", 0)) + ",\"result\":" + result + "}\n";
  }
};

void serve(int fd, const Replies* r) {
  std::string buf;
  char chunk[65536];
  while (true) {
    // A read may bring part of a request or several at once. Bytes gather in buf, each complete
    // line is answered and removed, and an unfinished one stays for the next read.
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // Zero means that the peer has closed; this is how the thread normally ends.
    if (n <= 0) break;
    buf.append(chunk, static_cast<size_t>(n));
    size_t nl;
    while ((nl = buf.find('\n')) != std::string::npos) {
      std::string out = r->answer(json::parse(buf.substr(0, nl)));
      buf.erase(0, nl + 1);
      // write may take fewer bytes than it is given, so the rest is offered again until the reply
      // is out.
      for (std::string_view rest = out; !rest.empty();) {
        ssize_t w = ::write(fd, rest.data(), rest.size());
        if (w <= 0) return;
        rest.remove_prefix(static_cast<size_t>(w));
      }
    }
  }
  ::close(fd);
}

// The same rebuild against canned replies from a thread of this process over a socket pair:
// the daemon costs nearly nothing, so this is the client's own share.
void BM_Rebuild1000PanesCanned(benchmark::State& state) {
  // A writable array, since mkdtemp replaces the X's in place; home then points into it.
  char tmpl[] = "/tmp/keeper-bench-XXXXXX";
  const char* home = ::mkdtemp(tmpl);
  ::setenv("DRAVO_HOME", home ? home : "/tmp", 1);
  // Static, so the replies are built once even though the library may call this function several
  // times to settle on an iteration count. They also outlive every server thread that holds a
  // pointer to them.
  static const Replies replies;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  // The thread owns fds[1] and closes it when the peer is gone; fds[0] belongs to the client's
  // side.
  std::thread server(serve, fds[1], &replies);
  auto conn = std::make_shared<kelvo::session::Conn>(fds[0]);
  auto reader = std::make_shared<kelvo::session::BufReader>(conn, 1 << 16);
  auto client = dravo::client::newClient(
      std::make_unique<kelvo::session::VerbClient>(conn, reader), "");
  if (!client) {
    state.SkipWithError("client");
    // The server ends when its peer closes; a joinable thread must not be left behind.
    ::shutdown(fds[0], SHUT_RDWR);
    server.join();
    return;
  }
  size_t panes = 0;
  (void)(*client)->state().build();
  // Read after the untimed build above, so that its calls are left out. The count also carries
  // over from earlier runs of this function, so only the difference from here means anything.
  const int64_t before = replies.calls.load();
  for (auto _ : state) {
    auto st = (*client)->state().build();
    if (!st) {
      state.SkipWithError("build failed");
      break;
    }
    // Unlike in the daemon benchmark, this adds up over all passes and is divided by the
    // iterations below.
    for (const auto& s : st->Sessions) panes += s.Panes.size() + s.Others.size();
    benchmark::DoNotOptimize(st);
  }
  state.counters["calls/rebuild"] = benchmark::Counter(
      static_cast<double>(replies.calls.load() - before) / static_cast<double>(state.iterations()));
  state.counters["panes/rebuild"] =
      benchmark::Counter(static_cast<double>(panes) / static_cast<double>(state.iterations()));
  (void)(*client)->Close();
  // The client has to be closed first: the server sits in read until its peer closes, and join
  // would otherwise wait for ever.
  server.join();
  client->reset();
  // home is null when mkdtemp failed; /tmp was used in its place then, and there is nothing to
  // remove.
  if (home != nullptr) ::rmdir(home);
}
BENCHMARK(BM_Rebuild1000PanesCanned)->Unit(benchmark::kMillisecond);

}  // namespace
