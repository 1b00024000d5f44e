// Scrolling the code editor over a 100,000-line real source file a line per frame, wrap off
// and on: layout and paint per frame, against shaping the same visible lines with the text
// engine (shaped afresh every frame) and drawing them with the painter in the same run. The first frame is reported
// apart (it measures the advance tables and, with wrap on, the rows near the view).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/editor_scene.h"
#include "bench/report.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/textlink.h"

namespace {

using namespace vexa;
using clk = std::chrono::steady_clock;
constexpr int frames = 1000;

std::string source() {
  std::string here = __FILE__;
  std::string root = here.substr(0, here.rfind("/bench/"));
  std::ifstream f(root + "/vexa/ui/editor/view.cc");
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string one = ss.str();
  if (one.find('\n') == std::string::npos) {
    std::fprintf(stderr, "no source file at %s (run from the build folder)\n", root.c_str());
    std::exit(1);
  }
  std::string out;
  int64_t lines = 0;
  while (lines < 100000) {
    for (char c : one) {
      out.push_back(c);
      if (c == '\n' && ++lines == 100000) break;
    }
  }
  return out;
}

const std::string& text() {
  static const std::string t = source();
  return t;
}

using scene = bench::editorScene;

void run(benchmark::State& state, bool wrap) {
  // Both sides shape with the process's text system, as in a window.
  ui::installSystemText();
  double ours = 0, peer = 0, first = 0;
  for (auto _ : state) {
    editor::State st;
    st.Font.Family = "DejaVu Sans Mono";
    st.Font.Size = 13;
    st.Buffer = editor::NewBuffer(text());
    st.Buffer->SetLanguage(editor::LanguageFor("view.cc"));
    st.SoftWrap = wrap;
    st.ensure();
    scene ed;
    ed.draw = [&](ui::Painter& p, ui::Rect r) { st.ed.paint(p, r); };
    for (int i = 0; i <= frames; ++i) {
      st.ed.init(st.Buffer, st.options(), ui::LightTheme());
      st.ed.sync();
      st.ed.setScroll(st.ed.view.heights.top(i));
      const double before = ed.seconds;
      ed.win.frame();
      if (i == 0) first += ed.seconds - before, ed.seconds = before;
    }
    ours += ed.seconds;

    // The peer: the same lines shaped afresh and drawn, each frame.
    auto snap = st.Buffer->Snapshot();
    scene direct;
    int top = 0;
    const float lh = st.ed.view.lineHeight;
    const auto style = st.ed.view.style;
    vexa::text::System& sys = ui::sharedSystemText().system();
    direct.draw = [&](ui::Painter& p, ui::Rect r) {
      const int rows = static_cast<int>(r.H / lh) + 1;
      for (int k = 0; k < rows; ++k) {
        ui::textRequest req;
        req.Text = snap.Line(top + k);
        req.Style = style;
        req.NoWrap = !wrap;
        req.Width = wrap ? r.W - 80 : 0;
        req.KeepSpaces = true;
        // The engine shapes the line afresh (its cache skipped); the copy drawn comes from the
        // window's measurer as any element's text does.
        vexa::text::Params params;
        params.Text = req.Text;
        params.Style.Family = style.Family;
        params.Style.Size = style.Size;
        params.NoWrap = req.NoWrap;
        params.Width = req.Width;
        params.KeepSpaces = true;
        benchmark::DoNotOptimize(sys.Shape(params));
        auto l = ui::sharedMeasurer().layout(req);
        p.TextLine(l.get(), r.X + 80, r.Y + static_cast<float>(k) * lh + lh * 0.75f,
                   [](int) { return ui::Color{20, 20, 20, 255}; });
      }
    };
    for (int i = 1; i <= frames; ++i) {
      top = i;
      direct.win.frame();
    }
    peer += direct.seconds;
    state.SetIterationTime(ed.seconds / frames);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["frame_us"] = ours / n / frames * 1e6;
  state.counters["peer_frame_us"] = peer / n / frames * 1e6;
  state.counters["first_frame_ms"] = first / n * 1e3;
  bench::ReportRatio(state, ours, peer, 0.5);
}

void BM_ScrollWrapOff(benchmark::State& state) { run(state, false); }
void BM_ScrollWrapOn(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_ScrollWrapOff)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(BM_ScrollWrapOn)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
