// Typing into text fields on the Linux text system, next to raw HarfBuzz in the same run: a
// single-line field holding 10,000 characters, a text area of 10,000 paragraphs (bound to a
// document, and for comparison to a string) and a text area holding one line of ten
// megabytes. One key is a character typed in the middle of the text, or a Backspace taking it
// back, followed by the window's frame (the edit, the relayout and the paint). "hb_us" is
// hb_shape of the edited paragraph (of a long line, of one of its pieces) once; "ratio" is
// ours / HarfBuzz per key (goal at most 2, on the long line 4: every key also writes the
// whole text back to the bound string). And the paste of that line into an empty area: its
// peak resident growth per byte pasted (goal 8, what the code editor takes for it).

#include <benchmark/benchmark.h>
#include <hb.h>

#include <malloc.h>

#include <chrono>
#include <string>

#include "base/testutil/testutil.h"
#include "vexa/ui/area.h"
#include "vexa/ui/fieldwin_test.h"
#include "bench/report.h"

namespace {

using namespace vexa::ui;
using Clock = std::chrono::steady_clock;

constexpr const char* kSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr float kSize = 14;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// HarfBuzz shaping one paragraph, the way the text system's engine would meet it.
double hbShape(const std::string& text, int rounds) {
  hb_blob_t* blob = hb_blob_create_from_file(kSansFile);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  int scale = static_cast<int>(kSize * 64);
  hb_font_set_scale(font, scale, scale);
  hb_buffer_t* buf = hb_buffer_create();
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; i++) {
    hb_buffer_clear_contents(buf);
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    benchmark::DoNotOptimize(hb_buffer_get_length(buf));
  }
  double s = seconds(Clock::now() - t0) / rounds;
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  return s;
}

// A window with one focused field on the process's text system.
struct typing {
  std::string value;
  bool multiline, document;
  TextBuffer doc;
  uint64_t id = 0;
  vexa::ui::testing::fieldWindow w{[this](Context& c) {
    Element e = document ? c.TextAreaBase(&doc) : multiline ? c.TextAreaBase(&value) : c.TextInputBase(&value);
    e.Width(600).Height(multiline ? 400 : 24).FontSize(kSize).Font("DejaVu Sans");
    id = e.ID();
  }, 800, 600};
  systemMeasurer real{vexa::text::shared()};

  typing(std::string text, bool area, bool onDocument) : multiline(area), document(onDocument) {
    if (document) doc.Set(text);
    else value = std::move(text);
    useFieldSystem(nullptr);
    w.rt->text = &real;
    w.frame();
    w.focus(id);
    w.frame();
    editor& ed = w.ed(id);
    ed.caret = ed.anchor = ed.buf.n / 2;
    w.frame();
  }
  void key(bool insert) {
    if (insert) w.type("x");
    else w.key(KeyBackspace);
    w.frame();
  }
};

void run(benchmark::State& state, std::string text, bool area, bool document, const std::string& edited,
         double goal = 2.0) {
  typing t(std::move(text), area, document);
  int keys = 0;
  auto t0 = Clock::now();
  for (auto _ : state) {
    t.key(keys % 2 == 0);
    keys++;
  }
  double ours = seconds(Clock::now() - t0) / std::max(keys, 1);
  double hb = hbShape(edited, 200);
  state.counters["hb_us"] = hb * 1e6;
  state.counters["ours_us"] = ours * 1e6;
  bench::ReportRatio(state, ours, hb, goal);
}

std::string words(size_t n) {
  static const char* const w[] = {"the ", "field ", "holds ", "typed ", "text ", "and ", "more ", "words "};
  std::string s;
  for (size_t i = 0; s.size() < n; i++) s += w[i % 8];
  s.resize(n);
  return s;
}

void BM_TypeIntoALongField(benchmark::State& state) {
  std::string text = words(10000);
  run(state, text, false, false, text);
}
BENCHMARK(BM_TypeIntoALongField)->Unit(benchmark::kMicrosecond);

void BM_TypeIntoATenThousandParagraphArea(benchmark::State& state) {
  std::string para = words(60), text;
  for (int i = 0; i < 10000; i++) text += para + "\n";
  run(state, text, true, true, para);
}
BENCHMARK(BM_TypeIntoATenThousandParagraphArea)->Unit(benchmark::kMicrosecond);

// The same area bound to a string: every key also compares and writes back the whole text.
void BM_TypeIntoATenThousandParagraphString(benchmark::State& state) {
  std::string para = words(60), text;
  for (int i = 0; i < 10000; i++) text += para + "\n";
  run(state, text, true, false, para);
}
BENCHMARK(BM_TypeIntoATenThousandParagraphString)->Unit(benchmark::kMicrosecond);

constexpr size_t kLongLine = 10'000'000;

void BM_TypeIntoATenMegabyteLine(benchmark::State& state) {
  std::string text = words(kLongLine);
  // The piece the key lands in is about as long as the least a piece holds.
  run(state, text, true, false, words(vexa::ui::pieceLeast * 3 / 2), 4.0);
}
BENCHMARK(BM_TypeIntoATenMegabyteLine)->Unit(benchmark::kMicrosecond);

int64_t resident() {
  malloc_trim(0);
  return base::testutil::StatusBytes("VmRSS");
}

void BM_PasteATenMegabyteLineIntoAnArea(benchmark::State& state) {
  const std::string text = words(kLongLine);
  double peak = 0, held = 0, ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto t = std::make_unique<typing>(std::string(), true, false);
    t->w.h.clip = text;
    const int64_t before = resident();
    base::testutil::ResetPeakResident();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    t->w.command("paste");
    t->w.frame();
    ms = seconds(Clock::now() - t0) * 1e3;
    state.PauseTiming();
    if (t->value.size() != text.size()) state.SkipWithError("the paste did not arrive whole");
    peak = static_cast<double>(base::testutil::StatusBytes("VmHWM") - before);
    held = static_cast<double>(resident() - before);
    t.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(text.size());
  state.counters["paste_ms"] = ms;
  state.counters["peak_bytes_per_byte"] = peak / n;
  state.counters["held_bytes_per_byte"] = held / n;
  bench::ReportRatio(state, peak, n, 8);
}
BENCHMARK(BM_PasteATenMegabyteLineIntoAnArea)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
