// The framework's markdown parser next to libcmark-gfm in the same process, with the same
// extensions: whole documents parsed and written as HTML, and the incremental updates (a
// streamed token, a one-word edit) against a full cmark-gfm parse of the new text. The
// pathological families at 10 MB are timed against 10 MB of prose.

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "base/file.h"
#include "base/process.h"
#include "bench/mdcorpus.h"
#include "bench/report.h"
#include "vexa/ui/markdown/parser/parser.h"

namespace {

namespace md = vexa::ui::markdown::parser;

// Must match what cmarkHTML turns on, four extensions by name and footnotes by option flag, or the
// two sides would parse different languages.
constexpr md::Extensions kExt = md::Tables | md::TaskLists | md::Strikethrough | md::Autolinks | md::Footnotes;
// The hostile families run with every extension, math included.
constexpr md::Extensions kAll = kExt | md::Math | md::DollarMath;

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// cmark-gfm's parse and HTML of text with table, strikethrough, autolink, tasklist and footnotes.
size_t cmarkHTML(const std::string& text) {
  // The static's initializer runs once per process. It has to come before the lookups below, which
  // find extensions by name only after registration.
  static bool once = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return true;
  }();
  (void)once;
  // Footnotes change the parse, while the unsafe flag makes the renderer write raw HTML through
  // instead of replacing it with a placeholder comment. The same options go to the parser and the
  // renderer.
  int opts = CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
  cmark_parser* p = cmark_parser_new(opts);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
    if (cmark_syntax_extension* e = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(p, e);
  }
  cmark_parser_feed(p, text.data(), text.size());
  cmark_node* doc = cmark_parser_finish(p);
  // The extension list belongs to the parser, so the parser can be freed only after rendering. The
  // HTML is a separate heap string that the caller frees.
  char* html = cmark_render_html(doc, opts, cmark_parser_get_syntax_extensions(p));
  size_t n = std::strlen(html);
  std::free(html);
  cmark_node_free(doc);
  cmark_parser_free(p);
  return n;
}

// Builds a new Document for each call, so no parse state carries over from one timed run to the
// next. Returning the HTML's size gives callers a value to keep alive.
size_t oursHTML(const std::string& text, md::Extensions ext = kExt) {
  md::Document d(ext);
  d.Set(text);
  return d.HTML().size();
}

// Best of a few runs of f, in milliseconds.
double best(int runs, const std::function<void()>& f) {
  double b = 0;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double ms = msSince(t0);
    if (i == 0 || ms < b) b = ms;
  }
  return b;
}

// The peer is timed before the state loop, so its runs don't enter the library's own figures. Both
// sides go from text to HTML, and the ratio compares best with best.
void versus(benchmark::State& state, const std::string& src) {
  double peer = best(3, [&] { benchmark::DoNotOptimize(cmarkHTML(src)); });
  double ours = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(oursHTML(src));
    double ms = msSince(t0);
    // Zero stands for no sample yet, so the first time is taken whatever it is.
    if (ours == 0 || ms < ours) ours = ms;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
  state.counters["ours_ms"] = ours;
  state.counters["cmark_gfm_ms"] = peer;
  bench::ReportRatio(state, ours, peer, 0.9);
}

void BM_DebianDocs(benchmark::State& state) {
  static const std::string src = bench::RealMarkdown(5 << 20);
  if (src.size() < (1 << 20)) {
    state.SkipWithError("too little markdown under /usr/share/doc");
    return;
  }
  versus(state, src);
}
BENCHMARK(BM_DebianDocs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// CommonMark's example text (npm's commonmark-spec, installed into the build tree on first use).
std::string specText() {
  std::filesystem::path dir = std::filesystem::path(MDPARSE_NODE_DIR) / "commonmark-spec";
  std::filesystem::path file = dir / "node_modules" / "commonmark-spec" / "spec.txt";
  // The install runs only while the file is absent; later runs read the copy already on disk.
  if (!std::filesystem::exists(file)) {
    if (auto npm = base::LookPath("npm")) {
      base::ProcessSpec spec;
      spec.argv = {*npm, "install", "--prefix", dir.string(), "--no-audit", "--no-fund", "--no-save",
                   "commonmark-spec@0.31.2"};
      spec.stdout_mode = base::ProcessOutput::kDiscard;
      spec.stderr_mode = base::ProcessOutput::kDiscard;
      (void)base::RunProcess(spec);
    }
  }
  // This read decides the outcome: a missing npm, a failed install and an unreadable file all end
  // as an empty string, which BM_SpecText reports as an error.
  auto text = base::ReadFile(file.string());
  return text ? *text : std::string();
}

void BM_SpecText(benchmark::State& state) {
  // Repeats the whole spec until it reaches 5 MiB. The check for an empty text matters, because
  // appending nothing would loop forever.
  static const std::string src = [] {
    std::string one = specText(), out;
    while (!one.empty() && out.size() < (5u << 20)) out += one;
    return out;
  }();
  if (src.empty()) {
    state.SkipWithError("the commonmark-spec package could not be installed");
    return;
  }
  versus(state, src);
}
BENCHMARK(BM_SpecText)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The blank line after each one makes it a block of its own, and the running number makes each
// text different. The word "some" appears once per paragraph, which BM_EditWord relies on.
std::string paragraphs(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += "Paragraph " + std::to_string(i) + " has *some* words, a [link](http://example.com/" + std::to_string(i) +
         ") and `code`.\n\n";
  }
  return s;
}

// A streamed token of 3 to 10 bytes appended to a 100 KB document.
void BM_AppendToken(benchmark::State& state) {
  // The 1,200 paragraphs come to 93,780 bytes, under the 102,400 cap, so the text ends in a blank
  // line and the first token starts a new paragraph.
  std::string base = paragraphs(1200).substr(0, 100 << 10);
  const char* tokens[] = {"and", " word", "ing ", "**bold", "** the", " more.\n", "\n\nNew", " `x`"};
  md::Document d(kExt);
  d.SetStreaming(true);
  d.Set(base);
  // Reads the inlines once before timing, so the cost of a first read stays out of the samples.
  for (int i = 1; i < d.Len(); ++i) d.Inlines(i);
  std::string text = base;
  double ours = 0;
  size_t k = 0;
  for (auto _ : state) {
    // Cycles through the eight tokens, 40 bytes a round, so 200 iterations add 1,000 bytes.
    // "**bold" opens a strong span that the next token, "** the", closes.
    const char* t = tokens[k++ % std::size(tokens)];
    text += t;
    auto t0 = std::chrono::steady_clock::now();
    // The timed part is the append and then the inlines of the last three entries: with Len() at
    // 10 those are 7, 8 and 9. The lower bound of 1 leaves out index 0 in a short document.
    d.Append(t);
    // What the view reads each frame: the tail block's inlines.
    for (int i = std::max(1, d.Len() - 3); i < d.Len(); ++i) d.Inlines(i);
    double ms = msSince(t0);
    if (ours == 0 || ms < ours) ours = ms;
  }
  // text has followed each append, so the peer parses the final and longest version.
  double peer = best(5, [&] { benchmark::DoNotOptimize(cmarkHTML(text)); });
  state.counters["ours_ms"] = ours;
  state.counters["cmark_gfm_ms"] = peer;
  bench::ReportRatio(state, ours, peer, 0.02);
}
// The count is fixed because each iteration lengthens the document; a count chosen by the library
// would change the size being measured.
BENCHMARK(BM_AppendToken)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

// A one-word edit in the middle of 5,000 paragraphs.
void BM_EditWord(benchmark::State& state) {
  std::string text = paragraphs(5000);
  md::Document d(kExt);
  d.Set(text);
  for (int i = 1; i < d.Len(); ++i) d.Inlines(i);
  // Searches from the halfway byte, so the edit falls in a paragraph near the middle.
  size_t mid = text.find("some", text.size() / 2);
  double ours = 0;
  bool flip = false;
  for (auto _ : state) {
    // The text starts with "some", so the first edit writes "many" and each later one swaps back
    // or forth; no edit is a no-op. Both words have four letters, which keeps mid and the range's
    // length right throughout.
    std::string word = flip ? "some" : "many";
    flip = !flip;
    auto t0 = std::chrono::steady_clock::now();
    d.Edit(static_cast<int>(mid), static_cast<int>(mid + 4), word);
    // Asks for the inlines of the whole document, not just the edited paragraph, so the time also
    // includes going over unchanged blocks.
    for (int i = 1; i < d.Len(); ++i) d.Inlines(i);
    double ms = msSince(t0);
    if (ours == 0 || ms < ours) ours = ms;
    // Repeats the edit on the plain string, after the clock has stopped, so the peer later parses
    // the same text.
    text.replace(mid, 4, word);
  }
  double peer = best(5, [&] { benchmark::DoNotOptimize(cmarkHTML(text)); });
  state.counters["ours_ms"] = ours;
  state.counters["cmark_gfm_ms"] = peer;
  bench::ReportRatio(state, ours, peer, 0.02);
}
BENCHMARK(BM_EditWord)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);

std::string repeat(std::string_view s, size_t bytes) {
  std::string out;
  // The last copy can pass bytes by less than s.size(), so this reserve covers the whole result.
  out.reserve(bytes + s.size());
  while (out.size() < bytes) out += s;
  return out;
}

// A hostile family at 10 MB against 10 MB of prose, parse plus HTML.
void BM_Pathological(benchmark::State& state, std::function<std::string(size_t)> make) {
  constexpr size_t kSize = 10 << 20;
  // One static shared by the families, built on the first call.
  static const std::string prose = repeat("Some *words* and a [link](u) with `code` here.\n\n", kSize);
  const std::string src = make(kSize);
  double peer = best(2, [&] { benchmark::DoNotOptimize(oursHTML(prose, kAll)); });
  double ours = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(oursHTML(src, kAll));
    double ms = msSince(t0);
    if (ours == 0 || ms < ours) ours = ms;
  }
  state.counters["ours_ms"] = ours;
  state.counters["prose_ms"] = peer;
  bench::ReportRatio(state, ours, peer);
}
BENCHMARK_CAPTURE(BM_Pathological, nested_brackets, [](size_t n) { return std::string(n / 2, '[') + std::string(n / 2, ']'); })
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Pathological, unclosed_comments, [](size_t n) { return repeat("<!-- ", n); })
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// Each star follows a space or the start of the text, so it can open emphasis but not close it,
// and the unmatched openers pile up.
BENCHMARK_CAPTURE(BM_Pathological, stars, [](size_t n) { return repeat("*a ", n); })
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Pathological, double_stars, [](size_t n) { return repeat("**a ", n); })
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// Each line is 1,003 bytes and opens 1,000 nested quotes.
BENCHMARK_CAPTURE(BM_Pathological, deep_quotes, [](size_t n) { return repeat(std::string(1000, '>') + " x\n", n); })
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Pathological, backtick_runs, [](size_t n) {
  std::string s;
  // Run lengths go from 1 to 500 and start over. A code span closes only on a run of equal length,
  // so the match for a run lies a full round of 125,750 bytes further on.
  for (size_t k = 1; s.size() < n; k = k % 500 + 1) s += std::string(k, '`') + "x";
  return s;
})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Pathological, link_openers, [](size_t n) { return repeat("[a](", n); })
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Pathological, many_references, [](size_t n) {
  std::string s;
  for (size_t k = 0; s.size() < n / 2; ++k) s += "[r" + std::to_string(k) + "]: /u\n";
  // Starts again from r0, so the names match the definitions above. A reference is four bytes
  // shorter than its definition, so this half runs past the last defined name and its tail
  // resolves to nothing.
  for (size_t k = 0; s.size() < n; ++k) s += "[r" + std::to_string(k) + "] ";
  return s;
})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

BENCHMARK_CAPTURE(BM_Pathological, unclosed_destinations, [](size_t n) { return repeat("[a](<b", n); })
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// The quote in the next copy ends the title, but a c follows where the closing parenthesis would
// have to be, so no link forms.
BENCHMARK_CAPTURE(BM_Pathological, unclosed_titles, [](size_t n) { return repeat("[a](b \"c ", n); })
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// Ten list markers on one line open ten nested lists; the x keeps the line from being a thematic
// break.
BENCHMARK_CAPTURE(BM_Pathological, deep_lists, [](size_t n) { return repeat("- - - - - - - - - - x\n", n); })
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Pathological, footnote_references, [](size_t n) {
  std::string s;
  for (size_t k = 0; s.size() < n / 2; ++k) s += "[^n" + std::to_string(k) + "]: note\n\n";
  // As with the link references, the numbers restart at 0 and the shorter references run past the
  // last defined note.
  for (size_t k = 0; s.size() < n; ++k) s += "[^n" + std::to_string(k) + "] ";
  return s;
})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(BM_Pathological, dollars_and_autolinks, [](size_t n) { return repeat("$a $$b \\(c www.a http:// a@b. ", n); })
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
