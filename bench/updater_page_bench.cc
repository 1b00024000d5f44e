// The update prompt's page in a framework window under a private Xvfb: 1,000 progress views
// set on the session and streamed to the page through the page service's Watch, each waited
// for until the page shows it, next to the same 1,000 JSON values evaluated into the same page
// in the same run, each waited for the same way. The reported time is the stream's; "ratio"
// is the stream's over the evaluations' (goal at most 1.2).

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/plugins/updater/session.h"
#include "vexa/plugins/updater/updater.h"
#include "vexa/plugins/updater/web.h"
#include "vexa/window.h"

namespace {

using namespace vexa;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using base::testutil::Eventually;

constexpr int kViews = 1000;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

gtkb::testing::ownDisplay& screen() {
  static gtkb::testing::ownDisplay d("1280x800x24");
  return d;
}

updater::frontend::View progress(int k) {
  updater::frontend::View v;
  v.Title = "Downloading update…";
  v.Message = "view " + std::to_string(k);
  v.Bar = true;
  v.Progress = double(k) / kViews;
  v.Buttons = {{"cancel", "Cancel", false, true, false, false}};
  return v;
}

// The page's title, which the page sets to each message it shows.
struct shown {
  std::mutex mu;
  std::condition_variable cv;
  std::string title;
  void set(const std::string& t) {
    std::lock_guard lock(mu);
    title = t;
    cv.notify_all();
  }
  bool wait(const std::string& want) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 60s, [&] { return title == want; });
  }
};

// What the page's own render does for a progress view, for values evaluated into the page.
constexpr const char* kPush = R"(window.push = function (v) {
  var $ = function (id) { return document.getElementById(id); };
  $("title").textContent = v.title || "";
  $("message").textContent = v.message || "";
  $("message").hidden = !v.message;
  $("bar").hidden = !v.bar;
  $("fill").style.width = Math.min(v.progress, 1) * 100 + "%";
  $("bar").setAttribute("aria-valuenow", String(Math.round(v.progress * 100)));
  var cs = getComputedStyle($("prompt"));
  void (parseFloat(cs.paddingLeft) + $("main").getBoundingClientRect().width + $("body").getBoundingClientRect().height +
        $("footer").getBoundingClientRect().height);
}; "")";

constexpr const char* kObserve = R"(new MutationObserver(function () {
  document.title = document.getElementById("message").textContent;
}).observe(document.getElementById("message"), {childList: true}); "")";

struct result {
  double stream = 0, eval = 0;
  std::string error;
};

void measure(const std::shared_ptr<updater::updater>& u, shown& seen, result& r) {
  updater::CheckForUpdates();
  std::shared_ptr<updater::session> s;
  if (!Eventually([&] { return (s = u->currentSession()) && s->window() && s->window()->IsVisible(); }, 60s)) {
    r.error = "the prompt did not show";
    return;
  }
  WindowPtr w = s->window()->native();
  auto ok = [&](const std::string& code) {
    auto v = w->Page()->Eval(code);
    return v && *v && (*v)->AsString().value_or("") == "ready";
  };
  if (!Eventually([&] { return ok(R"(document.getElementById("title").textContent ? "ready" : "")"); }, 60s)) {
    r.error = "the page did not render";
    return;
  }
  w->Page()->OnPageTitleUpdated([&](TitleEvent& e) { seen.set(e.Title); });
  (void)w->Page()->Eval(kObserve);
  (void)w->Page()->Eval(kPush);

  std::vector<std::string> values;
  for (int k = 1; k <= kViews; k++) values.push_back(base::json::Marshal(updater::newPageView(progress(k))).value());

  auto t0 = Clock::now();
  for (int k = 1; k <= kViews; k++) {
    s->set(progress(k));
    if (!seen.wait("view " + std::to_string(k))) {
      r.error = "the stream stalled at view " + std::to_string(k);
      return;
    }
  }
  auto t1 = Clock::now();
  for (int k = 1; k <= kViews; k++) {
    // Other messages than the stream's last, so that each one changes the title.
    std::string v = values[k - 1];
    v.replace(v.find("view "), 5, "eval ");
    (void)w->Page()->Eval("push(" + v + ")");
    if (!seen.wait("eval " + std::to_string(k))) {
      r.error = "evaluation stalled at " + std::to_string(k);
      return;
    }
  }
  auto t2 = Clock::now();
  r.stream = seconds(t1 - t0);
  r.eval = seconds(t2 - t1);
  s->window()->Close();
  Eventually([&] { return u->currentSession() == nullptr; }, 60s);
}

void BM_UpdatePageStream(benchmark::State& state) {
  if (!screen().ok) {
    state.SkipWithError("no test display");
    return;
  }
  base::testutil::TempDir dir{"vexa-updater-bench"};
  SetBackendFactory(gtkb::NewBackend);
  auto& o = updater::ops();
  o.enabled = [] { return true; };
  // The check waits until the session ends: the benchmark sets the views itself.
  o.check = [](std::stop_token st) -> base::Result<std::optional<updater::release>> {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait(lock, st, [] { return false; });
    return std::optional<updater::release>();
  };
  o.locale = [] { return std::string("en_US"); };
  o.stateDir = [&]() -> base::Result<std::string> { return dir.path(); };
  o.resourcesDir = [&]() -> base::Result<std::string> { return dir.path(); };
  (void)App();
  updater::Options opts;
  opts.DisableAutomaticChecks = true;
  if (auto st = use(updater::makePlugin(opts, updater::openWindow)); !st) {
    state.SkipWithError(st.error().Message().c_str());
    return;
  }
  auto u = updater::active.load();
  shown seen;
  result r;
  for (auto _ : state) {
    std::thread body;
    App().WhenReady([&] {
      body = std::thread([&] {
        measure(u, seen, r);
        App().Quit();
      });
    });
    (void)App().Run();
    body.join();
    state.SetIterationTime(r.stream);
  }
  if (!r.error.empty()) {
    state.SkipWithError(r.error.c_str());
    return;
  }
  state.counters["eval_ms"] = r.eval * 1000;
  bench::ReportRatio(state, r.stream, r.eval, 1.2);
}

// The application runs once per process: one iteration.
BENCHMARK(BM_UpdatePageStream)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
