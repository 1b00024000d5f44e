#pragma once

// The app data model: the plain records through which the daemon client hands one daemon's
// state to the interface, the parameter and result records of app methods, and the small
// pure naming helpers the interface uses.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace dravo::proto {

// A pane's or workspace's condition.
using Status = std::string;
inline constexpr std::string_view kIdle = "idle";
inline constexpr std::string_view kWorking = "working";
inline constexpr std::string_view kWaiting = "waiting";
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kExited = "exited";

// The model's protocol version, carried in Welcome.
inline constexpr int kVersion = 3;

struct Project {
  std::string ID;
  std::string Name;
  std::string Dir;
  bool operator==(const Project&) const = default;
};
BASE_JSON_FIELDS(Project, (ID, "id"), (Name, "name"), (Dir, "dir", omitempty))

struct Record {
  std::string ID;
  std::string State;
  std::string Kind;
  int Progress = 0;
  std::string App;
  std::string Title;
  std::string Msg;
  int64_t Updated = 0;
  bool operator==(const Record&) const = default;
};
BASE_JSON_FIELDS(Record, (ID, "id", omitempty), (State, "state"), (Kind, "kind", omitempty),
                 (Progress, "progress"), (App, "app", omitempty), (Title, "title", omitempty),
                 (Msg, "msg", omitempty), (Updated, "updated"))

struct AgentSession {
  std::string Agent;
  std::string ID;
  bool operator==(const AgentSession&) const = default;
};
BASE_JSON_FIELDS(AgentSession, (Agent, "agent"), (ID, "id"))

struct GitInfo {
  std::string Root;
  std::string Branch;
  std::string Head;
  std::string Upstream;
  int Ahead = 0;
  int Behind = 0;
  std::string Default;
  int Files = 0;
  int Added = 0;
  int Removed = 0;
  std::string State;
  bool operator==(const GitInfo&) const = default;
};
BASE_JSON_FIELDS(GitInfo, (Root, "root"), (Branch, "branch", omitempty),
                 (Head, "head", omitempty), (Upstream, "upstream", omitempty),
                 (Ahead, "ahead", omitempty), (Behind, "behind", omitempty),
                 (Default, "default", omitempty), (Files, "files", omitempty),
                 (Added, "added", omitempty), (Removed, "removed", omitempty),
                 (State, "state", omitempty))

struct Turn {
  std::string Tree;
  std::string Root;
  int64_t At = 0;
  bool operator==(const Turn&) const = default;
};
BASE_JSON_FIELDS(Turn, (Tree, "tree"), (Root, "root"), (At, "at"))

struct Pane {
  std::string ID;
  std::string Title;
  std::string URL;
  std::string Dir;
  std::string Host;
  std::vector<std::string> Command;
  std::string Process;
  bool Running = false;
  std::string ProcessDir;
  std::string Agent;
  bool Named = false;
  std::string Runtime;
  std::string Shell;
  int Workspace = 0;
  proto::Status Status;
  bool Unread = false;
  std::string Message;
  std::string Kind;
  int Progress = 0;
  std::vector<Record> Records;
  int64_t Since = 0;
  int64_t Activity = 0;
  int64_t Created = 0;
  int ExitCode = 0;
  std::optional<int> CommandExit;
  std::optional<proto::AgentSession> AgentSession;
  bool Restored = false;
  int Cols = 0;
  int Rows = 0;
  int PID = 0;
  std::optional<GitInfo> Git;
  std::optional<proto::Turn> Turn;

  // The short name of the pane.
  std::string PaneName() const;
  // A browser pane: URL is set.
  bool Browser() const { return !URL.empty(); }
  // ProcessDir when set, else Dir.
  std::string WorkDir() const { return ProcessDir.empty() ? Dir : ProcessDir; }

  bool operator==(const Pane&) const = default;
};
BASE_JSON_FIELDS(Pane, (ID, "id"), (Title, "title", omitempty), (URL, "url", omitempty),
                 (Dir, "dir", omitempty), (Host, "host", omitempty),
                 (Command, "command", omitempty), (Process, "process", omitempty),
                 (Running, "running", omitempty), (ProcessDir, "processDir", omitempty),
                 (Agent, "agent", omitempty), (Named, "named", omitempty),
                 (Runtime, "runtime", omitempty), (Shell, "shell", omitempty),
                 (Workspace, "workspace", omitempty), (Status, "status"),
                 (Unread, "unread", omitempty), (Message, "message", omitempty),
                 (Kind, "kind", omitempty), (Progress, "progress"),
                 (Records, "records", omitempty), (Since, "since"), (Activity, "activity"),
                 (Created, "created"), (ExitCode, "exitCode", omitempty),
                 (CommandExit, "commandExit", omitempty),
                 (AgentSession, "agentSession", omitempty), (Restored, "restored", omitempty),
                 (Cols, "cols"), (Rows, "rows"), (PID, "pid", omitempty),
                 (Git, "git", omitempty), (Turn, "turn", omitempty))

struct Workspace {
  int N = 0;
  std::string Name;
  int Panes = 0;
  proto::Status Status;
  bool Unread = false;
  bool operator==(const Workspace&) const = default;
};
BASE_JSON_FIELDS(Workspace, (N, "n"), (Name, "name", omitempty), (Panes, "panes"),
                 (Status, "status", omitempty), (Unread, "unread", omitempty))

struct Worktree {
  std::string Path;
  std::string Branch;
  std::string Base;
  std::string Main;
  bool operator==(const Worktree&) const = default;
};
BASE_JSON_FIELDS(Worktree, (Path, "path"), (Branch, "branch"), (Base, "base", omitempty),
                 (Main, "main"))

struct Checkout {
  std::string Repo;
  std::string RepoRoot;
  std::string Branch;
  std::string Path;
  bool Linked = false;
  bool operator==(const Checkout&) const = default;
};
BASE_JSON_FIELDS(Checkout, (Repo, "repo"), (RepoRoot, "repoRoot"), (Branch, "branch"),
                 (Path, "path"), (Linked, "linked", omitempty))

// What removing a session's worktree would lose; the Worktree fields sit at the top level.
struct WorktreeCheck : Worktree {
  int Files = 0;
  int Unpushed = 0;
  bool Merged = false;
  bool Shared = false;
  // "1 file changed", "N files changed", or empty when nothing changed.
  std::string Losses() const;
  bool operator==(const WorktreeCheck&) const = default;
};
BASE_JSON_FIELDS(WorktreeCheck, (Path, "path"), (Branch, "branch"), (Base, "base", omitempty),
                 (Main, "main"), (Files, "files"), (Unpushed, "unpushed"), (Merged, "merged"),
                 (Shared, "shared"))

struct Rect {
  int X = 0;
  int Y = 0;
  int W = 0;
  int H = 0;
  bool operator==(const Rect&) const = default;
};
BASE_JSON_FIELDS(Rect, (X, "x"), (Y, "y"), (W, "w"), (H, "h"))

struct MasterLine {
  bool Vertical = false;
  int At = 0;
  bool Before = false;
  bool operator==(const MasterLine&) const = default;
};
BASE_JSON_FIELDS(MasterLine, (Vertical, "vertical"), (At, "at"), (Before, "before"))

struct Arrange {
  Rect Box;
  std::map<std::string, Rect> Rects;
  std::vector<std::string> Float;
  std::optional<MasterLine> Master;
  bool operator==(const Arrange&) const = default;
};
BASE_JSON_FIELDS(Arrange, (Box, "box"), (Rects, "rects"), (Float, "float", omitempty),
                 (Master, "master", omitempty))

struct Layout;
// A split tree; null is the empty layout. Nodes are never changed once built: operations
// copy the nodes on the paths they change and share the rest.
using LayoutPtr = std::shared_ptr<Layout>;

struct Layout {
  std::string Pane;
  bool Row = false;
  double Ratio = 0;
  LayoutPtr A;
  LayoutPtr B;
};
// Layout operations; none changes the tree it is given. Directions and sides are "up",
// "down", "left" and "right".
bool Leaf(const LayoutPtr& t);
// Pane ids left to right, top to bottom.
std::vector<std::string> Panes(const LayoutPtr& t);
LayoutPtr Clone(const LayoutPtr& t);
// Same leaves and orientations; ratios are not compared.
bool SameShape(const LayoutPtr& a, const LayoutPtr& b);
// Splits the leaf of `at`, placing `pane` on `direction` with `ratio` as its share.
LayoutPtr Split(const LayoutPtr& t, std::string_view at, std::string_view pane,
                std::string_view direction, double ratio);
LayoutPtr Remove(const LayoutPtr& t, std::string_view pane);
// The nearest pane in a direction, or empty text.
std::string Neighbor(const LayoutPtr& t, std::string_view pane, std::string_view direction);
LayoutPtr Move(const LayoutPtr& t, std::string_view pane, std::string_view target,
               std::string_view side);
LayoutPtr Swap(const LayoutPtr& t, std::string_view a, std::string_view b);

struct FRect {
  double x = 0, y = 0, w = 0, h = 0;
};
// Each pane's rectangle inside (x, y, w, h).
void rects(const LayoutPtr& t, double x, double y, double w, double h,
           std::map<std::string, FRect, std::less<>>& out);

BASE_JSON_FIELDS(Layout, (Pane, "pane", omitempty), (Row, "row", omitempty),
                 (Ratio, "ratio", omitempty), (A, "a", omitempty), (B, "b", omitempty))
// Split trees nest at most this deep; a deeper one read from JSON is refused, so hostile
// input cannot exhaust the stack of the recursive tree operations.
inline constexpr int kMaxLayoutDepth = 256;
base::Status FromJSON(const base::json::Value& j, Layout& l);

// One session. It embeds a copy of its lead pane, whose fields appear at the top level of the
// JSON form; the session's own "id" and "workspace" take those keys.
struct Session : Pane {
  std::string ID;
  std::string Project;
  std::string Name;
  bool AgentNamed = false;
  std::vector<Pane> Panes;
  LayoutPtr Layout;
  std::string Lead;
  std::string Focus;
  std::string Zoomed;
  std::optional<proto::Worktree> Worktree;
  std::optional<proto::Checkout> Checkout;
  int Workspace = 0;
  std::vector<proto::Workspace> Workspaces;
  std::vector<Pane> Others;
  std::vector<Pane> Scratch;
  bool TUI = false;
  std::string LayoutMode;
  std::optional<proto::Arrange> Arrange;

  // The lead pane as embedded.
  const Pane& LeadPane() const { return *this; }
  Pane& LeadPane() { return *this; }
  // The first pane of Panes with that id, or nullptr.
  const Pane* PaneByID(std::string_view id) const;
  // The pane whose id is Focus, else the first pane, else nullptr.
  const Pane* FocusPane() const;
  // The session's working folder.
  std::string WorkDir() const;
  // The name shown for the session under a naming rule ("lead", "folder", "focused").
  std::string DisplayName(std::string_view rule) const;
};
BASE_JSON_FIELDS(Session, (ID, "id"), (Project, "project"), (Name, "name", omitempty),
                 (AgentNamed, "agentNamed", omitempty), (Panes, "panes"),
                 (Layout, "layout", omitempty), (Lead, "lead", omitempty),
                 (Focus, "focus", omitempty), (Zoomed, "zoomed", omitempty),
                 (Worktree, "worktree", omitempty), (Checkout, "checkout", omitempty),
                 (Workspace, "workspace", omitempty), (Workspaces, "workspaces", omitempty),
                 (Others, "others", omitempty), (Scratch, "scratch", omitempty),
                 (TUI, "tui", omitempty), (LayoutMode, "layoutMode", omitempty),
                 (Arrange, "arrange", omitempty))
// The embedded pane needs an encoding of its own.
base::Result<base::json::Value> ToJSON(const Session& s);
base::Status FromJSON(const base::json::Value& j, Session& s);

struct State {
  std::vector<Project> Projects;
  std::vector<Session> Sessions;
  std::string Viewed;
  int64_t Started = 0;
  uint64_t Conversations = 0;
};
BASE_JSON_FIELDS(State, (Projects, "projects"), (Sessions, "sessions"),
                 (Viewed, "viewed", omitempty), (Started, "started"),
                 (Conversations, "conversations", omitempty))

struct Conversation {
  std::string Agent;
  std::string ID;
  std::string Dir;
  std::string Project;
  std::string Name;
  std::string Title;
  int64_t Started = 0;
  int64_t Updated = 0;
  std::string Session;
  std::string Pane;
  bool Archived = false;
  // Name, else Title, else the folder's last element, else the agent.
  std::string Label() const;
  bool operator==(const Conversation&) const = default;
};
BASE_JSON_FIELDS(Conversation, (Agent, "agent"), (ID, "id"), (Dir, "dir", omitempty),
                 (Project, "project", omitempty), (Name, "name", omitempty),
                 (Title, "title", omitempty), (Started, "started"), (Updated, "updated"),
                 (Session, "session", omitempty), (Pane, "pane", omitempty),
                 (Archived, "archived", omitempty))

struct Notice {
  std::string Session;
  std::string Pane;
  std::string Title;
  std::string Body;
  bool operator==(const Notice&) const = default;
};
BASE_JSON_FIELDS(Notice, (Session, "session"), (Pane, "pane", omitempty),
                 (Title, "title", omitempty), (Body, "body"))

struct DaemonEvent {
  std::string Type;
  std::string Session;
  std::string Window;
  std::string Key;
  std::string Value;
  bool operator==(const DaemonEvent&) const = default;
};
BASE_JSON_FIELDS(DaemonEvent, (Type, "type"), (Session, "session", omitempty),
                 (Window, "window", omitempty), (Key, "key", omitempty),
                 (Value, "value", omitempty))

// One message to the interface: a reply or an event.
struct Message {
  int64_t ID = 0;
  base::json::Raw Result;  // empty text: no result
  std::string Error;
  std::string Event;
  std::optional<proto::State> State;
  std::optional<proto::Notice> Notice;
  std::optional<DaemonEvent> Daemon;
};
BASE_JSON_FIELDS(Message, (ID, "id", omitempty), (Result, "result", omitempty),
                 (Error, "error", omitempty), (Event, "event", omitempty),
                 (State, "state", omitempty), (Notice, "notice", omitempty),
                 (Daemon, "daemon", omitempty))

struct Welcome {
  int Version = 0;
  int PID = 0;
  int64_t Started = 0;
  std::string App;
  std::string Build;
  std::string Error;
  int Cols = 0;
  int Rows = 0;
  bool operator==(const Welcome&) const = default;
};
BASE_JSON_FIELDS(Welcome, (Version, "version"), (PID, "pid"), (Started, "started"),
                 (App, "app", omitempty), (Build, "build", omitempty),
                 (Error, "error", omitempty), (Cols, "cols", omitempty),
                 (Rows, "rows", omitempty))

// Paths that are not UTF-8 travel exactly in their data members too, put there by keepExact
// before encoding and taken back by takeExact after decoding (base::json::KeepExact).
struct GitFile {
  std::string Path;
  std::string OldPath;
  std::string Status;
  int Added = 0;
  int Removed = 0;
  bool Binary = false;
  base::json::Bytes PathData{};
  base::json::Bytes OldPathData{};
  bool operator==(const GitFile&) const = default;
};
BASE_JSON_FIELDS(GitFile, (Path, "path"), (OldPath, "oldPath", omitempty), (Status, "status"),
                 (Added, "added", omitempty), (Removed, "removed", omitempty),
                 (Binary, "binary", omitempty), (PathData, "pathData", omitempty),
                 (OldPathData, "oldPathData", omitempty))

struct GitChanges {
  std::string Root;
  std::string BaseName;
  std::vector<GitFile> Files;
  base::json::Bytes RootData{};
  bool operator==(const GitChanges&) const = default;
};
BASE_JSON_FIELDS(GitChanges, (Root, "root"), (BaseName, "baseName", omitempty),
                 (Files, "files"), (RootData, "rootData", omitempty))

void keepExact(GitChanges& c);
void takeExact(GitChanges& c);

// Each text that is not UTF-8 comes exactly in its data member too (base::json::PutText).
struct GitText {
  std::string Old;
  std::string New;
  std::string Hash;
  bool Same = false;
  bool Binary = false;
  bool Large = false;
  std::string Patch;
  base::json::Bytes OldData{};
  base::json::Bytes NewData{};
  // A submodule: the commits its entry names at the base and in the worktree.
  bool Submodule = false;
  std::string OldCommit{};
  std::string NewCommit{};
  bool operator==(const GitText&) const = default;
};
BASE_JSON_FIELDS(GitText, (Old, "old", omitempty), (New, "new", omitempty), (Hash, "hash"),
                 (Same, "same", omitempty), (Binary, "binary", omitempty),
                 (Large, "large", omitempty), (Patch, "patch", omitempty),
                 (OldData, "oldData", omitempty), (NewData, "newData", omitempty),
                 (Submodule, "submodule", omitempty), (OldCommit, "oldCommit", omitempty),
                 (NewCommit, "newCommit", omitempty))

struct ConversationParams {
  std::string Agent;
  std::string ID;
  std::string After;
  int Cols = 0;
  int Rows = 0;
  bool Archived = false;
  bool operator==(const ConversationParams&) const = default;
};
BASE_JSON_FIELDS(ConversationParams, (Agent, "agent"), (ID, "id"), (After, "after", omitempty),
                 (Cols, "cols", omitempty), (Rows, "rows", omitempty),
                 (Archived, "archived", omitempty))

struct ArrangeParams {
  std::string Session;
  std::string Op;
  std::string Mode;
  std::string Pane;
  std::string Target;
  std::optional<proto::Rect> Rect;
  std::optional<proto::Rect> At;
  double Ratio = 0;
  int Delta = 0;
  bool operator==(const ArrangeParams&) const = default;
};
BASE_JSON_FIELDS(ArrangeParams, (Session, "session"), (Op, "op"), (Mode, "mode", omitempty),
                 (Pane, "pane", omitempty), (Target, "target", omitempty),
                 (Rect, "rect", omitempty), (At, "at", omitempty), (Ratio, "ratio", omitempty),
                 (Delta, "delta", omitempty))

struct ArrangeResult {
  std::string Focus;
  bool operator==(const ArrangeResult&) const = default;
};
BASE_JSON_FIELDS(ArrangeResult, (Focus, "focus", omitempty))

// Agent id to the name shown to the user.
const std::map<std::string, std::string, std::less<>>& AgentNames();

// The index of the pane that most needs the user; -1 for an empty list.
int Lead(const std::vector<Pane>& panes, std::string_view focus);

// A terminal title without its leading status glyphs.
std::string CleanTitle(std::string_view t);
// The last element of a folder path.
std::string DirName(std::string_view dir);
// The path with the home folder written as "~".
std::string ShortDir(std::string_view dir);
// The app's data folder (not created).
std::string Dir();
// The address to load for text typed into the browser bar.
std::string BrowserURL(std::string_view text);
// Whether typed text is an address rather than a search.
bool IsAddress(std::string_view text);
// The host of an address, port kept, without a leading "www.".
std::string URLHost(std::string_view raw);

// Internal, exposed for tests.
bool isTitleGlyph(char32_t r);
bool looksLikePath(std::string_view t);
bool consoleTitle(std::string_view t);
bool hasScheme(std::string_view text);
bool localHost(std::string_view host);

}  // namespace dravo::proto
