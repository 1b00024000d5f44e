// The pane area with live panes of the stand-in daemon running real shells, the app's view
// on a headless window of 1280 by 800 painted by the toolkit's painter and drawn by the CPU
// renderer, the benchmark's thread being the app's UI thread:
//
// - `seq 1 1000000` in one of four panes the window shows, timed from the command to the end
//   marker in the pane's terminal, against the same command in a pane that no window
//   attaches, read off its raw stream to the same marker. Goal: at most 1.3 times as long.
// - One frame of sixteen panes, built, laid out, painted and drawn, against the landed
//   terminal view drawing sixteen terminals of the same grids and the same output in a bare
//   window of the same size. Goal: at most 1.2 times as long.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/json.h"
#include "base/testutil/testutil.h"
#include "bench/paneapp.h"
#include "bench/readconn.h"
#include "bench/report.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/panes/terms.h"
#include "internal/dravo/client/methods.h"
#include "internal/dravo/client/stream.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/internal/headless/headless.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/plugins/terminal/window_paint.h"
#include "vexa/ui/components.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace vt = vexa::terminal;
namespace sk = standin::kelvo::testing;
namespace dc = dravo::client;
using clk = std::chrono::steady_clock;
using dravo::app::App;

using bench::drawn;
using bench::glyphsOf;
using bench::kHeight;
using bench::kWidth;
using bench::paneApp;

// --- seq in a shown pane against a pane no window attaches ---------------------------------

// The command of run k: its end marker is written by the shell, so that the echo of the typed
// line never matches it.
std::string seqCommand(int k) { return "seq 1 1000000; echo EN''D-MARK-" + std::to_string(k) + ".\n"; }
std::string seqMarker(int k) { return "END-MARK-" + std::to_string(k) + "."; }

void BM_SeqInAShownPane(benchmark::State& state) {
  paneApp app;
  if (!app.why.empty()) return state.SkipWithError(app.why.c_str());
  std::vector<std::string> panes = app.session("four", 4, 2);
  if (panes.size() != 4) return state.SkipWithError("the four panes did not come up");
  auto shownTerm = app.a->termFor(panes[0]);
  // The pane's grid once the tiles have settled and the daemon sized it.
  app.until([] { return false; }, 1s);
  auto [cols, rows] = shownTerm->Size();

  // A pane of another session, never shown, read off its raw stream at the same grid.
  auto stream = app.unshown("unshown", cols, rows);
  if (!stream) return state.SkipWithError(app.why.c_str());
  std::vector<char> buf(64 << 10);
  // Reads the stream until the text shows; false when it ended first.
  auto readTo = [&](const std::string& text) {
    std::string tail;
    while (true) {
      auto n = stream->Read(buf.data(), buf.size());
      if (!n || *n == 0) return false;
      tail.append(buf.data(), *n);
      if (tail.find(text) != std::string::npos) return true;
      if (tail.size() > text.size()) tail.erase(0, tail.size() - text.size());
    }
  };
  (void)stream->Write("echo rea''dy\n");
  if (!readTo("ready")) {
    return state.SkipWithError("the unshown pane's shell did not answer");
  }

  clk::duration ours{}, peer{};
  int k = 0, framesDuring = 0;
  for (auto _ : state) {
    ++k;
    const std::string mark = seqMarker(k);
    int before = app.frames;
    auto t0 = clk::now();
    shownTerm->Send(seqCommand(k));
    if (!app.until([&] { return shownTerm->Text().find(mark) != std::string::npos; }, 120s)) {
      return state.SkipWithError("the shown pane never printed the end marker");
    }
    auto t1 = clk::now();
    framesDuring += app.frames - before;
    (void)stream->Write(seqCommand(k));
    if (!readTo(mark)) return state.SkipWithError("the unshown pane's stream ended");
    auto t2 = clk::now();
    ours += t1 - t0;
    peer += t2 - t1;
  }
  auto s = [&](clk::duration d) { return std::chrono::duration<double>(d).count() / k; };
  state.counters["shown_s"] = s(ours);
  state.counters["unshown_s"] = s(peer);
  state.counters["frames_per_run"] = static_cast<double>(framesDuring) / k;
  state.counters["grid_cols"] = cols;
  state.counters["grid_rows"] = rows;
  bench::ReportRatio(state, s(ours), s(peer), 1.3);
  (void)stream->Close();
}
BENCHMARK(BM_SeqInAShownPane)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

// --- One frame of sixteen panes against the terminal view alone ----------------------------

// Colourful lines: runs of 256-colour foregrounds and backgrounds, some bold, as a busy
// program's output; the last line says the output ended.
std::string colourful() {
  std::string out;
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  static const char* const words[] = {"drwxr-xr-x", "src/", "main.cc", "12:04", "ERROR", "[ok]", "0x7ffe", "--verbose",
                                      "make:",      "build", "=>",    "42%"};
  for (int line = 0; line < 40; ++line) {
    for (int w = 0; w < 6; ++w) {
      out += "\x1b[38;5;" + std::to_string(next() % 256) + ";48;5;" + std::to_string(next() % 256) +
             (next() % 4 == 0 ? ";1" : "") + "m" + words[next() % 12] + " ";
    }
    out += "\x1b[0m\n";
  }
  return out + "output-ends\n";
}

// A terminal of the bare window: fed from a socket pair whose far end the benchmark keeps.
struct bareTerm {
  // With the app's terminal options for the pane (font, themes, padding), its own connection.
  bareTerm(App& a, const std::string& pane) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    peer = fds[1];
    vt::Options o = a.termOptions(pane, std::make_shared<dravo::app::gated>(a.weak_from_this(), pane + "-bare"));
    o.Conn = std::make_shared<bench::readConn>(fds[0]);
    o.ResizeByConn = false;
    o.NoBlink = true;
    if (auto made = vt::Terminal::New(std::move(o))) t = *made;
  }
  ~bareTerm() {
    if (t) (void)t->Close();
    if (peer >= 0) ::close(peer);
  }
  std::shared_ptr<vt::Terminal> t;
  int peer = -1;
};

void BM_SixteenPanesFrame(benchmark::State& state) {
  paneApp app;
  if (!app.why.empty()) return state.SkipWithError(app.why.c_str());
  std::vector<std::string> panes = app.session("sixteen", 16, 4);
  if (panes.size() != 16) return state.SkipWithError("the sixteen panes did not come up");
  const std::string out = colourful();
  const std::string file = app.tmp.path() + "/screen.txt";
  if (!base::WriteFile(file, out)) return state.SkipWithError("the output file could not be written");
  for (const auto& id : panes) app.a->termFor(id)->Send("clear; cat " + file + "\n");
  if (!app.until([&] {
        for (const auto& id : panes) {
          if (app.a->termFor(id)->Text().find("output-ends") == std::string::npos) return false;
        }
        return true;
      })) {
    return state.SkipWithError("the panes did not show their output");
  }
  app.until([] { return false; }, 1s);

  // The bare window: the same grids with the same output, in a 4 by 4 grid of terminal views.
  std::vector<std::unique_ptr<bareTerm>> terms;
  std::string crlf;
  for (char c : out) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  for (const auto& id : panes) {
    auto b = std::make_unique<bareTerm>(*app.a, id);
    if (!b->t) return state.SkipWithError("a bare terminal could not be made");
    auto [cols, rows] = app.a->termFor(id)->Size();
    b->t->Resize(cols, rows);
    b->t->Feed("\x1b[H\x1b[2J$ clear; cat " + file + "\r\n" + crlf + "$ ");
    terms.push_back(std::move(b));
  }
  // Each terminal at the size its pane's terminal has in the app.
  std::vector<ui::Point> sizes;
  for (const auto& id : panes) {
    vt::view* v = vt::view::of(*app.a->termFor(id));
    sizes.push_back(v == nullptr ? ui::Point{} : v->size);
  }
  drawn bare([&](ui::Context& c) {
    ui::Column(c).Grow(1).Padding(8).Gap(8).Children([&] {
      for (int r = 0; r < 4; ++r) {
        ui::Row(c).Gap(8).Children([&] {
          for (int k = 0; k < 4; ++k) {
            const size_t i = static_cast<size_t>(r * 4 + k);
            vt::View(c, terms[i]->t).Width(sizes[i].X).Height(sizes[i].Y).Shrink(0);
          }
        });
      }
    });
  });
  vt::useWindowPaint(bare.win.rt, vexa::text::shared());
  clk::duration barePaint{};
  clk::duration bareRender{};
  bare.win.paint = [&] {
    auto t0 = clk::now();
    vt::paintWindow(bare.win.rt, bare.sc, bare.win.rt.c.root, kWidth, kHeight, 1, vexa::text::shared());
    auto t1 = clk::now();
    bare.renderer.Invalidate();
    bare.renderer.Render(bare.sc);
    barePaint = clk::now() - t0;
    bareRender = clk::now() - t1;
  };
  for (int i = 0; i < 4; ++i) bare.frame();
  for (int i = 0; i < 4; ++i) app.shown.frame();

  // Both frames paint all sixteen terminals at the same grids, or there is nothing to compare.
  auto paints = [](const std::shared_ptr<vt::Terminal>& t) {
    vt::view* v = vt::view::of(*t);
    return v == nullptr ? 0 : v->paints;
  };
  for (size_t k = 0; k < panes.size(); ++k) {
    auto t = app.a->termFor(panes[k]);
    vt::view* ours = vt::view::of(*t);
    vt::view* alone = vt::view::of(*terms[k]->t);
    if (paints(t) == 0 || ours == nullptr || alone == nullptr) {
      return state.SkipWithError("the app's window never painted every pane's terminal");
    }
    if (ours->cols != alone->cols || ours->rows != alone->rows) {
      return state.SkipWithError("the bare window's terminals have other grids than the app's");
    }
  }
  state.counters["app_glyphs"] = glyphsOf(app.shown.sc);
  state.counters["bare_glyphs"] = glyphsOf(bare.sc);
  state.counters["app_ops"] = static_cast<double>(app.shown.sc.Ops.size());
  // Blurred shadows and effects are what a CPU renderer pays most for.
  auto blurred = [](const vexa::scene::Scene& sc) {
    int b = 0;
    for (const auto& op : sc.Ops) b += op.Blur > 0 ? 1 : 0;
    return b;
  };
  state.counters["app_blurred_ops"] = blurred(app.shown.sc);
  state.counters["bare_blurred_ops"] = blurred(bare.sc);
  state.counters["bare_ops"] = static_cast<double>(bare.sc.Ops.size());

  // How many terminals each frame paints (a frame may keep what did not change).
  auto painted = [&](bool app_) {
    int sum = 0;
    for (size_t k = 0; k < panes.size(); ++k) sum += paints(app_ ? app.a->termFor(panes[k]) : terms[k]->t);
    return sum;
  };
  const int appBefore = painted(true), bareBefore = painted(false);
  clk::duration ours{}, peer{}, oursPaint{}, peerPaint{}, oursRender{}, peerRender{};
  double n = 0;
  for (auto _ : state) {
    auto t0 = clk::now();
    app.shown.frame();
    auto t1 = clk::now();
    bare.frame();
    auto t2 = clk::now();
    ours += t1 - t0;
    peer += t2 - t1;
    oursPaint += app.painted;
    peerPaint += barePaint;
    oursRender += app.rendered;
    peerRender += bareRender;
    n++;
  }
  auto ms = [&](clk::duration d) { return std::chrono::duration<double, std::milli>(d).count() / n; };
  state.counters["app_frame_ms"] = ms(ours);
  state.counters["app_paint_ms"] = ms(oursPaint);
  state.counters["bare_frame_ms"] = ms(peer);
  state.counters["bare_paint_ms"] = ms(peerPaint);
  state.counters["app_render_ms"] = ms(oursRender);
  state.counters["bare_render_ms"] = ms(peerRender);
  // What the last frame drew, so that a faster renderer can show it draws the same pixels.
  auto hashOf = [](const vexa::raster::Image& img) {
    uint32_t h = 2166136261u;
    for (uint8_t b : img.Pix) h = (h ^ b) * 16777619u;
    return static_cast<double>(h);
  };
  state.counters["app_frame_hash"] = hashOf(app.shown.renderer.Image);
  state.counters["bare_frame_hash"] = hashOf(bare.renderer.Image);
  state.counters["app_terminals_painted"] = (painted(true) - appBefore) / n;
  state.counters["bare_terminals_painted"] = (painted(false) - bareBefore) / n;
  bench::ReportRatio(state, ms(ours), ms(peer), 1.2);
}
BENCHMARK(BM_SixteenPanesFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runHeadless(argc, argv); }
