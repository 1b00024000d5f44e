// The state rebuild against an in-process daemon that answers from canned replies: 50
// sessions of 20 panes each, every pane already in its session's tree.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "internal/dravo/client/client.h"
#include "internal/session/verb_client.h"
#include "internal/session/wire_conn.h"

namespace {

using json = nlohmann::json;
constexpr int kSessions = 50;
constexpr int kPanes = 20;

std::string paneID(int s, int p) { return "p" + std::to_string(s) + "-" + std::to_string(p); }

// A balanced tree of leaves lo..hi.
json treeOf(int lo, int hi, int depth) {
  if (lo == hi) return {{"window_id", lo}, {"split_type", 0}, {"split_ratio", 0}};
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
        rows.push_back({{"window_id", paneID(s, p)},
                        {"title", "vim"},
                        {"cwd", "/"},
                        {"width", 80},
                        {"height", 24},
                        {"focused", p == 0},
                        {"workspace", p < 10 ? 1 : 2},
                        {"agent_state", p % 3 == 0 ? "working" : "done"}});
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

  std::string answer(const json& req) const {
    std::string verb = req.value("verb", "");
    std::string name;
    if (req.contains("params") && req["params"].contains("session")) {
      name = req["params"]["session"].get<std::string>();
    }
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
    return "{\"id\":" + std::to_string(req.value("id", 0)) + ",\"result\":" + result + "}\n";
  }
};

void serve(int fd, const Replies* r) {
  std::string buf;
  char chunk[65536];
  while (true) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    buf.append(chunk, static_cast<size_t>(n));
    size_t nl;
    while ((nl = buf.find('\n')) != std::string::npos) {
      std::string out = r->answer(json::parse(buf.substr(0, nl)));
      buf.erase(0, nl + 1);
      for (std::string_view rest = out; !rest.empty();) {
        ssize_t w = ::write(fd, rest.data(), rest.size());
        if (w <= 0) return;
        rest.remove_prefix(static_cast<size_t>(w));
      }
    }
  }
  ::close(fd);
}

void BM_Rebuild50x20(benchmark::State& state) {
  char tmpl[] = "/tmp/keeper-bench-XXXXXX";
  const char* home = ::mkdtemp(tmpl);
  ::setenv("DRAVO_HOME", home ? home : "/tmp", 1);
  static const Replies replies;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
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
  for (auto _ : state) {
    auto st = (*client)->state().build();
    if (!st) {
      state.SkipWithError("build failed");
      break;
    }
    for (const auto& s : st->Sessions) panes += s.Panes.size() + s.Others.size();
    benchmark::DoNotOptimize(st);
  }
  state.counters["panes/rebuild"] =
      benchmark::Counter(static_cast<double>(panes) / static_cast<double>(state.iterations()));
  (void)(*client)->Close();
  server.join();
  client->reset();
  if (home != nullptr) ::rmdir(home);
}
BENCHMARK(BM_Rebuild50x20)->Unit(benchmark::kMillisecond);

}  // namespace
