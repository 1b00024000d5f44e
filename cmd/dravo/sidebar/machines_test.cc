// The machines section on a headless window: the header and its count, the rows by a
// machine's state (word, dot, problem, fixes), the load meter, raw errors in plain words,
// folding, the new-session button on hover, the texts about a machine, and its menu with
// the colour submenu.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/sidebar/hostcolors.h"
#include "cmd/dravo/sidebar/machines.h"
#include "cmd/dravo/testing/sidebar_test.h"
#include "internal/dravo/settings/settings.h"
#include "vexa/internal/headless/headless.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
namespace loc = dravo::locales;
namespace ui = vexa::ui;
using testing::chooseMenu;
using testing::collectMenu;
using testing::entryOf;
using testing::menuEntry;
using testing::sideProject;
using testing::sideSession;
using testing::sidebarWin;

// Searches the whole window tree unless from is given. A null from also means the whole tree, so a
// nested call such as keyed(f, "hdr", keyed(f, "machine-mini")) is confined to the machine's row
// just when the inner lookup found it.
ui::node* keyed(sidebarWin& f, std::string_view key, ui::node* from = nullptr) {
  return ui::testing::findNode(from ? from : f.win.rt->c.root, [&](ui::node* n) {
    // The kind is tested before the text is read, so nodes keyed by something other than text are
    // passed over.
    const ui::ElementKey k = n->key.view();
    return k.kind() == ui::ElementKey::kText && k.text() == key;
  });
}

// Matches a text node whose whole string equals the text; a longer line that merely contains it
// does not count.
ui::node* textNode(sidebarWin& f, const std::string& text) {
  return ui::testing::findNode(f.win.rt->c.root,
                               [&](ui::node* n) { return n->ls.kind == ui::kindText && n->ls.text == text; });
}

// Sends a pointer event to the middle of the node's box. The box comes from layout, so a frame
// must have been drawn before the call. The ASSERTs sit in a void helper: on failure they mark the
// test failed and leave this function, but the calling test runs on.
void center(sidebarWin& f, ui::node* n, int kind) {
  ASSERT_NE(n, nullptr);
  ASSERT_NE(n->st, nullptr);
  f.win.pointer(kind, n->st->x + n->st->w / 2, n->st->y + n->st->h / 2);
}

// A sidebar whose window palette the test can read.
struct machinesWin : sidebarWin {
  // The hook captures this, so the object has to stay where it was built; a copy or a move would
  // leave the hook writing to the old one.
  machinesWin() {
    during = [this](ui::Context& c) { pal = lookFor(c)->pal; };
    up();
  }
  // Holds default colours until the hook has run with a context, so the tests read it after their
  // first frames.
  palette pal;
};

APP_TEST(MachinesSection, TheHeaderCountsTheOtherMachines) {
  machinesWin f;
  f.frame(0ms);
  f.frame();
  // With no other machine the section is left out as a whole, its add button included.
  EXPECT_EQ(keyed(f, "machines"), nullptr) << "only this computer";
  EXPECT_EQ(f.labelled(loc::MachineAdd()), nullptr);

  // One machine is connected and one has failed, and the header must still say 2: the count goes
  // by machines, not by links, and this computer is not in it.
  f.remote("mini", connReady);
  f.remote("studio", connFailed);
  f.frame();
  ui::node* head = keyed(f, "machines");
  ASSERT_NE(head, nullptr);
  // The title and the count are looked for inside the header node, so a "2" drawn elsewhere in the
  // sidebar cannot satisfy the check.
  EXPECT_EQ(f.shows(loc::MachinesTitle(), head), 1);
  EXPECT_EQ(f.shows("2", head), 1);
  for (const char* name : {"mini", "studio"}) EXPECT_NE(keyed(f, std::string("machine-") + name), nullptr) << name;

  // The pointer goes over the button before the click, with a frame between, so the click lands on
  // a hovered button.
  center(f, f.labelled(loc::MachineAdd()), ui::surface::PointerMove);
  f.frame();
  // Looked up again because the frame after the pointer move may have built new nodes; the earlier
  // pointer is not kept across frames.
  ui::node* add = f.labelled(loc::MachineAdd());
  ASSERT_NE(add, nullptr);
  f.win.click(add->st->x + 10, add->st->y + 10);
  f.frame();
  // The click has to do both: open the settings window and turn it to the page of machines.
  EXPECT_NE(f.s.a->setWin, nullptr);
  EXPECT_EQ(f.s.a->ss().page, "hosts");
}

// Per state of a machine: the word, the dot, the problem, and the fix buttons in order.
TEST(MachinesSection, WordsDotsProblemsAndFixesByState) {
  // The order is bound to the dots array in the loop below, which is indexed with these values:
  // green is 0 and stands for linkUp, faint is 3 and stands for textFaint. Change both together.
  enum dotKind { green, attention, danger, faint };
  // The table names its fields with designated initializers, which C++ accepts only in declaration
  // order, so moving a field here means reordering the rows. A field left out keeps the default
  // given here; a row without fixes, for example, expects no buttons.
  struct row {
    const char* name = "";
    connState conn = connConnecting;
    std::string status{};
    dialClass fail = dialOK;
    std::string busy{}, err{}, reason{}, detail{}, approval{};
    // Goes into App::hostsKnown. Two rows with an empty status differ just by this: before any
    // list the problem is empty, and after one that lacks the machine it is the connecting text.
    // Both offer a retry.
    bool known = true;  // a report list was applied
    std::string word{};
    dotKind dot = faint;
    std::string problem{};
    std::vector<std::string> fixes{};  // labels in order
    bool primary = false;              // the first fix is primary
  };
  const std::string box = "box";
  // The rows also fix which source wins. A failed link whose status is still "up" reads as
  // connecting but has the danger dot, and its problem comes from err. A detail goes before a
  // reason: "no answer" beats "ssh failed". A running action replaces the problem and removes the
  // fixes, yet "update" leaves the word as it was while "start" and "install" change it. Sign-in
  // gets its own button when there is an approval address.
  const std::vector<row> rows = {
      {.name = "connected", .conn = connReady, .status = "up", .word = loc::HostStatusUp(), .dot = green},
      {.name = "up, its daemon stopped", .conn = connFailed, .status = "up", .fail = dialStopped,
       .err = "the daemon is not running", .word = loc::StatusConnecting(), .dot = danger,
       .problem = "the daemon is not running", .fixes = {loc::HostStartDaemon(), loc::CommonTryAgain()},
       .primary = true},
      {.name = "up, another protocol", .conn = connFailed, .status = "up", .fail = dialProtocol, .err = "old",
       .word = loc::StatusConnecting(), .dot = danger, .problem = "old",
       .fixes = {loc::CommonUpdate(), loc::CommonTryAgain()}, .primary = true},
      {.name = "connecting", .conn = connConnecting, .status = "connecting", .word = loc::StatusConnecting(),
       .dot = faint, .problem = loc::StatusConnecting()},
      {.name = "reconnecting", .conn = connConnecting, .status = "reconnecting", .reason = "link dropped",
       .word = loc::HostStatusReconnecting(), .dot = attention, .problem = "link dropped"},
      {.name = "no kelvo", .conn = connConnecting, .status = "no_kelvo", .reason = "kelvo missing",
       .word = loc::HostStatusNoKelvo(), .dot = attention, .problem = "kelvo missing",
       .fixes = {loc::HostInstallKelvo(), loc::CommonTryAgain()}},
      {.name = "no daemon", .conn = connConnecting, .status = "no_daemon", .word = loc::HostStatusNoDaemon(),
       .dot = attention, .problem = loc::HostStatusNoDaemon(),
       .fixes = {loc::HostStartDaemon(), loc::CommonTryAgain()}},
      {.name = "incompatible", .conn = connVersion, .status = "incompatible", .reason = "protocol 3",
       .word = loc::HostStatusOtherVersion(), .dot = attention, .problem = "protocol 3",
       .fixes = {loc::CommonUpdate(), loc::CommonTryAgain()}},
      {.name = "sign-in with an address", .conn = connConnecting, .status = "tailscale_check",
       .approval = "https://login.example/a", .word = loc::HostStatusSignIn(), .dot = attention,
       .problem = loc::HostStatusSignIn(), .fixes = {loc::HostSignIn(), loc::CommonTryAgain()}},
      {.name = "sign-in without an address", .conn = connConnecting, .status = "tailscale_check",
       .word = loc::HostStatusSignIn(), .dot = attention, .problem = loc::HostStatusSignIn(),
       .fixes = {loc::CommonTryAgain()}},
      {.name = "unreachable with a detail", .conn = connFailed, .status = "unreachable", .reason = "ssh failed",
       .detail = "no answer", .word = loc::HostStatusUnreachable(), .dot = danger, .problem = "no answer",
       .fixes = {loc::CommonTryAgain()}},
      {.name = "unreachable without one", .conn = connFailed, .status = "unreachable", .reason = "ssh failed",
       .word = loc::HostStatusUnreachable(), .dot = danger, .problem = "ssh failed",
       .fixes = {loc::CommonTryAgain()}},
      {.name = "starting", .conn = connConnecting, .status = "no_daemon", .busy = "start",
       .word = loc::HostStarting(), .dot = attention, .problem = loc::HostStartingOn(box)},
      {.name = "installing", .conn = connConnecting, .status = "no_kelvo", .busy = "install",
       .word = loc::HostInstallingShort(), .dot = attention, .problem = loc::HostInstalling(box)},
      {.name = "updating", .conn = connVersion, .status = "incompatible", .busy = "update",
       .word = loc::HostStatusOtherVersion(), .dot = attention, .problem = loc::HostUpdating(box)},
      {.name = "the same machine", .conn = connAlias, .status = "up", .word = loc::HostStatusSameMachine(),
       .dot = faint},
      {.name = "before any report", .conn = connConnecting, .status = "", .known = false,
       .word = loc::StatusConnecting(), .dot = faint, .fixes = {loc::CommonTryAgain()}},
      {.name = "not reported", .conn = connConnecting, .status = "", .word = loc::StatusConnecting(), .dot = faint,
       .problem = loc::StatusConnecting(), .fixes = {loc::CommonTryAgain()}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new window per row, so no state of one machine reaches the next row.
    machinesWin f;
    App& a = *f.s.a;
    a.hostsKnown = r.known;
    hostPtr h = f.remote(box, r.conn);
    h->rep.Status = r.status;
    h->rep.Reason = r.reason;
    h->rep.Detail = r.detail;
    h->rep.ApprovalURL = r.approval;
    h->dialFail = r.fail;
    h->busy = r.busy;
    h->err = r.err;
    // The name of the machine this one turned out to be, set just for the alias row; the sidebar
    // is then expected to name it.
    h->alias = r.conn == connAlias ? "mini" : "";
    f.frame(0ms);
    f.frame();
    const palette& pal = f.pal;
    // Built after the frames, since the palette is filled in while drawing. The order follows
    // dotKind.
    const ui::Color dots[] = {linkUp(pal), pal.attention, pal.danger, pal.textFaint};
    EXPECT_EQ(a.hostStatusWord(*h), r.word);
    // Checked for busy rows as well: the colour is still worked out then, although no dot is drawn
    // with it.
    EXPECT_EQ(a.hostDotColor(pal, *h), dots[r.dot]);
    EXPECT_EQ(a.hostProblem(*h), r.problem);

    // A spinner stands for the dot while busy; the dot is labelled with the word.
    ui::node* dot = f.labelled(r.word);
    if (r.busy.empty()) {
      ASSERT_NE(dot, nullptr);
      EXPECT_EQ(dot->bg, dots[r.dot]);
    } else {
      EXPECT_EQ(dot, nullptr);
    }
    if (r.conn == connAlias) {
      EXPECT_EQ(f.shows(loc::HostSameMachineAs("mini")), 1);
    }
    // The drawn text is compared word for word with the problem, so a problem in the table must
    // not look like raw program output; such text is drawn in plain words instead.
    if (!r.problem.empty()) {
      ui::node* detail = keyed(f, "detail");
      ASSERT_NE(detail, nullptr);
      ASSERT_NE(detail->first, nullptr);
      EXPECT_EQ(detail->first->ls.text, r.problem);
    }

    std::vector<std::string> fixes;
    ui::node* row = keyed(f, "fixes");
    // No row of buttons leaves the list empty, which is what a machine without fixes expects.
    if (row != nullptr) {
      for (ui::node* b = row->first; b; b = b->next) fixes.push_back(b->label);
    }
    EXPECT_EQ(fixes, r.fixes);
    if (!r.fixes.empty()) {
      // First and last are the same button when there is a single fix, so a row with one fix has
      // to leave primary false.
      EXPECT_EQ(row->first->bg, r.primary ? pal.accentFill : pal.control);
      EXPECT_EQ(row->last->bg, pal.control) << "retry is never primary";
    }
  }
}

APP_TEST(MachinesSection, SignInOpensTheApprovalAddress) {
  machinesWin f;
  hostPtr h = f.remote("box", connConnecting);
  // The status and the address together bring up the sign-in button; with the status alone there
  // is just the retry.
  h->rep.Status = "tailscale_check";
  h->rep.ApprovalURL = "https://login.example/a";
  f.frame(0ms);
  f.frame();
  ui::node* signin = keyed(f, "signin");
  ASSERT_NE(signin, nullptr);
  EXPECT_EQ(signin->label, loc::HostSignIn());
  f.win.click(signin->st->x + 5, signin->st->y + 5);
  f.frame();
  int opened = 0;
  // Counts the matching calls rather than stopping at the first, so a click that opened the
  // address twice would fail as well.
  for (const auto& call : hb.Log().Calls()) opened += call == "OpenExternal https://login.example/a" ? 1 : 0;
  EXPECT_EQ(opened, 1) << f.s.a->pendingToast.last();
}

// The colour follows load divided by cores: 3.6 / 4 = 0.9 is danger, 2.8 / 4 = 0.7 is attention,
// and 2.7 / 4 = 0.675 stays faint. A load above the number of cores is not capped, so 9 on 4 cores
// shows as 9.0.
TEST(MachinesSection, TheLoadMeter) {
  struct row {
    double load;
    int cores;
    // Three states: unset counts as a usable load, just like true, and false hides the meter.
    std::optional<bool> ok;
    std::string shown;  // empty: the status word instead
    // A pointer to the palette's member, so the table can name a colour before any window has one.
    // It is null in the rows without a meter, which leave the loop before it is used.
    ui::Color palette::*colour;
  } rows[] = {
      {3.6, 4, std::nullopt, "3.6", &palette::dangerText},
      {2.8, 4, true, "2.8", &palette::attnText},
      {2.7, 4, std::nullopt, "2.7", &palette::textFaint},
      {9, 4, std::nullopt, "9.0", &palette::dangerText},
      {1, 4, false, "", nullptr},
      {1, 0, std::nullopt, "", nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.load);
    machinesWin f;
    hostPtr h = f.remote("box", connReady);
    h->rep.Status = "up";
    h->rep.Load1 = r.load;
    h->rep.Cores = r.cores;
    h->rep.LoadOK = r.ok;
    f.frame(0ms);
    f.frame();
    ui::node* load = keyed(f, "load");
    // Either a load marked as not usable or a core count of zero, which gives nothing to divide
    // by, brings back the status word.
    if (r.shown.empty()) {
      EXPECT_EQ(load, nullptr);
      EXPECT_EQ(f.shows(loc::HostStatusUp()), 1);
      continue;
    }
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->ls.text, loc::HostLoadLabel(r.shown));
    EXPECT_EQ(load->ts.color, f.pal.*r.colour);
    // The tooltip has two decimals where the label has one: a load of 3.6 reads 3.6 in the row and
    // 3.60 in the tooltip.
    EXPECT_EQ(load->description, loc::HostLoad(base::Sprintf("%.2f", r.load), r.cores));
  }
}

// Looking raw and being recognised are separate questions. "kelvo not found on PATH" is not raw
// but has a plain wording, while "exit status 255" is raw and falls back to the given word. Letter
// case does not matter ("TIMED OUT"), a later line of the text counts too, and a colon alone, as
// in "a:b", does not make a text raw.
TEST(MachinesSection, RawErrorsInPlainWords) {
  const std::string word = "Unreachable";
  struct row {
    std::string text;
    bool raw;
    std::string plain;
  } rows[] = {
      {"ssh: connect to host devbox port 22: Connection refused", true, loc::HostReasonRefused()},
      {"sh: kelvo: command not found", true, loc::HostReasonNoKelvo()},
      {"kelvo not found on PATH", false, loc::HostReasonNoKelvo()},
      {"line one\nOperation TIMED OUT", true, loc::HostReasonTimeout()},
      {"ssh: No route to host", true, loc::HostReasonTimeout()},
      {"Permission denied (publickey)", false, loc::HostReasonAuth()},
      {"ssh: Host key verification failed.", true, loc::HostReasonAuth()},
      {"exit status 255", true, word},
      {"offline for now", false, word},
      {"a:b", false, word},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(rawReason(r.text), r.raw);
    // The fallback is handed in by the caller, so unrecognised text gives exactly this word back.
    EXPECT_EQ(plainReason(r.text, word), r.plain);
  }

  // Drawn: a raw problem in plain words with the whole text as tooltip; a plain one as it is.
  for (const std::string reason : {"ssh: connect to host devbox port 22: Connection refused", "offline for now"}) {
    SCOPED_TRACE(reason);
    machinesWin f;
    hostPtr h = f.remote("devbox", connFailed);
    h->rep.Status = "unreachable";
    h->rep.Reason = reason;
    f.frame(0ms);
    f.frame();
    const bool raw = rawReason(reason);
    // The expected text is chosen by rawReason itself, so this part tests the drawing; the table
    // above tests the judgement.
    ui::node* t = textNode(f, raw ? loc::HostReasonRefused() : reason);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->description, raw ? reason : "");
    // The full raw text must not be drawn anywhere, it lives in the tooltip alone; a plain reason
    // is drawn once and has no tooltip.
    EXPECT_EQ(f.shows(reason), raw ? 0 : 1);
  }
}

// A folded machine keeps its row and hides its groups; clicking the row folds and unfolds.
TEST(MachinesSection, FoldingKeepsTheRow) {
  machinesWin f;
  App& a = *f.s.a;
  hostPtr mini = f.remote("mini", connReady);
  mini->rep.Status = "up";
  a.st.Projects = {sideProject("mini/p")};
  a.st.Sessions = {sideSession("mini/s1", "mini/p")};
  // Both the project and its session are mapped to the machine; this is what puts their group
  // under it rather than under this computer.
  a.owner = {{"mini/p", mini}, {"mini/s1", mini}};
  f.frame(0ms);
  f.frame();
  EXPECT_EQ(f.shows("mini/s1"), 1);
  EXPECT_NE(keyed(f, "in-mini"), nullptr);
  EXPECT_NE(keyed(f, "project-mini/p", keyed(f, "in-mini")), nullptr);

  // The order matters: both passes click the same row in the same window, and the second undoes
  // what the first left behind.
  for (bool folded : {true, false}) {
    SCOPED_TRACE(folded ? "fold" : "unfold");
    ui::node* hdr = keyed(f, "hdr", keyed(f, "machine-mini"));
    ASSERT_NE(hdr, nullptr);
    f.win.click(hdr->st->x + 4, hdr->st->y + hdr->st->h / 2);
    f.frame();
    f.frame();
    // The saved fold key is written with a colon, "machine:mini", while the node's key has a
    // hyphen, "machine-mini".
    EXPECT_EQ(a.pr.Collapsed.contains("machine:mini"), folded);
    EXPECT_EQ(f.shows("mini/s1"), folded ? 0 : 1);
    // The container of the groups leaves the tree when folded, it is not merely hidden.
    EXPECT_EQ(keyed(f, "in-mini") != nullptr, !folded);
    EXPECT_EQ(f.shows("mini", keyed(f, "machine-mini")), 1) << "the row stays";
  }
}

// Hovering a connected machine's row puts the new-session button where its load was; a
// machine that is not connected keeps its word.
TEST(MachinesSection, HoverShowsTheNewSessionButtonOnlyWhenConnected) {
  for (connState conn : {connReady, connFailed}) {
    SCOPED_TRACE(conn);
    machinesWin f;
    hostPtr h = f.remote("mini", conn);
    h->rep.Status = conn == connReady ? "up" : "unreachable";
    // Both machines get the same usable load, 1 on 4 cores, so the missing meter on the failed one
    // is due to its connection and not to its numbers.
    h->rep.Cores = 4;
    h->rep.Load1 = 1;
    f.frame(0ms);
    f.frame();
    const bool ready = conn == connReady;
    // Before the pointer arrives neither machine has the button; this makes the later check one of
    // hovering.
    EXPECT_EQ(f.labelled(loc::NewSessionIn("mini")), nullptr);
    EXPECT_EQ(keyed(f, "load") != nullptr, ready);
    center(f, keyed(f, "hdr", keyed(f, "machine-mini")), ui::surface::PointerMove);
    f.frame();
    f.frame();
    EXPECT_EQ(f.labelled(loc::NewSessionIn("mini")) != nullptr, ready);
    // Holds in both cases for different reasons: the button has taken the meter's place on the
    // connected machine, and the other one never had a meter.
    EXPECT_EQ(keyed(f, "load"), nullptr);
    EXPECT_EQ(f.shows(loc::HostStatusUnreachable(), keyed(f, "hdr", keyed(f, "machine-mini"))), ready ? 0 : 1);
  }
}

TEST(MachinesText, SummaryTipStatusAndVersion) {
  sidebarWin f;
  App& a = *f.s.a;
  // The version of this computer's daemon, which the version text sets against the other
  // machine's.
  a.local()->daemonApp = "1.4";
  hostPtr h = f.remote("mini", connReady);
  h->rep.Addr = "me@mini";
  h->rep.Status = "up";
  // Nothing has been measured yet, so the summary is empty, and the version text puts "?" where
  // the other daemon's version would be.
  EXPECT_EQ(a.hostSummary(*h), "");
  EXPECT_EQ(a.hostVersionDetail(*h), loc::HostVersionDetail("mini", "?", "1.4"));
  EXPECT_EQ(a.hostStatus(*h), loc::HostStatusUp());
  EXPECT_EQ(a.hostTip(*h), "mini · me@mini");

  h->rep.DaemonVersion = "1.3";
  h->rep.RTTMillis = 12;
  h->rep.Cores = 8;
  h->rep.Load1 = 2.5;
  // Set while the machine is up, when the tip must leave it out; the same text is expected further
  // down once the status has changed.
  h->rep.Reason = "kept quiet while up";
  h->rep.Detail = "via tailscale";
  h->rep.Drops = 2;
  h->rep.DropReason = "eof";
  h->rep.Queued = 3;
  h->loaded = true;
  // Three sessions, but s3 has no entry in the owner map, so the summary counts two.
  a.st.Sessions = {sideSession("mini/s1", "mini/p"), sideSession("mini/s2", "mini/p"), sideSession("s3", "p")};
  a.owner = {{"mini/s1", h}, {"mini/s2", h}};
  const std::string sum = "kelvo 1.3 · 12 ms · " + loc::HostSessions(2);
  EXPECT_EQ(a.hostSummary(*h), sum);
  // The status line is the word, then the summary, then the load, with the load at two decimals:
  // 2.5 gives "2.50".
  EXPECT_EQ(a.hostStatus(*h), loc::HostStatusUp() + " · " + sum + " · " + loc::HostLoad("2.50", 8));
  // One line per known fact in a fixed order: name and address, version, load, detail, last drop,
  // queue. Facts that are not there leave no empty line, as the shorter tip above shows.
  EXPECT_EQ(a.hostTip(*h), "mini · me@mini\n" + loc::HostRunsKelvo("1.3") + "\n" + loc::HostLoad("2.50", 8) +
                               "\nvia tailscale\n" + loc::HostLastDrop("eof") + "\n" + loc::HostQueued(3));
  EXPECT_EQ(a.hostVersionDetail(*h), loc::HostVersionDetail("mini", "1.3", "1.4"));

  // Not connected: the problem, else the word.
  h->conn = connFailed;
  h->rep.Status = "unreachable";
  // The detail is preferred although a reason is set too; with both cleared below, the status word
  // is what remains.
  EXPECT_EQ(a.hostStatus(*h), "via tailscale");
  EXPECT_NE(a.hostTip(*h).find("kept quiet while up"), std::string::npos) << "the reason once not up";
  h->rep.Detail.clear();
  h->rep.Reason.clear();
  EXPECT_EQ(a.hostStatus(*h), loc::HostStatusUnreachable());
}

// The group header of a machine: the tag in its colour, faded unless connected, and the dot
// (on the machine's first group) only while it is not connected.
TEST(MachinesSection, TheGroupHeaderTagAndDot) {
  for (connState conn : {connReady, connFailed}) {
    SCOPED_TRACE(conn);
    machinesWin f;
    App& a = *f.s.a;
    hostPtr mini = f.remote("mini", conn);
    mini->rep.Status = conn == connReady ? "up" : "unreachable";
    a.st.Projects = {sideProject("mini/p")};
    a.st.Sessions = {sideSession("mini/s1", "mini/p")};
    a.owner = {{"mini/p", mini}, {"mini/s1", mini}};
    f.frame(0ms);
    f.frame();
    ui::node* header = keyed(f, "project-mini/p");
    ASSERT_NE(header, nullptr);
    ui::node* tag = keyed(f, "host", header);
    ASSERT_NE(tag, nullptr);
    const ui::Color col = hostColor(f.pal, *mini);
    // The tag's background is the machine's own colour at 14 percent opacity, so it has to follow
    // hostColor.
    EXPECT_EQ(tag->bg, col.Alpha(0.14f));
    // A node without an opacity of its own counts as fully opaque, which is what a connected
    // machine expects.
    EXPECT_EQ(tag->opacitySet ? tag->opacity : 1.0f, conn != connReady ? 0.55f : 1.0f);
    EXPECT_EQ(tag->description, a.hostTip(*mini));
    const std::string word = a.hostStatusWord(*mini);
    // Searched inside the group header, because the machine's own row has a dot labelled with the
    // same word.
    ui::node* dot = ui::testing::findNode(header, [&](ui::node* n) { return n->label == word; });
    EXPECT_EQ(dot != nullptr, conn != connReady);
  }
}

// Entries come in two kinds. Starting the daemon and installing are left out unless the status
// calls for them, while the update entry is always there and merely goes grey, both when the
// machine is neither connected nor incompatible and while an action runs.
TEST(HostMenu, EntriesAndWhenTheyAreEnabled) {
  struct row {
    const char* name;
    connState conn;
    std::string status, busy;
    // Kept apart from off because these two entries follow the connection alone: enabled when it
    // is connReady and grey in the other rows.
    bool open;                        // new session and open project
    std::vector<std::string> hidden;  // entries left out
    std::vector<std::string> off;     // entries shown but disabled
  };
  // This label contains the machine's name, so it must be made with the name given to remote
  // below.
  const std::string update = loc::HostUpdateAction("box");
  const std::vector<row> rows = {
      {"connected", connReady, "up", "", true, {loc::HostStartDaemon(), loc::HostInstallKelvo()}, {}},
      {"not connected", connFailed, "unreachable", "", false, {loc::HostStartDaemon(), loc::HostInstallKelvo()},
       {update}},
      {"no daemon", connConnecting, "no_daemon", "", false, {loc::HostInstallKelvo()}, {update}},
      {"no kelvo", connConnecting, "no_kelvo", "", false, {loc::HostStartDaemon()}, {update}},
      {"incompatible", connVersion, "incompatible", "", false, {loc::HostStartDaemon(), loc::HostInstallKelvo()},
       {}},
      {"busy without daemon", connConnecting, "no_daemon", "start", false, {loc::HostInstallKelvo()},
       {loc::HostStartDaemon(), update}},
      {"busy without kelvo", connConnecting, "no_kelvo", "install", false, {loc::HostStartDaemon()},
       {loc::HostInstallKelvo(), update}},
      {"busy updating", connVersion, "incompatible", "update", false,
       {loc::HostStartDaemon(), loc::HostInstallKelvo()}, {update}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    sidebarWin f;
    App& a = *f.s.a;
    hostPtr h = f.remote("box", r.conn);
    h->rep.Status = r.status;
    h->busy = r.busy;
    const auto es = collectMenu([&](ui::Menu& m) { a.hostMenu(m, h); });
    for (const std::string& label :
         {loc::ActionNewSession(), loc::ActionOpenProject(), loc::HostReconnect(), loc::HostStartDaemon(),
          loc::HostInstallKelvo(), update, loc::HostColor(), loc::HostCopyAddress(), loc::HostSettings(),
          loc::HostRemove()}) {
      SCOPED_TRACE(label);
      const menuEntry* e = entryOf(es, label);
      // A hidden entry must be missing altogether; finding it disabled would be a failure.
      if (std::find(r.hidden.begin(), r.hidden.end(), label) != r.hidden.end()) {
        EXPECT_EQ(e, nullptr);
        continue;
      }
      ASSERT_NE(e, nullptr);
      bool on = std::find(r.off.begin(), r.off.end(), label) == r.off.end();
      // Overrides the result of the off list for the two entries that the open field decides.
      if (label == loc::ActionNewSession() || label == loc::ActionOpenProject()) on = r.open;
      EXPECT_EQ(e->enabled, on);
    }
  }
}

APP_TEST(HostMenu, ChoicesThatActAtOnce) {
  sidebarWin f;
  App& a = *f.s.a;
  hostPtr h = f.remote("box", connReady);
  h->rep.Addr = "me@box:22";
  // Builds the entries from the machine as it is at that moment, so the change of connection
  // further down shows in the next choice.
  auto menu = [&](ui::Menu& m) { a.hostMenu(m, h); };
  ASSERT_TRUE(chooseMenu(menu, loc::HostCopyAddress()));
  // The address is copied as reported, user and port included.
  EXPECT_EQ(a.copyText, "me@box:22");
  ASSERT_TRUE(chooseMenu(menu, loc::HostSettings()));
  EXPECT_EQ(a.ss().page, "hosts");
  EXPECT_NE(a.setWin, nullptr);

  // A disabled entry does nothing.
  h->conn = connFailed;
  // Emptied first, so that whatever the earlier choices queued is not taken for an effect of the
  // disabled entry.
  a.later.clear();
  EXPECT_FALSE(chooseMenu(menu, loc::ActionNewSession()));
  EXPECT_TRUE(a.later.empty());
}

APP_TEST(HostMenu, TheColourSubmenu) {
  sidebarWin f;
  App& a = *f.s.a;
  settings::Settings cur = a.set.Clone();
  // The entry is spelt "Box" while the machine is "box"; a colour chosen in the menu must still
  // reach this entry.
  cur.Hosts = {{.Name = "Box", .Addr = "me@box", .Color = "teal"}};
  a.apply(cur, true);
  hostPtr h = f.remote("box", connReady);
  // The colour is held twice, in the settings and on the machine itself. Both start as teal, and a
  // choice has to change both.
  h->cfg.Color = "teal";
  auto menu = [&](ui::Menu& m) { a.hostMenu(m, h); };

  // Returns the labels of all checked colours and checks the submenu's make-up on the way. As the
  // result is a list, no mark or two marks at once fail the comparison just as a wrong one does.
  auto marks = [&] {
    std::vector<std::string> out;
    const auto es = collectMenu(menu);
    const menuEntry* sub = entryOf(es, loc::HostColor());
    EXPECT_NE(sub, nullptr);
    int subAt = -1;
    std::vector<std::string> labels;
    for (size_t i = 0; i < es.size(); i++) {
      // Finds the submenu's index by identity, since entries name their parent by index. entryOf
      // points into es, so the comparison holds as long as es is not changed.
      if (&es[i] == sub) subAt = static_cast<int>(i);
      // The test for a found submenu keeps entries from being collected while subAt is still -1.
      // The submenu's own entry comes before its children, so none of them is missed.
      if (es[i].parent == subAt && subAt >= 0) {
        labels.push_back(es[i].label);
        // The separator has an empty label and is no check item, but it stays in the list so that
        // its place is compared too.
        if (!es[i].label.empty()) {
          EXPECT_EQ(es[i].type, vexa::platform::kCheckbox) << es[i].label << ": a check item";
        }
        if (es[i].checked) out.push_back(es[i].label);
      }
    }
    std::vector<std::string> want{loc::HostColorAuto(), ""};
    for (std::string_view n : settings::HostColors) want.push_back(colorLabel(n));
    EXPECT_EQ(labels, want) << "auto, a separator, then the eight colours in order";
    return out;
  };
  EXPECT_EQ(marks(), std::vector<std::string>{loc::ColorTeal()});

  ASSERT_TRUE(chooseMenu(menu, loc::HostColorAuto()));
  EXPECT_EQ(h->cfg.Color, "");
  // Automatic is stored as an empty colour, not as the name of the colour worked out.
  EXPECT_EQ(a.set.Hosts.at(0).Color, "");
  // A bare machine with the same name and no colour set: its colour name is the derived one, which
  // the test can compare without spelling it out.
  host plain;
  plain.name = "box";
  EXPECT_EQ(hostColorName(*h), hostColorName(plain)) << "derived from the name again";
  EXPECT_EQ(marks(), std::vector<std::string>{loc::HostColorAuto()});

  ASSERT_TRUE(chooseMenu(menu, loc::ColorPurple()));
  // Going from automatic to a named colour moves the mark; the automatic entry must not stay
  // checked beside it.
  EXPECT_EQ(h->cfg.Color, "purple");
  EXPECT_EQ(marks(), std::vector<std::string>{loc::ColorPurple()});
}

}  // namespace
}  // namespace dravo::app
