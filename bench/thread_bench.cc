// Opening an agent's thread in the cockpit next to cmark-gfm and pygments in the same run. A
// transcript of 2,000 entries (about 2 MB) in 200 turns: markdown with code blocks, lists and
// tables, reads and commands with their output, and 400 edits with two hunks each, cut from
// this repository's C++ and the system's Python. Ours: the page reply decoded, the display
// items built cold (`ckApplyNewest` runs `buildItems`) and the first frame of the thread tab
// laid out, painted and rendered. The peer: libcmark-gfm rendering every markdown text to
// HTML, plus pygments (pygmentize's library, timed inside one Python process so its start and
// imports are not counted) highlighting every code block and hunk to HTML. Goal: at most 0.5x.
// Each iteration has texts of its own, so no cache of the process carries over. Then the
// rebuild after one more page of ten entries (one more turn) arrives, reported for reading.
// Glyphs are the toolkit's test glyphs, as in the cockpit benchmark.

#include <benchmark/benchmark.h>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/thread/thread.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/ui/components.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace app = dravo::app;
namespace fs = std::filesystem;
using clk = std::chrono::steady_clock;
using json = nlohmann::json;

// The window, the painted frame and the app's `focusW` share these numbers, so the layout and the
// picture stay the same size.
constexpr float width = 1280, height = 800;
// Also the index of the extra turn in `corpus::more`, as the opened turns run from 0 to 199. 200
// turns of ten entries make 2,000, and `openThread` reports failure unless the thread then holds
// exactly `ckThreadEntries`.
constexpr int turns = 200;  // ten entries each

double seconds(clk::duration d) { return std::chrono::duration<double>(d).count(); }

// Lines of real code: the thread room's C++ and the standard library's Python.
struct pool {
  std::vector<std::string> lines;
  std::string lang, ext;
};

// Gathers up to `want` lines from the files of `dir` itself, without descending into
// subdirectories. A directory that cannot be opened gives an empty pool through `ec` rather than
// an exception; the benchmarks check for that before cutting texts.
pool readPool(const std::string& dir, const std::string& ext, const std::string& lang, size_t want) {
  pool p;
  p.lang = lang;
  p.ext = ext;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file() && e.path().extension() == ext) files.push_back(e.path());
  }
  // Directory order is unspecified. Sorting keeps the pool, and so every text cut from it, the
  // same from run to run while the files stay the same.
  std::ranges::sort(files);
  for (const fs::path& f : files) {
    auto text = base::ReadFile(f.string());
    if (!text) continue;
    std::istringstream in(*text);
    for (std::string l; std::getline(in, l) && p.lines.size() < want;) p.lines.push_back(l);
    if (p.lines.size() >= want) break;
  }
  return p;
}

const std::vector<pool>& pools() {
  // Built on the first call and never freed. Both benchmarks call this ahead of their loops, so
  // reading the files stays out of the measured steps. Index 0 is C++ and index 1 is Python;
  // `turnOf` picks between them by the turn's parity.
  static const auto* p = new std::vector<pool>{readPool(NUVI_SOURCE_DIR "/cmd/dravo/thread", ".cc", "cpp", 20000),
                                               readPool("/usr/lib/python3.11", ".py", "python", 20000)};
  return *p;
}

// n lines of the pool from a place picked by k, the first marked with the iteration.
std::vector<std::string> cut(const pool& p, size_t k, size_t n, int iter) {
  std::vector<std::string> out;
  if (p.lines.empty()) return out;
  // The multiplier spreads neighbouring values of k over the pool: with 20,000 lines, k = 3 starts
  // at 23,757 % 20,000 = 3,757. The copy below wraps from the last line to the first, so n may run
  // past the end.
  const size_t from = (k * 7919) % p.lines.size();
  for (size_t i = 0; i < n; i++) out.push_back(p.lines[(from + i) % p.lines.size()]);
  const std::string mark = p.lang == "python" ? "# run " : "// run ";
  // The mark is a comment in the pool's language, such as "// run 2.33 " for iteration 2 and k =
  // 33, put in front of the line already there. Writing to `out[0]` requires n to be at least 1.
  out[0] = mark + std::to_string(iter) + "." + std::to_string(k) + " " + out[0];
  return out;
}

// Ends the last line with a newline too; `markdownText` relies on that to put its closing fence on
// a line of its own.
std::string joined(const std::vector<std::string>& ls) {
  std::string s;
  for (const std::string& l : ls) s += l + "\n";
  return s;
}

// The transcript as the daemon sends it, and what the peers get of it.
struct corpus {
  // `reply` is the page that is opened, `more` the page with one further turn. The counts and the
  // peers' lists below describe `reply` alone once the constructor is done.
  std::string reply, more;
  size_t entries = 0, edits = 0;
  std::vector<std::string> markdown;
  json code = json::array();  // [language, text] pairs

  // Returns the text for the entry and also records it in `markdown`, with its code block in
  // `code`. A call therefore adds to the peers' work, and must be made once per entry.
  std::string markdownText(const pool& p, int turn, int iter) {
    const std::vector<std::string> block = cut(p, static_cast<size_t>(turn) * 3, 24, iter);
    std::string md = "## Step " + std::to_string(turn) + ": tidy the " + p.lang + " helpers\n\n";
    md += "I read `src/part" + std::to_string(turn) + p.ext + "` and found that **the parser** is called from " +
          std::to_string(turn % 9 + 2) + " places; the *fast path* skips it, and ~~the old cache~~ is gone. " +
          "See [the notes](https://example.com/notes/" + std::to_string(turn) + ") for the reasons, and run " +
          "`make test` once more before the next change.\n\n";
    md += "- the reader keeps its limits, `maxEntryText` and `maxDiffLines`\n- the writer goes through a temporary file\n"
          "  - renamed over the old one\n  - never left half written\n- [x] tests pass\n- [ ] the benchmark reports\n\n";
    md += "```" + p.lang + "\n" + joined(block) + "```\n\n";
    md += "| File | Added | Removed | Note |\n|:-----|------:|--------:|:----:|\n";
    for (int r = 0; r < 5; r++) {
      // For turn 1 and r = 2 the row is part7, (13 + 14) % 90 = 27 added, (5 + 6) % 40 = 11
      // removed, "**kept**".
      md += "| `part" + std::to_string(turn * 5 + r) + p.ext + "` | " + std::to_string((turn * 13 + r * 7) % 90) + " | " +
            std::to_string((turn * 5 + r * 3) % 40) + " | " + (r % 2 == 0 ? "**kept**" : "moved") + " |\n";
    }
    md += "\n> The rest of the module keeps its shape; only the helpers moved.\n\n";
    md += "That leaves the callers. Each of them now asks once and keeps the answer, so the second call in a frame "
          "costs a lookup and nothing more; the tests cover the empty case, the error case and the large input.\n";
    code.push_back({p.lang, joined(block)});
    markdown.push_back(md);
    return md;
  }

  // Builds the two hunks of one edit and, as a side effect, gives the peer one text per hunk and
  // counts the edit.
  json diffOf(const pool& p, int turn, int which, int iter) {
    json hunks = json::array();
    int added = 0, removed = 0;
    for (int h = 0; h < 2; h++) {
      // Within a turn the four hunks use offsets 0, 1, 5 and 6 from turn * 11, so each has its own
      // k and its own mark.
      const std::vector<std::string> ls = cut(p, static_cast<size_t>(turn) * 11 + static_cast<size_t>(which) * 5 + static_cast<size_t>(h), 10, iter);
      json lines = json::array();
      std::string text;
      for (size_t i = 0; i < ls.size(); i++) {
        // In each group of five lines, 0 and 1 are context, 2 is removed, 3 and 4 are added. Ten
        // lines give 4 context, 2 removed and 4 added, so an edit totals 8 added and 4 removed.
        const char* op = i % 5 == 2 ? "-" : i % 5 == 3 || i % 5 == 4 ? "+" : " ";
        if (op[0] == '+') added++;
        if (op[0] == '-') removed++;
        lines.push_back({{"op", op}, {"text", ls[i]}});
        text += ls[i] + "\n";
      }
      hunks.push_back({{"old_start", 10 + h * 80}, {"new_start", 10 + h * 80 + added - removed}, {"lines", lines}});
      // The peer gets the hunk as plain source, with added and removed lines together and no +/-
      // signs.
      code.push_back({p.lang, text});
    }
    edits++;
    return {{"file", "src/part" + std::to_string(turn) + "_" + std::to_string(which) + p.ext},
            {"added", added},
            {"removed", removed},
            {"hunks", hunks}};
  }

  // Makes the ten entries of one turn. It also leaves two markdown texts and five code texts (one
  // block, four hunks) for the peers.
  json turnOf(int turn, int iter) {
    const pool& p = pools()[static_cast<size_t>(turn) % pools().size()];
    // Iteration and turn are both in the id, so entries of the next page cannot collide with those
    // of the open. A call and its result are tied by a shared `tool_id`.
    const std::string id = std::to_string(iter) + "-" + std::to_string(turn) + "-";
    const int64_t at = 1'700'000'000'000 + int64_t{turn} * 60'000;
    json out = json::array();
    // Stamps an entry from its place in the turn, so the order of the calls is the order in time.
    // Ten entries span 9,000 and turns lie 60,000 apart, so turns do not overlap.
    auto add = [&](json e) {
      e["at"] = at + static_cast<int64_t>(out.size()) * 1000;
      out.push_back(std::move(e));
    };
    add({{"id", id + "u"}, {"kind", "text"}, {"role", "user"}, {"text", "Now tidy the helpers of part " + std::to_string(turn) + ", please."}});
    add({{"id", id + "a"}, {"kind", "text"}, {"role", "assistant"}, {"text", markdownText(p, turn, iter)}});
    add({{"id", id + "c1"}, {"kind", "tool_call"}, {"tool", "Read"}, {"target", "src/part" + std::to_string(turn) + p.ext},
         {"tool_id", id + "t1"}});
    // The output read here goes into the reply but not into `code`: the highlighting peer is given
    // code blocks and hunks alone.
    add({{"id", id + "r1"}, {"kind", "tool_result"}, {"tool_id", id + "t1"}, {"text", joined(cut(p, static_cast<size_t>(turn) * 17, 70, iter))}});
    add({{"id", id + "c2"}, {"kind", "tool_call"}, {"tool", "Bash"}, {"target", "make -j8 test"}, {"tool_id", id + "t2"}});
    std::string out2;
    for (int i = 0; i < 18; i++) out2 += "[" + std::to_string(i + 1) + "/18] Building CXX object src/part" + std::to_string(turn) + "_" + std::to_string(i) + ".o\n";
    out2 += "100% tests passed, 0 tests failed out of 212\n";
    add({{"id", id + "r2"}, {"kind", "tool_result"}, {"tool_id", id + "t2"}, {"text", out2}});
    add({{"id", id + "e1"}, {"kind", "tool_call"}, {"tool", "Edit"}, {"tool_id", id + "t3"}, {"diff", diffOf(p, turn, 0, iter)}});
    add({{"id", id + "r3"}, {"kind", "tool_result"}, {"tool_id", id + "t3"}, {"text", "The file was updated."}});
    add({{"id", id + "e2"}, {"kind", "tool_call"}, {"tool", "Edit"}, {"diff", diffOf(p, turn, 1, iter)}});
    std::string close = "Done with part " + std::to_string(turn) + ": the helpers moved and `make test` passes.";
    // Recorded by hand, since this text does not pass through `markdownText`.
    markdown.push_back(close);
    add({{"id", id + "a2"}, {"kind", "text"}, {"role", "assistant"}, {"text", close}});
    return out;
  }

  explicit corpus(int iter) {
    json all = json::array();
    for (int t = 0; t < turns; t++) {
      for (json& e : turnOf(t, iter)) all.push_back(std::move(e));
    }
    // Must be read before `all` is moved into the reply on the next line.
    entries = all.size();
    reply = json{{"entries", std::move(all)}, {"cursor", "c" + std::to_string(turns)}, {"more", false}}.dump();
    // The peers get the opened thread's texts only; the next page is for the rebuild.
    const size_t md = markdown.size(), cd = code.size(), ed = edits;
    // `turnOf` appends to the peers' lists here as well: markdown goes from 400 to 402 texts, code
    // from 1,000 to 1,005 and edits from 400 to 402. The lines below cut them back to the saved
    // sizes.
    more = json{{"entries", turnOf(turns, iter)}, {"cursor", "c" + std::to_string(turns + 1)}}.dump();
    markdown.resize(md);
    edits = ed;
    code.erase(code.begin() + static_cast<ptrdiff_t>(cd), code.end());
  }
};

// libcmark-gfm with the GitHub extensions: every text to HTML.
double cmarkSeconds(const std::vector<std::string>& texts) {
  // Registration happens once per process and before the clock starts, so it is not charged to the
  // peer.
  static bool once = [] {
    cmark_gfm_core_extensions_ensure_registered();
    return true;
  }();
  (void)once;
  const auto t0 = clk::now();
  size_t total = 0;
  for (const std::string& text : texts) {
    const int opts = CMARK_OPT_UNSAFE;
    cmark_parser* p = cmark_parser_new(opts);
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
      // Extensions belong to a parser and have to be attached before it is fed. A name that is not
      // registered is passed over, and its syntax would then come out as ordinary text.
      if (cmark_syntax_extension* e = cmark_find_syntax_extension(name)) cmark_parser_attach_syntax_extension(p, e);
    }
    cmark_parser_feed(p, text.data(), text.size());
    cmark_node* doc = cmark_parser_finish(p);
    // The renderer needs the parser's extension list to write tables and the like, so the parser
    // is freed after this call.
    char* html = cmark_render_html(doc, opts, cmark_parser_get_syntax_extensions(p));
    total += std::strlen(html);
    std::free(html);
    cmark_node_free(doc);
    cmark_parser_free(p);
  }
  benchmark::DoNotOptimize(total);
  return seconds(clk::now() - t0);
}

// pygments highlighting every [language, text] pair to HTML; negative when it cannot run.
double pygmentsSeconds(const json& code, const std::string& dir) {
  // The texts travel through a file, which the script loads before starting its own clock.
  // Creating the lexers and the formatter does fall inside the measured time.
  const std::string file = dir + "/code.json";
  if (!base::WriteFile(file, code.dump())) return -1;
  base::ProcessSpec py;
  py.argv = {"/usr/bin/python3", "-c",
             "import sys,json,time\n"
             "from pygments import highlight\n"
             "from pygments.lexers import get_lexer_by_name\n"
             "from pygments.formatters import HtmlFormatter\n"
             "items=json.load(open(sys.argv[1]))\n"
             "t0=time.perf_counter()\n"
             "lx={}; fm=HtmlFormatter(); n=0\n"
             "for lang,text in items:\n"
             "  if lang not in lx: lx[lang]=get_lexer_by_name(lang)\n"
             "  n+=len(highlight(text,lx[lang],fm))\n"
             "print(time.perf_counter()-t0)\n",
             file};
  py.deadline = base::TimeAfter(base::SystemClock().Now(), 5min);
  auto r = base::RunProcess(py);
  if (!r || !r->Success()) return -1;
  // Output that is not a number gives 0, which is why the caller treats 0 as a failure along with
  // -1.
  return std::strtod(r->stdout_data.c_str(), nullptr);
}

// The thread tab of one agent in a window painted and rendered every frame.
struct threadScene {
  threadScene() : env({"DRAVO_HOME", "DRAVO_CONFIG", "HOME", "XDG_CONFIG_HOME"}) {
    // Set before the app is created, so whatever it reads from these variables leads into the
    // temporary directory and not to the user's own data.
    env.Set("DRAVO_HOME", tmp.path() + "/data");
    env.Set("DRAVO_CONFIG", tmp.path() + "/config");
    env.Set("HOME", tmp.path() + "/home");
    env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
    app::appDeps d;
    d.later = std::make_unique<app::Later>();
    a = std::make_shared<app::App>(std::move(d));
    a->init();
    a->ck.open = true;
    a->ck.focusW = width;
    ag.Session = "s1";
    ag.Window = "p1";
    ag.Name = "claude";
    ag.Harness = "claude-code";
    ag.State = "idle";
    t = std::make_shared<app::ckThread>();
    // Copies the agent, so its fields have to be filled in first.
    t->agent = ag;
    ui::installPainter(win.rt);
    // The runtime holds the address of a member, and the callbacks capture `this`; the scene must
    // stay where it was constructed.
    ui::paintOf(win.rt).text = &glyphs;
    win.paint = [this] {
      ui::paintFrame(win.rt, sc, win.rt.c.root, width, height, 1);
      ours.Invalidate();
      ours.Render(sc);
    };
  }
  // The window's content. Until `shown` is set it draws nothing, which leaves the first layout of
  // the thread to the frame that `openThread` measures.
  void build(ui::Context& c) {
    const app::palette pal = app::lookFor(c)->pal;
    if (shown) ui::Column(c).Fill().AlignItems(ui::Stretch).Children([&] { a->threadView(c, pal, ag); });
    // The queue is taken out before it is run, so a callback that queues another does not change
    // the list being walked; the new one waits for the next build. The explicit clear is needed
    // because a moved-from container has no guaranteed contents.
    auto run = std::move(a->later);
    a->later.clear();
    for (auto& fn : run) fn();
  }
  void frame() {
    // Moves the window's own clock on, so frames are 16 ms apart for the code without any real
    // waiting.
    win.clock.Advance(16ms);
    win.frame();
  }

  base::testutil::TempDir tmp{"dravo-thread-bench"};
  base::testutil::ScopedEnv env;
  std::shared_ptr<app::App> a;
  dravo::client::Agent ag;
  std::shared_ptr<app::ckThread> t;
  bool shown = false;
  ui::testing::window win{[this](ui::Context& c) { build(c); }, width, height};
  ui::testing::fakeText glyphs;
  vexa::scene::Scene sc;
  vexa::raster::Renderer ours;
};

// The open: decoded, built and drawn once; the seconds of each step.
struct opened {
  double decode = 0, build = 0, frame = 0;
  // Stays false when the page cannot be read, when the thread does not hold exactly
  // `ckThreadEntries` entries, or when no items were built.
  bool ok = false;
};

// Takes four clock readings around three steps: decoding the reply, building the items, drawing
// the first frame. The scene must be new, with `shown` still false, or the last step would not be
// a first frame.
opened openThread(threadScene& s, const std::string& reply) {
  opened o;
  const auto t0 = clk::now();
  auto page = app::transcript::readPage(reply);
  const auto t1 = clk::now();
  if (!page) {
    std::fprintf(stderr, "%s\n", page.error().Message().c_str());
    return o;
  }
  app::ckApplyNewest(*s.t, page, false);
  // The key comes from the same agent that `build` hands to `threadView`. Storing the thread
  // counts towards the build step.
  s.a->ck.threads[app::threadKey(s.ag.Session, s.ag.Window)] = s.t;
  const auto t2 = clk::now();
  s.shown = true;
  s.frame();
  const auto t3 = clk::now();
  o.decode = seconds(t1 - t0);
  o.build = seconds(t2 - t1);
  o.frame = seconds(t3 - t2);
  // Checked after the last clock reading, so it costs the measurement nothing.
  o.ok = s.t->entries.size() == app::ckThreadEntries && !s.t->items.empty();
  return o;
}

void BM_ThreadOpenAgainstCmarkAndPygments(benchmark::State& state) {
  // An empty pool would make `cut` return nothing, and both sides would be timed on texts without
  // code.
  if (pools()[0].lines.empty() || pools()[1].lines.empty()) return state.SkipWithError("no code to cut the texts from");
  base::testutil::TempDir dir{"dravo-thread-bench-peer"};
  double decode = 0, build = 0, frame = 0, cm = 0, pyg = 0;
  size_t bytes = 0, entries = 0, edits = 0, items = 0;
  int iter = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The corpus and the scene are made anew while timing is paused; the iteration number marks
    // the cut code and the ids.
    const corpus co(++iter);
    threadScene s;
    state.ResumeTiming();
    const opened o = openThread(s, co.reply);
    if (!o.ok) return state.SkipWithError("the page did not open");
    state.PauseTiming();
    decode += o.decode;
    build += o.build;
    frame += o.frame;
    // The peers run on this iteration's texts right after the open, with the benchmark's timer
    // paused. Their cost reaches the result through their own clocks.
    cm += cmarkSeconds(co.markdown);
    const double p = pygmentsSeconds(co.code, dir.path());
    if (p <= 0) return state.SkipWithError("pygments did not run (./dev setup installs python3-pygments)");
    pyg += p;
    // Sizes are overwritten rather than summed, so the counters show the last iteration's.
    bytes = co.reply.size();
    entries = co.entries;
    edits = co.edits;
    items = s.t->items.size();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["mb"] = static_cast<double>(bytes) / 1e6;
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["edits"] = static_cast<double>(edits);
  state.counters["items"] = static_cast<double>(items);
  state.counters["decode_ms"] = decode * 1000 / n;
  state.counters["build_ms"] = build * 1000 / n;
  state.counters["frame_ms"] = frame * 1000 / n;
  state.counters["ours_ms"] = (decode + build + frame) * 1000 / n;
  state.counters["cmark_ms"] = cm * 1000 / n;
  state.counters["pygments_ms"] = pyg * 1000 / n;
  // Both sides are totals over the same iterations, so the ratio needs no division by n.
  bench::ReportRatio(state, decode + build + frame, cm + pyg, 0.5);
}
BENCHMARK(BM_ThreadOpenAgainstCmarkAndPygments)->Unit(benchmark::kMillisecond)->Iterations(5);

// One more page after the open: decoded, appended, the items rebuilt and the frame drawn.
void BM_ThreadRebuildAfterOnePage(benchmark::State& state) {
  if (pools()[0].lines.empty() || pools()[1].lines.empty()) return state.SkipWithError("no code to cut the texts from");
  double rebuild = 0, open = 0;
  // Iterations count from 101 here, while the open benchmark uses 1 to 5, so the marked texts of
  // the two differ even within one process.
  int iter = 100;
  for (auto _ : state) {
    state.PauseTiming();
    const corpus co(++iter);
    threadScene s;
    const opened o = openThread(s, co.reply);
    if (!o.ok) return state.SkipWithError("the page did not open");
    // Draws a few frames before the clock starts, so that the rebuild is measured on a thread
    // already on screen and not on one just opened.
    for (int i = 0; i < 3; i++) s.frame();
    state.ResumeTiming();
    const auto t0 = clk::now();
    auto page = app::transcript::readPage(co.more);
    if (!page) return state.SkipWithError("the next page did not read");
    // The flag is true here and false in `openThread`: this page is added to the entries held
    // instead of opening the thread.
    app::ckApplyNewest(*s.t, page, true);
    s.frame();
    rebuild += seconds(clk::now() - t0);
    // The open was not part of the timed stretch; its own three readings are summed to give the
    // rebuild something to be compared with.
    open += o.decode + o.build + o.frame;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rebuild_ms"] = rebuild * 1000 / n;
  state.counters["open_ms"] = open * 1000 / n;
  // A value of 0.1 would mean that taking in one more turn costs a tenth of opening the whole
  // thread. It is set without a goal.
  bench::SetRatio(state, "of_open", rebuild, open);
}
BENCHMARK(BM_ThreadRebuildAfterOnePage)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
