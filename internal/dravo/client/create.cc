// New sessions, new panes beside others, zoom, and the extra environment of new panes.

#include <mutex>

#include "base/format.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/methods.h"

namespace dravo::client {

namespace {

struct newSessionReply {
  std::string session;
  std::string session_id;
};
BASE_JSON_FIELDS(newSessionReply, (session, "session"), (session_id, "session_id"))

std::mutex envMu;
// Replaced whole on every change, so a map handed out never changes.
std::shared_ptr<const std::map<std::string, std::string>>& envMap() {
  // Allocated once and never freed, so late calls at exit still find it. It starts as an empty
  // map, which lets readers follow the pointer without a null check.
  static auto* m = new std::shared_ptr<const std::map<std::string, std::string>>(
      std::make_shared<const std::map<std::string, std::string>>());
  return *m;
}

base::json::Value envValue(const std::map<std::string, std::string>& env) {
  base::json::Object o;
  for (const auto& [k, v] : env) o[k] = base::json::Value(v);
  return base::json::Value(std::move(o));
}

base::json::Value textList(const std::vector<std::string>& items) {
  base::json::Array a;
  for (const auto& s : items) a.emplace_back(s);
  return base::json::Value(std::move(a));
}

// The preselected direction of a split.
int splitDir(std::string_view d) {
  if (d == "left") return layout::kPreselectLeft;
  if (d == "right") return layout::kPreselectRight;
  if (d == "up") return layout::kPreselectUp;
  if (d == "down") return layout::kPreselectDown;
  return layout::kPreselectNone;
}

// The result points into the session passed in, so it is valid only while that session lives and
// its lists stay unchanged.
const proto::Pane* findPane(const proto::Session& s, std::string_view id) {
  for (const auto* list : {&s.Panes, &s.Others, &s.Scratch}) {
    for (const proto::Pane& p : *list) {
      if (p.ID == id) return &p;
    }
  }
  return nullptr;
}

}  // namespace

const base::Error& ErrNeedsTUI() {
  static const base::Error& e = *new base::Error("this action needs the kelvo TUI on the session");
  return e;
}

// Each entry is cut at its first "=", so "A=b=c" sets A to "b=c". Entries with no "=" or no name
// are skipped, and a later duplicate wins. The map is filled before the lock is taken.
void SetPaneEnv(const std::vector<std::string>& kvs) {
  auto m = std::make_shared<std::map<std::string, std::string>>();
  for (const std::string& kv : kvs) {
    size_t eq = kv.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    (*m)[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  std::lock_guard lock(envMu);
  envMap() = std::move(m);
}

// Null stands for an empty environment, so callers leave "env" out of their arguments. The map can
// be read after the lock is released because a change installs a new one.
std::shared_ptr<const std::map<std::string, std::string>> paneEnv() {
  std::lock_guard lock(envMu);
  if (envMap()->empty()) return nullptr;
  return envMap();
}

// Sends only the fields that were filled in, files the new session under its space, then answers
// with the session as a newly built state shows it.
base::Result<proto::Session> Client::create(const CreateParams& p) {
  base::json::Object args{{"window", true}};
  if (!p.Name.empty()) args["name"] = p.Name;
  if (!p.Dir.empty()) args["cwd"] = p.Dir;
  if (!p.Command.empty()) args["command"] = textList(p.Command);
  if (!p.URL.empty()) args["url"] = p.URL;
  // The daemon checks out the new branch in a folder of its own, from base or its default.
  if (!p.Worktree.empty()) args["worktree"] = p.Worktree;
  if (!p.Worktree.empty() && !p.Base.empty()) args["base"] = p.Base;
  // The environment is added only when the client has no host name, so this machine's variables
  // are not sent for another one.
  if (auto env = paneEnv(); env && host_.empty()) args["env"] = envValue(*env);
  if (p.Cols > 0 && p.Rows > 0) {
    args["width"] = p.Cols;
    args["height"] = p.Rows;
  }
  base::json::Raw raw = TRY(verb("new-session", args));
  newSessionReply ns;
  if (!base::json::Unmarshal(raw.text, ns)) ns = {};
  std::string space = p.Project;
  // With host "box", the project "box/web" becomes the space "web".
  if (!host_.empty() && space.starts_with(host_ + "/")) space = space.substr(host_.size() + 1);
  // The session exists by now, so a failure to file it is not treated as a failure to create it.
  if (!space.empty() && space != "sessions") {
    (void)verb("set-session-space", base::json::Object{{"session", ns.session}, {"space", space}});
  }
  return sessionNamed(ns.session, ns.session_id);
}

// The target may be a session or a pane. With the TUI attached, a plain split goes to the daemon
// as split-window, or as a focus change followed by new-window. Without it, the wanted place is
// noted in the keeper and new-window does the rest.
base::Result<proto::Session> Client::split(const CreateParams& p) {
  stateKeeper::found f = p.Split.empty() ? stateKeeper::found{} : st_->lookup(p.Split);
  if (!f.ok) return base::Err("no such session or pane");
  const std::string& sid = f.session;
  std::string beside = p.Split == sid ? "" : p.Split;

  base::json::Object args{{"session", f.name}};
  std::string dir = p.Dir;
  // A new pane starts in the folder of the pane beside it, unless another host is named, where
  // that path may mean nothing.
  if (dir.empty() && !beside.empty() && p.Host.empty()) dir = paneDir(sid, beside);
  if (!p.Host.empty()) args["host"] = p.Host;
  if (!dir.empty()) args["cwd"] = dir;
  if (!p.Command.empty()) args["command"] = textList(p.Command);
  if (!p.URL.empty()) args["url"] = p.URL;
  if (auto env = paneEnv(); env && host_.empty() && p.Host.empty()) args["env"] = envValue(*env);

  treeInfo ti;
  {
    std::lock_guard lock(st_->mu);
    if (auto it = st_->trees.find(sid); it != st_->trees.end()) ti = it->second;
    // When the target was the session itself, the focused window stands in for the pane to split.
    if (beside.empty()) {
      if (auto it = st_->shown.find(sid); it != st_->shown.end()) {
        for (const windowRow& w : it->second) {
          if (w.Focused) beside = w.ID;
        }
      }
    }
  }

  if (ti.tui && !beside.empty() && p.Command.empty() && p.URL.empty() && p.Ratio == 0 && p.Host.empty()) {
    if (!p.Direction.empty() && ti.useTree) {
      // This call carries just a session, a window and a side, so a split with a command, a URL or
      // a host does not come here. If it fails, the code falls through to focus-window and
      // new-window.
      auto r = verb("split-window", base::json::Object{{"session", f.name},
                                                       {"window", beside},
                                                       {"side", p.Direction}});
      if (r) return sessionNamed(f.name, sid);
    }
    // The daemon opens the new pane beside the focused one.
    (void)verb("focus-window", base::json::Object{{"session", f.name}, {"window", beside}});
  } else if (!ti.tui && !beside.empty()) {
    std::lock_guard lock(st_->mu);
    // Noted before new-window is sent, so the place is already on record when the pane appears. A
    // second split of the same session replaces the entry.
    st_->pending[sid] = pendingSplit{beside, splitDir(p.Direction), st_->clock->Now()};
  }

  if (p.Cols > 0 && p.Rows > 0 && p.Host.empty()) {
    args["cols"] = p.Cols;
    args["rows"] = p.Rows;
  }
  auto r = verb("new-window", args);
  if (!r && r.error().HasCode("invalid_params") && args.contains("cols")) {
    // An older daemon takes no size for a new pane.
    args.erase("cols");
    args.erase("rows");
    r = verb("new-window", args);
  }
  if (!r) return base::Err(r.error());
  return sessionNamed(f.name, sid);
}

// Works as a toggle: asking for the pane that is already zoomed zooms out. With the TUI the daemon
// is told to do it; otherwise only the keeper's own record changes.
base::Status Client::zoom(const std::string& sid, const std::string& pane) {
  treeInfo ti;
  std::string zoomed;
  std::string name;
  {
    std::lock_guard lock(st_->mu);
    if (auto it = st_->trees.find(sid); it != st_->trees.end()) ti = it->second;
    // The TUI's own zoom takes precedence; the keeper's record counts only when the TUI reports
    // none.
    zoomed = ti.zoomByTUI;
    if (zoomed.empty()) {
      if (auto it = st_->zoom.find(sid); it != st_->zoom.end()) zoomed = it->second;
    }
    if (auto it = st_->sessionName.find(sid); it != st_->sessionName.end()) name = it->second;
  }
  if (ti.tui) {
    // ToggleZoom is sent without a window, so the focus has to move first; if that fails, the
    // command is not sent.
    auto toggle = [&](const std::string& w) -> base::Status {
      TRY(verb("focus-window", base::json::Object{{"session", name}, {"window", w}}));
      TRY(verb("run-command", base::json::Object{{"session", name}, {"command", "ToggleZoom"}}));
      return base::Ok();
    };
    // The terminal zooms one pane at a time: the zoomed one is let go first.
    if (!zoomed.empty() && zoomed != pane) TRY(toggle(zoomed));
    // With a zoomed, asking for a toggles once and ends with no zoom; asking for c toggles a off,
    // then c on.
    return toggle(pane);
  }
  {
    std::lock_guard lock(st_->mu);
    if (pane == zoomed) {
      st_->zoom.erase(sid);
    } else {
      st_->zoom[sid] = pane;
    }
  }
  kickState();
  return base::Ok();
}

// Builds a new state instead of reading the stored one, which may predate the change just made. A
// session matches by id or by the daemon's name for it, and the first match in state order is
// returned.
base::Result<proto::Session> Client::sessionNamed(std::string_view name, std::string_view id) {
  proto::State st = TRY(st_->build());
  std::lock_guard lock(st_->mu);
  for (const proto::Session& s : st.Sessions) {
    if (s.ID == id) return s;
    auto it = st_->sessionName.find(s.ID);
    if (it != st_->sessionName.end() && it->second == name) return s;
  }
  return base::Err(base::Errorf("the session %q did not appear", name));
}

// Copies the state pointer under the lock and searches without it; the copy keeps that state alive
// even if the keeper moves on to another. An unknown session or pane gives an empty string, and
// the split then sends no "cwd".
std::string Client::paneDir(std::string_view sid, std::string_view pane) {
  std::shared_ptr<const proto::State> st;
  {
    std::lock_guard lock(st_->mu);
    st = st_->state;
  }
  if (!st) return "";
  for (const proto::Session& s : st->Sessions) {
    if (s.ID != sid) continue;
    const proto::Pane* p = findPane(s, pane);
    return p ? p->WorkDir() : "";
  }
  return "";
}

}  // namespace dravo::client
