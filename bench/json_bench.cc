/*
 * Times encoding and decoding of one fixed state, 20 sessions of 8 panes, through base::json. The
 * two decoding benchmarks encode that state once before their loop, so that only reading is
 * measured: one fills typed rows by the field lists given after each struct, the other an untyped
 * value. Both turn the text's length into a throughput.
 */
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace {

// Shaped like a daemon's session row: the kind of record state replies carry by the hundred.
struct PaneRow {
  std::string id;
  std::string title;
  std::string cwd;
  int64_t seq = 0;
  bool focused = false;
  std::optional<int> exit_code;
};
BASE_JSON_FIELDS(PaneRow, (id, "id"), (title, "title"), (cwd, "cwd"), (seq, "seq"),
                 (focused, "focused"), (exit_code, "exit_code", omitempty))

struct SessionRow {
  std::string name;
  std::vector<PaneRow> panes;
  std::map<std::string, std::string> options;
};
BASE_JSON_FIELDS(SessionRow, (name, "name"), (panes, "panes"), (options, "options"))

std::vector<SessionRow> sampleState() {
  std::vector<SessionRow> rows;
  for (int s = 0; s < 20; ++s) {
    SessionRow row{"session-" + std::to_string(s), {}, {{"mode", "bsp"}, {"theme", "dusk"}}};
    for (int p = 0; p < 8; ++p) {
      // Ids run on across sessions: pane 3 of session 2 is "%19". The sequence numbers start at
      // 2^53 + 1, which a double cannot hold, so they exercise full 64-bit integers.
      row.panes.push_back({"%" + std::to_string(s * 8 + p), "zsh <src/main.cc>",
                           "/home/user/project", 9007199254740993LL + p, p == 0, std::nullopt});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void BM_JsonMarshalState(benchmark::State& state) {
  auto rows = sampleState();
  for (auto _ : state) benchmark::DoNotOptimize(base::json::Marshal(rows));
}
BENCHMARK(BM_JsonMarshalState);

void BM_JsonUnmarshalState(benchmark::State& state) {
  std::string text = *base::json::Marshal(sampleState());
  state.SetBytesProcessed(0);
  for (auto _ : state) {
    // A new vector each pass, so every decode starts without capacity left by the last.
    std::vector<SessionRow> rows;
    benchmark::DoNotOptimize(base::json::Unmarshal(text, rows));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonUnmarshalState);

void BM_JsonValueParse(benchmark::State& state) {
  std::string text = *base::json::Marshal(sampleState());
  for (auto _ : state) {
    base::json::Value v;
    benchmark::DoNotOptimize(base::json::Unmarshal(text, v));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonValueParse);

}  // namespace
