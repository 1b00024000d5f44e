// The code editor's highlighter over about 1 MB of real text from Debian packages (C headers,
// the Python library, npm's JavaScript, packages' markdown documents), from the first line to
// the last, and again after one character typed at line 5, next to pygments lexing the same
// text (and the edited text) in the same run. "pygments_ms" is pygments' time, "ratio" ours
// over it (goals: 0.1 for the whole text, 0.01 after the edit); "lines_4ms" is how many lines
// one 4 ms budget covers from the start. The hostile-line benchmark puts a 1 MB markdown line
// of "[" next to 1 MB of plain text ("ratio" the first over the second).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/process.h"
#include "bench/report.h"
#include "vexa/ui/editor/languages.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vexa::editor::LanguageNamed;
using vexa::editor::NewBuffer;

constexpr size_t kSize = 1 << 20;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Real files of one kind joined until about 1 MB, cut after a whole line.
std::string corpus(const std::string& dir, const std::string& ext, bool recurse) {
  std::vector<fs::path> files;
  std::error_code ec;
  auto add = [&](const fs::directory_entry& e) {
    if (e.is_regular_file() && e.path().extension() == ext) files.push_back(e.path());
  };
  if (recurse) {
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) add(e);
  } else {
    for (const auto& e : fs::directory_iterator(dir, ec)) add(e);
  }
  std::sort(files.begin(), files.end());
  std::string out;
  for (const auto& f : files) {
    out += readFile(f);
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (out.size() >= kSize) break;
  }
  if (out.size() > kSize) out.resize(out.rfind('\n', kSize) + 1);
  return out;
}

struct sample {
  std::string text, edited;
  double pygWhole = 0, pygEdited = 0;
};

// One character typed at the start of line 5 (after its first byte).
size_t typedAt(const std::string& text) {
  size_t at = 0;
  for (int i = 0; i < 5 && at != std::string::npos; ++i) at = text.find('\n', at) + 1;
  return at + 1;
}

const sample& load(const std::string& lang, const std::string& pyg) {
  static std::map<std::string, sample> cache;
  auto it = cache.find(lang);
  if (it != cache.end()) return it->second;
  sample s;
  if (lang == "c") s.text = corpus("/usr/include", ".h", false);
  if (lang == "python") s.text = corpus("/usr/lib/python3.11", ".py", false);
  if (lang == "javascript") s.text = corpus("/usr/lib/node_modules/npm/lib", ".js", true);
  if (lang == "markdown") s.text = corpus("/usr/share/doc", ".md", true);
  s.edited = s.text;
  s.edited.insert(typedAt(s.text), "x");
  fs::path dir = fs::temp_directory_path() / ("editor_bench_" + lang);
  fs::create_directories(dir);
  std::ofstream(dir / "a") << s.text;
  std::ofstream(dir / "b") << s.edited;
  base::ProcessSpec py;
  py.argv = {"/usr/bin/python3", "-c",
             "import sys,time\n"
             "from pygments.lexers import get_lexer_by_name\n"
             "lx=get_lexer_by_name(sys.argv[1])\n"
             "for f in sys.argv[2:]:\n"
             "  t=open(f,encoding='utf-8',errors='replace').read()\n"
             "  t0=time.perf_counter(); n=sum(1 for _ in lx.get_tokens(t)); print(time.perf_counter()-t0)\n",
             pyg, (dir / "a").string(), (dir / "b").string()};
  py.deadline = Clock::now() + std::chrono::minutes(5);
  auto r = base::RunProcess(py);
  if (r && r->Success()) {
    std::istringstream out(r->stdout_data);
    out >> s.pygWhole >> s.pygEdited;
  }
  fs::remove_all(dir);
  return cache.emplace(lang, std::move(s)).first->second;
}

void whole(benchmark::State& state, const std::string& lang, const std::string& pyg) {
  const sample& s = load(lang, pyg);
  if (s.text.size() < kSize / 2 || s.pygWhole <= 0) {
    state.SkipWithError("no corpus or no pygments (./dev setup)");
    return;
  }
  double ours = 0;
  int64_t lines = 0, budgetLines = 0;
  for (auto _ : state) {
    auto b = NewBuffer(s.text);
    b->SetLanguage(LanguageNamed(lang));
    auto t0 = Clock::now();
    auto h = b->highlighter();
    h->Highlight(b->LineCount(), std::chrono::hours(1));
    auto t1 = Clock::now();
    ours += seconds(t1 - t0);
    state.SetIterationTime(seconds(t1 - t0));
    lines = b->LineCount();
    auto fresh = NewBuffer(s.text);
    fresh->SetLanguage(LanguageNamed(lang));
    auto fh = fresh->highlighter();
    fh->Highlight(fresh->LineCount(), std::chrono::milliseconds(4));
    budgetLines = static_cast<vexa::editor::tokenHighlighter*>(fh.get())->frontier;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["pygments_ms"] = s.pygWhole * 1e3;
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["lines_4ms"] = static_cast<double>(budgetLines);
  bench::ReportRatio(state, ours / n, s.pygWhole, 0.1);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.text.size()));
}

void typed(benchmark::State& state, const std::string& lang, const std::string& pyg) {
  const sample& s = load(lang, pyg);
  if (s.text.size() < kSize / 2 || s.pygEdited <= 0) {
    state.SkipWithError("no corpus or no pygments (./dev setup)");
    return;
  }
  auto b = NewBuffer(s.text);
  b->SetLanguage(LanguageNamed(lang));
  b->highlighter()->Highlight(b->LineCount(), std::chrono::hours(1));
  const int64_t at = static_cast<int64_t>(typedAt(s.text));
  double ours = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    b->Edit({{at, at, "x"}});
    auto h = b->highlighter();
    h->Highlight(b->LineCount(), std::chrono::hours(1));
    auto t1 = Clock::now();
    ours += seconds(t1 - t0);
    state.SetIterationTime(seconds(t1 - t0));
  }
  double n = static_cast<double>(state.iterations());
  state.counters["pygments_ms"] = s.pygEdited * 1e3;
  bench::ReportRatio(state, ours / n, s.pygEdited, 0.01);
}

void BM_WholeC(benchmark::State& s) { whole(s, "c", "c"); }
void BM_WholePython(benchmark::State& s) { whole(s, "python", "python3"); }
void BM_WholeJavaScript(benchmark::State& s) { whole(s, "javascript", "javascript"); }
void BM_WholeMarkdown(benchmark::State& s) { whole(s, "markdown", "markdown"); }
void BM_TypedC(benchmark::State& s) { typed(s, "c", "c"); }
void BM_TypedPython(benchmark::State& s) { typed(s, "python", "python3"); }
void BM_TypedJavaScript(benchmark::State& s) { typed(s, "javascript", "javascript"); }
void BM_TypedMarkdown(benchmark::State& s) { typed(s, "markdown", "markdown"); }
BENCHMARK(BM_WholeC)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholePython)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeJavaScript)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeMarkdown)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypedC)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypedPython)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypedJavaScript)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypedMarkdown)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One line of openers that never close next to a line of plain text of the same length.
void hostileLine(benchmark::State& state, const char* lang, const std::string& hostile, const std::string& plain) {
  const vexa::editor::Tokenizer* t = LanguageNamed(lang)->Tokenizer;
  double h = 0, p = 0;
  vexa::editor::Tokens toks;
  for (auto _ : state) {
    auto t0 = Clock::now();
    toks.clear();
    t->Tokenize(hostile, 0, toks);
    auto t1 = Clock::now();
    toks.clear();
    t->Tokenize(plain, 0, toks);
    auto t2 = Clock::now();
    h += seconds(t1 - t0);
    p += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["plain_ms"] = p / static_cast<double>(state.iterations()) * 1e3;
  bench::ReportRatio(state, h, p, 3.0);
}

std::string repeat(const std::string& piece) {
  std::string s;
  while (s.size() < kSize) s += piece;
  s.resize(kSize);
  return s;
}

// A 1 MB markdown line of "[" against 1 MB of plain words.
void BM_HostileMarkdownLine(benchmark::State& state) {
  hostileLine(state, "markdown", repeat("["), repeat("plain words "));
}
BENCHMARK(BM_HostileMarkdownLine)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 1 MB JavaScript line of regular-expression openers that never close.
void BM_HostileRegexLine(benchmark::State& state) { hostileLine(state, "javascript", repeat("(/["), repeat("(a [")); }
BENCHMARK(BM_HostileRegexLine)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
