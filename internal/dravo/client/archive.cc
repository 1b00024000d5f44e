// Ended agent conversations with the user's archive marks, and the closing of exited panes.

#include "internal/dravo/client/archive.h"

#include <mutex>
#include <thread>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/stored.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/arrange.h"

namespace dravo::client {

namespace {

std::mutex& archivedMu() {
  static auto* mu = new std::mutex();
  return *mu;
}

// Far above any number of marks a person makes; a larger file is no archive of ours.
constexpr size_t kMaxArchiveBytes = 4 << 20;

// Read under archivedMu; anything unreadable (a pipe, a device, an oversized file included)
// is an empty archive, and a file of that kind is kept aside and said before a mark replaces it.
// mayWrite tells whether a write may take the file's place.
std::map<std::string, bool> readArchive(bool* mayWrite = nullptr) {
  std::map<std::string, bool> m;
  base::StoredFile file(archivedPath(), kMaxArchiveBytes);
  auto text = file.Read();
  if (text) {
    if (auto st = base::json::Unmarshal(*text, m); !st) {
      m.clear();
      file.Unreadable(st.error());
    }
  }
  if (mayWrite != nullptr) *mayWrite = file.MayReplace();
  return m;
}

struct conversationRow {
  std::string harness;
  std::string id;
  std::string cwd;
  std::string title;
  std::string session;
  int64_t ended_at = 0;
};
BASE_JSON_FIELDS(conversationRow, (harness, "harness"), (id, "id"), (cwd, "cwd"),
                 (title, "title"), (session, "session"), (ended_at, "ended_at"))

struct conversationList {
  std::vector<conversationRow> conversations;
};
BASE_JSON_FIELDS(conversationList, (conversations, "conversations"))

struct newSessionReply {
  std::string session;
  std::string session_id;
};
BASE_JSON_FIELDS(newSessionReply, (session, "session"), (session_id, "session_id"))

}  // namespace

std::string appAgent(std::string_view harness) {
  return harness == "claude-code" ? "claude" : std::string(harness);
}

std::string daemonHarness(std::string_view agent) {
  return agent == "claude" ? "claude-code" : std::string(agent);
}

std::string archivedPath() { return base::filepath::Join({proto::Dir(), "archived.json"}); }

std::map<std::string, bool> archivedSet() {
  std::lock_guard lock(archivedMu());
  return readArchive();
}

void setArchived(std::string_view agent, std::string_view id, bool on) {
  std::string key = std::string(agent) + "/" + std::string(id);
  std::lock_guard lock(archivedMu());
  bool mayWrite = false;
  std::map<std::string, bool> m = readArchive(&mayWrite);
  // A pipe or a folder in the archive's place stays, and so the mark is not kept.
  if (!mayWrite) return;
  auto it = m.find(key);
  bool now = it != m.end() && it->second;
  if (now == on) return;
  if (on) {
    m[key] = true;
  } else {
    m.erase(key);
  }
  auto text = base::json::Marshal(m);
  if (!text) return;
  // A lost mark is the worst that can happen: the write goes through a temporary file so a
  // crash never leaves half an archive.
  (void)base::WritePrivateFile(archivedPath(), *text);
}

base::Result<std::vector<proto::Conversation>> Client::conversations() {
  auto raw = verb("list-conversations");
  if (!raw) {
    if (raw.error().As<OldDaemonError>() != nullptr) return std::vector<proto::Conversation>{};
    return base::Err(raw.error());
  }
  conversationList list;
  TRY(base::json::Unmarshal(raw->text, list));
  std::map<std::string, bool> archive = archivedSet();
  std::vector<proto::Conversation> out;
  for (const conversationRow& r : list.conversations) {
    proto::Conversation c;
    c.Agent = appAgent(r.harness);
    c.ID = r.id;
    c.Dir = r.cwd;
    c.Title = r.title;
    c.Name = r.session;
    c.Started = r.ended_at;
    c.Updated = r.ended_at;
    auto it = archive.find(c.Agent + "/" + c.ID);
    c.Archived = it != archive.end() && it->second;
    out.push_back(std::move(c));
  }
  return out;
}

base::Result<proto::Session> Client::resumeConversation(const proto::ConversationParams& p) {
  base::json::Raw raw = TRY(verb("new-session", base::json::Object{{"window", false}}));
  newSessionReply ns;
  (void)base::json::Unmarshal(raw.text, ns);
  auto r = verb("resume-agent", base::json::Object{{"session", ns.session},
                                                   {"conversation", p.ID},
                                                   {"harness", daemonHarness(p.Agent)}});
  if (!r) {
    // No empty session is left behind.
    (void)verb("kill-session", base::json::Object{{"session", ns.session}});
    return base::Err(r.error());
  }
  setArchived(p.Agent, p.ID, false);
  return sessionNamed(ns.session, ns.session_id);
}

exitedResult Client::exitedIn(const std::vector<windowRow>& wins, int shown) {
  std::lock_guard lock(st_->mu);
  exitedResult out;
  bool visible = false;
  size_t stays = 0;
  for (const windowRow& w : wins) {
    bool exited = w.Exited || st_->exits.contains(w.ID);
    if (!exited || w.KeepOpen) {
      ++stays;
      if (w.Workspace == shown && !w.Scratch && w.Rail.empty() && !w.Minimized) visible = true;
      continue;
    }
    out.gone.push_back(w.ID);
  }
  out.hide = visible && !out.gone.empty();
  out.end = !out.gone.empty() && stays == 0;
  return out;
}

std::vector<reapJob> Client::reapKept(std::vector<reapJob> jobs) {
  std::vector<reapJob> kept;
  {
    std::lock_guard lock(st_->mu);
    for (reapJob& j : jobs) {
      bool fresh = false;
      for (const std::string& w : j.windows) {
        if (st_->closing.insert(w).second) fresh = true;
      }
      if (fresh) kept.push_back(std::move(j));
    }
  }
  return kept;
}

void Client::reap(std::vector<reapJob> jobs) {
  for (reapJob& j : reapKept(std::move(jobs))) {
    std::thread([self = shared_from_this(), j = std::move(j)] {
      if (j.end) {
        (void)self->verb("kill-session", base::json::Object{{"session", j.session}});
        return;
      }
      for (const std::string& w : j.windows) {
        (void)self->verb("close-window",
                         base::json::Object{{"session", j.session}, {"window", w}});
      }
    }).detach();
  }
}

}  // namespace dravo::client
