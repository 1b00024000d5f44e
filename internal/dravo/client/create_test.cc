// Creating sessions, splitting panes and zoom through the app methods, end to end against
// the stand-in daemon, which each test starts on a socket of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/childproc/gittest.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/methods.h"
#include "standin/kelvo/testdaemon_test.h"

namespace dravo::client {
namespace {

using namespace std::chrono_literals;
namespace sk = standin::kelvo::testing;

class Created : public ::testing::Test {
 protected:
  Created()
      : tmp_("dravo-create"),
        env_({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "HOME", "DRAVO_HOME"}) {
    proc_ = std::make_unique<sk::DaemonProcess>(sk::BaseEnv(tmp_.path()),
                                                tmp_.path() + "/run/kelvo/kelvo.sock");
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Set("HOME", tmp_.path() + "/home");
    env_.Set("DRAVO_HOME", tmp_.path() + "/app");
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
  }
  void SetUp() override {
    ASSERT_TRUE(proc_->Start());
    auto c = Connect(true);
    ASSERT_TRUE(c.has_value()) << c.error().Message();
    c_ = *c;
  }
  void TearDown() override {
    if (c_) (void)c_->Close();
    c_.reset();
    proc_->Stop();
  }
  template <class P>
  proto::Session call(const std::string& method, const P& params) {
    proto::Session s;
    auto st = c_->Call(method, params, &s);
    EXPECT_TRUE(st.has_value()) << method << ": " << st.error().Message();
    return s;
  }
  proto::Session now(const std::string& sid) {
    proto::State st;
    auto r = c_->Call("state", base::json::Value(nullptr), &st);
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    for (const auto& s : st.Sessions) {
      if (s.ID == sid) return s;
    }
    ADD_FAILURE() << "no session " << sid;
    return {};
  }

  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::unique_ptr<sk::DaemonProcess> proc_;
  std::shared_ptr<Client> c_;
};

TEST_F(Created, CreateSplitZoomAndClose) {
  CreateParams cp;
  cp.Name = "work";
  cp.Project = "web";
  proto::Session s = call("create", cp);
  ASSERT_FALSE(s.ID.empty());
  EXPECT_EQ(s.Name, "work");
  EXPECT_EQ(s.Project, "web");  // filed under its space
  ASSERT_EQ(s.Panes.size(), 1u);
  std::string a = s.Panes[0].ID;
  ASSERT_TRUE(c_->verb("set-layout-state", base::json::Object{{"session", "work"},
                                                              {"workspace", int64_t{1}},
                                                              {"mode", "bsp"},
                                                              {"tiling", true}})
                  .has_value());
  // The rebuild after that event stores the one-pane tree.
  ASSERT_EQ(now(s.ID).LayoutMode, "bsp");

  // Asked to go below, the new pane goes below although the area is wide.
  CreateParams below;
  below.Split = a;
  below.Direction = "down";
  proto::Session two = call("split", below);
  EXPECT_EQ(two.ID, s.ID);
  ASSERT_EQ(two.Panes.size(), 2u);
  ASSERT_TRUE(two.Layout);
  EXPECT_FALSE(two.Layout->Row);
  std::vector<std::string> order = proto::Panes(two.Layout);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], a);
  std::string b = order[1];

  // "create" with a split is a split: this one goes left of the first pane.
  CreateParams left;
  left.Split = a;
  left.Direction = "left";
  proto::Session three = call("create", left);
  ASSERT_EQ(three.Panes.size(), 3u);
  order = proto::Panes(three.Layout);
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[1], a);
  EXPECT_EQ(order[2], b);
  std::string c = order[0];

  // The app zooms in, moves the zoom, and zooms out.
  const std::pair<std::string, std::string> steps[] = {{a, a}, {c, c}, {c, ""}};
  for (const auto& [pane, want] : steps) {
    SCOPED_TRACE(pane);
    ASSERT_TRUE(c_->Call("zoom", FocusParams{s.ID, pane}).has_value());
    EXPECT_EQ(now(s.ID).Zoomed, want);
  }

  // Floating a pane through "arrange" takes it out of the tree; docking puts it back in the
  // slot it left.
  proto::ArrangeParams fl;
  fl.Session = s.ID;
  fl.Op = "float";
  fl.Pane = b;
  proto::ArrangeResult ar;
  ASSERT_TRUE(c_->Call("arrange", fl, &ar).has_value());
  proto::Session floating = now(s.ID);
  ASSERT_TRUE(floating.Arrange);
  EXPECT_EQ(floating.Arrange->Float, std::vector<std::string>{b});
  {
    std::lock_guard lock(c_->state().mu);
    EXPECT_TRUE(c_->state().floated.contains(b));
  }
  ASSERT_TRUE(c_->Call("arrange", fl, &ar).has_value());
  proto::Session docked = now(s.ID);
  EXPECT_FALSE(docked.Arrange);
  ASSERT_TRUE(docked.Layout);
  EXPECT_EQ(proto::Panes(docked.Layout), (std::vector<std::string>{c, a, b}));
  EXPECT_FALSE(docked.Layout->Row);

  // Closing a pane the keeper does not know sends nothing; a known one goes.
  auto gone = c_->Call("pane.close", IDParams{"%nope"});
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().Message(), "no such pane");
  ASSERT_TRUE(c_->Call("pane.close", IDParams{b}).has_value());
  bool closed = false;
  for (auto until = std::chrono::steady_clock::now() + 15s;
       !closed && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(20ms)) {
    closed = now(s.ID).Panes.size() == 2;
  }
  EXPECT_TRUE(closed);
  ASSERT_TRUE(c_->Call("close", CloseParams{s.ID, false, false}).has_value());
  proto::State st;
  ASSERT_TRUE(c_->Call("state", base::json::Value(nullptr), &st).has_value());
  for (const auto& x : st.Sessions) EXPECT_NE(x.ID, s.ID);
}

// A session in a worktree of its own: the daemon makes the branch from the base, the state
// says so, the check counts what removing it loses, and closing removes it when asked.
TEST(CreatedWorktree, MadeCheckedAndRemoved) {
  namespace gt = kelvo::childproc::gittest;
  gt::Sandbox box;
  gt::Sh(box.path(), "git init -q app && cd app && echo one > a.txt && git add . && git commit -qm one");
  const std::string repo = box.path() + "/app";
  base::testutil::ScopedEnv env({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "DRAVO_HOME"});
  auto denv = sk::BaseEnv(box.path());
  denv["HOME"] = box.path() + "/home";
  denv["GIT_CONFIG_GLOBAL"] = box.global();
  sk::DaemonProcess proc(denv, box.path() + "/run/kelvo/kelvo.sock");
  env.Set("XDG_RUNTIME_DIR", box.path() + "/run");
  env.Set("DRAVO_HOME", box.path() + "/data");
  env.Unset("KELVO_SOCKET");
  env.Unset("KELVO_SERVER");
  ASSERT_TRUE(proc.Start());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  std::shared_ptr<Client> cl = *c;

  CreateParams cp;
  cp.Dir = repo;
  cp.Worktree = "feat/x";
  cp.Base = "HEAD";
  proto::Session s;
  auto st = cl->Call("create", cp, &s);
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  const std::string path = repo + ".feat-x";
  EXPECT_TRUE(base::IsDir(path));
  proto::State now;
  ASSERT_TRUE(cl->Call("state", base::json::Value(nullptr), &now).has_value());
  ASSERT_EQ(now.Sessions.size(), 1u);
  ASSERT_TRUE(now.Sessions[0].Worktree);
  EXPECT_EQ(now.Sessions[0].Worktree->Path, path);
  EXPECT_EQ(now.Sessions[0].Worktree->Branch, "feat/x");

  gt::Sh(path, "echo new > b.txt");
  proto::WorktreeCheck check;
  ASSERT_TRUE(cl->Call("worktree.check", IDParams{s.ID}, &check).has_value());
  EXPECT_EQ(check.Path, path);
  EXPECT_EQ(check.Files, 1);
  EXPECT_FALSE(check.Shared);

  CloseParams close;
  close.ID = s.ID;
  close.RemoveWorktree = true;
  close.Force = true;
  ASSERT_TRUE(cl->Call("close", close).has_value());
  EXPECT_FALSE(base::IsDir(path));
  (void)cl->Close();
  proc.Stop();
}

}  // namespace
}  // namespace dravo::client
