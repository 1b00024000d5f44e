// The cockpit's changes tab next to git in the same run. A change of about 20,000 lines in 200
// files taken from this repository's own history (the newest commits back to where 200 files
// changed, the first 200 of them): the first frame (the reply read, the files converted, the
// page laid out and painted) against `git diff --color=always` writing the same change (goal:
// at most 1x), and a steady frame while the page scrolls against the same git run (goal: at
// most 0.1x). Glyphs are the toolkit's test glyphs, as in the cockpit benchmark.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "base/textutil.h"
#include "bench/report.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/thread/review.h"
#include "standin/kelvo/review.h"
#include "vexa/internal/raster/raster.h"
#include "vexa/ui/components.h"
#include "vexa/ui/faketext_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/ui/painter.h"

namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace app = dravo::app;
using clk = std::chrono::steady_clock;
using json = nlohmann::json;

constexpr float width = 1280, height = 800;
constexpr size_t wantFiles = 200;
constexpr int wantLines = 20000;

double seconds(clk::duration d) { return std::chrono::duration<double>(d).count(); }

base::Result<std::string> git(std::vector<std::string> args, size_t keep = 0) {
  base::ProcessSpec spec;
  spec.argv = {"git"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.dir = NUVI_SOURCE_DIR;
  spec.env_add = {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null"};
  spec.stdout_limit = keep;
  auto r = base::RunProcess(spec);
  if (!r) return base::Err(r.error());
  if (r->exit_code != 0) return base::Err(base::Errorf("git %s: exit %d", args.front(), r->exit_code));
  return std::move(r->stdout_data);
}

// The change: a range of commits and the paths of it, cut to 200 files and 20,000 lines.
struct change {
  std::string from, to = "HEAD";
  std::vector<std::string> paths;
  std::string reply;  // as the daemon sends "review-diff"
  int lines = 0;
  std::string err;

  change() {
    for (int back = 1; back <= 400 && paths.size() < wantFiles; back++) {
      from = "HEAD~" + std::to_string(back);
      auto names = git({"diff", "--no-renames", "--name-only", "-z", from, to});
      if (!names) {
        err = names.error().Message();
        return;
      }
      paths.clear();
      for (std::string_view p : base::text::Split(*names, '\0')) {
        if (!p.empty() && paths.size() < wantFiles) paths.emplace_back(p);
      }
    }
    auto files = standin::kelvo::CheckpointChanges(NUVI_SOURCE_DIR, from, to, paths);
    if (!files) {
      err = files.error().Message();
      return;
    }
    // At most 20,000 lines over all files, as git then writes them too: the files that fit.
    json kept = json::array();
    std::vector<std::string> keptPaths;
    for (json& f : *files) {
      int n = 0;
      for (const json& h : f["hunks"]) n += static_cast<int>(h["lines"].size());
      if (lines + n > wantLines && !kept.empty()) continue;
      lines += n;
      keptPaths.push_back(f["path"]);
      kept.push_back(std::move(f));
    }
    paths = std::move(keptPaths);
    reply = json{{"base", from}, {"files", std::move(kept)}, {"notes", json::array()}}.dump();
  }
  double gitSeconds() const {
    std::vector<std::string> args = {"diff", "--no-renames", "--color=always", from, to, "--"};
    args.insert(args.end(), paths.begin(), paths.end());
    const auto t0 = clk::now();
    auto r = git(args, 1);
    return r ? seconds(clk::now() - t0) : -1;
  }
};

const change& theChange() {
  static const auto* c = new change;
  return *c;
}

// The changes tab of one agent in a window painted and rendered every frame.
struct tabScene {
  tabScene() : env({"DRAVO_HOME", "DRAVO_CONFIG", "HOME", "XDG_CONFIG_HOME"}) {
    env.Set("DRAVO_HOME", tmp.path() + "/data");
    env.Set("DRAVO_CONFIG", tmp.path() + "/config");
    env.Set("HOME", tmp.path() + "/home");
    env.Set("XDG_CONFIG_HOME", tmp.path() + "/cfg");
    app::appDeps d;
    d.later = std::make_unique<app::Later>();
    a = std::make_shared<app::App>(std::move(d));
    a->init();
    ag.Session = "s1";
    ag.Window = "p1";
    ag.Name = "claude";
    ag.Harness = "claude-code";
    ui::installPainter(win.rt);
    ui::paintOf(win.rt).text = &glyphs;
    win.paint = [this] {
      ui::paintFrame(win.rt, sc, win.rt.c.root, width, height, 1);
      ours.Invalidate();
      ours.Render(sc);
    };
  }
  // The reply read into the agent's page, as the fetch does.
  bool load(const std::string& reply) {
    auto got = app::readDiffReply(reply);
    if (!got) return false;
    auto d = std::make_shared<app::ckDiff>();
    d->base = std::move(got->base);
    d->files = std::move(got->files);
    d->notes = std::move(got->notes);
    a->tabsState().changes[ag.Key()] = d;
    page = d;
    return true;
  }
  void build(ui::Context& c) {
    const app::palette pal = app::lookFor(c)->pal;
    ui::Column(c).Fill().AlignItems(ui::Stretch).Children([&] { a->changesView(c, pal, ag); });
  }
  void frame() {
    win.clock.Advance(16ms);
    win.frame();
  }

  base::testutil::TempDir tmp{"dravo-changes-bench"};
  base::testutil::ScopedEnv env;
  std::shared_ptr<app::App> a;
  dravo::client::Agent ag;
  std::shared_ptr<app::ckDiff> page;
  ui::testing::window win{[this](ui::Context& c) { build(c); }, width, height};
  ui::testing::fakeText glyphs;
  vexa::scene::Scene sc;
  vexa::raster::Renderer ours;
};

void BM_ChangesTabFirstFrameAgainstGitDiff(benchmark::State& state) {
  const change& ch = theChange();
  if (!ch.err.empty() || ch.paths.empty()) return state.SkipWithError(ch.err.empty() ? "no change found" : ch.err.c_str());
  double ours = 0, peer = 0;
  for (auto _ : state) {
    tabScene t;
    const auto t0 = clk::now();
    if (!t.load(ch.reply)) return state.SkipWithError("the reply did not read");
    t.frame();
    ours += seconds(clk::now() - t0);
    const double g = ch.gitSeconds();
    if (g < 0) return state.SkipWithError("git diff failed");
    peer += g;
  }
  state.counters["files"] = static_cast<double>(ch.paths.size());
  state.counters["lines"] = ch.lines;
  state.counters["ours_ms"] = ours * 1000 / static_cast<double>(state.iterations());
  state.counters["git_ms"] = peer * 1000 / static_cast<double>(state.iterations());
  bench::ReportRatio(state, ours, peer, 1.0);
}
BENCHMARK(BM_ChangesTabFirstFrameAgainstGitDiff)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChangesTabScrolledFrameAgainstGitDiff(benchmark::State& state) {
  const change& ch = theChange();
  if (!ch.err.empty() || ch.paths.empty()) return state.SkipWithError(ch.err.empty() ? "no change found" : ch.err.c_str());
  tabScene t;
  if (!t.load(ch.reply)) return state.SkipWithError("the reply did not read");
  for (int i = 0; i < 4; i++) t.frame();
  const double peer = ch.gitSeconds();
  if (peer < 0) return state.SkipWithError("git diff failed");
  double ours = 0, frames = 0;
  for (auto _ : state) {
    // Down the page a wheel step at a time, back to the top at its end.
    app::ckDiff& d = *t.page;
    float y = d.scroll.Y + 120;
    if (y >= d.scroll.MaxY) y = 0;
    d.scroll.target = d.scroll.shown = y;
    d.scroll.Y = y;
    const auto t0 = clk::now();
    t.frame();
    ours += seconds(clk::now() - t0);
    frames++;
  }
  state.counters["frame_ms"] = ours * 1000 / frames;
  state.counters["git_ms"] = peer * 1000;
  bench::ReportRatio(state, ours / frames, peer, 0.1);
}
BENCHMARK(BM_ChangesTabScrolledFrameAgainstGitDiff)->Unit(benchmark::kMillisecond);

}  // namespace
