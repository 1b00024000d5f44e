// One pane record of a daemon row, with the unread memory of finished agents.

#include "internal/dravo/client/keeper.h"
#include "internal/gitstate/gitstate.h"

namespace dravo::client {

// Takes a title for a prompt when an '@' after the first character comes before the first ':'.
// "me@box:~/src" passes ('@' at 2, ':' at 6); "note: a@b" fails, its colon at 4 coming before the
// '@' at 7.
bool looksLikePrompt(std::string_view title) {
  size_t at = title.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  size_t colon = title.find(':');
  return colon != std::string_view::npos && colon > at;
}

proto::Pane stateKeeper::pane(const windowRow& w) {
  proto::Pane p;
  p.Status = std::string(proto::kIdle);
  p.Progress = -1;
  p.ID = w.ID;
  p.Title = w.DisplayName.empty() ? w.Title : w.DisplayName;
  p.URL = w.URL;
  p.Dir = w.Cwd;
  p.Cols = w.Width;
  p.Rows = w.Height;
  p.PID = w.PID;
  p.Process = w.Foreground;
  if (p.Process.empty() && !p.Title.empty() && !p.Title.starts_with("Terminal ") &&
      !looksLikePrompt(p.Title)) {
    p.Process = p.Title;
  }
  p.Running = !w.Foreground.empty();
  p.Agent = w.Harness;
  p.Message = w.AgentMsg;
  p.Kind = w.AgentKind;
  p.Since = w.AgentAt / 1000000;
  p.Host = w.Host;
  p.Named = !w.CustomName.empty();

  // Has to be tested before the plain working branch, which would match the same row.
  if (w.Agent == "working" && w.AgentReason == "silent") {
    // A silent agent shows as idle.
  } else if (w.Agent == "working") {
    p.Status = std::string(proto::kWorking);
  } else if (w.Agent == "needs_input") {
    p.Status = std::string(proto::kWaiting);
    p.Unread = true;
  } else if (w.Agent == "errored") {
    p.Status = std::string(proto::kError);
    p.Unread = true;
  } else if (w.Agent == "done") {
    std::lock_guard lock(mu);
    // try_emplace stores true only when the ID has no entry yet, so a stored false stays false
    // however often the done row is read.
    auto [it, fresh] = unread.try_emplace(w.ID, true);
    p.Unread = it->second;
  } else {
    std::lock_guard lock(mu);
    // Forgetting the entry makes the next done for this ID count as unread again.
    unread.erase(w.ID);
  }

  if (!p.Dir.empty()) {
    if (auto g = kelvo::gitstate::Read(p.Dir)) {
      proto::GitInfo gi;
      gi.Root = g->Root;
      gi.Upstream = g->Upstream;
      gi.Ahead = static_cast<int>(g->Ahead);
      gi.Behind = static_cast<int>(g->Behind);
      if (g->Detached) {
        gi.Head = g->Branch;
      } else {
        gi.Branch = g->Branch;
      }
      p.Git = std::move(gi);
    }
  }

  for (const base::json::Value& obj : w.Program) {
    proto::Record r;
    r.Progress = -1;
    // A record that does not decode is dropped and the rest are still kept.
    if (base::json::FromValue(obj, r)) p.Records.push_back(std::move(r));
  }

  // Comes last so that an exit replaces the status chosen from the agent state.
  if (w.Exited && w.KeepOpen) {
    p.Status = std::string(proto::kExited);
    // A positive signal wins over the exit code: signal 9 gives 137.
    p.ExitCode = w.Signal > 0 ? 128 + w.Signal : w.ExitCode;
  }
  return p;
}

}  // namespace dravo::client
