// Arrangement operations against a daemon that records what it is sent.
#include "internal/dravo/client/arrange_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <mutex>

#include "base/testutil/testutil.h"
#include "internal/session/fakedaemon_test.h"

namespace dravo::client {
namespace {

namespace kt = kelvo::session::testing;

// Fixture that runs a fake daemon on a socket inside a temporary runtime directory and connects a
// real client to it. The daemon's handler writes each request to sent_ as the verb, a space and
// the params as JSON; a test builds an engine with make, calls one of its methods and compares
// that log. The handler and the test body both use sent_ and listed, so both take mu_ first.
class RecordingDaemon : public ::testing::Test {
 protected:
  // The environment is prepared here rather than in SetUp's later steps because the daemon's
  // socket path and the client's Connect both depend on it. ScopedEnv is given the names of the
  // variables that are changed or unset below.
  RecordingDaemon()
      : tmp_("dravo-arrops"),
        env_({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "XDG_CONFIG_HOME",
              "XDG_CONFIG_DIRS"}) {
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Set("XDG_CONFIG_HOME", tmp_.path() + "/config");
    env_.Set("XDG_CONFIG_DIRS", tmp_.path() + "/sys");
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
    // mkdir creates one level at a time, so run has to exist before run/kelvo, the directory that
    // will hold the socket.
    mkdir((tmp_.path() + "/run").c_str(), 0700);
    mkdir((tmp_.path() + "/run/kelvo").c_str(), 0700);
    // Starts from a default configuration, so the expected sizes and modes do not depend on what
    // another test in the same process configured.
    setLayoutConfForTest({});
  }
  void SetUp() override {
    daemon_ = std::make_unique<kt::FakeDaemon>(
        tmp_.path() + "/run/kelvo/kelvo.sock", [this](kt::FakePeer& p, int) {
          p.AcceptHello();
          while (true) {
            kt::json req = p.ReadRequest(20000);
            // A null request ends the handler; without this check the verb lookup below would run
            // on a null value.
            if (req.is_null()) return;
            kt::json windows;
            {
              std::lock_guard lock(mu_);
              // Logged before the reply goes out, so once a caller has its answer the entry is
              // already there. The expected strings list their keys alphabetically, whatever order
              // the engine set them in.
              sent_.push_back(req["verb"].get<std::string>() + " " + req["params"].dump());
              // Copied under the lock so that the reply is sent without holding it.
              windows = listed;
            }
            // Just this verb gets real content. Other verbs are answered with an empty object,
            // which is enough for operations that need nothing but success.
            if (req["verb"] == "list-windows") {
              p.Reply(req["id"], windows);
              continue;
            }
            p.Reply(req["id"], kt::json::object());
          }
        });
    // A fatal failure in SetUp skips the test body but still runs TearDown, which is why TearDown
    // checks c_ before closing it.
    ASSERT_TRUE(daemon_->ok());
    auto c = Connect(true);
    ASSERT_TRUE(c.has_value()) << c.error().Message();
    c_ = *c;
  }
  void TearDown() override {
    if (c_) (void)c_->Close();
    // The handler uses mu_, sent_ and listed, which are declared after daemon_ and would therefore
    // be destroyed before it. Resetting the daemon here ends it while they still exist.
    daemon_.reset();
  }
  std::vector<std::string> sent() {
    std::lock_guard lock(mu_);
    return sent_;
  }
  // Builds an engine for session "main", workspace 1, on a 100 by 30 grid. The workspace and grid
  // of the ti passed in are overwritten, so a test that needs another grid must set it on the
  // result. Focus stays empty until the test sets it.
  engine make(treeInfo ti, std::vector<windowRow> wins) {
    engine e;
    e.c = c_.get();
    e.name = "main";
    e.ti = std::move(ti);
    e.ti.ws = 1;
    e.ti.grid = {0, 0, 100, 30};
    e.wins = std::move(wins);
    return e;
  }

  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::unique_ptr<kt::FakeDaemon> daemon_;
  std::shared_ptr<Client> c_;
  std::mutex mu_;
  std::vector<std::string> sent_;
  // What "list-windows" answers; under mu_.
  kt::json listed = kt::json::object();
};

// The geometry 3,4 30x10 matches no tiled rectangle on the 100 by 30 grid, so an expected string
// shows whether a pane kept its own place or was given a computed one.
windowRow pane(std::string id, bool floating = false) {
  windowRow r;
  r.ID = std::move(id);
  r.Floating = floating;
  r.X = 3;
  r.Y = 4;
  r.Width = 30;
  r.Height = 10;
  return r;
}

// Leaves the master position empty, so master settings come from the configuration until an
// operation stores a position.
treeInfo tiledAs(std::string mode) {
  treeInfo ti;
  ti.ls.Mode = std::move(mode);
  ti.ls.Tiling = true;
  return ti;
}

TEST_F(RecordingDaemon, ModeAlreadyInForceSendsNothing) {
  auto e = make(tiledAs("master-stack"), {pane("a"), pane("b")});
  // The fresh flag does not force a rewrite: asking for the mode in force succeeds without any
  // request.
  ASSERT_TRUE(e.setMode("master-stack", true).has_value());
  EXPECT_TRUE(sent().empty());
}

TEST_F(RecordingDaemon, FreshBspWritesTreeThenState) {
  auto e = make(tiledAs("master-stack"), {pane("a"), pane("b")});
  ASSERT_TRUE(e.setMode("bsp", true).has_value());
  auto s = sent();
  // The tree must go first and the state second. The root splits the 100 columns at 0.5, so a gets
  // x 0 and b gets x 50, each 50 wide; the leaves are numbered 1 and 2 in pane order and the inner
  // node carries -1.
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0],
            R"(set-layout-tree {"leaves":{"1":"a","2":"b"},"session":"main","tree":{"auto_scheme":2,)"
            R"("default_ratio":0.5,"root":{"left":{"split_ratio":0.5,"split_type":0,"window_id":1},)"
            R"("right":{"split_ratio":0.5,"split_type":0,"window_id":2},"split_ratio":0.5,)"
            R"("split_type":1,"window_id":-1}},"workspace":1})");
  EXPECT_EQ(s[1],
            R"(set-layout-state {"mode":"bsp","session":"main","tiling":true,"windows":[)"
            R"({"height":30,"width":50,"window":"a","x":0,"y":0},)"
            R"({"height":30,"width":50,"window":"b","x":50,"y":0}],"workspace":1})");
}

TEST_F(RecordingDaemon, TilingToFloatingKeepsTiledModeAndSendsEveryRect) {
  auto e = make(tiledAs("master-stack"), {pane("a"), pane("f", true)});
  // Floating is stored as tiling false with the tiled mode left in place, so the mode to return to
  // is not lost. Pane a, the sole tiled one, is sent with the full 100 by 30 it was shown at,
  // while f keeps its own 3,4 30x10.
  ASSERT_TRUE(e.setMode("floating", false).has_value());
  auto s = sent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0],
            R"(set-layout-state {"mode":"master-stack","session":"main","tiling":false,"windows":[)"
            R"({"height":30,"width":100,"window":"a","x":0,"y":0},)"
            R"({"height":10,"width":30,"window":"f","x":3,"y":4}],"workspace":1})");
}

TEST_F(RecordingDaemon, NextModeCycle) {
  struct Case {
    std::string mode;
    bool tiling;
    std::string wantPrefix;
  };
  // The cycle runs bsp, master-stack, scrolling and back to bsp. With tiling off the stored mode
  // still advances, but the request carries neither a tiling key nor rectangles. Entering bsp
  // writes a tree before anything else, hence the different verb in the second row.
  const Case cases[] = {
      {"bsp", false, R"(set-layout-state {"mode":"master-stack","session":"main","workspace":1})"},
      {"scrolling", true, "set-layout-tree "},
      {"master-stack", true, R"(set-layout-state {"mode":"scrolling","scroll_columns":[{"windows":["a"]}],)"},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(mu_);
      // The cases share one connection and one log, so the log is emptied before each.
      sent_.clear();
    }
    treeInfo ti;
    ti.ls.Mode = c.mode;
    ti.ls.Tiling = c.tiling;
    auto e = make(ti, {pane("a")});
    ASSERT_TRUE(e.nextMode().has_value());
    auto s = sent();
    ASSERT_FALSE(s.empty()) << c.mode;
    EXPECT_EQ(s[0].substr(0, c.wantPrefix.size()), c.wantPrefix) << s[0];
  }
}

TEST_F(RecordingDaemon, SetAppliesLocalEffects) {
  auto e = make(tiledAs("master-stack"), {pane("a"), pane("b"), pane("c")});
  // Panes missing from the order come first and the named ones follow in the order given: a, b, c
  // with the order c, a becomes b, c, a.
  e.set("order", base::json::Value(base::json::Array{base::json::Value("c"), base::json::Value("a")}));
  EXPECT_EQ(e.wins[0].ID, "b");
  EXPECT_EQ(e.wins[1].ID, "c");
  EXPECT_EQ(e.wins[2].ID, "a");
  // An integer is accepted as a ratio, while a value of the wrong type reads as 0 instead of
  // leaving the old ratio.
  e.set("master_ratio", base::json::Value(int64_t{1}));
  EXPECT_DOUBLE_EQ(e.ti.ls.Master.Ratio, 1.0);
  e.set("master_ratio", base::json::Value("x"));
  EXPECT_DOUBLE_EQ(e.ti.ls.Master.Ratio, 0.0);
  // Storing a position also fills in the count. From then on masterParams reads the count from the
  // state and no longer from the configuration.
  e.set("master_position", base::json::Value("top"));
  EXPECT_EQ(e.ti.ls.Master.Count, 1);
  EXPECT_TRUE(sent().empty());  // nothing goes out before flush
}

proto::ArrangeParams op(std::string name) {
  proto::ArrangeParams p;
  p.Op = std::move(name);
  return p;
}

// Runs single operations from a table. The number of requests must match exactly, while each
// request is compared by its beginning. An empty list means that the operation succeeds and sends
// nothing.
TEST_F(RecordingDaemon, OperationsSendExactlyThis) {
  treeInfo ms = tiledAs("master-stack");
  treeInfo ms9 = ms;
  // Nine is the highest master count and one the lowest, so ms9 and ms1 sit at the ends of the
  // range, where adding and removing change nothing.
  ms9.ls.Master.Position = "center";
  ms9.ls.Master.Count = 9;
  treeInfo ms1 = ms;
  ms1.ls.Master.Position = "left";
  ms1.ls.Master.Count = 1;
  treeInfo fl;
  fl.ls.Mode = "bsp";
  // A stored tiled mode with tiling off means floating, the mode in which the rect and snap cases
  // take effect.
  fl.ls.Tiling = false;
  std::vector<windowRow> two = {pane("a"), pane("b")};
  // Ratios of 0 and 1 are ignored, whereas 0.95 lies inside that range and is clamped to 0.9.
  auto withRatio = [](double r) {
    auto p = op("master.ratio");
    p.Ratio = r;
    return p;
  };
  // Without a drop point the rectangle is used with a minimum width, so 5 becomes 20 and the
  // height of 8 stays. With the point 0,0 the top-left zone wins over the requested 40x8 and the
  // pane gets 50x15, a quarter of the grid.
  auto rect = [](int w, std::optional<proto::Rect> at) {
    auto p = op("rect");
    p.Pane = "a";
    p.Rect = proto::Rect{5, 6, w, 8};
    p.At = at;
    return p;
  };
  struct Case {
    std::string what;
    treeInfo ti;
    std::vector<windowRow> wins;
    // Takes the engine by reference so that a case can set the focus before it calls the method.
    std::function<base::Status(engine&)> run;
    std::vector<std::string> want;  // prefixes of the verbs sent, in order
  };
  const std::string st = R"(set-layout-state {)";
  // Position steps from center to left, and an empty position counts as left and steps to right.
  // Unsnap centres a half-size pane: 50x15 at x (100 - 50) / 2 = 25 and y 15 / 2 = 7, rounded
  // down. Swapping sends a new order in master-stack and exchanged columns in the strip; a
  // floating pane has no column, so that swap sends nothing.
  std::vector<Case> cases = {
      {"rotate only pane", tiledAs("bsp"), {pane("a")}, [](engine& e) { e.focus = "a"; return e.treeOp("rotate"); },
       {R"(set-layout-tree {"leaves":{"1":"a"},"session":"main","tree":{"auto_scheme":2,"default_ratio":0.5,"root":{"split_ratio":0.5,"split_type":0,"window_id":1}},"workspace":1})"}},
      {"equalize master", ms, two, [](engine& e) { return e.treeOp("equalize"); },
       {st + R"("master_ratio":0.5,"master_splits":{},"session":"main","stack_ratio":0,"windows":)"}},
      {"add at 9", ms9, two, [](engine& e) { return e.masterOp(op("master.add")); }, {}},
      {"remove at 1", ms1, two, [](engine& e) { return e.masterOp(op("master.remove")); }, {}},
      {"position from center", ms9, two, [](engine& e) { return e.masterOp(op("master.position")); },
       {st + R"("master_count":9,"master_position":"left",)"}},
      {"position from empty", ms, two, [](engine& e) { return e.masterOp(op("master.position")); },
       {st + R"("master_count":1,"master_position":"right",)"}},
      {"ratio 1", ms, two, [&](engine& e) { return e.masterOp(withRatio(1.0)); }, {}},
      {"ratio 0", ms, two, [&](engine& e) { return e.masterOp(withRatio(0)); }, {}},
      {"ratio 0.95", ms, two, [&](engine& e) { return e.masterOp(withRatio(0.95)); },
       {st + R"("master_ratio":0.9,)"}},
      {"master op outside mode", tiledAs("bsp"), two, [](engine& e) { return e.masterOp(op("master.add")); }, {}},
      {"rect narrow", fl, two, [&](engine& e) { return e.setRect(rect(5, std::nullopt)); },
       {st + R"("session":"main","windows":[{"height":8,"width":20,"window":"a","x":5,"y":6}],)"}},
      {"rect top-left zone", fl, two, [&](engine& e) { return e.setRect(rect(40, proto::Rect{0, 0, 0, 0})); },
       {st + R"("session":"main","windows":[{"height":15,"width":50,"window":"a","x":0,"y":0}],)"}},
      {"snap unsnap floating", fl, two, [](engine& e) { e.focus = "a"; return e.snap("unsnap"); },
       {st + R"("session":"main","windows":[{"height":15,"width":50,"window":"a","x":25,"y":7}],)"}},
      {"snap tiled", ms, two, [](engine& e) { e.focus = "a"; return e.snap("unsnap"); }, {}},
      {"snap unknown", fl, two, [](engine& e) { e.focus = "a"; return e.snap("middle"); }, {}},
      {"swap self", ms, two, [](engine& e) { return e.swap("a", "a"); }, {}},
      {"swap empty", ms, two, [](engine& e) { return e.swap("a", ""); }, {}},
      {"swap master-stack", ms, two, [](engine& e) { return e.swap("a", "b"); },
       {st + R"("order":["b","a"],)"}},
      {"swap with floating in strip", tiledAs("scrolling"), {pane("a"), pane("f", true)},
       [](engine& e) { return e.swap("a", "f"); }, {}},
      {"swap in strip", tiledAs("scrolling"), two, [](engine& e) { return e.swap("a", "b"); },
       {st + R"("scroll_columns":[{"windows":["b"]},{"windows":["a"]}],)"}},
  };
  for (auto& c : cases) {
    {
      std::lock_guard lock(mu_);
      sent_.clear();
    }
    // A new engine for each case, because operations change the engine's own panes and tree
    // information as well as the daemon's.
    auto e = make(c.ti, c.wins);
    auto res = c.run(e);
    ASSERT_TRUE(res.has_value()) << c.what << ": " << res.error().Message();
    auto s = sent();
    // Fatal on purpose: the loop below indexes want by the length of s.
    ASSERT_EQ(s.size(), c.want.size()) << c.what << (s.empty() ? "" : ": " + s[0]);
    for (size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(s[i].substr(0, c.want[i].size()), c.want[i]) << c.what << ": " << s[i];
    }
  }
}

TEST_F(RecordingDaemon, ScrollAndRestore) {
  {
    std::lock_guard lock(mu_);
    // On workspace 1 just m1 and m2 are minimized; x belongs to workspace 2 and a is shown.
    // Restoring must pass over both, so the second restorable pane is m2 although it is fourth in
    // the list.
    listed = kt::json{{"windows", kt::json::array({
        kt::json{{"window_id", "m1"}, {"minimized", true}, {"workspace", 1}},
        kt::json{{"window_id", "x"}, {"minimized", true}, {"workspace", 2}},
        kt::json{{"window_id", "a"}, {"workspace", 1}},
        kt::json{{"window_id", "m2"}, {"minimized", true}, {"workspace", 1}}})}};
  }
  const std::string st = R"(set-layout-state {)";
  struct Case {
    std::string what;
    std::string op;
    int delta;
    std::vector<std::string> want;
    std::string focus;
  };
  // Scrolling far left stops the viewport at 0. Moving left from the first column still writes the
  // state but reports no focus. For restore, delta 0 means all panes and any other value used here
  // counts from 1, so 2 picks m2 and 3, beyond the end, stops after the listing.
  const Case cases[] = {
      {"view far left", "scroll.view", -1000, {st + R"("scroll_columns":[{"windows":["a"]},{"windows":["b"]}],"session":"main","viewport_x":0,)"}, ""},
      {"left on first column", "scroll.left", 0, {st + R"("scroll_columns")"}, ""},
      {"right", "scroll.right", 0, {R"(focus-window {"session":"main","window":"b"})", st}, "b"},
      {"restore all", "restore", 0,
       {R"(list-windows {"session":"main"})", R"(set-window {"minimized":false,"session":"main","window":"m1"})",
        R"(set-window {"minimized":false,"session":"main","window":"m2"})"}, ""},
      {"restore second", "restore", 2,
       {"list-windows", R"(set-window {"minimized":false,"session":"main","window":"m2"})"}, "m2"},
      {"restore beyond", "restore", 3, {"list-windows"}, ""},
      {"minimize", "minimize", 0, {R"(set-window {"minimized":true,"session":"main","window":"a"})"}, ""},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard lock(mu_);
      sent_.clear();
    }
    auto e = make(tiledAs("scrolling"), {pane("a"), pane("b")});
    // With a focused, scrolling right has b to move to and minimize has a pane to act on.
    e.focus = "a";
    auto p = op(c.op);
    // The same field is a distance for scrolling and an index for restoring.
    p.Delta = c.delta;
    auto res = c.op.starts_with("scroll") ? e.scrollOp(p) : e.minimize(p);
    ASSERT_TRUE(res.has_value()) << c.what;
    auto s = sent();
    ASSERT_EQ(s.size(), c.want.size()) << c.what << (s.empty() ? "" : ": " + s[0]);
    for (size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(s[i].substr(0, c.want[i].size()), c.want[i]) << c.what << ": " << s[i];
    }
    // The result names a focus just where one pane was chosen: after moving right and after
    // restoring a single pane. Restoring all of them leaves it empty.
    EXPECT_EQ(e.result.Focus, c.focus) << c.what;
  }
}

TEST_F(RecordingDaemon, GridMethodWakesRebuildOnlyOnChange) {
  base::json::Value p(base::json::Object{{"cols", base::json::Value(int64_t{91})},
                                         {"rows", base::json::Value(int64_t{27})}});
  (void)c_->state().rebuilds.TakeWake();
  ASSERT_TRUE(c_->dispatch("grid", p).has_value());
  EXPECT_EQ(currentGrid(), (Rect{0, 0, 91, 27}));
  EXPECT_TRUE(c_->state().rebuilds.TakeWake());
  // The same 91 by 27 again is no change, so it must not wake the rebuild a second time. The wake
  // taken before the first dispatch discards one left over from setup, which would otherwise hide
  // a missing one.
  ASSERT_TRUE(c_->dispatch("grid", p).has_value());
  EXPECT_FALSE(c_->state().rebuilds.TakeWake());
  EXPECT_TRUE(sent().empty());
}

TEST(Fit, TightestPane) {
  EXPECT_TRUE(std::isinf(fit({})));
  // The first pane gives min(40/20, 20/5) = 2 and the second min(10/20, 30/5) = 0.5, so the second
  // decides. A result below 1 means that some pane is narrower than 20 or lower than 5.
  EXPECT_DOUBLE_EQ(fit({{1, Rect{0, 0, 40, 20}}, {2, Rect{0, 0, 10, 30}}}), 0.5);
  EXPECT_DOUBLE_EQ(fit({{1, Rect{0, 0, 40, 4}}}), 0.8);
}

TEST_F(RecordingDaemon, RotationThatSqueezesIsRefused) {
  // Two panes side by side in a work area eight rows high: stacking them would leave each
  // four rows. Without a focus nothing is rotated or sent.
  treeInfo ti = tiledAs("bsp");
  auto e = make(ti, {pane("a"), pane("b")});
  // Set after make, which writes its own grid. Side by side the panes are 50x8, a fit of 1.6;
  // stacked they are 100x4, a fit of 0.8, and the rotation is refused.
  e.ti.grid = {0, 0, 100, 8};
  auto res = e.treeOp("rotate");
  ASSERT_TRUE(res.has_value());
  e.focus = "a";
  res = e.treeOp("rotate");
  ASSERT_FALSE(res.has_value());
  EXPECT_EQ(res.error().Message(), "a pane would be too small");
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace dravo::client

namespace dravo::client {
namespace {

// The tree of two leaves side by side, as the daemon stores it.
sessionTreeRecord sideBySide() {
  sessionTreeRecord t;
  // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_TRUE(base::json::Unmarshal(
                  R"({"auto_scheme":2,"default_ratio":0.5,"root":{"left":{"split_ratio":0.5,)"
                  R"("split_type":0,"window_id":1},"right":{"split_ratio":0.5,"split_type":0,)"
                  R"("window_id":2},"split_ratio":0.5,"split_type":1,"window_id":-1}})",
                  t)
                  .has_value());
  return t;
}

TEST_F(RecordingDaemon, FloatAndDockAgain) {
  struct Case {
    std::string name;
    std::string mode;
    std::vector<windowRow> wins;
    std::string focus;
    std::vector<std::string> want;
  };
  // A floated pane takes the rectangle it was tiled at, and the panes left behind are laid out
  // again in the same request: b grows from 50 to 100 columns. Docking sends a's own geometry but
  // already shows b at x 50, making room for a. In the strip the floated pane must leave the
  // column list too.
  const Case cases[] = {
      {"a tiled pane floats where it was tiled", "bsp", {pane("a"), pane("b")}, "a",
       {R"(set-layout-state {"session":"main","windows":[)"
        R"({"floating":true,"height":30,"width":50,"window":"a","x":0,"y":0},)"
        R"({"height":30,"width":100,"window":"b","x":0,"y":0}],"workspace":1})"}},
      {"a floating pane docks with its own geometry", "bsp", {pane("a", true), pane("b")}, "a",
       {R"(set-layout-state {"session":"main","windows":[)"
        R"({"floating":false,"height":10,"width":30,"window":"a","x":3,"y":4},)"
        R"({"height":30,"width":50,"window":"b","x":50,"y":0}],"workspace":1})"}},
      {"the strip loses the floated pane", "scrolling", {pane("a"), pane("b")}, "b",
       {R"(set-layout-state {"scroll_columns":[{"windows":["a"]}],"session":"main","windows":[)"
        R"({"floating":true,"height":30,"width":20,"window":"b","x":20,"y":0},)"
        R"({"height":30,"width":20,"window":"a","x":0,"y":0}],"workspace":1})"}},
      {"floating mode", "floating", {pane("a"), pane("b")}, "a", {}},
      {"no focus", "bsp", {pane("a"), pane("b")}, "", {}},
      {"focus not shown", "bsp", {pane("a"), pane("b")}, "zz", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    {
      std::lock_guard lock(mu_);
      sent_.clear();
    }
    treeInfo ti = tiledAs(k.mode);
    // Tiling has to be off for the pane to be in floating mode, and tiledAs turned it on.
    if (k.mode == "floating") ti.ls.Tiling = false;
    auto e = make(ti, k.wins);
    e.focus = k.focus;
    proto::ArrangeParams p;
    p.Op = "float";
    ASSERT_TRUE(e.run(p).has_value());
    // Compares the whole list, so here the full request text has to match, not just its beginning.
    EXPECT_EQ(sent(), k.want);
  }
}

TEST_F(RecordingDaemon, FloatingPaneKeepsItsSlotForDocking) {
  treeInfo ti = tiledAs("bsp");
  // Gives the engine a stored split tree, from which the slot of the floated pane can be read.
  ti.useTree = true;
  ti.tree = sideBySide();
  ti.leaves = {{1, "a"}, {2, "b"}};
  auto e = make(ti, {pane("a"), pane("b")});
  e.focus = "b";
  ASSERT_TRUE(e.toggleFloat().has_value());
  {
    std::lock_guard lock(c_->state().mu);
    auto it = c_->state().floated.find("b");
    ASSERT_NE(it, c_->state().floated.end());
    // The slot is described by its neighbours, not by coordinates: b stood beside a, in a row, as
    // the second child of the split. The lock is released at the end of this block, before the
    // engine runs again.
    EXPECT_EQ(it->second.beside, std::vector<std::string>{"a"});
    EXPECT_TRUE(it->second.row);
    EXPECT_FALSE(it->second.first);
  }
  // Docking records nothing new.
  {
    std::lock_guard lock(c_->state().mu);
    // Emptied first so that a record made while docking would be the sole entry and could not be
    // mistaken for the earlier one.
    c_->state().floated.clear();
  }
  ASSERT_TRUE(e.toggleFloat().has_value());
  std::lock_guard lock(c_->state().mu);
  EXPECT_TRUE(c_->state().floated.empty());
}

}  // namespace
}  // namespace dravo::client
