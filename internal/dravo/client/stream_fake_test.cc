// Pane streams against a scripted daemon that records every frame the client writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/stream.h"
#include "internal/session/fakedaemon_test.h"
#include "internal/session/verb_client.h"
#include "internal/session/wire_conn.h"

namespace dravo::client {
namespace {

using namespace std::chrono_literals;
namespace kt = kelvo::session::testing;
namespace ks = kelvo::session;

std::string frame(char kind, std::string_view payload) {
  std::string out(1, kind);
  uint32_t n = static_cast<uint32_t>(payload.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xff));
  out += payload;
  return out;
}
std::string u16(int v) { return {static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)}; }
std::string seq() { return std::string(8, '\0'); }
std::string sized(int cols, int rows) { return seq() + u16(cols) + u16(rows); }

struct seenFrame {
  char kind;
  std::string payload;
};

// One stream connection the scripted daemon accepted.
struct fakeStream {
  kt::FakePeer* peer = nullptr;  // under the fixture's mu while the connection lives
  kt::json params;
  std::vector<seenFrame> frames;
};

class FakeStreams : public ::testing::Test {
 protected:
  FakeStreams()
      : tmp_("dravo-stream"), env_({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER"}) {
    env_.Set("XDG_RUNTIME_DIR", tmp_.path() + "/run");
    env_.Unset("KELVO_SOCKET");
    env_.Unset("KELVO_SERVER");
    mkdir((tmp_.path() + "/run").c_str(), 0700);
    mkdir((tmp_.path() + "/run/kelvo").c_str(), 0700);
  }

  void SetUp() override {
    daemon_ = std::make_unique<kt::FakeDaemon>(
        tmp_.path() + "/run/kelvo/kelvo.sock", [this](kt::FakePeer& p, int) { serve(p); });
    ASSERT_TRUE(daemon_->ok());
  }

  void TearDown() override {
    for (auto& s : attached_) (void)s->Close();
    attached_.clear();
    // Let a renewal task on the test's scheduler see its closed streams and end.
    for (int i = 0; manual_ != nullptr && i < 3 && renewState().first; ++i) manual_->Advance(10s);
    for (auto& c : clients_) (void)c->Close();
    clients_.clear();
    daemon_.reset();
    streamEnv() = streamWorld{};
  }

  void serve(kt::FakePeer& p) {
    p.AcceptHello();
    while (true) {
      kt::json req = p.ReadRequest(30000);
      if (!req.is_object()) return;
      std::string verb = req.value("verb", "");
      kt::json params = req.value("params", kt::json::object());
      if (verb != "stream-pane") {
        {
          std::lock_guard lock(mu_);
          verbs_.push_back(req);
        }
        p.Reply(req["id"], true);
        continue;
      }
      std::vector<std::string> refuse;
      std::string failCode;
      {
        std::lock_guard lock(mu_);
        requests_.push_back(params);
        refuse = refuse_;
        failCode = failCode_;
      }
      bool refused = false;
      for (const std::string& name : refuse) {
        if (params.contains(name)) {
          p.ReplyError(req["id"], "invalid_params", "stream-pane has no parameter " + name);
          refused = true;
          break;
        }
      }
      if (refused) continue;
      if (!failCode.empty()) {
        p.ReplyError(req["id"], failCode, "no such thing");
        continue;
      }
      p.Reply(req["id"], {{"mode", "snapshot"},
                          {"cols", 80},
                          {"rows", 24},
                          {"session", params.value("session", "")},
                          {"session_id", params.value("session_id", "")},
                          {"window", params.value("window", "picked")}});
      auto fs = std::make_shared<fakeStream>();
      fs->params = params;
      {
        std::lock_guard lock(mu_);
        fs->peer = &p;
        streams_.push_back(fs);
      }
      cv_.notify_all();
      std::string head, body;
      while (p.ReadExact(5, head, 30000)) {
        uint32_t n = (static_cast<uint32_t>(static_cast<unsigned char>(head[1])) << 24) |
                     (static_cast<uint32_t>(static_cast<unsigned char>(head[2])) << 16) |
                     (static_cast<uint32_t>(static_cast<unsigned char>(head[3])) << 8) |
                     static_cast<uint32_t>(static_cast<unsigned char>(head[4]));
        body.clear();
        if (n > 0 && !p.ReadExact(n, body, 30000)) break;
        std::lock_guard lock(mu_);
        fs->frames.push_back({head[0], body});
        cv_.notify_all();
      }
      std::lock_guard lock(mu_);
      fs->peer = nullptr;
      return;
    }
  }

  // Waits (bounded) until pred holds under the lock.
  bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds wait = 10s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, wait, pred);
  }
  std::shared_ptr<fakeStream> streamAt(size_t i) {
    EXPECT_TRUE(waitFor([&] { return streams_.size() > i; }));
    std::lock_guard lock(mu_);
    return i < streams_.size() ? streams_[i] : nullptr;
  }
  void send(const std::shared_ptr<fakeStream>& fs, const std::string& bytes) {
    std::lock_guard lock(mu_);
    if (fs->peer) fs->peer->Write(bytes);
  }
  void drop(const std::shared_ptr<fakeStream>& fs) {
    std::lock_guard lock(mu_);
    if (fs->peer) fs->peer->Close();
  }
  std::vector<seenFrame> framesOf(const std::shared_ptr<fakeStream>& fs) {
    std::lock_guard lock(mu_);
    return fs->frames;
  }
  // Frames of one kind the connection has received so far.
  std::vector<std::string> kinds(const std::shared_ptr<fakeStream>& fs, char kind) {
    std::vector<std::string> out;
    for (const seenFrame& f : framesOf(fs)) {
      if (f.kind == kind) out.push_back(f.payload);
    }
    return out;
  }

  // A client of the machine, made current, that knows one session with two panes.
  std::shared_ptr<Client> client(const std::string& host = "") {
    auto vc = ks::DialVerbClientAs(Version());
    EXPECT_TRUE(vc.has_value());
    if (!vc) return nullptr;
    auto c = newClient(std::move(*vc), host);
    EXPECT_TRUE(c.has_value());
    stateKeeper& st = (*c)->state();
    st.sessionName["s1"] = "one";
    st.sessionName["s2"] = "two";
    st.paneSession["p1"] = "s1";
    st.paneSession["p2"] = "s1";
    st.paneSession["p3"] = "s2";
    setCurrent(*c);
    clients_.push_back(*c);
    return *c;
  }
  std::shared_ptr<Stream> attach(const Dialer& d, const std::string& id) {
    auto s = AttachVia(d, id);
    EXPECT_TRUE(s.has_value()) << s.error().Message();
    if (!s) return nullptr;
    attached_.push_back(*s);
    return *s;
  }

  base::testutil::TempDir tmp_;
  base::testutil::ScopedEnv env_;
  std::unique_ptr<kt::FakeDaemon> daemon_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<kt::json> requests_;
  std::vector<kt::json> verbs_;
  std::vector<std::shared_ptr<fakeStream>> streams_;
  // Read by the daemon per stream request, under mu_.
  std::vector<std::string> refuse_;
  std::string failCode_;
  std::vector<std::shared_ptr<Client>> clients_;
  std::vector<std::shared_ptr<Stream>> attached_;
  base::ManualScheduler* manual_ = nullptr;
};

// Reads a stream on a task of its own until it ends.
class reader {
 public:
  explicit reader(std::shared_ptr<Stream> s)
      : s_(std::move(s)), t_([this] {
          char b[4096];
          while (true) {
            auto n = s_->Read(b, sizeof b);
            std::lock_guard lock(mu_);
            if (!n) {
              end_ = n.error();
              cv_.notify_all();
              return;
            }
            out_.append(b, *n);
            cv_.notify_all();
          }
        }) {}
  ~reader() {
    (void)s_->Close();
    t_.join();
  }
  bool waitOutput(const std::function<bool(const std::string&)>& pred) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return pred(out_); });
  }
  bool waitEnd(std::chrono::milliseconds wait = 10s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, wait, [&] { return end_.has_value(); });
  }
  bool ended() {
    std::lock_guard lock(mu_);
    return end_.has_value();
  }
  std::string out() {
    std::lock_guard lock(mu_);
    return out_;
  }

 private:
  std::shared_ptr<Stream> s_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string out_;
  std::optional<base::Error> end_;
  std::thread t_;
};

TEST_F(FakeStreams, AttachErrorsAndSessionAttach) {
  auto missing = AttachVia(Host("nowhere"), "p1");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "not connected to the kelvo daemon on nowhere");
  client();
  auto unknown = AttachVia(Local(true), "p9");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().Message(), "no such pane");

  auto s = attach(Local(true), "s1");
  ASSERT_TRUE(s);
  auto fs = streamAt(0);
  ASSERT_TRUE(fs);
  EXPECT_FALSE(fs->params.contains("window"));
  EXPECT_EQ(fs->params["session_id"], "s1");
  EXPECT_EQ(fs->params["session"], "one");
  EXPECT_EQ(fs->params["fit"], true);
  EXPECT_EQ(fs->params["yield"], true);
  EXPECT_EQ(fs->params["repaint_on_resize"], true);
  // A reconnection asks for the pane the daemon picked.
  EXPECT_EQ(s->window, "picked");
  EXPECT_EQ(s->params.at("window").string_value(), "picked");
  EXPECT_EQ(s->Welcome.Version, 3);
  EXPECT_EQ(s->Welcome.Cols, 80);
  EXPECT_EQ(s->Welcome.Rows, 24);
  EXPECT_FALSE(s->renew);
}

TEST_F(FakeStreams, OlderDaemonFallback) {
  {
    std::lock_guard lock(mu_);
    refuse_ = {"repaint_on_resize", "yield"};
  }
  base::FakeClock clock;
  base::ManualScheduler sched(clock);
  streamEnv().clock = &clock;
  streamEnv().scheduler = &sched;
  auto c = client();
  setView(*c, "s1");
  auto s = attach(Local(true), "p1");
  ASSERT_TRUE(s);
  {
    std::lock_guard lock(mu_);
    ASSERT_EQ(requests_.size(), 3u);
    EXPECT_TRUE(requests_[0].contains("repaint_on_resize"));
    EXPECT_FALSE(requests_[1].contains("repaint_on_resize"));
    EXPECT_TRUE(requests_[1].contains("yield"));
    EXPECT_FALSE(requests_[2].contains("yield"));
    EXPECT_EQ(requests_[2]["window"], "p1");
  }
  EXPECT_TRUE(s->renew);
  EXPECT_FALSE(s->params.contains("yield"));
  EXPECT_FALSE(s->params.contains("repaint_on_resize"));

  TermTheme theme;
  EXPECT_TRUE(s->UseTheme(&theme).has_value());
  setFocus(*c, "s1", "p2");
  ASSERT_TRUE(s->ResizePixels(90, 20, 8, 16).has_value());
  auto fs = streamAt(0);
  ASSERT_TRUE(waitFor([&] { return !fs->frames.empty(); }));
  EXPECT_EQ(kinds(fs, 'L'), std::vector<std::string>{u16(90) + u16(20)});
  // Renewed every 10 s while the stream lives.
  EXPECT_EQ(renewState(), std::make_pair(true, size_t{1}));
  sched.Advance(10s);
  ASSERT_TRUE(waitFor([&] { return fs->frames.size() >= 2; }));
  EXPECT_EQ(kinds(fs, 'L').size(), 2u);
  (void)s->Close();
  sched.Advance(10s);  // the closed stream is dropped
  EXPECT_EQ(renewState(), std::make_pair(true, size_t{0}));
  sched.Advance(10s);  // and the task ends with nothing to renew
  EXPECT_EQ(renewState(), std::make_pair(false, size_t{0}));
  // Neither colours nor visibility went to the older daemon.
  ASSERT_TRUE(waitFor([&] { return fs->peer == nullptr; }));
  for (const seenFrame& f : framesOf(fs)) EXPECT_EQ(f.kind, 'L');
}

TEST_F(FakeStreams, VisibilityAndColours) {
  auto c = client();
  auto s = attach(Local(true), "p1");
  ASSERT_TRUE(s);
  auto fs = streamAt(0);
  setView(*c, "s1");  // viewed, no focus recorded: 2
  setView(*c, "s1");  // unchanged: no frame
  setFocus(*c, "s1", "p2");
  setFocus(*c, "s1", "p1");
  setView(*c, "s2");
  ASSERT_TRUE(waitFor([&] { return fs->frames.size() >= 4; }));
  std::vector<std::string> want = {"\x02", "\x01", "\x02", std::string(1, '\0')};
  EXPECT_EQ(kinds(fs, 'F'), want);

  TermTheme theme;
  theme.Foreground = {0xee, 0xdd, 0xcc, 255};
  theme.Background = {0x01, 0x02, 0x03, 255};
  for (size_t i = 0; i < 16; ++i) theme.Palette[i] = {static_cast<uint8_t>(i), 0, 0xff, 255};
  ASSERT_TRUE(s->UseTheme(&theme).has_value());
  ASSERT_TRUE(s->UseTheme(nullptr).has_value());  // nothing to report
  ASSERT_TRUE(waitFor([&] { return fs->frames.size() >= 5; }));
  auto v = kinds(fs, 'V');
  ASSERT_EQ(v.size(), 1u);
  kt::json report = kt::json::parse(v[0]);
  EXPECT_EQ(report["bg"], "#010203");
  EXPECT_EQ(report["fg"], "#eeddcc");
  EXPECT_EQ(report["palette"].get<std::string>().substr(0, 24), "#0000ff,#0100ff,#0200ff,");
  EXPECT_EQ(report["palette"].get<std::string>().size(), 16u * 8 - 1);
  EXPECT_FALSE(report.contains("kitty"));
  EXPECT_FALSE(report.contains("sixel"));

  // Leases of a local stream on a current daemon carry the cell size and are not renewed.
  ASSERT_TRUE(s->ResizePixels(0, 24, 8, 16).has_value());
  ASSERT_TRUE(s->ResizePixels(120, 40, 9, 18).has_value());
  ASSERT_TRUE(s->ResizePixels(-1, 24, 1, 1).has_value());
  EXPECT_EQ(s->CellSize(), std::make_pair(9, 18));
  ASSERT_TRUE(waitFor([&] { return fs->frames.size() >= 6; }));
  EXPECT_EQ(kinds(fs, 'L'), std::vector<std::string>{u16(120) + u16(40) + u16(9) + u16(18)});
  EXPECT_EQ(renewState().second, 0u);

  ASSERT_TRUE(s->Clear("s").has_value());
  ASSERT_TRUE(s->Clear("").has_value());
  std::lock_guard lock(mu_);
  ASSERT_EQ(verbs_.size(), 2u);
  EXPECT_EQ(verbs_[0]["verb"], "clear-history");
  EXPECT_EQ(verbs_[0]["params"], kt::json({{"session", "one"}, {"window", "p1"}, {"screen", true}}));
  EXPECT_EQ(verbs_[1]["params"], kt::json({{"session", "one"}, {"window", "p1"}}));
}

TEST_F(FakeStreams, DaemonFrames) {
  client();
  auto s = attach(Local(true), "p1");
  ASSERT_TRUE(s);
  std::vector<std::pair<int, int>> sizes;
  std::vector<bool> older;
  std::mutex hm;
  s->OnResized = [&](int c, int r) {
    std::lock_guard lock(hm);
    sizes.emplace_back(c, r);
  };
  s->OnHistory = [&](bool ok) {
    std::lock_guard lock(hm);
    older.push_back(ok);
  };
  auto fs = streamAt(0);
  reader r(s);
  send(fs, frame('O', seq()));                         // no output
  send(fs, frame('R', sized(1, 2).substr(0, 11)));     // too short
  send(fs, frame('S', sized(3, 4).substr(0, 11)));     // too short
  send(fs, frame('Z', "whatever"));                    // unknown
  send(fs, frame('O', seq() + "one "));
  send(fs, frame('R', sized(100, 50)));
  send(fs, frame('H', std::string(7, '\0') + "\x05"));
  send(fs, frame('S', sized(90, 30)));                 // empty body
  send(fs, frame('O', seq() + "two"));
  ASSERT_TRUE(r.waitOutput([](const std::string& o) { return o.ends_with("two"); }));
  EXPECT_EQ(r.out(), "one \x1b" "ctwo");
  {
    std::lock_guard lock(hm);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{100, 50}, {90, 30}}));
    EXPECT_EQ(older, std::vector<bool>{true});
  }
  {
    std::lock_guard lock(s->hist.mu);
    EXPECT_EQ(s->hist.first, 5);
  }
  // An end whose reason is not a program's end finishes the stream at once.
  send(fs, frame('X', "exited"));
  EXPECT_TRUE(r.waitEnd());
  EXPECT_TRUE(s->Gone.Fired());
  EXPECT_TRUE(s->Close().has_value());
  EXPECT_TRUE(s->Close().has_value());  // a second close does nothing
}

TEST_F(FakeStreams, MemoryTrimAfterEveryMiBOfOutputOverAllPanes) {
  std::atomic<int> trims{0};
  streamEnv().trim = [&] { ++trims; };
  client();
  auto a = attach(Local(true), "p1");
  auto b = attach(Local(true), "p3");
  ASSERT_TRUE(a && b);
  auto fa = streamAt(0), fb = streamAt(1);
  reader ra(a), rb(b);
  auto got = [](reader& r, size_t n) {
    return r.waitOutput([n](const std::string& o) { return o.size() == n; });
  };
  // Whatever earlier output left in the count, a whole MiB reaches it and starts it afresh.
  send(fa, frame('O', seq() + std::string(kTrimAfterOutput, 'a')));
  ASSERT_TRUE(got(ra, kTrimAfterOutput));
  EXPECT_EQ(trims.load(), 1);
  // The prefixes and empty frames do not count; both panes' output does.
  send(fa, frame('O', seq()));
  send(fa, frame('O', seq() + std::string(kTrimAfterOutput / 2, 'a')));
  send(fb, frame('O', seq() + std::string(kTrimAfterOutput / 2 - 1, 'b')));
  ASSERT_TRUE(got(ra, kTrimAfterOutput * 3 / 2));
  ASSERT_TRUE(got(rb, kTrimAfterOutput / 2 - 1));
  EXPECT_EQ(trims.load(), 1);
  send(fb, frame('O', seq() + "b"));
  ASSERT_TRUE(got(rb, kTrimAfterOutput / 2));
  EXPECT_EQ(trims.load(), 2);
}

// A pane's screen with its history comes in one frame; once the terminal has read it out the
// stream holds no buffer of its size, and what follows still reads whole.
TEST_F(FakeStreams, AReadOutScreenLeavesNoBufferOfItsSize) {
  client();
  auto s = attach(Local(true), "p1");
  ASSERT_TRUE(s);
  auto fs = streamAt(0);
  const std::string screen(kKeptReadBuffer * 8, 's');
  // Frames larger than the socket's buffer: written while this thread reads.
  std::thread writer([&] {
    send(fs, frame('S', sized(90, 30) + screen));
    send(fs, frame('O', seq() + std::string(kKeptReadBuffer * 4, 'o')));
  });
  auto readAll = [&](size_t want) {
    std::string got;
    char chunk[4096];
    while (got.size() < want) {
      base::Result<size_t> n = s->Read(chunk, sizeof chunk);
      if (!n) break;
      got.append(chunk, *n);
    }
    return got;
  };
  EXPECT_EQ(readAll(screen.size() + 2), "\x1b" "c" + screen);
  EXPECT_LE(s->buf.capacity(), kKeptReadBuffer);
  EXPECT_EQ(readAll(kKeptReadBuffer * 4), std::string(kKeptReadBuffer * 4, 'o'));
  writer.join();
  EXPECT_LE(s->buf.capacity(), kKeptReadBuffer);
  send(fs, frame('O', seq() + "after"));
  EXPECT_EQ(readAll(5), "after");
}

TEST_F(FakeStreams, SixelSplitOverFramesUsesTheLeasedCells) {
  client();
  auto s = attach(Local(true), "p1");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->ResizePixels(80, 24, 4, 3).has_value());
  auto fs = streamAt(0);
  reader r(s);
  send(fs, frame('O', seq() + "a\x1b"));
  send(fs, frame('O', seq() + "P0;1q\"1;1;8;6#1~~"));
  send(fs, frame('O', seq() + "~~~~~~\x1b"));
  send(fs, frame('O', seq() + "\\b"));
  ASSERT_TRUE(r.waitOutput([](const std::string& o) { return o.ends_with("b"); }));
  std::string out = r.out();
  EXPECT_TRUE(out.starts_with("a\x1b_Ga=T,f=32,o=z,C=1,q=2,s=8,v=6,m=0;")) << out;
  // 6 pixels at 3 per row: two lines down.
  EXPECT_TRUE(out.ends_with("\x1b\\\r\x1b" "D\x1b" "Db")) << out;
}

TEST_F(FakeStreams, ExitedPaneKeepsItsScreenUntilClosed) {
  client();
  auto s = attach(Local(true), "p1");
  ASSERT_TRUE(s);
  auto fs = streamAt(0);
  reader r(s);
  send(fs, frame('O', seq() + "last words"));
  send(fs, frame('X', "exited 3"));
  s->Gone.Wait();
  ASSERT_TRUE(r.waitOutput([](const std::string& o) { return o == "last words"; }));
  EXPECT_FALSE(r.waitEnd(200ms));  // blocked until the app closes the stream
  EXPECT_TRUE(s->Close().has_value());
  EXPECT_TRUE(r.waitEnd());
}

TEST_F(FakeStreams, InputInFramesOf32K) {
  client();
  auto s = attach(Local(true), "p1");
  ASSERT_TRUE(s);
  auto fs = streamAt(0);
  std::string big(70000, 'k');
  big[0] = 'a';
  big.back() = 'z';
  auto w = s->Write(big);
  EXPECT_TRUE(w.err.has_value());
  EXPECT_EQ(w.n, big.size());
  ASSERT_TRUE(waitFor([&] { return fs->frames.size() >= 3; }));
  auto in = kinds(fs, 'I');
  ASSERT_EQ(in.size(), 3u);
  EXPECT_EQ(in[0].size(), 32768u);
  EXPECT_EQ(in[1].size(), 32768u);
  EXPECT_EQ(in[0] + in[1] + in[2], big);
  // A local stream whose connection is gone reports the failure.
  (void)s->pane()->Close();
  auto failed = s->Write("x");
  EXPECT_FALSE(failed.err.has_value());
  EXPECT_EQ(failed.n, 0u);
}

// Writes the trace of one attach and one lease into the file DRAVO_STREAM_TRACE_FILE names.
TEST_F(FakeStreams, DISABLED_TraceChild) {
  const char* path = std::getenv("DRAVO_STREAM_TRACE_FILE");
  ASSERT_NE(path, nullptr);
  ASSERT_NE(std::freopen(path, "w", stderr), nullptr);
  client();
  auto s = attach(Local(true), "p1");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->ResizePixels(100, 30, 8, 16).has_value());
  std::fflush(stderr);
}

TEST_F(FakeStreams, DebugTrace) {
  const std::string path = tmp_.path() + "/trace";
  ASSERT_EQ(base::testutil::RunSelf("FakeStreams.DISABLED_TraceChild",
                                    {"DRAVO_DEBUG_STREAMS=1", "DRAVO_STREAM_TRACE_FILE=" + path}),
            0);
  auto text = base::ReadFile(path);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("dravo: attach  p1: <nil> (80x24)\n"), std::string::npos) << *text;
  EXPECT_NE(text->find("dravo: lease  p1 100x30\n"), std::string::npos) << *text;
  // Without the switch nothing is traced.
  ASSERT_EQ(base::testutil::RunSelf("FakeStreams.DISABLED_TraceChild",
                                    {"DRAVO_STREAM_TRACE_FILE=" + path}, {"DRAVO_DEBUG_STREAMS"}),
            0);
  text = base::ReadFile(path);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->find("dravo:"), std::string::npos) << *text;
}

// A manual scheduler that tells the test of every wait scheduled on it, so the test moves
// the clock only once the waiting side has armed its timer.
class watchedScheduler final : public base::Scheduler {
 public:
  explicit watchedScheduler(base::FakeClock& clock) : inner(clock) {}
  base::Timer After(base::Duration d, std::function<void()> f) override {
    base::Timer t = inner.After(d, std::move(f));
    {
      std::lock_guard lock(mu_);
      waits_.push_back(d);
    }
    cv_.notify_all();
    return t;
  }
  // The n-th wait scheduled (from 1), once it has been; nullopt when it never came.
  std::optional<base::Duration> nth(size_t n) {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, 10s, [&] { return waits_.size() >= n; })) return std::nullopt;
    return waits_[n - 1];
  }
  void Advance(base::Duration d) { inner.Advance(d); }

  base::ManualScheduler inner;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<base::Duration> waits_;
};

// The stream of another machine, with its link dialled through a switch the test flips.
class RemoteStreams : public FakeStreams {
 protected:
  void SetUp() override {
    FakeStreams::SetUp();
    streamEnv().clock = &clock_;
    streamEnv().scheduler = &sched_;
    manual_ = &sched_.inner;
    streamEnv().dial = [this](const std::string& host) -> base::Result<std::unique_ptr<VerbClient>> {
      EXPECT_EQ(host, "far");
      std::lock_guard lock(mu_);
      ++dials_;
      cv_.notify_all();
      if (down_) return base::Err("the link to far is down");
      return ks::DialVerbClientAs(Version());
    };
  }
  // The n-th wait scheduled, once the reconnection (or the renewal) has armed it.
  base::Duration nextWait(size_t n) {
    std::optional<base::Duration> w = sched_.nth(n);
    EXPECT_TRUE(w.has_value()) << "wait " << n << " was never scheduled";
    return w.value_or(base::Duration(-1));
  }
  int dials() {
    std::lock_guard lock(mu_);
    return dials_;
  }
  // Records the stream's link reports; waitLink waits until n have come.
  void watchLink(Stream& s) {
    s.OnLink = [this](bool up) {
      std::lock_guard lock(mu_);
      links_.push_back(up);
      cv_.notify_all();
    };
  }
  bool waitLink(size_t n) {
    return waitFor([&] { return links_.size() >= n; });
  }

  base::FakeClock clock_;
  watchedScheduler sched_{clock_};
  int dials_ = 0;  // under mu_
  bool down_ = false;
  std::vector<bool> links_;  // under mu_
};

TEST_F(RemoteStreams, ReconnectsWithBackOff) {
  client("far");
  auto s = attach(Host("far"), "p1");
  ASSERT_TRUE(s);
  watchLink(*s);
  auto first = streamAt(0);
  reader r(s);
  send(first, frame('O', seq() + "before "));
  ASSERT_TRUE(r.waitOutput([](const std::string& o) { return o == "before "; }));
  {
    std::lock_guard lock(mu_);
    down_ = true;
  }
  drop(first);
  std::vector<base::Duration> waits;
  for (size_t n = 1; n <= 7; ++n) {
    base::Duration w = nextWait(n);
    waits.push_back(w);
    // No attempt before its wait is over: the attach, then one dial per wait passed.
    EXPECT_EQ(dials(), static_cast<int>(n));
    EXPECT_TRUE(s->Lost());
    if (n == 1) {
      // Input typed while the link is down is dropped, and reported as written.
      auto typed = s->Write("lost keys");
      EXPECT_TRUE(typed.err.has_value());
      EXPECT_EQ(typed.n, 9u);
    }
    sched_.Advance(w);
  }
  using std::chrono::milliseconds;
  EXPECT_EQ(waits, (std::vector<base::Duration>{milliseconds(250), milliseconds(500), 1s, 2s, 4s,
                                                5s, 5s}));
  // The link comes back: the waiting stream tries at once, without the timer.
  EXPECT_EQ(nextWait(8), 5s);
  EXPECT_EQ(dials(), 8);
  {
    std::lock_guard lock(mu_);
    down_ = false;
  }
  LinkBack("far");
  auto second = streamAt(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->params["window"], "p1");
  send(second, frame('O', seq() + "after"));
  ASSERT_TRUE(r.waitOutput([](const std::string& o) { return o == "before after"; }));
  EXPECT_FALSE(s->Lost());
  ASSERT_TRUE(waitLink(2));
  {
    std::lock_guard lock(mu_);
    EXPECT_EQ(links_, (std::vector<bool>{false, true}));
  }
  EXPECT_TRUE(kinds(second, 'I').empty());
  EXPECT_TRUE(s->Write("ok").err.has_value());
  ASSERT_TRUE(waitFor([&] { return !second->frames.empty(); }));
  EXPECT_EQ(kinds(second, 'I'), std::vector<std::string>{"ok"});
}

TEST_F(RemoteStreams, LeaseAndColoursFollowTheReconnection) {
  client("far");
  auto s = attach(Host("far"), "p1");
  ASSERT_TRUE(s);
  watchLink(*s);
  auto first = streamAt(0);
  reader r(s);
  TermTheme theme;
  ASSERT_TRUE(s->UseTheme(&theme).has_value());
  ASSERT_TRUE(s->ResizePixels(70, 20, 8, 16).has_value());
  // Another machine's lease is renewed every 10 s.
  EXPECT_EQ(renewState(), std::make_pair(true, size_t{1}));
  EXPECT_EQ(nextWait(1), 10s);
  sched_.Advance(10s);
  EXPECT_EQ(nextWait(2), 10s);  // the next renewal
  ASSERT_TRUE(waitFor([&] { return first->frames.size() >= 3; }));
  EXPECT_EQ(kinds(first, 'L').size(), 2u);
  // A newer client of the machine takes the stream over after the break.
  auto newer = client("far");
  setView(*newer, "s1");
  drop(first);
  // The reconnection's first wait.
  ASSERT_TRUE(waitLink(1));
  EXPECT_EQ(nextWait(3), 250ms);
  sched_.Advance(250ms);
  auto second = streamAt(1);
  ASSERT_TRUE(second);
  ASSERT_TRUE(waitLink(2));
  ASSERT_TRUE(waitFor([&] { return second->frames.size() >= 3; }));
  auto fr = framesOf(second);
  ASSERT_EQ(fr.size(), 3u);
  EXPECT_EQ(fr[0].kind, 'L');
  EXPECT_EQ(fr[0].payload, u16(70) + u16(20) + u16(8) + u16(16));
  EXPECT_EQ(fr[1].kind, 'V');
  EXPECT_EQ(fr[2].kind, 'F');
  EXPECT_EQ(fr[2].payload, "\x02");
  EXPECT_EQ(s->client(), newer);
  EXPECT_FALSE(s->Lost());
  {
    std::lock_guard lock(mu_);
    EXPECT_EQ(links_, (std::vector<bool>{false, true}));
  }
}

TEST_F(RemoteStreams, GivesUpWhenThePaneIsGone) {
  client("far");
  auto s = attach(Host("far"), "p1");
  ASSERT_TRUE(s);
  auto first = streamAt(0);
  reader r(s);
  {
    std::lock_guard lock(mu_);
    failCode_ = "window_not_found";
  }
  drop(first);
  EXPECT_EQ(nextWait(1), 250ms);
  sched_.Advance(250ms);
  EXPECT_TRUE(r.waitEnd());
  EXPECT_TRUE(s->Gone.Fired());
  EXPECT_EQ(dials(), 2);  // no attempt after the daemon said the pane is gone
}

TEST_F(RemoteStreams, ClosingStopsTheWait) {
  client("far");
  auto s = attach(Host("far"), "p1");
  ASSERT_TRUE(s);
  auto first = streamAt(0);
  reader r(s);
  {
    std::lock_guard lock(mu_);
    down_ = true;
  }
  drop(first);
  EXPECT_EQ(nextWait(1), 250ms);
  EXPECT_TRUE(s->Close().has_value());
  EXPECT_TRUE(r.waitEnd());
  EXPECT_TRUE(s->Gone.Fired());
  EXPECT_EQ(dials(), 1);  // the attach only
}

TEST_F(RemoteStreams, CloseDuringTheReconnectionEndsIt) {
  client("far");
  std::shared_ptr<Stream> s = attach(Host("far"), "p1");
  ASSERT_TRUE(s);
  attached_.clear();
  std::weak_ptr<Stream> weak = s;
  auto first = streamAt(0);
  // The app closes the stream while the reconnection dials; the dial itself succeeds.
  auto dial = streamEnv().dial;
  streamEnv().dial = [&s, dial](const std::string& host) {
    (void)s->Close();
    return dial(host);
  };
  {
    reader r(s);
    drop(first);
    EXPECT_EQ(nextWait(1), 250ms);
    sched_.Advance(250ms);
    EXPECT_TRUE(r.waitEnd());
    EXPECT_TRUE(s->Gone.Fired());
    // The connection made meanwhile is closed again, not left to the closed stream.
    auto second = streamAt(1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(waitFor([&] { return second->peer == nullptr; }));
  }
  streamEnv().dial = nullptr;
  s.reset();
  // Nothing keeps the closed stream: no client lists it any more.
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace dravo::client
