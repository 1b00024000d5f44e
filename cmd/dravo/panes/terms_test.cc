// Terminal entries: attaching panes of the stand-in daemon running real shells, the gate in
// front of their streams, type-ahead kept for a terminal made again, the options and key
// hooks of a terminal, zoom and links.

#include "cmd/dravo/testing/paths_test.h"
#include "cmd/dravo/panes/terms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/termconn_test.h"
#include "internal/dravo/client/methods.h"
#include "standin/kelvo/testdaemon_test.h"

namespace dravo::app::testing {
namespace {

using namespace std::chrono_literals;
namespace sk = standin::kelvo::testing;
namespace vt = vexa::terminal;

// The stand-in daemon with real shells, dialled as the local daemon, and an App connected
// to it whose pane streams are counted.
struct standin {
  // The runtime directory set here and the socket path given to DaemonProcess both lie under the
  // temp dir's /run folder. Move one and the other must follow, or the client dials a socket
  // nobody listens on.
  standin() : env({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "SHELL"}) {
    env.Set("XDG_RUNTIME_DIR", tmp.path() + "/run");
    env.Unset("KELVO_SOCKET");
    env.Unset("KELVO_SERVER");
    // The typed lines of these tests use only quoting and arithmetic that a POSIX sh understands.
    env.Set("SHELL", "/bin/sh");
    daemon = std::make_unique<sk::DaemonProcess>(sk::BaseEnv(tmp.path()), tmp.path() + "/run/kelvo/kelvo.sock");
    // The result is kept for the test to assert, because a fatal gtest assertion cannot be used in
    // a constructor.
    started = daemon->Start();
  }
  ~standin() {
    // An attach still held must end before the scene waits for the App's tasks.
    holdAttaches(false);
    // The scene is unset when a test ended before connect(), and then only the daemon is left to
    // stop.
    if (s) {
      for (const auto& id : s->a->termPanes()) s->a->dropTerm(id);
      if (auto cl = s->a->local()->cl) {
        (void)cl->Close();
        // Its end is taken before the scene's clock and timers go.
        s->until([&] { return s->a->local()->cl == nullptr; });
      }
      // The scene goes by hand while the daemon still runs; left to member destruction it would go
      // only after the Stop below.
      s.reset();
    }
    daemon->Stop();
  }

  appDeps deps() {
    appDeps d;
    d.connect = [](bool) { return client::Connect(true); };
    // The dial comes first and the hold after it, so a held attach has already opened its stream
    // and only its result is kept back. The lambda captures this, so the fixture must outlive the
    // App's attach tasks.
    d.attach = [this](const client::Dialer& dl, std::string_view id) {
      auto got = client::AttachVia(dl, id);
      std::unique_lock lock(mu);
      ++attaches;
      // A failed attach raises the count but adds no stream, so the two can differ.
      if (got) streams.push_back(*got);
      cv.notify_all();
      // The wait gives up mu while it sleeps, so the test can still read the count, look at the
      // streams and release the hold. The notify before it wakes a test that waits for the count
      // on the same condition variable.
      cv.wait(lock, [&] { return !held; });
      return got;
    };
    return d;
  }

  // Connects the App; false when it did not.
  bool connect() {
    // The scene is made here and not in the constructor, so the App first exists when the
    // environment is set and the daemon has been started.
    s = std::make_unique<scene>(deps());
    s->a->connectHost(s->a->local());
    return s->until([&] { return s->a->local()->conn == connReady; });
  }

  // A new session of a shell; its pane id once the App's state holds it.
  std::string pane(const std::string& name) {
    // The session is made over a connection of its own, behind the App's back, so the App can
    // learn of the pane only from the state the daemon sends it.
    sk::Client c(daemon->socket());
    EXPECT_TRUE(c.Hello().contains("result"));
    auto r = c.Call("new-session", {{"name", name}});
    const std::string sid = r["result"].value("session_id", "");
    EXPECT_FALSE(sid.empty()) << r.dump();
    std::string id;
    EXPECT_TRUE(s->until([&] {
      const proto::Session* ses = s->a->sessionByID(sid);
      if (ses != nullptr && !ses->Panes.empty()) id = ses->Panes.front().ID;
      return !id.empty();
    })) << "the state shows the pane";
    // For a session with a single pane the reply's window and the pane id in the state are the
    // same string.
    EXPECT_EQ(id, r["result"].value("window", ""));
    return id;
  }

  // The shared pointer keeps a dropped entry alive for the test, which can then compare identities
  // and watch the old stream. It is null when the pane has no entry.
  std::shared_ptr<termEntry> entry(const std::string& id) {
    auto it = s->a->terms.find(id);
    return it == s->a->terms.end() ? nullptr : it->second;
  }
  // A failed attach counts as finished too and also gives true, so a test that needs the terminal
  // must check term itself.
  bool attached(const std::string& id) {
    return s->until([&] {
      auto e = entry(id);
      return e && (e->term || !e->err.empty());
    });
  }
  // The entry is looked up again on each try, so the text may also come from a terminal made again
  // in the meantime.
  bool shows(const std::string& id, const std::string& text) {
    return s->until([&] {
      auto e = entry(id);
      return e && e->term && e->term->Text().find(text) != std::string::npos;
    });
  }
  int attachCount() {
    std::lock_guard lock(mu);
    return attaches;
  }
  // Whether attaches wait (on the App's tasks) before they return.
  void holdAttaches(bool on) {
    {
      std::lock_guard lock(mu);
      // The flag changes under mu, so an attach cannot check it, miss the notification and then
      // sleep on after the release.
      held = on;
    }
    cv.notify_all();
  }

  emulator vt;
  base::testutil::TempDir tmp{"dravo-terms"};
  base::testutil::ScopedEnv env;
  std::unique_ptr<sk::DaemonProcess> daemon;
  bool started = false;
  // Shared with the attaches on the App's tasks, under mu; they outlive the scene.
  std::mutex mu;
  std::condition_variable cv;
  bool held = false;  // attaches wait while set
  int attaches = 0;
  std::vector<std::shared_ptr<client::Stream>> streams;
  // Declared last and so destroyed first: the attach tasks use mu, cv and streams above, which
  // must still exist while the scene ends.
  std::unique_ptr<scene> s;
};

APP_TEST(Terms, OneAttachPerPaneAndKeysReachTheShellInOrder) {
  standin d;
  ASSERT_TRUE(d.started);
  ASSERT_TRUE(d.connect());
  // Attaches wait until the keys are typed: the App may attach the new session's pane by itself
  // as soon as its state arrives, and on a busy machine that could finish first.
  d.holdAttaches(true);
  const std::string id = d.pane("typed");
  App& a = *d.s->a;
  // Typed before the pane attached, while a prompt slot of the key owner waits for a key.
  a.early[id] = "echo ty''ped-$((40+2))\r";
  heldKey slot;
  slot.slot = true;
  slot.pane = id;
  a.keepKey(slot);
  // Gives the key's text only when the queue holds exactly one entry and that entry has been
  // filled. It is empty while the slot still waits, and also once the slot has left the queue.
  auto slotText = [&] {
    std::lock_guard lock(a.ko.mu);
    return a.ko.queue.size() == 1 && !a.ko.queue[0].slot ? a.ko.queue[0].text : std::string();
  };

  // The attach is held, so this call can only make the entry; its terminal and stream come after
  // the release below. The second call therefore meets an entry that is still attaching, which is
  // when a double attach would be easiest to cause.
  d.s->a->ensureTerm(id);
  auto first = d.entry(id);
  ASSERT_TRUE(first);
  d.s->a->ensureTerm(id);
  EXPECT_EQ(d.entry(id), first) << "a second ensureTerm keeps the entry";
  d.holdAttaches(false);
  ASSERT_TRUE(d.attached(id));
  // The count includes an attach the App may have started by itself when the session arrived, so
  // one means that it and both ensureTerm calls shared a single attach.
  EXPECT_EQ(d.attachCount(), 1);
  ASSERT_TRUE(first->term) << first->err;
  EXPECT_EQ(first->stream, first->gate->stream());
  EXPECT_FALSE(a.early.contains(id)) << "flushed";

  // The text typed-42 can only be the shell's output. The echoed input line reads
  // ty''ped-$((40+2)), and it takes the shell to drop the quotes and add 40 and 2.
  EXPECT_TRUE(d.shows(id, "typed-42")) << "replayed in order, to the shell";
  EXPECT_EQ(slotText(), "") << "replayed keys never fill a slot";

  // A key typed now goes to the waiting slot, not to the shell.
  first->term->Send("z");
  EXPECT_TRUE(d.s->until([&] { return slotText() == "z"; }));
  // The slot is gone: the next keys reach the shell again.
  first->term->Send("echo after-$((1+1))\r");
  EXPECT_TRUE(d.shows(id, "after-2"));
  // Had the z gone to the shell, it would stand on the input line right before the next command
  // and be echoed as zecho.
  EXPECT_EQ(first->term->Text().find("zecho"), std::string::npos) << "the slot's key never reached the shell";
}

// A pane's terminal made again while it attaches (calm mode turned on) keeps what was typed
// ahead for it: the new terminal sends it to the shell.
APP_TEST(Terms, TypeAheadWaitsForATerminalMadeAgain) {
  standin d;
  ASSERT_TRUE(d.started);
  ASSERT_TRUE(d.connect());
  d.holdAttaches(true);
  const std::string id = d.pane("again");
  App& a = *d.s->a;
  a.ensureTerm(id);
  const auto first = d.entry(id);
  // Holding the first entry also keeps its address in use, so the comparison after toggleCalm
  // cannot be fooled by a new entry at the same place.
  ASSERT_TRUE(first);
  a.early[id] = "echo ag''ain-$((40+2))\r";
  a.toggleCalm();
  // This holds both when the pane has no entry now and when the App has already made a new one;
  // the ensureTerm below covers the first case.
  EXPECT_NE(d.entry(id), first) << "dropped, to be made again";
  a.ensureTerm(id);
  // Two attaches may be waiting by now, the dropped entry's and the new one's, and either may
  // finish first. The dropped one's result must not use up the typed line, which belongs to the
  // terminal that replaces it.
  d.holdAttaches(false);
  ASSERT_TRUE(d.attached(id));
  EXPECT_TRUE(d.shows(id, "again-42")) << "typed ahead, to the new terminal's shell";
}

APP_TEST(Terms, TheSelectedSessionsPaneTakesTheKeyboardOnceAttached) {
  standin d;
  ASSERT_TRUE(d.started);
  ASSERT_TRUE(d.connect());
  App& a = *d.s->a;
  const std::string shown = d.pane("shown");
  const std::string other = d.pane("other");
  // The selection is written straight into the App, so selecting itself moves no focus that the
  // count below would pick up.
  for (const auto& s : a.st.Sessions) {
    if (!s.Panes.empty() && s.Panes.front().ID == shown) a.selected = s.ID;
  }
  ASSERT_FALSE(a.selected.empty());
  // Attached afresh, whatever the app attached while the sessions came.
  a.dropTerm(shown);
  a.dropTerm(other);
  // The recorder may already hold focus calls from connecting and from the sessions' arrival, so
  // the checks compare against this count and not against zero.
  const int before = d.s->rec->count("hold focus");
  a.ensureTerm(other);
  ASSERT_TRUE(d.attached(other));
  EXPECT_EQ(d.s->rec->count("hold focus"), before) << "a pane of another session leaves the keyboard";
  a.ensureTerm(shown);
  ASSERT_TRUE(d.attached(shown));
  EXPECT_EQ(d.s->rec->count("hold focus"), before + 1) << "the selected session's pane takes it";
}

// The settings window has the keyboard: the session on screen still sizes its panes, so its
// streams stay shown; only an app in the background hides them.
APP_TEST(Terms, AShownSessionsStreamsStayShownWhileAnotherWindowHasTheKeys) {
  standin d;
  ASSERT_TRUE(d.started);
  ASSERT_TRUE(d.connect());
  App& a = *d.s->a;
  const std::string id = d.pane("shown");
  for (const auto& s : a.st.Sessions) {
    if (!s.Panes.empty() && s.Panes.front().ID == id) a.selected = s.ID;
  }
  ASSERT_FALSE(a.selected.empty());
  a.ensureTerm(id);
  ASSERT_TRUE(d.attached(id));
  auto stream = d.entry(id)->stream;
  // A failed attach also satisfies attached(), so the stream is checked before the rows read it.
  ASSERT_TRUE(stream);
  struct row {
    const char* what;
    bool active, focused;
    bool shown;
  } rows[] = {
      {"the main window has the keyboard", true, true, true},
      {"another window of the app has it", true, false, true},
      {"the app is in the background", false, false, false},
      {"back again", true, false, true},
  };
  // The rows run in order on one App: the third hides the stream, and the fourth proves that it is
  // shown again without a new attach.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    a.active = r.active;
    a.focused = r.focused;
    a.reportView();
    EXPECT_EQ(stream->shown != kelvo::session::kShownHidden, r.shown);
    // Being shown follows active alone, while being watched needs both flags. In the second row
    // the stream stays shown and yet the session is not watched.
    EXPECT_EQ(a.watching(a.selected), r.active && r.focused) << "the person looks only at the focused window";
  }
}

APP_TEST(Terms, ALateAttachIsClosedAndLeavesNoEntry) {
  standin d;
  ASSERT_TRUE(d.started);
  ASSERT_TRUE(d.connect());
  const std::string id = d.pane("late");
  d.holdAttaches(true);
  d.s->a->ensureTerm(id);
  ASSERT_TRUE(d.entry(id));
  {
    std::unique_lock lock(d.mu);
    // The count rises only after the dial has returned, so from here on the stream exists and its
    // attach sits in the hold. Dropping the pane now is sure to come before the result.
    ASSERT_TRUE(d.cv.wait_for(lock, 60s, [&] { return d.attaches == 1; }));
  }
  EXPECT_EQ(d.s->a->lru, std::vector<std::string>{id}) << "counted behind the touched panes";
  // The drop must clean up more than the entry, so the pane is first made the focused one and the
  // one the find bar searches.
  d.s->a->focusNow = id;
  d.s->a->find.pane = id;
  d.s->a->dropTerm(id);
  EXPECT_FALSE(d.entry(id));
  EXPECT_TRUE(d.s->a->lru.empty());
  EXPECT_EQ(d.s->rec->count("gone " + id), 1) << "the key owner hears of the focused pane";
  // Typed after the drop; nothing attaches that would take it.
  d.s->a->early[id] = "x";
  EXPECT_EQ(d.s->a->find.pane, "") << "the find bar on it closed";
  std::shared_ptr<client::Stream> late;
  {
    std::lock_guard lock(d.mu);
    ASSERT_EQ(d.streams.size(), 1u);
    // The copy keeps the stream alive for the check below, whatever the App does with its own
    // reference.
    late = d.streams[0];
  }
  d.holdAttaches(false);
  // The attach finishes; only its result, back on the UI thread, closes its stream.
  ASSERT_TRUE(d.s->until([&] { return late->closed.Fired(); }));
  EXPECT_FALSE(d.entry(id)) << "no entry comes back";
  // The text stays in early, since the late result found no entry that wanted it and so had no
  // terminal to send it to.
  EXPECT_EQ(d.s->a->early[id], "x") << "nothing flushed";
}

APP_TEST(Terms, SettingsRestyleInPlaceOrRebuild) {
  standin d;
  ASSERT_TRUE(d.started);
  ASSERT_TRUE(d.connect());
  const std::string id = d.pane("styled");
  d.s->a->ensureTerm(id);
  ASSERT_TRUE(d.attached(id));
  auto e = d.entry(id);
  ASSERT_TRUE(e->term);

  // The edits go to a copy, so the App first sees them in apply and can compare them with what its
  // terminals were made with.
  settings::Settings s = d.s->a->set.Clone();
  s.FontSize = 17;
  s.MinContrast = 5;
  d.s->a->apply(s, false);
  EXPECT_EQ(d.entry(id), e) << "a size change restyles the terminal in place";
  EXPECT_EQ(d.s->a->applied.FontSize, 17);

  s.Cursor = "bar";
  d.s->a->apply(s, false);
  EXPECT_FALSE(d.entry(id)) << "a cursor change drops the terminal, to be made again";
  // The dropped entry is still held by e, which is how its stream can be watched as it closes.
  EXPECT_TRUE(d.s->until([&] { return e->stream->closed.Fired(); }));
  d.s->a->ensureTerm(id);
  ASSERT_TRUE(d.attached(id));
  // As e keeps the old entry alive, a new one cannot land on its address, and the comparison
  // proves that another entry was made.
  EXPECT_NE(d.entry(id), e);
  EXPECT_TRUE(d.entry(id)->term);
}

APP_TEST(Terms, APaneOfAnUnconnectedMachineIsNotAttached) {
  scene s;
  // Nothing connects this scene, so its local host stays in the state it starts with. ensureTerm
  // must then leave no entry at all, not one with an error.
  EXPECT_EQ(s.a->local()->conn, connConnecting);
  s.a->ensureTerm("p1");
  EXPECT_TRUE(s.a->terms.empty());
}

// --- The gate and the entry cache, without a daemon ----------------------------------------

APP_TEST(Terms, CommandKeysSendLineBytes) {
  emulator e;
  scene s;
  auto conn = fakeEntry(s, "p1");
  // The key hook is called directly on fresh options made for the entry's own gate, so what it
  // sends goes through the entry in terms and arrives at the fake connection.
  vt::Options o = s.a->termOptions("p1", s.a->terms["p1"]->gate);
  auto key = [](vexa::ui::Key k, vexa::ui::Modifiers m) {
    vexa::ui::InputEvent ev;
    ev.Key = k;
    ev.Mods = m;
    return ev;
  };
  struct row {
    vexa::ui::Key k;
    vexa::ui::Modifiers m;
    bool taken;
    std::string sent;
  };
  for (const row& r : {
           // The bytes 0x15, 0x01 and 0x05 are Ctrl-U, Ctrl-A and Ctrl-E, which line editors
           // commonly bind to deleting back to the start, going to the start and going to the end.
           // The fourth row adds Shift to the first one's keys and is no longer taken: the
           // modifiers must match exactly.
           row{vexa::ui::KeyBackspace, vexa::ui::ModSuper, true, "\x15"},
           row{vexa::ui::KeyLeft, vexa::ui::ModSuper, true, "\x01"},
           row{vexa::ui::KeyRight, vexa::ui::ModSuper, true, "\x05"},
           row{vexa::ui::KeyBackspace, vexa::ui::ModSuper | vexa::ui::ModShift, false, ""},
           row{vexa::ui::KeyBackspace, 0, false, ""},
           row{vexa::ui::KeyUp, vexa::ui::ModSuper, false, ""},
       }) {
    const std::string before = conn->got();
    EXPECT_EQ(o.OnKeyEvent(key(r.k, r.m)), r.taken) << r.k << " " << r.m;
    // Bytes arrive some time after the hook returns, hence the wait. A row that sends nothing
    // passes at once, so a stray byte that comes later shows up in a following row or in the total
    // after the loop.
    EXPECT_TRUE(base::testutil::Eventually([&] { return conn->got() == before + r.sent; }, 60s))
        << r.k << " " << r.m;
    // A Super key the pane leaves to the window is a shortcut: the keys after it wait for
    // its frames (none run here, so the hold is ended by hand).
    const bool shortcut = !r.taken && (r.m & vexa::ui::ModSuper) != 0;
    const bool held = std::any_of(s.a->ko.holds.begin(), s.a->ko.holds.end(),
                                  [](const keyHold& h) { return h.why == "shortcut"; });
    EXPECT_EQ(held, shortcut) << r.k << " " << r.m;
    s.a->ko.holds.clear();
    s.a->ko.phase = koPhase::idle;
  }
  // The whole log is compared once more: three keys sent one byte each, in the order of the rows,
  // and the other three sent nothing.
  EXPECT_EQ(conn->got(), "\x15\x01\x05");
  (void)s.a->terms["p1"]->term->Close();
}

APP_TEST(Terms, AReadBeforeTheGateOpensWaitsAndAStopWakesIt) {
  scene s;
  auto g = std::make_shared<gated>(s.a, "p1");
  std::atomic<bool> done{false};
  std::optional<base::Error> err;
  // The read must run on its own thread, because it blocks until the gate opens or closes and the
  // test thread is the one that closes it.
  std::thread reader([&] {
    char b[16];
    auto r = g->Read(b, sizeof b);
    if (!r) err = r.error();
    done = true;
  });
  EXPECT_FALSE(done.load());
  (void)g->Close();
  // The join also makes err readable here without a lock, as the reader wrote it before it ended.
  reader.join();
  ASSERT_TRUE(err.has_value()) << "a closed gate that never opened reads nothing";
  EXPECT_TRUE(g->stopped());
}

TEST(Gate, ReplayedInputIsPassedOnceInOrder) {
  emulator e;
  // The App pointer is empty because sendPast and passed work on the gate's own queue.
  gated g({}, "p1");
  EXPECT_FALSE(g.passed("a"));
  // The terminal serves only as a place to put the input. It writes to this sink and not to the
  // gate, so nothing but the calls below takes chunks off the gate's queue.
  struct sink final : vt::Conn {
    base::Result<size_t> Read(char*, size_t) override { return base::Err(base::Error("none")); }
    base::Status Write(std::string_view) override { return base::Ok(); }
    base::Status Close() override { return base::Ok(); }
  };
  vt::Options o;
  o.Conn = std::make_shared<sink>();
  auto t = vt::Terminal::New(std::move(o));
  ASSERT_TRUE(t.has_value()) << t.error().Message();
  g.sendPast(**t, "a");
  g.sendPast(**t, "bc");
  // The queue holds a and then bc. Asking for bc first fails and must leave both in place, or the
  // next two true answers could not come.
  EXPECT_FALSE(g.passed("bc")) << "only the oldest chunk";
  EXPECT_TRUE(g.passed("a"));
  EXPECT_FALSE(g.passed("a")) << "once";
  // Only bc is left, and its first letter alone is no match: a chunk passes whole or not at all.
  EXPECT_FALSE(g.passed("b")) << "exactly the chunk";
  EXPECT_TRUE(g.passed("bc"));
  (void)(*t)->Close();
}

APP_TEST(Terms, TheCacheKeepsTwelveAndNeverAShownPane) {
  scene s;
  proto::State st;
  proto::Session ses;
  ses.ID = "s1";
  for (int i = 0; i < 14; ++i) {
    proto::Pane p;
    p.ID = "p" + std::to_string(i);
    ses.Panes.push_back(p);
  }
  st.Sessions = {ses};
  s.a->setState(s.a->local(), st);
  s.a->selected = "s1";
  // The fourteen entries, two more than maxTerms, have a gate but neither terminal nor stream, so
  // dropping one must cope with both being unset.
  for (int i = 0; i < 14; ++i) {
    auto e = std::make_shared<termEntry>();
    e->gate = std::make_shared<gated>(s.a, "p" + std::to_string(i));
    s.a->terms["p" + std::to_string(i)] = e;
  }
  // p0, the focused pane, is shown and was attached without a touch: it stands first and stays.
  s.a->lru = {"p0"};
  // With p0 in front, touching p1 to p11 fills the list to twelve. p12 makes it thirteen and p1
  // goes, as p0 is shown; p13 then pushes out p2. What remains is p0 and p3 to p13.
  for (int i = 1; i < 14; ++i) s.a->touch("p" + std::to_string(i));
  EXPECT_EQ(s.a->lru.size(), maxTerms);
  EXPECT_EQ(s.a->lru.front(), "p0") << "the shown pane is never dropped";
  EXPECT_TRUE(s.a->terms.contains("p0"));
  EXPECT_FALSE(s.a->terms.contains("p1")) << "the least recently touched went";
  EXPECT_TRUE(s.a->terms.contains("p13"));
  // p5 is still in the list, so this only moves it and nothing is dropped to make room.
  s.a->touch("p5");
  EXPECT_EQ(s.a->lru.back(), "p5") << "touching again moves it to the end";
  EXPECT_EQ(s.a->lru.size(), maxTerms);
}

// --- Options, zoom and links ---------------------------------------------------------------

APP_TEST(Terms, OptionsFollowTheSettings) {
  scene s;
  auto g = std::make_shared<gated>(s.a, "p1");
  struct row {
    std::function<void(settings::Settings&)> set;
    std::function<bool(const vt::Options&)> want;
    std::string what;
  };
  // Values outside the known ones fall back: beam gives a block cursor, maybe denies clipboard
  // reads and x gives the menu. Scrollback is set in MiB and handed over in bytes, so 4 becomes 4
  // << 20, or 4194304, while 0 becomes -1.
  const std::vector<row> rows = {
      {[](auto& x) { x.Scrollback = 0; }, [](auto& o) { return o.Scrollback == -1; }, "no scrollback"},
      {[](auto& x) { x.Scrollback = 4; }, [](auto& o) { return o.Scrollback == 4 << 20; }, "4 MiB"},
      {[](auto& x) { x.Cursor = "bar"; }, [](auto& o) { return o.Cursor == vt::CursorBar; }, "bar"},
      {[](auto& x) { x.Cursor = "underline"; }, [](auto& o) { return o.Cursor == vt::CursorUnderline; }, "underline"},
      {[](auto& x) { x.Cursor = "beam"; }, [](auto& o) { return o.Cursor == vt::CursorBlock; }, "unknown cursor"},
      {[](auto& x) { x.CursorBlink = false; }, [](auto& o) { return o.NoBlink; }, "no blink"},
      {[](auto& x) { x.CursorBlink = true; }, [](auto& o) { return !o.NoBlink; }, "blink"},
      {[](auto& x) { x.Clipboard = "allow"; }, [](auto& o) { return o.ClipboardRead == vt::ClipboardAllow; }, "allow"},
      {[](auto& x) { x.Clipboard = "ask"; }, [](auto& o) { return o.ClipboardRead == vt::ClipboardAsk; }, "ask"},
      {[](auto& x) { x.Clipboard = "maybe"; }, [](auto& o) { return o.ClipboardRead == vt::ClipboardDeny; }, "deny"},
      {[](auto& x) { x.RightClick = "paste"; }, [](auto& o) { return o.RightClick == vt::RightClickPaste; }, "paste"},
      {[](auto& x) { x.RightClick = "copyOrPaste"; },
       [](auto& o) { return o.RightClick == vt::RightClickCopyOrPaste; }, "copy or paste"},
      {[](auto& x) { x.RightClick = "x"; }, [](auto& o) { return o.RightClick == vt::RightClickMenu; }, "menu"},
      {[](auto& x) { x.CopyOnSelect = true; },
       [](auto& o) { return o.CopyOnSelect == vt::CopyOnSelectClipboard; }, "copy on select"},
      {[](auto& x) { x.Ligatures = false; },
       [](auto& o) { return o.Font.Features == std::vector<std::string>{"-calt", "-liga", "-dlig"}; }, "no ligatures"},
      {[](auto& x) { x.Ligatures = true; }, [](auto& o) { return o.Font.Features.empty(); }, "ligatures"},
      {[](auto& x) { x.FontFamily = "No Such Font"; },
       [](auto& o) { return o.Font.Family == (fontsLoaded() ? std::string(appFont) : "monospace"); }, "family"},
      {[](auto& x) { x.ScrollPrecision = 2; x.ScrollDiscrete = 5; },
       [](auto& o) { return o.ScrollMultiplier.Precision == 2 && o.ScrollMultiplier.Discrete == 5; }, "scroll"},
  };
  for (const row& r : rows) {
    // Each row starts from the defaults, so a value set by one cannot satisfy or spoil the next.
    settings::Settings x = settings::Default();
    r.set(x);
    s.a->set = x;
    vt::Options o = s.a->termOptions("p1", g);
    EXPECT_TRUE(r.want(o)) << r.what;
    EXPECT_EQ(o.Conn, g);
    EXPECT_TRUE(o.Transparent);
    EXPECT_EQ(o.Padding.X, termPadX);
    EXPECT_EQ(o.Padding.Y, termPadY);
  }
  // Blinking is switched on in the settings first, so NoBlink can only come from calm mode.
  s.a->set.CursorBlink = true;
  s.a->calm = true;
  EXPECT_TRUE(s.a->termOptions("p1", g).NoBlink) << "calm mode does not blink";
}

APP_TEST(Terms, CallbacksReachTheApp) {
  scene s;
  auto box = std::make_shared<host>();
  box->name = "box";
  s.a->hosts.push_back(box);
  s.a->owner["rp"] = box;
  auto g = std::make_shared<gated>(s.a, "p1");
  // Both sets of options share one gate. What makes the second remote is the pane id given to
  // termOptions, which owner maps to the other host.
  vt::Options local = s.a->termOptions("p1", g), remote = s.a->termOptions("rp", g);

  // Only a copy made by selecting says so.
  local.OnCopy("x", vt::CopyCommand);
  local.OnCopy("x", vt::CopyProgram);
  EXPECT_TRUE(s.a->pendingToast.empty());
  local.OnCopy("x", vt::CopySelection);
  EXPECT_EQ(s.a->pendingToast.last(), dravo::locales::ToastCopiedToClipboard());

  EXPECT_FALSE(local.OnPaste(vexa::transfer::Data{})) << "a pane without a terminal";
  // The bytes are no real image, and need not be: the paste ends at the missing connection, and
  // only the declared type sets it apart from text.
  const vexa::transfer::Data png =
      vexa::transfer::New({vexa::transfer::NewItem({vexa::transfer::Bytes("image/png", "png")})});
  EXPECT_FALSE(remote.OnPaste(vexa::transfer::TextData("x"))) << "text pastes itself";
  // True means the App has dealt with the paste, even though all it could do was to say that the
  // host is not connected.
  EXPECT_TRUE(remote.OnPaste(png)) << "another machine's pane pastes through the remote way";
  EXPECT_EQ(s.a->pendingToast.last(), dravo::locales::HostNotConnected("box"));

  const float size = s.a->set.FontSize;
  EXPECT_TRUE(local.OnZoom(vt::Zoom{2, false}));
  EXPECT_EQ(s.a->set.FontSize, size + 2) << "the app zooms, not the terminal";
  // The second field asks for a reset, which goes to the default size and not back to the size
  // before the last zoom.
  EXPECT_TRUE(local.OnZoom(vt::Zoom{0, true}));
  EXPECT_EQ(s.a->set.FontSize, settings::Default().FontSize);
}

APP_TEST(Terms, ZoomStaysBetweenEightAndThirtySix) {
  scene s;
  const std::string file = settings::ConfigPath();
  s.a->set.FontSize = 35;
  s.a->applied = s.a->set.Clone();
  // 35 + 3 would be 38 and is cut to 36, which still differs from 35 and so still counts as a
  // change to save.
  s.a->zoom(3, false);
  EXPECT_EQ(s.a->set.FontSize, 36);
  // Saving waits for the settle time, which passes here on the scene's scheduler and not in real
  // time.
  s.sched.Advance(App::settleSave);
  EXPECT_TRUE(base::FileExists(file)) << "a change is saved";
  // With the file gone, finding it again after the next zoom would be the proof of a second save.
  std::filesystem::remove(file);
  s.a->zoom(1, false);
  EXPECT_EQ(s.a->set.FontSize, 36);
  s.sched.Advance(App::settleSave);
  EXPECT_FALSE(base::FileExists(file)) << "a zoom that changes nothing saves nothing";
  // 36 - 100 is -64 and is raised to 8; the step after it starts at that limit and stays there.
  s.a->zoom(-100, false);
  EXPECT_EQ(s.a->set.FontSize, 8);
  s.a->zoom(-1, false);
  EXPECT_EQ(s.a->set.FontSize, 8);
  // With a reset the step of 5 is ignored: the result is the default, not the default plus 5.
  s.a->zoom(5, true);
  EXPECT_EQ(s.a->set.FontSize, settings::Default().FontSize);
  EXPECT_EQ(s.a->applied.FontSize, s.a->set.FontSize);
}

TEST(Links, WithoutLine) {
  struct row {
    std::string in, out;
  };
  // At most two groups of a colon and digits come off the end. a.cc:1:2:3 loses :3 and :2 and
  // keeps :1, a.cc: has no digits after its colon and stays whole, and a:b:12 stops at b.
  for (const row& r : {row{"a.cc:12:3", "a.cc"}, row{"a.cc:12", "a.cc"}, row{"a.cc:1:2:3", "a.cc:1"},
                       row{"a.cc:", "a.cc:"}, row{"a.cc", "a.cc"}, row{":12", ""}, row{"a:b:12", "a:b"}}) {
    EXPECT_EQ(withoutLine(r.in), r.out) << r.in;
  }
}

// How often the backend was asked to open that path.
int opened(vexa::headless::Backend& hb, const std::string& path) {
  auto calls = hb.Log().Calls();
  return static_cast<int>(std::count(calls.begin(), calls.end(), "OpenPath " + path));
}

APP_TEST(Links, LocalPathsOpenRemoteSchemesAreChecked) {
  // Another machine's paths are looked up there.
  methodLog log([](const std::string&, const base::json::Value&) {
    // The same answer goes to every method, and it says the path does not exist, so a lookup ends
    // there and nothing is fetched from the other machine.
    return base::Result<base::json::Raw>(base::json::Raw{"{\"path\":\"/x\",\"exists\":false}"});
  });
  appDeps d;
  d.method = log.fn();
  scene s(std::move(d));
  quietDaemon daemon;
  const std::string dir = s.tmp.path() + "/work";
  std::filesystem::create_directories(dir + "/src");
  ASSERT_TRUE(base::WriteFile(dir + "/src/a.cc", "x"));
  std::filesystem::create_directories(s.tmp.path() + "/home/notes");
  proto::State st;
  proto::Session ses;
  ses.ID = "s1";
  proto::Pane p;
  p.ID = "p1";
  // The two folders differ so that the result of workDir tells which one was used.
  p.Dir = "/nowhere";
  p.ProcessDir = dir;
  ses.Panes = {p};
  st.Sessions = {ses};
  s.a->setState(s.a->local(), st);

  EXPECT_EQ(s.a->workDir("p1"), dir) << "the folder its process reports";
  // The line and column must come off before the lookup, since the file on disk is src/a.cc. The
  // relative path is then joined to the process's folder.
  EXPECT_TRUE(s.a->openLink("p1", "src/a.cc:12:3"));
  EXPECT_EQ(opened(hb, dir + "/src/a.cc"), 1);
  EXPECT_TRUE(s.a->openLink("p1", "~/notes"));
  EXPECT_EQ(opened(hb, s.tmp.path() + "/home/notes"), 1);
  EXPECT_FALSE(s.a->openLink("p1", "src/missing.cc:3")) << "left to the widget";
  EXPECT_FALSE(s.a->openLink("p1", "https://example.com/src/a.cc")) << "a web address is the widget's";

  auto box = std::make_shared<host>();
  box->name = "box";
  // This host has a client, so its lookups can be sent and not just answered with a toast.
  box->cl = daemon.client();
  s.a->hosts.push_back(box);
  s.a->owner["rp"] = box;
  struct row {
    std::string link;
    bool handled;
    std::string opened;  // the lookup there; empty: none
    bool refused;
  };
  // Schemes are matched without regard to case, and %20 in a file address becomes a space. Web
  // addresses are left to the widget, so the answer is false; other schemes are refused but still
  // count as handled, which keeps the widget from opening them.
  for (const row& r : {
           row{"src/b.go:4", true, R"(fs.stat {"path":"src/b.go"})", false},
           row{"FILE:///etc/hosts", true, R"(fs.stat {"path":"/etc/hosts"})", false},
           row{"file:///srv/a%20b", true, R"(fs.stat {"path":"/srv/a b"})", false},
           row{"https://example.com", false, "", false},
           row{"HTTP://example.com", false, "", false},
           row{"ftp://example.com/x", true, "", true},
           row{"javascript://x", true, "", true},
       }) {
    // Toasts are cleared for each row, or a refusal in one would be taken for the next one's.
    s.a->pendingToast.clear();
    const int opens = log.count("fs.stat ");
    EXPECT_EQ(s.a->openLink("rp", r.link), r.handled) << r.link;
    if (r.opened.empty()) {
      EXPECT_EQ(log.count("fs.stat "), opens) << r.link;
    } else {
      // The request may reach the log after openLink has returned, hence the wait. The count must
      // be one over the whole test, so each row needs a path of its own.
      ASSERT_TRUE(base::testutil::Eventually([&] { return log.count(r.opened) == 1; }, std::chrono::seconds(60)))
          << r.link;
    }
    if (r.refused) {
      const std::string scheme = r.link.substr(0, r.link.find(':'));
      EXPECT_EQ(s.a->pendingToast.last(), dravo::locales::HostLinkRefused("box", scheme)) << r.link;
    } else {
      EXPECT_TRUE(s.a->pendingToast.empty()) << r.link;
    }
  }
}

}  // namespace
}  // namespace dravo::app::testing
