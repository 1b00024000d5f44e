// The pager and the presence verbs against a scripted daemon.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/testutil/testutil.h"
#include "base/file.h"
#include "internal/dravo/client/archive.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/history.h"
#include "internal/dravo/client/stream.h"
#include "internal/session/fakedaemon_test.h"
#include "internal/session/wire_conn.h"

namespace dravo::client {
namespace {

using namespace std::chrono_literals;
namespace kt = kelvo::session::testing;

// Stands in for the terminal that FetchHistory fills: rows is what the terminal claims to hold,
// fail makes a prepend refuse, and prepended records what was offered. A prepend does not change
// rows, so a test that wants another row count sets it by hand between fetches.
class fakeTerminal : public historyTerminal {
 public:
  int64_t HistoryRows() const override { return rows; }
  base::Result<int64_t> PrependHistory(std::string_view r) override {
    std::lock_guard lock(mu);
    // Recorded before fail is looked at, so a refused page is listed in prepended too. An empty
    // list therefore means that no page was offered at all.
    prepended.emplace_back(r);
    if (fail) return base::Err("no room");
    return 1;
  }
  int64_t rows = 250;
  bool fail = false;
  // Guards prepended, which the fetching thread appends to. The tests read the list without the
  // lock, after the fetch has returned or its thread has been joined.
  std::mutex mu;
  std::vector<std::string> prepended;
};

// Runs a client against a daemon whose answers the test steers through the atomics below while the
// handler is running. The constructor prepares the socket directory, Serve starts the daemon and
// connects, freshSnapshot moves the paging state, and TearDown ends both sides.
class ScriptedDaemon : public ::testing::Test {
 protected:
  ScriptedDaemon() : tmp_("dravo-paging"), env_({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER"}) {
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
    // mkdir makes one level at a time, so run has to exist before run/kelvo, and both before a
    // daemon binds its socket there.
    mkdir((tmp_.path() + "/run").c_str(), 0700);
    mkdir((tmp_.path() + "/run/kelvo").c_str(), 0700);
  }

  void Serve() {
    daemon_ = std::make_unique<kt::FakeDaemon>(
        tmp_.path() + "/run/kelvo/kelvo.sock", [this](kt::FakePeer& p, int) {
          p.AcceptHello();
          while (true) {
            kt::json req = p.ReadRequest(20000);
            if (req.is_null()) return;
            const kt::json& params = req["params"];
            // A request for a single row is the probe for the newest row number. It is answered
            // from newest and not counted in pages, so the tests count page requests alone.
            if (params.value("count", 0) == 1) {
              p.Reply(req["id"], {{"rows", ""}, {"first", newest.load()}, {"count", 1}});
              continue;
            }
            // Stored before pages is raised, so a test that has seen the new count also reads the
            // position that belongs to it.
            asked = params.value("before", int64_t{0});
            ++pages;
            // Keeps the reply back while hold is set, which lets a test act with a request in
            // flight. The 10 s limit lets the handler go on even when a test stops at a failed
            // assertion before clearing hold.
            for (auto until = std::chrono::steady_clock::now() + 10s;
                 hold.load() && std::chrono::steady_clock::now() < until;) {
              std::this_thread::sleep_for(2ms);
            }
            if (broken.load()) {
              p.Write("not json\n");
              continue;
            }
            int64_t n = pageRows.load();
            // The page ends just before the row asked for: before 9751 with 1000 rows gives first
            // 8751. With pageRows at 0, first equals the position asked for and count is 0, which
            // is how the daemon says that nothing older is left.
            p.Reply(req["id"], {{"rows", "old rows"}, {"first", asked.load() - n}, {"count", n}});
          }
        });
    ASSERT_TRUE(daemon_->ok());
    auto c = Connect(true);
    ASSERT_TRUE(c.has_value()) << c.error().Message();
    s_.c = *c;
    s_.session = "main";
    s_.window = "w1";
  }

  // The order matters. Clearing hold frees a handler that is waiting, closing the client ends its
  // requests, and then the daemon goes. The daemon must go here because its handler reads members
  // declared after daemon_, which would be destroyed before it. The result of Close is dropped
  // since a test may have closed the client already.
  void TearDown() override {
    hold = false;
    if (s_.c) (void)s_.c->Close();
    daemon_.reset();
  }

  // Puts the paging state where a new snapshot leaves it, with id as the oldest row held. Paging
  // does not start until the test also calls hist.written().
  void freshSnapshot(int64_t id) {
    std::string p(8, '\0');
    // Writes id as eight bytes, highest first: 9500 is 0x251C, so p[6] is 0x25, p[7] is 0x1C and
    // the others stay zero.
    for (int i = 0; i < 8; ++i) p[static_cast<size_t>(7 - i)] = static_cast<char>((id >> (8 * i)) & 0xff);
    s_.hist.idFrame(p);
    s_.hist.snapshot();
  }

  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::unique_ptr<kt::FakeDaemon> daemon_;
  Stream s_;
  std::atomic<int64_t> newest{10000};
  std::atomic<int64_t> asked{0};
  std::atomic<int64_t> pageRows{1000};
  std::atomic<int> pages{0};
  std::atomic<bool> hold{false};
  std::atomic<bool> broken{false};
};

TEST_F(ScriptedDaemon, AsksBeforeOldestHeldRowAndPrepends) {
  Serve();
  fakeTerminal t;
  freshSnapshot(9500);
  s_.FetchHistory(&t);  // the snapshot has not reached the terminal yet
  EXPECT_EQ(pages.load(), 0);
  s_.hist.written();
  s_.FetchHistory(&t);
  EXPECT_EQ(pages.load(), 1);
  // The terminal's 250 rows end at row 10000, so its oldest is 9751. That is later than the
  // snapshot's 9500, and the later of the two is used.
  EXPECT_EQ(asked.load(), 9751);  // 10000 - 250 + 1 is above first
  ASSERT_EQ(t.prepended.size(), 1u);
  EXPECT_EQ(s_.hist.first, 9751 - 1000);
  // A failed prepend keeps first, so the same page is asked for again.
  t.fail = true;
  // With no rows in the terminal the newest row says nothing about what is held, so the request
  // starts from first, 8751.
  t.rows = 0;
  s_.FetchHistory(&t);
  EXPECT_EQ(asked.load(), 8751);
  EXPECT_EQ(s_.hist.first, 8751);
  // No rows left: paging is done.
  pageRows = 0;
  s_.FetchHistory(&t);
  EXPECT_TRUE(s_.hist.done);
  // Paging is done and newest has not moved, so this call requests no page and the count stays at
  // 3.
  s_.FetchHistory(&t);
  EXPECT_EQ(pages.load(), 3);
  // Output since then pushed rows out of the terminal into the daemon's history: the probe
  // finds them past the empty answer, and paging asks again.
  newest = 20000;
  t.rows = 250;
  t.fail = false;
  pageRows = 1000;
  s_.FetchHistory(&t);
  EXPECT_EQ(pages.load(), 4);
  // 20000 - 250 + 1, again above first, which the empty page left at 8751.
  EXPECT_EQ(asked.load(), 19751);
}

TEST_F(ScriptedDaemon, StalePageDroppedAfterNewSnapshot) {
  Serve();
  fakeTerminal t;
  freshSnapshot(5000);
  s_.hist.written();
  hold = true;
  // The first fetch blocks on the held reply, so it needs its own thread. A jthread joins when it
  // goes out of scope, so an early return from a failed assertion still waits for it while t is
  // alive.
  std::jthread fetch([&] { s_.FetchHistory(&t); });
  ASSERT_TRUE([&] {
    // Waits up to 10 s for the request to reach the daemon. A snapshot taken before that would not
    // make the page stale.
    for (int i = 0; i < 5000 && pages.load() == 0; ++i) std::this_thread::sleep_for(2ms);
    return pages.load() == 1;
  }());
  s_.FetchHistory(&t);  // busy: sends nothing
  freshSnapshot(7000);
  s_.hist.written();
  hold = false;
  fetch.join();
  EXPECT_EQ(pages.load(), 1);
  EXPECT_TRUE(t.prepended.empty());
  // The held reply was for row 9751 and carries first 8751. Applying it would overwrite the 7000
  // of the new snapshot.
  EXPECT_EQ(s_.hist.first, 7000);
  // A stale page is dropped without counting as a failure, so paging can go on from the new
  // snapshot.
  EXPECT_TRUE(s_.hist.ok);
}

TEST_F(ScriptedDaemon, BadReplyStopsPagingUntilNextSnapshot) {
  Serve();
  fakeTerminal t;
  t.rows = 0;
  freshSnapshot(100);
  s_.hist.written();
  broken = true;
  s_.FetchHistory(&t);
  EXPECT_FALSE(s_.hist.ok);
  EXPECT_EQ(pages.load(), 1);
  s_.FetchHistory(&t);
  EXPECT_EQ(pages.load(), 1);
}

// The presence verbs against a scripted daemon that records what it was sent.
TEST_F(ScriptedDaemon, PresenceNonceInParams) {
  std::mutex mu;
  std::vector<kt::json> seen;
  std::atomic<bool> grant{true};
  daemon_ = std::make_unique<kt::FakeDaemon>(
      tmp_.path() + "/run/kelvo/kelvo.sock", [&](kt::FakePeer& p, int) {
        p.AcceptHello();
        while (true) {
          kt::json req = p.ReadRequest(20000);
          if (req.is_null()) return;
          // Answered without being recorded, so seen holds just the three verbs the test sends, in
          // order.
          if (req["verb"] == "attach-presence") {
            p.Reply(req["id"], grant.load() ? kt::json{{"human_nonce", "N1"}} : kt::json::object());
            continue;
          }
          {
            std::lock_guard lock(mu);
            seen.push_back(req);
          }
          p.Reply(req["id"], kt::json::object());
        }
      });
  ASSERT_TRUE(daemon_->ok());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  s_.c = *c;
  // The last argument asks for the nonce to be sent along. The three calls cover params made for
  // the nonce alone, no params at all, and the nonce added to arguments that are already there.
  ASSERT_TRUE((*c)->Verb("one", std::nullopt, true).has_value());
  ASSERT_TRUE((*c)->Verb("two", std::nullopt, false).has_value());
  ASSERT_TRUE((*c)->Verb("three", base::json::Object{{"a", 1}}, true).has_value());
  std::lock_guard lock(mu);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0]["params"], (kt::json{{"human_nonce", "N1"}}));
  EXPECT_FALSE(seen[1].contains("params"));
  EXPECT_EQ(seen[2]["params"], (kt::json{{"a", 1}, {"human_nonce", "N1"}}));
}

TEST_F(ScriptedDaemon, PresenceWithoutNonceIsNotHuman) {
  daemon_ = std::make_unique<kt::FakeDaemon>(
      tmp_.path() + "/run/kelvo/kelvo.sock", [&](kt::FakePeer& p, int) {
        p.AcceptHello();
        while (true) {
          kt::json req = p.ReadRequest(20000);
          if (req.is_null()) return;
          // The verb is not looked at, so whatever HumanNonce asks gets this same answer.
          p.Reply(req["id"], kt::json{{"human_nonce", ""}});
        }
      });
  ASSERT_TRUE(daemon_->ok());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  s_.c = *c;
  auto n = (*c)->HumanNonce();
  ASSERT_FALSE(n.has_value());
  EXPECT_TRUE(n.error().Is(ErrNotHuman()));
}

// A reply to another request puts the call connection out of step for good: the client ends
// so that the app dials again, rather than failing every later call.
TEST_F(ScriptedDaemon, OutOfStepCallConnectionEndsClient) {
  daemon_ = std::make_unique<kt::FakeDaemon>(
      tmp_.path() + "/run/kelvo/kelvo.sock", [&](kt::FakePeer& p, int) {
        p.AcceptHello();
        while (true) {
          kt::json req = p.ReadRequest(20000);
          if (req.is_null()) return;
          // The id is shifted by 7, so the reply cannot match the request that is waiting.
          p.Reply(req["id"].get<int64_t>() + 7, kt::json::object());
        }
      });
  ASSERT_TRUE(daemon_->ok());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  s_.c = *c;
  auto r = (*c)->verb("list-sessions");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(kelvo::session::ErrVerbClientBroken())) << r.error().Message();
  bool ended = false;
  // The client may finish ending after the failed call has returned, so Done is polled for up to
  // 10 s.
  for (int i = 0; i < 5000 && !ended; ++i) {
    ended = (*c)->Done()->Closed();
    if (!ended) std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(ended);
  // A second close reports the connection already closed.
  EXPECT_TRUE((*c)->Close().has_value());
  auto again = (*c)->Close();
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(again.error().Is(kelvo::session::ErrClosedConnection()));
}

// A handshake that names no daemon version leaves the client's own version as App.
TEST_F(ScriptedDaemon, WelcomeWithoutDaemonVersion) {
  daemon_ = std::make_unique<kt::FakeDaemon>(
      tmp_.path() + "/run/kelvo/kelvo.sock", [&](kt::FakePeer& p, int) {
        p.AcceptHello(kt::json{{"protocol", 1}, {"pid", 77}});
        // Holds the connection open without serving requests, so Connect has to succeed on the
        // handshake alone.
        p.WaitClosed(20000);
      });
  ASSERT_TRUE(daemon_->ok());
  auto c = Connect(true);
  ASSERT_TRUE(c.has_value()) << c.error().Message();
  s_.c = *c;
  EXPECT_EQ((*c)->PID, 77);
  EXPECT_EQ((*c)->App, Version());
  EXPECT_EQ((*c)->Version, 3);
}

// Ended conversations as the daemon lists them, with the archive marks, and resuming one.
class Conversations : public ScriptedDaemon {
 protected:
  // DRAVO_HOME points into the temporary directory before a test sets its first archive mark.
  Conversations() : home_({"DRAVO_HOME"}) { home_.Set("DRAVO_HOME", tmp_.path() + "/data"); }

  // Hides the Serve of the base fixture, and differs from it in recording each request after the
  // handshake. resumeFails makes resume-agent answer not_found, while the other verbs still
  // succeed.
  void Serve(bool resumeFails) {
    daemon_ = std::make_unique<kt::FakeDaemon>(
        tmp_.path() + "/run/kelvo/kelvo.sock", [this, resumeFails](kt::FakePeer& p, int) {
          p.AcceptHello();
          while (true) {
            kt::json req = p.ReadRequest(20000);
            if (req.is_null()) return;
            {
              std::lock_guard lock(mu);
              // Recorded before the reply goes out, so once a client call has returned its request
              // is in seen.
              seen.push_back(req);
            }
            std::string verb = req["verb"];
            if (verb == "list-conversations") {
              p.Reply(req["id"], {{"conversations",
                                   {{{"harness", "claude-code"}, {"id", "7"}, {"cwd", "/src/app"},
                                     {"title", "fix it"}, {"session", "work"}, {"ended_at", 42}},
                                    {{"harness", "codex"}, {"id", "7"}, {"ended_at", 43}}}}});
            } else if (verb == "new-session") {
              p.Reply(req["id"], {{"session", "s-new"}, {"session_id", "$9"}});
            } else if (verb == "list-sessions") {
              // The resumed session as the rebuild after resuming lists it.
              p.Reply(req["id"], {{"sessions", {{{"id", "$9"}, {"name", "s-new"}}}}});
            } else if (verb == "resume-agent" && resumeFails) {
              p.ReplyError(req["id"], "not_found", "no such conversation");
            } else {
              p.Reply(req["id"], kt::json::object());
            }
          }
        });
    ASSERT_TRUE(daemon_->ok());
    auto c = Connect(true);
    ASSERT_TRUE(c.has_value()) << c.error().Message();
    s_.c = *c;
  }

  // Takes mu itself, so a test must not hold the lock when calling it: std::mutex is not
  // recursive.
  std::vector<std::string> verbs() {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& r : seen) out.push_back(r["verb"]);
    return out;
  }

  base::testutil::ScopedEnv home_;
  std::mutex mu;
  std::vector<kt::json> seen;
};

// Names the agent as the app does, claude, where the daemon's harness is claude-code. The tests
// check that the client translates in both directions.
proto::ConversationParams claudeSeven() {
  proto::ConversationParams p;
  p.Agent = "claude";
  p.ID = "7";
  return p;
}

TEST_F(Conversations, ListedWithAppAgentAndArchiveMark) {
  Serve(false);
  setArchived("claude", "7", true);
  auto list = s_.c->conversations();
  ASSERT_TRUE(list.has_value()) << list.error().Message();
  ASSERT_EQ(list->size(), 2u);
  const proto::Conversation& a = (*list)[0];
  EXPECT_EQ(a.Agent, "claude");
  EXPECT_EQ(a.ID, "7");
  EXPECT_EQ(a.Dir, "/src/app");
  EXPECT_EQ(a.Title, "fix it");
  EXPECT_EQ(a.Name, "work");
  // The daemon gives one time, ended_at, and it fills both Started and Updated.
  EXPECT_EQ(a.Started, 42);
  EXPECT_EQ(a.Updated, 42);
  EXPECT_TRUE(a.Archived);
  EXPECT_EQ((*list)[1].Agent, "codex");
  EXPECT_FALSE((*list)[1].Archived);  // same id, another agent

  // Resuming clears the mark and gives the new session.
  proto::Session s;
  auto st = s_.c->Call("conversation.resume", claudeSeven(), &s);
  ASSERT_TRUE(st.has_value()) << st.error().Message();
  EXPECT_EQ(s.ID, "$9");
  EXPECT_FALSE(archivedSet().contains("claude/7"));
  std::lock_guard lock(mu);
  // The session is then looked up in a rebuilt state, after the resume.
  auto it = std::find_if(seen.begin(), seen.end(),
                         [](const kt::json& r) { return r["verb"] == "resume-agent"; });
  ASSERT_NE(it, seen.end());
  EXPECT_EQ(std::next(it)->at("verb"), "list-sessions");
  const kt::json& resume = *it;
  // The resume names the new session by its name s-new, not by the id $9 that the app gets back.
  EXPECT_EQ(resume["params"], (kt::json{{"session", "s-new"}, {"conversation", "7"},
                                         {"harness", "claude-code"}}));
}

TEST_F(Conversations, FailedResumeKillsTheNewSession) {
  Serve(true);
  setArchived("claude", "7", true);
  // The new session is made before the resume is tried, so a refused resume would leave an empty
  // one behind. The client kills it and still returns the daemon's own error.
  auto s = s_.c->resumeConversation(claudeSeven());
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(s.error().HasCode("not_found"));
  EXPECT_EQ(verbs(), (std::vector<std::string>{"new-session", "resume-agent", "kill-session"}));
  {
    // The lock is confined to this block because the handler needs mu to record the forget request
    // below. Held any longer, it would keep that call from being answered.
    std::lock_guard lock(mu);
    EXPECT_EQ(seen.back()["params"], (kt::json{{"session", "s-new"}}));
  }
  EXPECT_TRUE(archivedSet()["claude/7"]);  // still archived
  // Forgetting clears the mark and tells the daemon under its harness name.
  ASSERT_TRUE(s_.c->Call("conversation.forget", claudeSeven()).has_value());
  EXPECT_FALSE(archivedSet().contains("claude/7"));
  std::lock_guard lock(mu);
  EXPECT_EQ(seen.back()["verb"], "forget-conversation");
  EXPECT_EQ(seen.back()["params"], (kt::json{{"harness", "claude-code"}, {"id", "7"}}));
}

}  // namespace
}  // namespace dravo::client
