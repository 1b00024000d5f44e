// The diagram library's text work next to its peers in the same run:
// - LayoutLabel over 10,000 generated labels (plain, markup, wrapped at 200) against HarfBuzz
//   shaping the same texts in Nimbus Sans; goal at most 0.3x.
// - Num on a million doubles against double-conversion's ECMAScript shortest form; goal at
//   most 1.0x.
#include <benchmark/benchmark.h>
#include <double-conversion/double-conversion.h>
#include <hb.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench/report.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/text/label.h"

namespace {

constexpr const char* kNimbusSans = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// The fixed seed and plain modulo give the same texts on every run. The index modulo 3 sets the
// kind: 0 is plain, 1 has markup, and 2 is plain text that BM_LayoutLabel wraps, so both functions
// must agree on it.
std::vector<std::string> labels() {
  std::mt19937 rng(7);
  const char* words[] = {"alpha", "beta", "gamma", "node", "edge", "Server", "request", "database",
                         "queue", "worker", "cache", "retry", "timeout", "payload", "x", "état"};
  std::vector<std::string> out;
  for (int i = 0; i < 10000; ++i) {
    // Two to eleven words.
    int n = 2 + static_cast<int>(rng() % 10);
    std::string s;
    for (int w = 0; w < n; ++w) {
      if (w) s += ' ';
      std::string word = words[rng() % std::size(words)];
      switch (i % 3) {
        case 1:  // markup
          // The tests are independent and can stack: word 0 becomes bold, word 1 gets asterisks,
          // word 2 a line break, and word 9 meets the first two, giving "*<b>word</b>*".
          if (w % 3 == 0) word = "<b>" + word + "</b>";
          if (w % 4 == 1) word = "*" + word + "*";
          if (w == 2) word += "<br>";
          break;
        default:
          break;
      }
      s += word;
    }
    out.push_back(std::move(s));
  }
  return out;
}

template <class F>
double seconds(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_LayoutLabel(benchmark::State& state) {
  auto texts = labels();
  const auto& m = *quilan::text::MetricsMeasurer();
  // The font and the buffer are set up once, outside the timed loop, so HarfBuzz is charged for
  // shaping alone.
  hb_blob_t* blob = hb_blob_create_from_file(kNimbusSans);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* font = hb_font_create(face);
  // 64 units to the pixel at 16 pixels, the same font size that LayoutLabel is given.
  hb_font_set_scale(font, 16 * 64, 16 * 64);
  hb_buffer_t* buf = hb_buffer_create();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    ours += seconds([&] {
      for (size_t i = 0; i < texts.size(); ++i) {
        // The same modulo as in labels(): every third text wraps at 200, the others have no width
        // limit.
        double max = i % 3 == 2 ? 200 : std::numeric_limits<double>::infinity();
        benchmark::DoNotOptimize(quilan::text::LayoutLabel(texts[i], true, m, 16, max, 0));
      }
    });
    peer += seconds([&] {
      for (const auto& t : texts) {
        // Clearing keeps the buffer's storage but drops its text and segment properties. They must
        // therefore be guessed again for each text, after the text has been added and before
        // shaping.
        hb_buffer_clear_contents(buf);
        hb_buffer_add_utf8(buf, t.data(), static_cast<int>(t.size()), 0, -1);
        hb_buffer_guess_segment_properties(buf);
        hb_shape(font, buf, nullptr, 0);
        benchmark::DoNotOptimize(hb_buffer_get_length(buf));
      }
    });
  }
  // HarfBuzz objects are reference counted, so each create above is matched by one destroy.
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
  state.counters["ours_ms"] = ours * 1000 / static_cast<double>(state.iterations());
  state.counters["hb_ms"] = peer * 1000 / static_cast<double>(state.iterations());
  bench::ReportRatio(state, ours, peer, 0.3);
}
BENCHMARK(BM_LayoutLabel)->Unit(benchmark::kMillisecond);

// A quarter million numbers of each of four kinds: two-decimal values up to 999.99, uniform reals
// between -1000 and 1000, integers below 10,000, and random bit patterns.
void BM_Num(benchmark::State& state) {
  std::mt19937_64 rng(11);
  std::vector<double> xs;
  for (int i = 0; i < 1000000; ++i) {
    switch (i % 4) {
      case 0: xs.push_back(static_cast<double>(rng() % 100000) / 100); break;  // coordinates
      case 1: xs.push_back(std::uniform_real_distribution<double>(-1e3, 1e3)(rng)); break;
      case 2: xs.push_back(static_cast<double>(rng() % 10000)); break;
      default: {
        // Random bits spread the values over the whole exponent range. About one pattern in 2048
        // has all exponent bits set, which means infinity or NaN, and is replaced by 1.5.
        double x = std::bit_cast<double>(rng());
        xs.push_back(std::isfinite(x) ? x : 1.5);
      }
    }
  }
  const auto& dc = double_conversion::DoubleToStringConverter::EcmaScriptConverter();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    ours += seconds([&] {
      for (double x : xs) benchmark::DoNotOptimize(quilan::js::Num(x));
    });
    peer += seconds([&] {
      char buf[64];
      for (double x : xs) {
        // A builder is finished by Finalize, so each number gets a new one over the same stack
        // buffer.
        double_conversion::StringBuilder sb(buf, sizeof buf);
        dc.ToShortest(x, &sb);
        // The copy into a string charges the peer for an owned result, not just for characters in
        // a buffer.
        benchmark::DoNotOptimize(std::string(sb.Finalize()));
      }
    });
  }
  state.counters["ours_ms"] = ours * 1000 / static_cast<double>(state.iterations());
  state.counters["dc_ms"] = peer * 1000 / static_cast<double>(state.iterations());
  bench::ReportRatio(state, ours, peer, 1.0);
}
BENCHMARK(BM_Num)->Unit(benchmark::kMillisecond);

}  // namespace
