// The markdown view's frames next to libcmark-gfm parsing and rendering the same text in the
// same run: the first frame of a 1 MB README (parse, spans and layout), a frame of the same
// unchanged text, and 10,000 tokens streamed into a view at 60 frames a second, each frame
// against a full cmark-gfm parse of the text so far.

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/mdcorpus.h"
#include "bench/report.h"
#include "vexa/ui/components.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/markdown/view.h"

namespace {

namespace mdv = vexa::ui::markdown;
using namespace std::chrono_literals;

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

size_t cmarkHTML(const std::string& text) {
  // Registration must happen before the extensions are looked up by name, and once per process is
  // enough.
  static bool once = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return true;
  }();
  (void)once;
  int opts = CMARK_OPT_FOOTNOTES | CMARK_OPT_UNSAFE;
  cmark_parser* p = cmark_parser_new(opts);
  for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
    if (cmark_syntax_extension* e = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(p, e);
  }
  cmark_parser_feed(p, text.data(), text.size());
  cmark_node* doc = cmark_parser_finish(p);
  char* html = cmark_render_html(doc, opts, cmark_parser_get_syntax_extensions(p));
  size_t n = std::strlen(html);
  std::free(html);
  cmark_node_free(doc);
  // Freed last, because rendering used the extension list the parser owns.
  cmark_parser_free(p);
  return n;
}

// RealMarkdown adds whole files and can overshoot, so substr cuts the text to at most 1,048,576
// bytes, possibly in the middle of a document. A smaller corpus comes back as it is.
const std::string& readme() {
  static const std::string src = bench::RealMarkdown(1 << 20).substr(0, 1 << 20);
  return src;
}

// A headless window whose view scrolls over the markdown.
struct viewWindow {
  std::string src;
  mdv::Options o;
  bool streaming = false;
  // Declared after src, o and streaming, so they exist before the window and outlive it. The
  // callback holds this and reads the fields on each build, so changing src between frames is
  // enough to show new text, and a viewWindow must stay where it was made.
  vexa::ui::testing::window win{[this](vexa::ui::Context& c) {
                                  vexa::ui::Scroll(c).Fill().Children([&] { mdv::build(c, src, &o, streaming); });
                                },
                                900, 700};
};

void BM_FirstFrame(benchmark::State& state) {
  const std::string& src = readme();
  double peer = 0;
  for (int k = 0; k < 3; k++) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(cmarkHTML(src));
    double ms = msSince(t0);
    if (k == 0 || ms < peer) peer = ms;
  }
  double ours = 0;
  for (auto _ : state) {
    // A new window for each iteration, so no parse or layout is left from the one before. Building
    // it and copying the text happen before t0 and don't count in ours_ms.
    viewWindow v;
    v.src = src;
    auto t0 = std::chrono::steady_clock::now();
    v.win.frame();
    double ms = msSince(t0);
    if (ours == 0 || ms < ours) ours = ms;
  }
  state.counters["ours_ms"] = ours;
  state.counters["cmark_gfm_ms"] = peer;
  bench::ReportRatio(state, ours, peer, 3);
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnchangedFrame(benchmark::State& state) {
  const std::string& src = readme();
  double peer = 0;
  for (int k = 0; k < 3; k++) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(cmarkHTML(src));
    double ms = msSince(t0);
    if (k == 0 || ms < peer) peer = ms;
  }
  viewWindow v;
  v.src = src;
  // Takes the first parse and layout out of the way, so the loop sees only frames of text already
  // shown.
  v.win.frame();
  double ours = 0;
  for (auto _ : state) {
    // Moves the window's own clock, not real time, so frames appear 16 ms apart without waiting.
    v.win.clock.Advance(16ms);
    auto t0 = std::chrono::steady_clock::now();
    v.win.frame();
    double ms = msSince(t0);
    if (ours == 0 || ms < ours) ours = ms;
  }
  state.counters["ours_ms"] = ours;
  state.counters["cmark_gfm_ms"] = peer;
  bench::ReportRatio(state, ours, peer, 0.05);
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Streaming(benchmark::State& state) {
  // Tokens of the corpus: a word with the spaces or line breaks after it.
  const std::string& all = readme();
  std::vector<std::string> tokens;
  for (size_t at = 0; at < all.size() && tokens.size() < 10000;) {
    size_t end = all.find_first_of(" \n", at);
    // Moves end past the separators to the next word, so "a b\n\nc" splits into "a ", "b\n\n" and
    // "c". Joined in order, the tokens give back the start of the corpus unchanged.
    end = end == std::string::npos ? all.size() : all.find_first_not_of(" \n", end);
    // Reached when the text ends in separators and no further word is found; the last token then
    // takes them all.
    if (end == std::string::npos) end = all.size();
    tokens.push_back(all.substr(at, end - at));
    at = end;
  }
  double oursSum = 0, peerSum = 0, worst = 0;
  std::vector<double> frames;
  for (auto _ : state) {
    viewWindow v;
    v.streaming = true;
    frames.clear();
    // Reset along with frames, so the figures describe one complete stream even if the iteration
    // count is raised.
    oursSum = peerSum = worst = 0;
    for (const auto& t : tokens) {
      v.src += t;
      // One sixtieth of a second in whole microseconds.
      v.win.clock.Advance(std::chrono::microseconds(16667));
      auto t0 = std::chrono::steady_clock::now();
      v.win.frame();
      double ms = msSince(t0);
      frames.push_back(ms);
      oursSum += ms;
      worst = std::max(worst, ms);
      // The peer gets its own clock reading after the frame's has been taken, and parses the text
      // so far from scratch for each token.
      auto p0 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(cmarkHTML(v.src));
      peerSum += msSince(p0);
    }
  }
  // The percentile below is read by position, so the times must be in rising order.
  std::sort(frames.begin(), frames.end());
  // At least 1, so an empty corpus gives means of 0 instead of a division by zero.
  double n = static_cast<double>(std::max<size_t>(frames.size(), 1));
  state.counters["tokens"] = static_cast<double>(tokens.size());
  state.counters["frame_mean_ms"] = oursSum / n;
  // With 10,000 frames this is index 9,900, so 9,900 frames were no slower. The index stays below
  // the size for any count above zero.
  state.counters["frame_p99_ms"] = frames.empty() ? 0 : frames[frames.size() * 99 / 100];
  state.counters["frame_max_ms"] = worst;
  state.counters["cmark_gfm_mean_ms"] = peerSum / n;
  // Both sums cover the same number of frames, so their ratio equals that of the means.
  bench::ReportRatio(state, oursSum, peerSum, 0.1);
}
BENCHMARK(BM_Streaming)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
