#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/testutil/testutil.h"
#include "standin/kelvo/state.h"

#include "standin/kelvo/testdaemon_test.h"

namespace standin::kelvo::testing {
namespace {

// The daemon's open pseudo-terminal masters.
int OpenMasters(pid_t pid) {
  int n = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end;
       !ec && it != end; it.increment(ec)) {
    std::error_code lec;
    auto target = std::filesystem::read_symlink(it->path(), lec);
    if (!lec && target.filename() == "ptmx") ++n;
  }
  return n;
}

TEST(OutQueue, OverflowsStayBounded) {
  // A reader that never drains: every overflow replaces what waits, earlier replacements
  // included, while kept entries stay in order.
  OutQueue q;
  ASSERT_TRUE(q.Push("reply", true));
  const std::string chunk(64 * 1024, 'o');
  const std::string snapshot(2 * 1024 * 1024, 's');
  int resets = 0;
  for (int i = 0; i < 2000; ++i) {
    if (!q.Push(chunk)) {
      q.Reset(snapshot);
      ++resets;
    }
  }
  EXPECT_GE(resets, 10);
  EXPECT_LE(q.bytes(), kMaxQueueBytes + snapshot.size());
  ASSERT_TRUE(q.Push("end", true));
  q.Close();
  auto first = q.Pop();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "reply");
  int snapshots = 0;
  std::string last;
  while (auto item = q.Pop()) {
    if (*item == snapshot) ++snapshots;
    last = *item;
  }
  EXPECT_EQ(snapshots, 1);
  EXPECT_EQ(last, "end");
}

TEST(OutQueue, AllQueuesShareOneBudget) {
  ByteBudget budget(1024 * 1024);
  const std::string chunk(1000 * 1024, 'o');
  {
    OutQueue a(&budget), b(&budget);
    ASSERT_TRUE(a.Push(chunk));
    // The other queue's bytes leave no room: its frame overflows although its own queue
    // is empty.
    EXPECT_FALSE(b.Push(chunk));
    EXPECT_TRUE(b.Pressed());
    // Replies and the like are kept all the same, and counted.
    ASSERT_TRUE(b.Push("reply", true));
    EXPECT_EQ(budget.used(), chunk.size() + 5);
    // An item being written still counts until the writer comes back for the next one.
    ASSERT_TRUE(a.Push("tail"));
    EXPECT_EQ(a.Pop()->size(), chunk.size());
    EXPECT_EQ(budget.used(), chunk.size() + 9);
    EXPECT_EQ(*a.Pop(), "tail");
    EXPECT_EQ(budget.used(), 9u);
    EXPECT_FALSE(a.Pressed());
  }
  EXPECT_EQ(budget.used(), 0u);
}

TEST(OutQueue, MadeEntriesCostNothingUntilTheirTurn) {
  ByteBudget budget(1024 * 1024);
  OutQueue q(&budget);
  int made = 0;
  ASSERT_TRUE(q.Push("reply", true));
  q.PushMade(
      [&] {
        ++made;
        // What waited behind the snapshot is in it.
        q.DropWaiting();
        return std::string(300 * 1024, 's');
      },
      true);
  ASSERT_TRUE(q.Push("old output"));
  ASSERT_TRUE(q.Push("X closed", true));
  EXPECT_EQ(budget.used(), 5u + 10 + 8);
  EXPECT_EQ(*q.Pop(), "reply");
  EXPECT_EQ(made, 0);
  EXPECT_EQ(q.Pop()->size(), 300u * 1024);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(budget.used(), 300u * 1024 + 8);
  EXPECT_EQ(*q.Pop(), "X closed");
  // A reset puts a made snapshot in place of everything droppable.
  ASSERT_TRUE(q.Push("a"));
  ASSERT_TRUE(q.Push("b"));
  q.ResetMade([] { return std::string("fresh"); });
  EXPECT_EQ(*q.Pop(), "fresh");
  q.Close();
  EXPECT_FALSE(q.Pop().has_value());
  EXPECT_EQ(budget.used(), 0u);
}

TEST(OutQueue, AnIdleQueueSendsAtOnceAndKeepsTheRestOfAFrame) {
  ByteBudget budget(1024 * 1024);
  OutQueue q(&budget);
  std::string sent;
  size_t room = 100;
  auto send = [&](std::string_view b) {
    size_t n = std::min(room, b.size());
    sent.append(b.substr(0, n));
    room -= n;
    return n;
  };
  // Nothing waits: the frame goes at once and the writer has nothing to do.
  ASSERT_TRUE(q.PushNow("echo", send));
  EXPECT_EQ(sent, "echo");
  EXPECT_EQ(q.bytes(), 0u);
  // Taken in part: the rest is kept for the writer, even past an overflow.
  room = 3;
  ASSERT_TRUE(q.PushNow("output", send));
  EXPECT_EQ(sent, "echoout");
  // Something waits: later frames queue behind it, in order.
  room = 100;
  ASSERT_TRUE(q.PushNow("more", send));
  EXPECT_EQ(sent, "echoout");
  q.Reset("snapshot");
  EXPECT_EQ(*q.Pop(), "put");
  // While the writer writes an item, frames queue too.
  ASSERT_TRUE(q.PushNow("later", send));
  EXPECT_EQ(*q.Pop(), "snapshot");
  EXPECT_EQ(*q.Pop(), "later");
  EXPECT_EQ(sent, "echoout");
  q.Close();
  EXPECT_FALSE(q.Pop().has_value());
  EXPECT_EQ(budget.used(), 0u);
}

class DaemonState : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = std::make_unique<DaemonProcess>(BaseEnv(tmp_.path()),
                                         tmp_.path() + "/run/kelvo/kelvo.sock");
    ASSERT_TRUE(d_->Start());
    calls_ = std::make_unique<Client>(d_->socket());
    ASSERT_TRUE(calls_->Hello().contains("result"));
  }
  json Ok(const std::string& verb, const json& params = nullptr) {
    json r = calls_->Call(verb, params);
    EXPECT_TRUE(r.contains("result")) << verb << ": " << r.dump();
    return r.value("result", json());
  }
  json Rows(const std::string& session) { return Ok("list-windows", {{"session", session}}); }

  base::testutil::TempDir tmp_{"kelvo-state"};
  std::unique_ptr<DaemonProcess> d_;
  std::unique_ptr<Client> calls_;
};

TEST_F(DaemonState, WorkspacesFocusAndPaneFlags) {
  Client events(d_->socket());
  ASSERT_TRUE(events.Hello().contains("result"));
  ASSERT_TRUE(events
                  .Call("subscribe", {{"types",
                                       {"window-focused", "workspace-switched", "window-moved",
                                        "window-minimized", "window-restored", "window-retitled",
                                        "workspace-renamed", "session-labelled", "option-set"}}})
                  .contains("result"));
  json made = Ok("new-session", {{"name", "work"}, {"command", {"/bin/sh"}}});
  EXPECT_EQ(made["session"], "work");
  const std::string a = made["window"];
  const std::string b = Ok("new-window", {{"session", "work"}})["window"];
  EXPECT_EQ(Rows("work")["focused_window_id"], b);

  Ok("move-window", {{"session", "work"}, {"window", b}, {"workspace", 3}});
  auto moved = NextEvent(events, "window-moved");
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)["window"], b);
  Ok("focus-window", {{"session", "work"}, {"window", b}});
  // Focusing a pane of another workspace switches to it.
  auto switched = NextEvent(events, "workspace-switched");
  ASSERT_TRUE(switched);
  EXPECT_EQ((*switched)["workspace"], 3);
  EXPECT_TRUE(NextEvent(events, "window-focused"));
  json rows = Rows("work");
  EXPECT_EQ(rows["current_workspace"], 3);
  EXPECT_EQ(rows["windows"][1]["workspace"], 3);
  EXPECT_EQ(rows["windows"][1]["focused"], true);

  Ok("set-window", {{"session", "work"}, {"window", a}, {"minimized", true}});
  EXPECT_TRUE(NextEvent(events, "window-minimized"));
  Ok("set-window", {{"session", "work"}, {"window", a}, {"minimized", false}, {"name", "build"}});
  EXPECT_TRUE(NextEvent(events, "window-restored"));
  EXPECT_TRUE(NextEvent(events, "window-retitled"));
  rows = Rows("work");
  EXPECT_EQ(rows["windows"][0]["custom_name"], "build");
  EXPECT_EQ(rows["windows"][0]["minimized"], false);

  Ok("set-workspace-name", {{"session", "work"}, {"workspace", 3}, {"name", "logs"}});
  EXPECT_TRUE(NextEvent(events, "workspace-renamed"));
  EXPECT_EQ(Ok("session-info", {{"session", "work"}})["workspace_names"]["3"], "logs");
  Ok("select-workspace", {{"session", "work"}, {"workspace", 1}});
  EXPECT_EQ(Rows("work")["focused_window_id"], a);

  Ok("rename-session", {{"session", "work"}, {"name", "play"}});
  EXPECT_TRUE(NextEvent(events, "session-labelled"));
  EXPECT_EQ(Ok("list-sessions")["sessions"][0]["name"], "play");
  EXPECT_EQ(calls_->Call("list-windows", {{"session", "work"}})["error"]["code"],
            "session_not_found");

  // The scratch pane lives in its own group, and asking again shows the same pane.
  json pop = Ok("popup", {{"session", "play"}, {"scratch", true}, {"scratch_name", "scratch"}});
  EXPECT_EQ(
      Ok("popup", {{"session", "play"}, {"scratch", true}, {"scratch_name", "scratch"}})["window"],
      pop["window"]);
  rows = Rows("play");
  ASSERT_EQ(rows["windows"].size(), 3u);
  EXPECT_EQ(rows["windows"][2]["scratch"], true);
  EXPECT_GE(rows["windows"][2]["workspace"], 1000);
  EXPECT_EQ(calls_->Call("move-window", {{"session", "play"},
                                         {"window", pop["window"]},
                                         {"workspace", 2}})["error"]["code"],
            "invalid_params");

  EXPECT_EQ(Ok("set-option",
               {{"session", "play"}, {"key", "appearance.theme"}, {"value", "dark"}})["applied"],
            true);
  auto opt = NextEvent(events, "option-set");
  ASSERT_TRUE(opt);
  EXPECT_EQ((*opt)["key"], "appearance.theme");
  EXPECT_EQ((*opt)["value"], "dark");
  json got = Ok("get-option", {{"key", "appearance.theme"}});
  EXPECT_EQ(got["value"], "dark");
  EXPECT_EQ(got["source"], "global");

  Ok("kill-session", {{"session", "play"}});
  EXPECT_TRUE(Ok("list-sessions")["sessions"].empty());
}

TEST_F(DaemonState, LayoutTreesAndState) {
  json made = Ok("new-session", {{"name", "lay"}});
  const std::string a = made["window"];
  const std::string b = Ok("new-window", {{"session", "lay"}})["window"];
  json lt = Ok("layout-tree", {{"session", "lay"}, {"workspace", 1}});
  EXPECT_EQ(lt["mode"], "");
  EXPECT_EQ(lt["tiling"], false);
  EXPECT_FALSE(lt.contains("tree"));
  EXPECT_EQ(lt["unplaced"], json::array({a, b}));

  json tree = {{"root",
                {{"split_type", 1},
                 {"split_ratio", 0.5},
                 {"left", {{"window_id", 1}}},
                 {"right", {{"window_id", 2}}}}},
               {"auto_scheme", 0},
               {"default_ratio", 0.5}};
  Ok("set-layout-tree",
     {{"session", "lay"}, {"workspace", 1}, {"tree", tree}, {"leaves", {{"1", a}, {"2", b}}}});
  Ok("set-layout-state",
     {{"session", "lay"},
      {"workspace", 1},
      {"mode", "master-stack"},
      {"tiling", true},
      {"order", {b, a}},
      {"master_count", 2},
      {"master_ratio", 0.6},
      {"windows",
       {{{"window", a}, {"x", 4}, {"y", 5}, {"width", 40}, {"height", 12}, {"floating", true}}}}});
  lt = Ok("layout-tree", {{"session", "lay"}, {"workspace", 1}});
  EXPECT_EQ(lt["tree"], tree);
  EXPECT_EQ(lt["leaves"]["2"], b);
  EXPECT_EQ(lt["mode"], "master-stack");
  EXPECT_EQ(lt["tiling"], true);
  EXPECT_EQ(lt["master"]["count"], 2);
  EXPECT_EQ(lt["unplaced"], json::array({b}));
  json rows = Rows("lay")["windows"];
  EXPECT_EQ(rows[0]["window_id"], b);  // reordered
  EXPECT_EQ(rows[1]["floating"], true);
  EXPECT_EQ(rows[1]["x"], 4);
  EXPECT_EQ(rows[1]["width"], 40);

  // Trees past the bounds are refused and the stored one stays.
  json deep = {{"window_id", 1}};
  for (int i = 0; i < 300; ++i)
    deep = {{"split_type", 1}, {"left", deep}, {"right", {{"window_id", 2}}}};
  json r = calls_->Call("set-layout-tree", {{"session", "lay"},
                                            {"workspace", 1},
                                            {"tree", {{"root", deep}}},
                                            {"leaves", json::object()}});
  EXPECT_EQ(r["error"]["code"], "invalid_params");
  EXPECT_NE(r["error"]["message"].get<std::string>().find("deeper than 256 levels"),
            std::string::npos);
  EXPECT_EQ(Ok("layout-tree", {{"session", "lay"}, {"workspace", 1}})["tree"], tree);
}

TEST_F(DaemonState, PresenceAndQuietAnswers) {
  // The test runs outside every pane, so it is taken as the person.
  json p = Ok("attach-presence");
  ASSERT_TRUE(p["human_nonce"].is_string());
  EXPECT_EQ(p["human_nonce"].get<std::string>().size(), 32u);
  EXPECT_EQ(p["nonce"], p["human_nonce"]);
  EXPECT_EQ(Ok("attach-presence")["human_nonce"], p["human_nonce"]);
  Client other(d_->socket());
  EXPECT_NE(other.Call("attach-presence")["result"]["human_nonce"], p["human_nonce"]);

  EXPECT_EQ(Ok("list-agents", {{"all_sessions", true}})["agents"], json::array());
  EXPECT_EQ(Ok("list-attention", {{"include_snoozed", true}})["items"], json::array());
  EXPECT_EQ(Ok("pane-usage")["supported"], true);
  EXPECT_EQ(calls_->Call("open-host-connection", {{"host", "far"}})["error"]["code"],
            "host_not_found");
}

TEST_F(DaemonState, PaneEventsAndStreams) {
  Client events(d_->socket());
  ASSERT_TRUE(events.Hello().contains("result"));
  ASSERT_TRUE(
      events
          .Call("subscribe", {{"types", {"window-retitled", "bell", "window-cwd", "window-exit"}}})
          .contains("result"));
  json made = Ok("new-session", {{"name", "ev"}, {"command", {"/bin/sh"}}});
  const std::string pane = made["window"];
  Client st(d_->socket());
  ASSERT_TRUE(st.Call("stream-pane", {{"session", "ev"}, {"window", pane}}).contains("result"));
  ASSERT_EQ(st.ReadFrame()->kind, 'S');
  // Titles, folders and bells come from the pane's output.
  st.SendFrame('I', "printf '\\033]2;hello\\007\\033]7;file://h/tmp\\007\\007'\r");
  auto title = NextEvent(events, "window-retitled");
  ASSERT_TRUE(title);
  EXPECT_EQ((*title)["title"], "hello");
  EXPECT_EQ((*title)["window"], pane);
  EXPECT_TRUE(NextEvent(events, "window-cwd"));
  EXPECT_TRUE(NextEvent(events, "bell"));
  EXPECT_EQ(Rows("ev")["windows"][0]["title"], "hello");

  // A second stream gets the output so far as its snapshot.
  Client st2(d_->socket());
  json r2 = st2.Call("stream-pane", {{"session", "ev"}, {"window", pane}});
  ASSERT_TRUE(r2.contains("result"));
  auto snap = st2.ReadFrame();
  ASSERT_TRUE(snap && snap->kind == 'S');
  EXPECT_NE(snap->payload.find("printf"), std::string::npos);

  // An input frame over 32 KiB ends that stream; the other stays.
  st2.SendFrame('I', std::string(32769, 'x'));
  EXPECT_TRUE(st2.Closed());

  st.SendFrame('I', "exit 3\r");
  auto ex = NextEvent(events, "window-exit");
  ASSERT_TRUE(ex);
  EXPECT_EQ((*ex)["exit_code"], 3);
  // A stream opened on an ended pane gets its snapshot and the end at once.
  Client late(d_->socket());
  ASSERT_TRUE(late.Call("stream-pane", {{"session", "ev"}, {"window", pane}}).contains("result"));
  EXPECT_EQ(late.ReadFrame()->kind, 'S');
  auto x = late.ReadFrame();
  ASSERT_TRUE(x);
  EXPECT_EQ(x->kind, 'X');
  EXPECT_EQ(x->payload, "exited 3");
}

TEST_F(DaemonState, ForegroundProgramIsNoticed) {
  Client events(d_->socket());
  ASSERT_TRUE(events.Call("subscribe", {{"types", {"window-foreground"}}}).contains("result"));
  json made = Ok("new-session", {{"name", "fg"}, {"command", {"/bin/sh"}}});
  Client st(d_->socket());
  ASSERT_TRUE(st.Call("stream-pane", {{"session", "fg"}}).contains("result"));
  ASSERT_TRUE(st.SendFrame('I', "sleep 30\r"));
  auto ev = NextEvent(events, "window-foreground");
  ASSERT_TRUE(ev);
  EXPECT_EQ((*ev)["command"], "sleep");
  EXPECT_EQ(Rows("fg")["windows"][0]["foreground_cmd"], "sleep");
  Ok("kill-session", {{"session", "fg"}});
}

std::string LeaseBytes(int cols, int rows) {
  std::string b;
  for (int v : {cols, rows}) {
    b.push_back(static_cast<char>(v >> 8));
    b.push_back(static_cast<char>(v & 0xff));
  }
  return b;
}

// The next R frame's size, skipping other frames.
std::optional<std::pair<int, int>> NextResize(Client& st, std::chrono::milliseconds wait = 10s) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    auto f = st.ReadFrame(200ms);
    if (f && f->kind == 'R' && f->payload.size() >= 12) {
      return std::make_pair(int(U16(f->payload, 8)), int(U16(f->payload, 10)));
    }
  }
  return std::nullopt;
}

TEST_F(DaemonState, LeasesPickTheSize) {
  json made = Ok("new-session", {{"name", "lease"}, {"command", {"sleep", "100"}}});
  const json params = {{"session", "lease"}, {"yield", true}};
  Client a(d_->socket()), b(d_->socket());
  ASSERT_TRUE(a.Call("stream-pane", params).contains("result"));
  ASSERT_TRUE(b.Call("stream-pane", {{"session", "lease"}}).contains("result"));  // no yield
  // A hidden stream that yields does not size the pane.
  a.SendFrame('L', LeaseBytes(50, 20));
  EXPECT_FALSE(NextResize(a, 500ms));
  // A hidden stream that does not yield does.
  b.SendFrame('L', LeaseBytes(60, 20));
  EXPECT_EQ(NextResize(a), std::make_pair(60, 20));
  // The focused stream wins over it.
  a.SendFrame('F', std::string(1, '\x02'));
  EXPECT_EQ(NextResize(a), std::make_pair(50, 20));
  // Releasing the focused lease hands the size back.
  a.SendFrame('L', LeaseBytes(0, 0));
  EXPECT_EQ(NextResize(a), std::make_pair(60, 20));
  Ok("kill-session", {{"session", "lease"}});
}

TEST_F(DaemonState, SlowSubscriberGetsAGap) {
  // A subscriber that reads nothing falls behind by more than its queue holds.
  Client slow(d_->socket());
  ASSERT_TRUE(slow.Call("subscribe", {{"types", {"option-set"}}}).contains("result"));
  const std::string big(250 * 1024, 'v');
  for (int i = 0; i < 48; ++i) Ok("set-option", {{"key", "k"}, {"value", big}});
  Ok("set-option", {{"key", "k"}, {"value", "last"}});
  bool gap = false, last = false;
  for (int i = 0; i < 200 && !last; ++i) {
    auto line = slow.ReadLine(5s);
    if (!line) break;
    json ev = json::parse(*line, nullptr, false);
    if (ev.is_discarded()) continue;  // the line cut short when the queue was dropped
    if (ev["type"] == "gap") gap = true;
    if (ev["type"] == "option-set" && ev["value"] == "last") last = true;
  }
  EXPECT_TRUE(gap);
  EXPECT_TRUE(last);
}

// Reads the stream until the pane's screen shows text (snapshots and output alike).
bool Shows(Client& st, const std::string& text) {
  std::string seen;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
    auto f = st.ReadFrame(5s);
    if (!f) return false;
    if (f->kind == 'S' && f->payload.size() >= 12) seen += f->payload.substr(12);
    if (f->kind == 'O' && f->payload.size() >= 8) seen += f->payload.substr(8);
  }
  return seen.find(text) != std::string::npos;
}

TEST_F(DaemonState, InputToAPaneThatDoesNotReadWaitsInsteadOfBeingRefused) {
  // The program reads its terminal only once the test lets it, then counts what it read (in
  // raw mode the terminal holds input back rather than discarding what a line cannot take).
  const std::string go = tmp_.path() + "/go";
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  constexpr int kFrames = 12;
  Ok("new-session", {{"name", "busy"},
                     {"command", {"sh", "-c", "stty raw -echo; echo ready; read go < \"$0\"; head -c 393216 | wc -c", go}}});
  Client st(d_->socket());
  ASSERT_TRUE(st.Call("stream-pane", {{"session", "busy"}}).contains("result"));
  // Before stty, the line discipline would swallow what a line cannot take.
  ASSERT_TRUE(Shows(st, "ready"));
  // More than the daemon keeps for one stream: the sender waits on the socket meanwhile.
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    for (int i = 0; i < kFrames; ++i) EXPECT_TRUE(st.SendFrame('I', std::string(32768, 'x')));
    sent = true;
  });
  // The program reads once all was sent or the daemon holds the rest back.
  EXPECT_TRUE(base::testutil::Eventually([&] { return sent.load() || st.BackedUp(); }, 30s));
  int fd = ::open(go.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "go\n", 3), 3);
  ::close(fd);
  bool busy = false;
  std::string seen;
  for (auto deadline = std::chrono::steady_clock::now() + 60s;
       seen.find("393216") == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
    auto f = st.ReadFrame(30s);
    if (!f) break;
    if (f->kind == 'E') busy = true;
    if (f->kind == 'O' && f->payload.size() >= 8) seen += f->payload.substr(8);
  }
  sender.join();
  EXPECT_FALSE(busy);
  EXPECT_NE(seen.find(std::to_string(kFrames * 32768)), std::string::npos) << seen;
  Ok("kill-session", {{"session", "busy"}});
}

TEST_F(DaemonState, KeysTypedInABurstAllReachAReadingProgram) {
  // One frame per key, faster than the pane's writer wakes: the terminal takes them at once,
  // so none is refused while the program keeps reading.
  Ok("new-session", {{"name", "keys"}, {"command", {"sh", "-c", "stty raw -echo; echo ready; exec cat"}}});
  Client st(d_->socket());
  ASSERT_TRUE(st.Call("stream-pane", {{"session", "keys"}}).contains("result"));
  ASSERT_TRUE(Shows(st, "ready"));
  const std::string typed = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (char c : typed) ASSERT_TRUE(st.SendFrame('I', std::string(1, c)));
  std::string seen;
  bool busy = false;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       seen.find(typed) == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
    auto f = st.ReadFrame(5s);
    if (!f) break;
    if (f->kind == 'E') busy = true;
    if (f->kind == 'O' && f->payload.size() >= 8) seen += f->payload.substr(8);
  }
  EXPECT_FALSE(busy);
  EXPECT_NE(seen.find(typed), std::string::npos) << seen;
  Ok("kill-session", {{"session", "keys"}});
}

TEST(DaemonSignals, IgnoredSignalsOfTheLauncherDoNotReachPanes) {
  // Launched with SIGCHLD and SIGINT ignored, as a background job of a script may be.
  base::testutil::TempDir tmp("kelvo-sig");
  DaemonProcess d(BaseEnv(tmp.path()), tmp.path() + "/run/kelvo/kelvo.sock");
  d.Ignore({SIGCHLD, SIGINT});
  ASSERT_TRUE(d.Start());
  Client calls(d.socket());
  ASSERT_TRUE(calls.Hello().contains("result"));
  Client events(d.socket());
  ASSERT_TRUE(events.Call("subscribe", {{"types", {"window-exit"}}}).contains("result"));
  // A pane that stays, and one that ends with its own code.
  ASSERT_TRUE(calls.Call("new-session", {{"name", "keep"}, {"command", {"sleep", "100"}}})
                  .contains("result"));
  ASSERT_TRUE(calls.Call("new-session", {{"name", "code"}, {"command", {"sh", "-c", "exit 3"}}})
                  .contains("result"));
  auto ev = NextEvent(events, "window-exit");
  ASSERT_TRUE(ev);
  EXPECT_EQ((*ev)["session"], "code");
  EXPECT_EQ((*ev)["exit_code"], 3);

  // Programs in panes do not inherit the ignored SIGINT.
  ASSERT_TRUE(calls
                  .Call("new-session",
                        {{"name", "sig"},
                         {"command", {"sh", "-c", "grep SigIgn /proc/self/status; sleep 100"}}})
                  .contains("result"));
  Client st(d.socket());
  ASSERT_TRUE(st.Call("stream-pane", {{"session", "sig"}}).contains("result"));
  std::string seen;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       seen.find('\n', seen.find("SigIgn:")) == std::string::npos &&
       std::chrono::steady_clock::now() < deadline;) {
    auto f = st.ReadFrame(5s);
    if (!f) break;
    if (f->kind == 'S' && f->payload.size() >= 12) seen += f->payload.substr(12);
    if (f->kind == 'O' && f->payload.size() >= 8) seen += f->payload.substr(8);
  }
  size_t at = seen.find("SigIgn:");
  ASSERT_NE(at, std::string::npos) << seen;
  const uint64_t mask = std::stoull(seen.substr(at + 7), nullptr, 16);
  EXPECT_EQ(mask & (uint64_t{1} << (SIGINT - 1)), 0u) << seen;
  calls.Call("kill-session", {{"session", "keep"}});
  calls.Call("kill-session", {{"session", "sig"}});
}

TEST_F(DaemonState, InputOfStreamsThatLeftStaysBounded) {
  // Streams that each leave their share of input behind for a program that never reads
  // (in raw mode, so that the terminal holds input back instead of discarding it).
  Ok("new-session",
     {{"name", "pile"}, {"command", {"sh", "-c", "stty raw -echo; echo ready; exec sleep 100"}}});
  {
    Client first(d_->socket());
    ASSERT_TRUE(first.Call("stream-pane", {{"session", "pile"}}).contains("result"));
    ASSERT_TRUE(Shows(first, "ready"));
  }
  for (int round = 0; round < 20; ++round) {
    Client st(d_->socket());
    ASSERT_TRUE(st.Call("stream-pane", {{"session", "pile"}}).contains("result"));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(st.SendFrame('I', std::string(32768, 'x')));
    ASSERT_TRUE(st.ReadFrame(5s));  // the snapshot: the stream is served
  }
  // Once the daemon has taken in what the closed streams sent, a new stream's very first
  // frame is refused: the pane's queue is full. (How soon that is depends on the machine.)
  bool busy = false;
  for (auto deadline = std::chrono::steady_clock::now() + 20s;
       !busy && std::chrono::steady_clock::now() < deadline;) {
    Client st(d_->socket());
    ASSERT_TRUE(st.Call("stream-pane", {{"session", "pile"}}).contains("result"));
    ASSERT_TRUE(st.SendFrame('I', "y"));
    for (;;) {
      auto f = st.ReadFrame(1s);
      if (!f) break;
      if (f->kind == 'E') busy = json::parse(f->payload)["code"] == "busy";
    }
  }
  EXPECT_TRUE(busy);
  Ok("kill-session", {{"session", "pile"}});
}

TEST_F(DaemonState, ClosedPaneReleasesItsTerminalWhileInputWaits) {
  // The program never reads, and a process in a session of its own keeps the terminal
  // open after the pane's group is gone: the typed input can never be written.
  const int before = OpenMasters(d_->pid());
  Ok("new-session",
     {{"name", "stuck"}, {"command", {"sh", "-c", "setsid sleep 15 & exec sleep 100"}}});
  {
    Client st(d_->socket());
    ASSERT_TRUE(st.Call("stream-pane", {{"session", "stuck"}}).contains("result"));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(st.SendFrame('I', std::string(32768, 'x')));
    std::this_thread::sleep_for(300ms);
    Ok("kill-session", {{"session", "stuck"}});
    // The terminal echoes what it took in before the X frame comes.
    bool ended = false;
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         !ended && std::chrono::steady_clock::now() < deadline;) {
      auto f = st.ReadFrame(5s);
      if (!f) break;
      ended = f->kind == 'X';
    }
    EXPECT_TRUE(ended);
  }
  bool released = false;
  for (auto deadline = std::chrono::steady_clock::now() + 10s;
       !released && std::chrono::steady_clock::now() < deadline;) {
    released = OpenMasters(d_->pid()) == before;
    if (!released) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(released) << OpenMasters(d_->pid()) << " masters open, " << before << " before";
}

}  // namespace
}  // namespace standin::kelvo::testing
