// The file preview's time to first pixel (openLook until a painted frame draws the picture)
// for a 24-megapixel JPEG, an 8,000 × 8,000 PNG and a 1,000 × 750 PNG, against a plain full
// decode of the same file by the toolkit's DecodeBitmap in the same run; the table and JSON
// readers on about 64 MiB against Python's csv and json modules reading the same file; and
// the JSON screen's memory on an array of two million numbers (four megabytes, the reader's
// most nodes), in bytes per byte of the file at the peak, against the markdown view's bound.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/png/png.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/preview/data.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/components.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace app = dravo::app;
using clk = std::chrono::steady_clock;

constexpr float width = 900, height = 700;

// Posted work kept until the benchmark runs it, as the main loop would.
class heldQueue final : public app::uiQueue {
 public:
  void post(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    q_.push_back(std::move(fn));
  }
  void run() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(mu_);
      now.swap(q_);
    }
    for (auto& fn : now) fn();
  }

 private:
  std::mutex mu_;
  std::deque<std::function<void()>> q_;
};

base::Result<base::ProcessResult> run(std::vector<std::string> argv) {
  base::ProcessSpec spec;
  spec.argv = std::move(argv);
  return base::RunProcess(spec);
}

struct fixtures {
  base::testutil::TempDir tmp{"dravo-preview-bench"};
  std::string jpeg, bigPNG, smallPNG, csv, json, numbers;

  fixtures() {
    jpeg = tmp.path() + "/photo.jpg";
    // A gradient with noise, so that the encoder has real work.
    (void)run({"convert", "-size", "6000x4000", "plasma:fractal", "-quality", "90", jpeg});
    bigPNG = tmp.path() + "/big.png";
    smallPNG = tmp.path() + "/small.png";
    writePNG(bigPNG, 8000, 8000);
    writePNG(smallPNG, 1000, 750);
    csv = tmp.path() + "/rows.csv";
    json = tmp.path() + "/doc.json";
    std::string c, j = "[";
    for (int i = 0; c.size() < (60u << 20); i++) {
      c += std::to_string(i) + ",name " + std::to_string(i) + ",\"quoted, text\"," + std::to_string(i * 7) + ".25\n";
    }
    for (int i = 0; j.size() < (60u << 20); i++) {
      if (i) j += ",";
      j += "{\"id\":" + std::to_string(i) + ",\"name\":\"item " + std::to_string(i) + "\",\"ok\":true,\"v\":[1,2.5,null]}";
    }
    j += "]";
    (void)base::WriteFile(csv, c);
    (void)base::WriteFile(json, j);
    numbers = tmp.path() + "/numbers.json";
    std::string n = "[";
    for (size_t i = 0; i + 1 < dravo::preview::jsonNodesMax; i++) {
      if (i > 0) n += ',';
      n += static_cast<char>('0' + i % 10);
    }
    n += "]";
    (void)base::WriteFile(numbers, n);
  }
  static void writePNG(const std::string& path, int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        p[0] = static_cast<uint8_t>(x * 7 + y);
        p[1] = static_cast<uint8_t>(y * 3);
        p[2] = static_cast<uint8_t>((x ^ y) & 0xff);
        p[3] = 255;
      }
    }
    auto png = base::png::EncodePremultiplied(w, h, px.data(), static_cast<size_t>(w) * 4, {.compression = 1});
    if (png) (void)base::WriteFile(path, *png);
  }
};

fixtures& files() {
  static fixtures f;
  return f;
}

// The app with a painted window that shows one preview.
struct previewScene {
  previewScene() : env({"DRAVO_HOME", "DRAVO_CONFIG", "HOME", "XDG_CONFIG_HOME"}) {
    env.Set("DRAVO_HOME", tmp.path() + "/data");
    env.Set("DRAVO_CONFIG", tmp.path() + "/config");
    env.Set("HOME", tmp.path() + "/home");
    env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
    app::appDeps d;
    d.later = std::make_unique<app::Later>();
    a = std::make_shared<app::App>(std::move(d));
    a->init();
    a->setQueue(q);
    ui::installPainter(win.rt);
    ui::paintOf(win.rt).text = &glyphs;
    win.paint = [this] {
      ui::paintFrame(win.rt, sc, win.rt.c.root, width, height, 1);
      ours.Invalidate();
      ours.Render(sc);
    };
  }
  void build(ui::Context& c) {
    const app::palette pal = app::lookFor(c)->pal;
    ui::Column(c).Fill().AlignItems(ui::Stretch).Children([&] {
      if (look) app::lookCard(*a, c, pal, look, width);
    });
    auto run = std::move(a->later);
    a->later.clear();
    for (auto& fn : run) fn();
  }
  // openLook until a painted frame has drawn the picture.
  double firstPixel(const std::string& path) {
    const auto t0 = clk::now();
    look = app::openLook(*a, path);
    while (!(look->img && look->img->shownFrames > 0)) {
      q->run();
      win.clock.Advance(16ms);
      win.frame();
      if (!(look->img && look->img->shownFrames > 0)) std::this_thread::sleep_for(100us);
      if (look->img && !look->img->err.empty()) break;
    }
    const double ms = std::chrono::duration<double, std::milli>(clk::now() - t0).count();
    look->close();
    look.reset();
    return ms;
  }

  // openLook until done() holds, frames as the window would run them; false after a minute.
  bool showUntil(const std::string& path, const std::function<bool()>& done) {
    look = app::openLook(*a, path);
    const auto until = clk::now() + 60s;
    while (!done() && clk::now() < until) {
      q->run();
      win.clock.Advance(16ms);
      win.frame();
      if (!done()) std::this_thread::sleep_for(100us);
    }
    return done();
  }
  void close() {
    if (!look) return;
    look->close();
    look.reset();
    win.frame();
  }

  base::testutil::TempDir tmp{"dravo-preview-bench-app"};
  base::testutil::ScopedEnv env;
  std::shared_ptr<heldQueue> q = std::make_shared<heldQueue>();
  std::shared_ptr<app::App> a;
  app::fileLookPtr look;
  ui::testing::window win{[this](ui::Context& c) { build(c); }, width, height};
  ui::testing::fakeText glyphs;
  vexa::scene::Scene sc;
  vexa::raster::Renderer ours;
};

double fullDecode(const std::string& path) {
  const auto t0 = clk::now();
  auto data = base::ReadFile(path);
  if (!data) return 0;
  auto bm = ui::DecodeBitmap(std::vector<uint8_t>(data->begin(), data->end()));
  benchmark::DoNotOptimize(bm);
  return std::chrono::duration<double, std::milli>(clk::now() - t0).count();
}

void firstPixelAgainstDecode(benchmark::State& state, const std::string& path, double goal) {
  previewScene s;
  double ours = 0, peer = 0, n = 0;
  for (auto _ : state) {
    ours += s.firstPixel(path);
    peer += fullDecode(path);
    n++;
  }
  state.counters["first_pixel_ms"] = ours / n;
  state.counters["decode_ms"] = peer / n;
  bench::ReportRatio(state, ours / n, peer / n, goal);
}

void BM_FirstPixelJPEG24MP(benchmark::State& state) { firstPixelAgainstDecode(state, files().jpeg, 0.5); }
void BM_FirstPixelPNG8000(benchmark::State& state) { firstPixelAgainstDecode(state, files().bigPNG, 0.5); }
void BM_FirstPixelPNGSmall(benchmark::State& state) { firstPixelAgainstDecode(state, files().smallPNG, 1.2); }
BENCHMARK(BM_FirstPixelJPEG24MP)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstPixelPNG8000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstPixelPNGSmall)->Unit(benchmark::kMillisecond)->Iterations(5);

// Python's own time for the same read, printed by the script in milliseconds.
double pythonMs(const std::string& code, const std::string& path) {
  auto r = run({"python3", "-c", code, path});
  if (!r) return 0;
  try {
    return std::stod(r->stdout_data);
  } catch (...) {
    return 0;
  }
}

void readerAgainstPython(benchmark::State& state, const std::function<bool()>& ours, const std::string& code,
                         const std::string& path) {
  double t = 0, peer = 0, n = 0;
  for (auto _ : state) {
    const auto t0 = clk::now();
    const bool ok = ours();
    t += std::chrono::duration<double, std::milli>(clk::now() - t0).count();
    if (!ok) state.SkipWithError("the reader failed");
    peer += pythonMs(code, path);
    n++;
  }
  state.counters["ours_ms"] = t / n;
  state.counters["python_ms"] = peer / n;
  bench::ReportRatio(state, t / n, peer / n, 0.5);
}

void BM_ReadTableAgainstPythonCSV(benchmark::State& state) {
  const std::string& p = files().csv;
  readerAgainstPython(
      state, [&] { return dravo::preview::ReadTable({}, p).has_value(); },
      "import csv,sys,time\nt=time.perf_counter()\nwith open(sys.argv[1],newline='') as f: rows=list(csv.reader(f))\n"
      "print((time.perf_counter()-t)*1000)",
      p);
}
void BM_ReadJSONAgainstPythonJSON(benchmark::State& state) {
  const std::string& p = files().json;
  readerAgainstPython(
      state, [&] { return dravo::preview::ReadJSON({}, p).has_value(); },
      "import json,sys,time\nt=time.perf_counter()\nwith open(sys.argv[1]) as f: v=json.load(f)\n"
      "print((time.perf_counter()-t)*1000)",
      p);
}
BENCHMARK(BM_ReadTableAgainstPythonCSV)->Unit(benchmark::kMillisecond)->Iterations(3);

int64_t resident() {
  malloc_trim(0);
  return base::testutil::StatusBytes("VmRSS");
}

// The JSON screen on two million numbers: the peak resident growth from opening it until the
// tree's rows are shown and scrolled to the end, and what stays while shown, per byte of the
// file. Goal: the markdown view's bound, 100 bytes per byte.
void BM_JSONScreenTwoMillionNumbers(benchmark::State& state) {
  const std::string& path = files().numbers;
  const auto info = base::Stat(path);
  const double n = info ? static_cast<double>(info->size) : 1;
  previewScene s;
  double peak = 0, held = 0, left = 0, ms = 0;
  for (auto _ : state) {
    const int64_t before = resident();
    base::testutil::ResetPeakResident();
    const auto t0 = clk::now();
    const bool shown = s.showUntil(path, [&] {
      return s.look && s.look->tree && s.look->tree->tree && s.look->tree->state.Rows() > 1000000;
    });
    ms = std::chrono::duration<double, std::milli>(clk::now() - t0).count();
    if (!shown) state.SkipWithError("the tree was not shown");
    // To the end and back: the rows built are those in view.
    for (int k = 0; k < 4 && shown; k++) {
      s.look->tree->state.List.ScrollTo(k % 2 == 0 ? s.look->tree->state.Rows() - 1 : 0);
      s.win.frame();
    }
    peak = static_cast<double>(base::testutil::StatusBytes("VmHWM") - before);
    held = static_cast<double>(resident() - before);
    s.close();
    left = static_cast<double>(resident() - before);
  }
  state.counters["input_mb"] = n / (1 << 20);
  state.counters["shown_ms"] = ms;
  state.counters["peak_bytes_per_byte"] = peak / n;
  state.counters["held_bytes_per_byte"] = held / n;
  state.counters["left_after_mb"] = left / (1 << 20);
  bench::ReportRatio(state, peak, n, 100);
}
BENCHMARK(BM_JSONScreenTwoMillionNumbers)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadJSONAgainstPythonJSON)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
