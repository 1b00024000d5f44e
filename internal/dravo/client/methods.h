#pragma once

// Parameter records of the session, pane, project and create app methods, the error of a
// command that needs the multiplexer's own interface, and the extra environment of new panes.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "internal/dravo/proto/proto.h"

namespace dravo::client {

// "this action needs the kelvo TUI on the session"
const base::Error& ErrNeedsTUI();

// The refusal of an app method that the kelvo daemon cannot carry out yet ("restart"), or
// none: what calling it answers, so that the app can say so before it is chosen.
std::optional<base::Error> Unavailable(std::string_view method);

struct VerbParams {
  std::string Verb;
  std::string Session;
  base::json::Object Args;
};
BASE_JSON_FIELDS(VerbParams, (Verb, "verb"), (Session, "session", omitempty),
                 (Args, "args", omitempty))

struct ViewParams {
  std::string ID;
};
BASE_JSON_FIELDS(ViewParams, (ID, "id"))

struct IDParams {
  std::string ID;
};
BASE_JSON_FIELDS(IDParams, (ID, "id"))

struct FocusParams {
  std::string Session;
  std::string Pane;
};
BASE_JSON_FIELDS(FocusParams, (Session, "session"), (Pane, "pane"))

struct GridParams {
  int64_t Cols = 0;
  int64_t Rows = 0;
};
BASE_JSON_FIELDS(GridParams, (Cols, "cols"), (Rows, "rows"))

struct LayoutParams {
  std::string Session;
  proto::LayoutPtr Layout;
};
BASE_JSON_FIELDS(LayoutParams, (Session, "session"), (Layout, "layout"))

struct CloseParams {
  std::string ID;
  bool RemoveWorktree = false;
  bool Force = false;
};
BASE_JSON_FIELDS(CloseParams, (ID, "id"), (RemoveWorktree, "removeWorktree", omitempty),
                 (Force, "force", omitempty))

struct RenameParams {
  std::string ID;
  std::string Name;
  std::string By;
};
BASE_JSON_FIELDS(RenameParams, (ID, "id"), (Name, "name"), (By, "by", omitempty))

struct NoteParams {
  std::string Session;
  std::string Pane;
  std::string Note;
};
BASE_JSON_FIELDS(NoteParams, (Session, "session"), (Pane, "pane", omitempty), (Note, "note"))

struct CommandParams {
  std::string Session;
  std::string Command;
};
BASE_JSON_FIELDS(CommandParams, (Session, "session"), (Command, "command"))

struct ScratchParams {
  std::string Session;
  std::string Dir;
  std::string From;
};
BASE_JSON_FIELDS(ScratchParams, (Session, "session"), (Dir, "dir", omitempty),
                 (From, "from", omitempty))

struct WorkspaceParams {
  std::string Session;
  std::string Pane;
  int64_t Workspace = 0;
};
BASE_JSON_FIELDS(WorkspaceParams, (Session, "session"), (Pane, "pane", omitempty),
                 (Workspace, "workspace"))

struct NameWorkspaceParams {
  std::string Session;
  int64_t Workspace = 0;
  std::string Name;
};
BASE_JSON_FIELDS(NameWorkspaceParams, (Session, "session"), (Workspace, "workspace"),
                 (Name, "name"))

struct ProjectParams {
  std::string ID;
  std::string Name;
  std::string Dir;
};
BASE_JSON_FIELDS(ProjectParams, (ID, "id", omitempty), (Name, "name", omitempty),
                 (Dir, "dir", omitempty))

struct MoveParams {
  std::string ID;
  std::string Project;
  int64_t Index = 0;
};
BASE_JSON_FIELDS(MoveParams, (ID, "id"), (Project, "project", omitempty), (Index, "index"))

struct PageParams {
  std::string ID;
  std::string URL;
  std::string Title;
};
BASE_JSON_FIELDS(PageParams, (ID, "id"), (URL, "url"), (Title, "title", omitempty))

// A new session, or a new pane beside another.
struct CreateParams {
  std::string Split;
  std::string Direction;
  double Ratio = 0;
  std::string Project;
  std::string Name;
  std::string Dir;
  std::vector<std::string> Command;
  std::vector<std::string> Env;
  std::string URL;
  std::string After;
  int64_t Cols = 0;
  int64_t Rows = 0;
  std::string Worktree;
  std::string Base;
  std::string Host;
};
BASE_JSON_FIELDS(CreateParams, (Split, "split", omitempty), (Direction, "direction", omitempty),
                 (Ratio, "ratio", omitempty), (Project, "project", omitempty),
                 (Name, "name", omitempty), (Dir, "dir", omitempty),
                 (Command, "command", omitempty), (Env, "env", omitempty),
                 (URL, "url", omitempty), (After, "after", omitempty),
                 (Cols, "cols", omitempty), (Rows, "rows", omitempty),
                 (Worktree, "worktree", omitempty), (Base, "base", omitempty),
                 (Host, "host", omitempty))

// Sets the variables the app adds to every pane it creates on its own machine, from items
// NAME=value; items without "=" or without a name are skipped, a later name wins.
void SetPaneEnv(const std::vector<std::string>& kvs);
// The variables, or nullptr when there are none. The map never changes once handed out.
std::shared_ptr<const std::map<std::string, std::string>> paneEnv();

}  // namespace dravo::client
