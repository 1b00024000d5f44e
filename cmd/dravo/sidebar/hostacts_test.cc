// The host actions: kelvo's host command lines against a fake kelvo that records its
// arguments, the hosts page's forms, the confirmations that start them, and a second
// stand-in daemon as another machine whose paths open in panes and sessions.

#include "cmd/dravo/testing/paths_test.h"
#include "cmd/dravo/sidebar/hostacts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file.h"
#include "base/textutil.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/cli/cli.h"
#include "standin/kelvo/testdaemon_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using testing::scene;
namespace loc = dravo::locales;
namespace sk = standin::kelvo::testing;
using json = nlohmann::json;

// A ceiling for polled conditions, so a passing run does not sit it out.
constexpr auto kWait = 60s;

// A kelvo of the test's own: every run appends its arguments to a record, prints the text
// set by say and exits with its code; while held, a run waits until it is let go.
struct fakeKelvo {
  explicit fakeKelvo(const std::string& root) : dir(root + "/fake-kelvo") {
    std::filesystem::create_directories(dir);
    const std::string script = dir + "/kelvo";
    // Each run writes its arguments one per line and closes them with "----" before it looks at
    // the hold file, so a held run is already on record. A missing out file prints nothing and a
    // missing rc file means exit code 0.
    EXPECT_TRUE(base::WriteFile(script,
                                "#!/bin/sh\n"
                                "d='" + dir + "'\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$d/calls\"\n"
                                "printf '%s\\n' '----' >> \"$d/calls\"\n"
                                "while [ -f \"$d/hold\" ]; do sleep 0.01; done\n"
                                "[ -f \"$d/out\" ] && cat \"$d/out\"\n"
                                "exit \"$(cat \"$d/rc\" 2>/dev/null || echo 0)\"\n"));
    ::chmod(script.c_str(), 0700);
    // The path is assigned through a returned reference and outlives this object, so each test
    // that checks kelvo's command lines builds a fakeKelvo of its own first.
    cli::Kelvo() = script;
  }
  // Both files stay until the next call, so later runs answer the same way; say("", 0) goes back
  // to a silent success. Call it before the run that should use it.
  void say(const std::string& out, int rc) {
    EXPECT_TRUE(base::WriteFile(dir + "/out", out));
    EXPECT_TRUE(base::WriteFile(dir + "/rc", std::to_string(rc)));
  }
  void hold() { EXPECT_TRUE(base::WriteFile(dir + "/hold", "")); }
  void release() { std::filesystem::remove(dir + "/hold"); }
  // The argument lists of the runs that started, in order.
  std::vector<std::vector<std::string>> calls() {
    // One empty list is open from the start and each "----" opens the next. The text "hosts",
    // "test", "----" gives [[hosts, test], []], and the pop at the end leaves one run. With no
    // record yet, the single empty list is popped and the result is empty.
    std::vector<std::vector<std::string>> out(1);
    const std::string text = base::ReadFile(dir + "/calls").value_or("");
    for (std::string_view line : base::text::Split(text, '\n')) {
      if (line == "----") {
        out.emplace_back();
      } else if (!line.empty()) {
        // Blank lines are skipped, so an empty argument would not show up in the list.
        out.back().emplace_back(line);
      }
    }
    // What follows the last "----" is either nothing or a run still writing its arguments; neither
    // counts as a call.
    out.pop_back();
    return out;
  }
  std::string dir;
};

// The local daemon as a stand-in whose verbs are logged, with other machines named in a
// hosts file; the app dials it as the local daemon.
struct nearDaemon {
  explicit nearDaemon(const json& hosts = json::array())
      : env({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER"}) {
    // The environment of the test process itself is changed, because the app's client looks for
    // the daemon from here. The two unset variables keep settings of the surrounding shell out of
    // the test.
    env.Set("XDG_RUNTIME_DIR", tmp.path() + "/run");
    env.Unset("KELVO_SOCKET");
    env.Unset("KELVO_SERVER");
    EXPECT_TRUE(base::WriteFile(tmp.path() + "/hosts.json", json({{"hosts", hosts}}).dump()));
    auto e = sk::BaseEnv(tmp.path());
    e["KELVO_STANDIN_HOSTS"] = tmp.path() + "/hosts.json";
    e["KELVO_STANDIN_VERB_LOG"] = log();
    daemon = std::make_unique<sk::DaemonProcess>(e, sk::SocketIn(tmp.path()));
    // The result is kept rather than asserted, since gtest's ASSERT macros cannot be used in a
    // constructor. Tests check started before they go on.
    started = daemon->Start();
  }
  std::string log() const { return tmp.path() + "/verbs.log"; }
  // How many requests of that verb (and those arguments) the daemon read.
  int heard(const std::string& verb, const json& args = nullptr) {
    int n = 0;
    const std::string text = base::ReadFile(log()).value_or("");
    for (std::string_view line : base::text::Split(text, '\n')) {
      // Parsing without exceptions turns the empty last line, or one the daemon is still writing,
      // into a discarded value that is no object and is passed over.
      json j = json::parse(line, nullptr, false);
      // A null args matches every request of the verb. Otherwise the whole args value must be
      // equal, so a request with one more argument does not count.
      if (j.is_object() && j.value("verb", "") == verb && (args.is_null() || j.value("args", json()) == args)) ++n;
    }
    return n;
  }
  std::shared_ptr<client::Client> client() {
    auto c = client::Connect(true);
    // The message is evaluated only when the check fails, so error() is not asked of a good
    // result. A failed connection gives null to the caller.
    EXPECT_TRUE(c) << c.error().Message();
    return c ? *c : nullptr;
  }

  // Members are destroyed in reverse order: the daemon goes first, then the environment, and last
  // the folder that holds its socket and log.
  base::testutil::TempDir tmp{"dravo-near"};
  base::testutil::ScopedEnv env;
  std::unique_ptr<sk::DaemonProcess> daemon;
  bool started = false;
};

// A session on a machine whose lead program runs (or has ended).
proto::Session running(const std::string& id, bool runs) {
  proto::Session s;
  s.ID = id;
  s.Running = runs;
  return s;
}

TEST(HostActs, LastLinesKeepTheEnd) {
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "line " + std::to_string(i) + "\n";
  struct row {
    std::string text;
    int n;
    std::string want;
  } rows[] = {
      {twenty, 3, "line 18\nline 19\nline 20"},
      {"  \n only\n\n", 3, "only"},
      {"a\nb", 5, "a\nb"},
      {"", 3, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(lastLines(r.text, r.n), r.want) << r.text;
}

TEST(HostActs, TheEditorCommandQuotesTheFileForPowerShellTwice) {
  host win, nix;
  win.name = "pc";
  win.info.os = "windows";
  nix.name = "box";
  nix.info.os = "linux";
  const std::string lead =
      "$e = if ($env:VISUAL) { $env:VISUAL } elseif ($env:EDITOR) { $env:EDITOR } else { 'edit' }; "
      "Invoke-Expression ($e + ' ' + ";
  // Traced for it's: the first quoting gives 'it''s', the second doubles each of those quotes and
  // wraps the whole, giving '''it''''s'''. PowerShell also takes the four curly single quotes as
  // quotes, so one of them becomes two and then four.
  struct row {
    std::string file, quoted;
  } rows[] = {
      {"it's", "'''it''''s'''"},
      {"C:\\a b\\x.txt", "'''C:\\a b\\x.txt'''"},
      {"a\u2018b", "'''a\u2018\u2018\u2018\u2018b'''"},
      {"a\u2019b", "'''a\u2019\u2019\u2019\u2019b'''"},
      {"a\u201Ab", "'''a\u201A\u201A\u201A\u201Ab'''"},
      {"a\u201Bb", "'''a\u201B\u201B\u201B\u201Bb'''"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(editorCommand(win, r.file),
              (std::vector<std::string>{"powershell.exe", "-NoProfile", "-Command", lead + r.quoted + ")"}))
        << r.file;
  }
  // The file is an argument of its own, so its quote and its $(x) reach the editor unchanged. The
  // second "sh" fills $0, which makes the file $1.
  EXPECT_EQ(editorCommand(nix, "it's $(x).txt"),
            (std::vector<std::string>{"sh", "-c", "exec ${VISUAL:-${EDITOR:-vi}} \"$1\"", "sh", "it's $(x).txt"}));
}

APP_TEST(HostActs, ReportsAreAskedAtOnceAndASecondLater) {
  nearDaemon near;
  ASSERT_TRUE(near.started);
  scene s;
  fakeKelvo kelvo(s.tmp.path());
  s.a->local()->cl = near.client();
  // Set only by a successful status, so a failing kelvo would end the wait below instead of
  // passing unnoticed.
  bool done = false;
  s.a->hostsCLI(nullptr, [&](base::Status st) { done = static_cast<bool>(st); }, {"hosts", "test"});
  ASSERT_TRUE(s.until([&] { return done; }));
  EXPECT_TRUE(base::testutil::Eventually([&] { return near.heard("list-hosts") == 1; }, kWait));
  // The callback, the redraw and the first refresh belong to one update, so the redraw has
  // happened once done is seen.
  EXPECT_EQ(s.a->ss().redraws, 1) << "the settings window redraws";
  // The one pending wait is the second refresh, and the scene's clock is moved by hand to reach
  // it.
  EXPECT_EQ(s.nextWait(), 1s);
  s.sched.Advance(1s);
  EXPECT_TRUE(base::testutil::Eventually([&] {
    s.until([&] { return near.heard("list-hosts") == 2; });
    return near.heard("list-hosts") == 2;
  }, kWait));
}

APP_TEST(HostActs, TheFormsRunKelvoWithTheirTexts) {
  scene s;
  fakeKelvo kelvo(s.tmp.path());
  auto box = testing::addRemote(*s.a, "box", connReady);
  box->rep.Addr = "me@box";
  App& a = *s.a;

  // Refused before anything runs.
  struct refusal {
    std::string addr, name, err;
  } refusals[] = {
      {"  ", "x", loc::SetHostNeedsAddress()},
      {"me@big", "BOX", loc::SetHostNameTaken("BOX")},
      {"me@big", "no way", loc::SetHostBadName("no way")},
      {"-oProxyCommand=x", "", loc::SetHostBadName("-oproxycommandx")},
  };
  for (const auto& r : refusals) {
    // The form's fields are name, address, error, edited host and busy, so the name comes before
    // the address here, unlike in the rows above.
    a.hostAdd = {r.name, r.addr, "", "", false};
    a.addHost();
    EXPECT_EQ(a.hostAdd.err, r.err) << r.addr;
    // addHost sets busy just before it starts kelvo, so false here already means that nothing was
    // started and there is no run to wait for.
    EXPECT_FALSE(a.hostAdd.busy);
  }
  EXPECT_TRUE(kelvo.calls().empty());

  // An empty name is the address's; busy while kelvo runs.
  kelvo.hold();
  // The blanks around the address are trimmed, and the derived name drops the user, the domain and
  // the port and is lowercased: build-01. The old error is there to show that a new attempt clears
  // it.
  a.hostAdd = {"", " me@Build-01.lan:22 ", "old error", "", false};
  a.addHost();
  EXPECT_TRUE(a.hostAdd.busy);
  EXPECT_TRUE(a.hostAdd.err.empty());
  ASSERT_TRUE(base::testutil::Eventually([&] { return kelvo.calls().size() == 1; }, kWait));
  EXPECT_EQ(kelvo.calls()[0], (std::vector<std::string>{"hosts", "add", "build-01", "me@Build-01.lan:22"}));
  // Pressed again while the first run is held: busy is still set, so this returns at once.
  // Releasing kelvo earlier would let the first run finish and test nothing.
  a.addHost();
  kelvo.release();
  ASSERT_TRUE(s.until([&] { return !a.hostAdd.busy; }));
  EXPECT_EQ(kelvo.calls().size(), 1u) << "not sent twice while it ran";
  EXPECT_EQ(a.hostAdd.addr, "");
  EXPECT_EQ(a.hostAdd.name, "");
  EXPECT_EQ(a.pendingToast.last(), loc::HostAdded("build-01"));

  // A failure shows the end of kelvo's output and keeps what was typed.
  std::string log;
  for (int i = 1; i <= 20; ++i) log += "step " + std::to_string(i) + "\n";
  kelvo.say(log, 1);
  a.pendingToast.clear();
  a.hostAdd = {"far", "me@far", "", "", false};
  a.addHost();
  ASSERT_TRUE(s.until([&] { return !a.hostAdd.busy; }));
  EXPECT_EQ(a.hostAdd.err, "step 18\nstep 19\nstep 20");
  // A failure touches only busy and the error, so the person can correct the text and send it
  // again.
  EXPECT_EQ(a.hostAdd.name, "far");
  EXPECT_EQ(a.hostAdd.addr, "me@far");
  EXPECT_TRUE(a.pendingToast.empty());

  // The editor: blanks and an unchanged address run nothing.
  const size_t before = kelvo.calls().size();
  a.hostEdit = {"box", "   ", "", "box", false};
  a.saveHost(box);
  EXPECT_EQ(a.hostEdit.err, loc::SetHostNeedsAddress());
  // Trimmed, this equals the address in the host's report, so the editor closes without a command.
  a.hostEdit = {"box", " me@box ", "", "box", false};
  a.saveHost(box);
  EXPECT_TRUE(a.hostEdit.editing.empty()) << "closed";
  EXPECT_EQ(kelvo.calls().size(), before);

  // A new address, with the command the report carries; a failure keeps it typed.
  box->rep.Command = "/opt/kelvo/bin/kelvo";
  kelvo.say("ssh: Could not resolve hostname nowhere\n", 255);
  a.hostEdit = {"box", "me@nowhere", "", "box", false};
  a.saveHost(box);
  EXPECT_TRUE(a.hostEdit.busy);
  ASSERT_TRUE(s.until([&] { return !a.hostEdit.busy; }));
  // The command from the report is sent along with the new address, as the options after the
  // operands.
  EXPECT_EQ(kelvo.calls().back(), (std::vector<std::string>{"hosts", "add", "box", "me@nowhere", "--command",
                                                            "/opt/kelvo/bin/kelvo"}));
  EXPECT_EQ(a.hostEdit.err, "ssh: Could not resolve hostname nowhere");
  EXPECT_EQ(a.hostEdit.addr, "me@nowhere");
  EXPECT_EQ(a.hostEdit.editing, "box");
  kelvo.say("", 0);
  // The draft kept by the failure is sent again as it stands. The report still says me@box, so the
  // address counts as changed and kelvo runs.
  a.saveHost(box);
  ASSERT_TRUE(s.until([&] { return !a.hostEdit.busy; }));
  EXPECT_TRUE(a.hostEdit.editing.empty());
  EXPECT_TRUE(a.hostEdit.err.empty());
  EXPECT_EQ(a.pendingToast.last(), loc::HostSaved("box"));

  // Removing goes through its confirmation; a failure is a toast.
  confirmation c = a.removeHostConfirmation(box);
  EXPECT_TRUE(c.open);
  EXPECT_EQ(c.title, loc::HostRemoveTitle("box"));
  EXPECT_EQ(c.detail, loc::HostRemoveDetail("box"));
  EXPECT_EQ(c.action, loc::CommonRemove());
  EXPECT_TRUE(c.destroy);
  kelvo.say("no host box\n", 1);
  c.run();
  // Removing marks neither a form nor a host as busy, so the toast is the sign that the run has
  // ended.
  ASSERT_TRUE(s.until([&] { return a.pendingToast.last() == "no host box"; }));
  EXPECT_EQ(kelvo.calls().back(), (std::vector<std::string>{"hosts", "remove", "box"}));
}

APP_TEST(HostActs, StartInstallAndUpdateMarkTheHostBusy) {
  scene s;
  fakeKelvo kelvo(s.tmp.path());
  auto box = testing::addRemote(*s.a, "box", connFailed);
  App& a = *s.a;
  // The update's title and its success toast name the local daemon's version.
  a.local()->rep.DaemonVersion = "2.0";

  // The successful start expects no toast: without a local client its callback returns before it
  // asks for a retry.
  struct row {
    std::string what, busy;
    std::function<void()> start;
    std::vector<std::string> args;
    int rc;
    std::string toast;
  } rows[] = {
      {"start", "start", [&] { a.startHostDaemon(box); }, {"hosts", "test", "box", "--start"}, 1,
       loc::HostStartFailed("box", "oops")},
      {"start", "start", [&] { a.startHostDaemon(box); }, {"hosts", "test", "box", "--start"}, 0, ""},
      {"install", "install", [&] { a.offerInstall(box); }, {"hosts", "sync", "box", "--start", "--yes"}, 0,
       loc::HostInstalled("box")},
      {"install", "install", [&] { a.offerInstall(box); }, {"hosts", "sync", "box", "--start", "--yes"}, 1,
       loc::HostInstallFailed("box", "oops")},
      {"update", "update", [&] { a.offerHostUpdate(box); }, {"hosts", "sync", "box", "--restart", "--yes"}, 0,
       loc::HostUpdated("box", "2.0")},
      {"update", "update", [&] { a.offerHostUpdate(box); }, {"hosts", "sync", "box", "--restart", "--yes"}, 1,
       "box: oops"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what + " " + std::to_string(r.rc));
    a.pendingToast.clear();
    a.confirm = {};
    kelvo.say(r.rc == 0 ? "" : "oops\n", r.rc);
    // Held so that the run cannot end, and clear the busy mark, before the mark is checked.
    kelvo.hold();
    r.start();
    if (r.what != "start") {
      // The command waits for the confirmation.
      ASSERT_TRUE(a.confirm.open);
      EXPECT_TRUE(box->busy.empty());
      a.confirm.run();
    }
    EXPECT_EQ(box->busy, r.busy);
    kelvo.release();
    // hostsCLI clears the mark and then calls the callback in the same update, so the toast is in
    // place when this wait ends.
    ASSERT_TRUE(s.until([&] { return box->busy.empty(); }));
    EXPECT_EQ(kelvo.calls().back(), r.args);
    EXPECT_EQ(a.pendingToast.last(), r.toast);
  }

  // The confirmations' texts; an update names the sessions whose programs it stops.
  a.offerInstall(box);
  EXPECT_EQ(a.confirm.title, loc::HostInstallTitle("box"));
  EXPECT_EQ(a.confirm.detail, loc::HostInstallDetail("box"));
  EXPECT_EQ(a.confirm.action, loc::CommonInstall());
  EXPECT_FALSE(a.confirm.destroy);
  a.st.Sessions = {running("b1", true), running("b2", true), running("b3", false)};
  // Sessions are counted for the machine that owns them; of these three, two run a program.
  for (const auto& ses : a.st.Sessions) a.owner[ses.ID] = box;
  a.offerHostUpdate(box);
  EXPECT_EQ(a.confirm.title, loc::HostUpdateTitle("box", "2.0"));
  EXPECT_EQ(a.confirm.detail, loc::HostUpdateDetail("box") + " " + loc::RestartRunning(2) + ".");
  EXPECT_EQ(a.confirm.action, loc::CommonUpdate());
  EXPECT_TRUE(a.confirm.destroy);
  a.st.Sessions.clear();
  // With nothing running the detail stands alone, with no added sentence.
  a.offerHostUpdate(box);
  EXPECT_EQ(a.confirm.detail, loc::HostUpdateDetail("box"));
}

// Another machine: a second stand-in that the local one links to as "box".
struct twoMachines {
  // The initializers run in the order the members are declared: the far daemon is started before
  // the near one is given its socket in the hosts file.
  twoMachines()
      : farEnv(farEnvOf(farRoot.path())),
        far(farEnv, sk::SocketIn(farRoot.path())),
        farStarted(far.Start()),
        near(json::array({{{"host", "box"}, {"status", "up"}, {"socket", sk::SocketIn(farRoot.path())}}})) {}

  std::string farHome() const { return farRoot.path() + "/home"; }
  // Its editor stays open on the file, so that its pane stays.
  static std::map<std::string, std::string> farEnvOf(const std::string& root) {
    auto e = sk::BaseEnv(root);
    // The editor script expands the variable unquoted, so this splits into the program and its
    // option, with the file after them.
    e["EDITOR"] = "tail -f";
    return e;
  }

  // This order matters both ways: the near daemon, declared last, is stopped before the far one it
  // links to, and the far folder is removed at the end.
  base::testutil::TempDir farRoot{"dravo-far"};
  std::map<std::string, std::string> farEnv;
  sk::DaemonProcess far;
  bool farStarted;
  nearDaemon near;
};

APP_TEST(HostActs, PathsOfAnotherMachineOpenThere) {
  twoMachines m;
  ASSERT_TRUE(m.farStarted);
  ASSERT_TRUE(m.near.started);
  const std::string proj = m.farHome() + "/proj";
  std::filesystem::create_directories(proj + "/src");
  std::filesystem::create_directories(proj + "/docs");
  ASSERT_TRUE(base::WriteFile(proj + "/src/a.cc", "int main() {}\n"));
  {
    // The session is made directly on the far daemon, so the app can learn of it only through the
    // link. The block closes this client before the app starts.
    sk::Client c(m.far.socket());
    ASSERT_TRUE(c.Hello().contains("result"));
    ASSERT_TRUE(c.Call("new-session", {{"name", "work"}, {"cwd", proj}, {"window", true}}).contains("result"));
  }

  testing::methodLog log;
  appDeps d;
  d.method = log.through();
  scene s(std::move(d));
  App& a = *s.a;
  a.connectHost(a.local());
  hostPtr box;
  const proto::Session* work = nullptr;
  // The pointer goes into the app's own session list, which an update may replace, so each try
  // looks it up afresh and the ids are copied right after the wait.
  ASSERT_TRUE(s.until([&] {
    box = a.hostNamed("box");
    work = nullptr;
    for (const auto& ses : a.st.Sessions) {
      if (box && a.hostOf(ses.ID) == box && !ses.Panes.empty()) work = &ses;
    }
    return box && box->conn == connReady && work != nullptr;
  }));
  const std::string sid = work->ID, pane = work->Panes.front().ID;
  EXPECT_EQ(a.workDir(pane), proj);

  // A file with a line and a column: the file itself, in the machine's editor below the pane.
  a.openRemotePath(box, pane, "src/a.cc:12:3");
  json split;
  ASSERT_TRUE(s.until([&] {
    for (const auto& line : log.sent()) {
      // A log line is the method, a space and the JSON parameters; six characters are "split "
      // itself.
      if (line.starts_with("split ")) split = json::parse(line.substr(6));
    }
    return split.is_object();
  }));
  EXPECT_EQ(split.value("split", ""), pane);
  EXPECT_EQ(split.value("direction", ""), "down");
  // The editor gets the absolute path from the fs.stat answer, not the relative text that was
  // clicked.
  EXPECT_EQ(split["command"], json(editorCommand(*box, proj + "/src/a.cc")));
  // An array of the method and its parameters, since the first element is a plain string. It is
  // compared whole, so a leftover ":12:3" would not match.
  const json asked = {"fs.stat", {{"path", "src/a.cc"}, {"base", proj}}};
  const json sent = testing::sentRequests(log.sent());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), asked), 1) << "from the pane's folder, without line and column";
  ASSERT_TRUE(s.until([&] {
    const proto::Session* now = a.sessionByID(sid);
    return now != nullptr && now->Panes.size() == 2;
  })) << "the machine made the pane";

  // A folder: a new session there.
  a.openRemotePath(box, pane, "docs");
  ASSERT_TRUE(s.until([&] {
    return std::any_of(a.st.Sessions.begin(), a.st.Sessions.end(), [&](const proto::Session& ses) {
      return a.hostOf(ses.ID) == box && !ses.Panes.empty() && ses.Panes.front().WorkDir() == proj + "/docs";
    });
  }));
  // Only the folder led to a create; the file before it went out as a split.
  EXPECT_EQ(log.count("create "), 1);

  // A path that is not there.
  a.openRemotePath(box, pane, "nope.txt:3");
  ASSERT_TRUE(s.until([&] { return a.pendingToast.last() == loc::HostNoSuchFile("box", "nope.txt"); }));

  // Reconnecting asks the local daemon to retry the link, and only with a local client.
  a.reconnectHost(box);
  // Both changes are made before the retry goes to the background, so they can be checked without
  // waiting.
  EXPECT_EQ(box->conn, connConnecting);
  EXPECT_EQ(box->cl, nullptr);
  EXPECT_TRUE(base::testutil::Eventually([&] { return m.near.heard("retry-host", {{"host", "box"}}) == 1; }, kWait));
  // This copy keeps the client alive while the host has none, so that it can be put back and
  // closed below.
  auto lc = a.local()->cl;
  a.local()->cl = nullptr;
  // Set to failed first, so that an attempt which got past the missing client would show as
  // connecting.
  box->conn = connFailed;
  a.reconnectHost(box);
  EXPECT_EQ(box->conn, connFailed) << "nothing without the local daemon";
  a.local()->cl = lc;

  // The pane's terminals and the clients go before the scene's clock and timers.
  for (const auto& id : a.termPanes()) a.dropTerm(id);
  for (const auto& h : a.hosts) {
    // The box lost its client in the reconnect above and may have none here.
    if (h->cl) (void)h->cl->Close();
  }
  s.until([&] { return a.local()->cl == nullptr; });
}

}  // namespace
}  // namespace dravo::app
