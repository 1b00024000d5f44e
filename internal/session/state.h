#pragma once

// Small helpers on the session state records the client shares with the daemon.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"

namespace kelvo::session {

// An agent's state: "working", "needs_input", "errored", "done", "idle", "unknown" or empty.
struct AgentState {
  std::string value;

  AgentState() = default;
  AgentState(std::string v) : value(std::move(v)) {}  // NOLINT: a text type
  AgentState(const char* v) : value(v) {}              // NOLINT

  // The state, or "none" when it is empty.
  std::string Name() const;
  // True for "needs_input" and "errored".
  bool NeedsYou() const;
  // "resting", "unknown", "working", "waiting" or "none".
  std::string Activity() const;
  bool operator==(const AgentState&) const = default;
};
base::json::Value ToJSON(const AgentState& s);
base::Status FromJSON(const base::json::Value& v, AgentState& s);

// One pane of a session (only the fields these helpers use).
struct WindowState {
  std::string ScratchName;
  session::AgentState AgentState;
  std::string AgentReason;

  // ScratchName, or "scratch" when it is empty.
  std::string ScratchKey() const;
  // "unknown" for a working agent whose reason is "silent"; otherwise the state.
  session::AgentState ShownAgentState() const;
};
BASE_JSON_FIELDS(WindowState, (ScratchName, "scratch_name"), (AgentState, "agent_state"),
                 (AgentReason, "agent_reason"))

struct WindowMove {
  std::string Window;
  std::string Other;
  bool Away = false;
  bool operator==(const WindowMove&) const = default;
};

struct SessionState {
  std::vector<WindowMove> WindowMoves;  // oldest first; not serialised
  std::map<int64_t, int64_t> WorkspaceTabKeys;
  int64_t NumWorkspaces = 0;

  // The newest move of the window, when there is one.
  std::pair<WindowMove, bool> LastWindowMove(std::string_view window) const;
  // The workspace's tab key, or the workspace number itself.
  int64_t WorkspaceTabKey(int64_t workspace) const;
  // The first workspace, 1 to NumWorkspaces (9 when not positive), whose key matches; 0 when
  // none does.
  int64_t WorkspaceForTabKey(int64_t key) const;
};
BASE_JSON_FIELDS(SessionState, (WorkspaceTabKeys, "workspace_tab_keys"),
                 (NumWorkspaces, "num_workspaces"))

// One side of a file transfer.
struct Endpoint {
  std::string Host;
  std::string Path;
  // "host:path", or the path alone when there is no host.
  std::string String() const;
};
BASE_JSON_FIELDS(Endpoint, (Host, "host", omitempty), (Path, "path"))

// Names that mean this machine: "localhost", the host and computer names (trimmed, lower
// case) and, with shortName, the host name up to its first ".".
std::set<std::string> hostNameSet(std::string_view hostname, std::string_view computerName,
                                  bool shortName);

// Whether a fan-out name can become part of a git branch name.
bool FanNameRefOK(std::string_view name);

}  // namespace kelvo::session
