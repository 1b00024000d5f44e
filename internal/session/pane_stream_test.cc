/*
 * Checks the pane stream at three levels: bytes written and read over a socket pair, single daemon
 * frames parsed from a table, and the switch from JSON verbs to binary frames against a fake
 * daemon. Frames are built and split by helpers written here rather than by the code under test,
 * so an encoding mistake cannot cancel itself out. Write tests drain the peer on a thread, act,
 * then close the stream to end that thread before they look at the bytes. In the daemon tests,
 * values recorded by the handler reach the test through Locked holders.
 */
#include "internal/session/pane_stream.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "base/testutil/testutil.h"
#include "internal/session/fakedaemon_test.h"
#include "internal/session/socket.h"

namespace kelvo::session {
namespace {

using base::testutil::ScopedEnv;
using base::testutil::TempDir;
using testing::FakeDaemon;
using testing::FakePeer;
using testing::json;
using testing::Locked;

// An empty payload still gives a full header: frame('X', "") is the letter and four zero bytes.
std::string frame(char kind, std::string_view payload) {
  std::string b(1, kind);
  uint32_t n = static_cast<uint32_t>(payload.size());
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>((n >> s) & 0xff));
  return b + std::string(payload);
}

// Top byte first and cut to the low n bytes: be(80, 2) is 00 50. With n = 7 it makes a payload one
// byte short of an 8-byte field.
std::string be(uint64_t v, int n) {
  std::string b;
  for (int k = n - 1; k >= 0; --k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
  return b;
}

// A stream over one end of a socket pair; the test plays the daemon on the other end.
struct PairStream {
  // fds[0] goes to the Conn, while fds[1] stays a raw descriptor that the destructor closes.
  // EXPECT is used because gtest's ASSERT macros return from the function and do not compile in a
  // constructor.
  PairStream() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    peer = fds[1];
    auto conn = std::make_shared<Conn>(fds[0]);
    stream = std::make_unique<PaneStream>(conn, std::make_shared<BufReader>(conn));
  }
  // The stream must go first: closing its end makes the collector's read return 0, so the join can
  // finish. Joining before that would hang, and destroying a thread that is still joinable would
  // terminate the test program.
  ~PairStream() {
    stream.reset();
    if (collector.joinable()) collector.join();
    ::close(peer);
  }
  // Collects everything the client writes, so large writes never wait on a full buffer.
  void collect() {
    collector = std::thread([this] {
      char buf[65536];
      ssize_t k;
      while ((k = ::read(peer, buf, sizeof buf)) > 0) written.append(buf, static_cast<size_t>(k));
    });
  }
  // Written has no lock, so it may be read only after the join. Close ends the collector's loop,
  // and bytes already sent are still delivered before the end of stream.
  std::string readAll() {
    (void)stream->Close();
    if (collector.joinable()) collector.join();
    return written;
  }
  // One write must take it all, which holds for the short strings used here. A failed ASSERT
  // returns from send only, not from the calling test.
  void send(std::string_view d) { ASSERT_EQ(::write(peer, d.data(), d.size()), ssize_t(d.size())); }

  int peer = -1;
  std::unique_ptr<PaneStream> stream;
  std::thread collector;
  std::string written;
};

// Splits written bytes back into frames.
std::vector<Frame> splitFrames(std::string_view b) {
  // Expects whole frames, since each step forward trusts the length in the header.
  std::vector<Frame> out;
  while (b.size() >= 5) {
    // The casts to uint8_t come before the shifts because char may be signed: a length byte of
    // 0x80 or more would otherwise spread its sign over the upper bits.
    uint32_t n = (uint8_t(b[1]) << 24) | (uint8_t(b[2]) << 16) | (uint8_t(b[3]) << 8) | uint8_t(b[4]);
    out.push_back(Frame{b[0], std::string(b.substr(5, n))});
    b.remove_prefix(5 + n);
  }
  return out;
}

// 70000 bytes are cut into 32768 + 32768 + 4464. The 'X' at index 32768 must open the second
// frame, which shows that no byte is lost or repeated at the cut. The empty Input adds no fourth
// frame.
TEST(PaneStreamWrite, InputIsCutInto32KiBFrames) {
  PairStream p;
  p.collect();
  std::string input(70000, 'k');
  input[32768] = 'X';
  ASSERT_TRUE(p.stream->Input(input));
  ASSERT_TRUE(p.stream->Input(""));
  auto frames = splitFrames(p.readAll());
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].payload.size(), 32768u);
  EXPECT_EQ(frames[1].payload.size(), 32768u);
  EXPECT_EQ(frames[2].payload.size(), 4464u);
  EXPECT_EQ(frames[1].payload[0], 'X');
  for (const Frame& f : frames) EXPECT_EQ(f.kind, 'I');
}

// Covers the clamp on both sides (5000 becomes 4096, -1 becomes 0) and the payload layout of each
// client frame other than input.
TEST(PaneStreamWrite, ClientFrames) {
  PairStream p;
  p.collect();
  ASSERT_TRUE(p.stream->Lease(5000, -1));
  ASSERT_TRUE(p.stream->LeaseCell(80, 24, 9, 18));
  ASSERT_TRUE(p.stream->Lease(0, 0));
  ViewerReport only_bg;
  only_bg.bg = "#101010";
  ASSERT_TRUE(p.stream->Viewer(only_bg));
  ASSERT_TRUE(p.stream->Viewer(ViewerReport{"#000000", "#ffffff", "#000000,#111111", true, true}));
  ASSERT_TRUE(p.stream->Shown(kShownFocused));
  auto f = splitFrames(p.readAll());
  ASSERT_EQ(f.size(), 6u);
  EXPECT_EQ(f[0].kind, 'L');
  EXPECT_EQ(f[0].payload, be(4096, 2) + be(0, 2));
  // The explicit length of 8 is needed because the literal starts with a NUL, where a plain C
  // string would end. The pairs are 80, 24, 9 and 18.
  EXPECT_EQ(f[1].payload, std::string("\0\x50\0\x18\0\x09\0\x12", 8));
  EXPECT_EQ(f[2].payload, std::string(4, '\0'));
  EXPECT_EQ(f[3].kind, 'V');
  // Compared as exact text to show that empty strings and false flags are left out. The full
  // report below is parsed first, so the order of its keys does not matter.
  EXPECT_EQ(f[3].payload, "{\"bg\":\"#101010\"}");
  EXPECT_EQ(json::parse(f[4].payload),
            (json{{"bg", "#000000"}, {"fg", "#ffffff"}, {"palette", "#000000,#111111"},
                  {"kitty", true}, {"sixel", true}}));
  EXPECT_EQ(f[5].kind, 'F');
  EXPECT_EQ(f[5].payload, std::string(1, '\x02'));
}

// A payload the 4-byte length cannot carry within the frame bound is refused before a byte
// goes out, so the stream stays in step. The pages are mapped, never touched.
TEST(PaneStreamWrite, AFrameOverTheBoundIsRefusedUnsent) {
  PairStream p;
  p.collect();
  // One byte past the bound, 268435457 in all, so the smallest payload that must be refused.
  const size_t n = size_t{kMaxFrameBytes} + 1;
  void* m = ::mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  auto st = p.stream->WriteFrame(kFrameInput, std::string_view(static_cast<const char*>(m), n));
  ::munmap(m, n);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "a I frame of 268435457 bytes is too large to send");
  // Any stray bytes of the refused frame would come ahead of this one and spoil the split, so a
  // single clean 'F' frame shows that none went out.
  ASSERT_TRUE(p.stream->Shown(kShownOnScreen));
  auto f = splitFrames(p.readAll());
  ASSERT_EQ(f.size(), 1u) << "only the frame after the refusal";
  EXPECT_EQ(f[0].kind, 'F');
}

TEST(PaneStreamRead, FrameSizes) {
  PairStream p;
  // One byte over 256 MiB: refused before any payload byte is read.
  p.send(std::string("O") + be((256u << 20) + 1, 4) + "tail");
  auto big = p.stream->ReadFrame();
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().Message(), "a O frame of 268435457 bytes is larger than any the daemon sends");
  // A new pair is needed, as the refused frame's "tail" is still unread on the first stream and
  // would be taken for a header.
  PairStream q;
  q.send(frame('X', "") + frame('?', "whatever"));
  auto empty = q.stream->ReadFrame();
  ASSERT_TRUE(empty) << empty.error().Message();
  EXPECT_EQ(empty->kind, 'X');
  EXPECT_EQ(empty->payload, "");
  // A kind the client does not know is still read to its full length, so the next header is found;
  // only the parser calls it unknown.
  auto unknown = q.stream->ReadFrame();
  ASSERT_TRUE(unknown);
  EXPECT_EQ(ParseDaemonFrame(*unknown).type, DaemonFrame::Type::kUnknown);
  ::shutdown(q.peer, SHUT_WR);
  // The stream ends between two frames here, which is a plain EOF. An end inside a payload gives
  // ErrUnexpectedEOF, as the next test shows.
  auto end = q.stream->ReadFrame();
  ASSERT_FALSE(end);
  EXPECT_TRUE(end.error().SameAs(ErrEOF()));
}

// The bound itself must pass, so the check has to be "greater than". Three payload bytes and then
// the end of the stream are enough to tell the two outcomes apart.
TEST(PaneStreamRead, HeaderOfExactly256MiBIsAllowed) {
  PairStream p;
  p.send(std::string("O") + be(256u << 20, 4) + "abc");
  ::shutdown(p.peer, SHUT_WR);
  auto f = p.stream->ReadFrame();
  ASSERT_FALSE(f);
  // Not the size refusal: the payload was read until the stream ended.
  EXPECT_TRUE(f.error().SameAs(ErrUnexpectedEOF())) << f.error().Message();
}

// Covers each layout at or just under its minimum size: an 'S' of 8 + 2 + 1 = 11 bytes is short by
// one, while an 'O' of exactly 8 is whole with empty data. Short frames must leave seq at 0 even
// where its bytes arrived. The largest 64-bit seq and a history id of 2^53 + 1, which a double
// cannot hold, show that no precision is lost.
TEST(DaemonFrames, Table) {
  using T = DaemonFrame::Type;
  struct Case {
    char kind;
    std::string payload;
    T type;
    uint64_t seq;
    int cols, rows;
    uint64_t hist;
    std::string data;
  } cases[] = {
      {'S', be(18446744073709551615u, 8) + be(80, 2) + be(24, 2) + "\x1b[Hhi", T::kSnapshot,
       18446744073709551615u, 80, 24, 0, "\x1b[Hhi"},
      {'S', be(1, 8) + be(80, 2) + "x", T::kShort, 0, 0, 0, 0, ""},
      {'O', be(42, 8) + "out", T::kOutput, 42, 0, 0, 0, "out"},
      {'O', be(42, 8), T::kOutput, 42, 0, 0, 0, ""},
      {'O', "1234567", T::kShort, 0, 0, 0, 0, ""},
      {'R', be(7, 8) + be(132, 2) + be(50, 2), T::kResize, 7, 132, 50, 0, ""},
      {'R', be(7, 8) + be(132, 2), T::kShort, 0, 0, 0, 0, ""},
      {'H', be(9007199254740993u, 8), T::kHistory, 0, 0, 0, 9007199254740993u, ""},
      {'H', be(1, 7), T::kShort, 0, 0, 0, 0, ""},
      {'E', "busy", T::kError, 0, 0, 0, 0, "busy"},
      {'X', "exited 0", T::kEnd, 0, 0, 0, 0, "exited 0"},
      {'Z', "??", T::kUnknown, 0, 0, 0, 0, ""},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(std::string(1, tc.kind) + " " + std::to_string(tc.payload.size()));
    DaemonFrame d = ParseDaemonFrame(Frame{tc.kind, tc.payload});
    EXPECT_EQ(d.type, tc.type);
    EXPECT_EQ(d.seq, tc.seq);
    EXPECT_EQ(d.cols, tc.cols);
    EXPECT_EQ(d.rows, tc.rows);
    EXPECT_EQ(d.history_id, tc.hist);
    EXPECT_EQ(d.data, tc.data);
  }
}

// Sets the runtime directory to a temporary one and clears KELVO_SOCKET before asking for the
// socket path, so the tests do not depend on the environment they are started in.
class OpenPaneStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Unset("KELVO_SOCKET");
    auto p = GetSocketPath();
    ASSERT_TRUE(p);
    path_ = *p;
  }
  ScopedEnv env_{"XDG_RUNTIME_DIR", "KELVO_SOCKET"};
  TempDir tmp_{"stream-test"};
  std::string path_;
};

TEST_F(OpenPaneStreamTest, ReplyThenFramesOnTheSameConnection) {
  Locked<json> requested;
  Locked<std::string> received;
  FakeDaemon d(path_, [&](FakePeer& p, int) {
    p.AcceptHello();
    json request = p.ReadRequest();
    requested.Set(request);
    // The reply and the first frames in one write, so they sit in the client's buffer.
    p.Write(json{{"id", request["id"]},
                 {"result",
                  {{"mode", "snapshot"},
                   {"seq", 18446744073709551615u},
                   {"cols", 80},
                   {"rows", 24},
                   {"boot_id", "b1"},
                   {"session", "main"},
                   {"session_id", "s1"},
                   {"window", "w1"},
                   {"title", "zsh"}}}}
                .dump() +
            "\n" + frame('S', be(5, 8) + be(80, 2) + be(24, 2) + "screen") +
            frame('O', be(11, 8) + "more"));
    // Reads one client frame using only the two low length bytes, which is enough for the 3-byte
    // "ls\r".
    std::string head, body;
    if (p.ReadExact(5, head)) {
      uint32_t n = (uint8_t(head[3]) << 8) | uint8_t(head[4]);
      p.ReadExact(n, body);
      received.Set(head + body);
    }
    // Sent after the client's frame has been read and recorded, so once the test sees this 'X',
    // received is already set.
    p.Write(frame('X', "closed"));
    p.WaitClosed();
  });
  auto c = DialVerbClientAt(path_, "1");
  ASSERT_TRUE(c) << c.error().Message();
  auto opened = (*c)->OpenPaneStream(base::json::Value()
                                         .Set("session_id", "s1")
                                         .Set("window", "w1")
                                         .Set("fit", true));
  ASSERT_TRUE(opened) << opened.error().Message();
  auto& [stream, reply] = *opened;
  EXPECT_EQ(reply.Mode, "snapshot");
  // This value fits neither a signed 64-bit integer nor a double exactly, so it must be decoded as
  // unsigned.
  EXPECT_EQ(reply.Seq, 18446744073709551615u);
  EXPECT_EQ(reply.Cols, 80);
  EXPECT_EQ(reply.Title, "zsh");

  // The verb client is out of step now and writes nothing into the frame stream.
  auto call = (*c)->Call("list-sessions");
  ASSERT_FALSE(call);
  EXPECT_TRUE(call.error().Is(ErrVerbClientBroken()));
  EXPECT_EQ(call.error().Message(),
            "the verb connection is out of step after an earlier failed call; dial again (the "
            "connection carries a pane stream)");
  // Nor does it read from the frame stream: the snapshot stays for the stream.
  auto event = (*c)->ReadEventLine(std::chrono::seconds(5));
  ASSERT_FALSE(event);
  EXPECT_TRUE(event.error().Is(ErrVerbClientBroken())) << event.error().Message();
  // Closing the verb client leaves the stream's connection alone.
  ASSERT_TRUE((*c)->Close());

  // These frames arrived together with the reply and sit in the reader's buffer. They are found
  // because the stream takes over the verb client's reader and not just its connection.
  auto s = stream->ReadFrame();
  ASSERT_TRUE(s) << s.error().Message();
  DaemonFrame snap = ParseDaemonFrame(*s);
  EXPECT_EQ(snap.type, DaemonFrame::Type::kSnapshot);
  EXPECT_EQ(snap.data, "screen");
  auto o = stream->ReadFrame();
  ASSERT_TRUE(o);
  EXPECT_EQ(ParseDaemonFrame(*o).data, "more");
  ASSERT_TRUE(stream->Input("ls\r"));
  auto x = stream->ReadFrame();
  ASSERT_TRUE(x) << x.error().Message();
  EXPECT_EQ(x->kind, 'X');
  EXPECT_EQ(x->payload, "closed");
  // Dropping the stream closes the connection, which the handler waits for in WaitClosed.
  stream.reset();
  c->reset();
  const json request = requested.Get();
  EXPECT_EQ(request["verb"], "stream-pane");
  EXPECT_EQ(request["params"], (json{{"session_id", "s1"}, {"window", "w1"}, {"fit", true}}));
  EXPECT_EQ(received.Get(), frame('I', "ls\r"));
}

// The result is valid JSON but a string, so the call itself succeeds and only decoding it into the
// reply record fails. By then the connection already carries frames.
TEST_F(OpenPaneStreamTest, UnreadableReplyStillEndsTheVerbConnection) {
  Locked<int> lines{-1};
  auto d = std::make_unique<FakeDaemon>(path_, [&](FakePeer& p, int) {
    p.AcceptHello();
    json r = p.ReadRequest();
    p.Write("{\"id\":" + r["id"].dump() + ",\"result\":\"not a record\"}\n" +
            frame('O', std::string(8, '\0') + "x"));
    // Lines are counted only after the connection closes, so a request wrongly written by the
    // "next" call would be included.
    p.WaitClosed();
    lines.Set(p.lines());
  });
  auto c = DialVerbClientAt(path_, "1");
  ASSERT_TRUE(c);
  auto opened = (*c)->OpenPaneStream(base::json::Value().Set("window", "w1"));
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().Message().starts_with("failed to read the stream-pane reply: "))
      << opened.error().Message();
  // The daemon streams frames now: the next call fails without writing into them.
  auto call = (*c)->Call("next");
  ASSERT_FALSE(call);
  EXPECT_TRUE(call.error().Is(ErrVerbClientBroken()));
  // The stream never took the connection over, so here the client's own Close has to end it and
  // release the handler.
  ASSERT_TRUE((*c)->Close());
  c->reset();
  // The handler sets the count as its last step, so the daemon is taken down before the count is
  // read.
  d.reset();
  EXPECT_EQ(lines.Get(), 2);  // hello and stream-pane only
}

// An error reply keeps the connection in JSON mode: the same handler then answers a second request
// on it, so the client must not be marked broken.
TEST_F(OpenPaneStreamTest, RefusalLeavesTheClientUsable) {
  FakeDaemon d(path_, [](FakePeer& p, int) {
    p.AcceptHello();
    json r = p.ReadRequest();
    p.ReplyError(r["id"], "window_not_found", "no such pane");
    r = p.ReadRequest();
    p.Reply(r["id"], 1);
    p.WaitClosed();
  });
  auto c = DialVerbClientAt(path_, "1");
  ASSERT_TRUE(c);
  auto opened = (*c)->OpenPaneStream(base::json::Value().Set("window", "nope"));
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().Message(), "no such pane (window_not_found)");
  EXPECT_TRUE((*c)->Call("next"));
}

}  // namespace
}  // namespace kelvo::session
