/*
 * Maps the daemon's JSON onto plain structs, with a BASE_JSON_FIELDS list after a struct tying its
 * fields to their wire keys. Several keys differ from the field names, so those lists, not the
 * names, are the contract with the daemon. Most structs here only carry data. treeInfo has no such
 * list: it gathers a stored tree, a layoutState and workspace details, and its const methods
 * derive layouts from them, taking the window rows and the focus as arguments where needed.
 */
#pragma once

// The daemon's rows that states are built from, and the per-session tree information read
// with them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "internal/dravo/proto/proto.h"
#include "internal/layout/bsp.h"
#include "internal/layout/master.h"
#include "internal/layout/rect.h"
#include "internal/layout/scrolling.h"

namespace dravo::client {

namespace layout = kelvo::layout;
using layout::Rect;

struct sessionWorktree {
  std::string Repo;
  std::string RepoRoot;
  std::string Branch;
  std::string Path;
  bool Main = false;
};
BASE_JSON_FIELDS(sessionWorktree, (Repo, "repo"), (RepoRoot, "repo_root"), (Branch, "branch"),
                 (Path, "path"), (Main, "main"))

// One element of the "sessions" list of "list-sessions".
struct sessionRow {
  std::string ID;
  std::string Name;
  std::string Dir;
  std::string Space;
  std::string DisplayName;
  int64_t Created = 0;
  int64_t LastActive = 0;
  int Width = 0;
  int Height = 0;
  // Optional, so that a session without a worktree can be told from one whose worktree record has
  // empty fields.
  std::optional<sessionWorktree> Worktree;
};
BASE_JSON_FIELDS(sessionRow, (ID, "id"), (Name, "name"), (Dir, "dir"), (Space, "space"),
                 (DisplayName, "display_name"), (Created, "created"),
                 (LastActive, "last_active"), (Width, "width"), (Height, "height"),
                 (Worktree, "worktree"))

// One element of the "windows" list of "list-windows": one row per pane.
struct windowRow {
  // Read from "window_id", while the ID of a sessionRow is read from plain "id". The PTY has an id
  // of its own in the next field, and the two must not be mixed up.
  std::string ID;
  std::string PTY;
  std::string Title;
  std::string DisplayName;
  std::string Name;
  std::string CustomName;
  std::string Cwd;
  int Width = 0;
  int Height = 0;
  int PID = 0;
  bool Focused = false;
  bool Minimized = false;
  bool Zoomed = false;
  bool Floating = false;
  bool Scratch = false;
  std::string ScratchName;
  std::string Rail;
  int Workspace = 0;
  int X = 0;
  int Y = 0;
  // Holds "agent_state", although the field name says just Agent; AgentAt belongs to it and is
  // read from "agent_state_at".
  std::string Agent;
  std::string AgentMsg;
  std::string AgentKind;
  int64_t AgentAt = 0;
  std::string AgentReason;
  std::string Harness;
  std::string Foreground;
  std::string Host;
  // Kept as generic JSON values, so this header fixes no shape for the elements and code that
  // reads them has to check what it finds.
  std::vector<base::json::Value> Program;
  bool Exited = false;
  // Zero is also the default, so the number means something only together with Exited: 0 with
  // Exited false is no exit status.
  int ExitCode = 0;
  int Signal = 0;
  bool KeepOpen = false;
  std::string URL;  // a browser pane's page; empty for a terminal
};
BASE_JSON_FIELDS(windowRow, (ID, "window_id"), (PTY, "pty_id"), (Title, "title"),
                 (DisplayName, "display_name"), (Name, "name"), (CustomName, "custom_name"),
                 (Cwd, "cwd"), (Width, "width"), (Height, "height"), (PID, "pid"),
                 (Focused, "focused"), (Minimized, "minimized"), (Zoomed, "zoomed"),
                 (Floating, "floating"), (Scratch, "scratch"), (ScratchName, "scratch_name"),
                 (Rail, "rail"), (Workspace, "workspace"), (X, "x"), (Y, "y"),
                 (Agent, "agent_state"), (AgentMsg, "agent_message"), (AgentKind, "agent_kind"),
                 (AgentAt, "agent_state_at"), (AgentReason, "agent_reason"),
                 (Harness, "agent_harness"), (Foreground, "foreground_cmd"), (Host, "host"),
                 (Program, "program_status"), (Exited, "exited"), (ExitCode, "exit_code"),
                 (Signal, "signal"), (KeepOpen, "keep_open"), (URL, "url"))

// The whole "list-windows" reply.
struct windowsReply {
  std::vector<windowRow> windows;
  // Read from "focused_window_id", so it is to be matched with windowRow::ID. The rows carry a
  // Focused flag of their own besides.
  std::string focused;
  int current = 0;
  std::string shell;
};
BASE_JSON_FIELDS(windowsReply, (windows, "windows"), (focused, "focused_window_id"),
                 (current, "current_workspace"), (shell, "shell"))

struct boxRect {
  int X = 0;
  int Y = 0;
  int W = 0;
  int H = 0;
  // Compares all members, so a field added later takes part in the comparison without a change
  // here.
  bool operator==(const boxRect&) const = default;
};
BASE_JSON_FIELDS(boxRect, (X, "x"), (Y, "y"), (W, "w"), (H, "h"))

struct masterState {
  std::string Position;
  int Count = 0;
  bool NoGrid = false;
  double Ratio = 0;
  double StackRatio = 0;
  layout::MasterSplits Splits;
};
BASE_JSON_FIELDS(masterState, (Position, "position"), (Count, "count"), (NoGrid, "no_grid"),
                 (Ratio, "ratio"), (StackRatio, "stack_ratio"), (Splits, "splits"))

struct SerializedScrollColumn {
  std::vector<std::string> Windows;
  double Proportion = 0;
  int FixedWidth = 0;
  int Active = 0;
  bool operator==(const SerializedScrollColumn&) const = default;
};
// The three omitempty fields are left out when zero, and their defaults are zero, so an omitted
// field reads back as the same value. A column with one window and zeros elsewhere is written as
// its "windows" list alone and still compares equal after reading. Giving one of these fields
// another default would break that.
BASE_JSON_FIELDS(SerializedScrollColumn, (Windows, "windows"),
                 (Proportion, "proportion", omitempty), (FixedWidth, "fixed_width", omitempty),
                 (Active, "active", omitempty))

struct scrollState {
  std::vector<SerializedScrollColumn> Columns;
  // Optional, since 0 is a possible position and must stay distinct from no stored viewport.
  std::optional<int> ViewportX;
  int ColumnWidth = 0;
};
BASE_JSON_FIELDS(scrollState, (Columns, "columns"), (ViewportX, "viewport_x", omitempty),
                 (ColumnWidth, "column_width"))

struct layoutState {
  std::string Mode;
  bool Tiling = false;
  boxRect Box;
  int Gap = 0;
  masterState Master;
  scrollState Scroll;
  // Ordered by key, not by value: walking the map does not give the stacking order.
  std::map<std::string, int> Z;
  std::vector<std::string> Unplaced;
};
BASE_JSON_FIELDS(layoutState, (Mode, "mode"), (Tiling, "tiling"), (Box, "box"), (Gap, "gap"),
                 (Master, "master"), (Scroll, "scroll"), (Z, "z"), (Unplaced, "unplaced"))

// The parameters of "subscribe": the event types wanted.
struct subscribeParams {
  std::vector<std::string> types;
};
BASE_JSON_FIELDS(subscribeParams, (types, "types"))

// The daemon's tree record has the same keys as the tiling's stored form.
using sessionNode = layout::SerializedNode;
using sessionTreeRecord = layout::SerializedBSPTree;

struct treeInfo {
  int ws = 0;
  // Empty when there is no tree record, which is different from a record without nodes.
  std::optional<sessionTreeRecord> tree;
  // Goes from number to string. bspResult pairs a map of this shape with nums, which goes from
  // string to number.
  std::map<int, std::string> leaves;
  layoutState ls;
  Rect grid;
  bool useTree = false;
  bool tui = false;
  int numWS = 9;
  std::map<int, std::string> wsNames;
  // A vector, because the sequence itself is the information; wsNames sorts by number and cannot
  // express it.
  std::vector<int> wsOrder;
  std::string zoomByTUI;

  // The methods from here on are const and return their results by value, so calling one does not
  // alter the fields another reads.
  std::string mode() const;
  std::string tiledMode() const;
  Rect bounds() const;
  struct bspResult {
    layout::BSPTree tree;
    std::map<int, std::string> leaves;
    std::map<std::string, int> nums;
  };
  bspResult bspTree() const;
  layout::MasterParams masterParams() const;
  struct stripResult {
    layout::ScrollingLayout sl;
    std::vector<std::string> ids;
    int screenWidth = 0;
  };
  // The rows and the focus are borrowed for the call, while ids in the result holds strings of its
  // own and may outlive the rows.
  stripResult strip(const std::vector<windowRow>& wins, std::string_view focus) const;
  proto::Arrange arrange(const std::vector<windowRow>& wins, std::string_view focus) const;
};

}  // namespace dravo::client
