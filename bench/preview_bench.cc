// The file preview's time to first pixel (openLook until a painted frame draws the picture)
// for a 24-megapixel JPEG, an 8,000 × 8,000 PNG and a 1,000 × 750 PNG, against a plain full
// decode of the same file by the toolkit's DecodeBitmap in the same run; and the table and
// JSON readers on about 64 MiB against Python's csv and json modules reading the same file.

#include <benchmark/benchmark.h>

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
  std::string jpeg, bigPNG, smallPNG, csv, json;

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
BENCHMARK(BM_ReadJSONAgainstPythonJSON)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
