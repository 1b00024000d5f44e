// A key typed into a pane of the app until the shell's echo of it is drawn: the key press and
// its text event given to the app's window (1280 by 800, painted and drawn by the CPU
// renderer; as the window's frame loop, a frame as soon as one is asked for, the terminal
// alone repainted when only it changed, drawn where the pixels changed), through the pane
// terminal's key hooks (the key owner, the leader keys), the terminal's writer, the pane gate
// and the stand-in daemon's pane stream to a real shell, and the echo back into the terminal
// and onto the screen.
//
// Against the landed terminal view in a bare window of the same size, connected over a plain
// socket pair whose far end the benchmark joins to the raw stream of another pane of the same
// daemon (the same shell, the same grid), with no hooks: the same key and text events to the
// same echo drawn. Goal: at most 1.1 times as long.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/paneapp.h"
#include "bench/readconn.h"
#include "bench/report.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/panes/terms.h"
#include "internal/dravo/client/stream.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/components.h"

namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;
namespace vt = vexa::terminal;
namespace dc = dravo::client;
using bench::clk;
using bench::drawn;
using bench::paneApp;
using dravo::app::App;

// The line typed before the shell's line is emptied again (outside the timing).
constexpr size_t kLine = 40;

// The terminal's last line that holds anything, without trailing blanks.
std::string lastLine(vt::Terminal& t) {
  std::string text = t.Text();
  size_t end = text.find_last_not_of(" \r\n");
  if (end == std::string::npos) return {};
  size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end + 1 - (start == std::string::npos ? 0 : start + 1));
}

// One key as the platform gives it: the key press, then the text it types.
void type(ui::testing::window& w, char ch) {
  w.key(ui::KeyLetter(ch));
  w.text(ui::surface::TextInserted, std::string(1, ch));
}

// The raw stream of a pane joined to the far end of a socket pair, both ways, on two threads.
class joined {
 public:
  joined(std::shared_ptr<dc::Stream> s, int fd) : s_(std::move(s)), fd_(fd) {
    up_ = std::thread([this] {
      std::vector<char> buf(4096);
      while (true) {
        ssize_t n = ::read(fd_, buf.data(), buf.size());
        if (n <= 0 || !s_->Write(std::string_view(buf.data(), static_cast<size_t>(n))).err) return;
      }
    });
    down_ = std::thread([this] {
      std::vector<char> buf(64 << 10);
      while (true) {
        auto n = s_->Read(buf.data(), buf.size());
        if (!n || *n == 0) return;
        for (size_t at = 0; at < *n;) {
          ssize_t put = ::write(fd_, buf.data() + at, *n - at);
          if (put <= 0) return;
          at += static_cast<size_t>(put);
        }
      }
    });
  }
  ~joined() {
    ::shutdown(fd_, SHUT_RDWR);
    (void)s_->Close();
    up_.join();
    down_.join();
    ::close(fd_);
  }

 private:
  std::shared_ptr<dc::Stream> s_;
  int fd_;
  std::thread up_, down_;
};

// The landed terminal view alone in a window, over a socket pair joined to a pane's stream.
struct bareView {
  bareView(App& a, const std::string& pane, std::shared_ptr<dc::Stream> s, ui::Point size)
      : win([this, size](ui::Context& c) {
          ui::Column(c).Grow(1).Padding(8).Children([&] {
            if (t) vt::View(c, t).Width(size.X).Height(size.Y).Shrink(0).AutoFocus();
          });
        }) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    // The app's options for the pane (font, themes, padding) without its hooks.
    vt::Options o = a.termOptions(pane, std::make_shared<dravo::app::gated>(a.weak_from_this(), pane + "-bare"));
    o.OnKeyEvent = nullptr;
    o.OnText = nullptr;
    o.Conn = std::make_shared<bench::pairConn>(fds[0]);
    o.ResizeByConn = false;
    o.NoBlink = true;
    join = std::make_unique<joined>(std::move(s), fds[1]);
    if (auto made = vt::Terminal::New(std::move(o))) t = *made;
    // Painted by the toolkit's painter, as every window is.
    ui::installPainter(win.win.rt);
    ui::paintOf(win.win.rt).text = &ui::sharedTextRaster();
    win.win.paint = [this] {
      ui::paintFrame(win.win.rt, win.sc, win.win.rt.c.root, bench::kWidth, bench::kHeight, 1);
      win.present();
    };
  }
  ~bareView() {
    if (t) (void)t->Close();
    join.reset();
  }
  // What the window's frame loop draws whenever it is asked for a frame, until ok holds; false
  // after the wait.
  bool until(const std::function<bool()>& ok, std::chrono::seconds wait = 60s) {
    auto& h = win.win.fake;
    for (auto end = clk::now() + wait; clk::now() < end;) {
      if (bench::backend != nullptr) bench::backend->Settle();
      if (h.frameRequests != requests || h.invalidations != invalidations || !win.win.rt.keys.empty()) {
        requests = h.frameRequests;
        invalidations = h.invalidations;
        win.asked();
      }
      if (ok()) return true;
      std::this_thread::yield();
    }
    return ok();
  }

  drawn win;
  std::shared_ptr<vt::Terminal> t;
  std::unique_ptr<joined> join;
  int requests = -1, invalidations = -1;
};

void BM_KeyToEcho(benchmark::State& state) {
  paneApp app;
  if (!app.why.empty()) return state.SkipWithError(app.why.c_str());
  app.frameEvery = clk::duration::zero();
  app.waitEvery = clk::duration::zero();
  std::vector<std::string> panes = app.session("keys", 1, 1);
  if (panes.size() != 1) return state.SkipWithError("the pane did not come up");
  auto ours = app.a->termFor(panes[0]);
  app.a->focusTerminal();
  app.dirty = true;
  app.until([] { return false; }, 1s);
  auto [cols, rows] = ours->Size();
  vt::view* shown = vt::view::of(*ours);
  if (shown == nullptr) return state.SkipWithError("the app's window never showed the pane's terminal");

  // Another session's pane, never shown, joined to the bare view at the same grid.
  auto stream = app.unshown("bare", cols, rows);
  if (!stream) return state.SkipWithError(app.why.c_str());
  bareView peer(*app.a, panes[0], stream, shown->size);
  if (!peer.t) return state.SkipWithError("the bare terminal could not be made");
  peer.t->Resize(cols, rows);
  auto prompt = [](vt::Terminal& t) {
    std::string l = lastLine(t);
    return !l.empty() && (l.back() == '$' || l.back() == '#');
  };
  if (!peer.until([&] { return prompt(*peer.t); })) return state.SkipWithError("the bare pane's shell did not prompt");
  // The first build asked for the focus; a build after it draws the terminal focused.
  peer.win.frame();

  // Each side's line: its prompt, then what was typed on it.
  std::string oursBase = lastLine(*ours), peerBase = lastLine(*peer.t);
  std::string typed;
  auto clearLines = [&] {
    ours->Send("\x15");
    peer.t->Send("\x15");
    typed.clear();
    return app.until([&] { return lastLine(*ours) == oursBase; }) &&
           peer.until([&] { return lastLine(*peer.t) == peerBase; });
  };

  clk::duration oursTook{}, peerTook{}, oursFrame{}, peerFrame{};
  int n = 0, framesDuring = 0;
  for (auto _ : state) {
    if (typed.size() == kLine && !clearLines()) return state.SkipWithError("a line did not empty");
    const char ch = static_cast<char>('a' + n % 26);
    typed += ch;
    ++n;

    const int before = app.frames;
    auto t0 = clk::now();
    type(app.shown.win, ch);
    // Echoed, and drawn by a frame: the view has read all the output.
    if (!app.until([&] { return (lastLine(*ours) == oursBase + " " + typed || lastLine(*ours) == oursBase + typed) &&
                                !ours->unread(); },
                   10s)) {
      return state.SkipWithError("the app's pane never echoed the key");
    }
    auto t1 = clk::now();
    framesDuring += app.frames - before;
    type(peer.win.win, ch);
    if (!peer.until([&] {
          return (lastLine(*peer.t) == peerBase + " " + typed || lastLine(*peer.t) == peerBase + typed) &&
                 !peer.t->unread();
        },
                    10s)) {
      return state.SkipWithError("the bare pane never echoed the key");
    }
    auto t2 = clk::now();
    oursTook += t1 - t0;
    peerTook += t2 - t1;
  }
  // The screen the keys left, against a whole frame's drawing of each window: the frames that
  // repainted only what changed left nothing stale.
  std::vector<uint8_t> oursShown(app.shown.renderer.Image.Pix.begin(), app.shown.renderer.Image.Pix.end());
  std::vector<uint8_t> peerShown(peer.win.renderer.Image.Pix.begin(), peer.win.renderer.Image.Pix.end());
  app.shown.frame();
  peer.win.frame();
  auto stale = [](const std::vector<uint8_t>& shown, std::span<const uint8_t> whole) {
    return std::equal(shown.begin(), shown.end(), whole.begin(), whole.end()) ? 0 : 1;
  };
  state.counters["app_stale"] = stale(oursShown, app.shown.renderer.Image.Pix);
  state.counters["bare_stale"] = stale(peerShown, peer.win.renderer.Image.Pix);
  // Whole frames of each window, after the keys so as not to come between them.
  for (int i = 0; i < n; ++i) {
    auto f0 = clk::now();
    app.shown.frame();
    auto f1 = clk::now();
    peer.win.frame();
    oursFrame += f1 - f0;
    peerFrame += clk::now() - f1;
  }
  auto us = [&](clk::duration d) { return std::chrono::duration<double, std::micro>(d).count() / n; };
  state.counters["app_us"] = us(oursTook);
  state.counters["bare_us"] = us(peerTook);
  // One whole frame of each window: what of the difference is drawing rather than the key's
  // road.
  state.counters["app_frame_us"] = us(oursFrame);
  state.counters["bare_frame_us"] = us(peerFrame);
  state.counters["app_frames_per_key"] = static_cast<double>(framesDuring) / n;
  state.counters["grid_cols"] = cols;
  state.counters["grid_rows"] = rows;
  bench::ReportRatio(state, us(oursTook), us(peerTook), 1.1);
}
BENCHMARK(BM_KeyToEcho)->Iterations(200)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::runHeadless(argc, argv); }
