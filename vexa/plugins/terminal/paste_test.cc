/*
 * Checks pasting, clipboard reads and path quoting mostly by their effect: a test feeds escape
 * sequences as a program would, pastes or drops something, and compares the bytes that flush()
 * returns. The Pasting fixture puts a made-up clipboard behind the view and records the reported
 * statuses. Reads that are not served from an announced paste are answered in a frame, so such
 * tests call frame() after feeding a read and again after answering it. Timeouts run on a
 * scheduler that the tests advance by hand. The quoting functions are called directly with a table
 * of cases.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

using namespace std::chrono_literals;

class Pasting : public ViewTest {
 protected:
  // A clipboard for the view holding data.
  void clipboard(transfer::Data data) {
    // The three functions outlive this call, so they share ownership of the data. read ignores the
    // formats asked for and returns everything, so these tests do not show which formats the view
    // requests.
    auto held = std::make_shared<transfer::Data>(std::move(data));
    v->io.formats = [held] { return held->Formats(); };
    v->io.read = [held](const std::vector<transfer::Format>&) { return *held; };
    v->io.text = [held] { return held->Read(transfer::kText).value_or(""); };
  }
  // Runs one pass of the view at the test clock's time; queued clipboard reads are asked about or
  // answered here.
  void frame() {
    view::frameInput in;
    in.now = clock.Now();
    v->sync(in);
  }
  // Statuses reported, shared with the writer task.
  struct statuses {
    std::mutex mu;
    std::vector<PasteProgress> all;
  };
  // Has to be called before open(o), because it puts the hook into the options. The hook shares
  // ownership of the record, so it stays valid however long the terminal keeps the hook.
  std::shared_ptr<statuses> track(Options& o) {
    auto s = std::make_shared<statuses>();
    o.OnPasteStatus = [s](const PasteProgress& p) {
      std::lock_guard lock(s->mu);
      s->all.push_back(p);
    };
    return s;
  }
  // Copies the kinds under the lock, so that a test can compare them while the writer may still
  // report.
  static std::vector<PasteStatus> kinds(statuses& s) {
    std::lock_guard lock(s.mu);
    std::vector<PasteStatus> out;
    for (const PasteProgress& p : s.all) out.push_back(p.Status);
    return out;
  }
};

// A clipboard without text, to reach the branches for formats that cannot be typed.
transfer::Data image() { return transfer::New({transfer::NewItem({transfer::Bytes("image/png", "\x89PNG")})}); }

TEST_F(Pasting, EmptyClipboardTextAndImages) {
  Options o;
  auto st = track(o);
  open(o);
  clipboard(transfer::Data{});
  EXPECT_FALSE(v->paste());
  EXPECT_EQ(flush(), "");
  // The text contains the end marker of a bracketed paste, which would end the paste after "hi" if
  // it were sent as it stands.
  clipboard(transfer::TextData("hi\x1b[201~there"));
  EXPECT_TRUE(v->paste());
  std::string plain = flush();
  EXPECT_NE(plain.find("hi"), std::string::npos);
  t->Feed("\x1b[?2004h");
  EXPECT_TRUE(v->paste());
  std::string bracketed = flush();
  // The escape inside the text cannot close the bracket early.
  ASSERT_TRUE(bracketed.starts_with("\x1b[200~"));
  ASSERT_TRUE(bracketed.ends_with("\x1b[201~"));
  // The start marker takes 6 bytes, so the search begins behind it; the next escape must be the
  // one that opens the 6-byte end marker.
  EXPECT_EQ(bracketed.find('\x1b', 6), bracketed.size() - 6);
  // Bracketed mode is still on, so the image gives an empty pair. Once the mode is off, nothing is
  // sent and PasteUnsupported is reported instead.
  clipboard(image());
  EXPECT_TRUE(v->paste());
  EXPECT_EQ(flush(), "\x1b[200~\x1b[201~");
  t->Feed("\x1b[?2004l");
  EXPECT_TRUE(v->paste());
  EXPECT_EQ(flush(), "");
  // One status for the whole test: text pastes and the empty pair report none.
  EXPECT_EQ(kinds(*st), (std::vector<PasteStatus>{PasteUnsupported}));
}

TEST_F(Pasting, AnAnnouncedPasteNotReadIsReportedAfterFiveSeconds) {
  Options o;
  auto st = track(o);
  open(o);
  t->Feed("\x1b[?5522h");
  t->Paste("secret");
  // Flushing gets the announcement written, which starts the five seconds; the scheduler must not
  // be advanced before that.
  std::string announced = flush();
  EXPECT_TRUE(announced.starts_with("\x1b]5522;type=paste")) << announced;
  EXPECT_EQ(announced.find("secret"), std::string::npos);
  // 4900 ms and 100 ms add up to exactly the limit, so the report is shown to come neither early
  // nor late.
  sched.Advance(4900ms);
  EXPECT_EQ(kinds(*st), (std::vector<PasteStatus>{PasteOffered}));
  sched.Advance(100ms);
  EXPECT_EQ(kinds(*st), (std::vector<PasteStatus>{PasteOffered, PasteNotTaken}));
  // Read in time: the reply follows with progress.
  t->Paste("secret");
  flush();
  t->Feed("\x1b]5522;type=read;" + base::base64::Encode("text/plain") + "\x1b\\");
  std::string reply = flush();
  EXPECT_NE(reply.find(base::base64::Encode("secret")), std::string::npos);
  // A full wait after the reply adds no PasteNotTaken, because the read took the offer out of the
  // terminal.
  sched.Advance(5s);
  auto all = kinds(*st);
  EXPECT_EQ(all, (std::vector<PasteStatus>{PasteOffered, PasteNotTaken, PasteOffered, PasteSending, PasteSent}));
  std::lock_guard lock(st->mu);
  // Progress counts the bytes of the encoded reply as written, not the 6 bytes of "secret". The
  // reply fits in one piece, so a single PasteSending comes before PasteSent.
  EXPECT_EQ(st->all.back().Sent, static_cast<int64_t>(reply.size()));
  EXPECT_EQ(st->all.back().Total, static_cast<int64_t>(reply.size()));
}

// A connection whose writes wait until the test lets them through.
class HeldConn : public SocketConn {
 public:
  using SocketConn::SocketConn;
  // Blocks the writer before any byte goes out. The lock is released before the real write, and
  // once let() has opened the gate it stays open.
  base::Status Write(std::string_view p) override {
    {
      std::unique_lock lock(mu_);
      gate_.wait(lock, [&] { return open_; });
    }
    return SocketConn::Write(p);
  }
  void let() {
    std::lock_guard lock(mu_);
    open_ = true;
    gate_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable gate_;
  bool open_ = false;
};

// The program's five seconds to read an announced paste start once the announcement has
// reached it: input still on its way does not use them up.
TEST_F(Pasting, TheTimeToReadAPasteStartsWhenItsAnnouncementIsWritten) {
  Options o;
  auto st = track(o);
  auto conn = pair<HeldConn>();
  o.Conn = conn;
  open(o);
  t->Feed("\x1b[?5522h");
  t->Paste("secret");
  // Longer than the five seconds, but the announcement is still held back, so neither PasteOffered
  // nor PasteNotTaken may appear.
  sched.Advance(6s);
  EXPECT_TRUE(kinds(*st).empty());
  conn->let();
  EXPECT_TRUE(peerRead("\x1b]5522;type=paste").find("\x1b]5522;type=paste") != std::string::npos);
  // The status comes from the writer and may lag behind the bytes the peer has read. The timer is
  // set before PasteOffered is reported, so seeing the status means that the clock can be
  // advanced.
  ASSERT_TRUE(base::testutil::Eventually([&] { return !kinds(*st).empty(); }));
  EXPECT_EQ(kinds(*st), (std::vector<PasteStatus>{PasteOffered}));
  sched.Advance(4900ms);
  EXPECT_EQ(kinds(*st), (std::vector<PasteStatus>{PasteOffered}));
  sched.Advance(100ms);
  EXPECT_EQ(kinds(*st), (std::vector<PasteStatus>{PasteOffered, PasteNotTaken}));
}

// Follows the queue of reads through the owner's hook: one question at a time, in order, with a
// limit on how many may wait.
TEST_F(Pasting, ReadsAskedOneAfterAnotherAndDenied) {
  Options o;
  o.ClipboardRead = ClipboardAsk;
  std::vector<ClipboardRequest> asked;
  o.OnClipboardRequest = [&](const ClipboardRequest& r) { asked.push_back(r); };
  open(o);
  clipboard(transfer::TextData("clip"));
  // Only the list: answered without asking.
  t->Feed("\x1b]5522;type=read:id=L;" + base::base64::Encode(".") + "\x1b\\");
  frame();
  EXPECT_TRUE(asked.empty());
  std::string list = flush();
  EXPECT_NE(list.find("status=DATA:id=L:mime=" + base::base64::Encode(".") + ";" +
                      base::base64::Encode("text/plain\n")),
            std::string::npos)
      << list;
  // Two reads together: the second is asked only after the first is answered.
  t->Feed("\x1b]52;c;?\x1b\\\x1b]52;c;?\x1b\\");
  // The second frame shows that a read still waiting is not put to the owner again.
  frame();
  frame();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Text, "clip");
  EXPECT_EQ(flush(), "");
  asked[0].Deny();
  // One frame both writes the refusal of the first read and asks about the second, since the queue
  // moves on as soon as its front is finished.
  frame();
  ASSERT_EQ(asked.size(), 2u);
  std::string denied = flush();
  // The library's own refusal, unchanged.
  EXPECT_EQ(denied, "\x1b]52;c;\x1b\\");
  asked[1].Allow();
  asked[1].Deny();  // the first answer stands
  frame();
  EXPECT_EQ(flush(), "\x1b]52;c;" + base::base64::Encode("clip") + "\x1b\\");
  // At most 16 reads wait for the person; further ones get the refusal at once.
  std::string many;
  // The queue is empty again by now, so 16 reads fill it and the 17th is refused. No frame runs,
  // so the single refusal can only come from the limit.
  for (int i = 0; i < 17; ++i) many += "\x1b]52;c;?\x1b\\";
  t->Feed(many);
  EXPECT_EQ(flush(), "\x1b]52;c;\x1b\\");
}

// With no OnClipboardRequest set, the view holds the request in its own prompt and nothing is
// written to the program until it is answered.
TEST_F(Pasting, WithoutTheHookTheReadWaitsForThePrompt) {
  Options o;
  o.ClipboardRead = ClipboardAsk;
  open(o);
  fit(60, 10);
  clipboard(transfer::TextData("line one\nline two"));
  t->Feed("\x1b]52;c;?\x1b\\");
  frame();
  ASSERT_NE(v->prompt, nullptr);
  // The line break in the clipboard text is shown as a space.
  EXPECT_EQ(v->readMessage(*v->prompt), "line one line two");
  EXPECT_EQ(flush(), "");
  EXPECT_EQ(previewText(std::string(300, 'y')), std::string(200, 'y') + "\u2026");
}

// A program that writes the clipboard and reads it back in one block reads what it wrote:
// the frame puts the write on the clipboard before it answers the read.
TEST_F(Pasting, AReadAfterAWriteGetsTheWrittenText) {
  Options o;
  o.ClipboardRead = ClipboardAllow;
  open(o);
  auto held = std::make_shared<std::string>("old");
  v->io.formats = [] { return std::vector<transfer::Format>{std::string(transfer::kText)}; };
  v->io.read = [held](const std::vector<transfer::Format>&) { return transfer::TextData(*held); };
  v->io.text = [held] { return *held; };
  // The write hook changes the same string that read returns, so the reply shows whether the write
  // came first.
  v->io.write = [held](const std::string& s) { *held = s; };
  // Both sequences go in with one Feed and are handled in the single frame after it.
  // ClipboardAllow asks nobody, yet the read still waits for that frame.
  t->Feed("\x1b]52;c;" + base::base64::Encode("new") + "\x1b\\\x1b]52;c;?\x1b\\");
  frame();
  EXPECT_EQ(*held, "new");
  EXPECT_EQ(flush(), "\x1b]52;c;" + base::base64::Encode("new") + "\x1b\\");
}

// A read waiting for its answer while older history replaces the emulator can no longer be
// answered: the answer given afterwards is dropped.
TEST_F(Pasting, AReadOfAReplacedEmulatorIsDropped) {
  Options o;
  o.ClipboardRead = ClipboardAsk;
  std::vector<ClipboardRequest> asked;
  o.OnClipboardRequest = [&](const ClipboardRequest& r) { asked.push_back(r); };
  open(o);
  clipboard(transfer::TextData("clip"));
  t->Feed("\x1b]52;c;?\x1b\\");
  frame();
  ASSERT_EQ(asked.size(), 1u);
  // Replacing the emulator changes the id that the request remembered, so the Allow below finds no
  // match and nothing is written.
  ASSERT_TRUE(t->PrependHistory("older\r\n").has_value());
  asked[0].Allow();
  frame();
  EXPECT_EQ(flush(), "");
  // A read of the new emulator is answered as usual.
  t->Feed("\x1b]52;c;?\x1b\\");
  frame();
  // The dropped read has left the queue; otherwise it would block this one from being asked.
  ASSERT_EQ(asked.size(), 2u);
  asked[1].Allow();
  frame();
  EXPECT_EQ(flush(), "\x1b]52;c;" + base::base64::Encode("clip") + "\x1b\\");
}

// The request id is taken from the library's own refusal and must come back in each part of the
// answer.
TEST_F(Pasting, KittyAnswersInPiecesWithTheRequestId) {
  vt::DeferredClipboardRead d;
  ASSERT_TRUE(d.setRefusal("\x1b]5522;type=read:status=EPERM:id=r7\x1b\\"));
  d.mimes = {"text/plain"};
  // More than one piece: 4096 bytes in the first and the remaining 904 in the second, each encoded
  // to base64 on its own.
  std::string data(5000, 'x');
  std::string out = d.kittyAnswer({{"text/plain", data}}, {});
  const std::string head = "\x1b]5522;type=read:status=";
  const std::string mime = ":mime=" + base::base64::Encode("text/plain") + ";";
  EXPECT_EQ(out, head + "OK:id=r7\x1b\\" + head + "DATA:id=r7" + mime + base::base64::Encode(data.substr(0, 4096)) +
                     "\x1b\\" + head + "DATA:id=r7" + mime + base::base64::Encode(data.substr(4096)) + "\x1b\\" + head +
                     "DONE:id=r7\x1b\\");
}

TEST(Quoting, PathsForEachShell) {
  struct Case {
    quoting q;
    std::string path, want;
  };
  // The newline and the invalid byte 0xff switch the whole path to $'...', where a quote still
  // needs a backslash. The typographic quote is doubled for PowerShell, and cmd quotes the path
  // with a space but not the plain one.
  const Case cases[] = {
      {quotePOSIX, "/tmp/a b", "/tmp/a\\ b"},
      {quotePOSIX, "/tmp/a\nb", "$'/tmp/a\\x0ab'"},
      {quotePOSIX, "/tmp/it's", "/tmp/it\\'s"},
      {quotePOSIX, "/tmp/\xff'x", "$'/tmp/\\xff\\'x'"},
      {quotePowerShell, "C:\\dir\\file.txt", "C:\\dir\\file.txt"},
      {quotePowerShell, "C:\\it\u2019s", "'C:\\it\u2019\u2019s'"},
      {quoteCmd, "C:\\a b", "\"C:\\a b\""},
      {quoteCmd, "C:\\ab", "C:\\ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(quote(c.q, c.path), c.want) << c.path;
  // A known shell decides regardless of the OS, and the name is matched without case or .exe. An
  // unknown program such as nu follows the OS, and with no program and no PowerShell on the path
  // cmd remains.
  EXPECT_EQ(quotingFor("linux", "/usr/bin/pwsh"), quotePowerShell);
  EXPECT_EQ(quotingFor("windows", "CMD.EXE"), quoteCmd);
  EXPECT_EQ(quotingFor("windows", "", [](std::string_view) { return false; }), quoteCmd);
  EXPECT_EQ(quotingFor("windows", "nu.exe"), quotePowerShell);
  EXPECT_EQ(quotingFor("linux", "nu"), quotePOSIX);
}

TEST_F(Pasting, DroppedPathsAreTypedQuoted) {
  open();
  // The relative path keeps the drop from becoming a file list, so it goes as text. The second
  // drop has an absolute path and takes the file list route, but with no program reading pastes it
  // is typed the same way.
  t->dropFiles({"/tmp/my file.txt", "relative/x"});
  EXPECT_EQ(flush(), "/tmp/my\\ file.txt relative/x");
  t->dropFiles({"/tmp/a b"});
  EXPECT_EQ(flush(), "/tmp/a\\ b");
}

}  // namespace
}  // namespace vexa::terminal
