// The text system on the Linux engine next to raw HarfBuzz shaping the same runs, in the same
// run: a 200 × 60 screen of terminal text (one layout per line) and a screen of UI text
// (wrapped paragraphs with bold and larger spans). "uncached" builds every layout (Shape),
// "cached" asks for layouts already made (Layout). The reported time is ours; "hb_us" is raw
// hb_shape of the same runs, and "ratio" is ours / HarfBuzz: for uncached the goal is at most
// 1.3, for cached at most 0.1 (ten times faster than shaping). A word too long for its line,
// broken over thousands of lines, is laid out at two lengths: twice the word costs about twice
// the time ("growth_2n").

#include <benchmark/benchmark.h>
#include <hb.h>

#include <chrono>
#include <string>
#include <vector>

#include "vexa/internal/text/layout.h"
#include "bench/report.h"

namespace {

using Clock = std::chrono::steady_clock;
using vexa::text::Params;
using vexa::text::Span;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr const char* kMonoFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* kSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

std::vector<std::string> terminalLines() {
  static const char* const words[] = {"drwxr-xr-x", "src/", "main.cc", "12:04", "ERROR", "[ok]",
                                      "0x7ffe3c2a", "--verbose", "make:", "build/asan", "=>", "42%"};
  std::vector<std::string> out;
  for (int row = 0; row < 60; ++row) {
    std::string l;
    for (int k = row; l.size() < 200; ++k) {
      l += words[k % 12];
      l += ' ';
    }
    l.resize(200);
    out.push_back(l);
  }
  return out;
}

// Paragraphs of UI text: a bold lead-in and a larger word in each.
std::vector<Params> uiParagraphs() {
  std::vector<Params> out;
  const std::string body =
      "The agent finished its run and left three changes for review. Open the thread to read "
      "the transcript, approve the held edits or ask for another pass before merging them.";
  for (int i = 0; i < 12; ++i) {
    Params p;
    p.Text = "Note " + std::to_string(i) + ": " + body;
    p.Style.Family = "DejaVu Sans";
    p.Style.Size = 13;
    p.Width = 560;
    Span bold;
    bold.End = 7;
    bold.Weight = 700;
    Span plain;
    plain.End = 30;
    Span big;
    big.End = 40;
    big.Size = 18;
    Span rest;
    rest.End = static_cast<int>(p.Text.size());
    p.Spans = vexa::text::EncodeSpans(std::vector<Span>{bold, plain, big, rest});
    out.push_back(p);
  }
  return out;
}

// Raw HarfBuzz: one font per file and size, one shaping call per run.
struct rawRun {
  hb_font_t* font;
  std::string text;
};

hb_font_t* rawFont(const char* file, float size) {
  hb_blob_t* blob = hb_blob_create_from_file(file);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  hb_font_set_scale(font, static_cast<int>(size * 64), static_cast<int>(size * 64));
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return font;
}

double shapeRaw(const std::vector<rawRun>& runs, hb_buffer_t* buf) {
  auto t0 = Clock::now();
  for (const rawRun& r : runs) {
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf8(buf, r.text.data(), static_cast<int>(r.text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(r.font, buf, nullptr, 0);
    benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buf, nullptr));
  }
  return seconds(Clock::now() - t0);
}

std::vector<Params> terminalParams() {
  std::vector<Params> out;
  for (const std::string& l : terminalLines()) {
    Params p;
    p.Text = l;
    p.Style.Family = "DejaVu Sans Mono";
    p.Style.Size = 12;
    p.NoWrap = true;
    out.push_back(p);
  }
  return out;
}

std::vector<rawRun> terminalRuns(hb_font_t* mono) {
  std::vector<rawRun> out;
  for (const std::string& l : terminalLines()) out.push_back({mono, l});
  return out;
}

std::vector<rawRun> uiRuns(hb_font_t* sans, hb_font_t* bold, hb_font_t* big) {
  std::vector<rawRun> out;
  for (const Params& p : uiParagraphs()) {
    out.push_back({bold, p.Text.substr(0, 7)});
    out.push_back({sans, p.Text.substr(7, 23)});
    out.push_back({big, p.Text.substr(30, 10)});
    out.push_back({sans, p.Text.substr(40)});
  }
  return out;
}

void run(benchmark::State& state, const std::vector<Params>& params, const std::vector<rawRun>& raw,
         bool cached) {
  vexa::text::System sys;
  hb_buffer_t* buf = hb_buffer_create();
  for (const Params& p : params) sys.Layout(p);  // fonts resolved, layouts cached
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const Params& p : params) benchmark::DoNotOptimize(cached ? sys.Layout(p) : sys.Shape(p));
    double t = seconds(Clock::now() - t0);
    ours += t;
    theirs += shapeRaw(raw, buf);
    state.SetIterationTime(t);
  }
  hb_buffer_destroy(buf);
  double n = static_cast<double>(state.iterations());
  state.counters["hb_us"] = theirs / n * 1e6;
  bench::ReportRatio(state, ours, theirs, cached ? 0.1 : 1.3);
}

void BM_TerminalScreenUncached(benchmark::State& state) {
  hb_font_t* mono = rawFont(kMonoFile, 12);
  run(state, terminalParams(), terminalRuns(mono), false);
  hb_font_destroy(mono);
}
BENCHMARK(BM_TerminalScreenUncached)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TerminalScreenCached(benchmark::State& state) {
  hb_font_t* mono = rawFont(kMonoFile, 12);
  run(state, terminalParams(), terminalRuns(mono), true);
  hb_font_destroy(mono);
}
BENCHMARK(BM_TerminalScreenCached)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UIScreenUncached(benchmark::State& state) {
  hb_font_t* sans = rawFont(kSansFile, 13);
  hb_font_t* bold = rawFont(kBoldFile, 13);
  hb_font_t* big = rawFont(kSansFile, 18);
  run(state, uiParagraphs(), uiRuns(sans, bold, big), false);
  for (hb_font_t* f : {sans, bold, big}) hb_font_destroy(f);
}
BENCHMARK(BM_UIScreenUncached)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UIScreenCached(benchmark::State& state) {
  hb_font_t* sans = rawFont(kSansFile, 13);
  hb_font_t* bold = rawFont(kBoldFile, 13);
  hb_font_t* big = rawFont(kSansFile, 18);
  run(state, uiParagraphs(), uiRuns(sans, bold, big), true);
  for (hb_font_t* f : {sans, bold, big}) hb_font_destroy(f);
}
BENCHMARK(BM_UIScreenCached)->UseManualTime()->Unit(benchmark::kMicrosecond);

// 100,000 and 200,000 quote marks with nothing to break at, at a reading column's width, as a
// markdown file of nested quotes leaves its innermost paragraph.
void BM_LongWordLines(benchmark::State& state) {
  vexa::text::System sys;
  bench::ReportGrowth(state, std::string(100000, '>'), std::string(200000, '>'), [&](const std::string& text) {
    Params p;
    p.Text = text;
    p.Style.Family = "DejaVu Sans";
    p.Style.Size = 14;
    p.Width = 560;
    return sys.Shape(p)->Lines.size();
  });
}
BENCHMARK(BM_LongWordLines)->Unit(benchmark::kMillisecond);

}  // namespace
