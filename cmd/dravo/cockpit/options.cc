// The pure parts of answering: which items are held calls or answerable, the card's key,
// the words and order of decisions, the screen prompt reply, the outcome of a sent answer
// and the title line of a file edit.

#include <algorithm>
#include <filesystem>

#include "cmd/dravo/cockpit/answer.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/dravo/proto/proto.h"
#include "internal/session/verb_client.h"

namespace dravo::app {

namespace loc = dravo::locales;

// Holds the decisions behind answering an item, as functions that work from their arguments alone
// and touch neither the screen nor the App. The predicates sort items by Kind, RequestID and Host,
// and the key builders flatten an item into a string that can be compared. ckReadPeek and
// ckAnswerOutcome read JSON leniently: a field that is missing or has the wrong type counts as
// empty. The outcome and error functions then turn reply codes into localized text, and
// ckEditTitleOf builds the heading of a file edit.
bool ckHeld(const client::AttentionItem& it) {
  return (it.Kind == "approval" || it.Kind == "plan") && !it.RequestID.empty();
}

// Unlike ckHeld this does not ask for a RequestID, so an approval without one is answerable yet
// not held. An item with a Host is never answerable here.
bool ckAnswerable(const client::AttentionItem& it) {
  return (it.Kind == "approval" || it.Kind == "question" || it.Kind == "plan") && it.Host.empty();
}

bool ckIsEdit(const client::AttentionItem& it) { return it.Kind == "approval" && !it.RequestID.empty() && it.HeldEdit; }

bool ckEditTool(std::string_view tool) {
  return std::ranges::find(kelvo::integration::EditTools, tool) != kelvo::integration::EditTools.end();
}

namespace {

std::string joined(const std::vector<std::string>& v, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < v.size(); i++) {
    if (i > 0) out += sep;
    out += v[i];
  }
  return out;
}

}  // namespace

// Two items give the same key when all that is listed here agrees, so a field added to the card
// needs adding here to be noticed. The zero byte between parts stops neighbours from running
// together: "a" and "bc" differ from "ab" and "c".
std::string ckShownKey(const client::AttentionItem& it) {
  const std::string parts[] = {it.ID,   it.RequestID,          it.Summary,  joined(it.Options, ","), joined(it.AlwaysScope, "\n"),
                               it.Kind, joined(it.Risk, ","), it.PlanSHA, it.HeldEdit ? "true" : "false"};
  std::string k;
  for (const std::string& part : parts) {
    // Comparing addresses finds the first part, which gets no separator. The loop must go by
    // reference for this to work.
    if (&part != &parts[0]) k += '\0';
    k += part;
  }
  return k;
}

std::string ckPromptKey(const client::AttentionItem& it) {
  // The zero byte is built as a one-character string because the literal "\0" would be read as an
  // empty C string and add nothing.
  return it.Session + std::string(1, '\0') + it.Window + std::string(1, '\0') + it.Summary;
}

// Any word other than the three known ones reads as a plain rejection.
std::string ckDecisionWords(std::string_view d) {
  if (d == "once") return loc::CockpitAllowOnce();
  if (d == "always") return loc::CockpitAllowAlways();
  if (d == "reason") return loc::CockpitRejectWhy();
  return loc::CockpitReject();
}

std::vector<std::string> ckButtonOrder(std::vector<std::string> ds) {
  // Unknown words rank 0 and come first, and the stable sort keeps equal ranks in their given
  // order: always, no, once becomes no, once, always.
  auto rank = [](const std::string& d) { return d == "once" ? 1 : d == "always" ? 2 : d == "reason" ? 3 : 0; };
  std::ranges::stable_sort(ds, [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  return ds;
}

bool ckSessionScope(const std::vector<std::string>& scope) {
  // The empty check is needed because all_of is true for an empty list, which would make a missing
  // scope look like a session one.
  return !scope.empty() && std::ranges::all_of(scope, [](const std::string& s) { return s.ends_with(" for this session"); });
}

std::string ckShortCommand(std::string_view s) {
  // Counted in characters, never cutting inside one.
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); i++) {
    // UTF-8 continuation bytes have 10 as their top bits. Skipping them records the byte offset at
    // which each character starts.
    if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) starts.push_back(i);
  }
  if (starts.size() <= 48) return std::string(s);
  // Keeps 23 characters from the front and 24 from the back, which with the ellipsis makes 48
  // again. Of 60 characters, the 13 in the middle are dropped.
  return std::string(s.substr(0, starts[23])) + "…" + std::string(s.substr(starts[starts.size() - 24]));
}

// Gives nothing only when the text is not a JSON object. Otherwise a reply comes back with
// whatever fields could be read.
std::optional<ckPeekReply> ckReadPeek(std::string_view json) {
  base::json::Value v;
  if (!base::json::Unmarshal(json, v) || !v.IsObject()) return std::nullopt;
  ckPeekReply r;
  auto texts = [&](const char* key, std::vector<std::string>& out) {
    const base::json::Value* f = v.Find(key);
    if (f == nullptr || !f->IsArray()) return;
    for (const base::json::Value& e : f->array()) {
      if (e.IsString()) out.push_back(e.string_value());
    }
  };
  if (const base::json::Value* f = v.Find("prompt_id"); f != nullptr && f->IsString()) r.promptID = f->string_value();
  texts("lines", r.lines);
  texts("risk", r.risk);
  if (const base::json::Value* f = v.Find("actions"); f != nullptr && f->IsArray()) {
    // An action may be a bare string or an object with an "action" string, and other entries are
    // skipped: ["once", {"action": "always"}, 5] gives once and always.
    for (const base::json::Value& e : f->array()) {
      if (e.IsString()) {
        r.actions.push_back(e.string_value());
      } else if (e.IsObject()) {
        if (const base::json::Value* a = e.Find("action"); a != nullptr && a->IsString()) r.actions.push_back(a->string_value());
      }
    }
  }
  return r;
}

std::string ckAnswerError(const base::Error& err) {
  const auto* ve = err.As<kelvo::session::VerbCallError>();
  // An error that is not a VerbCallError leaves the code empty and so ends at the general failure
  // text.
  const std::string code = ve != nullptr ? ve->ErrorCode() : std::string();
  if (code == "no_rule" || code == "no_prompt" || code == "not_blocked" || code == "prompt_changed") {
    return loc::CockpitAnswerInPane();
  }
  if (code == "not_human") return loc::CockpitNotHuman();
  if (code == "risk_unacknowledged") return loc::CockpitJustChanged();
  return loc::CockpitAnswerFailed();
}

// The bool says whether the answer took effect, the string is what to tell the person.
std::pair<bool, std::string> ckAnswerOutcome(std::string_view verb, std::string_view name, std::string_view decision,
                                             const base::Result<base::json::Raw>& reply) {
  if (!reply) {
    const auto* ve = reply.error().As<kelvo::session::VerbCallError>();
    // A rejected request_id on reply-approval is told as a call that stopped waiting, not as a
    // failed answer.
    if (verb == "reply-approval" && ve != nullptr && ve->ErrorCode() == "invalid_params" && ve->hint() &&
        ve->hint()->param == "request_id") {
      return {false, loc::CockpitStoppedWaiting(name)};
    }
    return {false, ckAnswerError(reply.error())};
  }
  base::json::Value v;
  // An unreadable reply is not an error here: each field reads as empty, so respond reports that
  // the agent still waits and other verbs that it stopped waiting.
  const bool read = base::json::Unmarshal(reply->text, v) && v.IsObject();
  auto text = [&](const char* key) {
    const base::json::Value* f = read ? v.Find(key) : nullptr;
    return f != nullptr && f->IsString() ? f->string_value() : std::string();
  };
  if (verb == "respond") {
    const std::string by = text("settled_by");
    if (by == "gone") return {false, loc::CockpitStoppedWaiting(name)};
    if (by == "state" || by == "prompt") return {true, loc::CockpitAnswered(name, ckDecisionWords(decision))};
    return {false, loc::CockpitStillWaits(name)};
  }
  const base::json::Value* applied = read ? v.Find("applied") : nullptr;
  const std::string said = text("decision");
  // The words come from the decision in the reply, not the one that was sent. An applied reply
  // that names no decision does not count as answered.
  if (applied != nullptr && applied->IsBool() && applied->bool_value() && !said.empty()) {
    return {true, loc::CockpitAnswered(name, ckDecisionWords(said))};
  }
  if (text("reason") == "changed") return {false, loc::CockpitCallChanged(name)};
  return {false, loc::CockpitStoppedWaiting(name)};
}

ckEditTitleParts ckEditTitleOf(const kelvo::integration::EditBody* body, std::string tool, std::string path,
                               std::string cwd) {
  // When there is a body, its tool and path replace the arguments.
  if (body != nullptr) {
    tool = body->Tool;
    path = body->Path;
  }
  // The path is tidied as text only, without looking at the disk: "/w/proj/src/../lib/a.cc"
  // becomes "/w/proj/lib/a.cc", split into "/w/proj/lib/" and "a.cc".
  std::string clean = path.empty() ? std::string() : std::filesystem::path(path).lexically_normal().generic_string();
  std::string dir, file;
  if (const size_t slash = clean.rfind('/'); slash != std::string::npos) {
    dir = clean.substr(0, slash + 1);
    file = clean.substr(slash + 1);
  } else {
    file = clean;
  }
  // A path such as "src/" leaves no file name, so the path as given is shown and the folder is
  // dropped.
  if (file.empty() || file == ".") {
    dir.clear();
    file = path;
  }
  ckEditTitleParts out;
  out.title = tool == "Write" ? loc::CockpitWriteFile(file) : tool == "MultiEdit" ? loc::CockpitMultiEditFile(file)
                                                                                   : loc::CockpitEditFile(file);
  if (dir.ends_with('/')) dir.pop_back();
  if (cwd.ends_with('/')) cwd.pop_back();
  // The added slash keeps "/w/project" from counting as inside "/w/proj". With cwd "/w/proj", the
  // folder "/w/proj/lib" shortens to "lib", and a file right in cwd shows no folder.
  if (!cwd.empty() && (dir == cwd || dir.starts_with(cwd + "/"))) {
    dir.erase(0, cwd.size());
    if (dir.starts_with('/')) dir.erase(0, 1);
  } else if (!dir.empty()) {
    dir = proto::ShortDir(dir);
  }
  out.folder = dir.empty() ? std::string() : dir + "/";
  // Without a body there is nothing to count, and size stays empty.
  if (body != nullptr) {
    int64_t added = 0, removed = 0;
    for (const auto& h : body->Hunks) {
      added += kelvo::integration::textLines(h.New);
      removed += kelvo::integration::textLines(h.Old);
    }
    if (tool == "Write") {
      out.size = loc::CockpitEditLines(added);
    } else {
      // Sums all hunks: new and old line counts of 3 and 1, then 2 and 0, give +5 and −1, with the
      // number of edits in front because there are two.
      out.size = "+" + std::to_string(added) + " \u2212" + std::to_string(removed);
      if (body->Hunks.size() >= 2) out.size = loc::CockpitEditCount(static_cast<int64_t>(body->Hunks.size())) + " · " + out.size;
    }
  }
  return out;
}

}  // namespace dravo::app
