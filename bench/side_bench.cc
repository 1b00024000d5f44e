// The right side's file work next to programs doing the same work, in the same run, with the
// app connected to the stand-in daemon and its session standing in the benchmark's folder.
// Saving a 16 MiB file from the viewer (the hash check, "fs.write", the temporary file and the
// rename, until the buffer is marked saved) against `sha256sum`, `cp` and `mv` on the same file
// (goal: at most 1.5x). The Changes tab's first frame on a repository with 2,000 changed files
// (the fetch, the tree and the list, from the tab's opening to the frame that draws the list)
// against `git status --porcelain` and `git diff --numstat` on it (goal: at most 1.3x).

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/process.h"
#include "bench/paneapp.h"
#include "bench/report.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/side/side.h"

namespace {

using namespace std::chrono_literals;
using bench::clk;
namespace app = dravo::app;
namespace sk = standin::kelvo::testing;

constexpr size_t fileBytes = 16u << 20;
constexpr int changedFiles = 2000;

double seconds(clk::duration d) { return std::chrono::duration<double>(d).count(); }

// A program run to its end in dir: its seconds, or -1 when it failed.
double timed(std::vector<std::string> argv, const std::string& dir) {
  base::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.dir = dir;
  spec.env_add = {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null"};
  spec.stdout_limit = 1;
  const auto t0 = clk::now();
  auto r = base::RunProcess(spec);
  const double s = seconds(clk::now() - t0);
  return r && r->exit_code == 0 ? s : -1;
}

// The app and the stand-in daemon with one session whose pane stands in a folder.
struct sideApp : bench::paneApp {
  // The session in dir, selected; false when it did not come up.
  bool sessionIn(const std::string& dir) {
    if (!why.empty()) return false;
    sk::Client cl(daemon.socket());
    if (!cl.Hello().contains("result")) return false;
    auto made = cl.Call("new-session", {{"name", "side"}, {"window", true}, {"cwd", dir}});
    sid = made["result"].value("session_id", "");
    pane = made["result"].value("window", "");
    if (sid.empty() || !until([&] {
          const dravo::proto::Session* s = a->sessionByID(sid);
          return s && !s->Panes.empty() && s->Panes[0].Dir == dir;
        })) {
      return false;
    }
    a->selectSession(sid);
    return true;
  }
  // Runs posted work, without drawing, until ok holds.
  bool settle(const std::function<bool()>& ok, std::chrono::seconds wait = 120s) {
    for (auto end = clk::now() + wait; clk::now() < end;) {
      q->drain();
      if (ok()) return true;
      std::this_thread::sleep_for(20us);
    }
    return ok();
  }
  const dravo::proto::Session& session() { return *a->sessionByID(sid); }

  std::string sid, pane;
};

void BM_SaveSixteenMiBAgainstSha256sumCpMv(benchmark::State& state) {
  sideApp t;
  const std::string dir = t.tmp.path() + "/work";
  const std::string path = dir + "/big.txt";
  std::string text;
  text.reserve(fileBytes);
  for (int i = 0; text.size() < fileBytes; i++) text += "line " + std::to_string(i) + " of the file to save, in ASCII\n";
  text.resize(fileBytes - 1);
  text += "\n";
  if (!base::MkdirAll(dir, 0755) || !base::WriteFile(path, text)) return state.SkipWithError("cannot write the file");
  if (!t.sessionIn(dir)) return state.SkipWithError(t.why.empty() ? "the session did not come up" : t.why.c_str());
  auto fv = std::make_shared<app::fileView>();
  fv->pane = t.pane;
  fv->path = path;
  fv->rel = "big.txt";
  t.a->openView(t.session(), "files", fv);
  t.a->refreshFile(t.session(), fv);
  if (!t.settle([&] { return fv->st != nullptr && !fv->busy; })) return state.SkipWithError("the file did not load");
  double ours = 0, peer = 0;
  int n = 0;
  for (auto _ : state) {
    // One character changed, so that the file's length stays.
    fv->st->Buffer->Edit({{0, 1, n % 2 ? "l" : "L"}});
    const auto t0 = clk::now();
    t.a->saveFocused(t.a->side.views[t.sid]);
    if (!t.settle([&] { return !fv->edits.saving; }) || fv->modified()) return state.SkipWithError("the save failed");
    ours += seconds(clk::now() - t0);
    const double sum = timed({"sha256sum", path}, dir);
    const double cp = timed({"cp", path, path + ".tmp"}, dir);
    const double mv = timed({"mv", path + ".tmp", path}, dir);
    if (sum < 0 || cp < 0 || mv < 0) return state.SkipWithError("a peer program failed");
    peer += sum + cp + mv;
    n++;
  }
  auto back = base::ReadFile(path);
  if (!back || back->size() != fileBytes) return state.SkipWithError("the file was not saved whole");
  state.counters["MiB"] = static_cast<double>(fileBytes >> 20);
  state.counters["ours_ms"] = ours * 1000 / n;
  state.counters["peer_ms"] = peer * 1000 / n;
  bench::ReportRatio(state, ours, peer, 1.5);
}
BENCHMARK(BM_SaveSixteenMiBAgainstSha256sumCpMv)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// A repository of 2,000 committed files in 40 folders, each file then changed in two lines.
bool changedRepo(const std::string& dir) {
  if (!base::MkdirAll(dir, 0755)) return false;
  auto sh = [&](const std::string& cmd) { return timed({"sh", "-c", cmd}, dir) >= 0; };
  if (!sh("git init -q -b main . && git config user.email b@b && git config user.name b")) return false;
  auto body = [](int i, bool changed) {
    std::string s;
    for (int l = 0; l < 40; l++) {
      s += "file " + std::to_string(i) + " line " + std::to_string(l);
      s += changed && (l == 3 || l == 30) ? " changed\n" : "\n";
    }
    return s;
  };
  auto write = [&](bool changed) {
    for (int i = 0; i < changedFiles; i++) {
      const std::string folder = dir + "/src/part" + std::to_string(i % 40);
      if (!base::MkdirAll(folder, 0755) ||
          !base::WriteFile(folder + "/file" + std::to_string(i) + ".cc", body(i, changed))) {
        return false;
      }
    }
    return true;
  };
  return write(false) && sh("git add -A && git commit -q -m files") && write(true);
}

void BM_ChangesTabFirstFrameAgainstGitStatusNumstat(benchmark::State& state) {
  sideApp t;
  const std::string dir = t.tmp.path() + "/repo";
  if (!changedRepo(dir)) return state.SkipWithError("cannot make the repository");
  if (!t.sessionIn(dir)) return state.SkipWithError(t.why.empty() ? "the session did not come up" : t.why.c_str());
  if (!t.until([&] { return t.session().Panes[0].Git.has_value(); })) return state.SkipWithError("no git information");
  // The git status of the index once, as the app's own session start would have.
  if (timed({"git", "status", "--porcelain"}, dir) < 0) return state.SkipWithError("git status failed");
  double ours = 0, peer = 0;
  int n = 0;
  size_t files = 0;
  for (auto _ : state) {
    // The tab closed and nothing fetched yet.
    t.a->pr.Side.clear();
    t.a->side.changes = app::changesState{};
    t.a->side.cf = nullptr;
    t.shown.frame();
    t.q->drain();
    const auto t0 = clk::now();
    t.a->toggleSide("changes");
    bool drawn = false;
    int asked = t.shown.win.fake.frameRequests;
    for (bool frame = true; !drawn && clk::now() - t0 < 120s;) {
      // The list fetched before this frame is drawn by it.
      const bool fetched = t.a->side.changes.res != nullptr;
      if (frame) t.shown.frame();
      drawn = fetched && frame;
      // A frame when posted work ran or the window asked for one.
      frame = t.q->drain() > 0 || t.shown.win.fake.frameRequests != asked;
      asked = t.shown.win.fake.frameRequests;
      if (!frame) std::this_thread::sleep_for(20us);
    }
    ours += seconds(clk::now() - t0);
    if (!drawn) return state.SkipWithError("the list was not drawn");
    files = t.a->side.changes.res->Files.size();
    const double status = timed({"git", "status", "--porcelain"}, dir);
    const double numstat = timed({"git", "diff", "--numstat"}, dir);
    if (status < 0 || numstat < 0) return state.SkipWithError("git failed");
    peer += status + numstat;
    n++;
  }
  if (files != changedFiles) return state.SkipWithError("the list does not hold every changed file");
  state.counters["files"] = static_cast<double>(files);
  state.counters["ours_ms"] = ours * 1000 / n;
  state.counters["git_ms"] = peer * 1000 / n;
  bench::ReportRatio(state, ours, peer, 1.3);
}
BENCHMARK(BM_ChangesTabFirstFrameAgainstGitStatusNumstat)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::runHeadless(argc, argv); }
