// The terminal view's frame, stage by stage, for a 200 × 60 terminal: rows built with an
// empty shaping cache (cold) and a filled one (warm), the rows drawn into scene ops, and the
// scene drawn by the CPU renderer at scale 1 and 2; each for a full colourful repaint, one
// changed row, and one line scrolled in per frame. Then a key press to its echo on screen:
// the key encoded, written through a socket pair to an echoing far side, read back, fed to
// the emulator, and the frame painted and rendered.
//
// The changed row keeps its colours and runs (a counter or progress line rewritten in place),
// or (runs) gets other runs of colour, so that the frame's number of ops changes; the
// row_vs_full pair draws one such row and a full repaint in the same run (goal: at most 15%
// of the full frame's cost, and at most 10% of its pixels, counter pixel_share;
// whole_share: the share of row frames redrawn whole, as when the shared atlas was laid out again).
//
// The emulator writes that make each frame's change are not timed. The system's fonts are
// used (monospace).

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "bench/report.h"
#include "base/timer.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/plugins/terminal/scene_canvas.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace {

using namespace vexa;
using namespace vexa::terminal;

constexpr int kCols = 200, kRows = 60;

// A canvas that draws nothing: what row building costs alone.
class nullCanvas final : public Canvas {
 public:
  explicit nullCanvas(float s) : s_(s) {}
  float Scale() const override { return s_; }
  base::MonoTime Now() const override { return {}; }
  void Fill(ui::Rect, ui::Color) override {}
  void Stroke(ui::Rect, float, ui::Color) override {}
  void FillPath(const Path&, ui::Color) override {}
  void StrokePath(const Path&, float, ui::Color) override {}
  void Clip(ui::Rect, const std::function<void()>& fn) override { fn(); }
  void Glyphs(std::span<const text::Glyph>, float, float, ui::Color, bool) override {}
  void ImageRegion(const Bitmap&, ui::Rect, ui::Rect) override {}
  void Scrollbar(const ui::Scrollbar&, const ui::ScrollbarState&) override {}
  void After(std::chrono::nanoseconds) override {}

 private:
  float s_;
};

// One connection end for the terminal; the far end is the bench's.
class fdConn final : public Conn {
 public:
  explicit fdConn(int fd) : fd_(fd) {}
  ~fdConn() override { ::close(fd_); }
  base::Result<size_t> Read(char* dst, size_t n) override {
    ssize_t got = ::read(fd_, dst, n);
    if (got <= 0) return base::Err(base::Error("closed"));
    return static_cast<size_t>(got);
  }
  base::Status Write(std::string_view p) override {
    if (base::WriteAllFd(fd_, p) != 0) return base::Err(base::Error("write"));
    return base::Ok();
  }
  base::Status Close() override {
    ::shutdown(fd_, SHUT_RDWR);
    return base::Ok();
  }

 private:
  int fd_;
};

// A row of 200 cells in runs of changing 256-colour foregrounds and backgrounds, some bold,
// italic or underlined, with a few box characters.
std::string colourfulRow(uint32_t& seed, int row) {
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  static const char* const words[] = {"drwxr-xr-x", "src/", "main.cc", "12:04", "ERROR", "[ok]", "0x7ffe",
                                      "--verbose",  "make:", "build", "=>", "42%", "\xe2\x94\x80\xe2\x94\x80",
                                      "\xe2\x94\x82", "\xe2\x96\x88"};
  std::string out = "\x1b[" + std::to_string(row + 1) + ";1H";
  int col = 0;
  while (col < kCols) {
    out += "\x1b[0;38;5;" + std::to_string(next() % 256) + ";48;5;" + std::to_string(next() % 256);
    uint32_t attr = next() % 8;
    if (attr == 1) out += ";1";
    if (attr == 2) out += ";3";
    if (attr == 3) out += ";4";
    out += "m";
    const char* w = words[next() % 15];
    std::string s = w;
    int width = 0;
    for (unsigned char c : s) width += (c & 0xC0) != 0x80;
    if (col + width + 1 > kCols) {
      out += std::string(static_cast<size_t>(kCols - col), 'x');
      break;
    }
    out += s + " ";
    col += width + 1;
  }
  return out + "\x1b[0m";
}

// The same row with other letters: the same runs and colours, other glyphs.
std::string otherLetters(std::string row, int k) {
  bool esc = false;
  for (char& c : row) {
    if (c == '\x1b') esc = true;
    if (esc) {
      if (c == 'm' || c == 'H') esc = false;
      continue;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>('a' + (c - 'a' + k) % 26);
  }
  return row;
}

std::string colourfulScreen(uint32_t seed) {
  std::string out;
  for (int r = 0; r < kRows; ++r) out += colourfulRow(seed, r);
  return out;
}

// One frame into the scene as the window's frame loop makes it: when a glyph atlas filled
// up, room is made and the frame drawn again.
template <class F>
void intoScene(scene::Scene& s, float scale, int w, int h, F&& draw) {
  text::System& sys = text::shared();
  for (int attempt = 0; attempt < 4; ++attempt) {
    s.Reset(w, h, {});
    s.Scale = scale;
    sys.BeginFrame();
    useAtlases(s, sys);
    sceneCanvas p(s, sys, scale, {});
    draw(p);
    sys.EndFrame();
    if (!sys.Full()) return;
    sys.MakeRoom();
  }
}

enum Scenario { Full = 0, OneRow = 1, Scroll = 2, Runs = 3 };
const char* const kScenario[] = {"full", "row", "scroll", "runs"};

struct bench {
  int peer = -1;
  std::shared_ptr<Terminal> t;
  std::unique_ptr<view> v;
  ui::Rect r;
  float scale = 1;
  std::vector<std::string> screens, rowsOf, runsOf;
  uint32_t frame = 0;

  explicit bench(float s) : scale(s) {
    setenv("VEXA_GHOSTTY_VT", GHOSTTY_VT_LIB, 1);
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    peer = fds[1];
    Options o;
    o.Conn = std::make_shared<fdConn>(fds[0]);
    auto made = Terminal::New(std::move(o));
    if (!made) std::abort();
    t = *made;
    v = std::make_unique<view>(*t, base::MonoTime{});
    v->layout({0, 0, 100, 100}, s);
    r = {0, 0, (static_cast<float>(kCols * v->cellW + 2 * v->ox)) / s + 0.01f,
         (static_cast<float>(kRows * v->cellH + 2 * v->oy)) / s + 0.01f};
    view::frameInput in;
    v->sync(in);
    nullCanvas n(s);
    v->paint(n, r);
    for (uint32_t k = 0; k < 4; ++k) screens.push_back(colourfulScreen(17 + k));
    uint32_t seed = 99;
    std::string row = colourfulRow(seed, 30);
    for (int k = 0; k < 8; ++k) rowsOf.push_back(otherLetters(row, k + 1));
    for (uint32_t k = 0; k < 8; ++k) {
      uint32_t other = 500 + k;
      runsOf.push_back(colourfulRow(other, 30));
    }
    t->Feed(screens[0]);
    v->paint(n, r);
  }
  ~bench() {
    v.reset();
    (void)t->Close();
    ::close(peer);
  }

  // The change of one frame of a scenario.
  void change(Scenario sc) {
    ++frame;
    switch (sc) {
      case Full: t->Feed(screens[frame % screens.size()]); break;
      case OneRow: t->Feed(rowsOf[frame % rowsOf.size()]); break;
      case Runs: t->Feed(runsOf[frame % runsOf.size()]); break;
      case Scroll: {
        uint32_t seed = frame;
        std::string row = colourfulRow(seed, 59);
        t->Feed("\x1b[60;1H\r\n" + row);
        break;
      }
    }
  }
};

void BM_RowBuild(benchmark::State& state, Scenario sc, bool cold) {
  bench b(1);
  int built = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b.change(sc);
    if (cold) b.v->shaped.clear();
    int before = b.v->rowsBuilt;
    state.ResumeTiming();
    (void)b.v->prepare(b.r, 1);
    built += b.v->rowsBuilt - before;
  }
  state.counters["rows"] = benchmark::Counter(built, benchmark::Counter::kAvgIterations);
}

void BM_Scene(benchmark::State& state, Scenario sc, float scale) {
  bench b(scale);
  scene::Scene s;
  size_t ops = 0;
  int w = static_cast<int>(b.r.W * scale) + 1, h = static_cast<int>(b.r.H * scale) + 1;
  for (auto _ : state) {
    state.PauseTiming();
    b.change(sc);
    (void)b.v->prepare(b.r, scale);
    state.ResumeTiming();
    intoScene(s, scale, w, h, [&](Canvas& p) { b.v->draw(p, b.r); });
    ops = s.Ops.size();
  }
  state.counters["ops"] = static_cast<double>(ops);
}

void BM_Raster(benchmark::State& state, Scenario sc, float scale) {
  bench b(scale);
  scene::Scene s;
  raster::Renderer renderer;
  double area = 0;
  int w = static_cast<int>(b.r.W * scale) + 1, h = static_cast<int>(b.r.H * scale) + 1;
  for (auto _ : state) {
    state.PauseTiming();
    b.change(sc);
    intoScene(s, scale, w, h, [&](Canvas& p) { b.v->paint(p, b.r); });
    state.ResumeTiming();
    auto damage = renderer.Render(s);
    for (const auto& d : damage) area += static_cast<double>(d.Area());
  }
  state.counters["damage_px"] = benchmark::Counter(area, benchmark::Counter::kAvgIterations);
}

// One row with other runs against a full repaint in the same run: the row frames first,
// then as many full frames (they share the text system's atlas, which a full repaint of other
// text keeps changing, so the two are not interleaved).
void BM_RowAgainstFull(benchmark::State& state, float scale) {
  bench row(scale);
  scene::Scene s;
  raster::Renderer r;
  int w = static_cast<int>(row.r.W * scale) + 1, h = static_cast<int>(row.r.H * scale) + 1;
  double rowNs = 0, area = 0, whole = 0;
  for (auto _ : state) {
    state.PauseTiming();
    row.change(Runs);
    intoScene(s, scale, w, h, [&](Canvas& p) { row.v->paint(p, row.r); });
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    double frameArea = 0;
    for (const auto& d : r.Render(s)) frameArea += static_cast<double>(d.Area());
    rowNs += static_cast<double>((std::chrono::steady_clock::now() - t0).count());
    area += frameArea;
    // Frames redrawn whole (the shared atlas laid out again, say) are counted apart.
    whole += frameArea >= static_cast<double>(s.Width) * s.Height;
  }
  double n = static_cast<double>(state.iterations());
  bench full(scale);
  raster::Renderer fr;
  double fullNs = 0;
  for (int64_t k = 0; k < state.iterations(); ++k) {
    full.change(Full);
    intoScene(s, scale, w, h, [&](Canvas& p) { full.v->paint(p, full.r); });
    auto t0 = std::chrono::steady_clock::now();
    fr.Render(s);
    fullNs += static_cast<double>((std::chrono::steady_clock::now() - t0).count());
  }
  ::bench::ReportRatio(state, rowNs, fullNs, 0.15);
  if (n > 0) {
    state.counters["pixel_share"] = area / n / (static_cast<double>(w) * h);
    state.counters["whole_share"] = whole / n;
    state.counters["row_us"] = rowNs / n / 1e3;
    state.counters["full_us"] = fullNs / n / 1e3;
  }
}

// A key typed into the terminal until the frame that shows its echo is rendered.
void BM_KeyToFrame(benchmark::State& state) {
  bench b(1);
  std::atomic<bool> stop = false;
  std::thread echo([&] {
    char buf[4096];
    while (!stop) {
      ssize_t n = ::read(b.peer, buf, sizeof buf);
      if (n <= 0) break;
      if (base::WriteAllFd(b.peer, std::string_view(buf, static_cast<size_t>(n))) != 0) break;
    }
  });
  std::mutex mu;
  std::condition_variable cv;
  int frames = 0;
  b.t->setDraw([&] {
    std::lock_guard lock(mu);
    ++frames;
    cv.notify_all();
  });
  scene::Scene s;
  raster::Renderer renderer;
  auto drawFrame = [&] {
    intoScene(s, 1, static_cast<int>(b.r.W) + 1, static_cast<int>(b.r.H) + 1,
              [&](Canvas& p) { b.v->paint(p, b.r); });
    renderer.Render(s);
  };
  b.t->Feed("\x1b[H\x1b[2J");
  drawFrame();
  int col = 0;
  for (auto _ : state) {
    int seen;
    {
      std::lock_guard lock(mu);
      seen = frames;
    }
    ui::InputEvent down;
    down.Kind = ui::InputKeyDown;
    down.Key = ui::KeyLetter('a');
    b.v->keyDown(down);
    ui::InputEvent text;
    text.Kind = ui::InputText;
    text.Text = "a";
    b.v->typed(text);
    {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return frames > seen; });
    }
    drawFrame();
    if (++col == kCols - 1) {
      state.PauseTiming();
      col = 0;
      b.t->Feed("\r\n");
      state.ResumeTiming();
    }
  }
  stop = true;
  ::shutdown(b.peer, SHUT_RDWR);
  echo.join();
}

const int kRegistered = [] {
  for (int sc = 0; sc < 4; ++sc) {
    Scenario s = static_cast<Scenario>(sc);
    std::string name = kScenario[sc];
    benchmark::RegisterBenchmark(("rows_cold/" + name).c_str(), BM_RowBuild, s, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("rows_warm/" + name).c_str(), BM_RowBuild, s, false)->Unit(benchmark::kMicrosecond);
    for (float scale : {1.0f, 2.0f}) {
      std::string at = "/scale" + std::to_string(static_cast<int>(scale));
      benchmark::RegisterBenchmark(("scene/" + name + at).c_str(), BM_Scene, s, scale)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("raster/" + name + at).c_str(), BM_Raster, s, scale)->Unit(benchmark::kMicrosecond);
    }
  }
  for (float scale : {1.0f, 2.0f}) {
    std::string at = "/scale" + std::to_string(static_cast<int>(scale));
    benchmark::RegisterBenchmark(("row_vs_full" + at).c_str(), BM_RowAgainstFull, scale)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("key_to_frame", BM_KeyToFrame)->Unit(benchmark::kMicrosecond);
  return 0;
}();

}  // namespace
