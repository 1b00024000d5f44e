#pragma once

// The app's client of one kelvo daemon: the call connection behind the app methods, the
// presence connection for verbs sent on the person's behalf, a fresh connection for each
// long verb, and the host watch.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/chan.h"
#include "base/clock.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/timer.h"
#include "internal/dravo/client/coalesce.h"
#include "internal/dravo/client/params.h"
#include "internal/dravo/client/rows.h"
#include "internal/dravo/proto/proto.h"
#include "internal/session/verb_client.h"

namespace dravo::client {

using kelvo::session::VerbClient;

// A daemon verb's parameters; nullopt sends no "params".
using Params = std::optional<base::json::Object>;

// The client's version text sent in every handshake: the build's version, or DRAVO_VERSION
// when set.
const std::string& Version();
// Starts the local daemon; set by the app's start-up. Returns once the daemon can be dialled.
std::function<base::Status()>& StartDaemon();
// "the daemon does not take this app as the person"
const base::Error& ErrNotHuman();
// "the kelvo daemon is of another version"
const base::Error& ErrVersion();
// DRAVO_DEBUG_STREAMS set and not empty at start.
bool debugStreams();
// "unknown event type NAME" in a subscription refusal.
const base::Regex& unknownEventType();

// The daemon lacks a verb this client needs.
class OldDaemonError final : public base::ErrorDetail {
 public:
  OldDaemonError(std::string verb, std::string version)
      : Verb(std::move(verb)), Version(std::move(version)) {}
  std::string Message() const override;
  std::string Verb;
  std::string Version;
};

// Where ConnectVia connects. Dial itself always fails: connections are made only through
// ConnectVia.
class Dialer {
 public:
  virtual ~Dialer() = default;
  virtual base::Status Dial() const = 0;
};
// Another machine, reached through the local daemon's link.
class Host final : public Dialer {
 public:
  explicit Host(std::string name) : name(std::move(name)) {}
  base::Status Dial() const override;
  std::string name;
};
// The local daemon.
class Local final : public Dialer {
 public:
  explicit Local(bool no_start = false) : NoStart(no_start) {}
  base::Status Dial() const override;
  bool NoStart = false;
};

struct SubagentItem {
  std::string Type;
  std::string Label;
  bool operator==(const SubagentItem&) const = default;
};
BASE_JSON_FIELDS(SubagentItem, (Type, "type"), (Label, "label"))

// One coding agent as the daemon lists it.
struct Agent {
  std::string Window;
  std::string Session;
  std::string Name;
  std::string Harness;
  std::string State;
  int64_t StateAt = 0;
  std::string Message;
  std::string Reason;
  std::string Cwd;
  std::string Source;
  std::string Confidence;
  bool NeedsYou = false;
  bool FinishedUnread = false;
  bool Settled = false;
  int Unread = 0;
  int Queued = 0;
  int Subagents = 0;
  int Workspace = 0;
  std::string Group;
  std::string Host;
  std::map<std::string, base::json::Value> Meta;
  std::vector<SubagentItem> SubagentList;
  // Host, NUL, Session, NUL, Window: the agent's identity across machines.
  std::string Key() const;
};
BASE_JSON_FIELDS(Agent, (Window, "window_id"), (Session, "session"), (Name, "name"),
                 (Harness, "harness_id"), (State, "state"), (StateAt, "agent_state_at"),
                 (Message, "message"), (Reason, "reason"), (Cwd, "cwd"), (Source, "source"),
                 (Confidence, "confidence"), (NeedsYou, "needs_you"),
                 (FinishedUnread, "finished_unread"), (Settled, "settled"),
                 (Unread, "unread"), (Queued, "queued"), (Subagents, "subagents"),
                 (Workspace, "workspace"), (Group, "group"), (Host, "host"), (Meta, "meta"),
                 (SubagentList, "subagent_list"))

// One thing that waits for the person, as the daemon reports it. Times are nanoseconds
// since the Unix epoch.
struct AttentionItem {
  std::string ID;
  std::string Kind;
  std::string Host;
  std::string Session;
  std::string Window;
  std::string Harness;
  std::string Name;
  std::string Summary;
  std::vector<std::string> Options;
  std::string RequestID;
  std::vector<std::string> AlwaysScope;
  int64_t Since = 0;
  uint64_t HeldID = 0;
  int64_t SnoozedUntil = 0;
  std::vector<std::string> Risk;
  std::string DenyMessage;
  std::string PlanSHA;
  bool HeldEdit = false;
  int64_t Seq = 0;
  bool operator==(const AttentionItem&) const = default;
};
BASE_JSON_FIELDS(AttentionItem, (ID, "id"), (Kind, "kind"), (Host, "host", omitempty),
                 (Session, "session"), (Window, "window", omitempty), (Harness, "harness", omitempty),
                 (Name, "name", omitempty), (Summary, "summary", omitempty),
                 (Options, "options", omitempty), (RequestID, "request_id", omitempty),
                 (AlwaysScope, "always_scope", omitempty), (Since, "since"),
                 (HeldID, "held_id", omitempty), (SnoozedUntil, "snoozed_until", omitempty),
                 (Risk, "risk", omitempty), (DenyMessage, "deny_message", omitempty),
                 (PlanSHA, "plan_sha", omitempty), (HeldEdit, "held_edit", omitempty), (Seq, "seq"))

// One other machine as the local daemon reports it.
struct HostReport {
  std::string Host;
  std::string Addr;
  std::string Status;
  std::string Reason;
  std::string Detail;
  std::string ApprovalURL;
  bool ApprovalRefused = false;
  std::string DaemonVersion;
  int Protocol = 0;
  std::string Instance;
  std::string Command;
  int Sessions = 0;
  int64_t LastOK = 0;
  int64_t LastTry = 0;
  int Drops = 0;
  std::string DropReason;
  int Cores = 0;
  double Load1 = 0;
  double MemPct = 0;
  int AgentsWorking = 0;
  std::optional<bool> LoadOK;
  int64_t LoadAt = 0;
  int64_t RTTMillis = 0;
  int Queued = 0;
  std::string Events;
  // Cores above 0, LoadOK absent or true, and a load that is a number.
  bool LoadKnown() const;
  // The load per core as the load meter reads it, 0 to 1 in single precision (3.6 on 4
  // cores is the 0.9 it shows); 0 while the load is not known.
  float LoadShare() const;
  bool operator==(const HostReport&) const = default;
};
BASE_JSON_FIELDS(HostReport, (Host, "host"), (Addr, "addr"), (Status, "status"),
                 (Reason, "reason"), (Detail, "detail"), (ApprovalURL, "approval_url"),
                 (ApprovalRefused, "approval_refused"), (DaemonVersion, "daemon_version"),
                 (Protocol, "protocol"), (Instance, "instance"), (Command, "command"),
                 (Sessions, "sessions"), (LastOK, "last_ok"), (LastTry, "last_try"),
                 (Drops, "drops"), (DropReason, "drop_reason"), (Cores, "cores"),
                 (Load1, "load1"), (MemPct, "mem_pct"), (AgentsWorking, "agents_working"),
                 (LoadOK, "load_ok"), (LoadAt, "load_at"), (RTTMillis, "rtt_ms"),
                 (Queued, "queued"), (Events, "events"))

// The closed-queue: closed exactly once when the client ends.
class DoneQueue {
 public:
  void Close();
  bool Closed() const;
  // Waits until closed.
  void Wait() const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool closed_ = false;
};

class Client;
struct CreateParams;

// The split the person asked for last in a session.
struct pendingSplit {
  std::string target;
  int dir = 0;  // preselected direction: 1 left, 2 right, 3 up, 4 down, 0 none
  base::MonoTime at{};
};

// Where a pane sat in its session's tree before it was floated.
struct floatSlot {
  std::vector<std::string> beside;  // sorted ascending
  bool row = false;
  bool first = false;
  double ratio = 0;

  struct restored {
    layout::BSPTree tree;
    bool done = false;
  };
  // Puts leaf num back into the recorded slot of a copy of the tree.
  restored restore(const layout::BSPTree& t, const std::map<int, std::string>& leaves,
                   int num) const;
};

// What the app knows of its daemon between rebuilds, and the client-side memory the daemon
// does not keep for the app.
struct stateKeeper {
  Client* c = nullptr;
  std::atomic<uint64_t> convGen{0};
  std::mutex buildMu;  // held for a whole rebuild; taken before mu
  std::mutex mu;       // guards everything below except started and rebuilds
  std::shared_ptr<const proto::State> state;
  std::map<std::string, proto::LayoutPtr> layouts;
  std::map<std::string, treeInfo> trees;
  std::map<std::string, std::vector<windowRow>> shown;
  std::map<std::string, std::string> prevFocus;
  std::map<std::string, pendingSplit> pending;
  std::map<std::string, floatSlot> floated;
  std::map<std::string, std::string> zoom;
  std::map<std::string, bool> unread;
  std::string viewed;
  int64_t started = 0;
  std::map<std::string, std::string> paneSession;
  std::map<std::string, std::string> sessionName;
  std::set<std::string> exits;
  std::set<std::string> closing;
  // The state rebuild's wake-ups, at most one rebuild per 30 ms window: senders never
  // block, and the wake-ups of one window give one rebuild.
  coalescer rebuilds{std::chrono::milliseconds(30)};
  // The time source of the pending split's age; tests drive it.
  const base::Clock* clock = &base::SystemClock();
  // The timers of the rebuild's and the host watch's windows; tests drive them.
  base::Scheduler* scheduler = &base::SystemScheduler();
  // Sessions whose entry of layouts this keeper set: only these are merged into the file.
  std::set<std::string> layoutsMine;

  void wake() { rebuilds.Wake(); }

  struct found {
    std::string session;
    std::string name;
    bool ok = false;
  };
  // The session of a pane id, or the session of that id itself.
  found lookup(std::string_view id);
  // The daemon's name of a session id; the id itself when unknown.
  std::string nameOf(std::string_view id);
  // The id of the session of that daemon name; the name itself when none has it.
  std::string sessionOf(std::string_view name);
  // The person views the session: its panes' unread marks turn off.
  void seen(std::string_view sid);
  void setLayout(const std::string& sid, proto::LayoutPtr l);
  void loadLayouts();
  void saveLayouts();

  // One pane record of a daemon row.
  proto::Pane pane(const windowRow& w);
  treeInfo readTree(const std::string& name, int ws);
  proto::LayoutPtr layoutOf(const std::string& sid, const std::string& name,
                            const std::vector<windowRow>& wins, const std::string& focus,
                            treeInfo& ti);
  // Turns the daemon's rows into a new state.
  base::Result<proto::State> build();

  // Runs the event watch until its connection fails.
  void watch();
  // Turns wake-ups into rebuilt states until the client ends.
  void emitter();
};

std::unique_ptr<stateKeeper> newStateKeeper(Client* c);

// One reap job: close these windows of a session, or kill the whole session.
struct reapJob {
  std::string session;
  std::vector<std::string> windows;
  bool end = false;
};

struct exitedResult {
  std::vector<std::string> gone;
  bool hide = false;
  bool end = false;
};

// The presence connection and its nonce, set and cleared together.
struct cockpitConn {
  std::mutex mu;
  std::shared_ptr<VerbClient> vc;
  std::string nonce;
};

class Client : public proto::Welcome, public std::enable_shared_from_this<Client> {
 public:
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The machine name; empty for the local daemon.
  const std::string& Host() const { return host_; }
  // Sets or replaces the receiver of event messages.
  void OnEvent(std::function<void(const proto::Message&)> fn);
  // Hands one message to the receiver, if set.
  void emit(const proto::Message& m);
  // Closed when the client has ended.
  std::shared_ptr<const DoneQueue> Done() const { return closed_; }
  // Ends the client and closes the call and presence connections.
  base::Status Close();

  // Runs an app method and decodes its result into out (when both are present).
  // Paths in both keep their bytes (keepPaths).
  template <class P, class Out>
  base::Status Call(std::string_view method, const P& params, Out* out) {
    P kept = params;
    keepPaths(kept);
    base::json::Value pv = TRY(base::json::ToValue(kept));
    base::json::Raw raw = TRY(callRaw(method, pv));
    if (out == nullptr || raw.text.empty()) return base::Ok();
    TRY(base::json::Unmarshal(raw.text, *out));
    takePaths(*out);
    return base::Ok();
  }
  template <class P>
  base::Status Call(std::string_view method, const P& params) {
    return Call(method, params, static_cast<base::json::Value*>(nullptr));
  }
  // Runs an app method on a task of its own, then calls fn with its error (when fn is set).
  void Go(std::string method, base::json::Value params, std::function<void(base::Status)> fn);

  // One daemon verb on the call connection.
  base::Result<base::json::Raw> verb(std::string_view name, const Params& params = std::nullopt);
  // One verb on the presence connection; human adds "human_nonce".
  base::Result<base::json::Raw> Verb(std::string_view name, Params params, bool human);
  template <class Out>
  base::Status VerbInto(std::string_view name, Params params, bool human, Out* out) {
    base::json::Raw raw = TRY(Verb(name, std::move(params), human));
    if (out == nullptr) return base::Ok();
    return base::json::Unmarshal(raw.text, *out);
  }
  // One slow verb on a fresh connection with the caller's reply wait.
  base::Result<base::json::Raw> LongVerb(std::string_view name, const Params& params,
                                         base::Duration timeout);
  // The presence nonce.
  base::Result<std::string> HumanNonce();

  struct AgentsResult {
    std::vector<Agent> agents;
    std::vector<AttentionItem> items;
  };
  // All agents and all attention items; on a failed attention list, the agents and the error.
  base::Result<AgentsResult> Agents(base::Status* attention_err = nullptr);
  struct HostsResult {
    std::vector<HostReport> hosts;
    HostReport load;
  };
  base::Result<HostsResult> Hosts();
  base::Status RetryHost(std::string_view name);
  // Calls fn whenever the host reports may have changed (debounced by 50 ms).
  void WatchHosts(std::function<void()> fn);
  std::string SessionName(std::string_view id) { return st_->nameOf(id); }

  // Ended conversations (archive.cc).
  base::Result<std::vector<proto::Conversation>> conversations();
  base::Result<proto::Session> resumeConversation(const proto::ConversationParams& p);
  // The session as the state rebuild makes it.
  base::Result<proto::Session> sessionNamed(std::string_view name, std::string_view id);

  // Exited panes (archive.cc).
  exitedResult exitedIn(const std::vector<windowRow>& wins, int shown);
  void reap(std::vector<reapJob> jobs);
  // The jobs with a window not yet asked to close; their windows are marked as closing.
  std::vector<reapJob> reapKept(std::vector<reapJob> jobs);

  // The app-method dispatcher (dispatch.cc): an absent result has empty text.
  base::Result<base::json::Raw> dispatch(std::string_view method, const base::json::Value& params);
  // Asks for a rebuild; never waits, and a pending request absorbs this one.
  void kickState() { st_->wake(); }

  // New sessions, panes beside others, and zoom (create.cc).
  base::Result<proto::Session> create(const CreateParams& p);
  base::Result<proto::Session> split(const CreateParams& p);
  base::Status zoom(const std::string& sid, const std::string& pane);
  // A pane's folder in the last built state; empty when unknown.
  std::string paneDir(std::string_view sid, std::string_view pane);

  // The arrangement engine behind the app method "arrange".
  base::Result<proto::ArrangeResult> arrangeOp(const proto::ArrangeParams& p);

  // The operating system the daemon named in the call connection's handshake; empty when
  // it named none.
  std::string DaemonOS();

  stateKeeper& state() { return *st_; }
  // Asks for a rebuild; never waits.
  void Refresh() { st_->wake(); }

  // Sends an edited layout as the session's tree; false when nothing could be sent.
  bool writeTree(const std::string& sid, const proto::LayoutPtr& l);
  bool sendTree(const std::string& name, const treeInfo& ti, const proto::LayoutPtr& l);
  struct splitHint {
    bool down = false;
    bool ok = false;
  };
  // Whether the next automatic split at the pane would put the new pane below it.
  splitHint AutoSplitDown(const std::string& sid, const std::string& pane);
  // Sets a theme option for the session the window views; whether the daemon applied it.
  base::Result<bool> SetThemeOption(std::string_view key, std::string_view value);
  // The session id the window views.
  std::string viewing();
  void setViewing(std::string sid);

  // A fresh connection to this client's daemon.
  base::Result<std::unique_ptr<VerbClient>> dialHost();

 private:
  friend struct stateKeeper;
  friend base::Result<std::shared_ptr<Client>> newClient(std::unique_ptr<VerbClient> vc,
                                                         std::string host);
  Client() = default;

  base::Result<base::json::Raw> callRaw(std::string_view method, const base::json::Value& params);
  base::Result<std::shared_ptr<cockpitConn>> cockpit();
  void closeCockpit();
  // Closes the closed-queue once.
  void end();

  std::string host_;
  std::mutex mu_;
  std::shared_ptr<VerbClient> vc_;
  bool vcClosed_ = false;  // under mu_
  std::function<void(const proto::Message&)> onEvent_;
  std::shared_ptr<DoneQueue> closed_ = std::make_shared<DoneQueue>();
  std::once_flag once_;
  std::unique_ptr<stateKeeper> st_;
  std::shared_ptr<cockpitConn> ck_;
  std::mutex viewMu_;
  std::string viewing_;                          // under viewMu_
  std::map<std::string, std::string> focused_;  // under viewMu_
};

// Connects to the local daemon, starting it through StartDaemon unless noStart.
base::Result<std::shared_ptr<Client>> Connect(bool noStart);
// Connects to another machine's daemon through the local daemon's link.
base::Result<std::shared_ptr<Client>> ConnectHost(std::string_view host);
base::Result<std::shared_ptr<Client>> ConnectVia(const Dialer& d);
base::Result<std::shared_ptr<Client>> newClient(std::unique_ptr<VerbClient> vc, std::string host);

// Whether the error means the connection dropped or a reply did not come in time.
bool isNetworkError(const base::Error& err);
// Whether a dial failed because nothing listens on the daemon's socket.
bool nothingListens(const base::Error& err);

}  // namespace dravo::client
