// Starting the open sheet: its checks, the request on a fresh connection to the chosen
// machine, the windows of a fan-out named on the person's behalf, and the outcome.

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>

#include "base/xdg.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/session/verb_client.h"

namespace dravo::app {

namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// Reads an optional string: a missing value and one of another type both come back empty, so
// callers need no checks of their own.
std::string textOf(const base::json::Value* v) {
  if (v == nullptr || !v->IsString()) return {};
  auto s = v->AsString();
  return s ? *s : std::string();
}

// The reply of "start-agent" and "fan"; what does not decode stays empty.
struct startReply {
  // Each entry of sessions is a session name with its window id, in the order of the reply.
  std::string session, reason, group, promptStatus, windowID, taskID, taskNote;
  int64_t total = 0;
  bool ready = false;
  std::vector<std::pair<std::string, std::string>> sessions;
};

// Text that is not JSON gives a reply with all defaults, and a field of the wrong type keeps its
// default without spoiling the others.
startReply decodeReply(const std::string& text) {
  startReply r;
  base::json::Value v;
  if (!base::json::Unmarshal(text, v)) return r;
  r.session = textOf(v.Find("session"));
  r.reason = textOf(v.Find("reason"));
  r.group = textOf(v.Find("group"));
  r.promptStatus = textOf(v.Find("prompt_status"));
  r.windowID = textOf(v.Find("window_id"));
  r.taskNote = textOf(v.Find("task_note"));
  if (const base::json::Value* t = v.Find("task")) r.taskID = textOf(t->Find("id"));
  if (const base::json::Value* t = v.Find("total"); t != nullptr) {
    if (auto n = t->AsInt64()) r.total = *n;
  }
  if (const base::json::Value* t = v.Find("ready"); t != nullptr) {
    if (auto b = t->AsBool()) r.ready = *b;
  }
  if (const base::json::Value* list = v.Find("sessions"); list != nullptr && list->IsArray()) {
    for (const base::json::Value& e : list->array()) {
      // An entry lacking a field is kept with an empty string, so positions still match the names
      // made for the windows later.
      r.sessions.emplace_back(textOf(e.Find("session")), textOf(e.Find("window_id")));
    }
  }
  return r;
}

// The parameter a daemon refusal is about, when it is one.
std::string refusedParam(const base::Error& e) {
  // The daemon's error may be wrapped in others, so the chain of causes is walked. The first
  // VerbCallError found decides, even when it carries no hint.
  for (const base::Error* c = &e; c != nullptr; c = c->Cause()) {
    if (const auto* v = dynamic_cast<const kelvo::session::VerbCallError*>(&c->Detail())) {
      return v->hint() ? v->hint()->param : std::string();
    }
  }
  return {};
}

// Takes one closing full stop off, so that the daemon's sentence can stand inside the sheet's own
// failure message.
std::string lessDot(std::string s) {
  s = spawnTrim(s);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

// Everything that can refuse the start comes first and leaves the sheet open with a notice. After
// that the choices are saved, the sheet is closed and the request runs in the background; its
// outcome comes back through update.
void App::spawnStart() {
  spawnSheet* s = ck.spawn.get();
  if (s == nullptr) return;
  // Puts the notice at a field and asks the view to focus it. The try counter restarts, so the
  // view gives this request its full number of frames.
  const auto fail = [s](std::string notice, spawnField at) {
    s->say(std::move(notice), at);
    s->focusField = at;
    s->focusAgain = true;
    s->focusTries = 0;
  };
  if (auto bad = spawnCheck(*s)) {
    fail(bad->first, bad->second);
    return;
  }
  const std::string host = s->targetHost();
  std::shared_ptr<client::Client> localCl = ckClient();
  std::shared_ptr<client::Client> target = localCl;
  if (!host.empty()) {
    // Host names are compared without regard to case, so a machine listed as "FAR" finds the host
    // named "far".
    const auto same = [&](const std::string& n) {
      return n.size() == host.size() && std::equal(n.begin(), n.end(), host.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
             });
    };
    for (size_t i = 1; i < hosts.size(); i++) {
      if (same(hosts[i]->name)) {
        // A known host that is not ready clears the target, so the request stops here with a
        // notice and does not fall back to the local client.
        target = hosts[i]->conn == connReady ? hosts[i]->cl : nullptr;
        break;
      }
    }
  }
  if (!target) {
    fail(loc::HostNotConnected(host.empty() ? loc::HostThisComputer() : host), sfMachine);
    return;
  }
  spawnTarget t;
  t.local = host.empty();
  t.path = spawnPath();
  if (!s->task.images.empty()) {
    // The cache's own folders are made private; the images' folder is checked below.
    const std::string cache = base::xdg::CacheHome();
    ::mkdir(cache.c_str(), 0700);
    ::mkdir((cache + "/dravo").c_str(), 0700);
    auto saved = spawnSaveImagesIn(spawnImageDir(), s->task.images, static_cast<int64_t>(time(nullptr)));
    if (!saved) {
      fail(loc::SpawnImagesNotSaved(saved.error().Message()), sfTask);
      return;
    }
    t.images = std::move(*saved);
  }
  const std::string task = spawnTrim(s->task.text);
  if (!s->worktree()) {
    t.name = spawnAgentName(task);
    t.sessionNamed = std::any_of(st.Sessions.begin(), st.Sessions.end(),
                                 [&](const proto::Session& x) { return x.Name == t.name; });
  }
  spawnRequest req = spawnBuild(*s, t);
  // In a folder the agent's name is known before the start, so its task and the selection are
  // recorded now. The windows of a worktree start are named after the reply, and their tasks are
  // recorded then.
  if (!s->worktree() && !t.name.empty()) {
    // A full map is emptied as a whole, so the new entry has room without any record of age.
    if (ck.spawnTasks.size() >= ckMapCap) ck.spawnTasks.clear();
    ck.spawnTasks[t.name] = spawnFlat(task);
    ck.selectName = t.name;
  }
  // Accepted.
  if (const spawnAgent* a = s->chosen()) ck.spawnLast = a->id;
  spawnSavePreset(*s, false);
  s->starting = true;
  s->notice.clear();
  const spawnSheet* sheet = s;
  const int64_t attempts = s->attempts;
  const std::string cmd = s->chosen() != nullptr ? s->chosen()->cmd : std::string();
  if (!s->worktree()) {
    toast(loc::SpawnStartingFolder(cmd));
  } else if (attempts == 1) {
    toast(loc::SpawnStartingWorktree(cmd));
  } else {
    toast(loc::SpawnStartingFan(attempts));
  }
  const std::string stem = s->worktree() ? spawnAgentName(task) : std::string();
  const std::string branch = spawnTrim(s->branch);
  const std::string cardID = s->card ? s->card->id : std::string();
  // Closing moves the sheet into the draft, which is where the next line takes it from.
  spawnClose();
  // The started sheet is held apart: it is not resumed, but a failure may bring it back.
  std::shared_ptr<spawnSheet> held(std::move(ck.spawnDraft));
  std::weak_ptr<App> weak = weak_from_this();
  // The call may block for up to 300 seconds, so it works on copies and a weak reference to the
  // app. App state is touched again inside update.
  go([weak, req = std::move(req), localCl, target, stem, branch, task, cardID, held, sheet, host] mutable {
    base::json::Object params = req.params;
    const bool withCard = params.count("task") != 0;
    if (withCard && localCl) {
      // The nonce comes from the local client even when the target is another machine, and it is
      // added just for a request that carries a card.
      if (auto n = localCl->HumanNonce()) params["human_nonce"] = *n;
    }
    auto raw = target->LongVerb(req.verb, params, 300s);
    std::string leftOut;
    if (!raw && withCard) {
      const std::string p = refusedParam(raw.error());
      // A refusal of the card alone should not stop the agent. When the hint names one of these
      // three parameters the request is sent once more without them, and the reason is kept for
      // the toast; other errors stand.
      if (p == "task" || p == "human_nonce" || p == "task_session") {
        leftOut = spawnFlat(raw.error().Message());
        params.erase("task");
        params.erase("human_nonce");
        params.erase("task_session");
        raw = target->LongVerb(req.verb, params, 300s);
      }
    }
    spawnStarted out;
    std::string err;
    std::map<std::string, std::string> named;
    if (!raw) {
      err = raw.error().Message();
    } else {
      const startReply r = decodeReply(raw->text);
      if (req.verb == "fan") {
        const std::vector<std::string> names = spawnWindowNames(stem, branch, r.sessions.size());
        for (size_t i = 0; i < r.sessions.size(); i++) {
          // A session without a window cannot be renamed, but it uses up its name: if the second
          // of three lacks one, the windows get the first and third names.
          if (r.sessions[i].second.empty()) continue;
          base::json::Object a{{"session", r.sessions[i].first}, {"window", r.sessions[i].second}, {"name", names[i]}};
          if (target->Verb("set-window", std::move(a), true)) named[names[i]] = spawnFlat(task);
        }
        // The key is host, session and window id joined by NUL characters, with an empty host for
        // this computer. The character '\0' is appended; a "\0" literal would add nothing.
        if (!r.sessions.empty()) out.selectKey = host + '\0' + r.sessions[0].first + '\0' + r.sessions[0].second;
        int64_t count = 1;
        // The count asked for picks the wording, while the total shown comes from the reply. A
        // missing count means one.
        if (auto c = req.params.find("count"); c != req.params.end()) count = c->second.AsInt64().value_or(1);
        out.text = count > 1 ? loc::SpawnStartedFan(r.total, r.group) : loc::SpawnStartedWorktree(branch);
      } else {
        if (!r.windowID.empty()) out.selectKey = host + '\0' + r.session + '\0' + r.windowID;
        // Not being ready counts as trouble only when the daemon gives a reason. An agent that did
        // start may still not have got its task, which is a warning of its own.
        if (r.ready || r.reason.empty()) {
          if (r.promptStatus.empty() || r.promptStatus == "sent") {
            out.text = loc::SpawnStartedIn(req.subject, r.session);
          } else {
            out.text = loc::SpawnTaskNotSent(req.subject);
            out.warn = true;
          }
        } else {
          out.text = loc::SpawnNotReady(req.subject);
          out.warn = true;
        }
      }
      if (!cardID.empty()) {
        // The card's fate is added in order of weight: left out by the retry, then held as the
        // reply says, then the daemon's note.
        if (!leftOut.empty()) {
          out.text += " " + loc::SpawnCardLeftOut(cardID, leftOut);
        } else if (!r.taskID.empty()) {
          out.text += " " + (req.verb == "fan" ? loc::SpawnFanOnCard(r.taskID) : loc::SpawnHoldsCard(r.taskID));
        } else if (!r.taskNote.empty()) {
          out.text += " " + spawnFlat(r.taskNote);
        }
      }
    }
    auto self = weak.lock();
    if (!self) return;
    self->update([self, held, sheet, err, out, named]() mutable {
      // Cleared first, so that a sheet brought back below does not return marked as starting.
      held->starting = false;
      if (!err.empty()) {
        const std::string text = loc::SpawnFailed(lessDot(err));
        self->toast(text);
        // A sheet or draft made in the meantime holds newer work, so the failed one does not
        // replace it and the toast alone reports the error.
        if (!self->ck.spawn && !self->ck.spawnDraft) {
          auto back = std::make_unique<spawnSheet>(std::move(*held));
          back->say(text, sfSheet);
          back->failed = true;
          self->ck.spawnDraft = std::move(back);
        }
        return;
      }
      for (auto& [k, v] : named) {
        if (self->ck.spawnTasks.size() >= ckMapCap) self->ck.spawnTasks.clear();
        self->ck.spawnTasks[k] = v;
      }
      self->applySpawnStarted(sheet, out);
    });
  });
}

// The sheet pointer serves for comparison and is not read through. The caller keeps the started
// sheet alive until this returns, so a newer sheet cannot have the same address and be cleared by
// mistake.
void App::applySpawnStarted(const spawnSheet* s, const spawnStarted& out) {
  if (s != nullptr && ck.spawnDraft.get() == s) ck.spawnDraft.reset();
  if (s != nullptr && ck.spawn.get() == s) {
    ck.spawn->task.text.clear();
    ck.spawn->task.images.clear();
    ck.spawn->branch.clear();
    ck.spawn->branchAuto.clear();
  }
  // A reply that named no window leaves an earlier request to select in place.
  if (!out.selectKey.empty()) ck.selectWhenSeen = out.selectKey;
  toast(out.text);
  refreshCockpit();
}

}  // namespace dravo::app
