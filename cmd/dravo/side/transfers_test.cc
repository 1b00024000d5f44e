// Transfers between machines: lists applied and their ends announced once, the state texts
// and display names, the copy menu, the verbs sent to a scripted local daemon with their
// toasts, the watch's refreshes, and the sidebar's section with its rows.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/node.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace plat = vexa::platform;
using json = nlohmann::json;
using namespace std::chrono_literals;

// A row with the fields the tests look at. An empty dstHost makes a copy to this computer; Size
// and Done are left for the test to set, and a failed row gets an error text for its toast.
xferRow row(const std::string& id, const std::string& state, int64_t created, const std::string& dstHost = "devbox") {
  xferRow r;
  r.ID = id;
  r.Name = id + ".txt";
  r.Src = {"", "/home/u/" + id + ".txt"};
  r.Dst = {dstHost, ""};
  r.Final = "/home/far/" + id + ".txt";
  r.State = state;
  r.Created = created;
  if (state == "failed") r.Error = "disk full";
  return r;
}

// The IDs in row order, so that one comparison checks both which rows are there and how they are
// sorted.
std::vector<std::string> ids(const std::vector<xferRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.ID);
  return out;
}

// A local daemon that answers the transfer verbs from a list the test sets, fails the verbs
// the test names, and sends an event line on the watch's connection for every poke.
struct xferDaemon {
  // The handler reads the other members from the serving thread. d is declared last, so they all
  // exist before the daemon can call it.
  xferDaemon()
      : d(std::make_unique<kelvo::session::testing::FakeDaemon>(
            rt.dir() + "/kelvo.sock", [this](kelvo::session::testing::FakePeer& p, int) { serve(p); })) {}
  ~xferDaemon() {
    // Set before the daemon is taken down, so that the loops in serve see it and return instead of
    // waiting for more requests.
    stopping = true;
    d.reset();
  }

  // Serves one connection. A subscribe turns it into an event stream that reads no further
  // requests, so the other verbs have to come on another connection.
  void serve(kelvo::session::testing::FakePeer& p) {
    while (true) {
      json req = p.ReadRequest(200);
      if (req.is_null()) {
        // A null request is either a quiet spell or a closed connection; WaitClosed(0) tells them
        // apart, and after a quiet spell the loop reads on.
        if (stopping || p.WaitClosed(0)) return;
        continue;
      }
      const std::string verb = req.value("verb", "");
      {
        // In a block of its own: the lock is taken again further down in the same pass, and a
        // std::mutex must not be locked twice by one thread.
        std::lock_guard lock(mu);
        // Noted before the answer, so refused requests are counted too. The text is the verb, a
        // space and the parameters as JSON, which verbs() takes apart again.
        sent.push_back(verb + " " + req.value("params", json()).dump());
      }
      if (verb == "hello") {
        p.Reply(req["id"], {{"protocol", 1}, {"daemon_version", "test"}});
        continue;
      }
      if (verb == "subscribe") {
        p.Reply(req["id"], json::object());
        // Set after the reply: a test that waits for it knows that the subscription was answered.
        subscribed = true;
        // Counts from zero, so pokes made before the subscription are sent as well.
        int seen = 0;
        while (!stopping && !p.WaitClosed(20)) {
          // Catches up with the counter: three pokes between two looks give three event lines, not
          // one.
          for (; seen < pokes.load(); ++seen) p.WriteLine({{"type", "transfer-progress"}, {"id", "t1"}});
        }
        return;
      }
      // Held until the reply is written, so a test's setList or failVerb falls wholly before or
      // wholly after an answer.
      std::lock_guard lock(mu);
      // Looked up before the normal answers. The greeting and the subscription were dealt with
      // above, so failVerb has no effect on those two.
      if (auto f = failing.find(verb); f != failing.end()) {
        p.ReplyError(req["id"], "refused", f->second);
      } else if (verb == "transfer-list") {
        p.Reply(req["id"], {{"transfers", list}});
      } else if (verb == "transfer-start") {
        // The started copy does not enter the list; a test that wants to see it there sets the
        // list itself.
        p.Reply(req["id"], {{"transfer", {{"id", "t9"}, {"state", "running"}}}});
      } else {
        // Cancel and clear end here: accepted with an empty object, and the list stays as the test
        // set it.
        p.Reply(req["id"], json::object());
      }
    }
  }

  // Connects as the app would. A failure is recorded in the test and gives a null client.
  std::shared_ptr<dravo::client::Client> client() {
    auto c = dravo::client::Connect(true);
    EXPECT_TRUE(c) << c.error().Message();
    return c ? *c : nullptr;
  }
  // The parameters of the requests with that verb, in the order they came. For "transfer-cancel"
  // an entry reads {"id":"t9"}.
  std::vector<std::string> verbs(const std::string& verb) {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (const auto& s : sent) {
      // The space belongs to the prefix, so that a verb does not match a longer one that begins
      // with it.
      if (s.starts_with(verb + " ")) out.push_back(s.substr(verb.size() + 1));
    }
    return out;
  }
  // Changes just what the next "transfer-list" answers. The app hears of it through a poke or a
  // refresh of its own.
  void setList(json l) {
    std::lock_guard lock(mu);
    list = std::move(l);
  }
  // The verb is refused with that message.
  void failVerb(const std::string& verb, const std::string& message) {
    std::lock_guard lock(mu);
    // Stays in force for the rest of the test; a second call for the same verb replaces the
    // message.
    failing[verb] = message;
  }

  // Declared first, as the daemon's socket path is made from its folder, and so removed last.
  testing::runtimeDir rt;
  // Atomic, since the test's thread and the serving thread both use these without the mutex.
  std::atomic<bool> stopping{false}, subscribed{false};
  std::atomic<int> pokes{0};
  std::mutex mu;  // the serving thread reads what follows under it
  json list = json::array();
  std::map<std::string, std::string> failing;
  std::vector<std::string> sent;
  // Last, so that it is built after the members its handler uses and destroyed before them.
  std::unique_ptr<kelvo::session::testing::FakeDaemon> d;
};

// An app whose local machine is the scripted daemon.
struct xferScene {
  // Puts the scripted client in the place where copyTo, refreshTransfers and the other verbs look
  // for one; without it they return at once.
  xferScene() {
    s.a->local()->cl = daemon.client();
    s.a->local()->conn = connReady;
  }
  // Before the scene, so that it outlives the app: requests still under way at the end find their
  // daemon.
  xferDaemon daemon;
  testing::scene s;
};

APP_TEST(Transfers, ListsAreSortedAndEachEndIsToldOnce) {
  testing::scene s;
  App& a = *s.a;
  // The first list: what had ended already is never announced.
  a.applyTransfers({row("old", "done", 10), row("b", "running", 30), row("c", "running", 30), row("n", "running", 50)});
  EXPECT_TRUE(a.xfer.known);
  // b and c were both created at 30 and keep the order they were given in, which is what the
  // stable sort is for.
  EXPECT_EQ(ids(a.xfer.rows), (std::vector<std::string>{"n", "b", "c", "old"}));
  EXPECT_EQ(a.pendingToast.last(), "");
  // Remembered though not announced, so a later list that holds it stays silent as well.
  EXPECT_TRUE(a.xfer.told.contains("old"));

  // The steps run in order on one app, and each builds on the ends told before it: the second
  // repeats the first's list and expects silence.
  struct step {
    const char* what;
    std::vector<xferRow> rows;
    std::string toast;  // empty: none
  };
  // An empty destination host, which the toast has to name as this computer.
  xferRow local = row("n", "done", 50, "");
  const std::vector<step> steps = {
      {"a copy to another machine ends", {row("b", "done", 30), row("c", "running", 30), row("n", "running", 50)},
       loc::TransferDone("b.txt", "devbox")},
      {"the same end again", {row("b", "done", 30), row("c", "running", 30), row("n", "running", 50)}, ""},
      {"a cancelled one", {row("b", "done", 30), row("c", "cancelled", 30), row("n", "running", 50)}, ""},
      {"one to this computer", {row("b", "done", 30), row("c", "cancelled", 30), local}, loc::TransferDone("n.txt", loc::HostThisComputer())},
      {"two in one list: the older one's text stays", {row("x", "failed", 70), row("y", "done", 60)},
       loc::TransferDone("y.txt", "devbox")},
  };
  for (const step& st : steps) {
    // Emptied before each list, so that a toast from the step before cannot pass for this one's.
    // In the step with two ends x (70) is handled before y (60), so y's text is the last.
    a.pendingToast.clear();
    a.applyTransfers(st.rows);
    EXPECT_EQ(a.pendingToast.last(), st.toast) << st.what;
  }
  a.pendingToast.clear();
  a.applyTransfers({row("z", "failed", 80)});
  // Spelled out rather than built from the message table, so that the English wording itself is
  // checked too.
  EXPECT_EQ(a.pendingToast.last(), "Could not copy z.txt: disk full");
  EXPECT_EQ(loc::TransferDone("b.txt", "devbox"), "b.txt is on devbox.");

  // Another start of the app sees the ended rows in its first list: no toast again.
  testing::scene again;
  // A new app has an empty told set and no known list, so both ends are taken as old news.
  again.a->applyTransfers({row("z", "failed", 80), row("y", "done", 60)});
  EXPECT_EQ(again.a->pendingToast.last(), "");
}

APP_TEST(Transfers, StateTextsAndDisplayNames) {
  testing::scene s;
  struct stateCase {
    std::string state;
    int64_t size, done;
    std::string want;
  };
  // The sizes cover the edges: zero and negative give no percentage, 2 of 3 is cut to 66, and
  // INT64_MAX of 1 times 100 no longer fits int64 and goes through the digit loop, as does
  // INT64_MIN with its sign.
  for (const auto& c : std::vector<stateCase>{{"running", 200, 50, "25%"},
                                              {"running", 0, 50, "running"},
                                              {"running", -1, 0, "running"},
                                              {"running", 200, 300, "150%"},
                                              {"running", 3, 2, "66%"},
                                              {"running", INT64_MAX, INT64_MAX, "100%"},
                                              {"running", 1, INT64_MAX, "922337203685477580700%"},
                                              {"running", 1, INT64_MIN, "-922337203685477580800%"},
                                              {"done", 200, 200, "✓"},
                                              {"failed", 200, 10, "failed"},
                                              {"paused", 200, 10, "paused"},
                                              {"verifying", 200, 10, "verifying"}}) {
    xferRow r = row("t", c.state, 1);
    r.Size = c.size;
    r.Done = c.done;
    EXPECT_EQ(s.a->transferState(r), c.want) << c.state << " " << c.size << " " << c.done;
  }
  // The last three pin the special results: an empty path is ".", while one of nothing but slashes
  // or a lone backslash is "/".
  for (const auto& [path, want] : std::vector<std::pair<std::string, std::string>>{{"/home/u/notes/", "notes"},
                                                                                  {"C:\\x\\y.txt", "y.txt"},
                                                                                  {"/a/b.txt", "b.txt"},
                                                                                  {"plain", "plain"},
                                                                                  {"", "."},
                                                                                  {"///", "/"},
                                                                                  {"\\", "/"}}) {
    EXPECT_EQ(transferName(path), want) << path;
  }
}

// The copy items of a menu: labels and whether they can be chosen, "-" for a separator.
struct menuWin {
  explicit menuWin(App& a) : a(a), win([this](ui::Context& c) { build(c); }, 320, 200) {}
  void build(ui::Context& c) {
    c.Key("entry");
    ui::Element e = ui::Box(c).Size(200, 30);
    ui::ContextMenu(e, [this](ui::Menu& m) {
      // An item ahead of the copy items, as in a real entry menu, so that the test can see whether
      // a separator was added after it.
      m.Item("Open");
      a.copyMenu(m, from, path);
    });
    // Taken out of the app before they run: a function that defers another adds to a fresh list,
    // not to the one being walked. This is also where a chosen copy is started.
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  // Opens the menu by a press inside the box and reads its items from the headless window. Empty
  // if no menu came up.
  std::vector<std::pair<std::string, bool>> open() {
    // The box has to be laid out once before a press can hit it.
    win.frame();
    plat::SurfaceEvent ev;
    ev.Kind = ui::surface::PointerDown;
    ev.X = 20;
    ev.Y = 10;
    ev.Button = 1;
    ev.Clicks = 1;
    win.send(ev);
    win.frame();
    std::vector<std::pair<std::string, bool>> out;
    if (win.h.menus.empty()) return out;
    for (const auto& it : win.h.menus.back().Items) {
      if (it.Type == plat::kSeparator) {
        out.emplace_back("-", true);
      } else {
        out.emplace_back(it.Label, it.Enabled);
      }
    }
    return out;
  }
  // Chooses the item with that label of the last menu, then draws a frame.
  void choose(const std::string& label) {
    // Needs an earlier open() that brought up a menu, as back() has no meaning on an empty list. A
    // label that is not there chooses nothing.
    for (const auto& it : win.h.menus.back().Items) {
      if (it.Label == label) win.h.menuChosen(it.ID);
    }
    win.frame();
    win.frame();
  }
  App& a;
  // Set by the test before open().
  hostPtr from;
  // A folder with a trailing slash: the path is sent as it stands, and just the name in the toasts
  // is trimmed.
  std::string path = "/home/u/notes/";
  ui::testing::fieldWindow win;
};

APP_TEST(Transfers, CopyMenuListsTheOtherMachines) {
  xferScene x;
  App& a = *x.s.a;
  using items = std::vector<std::pair<std::string, bool>>;
  {
    menuWin w(a);
    // This computer is the source, and a machine is never offered as its own destination.
    w.from = a.local();
    EXPECT_EQ(w.open(), (items{{"Open", true}})) << "one machine: no copy items, no separator";
  }
  hostPtr devbox = testing::addRemote(a, "devbox", connReady);
  // copyMenu goes by this reported status, not by the connection state given to addRemote.
  devbox->rep.Status = "up";
  hostPtr far = testing::addRemote(a, "far", connConnecting);
  // Known but not up, so its item is there and disabled.
  far->rep.Status = "reconnecting";
  {
    menuWin w(a);
    w.from = a.local();
    EXPECT_EQ(w.open(), (items{{"Open", true}, {"-", true}, {"Copy to devbox", true}, {"Copy to far", false}}));
    // Chosen, the copy runs after the frame: the start goes to the local daemon.
    w.choose("Copy to devbox");
    // The request is sent from a task, so the test waits until the daemon has noted it.
    ASSERT_TRUE(x.s.until([&] { return !x.daemon.verbs("transfer-start").empty(); }));
    // A local source carries no "host" at all, and the destination path is sent empty. The
    // "conflict" choice is not set by copyTo; the client adds it.
    EXPECT_EQ(json::parse(x.daemon.verbs("transfer-start")[0]),
              json({{"src", {{"path", "/home/u/notes/"}}}, {"dst", {{"host", "devbox"}, {"path", ""}}}, {"conflict", "keep-both"}}));
  }
  {
    menuWin w(a);
    w.from = devbox;
    // Seen from devbox, this computer is a destination and can be chosen without any status.
    EXPECT_EQ(w.open(), (items{{"Open", true}, {"-", true}, {loc::HostCopyTo(loc::HostThisComputer()), true}, {"Copy to far", false}}));
  }
}

APP_TEST(Transfers, CopyCancelAndClearTalkToTheLocalDaemon) {
  xferScene x;
  App& a = *x.s.a;
  hostPtr devbox = testing::addRemote(a, "devbox", connReady);
  // The second row has a text where a number belongs, so it does not read as a transfer and must
  // be dropped without costing the first one.
  x.daemon.setList(json::array({{{"id", "t9"}, {"name", "y.txt"}, {"src", {{"path", "C:\\x\\y.txt"}, {"host", "devbox"}}},
                                 {"dst", {{"path", ""}}}, {"state", "running"}, {"size", 10}, {"done", 1}, {"created", 5}},
                                {{"id", "bad"}, {"size", "ten"}}}));

  // A copy from another machine to this one: the toast, then the list.
  a.copyTo(devbox, "C:\\x\\y.txt", a.local());
  // The list is asked after the start's toast, so once it is known the toast must be there too.
  ASSERT_TRUE(x.s.until([&] { return a.xfer.known; }));
  EXPECT_EQ(a.pendingToast.last(), loc::HostCopyStarted("y.txt", loc::HostThisComputer()));
  // The mirror of a copy from here: the source names its host, the destination has none, and the
  // backslashes go out unchanged though the toast says "y.txt".
  EXPECT_EQ(json::parse(x.daemon.verbs("transfer-start")[0]),
            json({{"src", {{"host", "devbox"}, {"path", "C:\\x\\y.txt"}}}, {"dst", {{"path", ""}}}, {"conflict", "keep-both"}}));
  ASSERT_EQ(ids(a.xfer.rows), (std::vector<std::string>{"t9"})) << "a row that does not read is left out";
  EXPECT_EQ(a.xfer.rows[0].Src.Host, "devbox");

  // A refused start: its text in the toast, no list asked.
  x.daemon.failVerb("transfer-start", "no room");
  // Counted before the refused start, so that a list asked by mistake would show as a difference.
  const size_t lists = x.daemon.verbs("transfer-list").size();
  a.copyTo(a.local(), "/home/u/notes/", devbox);
  // The name in the toast is the folder's, without its trailing slash.
  ASSERT_TRUE(x.s.until([&] { return a.pendingToast.last().starts_with("Could not copy notes: "); }));
  EXPECT_NE(a.pendingToast.last().find("no room"), std::string::npos) << a.pendingToast.last();
  EXPECT_EQ(x.daemon.verbs("transfer-list").size(), lists);

  // A refused cancel: the failure's text as it is, and the list asked all the same.
  x.daemon.failVerb("transfer-cancel", "already over");
  a.pendingToast.clear();
  a.cancelTransfer("t9");
  // cancelTransfer shows its toast before it asks for the list, so a new list request also means
  // that the toast can be checked.
  ASSERT_TRUE(x.s.until([&] { return x.daemon.verbs("transfer-list").size() > lists; }));
  EXPECT_EQ(json::parse(x.daemon.verbs("transfer-cancel")[0]), json({{"id", "t9"}}));
  EXPECT_NE(a.pendingToast.last().find("already over"), std::string::npos) << a.pendingToast.last();

  // Clearing: the list is asked again 50 ms later, whatever the daemon answered.
  x.daemon.failVerb("transfer-clear", "no");
  const size_t before = x.daemon.verbs("transfer-list").size();
  // Counted first, so that the wait below sees the timer that clearTransfers adds.
  const size_t timers = x.s.sched.Pending();
  a.clearTransfers();
  // The timer starts after the daemon has answered, which happens on another task; the clock must
  // not be moved before that.
  ASSERT_TRUE(x.s.until([&] { return x.s.sched.Pending() > timers; }));
  EXPECT_EQ(x.s.nextWait(), 50ms);
  // One millisecond short of the wait: no request yet. The next millisecond completes the 50.
  x.s.sched.Advance(49ms);
  EXPECT_EQ(x.daemon.verbs("transfer-list").size(), before);
  x.s.sched.Advance(1ms);
  ASSERT_TRUE(x.s.until([&] { return x.daemon.verbs("transfer-list").size() > before; }));
  EXPECT_EQ(x.daemon.verbs("transfer-clear").size(), 1u);
}

// A scene without the scripted daemon has no local client: each call returns before it starts a
// task, gives a toast or sets a timer.
APP_TEST(Transfers, WithoutALocalClientNothingIsSent) {
  testing::scene s;
  App& a = *s.a;
  hostPtr devbox = testing::addRemote(a, "devbox", connReady);
  a.copyTo(a.local(), "/a", devbox);
  a.cancelTransfer("t1");
  a.clearTransfers();
  a.refreshTransfers();
  EXPECT_EQ(a.pendingToast.last(), "");
  EXPECT_FALSE(a.xfer.known);
  EXPECT_EQ(s.sched.Pending(), 0u);
}

APP_TEST(Transfers, TheWatchRefreshesOnEvents) {
  xferScene x;
  App& a = *x.s.a;
  x.daemon.setList(json::array({{{"id", "t1"}, {"name", "a.txt"}, {"src", {{"path", "/a.txt"}}}, {"dst", {{"host", "devbox"}, {"path", ""}}},
                                 {"state", "running"}, {"size", 4}, {"done", 1}, {"created", 1}}}));
  a.watchTransfers(a.local()->cl);
  // Both are waited for: the list comes from the refresh that watchTransfers makes itself, and the
  // subscription travels apart from it.
  ASSERT_TRUE(x.s.until([&] { return a.xfer.known && x.daemon.subscribed.load(); }));
  // Progress events are asked for beside the plain ones, so a running copy's row can follow its
  // count.
  EXPECT_EQ(json::parse(x.daemon.verbs("subscribe").at(0)), json({{"types", {"transfer", "transfer-progress"}}}));
  EXPECT_EQ(a.xfer.rows.at(0).State, "running");

  // The copy ends; the next event brings the list that says so, and its toast.
  x.daemon.setList(json::array({{{"id", "t1"}, {"name", "a.txt"}, {"src", {{"path", "/a.txt"}}}, {"dst", {{"host", "devbox"}, {"path", ""}}},
                                 {"state", "done"}, {"size", 4}, {"done", 4}, {"created", 1}}}));
  // After the new list is set, never before: the event makes the app ask at once, and it could
  // still be given the old one.
  x.daemon.pokes++;
  ASSERT_TRUE(x.s.until([&] { return !a.xfer.rows.empty() && a.xfer.rows[0].State == "done"; }));
  // Announced because the first list, which set xfer.known, had the copy as still running.
  EXPECT_EQ(a.pendingToast.last(), "a.txt is on devbox.");
}

// The sidebar's section on a headless window.
struct sectionWin {
  // Draws the section alone, with the scene's app behind it. The scene must outlive the window, as
  // build reads it in each frame.
  explicit sectionWin(xferScene& x) : x(x), win([this](ui::Context& c) { build(c); }, 320, 600) {}
  void build(ui::Context& c) {
    App& a = *x.s.a;
    const palette pal = ownLook(false)->pal;
    ui::Column(c).Fill().Children([&] { a.transfersSection(c, pal); });
    // Deferred work of the frame runs here, as in menuWin: moved out first, so that what it defers
    // waits for the next frame.
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  // Moves the window's clock by 16 ms a frame. Two are drawn by default, so that what the first
  // one changes shows in the second.
  void frames(int n = 2) {
    for (int i = 0; i < n; i++) {
      win.clock.Advance(16ms);
      win.frame();
    }
  }
  // The first element with exactly that text key, or null. Keys of other kinds are passed over.
  ui::node* find(const std::string& key) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  // The visitor counts and returns false, so the search does not stop at a match and the whole
  // tree is walked.
  int count(const std::string& prefix) {
    int n = 0;
    ui::testing::findNode(win.rt->c.root, [&](ui::node* nd) {
      const ui::ElementKey k = nd->key.view();
      if (k.kind() == ui::ElementKey::kText && k.text().starts_with(prefix) && !k.text().starts_with("tip-")) n++;
      return false;
    });
    return n;
  }
  // Compares a text element's whole text: "5" does not match "25%".
  bool shows(const std::string& text) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
             return n->ls.kind == ui::kindText && n->ls.text == text;
           }) != nullptr;
  }
  void hover(const std::string& key) {
    ui::node* n = find(key);
    // A failed ASSERT leaves this helper, not the test that called it; the checks after the call
    // still run.
    ASSERT_NE(n, nullptr) << key;
    const ui::Rect r = n->Bounds();
    // Near the left edge at half height, on the row but away from its right end, where the state
    // or the cancel button stands.
    win.pointer(ui::surface::PointerMove, r.X + 20, r.Y + r.H / 2);
    frames();
  }
  void click(const std::string& key) {
    ui::node* n = find(key);
    ASSERT_NE(n, nullptr) << key;
    const ui::Rect r = n->Bounds();
    // The middle of the element as it was last laid out, so frames() has to have run after the
    // change that brought it up.
    win.click(r.X + r.W / 2, r.Y + r.H / 2);
    frames();
  }
  xferScene& x;
  ui::testing::fieldWindow win;
};

APP_TEST(Transfers, TheSectionShowsTheThreeNewestAndClearsFinished) {
  xferScene x;
  App& a = *x.s.a;
  sectionWin w(x);
  w.frames();
  // The section draws nothing for an empty list, not even its title.
  EXPECT_EQ(w.find("transfers"), nullptr) << "no rows, no section";

  std::vector<xferRow> five;
  // Created rises with the number, so r5 is the newest and r1 the oldest.
  for (int i = 1; i <= 5; ++i) five.push_back(row("r" + std::to_string(i), "running", i));
  a.applyTransfers(five);
  w.frames();
  ASSERT_NE(w.find("transfers"), nullptr);
  EXPECT_TRUE(w.shows(loc::TransfersTitle()));
  // The count covers the whole list, though three rows are shown below it.
  EXPECT_TRUE(w.shows("5"));
  EXPECT_EQ(w.count("xfer-"), 3);
  for (const char* id : {"xfer-r5", "xfer-r4", "xfer-r3"}) EXPECT_NE(w.find(id), nullptr) << id;
  EXPECT_EQ(w.find("clear"), nullptr) << "nothing has ended yet";

  // The oldest ends: it is not listed, but clearing is offered.
  five[0].State = "done";
  a.applyTransfers(five);
  w.frames();
  ASSERT_NE(w.find("clear"), nullptr);
  EXPECT_TRUE(w.shows(loc::TransferClear()));
  w.click("clear");
  ASSERT_TRUE(x.s.until([&] { return !x.daemon.verbs("transfer-clear").empty(); }));
}

APP_TEST(Transfers, ARowShowsProgressAndOffersCancelWhileRunning) {
  xferScene x;
  App& a = *x.s.a;
  sectionWin w(x);
  std::vector<xferRow> rows = {row("run", "running", 3), row("ok", "done", 2), row("bad", "failed", 1)};
  // 50 of 200 is a quarter: "25%" as text, and a bar filled to a fourth of its width. The two
  // ended rows have no bar.
  rows[0].Size = 200;
  rows[0].Done = 50;
  a.applyTransfers(rows);
  w.frames();
  EXPECT_TRUE(w.shows("25%"));
  EXPECT_TRUE(w.shows("✓"));
  EXPECT_TRUE(w.shows("failed"));
  EXPECT_TRUE(w.shows("→ devbox"));
  // One bar, for the running copy, a quarter full.
  EXPECT_EQ(w.count("bar"), 1);
  ui::node* bar = w.find("bar");
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->first, nullptr);
  // The bar's first child is the filled part. Half a pixel is allowed for rounding in the layout.
  EXPECT_NEAR(bar->first->Bounds().W, bar->Bounds().W / 4, 0.5f);

  // Hovering the ended row changes only its background.
  w.hover("xfer-ok");
  EXPECT_EQ(w.find("cancel"), nullptr);
  EXPECT_TRUE(w.shows("✓"));
  // Hovering the running one puts the cancel button where the state was.
  w.hover("xfer-run");
  ASSERT_NE(w.find("cancel"), nullptr);
  // The button stands in place of the state text rather than beside it.
  EXPECT_FALSE(w.shows("25%"));
  w.click("cancel");
  ASSERT_TRUE(x.s.until([&] { return !x.daemon.verbs("transfer-cancel").empty(); }));
  // The ID is that of the hovered row, not of another one in the list.
  EXPECT_EQ(json::parse(x.daemon.verbs("transfer-cancel")[0]), json({{"id", "run"}}));

  // Unknown and oversized progress.
  rows[0].Size = 0;
  a.applyTransfers(rows);
  w.frames();
  EXPECT_NEAR(w.find("bar")->first->Bounds().W, 0, 0.5f);
  rows[0].Size = 100;
  // 150 of 100 would be one and a half bars; the fill stops at the full width.
  rows[0].Done = 150;
  a.applyTransfers(rows);
  w.frames();
  EXPECT_NEAR(w.find("bar")->first->Bounds().W, w.find("bar")->Bounds().W, 0.5f);
}

}  // namespace
}  // namespace dravo::app
