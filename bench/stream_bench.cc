// Pane-stream throughput: bytes per second from a stand-in daemon's pane, through the
// stream's frame reading and sixel converter, to the reader; and the converter alone.
#include <benchmark/benchmark.h>

#include "base/testutil/testutil.h"
#include "internal/dravo/client/sixelconv.h"
#include "internal/dravo/client/stream.h"
#include "standin/kelvo/testdaemon_test.h"

namespace {

namespace sk = standin::kelvo::testing;
namespace dc = dravo::client;

// Measures a pane's stream end to end, then the sixel converter by itself. The first benchmark
// sets the environment, starts the daemon, connects, opens a session that floods its pane, enters
// that session in the client's state and attaches, in that order. The converter benchmarks keep
// one sixelConv over all iterations, so whatever it remembers of one call is there in the next.
void BM_PaneStreamThroughput(benchmark::State& state) {
  base::testutil::TempDir tmp("dravo-stream-bench");
  base::testutil::ScopedEnv env({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "HOME"});
  env.Set("XDG_RUNTIME_DIR", tmp.path() + "/run");
  env.Set("HOME", tmp.path() + "/home");
  env.Unset("KELVO_SOCKET");
  env.Unset("KELVO_SERVER");
  sk::DaemonProcess daemon(sk::BaseEnv(tmp.path()), tmp.path() + "/run/kelvo/kelvo.sock");
  daemon.Quiet();
  if (!daemon.Start()) {
    state.SkipWithError("the stand-in daemon did not start");
    return;
  }
  auto c = dc::Connect(true);
  if (!c) {
    state.SkipWithError(c.error().Message().c_str());
    return;
  }
  dc::setCurrent(*c);
  // A program that writes plain lines as fast as the pane takes them.
  auto raw = (*c)->verb("new-session",
                        base::json::Object{{"name", "flood"},
                                           {"command", base::json::Array{"yes", std::string(
                                                                                    120, 'x')}}});
  if (!raw) {
    state.SkipWithError(raw.error().Message().c_str());
    return;
  }
  base::json::Value v;
  (void)base::json::Unmarshal(raw->text, v);
  {
    // The reply's ids are entered by hand, session to name and window to session, before AttachVia
    // is called with that window. The block ends first, so the lock is not held during the call.
    dc::stateKeeper& st = (*c)->state();
    std::lock_guard lock(st.mu);
    st.sessionName[v["session_id"].string_value()] = "flood";
    st.paneSession[v["window"].string_value()] = v["session_id"].string_value();
  }
  auto s = dc::AttachVia(dc::Local(true), v["window"].string_value());
  if (!s) {
    state.SkipWithError(s.error().Message().c_str());
    return;
  }
  (void)(*s)->ResizePixels(200, 50, 8, 16);
  std::vector<char> buf(64 << 10);
  int64_t bytes = 0;
  for (auto _ : state) {
    auto n = (*s)->Read(buf.data(), buf.size());
    // Leaves the loop with break and not return, so that the stream and the connection are still
    // closed below.
    if (!n) {
      state.SkipWithError("the stream ended");
      break;
    }
    bytes += static_cast<int64_t>(*n);
  }
  state.SetBytesProcessed(bytes);
  (void)(*s)->Close();
  (void)(*c)->Close();
}
// Read may wait for bytes made in another process, which this thread's CPU time leaves out, so the
// rate is taken from wall time.
BENCHMARK(BM_PaneStreamThroughput)->MinTime(2.0)->UseRealTime();

// The converter on plain output: one byte search, the same buffer back.
void BM_SixelConvPlain(benchmark::State& state) {
  dc::sixelConv conv;
  std::string chunk;
  while (chunk.size() < (32u << 10)) chunk += "plain output of a busy pane, line after line\r\n";
  for (auto _ : state) {
    std::string out = conv.convert(chunk, 8, 16);
    benchmark::DoNotOptimize(out.data());
    // Each output is the next input, so the byte count below, iterations times the final size,
    // holds only while plain text keeps its length: here 713 lines of 46 bytes, 32,798 in all.
    chunk = std::move(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(chunk.size()));
}
BENCHMARK(BM_SixelConvPlain);

// A 256 x 192 sixel arriving in 4 KiB chunks, converted to kitty graphics: images per second.
void BM_SixelConvImage(benchmark::State& state) {
  std::string image = "\x1bP0;1q\"1;1;256;192#1;2;100;50;0";
  // A sixel band is six pixels high, so 32 bands give the 192 rows. Each picks colour 1, repeats a
  // full column 256 times and moves to the next band.
  for (int band = 0; band < 32; ++band) image += "#1!256~-";
  image += "\x1b\\";
  dc::sixelConv conv;
  for (auto _ : state) {
    size_t out = 0;
    for (size_t at = 0; at < image.size(); at += 4096) {
      out += conv.convert(image.substr(at, 4096), 8, 16).size();
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SixelConvImage);

}  // namespace
