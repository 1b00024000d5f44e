// Pane streams end to end against the stand-in daemon, started by each test on a socket of
// its own, with real programs in its panes.
#include "internal/dravo/client/stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "base/testutil/testutil.h"
#include "internal/session/wire_conn.h"
#include "standin/kelvo/testdaemon_test.h"

namespace dravo::client {
namespace {

using namespace std::chrono_literals;
namespace sk = standin::kelvo::testing;

class StandinStreams : public ::testing::Test {
 protected:
  StandinStreams()
      : tmp_("dravo-stream-e2e"), env_({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "HOME"}) {}

  void start(std::map<std::string, std::string> extra = {}) {
    auto e = sk::BaseEnv(tmp_.path());
    for (auto& [k, v] : extra) e[k] = v;
    proc_ = std::make_unique<sk::DaemonProcess>(e, tmp_.path() + "/run/kelvo/kelvo.sock");
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Set("HOME", tmp_.path() + "/home");
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
    ASSERT_TRUE(proc_->Start());
    auto c = Connect(true);
    ASSERT_TRUE(c.has_value()) << c.error().Message();
    c_ = *c;
    setCurrent(c_);
  }

  void TearDown() override {
    if (c_) (void)c_->Close();
    if (proc_) proc_->Stop();
    streamEnv() = streamWorld{};
  }

  // A session running the command; the keeper learns of it as a rebuild would tell it.
  std::pair<std::string, std::string> session(const std::string& name,
                                              std::vector<std::string> command) {
    base::json::Array cmd;
    for (auto& a : command) cmd.emplace_back(a);
    auto raw = c_->verb("new-session", base::json::Object{{"name", name}, {"command", cmd}});
    EXPECT_TRUE(raw.has_value()) << raw.error().Message();
    if (!raw) return {};
    base::json::Value v;
    EXPECT_TRUE(base::json::Unmarshal(raw->text, v).has_value());
    std::string sid = v["session_id"].string_value(), pane = v["window"].string_value();
    stateKeeper& st = c_->state();
    std::lock_guard lock(st.mu);
    st.sessionName[sid] = name;
    st.paneSession[pane] = sid;
    return {sid, pane};
  }

  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::unique_ptr<sk::DaemonProcess> proc_;
  std::shared_ptr<Client> c_;
};

// Collects what a stream yields until it ends.
struct collector {
  std::mutex mu;
  std::condition_variable cv;
  std::string out;
  bool ended = false;
  std::vector<std::pair<int, int>> sizes;

  bool wait(const std::function<bool()>& pred, std::chrono::milliseconds d = 15s) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, d, pred);
  }
};

// A stream's reader thread. However the test ends, a failed assertion included, the stream
// is closed and the reader joined: a joinable thread left behind would end the binary.
struct reader {
  std::shared_ptr<Stream> s;
  std::thread t;
  reader(std::shared_ptr<Stream> stream, std::thread th) : s(std::move(stream)), t(std::move(th)) {}
  reader(const reader&) = delete;
  reader& operator=(const reader&) = delete;
  ~reader() {
    if (!t.joinable()) return;
    (void)s->Close();
    t.join();
  }
  void join() { t.join(); }
};

// Collects what the stream yields on a thread of its own; the collector outlives the reader.
reader readAll(const std::shared_ptr<Stream>& s, collector& col) {
  s->OnResized = [&col](int c, int r) {
    std::lock_guard lock(col.mu);
    col.sizes.emplace_back(c, r);
    col.cv.notify_all();
  };
  return reader(s, std::thread([s, &col] {
    char b[8192];
    while (true) {
      auto n = s->Read(b, sizeof b);
      std::lock_guard lock(col.mu);
      if (!n) {
        EXPECT_TRUE(n.error().Is(kelvo::session::ErrEOF()));
        col.ended = true;
        col.cv.notify_all();
        return;
      }
      col.out.append(b, *n);
      col.cv.notify_all();
    }
  }));
}

TEST_F(StandinStreams, AttachTypeResizeAndExit) {
  start();
  auto [sid, pane] = session("cat", {"cat"});
  ASSERT_FALSE(pane.empty());
  auto s = AttachVia(Local(true), pane);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_EQ((*s)->window, pane);
  EXPECT_EQ((*s)->session, "cat");
  EXPECT_EQ((*s)->Welcome.Cols, 80);
  EXPECT_EQ((*s)->Welcome.Rows, 24);
  EXPECT_FALSE((*s)->renew);
  setView(*c_, sid);
  collector col;
  reader t = readAll(*s, col);
  // The first frame is the screen, drawn after a full reset.
  ASSERT_TRUE(col.wait([&] { return col.out.size() >= 2; }));
  EXPECT_TRUE(col.out.starts_with("\x1b" "c"));

  auto w = (*s)->Write("ping-from-dravo\n");
  ASSERT_TRUE(w.err.has_value()) << w.err.error().Message();
  EXPECT_EQ(w.n, 16u);
  // The terminal echoes the line and cat prints it again.
  ASSERT_TRUE(col.wait([&] {
    size_t first = col.out.find("ping-from-dravo");
    return first != std::string::npos &&
           col.out.find("ping-from-dravo", first + 1) != std::string::npos;
  })) << col.out;

  ASSERT_TRUE((*s)->ResizePixels(100, 30, 8, 16).has_value());
  ASSERT_TRUE(col.wait([&] {
    return std::find(col.sizes.begin(), col.sizes.end(), std::make_pair(100, 30)) !=
           col.sizes.end();
  }));
  EXPECT_EQ((*s)->CellSize(), std::make_pair(8, 16));
  EXPECT_EQ(renewState().second, 0u);

  // End of input: cat exits; the stream is gone but keeps its screen until closed.
  ASSERT_TRUE((*s)->Write("\x04").err.has_value());
  (*s)->Gone.Wait();
  EXPECT_FALSE(col.wait([&] { return col.ended; }, 200ms));
  EXPECT_TRUE((*s)->Close().has_value());
  EXPECT_TRUE(col.wait([&] { return col.ended; }));
  t.join();
  EXPECT_TRUE((*s)->Close().has_value());
}

// A terminal that holds the newest `rows` rows of the scrollback and records what is paged.
struct heldRows : historyTerminal {
  int64_t HistoryRows() const override { return rows; }
  base::Result<int64_t> PrependHistory(std::string_view r) override {
    pages.emplace_back(r);
    return 1;
  }
  int64_t rows = 0;
  std::vector<std::string> pages;
};

TEST_F(StandinStreams, RowsBeyondWhatTheTerminalHoldsArePagedInOrder) {
  start();
  auto [sid, pane] = session("seq", {"sh", "-c", "seq 1 3000; exec cat"});
  ASSERT_FALSE(pane.empty());
  auto first = AttachVia(Local(true), pane);
  ASSERT_TRUE(first.has_value()) << first.error().Message();
  collector seen;
  reader r = readAll(*first, seen);
  ASSERT_TRUE(seen.wait([&] { return seen.out.find("3000\r\n") != std::string::npos; })) << seen.out.size();
  // Attached after the output, the stream's snapshot holds the history too.
  auto s = AttachVia(Local(true), pane);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  collector col;
  reader t = readAll(*s, col);
  ASSERT_TRUE(col.wait([&] { return col.out.find("3000\r\n") != std::string::npos; })) << col.out.size();
  // The reader's next read tells the pager that the snapshot reached the terminal.
  ASSERT_TRUE(base::testutil::Eventually(
      [&] {
        std::lock_guard lock((*s)->hist.mu);
        return !(*s)->hist.unwritten;
      },
      30s));
  // 3000 lines and the cursor's on 24 rows: lines 1 to 2977 are the scrollback, rows 0 to 2976.
  auto text = [](std::string page) {
    for (std::string_view seq : {"\x1b[0m", "\x1b]8;;\x1b\\"}) {
      for (size_t at; (at = page.find(seq)) != std::string::npos;) page.erase(at, seq.size());
    }
    return page;
  };
  auto numbers = [](int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) out += std::to_string(i) + "\r\n";
    return out;
  };
  const struct {
    int64_t held;
    int from, to;
  } steps[] = {{500, 1478, 2477}, {1500, 478, 1477}, {2500, 1, 477}};
  heldRows term;
  for (const auto& step : steps) {
    term.rows = step.held;
    (*s)->FetchHistory(&term);
    ASSERT_EQ(term.pages.size(), static_cast<size_t>(&step - steps + 1)) << step.held;
    EXPECT_EQ(text(term.pages.back()), numbers(step.from, step.to)) << step.held;
  }
  // Everything is held: nothing older, until output pushes rows out of what the terminal holds.
  term.rows = 2977;
  (*s)->FetchHistory(&term);
  EXPECT_TRUE((*s)->hist.done);
  EXPECT_EQ(term.pages.size(), 3u);
  ASSERT_TRUE((*s)->Write("more\n").err.has_value());
  ASSERT_TRUE(col.wait([&] { return col.out.find("more\r\nmore\r\n") != std::string::npos; }));
  (*s)->FetchHistory(&term);
  ASSERT_EQ(term.pages.size(), 4u);
  EXPECT_EQ(text(term.pages.back()), numbers(1, 2));
}

TEST_F(StandinStreams, SixelFromAPaneArrivesAsKitty) {
  start();
  // The program draws its image only once told to, so the picture comes as output.
  auto [sid, pane] = session(
      "img", {"sh", "-c",
              "read go; printf '\033P0;1q\"1;1;16;12#1;2;0;100;0#1!16~-#1!16~\033\\\\after\\n'; "
              "sleep 100"});
  auto s = AttachVia(Local(true), pane);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  collector col;
  reader t = readAll(*s, col);
  // The screen sent on attach is made when the daemon gets to send it: told to draw before
  // that, the program's image would be in the screen instead of the output.
  ASSERT_TRUE(col.wait([&] { return col.out.size() >= 2; }));
  ASSERT_TRUE((*s)->ResizePixels(80, 24, 8, 6).has_value());
  ASSERT_TRUE((*s)->Write("go\n").err.has_value());
  ASSERT_TRUE(col.wait([&] { return col.out.find("after") != std::string::npos; })) << col.out;
  std::string out;
  {
    std::lock_guard lock(col.mu);
    out = col.out;
  }
  EXPECT_EQ(out.find("\x1bP"), std::string::npos);
  size_t kitty = out.find("\x1b_Ga=T,f=32,o=z,C=1,q=2,s=16,v=12,m=0;");
  ASSERT_NE(kitty, std::string::npos) << out;
  // 12 pixels at 6 per row: two lines down, then the text.
  EXPECT_NE(out.find("\x1b\\\r\x1b" "D\x1b" "Dafter", kitty), std::string::npos);
  EXPECT_TRUE((*s)->Close().has_value());
  t.join();
}

TEST_F(StandinStreams, ASixelInTheAttachScreenArrivesAsKitty) {
  start();
  auto [sid, pane] = session(
      "shot", {"sh", "-c", "printf '\033P0;1q\"1;1;16;12#1;2;0;100;0#1!16~-#1!16~\033\\\\drawn\\n'; sleep 100"});
  // A first stream sees the picture drawn, so that the second one's screen holds it.
  {
    auto first = AttachVia(Local(true), pane);
    ASSERT_TRUE(first.has_value()) << first.error().Message();
    collector col;
    reader t = readAll(*first, col);
    ASSERT_TRUE(col.wait([&] { return col.out.find("drawn") != std::string::npos; })) << col.out;
  }
  auto s = AttachVia(Local(true), pane);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  ASSERT_TRUE((*s)->ResizePixels(80, 24, 8, 6).has_value());
  collector col;
  reader t = readAll(*s, col);
  ASSERT_TRUE(col.wait([&] { return col.out.find("drawn") != std::string::npos; })) << col.out;
  std::string out;
  {
    std::lock_guard lock(col.mu);
    out = col.out;
  }
  EXPECT_TRUE(out.starts_with("\x1b" "c")) << "the screen";
  EXPECT_EQ(out.find("\x1bP"), std::string::npos) << "no sixel reaches the widget";
  EXPECT_NE(out.find("\x1b_Ga=T,f=32"), std::string::npos) << out;
}

TEST_F(StandinStreams, SessionIdPicksThePane) {
  start();
  auto [sid, pane] = session("pick", {"sleep", "100"});
  auto s = AttachVia(Local(true), sid);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_EQ((*s)->window, pane);
  EXPECT_EQ((*s)->params.at("window").string_value(), pane);
  EXPECT_TRUE((*s)->Close().has_value());
}

TEST_F(StandinStreams, OlderDaemonStillStreams) {
  start({{"KELVO_STANDIN_REFUSE_PARAMS", "stream-pane.repaint_on_resize,stream-pane.yield"}});
  base::FakeClock clock;
  base::ManualScheduler sched(clock);
  streamEnv().clock = &clock;
  streamEnv().scheduler = &sched;
  auto [sid, pane] = session("old", {"cat"});
  auto s = AttachVia(Local(true), pane);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  EXPECT_TRUE((*s)->renew);
  EXPECT_FALSE((*s)->params.contains("yield"));
  EXPECT_FALSE((*s)->params.contains("repaint_on_resize"));
  collector col;
  reader t = readAll(*s, col);
  ASSERT_TRUE((*s)->ResizePixels(90, 20, 8, 16).has_value());
  ASSERT_TRUE(col.wait([&] {
    return std::find(col.sizes.begin(), col.sizes.end(), std::make_pair(90, 20)) !=
           col.sizes.end();
  }));
  EXPECT_EQ(renewState(), std::make_pair(true, size_t{1}));
  ASSERT_TRUE((*s)->Write("still-here\n").err.has_value());
  ASSERT_TRUE(col.wait([&] { return col.out.find("still-here") != std::string::npos; }));
  EXPECT_TRUE((*s)->Close().has_value());
  t.join();
  for (int i = 0; i < 3 && renewState().first; ++i) sched.Advance(10s);
  EXPECT_FALSE(renewState().first);
}

}  // namespace
}  // namespace dravo::client
