#pragma once

// The app's one application object: the main window and the tray, the hosts with their
// connections and the merged state of their daemons, the selection, the settings and the
// preference file. Its fields are read and written on the UI thread only; work that waits
// runs on tasks of its own and hands its result back through update.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/json.h"
#include "base/timer.h"
#include "cmd/dravo/browser/browser.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/counted.h"
#include "cmd/dravo/core/toasts.h"
#include "cmd/dravo/keys/helpview.h"
#include "cmd/dravo/keys/keynames.h"
#include "cmd/dravo/keys/owner.h"
#include "cmd/dravo/keys/palitems.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/panes/arrange.h"
#include "cmd/dravo/panes/header.h"
#include "cmd/dravo/panes/panes.h"
#include "cmd/dravo/panes/workspaces.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/sidebar/usage.h"
#include "cmd/dravo/tools/copymode.h"
#include "cmd/dravo/tools/findbar.h"
#include "cmd/dravo/tools/quick.h"
#include "cmd/dravo/tools/scrollback.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/methods.h"
#include "internal/dravo/client/params.h"
#include "internal/dravo/client/remotefs.h"
#include "internal/dravo/client/stream.h"
#include "internal/dravo/client/transfers.h"
#include "internal/dravo/proto/proto.h"
#include "internal/dravo/settings/settings.h"
#include "internal/markdown/markdown.h"
#include "internal/tape/commands.h"
#include "vexa/menu.h"

namespace vexa {
class Window;
class Tray;
namespace ui {
class Context;
class Element;
class MenuItem;
class Menu;
struct InputEvent;
}  // namespace ui
namespace terminal {
struct Theme;
struct Font;
struct Options;
class Terminal;
}  // namespace terminal
namespace transfer {
class Data;
}  // namespace transfer
}  // namespace vexa
namespace kelvo::config {
class Watcher;
}  // namespace kelvo::config

namespace dravo::app {

class App;
struct palette;
struct searchMenu;
struct settingsState;
struct termEntry;
class gated;

// A host's connection state.
enum connState : int {
  connConnecting = 0,  // not connected yet, connecting, or waiting for the link to come up
  connReady = 1,       // connected: the host has a client
  connVersion = 2,     // the link reports another version of kelvo there
  connFailed = 3,      // the dial or the link failed; err says why
  connAlias = 4,       // the same daemon as an earlier host; never dialled
};

// What a failed dial of a host whose link is up says.
enum dialClass : int {
  dialOK = 0,        // nothing special
  dialStopped = 1,   // the host's daemon is not running
  dialProtocol = 2,  // the host's daemon speaks another version of the control protocol
};

// The local daemon is redialled this many times after a failed dial.
inline constexpr int localRetries = 3;

// Reports are fetched this often while another machine is known.
inline constexpr base::Duration hostsEvery = std::chrono::seconds(60);
// The least time between two retry requests for one host.
inline constexpr base::Duration pokeEvery = std::chrono::seconds(5);

// The local daemon the app lost its connection to, while the redial has not settled
// whether it is still there: its process id from the handshake (0 when it gave none) and the
// ids of the sessions it held.
struct lostDaemon {
  int64_t pid = 0;
  std::vector<std::string> sessions;
};

// A local daemon that ended under the app, as the window tells it: how many of its sessions
// ended, and whether another daemon answers in its place.
struct daemonLoss {
  int ended = 0;
  bool replaced = false;
};

// One daemon connection: the local daemon (empty name) or another machine reached through
// the local daemon's link.
struct host {
  std::string name;
  settings::Host cfg;
  client::HostReport rep;
  std::shared_ptr<client::Client> cl;
  connState conn = connConnecting;
  std::string err;
  dialClass dialFail = dialOK;
  std::string daemonApp;
  std::string daemonFP;
  client::HostFacts info;
  int retries = 0;
  int64_t gen = 0;
  bool dialing = false;
  bool loaded = false;
  std::vector<proto::Conversation> convs;
  uint64_t convGen = 0;
  bool convKnown = false;
  bool convAsked = false;
  std::optional<std::string> viewSent;
  // The state reports in flight by key, each with the newest one waiting for it.
  struct report {
    std::string method;
    base::json::Value params;
    std::function<void(base::Status)> done;
  };
  std::map<std::string, std::optional<report>> reporting;
  std::string busy;
  base::MonoTime poked{};
  std::string alias;
  // Local daemon only. While lost is set the redial starts no daemon: one that comes back with
  // the same process is the same daemon; another one, or none, means the sessions ended, which
  // loss then tells until the person starts kelvo or works on. restarting: the app itself
  // restarts the daemon, so its drop is no loss.
  std::optional<lostDaemon> lost;
  std::optional<daemonLoss> loss;
  bool restarting = false;

  bool remote() const { return !name.empty(); }
  bool windows() const { return remote() && info.os == "windows"; }
  const std::string& addr() const { return rep.Addr; }
  // The name, or "This computer" for the local host.
  std::string label() const;
  std::string version() const { return rep.DaemonVersion.empty() ? daemonApp : rep.DaemonVersion; }
  // Where pane streams of this host are opened.
  std::unique_ptr<client::Dialer> dialer() const;
  // Which way an automatic split of the pane would go (down, known), from the client's
  // tiling engine; (false, false) without a client.
  std::pair<bool, bool> autoSplitDown(const std::string& session, const std::string& pane) const;
  // A folder of this machine with its home written "~".
  std::string shortDir(std::string_view dir) const;
  // A name inside a folder of this machine.
  std::string joinPath(std::string_view dir, std::string_view name) const;
};
using hostPtr = std::shared_ptr<host>;

// The agent-spawn sheet's last choices for a folder.
struct spawnPreset {
  std::string Agent;
  std::string Model;
  bool Folder = false;
  int64_t Attempts = 0;
  std::string Host;
  std::string Base;
  bool operator==(const spawnPreset&) const = default;
};
BASE_JSON_FIELDS(spawnPreset, (Agent, "agent", omitempty), (Model, "model", omitempty),
                 (Folder, "thisFolder", omitempty), (Attempts, "attempts", omitempty),
                 (Host, "host", omitempty), (Base, "base", omitempty))

inline constexpr float defaultSidebar = 268, minSidebar = 200, maxSidebar = 440;
inline constexpr float defaultFont = 13;

// The preference file "app.json": window and sidebar preferences.
struct prefs {
  std::string Selected;
  float SidebarWidth = 0;
  bool SidebarHidden = false;
  std::map<std::string, bool> Collapsed;
  float FontSize = 0;
  std::string Side;
  std::string SideTab;
  float RightWidth = 0;
  float SideWidth = 0;
  bool EndedOpen = false;
  bool ArchivedOpen = false;
  std::map<std::string, spawnPreset> Spawn;
  bool operator==(const prefs&) const = default;
};
BASE_JSON_FIELDS(prefs, (Selected, "selected", omitempty), (SidebarWidth, "sidebarWidth", omitempty),
                 (SidebarHidden, "sidebarHidden", omitempty), (Collapsed, "collapsed", omitempty),
                 (FontSize, "fontSize", omitempty), (Side, "side", omitempty),
                 (SideTab, "sideTab", omitempty), (RightWidth, "rightWidth", omitempty),
                 (SideWidth, "sideWidth", omitempty), (EndedOpen, "endedOpen", omitempty),
                 (ArchivedOpen, "archivedOpen", omitempty), (Spawn, "spawn", omitempty))

// The preferences after reading: widths and sizes within their bounds.
void clampPrefs(prefs& p);

// The split divider being dragged.
struct layoutDrag {
  std::string session;
  std::string split;
  double ratio = 0;
};

// One sidebar group: a project of one machine with its sessions in state order, or the
// machine's sessions of no project it knows (the "other" group, whose project has no id).
struct group {
  hostPtr host;
  proto::Project project;
  std::vector<proto::Session> sessions;
  bool first = false;
};
// The group's key in the preference "collapsed".
std::string groupKey(const group& g);

// The main window's one confirmation dialog; open while it is shown.
struct confirmation {
  bool open = false;
  std::string title;
  std::string detail;
  std::string action;
  bool destroy = false;
  std::function<void()> run;
  std::string alt;
  std::function<void()> altRun;
  bool altDestroy = false;
};

// A form of the hosts settings page; empty: cleared and, for the editor, closed.
struct hostDraft {
  std::string name;
  std::string addr;
  std::string err;
  std::string editing;  // the editor's host; empty while no editor is open
  bool busy = false;
};

// A playing tape's stop, set by Escape in the window or when its pane goes; it wakes the
// player from a pause at once.
class tapeStop {
 public:
  void set();
  bool isSet() const { return set_.load(); }
  // Waits up to d or until the stop is set; whether it is set.
  bool pause(base::Duration d);
  // Whether a player waits in a pause now.
  bool pausing();

 private:
  std::atomic<bool> set_{false};
  int pausing_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
};

// The longest pause a tape's Sleep or step delay gets: longer ones are cut to it, so that a
// mistyped "Sleep 100h" cannot hold a player for days.
inline constexpr base::Duration tapePauseMax = std::chrono::minutes(10);

// The pause after a command: a Sleep's own duration, else the command's delay, at most
// tapePauseMax.
base::Duration tapePause(const kelvo::tape::Command& c);

// Where a tape plays: its session and the pane focused when it began, and its stop.
struct tapePin {
  std::string sid;
  std::string pane;
  std::shared_ptr<tapeStop> stop;
};

// One pane of the state with its session; pane points into the app's state.
struct panePlace {
  std::string sid;
  const proto::Pane* pane = nullptr;
};

// Exploring the sidebar's sessions by keyboard: the session the cursor is on.
struct sidebarKeys {
  bool on = false;
  std::string cursor;
};

// The dialog of transfers between machines.
struct transfersPanel {
  bool open = false;
  vexa::ui::ScrollState scroll;
};

// One transfer between machines as the local daemon lists it: the members the app reads.
// A size of 0 or below is unknown; the time stamp only orders rows.
struct xferRow {
  std::string ID;
  std::string Name;
  client::Endpoint Src, Dst;
  std::string Final;
  std::string State;
  int64_t Size = 0, Done = 0;
  std::string Error;
  int64_t Created = 0;
  // "done", "failed" or "cancelled".
  bool ended() const { return State == "done" || State == "failed" || State == "cancelled"; }
};
BASE_JSON_FIELDS(xferRow, (ID, "id"), (Name, "name"), (Src, "src"), (Dst, "dst"), (Final, "final", omitempty),
                 (State, "state"), (Size, "size"), (Done, "done"), (Error, "error", omitempty),
                 (Created, "created"))

// The local daemon's transfers as last listed, newest first; the ids whose end was seen
// (announced once a list had come before); whether a list has come since start.
struct transfers {
  std::vector<xferRow> rows;
  std::set<std::string> told;
  bool known = false;
};

// What a copy of path is called: its last element, backslashes read as slashes and
// trailing slashes dropped ("." for an empty path, "/" for slashes only).
std::string transferName(std::string_view path);

// The folder picker over one machine's folders; closed when empty.
struct folderPicker {
  bool open = false;
  hostPtr host;
  std::optional<client::FSList> list;
  std::string err;
  int64_t gen = 0;
  std::string query;
  int64_t index = 0;
  bool hidden = false;
  smoothScroll scroll;  // the list's wheel glide
  bool reveal = false;
};

// One row of the folder picker.
struct pickerItem {
  std::string name;
  std::string path;
  bool repo = false;
  bool up = false;  // the parent folder
};

// An ended conversation and the machine that lists it.
struct hostEnded {
  hostPtr h;
  proto::Conversation c;
};

// The open new-worktree dialog: the branch typed, the host the session is made on and the
// creation parameters prepared when it opened.
struct worktreeAsk {
  bool open = false;
  std::string branch;
  hostPtr host;
  client::CreateParams p;
};

// The open inline prompt: one line of text for run, which saving calls once.
struct promptState {
  bool open = false;
  std::string title;
  std::string detail;
  std::string value;
  std::string placeholder;
  bool note = false;  // the session's note, else a name
  std::function<void(const std::string&)> run;
  bool selected = false;  // the initial select-all was done
  // A letter was typed or replayed, or the selection moved: the initial value no longer goes
  // at the first letter.
  bool typed = false;
};

// The hover peek of a picture named in a terminal (the preview's).
struct peekState;

// What a test hangs on its App (a recorder, a road's own state); the app itself asks nothing
// of it any more: every part it once stood in for is the App's own code.
class Later {
 public:
  virtual ~Later() = default;
};

// Where posted work runs: the main thread's queue in the program, the test's own in tests.
class uiQueue {
 public:
  virtual ~uiQueue() = default;
  // Runs fn on the UI thread, in posting order; never blocks.
  virtual void post(std::function<void()> fn) = 0;
};

// What an App is made with.
struct appDeps {
  base::Clock* clock = nullptr;          // default: the system clock
  base::Scheduler* scheduler = nullptr;  // default: the system scheduler
  std::unique_ptr<Later> later;          // default: a Later that does nothing
  // Dialling the local daemon (the client's Connect) and another machine (ConnectHost).
  std::function<base::Result<std::shared_ptr<client::Client>>(bool noStart)> connect;
  std::function<base::Result<std::shared_ptr<client::Client>>(const std::string& host)> connectHost;
  // Runs an app method on a client and gives its result (default: the client's dispatch);
  // called on tasks.
  std::function<base::Result<base::json::Raw>(client::Client&, const std::string& method,
                                              const base::json::Value& params)>
      method;
  // Opening a pane's stream (the client's AttachVia).
  std::function<base::Result<std::shared_ptr<client::Stream>>(const client::Dialer&, std::string_view)> attach;
  // Runs once the start-up's ready work is done, as an item of its own on the main loop.
  std::function<void(App&)> ready;
};

class App : public std::enable_shared_from_this<App> {
 public:
  explicit App(appDeps deps);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- Window and activity.
  std::shared_ptr<vexa::Window> win;
  bool winOpen = false;
  std::shared_ptr<vexa::Tray> tray;
  bool active = true;
  bool focused = true;
  bool quitting = false;
  // Follows kelvo's configuration for the settings kept there; none until the main window
  // first opened.
  std::shared_ptr<kelvo::config::Watcher> cfgWatch;

  // --- Hosts and merged state.
  std::vector<hostPtr> hosts;
  // Found by views of ids too: the sidebar asks for a few rows' machines every frame, and
  // keeps the answers while the count of writes stands.
  countedMap<std::string, hostPtr> owner;
  // The hosts' projects and sessions; the sessions count their writes, so that the sidebar
  // sees in one compare that they stayed as they were.
  struct mergedState {
    std::vector<proto::Project> Projects;
    countedList<proto::Session> Sessions;
    std::string Viewed;
    int64_t Started = 0;
    uint64_t Conversations = 0;
  };
  mergedState st;
  bool loaded = false;
  std::map<std::string, proto::Status> statuses;
  int64_t badge = -1;
  std::atomic<int64_t> hostsWatch{0};
  std::atomic<bool> hostsTicking{false};
  std::mutex hostsMu;
  std::string hostsKey;                               // under hostsMu
  std::map<std::string, client::HostReport> hostsLast;  // under hostsMu
  // Report requests in the order they were asked, and the newest one taken (under hostsMu):
  // an answer older than one already taken is dropped.
  std::atomic<uint64_t> hostsAsked{0};
  uint64_t hostsTaken = 0;
  bool hostsKnown = false;
  client::HostReport localLoad;

  // --- Settings and preferences.
  prefs pr;
  settings::Settings set;
  settings::Settings applied;
  std::vector<std::string> problems;
  // Saves that failed while nothing newer was saved to the same file: what the settings
  // window tells is not saved. The app's own settings stay in force for the run (onDisk is
  // what their file held then, so that only an outside change of it replaces them); the
  // four kept in kelvo's configuration go back to what kelvo has, which is what it acts on.
  struct unsavedSettings {
    std::string app;    // the settings file's error
    std::optional<settings::Settings> onDisk;
    std::string kelvo;  // kelvo's configuration's
  };
  unsavedSettings unsaved;
  // A save of the settings file failed (saved: a later one succeeded); UI thread.
  void settingsNotSaved(const std::string& why, settings::Settings onDisk);
  void settingsSaved();
  // A change for kelvo's configuration was not saved (told, outside the settings window, by
  // the toast, else "Couldn't save the settings"), or one was; UI thread.
  void kelvoNotSaved(const std::string& why, std::string told = {});
  void kelvoSaved();
  // The settings window's shortcut recording: the action id, empty when none.
  std::string recording;

  // --- The settings window (settings*.cc): the window while open, its state for the life
  // of the app.
  std::shared_ptr<vexa::Window> setWin;
  settingsState& ss();
  // Opens the window on a page (empty: the last one shown), or brings it forward.
  void openSettings(const std::string& page);
  void closeSettings();
  bool settingsFocused();
  void retitleSettings();
  // The settings window, when open, draws again.
  void redrawSettings();
  // Reads the local daemon's state line for the settings window on a task.
  void refreshService();

  // --- Selection, messages and deferred work.
  std::string selected;
  std::optional<layoutDrag> drag;
  // Notices for the main window's next frame.
  pendingNotices pendingToast;
  bool calm = false;
  int64_t calmHeld = 0;
  std::vector<std::function<void()>> later;

  // --- Toasts of cockpit cards: toast id to the key of the card that asked for it, and the
  // key of the card the cockpit shows in this frame (the frame empties it first, the cockpit
  // sets it while it builds its card).
  std::map<std::string, std::string> promptToasts;
  std::string cardKey;
  // Closes the prompt toasts whose card is no longer shown; after the frame's tree is built.
  void dropStalePromptToasts(vexa::ui::Context& c);
  // Says the stored files found unreadable since the last frame (base::TakeSetAside), each
  // in a notice that stays: which file, where it was kept, what its reader still took back.
  void sayStoredFaults(vexa::ui::Context& c);
  // From now on a stored file found unreadable on any thread asks the main window for a frame.
  void wakeForStoredFaults();

  // --- The agent cockpit (cockpit/): its record, the fetch and the daemon's events.
  cockpit ck;
  // The agent list's handle while the cockpit shows; null otherwise.
  vexa::ui::Handle* listRef() { return ck.open ? &ck.fleetFocus : nullptr; }
  int64_t ckFetches = 0;  // fetches started, for the tests
  void toggleCockpit();
  void closeCockpit();
  void refreshCockpit();
  void cockpitEvent(const proto::DaemonEvent& ev);
  // A fetch's result on the UI thread: the error text, or the agents and items.
  void ckFetched(std::string err, std::vector<client::Agent> agents, std::vector<client::AttentionItem> items);
  // The local client while it is up; null otherwise.
  std::shared_ptr<client::Client> ckClient() const;
  // An agent verb for the person on a task; done gets its reply on the UI thread.
  void ckVerb(std::string verb, base::json::Object args, std::function<void(base::Result<base::json::Raw>)> done);
  // Rows and their holds (rows.cc); c null outside a frame.
  int ckHoldGroup(vexa::ui::Context* c, const std::string& key, int want, const std::pair<std::string, bool>& st,
                  base::MonoTime now);
  std::pair<std::string, bool> ckShownStatus(const client::AttentionItem* it, const client::Agent& ag);
  std::vector<ckRow> buildCockpitRows(vexa::ui::Context* c);
  // Selection and row actions (actions.cc).
  const ckRow* ckSelected() const;
  const client::Agent* ckSelectedAgent() const;
  void ckSelect(const ckRow& r);
  void ckClamp();
  void ckMove(int d);
  void ckMoveBy(int d, int to);
  void goToAgent(const client::Agent& ag);
  void ckSettle();
  void ckUndoSettle();
  void ckSnooze();
  void ckDismiss();
  void ckAdvanceAfter(const client::Agent& ag);
  void ckTakeAdvance(vexa::ui::Context& c);
  void ckAnswered(const client::AttentionItem& it, const client::Agent& ag);
  void ckKeepAnswered();
  // The count of what needs the person, and the jump to the next of it.
  int needsCount();
  void jumpToAttention();
  void goToNeed(const ckNeed& n);
  void ckTakeJump();
  // The name a row shows for an agent.
  std::string ckAgentName(const client::Agent& ag) const { return app::ckAgentName(ag, ck.letters); }
  // Answering (cockpit/answer.cc, approval.cc, confirm.cc, heldedit.cc, focus.cc).
  bool ckAnswer(const std::string& d);
  void ckOpenReason();
  void ckSend(const client::AttentionItem& it, const client::Agent& ag, const std::string& d, const std::string& message);
  bool ckCanReject();
  void ckReject();
  void ckPromptToast(const std::string& text);
  void ckFetchPeek(const client::Agent& ag, const client::AttentionItem& it);
  std::vector<std::string> ckOptions(const client::AttentionItem& it, const ckPeek* peek);
  std::string ckDecisionKey(const std::string& d);
  bool ckCardOpensPane(const client::AttentionItem& it);
  bool ckCardAllows(const client::AttentionItem& it);
  void ckNoteHeld(const client::AttentionItem& it);
  bool ckHoldEnded(const client::AttentionItem& it);
  std::string monoFamily() const;
  void approvalCard(vexa::ui::Context& c, const palette& pal, const client::Agent& ag, const client::AttentionItem& it);
  void ckReasonField(vexa::ui::Context& c, const palette& pal, const client::AttentionItem& it);
  void ckAllowChord();
  void ckAskFor(int what);
  bool ckQuestionKeys(vexa::ui::Context& c, const vexa::ui::Element& col);
  void ckQuestionRun();
  bool ckQuestionLine(vexa::ui::Context& c, const palette& pal);
  bool ckDraftWaiting();
  // The selected agent's draft when it holds something to send as a prompt; else null.
  std::shared_ptr<ckDraft> ckWaitingDraft();
  // Whether the selected agent has an open item a sent reply would wait behind.
  bool ckDraftAsks();
  void ckApprovalsOffLine(vexa::ui::Context& c, const palette& pal, const client::AttentionItem& it,
                          const client::Agent& ag);
  void ckTurnOnApprovals();
  CkEditView ckEditView(const client::AttentionItem& it, int width);
  void ckFetchEdit(const client::AttentionItem& it);
  void ckEditShown(const client::AttentionItem& it, const std::string& sha, int width, int from, int to);
  std::optional<std::string> ckEditAllowSHA(const client::AttentionItem& it);
  const kelvo::integration::EditBody* ckKeptEdit(const client::AttentionItem& it);
  ckEditTitleParts ckEditTitle(const client::AttentionItem& it, const std::string& tool, const std::string& path,
                               const std::string& cwd);
  void ckEditBlock(vexa::ui::Context& c, const palette& pal, const client::AttentionItem& it);
  bool ckEndedEdit(vexa::ui::Context& c, const palette& pal, const client::AttentionItem& it);
  int ckEditCells(float boxW);
  // One cell of the code font at 12, into ck.cellW.
  void ckMeasureCell(vexa::ui::Context& c);
  // The command of a card in its code box: cut after a few rows with a way to read it whole.
  void ckCommandBlock(vexa::ui::Context& c, const palette& pal, const std::string& key, std::string_view command);
  // Whether the card with that key showed its command cut: allowing it then takes a second action.
  bool ckCommandCut(const std::string& key) const;
  // An overlay covers the cockpit's card, or the window does not show.
  bool ckCovered();
  void cockpitFocus(vexa::ui::Context& c, const palette& pal);
  std::string ckTabFor(const ckRow& r);
  void ckSetTab(const std::string& t);
  void ckStepTab(int d);
  // The cockpit's view: 0 the agent list, 1 the task board, 2 mail for the person.
  void ckSetView(int v);
  // Opens the cockpit on the mail for the person.
  void openMailView();
  // The header's board and mail buttons; the mail button counts the mail that needs you.
  void ckViewButtons(vexa::ui::Context& c, const palette& pal);
  int mailNeeds() const;
  // Draws the card stack's agents layer instead of the cockpit's card, for tests.
  std::function<void(vexa::ui::Context&, const palette&)> centreForTests;
  // Draws a side view's card instead of the viewer, for tests of where the work card puts it.
  std::function<void(vexa::ui::Context&, const palette&, const proto::Session&, float width)> viewerForTests;
  std::pair<std::string, vexa::ui::Color> ckStatePill(const palette& pal, const client::Agent& ag,
                                                      const client::AttentionItem* it);
  // Starting agents (cockpit/spawn*.cc): the "New agent" sheet, its presets, the folder
  // probe and rankings, and the start of one agent or a fan-out.
  void newAgent();
  // The sheet over the window while the cockpit shows and a sheet is open.
  void spawnView(vexa::ui::Context& c, const palette& pal);
  // The display name of the session a sheet's label names; the label itself when none does.
  std::string spawnSessionLabel(const std::string& label);
  void newAgentFor(const std::string& session, const std::string& id, const std::string& title);
  void spawnClose();
  void spawnApplyPreset(spawnSheet& s, const spawnPreset& p);
  void spawnSavePreset(spawnSheet& s, bool announce);
  void spawnSetWhere(spawnSheet& s, const std::string& where);
  void spawnPickMachine(spawnSheet& s, int64_t i);
  void spawnSetAttempts(spawnSheet& s, int64_t n);
  // The folder and session label a new sheet starts from.
  std::pair<std::string, std::string> spawnFolder(bool cockpitOpen);
  // A name from the task no agent and no named window has yet.
  std::string spawnAgentName(const std::string& task) const;
  void applySpawnInfo(uint64_t gen, spawnInfo info);
  void spawnSeen(spawnSheet& s);
  void spawnSortAgents(spawnSheet& s);
  void spawnRank(spawnSheet& s);
  void spawnStart();
  void applySpawnStarted(const spawnSheet* s, const spawnStarted& out);
  // The app's own search path, which starts and the installed test read.
  std::string spawnPath() const;
  // Where task images are written (the cache's "dravo/task-images").
  std::string spawnImageDir() const;
  int64_t spawnProbes = 0;  // folder probes started, for the tests
  // Keys (cockpit/listkeys.cc).
  bool ckProse(const std::string& text);
  void toReply(const std::string& key, const std::string& text);
  bool replyNow(const std::string& key, const std::string& text);
  bool ownedKeys(const vexa::ui::Element& el);
  bool listKey(vexa::ui::Modifiers mods, vexa::ui::Key key);
  bool chordKey(vexa::ui::Modifiers mods, vexa::ui::Key key);
  bool ckChordKeys(const vexa::ui::Element& el);
  void runChord(int id);
  void cockpitKeys(vexa::ui::Context& c, const vexa::ui::Element& list);
  bool ownListKey(vexa::ui::Context& c, const vexa::ui::Element& list);
  // The card (card.cc, rowviews.cc, hints.cc); the centre width its layout follows.
  float ckCentreW() const;
  void cockpitCard(vexa::ui::Context& c, const palette& pal, vexa::ui::TitleBar bar, float shown);
  void cockpitHeader(vexa::ui::Context& c, const palette& pal, vexa::ui::TitleBar bar, float shown);
  void cockpitFleet(vexa::ui::Context& c, const palette& pal, bool shown, float width);
  void cockpitEmpty(vexa::ui::Context& c, const palette& pal);
  void focusColumn(vexa::ui::Context& c, const palette& pal);
  void ckHead(vexa::ui::Context& c, const palette& pal, const ckRow& r);
  void ckMore(vexa::ui::Context& c, const palette& pal, const ckRow& r);
  void ckRowView(vexa::ui::Context& c, const palette& pal, const ckRow& r);
  void ckRowMenu(vexa::ui::Menu& m, const ckRow& r);
  void cockpitHints(vexa::ui::Context& c, const palette& pal);
  void ckAllHints(const std::function<void(const std::string&, const std::string&)>& hint);
  void agentsRow(vexa::ui::Context& c, const palette& pal);
  // The thread tab (thread/): the transcript fetch and cache, and the thread's views.
  ckThread* threadOf(const client::Agent& ag);
  bool threadErrored(const std::string& key);
  void dropOldThreads();
  void fetchThread(const client::Agent& ag, bool fresh);
  void fetchOlder(ckThread& t);
  // Whether the local integration of the harness is reported missing; read again in the
  // background every 30 seconds. c null outside a frame.
  bool integrationMissing(vexa::ui::Context* c, const std::string& harness);
  std::map<std::string, bool> integMissing;
  base::MonoTime integAt{};
  bool integReading = false;
  int64_t transcriptAsks = 0;  // newest-page requests started, for the tests
  // The open tab's view, and whether the thread tab shows no items (a card stands under it).
  void ckTabView(vexa::ui::Context& c, const palette& pal, const std::string& tab, const client::Agent& ag);
  bool threadEmpty(const client::Agent& ag);
  void threadView(vexa::ui::Context& c, const palette& pal, const client::Agent& ag);
  void ckEmptyThread(vexa::ui::Context& c, const palette& pal, const std::string& title, const std::string& detail);
  void itemView(vexa::ui::Context& c, const palette& pal, ckThread& t, const ckItem& it, const std::string& mono);
  void foldItem(vexa::ui::Context& c, const palette& pal, ckThread& t, const ckItem& it,
                const std::function<void()>& head, const std::function<void()>& body);
  void toolsItem(vexa::ui::Context& c, const palette& pal, ckThread& t, const ckItem& it, const std::string& mono);
  void toolItem(vexa::ui::Context& c, const palette& pal, ckThread& t, const ckItem& it, const std::string& mono);
  void todosItem(vexa::ui::Context& c, const palette& pal, const ckItem& it);
  void editItem(vexa::ui::Context& c, const palette& pal, ckThread& t, const ckItem& it, const std::string& mono);
  void runItem(vexa::ui::Context& c, const palette& pal, ckThread& t, const ckItem& it, const std::string& mono);
  // The cockpit's markdown (thread/markdown.cc): a block list, one block at a list depth, a
  // list item, a code block with its copy button, a table.
  void markdownView(vexa::ui::Context& c, const palette& pal, const std::vector<kelvo::markdown::Block>& blocks,
                    const std::string& mono);
  void mdBlock(vexa::ui::Context& c, const palette& pal, const kelvo::markdown::Block& b, const std::string& mono,
               int depth);
  void mdItem(vexa::ui::Context& c, const palette& pal, const kelvo::markdown::Block& b, const std::string& mono,
              int depth);
  void codeBlock(vexa::ui::Context& c, const palette& pal, const kelvo::markdown::Block& b, const std::string& mono);
  void mdTable(vexa::ui::Context& c, const palette& pal, const kelvo::markdown::Block& b, const std::string& mono);
  // The compact diff of an edit, cut after 12 lines unless all are asked for.
  // With span, only those lines are laid out, spaces of the same height standing for the rest.
  void diffView(vexa::ui::Context& c, const palette& pal, const transcript::Diff& d, bool all, const std::string& mono,
                ckLineSpan* span = nullptr);
  void diffWidthSeen(vexa::ui::Context& c, uint64_t id, float w);
  std::map<uint64_t, float> diffW;
  std::array<vexa::ui::Color, 15> syntaxColors(vexa::ui::Context& c, const palette& pal);
  // The reply box (thread/reply.cc): the box drawn last, its handle (null while not shown),
  // its draft's text (null for none), its agent's key, the caret request, and its keys:
  // (handled, changed), the new text in text when changed.
  ckReply& replyState();
  vexa::ui::Handle* replyRef();
  std::string* replyText();
  std::string replyAgent();
  void replyToEnd();
  std::pair<bool, bool> replyKey(vexa::ui::Modifiers mods, vexa::ui::Key key, std::string& text);
  std::pair<bool, bool> replyKeyFor(const client::Agent& ag, const std::shared_ptr<ckDraft>& d, bool mail,
                                    vexa::ui::Modifiers mods, vexa::ui::Key key, std::string& text);
  // The agent's box sends its text as mail from now on.
  void replyAsMail(const std::string& agentKey);
  void replyBox(vexa::ui::Context& c, const palette& pal, const client::Agent& ag);
  void replyBoxBody(vexa::ui::Context& c, const palette& pal, const client::Agent& ag, const std::shared_ptr<ckDraft>& d);
  void sendAsChip(vexa::ui::Context& c, const palette& pal, const client::Agent& ag, bool mail, const std::string& label);
  void imageChip(vexa::ui::Context& c, const palette& pal, ckDraft& d, size_t i);
  // Images into a draft: from the clipboard (whether it offered one), dropped files, bytes.
  bool pasteImageInto(ckDraft& d);
  void addImageFiles(ckDraft& d, const std::vector<std::string>& paths);
  void addImage(ckDraft& d, std::string name, std::string bytes);
  // Sending (thread/send.cc): the box's Send, a prompt at once or queued, the queue.
  bool ckCardWaits(const client::Agent& ag) const;
  void sendBox(const client::Agent& ag, const std::shared_ptr<ckDraft>& d, bool mail);
  void sendReply(const client::Agent& ag, const std::shared_ptr<ckDraft>& d, bool now);
  void fetchQueued(const client::Agent& ag);
  void queuedRows(vexa::ui::Context& c, const palette& pal, const client::Agent& ag, bool cardWaits);
  void sendQueuedNow(const client::Agent& ag, const std::string& id, const std::string& text);
  void cancelQueued(const client::Agent& ag, const std::string& id);
  // The task board (thread/board*.cc): the fetch of its rows, its view, its keys, and the card
  // actions, each a verb for the person followed by a new fetch.
  void fetchBoard();
  void boardFetched(std::string err, std::vector<TaskRow> rows, bool failed);
  // The board's selected card while the cockpit shows the board and lists it; null otherwise.
  const TaskRow* boardSelected() const;
  // The add-card box is open on the board the cockpit shows: it has the keyboard.
  bool boardTyping() const;
  void boardView(vexa::ui::Context& c, const palette& pal, const std::string& session);
  void boardEdge(vexa::ui::Context& c, const palette& pal, ckBoard& b, int dir, int n);
  void boardColumn(vexa::ui::Context& c, const palette& pal, ckBoard& b, int index, std::string_view stage,
                   float width);
  void boardRail(vexa::ui::Context& c, const palette& pal, ckBoard& b, vexa::ui::Element col, int index,
                 std::string_view stage, int count);
  void boardCard(vexa::ui::Context& c, const palette& pal, ckBoard& b, const TaskRow& t);
  void boardAddBox(vexa::ui::Context& c, const palette& pal, ckBoard& b);
  // Cards dropped on a target move to the stage; the target's ring while one is over it.
  void boardDropOn(vexa::ui::Element target, const palette& pal, int stage);
  bool boardKeys(vexa::ui::Context& c, const vexa::ui::Element& el, ckBoard& b);
  void boardCardMenu(vexa::ui::Menu& m, const TaskRow& t);
  void moveCard(ckBoard& b, const std::string& id, const std::string& stage);
  void addCard(ckBoard& b, const std::string& stage, const std::string& title);
  // Adds the box's draft when it is not blank, then closes the box; false for a blank draft.
  bool boardAddDraft(ckBoard& b);
  void boardCloseBox(ckBoard& b);
  void takeCard(ckBoard& b, const TaskRow& t);
  void goToHolder(const TaskRow& t);
  // Review: the changes and checkpoints tabs (thread/review.cc, checkpoints.cc). What the
  // open tab needs is fetched when a tab opens and when the selection changes.
  ckTabs& tabsState();
  void ckTabOpened();
  // A verb for the local daemon on a task, with or without the nonce; done on the UI thread.
  void ckNoVerb(const std::string& verb, base::json::Object args, bool human,
                std::function<void(base::Result<base::json::Raw>)> done);
  void fetchAgentChanges(const client::Agent& ag);
  void changesView(vexa::ui::Context& c, const palette& pal, const client::Agent& ag);
  // A diff page for d (null: not loaded); notes shows the notes under each file, actions ends
  // the header row.
  void diffPage(vexa::ui::Context& c, const palette& pal, const client::Agent& ag, ckDiff* d, bool notes,
                const std::function<void()>& actions);
  void fileNotes(vexa::ui::Context& c, const palette& pal, const client::Agent& ag, ckDiff& d, const ckFile& f);
  void reviewNote(const client::Agent& ag, base::json::Object p);
  void sendReview(const client::Agent& ag);
  void fetchCheckpoints(const client::Agent& ag);
  void chooseCheckpoint(const client::Agent& ag, ckCheckpoints& cp, int n);
  void checkpointsView(vexa::ui::Context& c, const palette& pal, const client::Agent& ag);
  void restoreCheckpoint(const client::Agent& ag, ckCheckpoints& cp);
  int64_t changeFetches = 0;  // changes fetches started, for the tests
  // Compare (thread/compare.cc, compareview.cc): a fan-out's attempts side by side, read by
  // generation, the judge, the keep in three steps and going to an attempt's pane; the dialog
  // over the window while the cockpit is open.
  void openCompare();
  void compareFetch();
  void applyCompare(uint64_t gen, base::Result<ckCompareResult> got);
  void compareEvent(const std::string& session);
  void compareJudge();
  void compareKeep(bool confirmed);
  void compareKeepNow();
  void compareGo();
  void compareView(vexa::ui::Context& c, const palette& pal);
  void compareKeys(vexa::ui::Context& c, vexa::ui::Element panel, ckCompare& cmp, int n);
  void compareHeader(vexa::ui::Context& c, const palette& pal, ckCompare& cmp);
  void compareVerdict(vexa::ui::Context& c, const palette& pal, ckCompare& cmp);
  void compareFoot(vexa::ui::Context& c, const palette& pal, ckCompare& cmp);
  void compareAttempt(vexa::ui::Context& c, const palette& pal, ckCompare& cmp, int i, float w,
                      const ckFanAttempt& at);
  int64_t compareReads = 0;  // comparison reads started, for the tests
  // Mail (thread/mail.cc, mailview.cc): the mail of every local session, read afresh; an
  // agent's mail tab, one message's card, a reply as the person and the compose row; the
  // answered mail marked read; held mail released; the mail for the person and its keys.
  ckMail& mailState();
  void fetchMail();
  void mailView(vexa::ui::Context& c, const palette& pal, const client::Agent& ag);
  void mailCard(vexa::ui::Context& c, const palette& pal, ckMail& m, bool in, const ckMsg& msg);
  void mailReplyTo(ckMail& m, const ckMsg& msg);
  // The local agent that sent a message, or null.
  const client::Agent* ckMailSender(const ckMsg& msg) const;
  void mailCompose(vexa::ui::Context& c, const palette& pal, ckMail& m, const std::string& sess, const std::string& to,
                   const std::string& name);
  void sendMail(const std::string& sess, const std::string& to, ckMail& m);
  void mailAnswered(const std::string& sess, const std::string& from, const std::string& name);
  void mailReplied(ckMail& m, const std::string& sess, int64_t id);
  void ckPassHeld(const client::AttentionItem& it);
  void humanMailView(vexa::ui::Context& c, const palette& pal);
  void mailKeys(vexa::ui::Context& c, const vexa::ui::Element& col, ckMail& m, const std::vector<ckMsg>& mine);
  // The compose row has the keyboard.
  bool mailComposing() const;
  // The details panel (cockpit/side.cc) and its rows for an agent: key and value.
  void cockpitSide(vexa::ui::Context& c, const palette& pal);
  std::vector<std::pair<std::string, std::string>> ckDetails(const client::Agent& ag) const;

  // --- Searchable popups (controls.h): their state by popup key, made on first use.
  std::map<std::string, std::shared_ptr<searchMenu>> menus;
  searchMenu& searchMenuOf(const std::string& key);
  // A searchable list of options; custom, when given, names an extra row offering the typed
  // text; choose gets the option picked when it differs from value. The trigger.
  vexa::ui::Element searchPopup(vexa::ui::Context& c, const std::string& key, const std::string& value,
                                const std::vector<std::string>& options, float width,
                                const std::function<std::string(const std::string&)>& custom, const palette& pal,
                                const std::function<void(const std::string&)>& choose);

  // --- Construction.
  // newApp's steps after the record exists.
  void init();

  // --- The update path (any thread).
  // Runs fn on the UI thread, then asks the main window for a frame; dropped before the
  // main window first exists.
  void update(std::function<void()> fn);
  // From now on posted work is dropped, also work that holds the App itself: what the App
  // was made with (a test's clock and scheduler) may be gone before that work runs.
  void stop() { stopped_ = true; }
  // Where update posts; set when the main window is first made (tests set their own).
  void setQueue(std::shared_ptr<uiQueue> q);
  void toast(std::string text) { pendingToast.add(std::move(text)); }
  // What says a notice in the main window's toast, or the settings window's, while the app
  // lives: for hooks that run later, as a field's paste hook.
  std::function<void(std::string)> toaster();
  std::function<void(std::string)> settingsToaster();
  void defer_(std::function<void()> fn) { later.push_back(std::move(fn)); }
  // Starts fn on a task of its own. The task holds the App until fn returns: tasks refer to
  // it by reference and post into it, so it cannot end under them.
  void go(std::function<void()> fn);
  // Stopped once the App asks its tasks to end (at quit); tasks that wait long watch it.
  std::stop_token taskStop() const { return running_->stop.get_token(); }
  // Asks every task to end: taskStop fires, and so does the preview each has open.
  void stopTasks() { running_->stop.request_stop(); }
  // Waits until every task go started has returned, at most for limit; whether they all did.
  bool waitTasks(base::Duration limit);
  // Before the App's owner lets it go: posted work is dropped from now on, the tasks are asked
  // to stop, the connections to the daemons close (tasks wait on them), and the tasks are
  // waited for, at most for limit; whether they all returned.
  bool endTasks(base::Duration limit);
  // Runs fn on the UI thread after d.
  void after(base::Duration d, std::function<void()> fn);

  // --- Preferences.
  void loadPrefs();
  void savePrefs();

  // --- Daemon messages and state.
  void event(const hostPtr& h, const std::shared_ptr<client::Client>& cl, const proto::Message& m);
  void setState(const hostPtr& h, proto::State st);
  void notify(bool first);
  void showNotification(const std::string& id, const std::string& title, const std::string& body);
  void updateTitle();
  bool watching(const std::string& id);
  // The merged session with that id, or null.
  const proto::Session* sessionByID(std::string_view id) const;

  // --- Hosts.
  const hostPtr& local() const { return hosts.front(); }
  hostPtr hostOf(std::string_view id) const;
  hostPtr hostNamed(std::string_view name) const;
  settings::Host hostPrefs(std::string_view name) const;
  std::vector<proto::Session> sessionsOf(const hostPtr& h) const;
  std::vector<proto::Project> projectsOf(const hostPtr& h) const;
  bool allLoaded() const;
  bool listed(const hostPtr& h) const;
  void connectHost(const hostPtr& h);
  void connected(const hostPtr& h, int64_t gen, std::shared_ptr<client::Client> cl,
                 std::optional<base::Error> err);
  void retryLater(const hostPtr& h);
  void reconnect(const hostPtr& h);
  void disconnected(const hostPtr& h, const std::shared_ptr<client::Client>& cl);
  // Nothing answers where the lost local daemon was: its sessions leave the window, which says
  // they ended.
  void daemonStopped(const hostPtr& h);
  // The first state of the daemon that answered after a loss: counts the sessions it lacks.
  void settleLoss(const hostPtr& h, const proto::State& in);
  // Starts kelvo again after a loss and connects to it.
  void startAfterLoss(const hostPtr& h);
  void closeHost(const hostPtr& h);
  void dropTerms(const hostPtr& h);
  void mergeState(const hostPtr& h, const std::vector<proto::Project>& projects,
                  const std::vector<proto::Session>& sessions);
  void reselect();
  void refreshHosts();
  void refreshHostsOn(const std::shared_ptr<client::Client>& cl);
  void watchHosts(const std::shared_ptr<client::Client>& cl);
  void tickHosts(const std::shared_ptr<client::Client>& cl);
  // The next tick of a report chain, hostsEvery from now.
  void armTick(const std::weak_ptr<client::Client>& cl, int64_t chain);
  void applyHosts(std::vector<client::HostReport> reports, client::HostReport load);
  void followLink(const hostPtr& h);
  void pokeHost(const hostPtr& h);
  // Every pokeEvery while the pane's stream has lost its link: pokes the pane's host when
  // the pane is on screen.
  void pokeWhileLost(const std::string& id, const std::shared_ptr<client::Stream>& stream);
  void syncHosts();
  std::string hostedName(const proto::Session& s);
  // A new pane beside the focused one of the session, running on that machine.
  void newPaneOn(const std::string& session, const std::string& hostName);
  // Chooses the machine's colour (empty: derived from its name); kept and applied at once.
  void setHostColor(const hostPtr& h, const std::string& color);

  // --- Other machines in the sidebar: the machines section, its rows, the texts that
  // describe a machine and its menu (machines.cc).
  void machinesSection(vexa::ui::Context& c, const palette& pal, int gi, int* n);
  void machineRow(vexa::ui::Context& c, const palette& pal, const hostPtr& h);
  void loadMeter(vexa::ui::Context& c, const palette& pal, const client::HostReport& r);
  void hostTag(vexa::ui::Context& c, const palette& pal, const hostPtr& h);
  void hostState(vexa::ui::Context& c, const palette& pal, const hostPtr& h);
  void hostFixes(vexa::ui::Context& c, const palette& pal, const hostPtr& h);
  vexa::ui::Color hostDotColor(const palette& pal, const host& h) const;
  std::string hostStatusWord(const host& h) const;
  std::string hostSummary(const host& h) const;
  std::string hostTip(const host& h) const;
  std::string hostProblem(const host& h) const;
  std::string hostVersionDetail(const host& h) const;
  // The status line of the hosts settings page.
  std::string hostStatus(const host& h) const;
  void hostMenu(vexa::ui::Menu& m, const hostPtr& h);
  void colorMenu(vexa::ui::Menu& m, const hostPtr& h);

  // --- What is done to other machines: reconnecting, the kelvo command lines that add,
  // remove, start, install and update them, and paths their panes print (hostacts.cc).
  void reconnectHost(const hostPtr& h);
  confirmation removeHostConfirmation(const hostPtr& h);
  void removeHost(const std::string& name);
  // Runs kelvo with args on a task; h (may be null) is no longer busy once done (UI thread)
  // has the outcome; the host reports are fetched then and a second later.
  void hostsCLI(const hostPtr& h, std::function<void(base::Status)> done, std::vector<std::string> args);
  void startHostDaemon(const hostPtr& h);
  void offerInstall(const hostPtr& h);
  void offerHostUpdate(const hostPtr& h);
  // A path or file address that pane (or session) id of h printed.
  void openRemotePath(const hostPtr& h, const std::string& id, const std::string& link);
  // The hosts settings page's forms: adding a machine and editing one's address.
  hostDraft hostAdd;
  hostDraft hostEdit;
  void addHost();
  void saveHost(const hostPtr& h);

  // --- Actions and menus.
  vexa::MenuItemPtr item(const std::string& id);
  std::vector<vexa::MenuItemPtr> items(const std::vector<std::vector<std::string>>& groups);
  std::string keys(const std::string& id) const;
  vexa::ui::MenuItem& menuShortcut(vexa::ui::MenuItem& it, const std::string& id) const;
  vexa::MenuPtr menu();
  std::vector<vexa::MenuItemPtr> layoutMenu();
  std::vector<vexa::MenuItemPtr> workspaceMenu();
  // The menus again after a change of language.
  void rebuildMenus();

  // --- Window and tray.
  void openWindow();
  // The look both of the app's windows share: vibrancy, developer tools and the title bar.
  void windowChrome(vexa::WindowOptions& o) const;
  void applyTray();
  vexa::MenuPtr trayMenu();
  void changeAppIcon();
  void showWindow();
  void windowClosed();
  void lastWindowClosed();
  // Whether a tray icon that shows keeps the app when its window closes.
  bool trayKeeps();
  // The app's own quit (its menu, its tray): unsaved edits are asked about first.
  void askQuit();
  void installCLI();

  // --- The main window's frame (frame.cc, winctl.cc).
  // The window's view function.
  void view(vexa::ui::Context& c);
  bool sidebarShown() const { return !pr.SidebarHidden && (!leftCrowded || leftForced); }
  float rightWidth() const { return pr.RightWidth != 0 ? pr.RightWidth : defaultSidebar; }
  bool rightShown();
  // Where toasts go: a rectangle, or none (zero) for the default place.
  std::optional<vexa::ui::Rect> toastBox();
  void toggleSidebar();
  void resizeHandle(vexa::ui::Context& c, const palette& pal);
  // wholeDetail: the detail is a reason to read whole (emptyBlock).
  void message(vexa::ui::Context& c, const palette& pal, std::string_view title, std::string_view detail,
               std::string_view action, const std::function<void()>& fn, bool wholeDetail = false);
  bool cmdHeld(vexa::ui::Context& c);
  void mainControls(vexa::ui::Context& c, const palette& pal, float edge);
  void controlsRoom(vexa::ui::Context& c, float gap);
  bool leftCrowded = false;
  bool leftForced = false;
  bool panesCrowded = false;
  bool crowdedLast = false;
  std::pair<float, float> winSeen{0, 0};
  std::pair<float, float> winGrew{0, 0};
  std::optional<palette> lastPal;
  vexa::ui::Theme winTheme;  // the window theme of the last frame, alive through its pass
  float sideDrag = 0;
  base::MonoTime cmdAt{};
  std::map<std::string, std::string> sbLabels;
  std::string previewKey;
  bool previewShown = false;
  sideSlide sidebarSlide;
  struct chrome chrome;
  sideState side;
  std::shared_ptr<peekState> peek;  // the hover peek of a picture; none while none shows
  // The hover peek (preview/peek.cc): a link under the pointer in a pane's terminal, whether
  // it was drawn in this frame (clearing the mark), and closing it.
  void imagePeek(const std::string& pane, const std::string& link, vexa::ui::Rect linkRect, vexa::ui::Rect termRect);
  bool peekShown();
  void closePeek();
  debugCard dbg;

  // --- Sessions, selection and session commands (sessions.cc), and the dispatcher
  // (dispatch.cc).
  confirmation confirm;
  std::string renaming;
  std::string renamingProject;
  std::string renameBuf;
  int renameFrames = 0;

  // The session to change, or null: counts as a write of the sessions.
  proto::Session* editSession(std::string_view id) {
    for (auto& s : st.Sessions) {
      if (s.ID == id) return &s;
    }
    return nullptr;
  }
  std::vector<group> hostGroups(const hostPtr& h) const;
  std::vector<group> groups() const;
  // The session ids the sidebar shows, in its order: folded groups left out, except the
  // selected session.
  std::vector<std::string> visibleOrder() const;
  void selectSession(const std::string& id);
  // Tells every connected daemon which of its sessions the person looks at.
  void reportView();
  // Sends an app method to the host that owns id, or to h, without waiting; done (on the
  // UI thread) gets the outcome, else a failure is toasted.
  void call(std::string_view id, const std::string& method, base::json::Value params,
            std::function<void(base::Status)> done = nullptr);
  void callOn(const hostPtr& h, const std::string& method, base::json::Value params,
              std::function<void(base::Status)> done = nullptr);
  // Reports a state the daemon keeps (the work area's grid, a page's address) under a key:
  // one call in flight a key and machine, the newest waiting for it. Calls run on threads
  // of their own, so two sent at once could arrive in either order and leave the daemon the
  // older. A report replaced while it waited is never sent and its done never runs.
  void reportOn(const hostPtr& h, const std::string& key, const std::string& method, base::json::Value params,
                std::function<void(base::Status)> done = nullptr);
  void newSession(const std::string& projectID);
  void newSessionOn(const hostPtr& h, const std::string& projectID);
  // Creates a session on a task and shows it when the daemon answers; expand names a group
  // to unfold.
  void create(const hostPtr& h, client::CreateParams p, const std::string& expand);
  void addPending(const hostPtr& h, const proto::Session& s);
  void openProject();
  void openProjectAt(const hostPtr& h, const std::string& dir);
  // Opens each folder as a project with a session of its own, on a task; results from
  // before a reconnect of the host are dropped.
  void openProjectDirs(const hostPtr& h, const std::shared_ptr<client::Client>& cl, std::vector<std::string> dirs,
                       bool local);
  void closeSession(std::string id, bool ask);
  void endSession(std::string id, client::CloseParams p);
  // Asks the session's host what removing its worktree would lose, then asks the person
  // (cockpit/worktree.cc).
  void askCloseWorktree(const std::string& id);
  // The new-worktree dialog (cockpit/worktree.cc): opened on the selected session's host,
  // drawn among the overlays; while it exists it has the keyboard.
  std::optional<worktreeAsk> wtAsk;
  void newWorktreeSession();
  void worktreeView(vexa::ui::Context& c, const palette& pal);
  bool worktreeOpen() const { return wtAsk.has_value(); }
  // Asks about the sessions' unsaved edits, then closes them all and runs then.
  void closeAllSessions(const group& g, std::function<void()> then = {});
  void commitRename();
  void commitProjectRename();
  void moveSession(const std::string& id, const std::string& project);
  void selectOffset(int d);
  bool jumpTo(const std::function<bool(const proto::Session&)>& want);
  void toggleProject(const std::string& key);
  void quitAndEnd();
  int busyCount(const hostPtr& h) const;
  std::string quitAllDetail(int64_t n, bool otherHosts) const;
  void restartDaemon();
  // The lead pane runs a program that has not exited.
  static bool busy(const proto::Session& s);
  // Performs an action of the action table by id; unknown ids do nothing.
  void run(const std::string& id, const std::map<std::string, std::string>& args = {});
  // --- The left sidebar (sidebar.cc), its session rows (sessionrows.cc), the session menu,
  // footer and status icons (sessionmenu.cc), the rail sections (rail.cc) and the agent rows
  // and session names (agentrows.cc).
  // The cockpit's needs of this frame, and the duplicate-name counts by (host, name).
  std::vector<ckNeed> sbNeeds;
  std::map<std::pair<std::string, std::string>, int> sbSeen;
  // The room of an empty line in the list's session rows, plain and in a message's weight,
  // measured by the first row of the frame that needs it: 0 until then.
  float sbEmptyLine[2] = {0, 0};
  bool usageOpen = false;
  void sidebar(vexa::ui::Context& c, const palette& pal, vexa::ui::TitleBar bar);
  void groupView(vexa::ui::Context& c, const palette& pal, const group& g, int gi, int* n);
  void groupMenu(vexa::ui::Menu& m, const group& g);
  // The open rename field of a session or project: Enter commits, Escape cancels, and a field
  // seen three frames without focus commits.
  void renameField(vexa::ui::Context& c, const palette& pal, float size, int weight, const std::string& placeholder,
                   bool project);
  // on: the session's machine when the caller knows it; kept: the row's texts, when the
  // caller keeps them between frames.
  void sessionRow(vexa::ui::Context& c, const palette& pal, const proto::Session& s, int* n, bool nested,
                  const hostPtr* on = nullptr, keptRowTexts* kept = nullptr);
  // The row's name text; lone: the name is its line alone, not built (an invalid element)
  // while the line's width is not known.
  vexa::ui::Element nameCell(vexa::ui::Context& c, const palette& pal, const proto::Session& s, bool nested,
                             bool lit, const std::string& letter, float room, bool lone = false);
  void sessionMenu(vexa::ui::Menu& m, const proto::Session& s);
  void sidebarFooter(vexa::ui::Context& c, const palette& pal);
  // A chip of n sessions; is picks the sessions a click goes through.
  void footerChip(vexa::ui::Context& c, const palette& pal, const std::string& st, bool unread, int64_t n,
                  const std::function<bool(const proto::Session&)>& is, vexa::ui::Color fg,
                  const std::function<std::string(int64_t)>& say, const std::string& hint,
                  const std::function<void()>& jump);
  void footerNote(vexa::ui::Context& c, const palette& pal, vexa::ui::Color dot, const std::string& label);
  // What the footer's chips count: waiting, working, and idle unread sessions, skipping
  // machines that are not up.
  struct chipCounts {
    int64_t waiting = 0, working = 0, done = 0;
  };
  chipCounts countChips() const;
  void railSearch(vexa::ui::Context& c, const palette& pal);
  void needsSection(vexa::ui::Context& c, const palette& pal);
  void moreRow(vexa::ui::Context& c, const palette& pal, const std::string& key, const std::string& label,
               const std::function<void()>& fn);
  void railRows(vexa::ui::Context& c, const palette& pal, const proto::Session& s);
  // The plain panes to list under a session and their folder details.
  std::pair<std::vector<const proto::Pane*>, std::vector<std::string>> shellPanes(const proto::Session& s);
  std::map<std::string, int> paneRank(const proto::Session& s) const;
  void paneRow(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p,
               const std::string& detail, bool focused, const hostPtr& h);
  void newSessionRow(vexa::ui::Context& c, const palette& pal);
  void filesRow(vexa::ui::Context& c, const palette& pal);
  // The attempt letter of a named local session.
  std::string railLetter(const proto::Session& s);
  std::vector<sbAgent> sessionAgents(const proto::Session& s, const std::vector<ckNeed>& needs);
  // A local agent's attention item: the first one of its session and pane that is not an
  // outbox entry; null for none.
  const client::AttentionItem* attentionOf(const client::Agent& ag);
  int sessionNeeds(const proto::Session& s);
  void agentRow(vexa::ui::Context& c, const palette& pal, int agent, const ckNeed* need);
  void showInCockpit(const std::string& key);
  // Rebuilds sbLabels: the second and later unnamed sessions of one name on one machine.
  const std::map<std::string, std::string>& sessionLabels();
  std::string railTitle(const proto::Session& s, bool nested) const;
  bool sessionMarked(const proto::Session& s);
  // The session's machine, when the caller has it, spares a lookup.
  sessionText sessionLines(const proto::Session& s, const std::optional<proto::GitInfo>& g, bool nested,
                           const host* on = nullptr);

  // --- The command palette's entries and ranking (palitems.cc).
  paletteState pal;
  // Opens the palette on everything: a fresh state, then the conversations.
  void openPalette();
  // The fresh state of every opening: a new generation, the list's scroll kept.
  void resetPalette();
  // The entries of the current mode, unranked.
  std::vector<paletteItem> paletteItems();
  std::vector<paletteItem> sessionItems();
  std::vector<paletteItem> paneItems();
  // The entries that match the query, best first.
  std::vector<paletteItem> paletteRanked();
  // Selects the session and focuses the pane, which may lie in another workspace.
  void jumpToPane(const std::string& sid, const std::string& pane);

  // --- The palette's dialog and the confirmation dialog (palview.cc).
  struct {
    base::MonoTime at{};  // the first frame after the first state; zero before
    bool done = false;
  } palWarm;
  bool palEnter = false;  // Enter reached the palette's field since its last frame
  // The palette when open; runs the chosen entry once it closed.
  void paletteView(vexa::ui::Context& c, const palette& pal);
  // The pending confirmation; the keyboard goes back to the terminal once it closed.
  void confirmView(vexa::ui::Context& c, const palette& pal);
  // Draws *pending and runs what was chosen; true once it closed, *pending then reset. keys,
  // when given, receives the cancel button and answers a key replayed into the dialog.
  bool confirmDialog(vexa::ui::Context& c, const palette& pal, confirmation* pending,
                     const std::function<vexa::ui::Key(vexa::ui::Element)>& keys);
  // The element swallows the printable keys, plain and shifted, each audited with why.
  void dropTyped(vexa::ui::Element el, const std::string& why);
  // Measures the palette's texts once, shortly after the first state, so its first opening
  // is quick.
  void warmPalette(vexa::ui::Context& c);

  // --- The window's own shortcuts (chords.cc).
  // Text the next frame copies to the clipboard; empty when none waits.
  std::string copyText;
  // Every frame: the waiting copy, the palette's shortcuts, Cmd+1 to 9 and Ctrl+Tab.
  void shortcuts(vexa::ui::Context& c);
  void paletteShortcuts(vexa::ui::Context& c);
  // The label of the leader sequence bound to a kelvo action; empty when none.
  std::string prefixKeys(const std::string& action);
  // The loaded registry's key sequences by action, taken once per registry (kept, so that a
  // new one never takes its address).
  struct {
    std::shared_ptr<kelvo::config::KeybindRegistry> reg;
    std::map<std::string, std::vector<std::string>> byAction;
  } presses;

  // --- The palette's commands (palcmds.cc).
  std::vector<paletteItem> commandItems();

  // --- Terminal entries (terms.cc), applying and reloading settings (applyset.cc).
  // Pane id to its terminal entry; at most maxTerms of them beyond the panes on screen.
  std::map<std::string, std::shared_ptr<termEntry>> terms;
  // Closed terminals of panes that had the keyboard, kept until the next frame: the engine
  // still sends keys to their views until a frame is built without them, and a freed
  // terminal's view would drop them instead of handing them to the key owner.
  std::vector<std::shared_ptr<vexa::terminal::Terminal>> parting;
  // Pane ids, least recently used first; panes attached without a touch stand before the
  // touched ones.
  std::vector<std::string> lru;
  // The Scrollback setting, read by the streams' reader tasks.
  std::atomic<int64_t> scrollbackMiB{4};
  void ensureTerm(const std::string& id);
  void dropTerm(const std::string& id);
  std::vector<std::string> termPanes() const;
  // Marks a pane's terminal as the most recently used; the oldest go beyond maxTerms.
  void touch(const std::string& id);
  // The entry's terminal, else the quick terminal's when it shows the pane; null for none.
  std::shared_ptr<vexa::terminal::Terminal> termFor(const std::string& id);
  vexa::terminal::Font termFont() const;
  vexa::terminal::Options termOptions(const std::string& id, const std::shared_ptr<gated>& conn);
  // Sets every terminal's light and dark themes.
  void rethemeTerms(const std::shared_ptr<const vexa::terminal::Theme>& light,
                    const std::shared_ptr<const vexa::terminal::Theme>& dark);
  void zoom(int steps, bool reset);
  void applySettings(settings::Settings s);
  void apply(settings::Settings s, bool save);
  // Saving the settings file: a change is written once no other has come for settleSave, on a
  // task, one write at a time, so that a slider drag writes once at its end and not every
  // frame. flushSettings writes a value still waiting, on the calling thread, as at quit.
  struct settingsSave {
    std::mutex mu;
    std::condition_variable idle;
    std::optional<settings::Settings> pending;  // the newest value not yet being written
    bool due = false;      // it has settled
    bool writing = false;  // a write runs
    int writes = 0;        // files written
    bool failed = false;   // the last write failed
    base::Timer timer;
  };
  static constexpr base::Duration settleSave = std::chrono::milliseconds(400);
  std::shared_ptr<settingsSave> saver = std::make_shared<settingsSave>();
  void saveSettings(const settings::Settings& s);
  void flushSettings();
  // Whether a change is still to be written.
  bool settingsUnsaved();
  // Watches the settings file's folder for the life of the process (or until stop).
  void watchConfig(std::stop_token stop = {});
  void watchLinkedConfig(std::stop_token stop, const std::string& folder);
  // Loads the settings file and hands it to reloaded. Not on the UI thread.
  void reloadConfig();
  void reloaded(settings::Settings s, std::vector<std::string> found);
  bool openLink(const std::string& id, const std::string& link);
  std::string resolvePath(const std::string& id, const std::string& link) const;
  std::string workDir(const std::string& id) const;

  // --- The right side (side/): the files panel's listings and rows (files.cc), its file
  // operations (fileops.cc), the viewer's file, saving (edits.cc) and the backup (backup.cc).
  struct filesWalk {
    std::optional<proto::Pane> pane;
    std::string root;
    hostPtr h;
    std::vector<fileItem> rows;
    std::shared_ptr<dirList> top;  // the root's listing, null before one was asked for
    std::vector<std::string> dirs;  // listing keys of the folders reached, root first
    std::optional<base::Duration> wake;  // when a changed folder may be listed again
  };
  std::pair<std::optional<proto::Pane>, std::string> filesRoot(const proto::Session& s) const;
  // The panel's rows for this frame, fetching stale listings (at most filesAskCap at once).
  filesWalk filesRows(const proto::Session& s, bool working);
  std::shared_ptr<dirList> fetchDir(const hostPtr& h, const std::string& dir, bool ignored, const std::string& stamp);
  // Watches the folders of this machine that the panel shows, and lets go of the others.
  void followFolders(const filesWalk& w);
  // Stops every folder watch; the panel was not built in the last frame.
  void unfollowFolders();
  // A watch's word: its folder changed, or the watch ended.
  void folderChanged(const std::string& key, const std::shared_ptr<folderWatch>& fw, bool ended);
  // Watches the local file the viewer card shows, one at a time, so an unedited card follows
  // what another program writes.
  void followShownFile(const fileViewPtr& fv);
  // The shown file's watch's word: the file changed, or the watch ended.
  void shownFileChanged(const std::shared_ptr<folderWatch>& fw, bool ended);
  // Every cached listing is listed again when next reached (the window came back).
  void filesRefocused();
  void loadFile(const hostPtr& h, const fileViewPtr& fv, const std::string& stamp);
  // utf16: the text of bytes that are UTF-16, shown read-only in their place.
  void showFile(fileView& fv, std::string_view bytes, std::optional<std::string> utf16 = std::nullopt);
  // Loads the view's file when it is stale and not being edited; the viewer calls it every frame.
  // Loads the shown text when stale; with text false, re-checks the file's preview instead.
  void refreshFile(const proto::Session& s, const fileViewPtr& fv, bool text = true);
  void openView(const proto::Session& s, const std::string& kind, fileViewPtr file);
  // Closes the session's side view once unsaved edits were saved or dropped.
  void closeSide(const proto::Session* s);
  // Closes the session's side view when the side viewer has the keyboard; false when it
  // does not or the session has none open.
  bool closeSideView(const proto::Session& s);
  // The open step of a file row, and the tree's cursor moves and keys.
  void openRow(const std::string& session, const std::string& rootPane, const fileItem& row, bool focus);
  void filesMove(const proto::Session& s, const filesWalk& w, int d);
  bool filesKey(const proto::Session& s, const filesWalk& w, vexa::ui::Modifiers mods, vexa::ui::Key key);
  void startEdit(const proto::Session& s, const std::string& op, const fileItem* row);
  void commitName();
  void renamed(const hostPtr& h, const std::string& from, const std::string& to, const std::string& fromRel,
               const std::string& toRel);
  void askDelete(const std::string& pane, const fileItem& row);
  void deleteEntry(const hostPtr& h, const fileItem& row);
  // Moves a local entry to the Trash (tests set their own).
  std::function<base::Status(const std::string&)> trashItem;
  editTarget fileTarget(const fileViewPtr& fv);
  std::vector<editTarget> viewTargets(const sideView& v);
  // The modified targets that go with the session: its file view's, and the changed files
  // of its panes.
  std::vector<editTarget> sessionTargets(const proto::Session& s);
  std::vector<editTarget> allTargets();
  void saveFocused(const sideView& v);
  void saveTargets(std::vector<editTarget> ts, std::function<void()> then);
  void saveText(editTarget t, bool force, std::function<void(bool)> done);
  void askOverwrite(editTarget t, std::function<void(bool)> done);
  // A file gone from disk since it was shown: the offer to make it again with the edits, and
  // the making.
  void askRecreate(editTarget t, std::function<void(bool)> done);
  void recreate(editTarget t, std::function<void(bool)> done);
  void discard(const editTarget& t);
  void askToSave(std::vector<editTarget> ts, std::function<void()> then);
  // The same question before a session, the window or the app goes, saying so when the
  // backup could not keep the edits.
  void askToLeave(std::vector<editTarget> ts, std::function<void()> then);
  void readSideBackup();
  void restoreEdit(const std::string& kind, const std::string& host, const std::string& path,
                   vexa::editor::Buffer& buf, std::string& hash);
  // What this copy keeps: its views and unsaved texts, and the pending ones unless told not.
  viewerBackup backupNow(bool pending = true);
  // This copy's entries, and those of the file on disk it must keep (another copy's).
  viewerBackup mergeBackup(viewerBackup live, const viewerBackup& disk);
  // Reads, merges and writes the file under its folder's lock; a failure is logged and, when
  // tell, said in the window.
  void storeBackup(bool tell);
  std::string backupSig();
  // Once a frame: writes the backup after a quiet second.
  void backupTick(vexa::ui::Context& c);
  void backupQuit();
  // Writes the backup at once, without waiting for a quiet second.
  void backupWrite();
  // The view (view.cc): toggles, the sidebar column, the files tree and the viewer card.
  void toggleSide(const std::string& tab);
  void toggleRight();
  void focusFiles();
  void focusViewer();
  void rightHandle(vexa::ui::Context& c, float right);
  void tabButton(vexa::ui::Context& c, const palette& pal, const std::string& id, const std::string& label,
                 const std::string& tab);
  void rightSidebar(vexa::ui::Context& c, const palette& pal, const proto::Session& s);
  // The button that shows the right panel; an invalid element while the panel is shown.
  vexa::ui::Element showRightButton(vexa::ui::Context& c, const palette& pal);
  vexa::ui::Element treeRow(vexa::ui::Context& c, const palette& pal, int depth, bool current);
  vexa::ui::Element treeFolder(vexa::ui::Context& c, const palette& pal, const std::string& name,
                               const std::string& tip, int depth, bool open, bool faded,
                               const std::function<void()>& toggle);
  vexa::ui::Element treeEntry(vexa::ui::Context& c, const palette& pal, bool current,
                              const std::function<void()>& open, const fileItem& row);
  void nameRow(vexa::ui::Context& c, const palette& pal, const fileItem& row);
  void entryMenu(vexa::ui::Menu& m, const std::string& session, const std::string& pane, const fileItem& row);
  void filesSide(vexa::ui::Context& c, const palette& pal, const proto::Session& s);
  void sideEdge(vexa::ui::Context& c, const palette& pal, float row);
  void closeButton(vexa::ui::Context& c, const palette& pal, const std::string& label, bool dirty,
                   const std::function<void()>& action);
  void viewerHeader(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const vexa::ui::SVG& icon,
                    const std::string& title, bool dirty, const std::function<void()>& after,
                    const std::function<void()>& buttons);
  void viewerCard(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const sideView& v,
                  float width);
  void fileViewer(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const fileViewPtr& fv,
                  float width);
  // The changes (changes.cc): the scopes, the fetched lists, the tab and the viewer's diffs.
  std::pair<std::optional<proto::Pane>, std::optional<proto::Pane>> changesPanes(const proto::Session& s) const;
  changesFrame& changesFrameOf(vexa::ui::Context& c, const proto::Session& s);
  void fetchChanges(const std::string& scope, const std::string& stamp, const std::string& pane,
                    const std::string& base);
  bool changesNone(vexa::ui::Context& c, const palette& pal, const changesFrame& f);
  void changesSide(vexa::ui::Context& c, const palette& pal, const proto::Session& s);
  void changesViewer(vexa::ui::Context& c, const palette& pal, const proto::Session& s, float width);
  void gitChip(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p,
               const headerPlan& plan);
  // The viewer's changed files: loads due (at most diffAskCap at once, the files in view
  // first: shown holds the first and last of them), one load, applying it.
  void syncFiles(vexa::ui::Context& c, const std::string& scope, const proto::Pane& pane, const std::string& root,
                 const std::vector<proto::GitFile>& files, std::pair<int, int> shown);
  void fetchFile(const std::shared_ptr<sideFile>& f, const std::string& known);
  void showText(sideFile& f, proto::GitText t);
  bool collapsedFile(const std::string& key, const proto::GitFile& g) const;
  // The viewer's rows of the frame's list: a header per file, its diff below when open.
  void changeRows(changesFrame& f);
  void foldAllButton(vexa::ui::Context& c, const palette& pal, const changesFrame& f);
  void fileHeader(vexa::ui::Context& c, const palette& pal, const changesFrame& f, const proto::GitFile& g,
                  const std::function<void()>& folding);
  void fileDiff(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const changesFrame& f,
                const std::shared_ptr<sideFile>& sf, float width);
  // The diff's options for this frame: font, colours, layout, editing, hunk actions.
  void diffOptions(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const std::shared_ptr<sideFile>& sf,
                   float width);
  // Writes a reverted hunk's new text to the file, with the hash it was shown with.
  void writeBack(const std::shared_ptr<sideFile>& sf);
  editTarget diffTarget(const std::shared_ptr<sideFile>& sf);
  // The changes tab's tree of the frame's list.
  void changesTree(vexa::ui::Context& c, const palette& pal, const proto::Session& s, changesFrame& f);
  vexa::ui::Element treeFile(vexa::ui::Context& c, const palette& pal, const treeItem& it, const proto::GitFile& g,
                             bool current, const std::function<void()>& pick);
  // Opens the find of the side view's editor or focused diff when the viewer has the
  // keyboard; false when it has none to open.
  bool sideFind(const proto::Session& s);

  // --- The pane area (panes.cc), tiles (tiles.cc), focus, split, close and zoom (focus.cc),
  // the grid and the resize hold (grid.cc), the work card and empty states (work.cc).
  // Element handles by key, made on first use.
  std::map<std::string, vexa::ui::Handle, std::less<>> refs;
  vexa::ui::Handle& ref(std::string_view key) {
    if (auto it = refs.find(key); it != refs.end()) return it->second;
    return refs.try_emplace(std::string(key)).first->second;
  }
  // prefix + id in one buffer kept from frame to frame, for keys a frame makes per pane:
  // valid until the next call.
  const std::string& keyed(std::string_view prefix, std::string_view id) {
    keyBuf.assign(prefix).append(id);
    return keyBuf;
  }
  std::string keyBuf;
  std::map<std::string, vexa::ui::Rect> cardBox;
  vexa::ui::Rect area;
  std::string hoverPane;
  std::pair<float, float> hoverAt{0, 0};
  dropZone lastZone = zoneNone;
  base::MonoTime previewSince{};
  // Session id to the pane last focused in it.
  std::map<std::string, std::string> focus;
  std::string wantFocus;
  std::string focusNow;
  std::string focusPrev;
  std::map<std::string, bool> splitting;
  std::map<std::string, std::vector<std::function<void()>>> splitQueue;
  std::map<std::string, splitGuess> guesses;
  std::map<std::string, bool> narrowed;
  motionWatch motion;
  tilePlan laidTiles;
  sigKeep laidSig;
  bool settledZoom = false;
  cellSize cell;
  std::pair<int, int> grid{0, 0};
  std::pair<int, int> gridSeen{0, 0};
  float paintScale = 0;
  float screenScale = 0;

  void panes(vexa::ui::Context& c, const palette& pal, const proto::Session& s, bool right, vexa::ui::TitleBar bar,
             float shown);
  void workspacePanes(vexa::ui::Context& c, const palette& pal, const proto::Session& s, bool right,
                      vexa::ui::Element ws, vexa::ui::TitleBar bar, float shown);
  void divider(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const proto::LayoutPtr& node,
               const std::string& key, vexa::ui::Rect strip, float w, float h);
  void paneCard(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p, bool top,
                bool left, bool right, bool multi, vexa::ui::TitleBar bar, float shown);
  void followMouse(vexa::ui::Context& c, const proto::Session& s, const std::string& pane, vexa::ui::Element card,
                   bool hovered, bool focused);
  void dropPreview(vexa::ui::Context& c, const palette& pal, const std::string& target, dropZone zone);
  void movePane(const std::string& session, const std::string& dragged, const std::string& target, dropZone zone);
  void paneTerminal(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p, bool top);
  // Whether the link of a remote pane is down or its machine is not ready, which its badge says.
  bool linkLost(const std::string& pane, const termEntry& e);
  void linkBadge(vexa::ui::Context& c, const palette& pal, const std::string& pane, const termEntry& e);
  // The header bar of a terminal pane's card; whether the pane's grip is being dragged.
  bool paneHeader(vexa::ui::Context& c, const palette& pal, vexa::ui::TitleBar bar, float shown,
                  const proto::Session& s, const proto::Pane& p, bool top, bool left, bool right, bool multi,
                  bool focused, bool hovered);

  // --- The pane header and its width plan (header.cc), its chips, controls and number
  // labels (chips.cc).
  // What the header of p shows at its card's width; dir is the folder text as measured, pad
  // the header's left padding, corner the card touching the top right.
  headerPlan planHeader(vexa::ui::Context& c, const proto::Pane& p, const std::string& title, const std::string& dir,
                        bool showDir, bool sameGit, float pad, bool multi, bool corner);
  // The git chip's widths: full, at its least, and compact (0 when it has none).
  std::tuple<float, float, float> gitWidths(vexa::ui::Context& c, const proto::GitInfo& g);
  // The state chip's text (empty: no chip) and weight.
  std::pair<std::string, int> stateText(const proto::Pane& p);
  // A waiting pane's approval question as its verb and the rest; both empty when it is none.
  std::pair<std::string, std::string> paneNeedWords(const proto::Pane& p);
  // The machine a pane runs on.
  hostPtr paneHost(const proto::Pane& p) const;
  // sharedPlace of s, worked out again only when s is another session or the sessions were
  // opened for writing since: every header of a frame asks.
  const std::pair<std::string, std::string>& placeOf(const proto::Session& s);
  struct placeMemo {
    const proto::Session* s = nullptr;
    uint64_t changes = 0;
    std::pair<std::string, std::string> place;
  } lastPlace;
  // The texts every pane header shows the same: made again only when the shown language or
  // the shortcuts changed, looked at once a frame by view().
  struct headerTexts {
    textsMade made;
    std::string drag, foreground, splitRight, splitDown, zoom, showAll, close, showRight;
  } paneTexts;
  void makePaneTexts();
  // A card's last laid-out width, 0 before its first layout.
  float cardWidth(vexa::ui::Context& c, const std::string& pane);
  // What the top-right header keeps for the right panel's button and the window buttons.
  float cornerReserve();
  // The room the workspace strip takes in the top-left header, and whether it is compact.
  std::pair<float, bool> stripRoom(vexa::ui::Context& c, const proto::Session& s, const std::string& pane);
  // The left sidebar's buttons in the top-left header while the sidebar is hidden.
  void sidebarButtons(vexa::ui::Context& c, const palette& pal, vexa::ui::TitleBar bar, float shown,
                      const proto::Session& s, bool strip, bool compact);
  // Those buttons in a row keyed key, followed by what more builds; nothing once the sidebar
  // is half shown.
  void leftButtons(vexa::ui::Context& c, const palette& pal, vexa::ui::TitleBar bar, float shown,
                   const std::string& key, const std::function<void()>& more);
  void paneChips(vexa::ui::Context& c, const palette& pal, const proto::Pane& p, bool multi, const headerPlan& plan);
  void stateChip(vexa::ui::Context& c, const palette& pal, const proto::Pane& p, bool multi, const headerPlan& plan);
  void zoomChip(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p);
  // The status a pane's icon shows, whether unread, and whether it shows a status at all.
  std::tuple<std::string, bool, bool> paneMark(const proto::Pane& p);
  void paneIcon(vexa::ui::Context& c, const palette& pal, const proto::Pane& p, float size);
  void paneControls(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p,
                    bool show, bool multi);
  // The big number over a pane while the key mode shows pane labels.
  void paneLabel(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const std::string& id);

  void tiled(vexa::ui::Context& c, const palette& pal, vexa::ui::TitleBar bar, float shown, const proto::Session& s,
             bool right);
  void guessSplit(const proto::Session& s, const client::CreateParams& p);

  // The session's focused pane: the one last focused here while it exists, else the
  // daemon's, else the first.
  // Names the pane in the focus record or in s: copy it before either changes.
  const std::string& focusOf(const proto::Session& s) const;
  // The panes the session shows, which are the ones to attach.
  std::vector<std::string> shownPanes(const proto::Session& s) const;
  // The pane ids in the order focus cycles through.
  std::vector<std::string> paneOrder(const proto::Session& s) const;
  void setFocus(const proto::Session& s, const std::string& pane);
  void focusDirection(const std::string& direction);
  void cyclePane(int step);
  void splitPane(const proto::Session& s, const std::string& pane, const std::string& direction);
  void split(const proto::Session& s, client::CreateParams p);
  void replaceSession(const hostPtr& h, const proto::Session& s);
  void closePane(const proto::Session& s, const std::string& pane, bool ask);
  void closeFocused();
  void zoomPane(const proto::Session& s, const std::string& pane);
  void emptyWorkspace(vexa::ui::Context& c, const palette& pal, const proto::Session& s, vexa::ui::TitleBar bar,
                      float shown);

  // --- Arrange requests, the master line and arranged neighbours (arrange.cc), the arranged
  // layouts and their floating panes (floating.cc), the hidden strip and the drag ghost
  // (strip.cc).
  masterDrag mdrag;
  floatDrag fdrag;
  // The drawn session's panes that float.
  std::map<std::string, bool> floatHere;
  // While on, the pane cards other than the focused one are dimmed.
  bool spotlight = false;
  // Sends "arrange" for the session and its focused pane; fill sets the operation's extras.
  void arrange(const proto::Session& s, const std::string& op,
               const std::function<void(proto::ArrangeParams&)>& fill = nullptr);
  void masterLine(vexa::ui::Context& c, const palette& pal, const proto::Session& s, vexa::ui::Rect bounds);
  // The arranged pane next to from in a direction, empty for none.
  std::string arrangedNeighbour(const proto::Session& s, const std::string& from, const std::string& direction) const;
  bool isFloating(const std::string& pane) const;
  void arranged(vexa::ui::Context& c, const palette& pal, const proto::Session& s, bool right, vexa::ui::TitleBar bar,
                float shown);
  void arrangedPane(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const proto::Pane& p,
                    const proto::Rect& r, bool floating, bool right, vexa::ui::TitleBar bar, float shown,
                    vexa::ui::Rect bounds);
  void resizeEdges(vexa::ui::Context& c, const proto::Session& s, const proto::Pane& p);
  // Drives one drag handle of a floating pane; whether it takes part in a drag.
  bool dragFloat(vexa::ui::Context& c, const std::string& el, vexa::ui::Element handle, const proto::Session& s,
                 const proto::Pane& p, int edges);
  void snapPreview(vexa::ui::Context& c, const palette& pal, const proto::Session& s, vexa::ui::Rect bounds);
  // The strip of the panes that do not fit, in the order they were hidden; never empty.
  void hiddenStrip(vexa::ui::Context& c, const palette& pal, const proto::Session& s,
                   const std::vector<std::string>& hidden);
  // The ghost of a dragged pane inside the tile box area; shownAt holds the tiles' shown
  // rectangles and px turns one into pixels of the box.
  void dragGhost(vexa::ui::Context& c, const palette& pal, const proto::Session& s, vexa::ui::Element area,
                 const std::map<std::string, frac>& shownAt, const std::function<vexa::ui::Rect(const frac&)>& px);

  // The terminal cell for a font size and display scale, in points.
  std::pair<float, float> fontCell(float size, float scale);
  float displayScale();
  void reportGrid(vexa::ui::Context& c, const hostPtr& h, vexa::ui::Rect area);
  // Sends "grid"; (0, 0) repeats the last computed grid.
  void sendGrid(const hostPtr& h, int cols, int rows);
  // Pane resizes wait until at least now + d; a release ends the wait 40 ms from now.
  void holdLeases(base::Duration d);
  void releaseLeases();
  void watchPanes(const std::string& view, const std::string& layout);

  // The session the person works in, or null.
  const proto::Session* workSession();
  void card(vexa::ui::Context& c, const palette& pal, vexa::ui::TitleBar bar, float shown);
  void workCard(vexa::ui::Context& c, const palette& pal, vexa::ui::TitleBar bar, float shown);
  void emptyState(vexa::ui::Context& c, const palette& pal);

  // --- Usage: the sampler (usage.cc), the usage panel and an agent's usage line
  // (usagepanel.cc), and the tile map (tilemap.cc).
  usageSampler sampler;
  // The last view the sampler posted; none before the first.
  usagePtr usage;
  roduzState roduzS;
  // Every frame and after the panel opens or closes: starts, wakes or lets the sampler end.
  void syncUsage();
  // Wakes a running sampler without waiting.
  void nudgeUsage();
  // The sampler task's body.
  void usageLoop(const std::shared_ptr<usageWake>& wake);
  void usagePanel(vexa::ui::Context& c, const palette& pal);
  void agentUsage(vexa::ui::Context& c, const palette& pal, const client::Agent& ag);
  // The tile map of a session, or the mascot alone for none; a square keyed key.
  vexa::ui::Element roduz(vexa::ui::Context& c, const palette& pal, const std::string& key, float size,
                          const proto::Session* s);
  // --- Workspaces: switching, moving panes, the switch hold, the workspace bar and strip
  // (workspaces.cc), and the switch slide with the copies of left workspaces (slide.cc).
  std::map<std::string, wsHold> holds;   // by session id
  std::map<std::string, wsSlide> slides;  // by session id
  std::map<std::string, leftWS> wsLeft;   // by leftKey
  base::Timer leftPrune;
  // Switches the session to workspace n (1 to 9); nothing when it shows n already.
  void showWorkspace(const proto::Session& s, int n);
  void stepWorkspace(const proto::Session& s, int d);
  void newWorkspace(const proto::Session& s);
  // Moves a pane (empty: the focused one) to workspace n.
  void movePaneTo(const proto::Session& s, const std::string& pane, int n);
  // Around merging a new state: the selected session as shown before, then the holds and
  // slides of the sessions whose workspace changed.
  std::map<std::string, proto::Session> snapshotSessions() const;
  void holdSwitches(const std::map<std::string, proto::Session>& before);
  // Adds the panes that holds, slides and left copies still show; drops the left copies of
  // sessions no longer selected.
  void heldPanes(std::set<std::string>& live);
  // The panes of every session and those heldPanes adds.
  std::set<std::string> livePanes();
  bool workspaceHeld(const std::string& session) const { return holds.contains(session); }
  // The session to draw for s: its old view while a switch holds it.
  const proto::Session& shownSession(vexa::ui::Context& c, const proto::Session& s);
  void workspaceBar(vexa::ui::Context& c, const palette& pal, const proto::Session& s);
  void workspaceStrip(vexa::ui::Context& c, const palette& pal, const proto::Session& s, bool compact);
  // The strip's width in a top-left header of a card that wide, and whether it is compact;
  // (0, false) leaves it out.
  std::pair<float, bool> wsStripW(vexa::ui::Context& c, const proto::Session* s, float card);
  void workspacePill(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const proto::Workspace& w);
  void newWorkspaceButton(vexa::ui::Context& c, const palette& pal, const proto::Session& s);
  void leaveWorkspace(const proto::Session& old);
  void pruneLeft();
  void slideNow(const proto::Session& s, int n);
  void startSlide(const proto::Session& old, int to);
  // The slide to draw for the session on this frame and its progress; none gives (null, 1).
  std::pair<const wsSlide*, float> slideOf(vexa::ui::Context& c, const proto::Session& s);
  // The session copy as cached cards that take no input, x across.
  void frozenPanes(vexa::ui::Context& c, const palette& pal, const proto::Session& s, const std::string& key, float x,
                   float w, float h);

  // --- The key owner (owner.cc): typed keys kept while the keyboard's place moves, and
  // replayed where they belong once it is ready.
  // Starts the hold why (replacing one of that name): keys are kept until ready() or until
  // wait has passed.
  void holdKeys(const std::string& why, base::Duration wait, std::function<bool()> ready);
  // A hold satisfied at once: the kept keys land at the current target.
  void moveKeys(const std::string& why);
  // A window shortcut typed in a pane runs with a later frame: the keys typed after it wait
  // until two frames have passed, so that they land where its action sends the keyboard.
  void holdShortcut();
  // Around a leader-key action posted to the main loop.
  void actStart(const std::string& action);
  void actDone(const std::string& action);
  // A sheet's input field, every frame right after it is built; true means Enter was
  // replayed into it.
  bool sheetInput(const std::string& sheet, vexa::ui::Element field);
  // The confirmation dialog's cancel button, every frame; a replayed Enter or Escape, or
  // KeyUnknown.
  vexa::ui::Key confirmKeys(vexa::ui::Element cancel);

  keyOwner ko;
  sheetField sf;
  switchState sw;
  // Gives the keyboard back to the focused terminal through a hold.
  void focusTerminal();
  // The terminal hooks of a pane: true when the key owner keeps the event.
  bool ownKey(const std::string& pane, const vexa::ui::InputEvent& ev);
  bool ownText(const std::string& pane, const vexa::ui::InputEvent& ev);
  bool keysPending(const std::string& pane);
  // Keeps a key typed for the pane (empty for none); true when kept, false when a slot of
  // the pane waits for the bytes its terminal makes.
  bool takeKey(const std::string& pane, const vexa::ui::InputEvent& ev);
  void keepKey(heldKey k);
  // Keeps a key or text event of an element that stands in for no target: the key sink, a
  // view whose keyboard already moved on.
  bool keepInput(const vexa::ui::InputEvent& ev);
  // On a terminal's writer task: the bytes fill the pane's oldest waiting slot.
  bool fillSlot(const std::string& pane, std::string_view bytes);
  bool slotWaits(base::MonoTime now);
  void dropKeptSince(base::MonoTime t, std::string_view why);
  // A pane's terminal is dropped (always false) or the pane closes (always true).
  void paneGoes(const std::string& pane, bool always);
  struct keyTarget keyTarget();
  struct keyTarget paneTarget();
  vexa::ui::Handle* targetRef(const struct keyTarget& t);
  // Whether a sheet or text field of the app owns the keyboard.
  bool keysOwned();
  // The pane view does not report focus to the daemon for a pane the owner focuses now.
  bool landingFor(const std::string& pane) const;
  // Every frame: first of all, and after every overlay.
  void keyOwnerView(vexa::ui::Context& c);
  void keySink(vexa::ui::Context& c);
  void catchListKeys(vexa::ui::Context& c);
  bool tryLand();
  void koSet(koPhase p, std::string_view why);
  bool koIdle();

  // --- Replaying kept keys (replay.cc).
  void replayKeys(const struct keyTarget& t);
  void replayPane(const std::string& pane, std::vector<heldKey> keys);
  void replayList(std::vector<heldKey> keys);
  void replayReply(std::vector<heldKey> keys);
  void replyEarly();
  void landBeforeSheet();
  // Takes the kept keys that can land now out of the queue, oldest first: those before the
  // first slot still waiting for its bytes and, when before is set, before the first key
  // kept at or after it. A slot past its wait is dropped on the way.
  std::vector<heldKey> takeLanding(base::MonoTime before = {});
  // Puts keys back in front of the queue, or behind it.
  void putBack(std::vector<heldKey> keys, bool front);

  // --- Type-ahead and keeping the keyboard (typeahead.cc).
  // Pane id to bytes typed before its terminal existed.
  std::map<std::string, std::string> early;
  std::string refocused;
  // Stores bytes for a pane not attached yet; false when they would pass the limit.
  bool storeEarly(const std::string& pane, std::string_view bytes);
  void pendingInput(vexa::ui::Context& c, const std::string& pane);
  void flushTypeahead(const std::string& pane, const termEntry& e);
  void keepKeyboard(vexa::ui::Context& c);

  // --- Sheets, the confirmation and the workspace switch (sheets.cc).
  void replaySheet(const std::string& sheet, std::vector<heldKey> keys);
  // Marks the replay's requests (an Enter, the caret to the end, an answer) as the sheet's.
  void leaveRequest(const std::string& sheet);
  void replayConfirm(std::vector<heldKey> keys);
  void switchStarted(const std::string& session);
  bool switching();

  // --- The key-binding help (helpview.cc).
  helpState help;
  // Every row the help lists, in its order; reloads kelvo's bindings first when they changed.
  std::vector<helpRow> helpRows();
  // The help overlay, while help.open is set.
  void helpView(vexa::ui::Context& c, const palette& pal);
  // Closes the help when it is open, else opens it with an empty query at its top; whether
  // it is open now.
  bool toggleHelp();

  // --- kelvo's key bindings and the leader key (keynames.cc).
  kelvoKeys tk;
  // Loads the bindings from kelvo's configuration file when its path or modification time
  // changed since the last load; cheap otherwise.
  void loadKeys();

  // --- The leader-key machine and its which-key card (leader.cc), the actions it runs
  // (leaderacts.cc).
  // Nested mode: every key goes to the pane until the nest exit key.
  bool nest = false;
  // A pane terminal's key and text hooks, after the key owner's; true means the event is
  // used up.
  bool keyDown(const std::string& pane, vexa::ui::Modifiers mods, vexa::ui::Key key);
  bool takeTyped(std::string_view p);
  // Arms the leader for the pane; an empty pane means armed by the window.
  void arm(const std::string& pane);
  // One key of the armed leader, by its key name.
  bool stepKey(const std::string& k);
  // Every frame: the window's leader chord while no pane can catch the leader, and the
  // which-key card when it is due.
  void keysShortcut(vexa::ui::Context& c);
  void keysCard(vexa::ui::Context& c, const palette& pal);
  // The leader waits for a pane number.
  bool labelsShown();
  // Performs one of kelvo's key-binding actions for the selected session; failures are
  // toasted.
  void runKeyAction(const std::string& action);
  // Focuses pane n (1 to 9, 0 for the tenth) of the session in its pane order.
  void selectPaneN(const proto::Session* s, int n);

  // --- Copy mode and screen hints (copymode.cc, hints.cc), drawn in place of the pane's
  // terminal (copyview.cc).
  // The open copy mode; none while it is off.
  std::unique_ptr<copyMode> cm;
  // The display scale the copy-mode view was last painted at; 0 before its first paint.
  float cmScale = 0;
  // Opens copy mode on the focused pane of the selected session; nothing without a terminal.
  void openCopyMode();
  // One key by its key name while copy mode is open; the search prompt's keys.
  void copyKey(const std::string& k);
  void copySearchKey(const std::string& k);
  // Closes copy mode and gives the keyboard back to the terminal after the frame.
  void leaveCopyMode();
  // Copy mode with a label on every address, path, hash and IP address of the last screen;
  // a toast when there is none.
  void openHints();
  void hintKey(const std::string& k);
  void copyView(vexa::ui::Context& c, const palette& pal);

  // --- Exploring the sidebar by keyboard (sidebarkeys.cc); the transfers dialog, calm mode
  // and the debug card (debugcard.cc).
  sidebarKeys sideKeys;
  transfersPanel xp;
  void exploreSidebar();
  void sidebarKey(const std::string& name);
  void sidebarKeysView(vexa::ui::Context& c);
  void openTransfers();
  void transfersView(vexa::ui::Context& c, const palette& pal);
  void toggleCalm();
  void debugView(vexa::ui::Context& c, const palette& pal);

  // --- Transfers between machines (side/transfers.cc; the left sidebar's section in
  // sidebar/transfers.cc). Verbs go to the local daemon on tasks; xfer is the UI thread's.
  transfers xfer;
  // On each connection of the local daemon: a watch that refreshes on its events, and a
  // first list.
  void watchTransfers(const std::shared_ptr<client::Client>& cl);
  void refreshTransfers();
  // A list on the UI thread: sorted newest first, ends announced once.
  void applyTransfers(std::vector<xferRow> rows);
  // Starts a copy of path on machine from to machine to.
  void copyTo(const hostPtr& from, const std::string& path, const hostPtr& to);
  // The "Copy to" items of an entry's menu, after a separator; none with one machine.
  void copyMenu(vexa::ui::Menu& m, const hostPtr& from, const std::string& path);
  void transfersSection(vexa::ui::Context& c, const palette& pal);
  void transferRow(vexa::ui::Context& c, const palette& pal, const xferRow& row);
  std::string transferState(const xferRow& row) const;
  void cancelTransfer(const std::string& id);
  void clearTransfers();

  // --- Ended conversations in the palette (conversations.cc).
  // The palette on conversations only, the running ones too.
  void openConversations();
  // Asks every connected machine for its conversations, for this opening of the palette.
  void loadConversations();
  std::vector<paletteItem> conversationItems();
  void resumeConversation(const hostPtr& h, const proto::Conversation& cv);
  // Ended conversations in the sidebar (sidebar/ended.cc), drawn while "session-history" is on.
  void askConversations();
  // The ended and the archived lists, newest first, without those running in a pane.
  std::pair<std::vector<hostEnded>, std::vector<hostEnded>> endedLists() const;
  void endedSections(vexa::ui::Context& c, const palette& pal);
  void endedSection(vexa::ui::Context& c, const palette& pal, const std::string& key, const std::string& title,
                    const std::vector<hostEnded>& list, bool* open);
  void endedRow(vexa::ui::Context& c, const palette& pal, const hostPtr& h, base::WallTime now,
                const proto::Conversation& cv);
  void endedMenu(vexa::ui::Menu& m, const hostPtr& h, const proto::Conversation& cv);
  void endedSectionMenu(vexa::ui::Menu& m, const std::string& key, const std::vector<hostEnded>& list);
  void archiveConversation(const hostPtr& h, bool archived, const proto::Conversation& cv);
  void forgetConversation(const hostPtr& h, const proto::Conversation& cv);
  void skillHint(vexa::ui::Context& c, const palette& pal);
  bool endedAll = false;      // the whole "Ended" list shows
  bool skillMissing = false;  // no agent has the integration set up, by the last check
  bool skillsAsked = false;   // a check is running
  base::MonoTime skillsAt{};
  // Draws in the place of the ended conversations, for tests of the frame around them.
  std::function<void(vexa::ui::Context&, const palette&)> endedForTests;

  // --- The folder picker (folderpicker.cc).
  folderPicker picker;
  // Opens the picker at the home folder of h; a toast when h is not connected.
  void openProjectOn(const hostPtr& h);
  void pickerGo(const std::string& dir);
  std::vector<pickerItem> pickerItems();
  void pickerView(vexa::ui::Context& c, const palette& pal);
  void pickerHosts(vexa::ui::Context& c, const palette& pal, const hostPtr& shown);

  // --- Tapes (tapes.cc): kelvo's tape scripts played on the selected session.
  // The stops of the tapes playing; Escape typed in the window stops them all.
  std::vector<std::shared_ptr<tapeStop>> playing;
  void openTapes();
  void playTape(const std::string& path);
  // One command on the player's task; false when the window does not perform it. It types
  // into the pinned pane only, and its own window steps move the pin to the session's
  // focused pane; pin.stop is set once the session or pane is gone.
  bool tapeStep(const kelvo::tape::Command& cmd, tapePin& pin);
  // Stops every playing tape; whether one was playing.
  bool stopTapes();
  // kelvo's name of the session; the id itself when its machine is not connected.
  std::string sessionName(const std::string& sid);

  // --- Inline prompts for the pane's name, the workspace's name and the session's note
  // (prompts.cc); none while no prompt is open.
  std::optional<promptState> prompt;
  void renamePane();
  void renameWorkspace();
  void setNote();
  void promptView(vexa::ui::Context& c, const palette& pal);

  // --- The leader actions of more than one step (leaderextra.cc), for the selected session.
  // Runs a kelvo verb for the session on its machine; done (UI thread) gets the raw answer,
  // else a failure is toasted. Nothing when the machine is not connected.
  void verbOn(const std::string& sid, const std::string& verb, base::json::Object args,
              std::function<void(base::Result<base::json::Raw>)> done);
  // Every pane of the sidebar's sessions in its order: shown workspace first, then the others.
  std::vector<panePlace> everyPane();
  // Jumps to the next (+1) or previous (-1) pane that runs an agent.
  void stepAgent(int d);
  // The pane wanted with the greatest Since; the first in order on a tie.
  std::optional<panePlace> newestPane(const std::function<bool(const proto::Pane&)>& want);
  void jumpNewestFinished();
  // Jumps to the newest pane message, or shows it as a toast.
  void jumpNewestMessage(bool showLast);
  void pasteClipboardImage();
  // An empty name pastes the newest buffer.
  void pasteBuffer(const std::string& name);
  void chooseBuffer();
  // Keeps text copied in copy mode or from a hint as kelvo's newest paste buffer.
  void addBuffer(const std::string& text);
  // The last copy's paste buffer on its machine: the copies asked for and the one answered,
  // and kelvo's reason when it refused the last; a paste of the newest buffer meanwhile
  // waits for the answer, since the newest buffer is the copy only once kelvo kept it.
  struct copyBuffer {
    std::string host;
    uint64_t asked = 0, answered = 0;
    std::string refused;
    std::function<void()> waiting;
  };
  copyBuffer lastCopy;
  void screenshot();
  // The path chosen in a file dialog, typed into the pane focused when it opened.
  void pickPath();
  void typePath(const std::string& pane, const std::string& path);
  // The focused pane's text in the user's editor, in a split beside it.
  void editScrollback();

  // --- The find bar over a terminal pane (findbar.cc).
  findState find;
  // Opens the bar on the focused pane of the selected session, keeping the query.
  void openFind();
  // The next match, or the previous one with back; opens the bar while it is closed.
  void findStep(bool back);
  // Ends the search and gives the keyboard back to the pane.
  void closeFind();
  void findBar(vexa::ui::Context& c, const palette& pal, const std::string& pane,
               const std::shared_ptr<vexa::terminal::Terminal>& t);
  // The find bar's floating row at a card's top right (Escape closes the find), and its
  // text field taking the keyboard once when the find was opened.
  vexa::ui::Element findRow(vexa::ui::Context& c, const palette& pal, bool narrow);
  void takeFindFocus(vexa::ui::Element& in);

  // --- Browser panes (browser/): one entry per shown browser pane, and ad blocking.
  std::map<std::string, std::shared_ptr<webEntry>> webs;
  adBlock ads;
  favicons icons;
  // The site icon of the entry's page, or none; reads the site's disk cache on first use.
  const vexa::ui::ImageSource* faviconOf(webEntry& e);
  // Looks for the icons the pane's page declares, and picks or fetches one.
  void findFavicon(const std::string& pane);
  void useFavicon(const std::string& pane, const std::vector<std::string>& candidates);
  // The pane's entry, made with its web view on first use.
  webEntry& ensureWeb(const proto::Pane& p);
  void dropWeb(const std::string& pane);
  // A pane of some session's state with an address.
  bool isBrowser(const std::string& pane) const;
  std::vector<std::string> webPanes() const;
  // A page beside the focused pane; an empty url on a browser pane focuses its address.
  void openBrowser(const std::string& url);
  void focusAddress();
  // Find in page with the find state's text; empty text ends the find.
  void findInPage(const std::string& pane, bool next, bool back);
  void stopFindInPage(const std::string& pane);
  // Reports the entry's address and title to the daemon when they changed.
  void tellPage(const std::string& pane, webEntry& e);
  // The whole browser pane for this frame; whether its grip is dragged.
  bool paneBrowser(vexa::ui::Context& c, const palette& pal, vexa::ui::TitleBar bar, float shown,
                   const proto::Session& s, const proto::Pane& p, bool top, bool left, bool right, bool multi,
                   bool focused, bool hovered);
  void browserBar(vexa::ui::Context& c, const palette& pal, vexa::ui::TitleBar bar, float shown,
                  const proto::Session& s, const proto::Pane& p, webEntry& e, bool top, bool left, bool right,
                  bool multi, bool focused, bool hovered, bool& dragging);
  void browserError(vexa::ui::Context& c, const palette& pal, webEntry& e);
  void browserFind(vexa::ui::Context& c, const palette& pal, const std::string& pane, webEntry& e);
  // Starts the compilation of the chosen filter lists unless it already ran for them.
  void compileAds();
  // Every open web view gets the rules the settings ask for.
  void applyAdBlock();
  // Where filter lists are cached.
  static std::string adBlockDir();

  // --- Pasting files and images into a pane (pastefiles.cc): the paste hooks of panes of
  // this computer and of other machines; true when the paste was handled (the clipboard's
  // text is then never pasted), false when the terminal pastes the text itself.
  bool pasteImage(const std::string& id, const vexa::transfer::Data& data);
  bool remotePaste(const std::string& id, const vexa::transfer::Data& data);
  // The shell the daemon reports for a tiled pane, or a session's focused pane.
  std::string paneShell(const std::string& id) const;

  // --- The scrollback browser (scrollback.cc): the commands the focused pane's shell marked.
  scrollBrowser sbr;
  // Opens it on the focused pane of the selected session and asks the daemon for a capture.
  void openScrollback();
  // One key by its key name.
  void scrollbackKey(const std::string& k);
  void scrollbackView(vexa::ui::Context& c, const palette& pal);

  // --- The quick terminal (quick.cc) and the scratch drop-down (scratch.cc).
  quickTerm quick;
  // Registers the quick terminal's system-wide shortcut, or replaces or drops it.
  void applyGlobalShortcuts();
  void toggleQuick();
  void showQuick();
  void hideQuick();
  // Slides the window out and hides it, leaving the daemon's focus where it is.
  void hidePanel();
  // Moves the window at r's x from y from to y to; done runs once it arrived, unless a newer
  // slide began.
  void slideQuick(vexa::Rectangle r, int64_t from, int64_t to, std::function<void()> done);
  void makeQuick();
  void attachQuick();
  void dropQuick();
  void quickView(vexa::ui::Context& c);
  // The multiplexer's "toggle_scratch".
  void toggleScratch();
  void showDrop();
  void hideDrop();
  // Moves the daemon's focus onto the session's scratch pane (made when it has none), and
  // back to the pane that had it.
  void openScratch(const proto::Session& s);
  void leaveScratch(const proto::Session& s);
  // The pane the focus goes back to, and the tiled pane keys would go to now.
  std::string backPane(const proto::Session& s);
  std::string keysPane(const proto::Session& s);
  // After every state update: the drop-down follows the daemon's focus.
  void quickChanged();
  // The drop-down over the card stack, whose centre area is height high.
  void dropView(vexa::ui::Context& c, const palette& pal, vexa::ui::Element stack, float height);
  void dropPanel(vexa::ui::Context& c, const palette& pal, float k, float d);
  // Holds keys until the drop-down's scratch pane has its terminal.
  void holdScratch();
  // The leader chord that toggles scratch, for the drop-down's header; empty for none.
  std::string scratchKeys();

  Later& seam() { return *later_; }
  base::Clock& clock() { return *clock_; }
  base::Scheduler& scheduler() { return *scheduler_; }
  // The hold on pane resizes; any thread.
  leaseHold& leases() { return *leases_; }

 private:
  std::shared_ptr<settingsState> ss_;
  base::Clock* clock_;
  base::Scheduler* scheduler_;
  std::shared_ptr<leaseHold> leases_;  // one per app, so one for the process
  std::unique_ptr<Later> later_;
  std::function<base::Result<std::shared_ptr<client::Client>>(bool)> connect_;
  std::function<base::Result<std::shared_ptr<client::Client>>(const std::string&)> connectHost_;
  std::function<base::Result<base::json::Raw>(client::Client&, const std::string&, const base::json::Value&)> method_;
  std::function<base::Result<std::shared_ptr<client::Stream>>(const client::Dialer&, std::string_view)> attach_;
  std::mutex queueMu_;
  std::shared_ptr<uiQueue> queue_;  // under queueMu_
  std::atomic<bool> stopped_{false};
  struct running {
    std::mutex mu;
    std::condition_variable cv;
    int n = 0;
    std::stop_source stop;
  };
  // Shared with the tasks, which may return after the App is gone.
  std::shared_ptr<running> running_ = std::make_shared<running>();
};

// The chords of kelvo's command_palette key texts, in order; keys without a modifier are left
// out, and in the gui section (gui) ctrl+shift stands for Cmd.
std::vector<keyChord> paletteChords(const std::vector<std::string>& keys, bool gui);
// The label of a key sequence that starts with the leader.
std::string pressLabel(std::string_view leader, std::string_view rest);

// A kelvo key-binding action and the app action that does the same; without one, the title
// the palette gives it, and whether only kelvo's own interface carries it out (tui).
struct keyRow {
  std::string action;
  std::string nuvi;
  std::function<std::string()> title;
  bool tui = false;
};
// The pairs, in their fixed order; complete on first use, never changed afterwards.
const std::vector<keyRow>& keyRows();

// Whether a picker's text names a folder to go to rather than filters; windows adds the
// forms of Windows paths.
bool isPathQuery(std::string_view q, bool windows);
// The folder of the tapes, "kelvo" in the data home; empty when it cannot be made.
std::string tapeDir();
// kelvo's context switches of every thread of this process so far; 0 when unreadable.
int64_t ctxSwitches();

// A path as one shell word: unchanged when it is only letters, digits and "/._-+:@%~,",
// else single-quoted.
std::string pathQuote(std::string_view p);

// Builds the application object: preferences, backup, settings, the local host.
std::shared_ptr<App> newApp(appDeps deps = {});

// "app.json" in the app's data folder.
std::string prefsPath();
// Writes a private file: the folder 0700, path + ".tmp" 0600, then a rename over path.
base::Status writePrivate(const std::string& path, std::string_view b);

// The folder detail of a pane row: empty in the session's folder, "~" for the home folder,
// else relative to the session's folder or the folder's last element.
std::string paneFolder(const proto::Session& s, const proto::Pane& p, const host* h);

// The neighbour to select when id disappears from the sidebar order.
std::string neighbor(const std::vector<std::string>& order, std::string_view id,
                     const std::function<bool(std::string_view)>& have);
// The change key of a report list: what the interface shows of it.
std::string hostsShown(const std::vector<client::HostReport>& reports);
// Whether a report status says the link failed.
bool failedLink(std::string_view status);
struct hostDialResult {
  std::string text;
  dialClass cls = dialOK;
};
hostDialResult hostDialError(std::string_view name, const base::Error& err);

// A notification's title or body: valid UTF-8 of at most limit bytes, cut with "…".
std::string notificationText(std::string_view s, size_t limit);
// How many watches of the settings file's folders were set up so far (tests wait on it).
int settingsWatches();

// Names, titles and messages from a daemon with their control characters escaped, for log
// lines; line feeds stay where keepLineFeeds asks.
std::string printable(std::string_view s, bool keepLineFeeds = false);

}  // namespace dravo::app
