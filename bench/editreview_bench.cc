// The held edit's review rows (editreview's Lines) of the largest edit a card shows, at the
// widths of a narrow, a usual and a wide card, next to npm's wrap-ansi wrapping the same rows
// in Node; and the rows' cells next to npm's string-width. Both sides run in the same run,
// each timed in its own process as its best pass.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/process.h"
#include "bench/report.h"
#include "internal/dravo/editreview/editreview.h"

namespace {

namespace er = dravo::editreview;
using kelvo::integration::EditBody;
using kelvo::integration::EditHunk;
using nlohmann::json;

constexpr int kWidths[] = {20, 80, 200};

// The largest edit a card shows: 256 hunks, 32 KiB with its path, of code with tabs,
// CJK, emoji (wide, skin-toned, flags) and trailing blanks. Joined emoji are not shown:
// their joiners are invisible characters, which keep an edit off the card.
const EditBody& largest() {
  static const EditBody e = [] {
    const std::vector<std::string> pieces = {
        "\tif (count > 0) {",
        "return \"値段は高すぎます\";",
        "// 日本語のコメントとカタカナ",
        "🚀 ships it 🎉",
        "const 名前 = \"张伟\";",
        "\t\tlog(\"👍🏽 done 😀\");",
        "x := map[string]int{\"한국어\": 1}",
        "    trailing blanks   ",
        "printf(\"%s\\n\", s);\t// tab inside",
        "🇯🇵 flag and 🐍 snake",
    };
    EditBody b{"MultiEdit", "/home/person/src/wide/行ごとの変更.txt", {}};
    const size_t budget = static_cast<size_t>(kelvo::integration::kMaxEditBytes) - b.Path.size();
    const size_t per = budget / kelvo::integration::kMaxEditHunks;
    size_t k = 0;
    auto text = [&](size_t bytes) {
      std::string s, line;
      while (true) {
        const std::string& p = pieces[k++ % pieces.size()];
        // Lines of one to four pieces; the last line ends with a line break.
        if (s.size() + line.size() + p.size() + 2 > bytes) break;
        line += (line.empty() ? "" : " ") + p;
        if (k % 3 == 0 || line.size() > 90) {
          s += line + "\n";
          line.clear();
        }
      }
      if (!line.empty()) s += line + "\n";
      return s.empty() ? std::string("x\n") : s;
    };
    for (size_t i = 0; i < kelvo::integration::kMaxEditHunks; i++) {
      std::string old = text(per * 2 / 5);
      std::string now = text(per - old.size());
      b.Hunks.push_back(EditHunk{std::move(old), std::move(now), false});
    }
    return b;
  }();
  return e;
}

// The rows a card wraps at w: each hunk's title at w by words, its code lines made visible
// at w less the "- " or "+ " by cells.
json rowsAt(const EditBody& e, int w) {
  json rows = json::array();
  for (size_t i = 0; i < e.Hunks.size(); i++) {
    rows.push_back({"Change " + std::to_string(i + 1) + " of " + std::to_string(e.Hunks.size()), w, false});
    for (std::string_view side : {std::string_view(e.Hunks[i].Old), std::string_view(e.Hunks[i].New)}) {
      if (side.ends_with('\n')) side.remove_suffix(1);
      size_t from = 0;
      while (true) {
        const size_t nl = side.find('\n', from);
        rows.push_back({er::visible(side.substr(from, nl == std::string_view::npos ? nl : nl - from)), w - 2, true});
        if (nl == std::string_view::npos) break;
        from = nl + 1;
      }
    }
  }
  return rows;
}

struct peerTimes {
  double wrapMs = 0, widthMs = 0;
  int64_t rows = 0, cells = 0;
};

// The peer's times at each width, from one run of Node (npm's packages installed into the
// build tree on first use); empty with the reason when it cannot run.
const std::map<int, peerTimes>& peer(std::string& why) {
  static std::string reason;
  static const std::map<int, peerTimes> got = [] {
    std::map<int, peerTimes> out;
    const std::filesystem::path dir = std::filesystem::path(EDITREVIEW_NODE_DIR) / "editreview";
    const std::filesystem::path modules = dir / "node_modules";
    auto npm = base::LookPath("npm");
    auto node = base::LookPath("node");
    if (!node || !npm) {
      reason = "node and npm are needed for the peer";
      return out;
    }
    if (!std::filesystem::exists(modules / "wrap-ansi") || !std::filesystem::exists(modules / "string-width")) {
      base::ProcessSpec spec;
      spec.argv = {*npm, "install", "--prefix", dir.string(), "--no-audit", "--no-fund", "--no-save",
                   "wrap-ansi@10.0.2", "string-width@8.3.0"};
      spec.stdout_mode = base::ProcessOutput::kDiscard;
      spec.stderr_mode = base::ProcessOutput::kDiscard;
      (void)base::RunProcess(spec);
    }
    json input = json::array();
    for (int w : kWidths) input.push_back({{"w", w}, {"rows", rowsAt(largest(), w)}});
    const std::string file = (dir / "rows.json").string();
    std::filesystem::create_directories(dir);
    if (!base::WriteFile(file, input.dump())) {
      reason = "cannot write " + file;
      return out;
    }
    base::ProcessSpec spec;
    spec.argv = {*node, EDITREVIEW_PEER, modules.string(), file, "40"};
    spec.stderr_mode = base::ProcessOutput::kDiscard;
    auto r = base::RunProcess(spec);
    const json times = r && r->Success() ? json::parse(r->stdout_data, nullptr, false) : json();
    if (!times.is_array()) {
      reason = "the Node peer did not run (are wrap-ansi and string-width installed?)";
      return out;
    }
    for (const json& t : times) {
      out[t.value("w", 0)] = {t.value("wrap_ms", 0.0), t.value("width_ms", 0.0), t.value("rows", int64_t{0}),
                              t.value("cells", int64_t{0})};
    }
    return out;
  }();
  why = reason;
  return got;
}

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Lines(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  std::string why;
  const auto& times = peer(why);
  auto p = times.find(w);
  if (p == times.end()) {
    state.SkipWithError(why.empty() ? "no peer time at this width" : why.c_str());
    return;
  }
  const EditBody& e = largest();
  if (!e.Showable()) {
    state.SkipWithError("the edit is not showable");
    return;
  }
  double ours = 0;
  size_t rows = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<er::Line> lines = er::Lines(e, w);
    const double ms = msSince(t0);
    rows = lines.size();
    benchmark::DoNotOptimize(lines);
    if (ours == 0 || ms < ours) ours = ms;
  }
  state.SetBytesProcessed(state.iterations() * e.Size());
  state.counters["ours_ms"] = ours;
  state.counters["wrap_ansi_ms"] = p->second.wrapMs;
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["peer_rows"] = static_cast<double>(p->second.rows);
  bench::ReportRatio(state, ours, p->second.wrapMs, 0.5);
}
BENCHMARK(BM_Lines)->Arg(20)->Arg(80)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

// The cells of every row before wrapping, next to string-width on the same texts.
void BM_Cells(benchmark::State& state) {
  std::string why;
  const auto& times = peer(why);
  auto p = times.find(80);
  if (p == times.end()) {
    state.SkipWithError(why.empty() ? "no peer time" : why.c_str());
    return;
  }
  std::vector<std::string> texts;
  for (const json& r : rowsAt(largest(), 80)) texts.push_back(r[0].get<std::string>());
  double ours = 0;
  int64_t cells = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    cells = 0;
    for (const std::string& t : texts) cells += er::Cells(t);
    const double ms = msSince(t0);
    benchmark::DoNotOptimize(cells);
    if (ours == 0 || ms < ours) ours = ms;
  }
  state.counters["ours_ms"] = ours;
  state.counters["string_width_ms"] = p->second.widthMs;
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["peer_cells"] = static_cast<double>(p->second.cells);
  bench::ReportRatio(state, ours, p->second.widthMs);
}
BENCHMARK(BM_Cells)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace
