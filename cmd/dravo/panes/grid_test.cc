// The cell measure, the grid report and the hold on pane resizes.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cmath>

#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/session/pane_stream.h"
#include "internal/session/wire_conn.h"
#include "vexa/ui/harness_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace ui = vexa::ui;

// --- The cell ------------------------------------------------------------------------------

TEST(Grid, CellsAreWholeDevicePixels) {
  struct pxCase {
    float v, scale, want;
  };
  for (const auto& c : std::vector<pxCase>{
           {7.8f, 2, 8},    // 15.6 px → 16
           {8.02f, 2, 8},   // 16.04 px is still 16
           {8.1f, 2, 8.5f}, // 16.2 px → 17
           {0, 2, 0.5f},    // at least one pixel
           {7.3f, 1, 8},
       }) {
    EXPECT_FLOAT_EQ(wholePixels(c.v, c.scale), c.want) << c.v << " at " << c.scale;
  }
}

TEST(Grid, TheCellIsMeasuredForTheFontItIsAskedFor) {
  testing::scene s;
  App& a = *s.a;
  struct cellCase {
    std::string what;
    float size, scale;
    int64_t weight;
    float line;
    float wantSize, wantScale;
    int wantWeight;
    float wantLine;
  };
  // The want columns hold what fontCell puts in place of unusable input: size 13, weight 400, line
  // factor 1 and scale 1, with other weights clamped to 100 through 900.
  for (const auto& c : std::vector<cellCase>{
           {"as asked", 15, 2, 500, 1.2f, 15, 2, 500, 1.2f},
           {"no size", 0, 1, 400, 1, 13, 1, 400, 1},
           {"no weight", 13, 1, 0, 1, 13, 1, 400, 1},
           {"too heavy", 13, 1, 1000, 1, 13, 1, 900, 1},
           {"too light", 13, 1, 50, 1, 13, 1, 100, 1},
           {"no line factor or scale", 13, 0, 400, 0, 13, 1, 400, 1},
       }) {
    a.set.FontWeight = c.weight;
    a.set.LineHeight = c.line;
    const auto [w, h] = a.fontCell(c.size, c.scale);
    EXPECT_EQ(a.cell.size, c.wantSize) << c.what;
    EXPECT_EQ(a.cell.scale, c.wantScale) << c.what;
    EXPECT_EQ(a.cell.weight, c.wantWeight) << c.what;
    EXPECT_EQ(a.cell.line, c.wantLine) << c.what;
    EXPECT_EQ(a.cell.family, a.termFont().Family) << c.what;
    EXPECT_GT(w, 0) << c.what;
    EXPECT_GT(h, 0) << c.what;
    // Whole device pixels.
    EXPECT_FLOAT_EQ(w * c.wantScale, std::round(w * c.wantScale)) << c.what;
    EXPECT_FLOAT_EQ(h * c.wantScale, std::round(h * c.wantScale)) << c.what;
  }
  // The same font again is not measured again.
  a.cell.w = 123;
  // The planted width comes back because the last row left the same key: size 13, weight 400, and
  // a line factor and scale of 0 that both count as 1.
  EXPECT_EQ(a.fontCell(13, 0).first, 123);
  EXPECT_NE(a.fontCell(14, 0).first, 123) << "another size is";
}

APP_TEST(Grid, ThePaintersScaleWinsOverTheDisplays) {
  testing::scene s;
  App& a = *s.a;
  const float seen = a.displayScale();
  EXPECT_GT(seen, 0);
  EXPECT_EQ(a.screenScale, seen) << "looked up once";
  // A planted value shows that a nonzero screenScale is returned without asking the displays
  // again.
  a.screenScale = 3;
  EXPECT_EQ(a.displayScale(), 3) << "and kept";
  a.paintScale = 2;
  EXPECT_EQ(a.displayScale(), 2);
}

// --- The grid ------------------------------------------------------------------------------

APP_TEST(Grid, TheAreaIsSentAsAGridWhenItChanges) {
  std::atomic<bool> fail{false};
  testing::methodLog log([&](const std::string& method, const base::json::Value&) -> base::Result<base::json::Raw> {
    if (method == "grid" && fail) return base::Err(base::Error("gone"));
    return base::json::Raw{};
  });
  testing::quietDaemon daemon;
  appDeps d;
  d.method = log.fn();
  testing::scene s(std::move(d));
  App& a = *s.a;
  // Without a client reportGrid only records the grid and sends nothing.
  a.local()->cl = daemon.client();
  a.paintScale = 1;
  // A cell of 8 × 17 points for the app's font.
  const auto [w, h] = a.fontCell(a.set.FontSize, 1);
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  a.cell.w = 8;
  a.cell.h = 17;
  ui::Rect at{0, 0, 1000, 700};
  // The area is captured by reference, so a change to it takes effect with the next frame.
  ui::testing::window win([&](ui::Context& c) { a.reportGrid(c, a.local(), at); });

  win.frame();
  // 1000 / 8 is 125 columns, and 700 / 17 is 41.2, cut to 41 rows.
  EXPECT_EQ(a.gridSeen, (std::pair<int, int>{125, 41}));
  EXPECT_EQ(a.grid, (std::pair<int, int>{125, 41}));
  ASSERT_TRUE(s.until([&] { return log.count("grid ") == 1; }));
  EXPECT_EQ(log.sent()[0], R"(grid {"cols":125,"rows":41})");
  win.frame();
  EXPECT_EQ(log.count("grid "), 1) << "the same grid is sent once";

  // A failed send is sent again by the next report.
  fail = true;
  // Eight points more make one more column, 126, and so a grid that has to be sent.
  at.W = 1008;
  win.frame();
  // The failure clears the sent grid but not the seen one. That difference makes the next frame
  // send again, the third call in the log after the first grid and the failed one.
  ASSERT_TRUE(s.until([&] { return a.grid == std::pair<int, int>{0, 0}; }));
  EXPECT_EQ(a.gridSeen, (std::pair<int, int>{126, 41}));
  fail = false;
  win.frame();
  ASSERT_TRUE(s.until([&] { return log.count("grid ") == 3; }));
  EXPECT_EQ(a.grid, (std::pair<int, int>{126, 41}));

  // A connecting daemon hears the last grid again.
  a.sendGrid(a.local(), 0, 0);
  // Zero by zero stands for the grid last seen, and it is sent even though it equals the one
  // already recorded.
  ASSERT_TRUE(s.until([&] { return log.count("grid ") == 4; }));
  EXPECT_EQ(log.sent()[3], R"(grid {"cols":126,"rows":41})");

  // Nothing to report without an area.
  at.W = 0;
  // An empty area returns before gridSeen is written, so the last real grid is still there for a
  // later resend.
  win.frame();
  EXPECT_EQ(a.gridSeen, (std::pair<int, int>{126, 41}));
}

APP_TEST(Grid, GridsSentDuringAResizeReachTheDaemonNewestLast) {
  // The first send is held at the daemon until the test lets it go.
  std::mutex mu;
  std::condition_variable cv;
  bool go = false;
  testing::methodLog log([&](const std::string& method, const base::json::Value& params) -> base::Result<base::json::Raw> {
    // Only the 100 column grid blocks, so the sends after it pile up behind a call still in
    // flight.
    if (method == "grid" && params.Get("cols").AsInt64().value_or(0) == 100) {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return go; });
    }
    return base::json::Raw{};
  });
  testing::quietDaemon daemon;
  appDeps d;
  d.method = log.fn();
  testing::scene s(std::move(d));
  App& a = *s.a;
  a.local()->cl = daemon.client();

  a.sendGrid(a.local(), 100, 40);
  ASSERT_TRUE(s.until([&] { return log.count("grid ") == 1; }));
  a.sendGrid(a.local(), 110, 40);
  a.sendGrid(a.local(), 120, 44);
  // The record follows the newest send at once, although the daemon has not yet answered the
  // first.
  EXPECT_EQ(a.grid, (std::pair<int, int>{120, 44}));
  {
    std::lock_guard lock(mu);
    go = true;
  }
  cv.notify_all();
  ASSERT_TRUE(s.until([&] { return log.count("grid ") == 2; }));
  EXPECT_EQ(log.sent()[1], R"(grid {"cols":120,"rows":44})") << "only the newest waited";
  // Waiting until no report is left makes the count below final: a late send of the 110 column
  // grid would show up in it.
  ASSERT_TRUE(s.until([&] { return a.local()->reporting.empty(); }));
  EXPECT_EQ(log.count("grid "), 2);
}

// --- The resize hold -----------------------------------------------------------------------

TEST(Leases, HoldsGrowNeverShrinkAndAReleaseLeavesATail) {
  base::FakeClock clock;
  base::ManualScheduler sched(clock);
  auto hold = std::make_shared<leaseHold>(clock, sched);
  const base::MonoTime t0 = clock.Now();
  struct step {
    std::string what;
    base::Duration advance;
    std::function<void()> run;
    base::Duration until;  // from t0
  };
  // Each advance adds to the time so far, and until is the end expected after the step. At 20 ms a
  // hold of 80 would end at 100 and leaves 250 alone; at 30 ms the release sets 30 + 40 = 70, and
  // the hold that follows moves it to 110; at 35 ms the last release gives 75.
  for (const auto& st : std::vector<step>{
           {"a slide's hold", 0ms, [&] { hold->hold(80ms); }, 80ms},
           {"a layout's hold extends it", 10ms, [&] { hold->hold(240ms); }, 250ms},
           {"a shorter hold leaves it", 10ms, [&] { hold->hold(80ms); }, 250ms},
           {"a release cuts it", 10ms, [&] { hold->release(); }, 70ms},
           {"a hold after the release extends it", 0ms, [&] { hold->hold(80ms); }, 110ms},
           {"a release cuts that too", 5ms, [&] { hold->release(); }, 75ms},
       }) {
    sched.Advance(st.advance);
    st.run();
    EXPECT_EQ(hold->until() - t0, st.until) << st.what;
  }
}

// A pane stream whose lease frames the test reads on the other end of a socket pair.
struct pairedStream {
  pairedStream() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer = fds[1];
    auto conn = std::make_shared<kelvo::session::Conn>(fds[0]);
    stream = std::make_shared<client::Stream>();
    stream->ps = std::make_shared<kelvo::session::PaneStream>(conn, std::make_shared<kelvo::session::BufReader>(conn));
  }
  ~pairedStream() {
    stream->ps.reset();
    ::close(peer);
  }
  // The frames written so far.
  int frames() {
    // The read doesn't wait: it takes what has arrived and stops. The bytes gather in got across
    // calls, so the count covers the stream from its start, not just what is new.
    char buf[4096];
    ssize_t k;
    while ((k = ::recv(peer, buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, static_cast<size_t>(k));
    int n = 0;
    // A frame is one byte, a four byte length with the high byte first, then that many bytes of
    // payload. A length of 16 moves on by 21.
    for (size_t at = 0; at + 5 <= got.size(); ++n) {
      const uint32_t len = (uint8_t(got[at + 1]) << 24) | (uint8_t(got[at + 2]) << 16) | (uint8_t(got[at + 3]) << 8) |
                           uint8_t(got[at + 4]);
      at += 5 + len;
    }
    return n;
  }

  int peer = -1;
  std::shared_ptr<client::Stream> stream;
  std::string got;
};

TEST(Leases, ResizesDuringAHoldSendOnlyTheLastOnceItEnds) {
  testing::scene s;
  pairedStream ps;
  auto g = std::make_shared<gated>(s.a, "p1");
  g->use(ps.stream);
  // The lease is read under the stream's own mutex, which guards it.
  auto lease = [&] {
    std::lock_guard lock(ps.stream->leaseMu);
    return ps.stream->lease;
  };

  ASSERT_TRUE(g->ResizePixels(80, 24, 8, 17));
  EXPECT_EQ(ps.frames(), 1) << "without a hold a resize goes straight out";

  s.a->holdLeases(80ms);
  // A held resize still reports success, though nothing is written and the lease keeps its old
  // size.
  for (int cols : {90, 100, 110}) ASSERT_TRUE(g->ResizePixels(cols, 30, 8, 17));
  EXPECT_EQ(ps.frames(), 1);
  EXPECT_EQ(lease(), (std::array<int, 4>{80, 24, 8, 17}));
  s.sched.Advance(60ms);
  // Now at 60 ms, the hold moves its end from 80 to 140 ms. At 120 ms the sizes are still held,
  // and the advance to 140 ms flushes them, since the end itself no longer counts as held.
  s.a->holdLeases(80ms);  // the hold renewed while the motion lasts
  s.sched.Advance(60ms);
  EXPECT_EQ(ps.frames(), 1) << "still held";
  s.sched.Advance(20ms);
  EXPECT_EQ(ps.frames(), 2) << "once";
  EXPECT_EQ(lease(), (std::array<int, 4>{110, 30, 8, 17})) << "the last size";
  // The flush emptied the pending sizes, so more time brings no second frame.
  s.sched.Advance(1s);
  EXPECT_EQ(ps.frames(), 2);

  // A gate gone before the flush is skipped.
  s.a->holdLeases(80ms);
  {
    auto gone = std::make_shared<gated>(s.a, "p2");
    gone->use(ps.stream);
    // The size is pending when the block ends and drops the gate's last owner. The stream itself
    // lives on, so a frame sent for the gate would raise the count.
    ASSERT_TRUE(gone->ResizePixels(120, 30, 8, 17));
  }
  s.sched.Advance(100ms);
  EXPECT_EQ(ps.frames(), 2);
}

// --- The motion record ---------------------------------------------------------------------

TEST(Grid, TheMotionRecordFollowsTheView) {
  testing::scene s;
  App& a = *s.a;
  motionWatch& m = a.motion;
  a.watchPanes("s1/1", "L1");
  // These stand in for what a frame records between two calls of watchPanes.
  m.now = {"p1", "p2"};
  m.tiles["p1"] = tileAnim{};
  m.width["p1"] = 300;
  m.dragging = "p1";
  m.top = "p2";
  m.moved = true;

  // The same view with the same layout keeps what moves.
  a.watchPanes("s1/1", "L1");
  // The finished frame's panes become the last ones, and the current set starts empty.
  EXPECT_EQ(m.last, (std::set<std::string>{"p1", "p2"}));
  EXPECT_TRUE(m.now.empty());
  EXPECT_TRUE(m.width.empty());
  EXPECT_EQ(m.dragging, "");
  EXPECT_EQ(m.tiles.size(), 1u);
  // Neither call made a hold: the first changed the view, and the second kept both view and
  // layout.
  EXPECT_EQ(a.leases().until(), base::MonoTime{}) << "nothing to hold";

  // A new layout holds resizes past the tile animation.
  m.now = {"p1"};
  a.watchPanes("s1/1", "L2");
  // The layout animation's time plus the 40 ms tail.
  EXPECT_EQ(a.leases().until() - s.clock.Now(), 240ms);
  EXPECT_EQ(m.layout, "L2");

  // Another workspace starts afresh and holds nothing.
  s.sched.Advance(1s);
  const base::MonoTime held = a.leases().until();
  // The layout differs here too, but it is compared only within one view, so no hold follows.
  a.watchPanes("s1/2", "L3");
  EXPECT_FALSE(m.last.has_value());
  EXPECT_TRUE(m.tiles.empty()) << "running tile animations are dropped";
  EXPECT_EQ(m.top, "");
  EXPECT_FALSE(m.moved);
  EXPECT_EQ(m.view, "s1/2");
  EXPECT_EQ(a.leases().until(), held);
}

}  // namespace
}  // namespace dravo::app
