// The client against the real stand-in daemon: hello, verbs, events and one pane stream, the
// road every later layer takes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "internal/session/hello.h"
#include "internal/session/pane_stream.h"
#include "internal/session/verb_client.h"
#include "standin/kelvo/testdaemon_test.h"

namespace kelvo::session {
namespace {

using namespace std::chrono_literals;
namespace sk = standin::kelvo::testing;

struct newSessionParams {
  bool window = true;
};
BASE_JSON_FIELDS(newSessionParams, (window, "window"))

struct newSessionResult {
  std::string session;
  std::string session_id;
};
BASE_JSON_FIELDS(newSessionResult, (session, "session"), (session_id, "session_id"))

struct subscribeParams {
  std::vector<std::string> types;
};
BASE_JSON_FIELDS(subscribeParams, (types, "types"))

// Reads frames until done says so; the reader runs on its own thread so that a silent
// daemon ends the wait instead of the test.
bool readUntil(PaneStream& s, std::string& out, const std::function<bool(const Frame&)>& done) {
  std::atomic<bool> finished{false};
  bool ok = false;
  std::jthread reader([&] {
    while (true) {
      auto f = s.ReadFrame();
      if (!f) break;
      DaemonFrame d = ParseDaemonFrame(*f);
      if (d.type == DaemonFrame::Type::kOutput) out += d.data;
      if (done(*f)) {
        ok = true;
        break;
      }
    }
    finished = true;
  });
  for (auto until = std::chrono::steady_clock::now() + 20s;
       !finished && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
  }
  if (!finished) (void)s.Close();
  reader.join();
  return ok;
}

bool hasLine(const std::string& out, const std::string& want, const std::string& typed) {
  size_t start = 0;
  while (start <= out.size()) {
    size_t end = out.find_first_of("\r\n", start);
    std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (line.ends_with(want) && line.find(typed) == std::string::npos) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

TEST(StandinRoad, SessionPaneStreamAndExit) {
  base::testutil::TempDir tmp("kelvo-client-road");
  sk::DaemonProcess daemon(sk::BaseEnv(tmp.path()), tmp.path() + "/run/kelvo/kelvo.sock");
  ASSERT_TRUE(daemon.Start());

  auto events = DialVerbClientAt(daemon.socket(), "test");
  ASSERT_TRUE(events) << events.error().Message();
  EXPECT_GE((*events)->Daemon().Protocol, 1);
  EXPECT_EQ((*events)->Daemon().PID, daemon.pid());
  ASSERT_TRUE((*events)->Call("subscribe", subscribeParams{{"session-created", "window-exit"}}));

  auto calls = DialVerbClientAt(daemon.socket(), "test");
  ASSERT_TRUE(calls) << calls.error().Message();
  auto made = (*calls)->Call("new-session", newSessionParams{});
  ASSERT_TRUE(made) << made.error().Message();
  newSessionResult ns;
  ASSERT_TRUE(base::json::Unmarshal(made->text, ns));
  EXPECT_FALSE(ns.session_id.empty());

  // An error reply leaves the connection usable.
  auto bad = (*calls)->Call("no-such-verb");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Code(), "unknown_verb");
  EXPECT_TRUE((*calls)->Call("list-sessions"));

  auto created = (*events)->ReadEventLine(10s);
  ASSERT_TRUE(created) << created.error().Message();
  EXPECT_NE(created->find("session-created"), std::string::npos) << *created;

  auto streamer = DialVerbClientAt(daemon.socket(), "test");
  ASSERT_TRUE(streamer);
  base::json::Value params;
  params.Set("session_id", ns.session_id);
  params.Set("session", ns.session);
  auto opened = (*streamer)->OpenPaneStream(params);
  ASSERT_TRUE(opened) << opened.error().Message();
  auto& [stream, reply] = *opened;
  EXPECT_EQ(reply.Mode, "snapshot");
  EXPECT_EQ(reply.Cols, 80);
  EXPECT_EQ(reply.Rows, 24);

  std::string out;
  ASSERT_TRUE(readUntil(*stream, out, [](const Frame& f) { return f.kind == kFrameSnapshot; }));
  ASSERT_TRUE(stream->Shown(kShownFocused));
  ASSERT_TRUE(stream->Input("echo hi\r"));
  EXPECT_TRUE(readUntil(*stream, out, [&](const Frame&) { return hasLine(out, "hi", "echo"); }))
      << out;

  ASSERT_TRUE(stream->Lease(100, 30));
  EXPECT_TRUE(readUntil(*stream, out, [](const Frame& f) {
    DaemonFrame d = ParseDaemonFrame(f);
    return d.type == DaemonFrame::Type::kResize && d.cols == 100 && d.rows == 30;
  }));
  ASSERT_TRUE(stream->Input("stty size\r"));
  EXPECT_TRUE(
      readUntil(*stream, out, [&](const Frame&) { return hasLine(out, "30 100", "stty"); }))
      << out;

  ASSERT_TRUE(stream->Input("exit\r"));
  std::string end;
  EXPECT_TRUE(readUntil(*stream, out, [&](const Frame& f) {
    DaemonFrame d = ParseDaemonFrame(f);
    if (d.type == DaemonFrame::Type::kEnd) end = d.data;
    return d.type == DaemonFrame::Type::kEnd;
  }));
  EXPECT_TRUE(end.starts_with("exited")) << end;

  auto exited = (*events)->ReadEventLine(10s);
  ASSERT_TRUE(exited) << exited.error().Message();
  EXPECT_NE(exited->find("window-exit"), std::string::npos) << *exited;
}


// The stand-in at its connection limit: a dial first gets its refusal, told apart by the code;
// once the room for refusals is taken too, the daemon closes a new connection unread, and the
// error names both what a hang-up may mean.
TEST(StandinRoad, ConnectionLimit) {
  base::testutil::TempDir tmp("kelvo-client-limit");
  sk::DaemonProcess daemon(sk::BaseEnv(tmp.path()), tmp.path() + "/run/kelvo/kelvo.sock");
  ASSERT_TRUE(daemon.Start());
  std::vector<std::unique_ptr<VerbClient>> held;
  for (int i = 0; i < 256; i++) {
    auto c = DialVerbClientAt(daemon.socket(), "test");
    ASSERT_TRUE(c) << i << ": " << c.error().Message();
    held.push_back(std::move(*c));
  }
  auto over = DialVerbClientAt(daemon.socket(), "test");
  ASSERT_FALSE(over);
  EXPECT_TRUE(over.error().Is(ErrTooManyConnections())) << over.error().Message();
  EXPECT_EQ(over.error().As<ProtocolMismatchError>(), nullptr);

  // Connections that say nothing hold the refusals' room; a dial that is still refused by code
  // closes again, so one more silent connection goes in until the daemon hangs up.
  std::vector<std::shared_ptr<Conn>> silent;
  base::Result<std::unique_ptr<VerbClient>> gone = base::Err("not dialled");
  for (int i = 0; i < 40; i++) {
    auto s = Conn::DialUnix(daemon.socket(), 5s);
    ASSERT_TRUE(s) << s.error().Message();
    silent.push_back(*s);
    if (i < 15) continue;
    gone = DialVerbClientAt(daemon.socket(), "test");
    ASSERT_FALSE(gone);
    if (!gone.error().Is(ErrTooManyConnections())) break;
  }
  ASSERT_FALSE(gone);
  const auto* m = gone.error().As<ProtocolMismatchError>();
  ASSERT_NE(m, nullptr) << gone.error().Message();
  EXPECT_TRUE(m->MaybeAtLimit);
  const std::string text = gone.error().Message();
  EXPECT_NE(text.find("kill-server"), std::string::npos) << text;
  EXPECT_NE(text.find(kMaybeAtLimit), std::string::npos) << text;
}

}  // namespace
}  // namespace kelvo::session
