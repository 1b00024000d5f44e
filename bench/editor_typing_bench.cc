// Typing into the code editor at line 50,000 of a 100,000-line real source file (letters,
// Enter, Backspace), each key followed by a frame (sync, re-highlighting, layout, paint),
// against a plain rope insert with the visible lines shaped by the text engine and drawn anew,
// in the same run.
// Also reported: a key typed at 100 carets, and replace all over 100,000 matches.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/editor_scene.h"
#include "bench/report.h"
#include "vexa/internal/rope/text.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/textlink.h"

namespace {

using namespace vexa;
using clk = std::chrono::steady_clock;
constexpr int keys = 600;
constexpr int64_t atLine = 50000;

std::string source() {
  std::string here = __FILE__;
  const size_t cut = here.rfind("bench/");
  std::string root = cut == std::string::npos ? std::string() : here.substr(0, cut);
  std::ifstream f(root + "vexa/ui/editor/view.cc");
  std::stringstream ss;
  ss << f.rdbuf();
  const std::string one = ss.str();
  if (one.empty()) std::abort();  // run from the source tree or a build tree inside it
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

// The key at step i: a word of letters, then Enter, then a Backspace now and then.
std::string keyAt(int i) {
  const int k = i % 12;
  if (k == 10) return "\n";
  if (k == 11) return "\b";
  return std::string(1, static_cast<char>('a' + k));
}

editor::State newState() {
  editor::State st;
  st.Buffer = editor::NewBuffer(text());
  st.Buffer->SetLanguage(editor::LanguageFor("view.cc"));
  st.ensure();
  return st;
}

void type(editor::State& st, const std::string& k) {
  if (k == "\b") st.Run(editor::Backspace);
  else if (k == "\n") st.Run(editor::Newline);
  else st.Insert(k);
}

void BM_TypingAtLine50000(benchmark::State& state) {
  double ours = 0, peer = 0;
  for (auto _ : state) {
    editor::State st = newState();
    const int64_t at = st.Buffer->Offset({atLine, 0});
    st.Select(at, at);
    scene ed;
    ed.draw = [&](ui::Painter& p, ui::Rect r) { st.ed.paint(p, r); };
    st.ed.setScroll(st.ed.view.heights.top(atLine - 10));
    ed.win.frame();  // the first frame measures the advance tables
    ed.seconds = 0;
    for (int i = 0; i < keys; ++i) {
      const auto t0 = clk::now();
      type(st, keyAt(i));
      st.ed.init(st.Buffer, st.options(), ui::LightTheme());
      st.ed.sync();
      ed.seconds += std::chrono::duration<double>(clk::now() - t0).count();
      ed.win.frame();
    }
    ours += ed.seconds;

    // The peer: the same keys into a plain rope, the visible lines shaped and drawn anew.
    rope::Text r = rope::New(text());
    int64_t caret = r.LineStart(atLine);
    scene direct;
    const float lh = st.ed.view.lineHeight;
    const auto style = st.ed.view.style;
    vexa::text::System& sys = ui::sharedSystemText().system();
    direct.draw = [&](ui::Painter& p, ui::Rect box) {
      const int rows = static_cast<int>(box.H / lh) + 1;
      const int64_t top = r.LineOf(caret) - 10;
      for (int k = 0; k < rows; ++k) {
        ui::textRequest req;
        req.Text = r.Line(top + k);
        req.Style = style;
        req.NoWrap = true;
        req.KeepSpaces = true;
        // Shaped afresh by the text engine (its cache skipped), as the scrolling benchmark's
        // peer does; the copy drawn comes from the window's measurer as any element's text does.
        vexa::text::Params params;
        params.Text = req.Text;
        params.Style.Family = style.Family;
        params.Style.Size = style.Size;
        params.NoWrap = true;
        params.KeepSpaces = true;
        benchmark::DoNotOptimize(sys.Shape(params));
        auto l = ui::sharedMeasurer().layout(req);
        p.TextLine(l.get(), box.X + 80, box.Y + static_cast<float>(k) * lh + lh * 0.75f,
                   [](int) { return ui::Color{20, 20, 20, 255}; });
      }
    };
    for (int i = 0; i < keys; ++i) {
      const auto t0 = clk::now();
      const std::string k = keyAt(i);
      if (k == "\b") {
        r = r.Replace(caret - 1, caret, "");
        --caret;
      } else {
        r = r.Replace(caret, caret, k);
        caret += static_cast<int64_t>(k.size());
      }
      direct.seconds += std::chrono::duration<double>(clk::now() - t0).count();
      direct.win.frame();
    }
    peer += direct.seconds;
    state.SetIterationTime(ed.seconds / keys);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["key_us"] = ours / n / keys * 1e6;
  state.counters["peer_key_us"] = peer / n / keys * 1e6;
  bench::ReportRatio(state, ours, peer, 0.5);
}

void BM_TypingAt100Carets(benchmark::State& state) {
  double total = 0;
  constexpr int n = 200;
  for (auto _ : state) {
    editor::State st = newState();
    std::vector<editor::Selection> carets;
    for (int64_t i = 0; i < 100; ++i) {
      const int64_t at = st.Buffer->Offset({atLine + i, 0});
      carets.push_back({at, at});
    }
    st.SetSelections(carets);
    scene ed;
    ed.draw = [&](ui::Painter& p, ui::Rect r) { st.ed.paint(p, r); };
    st.ed.setScroll(st.ed.view.heights.top(atLine - 10));
    ed.win.frame();
    ed.seconds = 0;
    for (int i = 0; i < n; ++i) {
      const auto t0 = clk::now();
      type(st, keyAt(i));
      st.ed.init(st.Buffer, st.options(), ui::LightTheme());
      st.ed.sync();
      ed.seconds += std::chrono::duration<double>(clk::now() - t0).count();
      ed.win.frame();
    }
    total += ed.seconds;
    state.SetIterationTime(ed.seconds / n);
  }
  state.counters["key_us"] = total / static_cast<double>(state.iterations()) / n * 1e6;
}

void BM_ReplaceAll100000(benchmark::State& state) {
  std::string big;
  for (int i = 0; i < 100000; ++i) big += "value" + std::to_string(i % 10) + " = x;\n";
  double total = 0;
  for (auto _ : state) {
    editor::State st;
    st.Buffer = editor::NewBuffer(big);
    st.ensure();
    st.ed.find.open = true;
    st.ed.find.query = "value";
    st.ed.find.replace = "name";
    const auto t0 = clk::now();
    st.ed.findSearch();
    st.ed.findReplaceAll();
    st.ed.sync();
    const double s = std::chrono::duration<double>(clk::now() - t0).count();
    total += s;
    state.SetIterationTime(s);
  }
  state.counters["ms"] = total / static_cast<double>(state.iterations()) * 1e3;
}

}  // namespace

BENCHMARK(BM_TypingAtLine50000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(BM_TypingAt100Carets)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);
BENCHMARK(BM_ReplaceAll100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
