// The transcript fetch against a scripted daemon: pages after a cursor, resets, the entry
// bound, the three threads kept, one request in flight, the error codes and repeated pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/thread.h"

namespace dravo::app::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Drives fetchThread, fetchOlder and threadImage against a scripted daemon and checks both what
// was sent and what the thread then holds. The fixture joins a scene to the daemon's client; a
// test sets a reply or a failure, fetches, and goes on once the request is counted and loading is
// off. A reply stays in force until another is set, which the repeated pages rely on. The helper
// here numbers its ids from the given start, so the overlap of two pages follows from the numbers.
// The last tests call the size and page functions directly.
json entries(int from, int n) {
  json out = json::array();
  for (int i = from; i < from + n; i++) {
    out.push_back(json{{"id", "x" + std::to_string(i)}, {"kind", "text"}, {"role", "assistant"}, {"text", "t"}});
  }
  return out;
}

// The session is the same for each agent, so the window alone tells the threads apart.
client::Agent agent(const std::string& window) {
  client::Agent ag;
  ag.Window = window;
  ag.Session = "s1";
  ag.Harness = "claude-code";
  ag.State = "idle";
  return ag;
}

struct fixture {
  fixture() {
    s.a->local()->cl = d.client();
    s.a->local()->conn = connReady;
  }
  ckThread* thread(const std::string& w) { return s.a->threadOf(agent(w)); }
  // Fetches and waits for the reply to land.
  void fetch(const std::string& w, bool fresh) {
    // Counted before the call, so the wait below needs a new request. Looking at loading alone
    // would also pass when fetchThread returned early and sent nothing.
    const int n = d.count("agent-transcript");
    s.a->fetchThread(agent(w), fresh);
    ASSERT_TRUE(s.until([&] { return d.count("agent-transcript") > n && thread(w) != nullptr && !thread(w)->loading; }));
  }
  void reply(json r) {
    d.replyVerb("agent-transcript", std::move(r));
  }
  // Members are destroyed in reverse order, so the scene and its app go before the daemon whose
  // client they use.
  agentDaemon d;
  scene s;
};

APP_TEST(ThreadFetch, AfterTheCursorUntilAnErrorThenAfresh) {
  fixture f;
  f.reply(json{{"entries", entries(0, 3)}, {"cursor", "c1"}, {"more", true}, {"older", "o1"}});
  f.fetch("p1", true);
  json first = f.d.sent("agent-transcript").back();
  EXPECT_EQ(first["session"], "s1");
  EXPECT_EQ(first["window"], "p1");
  EXPECT_EQ(first["limit"], 400);
  EXPECT_EQ(first["human_nonce"], f.d.nonce);
  EXPECT_FALSE(first.contains("after"));
  ckThread* t = f.thread("p1");
  ASSERT_EQ(t->entries.size(), 3u);
  // With more set, the first row is the one for older pages and not an entry.
  EXPECT_EQ(t->items.front().kind, ckItemOlder);

  // A fresh request with a cursor and no error goes on after the cursor and appends.
  f.reply(json{{"entries", entries(3, 2)}, {"cursor", "c2"}});
  // A fresh page is asked for, yet the held cursor and the empty error turn this into a request
  // after c1.
  f.fetch("p1", true);
  EXPECT_EQ(f.d.sent("agent-transcript").back()["after"], "c1");
  EXPECT_EQ(t->entries.size(), 5u);
  EXPECT_TRUE(t->more) << "an appended page leaves more alone";
  EXPECT_EQ(t->cursor, "c2");

  // The same page again brings nothing twice.
  f.fetch("p1", false);
  EXPECT_EQ(t->entries.size(), 5u);

  // A reset replaces what is held although "after" went.
  f.reply(json{{"entries", entries(10, 1)}, {"cursor", "c3"}, {"reset", true}});
  f.fetch("p1", false);
  EXPECT_EQ(f.d.sent("agent-transcript").back()["after"], "c2");
  ASSERT_EQ(t->entries.size(), 1u);
  EXPECT_FALSE(t->more);

  // After an error nothing is sent after the cursor, and the entries are replaced.
  f.d.failVerb("agent-transcript", "internal");
  f.fetch("p1", false);
  EXPECT_TRUE(t->failed);
  EXPECT_EQ(t->entries.size(), 1u) << "a failure keeps the entries";
  f.d.failNone();
  f.reply(json{{"entries", entries(20, 2)}, {"cursor", "c4"}});
  // Cursor c3 is still held, but the error text makes this fresh request go without it, and x20
  // and x21 replace the one entry left.
  f.fetch("p1", true);
  EXPECT_FALSE(f.d.sent("agent-transcript").back().contains("after"));
  EXPECT_EQ(t->entries.size(), 2u);
  EXPECT_FALSE(t->failed);
  EXPECT_TRUE(t->err.empty());
}

APP_TEST(ThreadFetch, OlderPagesGoBeforeTheOldest) {
  fixture f;
  f.reply(json{{"entries", entries(5, 2)}, {"cursor", "c1"}, {"more", true}, {"older", "o5"}});
  f.fetch("p1", true);
  ckThread* t = f.thread("p1");
  // The page x3 to x5 overlaps the held x5 and x6, so three and two entries make four.
  f.reply(json{{"entries", entries(3, 3)}, {"more", false}, {"older", ""}});
  const int n = f.d.count("agent-transcript");
  f.s.a->fetchOlder(*t);
  ASSERT_TRUE(f.s.until([&] { return f.d.count("agent-transcript") > n && !t->loading; }));
  json sent = f.d.sent("agent-transcript").back();
  EXPECT_EQ(sent["before"], "o5");
  EXPECT_EQ(sent["limit"], 400);
  ASSERT_EQ(t->entries.size(), 4u) << "x5 was held already";
  EXPECT_EQ(t->entries[0].ID, "x3");
  EXPECT_FALSE(t->more);
  EXPECT_EQ(t->cursor, "c1");
  EXPECT_NE(t->items.front().kind, ckItemOlder);
}

APP_TEST(ThreadFetch, TwoThousandThreeHundredKeepTheNewestTwoThousand) {
  fixture f;
  f.reply(json{{"entries", entries(0, 400)}, {"cursor", "c"}});
  f.fetch("p1", true);
  ckThread* t = f.thread("p1");
  // Pages after the cursor bring the thread to 2,300.
  for (int i = 1; i <= 5; i++) {
    // Rounds 1 to 4 bring 400 entries each and round 5 brings x2000 to x2299. That is 400 + 1,600
    // + 300 = 2,300, so the bound drops x0 to x299.
    f.reply(json{{"entries", entries(400 * i, i == 5 ? 300 : 400)}, {"cursor", "c" + std::to_string(i)}});
    f.fetch("p1", false);
  }
  ASSERT_EQ(t->entries.size(), 2000u);
  EXPECT_EQ(t->entries.front().ID, "x300");
  EXPECT_EQ(t->entries.back().ID, "x2299");
}

APP_TEST(ThreadFetch, AFourthThreadDropsTheLeastRecentlyAskedFor) {
  fixture f;
  f.reply(json{{"entries", entries(0, 1)}});
  for (const char* w : {"p1", "p2", "p3"}) {
    f.fetch(w, true);
    // The clock must move between fetches, because equal usedAt times would leave the choice to
    // the order of the map.
    f.s.clock.Advance(10s);
  }
  f.fetch("p1", false);  // asked for again: p2 is now the oldest
  f.s.clock.Advance(10s);
  // Counted from the first fetch, p1 was last used at 30 seconds, p2 at 10, p3 at 20 and p4 now at
  // 40, so p2 goes.
  f.fetch("p4", true);
  EXPECT_EQ(f.s.a->ck.threads.size(), 3u);
  EXPECT_NE(f.thread("p1"), nullptr);
  EXPECT_EQ(f.thread("p2"), nullptr);
  EXPECT_NE(f.thread("p3"), nullptr);
  EXPECT_NE(f.thread("p4"), nullptr);
}

APP_TEST(ThreadFetch, OneRequestForTwoCallsInFiveSeconds) {
  fixture f;
  f.s.a->fetchThread(agent("p1"), true);
  f.s.a->fetchThread(agent("p1"), true);
  EXPECT_EQ(f.s.a->transcriptAsks, 1);
  ckThread* t = f.thread("p1");
  ASSERT_NE(t, nullptr);
  // The 5 second rule can be checked only while the first request is still running.
  if (t->loading) {
    // Exactly 5 seconds is enough, because fetchThread holds a call back only while less than that
    // has passed.
    f.s.clock.Advance(5s);
    f.s.a->fetchThread(agent("p1"), true);
    EXPECT_EQ(f.s.a->transcriptAsks, 2) << "a request running 5 seconds no longer blocks";
  }
  ASSERT_TRUE(f.s.until([&] { return !t->loading; }));
}

APP_TEST(ThreadFetch, ErrorCodes) {
  struct row {
    std::string code;
    std::string err;  // empty: the daemon's own text
    bool failed, unsupported;
  };
  const std::vector<row> rows = {
      {"unsupported_harness", "", false, true},
      {"no_transcript", "No conversation to show", false, false},
      {"not_human", "The daemon does not accept dravo as you. Open dravo outside every kelvo pane.", true, false},
      {"internal", "", true, false},
  };
  fixture f;
  // One thread goes through the codes in turn, so each row also shows that the flags left by the
  // row before are overwritten.
  for (const row& r : rows) {
    f.d.failVerb("agent-transcript", r.code);
    f.fetch("p1", true);
    ckThread* t = f.thread("p1");
    EXPECT_EQ(t->failed, r.failed) << r.code;
    EXPECT_EQ(t->unsupported, r.unsupported) << r.code;
    if (!r.err.empty()) {
      EXPECT_EQ(t->err, r.err) << r.code;
    } else {
      EXPECT_NE(t->err.find("agent-transcript failed"), std::string::npos) << t->err;
    }
  }
}

APP_TEST(ThreadFetch, NothingWithoutADaemonOrAWindow) {
  fixture f;
  f.s.a->fetchThread(agent(""), true);
  EXPECT_TRUE(f.s.a->ck.threads.empty());
  // With the window set, it is the missing client that makes fetchThread return before it creates
  // a thread.
  f.s.a->local()->conn = connConnecting;
  f.s.a->fetchThread(agent("p1"), true);
  EXPECT_TRUE(f.s.a->ck.threads.empty());
}

APP_TEST(ThreadImages, OneRequestForTwoOpensAndAFailureShowsTheText) {
  fixture f;
  f.reply(json{{"data", "bm90IGEgcGljdHVyZQ=="}});
  // This thread is not in ck.threads: threadImage needs only its agent and its images map.
  ckThread t;
  t.agent = agent("p1");
  transcript::Entry e;
  e.ID = "img1";
  e.Kind = "text";
  e.Image = transcript::Image{"image/png"};
  auto first = threadImage(*f.s.a, t, e);
  // Finds the object the first call stored before its task was started, so both opens share one
  // image and one request.
  auto again = threadImage(*f.s.a, t, e);
  EXPECT_EQ(first, again);
  EXPECT_TRUE(first->loading);
  ASSERT_TRUE(f.s.until([&] { return !first->loading; }));
  EXPECT_EQ(f.d.count("agent-transcript"), 1);
  json sent = f.d.sent("agent-transcript").back();
  EXPECT_EQ(sent["image"], "img1");
  EXPECT_EQ(sent["human_nonce"], f.d.nonce);
  EXPECT_TRUE(first->failed) << "bytes no decoder knows";
  EXPECT_FALSE(first->bm);

  // Without a daemon an image fails at once.
  f.s.a->local()->conn = connConnecting;
  // A second id is needed, since img1 would be answered from t.images without asking for a client.
  transcript::Entry other = e;
  other.ID = "img2";
  auto none = threadImage(*f.s.a, t, other);
  EXPECT_FALSE(none->loading);
  EXPECT_TRUE(none->failed);
}

TEST(ThreadImages, ThumbnailSizes) {
  // 1200 by 400 scales by min(240/1200, 160/400, 1) = 0.2 to 240 by 80. 10 by 2000 scales by 0.08
  // to 0.8 by 160, and the width is then raised to 24. A side of zero gives the full 240 by 160.
  EXPECT_EQ(ckThumbSize(1200, 400), std::make_pair(240.0f, 80.0f));
  EXPECT_EQ(ckThumbSize(100, 50), std::make_pair(100.0f, 50.0f));
  EXPECT_EQ(ckThumbSize(10, 2000), std::make_pair(24.0f, 160.0f));
  EXPECT_EQ(ckThumbSize(0, 5), std::make_pair(240.0f, 160.0f));
}

TEST(ThreadPage, BoundsOfAPage) {
  json big = json::array();
  big.push_back(json{{"id", "a"}, {"kind", "text"}, {"text", std::string(transcript::maxEntryText + 10, 'x')}});
  // Makes the page six entries too long. The long text was put first, so it survives the cut and
  // its own bound can be checked.
  for (size_t i = 0; i < transcript::maxPageEntries + 5; i++) big.push_back(json{{"id", std::to_string(i)}, {"kind", "text"}});
  auto got = transcript::readPage(json{{"entries", big}, {"cursor", "c"}}.dump());
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->entries.size(), transcript::maxPageEntries);
  EXPECT_EQ(got->entries[0].Text.size(), transcript::maxEntryText);
  EXPECT_TRUE(got->entries[0].Truncated);
  EXPECT_FALSE(transcript::readPage("{\"entries\": 5}"));
  EXPECT_FALSE(transcript::readPage(std::string(transcript::maxReplyBytes + 1, ' ')));
}

TEST(ThreadPage, ThePageTwiceAddsNothing) {
  // Applying by hand what the fetch applies, in the order two replies could land.
  ckThread t;
  transcript::Page p;
  p.entries.resize(2);
  p.entries[0].ID = "a";
  p.entries[1].ID = "b";
  p.cursor = "c1";
  ckApplyNewest(t, p, false);
  // The flag must be true here: with false the page would replace the entries, and a count of 2
  // would prove nothing about repeated ids.
  ckApplyNewest(t, p, true);
  EXPECT_EQ(t.entries.size(), 2u) << "the same page twice adds nothing";
}

}  // namespace
}  // namespace dravo::app::testing
