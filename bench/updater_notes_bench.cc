// Release notes of the updater: parsing and writing 200 KB of markdown (the project's own
// markdown files joined, repeated to size) next to cmark parsing and writing the same text.

#include <benchmark/benchmark.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "bench/report.h"
#include "vexa/plugins/updater/internal/markdown/markdown.h"

namespace {

namespace md = vexa::updater::markdown;

// The .md files of the source tree (not the build or vendored trees), in path order.
std::string projectNotes(size_t want) {
  std::vector<std::string> files;
  std::error_code ec;
  std::filesystem::path root = NUVI_SOURCE_DIR;
  // With the error_code overloads a failed step does not throw; it ends the walk, and the files
  // found so far are still used.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (it->is_directory(ec) && (name == "build" || name == "deps" || name.starts_with("."))) {
      // Keeps the next increment from descending into this directory, at whatever depth it was
      // found.
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && it->path().extension() == ".md") files.push_back(it->path().string());
  }
  // Directory iteration has no specified order, so sorting keeps the joined text the same from run
  // to run.
  std::sort(files.begin(), files.end());
  std::string once;
  for (const auto& f : files) {
    // A file that can't be read is skipped; the added newline keeps one file's last line apart
    // from the next one's first.
    if (auto text = base::ReadFile(f)) once += *text + "\n";
  }
  // Without this return the loop below would never end, as appending an empty string adds nothing.
  if (once.empty()) return "";
  std::string out;
  while (out.size() < want) out += once;
  out.resize(want);
  return out;
}

size_t cmarkHTML(const std::string& text) {
  // cmark returns a malloc'd, null-terminated string that the caller must free.
  char* html = cmark_markdown_to_html(text.data(), text.size(), CMARK_OPT_DEFAULT);
  size_t n = std::strlen(html);
  std::free(html);
  return n;
}

size_t oursHTML(const std::string& text) { return md::HTML(md::Parse(text)).size(); }

// Milliseconds of the fastest of the runs, which drops runs slowed by other work on the machine; 0
// if runs is 0.
double best(int runs, const std::function<void()>& f) {
  double b = 0;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (i == 0 || ms < b) b = ms;
  }
  return b;
}

void BM_ReleaseNotes200K(benchmark::State& state) {
  static const std::string src = projectNotes(200 << 10);
  if (src.empty()) {
    state.SkipWithError("no markdown files in the source tree");
    return;
  }
  // Runs before the state loop, so its time stays out of the reported benchmark time.
  double peer = best(20, [&] { benchmark::DoNotOptimize(cmarkHTML(src)); });
  double ours = 0;
  for (auto _ : state) {
    double ms = best(1, [&] { benchmark::DoNotOptimize(oursHTML(src)); });
    if (ours == 0 || ms < ours) ours = ms;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
  state.counters["ours_ms"] = ours;
  state.counters["cmark_ms"] = peer;
  bench::ReportRatio(state, ours, peer, 1.0);
}
// The 20 fixed iterations match the 20 cmark runs, so both minima come from equally many samples.
BENCHMARK(BM_ReleaseNotes200K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
