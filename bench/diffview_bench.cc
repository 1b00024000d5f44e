// The diff view next to git in the same run. Two 100,000-line files with scattered edits: the
// first view (buffers, the diff model, the layout and the first frame painted) against
// `git diff --no-index --histogram` of the same files (goal: at most 1x), and the frame after
// one typed character against the same git run (goal: at most 0.05x). A 50 MB generated
// patch: ParsePatch and SetPatch against `git apply --stat` (goal: at most 1x). Reported
// without a peer: a frame of a diff with 10,000 hunks, and frames with wrap on over a
// 1,000,000-line added file.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/process.h"
#include "bench/report.h"
#include "vexa/ui/editor/diffview.h"
#include "vexa/ui/paint_test.h"

namespace {

using namespace vexa;
using clk = std::chrono::steady_clock;

// Times the diff view from text in memory to a painted frame, and the patch parser together with
// loading each parsed file into a view. Where git has a comparable command, it runs as a child
// process on the same input written to disk. Inputs come from fixed seeds, and one small struct
// ties a DiffState to the test window that paints it. Each benchmark passes its own measured
// seconds to SetIterationTime, which keeps setup, warm-up frames and git's run out of the reported
// time.
double seconds(clk::duration d) { return std::chrono::duration<double>(d).count(); }

// Returns a line without its newline; callers add it. The draws come from the caller's generator,
// so the order of calls decides the text.
std::string codeLine(std::mt19937& rng, int i) {
  std::uniform_int_distribution<int> pick(0, 999);
  const int p = pick(rng);
  if (p < 120) return "";
  if (p < 200) return "    if (cond" + std::to_string(pick(rng)) + ") {";
  if (p < 280) return "    }";
  return "        count" + std::to_string(pick(rng)) + " = " + std::to_string(pick(rng) * 7 + i % 13) + ";";
}

// Returns the old and the new text. Edits rotate through replace, delete and insert, so 300 of
// them leave the line count at 100,000. Edits that land close together may end up in one hunk, so
// the number found can be below the number asked for.
std::pair<std::string, std::string> scattered(int n, int hunks) {
  std::mt19937 rng(1);
  std::vector<std::string> a;
  a.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) a.push_back(codeLine(rng, i));
  std::vector<std::string> b = a;
  std::mt19937 edits(5);
  for (int k = 0; k < hunks; ++k) {
    // The subtraction is unsigned, so the list must keep at least four lines. The bound also
    // leaves the last three lines alone.
    const size_t at = std::uniform_int_distribution<size_t>(0, b.size() - 4)(edits);
    switch (k % 3) {
      case 0: b[at] = "        edited" + std::to_string(k) + ";"; break;
      case 1: b.erase(b.begin() + static_cast<long>(at)); break;
      default: b.insert(b.begin() + static_cast<long>(at), "        inserted" + std::to_string(k) + ";");
    }
  }
  auto join = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += l + "\n";
    return s;
  };
  return {join(a), join(b)};
}

// Owns the directory: it is removed when the object goes out of scope, early returns included, so
// the object must live until git has finished.
struct files {
  std::string dir, a, b;
  files(const std::string& ta, const std::string& tb, const char* name) {
    dir = (std::filesystem::temp_directory_path() / (std::string("vexa-diffview-bench-") + name + "-" +
                                                      std::to_string(::getpid())))
              .string();
    std::filesystem::create_directories(dir);
    a = dir + "/a";
    b = dir + "/b";
    std::ofstream(a, std::ios::binary) << ta;
    std::ofstream(b, std::ios::binary) << tb;
  }
  ~files() { std::filesystem::remove_all(dir); }
};

// Returns wall time including process start, or -1 if git could not run or exited with a code
// other than 0 or 1. A diff that finds differences exits with 1, so that counts as success.
double gitSeconds(std::vector<std::string> argv, const std::string& dir) {
  base::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.dir = dir;
  spec.env_add = {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null"};
  // What git prints is not used, only its time and exit code.
  spec.stdout_limit = 1;
  const auto t0 = clk::now();
  auto r = base::RunProcess(spec);
  const double s = seconds(clk::now() - t0);
  return r && (r->exit_code == 0 || r->exit_code == 1) ? s : -1;
}

// A diff view in a 1200 × 900 window painted with the test glyphs.
struct window {
  // The window's callback reads d through this, so the struct must not move once built.
  editor::DiffState d;
  ui::testing::paintWindow win{[this](ui::Context& c) { editor::DiffView(c, d).Size(1200, 900); }, 1200, 900};
  void frame() {
    // Starts each frame from an empty scene, so nothing painted earlier is left in it.
    win.scene = {};
    win.frame();
  }
};

void BM_DiffViewFirstView(benchmark::State& state) {
  const auto [ta, tb] = scattered(100000, 300);
  files f(ta, tb, "first");
  double ours = 0, theirs = 0;
  size_t hunks = 0;
  for (auto _ : state) {
    const auto t0 = clk::now();
    // A new window per iteration means no model or layout is reused. It is destroyed at the end of
    // the iteration, after the time was taken.
    auto w = std::make_unique<window>();
    w->d.Old = editor::NewBuffer(ta);
    w->d.New = editor::NewBuffer(tb);
    w->frame();
    const double s = seconds(clk::now() - t0);
    const double g = gitSeconds({"git", "diff", "--no-index", "--histogram", "--no-color", f.a, f.b}, f.dir);
    if (g < 0) return state.SkipWithError("git diff failed");
    hunks = w->d.model.hunks.size();
    ours += s;
    theirs += g;
    state.SetIterationTime(s);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["git_ms"] = theirs / n * 1e3;
  state.counters["hunks"] = static_cast<double>(hunks);
  bench::ReportRatio(state, ours, theirs, 1.0);
}
BENCHMARK(BM_DiffViewFirstView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DiffViewTypedCharacter(benchmark::State& state) {
  const auto [ta, tb] = scattered(100000, 300);
  files f(ta, tb, "typed");
  window w;
  w.d.Old = editor::NewBuffer(ta);
  w.d.New = editor::NewBuffer(tb);
  w.d.Editable = true;
  // This frame builds the model and layout, so the loop measures an edit to a view already on
  // screen. The jump below takes the cursor to a hunk well inside the file, and one more frame
  // shows it there before timing starts.
  w.frame();
  w.d.GoToHunk(150);
  w.frame();
  // Git runs once, as the files on disk do not change while characters are typed.
  const double g = gitSeconds({"git", "diff", "--no-index", "--histogram", "--no-color", f.a, f.b}, f.dir);
  if (g < 0) return state.SkipWithError("git diff failed");
  double ours = 0;
  int64_t at = w.d.Cursor();
  for (auto _ : state) {
    const auto t0 = clk::now();
    // An empty range inserts without replacing. The position then moves on by one, so the
    // characters line up as in real typing.
    w.d.New->Edit({{at, at, "x"}});
    w.frame();
    const double s = seconds(clk::now() - t0);
    ++at;
    ours += s;
    state.SetIterationTime(s);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["git_ms"] = g * 1e3;
  // Compares the mean of one keystroke with one whole git run: if git takes 200 ms, the goal
  // allows 10 ms.
  bench::ReportRatio(state, ours / n, g, 0.05);
}
BENCHMARK(BM_DiffViewTypedCharacter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// About 50 MB of git output: 400 files of 100 hunks each, a few changed lines in context.
std::string bigPatch() {
  std::string p;
  std::mt19937 rng(3);
  // Size ends the loop, and it is tested only between files, so the patch is complete and slightly
  // over 50 MiB.
  for (int f = 0; p.size() < (50u << 20); ++f) {
    const std::string name = "src/file" + std::to_string(f) + ".cc";
    p += "diff --git a/" + name + " b/" + name + "\nindex 1111111..2222222 100644\n--- a/" + name + "\n+++ b/" +
         name + "\n";
    for (int h = 0; h < 100; ++h) {
      const int start = 1 + h * 40;
      // Both counts must match the body: 3 context lines, 1 changed line and 3 more context lines
      // make 7 on each side.
      p += "@@ -" + std::to_string(start) + ",7 +" + std::to_string(start) + ",7 @@ void f" + std::to_string(h) + "()\n";
      for (int k = 0; k < 3; ++k) p += " " + codeLine(rng, k) + "\n";
      p += "-" + codeLine(rng, 3) + "\n+" + codeLine(rng, 4) + "\n";
      for (int k = 0; k < 3; ++k) p += " " + codeLine(rng, k) + "\n";
    }
  }
  return p;
}

void BM_DiffViewPatch50MB(benchmark::State& state) {
  const std::string patch = bigPatch();
  files f(patch, "", "patch");
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    const auto t0 = clk::now();
    auto [list, err] = editor::ParsePatch(patch);
    if (err) return state.SkipWithError(err->Message().c_str());
    const double parsed = seconds(clk::now() - t0);
    // Overwritten in each iteration, so the counter shows the last parse alone.
    state.counters["parse_ms"] = parsed * 1e3;
    // One view shows one file at a time, as a changes panel does.
    size_t lines = 0;
    // One state takes the files in turn, and reading the line count makes use of each loaded
    // result.
    editor::DiffState d;
    for (const editor::FilePatch& fp : list) {
      d.SetPatch(fp);
      lines += static_cast<size_t>(d.New->LineCount());
    }
    benchmark::DoNotOptimize(lines);
    const double s = seconds(clk::now() - t0);
    // With --stat, git reads the patch and prints a summary without applying it, so the files it
    // names need not exist.
    const double g = gitSeconds({"git", "apply", "--stat", f.a}, f.dir);
    if (g < 0) return state.SkipWithError("git apply failed");
    ours += s;
    theirs += g;
    state.SetIterationTime(s);
    state.counters["files"] = static_cast<double>(list.size());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["git_ms"] = theirs / n * 1e3;
  state.counters["MB"] = static_cast<double>(patch.size()) / (1 << 20);
  bench::ReportRatio(state, ours, theirs, 1.0);
}
BENCHMARK(BM_DiffViewPatch50MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Scrolling frames over a diff of 10,000 hunks.
void BM_DiffViewFrame10kHunks(benchmark::State& state) {
  const auto [ta, tb] = scattered(200000, 10000);
  window w;
  w.d.Old = editor::NewBuffer(ta);
  w.d.New = editor::NewBuffer(tb);
  w.frame();
  w.frame();
  double y = 0;
  for (auto _ : state) {
    const auto t0 = clk::now();
    // The offset grows by 30 a frame, so each frame asks for a new position; 200 iterations end at
    // 6000.
    y += 30;
    w.d.scroll.set(y);
    w.frame();
    state.SetIterationTime(seconds(clk::now() - t0));
  }
  state.counters["hunks"] = static_cast<double>(w.d.model.hunks.size());
}
BENCHMARK(BM_DiffViewFrame10kHunks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// Wrap on over a 1,000,000-line added file: each frame measures changed lines within its
// budget, the view first.
void BM_DiffViewFrameWrapMillionAdded(benchmark::State& state) {
  std::string big;
  std::mt19937 rng(9);
  for (int i = 0; i < 1000000; ++i) big += codeLine(rng, i) + "\n";
  window w;
  // With an empty old side, the lines of the new buffer are all additions.
  w.d.Old = editor::NewBuffer("");
  w.d.New = editor::NewBuffer(big);
  w.d.Wrap = true;
  double first = 0;
  {
    // The first frame is timed apart, because it also pays for building the model and would hide
    // the cost of the frames that follow.
    const auto t0 = clk::now();
    w.frame();
    first = seconds(clk::now() - t0);
  }
  double worst = 0;
  for (auto _ : state) {
    const auto t0 = clk::now();
    w.frame();
    const double s = seconds(clk::now() - t0);
    // The slowest frame is kept because a mean would hide a single long stall.
    worst = std::max(worst, s);
    state.SetIterationTime(s);
  }
  state.counters["first_ms"] = first * 1e3;
  state.counters["worst_ms"] = worst * 1e3;
  // A value of 1 means that wrap measuring was still unfinished after the last frame.
  state.counters["pending"] = w.d.wrapPending ? 1 : 0;
}
BENCHMARK(BM_DiffViewFrameWrapMillionAdded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
