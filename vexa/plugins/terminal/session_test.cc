// Sessions over a connection: output into the emulator, input out in order, the end of the
// session and closing.

#include <gtest/gtest.h>

#include "vexa/plugins/terminal/session_test.h"

namespace vexa::terminal {
namespace {

// The tests drive a terminal over a socket pair whose far end the fixture holds as peer, and check
// the bytes that cross and the events reported. Session work runs beside the test, so later
// effects are polled with Eventually or awaited through Done, while Feed is expected to have
// reported its events when it returns. peerRead gathers everything received so far and stops at
// the wanted text or the end of the stream. Checks that something was not sent therefore close the
// terminal first, or the read would block.
TEST_F(Session, InputGoesOutInOrderAndOutputReachesTheScreen) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  std::string want;
  for (int i = 0; i < 200; ++i) {
    // Lengths run 1, 38, 75 and so on, wrapping to 35 at i = 82, and the letter changes with each
    // piece, so lost or swapped pieces show in the comparison.
    std::string piece(static_cast<size_t>(i * 37 % 3000 + 1), static_cast<char>('a' + i % 26));
    t->Send(piece);
    want += piece;
  }
  t->Send("");
  EXPECT_EQ(peerRead(want), want);

  peerWrite("hello \x1b[1mworld\x1b[0m");
  EXPECT_TRUE(shows(*t, "hello world"));
  EXPECT_EQ(t->ExitCode(), 0);
  EXPECT_FALSE(t->Done().IsSet());
  ASSERT_TRUE(t->Close());
}

TEST_F(Session, TheFarSideEndingLeavesTheScreenReadable) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  seen->onExit(o);
  auto t = make(o);
  ASSERT_TRUE(t);
  t->setDraw(seen->frame());
  peerWrite("last words");
  ASSERT_TRUE(shows(*t, "last words"));
  ::shutdown(peer, SHUT_WR);
  // Only the peer's sending direction was shut down, so the test can still read what the terminal
  // sends.
  t->Done().Wait();
  // OnExit follows the done signal.
  ASSERT_TRUE(base::testutil::Eventually([&] { return seen->exits == 1; }));
  // The recorded code starts at -7, so 0 shows that the callback really stored it.
  EXPECT_EQ(seen->code, 0);
  EXPECT_GT(seen->frames, 0);
  // On a line of its own because the cursor was not in the first column.
  EXPECT_TRUE(t->Text().starts_with("last words\n[Disconnected]")) << t->Text();
  auto* vt = access::emulator(*t);
  {
    auto lock = access::lock(*t);
    // The emulator outlives the session's end and goes only with Close, so its cells can still be
    // read here.
    ASSERT_TRUE(vt->CellAt(0, 1));
  }
  // Input after the end is dropped.
  t->Send("late");
  ASSERT_TRUE(t->Close());
  // One close in total, counting the session's own end and the explicit call together.
  EXPECT_EQ(conn->closes, 1);
  EXPECT_EQ(seen->exits, 1);
  EXPECT_EQ(peerRead("never"), "");
}

TEST_F(Session, ClosingEndsTheSessionOnceWithoutAMessage) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  seen->onExit(o);
  auto t = make(o);
  ASSERT_TRUE(t);
  t->Send("before");
  EXPECT_EQ(peerRead("before"), "before");
  ASSERT_TRUE(t->Close());
  t->Done().Wait();
  ASSERT_TRUE(base::testutil::Eventually([&] { return seen->exits == 1; }));
  t->Send("after");
  EXPECT_TRUE(t->Close()) << "a second close returns nothing";
  EXPECT_EQ(conn->closes, 1);
  EXPECT_EQ(seen->exits, 1);
  // The earlier read's bytes are still in the buffer, so getting just "before" means that "after"
  // was never sent.
  EXPECT_EQ(peerRead("after"), "before");
  // The emulator is gone: readers give empty values.
  EXPECT_EQ(t->Text(), "");
  EXPECT_EQ(t->Title(), "");
  EXPECT_EQ(t->Snapshot(), "");
  EXPECT_FALSE(t->ClearScreen());
  t->Resize(10, 10);
  // Without an emulator a resize returns early, so the size the terminal began with remains.
  EXPECT_EQ(t->Size(), std::make_pair(80, 24));
}

TEST_F(Session, AFailedWriteStopsInputButNotOutput) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  conn->failWrites = true;
  t->Send("lost");
  ASSERT_TRUE(base::testutil::Eventually([&] { return conn->writes == 1; }));
  conn->failWrites = false;
  // Output still flows; input after the failure is dropped.
  peerWrite("still here");
  ASSERT_TRUE(shows(*t, "still here"));
  t->Send("dropped");
  ASSERT_TRUE(t->Close());
  EXPECT_EQ(peerRead("dropped"), "");
  // The counter includes failed attempts, so 1 means that "dropped" never got as far as a write.
  EXPECT_EQ(conn->writes, 1);
}

TEST_F(Session, ProgramEventsReachTheOwnerAfterEachBlock) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  o.OnTitle = [s = seen](const std::string& title) { s->note("title " + title); };
  o.OnBell = [s = seen] { s->note("bell"); };
  o.OnNotify = [s = seen](const std::string& a, const std::string& b) { s->note("notify " + a + "/" + b); };
  auto t = make(o);
  ASSERT_TRUE(t);
  t->Feed("\x1b]0;first\a\a\x1b]777;notify;T;B\x1b\\\a");
  // The first \a only ends the title sequence; the second and the last ring. Both bells are
  // expected ahead of the notification although one follows it in the input, so order across kinds
  // of event is not that of the stream.
  EXPECT_EQ(seen->all(), (std::vector<std::string>{"title first", "bell", "bell", "notify T/B"}));
  EXPECT_EQ(t->Title(), "first");
}

TEST_F(Session, TheReportedFolderIsAPath) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  t->Feed("\x1b]7;file://host/Users/me/My%20Files\a");
  EXPECT_EQ(t->Dir(), "/Users/me/My Files");

  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"file://host/Users/me/My%20Files", "/Users/me/My Files"},
      {"file://x%zz", "x%zz"},
      {"/tmp", "/tmp"},
      {"file:///a%2Fb%41%", "/a/bA%"},
      {"file://", ""},
  };
  // The host is dropped up to the first slash. An escape without two hex digits stays as written,
  // so a trailing percent sign survives, while %2F turns into a slash.
  for (const Case& c : cases) EXPECT_EQ(fileURLPath(c.in), c.want) << c.in;
}

TEST_F(Session, ProgramClipboardWritesKeepTheLastSixteen) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  for (int i = 0; i < 20; ++i) {
    t->Feed("\x1b]52;c;" + base::base64::Encode("text " + std::to_string(i)) + "\a");
  }
  // A write to the primary selection is not collected: the last entry below is still "text 19",
  // and of the twenty before it, 0 to 3 have fallen out.
  t->Feed("\x1b]52;p;" + base::base64::Encode("primary") + "\a");
  auto w = t->takeClipboardWrites();
  ASSERT_EQ(w.size(), 16u);
  EXPECT_EQ(w.front(), "text 4");
  EXPECT_EQ(w.back(), "text 19");
  // Taking the writes also empties the list.
  EXPECT_TRUE(t->takeClipboardWrites().empty());

  auto conn2 = pair();
  o.Conn = conn2;
  o.NoClipboardWrite = true;
  auto u = make(o);
  ASSERT_TRUE(u);
  u->Feed("\x1b]52;c;" + base::base64::Encode("x") + "\a");
  EXPECT_TRUE(u->takeClipboardWrites().empty());
}

TEST_F(Session, ClipboardRequestsTakeTheFirstAnswer) {
  auto conn = pair();
  Options o;
  o.Conn = conn;
  auto t = make(o);
  ASSERT_TRUE(t);
  t->setDraw(seen->frame());
  ClipboardRequest r;
  r.pending = std::make_shared<clipboardRequest>();
  r.pending->t = t;
  r.Allow();
  r.Deny();
  EXPECT_EQ(r.pending->answer, 1);
  // The second answer changes nothing and asks for no second frame.
  EXPECT_EQ(seen->frames, 1);
  // A request with nothing pending must accept an answer without effect.
  ClipboardRequest none;
  none.Allow();
}

}  // namespace
}  // namespace vexa::terminal
