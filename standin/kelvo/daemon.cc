/*
 * Runs one process that owns terminal panes grouped into sessions and answers JSON requests, one
 * per line, on a Unix socket. An accepted connection gets a thread in serveConn, which parses a
 * line, hands it to dispatch, and then writes the reply or turns the connection into a pane
 * stream, an event feed or a link to another daemon. A pane with a program has reader, writer and
 * waiter threads, and housekeeping polls them all. Session state sits behind mu_, a pane's screen
 * and streams behind the pane's own mu; where both are held, mu_ is taken first.
 */
#include "standin/kelvo/daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>
#include <variant>
#include <condition_variable>
#include <unordered_map>

#include "base/base64.h"
#include "base/duration.h"
#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/utf8.h"
#include "base/sha256.h"
#include "base/textutil.h"
#include "base/hex.h"
#include "base/process.h"
#include "base/xdg.h"
#include "internal/serverscope/serverscope.h"
#include "standin/kelvo/buffers.h"
#include "internal/shellinteg/shellinteg.h"
#include "standin/kelvo/daemonlog.h"
#include "standin/kelvo/hosts.h"
#include "internal/integration/editbody.h"
#include "internal/integration/statusline.h"
#include "internal/worktree/worktree.h"
#include "standin/kelvo/request.h"
#include "standin/kelvo/review.h"
#include "base/textutil.h"
#include "standin/kelvo/prompt.h"
#include "standin/kelvo/riskcheck.h"
#include "standin/kelvo/state.h"
#include "standin/kelvo/usage.h"
#include "standin/kelvo/verblog.h"

extern char** environ;

namespace standin::kelvo {

namespace {

// serveConn passes this to ReadLine. A longer line is answered with an error and the connection is
// closed, since the rest of the line could not be told from a new request.
constexpr size_t kMaxRequestLine = 16 * 1024 * 1024;
// Connections 257 to 272 are still accepted and get a refusal as their answer; from 273 on
// acceptLoop closes the socket without a word.
constexpr int kMaxConnections = 256;
constexpr int kMaxTreeDepth = 256;
constexpr int kMaxTreeNodes = 16383;
// Input frames one stream may have waiting for its pane. At this number streamFrames stops reading
// the connection until writerLoop has written one.
constexpr int kMaxPendingInput = 4;
// Answers to a program's terminal queries are dropped once this many items wait in its input
// queue, so a program that asks and does not read cannot grow it.
constexpr size_t kMaxQueuedReplies = 64;
constexpr size_t kMaxQueuedInput = 64;  // frames waiting for one pane, all streams together
constexpr int64_t kMaxHistoryPage = 10000;  // rows one "pane-history" reply holds at most
// The workspace that holds scratch panes. checkWorkspace accepts 1 to 999, so a client can neither
// select it nor move an ordinary pane into it.
constexpr int kScratchWorkspace = 1000;
// A stream that does not yield must send its size again within this time, or housekeeping takes
// its lease away and the pane's size may pass to another stream.
constexpr auto kLeaseLife = std::chrono::seconds(30);
constexpr auto kRepaintDelay = std::chrono::milliseconds(50);
// Ended panes stay this long for a late look at them, and longer while anyone subscribes to
// events: then closing them is left to the client.
constexpr auto kExitedLinger = std::chrono::seconds(10);
constexpr size_t kPaneNameBytes = 256;  // a pane's own name
// The slower round of housekeeping, which reads /proc for the folder and foreground program of the
// panes; the fast round runs between these.
constexpr auto kPollEvery = std::chrono::milliseconds(1500);
// The time between SIGHUP and SIGKILL for a closed pane whose program has not ended.
constexpr auto kHangupGrace = std::chrono::seconds(2);
// How often the hosts file is looked at for a change.
constexpr auto kHostsPollEvery = std::chrono::milliseconds(250);
// A host's daemon must take the connection in this time.
constexpr auto kHostDialLimit = std::chrono::seconds(5);
// A connection's first request, and the rest of any line or frame once it has begun, must
// arrive in this time; a connection quiet between requests or frames may stay.
constexpr auto kReadLimit = std::chrono::seconds(15);
// A pane's output read but not yet handled, at most.
constexpr size_t kHeldOutput = 4 * kMaxOutputChunk;
// The most output a pane's reader handles itself when its handler is idle, and the quiet
// before it that tells an echo from a flood.
constexpr size_t kInlineOutput = 1024;
constexpr auto kInlineQuiet = std::chrono::milliseconds(2);
// Bytes of unfinished requests all connections together may hold (past each one's share).
constexpr size_t kMaxHeldBytes = 64 * 1024 * 1024;
// A writer whose peer takes nothing for this long gives up while the queues' budget is full.
constexpr auto kStallLimit = std::chrono::seconds(5);

// Whether the far end of a connection hung up (looked at without reading from it).
bool peerGone(int fd) {
  struct pollfd p {
    fd, POLLRDHUP, 0
  };
  // A timeout of 0 makes this a glance, not a wait. POLLIN is not asked for, so unread data alone
  // does not count as a hang-up.
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Stored layouts: one workspace's, and all of them together.
// (A tree of the largest size the checks allow takes about 2 MB.)
constexpr size_t kMaxLayoutBytes = 4 * 1024 * 1024;
constexpr size_t kMaxLayoutTotal = 64 * 1024 * 1024;
// Options: a key's length, a value's encoded size, how many keys and all of them together.
constexpr size_t kMaxOptionKey = 256;
constexpr size_t kMaxOptionValue = 256 * 1024;
constexpr size_t kMaxOptions = 1024;
constexpr size_t kMaxOptionBytes = 8 * 1024 * 1024;

// The event types a subscriber may ask for.
const std::vector<std::string>& knownEventTypes() {
  // Built once on first use. A subscription naming a type outside this list is refused whole. A
  // subscriber that falls too far behind gets a "gap" line even when it did not ask for that type.
  static const std::vector<std::string> kTypes = {"window-created",
                                                  "window-closed",
                                                  "window-exit",
                                                  "window-retitled",
                                                  "window-focused",
                                                  "window-foreground",
                                                  "window-cwd",
                                                  "window-moved",
                                                  "window-minimized",
                                                  "window-restored",
                                                  "workspace-switched",
                                                  "workspace-renamed",
                                                  "layout-changed",
                                                  "agent-state",
                                                  "agent-seen",
                                                  "agent-message",
                                                  "output",
                                                  "bell",
                                                  "notification",
                                                  "mode-changed",
                                                  "session-created",
                                                  "session-closed",
                                                  "session-labelled",
                                                  "client-session-changed",
                                                  "gap",
                                                  "attention",
                                                  "host-changed",
                                                  "prompt",
                                                  "command-started",
                                                  "command-finished",
                                                  "agent-activity",
                                                  "transcript",
                                                  "transfer",
                                                  "transfer-progress",
                                                  "transfer-file",
                                                  "daemon-upgraded",
                                                  "wyl-event",
                                                  "task-claimed",
                                                  "task-finished",
                                                  "task-changed",
                                                  "fan-verdict",
                                                  "option-set",
                                                  "keep-awake"};
  return kTypes;
}

// Wall-clock time, as the rows show it to clients. Agent, attention, task and mail rows multiply
// it by 1000000 to carry nanoseconds, so their last six digits are zero. Timeouts use the steady
// clock instead.
int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Returns two hexadecimal characters per byte, so randomHex(8) is 16 long. getrandom may give
// fewer bytes than asked or be interrupted, hence the loop.
std::string randomHex(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t got = 0;
  while (got < bytes) {
    ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no randomness: ids and nonces would be guessable
    }
    got += static_cast<size_t>(n);
  }
  return base::HexEncode(raw);
}

// Splits at commas, drops empty items and merges repeats: "a,,b,a" gives the set of a and b. A
// null text, as getenv returns for an unset variable, gives an empty set.
std::set<std::string> splitList(const char* text) {
  std::set<std::string> out;
  if (text == nullptr) return out;
  std::string_view s(text);
  while (!s.empty()) {
    size_t comma = s.find(',');
    std::string_view item = s.substr(0, comma);
    if (!item.empty()) out.emplace(item);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return out;
}

// "/usr/bin/bash" gives "bash" and a name without a slash comes back unchanged; a path that ends
// in a slash gives an empty string.
std::string baseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A folder with "~" for home.
std::string inHome(const std::string& d) {
  const std::string home = base::xdg::Home();
  if (d == "~") return home;
  if (d.starts_with("~/")) return base::filepath::Join({home, d.substr(2)});
  return d;
}

// Ended conversations kept, the oldest dropped first.
constexpr size_t kMaxEnded = 500;
// The most attempts one fan-out makes.
constexpr int64_t kMaxAttempts = 12;

// The program of an agent's command line and its words, without a shell; then the prompt.
base::Result<std::vector<std::string>> agentArgv(const std::string& agent, const std::vector<std::string>& args,
                                                 const std::string& prompt) {
  // The agent's text is split into words with quoting but no shell, so nothing in it is expanded.
  // A text that cannot be split returns its error from here through TRY. The prompt is added last
  // as one word, whatever spaces it holds.
  std::vector<std::string> argv = TRY(::kelvo::integration::splitWords(agent));
  if (argv.empty()) return base::Err("the agent's command line is empty");
  argv.insert(argv.end(), args.begin(), args.end());
  if (!prompt.empty()) argv.push_back(prompt);
  return argv;
}

// sigabbrev_np gives the name without its prefix, "HUP" for signal 1, and null for a number it
// does not know, which then reads "signal N".
std::string signalName(int sig) {
  const char* abbrev = sigabbrev_np(sig);
  if (abbrev == nullptr) return base::Sprintf("signal %d", sig);
  return std::string("SIG") + abbrev;
}

// The parent of a process as /proc reports it; 0 when unknown.
pid_t parentOf(pid_t pid) {
  auto stat = base::ReadFile(base::Sprintf("/proc/%d/stat", static_cast<int>(pid)));
  if (!stat) return 0;
  // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
  size_t close = stat->rfind(')');
  // The last parenthesis ends the name, even when the name itself contains some. The length test
  // keeps the pointer below inside the text when the line is cut short.
  if (close == std::string::npos || close + 4 > stat->size()) return 0;
  // Two characters past the parenthesis stands the state. For "12 (a b) S 7 1" the loop skips S
  // and atoi reads past the blank to give 7.
  const char* p = stat->c_str() + close + 2;
  while (*p != '\0' && *p != ' ') ++p;
  return static_cast<pid_t>(std::atoi(p));
}

// The refusals most verbs share.
Reply noSession(const std::string& name, std::string_view verb) {
  // The verb goes into the error's details so that a client can tell which of its requests failed.
  return fail("session_not_found", base::Sprintf("no session %q", name), {{"verb", verb}});
}

Reply noPane(const std::string& window, const Session& s, std::string_view verb) {
  return fail("window_not_found", base::Sprintf("no pane %q in session %q", window, s.name),
              {{"verb", verb}});
}


// A workspace a pane can be moved or switched to (the scratch workspace is not one).
bool checkWorkspace(Args& a, int ws) {
  // On refusal the reason is stored in a, and the caller returns *a.err(). The upper bound
  // excludes the scratch workspace itself.
  if (ws >= 1 && ws < kScratchWorkspace) return true;
  a.Fail(base::Sprintf("workspace %d is not between 1 and %d", ws, kScratchWorkspace - 1),
         "workspace");
  return false;
}

// A workspace named by a layout verb: 0 (or none) for the session's current one, else one a
// pane can be in.
bool layoutWorkspace(Args& a, int& ws, const Session& s) {
  // Zero is replaced in place by the session's current workspace, so this must run after the
  // session is found and under mu_, as current_ws may change.
  if (ws == 0) {
    ws = s.current_ws;
    return true;
  }
  return checkWorkspace(a, ws);
}

// What a stored layout costs the daemon, in encoded bytes.
size_t layoutSize(const Layout& l) {
  // Measures the JSON text of the parts a client can make large. storeLayout compares the sum with
  // the caps and keeps it as the layout's cost.
  return dumpJson(l.tree).size() + dumpJson(l.leaves).size() + dumpJson(l.master).size() +
         dumpJson(l.scroll).size() + dumpJson(l.z).size() + l.mode.size();
}

// Depth and size of a serialised layout tree.
bool checkTree(const json& node, int depth, int& nodes, std::string& why) {
  // A null child is a missing one and counts for nothing. The depth is tested before going down,
  // which also bounds this function's own recursion, and nodes is shared by the whole walk so that
  // a wide tree is caught as well as a deep one.
  if (node.is_null()) return true;
  if (!node.is_object()) {
    why = "a layout tree node must be an object";
    return false;
  }
  if (depth > kMaxTreeDepth) {
    why = base::Sprintf("layout tree is deeper than %d levels", kMaxTreeDepth);
    return false;
  }
  if (++nodes > kMaxTreeNodes) {
    why = base::Sprintf("layout trees hold more than %d nodes", kMaxTreeNodes);
    return false;
  }
  for (const char* side : {"left", "right"}) {
    auto it = node.find(side);
    if (it != node.end() && !checkTree(*it, depth + 1, nodes, why)) return false;
  }
  return true;
}

// What spawnPane needs to know about a pane. An empty command means the person's shell; a url
// means no program at all. Sizes are taken in cells and clamped when the pane is made.
struct PaneSpec {
  std::vector<std::string> command;
  std::map<std::string, std::string> env;
  std::string cwd;
  int cols = 80, rows = 24;
  int workspace = 1;
  bool scratch = false;
  std::string scratch_name;
  std::string term, color_term;
  std::string url;  // a browser pane: kept without a process
};

// All state of the running process. Methods whose names end in Locked expect mu_ to be held; the
// verb handlers take it themselves. Slow work such as git, copies and dialling another daemon is
// meant to happen with mu_ released.
class Daemon {
 public:
  explicit Daemon(const DaemonOptions& opts) : opts_(opts) {}
  int Run();

 private:
  using Handler = std::function<Reply(Daemon&, Args&, Conn&)>;

  base::Status start();
  void acceptLoop();
  void serveConn(std::shared_ptr<Conn> conn, bool over_limit);
  // stream_info is filled only for replies that change what the connection is used for: the pane
  // and flags of a stream, the types of a subscription, or the socket of a link. serveConn reads
  // it according to reply.then.
  Reply dispatch(const std::string& verb, const json& params, Conn& conn, json& stream_info);
  void housekeeping();
  void shutdownAndExit(int sig);

  // Other machines (hosts.h).
  void loadHosts(bool announce);
  void watchHosts();
  // A connection to the daemon at a socket of the hosts file; the fd, or why not.
  base::Result<int> dialHost(const std::string& host, const std::string& socket);
  // Joins conn and the host's connection both ways until either ends; closes remote.
  void splice(std::shared_ptr<Conn> conn, int remote);
  Reply paneUsage();

  // Events.
  void emit(const std::string& type, json payload);
  int subscriberCount();
  void runSubscriber(std::shared_ptr<Conn> conn, std::shared_ptr<Subscriber> sub);

  // Sessions and panes (callers hold mu_ unless noted).
  Session* findSession(const std::string& name_or_id);
  std::shared_ptr<Pane> findPane(Session& s, const std::string& id);
  std::string newSessionName();
  base::Result<std::shared_ptr<Pane>> spawnPane(Session& s, const PaneSpec& spec);
  // Panes taken out of the maps are appended to hang. The caller must pass that list to hangUp
  // after it has released mu_, or their programs go on running unseen.
  void closePaneLocked(Session& s, const std::string& pane_id,
                       std::vector<std::shared_ptr<Pane>>& hang);
  void endSessionLocked(std::string sid, std::vector<std::shared_ptr<Pane>>& hang);
  void hangUp(std::vector<std::shared_ptr<Pane>> panes);  // without mu_
  json windowRow(const Session& s, Pane& p);
  Reply setWindowPage(Args& a);
  // Creates an empty layout when the workspace has none, so a pure read must look in s.layouts
  // itself, as layoutTree does.
  Layout& layoutOf(Session& s, int ws) { return s.layouts[ws]; }
  // Stores next as the session's layout of ws when it keeps to the caps, else the refusal.
  std::optional<Reply> storeLayout(Session& s, int ws, Layout next, const char* verb);

  // Pane tasks (without mu_).
  void readerLoop(std::shared_ptr<Pane> p);
  void writerLoop(std::shared_ptr<Pane> p);
  void waiterLoop(std::shared_ptr<Pane> p);
  void onOutput(Pane& p, std::string_view bytes);
  void sessionNameFor(Pane& p, std::string& session);

  // Streams (callers hold p.mu).
  void pushToStream(Pane& p, Stream& s, std::string frame);
  OutQueue::Maker snapshotMaker(Pane& p, Stream& s);
  // Whether a writer whose peer has taken nothing for `stalled` should give up.
  bool giveUp(const OutQueue& q, Conn::Clock::duration stalled) const;
  void applyLeases(Pane& p);
  void streamFrames(std::shared_ptr<Conn> conn, std::shared_ptr<Pane> pane,
                    std::shared_ptr<Stream> st);

  // Verbs.
  Reply hello(Args& a, Conn& c);
  Reply newSession(Args& a, Conn& c);
  Reply newWindow(Args& a, Conn& c, bool popup);
  Reply listSessions(Args& a);
  Reply listWindows(Args& a);
  Reply sessionInfo(Args& a);
  Reply layoutTree(Args& a);
  Reply setLayoutTree(Args& a);
  Reply setLayoutState(Args& a);
  Reply setWindow(Args& a);
  Reply focusWindow(Args& a);
  Reply closeWindow(Args& a);
  Reply killSession(Args& a);
  Reply worktreeCheck(Args& a);
  // Another session has the session's worktree or works inside it.
  bool sharedLocked(const Session& s);
  // Agents started in new panes: one in a folder, or one per attempt in worktrees of their own.
  Reply startAgent(Args& a, Conn& c);
  Reply fan(Args& a, Conn& c);
  // A new session named name (or a generated name when it is taken or empty) whose one pane
  // runs spec; its name and pane.
  base::Result<std::pair<std::string, std::string>> agentSessionLocked(const std::string& name, const PaneSpec& spec,
                                                                       std::optional<OwnWorktree> own);
  // Conversations of agents whose sessions ended, from their hooks.
  Reply listConversations();
  Reply forgetConversation(Args& a);
  Reply resumeAgent(Args& a, Conn& c);
  // Copies of files between this machine and the others of the hosts file. The stand-in's
  // machines all live on this computer: a machine's files are the home folder its daemon
  // names, which a copy reads and writes here directly.
  struct transferJob {
    json row;                      // under xfer_mu_
    bool finishing = false;        // past the point where it can be cancelled (under xfer_mu_)
    std::atomic<bool> cancel{false};
  };
  Reply transferStart(Args& a);
  Reply transferList();
  Reply transferCancel(Args& a);
  Reply transferClear();
  // The real path of the folder that holds a machine's files: this daemon's home for the
  // local machine (empty name), else the home that machine's daemon answers for "~".
  base::Result<std::string> transferRoot(const std::string& host);
  void runTransfer(std::shared_ptr<transferJob> job, std::string src, std::string dir, std::string name);
  // Ends a job in state (with the error) and tells the subscribers; takes xfer_mu_.
  void endTransfer(transferJob& job, const std::string& state, const std::string& error);
  // Guards transfers_ and the rows in it, apart from mu_, so that a copy reporting its progress
  // does not hold up sessions. Events are emitted while it is held, which keeps them in the order
  // of the row's changes.
  std::mutex xfer_mu_;
  std::vector<std::shared_ptr<transferJob>> transfers_;  // oldest first
  int64_t next_transfer_ = 1;
  // Mail between the agents of a session and the person: a message stored (under mu_), the
  // name a message shows for a pane or the person, reading the mail, releasing a held
  // message, and mail that an agent sends (test-only).
  json addMailLocked(Session& s, const std::string& from, const std::string& to, const std::string& text,
                     const std::string& subject, int64_t replyTo, bool held);
  std::string mailLabelLocked(Session& s, const std::string& who);
  Reply readAgentMessages(Args& a);
  Reply releaseAgentMessage(Args& a, Conn& c);
  Reply addMail(Args& a);
  // Records of ended agent conversations, oldest first and at most one for a harness and id (under
  // mu_). agentHook adds them, and resumeAgent takes the folder from them.
  std::vector<json> ended_;
  // Fan-outs: their attempts, compared, judged and one kept (the others' worktrees removed).
  struct FanAttempt {
    std::string sid, name;  // the session's id, and its name when the fan-out was made
    std::string agent;      // the agent's program
    std::string from;       // the commit the branch started at
    OwnWorktree wt;
  };
  struct FanOut {
    std::string id, group, repo_root, base, prompt;
    std::map<std::string, std::string> env;
    std::vector<FanAttempt> attempts;
    std::string judge;  // the judge's session
    json verdict;       // null until a judge reports
  };
  std::map<std::string, FanOut> fans_;  // by group (under mu_)
  void addFanLocked(FanOut f);
  FanOut* fanOfLocked(const std::string& session);
  std::string fanGroupLocked(const std::string& sid);
  std::string attemptNameLocked(const FanAttempt& at);
  Reply compareFan(Args& a);
  Reply judgeFan(Args& a, Conn& c);
  Reply keepFan(Args& a);
  Reply fanVerdict(Args& a);
  Reply renameSession(Args& a);
  Reply setSessionText(Args& a, const char* key);
  Reply setWorkspaceName(Args& a);
  Reply selectWorkspace(Args& a);
  Reply moveWindow(Args& a);
  Reply setOption(Args& a);
  Reply getOption(Args& a);
  Reply clearHistory(Args& a);
  Reply screenshot(Args& a);
  Reply paneHistory(Args& a);
  Reply capturePane(Args& a);
  // The bash integration file, written into the socket folder on first use; empty when it
  // cannot be written.
  std::string bashIntegration();
  std::once_flag bash_once_;
  std::string bash_file_;
  Reply attachPresence(Args& a, Conn& c);
  Reply setAgentState(Args& a);
  // The agents of the panes, what waits for the person, and the person's acts on it.
  Reply listAgents();
  Reply listAttention();
  Reply agentHook(Args& a);
  Reply replyApproval(Args& a, Conn& c);
  // Ends without an answer the holds that match (callers hold mu_).
  template <typename F>
  void endHolds(F&& match) {
    // Marks the holds as done without a decision, so the hook waiting in agentHook wakes and
    // returns an empty one. Holds that already have an answer are left alone.
    for (auto& [rid, h] : calls_) {
      if (!h->done && match(*h)) h->done = true;
    }
    held_cv_.notify_all();
  }
  Reply getApproval(Args& a);
  Reply peekPrompt(Args& a);
  Reply respond(Args& a, Conn& c);
  // The prompt on a pane's screen now, and the pane; an error reply when there is none.
  std::variant<Reply, std::pair<std::shared_ptr<Pane>, ScreenPrompt>> readPrompt(Args& a, const char* verb);
  Reply markAttention(Args& a, Conn& c);
  Reply dismissAttention(Args& a, Conn& c);
  Reply pasteBuffer(Args& a);
  // Transcripts, prompts queued for agents and their mail.
  Reply addTranscript(Args& a);
  Reply agentTranscript(Args& a, Conn& c);
  Reply sendText(Args& a);
  Reply queuePrompt(Args& a, Conn& c);
  Reply listQueued(Args& a);
  Reply cancelQueued(Args& a, Conn& c);
  Reply sendAgentMessage(Args& a, Conn& c);
  // The pane of a session's window, or the error reply (under mu_).
  std::variant<Reply, std::shared_ptr<Pane>> paneOf(Args& a, const char* verb, const char* windowKey = "window");
  // The task board: tasks by session, in the order they were added, moved between stages
  // and claimed by agent panes for the person (callers of the rows hold mu_).
  Reply listTasks(Args& a);
  Reply addTask(Args& a, Conn& c);
  Reply setTaskStage(Args& a, Conn& c);
  Reply claimTask(Args& a, Conn& c);
  struct task {
    std::string id, sid, session, title, stage, by;
    int64_t at = 0, stage_at = 0;
    std::string holder;  // the holding pane's id; empty when free
    int64_t held_at = 0;
  };
  // Tasks of all sessions in one list, in the order they were added (under mu_). A task remembers
  // its session by id, so renaming the session does not lose it.
  std::vector<task> tasks_;
  int64_t next_task_ = 1;
  // Review: an agent's changes and the person's notes on them, and checkpoints of its
  // worktree taken when a turn ends (git runs without mu_).
  Reply reviewDiff(Args& a);
  Reply reviewNote(Args& a);
  Reply sendReview(Args& a, Conn& c);
  Reply listCheckpoints(Args& a);
  Reply checkpointDiff(Args& a);
  Reply restoreCheckpoint(Args& a);
  void takeCheckpoint(const std::string& pane, const std::string& cwd);
  struct checkpoint {
    int n = 0;
    int64_t at = 0;
    int turn = 0;
    std::string commit;
  };
  // The pane of a session's window and its folder, or the error reply (takes mu_).
  std::variant<Reply, std::pair<std::string, std::string>> paneFolder(Args& a, const char* verb);
  std::map<std::string, std::vector<json>> notes_;  // by pane (under mu_)
  int64_t next_note_ = 1;
  std::map<std::string, std::vector<checkpoint>> checkpoints_;  // by pane, oldest first (under mu_)
  // Turns ended and checkpoint numbers given out, by pane. Both go up before git runs, so a
  // snapshot that fails leaves a hole in the numbers and none is used twice.
  std::map<std::string, int> turns_;
  std::map<std::string, int> next_checkpoint_;

  DaemonOptions opts_;
  int listen_fd_ = -1;
  // Holds the flock for as long as the process lives. The lock goes away with the descriptor, so a
  // crashed daemon leaves no lock behind, and closing this early would let a second one start.
  int lock_fd_ = -1;
  // Device and inode of the socket file this daemon bound. Shutdown compares them before
  // unlinking, and dialHost uses them to notice a host entry that leads back here.
  dev_t sock_dev_ = 0;
  ino_t sock_ino_ = 0;
  // Chosen anew at each start and sent with a stream's reply, so a client can tell that a pane id
  // or byte position belongs to an earlier run.
  std::string boot_id_;
  std::atomic<int> connections_{0};
  // Set when the daemon stops: the panes it hangs up then are logged by the stop itself.
  std::atomic<bool> stopping_{false};
  // Counts the unread bytes that connections hold past their own free share; every accepted Conn
  // is given a pointer to it.
  ByteBudget held_{kMaxHeldBytes};
  Conn::Clock::duration read_limit_ = kReadLimit;
  Conn::Clock::duration stall_limit_ = kStallLimit;

  // Test switches, honoured only with KELVO_E2E=1.
  bool e2e_ = false;  // test-only verbs answer
  std::set<std::string> refuse_verbs_, refuse_params_, refuse_events_;
  // "host-changed" events sent for each "retry-host" (a test knob).
  int retry_host_events_ = 0;
  // "window-moved" events sent for each "move-window" that moves a pane (a test knob).
  int move_burst_ = 0;
  // Verbs answered with a changed request id, and verbs answered with the id and nothing else.
  // Both exist to show how a client copes with a daemon out of step.
  std::set<std::string> foreign_id_, id_only_;
  std::map<std::string, int> delay_ms_;
  bool hangup_ = false;
  int min_protocol_ = 1;
  bool no_process_cwd_ = false;

  // Guards the session, pane and option maps below, and the attention, hold, transcript, queue and
  // mail state further down. It may be held while bus_mu_ or a pane's own lock is taken, so it
  // must not be taken while one of those is held.
  std::mutex mu_;
  // Keyed by session id. session_order_ repeats the ids in the order the sessions were made, for
  // listings; an id is added to it once the session's first pane has started.
  std::map<std::string, Session> sessions_;
  std::vector<std::string> session_order_;
  // Panes of all sessions by id. A session keeps its panes' ids in order, and closePaneLocked
  // removes a pane from both places, so an id in a session's order can be looked up here.
  std::map<std::string, std::shared_ptr<Pane>> panes_;
  std::map<std::string, json> options_;
  int next_session_ = 1;
  // The sum of the bytes of all stored layouts. storeLayout changes it with a layout and
  // endSessionLocked takes a session's share off; missing either would slowly use up the limit.
  size_t layout_bytes_ = 0;
  size_t layout_limit_ = kMaxLayoutTotal;
  // The sum of option_sizes_, which remembers what each stored key was charged so that replacing
  // it can take the old size off.
  size_t option_bytes_ = 0;
  std::map<std::string, size_t> option_sizes_;
  size_t option_limit_ = kMaxOptionBytes;
  size_t buffer_limit_ = kMaxBufferBytes;

  // Guards the list of subscribers. emit takes it while callers may hold mu_ or xfer_mu_, so code
  // under it must not go on to take those.
  std::mutex bus_mu_;
  std::vector<std::shared_ptr<Subscriber>> subs_;

  std::string hosts_path_;  // KELVO_STANDIN_HOSTS; empty: no other machines
  std::mutex hosts_mu_;
  HostTable hosts_;

  UsageMeter usage_;
  PasteBuffers buffers_;

  // Attention items, oldest first, and the panes settled by the person (under mu_).
  std::vector<json> attention_;
  std::set<std::string> settled_;
  // Numbers approvals ("a7") and mail items ("m8") from one counter, so their ids do not collide
  // and their seq shows the order they came in.
  int64_t next_item_ = 1;

  // Permission requests held for the person's answer, by request id (under mu_); the
  // waiting hook wakes on held_cv_.
  struct heldCall {
    // window, summary and the risk rules are fixed when the hook calls; decision and message are
    // filled by replyApproval. done is what the waiting hook looks at, and it may become true
    // without a decision.
    std::string window, summary, tool, target;
    std::vector<std::string> risk;
    json edit;  // the held edit's body, null when none
    std::string editSHA;
    std::string decision, message;
    bool done = false;
  };
  std::map<std::string, std::shared_ptr<heldCall>> calls_;
  std::condition_variable held_cv_;

  // An agent pane's transcript as a test gives it, and the generation that a replacement
  // raises, so that an old cursor reads as a reset (under mu_).
  struct transcript {
    std::vector<json> entries;
    int64_t gen = 1;
  };
  // Kept by pane id and changed only by the test verb; agentTranscript reads it in pages.
  std::map<std::string, transcript> transcripts_;
  // Prompts queued per pane, oldest first, and the mail sent to agents (under mu_).
  std::map<std::string, std::vector<json>> queued_;
  int64_t next_queued_ = 1;
  std::vector<json> mail_;
  int64_t next_mail_ = 1;
};

// ---------------------------------------------------------------------------------------
// Start-up and shutdown

base::Status Daemon::start() {
  // The steps are ordered so that a second daemon stops at the lock before it touches the first
  // one's socket, pid file or log, and so that clients can connect only when all of those are
  // ready.
  const Locations& loc = opts_.loc;
  TRY(PrepareSocketDirs());
  // O_NOFOLLOW refuses a link planted at the lock's path, and O_CLOEXEC keeps the programs of
  // panes from inheriting the lock and holding it after the daemon is gone.
  lock_fd_ = ::open(loc.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return base::Err(base::PathErr("open", loc.lock, errno));
  // LOCK_NB makes the attempt fail at once instead of waiting for the other daemon to end.
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    return base::Err(base::Errorf("a kelvo daemon already runs for %s", loc.socket));
  }
  struct sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  // The comparison includes equality because the address needs a closing NUL: with a field of 108
  // bytes, a path of 107 fits and one of 108 does not.
  if (loc.socket.size() >= sizeof addr.sun_path) {
    return base::Err(
        base::Errorf("socket path %s is %d bytes, longer than the %d a socket address holds; set "
                     "XDG_RUNTIME_DIR to a shorter folder",
                     loc.socket, static_cast<int>(loc.socket.size()),
                     static_cast<int>(sizeof addr.sun_path - 1)));
  }
  std::memcpy(addr.sun_path, loc.socket.data(), loc.socket.size());

  // A socket left behind is removed only when it is ours and nobody answers on it.
  struct stat st;
  // lstat looks at the path itself, so a symbolic link there is refused as "not a socket" rather
  // than followed to its target.
  if (lstat(loc.socket.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
      return base::Err(base::Errorf(
          "socket path %s exists but is not a socket owned by this user; remove it", loc.socket));
    }
    // Covers a daemon that serves this socket without holding the lock; its socket must not be
    // unlinked from under it.
    if (Answers(loc.socket)) {
      return base::Err(base::Errorf("a kelvo daemon already answers on %s", loc.socket));
    }
    // ENOENT is accepted: the file went away between the two calls, which is the wanted result.
    if (unlink(loc.socket.c_str()) != 0 && errno != ENOENT) {
      return base::Err(base::PathErr("unlink", loc.socket, errno));
    }
  }

  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return base::Err(base::ErrnoErr(errno));
  // The mask gives the socket file mode 0600 from its first moment, so there is no gap in which
  // another user could connect. errno is saved before umask and the error text are dealt with.
  mode_t old = umask(0177);
  int r = bind(listen_fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  int bind_errno = errno;
  umask(old);
  if (r != 0) return base::Err(base::PathErr("bind", loc.socket, bind_errno));
  chmod(loc.socket.c_str(), 0600);
  // Remembered right after the bind; if this fails both stay 0 and shutdown leaves the file in
  // place.
  if (lstat(loc.socket.c_str(), &st) == 0) {
    sock_dev_ = st.st_dev;
    sock_ino_ = st.st_ino;
  }

  // Digits only: readers take the whole content as the number.
  TRY(base::ReplaceFile(loc.pid, std::to_string(getpid()), 0600));
  chmod(loc.pid.c_str(), 0600);

  const char* level = std::getenv("KELVO_LOG_LEVEL");
  Log().SetMirror(opts_.foreground);
  const int log_level = ParseLogLevel(level ? level : "");
  // A log that cannot be opened is reported on stderr and the daemon goes on without it.
  if (auto opened = Log().Open(loc.log, log_level); !opened) {
    std::fprintf(stderr, "kelvo: daemon log: %s\n", opened.error().Message().c_str());
  }
  if (log_level > 3) {
    Log().Write(1, "[WARNING] Log level " + LogLevelName(log_level) +
                       " records pane content, window titles and paths. Set the level to "
                       "messages or lower when you finish.");
  }
  if (auto opened = Verbs().OpenFromEnv(); !opened) {
    Log().Logf(1, "verb log: %s", opened.error().Message());
    std::fprintf(stderr, "kelvo: verb log: %s\n", opened.error().Message().c_str());
  }

  // All switches in this block change how the daemon answers, so they are read only when KELVO_E2E
  // is exactly "1"; otherwise the variables have no effect.
  const char* e2e = std::getenv("KELVO_E2E");
  if (e2e != nullptr && std::string_view(e2e) == "1") {
    e2e_ = true;
    refuse_verbs_ = splitList(std::getenv("KELVO_STANDIN_REFUSE_VERBS"));
    refuse_params_ = splitList(std::getenv("KELVO_STANDIN_REFUSE_PARAMS"));
    refuse_events_ = splitList(std::getenv("KELVO_STANDIN_REFUSE_EVENTS"));
    const char* h = std::getenv("KELVO_STANDIN_HANGUP");
    hangup_ = h != nullptr && *h != '\0';
    if (const char* m = std::getenv("KELVO_STANDIN_MIN_PROTOCOL")) min_protocol_ = std::atoi(m);
    foreign_id_ = splitList(std::getenv("KELVO_STANDIN_FOREIGN_ID"));
    id_only_ = splitList(std::getenv("KELVO_STANDIN_ID_ONLY"));
    // The list reads like "hello=200,fan=50": a verb and the milliseconds its answer is held back.
    // An item without an equals sign is passed over.
    for (const auto& item : splitList(std::getenv("KELVO_STANDIN_DELAY"))) {
      size_t eq = item.find('=');
      if (eq != std::string::npos) delay_ms_[item.substr(0, eq)] = std::atoi(item.c_str() + eq + 1);
    }
    if (const char* n = std::getenv("KELVO_STANDIN_HOST_EVENTS")) retry_host_events_ = std::atoi(n);
    if (const char* n = std::getenv("KELVO_STANDIN_MOVE_BURST")) move_burst_ = std::atoi(n);
    if (const char* n = std::getenv("KELVO_STANDIN_READ_LIMIT_MS"))
      read_limit_ = std::chrono::milliseconds(std::atoi(n));
    if (const char* n = std::getenv("KELVO_STANDIN_STALL_MS"))
      stall_limit_ = std::chrono::milliseconds(std::atoi(n));
    if (const char* n = std::getenv("KELVO_STANDIN_HELD_BYTES")) held_.SetLimit(std::atoll(n));
    if (const char* n = std::getenv("KELVO_STANDIN_LAYOUT_BYTES")) layout_limit_ = std::atoll(n);
    if (const char* n = std::getenv("KELVO_STANDIN_OPTION_BYTES")) option_limit_ = std::atoll(n);
    // A smaller largest paste buffer, so that a road refuses a copy a pane can hold.
    if (const char* n = std::getenv("KELVO_STANDIN_BUFFER_BYTES"); n != nullptr && std::atoll(n) > 0)
      buffer_limit_ = std::min(kMaxBufferBytes, static_cast<size_t>(std::atoll(n)));
    if (const char* n = std::getenv("KELVO_STANDIN_QUEUED_BYTES"))
      SharedQueueBudget().SetLimit(std::atoll(n));
    const char* nc = std::getenv("KELVO_E2E_NO_PROCESS_CWD");
    no_process_cwd_ = nc != nullptr && *nc != '\0';
  }
  // The stand-in's other machines; honoured outside tests too, as its host configuration.
  if (const char* h = std::getenv("KELVO_STANDIN_HOSTS"); h != nullptr && *h != '\0') {
    hosts_path_ = h;
    loadHosts(false);
  }
  boot_id_ = randomHex(8);
  // Listening comes last: a daemon that answers has its pid file and log in place.
  if (listen(listen_fd_, 128) != 0) return base::Err(base::PathErr("listen", loc.socket, errno));
  return base::Ok();
}

void Daemon::shutdownAndExit(int sig) {
  Log().Logf(2, "stopping on signal %s", signalName(sig));
  // Set before any pane is hung up, so that waiterLoop leaves out its own line for them. The
  // notify wakes hooks waiting on a held call, whose condition also looks at this flag.
  stopping_.store(true);
  held_cv_.notify_all();
  std::vector<std::shared_ptr<Pane>> panes;
  {
    // The pointers are copied under mu_ and the lock is dropped, as the loop below takes each
    // pane's reap_mu in turn.
    std::lock_guard lock(mu_);
    for (auto& [id, p] : panes_) panes.push_back(p);
  }
  // Each pane gets its line here: the process ends before the panes' own tasks could log
  // their ends.
  for (auto& p : panes) {
    std::lock_guard lock(p->reap_mu);
    // Under reap_mu a pane that is not dead has not been reaped yet, so its process id cannot have
    // been given to another process.
    if (p->dead || p->pid <= 0) continue;
    // A negative id signals the whole process group. The child called setsid, so the group has the
    // child's own id and includes the programs it started there.
    kill(-p->pid, SIGHUP);
    Log().Logf(2, "pane %s hung up at shutdown (pid %d)", p->id, static_cast<int>(p->pid));
  }
  // Remove the socket only while it is still the one this daemon bound.
  struct stat st;
  // Device and inode must both match: if another daemon has bound the path since, its socket
  // stays.
  if (lstat(opts_.loc.socket.c_str(), &st) == 0 && st.st_dev == sock_dev_ &&
      st.st_ino == sock_ino_) {
    unlink(opts_.loc.socket.c_str());
  }
  // The pid file may have been rewritten by another daemon too, so it is removed only while it
  // still names this process.
  if (ReadPid(opts_.loc.pid) == getpid()) unlink(opts_.loc.pid.c_str());
  // Ends the process without running destructors, because the detached threads are still using the
  // Daemon.
  _exit(0);
}

int Daemon::Run() {
  // Signals are taken by sigwait on the main thread; every other thread inherits the mask.
  sigset_t set;
  // Blocked before start and before any thread exists: a thread made earlier could take the signal
  // itself and end the process without the clean-up.
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // An ignored SIGCHLD inherited from the launcher would reap panes behind our back and
  // lose their exit status.
  signal(SIGCHLD, SIG_DFL);

  // The only way Run returns. No thread has been started at this point, so RunDaemon may delete
  // the object.
  if (auto started = start(); !started) {
    std::fprintf(stderr, "kelvo: %s\n", started.error().Message().c_str());
    return 1;
  }
  Log().Logf(2, "daemon %s listening on %s", kDaemonVersion, opts_.loc.socket);
  std::thread([this] { acceptLoop(); }).detach();
  std::thread([this] { housekeeping(); }).detach();
  // Without a hosts file there is nothing to watch, and the thread is not made.
  if (!hosts_path_.empty()) std::thread([this] { watchHosts(); }).detach();
  // The main thread does nothing but wait for signals; shutdownAndExit does not come back.
  while (true) {
    int sig = 0;
    if (sigwait(&set, &sig) == 0) shutdownAndExit(sig);
  }
}

void Daemon::acceptLoop() {
  while (true) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted call or a client that left before it was accepted says nothing about the
      // listening socket, so the loop tries again at once and logs nothing.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      Log().Logf(1, "accept: %s", std::strerror(errno));
      // Other failures, such as having no free descriptors, tend to last; the pause keeps the loop
      // from spinning and filling the log.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    struct ucred cred {};
    socklen_t len = sizeof cred;
    // The kernel reports the connecting process's user. A failed query counts as a stranger, and
    // the socket is closed without an answer.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
      Log().Logf(1, "refused a connection of user %d", static_cast<int>(cred.uid));
      ::close(fd);
      continue;
    }
    // The number includes this connection. Whatever path it takes, the count must go down again
    // once: below when it is closed at once, otherwise at the end of its thread.
    int n = connections_.fetch_add(1) + 1;
    // A few past the limit are answered with the refusal; beyond that, closed at once.
    if (n > kMaxConnections + 16) {
      connections_.fetch_sub(1);
      ::close(fd);
      continue;
    }
    auto conn = std::make_shared<Conn>(fd, cred.pid, &held_);
    // The thread holds its own reference to conn, and whether it is over the limit is decided now,
    // so a connection freed a moment later does not change the answer.
    std::thread([this, conn, over = n > kMaxConnections] {
      serveConn(conn, over);
      connections_.fetch_sub(1);
    }).detach();
  }
}

// ---------------------------------------------------------------------------------------
// Connections

void Daemon::serveConn(std::shared_ptr<Conn> conn, bool over_limit) {
  // Serves requests one after another in order: a line is read, checked, dispatched and answered
  // before the next is read. Streams, subscriptions and links take the connection over and return
  // from here at their end.
  std::string line;
  // The first request (the handshake) is due soon after the accept; later ones may take
  // their time to begin, but not to finish.
  Conn::Deadline by = Conn::Clock::now() + read_limit_;
  while (true) {
    // A request of several megabytes would otherwise leave its buffer with an idle connection for
    // as long as it stays open.
    if (line.capacity() > Conn::kFreeBytes) std::string().swap(line);
    // Without a deadline the connection waits for a first byte as long as it likes; the clock
    // starts when one arrives, so a half-sent line cannot hold its buffer for good.
    if (by == std::nullopt) {
      if (conn->Await(std::nullopt) != Conn::Read::kOk) return;
      by = Conn::Clock::now() + read_limit_;
    }
    Conn::Read r = conn->ReadLine(line, kMaxRequestLine, by);
    if (r == Conn::Read::kEof) return;
    if (r != Conn::Read::kOk) {
      std::string why =
          r == Conn::Read::kTooLong
              ? base::Sprintf("a request line is limited to %d bytes",
                              static_cast<int>(kMaxRequestLine))
          : r == Conn::Read::kTimeout
              ? base::Sprintf("a request did not arrive whole within %s",
                              base::FormatDuration(read_limit_))
              : std::string("the kelvo daemon holds too many unfinished requests; send this "
                            "one again later");
      // The line was not read whole, so there is no request id to send back. The connection closes
      // because the reader can no longer tell where the next request starts.
      Log().Logf(2, "closing a connection: %s", why);
      json out = {{"error", {{"code", r == Conn::Read::kOverBudget ? "busy" : "invalid_params"},
                             {"message", why}}}};
      conn->WriteAll(dumpJson(out) + "\n");
      return;
    }
    by = std::nullopt;
    // An empty line gets no answer, but it does count as the first request: the deadline set at
    // the accept has been dropped by now.
    if (line.empty()) continue;
    // Test switch: the connection ends after a request was read, with neither an answer nor a log
    // entry.
    if (hangup_) return;
    Request req = parseRequest(line);
    // Recorded before any refusal, so the verb log shows requests that were turned away as well.
    Verbs().Record(req);
    json out = json::object();
    if (req.id) out["id"] = *req.id;
    Reply reply;
    std::string verb;
    json stream_info;
    // A malformed request is refused before the connection limit is looked at; in both cases verb
    // stays empty, so the test switches below do not match it.
    if (req.refused) {
      reply = *req.refused;
    } else if (over_limit) {
      reply =
          fail("too_many_connections",
               base::Sprintf("the kelvo daemon has too many connections (%d)", kMaxConnections));
      reply.then = Reply::Then::kClose;
    } else {
      verb = req.verb;
      reply = dispatch(verb, req.params, *conn, stream_info);
    }
    // Test switches that imitate a slow or out-of-step daemon.
    if (auto d = delay_ms_.find(verb); d != delay_ms_.end()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(d->second));
    }
    if (foreign_id_.contains(verb) && out.contains("id") && out["id"].is_number_integer()) {
      // Turns id 5 into 1005. The addition is done unsigned because an id near the top of the
      // signed range would otherwise overflow.
      out["id"] = static_cast<int64_t>(static_cast<uint64_t>(out["id"].get<int64_t>()) + 1000);
    }
    // The verb has been carried out, but its result is dropped, and any change of the connection
    // it asked for is not made.
    if (id_only_.contains(verb)) {
      conn->WriteAll(dumpJson(out) + "\n");
      continue;
    }
    // Refusals go to the log at a lower level than failures of the daemon itself, as they are part
    // of ordinary use.
    if (reply.failed) {
      out["error"] = reply.error;
      Log().Logf(3, "verb %q: %q (%s)", verb, reply.error.value("message", ""),
                 reply.error.value("code", ""));
    } else {
      out["result"] = reply.result;
    }
    std::string text = dumpJson(out) + "\n";
    if (reply.then == Reply::Then::kStream) {
      std::shared_ptr<Pane> pane;
      {
        std::lock_guard lock(mu_);
        // The pane is looked up again: dispatch released mu_ before returning, and the pane may
        // have been closed since, which is answered as an error on a connection that stays open.
        auto it = panes_.find(stream_info.value("window", ""));
        if (it != panes_.end()) pane = it->second;
      }
      if (!pane) {
        conn->WriteAll(dumpJson({{"id", out.value("id", json())},
                                 {"error",
                                  {{"code", "window_not_found"},
                                   {"message", "the pane ended before its stream opened"}}}}) +
                       "\n");
        continue;
      }
      auto st = std::make_shared<Stream>();
      st->conn = conn;
      st->yield = stream_info.value("yield", false);
      st->repaint = stream_info.value("repaint_on_resize", false);
      st->fit = stream_info.value("fit", false);
      {
        // The reply, the snapshot and the stream's entry in the pane's list are made under one
        // hold of the pane's lock. Output that arrives meanwhile waits, so no frame can come
        // before the reply or be missing between the snapshot and the live frames.
        std::lock_guard lock(pane->mu);
        json& res = out["result"];
        res["seq"] = pane->seq;
        res["cols"] = pane->cols;
        res["rows"] = pane->rows;
        res["title"] = pane->title;
        // The forced pushes go in whatever the queue's limit says: without the reply and the first
        // snapshot the client could not read anything that follows.
        st->out.Push(dumpJson(out) + "\n", true);
        st->out.PushMade(snapshotMaker(*pane, *st), true);
        // A pane whose program has ended still shows its last screen; the end frame follows at
        // once because waiterLoop has already been through the list of streams.
        if (!pane->end_text.empty()) {
          st->out.Push(EncodeFrame('X', pane->end_text), true);
          st->ended = true;
        }
        pane->streams.push_back(st);
      }
      streamFrames(conn, pane, st);
      return;
    }
    // The other daemon is dialled before success is reported, so a host that cannot be reached
    // gives an ordinary error and the client may go on using this connection.
    if (reply.then == Reply::Then::kSplice) {
      auto remote = dialHost(stream_info["host"].get<std::string>(),
                             stream_info["socket"].get<std::string>());
      if (!remote) {
        Log().Logf(1, "host %q: %s", stream_info["host"].get<std::string>(),
                   remote.error().Message());
        out.erase("result");
        out["error"] = {{"code", "unreachable"},
                        {"message", remote.error().Message()},
                        {"hint", {{"verb", verb}, {"host", stream_info["host"]}}}};
        if (!conn->WriteAll(dumpJson(out) + "\n")) return;
        continue;
      }
      // The success line must be the last thing this daemon says itself; from then on the client
      // reads the other daemon's bytes.
      if (!conn->WriteAll(text)) {
        ::close(*remote);
        return;
      }
      splice(conn, *remote);
      return;
    }
    if (reply.then == Reply::Then::kSubscribe) {
      auto sub = std::make_shared<Subscriber>();
      sub->conn = conn;
      // For a subscription stream_info is the list of type names dispatch has checked.
      for (const auto& t : stream_info) sub->types.insert(t.get<std::string>());
      {
        // The reply goes first: an event line taken for the reply would pass unnoticed.
        std::lock_guard lock(bus_mu_);
        sub->out.Push(text, true);
        subs_.push_back(sub);
      }
      runSubscriber(conn, sub);
      return;
    }
    if (!conn->WriteAll(text)) return;
    if (reply.then == Reply::Then::kClose) return;
  }
}

namespace {

// Folders and files of the home that hold credentials: file-stat answers nothing about them.
constexpr const char* kDeniedInHome[] = {".ssh", ".gnupg", ".aws", ".kube", ".docker", ".netrc",
                                         ".git-credentials", ".config/gh"};

// The added slash keeps neighbours apart: with a home of /home/u, /home/u/.ssh and /home/u/.ssh/id
// are denied, /home/u/.sshx is not.
bool deniedPath(const std::string& home, const std::string& path) {
  for (const char* name : kDeniedInHome) {
    const std::string denied = base::filepath::Join({home, name});
    if (path == denied || path.starts_with(denied + "/")) return true;
  }
  return false;
}

// Any type besides folder, regular file and link, such as a pipe, a socket or a device, is
// "other".
std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "dir";
  if (S_ISREG(mode)) return "file";
  if (S_ISLNK(mode)) return "symlink";
  return "other";
}

// A path as the file verbs take it: "~" stands for the home folder, and a relative path is
// taken from there.
std::string homePath(std::string path, const std::string& home) {
  // With a home of /home/u, "~/a" and "a" both give /home/u/a, and "/etc/../tmp" becomes /tmp.
  // Cleaning comes last, so dots cannot hide a denied folder from the text comparison.
  if (path == "~") {
    path = home;
  } else if (path.starts_with("~/")) {
    path = base::filepath::Join({home, path.substr(2)});
  } else if (!path.starts_with('/')) {
    path = base::filepath::Join({home, path});
  }
  return base::filepath::Clean(path);
}

// A link into a credential folder is judged by where it leads.
bool deniedOrLinked(const std::string& home, const std::string& path) {
  // Both the path as written and the place it leads to are tested. A path that does not resolve,
  // for instance because it does not exist, is judged by its text alone.
  char real[PATH_MAX];
  const bool resolved = ::realpath(path.c_str(), real) != nullptr;
  return deniedPath(home, path) || (resolved && deniedPath(home, real));
}

// A path argument of the file verbs. Paths are bytes: one that is not UTF-8 comes exactly
// in Base64 under "path_data" beside its text, which then only names it.
std::optional<Reply> pathArg(Args& a, const char* verb, std::string& path) {
  path = a.Str("path", true);
  if (a.err()) return *a.err();
  const std::string data = a.Str("path_data");
  if (a.err()) return *a.err();
  // Without path_data the text itself is the path; with it the decoded bytes replace the text
  // completely.
  if (data.empty()) return std::nullopt;
  auto exact = base::base64::Decode(data);
  if (!exact) return fail("invalid_params", "path_data is not Base64", {{"verb", verb}, {"param", "path_data"}});
  path = std::move(*exact);
  return std::nullopt;
}

// The path of a reply, with its exact bytes beside it when they are not UTF-8.
void putPath(json& out, const std::string& path) {
  out["path"] = path;
  if (!base::utf8::Valid(path)) out["path_data"] = base::base64::Encode(path);
}

// "file-stat" {path}: what a path of this machine is.
Reply fileStat(Args& a) {
  std::string path;
  if (auto bad = pathArg(a, "file-stat", path)) return *bad;
  const std::string home = base::filepath::Clean(base::xdg::Home());
  path = homePath(std::move(path), home);
  // Tested before the file is looked at, so the answer is the same whether or not such a file
  // exists.
  if (deniedOrLinked(home, path)) {
    return fail("permission_denied", base::Sprintf("%s is not shown to other machines", path),
                {{"verb", "file-stat"}});
  }
  struct stat st {};
  json out = {{"exists", false}};
  putPath(out, path);
  // Any failure to look at the path, including a folder that may not be entered, is reported as a
  // file that does not exist.
  if (::lstat(path.c_str(), &st) != 0) return ok(out);
  json info = {{"kind", kindOf(st.st_mode)}};
  int64_t size = static_cast<int64_t>(st.st_size);
  // For a link the kind stays "symlink" while the size is that of its target. When the target is
  // gone, link_kind says "missing" and the size is the link's own.
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0) {
      info["link_kind"] = kindOf(target.st_mode);
      size = static_cast<int64_t>(target.st_size);
    } else {
      info["link_kind"] = "missing";
    }
  }
  out["exists"] = true;
  out["size"] = size;
  out["info"] = info;
  return ok(out);
}

// "file-read" {path, length}: the bytes of a regular file, Base64 in "content". At most
// length bytes (32 MiB without one, and never more); a longer file is refused whole. Pipes
// and devices are refused without waiting on them.
constexpr int64_t kFileReadCap = int64_t{32} << 20;
Reply fileRead(Args& a) {
  std::string path;
  if (auto bad = pathArg(a, "file-read", path)) return *bad;
  int64_t cap = kFileReadCap;
  int64_t n = a.Int("length", 0);
  if (a.err()) return *a.err();
  // The length can lower the cap but not raise it: zero, a negative number or anything above 32
  // MiB leaves the cap as it is.
  if (n > 0 && n < cap) cap = n;
  const std::string home = base::filepath::Clean(base::xdg::Home());
  path = homePath(std::move(path), home);
  if (deniedOrLinked(home, path)) {
    return fail("permission_denied", base::Sprintf("%s is not shown to other machines", path),
                {{"verb", "file-read"}});
  }
  // O_NONBLOCK lets the open of a pipe without a writer return, and O_NOCTTY keeps a terminal
  // device from becoming the daemon's own; the type is checked afterwards.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return fail(errno == ENOENT ? "not_found" : "read_failed", base::Sprintf("%s: %s", path, std::strerror(errno)),
                {{"verb", "file-read"}});
  }
  // The open descriptor is examined, not the path, so what is judged here is the very file read
  // below even if the path is replaced in between.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("not_a_file", base::Sprintf("%s is not a regular file", path), {{"verb", "file-read"}});
  }
  std::string data;
  // One byte more than wanted is asked for, so that a file beyond the cap shows itself: with a cap
  // of 100 and a file of 500 bytes, 101 are read and the answer is a refusal rather than a cut-off
  // file.
  data.resize(static_cast<size_t>(std::min<int64_t>(st.st_size, cap) + 1));
  size_t got = 0;
  while (got < data.size()) {
    ssize_t r = ::read(fd, data.data() + got, data.size() - got);
    if (r < 0 && errno == EINTR) continue;
    // Both the end of the file and a read error stop the loop, and what was read up to then is
    // returned.
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  // One byte past the cap, or a file that grew while it was read, is too large.
  if (static_cast<int64_t>(got) > cap) {
    return fail("too_large", base::Sprintf("%s is larger than %d bytes", path, cap), {{"verb", "file-read"}});
  }
  // Drops the unused tail, so a file shorter than the buffer is not padded with zero bytes.
  data.resize(got);
  json out = {{"content", base::base64::Encode(data)}};
  putPath(out, path);
  return ok(out);
}

}  // namespace

Reply Daemon::dispatch(const std::string& verb, const json& params, Conn& conn, json& stream_info) {
  // Test switch: the verb is refused with the same words as one the daemon does not know, which is
  // how an older daemon would look to the client.
  if (refuse_verbs_.contains(verb)) {
    return fail("unknown_verb", base::Sprintf("unknown verb %q", verb), {{"verb", verb}});
  }
  if (params.is_object()) {
    for (auto it = params.begin(); it != params.end(); ++it) {
      // The switch names a parameter as "verb.parameter", for example "fan.agents", and catches it
      // even when its value would have been fine.
      if (refuse_params_.contains(verb + "." + it.key())) {
        return fail("invalid_params", base::Sprintf("%s has no parameter %s", verb, it.key()),
                    {{"verb", verb}, {"param", it.key()}});
      }
    }
  }
  Args a(verb, params);
  Reply r;
  // Verbs with a fixed empty answer; they return before any handler or lock.
  static const std::unordered_map<std::string, json> kEmpty = {
      {"pane-grants", json::object()},
  };
  if (auto it = kEmpty.find(verb); it != kEmpty.end()) return ok(it->second);

  // From here the verb's name picks a handler. Handlers read and check their parameters first and
  // take mu_ themselves, so no lock is held at this point.
  if (verb == "hello") {
    r = hello(a, conn);
  } else if (verb == "list-hosts") {
    std::lock_guard lock(hosts_mu_);
    r = ok(hosts_.reply);
  } else if (verb == "pane-usage") {
    r = paneUsage();
  } else if (verb == "subscribe") {
    auto types = a.StrList("types");
    if (a.err()) return *a.err();
    const auto& known = knownEventTypes();
    for (const auto& t : types) {
      // One unknown type refuses the whole subscription, so a client learns at once that an event
      // it relies on will not come.
      if (std::find(known.begin(), known.end(), t) == known.end() || refuse_events_.contains(t)) {
        return fail("invalid_params", base::Sprintf("unknown event type %s", t),
                    {{"verb", verb}, {"param", "types"}});
      }
    }
    r = ok(json::object());
    r.then = Reply::Then::kSubscribe;
    // The types travel to serveConn, which registers the subscriber together with queuing this
    // reply.
    stream_info = types;
    return r;
  } else if (verb == "stream-pane") {
    std::string sname = a.Str("session");
    std::string sid = a.Str("session_id");
    std::string window = a.Str("window");
    bool yield = a.Bool("yield", false);
    bool repaint = a.Bool("repaint_on_resize", false);
    bool fit = a.Bool("fit", false);
    if (a.err()) return *a.err();
    std::lock_guard lock(mu_);
    // The name is tried first and the id second, so a client that knows an old name and the id
    // still finds a session that was renamed. Without a name the id is used from the start.
    Session* s = findSession(!sname.empty() ? sname : sid);
    if (s == nullptr && !sid.empty()) s = findSession(sid);
    if (s == nullptr) {
      return fail("session_not_found", base::Sprintf("no session %q", !sname.empty() ? sname : sid),
                  {{"verb", verb}});
    }
    // No window means the pane that has the focus now; the reply names the pane that was chosen.
    if (window.empty()) window = s->focus;
    auto p = findPane(*s, window);
    if (!p)
      return noPane(window, *s, verb);
    // serveConn adds the position, size and title later, under the pane's lock, so that they agree
    // with the snapshot that follows.
    r = ok({{"mode", "snapshot"},
            {"boot_id", boot_id_},
            {"session", s->name},
            {"session_id", s->id},
            {"window", p->id}});
    stream_info = {
        {"window", p->id}, {"yield", yield}, {"repaint_on_resize", repaint}, {"fit", fit}};
    r.then = Reply::Then::kStream;
    return r;
  } else if (verb == "get-option") {
    r = getOption(a);
  } else if (verb == "set-option") {
    r = setOption(a);
  } else if (verb == "new-session") {
    r = newSession(a, conn);
  } else if (verb == "new-window") {
    r = newWindow(a, conn, false);
  } else if (verb == "popup") {
    r = newWindow(a, conn, true);
  } else if (verb == "list-sessions") {
    r = listSessions(a);
  } else if (verb == "list-windows") {
    r = listWindows(a);
  } else if (verb == "session-info") {
    r = sessionInfo(a);
  } else if (verb == "layout-tree") {
    r = layoutTree(a);
  } else if (verb == "set-layout-tree") {
    r = setLayoutTree(a);
  } else if (verb == "set-layout-state") {
    r = setLayoutState(a);
  } else if (verb == "set-window") {
    r = setWindow(a);
  } else if (verb == "set-window-page") {
    r = setWindowPage(a);
  } else if (verb == "focus-window") {
    r = focusWindow(a);
  } else if (verb == "close-window") {
    r = closeWindow(a);
  } else if (verb == "kill-session") {
    r = killSession(a);
  } else if (verb == "worktree-check") {
    r = worktreeCheck(a);
  } else if (verb == "start-agent") {
    r = startAgent(a, conn);
  } else if (verb == "fan") {
    r = fan(a, conn);
  } else if (verb == "list-conversations") {
    r = listConversations();
  } else if (verb == "forget-conversation") {
    r = forgetConversation(a);
  } else if (verb == "resume-agent") {
    r = resumeAgent(a, conn);
  } else if (verb == "list-tasks") {
    r = listTasks(a);
  } else if (verb == "add-task") {
    r = addTask(a, conn);
  } else if (verb == "set-task-stage") {
    r = setTaskStage(a, conn);
  } else if (verb == "claim-task") {
    r = claimTask(a, conn);
  } else if (verb == "review-diff") {
    r = reviewDiff(a);
  } else if (verb == "review-note") {
    r = reviewNote(a);
  } else if (verb == "send-review") {
    r = sendReview(a, conn);
  } else if (verb == "list-checkpoints") {
    r = listCheckpoints(a);
  } else if (verb == "checkpoint-diff") {
    r = checkpointDiff(a);
  } else if (verb == "restore-checkpoint") {
    r = restoreCheckpoint(a);
  } else if (verb == "compare-fan") {
    r = compareFan(a);
  } else if (verb == "judge-fan") {
    r = judgeFan(a, conn);
  } else if (verb == "keep-fan") {
    r = keepFan(a);
  } else if (verb == "e2e-fan-verdict" && e2e_) {
    r = fanVerdict(a);
  } else if (verb == "transfer-start") {
    r = transferStart(a);
  } else if (verb == "transfer-list") {
    r = transferList();
  } else if (verb == "transfer-cancel") {
    r = transferCancel(a);
  } else if (verb == "transfer-clear") {
    r = transferClear();
  } else if (verb == "rename-session") {
    r = renameSession(a);
  } else if (verb == "set-session-space") {
    r = setSessionText(a, "space");
  } else if (verb == "set-note") {
    r = setSessionText(a, "note");
  } else if (verb == "set-workspace-name") {
    r = setWorkspaceName(a);
  } else if (verb == "select-workspace") {
    r = selectWorkspace(a);
  } else if (verb == "move-window") {
    r = moveWindow(a);
  } else if (verb == "clear-history") {
    r = clearHistory(a);
  } else if (verb == "screenshot") {
    r = screenshot(a);
  } else if (verb == "pane-history") {
    r = paneHistory(a);
  } else if (verb == "capture-pane") {
    r = capturePane(a);
  } else if (verb == "attach-presence") {
    r = attachPresence(a, conn);
  } else if (verb == "e2e-set-agent-state" && e2e_) {
    r = setAgentState(a);
  } else if (verb == "list-agents") {
    r = listAgents();
  } else if (verb == "list-attention") {
    r = listAttention();
  } else if (verb == "agent-hook") {
    r = agentHook(a);
  } else if (verb == "reply-approval") {
    r = replyApproval(a, conn);
  } else if (verb == "get-approval") {
    r = getApproval(a);
  } else if (verb == "peek-prompt") {
    r = peekPrompt(a);
  } else if (verb == "respond") {
    r = respond(a, conn);
  } else if (verb == "mark-attention") {
    r = markAttention(a, conn);
  } else if (verb == "dismiss-attention") {
    r = dismissAttention(a, conn);
  } else if (verb == "e2e-add-transcript" && e2e_) {
    r = addTranscript(a);
  } else if (verb == "agent-transcript") {
    r = agentTranscript(a, conn);
  } else if (verb == "send-text") {
    r = sendText(a);
  } else if (verb == "queue-prompt") {
    r = queuePrompt(a, conn);
  } else if (verb == "list-queued") {
    r = listQueued(a);
  } else if (verb == "cancel-queued") {
    r = cancelQueued(a, conn);
  } else if (verb == "send-agent-message") {
    r = sendAgentMessage(a, conn);
  } else if (verb == "read-agent-messages") {
    r = readAgentMessages(a);
  } else if (verb == "release-agent-message") {
    r = releaseAgentMessage(a, conn);
  } else if (verb == "e2e-add-mail" && e2e_) {
    r = addMail(a);
  } else if (verb == "run-command") {
    r = fail("needs_client", "this action needs the kelvo TUI on the session", {{"verb", verb}});
  } else if (verb == "file-stat") {
    r = fileStat(a);
  } else if (verb == "file-read") {
    r = fileRead(a);
  } else if (verb == "set-buffer") {
    std::string data = a.Str("data", true);
    if (a.err()) return *a.err();
    // An empty result means the text does not fit the limits, which the error states together with
    // the limit in force.
    auto name = buffers_.Add(std::move(data), buffer_limit_);
    if (!name) {
      return fail("invalid_params", base::Sprintf("a buffer holds 1 to %d bytes", static_cast<int64_t>(buffer_limit_)),
                  {{"verb", verb}, {"param", "data"}});
    }
    r = ok({{"name", *name}});
  } else if (verb == "list-buffers") {
    r = ok(buffers_.List());
  } else if (verb == "paste-buffer") {
    r = pasteBuffer(a);
  } else if (verb == "retry-host") {
    std::string host = a.Str("host", true);
    if (a.err()) return *a.err();
    // Test knob: a burst of host reports, as a real link's redial would cause.
    for (int i = 0; i < retry_host_events_; ++i) emit("host-changed", {{"host", host}});
    std::lock_guard lock(hosts_mu_);
    // Nothing is dialled here: a configured host gives an empty success and an unknown one an
    // error.
    if (hosts_.sockets.contains(host)) {
      r = ok(json::object());
    } else {
      r = fail("host_not_found", base::Sprintf("no host %q is configured", host),
               {{"verb", verb}, {"host", host}});
    }
  } else if (verb == "open-host-connection") {
    std::string host = a.Str("host", true);
    if (a.err()) return *a.err();
    // Links go only to the sockets of the hosts file, never to one the request names.
    std::lock_guard lock(hosts_mu_);
    auto it = hosts_.sockets.find(host);
    if (it == hosts_.sockets.end()) {
      return fail("host_not_found", base::Sprintf("no host %q is configured", host),
                  {{"verb", verb}, {"host", host}});
    }
    // A host may be listed without a socket, to be shown but not joined.
    if (it->second.empty()) {
      return fail("unreachable", base::Sprintf("host %q names no daemon socket to join", host),
                  {{"verb", verb}, {"host", host}});
    }
    // What the report says of the host's daemon; a report without it stands for a stand-in.
    std::string version = kDaemonVersion;
    int64_t protocol = kProtocol;
    // The values start as this daemon's own and are replaced by the host's report when it carries
    // a non-empty version or a positive protocol.
    for (const auto& report : hosts_.reply["hosts"]) {
      if (report.value("host", "") != host) continue;
      if (auto v = report.find("daemon_version"); v != report.end() && v->is_string() &&
                                                  !v->get<std::string>().empty()) {
        version = v->get<std::string>();
      }
      if (auto v = report.find("protocol"); v != report.end() && v->is_number_integer() &&
                                            v->get<int64_t>() > 0) {
        protocol = v->get<int64_t>();
      }
    }
    r = ok({{"host", host}, {"daemon_version", version}, {"protocol", protocol}});
    r.then = Reply::Then::kSplice;
    // The socket is handed on and dialled in serveConn, after hosts_mu_ is released, as a slow
    // host would otherwise block every look at the table.
    stream_info = {{"host", host}, {"socket", it->second}};
    return r;
  } else {
    r = fail("unknown_verb", base::Sprintf("unknown verb %q", verb), {{"verb", verb}});
  }
  return r;
}

// ---------------------------------------------------------------------------------------
// Events

void Daemon::emit(const std::string& type, json payload) {
  // The payload becomes one line of text, made once and queued for all subscribers of the type.
  // Callers may hold mu_, which keeps events in the order of the changes they describe, so nothing
  // here may wait for a client.
  payload["type"] = type;
  std::string line = dumpJson(payload) + "\n";
  Log().Logf(3, "event %s", type);
  std::lock_guard lock(bus_mu_);
  // Subscribers whose connection has ended are swept out here as well as at the end of
  // runSubscriber, whichever comes first.
  std::erase_if(subs_, [](const std::shared_ptr<Subscriber>& s) { return s->out.closed(); });
  for (auto& sub : subs_) {
    if (!sub->types.contains(type)) continue;
    if (!sub->out.Push(line)) {
      // Too far behind: what waits is dropped and one gap line says so.
      sub->out.Reset(dumpJson({{"type", "gap"}}) + "\n");
    }
  }
}

// Counts the queues that are still open; housekeeping uses it to decide whether someone will close
// ended panes.
int Daemon::subscriberCount() {
  std::lock_guard lock(bus_mu_);
  int n = 0;
  for (auto& s : subs_) n += s->out.closed() ? 0 : 1;
  return n;
}

void Daemon::runSubscriber(std::shared_ptr<Conn> conn, std::shared_ptr<Subscriber> sub) {
  // The thread empties the queue into the connection, so emit need not wait for a slow client. It
  // ends when the queue is closed, a write fails or giveUp says so, and it then shuts the
  // connection to wake the reading side.
  std::thread writer([this, conn, sub] {
    auto stop = [&](Conn::Clock::duration d) { return giveUp(sub->out, d); };
    while (auto item = sub->out.Pop()) {
      if (!conn->WriteAll(*item, stop)) break;
    }
    sub->out.Close();
    conn->Shutdown();
  });
  // Anything the client sends from now on is read and dropped.
  std::string discard;
  // Waiting for a byte is how a client's departure is noticed, as a subscriber need not send
  // anything.
  while (conn->ReadExact(discard, 1, std::nullopt) == Conn::Read::kOk) {
  }
  // Closing the queue wakes a writer waiting for an event and the shutdown wakes one blocked in a
  // write; without both, the join could wait forever.
  sub->out.Close();
  conn->Shutdown();
  writer.join();
  std::lock_guard lock(bus_mu_);
  std::erase(subs_, sub);
}

// ---------------------------------------------------------------------------------------
// Sessions and panes

Session* Daemon::findSession(const std::string& name_or_id) {
  if (name_or_id.empty()) return nullptr;
  // Names win over ids. Names are unique among sessions, so the first match is the only one; an id
  // is tried when no name fits.
  for (auto& [id, s] : sessions_) {
    if (s.name == name_or_id) return &s;
  }
  auto it = sessions_.find(name_or_id);
  return it == sessions_.end() ? nullptr : &it->second;
}

std::shared_ptr<Pane> Daemon::findPane(Session& s, const std::string& id) {
  auto it = panes_.find(id);
  // A pane of another session counts as absent, so a client cannot reach it through the wrong
  // session, and so does one that is being closed.
  if (it == panes_.end() || it->second->session_id != s.id || it->second->closing) return nullptr;
  return it->second;
}

// The counter only goes up. A name a person has already given, say session-3, is skipped and the
// next number tried.
std::string Daemon::newSessionName() {
  while (true) {
    std::string name = base::Sprintf("session-%d", next_session_++);
    if (findSession(name) == nullptr) return name;
  }
}

// Makes a pane and starts its program. The caller holds mu_ and sends the window-created event. An
// error leaves the maps untouched, so there is nothing to take back but what the caller itself
// added, such as the session.
base::Result<std::shared_ptr<Pane>> Daemon::spawnPane(Session& s, const PaneSpec& spec) {
  auto p = std::make_shared<Pane>();
  p->id = randomHex(8);
  p->session_id = s.id;
  p->workspace = spec.workspace;
  p->scratch = spec.scratch;
  p->scratch_name = spec.scratch_name;
  p->title = "Terminal " + p->id.substr(0, 8);
  // A size outside 1 to 4096 is pulled to the nearest bound: 0 becomes 1 and 10000 becomes 4096.
  p->cols = static_cast<uint16_t>(std::clamp(spec.cols, 1, 4096));
  p->rows = static_cast<uint16_t>(std::clamp(spec.rows, 1, 4096));

  // Folder: the request's ("~" expanded), else the session's, else home.
  const std::string home = base::xdg::Home();
  auto expand = [&](std::string d) {
    if (d == "~") return home;
    if (d.starts_with("~/")) return base::filepath::Join({home, d.substr(2)});
    return d;
  };
  std::string cwd = expand(spec.cwd);
  // Each fallback is taken when the folder before it is empty or is no folder any more, so a pane
  // starts even after its worktree or project was deleted.
  if (cwd.empty() || !base::IsDir(cwd)) cwd = expand(s.dir);
  if (cwd.empty() || !base::IsDir(cwd)) cwd = home;
  p->cwd = cwd;

  // A browser pane is the app's to show: no process, only its page's address and title.
  if (!spec.url.empty()) {
    p->url = spec.url;
    p->title = spec.url;
    // Marked dead because there is no process: code that signals, reaps or polls a pane skips it
    // for that reason. No threads are started either.
    p->dead = true;
    panes_[p->id] = p;
    s.order.push_back(p->id);
    s.lives_empty = false;
    s.focus = p->id;
    s.last_active = nowMillis();
    Layout& lay = layoutOf(s, p->workspace);
    // On a workspace that does not tile, the client must choose a place, and it finds the new pane
    // in this list.
    if (!lay.tiling) lay.unplaced.push_back(p->id);
    Log().Logf(2, "browser pane %s made in session %q", p->id, s.name);
    return p;
  }

  // Environment: ours without the app's and an outer pane's identity, then the pane's own.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv(*e);
    size_t eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name(kv.substr(0, eq));
    // The three pane variables are dropped because the daemon itself may have been started from
    // inside a pane; they would name the wrong one.
    if (name.starts_with("DRAVO_") || name == "KELVO_PANE_ID" || name == "KELVO_SESSION" ||
        name == "KELVO_WINDOW")
      continue;
    env[name] = std::string(kv.substr(eq + 1));
  }
  env["TERM"] = spec.term.empty() ? "xterm-256color" : spec.term;
  env["COLORTERM"] = spec.color_term.empty() ? "truecolor" : spec.color_term;
  if (!env.contains("LANG")) env["LANG"] = "en_US.UTF-8";
  env["KELVO_SOCKET"] = opts_.loc.socket;
  if (!::kelvo::serverscope::Name().empty()) env["KELVO_SERVER"] = ::kelvo::serverscope::Name();
  env["KELVO_SESSION"] = s.name;
  env["KELVO_PANE_ID"] = p->id;
  env["KELVO_WINDOW"] = p->id;
  // The request's variables go in last and win over everything above, TERM and the pane's identity
  // included.
  for (const auto& [k, v] : spec.env) env[k] = v;

  // Program: the request's argv, else the login shell.
  std::vector<std::string> argv;
  std::string program;
  if (!spec.command.empty()) {
    argv = spec.command;
    // Searched in the pane's own PATH rather than the daemon's, so a PATH given with the request
    // decides which program runs.
    auto path = base::LookPathIn(argv[0], env.contains("PATH") ? env["PATH"] : "/usr/bin:/bin");
    if (!path) return base::Err(base::Errorf("cannot run %q: %w", argv[0], path.error()));
    program = *path;
  } else {
    std::string shell = env.contains("SHELL") ? env["SHELL"] : "";
    if (shell.empty()) {
      if (struct passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_shell != nullptr)
        shell = pw->pw_shell;
    }
    // A shell that is missing or cannot be run is replaced by /bin/sh, so that the pane still
    // opens.
    if (shell.empty() || access(shell.c_str(), X_OK) != 0) shell = "/bin/sh";
    program = shell;
    // By convention a first word with a leading dash, such as "-zsh", tells a shell to act as a
    // login shell; the program's path stays as it was.
    argv = {"-" + baseName(shell)};
    // bash marks its commands for "capture-pane" when it reads the integration file in
    // place of ~/.bashrc, which only an interactive shell that is no login shell does.
    if (baseName(shell) == "bash") {
      if (std::string rc = bashIntegration(); !rc.empty()) argv = {"bash", "--rcfile", rc, "-i"};
    }
  }
  // All strings and pointer lists are made before the fork: the child may not allocate memory, and
  // the pointers refer into argv and env_strs, which must stay unchanged until then.
  std::vector<std::string> env_strs;
  for (const auto& [k, v] : env) env_strs.push_back(k + "=" + v);
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env_strs) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  // The terminal gets its size when it is opened, so the program's first question about it already
  // has the right answer.
  struct winsize ws {};
  ws.ws_col = p->cols;
  ws.ws_row = p->rows;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    return base::Err(base::Errorf("openpty: %w", base::ErrnoErr(errno)));
  }
  // Keeps the programs of other panes from inheriting this terminal; a copy of the master held
  // elsewhere would keep it open after the daemon closes it.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  // Non-blocking: a program that never reads its input, while something outside its group
  // keeps the terminal open, must not pin the writer (and the master) forever.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // Closed by the child's exec: until then its folder in /proc is still ours, and the
  // folder watcher must not take that for the pane's.
  int started[2] = {-1, -1};
  if (pipe2(started, O_CLOEXEC) != 0) {
    int err = errno;
    ::close(master);
    ::close(slave);
    return base::Err(base::Errorf("pipe: %w", base::ErrnoErr(err)));
  }
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    ::close(master);
    ::close(slave);
    ::close(started[0]);
    ::close(started[1]);
    return base::Err(base::Errorf("fork: %w", base::ErrnoErr(err)));
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    setsid();
    // The child leads a new session after setsid and has no terminal, which lets it take this one.
    // Ctrl-C and hang-ups then reach its group.
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) ::close(slave);
    ::close(master);
    ::close(started[0]);
    // The pipe's end is moved to descriptor 3 so that everything from 4 up can be closed in one
    // call. It stays close-on-exec, so a successful execve closes it and the parent sees the end
    // of the pipe.
    if (started[1] != 3) dup3(started[1], 3, O_CLOEXEC);
    close_range(4, ~0U, 0);
    // The daemon blocks its stop signals for sigwait, and a mask survives exec; the pane's program
    // would not notice SIGTERM or SIGHUP without this.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals survive exec: a daemon launched in the background would otherwise
    // hand panes an ignored SIGINT, and Ctrl-C would stop nothing.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    // The folder was checked in the parent but may have gone since; the root folder is the last
    // resort.
    if (chdir(cwd.c_str()) != 0) {
      if (chdir("/") != 0) _exit(126);
    }
    execve(program.c_str(), cargv.data(), cenv.data());
    // Reached only when execve failed. The message goes to the pane's terminal, where the person
    // sees it, and the exit status 127 is the one shells use for a command they cannot find.
    const char msg[] = "kelvo: could not start the pane's program\r\n";
    ssize_t ignored = write(2, msg, sizeof msg - 1);
    (void)ignored;
    _exit(127);
  }
  ::close(slave);
  ::close(started[1]);
  char ignored;
  // Blocks until the child has started its program or ended. Nothing is written to the pipe; the
  // read returns when the last writing end is closed, which is why the parent closed its own just
  // above.
  while (read(started[0], &ignored, 1) < 0 && errno == EINTR) {
  }
  ::close(started[0]);
  p->pid = pid;
  p->master = master;
  // The pane enters the maps only after the fork succeeded; from here on other threads that take
  // mu_ can find it.
  panes_[p->id] = p;
  s.order.push_back(p->id);
  // A session made without a pane lives until it has had one; from then on its last pane
  // closing ends it, as for any other session.
  s.lives_empty = false;
  // A new pane takes the focus, and window-less requests on the session now mean this one.
  s.focus = p->id;
  s.last_active = nowMillis();
  Layout& lay = layoutOf(s, p->workspace);
  if (!lay.tiling) lay.unplaced.push_back(p->id);

  // The threads hold shared pointers, so the Pane outlives its removal from the maps until the
  // last of them has finished.
  std::thread([this, p] { readerLoop(p); }).detach();
  std::thread([this, p] { writerLoop(p); }).detach();
  std::thread([this, p] { waiterLoop(p); }).detach();
  Log().Logf(2, "pane %s started in session %q (pid %d)", p->id, s.name, static_cast<int>(pid));
  return p;
}

// Takes a pane out of all bookkeeping and reports it closed, but does not touch its program; that
// is hangUp's part. A pane that is already gone is passed over.
void Daemon::closePaneLocked(Session& s, const std::string& pane_id,
                             std::vector<std::shared_ptr<Pane>>& hang) {
  auto it = panes_.find(pane_id);
  if (it == panes_.end()) return;
  auto p = it->second;
  // Threads and handlers that still hold the pointer look at this flag: waiterLoop, for one, then
  // sends no window-exit for a pane the client has already seen closed.
  p->closing = true;
  panes_.erase(it);
  std::erase(s.order, pane_id);
  for (auto& [ws, lay] : s.layouts) std::erase(lay.unplaced, pane_id);
  // The focus falls to the last pane in order, or to none when this was the only one.
  if (s.focus == pane_id) s.focus = s.order.empty() ? "" : s.order.back();
  hang.push_back(p);
  emit("window-closed", {{"session", s.name}, {"window", pane_id}});
}

// The id is taken by value on purpose: callers pass the id stored in the session itself, and a
// reference to it would dangle once the session is erased.
void Daemon::endSessionLocked(std::string sid, std::vector<std::shared_ptr<Pane>>& hang) {
  auto it = sessions_.find(sid);
  if (it == sessions_.end()) return;
  Session& s = it->second;
  // Works on a copy of the order because closePaneLocked removes from the original while the loop
  // runs.
  for (const auto& id : std::vector<std::string>(s.order)) closePaneLocked(s, id, hang);
  // Gives the session's layouts back to the daemon-wide sum before they go.
  for (const auto& [ws, l] : s.layouts) layout_bytes_ -= l.bytes;
  // The name is needed for the event after the session is gone.
  std::string name = s.name;
  sessions_.erase(it);
  std::erase(session_order_, sid);
  emit("session-closed", {{"session", name}});
}

void Daemon::hangUp(std::vector<std::shared_ptr<Pane>> panes) {
  for (auto& p : panes) {
    {
      std::lock_guard lock(p->mu);
      // The first reason set stays: when the program then dies of the signal below, waiterLoop
      // finds a text here and does not replace "closed" with "killed SIGHUP".
      if (p->end_text.empty()) p->end_text = "closed";
      for (auto& st : p->streams) {
        if (!st->ended) {
          // The end frame is forced into the queue, and ended keeps pushToStream from adding
          // output behind it.
          st->out.Push(EncodeFrame('X', "closed"), true);
          st->ended = true;
        }
      }
    }
    {
      std::lock_guard lock(p->reap_mu);
      // The program may have ended on its own by now; dead is read under the lock waiterLoop reaps
      // under, so the signal cannot hit a stranger.
      if (!p->dead && p->pid > 0) kill(-p->pid, SIGHUP);
    }
    // Programs that ignore SIGHUP get SIGKILL after the grace time. A detached thread waits for
    // that, so the verb that closed the pane can answer at once.
    std::thread([p] {
      std::this_thread::sleep_for(kHangupGrace);
      std::lock_guard lock(p->reap_mu);
      if (!p->dead && p->pid > 0) kill(-p->pid, SIGKILL);
    }).detach();
  }
}

// Describes a pane to a client. The first part reads fields kept under mu_, which the caller
// holds; title, folder and foreground program change with the output and are read under the pane's
// own lock.
json Daemon::windowRow(const Session& s, Pane& p) {
  json row = {{"window_id", p.id},
              {"pty_id", p.id},
              {"custom_name", p.custom_name},
              {"display_name", p.custom_name},
              {"focused", s.focus == p.id},
              {"minimized", p.minimized},
              {"zoomed", false},
              {"floating", p.floating},
              {"scratch", p.scratch},
              {"scratch_name", p.scratch_name},
              {"rail", ""},
              {"workspace", p.workspace},
              {"x", p.x},
              {"y", p.y},
              {"pid", p.pid},
              {"agent_state", p.agent_state},
              {"agent_message", p.agent_message},
              {"agent_kind", ""},
              {"agent_state_at", p.agent_state_at},
              {"agent_reason", p.agent_reason},
              {"agent_harness", p.agent_harness},
              {"host", ""},
              {"program_status", json::array()},
              {"exited", p.exited},
              {"exit_code", p.exit_code},
              {"signal", p.signal},
              {"keep_open", false}};
  // Present only on browser panes, and thus also how a client recognises one.
  if (!p.url.empty()) row["url"] = p.url;
  std::lock_guard lock(p.mu);
  row["title"] = p.title;
  row["name"] = p.custom_name.empty() ? p.title : p.custom_name;
  row["cwd"] = p.cwd;
  row["foreground_cmd"] = p.foreground;
  // A pane floats by its own flag or by its workspace's mode; then its stored rectangle is
  // its size.
  bool floats = p.floating;
  if (auto l = s.layouts.find(p.workspace); l != s.layouts.end() && l->second.mode == "floating") floats = true;
  // A floating pane with a stored rectangle of 60 by 20 reports that; one that is tiled, or has no
  // rectangle yet, reports its terminal's size, such as 80 by 24.
  const bool rect = floats && p.w > 0 && p.h > 0;
  row["width"] = rect ? p.w : p.cols;
  row["height"] = rect ? p.h : p.rows;
  return row;
}

// ---------------------------------------------------------------------------------------
// Pane tasks

void Daemon::sessionNameFor(Pane& p, std::string& session) {
  // Takes mu_, so it must be called with the pane's own lock released. An empty name means the
  // session has ended.
  std::lock_guard lock(mu_);
  auto it = sessions_.find(p.session_id);
  session = it == sessions_.end() ? "" : it->second.name;
}

void Daemon::readerLoop(std::shared_ptr<Pane> p) {
  // The terminal hands fast output over 4 KiB at a time and refills only once it is read: this
  // thread does nothing but read, and another takes what came meanwhile as one chunk, so
  // that the program does not wait on the scans and sends, and viewers get fewer frames.
  // A little output after a quiet spell while the other is idle (a typed key's echo) is
  // handled here at once: waking the other thread would cost more than its scan.
  struct handoff {
    std::mutex mu;
    std::condition_variable cv, room;
    std::string ready;
    bool busy = false;  // the handler is taking a batch
    bool done = false;
  };
  // Shared by the two threads. ready holds output not yet taken, and busy covers the time when a
  // batch has left ready but is not handled, which the shortcut below must also wait out.
  auto h = std::make_shared<handoff>();
  std::thread handler([this, p, h] {
    std::string batch;
    std::unique_lock lock(h->mu);
    for (;;) {
      // done is looked at only after ready is empty, so output read just before the end is still
      // handled.
      h->cv.wait(lock, [&] { return !h->ready.empty() || h->done; });
      if (h->ready.empty()) return;
      // The whole backlog is taken in one swap and handled with the lock free, so the reader can
      // go on filling an empty string.
      batch.swap(h->ready);
      h->busy = true;
      lock.unlock();
      h->room.notify_one();
      // A large batch is cut into pieces of at most kMaxOutputChunk, so no single frame exceeds
      // that size.
      for (size_t at = 0; at < batch.size(); at += kMaxOutputChunk) {
        onOutput(*p, std::string_view(batch).substr(at, kMaxOutputChunk));
      }
      batch.clear();
      lock.lock();
      h->busy = false;
    }
  });
  std::string buf(kMaxOutputChunk, '\0');
  // After a read the next is tried at once: under fast output the terminal has refilled
  // by then, or is refilling and the read waits for it.
  bool flowing = false;
  Clock::time_point lastRead{};
  while (!p->stop.load()) {
    if (!flowing) {
      struct pollfd pfd {
        p->master, POLLIN, 0
      };
      // The timeout of 250 ms lets the loop notice stop even when the terminal stays silent and
      // open.
      int r = poll(&pfd, 1, 250);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
    }
    ssize_t n = ::read(p->master, buf.data(), buf.size());
    // After a successful read the next one is tried without polling; EAGAIN clears the flag, so
    // the loop falls back to poll instead of spinning.
    flowing = n > 0;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;  // EIO: every slave side is closed
    const Clock::time_point now = Clock::now();
    // Time since the previous read, not since the previous key: under steady output the reads
    // follow closely and the test fails.
    const bool quiet = now - lastRead >= kInlineQuiet;
    lastRead = now;
    bool idle;
    {
      std::unique_lock lock(h->mu);
      // Nothing is before it: order holds, as the handler takes only what this thread queues.
      if (quiet && static_cast<size_t>(n) <= kInlineOutput && h->ready.empty() && !h->busy) {
        lock.unlock();
        onOutput(*p, std::string_view(buf.data(), static_cast<size_t>(n)));
        continue;
      }
      // A handler that falls behind holds the program back rather than the daemon's memory.
      h->room.wait(lock, [&] { return h->ready.size() < kHeldOutput; });
      // When output already waited, the handler has been told of it or will look again when it
      // finishes its batch, so a second wake-up would be wasted.
      idle = h->ready.empty();
      h->ready.append(buf.data(), static_cast<size_t>(n));
    }
    if (idle) h->cv.notify_one();
  }
  {
    std::lock_guard lock(h->mu);
    // Set under the lock so that the handler cannot miss it between testing its condition and
    // going to sleep.
    h->done = true;
  }
  h->cv.notify_one();
  // What was read goes out before the reader counts as done.
  handler.join();
  // waiterLoop waits on this to put the program's last output before the end frame.
  std::lock_guard lock(p->reader_mu);
  p->reader_done = true;
  p->reader_cv.notify_all();
}

void Daemon::onOutput(Pane& p, std::string_view bytes) {
  // Collects what the scan found in the bytes: a new title or folder, bells, and answers to the
  // program's queries. Acting on it is left until the pane's lock is released, because events need
  // mu_.
  ScanEffects fx;
  bool title_changed = false, cwd_changed = false;
  {
    std::lock_guard lock(p.mu);
    p.tail.Append(bytes, fx);
    p.marks.Append(bytes);
    // The position counts all output bytes since the pane began, and a frame carries the position
    // after its bytes: at 100, a chunk of 20 goes out with 120. A viewer can thus match it against
    // a snapshot's position.
    p.seq += bytes.size();
    std::string frame = OutputFrame(p.seq, bytes);
    for (auto& st : p.streams) pushToStream(p, *st, frame);
    if (fx.title && *fx.title != p.title) {
      p.title = *fx.title;
      title_changed = true;
    }
    if (fx.cwd) {
      // Remembered even when the folder is the same: from now on housekeeping trusts the shell's
      // reports and no longer the folder in /proc.
      p.osc_cwd = true;
      if (*fx.cwd != p.cwd) {
        p.cwd = *fx.cwd;
        cwd_changed = true;
      }
    }
    // A viewing terminal answers queries itself; two answers would confuse the program.
    if (!p.streams.empty()) fx.replies.clear();
  }
  if (!fx.replies.empty()) {
    // A program that asks without reading the answers gets no more of them.
    std::lock_guard lock(p.in_mu);
    if (p.input.size() < kMaxQueuedReplies) {
      // The empty stream pointer says that nobody's count must be lowered once this is written.
      p.input.emplace_back(std::weak_ptr<Stream>(), fx.replies);
      p.in_cv.notify_all();
    }
  }
  // Most output changes none of these, and returning here spares it the daemon-wide lock.
  if (!title_changed && !cwd_changed && fx.bells == 0) return;
  std::string session;
  sessionNameFor(p, session);
  if (session.empty()) return;
  if (title_changed)
    emit("window-retitled",
         {{"session", session}, {"window", p.id}, {"title", fx.title.value_or("")}});
  if (cwd_changed)
    emit("window-cwd", {{"session", session}, {"window", p.id}, {"cwd", fx.cwd.value_or("")}});
  if (fx.bells > 0) emit("bell", {{"session", session}, {"window", p.id}});
}

void Daemon::writerLoop(std::shared_ptr<Pane> p) {
  while (true) {
    std::pair<std::weak_ptr<Stream>, std::string> item;
    {
      std::unique_lock lock(p->in_mu);
      // The wait wakes on a notify and at the latest after 250 ms, when stop is looked at again.
      p->in_cv.wait_for(lock, std::chrono::milliseconds(250),
                        [&] { return p->stop.load() || !p->input.empty(); });
      if (p->stop.load()) return;
      if (p->input.empty()) continue;
      item = std::move(p->input.front());
      p->input.pop_front();
      // Tells streamFrames that an item is on its way although the queue may be empty; input
      // written past it would arrive in the middle of it.
      p->in_writing = true;
    }
    std::string_view data = item.second;
    while (!data.empty() && !p->stop.load()) {
      struct pollfd pfd {
        p->master, POLLOUT, 0
      };
      int r = poll(&pfd, 1, 250);
      if (r < 0 && errno != EINTR) break;
      // A timeout or an interruption only leads back to the loop's test of stop; the unwritten
      // rest is kept.
      if (r <= 0) continue;
      ssize_t n = ::write(p->master, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        // On any other error the terminal is gone, and the rest of this item is dropped.
        break;
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    {
      // Both under the lock: once nothing waits, the stream's count is back too, so a frame
      // written in part at once always has room for its rest.
      std::lock_guard lock(p->in_mu);
      p->in_writing = false;
      // The stream may have closed while its input waited, in which case there is no count to
      // lower.
      if (auto st = item.first.lock()) st->pending_input.fetch_sub(1);
    }
    // A stream waiting for room to queue its next frame.
    p->in_cv.notify_all();
  }
}

void Daemon::waiterLoop(std::shared_ptr<Pane> p) {
  siginfo_t info{};
  // WNOWAIT reports the end but leaves the process unreaped, so its id stays taken until the block
  // below has marked the pane dead under reap_mu.
  while (waitid(P_PID, static_cast<id_t>(p->pid), &info, WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) break;
  }
  int status = 0;
  {
    std::lock_guard lock(p->reap_mu);
    // Set before the process is reaped and under the same lock as every signal to the pane, which
    // is what keeps a reused process id from being signalled.
    p->dead = true;
    while (waitpid(p->pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // Let the reader drain what the program wrote last before the end is announced.
  {
    std::unique_lock lock(p->reader_mu);
    // At most a second: a background program may keep the terminal open after the main one has
    // ended, and the reader would then not finish by itself.
    p->reader_cv.wait_for(lock, std::chrono::seconds(1), [&] { return p->reader_done; });
  }
  // Ends the reader and the writer; the notify wakes a writer or a stream that waits for room in
  // the input queue.
  p->stop.store(true);
  p->in_cv.notify_all();
  int code = 0, sig = 0;
  std::string text;
  if (WIFSIGNALED(status)) {
    sig = WTERMSIG(status);
    // The code follows the shells' habit: a program ended by SIGTERM, 15, reports 143, and signal
    // is given beside it.
    code = 128 + sig;
    text = "killed " + signalName(sig);
  } else {
    code = WEXITSTATUS(status);
    text = base::Sprintf("exited %d", code);
  }
  // Streams get their X before anyone hears of the exit: a client that reacts to
  // "window-exit" with "close-window" must not turn the exit into "closed".
  {
    std::lock_guard lock(p->mu);
    // A text already set by hangUp stays, and streams that got their end frame there get no second
    // one.
    if (p->end_text.empty()) p->end_text = text;
    for (auto& st : p->streams) {
      if (!st->ended) {
        st->out.Push(EncodeFrame('X', p->end_text), true);
        st->ended = true;
      }
    }
  }
  std::string session;
  bool closing = false;
  {
    std::lock_guard lock(mu_);
    // The pane stays in the maps after its end, so that its last screen can be viewed until a
    // client closes it or housekeeping does.
    p->exited = true;
    p->exit_code = code;
    p->signal = sig;
    p->exited_at = Clock::now();
    closing = p->closing;
    auto it = sessions_.find(p->session_id);
    if (it != sessions_.end()) session = it->second.name;
    // A pane being closed has already been reported by window-closed, so no exit event follows it.
    if (!closing && !session.empty()) {
      emit("window-exit",
           {{"session", session}, {"window", p->id}, {"exit_code", code}, {"signal", sig}});
    }
  }
  if (!stopping_.load()) Log().Logf(2, "pane %s %s", p->id, text);
}

// ---------------------------------------------------------------------------------------
// Streams

void Daemon::pushToStream(Pane& p, Stream& s, std::string frame) {
  // The caller holds the pane's lock, and nothing may follow a stream's end frame.
  if (s.ended) return;
  // Lets the queue hand bytes straight to the socket when nothing waits before them, without
  // waking the writer; the call takes what the peer accepts and does not block.
  auto now = [&s](std::string_view b) { return s.conn ? s.conn->WriteNow(b) : size_t{0}; };
  // Too far behind for its queue: it starts over from a fresh snapshot.
  if (!s.out.PushNow(std::move(frame), now)) s.out.ResetMade(snapshotMaker(p, s));
}

OutQueue::Maker Daemon::snapshotMaker(Pane& p, Stream& s) {
  // Made when the writer gets to it, so that a stream that reads nothing holds no copy of
  // the screen; what waited behind it is in the snapshot and goes.
  return [pane = p.weak_from_this(), st = &s]() -> std::string {
    // Runs later, on the stream's writer thread, and takes the pane's lock there. So it must not
    // be called by code that holds that lock already, and the weak pointer gives an empty result
    // when the pane is gone.
    auto p = pane.lock();
    if (!p) return {};
    std::lock_guard lock(p->mu);
    st->out.DropWaiting();
    // The id of the oldest row the daemon keeps goes first: the snapshot replays the tail,
    // rows that old included, so a viewer may hold only the newest of them and page the rest.
    std::string oldest;
    PutU64(oldest, static_cast<uint64_t>(p->history.Held(p->tail, p->cols, p->rows).oldest));
    return EncodeFrame('H', oldest) + SnapshotFrame(p->seq, p->cols, p->rows, p->tail.Snapshot());
  };
}

bool Daemon::giveUp(const OutQueue& q, Conn::Clock::duration stalled) const {
  // Being slow alone is no reason to drop a client: it must have taken nothing for the limit and
  // the memory shared by the queues must be short as well.
  return stalled >= stall_limit_ && q.Pressed();
}

void Daemon::applyLeases(Pane& p) {
  // The focused stream's lease, else an on-screen one's, else the latest; hidden streams
  // that yield do not count.
  Stream* best = nullptr;
  // Picks one stream to decide the size; the caller holds the pane's lock. It runs after every
  // change of a lease, of what is shown, or of the list of streams.
  for (auto& st : p.streams) {
    if (!st->leased || st->lease.cols == 0 || st->lease.rows == 0) continue;
    if (st->shown == 0 && st->yield) continue;
    // A higher shown value wins whatever the times: a stream at 1 beats a newer lease at 0.
    // Between equals the later lease wins.
    if (best == nullptr || st->shown > best->shown ||
        (st->shown == best->shown && st->lease_order > best->lease_order)) {
      best = st.get();
    }
  }
  // Without a usable lease the pane keeps the size it has; the last viewer leaving does not change
  // it.
  if (best == nullptr) return;
  const Lease& l = best->lease;
  if (l.cols == p.cols && l.rows == p.rows && l.cell_w == p.cell_w && l.cell_h == p.cell_h) return;
  const bool cells_changed = l.cols != p.cols || l.rows != p.rows;
  // The history is told of the new size while p still has the old one, so this must stay before
  // the assignments below.
  if (cells_changed) p.history.Resize(p.tail, l.cols, l.rows);
  p.cols = l.cols;
  p.rows = l.rows;
  p.cell_w = l.cell_w;
  p.cell_h = l.cell_h;
  struct winsize ws {};
  ws.ws_col = p.cols;
  ws.ws_row = p.rows;
  // The field holds 16 bits: 4096 columns of 20 pixels would be 81920 and are reported as 65535.
  ws.ws_xpixel = static_cast<uint16_t>(std::min<int>(p.cols * p.cell_w, 65535));
  ws.ws_ypixel = static_cast<uint16_t>(std::min<int>(p.rows * p.cell_h, 65535));
  // An ended pane takes the new size for its snapshots, but there is no program left to tell.
  if (!p.end_text.empty()) return;
  ioctl(p.master, TIOCSWINSZ, &ws);
  // A change of the cell's pixel size alone reaches the program through the call above; viewers
  // need no frame, as rows and columns are the same.
  if (!cells_changed) return;
  std::string frame = ResizeFrame(p.seq, p.cols, p.rows);
  for (auto& st : p.streams) pushToStream(p, *st, frame);
  // Gives the program a moment to redraw; housekeeping then sends a fresh snapshot to the streams
  // that asked for one. Further resizes push the moment back, so dragging an edge ends in one
  // repaint.
  p.repaint_at = Clock::now() + kRepaintDelay;
}

void Daemon::streamFrames(std::shared_ptr<Conn> conn, std::shared_ptr<Pane> pane,
                          std::shared_ptr<Stream> st) {
  // Output has a thread of its own, so a client that is slow to read does not stop its typing from
  // being taken, and the other way round.
  std::thread writer([this, conn, st] {
    auto stop = [&](Conn::Clock::duration d) { return giveUp(st->out, d); };
    while (auto item = st->out.Pop()) {
      if (!conn->WriteAll(*item, stop)) break;
    }
    st->out.Close();
    conn->Shutdown();
  });
  std::string header, payload;
  // Quiet between frames is fine; a frame once begun must arrive whole.
  while (conn->Await(std::nullopt) == Conn::Read::kOk) {
    const Conn::Deadline by = Conn::Clock::now() + read_limit_;
    if (conn->ReadExact(header, kFrameHeader, by) != Conn::Read::kOk) break;
    const char kind = header[0];
    // The header is a kind byte and a length in four bytes, highest first: 00 00 01 02 means 258
    // bytes of payload.
    const uint32_t len = (static_cast<uint32_t>(static_cast<unsigned char>(header[1])) << 24) |
                         (static_cast<uint32_t>(static_cast<unsigned char>(header[2])) << 16) |
                         (static_cast<uint32_t>(static_cast<unsigned char>(header[3])) << 8) |
                         static_cast<uint32_t>(static_cast<unsigned char>(header[4]));
    // Checked before the payload is read, so a false length cannot make the daemon gather that
    // much memory. The stream ends, as the start of the next frame is unknown.
    if (!ClientFrameSizeOK(kind, len)) {
      Log().Logf(1, "pane %s: closing a stream that sent a %c frame of %d bytes", pane->id, kind,
                 static_cast<int>(len));
      break;
    }
    if (conn->ReadExact(payload, len, by) != Conn::Read::kOk) break;
    if (kind == 'I') {
      if (payload.empty()) continue;
      bool ended;
      {
        std::lock_guard lock(pane->mu);
        ended = !pane->end_text.empty();
      }
      // Keys typed after the program ended are read and dropped; the frames behind them still
      // count.
      if (ended) continue;
      bool queued = false;
      {
        std::unique_lock lock(pane->in_mu);
        // Both tests are needed to keep the order of input: the queue must be empty and no item
        // half written. in_mu stays held during the write, so no one can slip in between.
        if (pane->input.empty() && !pane->in_writing) {
          // Nothing waits: the master takes what it can at once (it never blocks), so only
          // input the program has not read yet waits, not input the writer was slow to start.
          ssize_t n;
          do {
            n = ::write(pane->master, payload.data(), payload.size());
          } while (n < 0 && errno == EINTR);
          // An error other than "would block" means the terminal is gone; the frame is dropped
          // without an answer.
          if (n < 0 && errno != EAGAIN) continue;
          // The part the terminal took is cut off, and the rest goes into the queue below as an
          // item of its own.
          if (n > 0) payload.erase(0, static_cast<size_t>(n));
          if (payload.empty()) continue;
        }
        // A stream's frames past its bound are not refused, which would lose them: the
        // stream is read no further until the program has read some of what waits, so the
        // client's writes wait on the socket and a paste arrives whole, at the pace the
        // program reads it.
        while (st->pending_input.load() >= kMaxPendingInput && !pane->stop.load() && !peerGone(conn->fd())) {
          pane->in_cv.wait_for(lock, std::chrono::milliseconds(250));
        }
        // The pane ended or the client left: nobody waits for the frame.
        if (st->pending_input.load() >= kMaxPendingInput) continue;
        // Bounded per pane too: streams that come and go must not pile up input for a
        // program that never reads.
        if (pane->input.size() < kMaxQueuedInput) {
          // Raised together with the queue entry under in_mu; writerLoop lowers it when the item
          // has been written.
          st->pending_input.fetch_add(1);
          pane->input.emplace_back(st, std::move(payload));
          pane->in_cv.notify_all();
          queued = true;
        }
      }
      if (!queued) {
        // Droppable: a client that floods input and reads nothing must not grow the queue.
        (void)st->out.Push(ErrorFrame("busy", "the pane has not read the earlier input yet"));
      }
    } else if (kind == 'L') {
      auto lease = ParseLease(payload);
      std::lock_guard lock(pane->mu);
      st->lease = *lease;
      // A lease of 0 by 0 gives the size back to the other streams; it is stored but no longer
      // counts.
      st->leased = lease->cols != 0 || lease->rows != 0;
      st->lease_at = Clock::now();
      // A number from the pane's counter orders the leases without relying on clock readings that
      // may be equal.
      st->lease_order = ++pane->lease_counter;
      applyLeases(*pane);
    } else if (kind == 'V') {
      std::lock_guard lock(pane->mu);
      st->viewer = payload;
    } else if (kind == 'F') {
      std::lock_guard lock(pane->mu);
      // The first byte says how visible the stream is; values above 2 count as 2, so a client
      // cannot outrank the others with a bigger number.
      st->shown = std::min<int>(static_cast<unsigned char>(payload[0]), 2);
      applyLeases(*pane);
    }
  }
  {
    std::lock_guard lock(pane->mu);
    // The stream leaves the list before the size is worked out again, so its own lease no longer
    // counts and the pane can adapt to the viewers that remain.
    std::erase(pane->streams, st);
    applyLeases(*pane);
  }
  st->out.Close();
  // Wakes a writer blocked in a send; the closed queue wakes one waiting for an item. Then the
  // join can finish.
  conn->Shutdown();
  writer.join();
}

// ---------------------------------------------------------------------------------------
// Housekeeping: repaints after resizes, lease expiry, folder and program polling, and the
// removal of ended panes nobody watches.

void Daemon::housekeeping() {
  auto next_poll = Clock::now();
  while (true) {
    // Repaints and lease ends are noticed within about 25 ms; this is also the grain of
    // kRepaintDelay, which may thus last a little longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    const auto now = Clock::now();
    // Pointers are copied under mu_ and worked on without it, since the panes' own locks are taken
    // in turn below.
    std::vector<std::shared_ptr<Pane>> panes;
    {
      std::lock_guard lock(mu_);
      for (auto& [id, p] : panes_) panes.push_back(p);
    }
    for (auto& p : panes) {
      std::lock_guard lock(p->mu);
      // The request is cleared before it is served, so one resize leads to one repaint.
      if (p->repaint_at && *p->repaint_at <= now) {
        p->repaint_at.reset();
        for (auto& st : p->streams) {
          // The fresh screen replaces the frames that wait.
          if (st->repaint && !st->ended) st->out.ResetMade(snapshotMaker(*p, *st));
        }
      }
      bool expired = false;
      for (auto& st : p->streams) {
        // Streams that yield are exempt, because applyLeases already ignores them while they are
        // hidden.
        if (!st->yield && st->leased && now - st->lease_at > kLeaseLife) {
          st->leased = false;
          (void)st->out.Push(ErrorFrame("lease_expired", "the size lease was not renewed"));
          expired = true;
        }
      }
      // Once after the loop, so that several leases running out together change the size one time.
      if (expired) applyLeases(*p);
    }
    if (now < next_poll) continue;
    next_poll = now + kPollEvery;

    struct Change {
      std::string pane, kind, value;
    };
    std::vector<Change> changes;
    for (auto& p : panes) {
      std::string cwd, fg;
      {
        // Held through the look at /proc: as long as the pane is not marked dead, its process id
        // still names its own program.
        std::lock_guard lock(p->reap_mu);
        if (p->dead) continue;
        if (!no_process_cwd_) {
          char buf[4096];
          ssize_t n = readlink(base::Sprintf("/proc/%d/cwd", static_cast<int>(p->pid)).c_str(), buf,
                               sizeof buf);
          if (n > 0) cwd.assign(buf, static_cast<size_t>(n));
        }
        // The group that has the terminal now. When that is the pane's first process itself,
        // usually a shell at its prompt, fg stays empty and the pane shows no foreground program.
        pid_t pg = tcgetpgrp(p->master);
        if (pg > 0 && pg != p->pid) {
          auto comm = base::ReadFile(base::Sprintf("/proc/%d/comm", static_cast<int>(pg)));
          if (comm) {
            fg = *comm;
            while (!fg.empty() && fg.back() == '\n') fg.pop_back();
          }
        }
      }
      std::lock_guard lock(p->mu);
      // A shell that reports its folder itself knows better than /proc (symbolic links).
      if (!cwd.empty() && !p->osc_cwd && cwd != p->cwd) {
        p->cwd = cwd;
        changes.push_back({p->id, "window-cwd", cwd});
      }
      if (fg != p->foreground) {
        p->foreground = fg;
        changes.push_back({p->id, "window-foreground", fg});
      }
    }
    // Taken before mu_, as it needs bus_mu_ only.
    const bool watched = subscriberCount() > 0;
    std::vector<std::shared_ptr<Pane>> hang;
    {
      std::lock_guard lock(mu_);
      // The changes were gathered under the panes' locks and are announced here under mu_, where a
      // pane closed in the meantime is noticed and skipped.
      for (auto& c : changes) {
        auto it = panes_.find(c.pane);
        if (it == panes_.end()) continue;
        auto sit = sessions_.find(it->second->session_id);
        if (sit == sessions_.end()) continue;
        json ev = {{"session", sit->second.name}, {"window", c.pane}};
        ev[c.kind == "window-cwd" ? "cwd" : "command"] = c.value;
        emit(c.kind, ev);
      }
      if (!watched) {
        // Gathered first and closed afterwards, since closing erases from panes_ and would upset
        // the loop over it.
        std::vector<std::pair<std::string, std::string>> gone;
        for (auto& [id, p] : panes_) {
          if (p->exited && now - p->exited_at > kExitedLinger) gone.emplace_back(p->session_id, id);
        }
        for (auto& [sid, id] : gone) {
          auto sit = sessions_.find(sid);
          if (sit == sessions_.end()) continue;
          closePaneLocked(sit->second, id, hang);
          // As when a client closes the last pane, a session left without panes ends, unless it
          // was made without one and has not had any yet.
          if (sit->second.order.empty() && !sit->second.lives_empty) endSessionLocked(sid, hang);
        }
      }
    }
    // After the lock is released, as hangUp takes the panes' own locks and leaves threads behind
    // to finish the job.
    if (!hang.empty()) hangUp(std::move(hang));
  }
}

// ---------------------------------------------------------------------------------------
// Other machines

void Daemon::loadHosts(bool announce) {
  // Reading and parsing happen without hosts_mu_; only the finished table is put in place under
  // it, so a reader sees the old table or the new one.
  auto table = ReadHostsFile(hosts_path_);
  if (!table) {
    // A broken file leaves no machines rather than the last good ones: what the file
    // says is what the daemon reports.
    if (base::IsNotExist(table.error())) {
      Log().Logf(2, "hosts file %s is missing; no other machines", hosts_path_);
    } else {
      Log().Logf(1, "hosts file refused, no other machines: %s", table.error().Message());
    }
    table = HostTable{};
  } else {
    Log().Logf(2, "hosts file %s: %d machines", hosts_path_,
               static_cast<int>(table->sockets.size()));
  }
  {
    std::lock_guard lock(hosts_mu_);
    hosts_ = std::move(*table);
  }
  // Not announced for the first load in start, when no one can be connected yet.
  if (announce) emit("host-changed", json::object());
}

void Daemon::watchHosts() {
  FileStamp seen = StampOf(hosts_path_);
  while (true) {
    std::this_thread::sleep_for(kHostsPollEvery);
    FileStamp now = StampOf(hosts_path_);
    if (now == seen) continue;
    // Noted before the file is read, so a change made during the read has another stamp and is
    // picked up in the next round.
    seen = now;
    loadHosts(true);
  }
}

base::Result<int> Daemon::dialHost(const std::string& host, const std::string& socket_path) {
  // Only a socket of this user: another user's socket at that path would get every key.
  struct stat st;
  // lstat judges the path itself, so a link to some other socket does not pass the test below.
  if (lstat(socket_path.c_str(), &st) != 0) {
    return base::Err(base::Errorf("cannot reach the daemon of %s: %w", host,
                                  base::PathErr("lstat", socket_path, errno)));
  }
  if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
    return base::Err(base::Errorf("cannot reach the daemon of %s: %s is no socket of this user",
                                  host, socket_path));
  }
  // A host that leads back here would chain connections until none are left.
  if (st.st_dev == sock_dev_ && st.st_ino == sock_ino_) {
    return base::Err(base::Errorf("cannot reach the daemon of %s: %s is this daemon's own socket",
                                  host, socket_path));
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return base::Err(base::ErrnoErr(errno));
  // A connect to a full backlog waits at most this long; later writes wait as long as needed.
  struct timeval tv {};
  // For a Unix socket the sending timeout also limits how long connect may wait when the other
  // side's queue of new connections is full.
  tv.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kHostDialLimit).count();
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  struct sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path.data(), socket_path.size());
  int r;
  do {
    r = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    // Saved because close may change errno before the message is made.
    int e = errno;
    ::close(fd);
    return base::Err(base::Errorf("cannot reach the daemon of %s: %w", host,
                                  base::PathErr("connect", socket_path, e)));
  }
  struct ucred cred {};
  socklen_t len = sizeof cred;
  // The check of the file above says who owns the path; this one asks who answers on it, which
  // matters if the path was replaced in between.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
    ::close(fd);
    return base::Err(base::Errorf("the daemon of %s at %s runs as another user", host, socket_path));
  }
  // A zero timeout means none, so a long paste to a busy host is not cut off.
  tv = {};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  Log().Logf(2, "joined a connection to host %q", host);
  return fd;
}

void Daemon::splice(std::shared_ptr<Conn> conn, int remote) {
  // One task per direction, so that neither waits on a peer that is busy writing. The
  // client's end of input reaches the host's daemon as a half close; that daemon's hang-up,
  // or a failed write, ends both directions.
  std::thread up([conn, remote] {
    // The client may have sent its first bytes for the other daemon right behind the request, and
    // Conn has read them into its buffer. They must go first, or they would be lost.
    std::string early = conn->TakeBuffered();
    // WriteAllFd returns 0 on success; after a failure the loop is skipped and both directions are
    // shut.
    bool ok = base::WriteAllFd(remote, early) == 0;
    char buf[65536];
    while (ok) {
      ssize_t n = ::read(conn->fd(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::shutdown(remote, SHUT_WR);
        // Only the sending side is closed, so answers still on their way from the host reach the
        // client.
        return;
      }
      ok = base::WriteAllFd(remote, std::string_view(buf, static_cast<size_t>(n))) == 0;
    }
    ::shutdown(remote, SHUT_RDWR);
    conn->Shutdown();
  });
  char buf[65536];
  while (true) {
    ssize_t n = ::read(remote, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The host's daemon hung up: so does the connection it served.
      conn->Shutdown();
      break;
    }
    // The client no longer takes data: shutting both ends wakes the other thread wherever it
    // waits.
    if (!conn->WriteAll(std::string_view(buf, static_cast<size_t>(n)))) {
      ::shutdown(remote, SHUT_RDWR);
      conn->Shutdown();
      break;
    }
  }
  // The remote descriptor is closed after the other thread has ended; closed earlier, its number
  // could be reused while that thread still reads or writes it.
  up.join();
  ::close(remote);
}

Reply Daemon::paneUsage() {
  // Process ids are gathered under the locks, with ended and browser panes left out, and measured
  // after mu_ is free because sampling reads the system's process data.
  std::vector<PaneRoot> roots;
  {
    std::lock_guard lock(mu_);
    for (const auto& sid : session_order_) {
      auto sit = sessions_.find(sid);
      if (sit == sessions_.end()) continue;
      for (const auto& id : sit->second.order) {
        auto p = panes_.find(id);
        if (p == panes_.end() || p->second->exited) continue;
        std::lock_guard reap(p->second->reap_mu);
        if (p->second->dead || p->second->pid <= 0) continue;
        roots.push_back({sit->second.name, id, p->second->pid});
      }
    }
  }
  return ok(usage_.Sample(roots));
}

// ---------------------------------------------------------------------------------------
// Verbs

Reply Daemon::hello(Args& a, Conn& c) {
  std::string client = a.Str("client");
  std::string version = a.Str("version");
  // A client that names no protocol is taken to speak this one.
  int64_t protocol = a.Int("protocol", kProtocol);
  std::string term = a.Str("term");
  std::string color_term = a.Str("color_term");
  if (a.err()) return *a.err();
  // Refused before the terminal names are stored, so a failed greeting leaves the connection as it
  // was. The connection stays open and the client may try again.
  if (protocol < min_protocol_) {
    return fail("protocol_mismatch",
                base::Sprintf("client protocol %d is older than this daemon's minimum %d",
                              static_cast<int>(protocol), min_protocol_),
                {{"verb", "hello"}});
  }
  // Kept for panes made later on this same connection, which get them as TERM and COLORTERM;
  // another client's panes have their own.
  c.term = term;
  c.color_term = color_term;
  Log().Logf(3, "hello from %q %q (pid %d)", client, version, static_cast<int>(c.peer_pid()));
  std::lock_guard lock(mu_);
  return ok({{"protocol", kProtocol},
             {"min_protocol", min_protocol_},
             {"daemon_version", kDaemonVersion},
             {"pid", static_cast<int>(getpid())},
             {"sessions", sessions_.size()},
             {"pane_grants", false},
             {"os", "linux"}});
}

Reply Daemon::newSession(Args& a, Conn& c) {
  bool window = a.Bool("window", true);
  std::string name = a.Str("name");
  PaneSpec spec;
  spec.cwd = a.Str("cwd");
  spec.url = a.Str("url");
  spec.command = a.StrList("command");
  spec.env = a.StrMap("env");
  // width is preferred and cols is the fallback; newWindow reads the same pairs the other way
  // round.
  spec.cols = a.Int32("width", a.Int("cols", 80));
  spec.rows = a.Int32("height", a.Int("rows", 24));
  std::string space = a.Str("space");
  const std::string branch = a.Str("worktree");
  const std::string from = a.Str("base");
  if (a.err()) return *a.err();
  if (spec.cols <= 0) spec.cols = 80;
  if (spec.rows <= 0) spec.rows = 24;
  spec.term = c.term;
  spec.color_term = c.color_term;
  // The worktree is made before the lock: git may take a while.
  std::optional<OwnWorktree> own;
  if (!branch.empty()) {
    if (!window) return fail("invalid_params", "new-session: a worktree needs a window", {{"verb", "new-session"}, {"param", "worktree"}});
    auto made = MakeWorktree(inHome(spec.cwd.empty() ? "~" : spec.cwd), branch, from);
    if (!made) return fail("worktree_failed", made.error().Message(), {{"verb", "new-session"}, {"param", "worktree"}});
    own = *made;
    // The pane and the session both start in the worktree; the folder in the request only served
    // to find the repository.
    spec.cwd = own->path;
  }
  std::lock_guard lock(mu_);
  // Tested here although the worktree exists already, because only under mu_ is the answer final.
  // The test also matches session ids, so a name equal to another session's id is refused too.
  if (!name.empty() && findSession(name) != nullptr) {
    // The worktree was made for this session alone, so it is removed again by force.
    if (own) (void)RemoveWorktree(*own, true);
    return fail("session_exists", base::Sprintf("a session named %q exists already", name),
                {{"verb", "new-session"}, {"param", "name"}});
  }
  Session s;
  s.worktree = own;
  s.id = randomHex(8);
  s.name = name.empty() ? newSessionName() : name;
  s.dir = spec.cwd;
  s.space = space;
  s.created = s.last_active = nowMillis();
  // A session made without a window stays while it is empty; spawnPane clears the mark when it
  // gets its first pane.
  s.lives_empty = !window;
  auto [it, inserted] = sessions_.emplace(s.id, std::move(s));
  // A reference into the map stays valid while other sessions come and go, until this one is
  // erased.
  Session& sess = it->second;
  json result = {{"session", sess.name}, {"session_id", sess.id}};
  if (window) {
    auto pane = spawnPane(sess, spec);
    if (!pane) {
      // The session is not in session_order_ yet and no event has been sent, so erasing it here
      // leaves no trace.
      sessions_.erase(it);
      if (own) (void)RemoveWorktree(*own, true);
      return fail("spawn_failed", pane.error().Message(), {{"verb", "new-session"}});
    }
    result["window"] = (*pane)->id;
  }
  session_order_.push_back(sess.id);
  // The session is announced before its window, so that a client knows where the pane belongs.
  emit("session-created", {{"session", sess.name}});
  if (window) emit("window-created", {{"session", sess.name}, {"window", result["window"]}});
  return ok(result);
}

Reply Daemon::newWindow(Args& a, Conn& c, bool popup) {
  const char* verb = popup ? "popup" : "new-window";
  std::string sname = a.Str("session", true);
  std::string host = a.Str("host");
  PaneSpec spec;
  spec.cwd = a.Str("cwd");
  spec.url = a.Str("url");
  spec.command = a.StrList("command");
  spec.env = a.StrMap("env");
  spec.cols = a.Int32("cols", a.Int("width", 80));
  spec.rows = a.Int32("rows", a.Int("height", 24));
  std::string cwd_from = popup ? a.Str("cwd_from") : "";
  bool scratch = popup ? a.Bool("scratch", true) : false;
  std::string scratch_name = popup ? a.Str("scratch_name") : "";
  if (a.err()) return *a.err();
  // Panes are made on this machine only; the two local names are accepted because a client may
  // send them for it.
  if (!host.empty() && host != "local" && host != "localhost") {
    return fail("host_not_found", base::Sprintf("no host %q is configured", host),
                {{"verb", verb}, {"host", host}});
  }
  if (spec.cols <= 0) spec.cols = 80;
  if (spec.rows <= 0) spec.rows = 24;
  spec.term = c.term;
  spec.color_term = c.color_term;
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, verb);
  spec.workspace = s->current_ws;
  if (popup) {
    // The name is filled in before the search below, so requests without one share a single pane.
    if (scratch_name.empty()) scratch_name = "scratch";
    spec.scratch = scratch;
    spec.scratch_name = scratch_name;
    if (scratch) {
      spec.workspace = kScratchWorkspace;
      // One scratch pane per name: asking again shows the one that is there.
      for (const auto& id : s->order) {
        auto& p = panes_[id];
        // An ended scratch pane does not count, so the next request gets a fresh one. When one is
        // found no window is made and no event sent.
        if (p->scratch && p->scratch_name == scratch_name && !p->exited) {
          return ok({{"session", s->name}, {"window", p->id}});
        }
      }
    }
    // The folder of the named pane replaces the one in the request; a pane that is not found
    // leaves it as it was.
    if (!cwd_from.empty()) {
      if (auto from = findPane(*s, cwd_from)) {
        std::lock_guard plock(from->mu);
        spec.cwd = from->cwd;
      }
    }
  }
  auto pane = spawnPane(*s, spec);
  if (!pane) return fail("spawn_failed", pane.error().Message(), {{"verb", verb}});
  emit("window-created", {{"session", s->name}, {"window", (*pane)->id}});
  return ok({{"session", s->name}, {"window", (*pane)->id}});
}

Reply Daemon::listSessions(Args&) {
  std::lock_guard lock(mu_);
  json rows = json::array();
  for (const auto& sid : session_order_) {
    Session& s = sessions_[sid];
    int width = 0, height = 0;
    // The size shown is that of the focused pane; a session without one reports 0 by 0.
    if (auto it = panes_.find(s.focus); it != panes_.end()) {
      std::lock_guard plock(it->second->mu);
      width = it->second->cols;
      height = it->second->rows;
    }
    json row = {{"id", s.id},
                {"name", s.name},
                {"dir", s.dir},
                {"space", s.space},
                {"display_name", s.note},
                {"created", s.created},
                {"last_active", s.last_active},
                {"width", width},
                {"height", height}};
    // main is false because the session's worktree was made beside the repository's own.
    if (s.worktree) {
      row["worktree"] = {{"repo", baseName(s.worktree->repo_root)},
                         {"repo_root", s.worktree->repo_root},
                         {"branch", s.worktree->branch},
                         {"path", s.worktree->path},
                         {"main", false}};
    }
    rows.push_back(std::move(row));
  }
  return ok({{"sessions", rows}});
}

Reply Daemon::listWindows(Args& a) {
  std::string sname = a.Str("session", true);
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, "list-windows");
  json rows = json::array();
  // Rows come in the session's order, which set-layout-state may rearrange.
  for (const auto& id : s->order) rows.push_back(windowRow(*s, *panes_[id]));
  std::string shell = "sh";
  if (const char* sh = std::getenv("SHELL"); sh != nullptr && *sh != '\0') shell = baseName(sh);
  return ok({{"windows", rows},
             {"focused_window_id", s->focus},
             {"current_workspace", s->current_ws},
             {"shell", shell}});
}

Reply Daemon::sessionInfo(Args& a) {
  std::string sname = a.Str("session", true);
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, "session-info");
  // JSON object keys are text, so workspace 2 appears as "2". Workspaces without a name of their
  // own are left out.
  json names = json::object();
  for (const auto& [n, name] : s->ws_names) names[std::to_string(n)] = name;
  return ok({{"tui_attached", false},
             {"num_workspaces", 9},
             {"workspace_names", names},
             {"workspace_order", json::array()},
             {"current_workspace", s->current_ws}});
}

Reply Daemon::layoutTree(Args& a) {
  std::string sname = a.Str("session", true);
  int ws = a.Int32("workspace", 0);
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, "layout-tree");
  if (!layoutWorkspace(a, ws, *s)) return *a.err();
  // A read creates nothing: a workspace without a stored layout reads as an empty one.
  static const Layout kNone;
  auto found = s->layouts.find(ws);
  const Layout& l = found == s->layouts.end() ? kNone : found->second;
  json out = {{"leaves", l.leaves},
              {"mode", l.mode},
              {"tiling", l.tiling},
              {"box", {{"x", 0}, {"y", 0}, {"w", 0}, {"h", 0}}},
              {"gap", 0},
              {"master", l.master},
              {"scroll", l.scroll},
              {"z", l.z},
              {"unplaced", l.unplaced}};
  // Left out when nothing is stored, rather than sent as null.
  if (!l.tree.is_null()) out["tree"] = l.tree;
  return ok(out);
}

Reply Daemon::setLayoutTree(Args& a) {
  std::string sname = a.Str("session", true);
  int ws = a.Int32("workspace", 0);
  if (a.err()) return *a.err();
  const json* tree = a.Get("tree");
  const json* leaves = a.Get("leaves");
  // The shape is checked before mu_ is taken: a tree may have thousands of nodes, and the walk
  // should not hold up others.
  if (tree != nullptr && !tree->is_object()) {
    a.Fail("parameter tree of set-layout-tree must be an object", "tree");
    return *a.err();
  }
  if (leaves != nullptr && !leaves->is_object()) {
    a.Fail("parameter leaves of set-layout-tree must be an object", "leaves");
    return *a.err();
  }
  if (tree != nullptr) {
    int nodes = 0;
    std::string why;
    // Only what hangs under "root" is walked, starting at depth 1; a tree without it is accepted
    // as empty.
    if (auto root = tree->find("root"); root != tree->end() && !checkTree(*root, 1, nodes, why)) {
      a.Fail(why, "tree");
      return *a.err();
    }
  }
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, "set-layout-tree");
  if (!layoutWorkspace(a, ws, *s)) return *a.err();
  // Starts from a copy, so mode, tiling and the other parts survive and a refusal by storeLayout
  // leaves the stored layout as it was.
  Layout next = s->layouts.contains(ws) ? s->layouts[ws] : Layout{};
  // Tree and leaves are replaced as a pair: one that is missing from the request is cleared, not
  // kept.
  next.tree = tree != nullptr ? *tree : json();
  next.leaves = leaves != nullptr ? *leaves : json::object();
  if (auto refused = storeLayout(*s, ws, std::move(next), "set-layout-tree")) return *refused;
  emit("layout-changed", {{"session", s->name}, {"workspace", ws}});
  return ok();
}

Reply Daemon::setLayoutState(Args& a) {
  std::string sname = a.Str("session", true);
  int ws = a.Int32("workspace", 0);
  // Told apart from an empty or false value: a parameter that is absent leaves the stored one
  // alone.
  std::optional<std::string> mode;
  if (a.Has("mode")) mode = a.Str("mode");
  std::optional<bool> tiling;
  if (a.Has("tiling")) tiling = a.Bool("tiling", false);
  std::vector<std::string> order = a.StrList("order");
  const bool has_order = a.Has("order");
  if (a.err()) return *a.err();
  const json* windows = a.Get("windows");
  if (windows != nullptr && !windows->is_array()) {
    a.Fail("parameter windows of set-layout-state must be a list", "windows");
    return *a.err();
  }
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, "set-layout-state");
  if (!layoutWorkspace(a, ws, *s)) return *a.err();
  {
    // What is stored is checked against the caps before anything changes.
    Layout next = s->layouts.contains(ws) ? s->layouts[ws] : Layout{};
    if (mode) next.mode = *mode;
    if (tiling) next.tiling = *tiling;
    // Copies a parameter into the layout under the client's name for it, whatever its JSON type;
    // one not sent keeps its old value. The size cap in storeLayout bounds what can be put there.
    auto copy = [&](const char* key, json& into, const char* member) {
      if (const json* v = a.Get(key)) into[member] = *v;
    };
    copy("viewport_x", next.scroll, "viewport_x");
    copy("scroll_columns", next.scroll, "columns");
    copy("column_width", next.scroll, "column_width");
    copy("master_count", next.master, "count");
    copy("master_ratio", next.master, "ratio");
    copy("stack_ratio", next.master, "stack_ratio");
    copy("master_splits", next.master, "splits");
    copy("master_position", next.master, "position");
    if (const json* z = a.Get("z"); z != nullptr && z->is_object()) next.z = *z;
    if (auto refused = storeLayout(*s, ws, std::move(next), "set-layout-state")) return *refused;
  }
  // Fetched after storeLayout, which replaced the stored object; unplaced is changed directly
  // below, as it is not part of the measured size.
  Layout& l = layoutOf(*s, ws);
  // Floating the workspace leaves its panes without a rectangle unplaced, so that the client
  // places them.
  if (mode && *mode == "floating") {
    for (const auto& id : s->order) {
      auto p = findPane(*s, id);
      // A pane with a stored rectangle already has its place from an earlier time and is not
      // offered again.
      if (!p || p->workspace != ws || (p->w > 0 && p->h > 0)) continue;
      if (std::find(l.unplaced.begin(), l.unplaced.end(), id) == l.unplaced.end()) l.unplaced.push_back(id);
    }
  }
  if (has_order) {
    // Listed panes first in the given order; the rest keep theirs.
    std::vector<std::string> next;
    // Unknown ids and repeats are passed over. With panes a, b, c and the order c, x, c, a the
    // result is c, a, b, so no pane can be lost or doubled.
    for (const auto& id : order) {
      if (std::find(s->order.begin(), s->order.end(), id) != s->order.end() &&
          std::find(next.begin(), next.end(), id) == next.end())
        next.push_back(id);
    }
    for (const auto& id : s->order) {
      if (std::find(next.begin(), next.end(), id) == next.end()) next.push_back(id);
    }
    s->order = std::move(next);
  }
  if (windows != nullptr) {
    for (const auto& w : *windows) {
      // A malformed entry is skipped and the rest still apply, as the layout itself has been
      // stored by now.
      if (!w.is_object() || !w.contains("window") || !w["window"].is_string()) continue;
      auto p = findPane(*s, w["window"].get<std::string>());
      if (!p) continue;
      auto num = [&](const char* k, int def) {
        auto it = w.find(k);
        if (it == w.end() || !it->is_number()) return def;
        // Fractions are cut towards zero, 12.7 to 12, and numbers outside the range of int are
        // held at its ends; a value that is no number keeps the old one.
        auto n = wholeNumber(std::trunc(it->get<double>()));
        return n ? static_cast<int>(std::clamp<int64_t>(*n, INT_MIN, INT_MAX)) : def;
      };
      p->x = num("x", p->x);
      p->y = num("y", p->y);
      p->w = num("width", p->w);
      p->h = num("height", p->h);
      if (auto f = w.find("floating"); f != w.end() && f->is_boolean())
        p->floating = f->get<bool>();
      // Being listed with its position counts as placed, so the client is not asked to place this
      // pane again.
      std::erase(l.unplaced, p->id);
    }
  }
  emit("layout-changed", {{"session", s->name}, {"workspace", ws}});
  return ok();
}

std::optional<Reply> Daemon::storeLayout(Session& s, int ws, Layout next, const char* verb) {
  const size_t size = layoutSize(next);
  if (size > kMaxLayoutBytes) {
    return fail("invalid_params",
                base::Sprintf("a workspace's layout is limited to %d bytes; this one has %d",
                              kMaxLayoutBytes, size),
                {{"verb", verb}});
  }
  auto it = s.layouts.find(ws);
  const size_t old = it == s.layouts.end() ? 0 : it->second.bytes;
  // The old layout's size is taken off first, so replacing one by a smaller one works even near
  // the limit. With 60 MB in all, an old one of 5 and a new one of 12 the sum would be 67, above
  // 64, and is refused.
  if (layout_bytes_ - old + size > layout_limit_) {
    return fail("invalid_params",
                base::Sprintf("the kelvo daemon keeps at most %d bytes of layouts, and has %d "
                              "already; close sessions or clear layouts first",
                              layout_limit_, layout_bytes_),
                {{"verb", verb}});
  }
  next.bytes = size;
  // Changed in the same step as the stored layout and its bytes, so that the sum stays true.
  layout_bytes_ = layout_bytes_ - old + size;
  s.layouts[ws] = std::move(next);
  return std::nullopt;
}

Reply Daemon::setWindow(Args& a) {
  std::string sname = a.Str("session", true);
  std::string window = a.Str("window", true);
  std::optional<bool> minimized;
  if (a.Has("minimized")) minimized = a.Bool("minimized", false);
  std::optional<std::string> name;
  if (a.Has("name")) name = a.Str("name");
  // Stored as a parameter error and returned by the check just below, before anything is changed.
  if (name && name->size() > kPaneNameBytes) {
    a.Fail(base::Sprintf("a pane name is at most %d bytes", kPaneNameBytes), "name");
  }
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, "set-window");
  auto p = findPane(*s, window);
  if (!p)
    return noPane(window, *s, "set-window");
  // An event goes out only for a real change, so a client that repeats the current state does not
  // cause a round of updates.
  if (minimized && *minimized != p->minimized) {
    p->minimized = *minimized;
    emit(*minimized ? "window-minimized" : "window-restored",
         {{"session", s->name}, {"window", p->id}});
  }
  // Sent as a change of title because a pane's own name is what clients show in its place.
  if (name && *name != p->custom_name) {
    p->custom_name = *name;
    emit("window-retitled", {{"session", s->name}, {"window", p->id}, {"title", *name}});
  }
  return ok();
}

Reply Daemon::setWindowPage(Args& a) {
  std::string sname = a.Str("session", true);
  std::string window = a.Str("window", true);
  std::string url = a.Str("url", true);
  std::string title = a.Str("title");
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr) return noSession(sname, "set-window-page");
  auto p = findPane(*s, window);
  if (!p) return noPane(window, *s, "set-window-page");
  // Only panes made with a url have a page; giving one to a terminal pane would make it look like
  // a browser pane in every listing.
  if (p->url.empty()) return fail("invalid_params", "the pane is no browser pane", {{"verb", "set-window-page"}});
  p->url = url;
  {
    // url is kept under mu_, the title under the pane's own lock, since output can change the
    // title of other panes at any time.
    std::lock_guard plock(p->mu);
    p->title = title.empty() ? url : title;
  }
  emit("window-retitled", {{"session", s->name}, {"window", p->id}, {"title", title.empty() ? url : title}});
  return ok();
}

Reply Daemon::focusWindow(Args& a) {
  std::string sname = a.Str("session", true);
  std::string window = a.Str("window", true);
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, "focus-window");
  auto p = findPane(*s, window);
  if (!p)
    return noPane(window, *s, "focus-window");
  s->focus = p->id;
  s->last_active = nowMillis();
  // Focusing a pane elsewhere brings its workspace forward. A scratch pane is shown over the
  // current workspace, so it does not switch.
  if (!p->scratch && p->workspace != s->current_ws) {
    s->current_ws = p->workspace;
    emit("workspace-switched", {{"session", s->name}, {"workspace", s->current_ws}});
  }
  emit("window-focused", {{"session", s->name}, {"window", p->id}});
  return ok();
}

Reply Daemon::closeWindow(Args& a) {
  std::string sname = a.Str("session", true);
  std::string window = a.Str("window", true);
  if (a.err()) return *a.err();
  // Filled under mu_ and hung up after it is released.
  std::vector<std::shared_ptr<Pane>> hang;
  {
    std::lock_guard lock(mu_);
    Session* s = findSession(sname);
    if (s == nullptr)
      return noSession(sname, "close-window");
    if (!findPane(*s, window)) {
      return noPane(window, *s, "close-window");
    }
    closePaneLocked(*s, window, hang);
    // Passing s->id works because endSessionLocked copies it; s must not be used after this call.
    if (s->order.empty() && !s->lives_empty) endSessionLocked(s->id, hang);
  }
  hangUp(std::move(hang));
  return ok();
}

Reply Daemon::killSession(Args& a) {
  std::string sname = a.Str("session", true);
  const bool remove = a.Bool("remove_worktree", false);
  const bool force = a.Bool("force", false);
  if (a.err()) return *a.err();
  std::vector<std::shared_ptr<Pane>> hang;
  std::optional<OwnWorktree> own;
  {
    std::lock_guard lock(mu_);
    Session* s = findSession(sname);
    if (s == nullptr)
      return noSession(sname, "kill-session");
    // A worktree another session still works in stays.
    if (remove && s->worktree && !sharedLocked(*s)) own = s->worktree;
    endSessionLocked(s->id, hang);
  }
  // The programs get their hang-up before the folder they work in is removed.
  hangUp(std::move(hang));
  if (own) {
    // The session has ended by now whatever happens here: an error means that the worktree stayed,
    // for instance because it holds changes and force was not given.
    if (auto st = RemoveWorktree(*own, force); !st) {
      return fail("worktree_failed", st.error().Message(), {{"verb", "kill-session"}, {"param", "remove_worktree"}});
    }
  }
  return ok();
}

bool Daemon::sharedLocked(const Session& s) {
  if (!s.worktree) return false;
  for (const auto& [id, other] : sessions_) {
    if (id == s.id) continue;
    if (other.worktree && other.worktree->path == s.worktree->path) return true;
    for (const auto& pid : other.order) {
      auto p = panes_.find(pid);
      if (p == panes_.end()) continue;
      // The slash in the test keeps /r/app.fix-a apart from /r/app.fix-ab.
      const std::string& cwd = p->second->cwd;
      if (cwd == s.worktree->path || cwd.starts_with(s.worktree->path + "/")) return true;
    }
  }
  return false;
}

// "worktree-check": what removing a session's own worktree would lose.
Reply Daemon::worktreeCheck(Args& a) {
  constexpr const char* kVerb = "worktree-check";
  std::string sname = a.Str("session", true);
  if (a.err()) return *a.err();
  OwnWorktree own;
  bool shared = false;
  {
    std::lock_guard lock(mu_);
    Session* s = findSession(sname);
    if (s == nullptr) return noSession(sname, kVerb);
    if (!s->worktree) {
      return fail("invalid_params", base::Sprintf("session %q has no worktree of its own", s->name), {{"verb", kVerb}});
    }
    // Copied so that git can be asked after mu_ is released; the answer may be out of date by a
    // moment.
    own = *s->worktree;
    shared = sharedLocked(*s);
  }
  auto l = CheckWorktree(own);
  if (!l) return fail("worktree_failed", l.error().Message(), {{"verb", kVerb}});
  return ok({{"path", own.path},
             {"branch", own.branch},
             {"base", own.base},
             {"main", l->main},
             {"files", l->files},
             {"unpushed", 0},
             {"merged", l->merged},
             {"shared", shared}});
}

Reply Daemon::renameSession(Args& a) {
  std::string sname = a.Str("session", true);
  std::string name = a.Str("name", true);
  if (a.err()) return *a.err();
  if (name.empty()) {
    a.Fail("a session name cannot be empty", "name");
    return *a.err();
  }
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, "rename-session");
  // A session may be given the name it already has. Since ids are matched too, a name that equals
  // another session's id is refused.
  if (Session* other = findSession(name); other != nullptr && other != s) {
    return fail("session_exists", base::Sprintf("a session named %q exists already", name),
                {{"verb", "rename-session"}, {"param", "name"}});
  }
  std::string old = s->name;
  s->name = name;
  // The old name goes along so that clients, which address sessions by name, can carry their state
  // over.
  emit("session-labelled", {{"session", name}, {"old", old}});
  emit("layout-changed", {{"session", name}});
  return ok({{"session", name}});
}

Reply Daemon::setSessionText(Args& a, const char* key) {
  const char* verb = std::string_view(key) == "space" ? "set-session-space" : "set-note";
  std::string sname = a.Str("session", true);
  // key is the name of the request's parameter, of the field and of the event's member alike. An
  // empty value is allowed and clears the text.
  std::string value = a.Str(key, true);
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, verb);
  (std::string_view(key) == "space" ? s->space : s->note) = value;
  emit("session-labelled", {{"session", s->name}, {key, value}});
  emit("layout-changed", {{"session", s->name}});
  return ok();
}

Reply Daemon::setWorkspaceName(Args& a) {
  std::string sname = a.Str("session", true);
  int ws = a.Int32("workspace", 0, true);
  std::string name = a.Str("name");
  if (a.err()) return *a.err();
  if (!checkWorkspace(a, ws)) return *a.err();
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, "set-workspace-name");
  // An empty name removes the entry, so the workspace goes back to having none.
  if (name.empty())
    s->ws_names.erase(ws);
  else
    s->ws_names[ws] = name;
  emit("workspace-renamed", {{"session", s->name}, {"workspace", ws}, {"name", name}});
  emit("layout-changed", {{"session", s->name}});
  return ok();
}

Reply Daemon::selectWorkspace(Args& a) {
  std::string sname = a.Str("session", true);
  int ws = a.Int32("workspace", 0, true);
  if (a.err()) return *a.err();
  if (!checkWorkspace(a, ws)) return *a.err();
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, "select-workspace");
  // Selecting the current workspace does nothing, not even an event.
  if (s->current_ws != ws) {
    s->current_ws = ws;
    // Focus follows to a pane of that workspace when it has one.
    for (const auto& id : s->order) {
      // The first pane in order gets the focus; on an empty workspace the focus stays with a pane
      // of the previous one.
      if (panes_[id]->workspace == ws) {
        s->focus = id;
        break;
      }
    }
    emit("workspace-switched", {{"session", s->name}, {"workspace", ws}});
  }
  return ok();
}

Reply Daemon::moveWindow(Args& a) {
  std::string sname = a.Str("session", true);
  std::string window = a.Str("window", true);
  int ws = a.Int32("workspace", 0, true);
  if (a.err()) return *a.err();
  if (!checkWorkspace(a, ws)) return *a.err();
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr)
    return noSession(sname, "move-window");
  auto p = findPane(*s, window);
  if (!p)
    return noPane(window, *s, "move-window");
  if (p->scratch) {
    return fail("invalid_params",
                "a scratch pane stays in its scratch group. Move a different pane",
                {{"verb", "move-window"}, {"param", "window"}});
  }
  // Moving a pane to where it already is succeeds without an event.
  if (p->workspace != ws) {
    // A pane waiting to be placed must leave the list of its old workspace, or it would be offered
    // in two.
    std::erase(layoutOf(*s, p->workspace).unplaced, p->id);
    p->workspace = ws;
    Layout& dest = layoutOf(*s, ws);
    if (!dest.tiling) dest.unplaced.push_back(p->id);
    // Test knob: one move reported as a burst, as a busy terminal client would cause.
    for (int i = 0; i < std::max(1, move_burst_); ++i) {
      emit("window-moved", {{"session", s->name}, {"window", p->id}, {"workspace", ws}});
    }
  }
  return ok();
}

Reply Daemon::setOption(Args& a) {
  std::string sname = a.Str("session");
  std::string key = a.Str("key", true);
  if (a.err()) return *a.err();
  const json* value = a.Get("value");
  if (key.size() > kMaxOptionKey) {
    a.Fail(base::Sprintf("an option key is limited to %d bytes", kMaxOptionKey), "key");
    return *a.err();
  }
  // A request without a value stores null under the key; it does not remove the option, which
  // still counts against the limits.
  const json stored = value != nullptr ? *value : json();
  // The key counts too, so many long keys with tiny values cannot get round the total.
  const size_t size = key.size() + dumpJson(stored).size();
  if (size > kMaxOptionValue) {
    a.Fail(base::Sprintf("an option value is limited to %d bytes", kMaxOptionValue), "value");
    return *a.err();
  }
  std::lock_guard lock(mu_);
  auto old = option_sizes_.find(key);
  const size_t had = old == option_sizes_.end() ? 0 : old->second;
  // The limit on the number of options applies to new keys only; changing one that exists works
  // even when the table is full.
  if ((old == option_sizes_.end() && options_.size() >= kMaxOptions) ||
      option_bytes_ - had + size > option_limit_) {
    return fail("invalid_params",
                base::Sprintf("the kelvo daemon keeps at most %d options of %d bytes together",
                              kMaxOptions, option_limit_),
                {{"verb", "set-option"}, {"param", "key"}});
  }
  option_bytes_ = option_bytes_ - had + size;
  option_sizes_[key] = size;
  options_[key] = stored;
  emit("option-set", {{"session", sname}, {"key", key}, {"value", options_[key]}});
  return ok({{"applied", true}});
}

Reply Daemon::getOption(Args& a) {
  std::string key = a.Str("key", true);
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  auto it = options_.find(key);
  // The source tells a client whether the null comes from an option that was never set or from a
  // stored one.
  if (it == options_.end()) return ok({{"value", nullptr}, {"source", "default"}});
  return ok({{"value", it->second}, {"source", "global"}});
}

Reply Daemon::clearHistory(Args& a) {
  std::string sname = a.Str("session", true);
  std::string window = a.Str("window", true);
  const bool screen = a.Bool("screen", false);
  if (a.err()) return *a.err();
  // The pane is found under mu_ and then used through its own pointer, so clearing a long history
  // does not hold up the other sessions.
  std::shared_ptr<Pane> p;
  {
    std::lock_guard lock(mu_);
    Session* s = findSession(sname);
    if (s == nullptr)
      return noSession(sname, "clear-history");
    p = findPane(*s, window);
    if (!p)
      return noPane(window, *s, "clear-history");
  }
  std::lock_guard lock(p->mu);
  p->history.Clear(p->tail, screen);
  p->marks.Clear();
  if (!screen) {
    // The kept output is all the history there is; the next snapshot starts empty.
    p->tail.Clear();
    return ok();
  }
  // The screen goes too, all but the line the program writes on (a shell's prompt), and the
  // viewers are sent the cleared screen: their terminals do not clear themselves.
  p->history.Again(p->tail.KeepLastLine());
  for (auto& st : p->streams) {
    if (!st->ended) st->out.ResetMade(snapshotMaker(*p, *st));
  }
  return ok();
}

// "screenshot": the pane's screen as text, in a new file of the screenshot folder.
Reply Daemon::screenshot(Args& a) {
  constexpr const char* kVerb = "screenshot";
  std::string sname = a.Str("session", true);
  std::string window = a.Str("window", true);
  if (a.err()) return *a.err();
  std::shared_ptr<Pane> p;
  std::string label;
  {
    std::lock_guard lock(mu_);
    Session* s = findSession(sname);
    if (s == nullptr) return noSession(sname, kVerb);
    p = findPane(*s, window);
    if (!p) return noPane(window, *s, kVerb);
    // The name is copied here because the session may be renamed or ended while the file is
    // written.
    label = s->name;
  }
  std::string text;
  {
    std::lock_guard lock(p->mu);
    text = p->history.ScreenText(p->tail, p->cols, p->rows);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return fail("screenshot_failed", "screenshot: no home folder to save it in", {{"verb", kVerb}});
  const std::string dir = std::string(home) + "/Pictures/kelvo";
  if (auto made = base::MkdirAll(dir, 0700); !made) {
    return fail("screenshot_failed", base::Sprintf("screenshot: %s", made.error().Message()), {{"verb", kVerb}});
  }
  // A name of the session's safe characters and the time; a file already there is kept.
  for (char& ch : label) {
    // Everything but letters, digits, dash and underscore is replaced: "my app/1" becomes
    // "my_app_1", so the name cannot lead into another folder.
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_') ch = '_';
  }
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const std::string stem = dir + "/" + label.substr(0, 64) + "-" + stamp;
  // The first file has no number and the next in the same second ends in -2.
  for (int n = 1; n <= 100; ++n) {
    const std::string path = stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".txt";
    struct stat st {};
    // lstat also finds a broken link, which thus counts as taken. Errors besides "does not exist"
    // skip the name as well.
    if (lstat(path.c_str(), &st) == 0 || errno != ENOENT) continue;
    if (auto wrote = base::ReplaceFile(path, text, 0600); !wrote) {
      return fail("screenshot_failed", base::Sprintf("screenshot: %s", wrote.error().Message()), {{"verb", kVerb}});
    }
    return ok({{"path", path}});
  }
  return fail("screenshot_failed", "screenshot: too many screenshots this second", {{"verb", kVerb}});
}

Reply Daemon::pasteBuffer(Args& a) {
  std::string sname = a.Str("session", true);
  std::string window = a.Str("window", true);
  std::string name = a.Str("name");
  if (a.err()) return *a.err();
  // Fetched before the pane is looked up, so with no buffer the request fails whatever the pane;
  // the copy is then moved into the pane's input.
  auto data = buffers_.Get(name);
  if (!data) {
    return fail("buffer_not_found", name.empty() ? std::string("no buffers") : base::Sprintf("no buffer %q", name),
                {{"verb", "paste-buffer"}});
  }
  std::shared_ptr<Pane> p;
  {
    std::lock_guard lock(mu_);
    Session* s = findSession(sname);
    if (s == nullptr) return noSession(sname, "paste-buffer");
    p = findPane(*s, window);
    if (!p) return noPane(window, *s, "paste-buffer");
  }
  std::lock_guard lock(p->in_mu);
  // The bound is the one all streams share, so a paste cannot pile up behind a program that reads
  // nothing.
  if (p->input.size() >= kMaxQueuedInput) return fail("busy", "the pane does not read its input", {{"verb", "paste-buffer"}});
  // The empty stream pointer marks input that did not come from a stream.
  p->input.emplace_back(std::weak_ptr<Stream>(), std::move(*data));
  p->in_cv.notify_all();
  return ok();
}

Reply Daemon::capturePane(Args& a) {
  std::string sname = a.Str("session", true);
  std::string window = a.Str("window", true);
  const int64_t commands = a.Int("commands", 200);
  const int64_t lines = a.Int("lines", 20000);
  if (a.err()) return *a.err();
  std::shared_ptr<Pane> p;
  {
    std::lock_guard lock(mu_);
    Session* s = findSession(sname);
    if (s == nullptr) return noSession(sname, "capture-pane");
    p = findPane(*s, window);
    if (!p) return noPane(window, *s, "capture-pane");
  }
  std::lock_guard lock(p->mu);
  // Negative limits count as 0 instead of turning into huge unsigned numbers.
  return ok(p->marks.Capture(static_cast<size_t>(std::max<int64_t>(0, commands)),
                             static_cast<size_t>(std::max<int64_t>(0, lines))));
}

std::string Daemon::bashIntegration() {
  // Tried once in the life of the process. When it fails the path stays empty, and spawnPane
  // starts bash as a plain login shell from then on.
  std::call_once(bash_once_, [this] {
    for (const auto& f : ::kelvo::shellinteg::Files()) {
      if (f.name != "bash/kelvo.bash") continue;
      const std::string dir = opts_.loc.dir + "/shell";
      if (!base::MkdirAllPrivate(dir)) return;
      const std::string path = dir + "/kelvo.bash";
      if (base::ReplaceFile(path, f.data, 0600)) bash_file_ = path;
    }
  });
  return bash_file_;
}

Reply Daemon::paneHistory(Args& a) {
  std::string sname = a.Str("session", true);
  std::string window = a.Str("window", true);
  const int64_t before = a.Int("before", 0);
  // The client asks for rows before a position; the number is held between 0 and the largest page,
  // so one reply stays bounded.
  const int64_t count = std::clamp<int64_t>(a.Int("count", 0), 0, kMaxHistoryPage);
  if (a.err()) return *a.err();
  std::shared_ptr<Pane> p;
  {
    std::lock_guard lock(mu_);
    Session* s = findSession(sname);
    if (s == nullptr)
      return noSession(sname, "pane-history");
    p = findPane(*s, window);
    if (!p)
      return noPane(window, *s, "pane-history");
  }
  // The history is built from the kept output and the present size, which must not change while it
  // is read.
  std::lock_guard lock(p->mu);
  PaneHistory::Page page = p->history.Before(p->tail, p->cols, p->rows, before, count);
  return ok({{"rows", std::move(page.rows)}, {"first", page.first}, {"count", page.count}});
}

Reply Daemon::attachPresence(Args&, Conn& c) {
  std::set<pid_t> pane_pids;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, p] : panes_) {
      if (!p->exited) pane_pids.insert(p->pid);
    }
  }
  // A process started inside a pane is not the person at the keyboard.
  pid_t pid = c.peer_pid();
  // Follows the parents of the connecting process up to process 1. The step limit ends the walk
  // should processes come and go under it, and an unknown parent reads as 0, which ends it too.
  for (int steps = 0; pid > 1 && steps < 4096; ++steps) {
    if (pane_pids.contains(pid)) {
      return fail("not_human",
                  "this process runs inside a kelvo pane; open dravo outside every kelvo pane",
                  {{"verb", "attach-presence"}});
    }
    pid = parentOf(pid);
  }
  // A second call on the same connection returns the nonce it already has, so earlier holders of
  // it are not cut off. It belongs to the connection and is compared with c.nonce by the verbs
  // kept for the person.
  if (c.nonce.empty()) c.nonce = randomHex(16);
  return ok({{"human_nonce", c.nonce}, {"nonce", c.nonce}});
}

// Test-only (KELVO_E2E=1): puts a pane's agent into a state, so that an end-to-end test can
// make a pane wait for the person and see what the app does about it. The state names are
// those of the rows; "idle", "waiting" and "failed" are accepted for "", "needs_input" and
// "errored".
Reply Daemon::setAgentState(Args& a) {
  constexpr const char* kVerb = "e2e-set-agent-state";
  constexpr size_t kMaxText = 4096;
  // Maps the accepted words to the state stored in the pane: "waiting" becomes "needs_input" and
  // "idle" the empty state, which takes the pane off the list of agents.
  static const std::map<std::string, std::string, std::less<>> kStates = {
      {"", ""},           {"idle", ""},          {"working", "working"}, {"needs_input", "needs_input"},
      {"waiting", "needs_input"}, {"errored", "errored"}, {"failed", "errored"}, {"done", "done"}};
  std::string sname = a.Str("session", true);
  std::string window = a.Str("window", true);
  std::string state = a.Str("state", true);
  std::string message = a.Str("message");
  std::string reason = a.Str("reason");
  std::string harness = a.Str("harness");
  if (a.err()) return *a.err();
  auto it = kStates.find(state);
  if (it == kStates.end()) {
    // The error lists the accepted words, without the empty one, so that a test can see what it
    // should have sent.
    json accepted = json::array();
    for (const auto& [name, wire] : kStates) {
      if (!name.empty()) accepted.push_back(name);
    }
    return fail("invalid_params", base::Sprintf("%s: unknown agent state %q", kVerb, state),
                {{"verb", kVerb}, {"param", "state"}, {"accepted", accepted}});
  }
  for (const auto* text : {&message, &reason, &harness}) {
    if (text->size() > kMaxText) {
      return fail("invalid_params", base::Sprintf("%s: a text is longer than %d bytes", kVerb,
                                                  static_cast<int>(kMaxText)),
                  {{"verb", kVerb}});
    }
  }
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr) return noSession(sname, kVerb);
  auto p = findPane(*s, window);
  if (!p) return noPane(window, *s, kVerb);
  p->agent_state = it->second;
  p->agent_message = message;
  p->agent_reason = reason;
  p->agent_harness = harness;
  // Milliseconds turned into nanoseconds, the unit of the other agent times.
  p->agent_state_at = nowMillis() * 1000000;
  emit("agent-state", {{"session", s->name}, {"window", p->id}, {"state", p->agent_state}});
  return ok();
}

// --- Agents and attention -----------------------------------------------------------------

namespace {

constexpr int64_t kHeldNs = int64_t{300} * 1000 * 1000 * 1000;  // a held call lasts this long
constexpr size_t kMaxScreenSummary = 500;  // bytes of a notification's message kept as the summary

// Compares without stopping at the first difference, so that timing tells nothing.
bool sameSecret(const std::string& a, const std::string& b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  // An empty secret matches nothing. A connection that has not called attach-presence has an empty
  // nonce, and a request without one must not pass as equal to it.
  return diff == 0 && !a.empty();
}

// The file edit a tool call proposes, as the integration layer's edit body; null for other tools.
json heldEdit(const std::string& tool, const json& in) {
  // A missing or non-text member reads as empty, so a tool call of an odd shape still gives a
  // body, which agentHook then tests before it is shown.
  auto str = [](const json& o, const char* k) { return o.contains(k) && o[k].is_string() ? o[k].get<std::string>() : std::string(); };
  const std::string path = str(in, "file_path");
  // Writing a whole file is shown as one replacement of nothing by the new content.
  if (tool == "Write") return {{"tool", tool}, {"path", path}, {"hunks", json::array({{{"old", ""}, {"new", str(in, "content")}}})}};
  if (tool == "Edit") {
    json h = {{"old", str(in, "old_string")}, {"new", str(in, "new_string")}};
    if (in.value("replace_all", false)) h["replace_all"] = true;
    return {{"tool", tool}, {"path", path}, {"hunks", json::array({h})}};
  }
  // The edits keep their order, and entries that are no objects are left out.
  if (tool == "MultiEdit" && in.contains("edits") && in["edits"].is_array()) {
    json hunks = json::array();
    for (const json& e : in["edits"]) {
      if (!e.is_object()) continue;
      json h = {{"old", str(e, "old_string")}, {"new", str(e, "new_string")}};
      if (e.value("replace_all", false)) h["replace_all"] = true;
      hunks.push_back(h);
    }
    return {{"tool", tool}, {"path", path}, {"hunks", hunks}};
  }
  return nullptr;
}

Reply notHuman(const char* verb) {
  return fail("not_human", "only the person at the app may do this", {{"verb", verb}});
}

}  // namespace

Reply Daemon::listAgents() {
  std::lock_guard lock(mu_);
  json out = json::array();
  for (const auto& [id, p] : panes_) {
    // A pane without a state has no agent as far as this list is concerned, which includes plain
    // shells.
    if (p->closing || p->agent_state.empty()) continue;
    auto s = sessions_.find(p->session_id);
    if (s == sessions_.end()) continue;
    const std::string harness = p->agent_harness.empty() ? "claude-code" : p->agent_harness;
    // The list shows the short name claude for the default harness while harness_id keeps the full
    // one.
    out.push_back({{"window_id", p->id},
                   {"session", s->second.name},
                   {"name", harness == "claude-code" ? "claude" : harness},
                   {"harness_id", harness},
                   {"state", p->agent_state},
                   {"agent_state_at", p->agent_state_at},
                   {"message", p->agent_message},
                   {"reason", p->agent_reason},
                   {"cwd", p->cwd},
                   {"settled", settled_.contains(p->id)},
                   {"workspace", p->workspace}});
    if (std::string g = fanGroupLocked(s->first); !g.empty()) out.back()["group"] = g;
  }
  return ok({{"agents", out}});
}

Reply Daemon::listAttention() {
  std::lock_guard lock(mu_);
  const int64_t now = nowMillis() * 1000000;
  // A held call the person did not answer goes back to the pane.
  for (json& it : attention_) {
    // The hook's wait ends after the same 300 seconds. The item stays in the list without its
    // request id, so the app no longer offers an answer that would reach nobody.
    if (it.contains("request_id") && now - it.value("since", int64_t{0}) > kHeldNs) it.erase("request_id");
  }
  return ok({{"items", attention_}});
}

// "kelvo agent-hook": an agent's hook event for its pane. One agent per pane, its state from
// the event; a permission request becomes an approval the app may answer.
Reply Daemon::agentHook(Args& a) {
  constexpr const char* kVerb = "agent-hook";
  std::string pane = a.Str("pane", true);
  std::string harness = a.Str("harness", true);
  std::string payload = a.Str("payload", true);
  if (a.err()) return *a.err();
  // Bounded at 1 MiB before it is parsed.
  if (payload.size() > (size_t{1} << 20)) {
    return fail("invalid_params", "agent-hook: the payload is longer than 1 MiB", {{"verb", kVerb}, {"param", "payload"}});
  }
  // Parsing without exceptions gives a discarded value for bad text, which is no object and is
  // refused with the rest.
  json ev = json::parse(payload, nullptr, false);
  if (!ev.is_object()) return fail("invalid_params", "agent-hook: the payload is no JSON object", {{"verb", kVerb}});
  const std::string name = ev.value("hook_event_name", "");
  // A unique_lock because the lock is given up twice below: while the hook waits for the person,
  // and before git takes a checkpoint.
  std::unique_lock lock(mu_);
  // The hook knows its pane's id from its environment but no session, so the pane is looked up
  // directly.
  auto it = panes_.find(pane);
  if (it == panes_.end() || it->second->closing) {
    return fail("invalid_params", base::Sprintf("agent-hook: no pane %q", pane), {{"verb", kVerb}, {"param", "pane"}});
  }
  Pane& p = *it->second;
  auto s = sessions_.find(p.session_id);
  const std::string session = s == sessions_.end() ? std::string() : s->second.name;
  const int64_t now = nowMillis() * 1000000;
  p.agent_harness = harness;
  p.agent_state_at = now;
  // Any event not named here, such as the start of a tool, means that the agent is working.
  std::string state = "working";
  if (name == "PermissionRequest" || name == "Notification") state = "needs_input";
  else if (name == "Stop" || name == "SessionEnd") state = "done";
  p.agent_state = state;
  // An ended session of the agent can be resumed later: the newest record of each stays.
  if (const std::string conv = ev.value("session_id", ""); name == "SessionEnd" && !conv.empty()) {
    // An earlier record of the same conversation is replaced, so resuming and ending one again
    // moves it to the end of the list.
    std::erase_if(ended_, [&](const json& e) { return e.value("harness", "") == harness && e.value("id", "") == conv; });
    ended_.push_back({{"harness", harness},
                      {"id", conv},
                      {"cwd", ev.value("cwd", p.cwd)},
                      {"title", ev.value("title", "")},
                      {"session", session},
                      {"ended_at", nowMillis()}});
    if (ended_.size() > kMaxEnded) ended_.erase(ended_.begin());
  }
  // The pane's items of earlier events are over once it moves on, and so are its holds.
  std::erase_if(attention_, [&](const json& i) { return i.value("window", "") == p.id; });
  // An agent that sends a new event no longer waits for the old question; its earlier hook returns
  // with an empty decision.
  endHolds([&](const heldCall& h) { return h.window == p.id; });
  if (name == "PermissionRequest") {
    std::string tool = ev.value("tool_name", "");
    std::string target;
    if (auto in = ev.find("tool_input"); in != ev.end() && in->is_object()) {
      // The first of these members that is text says what the call is about: a shell command, a
      // file, an address or a pattern, in that order.
      for (const char* key : {"command", "file_path", "url", "pattern"}) {
        if (auto v = in->find(key); v != in->end() && v->is_string()) {
          target = v->get<std::string>();
          break;
        }
      }
    }
    // One number gives both names: item "a7" and request "ra7". Answers use the second, dismissing
    // and snoozing the first.
    const std::string id = base::Sprintf("a%d", static_cast<int>(next_item_++));
    auto h = std::make_shared<heldCall>();
    h->window = p.id;
    h->summary = "Allow " + tool + (target.empty() ? "" : ": " + target);
    h->tool = tool;
    h->target = target;
    h->risk = RiskNames(tool, target, p.cwd, std::getenv("HOME") != nullptr ? std::getenv("HOME") : "");
    if (auto in = ev.find("tool_input"); in != ev.end() && in->is_object()) h->edit = heldEdit(tool, *in);
    if (!h->edit.is_null()) {
      ::kelvo::integration::EditBody body;
      // An edit is shown to the person only if it can be read back as an edit body and displayed;
      // otherwise it is dropped and the call is treated like any other tool's. The digest names
      // exactly the edit that was shown.
      if (base::json::Unmarshal(h->edit.dump(), body) && body.Showable()) h->editSHA = body.Digest();
      else h->edit = nullptr;
    }
    json item = {{"id", id},
                 {"kind", "approval"},
                 {"session", session},
                 {"window", p.id},
                 {"harness", harness},
                 {"name", harness == "claude-code" ? "claude" : harness},
                 {"summary", h->summary},
                 {"options", h->edit.is_null() ? json::array({"once", "always", "deny"}) : json::array({"once", "deny"})},
                 {"request_id", "r" + id},
                 {"deny_message", "true"},
                 {"since", now},
                 {"seq", next_item_}};
    if (!h->risk.empty()) item["risk"] = h->risk;
    if (!h->edit.is_null()) item["held_edit"] = true;
    attention_.push_back(std::move(item));
    // The call can be found by its request id before the event goes out, so an answer sent at once
    // is not refused.
    calls_["r" + id] = h;
    emit("attention", {{"session", session}, {"window", p.id}});
    emit("agent-state", {{"session", session}, {"window", p.id}, {"state", state}});
    // The hook waits for the person's answer, at most as long as a hold lasts.
    held_cv_.wait_for(lock, std::chrono::nanoseconds(kHeldNs), [&] { return h->done || stopping_; });
    calls_.erase("r" + id);
    // Not done means that time ran out or the daemon is stopping. The empty decision leaves the
    // question to the agent itself.
    if (!h->done) return ok({{"decision", ""}});
    return ok({{"decision", h->decision}, {"message", h->message}});
  }
  // A permission prompt the agent draws on its screen waits for an answer there: an approval
  // without a hold, answered through the screen ("peek-prompt", "respond").
  if (name == "Notification" && ev.value("notification_type", "") == "permission_prompt") {
    std::string summary = ev.value("message", "");
    if (summary.size() > kMaxScreenSummary) summary.resize(kMaxScreenSummary);
    // No request_id is set, as no hook waits: respond finds such items by their pane and by that
    // missing member.
    attention_.push_back({{"id", base::Sprintf("a%d", static_cast<int>(next_item_++))},
                          {"kind", "approval"},
                          {"session", session},
                          {"window", p.id},
                          {"harness", harness},
                          {"name", harness == "claude-code" ? "claude" : harness},
                          {"summary", summary},
                          {"since", now},
                          {"seq", next_item_}});
    emit("attention", {{"session", session}, {"window", p.id}});
  }
  emit("agent-state", {{"session", session}, {"window", p.id}, {"state", state}});
  if (name == "Stop") {
    // Copied because p refers into the pane, which may be closed once the lock is gone.
    const std::string id = p.id, cwd = p.cwd;
    lock.unlock();
    // The hook's reply waits for the snapshot, so the agent's next turn does not start changing
    // files in the middle of it.
    takeCheckpoint(id, cwd);
  }
  return ok();
}

// "reply-approval": the person's decision on a held call ends its hold.
Reply Daemon::replyApproval(Args& a, Conn& c) {
  constexpr const char* kVerb = "reply-approval";
  std::string nonce = a.Str("human_nonce");
  std::string rid = a.Str("request_id", true);
  std::string decision = a.Str("decision", true);
  std::string summary = a.Str("summary");
  std::string message = a.Str("message");
  std::string editSHA = a.Str("edit_sha");
  // Only the presence of the parameter counts, not its value.
  const bool acked = a.Has("risk_ack");
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  if (decision != "once" && decision != "always" && decision != "deny") {
    return fail("invalid_params", base::Sprintf("%s: unknown decision %q", kVerb, decision), {{"verb", kVerb}, {"param", "decision"}});
  }
  std::lock_guard lock(mu_);
  auto f = calls_.find(rid);
  if (f == calls_.end() || f->second->done) {
    return fail("invalid_params", base::Sprintf("%s: no held call %q", kVerb, rid), {{"verb", kVerb}, {"param", "request_id"}});
  }
  heldCall& h = *f->second;
  const bool allow = decision != "deny";
  // The client repeats the summary it showed. A difference means the person decided on another
  // call, which is answered as "changed" and leaves the hold in place.
  if (!summary.empty() && summary != h.summary) return ok({{"applied", false}, {"reason", "changed"}});
  // Denying needs no acknowledgement; allowing a call with risk rules does.
  if (allow && !h.risk.empty() && !acked) {
    return fail("risk_unacknowledged", base::Sprintf("%s: the call is risky and the answer does not say it was read", kVerb),
                {{"verb", kVerb}, {"param", "risk_ack"}});
  }
  // A held edit is allowed once, and only the edit that was shown.
  if (allow && !h.edit.is_null() && (decision != "once" || editSHA != h.editSHA)) {
    return ok({{"applied", false}, {"reason", "changed"}});
  }
  h.decision = decision;
  h.message = message;
  h.done = true;
  // The item goes at once, so the app does not offer an answered question again while the hook is
  // still waking.
  std::erase_if(attention_, [&](const json& i) { return i.value("request_id", "") == rid; });
  // Wakes all waiting hooks, and each looks at its own hold; only the one just answered finds it
  // done.
  held_cv_.notify_all();
  emit("attention", {{"request_id", rid}});
  return ok({{"applied", true}, {"decision", decision}});
}

// "get-approval": a held call as the card shows it, with the held edit and its digest.
Reply Daemon::getApproval(Args& a) {
  constexpr const char* kVerb = "get-approval";
  std::string rid = a.Str("request_id", true);
  std::string session = a.Str("session");
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  auto f = calls_.find(rid);
  // A hold that is done but not yet removed by its hook counts as gone, just as in reply-approval.
  if (f == calls_.end() || f->second->done) {
    return fail("invalid_params", base::Sprintf("%s: no held call %q", kVerb, rid), {{"verb", kVerb}, {"param", "request_id"}});
  }
  const heldCall& h = *f->second;
  json out = {{"request_id", rid}, {"kind", "approval"}, {"session", session}, {"summary", h.summary},
              {"tool", h.tool},    {"target", h.target}, {"risk", h.risk}};
  // The digest goes with the edit; the client must send it back to allow the call.
  if (!h.edit.is_null()) {
    out["edit"] = h.edit;
    out["edit_sha"] = h.editSHA;
  }
  return ok(out);
}

std::variant<Reply, std::pair<std::shared_ptr<Pane>, ScreenPrompt>> Daemon::readPrompt(Args& a, const char* verb) {
  std::string sname = a.Str("session", true);
  std::string window = a.Str("window", true);
  if (a.err()) return *a.err();
  std::shared_ptr<Pane> p;
  {
    std::lock_guard lock(mu_);
    Session* s = findSession(sname);
    if (s == nullptr) return noSession(sname, verb);
    p = findPane(*s, window);
    if (!p) return noPane(window, *s, verb);
  }
  std::string output, harness, cwd;
  uint16_t cols = 80, rows = 24;
  {
    std::lock_guard lock(p->mu);
    // The raw output and the size are copied under the pane's lock, and the screen is worked out
    // from them afterwards without any lock. The two locks are taken one after the other, not
    // nested.
    output = p->tail.Snapshot();
    cols = static_cast<uint16_t>(p->cols);
    rows = static_cast<uint16_t>(p->rows);
  }
  {
    std::lock_guard lock(mu_);
    harness = p->agent_harness;
    cwd = p->cwd;
  }
  const char* home = std::getenv("HOME");
  // Rebuilds the screen's lines from the output and looks for a prompt of the given harness. No
  // prompt is not an error here: the result then has no answers.
  ScreenPrompt sp = ReadPrompt(ScreenLines(output, cols, rows), harness, cwd, home != nullptr ? home : "");
  return std::make_pair(p, std::move(sp));
}

// "peek-prompt": the prompt on the pane's screen, its answers and the risk rules it names.
Reply Daemon::peekPrompt(Args& a) {
  auto got = readPrompt(a, "peek-prompt");
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  const ScreenPrompt& sp = std::get<1>(got).second;
  json actions = json::array();
  // The names of the answers only; the keys behind them stay in the daemon and are pressed by
  // respond.
  for (const PromptAnswer& an : sp.answers) actions.push_back({{"action", an.action}});
  return ok({{"prompt_id", sp.id}, {"lines", sp.lines}, {"options", json::array()}, {"actions", actions}, {"risk", sp.risk}});
}

// "respond": presses the keys of one answer of the prompt on the pane's screen, for the
// person only, and waits a little for the screen to move on.
Reply Daemon::respond(Args& a, Conn& c) {
  constexpr const char* kVerb = "respond";
  std::string nonce = a.Str("human_nonce");
  std::string action = a.Str("action", true);
  std::string promptID = a.Str("prompt_id");
  const bool acked = a.Has("risk_ack");
  // The wait after the keys is 3 seconds unless asked otherwise, and at most 10.
  const int64_t timeout = std::clamp<int64_t>(a.Int("timeout", 3000), 0, 10000);
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  auto got = readPrompt(a, kVerb);
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  auto& [p, sp] = std::get<1>(got);
  // The prompt is read afresh from the screen, so an answer to one that has already gone is
  // refused before any key is pressed.
  if (sp.answers.empty()) return fail("no_prompt", "respond: no prompt on the pane's screen", {{"verb", kVerb}});
  // The id the client saw must be the one on the screen now, or the key could confirm a different
  // question.
  if (!promptID.empty() && promptID != sp.id) {
    return fail("prompt_changed", "respond: the prompt on the screen changed", {{"verb", kVerb}});
  }
  const PromptAnswer* an = nullptr;
  for (const PromptAnswer& x : sp.answers) {
    if (x.action == action) an = &x;
  }
  if (an == nullptr) return fail("no_rule", base::Sprintf("respond: the prompt offers no %q", action), {{"verb", kVerb}});
  if (action != "deny" && !sp.risk.empty() && !acked) {
    return fail("risk_unacknowledged", "respond: the command is risky and the answer does not say it was read",
                {{"verb", kVerb}, {"param", "risk_ack"}});
  }
  {
    std::lock_guard lock(p->in_mu);
    // The keys go through the same bounded queue as typed input and thus keep their place behind
    // it.
    if (p->input.size() >= kMaxQueuedInput) return fail("busy", "the pane does not read its input", {{"verb", kVerb}});
    p->input.emplace_back(std::weak_ptr<Stream>(), an->keys);
    p->in_cv.notify_all();
  }
  const std::string before = sp.id;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  // The screen is read again every 25 ms until its prompt has another id, which includes having
  // none. The handler's thread waits, but no lock is held between the looks.
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    auto again = readPrompt(a, kVerb);
    // An error reply from the second look means that the pane or its session has ended, which also
    // settles the prompt.
    if (std::holds_alternative<Reply>(again)) return ok({{"settled_by", "gone"}});
    if (std::get<1>(again).second.id != before) {
      // The prompt was answered: its item is over.
      const std::string pane = p->id;
      std::lock_guard lock(mu_);
      const size_t n = attention_.size();
      std::erase_if(attention_, [&](const json& i) {
        // Only items without a request id are removed, since a held call of the same pane is
        // answered by reply-approval.
        return i.value("window", "") == pane && !i.contains("request_id") && i.value("kind", "") == "approval";
      });
      if (attention_.size() != n) emit("attention", {{"window", pane}});
      // Answered, the agent goes on: it no longer waits for the person.
      if (p->agent_state == "needs_input") {
        p->agent_state = "working";
        p->agent_state_at = nowMillis() * 1000000;
        auto s = sessions_.find(p->session_id);
        emit("agent-state", {{"session", s == sessions_.end() ? std::string() : s->second.name}, {"window", pane}, {"state", "working"}});
      }
      return ok({{"settled_by", "prompt"}});
    }
  }
  // The keys have been sent all the same; the reply only says that the screen did not move on in
  // time.
  return ok({{"settled_by", "timeout"}});
}

Reply Daemon::markAttention(Args& a, Conn& c) {
  constexpr const char* kVerb = "mark-attention";
  std::string nonce = a.Str("human_nonce");
  std::string action = a.Str("action", true);
  std::string id = a.Str("id");
  std::string sname = a.Str("session");
  std::string window = a.Str("window");
  const bool untilChange = a.Has("until_change");
  const int64_t forMs = a.Int("for_ms", 0);
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  std::lock_guard lock(mu_);
  // Settling concerns a pane rather than an item, so these two actions need the session and window
  // and ignore the id.
  if (action == "settle" || action == "unsettle") {
    Session* s = findSession(sname);
    if (s == nullptr) return noSession(sname, kVerb);
    auto p = findPane(*s, window);
    if (!p) return noPane(window, *s, kVerb);
    if (action == "settle") settled_.insert(p->id);
    else settled_.erase(p->id);
    emit("attention", {{"session", s->name}, {"window", p->id}});
    return ok({{"id", action == "settle" ? "settle-" + p->id : ""}});
  }
  if (action != "snooze" && action != "wake") {
    return fail("invalid_params", base::Sprintf("%s: unknown action %q", kVerb, action), {{"verb", kVerb}, {"param", "action"}});
  }
  for (json& it : attention_) {
    if (it.value("id", "") != id) continue;
    if (action == "wake") {
      it.erase("snoozed_until");
    } else {
      // -1 stands for "until something changes" and is also used when no time is given. A for_ms
      // of 60000 sets the end one minute from now, in nanoseconds.
      it["snoozed_until"] = untilChange || forMs <= 0 ? int64_t{-1} : nowMillis() * 1000000 + forMs * 1000000;
    }
    emit("attention", {{"session", it.value("session", "")}, {"window", it.value("window", "")}});
    return ok({{"id", id}});
  }
  return fail("invalid_params", base::Sprintf("%s: no item %q", kVerb, id), {{"verb", kVerb}, {"param", "id"}});
}

Reply Daemon::dismissAttention(Args& a, Conn& c) {
  constexpr const char* kVerb = "dismiss-attention";
  std::string nonce = a.Str("human_nonce");
  std::string id = a.Str("id", true);
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  std::lock_guard lock(mu_);
  const size_t before = attention_.size();
  for (const json& i : attention_) {
    if (i.value("id", "") != id) continue;
    const std::string rid = i.value("request_id", "");
    // Dismissing a held call ends its hold without a decision, so the agent asks by its own means.
    // Items without a request id look up an empty key, which is not in the map.
    if (auto f = calls_.find(rid); f != calls_.end()) f->second->done = true;
  }
  held_cv_.notify_all();
  std::erase_if(attention_, [&](const json& i) { return i.value("id", "") == id; });
  // Dismissing an item that is already gone succeeds quietly, as two windows of the app may do it
  // at the same time.
  if (attention_.size() != before) emit("attention", {{"id", id}});
  return ok();
}

// --- Transcripts, the prompt queue and mail -----------------------------------------------

namespace {

constexpr size_t kMaxTranscript = 20000;    // entries kept per pane
constexpr size_t kMaxAddEntries = 2000;     // entries one test call adds
constexpr int64_t kTranscriptPage = 400;    // the largest page
constexpr size_t kMaxQueuedPrompts = 16;    // prompts queued per pane
constexpr size_t kMaxMail = 1000;           // messages kept
constexpr size_t kPreviewBytes = 200;
constexpr size_t kMaxPromptParts = 9;       // the text and eight images

// A cursor "G:N": generation G, N entries. False for anything else.
bool readCursor(const std::string& s, int64_t& gen, int64_t& n) {
  // "2:150" is generation 2 with 150 entries. ":5", "2:" and "2:1:3" are refused, the last because
  // a second colon is no digit.
  const size_t colon = s.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == s.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i != colon && (s[i] < '0' || s[i] > '9')) return false;
  }
  if (colon > 18 || s.size() - colon - 1 > 18) return false;  // fits a 64-bit number
  gen = std::stoll(s.substr(0, colon));
  n = std::stoll(s.substr(colon + 1));
  return true;
}

std::string cursorText(int64_t gen, int64_t n) { return std::to_string(gen) + ":" + std::to_string(n); }

// An entry as served: the picture's bytes stay behind.
json served(const json& e) {
  // Works on a copy, so the stored entry keeps its picture for a later request by image id.
  json out = e;
  out.erase("image_data");
  return out;
}

}  // namespace

// Expects mu_ to be held, and the pointer is good while it is. windowKey names the parameter that
// holds the pane, which is "to" for mail.
std::variant<Reply, std::shared_ptr<Pane>> Daemon::paneOf(Args& a, const char* verb, const char* windowKey) {
  std::string sname = a.Str("session", true);
  std::string window = a.Str(windowKey, true);
  if (a.err()) return *a.err();
  Session* s = findSession(sname);
  if (s == nullptr) return noSession(sname, verb);
  auto p = findPane(*s, window);
  if (!p) return noPane(window, *s, verb);
  return p;
}

// Test-only (KELVO_E2E=1): appends entries to a pane's transcript, or replaces it with
// "reset", and says so with a "transcript" event.
Reply Daemon::addTranscript(Args& a) {
  constexpr const char* kVerb = "e2e-add-transcript";
  const bool reset = a.Bool("reset", false);
  const json* entries = a.Get("entries");
  if (entries == nullptr || !entries->is_array() || entries->size() > kMaxAddEntries) {
    return fail("invalid_params", base::Sprintf("%s: entries must be a list of at most %d objects", kVerb,
                                                static_cast<int>(kMaxAddEntries)),
                {{"verb", kVerb}, {"param", "entries"}});
  }
  // All entries are checked before the first is stored, so a refused call changes nothing.
  for (const json& e : *entries) {
    if (!e.is_object()) return fail("invalid_params", std::string(kVerb) + ": an entry is not an object", {{"verb", kVerb}, {"param", "entries"}});
  }
  std::lock_guard lock(mu_);
  auto got = paneOf(a, kVerb);
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  auto p = std::get<std::shared_ptr<Pane>>(got);
  transcript& t = transcripts_[p->id];
  if (reset) {
    t.entries.clear();
    // Positions from before the reset would point at other entries now; the raised generation
    // makes old cursors recognisable.
    t.gen++;
  }
  for (const json& e : *entries) t.entries.push_back(e);
  if (t.entries.size() > kMaxTranscript) {
    // Cutting the oldest entries shifts the position of all others, so this too needs a new
    // generation.
    t.entries.erase(t.entries.begin(), t.entries.end() - static_cast<ptrdiff_t>(kMaxTranscript));
    t.gen++;
  }
  auto s = sessions_.find(p->session_id);
  emit("transcript", {{"session", s != sessions_.end() ? s->second.name : std::string()}, {"window", p->id}});
  return ok({{"entries", t.entries.size()}});
}

// "agent-transcript": the newest page, the page after a cursor, the page before a position,
// or one entry's picture.
Reply Daemon::agentTranscript(Args& a, Conn& c) {
  constexpr const char* kVerb = "agent-transcript";
  std::string nonce = a.Str("human_nonce");
  const int64_t limit = a.Int("limit", kTranscriptPage);
  std::string after = a.Str("after");
  std::string before = a.Str("before");
  std::string image = a.Str("image");
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  if (limit < 1 || limit > kTranscriptPage) {
    return fail("invalid_params", base::Sprintf("%s: limit must be 1 to %d", kVerb, static_cast<int>(kTranscriptPage)),
                {{"verb", kVerb}, {"param", "limit"}});
  }
  std::lock_guard lock(mu_);
  auto got = paneOf(a, kVerb);
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  auto p = std::get<std::shared_ptr<Pane>>(got);
  auto f = transcripts_.find(p->id);
  // A transcript that was emptied reads like one that does not exist.
  if (f == transcripts_.end() || f->second.entries.empty()) {
    return fail("no_transcript", "kelvo has not found a transcript for this agent", {{"verb", kVerb}});
  }
  const transcript& t = f->second;
  const auto size = static_cast<int64_t>(t.entries.size());
  if (!image.empty()) {
    for (const json& e : t.entries) {
      if (e.value("id", "") == image && e.contains("image_data") && e["image_data"].is_string()) {
        return ok({{"data", e["image_data"]}});
      }
    }
    return fail("invalid_params", base::Sprintf("%s: no image %q", kVerb, image), {{"verb", kVerb}, {"param", "image"}});
  }
  // Serves the entries from "from" up to, but not including, "to".
  auto page = [&](int64_t from, int64_t to) {
    json out = json::array();
    for (int64_t i = from; i < to; ++i) out.push_back(served(t.entries[static_cast<size_t>(i)]));
    return out;
  };
  if (!before.empty()) {
    int64_t gen = 0, at = 0;
    // A position of an older generation or past the end is an error here, as paging backwards from
    // an unknown place would show the wrong entries.
    if (!readCursor(before, gen, at) || gen != t.gen || at > size) {
      return fail("invalid_params", base::Sprintf("%s: unknown position %q", kVerb, before), {{"verb", kVerb}, {"param", "before"}});
    }
    // Before "1:500" with a limit of 400 come the entries 100 to 499, and "older" is "1:100". Near
    // the start the page is shorter and more is false.
    const int64_t from = std::max<int64_t>(0, at - limit);
    return ok({{"entries", page(from, at)}, {"more", from > 0}, {"older", from > 0 ? cursorText(t.gen, from) : ""}});
  }
  int64_t gen = 0, n = 0;
  // After "1:500" in a transcript of 650 entries come 500 to 649 and the cursor "1:650"; sent
  // again, that cursor gives an empty page until something is added.
  if (!after.empty() && readCursor(after, gen, n) && gen == t.gen && n <= size) {
    const int64_t to = std::min(size, n + limit);
    return ok({{"entries", page(n, to)}, {"cursor", cursorText(t.gen, to)}, {"reset", false}});
  }
  // The newest page, also used when the cursor given does not fit; reset then tells the client to
  // drop what it holds and start from this page.
  const int64_t from = std::max<int64_t>(0, size - limit);
  return ok({{"entries", page(from, size)},
             {"cursor", cursorText(t.gen, size)},
             {"reset", !after.empty()},
             {"more", from > 0},
             {"older", from > 0 ? cursorText(t.gen, from) : ""}});
}

// "send-text": types the text into the pane, with Enter when "submit" is set.
Reply Daemon::sendText(Args& a) {
  constexpr const char* kVerb = "send-text";
  std::string text = a.Str("text", true);
  const bool submit = a.Bool("submit", false);
  if (a.err()) return *a.err();
  std::shared_ptr<Pane> p;
  {
    std::lock_guard lock(mu_);
    auto got = paneOf(a, kVerb);
    if (auto* r = std::get_if<Reply>(&got)) return *r;
    p = std::get<std::shared_ptr<Pane>>(got);
  }
  // A carriage return is what the Enter key sends to a terminal.
  if (submit) text += "\r";
  std::lock_guard lock(p->in_mu);
  if (p->input.size() >= kMaxQueuedInput) return fail("busy", "the pane does not read its input", {{"verb", kVerb}});
  p->input.emplace_back(std::weak_ptr<Stream>(), std::move(text));
  p->in_cv.notify_all();
  return ok();
}

// "queue-prompt": holds a prompt of text and pictures for the agent's next rest.
Reply Daemon::queuePrompt(Args& a, Conn& c) {
  constexpr const char* kVerb = "queue-prompt";
  std::string nonce = a.Str("human_nonce");
  std::string text = a.Str("text");
  std::string clientID = a.Str("client_id");
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  const json* parts = a.Get("parts");
  // The list is bounded by its number of parts; the size of each is limited only by that of the
  // request line.
  if (parts != nullptr && (!parts->is_array() || parts->size() > kMaxPromptParts)) {
    return fail("invalid_params", base::Sprintf("%s: parts must be a list of at most %d parts", kVerb,
                                                static_cast<int>(kMaxPromptParts)),
                {{"verb", kVerb}, {"param", "parts"}});
  }
  int images = 0;
  if (parts != nullptr) {
    for (const json& part : *parts) {
      const std::string kind = part.is_object() ? part.value("kind", "") : "";
      // A part needs the member that belongs to its kind, as text; anything else refuses the whole
      // prompt.
      const bool fine = (kind == "text" && part.contains("text") && part["text"].is_string()) ||
                        (kind == "image" && part.contains("data") && part["data"].is_string());
      if (!fine) return fail("invalid_params", std::string(kVerb) + ": a part is neither text nor an image", {{"verb", kVerb}, {"param", "parts"}});
      if (kind == "image") images++;
    }
  }
  if (text.empty() && images == 0) {
    return fail("invalid_params", std::string(kVerb) + ": nothing to queue", {{"verb", kVerb}, {"param", "text"}});
  }
  std::lock_guard lock(mu_);
  auto got = paneOf(a, kVerb);
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  auto p = std::get<std::shared_ptr<Pane>>(got);
  std::vector<json>& q = queued_[p->id];
  if (q.size() >= kMaxQueuedPrompts) {
    return fail("queue_full", base::Sprintf("%s: %d prompts wait already", kVerb, static_cast<int>(kMaxQueuedPrompts)),
                {{"verb", kVerb}});
  }
  // Numbers run over all panes, so an id names one prompt even if the client mixes up its panes.
  const std::string id = "q" + std::to_string(next_queued_++);
  std::string preview(base::utf8::TruncateBytes(text, kPreviewBytes));
  // Two pictures with the text "Fix it" read "Fix it [2 image(s)]"; without text the blank before
  // the bracket is left out.
  if (images > 0) preview += base::Sprintf(preview.empty() ? "[%d image(s)]" : " [%d image(s)]", images);
  q.push_back({{"id", id}, {"window", p->id}, {"preview", preview}, {"by", "human"}, {"state", "waiting"},
               {"client_id", clientID}, {"images", images}});
  return ok({{"id", id}});
}

// "list-queued": the prompts waiting for the pane's agent, oldest first.
Reply Daemon::listQueued(Args& a) {
  std::lock_guard lock(mu_);
  auto got = paneOf(a, "list-queued");
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  auto p = std::get<std::shared_ptr<Pane>>(got);
  json out = json::array();
  if (auto f = queued_.find(p->id); f != queued_.end()) {
    // The fields are picked one by one, so client_id and the number of images stay inside the
    // daemon.
    for (const json& e : f->second) out.push_back({{"id", e["id"]}, {"window", e["window"]}, {"preview", e["preview"]},
                                                    {"by", e["by"]}, {"state", e["state"]}});
  }
  return ok({{"entries", out}});
}

// "cancel-queued": drops a prompt that waits.
Reply Daemon::cancelQueued(Args& a, Conn& c) {
  constexpr const char* kVerb = "cancel-queued";
  std::string nonce = a.Str("human_nonce");
  std::string id = a.Str("id", true);
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  std::lock_guard lock(mu_);
  auto got = paneOf(a, kVerb);
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  auto p = std::get<std::shared_ptr<Pane>>(got);
  std::vector<json>& q = queued_[p->id];
  const size_t before = q.size();
  std::erase_if(q, [&](const json& e) { return e.value("id", "") == id; });
  // A prompt that is no longer there is an error, so the client knows it did not stop anything.
  if (q.size() == before) {
    return fail("invalid_params", base::Sprintf("%s: no queued prompt %q", kVerb, id), {{"verb", kVerb}, {"param", "id"}});
  }
  return ok();
}

// "send-agent-message": mail from the person to an agent, possibly answering one of its own.
Reply Daemon::sendAgentMessage(Args& a, Conn& c) {
  constexpr const char* kVerb = "send-agent-message";
  std::string nonce = a.Str("human_nonce");
  std::string text = a.Str("text", true);
  std::string from = a.Str("from");
  const int64_t replyTo = a.Int("reply_to", 0);
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  if (text.empty()) return fail("invalid_params", std::string(kVerb) + ": the text is empty", {{"verb", kVerb}, {"param", "text"}});
  std::lock_guard lock(mu_);
  auto got = paneOf(a, kVerb, "to");
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  auto p = std::get<std::shared_ptr<Pane>>(got);
  auto s = sessions_.find(p->session_id);
  if (s == sessions_.end()) return noSession(a.Str("session"), kVerb);
  // Stored as mail from "human" unless the request names a sender, not held, and without a
  // subject.
  const json m = addMailLocked(s->second, from.empty() ? "human" : from, p->id, text, "", replyTo, false);
  emit("agent-message", {{"session", s->second.name}, {"window", p->id}});
  return ok({{"id", m["id"]}});
}

// Expects mu_. It makes the session and its pane together, or neither: the events go out only when
// the pane has started.
base::Result<std::pair<std::string, std::string>> Daemon::agentSessionLocked(const std::string& name,
                                                                             const PaneSpec& spec,
                                                                             std::optional<OwnWorktree> own) {
  Session s;
  s.id = randomHex(8);
  // A taken name is replaced by a generated one rather than refused, so callers must use the name
  // returned and not the one they asked for.
  s.name = name.empty() || findSession(name) != nullptr ? newSessionName() : name;
  s.dir = spec.cwd;
  s.created = s.last_active = nowMillis();
  // Marks the worktree as the session's own, which lets kill-session remove it and worktree-check
  // report on it.
  s.worktree = std::move(own);
  auto [it, inserted] = sessions_.emplace(s.id, std::move(s));
  Session& sess = it->second;
  auto pane = spawnPane(sess, spec);
  if (!pane) {
    // The worktree is left alone here; the caller that made it takes it back.
    sessions_.erase(it);
    return base::Err(pane.error());
  }
  session_order_.push_back(sess.id);
  emit("session-created", {{"session", sess.name}});
  emit("window-created", {{"session", sess.name}, {"window", (*pane)->id}});
  return std::pair{sess.name, (*pane)->id};
}

// "start-agent": the agent's command line, split into words, runs with the prompt in a new
// pane of the folder: in the session named, else in a new one. This daemon has no task board.
Reply Daemon::startAgent(Args& a, Conn& c) {
  constexpr const char* kVerb = "start-agent";
  if (a.Has("task")) return fail("invalid_params", "start-agent has no parameter task", {{"verb", kVerb}, {"param", "task"}});
  const std::string prompt = a.Str("prompt");
  const std::string agent = a.Str("agent", true);
  const std::vector<std::string> args = a.StrList("args");
  PaneSpec spec;
  spec.cwd = inHome(a.Str("cwd"));
  spec.env = a.StrMap("env");
  const std::string sname = a.Str("session");
  const std::string name = a.Str("name");
  const std::string nonce = a.Str("human_nonce");
  if (a.err()) return *a.err();
  // The nonce is optional, but one that is sent must be right.
  if (a.Has("human_nonce") && !sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  auto argv = agentArgv(agent, args, prompt);
  if (!argv) return fail("invalid_params", argv.error().Message(), {{"verb", kVerb}, {"param", "agent"}});
  spec.command = *argv;
  spec.term = c.term;
  spec.color_term = c.color_term;
  std::lock_guard lock(mu_);
  std::string session, window;
  // A session name that is not found is not an error: a new session is made and takes that name.
  if (Session* s = sname.empty() ? nullptr : findSession(sname); s != nullptr) {
    spec.workspace = s->current_ws;
    auto pane = spawnPane(*s, spec);
    if (!pane) return fail("spawn_failed", pane.error().Message(), {{"verb", kVerb}});
    session = s->name;
    window = (*pane)->id;
    emit("window-created", {{"session", session}, {"window", window}});
  } else {
    auto made = agentSessionLocked(sname, spec, std::nullopt);
    if (!made) return fail("spawn_failed", made.error().Message(), {{"verb", kVerb}});
    std::tie(session, window) = *made;
  }
  if (!name.empty()) {
    // Only a name that was sent replaces the default, cut to the limit that set-window enforces
    // with an error.
    if (auto it = panes_.find(window); it != panes_.end()) it->second->custom_name = name.substr(0, kPaneNameBytes);
  }
  // ready and the status "sent" are reported at once, since the prompt is already on the program's
  // command line.
  return ok({{"session", session},
             {"window_id", window},
             {"ready", true},
             {"total", 1},
             {"prompt_status", prompt.empty() ? "none" : "sent"},
             {"sessions", json::array({{{"session", session}, {"window_id", window}}})}});
}

// "fan": count attempts of one task, each in a worktree and branch of its own made from the
// local repository, each running its agent's command line in a session of its own.
Reply Daemon::fan(Args& a, Conn& c) {
  constexpr const char* kVerb = "fan";
  for (const char* p : {"task", "task_session"}) {
    if (a.Has(p)) return fail("invalid_params", base::Sprintf("fan has no parameter %s", p), {{"verb", kVerb}, {"param", p}});
  }
  // Another machine's repository would be cloned here; this daemon only works on its own.
  if (a.Has("repo_url")) return fail("invalid_params", "fan has no parameter repo_url", {{"verb", kVerb}, {"param", "repo_url"}});
  const std::string prompt = a.Str("prompt");
  const int64_t count = a.Int("count", 1);
  const std::string name = a.Str("name", true);
  const std::string from = a.Str("base");
  const std::string repo = inHome(a.Str("repo", true));
  std::vector<std::string> agents = a.StrList("agents");
  const std::string agent = a.Str("agent");
  const std::map<std::string, std::string> env = a.StrMap("env");
  const std::string nonce = a.Str("human_nonce");
  if (a.err()) return *a.err();
  // As in start-agent, the nonce may be left out but not be wrong.
  if (a.Has("human_nonce") && !sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  if (count < 1 || count > kMaxAttempts) {
    return fail("invalid_params", base::Sprintf("fan: count %d is not between 1 and %d", count, kMaxAttempts), {{"verb", kVerb}, {"param", "count"}});
  }
  // Without a list all attempts run the same agent; with one its length must equal the count.
  if (agents.empty()) agents.assign(static_cast<size_t>(count), agent);
  if (agents.size() != static_cast<size_t>(count)) {
    return fail("invalid_params", "fan: one agent per attempt", {{"verb", kVerb}, {"param", "agents"}});
  }
  // The command lines are built before any worktree, so a mistake in one costs no clean-up.
  std::vector<PaneSpec> specs;
  for (const std::string& ag : agents) {
    auto argv = agentArgv(ag, {}, prompt);
    if (!argv) return fail("invalid_params", argv.error().Message(), {{"verb", kVerb}, {"param", "agent"}});
    PaneSpec spec;
    spec.command = *argv;
    spec.env = env;
    spec.term = c.term;
    spec.color_term = c.color_term;
    specs.push_back(std::move(spec));
  }
  // The worktrees first, outside the lock; one that fails takes the others back.
  std::vector<OwnWorktree> made;
  for (int64_t i = 0; i < count; i++) {
    // A single attempt takes the name as its branch. Three of agent/fix get -a, -b and -c; the
    // limit of 12 ends at -l.
    const std::string branch = count == 1 ? name : name + "-" + static_cast<char>('a' + i);
    auto w = MakeWorktree(repo, branch, from);
    if (!w) {
      // Takes back the attempts made so far, with branches too, as those would block a second try
      // under the same name.
      for (const OwnWorktree& m : made) {
        (void)RemoveWorktree(m, true);
        (void)::kelvo::worktree::run(m.repo_root, {"branch", "-D", "--", m.branch});
      }
      return fail("worktree_failed", w.error().Message(), {{"verb", kVerb}, {"param", "name"}});
    }
    made.push_back(*w);
  }
  std::vector<std::string> starts;
  for (const OwnWorktree& m : made) {
    // The commit is noted before an agent runs, so that compare-fan can count its own commits as
    // changes. When git fails the entry is empty and HEAD is used later.
    auto head = ::kelvo::worktree::run(m.path, {"rev-parse", "HEAD"});
    starts.emplace_back(head ? std::string(base::text::TrimSpace(*head)) : std::string());
  }
  json sessions = json::array();
  std::optional<base::Error> failed;
  std::vector<std::shared_ptr<Pane>> hang;
  {
    std::lock_guard lock(mu_);
    // One hold of mu_ covers all starts, so other clients see the whole fan-out or nothing of it.
    for (size_t i = 0; i < made.size() && !failed; i++) {
      specs[i].cwd = made[i].path;
      // The session is named after its branch with characters such as the slash replaced; a taken
      // name becomes a generated one.
      auto s = agentSessionLocked(::kelvo::worktree::Slug(made[i].branch), specs[i], made[i]);
      if (!s) {
        failed = s.error();
        break;
      }
      sessions.push_back({{"session", s->first}, {"window_id", s->second}});
    }
    // All attempts or none: the ones started go again.
    if (failed) {
      for (const json& e : sessions) {
        if (Session* done = findSession(e["session"].get<std::string>())) endSessionLocked(done->id, hang);
      }
    } else {
      // The order is id, group, root, base, prompt and environment; attempts and judge start empty
      // and the verdict as null.
      FanOut f{randomHex(8), name, made.empty() ? std::string() : made[0].repo_root, from, prompt, env, {}, {}, nullptr};
      for (size_t i = 0; i < made.size(); i++) {
        const std::string sname = sessions[i]["session"].get<std::string>();
        Session* at = findSession(sname);
        f.attempts.push_back({at != nullptr ? at->id : std::string(), sname, agents[i], starts[i], made[i]});
      }
      addFanLocked(std::move(f));
    }
  }
  if (failed) {
    // The agents already started get their hang-up before their worktrees are removed.
    hangUp(std::move(hang));
    for (const OwnWorktree& m : made) {
      (void)RemoveWorktree(m, true);
      (void)::kelvo::worktree::run(m.repo_root, {"branch", "-D", "--", m.branch});
    }
    return fail("spawn_failed", failed->Message(), {{"verb", kVerb}});
  }
  // The first attempt stands for the whole at the top level; sessions lists them all in the order
  // of their letters.
  return ok({{"session", sessions[0]["session"]},
             {"window_id", sessions[0]["window_id"]},
             {"ready", true},
             {"total", count},
             {"group", name},
             {"prompt_status", prompt.empty() ? "none" : "sent"},
             {"sessions", sessions}});
}

Reply Daemon::listConversations() {
  std::lock_guard lock(mu_);
  json list = json::array();
  for (const json& e : ended_) list.push_back(e);
  return ok({{"conversations", list}});
}

Reply Daemon::forgetConversation(Args& a) {
  const std::string harness = a.Str("harness", true);
  const std::string id = a.Str("id", true);
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  // Forgetting a conversation that is not in the list succeeds as well.
  std::erase_if(ended_, [&](const json& e) { return e.value("harness", "") == harness && e.value("id", "") == id; });
  return ok();
}

// "resume-agent": the agent's own resume command for the conversation, in a new pane of the
// session, in the folder the conversation ran in.
Reply Daemon::resumeAgent(Args& a, Conn& c) {
  constexpr const char* kVerb = "resume-agent";
  const std::string sname = a.Str("session", true);
  const std::string conv = a.Str("conversation", true);
  const std::string harness = a.Str("harness", true);
  if (a.err()) return *a.err();
  PaneSpec spec;
  // The harness decides the command; both forms pass the conversation's id as a word of its own,
  // without a shell.
  if (harness == "claude-code") {
    spec.command = {"claude", "--resume", conv};
  } else if (harness == "codex") {
    spec.command = {"codex", "resume", conv};
  } else {
    return fail("unsupported_harness", base::Sprintf("%s: %q cannot resume a conversation here", kVerb, harness),
                {{"verb", kVerb}, {"param", "harness"}});
  }
  // The id goes to the program as one word; one like an option would be read as one.
  if (conv.empty() || conv.front() == '-') {
    return fail("invalid_params", base::Sprintf("%s: %q is no conversation id", kVerb, conv), {{"verb", kVerb}, {"param", "conversation"}});
  }
  spec.term = c.term;
  spec.color_term = c.color_term;
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr) return noSession(sname, kVerb);
  for (const json& e : ended_) {
    // The folder comes from the record. Without one the request still works, and spawnPane falls
    // back to the session's folder.
    if (e.value("harness", "") == harness && e.value("id", "") == conv) spec.cwd = e.value("cwd", "");
  }
  spec.workspace = s->current_ws;
  auto pane = spawnPane(*s, spec);
  if (!pane) return fail("spawn_failed", pane.error().Message(), {{"verb", kVerb}});
  emit("window-created", {{"session", s->name}, {"window", (*pane)->id}});
  return ok({{"session", s->name}, {"window_id", (*pane)->id}});
}

// --- The task board ------------------------------------------------------------------------

namespace {

constexpr size_t kMaxTasks = 1000;        // tasks kept over all sessions
constexpr size_t kMaxTaskTitle = 1000;    // bytes of one title
constexpr const char* kTaskStages[] = {"todo", "plan", "doing", "verify", "review", "shipped", "done"};

bool taskStage(const std::string& s) {
  // The words are compared exactly, capitals included, and their order in the list has no effect
  // here.
  return std::any_of(std::begin(kTaskStages), std::end(kTaskStages), [&](const char* t) { return s == t; });
}

Reply badStage(const char* verb, const std::string& stage) {
  return fail("invalid_params", base::Sprintf("%s: unknown stage %q", verb, stage), {{"verb", verb}, {"param", "stage"}});
}

Reply noTask(const char* verb, const std::string& id) {
  return fail("invalid_params", base::Sprintf("%s: no task %q in the session", verb, id), {{"verb", verb}, {"param", "id"}});
}

// A task's row without its holder.
json taskJSON(const std::string& session, const std::string& id, const std::string& title, const std::string& stage,
              int64_t stageAt, const std::string& by, int64_t at) {
  return {{"id", id}, {"session", session}, {"title", title}, {"stage", stage}, {"stage_at", stageAt}, {"by", by}, {"at", at}};
}

}  // namespace


Reply Daemon::listTasks(Args& a) {
  constexpr const char* kVerb = "list-tasks";
  const std::string sname = a.Str("session");
  const bool all = a.Bool("all_sessions", false);
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  // Stays empty when all sessions are wanted. A session name takes effect even if all_sessions is
  // set too.
  std::string sid;
  if (!sname.empty()) {
    Session* s = findSession(sname);
    if (s == nullptr) return noSession(sname, kVerb);
    sid = s->id;
  } else if (!all) {
    return fail("invalid_params", std::string(kVerb) + ": give a session or all_sessions", {{"verb", kVerb}, {"param", "session"}});
  }
  json out = json::array();
  for (const task& t : tasks_) {
    if (!sid.empty() && t.sid != sid) continue;
    auto s = sessions_.find(t.sid);
    // The name stored with the task is used when its session has ended; a living one shows its
    // present name.
    json row = taskJSON(s != sessions_.end() ? s->second.name : t.session, t.id, t.title, t.stage, t.stage_at, t.by, t.at);
    if (!t.holder.empty()) {
      json h = {{"window", t.holder}, {"held_at", t.held_at}};
      // The holder is kept as an id, so a pane that was closed since still appears, but without an
      // agent's name and state.
      if (auto p = panes_.find(t.holder); p != panes_.end()) {
        const std::string harness = p->second->agent_harness.empty() ? "claude-code" : p->second->agent_harness;
        if (!p->second->agent_state.empty()) {
          h["name"] = harness == "claude-code" ? "claude" : harness;
          h["harness"] = harness;
          h["state"] = p->second->agent_state;
        }
      }
      row["holder"] = h;
    }
    out.push_back(std::move(row));
  }
  return ok({{"tasks", out}});
}

Reply Daemon::addTask(Args& a, Conn& c) {
  constexpr const char* kVerb = "add-task";
  const std::string nonce = a.Str("human_nonce");
  const std::string sname = a.Str("session", true);
  const std::string title = a.Str("title", true);
  std::string stage = a.Str("stage");
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  if (stage.empty()) stage = "todo";
  if (!taskStage(stage)) return badStage(kVerb, stage);
  // Rejects titles made of blanks alone, and counts bytes, so a title in a script of several bytes
  // per character may hold fewer characters.
  if (title.find_first_not_of(" \t\r\n") == std::string::npos || title.size() > kMaxTaskTitle) {
    return fail("invalid_params", base::Sprintf("%s: a title is 1 to %d bytes and not blank", kVerb, static_cast<int>(kMaxTaskTitle)),
                {{"verb", kVerb}, {"param", "title"}});
  }
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr) return noSession(sname, kVerb);
  if (tasks_.size() >= kMaxTasks) {
    return fail("too_many", base::Sprintf("%s: the board holds %d tasks already", kVerb, static_cast<int>(kMaxTasks)), {{"verb", kVerb}});
  }
  const int64_t now = nowMillis() * 1000000;
  // The id comes from one counter for all sessions, and the start and stage times are the same for
  // a new task.
  task t{"T-" + std::to_string(next_task_++), s->id, s->name, title, stage, "human", now, now, "", 0};
  tasks_.push_back(t);
  emit("task-changed", {{"session", s->name}, {"id", t.id}});
  return ok({{"task", taskJSON(s->name, t.id, t.title, t.stage, t.stage_at, t.by, t.at)}});
}

Reply Daemon::setTaskStage(Args& a, Conn& c) {
  constexpr const char* kVerb = "set-task-stage";
  const std::string nonce = a.Str("human_nonce");
  const std::string sname = a.Str("session", true);
  const std::string id = a.Str("id", true);
  const std::string stage = a.Str("stage", true);
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  if (!taskStage(stage)) return badStage(kVerb, stage);
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr) return noSession(sname, kVerb);
  // The id must belong to the session named, so a task of another session reads as unknown.
  auto t = std::find_if(tasks_.begin(), tasks_.end(), [&](const task& x) { return x.sid == s->id && x.id == id; });
  if (t == tasks_.end()) return noTask(kVerb, id);
  t->stage = stage;
  t->stage_at = nowMillis() * 1000000;
  t->by = "human";
  emit("task-changed", {{"session", s->name}, {"id", id}});
  // Reaching "done" sends a second event, after the general one.
  if (stage == "done") emit("task-finished", {{"session", s->name}, {"id", id}});
  return ok({{"task", taskJSON(s->name, t->id, t->title, t->stage, t->stage_at, t->by, t->at)}});
}

Reply Daemon::claimTask(Args& a, Conn& c) {
  constexpr const char* kVerb = "claim-task";
  const std::string nonce = a.Str("human_nonce");
  const std::string sname = a.Str("session", true);
  const std::string id = a.Str("id", true);
  const std::string window = a.Str("window", true);
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr) return noSession(sname, kVerb);
  auto p = findPane(*s, window);
  if (!p) return noPane(window, *s, kVerb);
  auto t = std::find_if(tasks_.begin(), tasks_.end(), [&](const task& x) { return x.sid == s->id && x.id == id; });
  if (t == tasks_.end()) return noTask(kVerb, id);
  // A pane may claim its own task again, which only renews held_at; another pane is turned away.
  if (!t->holder.empty() && t->holder != p->id) {
    return fail("task_held", base::Sprintf("%s: task %q is held by pane %q", kVerb, id, t->holder), {{"verb", kVerb}, {"param", "id"}});
  }
  t->holder = p->id;
  t->held_at = nowMillis() * 1000000;
  emit("task-claimed", {{"session", s->name}, {"window", p->id}, {"id", id}});
  return ok({{"task", taskJSON(s->name, t->id, t->title, t->stage, t->stage_at, t->by, t->at)}});
}

// ---------------------------------------------------------------------------------------
// Review notes and checkpoints

constexpr size_t kMaxNotesPerPane = 500;
constexpr size_t kMaxNoteBytes = 16 << 10;
constexpr size_t kMaxCheckpointsPerPane = 100;

// Copies the pane's id and folder under mu_ and releases it, so that callers can run git on the
// folder.
std::variant<Reply, std::pair<std::string, std::string>> Daemon::paneFolder(Args& a, const char* verb) {
  std::lock_guard lock(mu_);
  auto got = paneOf(a, verb);
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  auto p = std::get<std::shared_ptr<Pane>>(got);
  return std::pair{p->id, p->cwd};
}

// "review-diff": the uncommitted changes of the agent's worktree and the notes on them.
Reply Daemon::reviewDiff(Args& a) {
  constexpr const char* kVerb = "review-diff";
  auto got = paneFolder(a, kVerb);
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  const auto [pane, cwd] = std::get<std::pair<std::string, std::string>>(got);
  // A failure is reported as "no_worktree", most often because the folder is in no git repository.
  auto changes = WorktreeChanges(cwd);
  if (!changes) return fail("no_worktree", changes.error().Message(), {{"verb", kVerb}});
  json out = std::move(*changes);
  std::lock_guard lock(mu_);
  // Looked up rather than indexed, so reading makes no empty entry. The notes may be newer than
  // the changes by the time git took.
  auto f = notes_.find(pane);
  out["notes"] = f == notes_.end() ? json::array() : json(f->second);
  return ok(std::move(out));
}

// "review-note": adds a note on a file of the change, or removes one.
Reply Daemon::reviewNote(Args& a) {
  constexpr const char* kVerb = "review-note";
  const std::string action = a.Str("action", true);
  const std::string path = a.Str("path");
  const std::string text = a.Str("text");
  const std::string hunk = a.Str("hunk");
  const std::string id = a.Str("id");
  if (a.err()) return *a.err();
  auto bad = [&](const char* param, const std::string& why) {
    return fail("invalid_params", base::Sprintf("%s: %s", kVerb, why), {{"verb", kVerb}, {"param", param}});
  };
  if (action == "add") {
    bool fine = !path.empty() && path.size() <= 4096 && path.front() != '/' && path.find('\0') == std::string::npos;
    // Refuses "a//b", "./a" and "a/../b": a path must be written plainly, so two notes on one file
    // carry the same path.
    for (std::string_view part : base::text::Split(path, '/')) fine = fine && !part.empty() && part != "." && part != "..";
    if (!fine) return bad("path", base::Sprintf("%q is no path inside the worktree", path));
    if (base::text::TrimSpace(text).empty() || text.size() > kMaxNoteBytes) {
      return bad("text", base::Sprintf("a note holds 1 to %d bytes", static_cast<int>(kMaxNoteBytes)));
    }
  } else if (action == "remove") {
    if (id.empty()) return bad("id", "which note?");
  } else {
    return bad("action", base::Sprintf("unknown action %q", action));
  }
  std::lock_guard lock(mu_);
  auto got = paneOf(a, kVerb);
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  std::vector<json>& notes = notes_[std::get<std::shared_ptr<Pane>>(got)->id];
  if (action == "remove") {
    const size_t before = notes.size();
    std::erase_if(notes, [&](const json& n) { return n.value("id", "") == id; });
    if (notes.size() == before) return bad("id", base::Sprintf("no note %q", id));
    return ok();
  }
  if (notes.size() >= kMaxNotesPerPane) return bad("text", base::Sprintf("%d notes wait already", static_cast<int>(kMaxNotesPerPane)));
  const std::string nid = "n" + std::to_string(next_note_++);
  const int line = HunkNewStart(hunk);
  notes.push_back({{"id", nid}, {"path", path}, {"line", line > 0 ? line : 1}, {"side", "new"}, {"text", text},
                   {"resolved", false}});
  return ok({{"id", nid}});
}

// "send-review": the person hands the notes to the agent, as mail it reads.
Reply Daemon::sendReview(Args& a, Conn& c) {
  constexpr const char* kVerb = "send-review";
  const std::string nonce = a.Str("human_nonce");
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  std::lock_guard lock(mu_);
  auto got = paneOf(a, kVerb);
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  auto p = std::get<std::shared_ptr<Pane>>(got);
  const std::vector<json>& notes = notes_[p->id];
  std::string text = "Review notes:";
  int open = 0;
  for (const json& n : notes) {
    // Resolved notes stay out of the message. Sending changes no note, so a second call sends the
    // open ones again.
    if (n.value("resolved", false)) continue;
    text += base::Sprintf("\n- %s:%d: %s", n.value("path", ""), n.value("line", 0), n.value("text", ""));
    // When nothing is open the agent gets no message, and the request fails instead.
    open++;
  }
  if (open == 0) return fail("invalid_params", std::string(kVerb) + ": no notes to send", {{"verb", kVerb}});
  if (mail_.size() >= kMaxMail) mail_.erase(mail_.begin());
  mail_.push_back({{"id", next_mail_++}, {"to", p->id}, {"from", "human"}, {"text", text}});
  auto s = sessions_.find(p->session_id);
  emit("agent-message", {{"session", s != sessions_.end() ? s->second.name : std::string()}, {"window", p->id}});
  return ok({{"notes", open}});
}

// At the end of a turn in a git worktree: a snapshot of the agent's files.
void Daemon::takeCheckpoint(const std::string& pane, const std::string& cwd) {
  int n = 0, turn = 0;
  {
    // The numbers are taken first, under the lock, because two hooks may end turns at the same
    // time; git then runs without it.
    std::lock_guard lock(mu_);
    turn = ++turns_[pane];
    n = ++next_checkpoint_[pane];
  }
  // The snapshot hangs on a reference of its own, by pane and number, which keeps git from
  // discarding it and leaves the branches alone.
  auto commit = TakeCheckpoint(cwd, base::Sprintf("refs/kelvo-checkpoints/%s/%d", pane, n));
  if (!commit) return;  // not in a git worktree
  std::lock_guard lock(mu_);
  // The pane may have been closed while git worked; adding to its list would bring an entry back
  // for a pane that is gone.
  if (!panes_.contains(pane)) return;
  std::vector<checkpoint>& list = checkpoints_[pane];
  if (list.size() >= kMaxCheckpointsPerPane) list.erase(list.begin());
  list.push_back({n, nowMillis() * 1000000, turn, *commit});
}

// "list-checkpoints": the pane's checkpoints, oldest first.
Reply Daemon::listCheckpoints(Args& a) {
  std::lock_guard lock(mu_);
  auto got = paneOf(a, "list-checkpoints");
  if (auto* r = std::get_if<Reply>(&got)) return *r;
  json out = json::array();
  for (const checkpoint& k : checkpoints_[std::get<std::shared_ptr<Pane>>(got)->id]) {
    out.push_back({{"n", k.n}, {"label", ""}, {"state", "kept"}, {"at", k.at}, {"turn", k.turn}});
  }
  return ok({{"checkpoints", out}});
}

// "checkpoint-diff": what a checkpoint changed after the one before it (or after the commit
// it was taken on).
Reply Daemon::checkpointDiff(Args& a) {
  constexpr const char* kVerb = "checkpoint-diff";
  const int64_t n = a.Int("n", 0, true);
  if (a.err()) return *a.err();
  std::string cwd, from, to, base;
  {
    std::lock_guard lock(mu_);
    auto got = paneOf(a, kVerb);
    if (auto* r = std::get_if<Reply>(&got)) return *r;
    auto p = std::get<std::shared_ptr<Pane>>(got);
    cwd = p->cwd;
    const std::vector<checkpoint>& list = checkpoints_[p->id];
    for (size_t i = 0; i < list.size(); i++) {
      if (list[i].n != n) continue;
      to = list[i].commit;
      // The first in the list has nothing before it: from stays empty, and so does base, which
      // tells the client that the comparison is with the commit it was taken on.
      if (i > 0) {
        from = list[i - 1].commit;
        base = base::Sprintf("#%d", list[i - 1].n);
      }
    }
  }
  if (to.empty()) {
    return fail("invalid_params", base::Sprintf("%s: no checkpoint %d", kVerb, n), {{"verb", kVerb}, {"param", "n"}});
  }
  // cwd and the commits were copied, so this runs without the lock.
  auto files = CheckpointChanges(cwd, from, to);
  if (!files) return fail("no_worktree", files.error().Message(), {{"verb", kVerb}});
  return ok({{"base", base}, {"files", std::move(*files)}});
}

// "restore-checkpoint": the agent's files as the checkpoint kept them.
Reply Daemon::restoreCheckpoint(Args& a) {
  constexpr const char* kVerb = "restore-checkpoint";
  const int64_t n = a.Int("n", 0, true);
  if (a.err()) return *a.err();
  std::string cwd, commit;
  {
    std::lock_guard lock(mu_);
    auto got = paneOf(a, kVerb);
    if (auto* r = std::get_if<Reply>(&got)) return *r;
    auto p = std::get<std::shared_ptr<Pane>>(got);
    cwd = p->cwd;
    for (const checkpoint& k : checkpoints_[p->id]) {
      // The wanted number is looked for in this pane's list only, so one pane cannot restore
      // another's files.
      if (k.n == n) commit = k.commit;
    }
  }
  if (commit.empty()) {
    return fail("invalid_params", base::Sprintf("%s: no checkpoint %d", kVerb, n), {{"verb", kVerb}, {"param", "n"}});
  }
  if (auto st = RestoreSnapshot(cwd, commit); !st) return fail("restore_failed", st.error().Message(), {{"verb", kVerb}});
  return ok();
}

// --- Fan-outs: compare, judge and keep ----------------------------------------------------

constexpr size_t kMaxFanFiles = 2000;     // changed files listed per attempt
constexpr size_t kMaxIgnoredShown = 64;   // ignored entries listed per attempt
constexpr size_t kMaxCountedBytes = size_t{1} << 20;  // untracked files up to this size have their lines counted

// The lines of a regular file, read up to the cap; 0 for anything else.
int64_t countLines(const std::string& path) {
  // A link is not followed out of the worktree.
  if (auto st = base::Lstat(path); !st || !st->IsRegular()) return 0;
  auto text = base::ReadRegularFile(path, kMaxCountedBytes);
  if (!text) return 0;
  // Line feeds are counted, and a last line without one counts too: "a\nb" is 2 lines, "a\nb\n" as
  // well, and an empty file has none.
  int64_t n = std::count(text->begin(), text->end(), '\n');
  if (!text->empty() && text->back() != '\n') n++;
  return n;
}

// Splits git's NUL-ended output.
std::vector<std::string> nulList(const std::string& out) {
  std::vector<std::string> items;
  size_t at = 0;
  // A name may contain line feeds, which is why the lists are NUL-ended. Empty items are skipped,
  // and a rest without its NUL is not returned.
  for (size_t nul; (nul = out.find('\0', at)) != std::string::npos; at = nul + 1) {
    if (nul > at) items.push_back(out.substr(at, nul - at));
  }
  return items;
}

// The ignored entries of a worktree (a wholly ignored folder is one entry), and their digest.
struct IgnoredList {
  std::vector<std::string> entries;
  std::string hash;
  std::string error;
};
IgnoredList ignoredOf(const std::string& dir) {
  IgnoredList l;
  auto out = ::kelvo::worktree::run(dir, {"ls-files", "-z", "--others", "--ignored", "--exclude-standard", "--directory"});
  if (!out) {
    l.error = out.error().Message();
    return l;
  }
  l.entries = nulList(*out);
  // Sorted so that the digest does not depend on the order git lists them in.
  std::sort(l.entries.begin(), l.entries.end());
  base::Sha256 h;
  for (const std::string& e : l.entries) {
    h.Write(e);
    // The NUL after each name keeps lists apart that would join to the same text, such as "ab",
    // "c" and "a", "bc".
    h.Write(std::string_view("\0", 1));
  }
  l.hash = h.HexSum();
  return l;
}

// What an attempt changed since its branch started: tracked files against that commit, and
// untracked files as all added.
json changesOf(const std::string& dir, const std::string& from, bool detail) {
  json row = json::object();
  json files = json::array();
  int64_t count = 0, added = 0, removed = 0;
  std::string note;
  // Without rename detection a moved file counts as one removed and one added, and -z leaves odd
  // names unquoted. An unknown start commit falls back to HEAD, which shows uncommitted changes
  // only.
  if (auto out = ::kelvo::worktree::run(dir, {"diff", "--numstat", "-z", "--no-renames", from.empty() ? "HEAD" : from})) {
    for (const std::string& line : nulList(*out)) {
      // A line is "3<tab>1<tab>a.txt": 3 added, 1 removed. The path is everything behind the
      // second tab, further tabs included.
      const size_t t1 = line.find('\t'), t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
      if (t2 == std::string::npos) continue;
      // Binary files count "-": no lines.
      const int64_t a = std::atoll(line.substr(0, t1).c_str()), r = std::atoll(line.substr(t1 + 1, t2 - t1 - 1).c_str());
      count++;
      added += a;
      removed += r;
      // The list stops at its cap, but the three sums go on counting.
      if (detail && files.size() < kMaxFanFiles) files.push_back({{"path", line.substr(t2 + 1)}, {"added", a}, {"removed", r}});
    }
  } else {
    // The failure becomes a note on the row, so one broken worktree does not spoil the comparison
    // of the others.
    note = out.error().Message();
  }
  if (auto out = ::kelvo::worktree::run(dir, {"ls-files", "-z", "--others", "--exclude-standard"})) {
    for (const std::string& path : nulList(*out)) {
      // Git's numbers leave untracked files out, so their lines are counted here, all as added.
      const int64_t a = countLines(base::filepath::Join({dir, path}));
      count++;
      added += a;
      if (detail && files.size() < kMaxFanFiles) files.push_back({{"path", path}, {"added", a}, {"removed", 0}});
    }
  }
  row["files"] = count;
  row["added"] = added;
  row["removed"] = removed;
  if (detail) row["file_list"] = files;
  if (!note.empty()) row["note"] = note;
  return row;
}

// The program word of an agent's command line.
std::string agentWord(const std::string& agent) {
  // "/usr/bin/claude --fast" gives "claude". The text is cut at the first blank without regard to
  // quotes, as it is only shown.
  const std::string first = agent.substr(0, agent.find(' '));
  const size_t slash = first.rfind('/');
  return slash == std::string::npos ? first : first.substr(slash + 1);
}

void Daemon::addFanLocked(FanOut f) {
  const std::string group = f.group;
  // A new fan-out replaces an older one with the same name. Its id differs, and that is how
  // keep-fan notices a request meant for the old one.
  fans_[group] = std::move(f);
}

std::string Daemon::attemptNameLocked(const FanAttempt& at) {
  // The session's present name, so that renaming one does not break comparing or keeping; for an
  // ended session the name from the start is used.
  auto s = sessions_.find(at.sid);
  return s != sessions_.end() ? s->second.name : at.name;
}

Daemon::FanOut* Daemon::fanOfLocked(const std::string& session) {
  for (auto& [group, f] : fans_) {
    // A judge's session leads to its fan-out as well. The second test keeps an empty name from
    // matching a fan-out without a judge.
    if (session == f.judge && !f.judge.empty()) return &f;
    for (const FanAttempt& at : f.attempts) {
      if (attemptNameLocked(at) == session) return &f;
    }
  }
  return nullptr;
}

std::string Daemon::fanGroupLocked(const std::string& sid) {
  for (const auto& [group, f] : fans_) {
    // Compares ids, not names, so a session that later takes over an old attempt's name is not
    // counted in.
    for (const FanAttempt& at : f.attempts) {
      if (at.sid == sid) return group;
    }
  }
  return {};
}

// "compare-fan": the attempts of the fan-out that holds the session, with what each changed
// and the ignored files removing its worktree would delete.
Reply Daemon::compareFan(Args& a) {
  constexpr const char* kVerb = "compare-fan";
  const std::string sname = a.Str("session", true);
  const bool detail = a.Bool("detail", false);
  if (a.err()) return *a.err();
  // An attempt copied out of the fan-out with the row begun for it, so that git can work on it
  // after mu_ is released.
  struct seen {
    FanAttempt at;
    json row;
  };
  std::vector<seen> rows;
  json reply;
  {
    std::lock_guard lock(mu_);
    FanOut* f = fanOfLocked(sname);
    if (f == nullptr) {
      return fail("invalid_params", base::Sprintf("%s: no fan-out holds the session %q", kVerb, sname),
                  {{"verb", kVerb}, {"param", "session"}});
    }
    const size_t slash = f->repo_root.rfind('/');
    reply = {{"group", f->group},   {"fan_id", f->id}, {"repo", f->repo_root.substr(slash == std::string::npos ? 0 : slash + 1)},
             {"repo_root", f->repo_root}, {"base", f->base}, {"prompt", f->prompt}};
    if (!f->verdict.is_null()) reply["verdict"] = f->verdict;
    for (const FanAttempt& at : f->attempts) {
      json row = {{"session", attemptNameLocked(at)}, {"branch", at.wt.branch}, {"agent", agentWord(at.agent)}};
      // An attempt is gone when its session has ended or has no pane that is still open; the first
      // open pane gives the agent's state.
      bool gone = true;
      if (auto s = sessions_.find(at.sid); s != sessions_.end()) {
        for (const std::string& pid : s->second.order) {
          auto p = panes_.find(pid);
          if (p == panes_.end() || p->second->closing) continue;
          gone = false;
          row["state"] = p->second->agent_state;
          row["harness"] = p->second->agent_harness.empty() ? "claude-code" : p->second->agent_harness;
          break;
        }
      }
      row["gone"] = gone;
      rows.push_back({at, std::move(row)});
    }
  }
  // Git runs outside the lock.
  json list = json::array();
  for (seen& r : rows) {
    // The row stays in the list with a reason instead of numbers, so the attempts keep their
    // places.
    if (!base::Lstat(r.at.wt.path)) {
      r.row["note"] = "the worktree is gone";
      r.row["ignored_error"] = "the worktree is gone";
      list.push_back(std::move(r.row));
      continue;
    }
    r.row.update(changesOf(r.at.wt.path, r.at.from, detail));
    IgnoredList ig = ignoredOf(r.at.wt.path);
    json shown = json::array();
    for (size_t i = 0; i < ig.entries.size() && i < kMaxIgnoredShown; i++) shown.push_back(ig.entries[i]);
    r.row["ignored"] = shown;
    // The full number, while the list itself ends after 64 entries.
    r.row["ignored_count"] = ig.entries.size();
    r.row["ignored_error"] = ig.error;
    r.row["ignored_hash"] = ig.hash;
    list.push_back(std::move(r.row));
  }
  reply["rows"] = std::move(list);
  return ok(reply);
}

// "judge-fan": a judge agent in a session of its own at the repository, asked to compare the
// attempts; its verdict comes later (here from the test-only "e2e-fan-verdict").
Reply Daemon::judgeFan(Args& a, Conn& c) {
  constexpr const char* kVerb = "judge-fan";
  const std::string sname = a.Str("session", true);
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  FanOut* f = fanOfLocked(sname);
  if (f == nullptr || f->attempts.empty()) {
    return fail("invalid_params", base::Sprintf("%s: no fan-out holds the session %q", kVerb, sname),
                {{"verb", kVerb}, {"param", "session"}});
  }
  std::string prompt = "Compare the attempts of the fan-out " + f->group + " and pick the best:";
  // The attempts are named by session and branch, so the judge's agent can find both.
  for (const FanAttempt& at : f->attempts) prompt += " " + attemptNameLocked(at) + " (" + at.wt.branch + ")";
  // The judge runs the first attempt's agent, with that fan-out's environment.
  auto argv = agentArgv(f->attempts[0].agent, {}, prompt);
  if (!argv) return fail("invalid_params", argv.error().Message(), {{"verb", kVerb}, {"param", "session"}});
  PaneSpec spec;
  spec.command = *argv;
  spec.env = f->env;
  spec.cwd = f->repo_root;
  spec.term = c.term;
  spec.color_term = c.color_term;
  auto made = agentSessionLocked("judge-" + ::kelvo::worktree::Slug(f->group), spec, std::nullopt);
  if (!made) return fail("spawn_failed", made.error().Message(), {{"verb", kVerb}});
  // Asking again starts another judge and forgets the earlier one; the session of that one goes
  // on.
  f->judge = made->first;
  return ok({{"judge_session", made->first}, {"ready", true}});
}

// "e2e-fan-verdict" (test-only): the judge's verdict on the fan-out holding the session.
Reply Daemon::fanVerdict(Args& a) {
  constexpr const char* kVerb = "e2e-fan-verdict";
  const std::string sname = a.Str("session", true);
  const std::string pick = a.Str("pick", true);
  const std::string summary = a.Str("summary");
  const std::vector<std::string> reasons = a.StrList("reasons");
  const std::string by = a.Str("by");
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  FanOut* f = fanOfLocked(sname);
  if (f == nullptr) {
    return fail("invalid_params", base::Sprintf("%s: no fan-out holds the session %q", kVerb, sname),
                {{"verb", kVerb}, {"param", "session"}});
  }
  // Replaces an earlier verdict. pick is stored as sent and is not compared with the attempts.
  f->verdict = {{"pick", pick}, {"summary", summary}, {"reasons", reasons}, {"by", by}, {"judge", f->judge},
                {"at", nowMillis() * 1000000}};
  emit("fan-verdict", {{"session", f->judge.empty() ? sname : f->judge}});
  return ok();
}

// "keep-fan": keeps one attempt and removes the others' worktrees, their changes stashed and
// their branches kept. It goes out without the person's nonce, so it holds only while the
// caller names exactly the fan-out as it stands: its id, root and other attempts in order,
// and the digest of each one's ignored files, which removing deletes.
Reply Daemon::keepFan(Args& a) {
  constexpr const char* kVerb = "keep-fan";
  const std::string keep = a.Str("session", true);
  const bool stash = a.Bool("stash", true);
  const std::string group = a.Str("group", true);
  const std::string root = a.Str("repo_root", true);
  const std::string id = a.Str("fan_id", true);
  const std::vector<std::string> siblings = a.StrList("siblings");
  const std::map<std::string, std::string> ignored = a.StrMap("ignored");
  if (a.err()) return *a.err();
  // All refusals for a fan-out that differs share one code, so the app knows to compare again
  // before it retries.
  auto changed = [&](const std::string& why) { return fail("fan_changed", std::string(kVerb) + ": " + why, {{"verb", kVerb}}); };
  std::vector<FanAttempt> gone;
  {
    std::lock_guard lock(mu_);
    auto it = fans_.find(group);
    if (it == fans_.end()) return fail("invalid_params", base::Sprintf("%s: no fan-out %q", kVerb, group), {{"verb", kVerb}, {"param", "group"}});
    FanOut& f = it->second;
    // The id catches a fan-out made anew under the same name, and the root one of another
    // repository.
    if (f.id != id || f.repo_root != root) return changed("the fan-out is another one now");
    std::vector<std::string> others;
    bool found = false;
    for (const FanAttempt& at : f.attempts) {
      const std::string name = attemptNameLocked(at);
      if (name == keep) {
        found = true;
        continue;
      }
      others.push_back(name);
      gone.push_back(at);
    }
    if (!found) return fail("invalid_params", base::Sprintf("%s: %q is no attempt of %q", kVerb, keep, group), {{"verb", kVerb}, {"param", "session"}});
    // The names are compared in order, so a missing, added or swapped sibling refuses the request.
    if (others != siblings) return changed("the other attempts are not those named");
    for (FanAttempt& at : gone) at.name = attemptNameLocked(at);
  }
  // Every check before anything is removed.
  for (const FanAttempt& at : gone) {
    auto want = ignored.find(at.name);
    // Git runs here without mu_. A worktree that is gone counts as an empty digest, the same value
    // compare-fan leaves the client with for it.
    const std::string now = base::Lstat(at.wt.path) ? ignoredOf(at.wt.path).hash : std::string();
    if (want == ignored.end() || want->second != now) return changed(base::Sprintf("the ignored files of %s changed", at.name));
  }
  json removed = json::array();
  int64_t left = 0;
  std::vector<std::shared_ptr<Pane>> hang;
  {
    std::lock_guard lock(mu_);
    // All losing sessions end before the first worktree is touched, so that no agent of theirs is
    // meant to go on writing there.
    for (const FanAttempt& at : gone) endSessionLocked(at.sid, hang);
  }
  hangUp(std::move(hang));
  std::set<std::string> done;
  for (const FanAttempt& at : gone) {
    std::string err;
    if (base::Lstat(at.wt.path)) {
      if (stash) {
        auto dirty = ::kelvo::worktree::run(at.wt.path, {"status", "--porcelain"});
        // If git cannot say whether there are changes, the worktree is kept and the error
        // reported.
        if (!dirty) err = dirty.error().Message();
        else if (!base::text::TrimSpace(*dirty).empty()) {
          std::vector<std::string> args = {"stash", "push", "--include-untracked", "-m", "keep-fan: " + at.wt.branch};
          // A repository without an identity of its own still stashes.
          if (auto who = ::kelvo::worktree::run(at.wt.path, {"config", "user.email"}); !who || base::text::TrimSpace(*who).empty()) {
            // The settings go before the word "stash", since git takes -c only ahead of its
            // command.
            args.insert(args.begin(), {"-c", "user.name=kelvo", "-c", "user.email=kelvo@localhost"});
          }
          if (auto st = ::kelvo::worktree::run(at.wt.path, args); !st) err = st.error().Message();
        }
      }
      // Removal is forced because ignored files remain even after a stash. It is reached only when
      // the stash worked, or was not needed or not wanted.
      if (err.empty()) {
        if (auto st = RemoveWorktree(at.wt, true); !st) err = st.error().Message();
      }
    }
    // An attempt whose worktree was already missing counts as removed.
    json e = {{"session", at.name}, {"removed", err.empty()}};
    if (!err.empty()) {
      e["error"] = err;
      left++;
    } else {
      done.insert(at.sid);
    }
    removed.push_back(std::move(e));
  }
  {
    std::lock_guard lock(mu_);
    if (auto it = fans_.find(group); it != fans_.end()) {
      // Attempts that could not be removed stay in the fan-out, so the next comparison still shows
      // them and keep-fan can be tried again.
      std::erase_if(it->second.attempts, [&](const FanAttempt& at) { return done.contains(at.sid); });
    }
  }
  return ok({{"removed", removed}, {"left", left}});
}

// --- Transfers ---------------------------------------------------------------------------

// Sources larger than this are refused, and so is one that grows past it while it is read.
constexpr int64_t kTransferCap = int64_t{256} << 20;
// Jobs running at once, and ended ones kept for the list (the oldest go first).
constexpr size_t kMaxRunningTransfers = 16;
// Running jobs are not dropped for this limit, so the list may stay above it until some have
// ended.
constexpr size_t kMaxKeptTransfers = 200;
constexpr size_t kTransferChunk = 64 * 1024;
constexpr auto kProgressEvery = std::chrono::milliseconds(100);
// Names tried for a copy whose name is taken at the destination.
constexpr int kKeepBothTries = 1000;

namespace {

int64_t wallNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Whether path is root or lies under it (both real paths).
bool insideRoot(const std::string& path, const std::string& root) {
  // /home/u/a lies inside /home/u, but /home/u2 does not, which the added slash sees to. A root of
  // "/" already ends in one.
  return path == root || path.starts_with(root == "/" ? root : root + "/");
}

// One end of a transfer from the request: {"host"?, "path"}.
std::optional<std::pair<std::string, std::string>> transferEnd(Args& a, const char* key, bool pathNeeded) {
  const json* v = a.Get(key);
  // Three results: the text, an empty text for a member that is absent or null, and nothing for
  // one of another type.
  const auto text = [&](const char* member) -> std::optional<std::string> {
    auto it = v->find(member);
    if (it == v->end() || it->is_null()) return std::string();
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (v == nullptr || !v->is_object()) {
    a.Fail(base::Sprintf("parameter %s of transfer-start must be {\"host\", \"path\"}", key), key);
    return std::nullopt;
  }
  auto host = text("host");
  auto path = text("path");
  // A path that is not UTF-8 comes exactly in Base64 under "path_data" beside its text.
  auto data = text("path_data");
  if (data && !data->empty() && path) {
    auto exact = base::base64::Decode(*data);
    if (!exact) {
      a.Fail(base::Sprintf("parameter %s of transfer-start has a path_data that is not Base64", key), key);
      return std::nullopt;
    }
    path = std::move(*exact);
  }
  // A NUL is refused because the system calls would take the path as ending there and open a
  // different file from the one named.
  if (!host || !path || !data || (pathNeeded && path->empty()) || path->find('\0') != std::string::npos) {
    a.Fail(base::Sprintf("parameter %s of transfer-start needs a path as text and a host as text", key), key);
    return std::nullopt;
  }
  return std::pair{*host, *path};
}

// The real path of a path of a machine whose files are under root ("~" and relative paths
// are taken from root); refused when it is missing, leads out of root or into a credential
// folder, with the error code in code.
base::Result<std::string> underRoot(const std::string& path, const std::string& root, const char*& code) {
  // code is set before each step and thus names the reason when that step fails; on success it has
  // no meaning.
  const std::string p = homePath(path, root);
  char real[PATH_MAX];
  code = "not_found";
  if (::realpath(p.c_str(), real) == nullptr) return base::Err(base::PathErr("open", p, errno));
  code = "permission_denied";
  // The resolved path is compared, so neither ".." nor a link can lead out of the home folder.
  if (!insideRoot(real, root)) return base::Err(base::Errorf("%s is outside the machine's home folder", p));
  if (deniedOrLinked(root, p)) return base::Err(base::Errorf("%s is not copied between machines", p));
  return std::string(real);
}

// name with " (n)" before its extension, for n above 1.
std::string keepBothName(const std::string& name, int n) {
  if (n <= 1) return name;
  // The second copy of "a.txt" is "a (2).txt", of "x.tar.gz" "x.tar (2).gz". A name that begins
  // with its only dot, like ".bashrc", has no extension and becomes ".bashrc (2)".
  const size_t dot = name.rfind('.');
  const bool ext = dot != std::string::npos && dot > 0;
  return (ext ? name.substr(0, dot) : name) + base::Sprintf(" (%d)", n) + (ext ? name.substr(dot) : "");
}

}  // namespace

base::Result<std::string> Daemon::transferRoot(const std::string& host) {
  std::string home;
  if (host.empty()) {
    home = base::filepath::Clean(base::xdg::Home());
  } else {
    std::string socket;
    {
      std::lock_guard lock(hosts_mu_);
      auto it = hosts_.sockets.find(host);
      if (it == hosts_.sockets.end()) return base::Err(base::Errorf("no host %q is configured", host));
      // Copied so that dialling, which may take seconds, happens without hosts_mu_.
      socket = it->second;
    }
    if (socket.empty()) return base::Err(base::Errorf("host %q names no daemon socket to join", host));
    int fd = TRY(dialHost(host, socket));
    // Owns the descriptor from here on, so every return below closes it.
    Conn conn(fd, 0);
    // A plain request of the ordinary protocol: the reply to "~" carries the cleaned path of that
    // daemon's home folder.
    const json req = {{"id", 1}, {"verb", "file-stat"}, {"params", {{"path", "~"}}}};
    if (!conn.WriteAll(dumpJson(req) + "\n")) return base::Err(base::Errorf("host %q did not take a request", host));
    std::string line;
    if (conn.ReadLine(line, 64 * 1024, Conn::Clock::now() + kHostDialLimit) != Conn::Read::kOk) {
      return base::Err(base::Errorf("host %q did not name its home folder in time", host));
    }
    const json reply = json::parse(line, nullptr, false);
    const json* path = nullptr;
    if (reply.is_object() && reply.contains("result") && reply["result"].is_object() &&
        reply["result"].contains("path") && reply["result"]["path"].is_string()) {
      path = &reply["result"]["path"];
    }
    // The answer comes from another process; only an absolute path is taken, and all else,
    // including an error reply, reads as no home folder.
    if (path == nullptr || !path->get<std::string>().starts_with('/')) {
      return base::Err(base::Errorf("host %q named no home folder", host));
    }
    home = path->get<std::string>();
  }
  char real[PATH_MAX];
  if (::realpath(home.c_str(), real) == nullptr) return base::Err(base::PathErr("open", home, errno));
  // A home of "/" would make the test for paths outside it meaningless.
  if (std::string_view(real) == "/") return base::Err(base::Errorf("%s as a home folder would open the whole disk", home));
  return std::string(real);
}

// "transfer-start" {src {host?, path}, dst {host?, path}, conflict "keep-both"}: copies one
// regular file into the destination folder (the machine's home when the path is empty),
// keeping both files when its name is taken there.
Reply Daemon::transferStart(Args& a) {
  constexpr const char* kVerb = "transfer-start";
  auto src = transferEnd(a, "src", true);
  auto dst = transferEnd(a, "dst", false);
  const std::string conflict = a.Str("conflict");
  if (a.err()) return *a.err();
  if (!conflict.empty() && conflict != "keep-both") {
    return fail("invalid_params", base::Sprintf("%s keeps both files when a name is taken: conflict %q is not known", kVerb, conflict),
                {{"verb", kVerb}, {"param", "conflict"}});
  }
  const auto refused = [&](const char* code, const base::Error& e) {
    return fail(code, e.Message(), {{"verb", kVerb}});
  };
  // Both ends are asked for their home folder first, so an unreachable machine is reported before
  // any file is looked at.
  auto srcRoot = transferRoot(src->first);
  if (!srcRoot) return refused("unreachable", srcRoot.error());
  auto dstRoot = transferRoot(dst->first);
  if (!dstRoot) return refused("unreachable", dstRoot.error());
  const char* code = "";
  auto from = underRoot(src->second, *srcRoot, code);
  if (!from) return refused(code, from.error());
  // The named path itself must be a regular file: a link is not followed.
  struct stat st {};
  // underRoot has followed links to check where they lead; this looks at the path as the person
  // named it, so that a link is refused instead of copied as its target.
  const std::string named = homePath(src->second, *srcRoot);
  if (::lstat(named.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail("not_a_file", base::Sprintf("%s is not a regular file", named), {{"verb", kVerb}});
  }
  // An early answer for a file known to be too large. runTransfer counts again, as the file may
  // still grow.
  if (st.st_size > kTransferCap) {
    return fail("too_large", base::Sprintf("%s is larger than %d bytes", named, kTransferCap), {{"verb", kVerb}});
  }
  // An empty destination means the home folder itself.
  auto dir = underRoot(dst->second.empty() ? *dstRoot : dst->second, *dstRoot, code);
  if (!dir) return refused(code, dir.error());
  struct stat dt {};
  if (::stat(dir->c_str(), &dt) != 0 || !S_ISDIR(dt.st_mode)) {
    return fail("not_a_folder", base::Sprintf("%s is not a folder", *dir), {{"verb", kVerb}});
  }
  const std::string name = baseName(*from);
  auto job = std::make_shared<transferJob>();
  {
    std::lock_guard lock(xfer_mu_);
    size_t running = 0;
    // Counts the running jobs under the same lock that adds the new one, so two requests cannot
    // both take the last place.
    for (const auto& j : transfers_) running += j->row["state"] == "running" ? 1 : 0;
    if (running >= kMaxRunningTransfers) {
      return fail("busy", base::Sprintf("%d transfers are running; wait for one to end", static_cast<int>(running)),
                  {{"verb", kVerb}});
    }
    json srcEnd = {{"path", src->second}}, dstEnd = {{"path", dst->second}};
    if (!src->first.empty()) srcEnd["host"] = src->first;
    if (!dst->first.empty()) dstEnd["host"] = dst->first;
    const int64_t now = wallNanos();
    job->row = {{"id", base::Sprintf("t%d", next_transfer_++)},
                {"name", name},
                {"src", srcEnd},
                {"dst", dstEnd},
                {"final", base::filepath::Join({*dir, name})},
                {"kind", "file"},
                {"state", "running"},
                {"size", static_cast<int64_t>(st.st_size)},
                {"done", 0},
                {"rate", 0},
                {"files", 1},
                {"files_done", 0},
                {"created", now},
                {"started", now}};
    transfers_.push_back(job);
    // Past the cap the oldest ended rows go.
    for (auto it = transfers_.begin(); transfers_.size() > kMaxKeptTransfers && it != transfers_.end();) {
      it = (*it)->row["state"] != "running" ? transfers_.erase(it) : std::next(it);
    }
    emit("transfer", {{"transfer", job->row}});
  }
  json row;
  {
    std::lock_guard lock(xfer_mu_);
    // The thread is not started yet, so the reply shows the job as it was announced, before any
    // progress.
    row = job->row;
  }
  std::thread([this, job, from = *from, dir = *dir, name] { runTransfer(job, from, dir, name); }).detach();
  return ok({{"transfer", row}});
}

void Daemon::runTransfer(std::shared_ptr<transferJob> job, std::string src, std::string dir, std::string name) {
  std::string id;
  {
    std::lock_guard lock(xfer_mu_);
    id = job->row["id"];
  }
  // Test knob: each chunk waits this long, so that a copy can be watched while it runs.
  int pace = 0;
  // Read only in test mode; otherwise pace stays 0 and chunks follow one another.
  if (const char* p = std::getenv("KELVO_STANDIN_TRANSFER_PACE_MS"); e2e_ && p != nullptr) pace = std::atoi(p);
  // The copy grows under a hidden name in the destination folder itself: a hard link works only
  // within one file system, and nobody sees half a file under its final name.
  const std::string part = ".kelvo-transfer-" + id + ".part";
  // The path was resolved before, so a link found there now was put in since and is not followed.
  // O_NONBLOCK keeps a pipe from blocking the open until fstat has told what it is.
  int in = ::open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  int out = -1;
  std::string err;
  struct stat st {};
  if (in < 0 || dirfd < 0) {
    err = base::Sprintf("%s: %s", in < 0 ? src : dir, std::strerror(errno));
  } else if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = base::Sprintf("%s is not a regular file", src);
  } else if (out = ::openat(dirfd, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); out < 0) {
    err = base::Sprintf("%s: %s", base::filepath::Join({dir, part}), std::strerror(errno));
  }
  int64_t done = 0;
  const auto began = std::chrono::steady_clock::now();
  auto told = began;
  std::string buf(kTransferChunk, '\0');
  while (err.empty() && !job->cancel.load()) {
    ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      err = base::Sprintf("%s: %s", src, std::strerror(errno));
      break;
    }
    if (r == 0) break;
    // Counted by bytes read, not by the size seen at the start, so a file still being written to
    // cannot go past the cap.
    if (done + r > kTransferCap) {
      err = base::Sprintf("%s grew past %d bytes", src, kTransferCap);
      break;
    }
    // A write may take less than it was given; the loop offers the rest until all is written or an
    // error stops it.
    for (ssize_t w = 0; w < r;) {
      ssize_t k = ::write(out, buf.data() + w, static_cast<size_t>(r - w));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        err = base::Sprintf("%s: %s", dir, std::strerror(errno));
        break;
      }
      w += k;
    }
    done += r;
    const auto now = std::chrono::steady_clock::now();
    const double secs = std::chrono::duration<double>(now - began).count();
    {
      std::lock_guard lock(xfer_mu_);
      job->row["done"] = done;
      // The mean rate in bytes per second since the start, not that of the last chunk.
      job->row["rate"] = secs > 0 ? static_cast<int64_t>(static_cast<double>(done) / secs) : 0;
    }
    // Events go out at most every 100 ms, though the row itself is brought up to date with every
    // chunk.
    if (now - told >= kProgressEvery) {
      told = now;
      emit("transfer-progress", {{"id", id}, {"done", done}, {"size", static_cast<int64_t>(st.st_size)}});
    }
    if (pace > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pace));
  }
  if (in >= 0) ::close(in);
  // The permission bits are carried over; the set-user and set-group bits lie outside the mask and
  // are dropped.
  if (out >= 0 && err.empty() && ::fchmod(out, st.st_mode & 0777) != 0) err = std::strerror(errno);
  // Some file systems report a full disk only at close, so a failure here fails the copy.
  if (out >= 0 && ::close(out) != 0 && err.empty()) err = std::strerror(errno);
  bool cancelled = false;
  {
    std::lock_guard lock(xfer_mu_);
    cancelled = job->cancel.load();
    // Decided under the lock that transferCancel takes: either the cancel came first and the copy
    // is thrown away, or it comes too late and is refused. Both cannot happen.
    if (!cancelled) job->finishing = true;
  }
  std::string final;
  if (err.empty() && !cancelled) {
    // A hard link never replaces a name that is taken; the next free name is tried then.
    for (int n = 1; n <= kKeepBothTries && final.empty(); ++n) {
      const std::string cand = keepBothName(name, n);
      if (::linkat(dirfd, part.c_str(), dirfd, cand.c_str(), 0) == 0) {
        // n is 1 for the plain name, then 2 and up; only a taken name leads to another try.
        final = base::filepath::Join({dir, cand});
      } else if (errno != EEXIST) {
        err = base::Sprintf("%s: %s", base::filepath::Join({dir, cand}), std::strerror(errno));
        break;
      }
    }
    if (final.empty() && err.empty()) err = base::Sprintf("no free name for %s in %s", name, dir);
  }
  if (dirfd >= 0) {
    // Removes the temporary name in every case. After a success the file lives on under its final
    // one.
    if (out >= 0) ::unlinkat(dirfd, part.c_str(), 0);
    ::close(dirfd);
  }
  // transferCancel has already written the end state and sent the event; a second one must not
  // follow.
  if (cancelled) return;  // the cancel verb ended it
  {
    std::lock_guard lock(xfer_mu_);
    // The name may differ from the one announced when the first was taken.
    if (!final.empty()) job->row["final"] = final;
    job->row["files_done"] = err.empty() ? 1 : 0;
  }
  endTransfer(*job, err.empty() ? "done" : "failed", err);
}

void Daemon::endTransfer(transferJob& job, const std::string& state, const std::string& error) {
  // The event carries the row as it was just changed, under the same lock, so subscribers see the
  // end after all earlier states.
  std::lock_guard lock(xfer_mu_);
  job.row["state"] = state;
  job.row["ended"] = wallNanos();
  if (!error.empty()) job.row["error"] = error;
  emit("transfer", {{"transfer", job.row}});
}

Reply Daemon::transferList() {
  std::lock_guard lock(xfer_mu_);
  json rows = json::array();
  for (const auto& j : transfers_) rows.push_back(j->row);
  return ok({{"transfers", rows}});
}

Reply Daemon::transferCancel(Args& a) {
  const std::string id = a.Str("id", true);
  if (a.err()) return *a.err();
  std::shared_ptr<transferJob> job;
  {
    std::lock_guard lock(xfer_mu_);
    for (const auto& j : transfers_) {
      if (j->row["id"] == id) job = j;
    }
    if (!job) return fail("not_found", base::Sprintf("no transfer %q", id), {{"verb", "transfer-cancel"}});
    // A job that is giving the file its final name can no longer be stopped, although its row
    // still says "running".
    if (job->row["state"] != "running" || job->finishing) {
      return fail("not_running", base::Sprintf("transfer %q has already ended", id), {{"verb", "transfer-cancel"}});
    }
    // The copying thread sees the flag before its next chunk and removes the temporary file
    // itself.
    job->cancel.store(true);
  }
  // Called after the lock is released, because endTransfer takes it again.
  endTransfer(*job, "cancelled", "");
  return ok();
}

Reply Daemon::transferClear() {
  std::lock_guard lock(xfer_mu_);
  std::erase_if(transfers_, [](const std::shared_ptr<transferJob>& j) { return j->row["state"] != "running"; });
  return ok();
}

// --- Mail ----------------------------------------------------------------------------------

constexpr int64_t kMailListDefault = 50;
constexpr int64_t kMailListMax = 1000;
constexpr size_t kMaxMailText = size_t{64} << 10;

// How a sender or recipient is shown: "you" for the person, nothing for mail to everyone, else the
// pane's own name or its agent's. An id that no longer names a pane is shown as it is.
std::string Daemon::mailLabelLocked(Session& s, const std::string& who) {
  if (who == "human") return "you";
  if (who.empty()) return "";
  auto p = findPane(s, who);
  if (!p) return who;
  if (!p->custom_name.empty()) return p->custom_name;
  const std::string harness = p->agent_harness.empty() ? "claude-code" : p->agent_harness;
  return harness == "claude-code" ? "claude" : harness;
}

// A reply joins the thread of the message it answers; any other message starts one.
json Daemon::addMailLocked(Session& s, const std::string& from, const std::string& to, const std::string& text,
                           const std::string& subject, int64_t replyTo, bool held) {
  // The oldest message makes room, read or not, held or not.
  if (mail_.size() >= kMaxMail) mail_.erase(mail_.begin());
  const int64_t id = next_mail_++;
  int64_t thread = id;
  if (replyTo != 0) {
    thread = replyTo;
    for (const json& m : mail_) {
      // Message 1 starts thread 1; 2 answers 1 and 3 answers 2, and both get thread 1. If the
      // answered message is no longer kept, its id serves as the thread.
      if (m.value("session", "") == s.name && m.value("id", int64_t{0}) == replyTo) thread = m.value("thread_id", replyTo);
    }
  }
  json m = {{"id", id},         {"session", s.name},   {"from", from},
            {"from_label", mailLabelLocked(s, from)}, {"to", to},
            {"to_label", mailLabelLocked(s, to)},     {"subject", subject},
            {"text", text},     {"thread_id", thread}, {"sent_at", nowMillis() * 1000000},
            {"read", false},    {"held", held}};
  if (replyTo != 0) m["reply_to"] = replyTo;
  mail_.push_back(m);
  return m;
}

// "read-agent-messages": the session's newest messages, oldest first, optionally only those
// to one recipient or of one thread. Reading marks them read unless it only peeks.
Reply Daemon::readAgentMessages(Args& a) {
  constexpr const char* kVerb = "read-agent-messages";
  const std::string sname = a.Str("session", true);
  const bool peek = a.Bool("peek", false);
  // Needed because an empty recipient is meaningful: it asks for the mail addressed to everyone,
  // while leaving "to" out asks for all.
  const bool toGiven = a.Has("to");
  const std::string to = a.Str("to");
  const int64_t thread = a.Int("thread", 0);
  const int64_t limit = std::clamp<int64_t>(a.Int("limit", kMailListDefault), 1, kMailListMax);
  if (a.err()) return *a.err();
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr) return noSession(sname, kVerb);
  std::vector<json*> picked;
  for (json& m : mail_) {
    if (m.value("session", "") != s->name) continue;
    if (toGiven && m.value("to", "") != to) continue;
    if (thread != 0 && m.value("thread_id", int64_t{0}) != thread) continue;
    picked.push_back(&m);
  }
  // Keeps the newest ones: of 80 messages with a limit of 50 the first 30 go, and the rest stay in
  // the order they were sent.
  if (picked.size() > static_cast<size_t>(limit)) picked.erase(picked.begin(), picked.end() - limit);
  json out = json::array();
  for (json* m : picked) {
    json shown = *m;
    shown.erase("read");
    // Shows the state from before this reading, in place of the stored mark; marking it as read
    // follows unless the client only peeks.
    shown["was_unread"] = !m->value("read", false);
    out.push_back(std::move(shown));
    if (!peek) (*m)["read"] = true;
  }
  return ok({{"messages", out}});
}

// "release-agent-message": a held message goes on to its recipient; its item is over.
Reply Daemon::releaseAgentMessage(Args& a, Conn& c) {
  constexpr const char* kVerb = "release-agent-message";
  const std::string nonce = a.Str("human_nonce");
  const std::string sname = a.Str("session", true);
  const int64_t id = a.Int("id", 0, true);
  if (a.err()) return *a.err();
  if (!sameSecret(nonce, c.nonce)) return notHuman(kVerb);
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr) return noSession(sname, kVerb);
  json* held = nullptr;
  for (json& m : mail_) {
    // A message that was already released no longer counts as held, so a second release is
    // refused.
    if (m.value("session", "") == s->name && m.value("id", int64_t{0}) == id && m.value("held", false)) held = &m;
  }
  if (held == nullptr) {
    return fail("invalid_params", base::Sprintf("%s: no held message %d", kVerb, id), {{"verb", kVerb}, {"param", "id"}});
  }
  (*held)["held"] = false;
  const std::string window = held->value("to", "");
  // The matching item is found by session and message number.
  std::erase_if(attention_, [&](const json& i) {
    return i.value("session", "") == s->name && i.value("held_id", int64_t{0}) == id;
  });
  // The recipient's pane hears of the message only now, as nothing was announced for it while it
  // was held.
  emit("agent-message", {{"session", s->name}, {"window", window}});
  emit("attention", {{"session", s->name}, {"window", window}});
  return ok();
}

// Test-only (KELVO_E2E=1): mail an agent of the session sends, to the person, another agent
// or everyone; a held message waits for the person as an item of kind "mail".
Reply Daemon::addMail(Args& a) {
  constexpr const char* kVerb = "e2e-add-mail";
  const std::string sname = a.Str("session", true);
  const std::string from = a.Str("from", true);
  const std::string to = a.Str("to");
  const std::string text = a.Str("text", true);
  const std::string subject = a.Str("subject");
  const int64_t replyTo = a.Int("reply_to", 0);
  const bool held = a.Bool("held", false);
  if (a.err()) return *a.err();
  if (text.empty() || text.size() > kMaxMailText) {
    return fail("invalid_params", std::string(kVerb) + ": the text is empty or longer than 64 KiB", {{"verb", kVerb}, {"param", "text"}});
  }
  std::lock_guard lock(mu_);
  Session* s = findSession(sname);
  if (s == nullptr) return noSession(sname, kVerb);
  auto sender = findPane(*s, from);
  if (!sender) return noPane(from, *s, kVerb);
  // The person and everyone need no pane; any other recipient must be one of this session.
  if (to != "human" && !to.empty() && !findPane(*s, to)) return noPane(to, *s, kVerb);
  const json m = addMailLocked(*s, from, to, text, subject, replyTo, held);
  if (held) {
    const std::string harness = sender->agent_harness.empty() ? "claude-code" : sender->agent_harness;
    // For held mail the item belongs to the sender's pane, and held_id ties it to the message so
    // that releasing can remove it.
    attention_.push_back({{"id", base::Sprintf("m%d", static_cast<int>(next_item_++))},
                          {"kind", "mail"},
                          {"session", s->name},
                          {"window", from},
                          {"harness", harness},
                          {"name", m["from_label"]},
                          {"summary", subject.empty() ? "Mail to " + m.value("to_label", "everyone") : subject},
                          {"held_id", m["id"]},
                          {"since", nowMillis() * 1000000},
                          {"seq", next_item_}});
    emit("attention", {{"session", s->name}, {"window", from}});
  } else {
    // For mail to the person or to everyone, window carries "human" or an empty text instead of a
    // pane.
    emit("agent-message", {{"session", s->name}, {"window", to}});
  }
  return ok({{"id", m["id"]}});
}

}  // namespace

// Creates the daemon on the heap and runs it. When it starts, control does not return here: the
// process ends in shutdownAndExit, and the return code is that of a failed start.
int RunDaemon(const DaemonOptions& opts) {
  // Lives until the process ends: threads keep using it after Run's loop.
  auto* d = new Daemon(opts);
  // Run returns only when the daemon could not start, before any thread uses it.
  int rc = d->Run();
  delete d;
  return rc;
}

}  // namespace standin::kelvo
