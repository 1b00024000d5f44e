// Web data of the desktop backend under a private Xvfb. 50 MiB fetched by a page through the
// framework's custom scheme, next to the same bytes over loopback HTTP into the same view in
// the same run ("ratio" is the scheme's time over HTTP's; goal at most 1.2). And a
// 50,000-rule content list compiled, then asked for a second time (found in the filter
// store, not compiled again).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "base/file.h"
#include "base/testutil/child.h"
#include "base/testutil/testutil.h"
#include "bench/report.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/webview.h"
#include "vexa/internal/linux/xserver_test.h"

namespace {

using namespace vexa;
using Clock = std::chrono::steady_clock;

// Runs every measurement against one fixture, built on first use, that holds the backend, its
// window and a Python HTTP server. Page loads, fetches and rule compilations all finish through
// callbacks, and each is waited for by running the default GLib main context on this thread until
// the callback has left its mark. The transfer benchmark alternates the two origins in the same
// window, and the rule benchmark compiles once untimed by the loop before it repeats the request.
constexpr size_t kBody = size_t{50} << 20;
// Must divide kBody: the scheme handler writes whole chunks, 50 of them here, and a remainder
// would push the body past its Content-Length.
constexpr size_t kChunk = size_t{1} << 20;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

gtkb::testing::ownDisplay& screen() {
  static gtkb::testing::ownDisplay d("1280x800x24");
  return d;
}

// TRUE lets the call block until an event is ready, so the waiting loops sleep instead of
// spinning.
void pump() { g_main_context_iteration(nullptr, TRUE); }

constexpr const char* kIndex = "<html><body>bench</body></html>";

// Serves the index and 50 MiB on the scheme, written in 1 MiB pieces.
class serving : public gtkb::testing::recordingWindow {
 public:
  int loads = 0;
  // Filled once, so the timed fetch does not pay for building the body; the server likewise
  // prepares its bytes at start.
  std::string chunk = std::string(kChunk, 'a');
  void LoadFinished() override { loads++; }
  void SchemeRequest(std::shared_ptr<platform::SchemeRequest> req) override {
    auto& r = *req->Responder;
    if (req->URL.ends_with("/big")) {
      r.Respond(200, {{"Content-Type", {"application/octet-stream"}}, {"Content-Length", {std::to_string(kBody)}}});
      // Write results are dropped here because fetchBig compares the length that reached the page.
      for (size_t sent = 0; sent < kBody; sent += kChunk) (void)r.Write(chunk);
    } else {
      r.Respond(200, {{"Content-Type", {"text/html"}}});
      (void)r.Write(kIndex);
    }
    r.Finish();
  }
};

// The same two routes over HTTP.
constexpr const char* kServer = R"PY(
import http.server, os, sys
big = b'a' * (50 << 20)
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a): pass
    def do_GET(self):
        body = big if self.path == '/big' else b'<html><body>bench</body></html>'
        self.send_response(200)
        self.send_header('Content-Type', 'application/octet-stream' if self.path == '/big' else 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
os.write(3, (str(s.server_address[1]) + '\n').encode())
s.serve_forever()
)PY";

// The path has no origin, so the same script reads from the scheme or from HTTP depending on the
// page loaded. arrayBuffer() resolves once the whole body is in, and only its length is returned,
// which keeps the answer small.
constexpr const char* kFetch =
    "const r = await fetch('/big'); const b = await r.arrayBuffer(); return b.byteLength;";

// Members are destroyed in reverse order, so the window reference is dropped before the backend,
// and the backend before the app whose address it was given.
struct fixtureState {
  gtkb::testing::recordingApp app;
  std::unique_ptr<gtkb::Backend> b;
  std::shared_ptr<platform::Window> w;
  std::shared_ptr<serving> h = std::make_shared<serving>();
  base::testutil::TempDir dir{"vexa-webdata-bench"};
  base::testutil::Child server;
  std::string http;

  bool open() {
    if (!screen().ok) return false;
    ::setenv("XDG_CACHE_HOME", (dir.path() + "/cache").c_str(), 1);
    // Created after XDG_CACHE_HOME has been pointed into the temporary directory, so whatever is
    // cached there starts out empty.
    b = std::make_unique<gtkb::Backend>();
    if (!b->Init(&app, {"bench", "regular"})) return false;
    platform::WindowOptions o;
    o.Width = 480;
    o.Height = 360;
    o.UseContentSize = true;
    o.Schemes = {"vexa"};
    auto got = b->NewWindow(o, h);
    if (!got) return false;
    w = *got;
    w->Show();
    std::string script = dir.path() + "/server.py";
    if (!base::WriteFile(script, kServer)) return false;
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the child, which gets the write end as
    // descriptor 3, where the script reports its port.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    base::testutil::ChildOptions co;
    co.fd3 = fds[1];
    bool ok = server.Start({"python3", script}, co);
    ::close(fds[1]);
    // Our write end is already closed, so the pipe ends if the child exits without writing a port.
    // The server binds port 0 and the system picks a free one, which makes this line the only way
    // to learn it.
    std::string port = ok ? gtkb::testing::firstLine(fds[0], server) : "";
    ::close(fds[0]);
    if (port.empty()) return false;
    http = "http://127.0.0.1:" + port;
    return true;
  }
  void load(const std::string& url) {
    // Read before LoadURL, so a load that finishes early still counts. With 3 loads done it waits
    // for the fourth, whichever page that is, so loads must not overlap.
    int want = h->loads + 1;
    w->LoadURL(url);
    while (h->loads < want) pump();
  }
  // The page's fetch of /big from its own origin; false when it did not get it all.
  bool fetchBig() {
    bool done = false;
    std::string got;
    // The callback writes to locals by reference; the loop below keeps them alive until it has
    // run.
    w->CallAsyncFunction(kFetch, [&](std::string v, std::optional<base::Error>) {
      got = std::move(v);
      done = true;
    });
    while (!done) pump();
    // The page answers with the number as text, "52428800" for a whole body; an error or a short
    // body compares unequal.
    return got == std::to_string(kBody);
  }
};

fixtureState* fixture(benchmark::State& state) {
  static fixtureState f;
  // open() runs once and its result is kept, so after a failure every later caller is skipped
  // without another try.
  static bool ok = f.open();
  if (!ok) state.SkipWithError("no test display, web view or server");
  return ok ? &f : nullptr;
}

void BM_SchemeBodyVsHTTP(benchmark::State& state) {
  fixtureState* fp = fixture(state);
  if (fp == nullptr) return;
  fixtureState& f = *fp;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    // Sets the origin for the fetch. Both page loads stay outside the timed spans, t0 to t1 and t2
    // to t3.
    f.load("vexa://app/index.html");
    auto t0 = Clock::now();
    if (!f.fetchBig()) state.SkipWithError("the scheme's body did not arrive whole");
    auto t1 = Clock::now();
    f.load(f.http + "/index.html");
    auto t2 = Clock::now();
    if (!f.fetchBig()) state.SkipWithError("the HTTP body did not arrive whole");
    auto t3 = Clock::now();
    ours += seconds(t1 - t0);
    theirs += seconds(t3 - t2);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["http_ms"] = theirs * 1000 / static_cast<double>(state.iterations());
  bench::ReportRatio(state, ours, theirs, 1.2);
}

// The doubled backslash is JSON's escape, so the first filter reads ads0\.example, with a literal
// dot. The number makes each rule different, and n = 0 gives "[]".
std::string manyRules(int n) {
  std::string s = "[";
  for (int i = 0; i < n; i++) {
    if (i > 0) s += ",";
    s += R"({"trigger":{"url-filter":"ads)" + std::to_string(i) + R"(\\.example"},"action":{"type":"block"}})";
  }
  return s + "]";
}

double compileOnce(fixtureState& f, const std::string& rules, bool& ok) {
  bool done = false;
  auto t0 = Clock::now();
  // The identifier is computed from the name and the rules, so the same rules ask for the same
  // list again. Computing it is part of the measured time.
  f.b->App().CompileContentRules("bench", platform::ContentRulesIdentifier("bench", rules), rules,
                                 [&](std::shared_ptr<void> l, std::optional<base::Error>) {
                                   ok = l != nullptr;
                                   done = true;
                                 });
  while (!done) pump();
  return seconds(Clock::now() - t0);
}

void BM_RuleListSecondCompile(benchmark::State& state) {
  fixtureState* fp = fixture(state);
  if (fp == nullptr) return;
  fixtureState& f = *fp;
  platform::EnableContentRules();
  std::string rules = manyRules(50000);
  bool ok = false;
  // Done before the loop to give the ratio its base; without a compiled list there is nothing to
  // find again.
  double first = compileOnce(f, rules, ok);
  if (!ok) {
    state.SkipWithError("the list did not compile");
    return;
  }
  double again = 0;
  for (auto _ : state) {
    double t = compileOnce(f, rules, ok);
    again += t;
    state.SetIterationTime(t);
  }
  state.counters["first_ms"] = first * 1000;
  state.counters["again_ms"] = again * 1000 / static_cast<double>(state.iterations());
  // Mean repeat over first: five repeats taking 0.1 s in all after a first of 2 s give 0.02 / 2 =
  // 0.01.
  bench::ReportRatio(state, again / static_cast<double>(state.iterations()), first);
}

// Manual time makes the reported figure the one given to SetIterationTime; otherwise it would
// include the page loads and the HTTP transfer.
BENCHMARK(BM_SchemeBodyVsHTTP)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuleListSecondCompile)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
