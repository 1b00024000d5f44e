// The one road of a decision on an attention item: the card-key guard, the screen prompt
// read, the second click of a risky allow, the reason field, and "reply-approval" for a held
// call or "respond" for a prompt on the pane's screen, with the reply as one toast.

#include <algorithm>
#include <chrono>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/locales/messages.h"

namespace dravo::app {

namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// Turns a decision on the selected cockpit row into at most one daemon call. ckAnswer compares the
// card's key with ck.shown.key, checks a screen prompt's decision against ckOptions, then calls
// ckSend or arms ck.armed for a second click. A prompt that is not held can be answered only after
// ckFetchPeek has filled ck.peek for its window. ckSend marks the item answered before the request
// leaves; its reply callback keeps or erases that mark, drops the peek and refreshes the cockpit.
bool has(const std::vector<std::string>& v, std::string_view w) { return std::ranges::find(v, w) != v.end(); }

// Fills just the fields that name the agent and its place; the others, State among them, keep
// their defaults.
client::Agent agentOfItem(const client::AttentionItem& it) {
  client::Agent ag;
  ag.Window = it.Window;
  ag.Session = it.Session;
  ag.Name = it.Name;
  ag.Harness = it.Harness;
  ag.Host = it.Host;
  return ag;
}

base::json::Value textList(const std::vector<std::string>& v) {
  base::json::Array a;
  for (const std::string& s : v) a.emplace_back(s);
  return base::json::Value(std::move(a));
}

}  // namespace

// Prefers the family from the settings if it is usable, then the app's own font once fonts are
// loaded, then "monospace".
std::string App::monoFamily() const {
  std::string f = usableFamily(set.FontFamily);
  if (f.empty()) f = fontsLoaded() ? std::string(appFont) : "monospace";
  return f;
}

// Ties the toast to the card on screen. The map is keyed by the text, so the same words raised for
// another card replace the earlier key.
void App::ckPromptToast(const std::string& text) {
  toast(text);
  promptToasts[text] = ck.shown.key;
}

// --- Options -------------------------------------------------------------------------------------

std::vector<std::string> App::ckOptions(const client::AttentionItem& it, const ckPeek* peek) {
  std::vector<std::string> out;
  if (ckHeld(it)) {
    const bool reviewed = ckEditAllowSHA(it).has_value();
    // The order is fixed here and not taken from the item: Options {"deny", "once"} give {"once",
    // "deny"}.
    for (const char* d : {"once", "always", "deny"}) {
      const std::string_view w = d;
      // A held edit drops "always" outright, and "once" until ckEditAllowSHA has a digest to give.
      if (ckIsEdit(it) && (w == "always" || (w == "once" && !reviewed))) continue;
      if (has(it.Options, w)) out.emplace_back(w);
    }
    if (!it.DenyMessage.empty() && has(it.Options, "deny")) out.emplace_back("reason");
    return out;
  }
  // The screen's own order is kept and unknown actions are dropped: {"approve_always", "approve",
  // "skip"} gives {"always", "once"}. A read still loading has no actions, so the list is empty.
  if (peek != nullptr) {
    for (const std::string& a : peek->actions) {
      if (a == "approve") out.emplace_back("once");
      else if (a == "approve_always") out.emplace_back("always");
      else if (a == "deny") out.emplace_back("deny");
    }
    return out;
  }
  return {"once", "deny"};
}

std::string App::ckDecisionKey(const std::string& d) {
  if (d == "deny") return chordName(2);
  if (d == "always") return chordName(1);
  // While a draft waits the allow chord sends that draft, so "once" shows no key.
  if (d == "once") return ckDraftWaiting() ? std::string() : chordName(0);
  return {};
}

bool App::ckCardOpensPane(const client::AttentionItem& it) {
  // A finished read without a known action leaves nothing to press on the card; a read still
  // loading does not count yet.
  return (it.Kind == "approval" || it.Kind == "plan") && it.Host.empty() && ckOptions(it, ck.peek.get()).empty() &&
         (!ck.peek || !ck.peek->loading);
}

bool App::ckCardAllows(const client::AttentionItem& it) {
  return (it.Kind == "approval" || it.Kind == "plan") && it.Host.empty() && has(ckOptions(it, ck.peek.get()), "once");
}

void App::ckNoteHeld(const client::AttentionItem& it) {
  if (!ckHeld(it)) return;
  // A full map is emptied whole, so ckHoldEnded says false for the prompts forgotten here until
  // they are noted again.
  if (ck.wasHeld.size() >= ckMapCap) ck.wasHeld.clear();
  ck.wasHeld[ckPromptKey(it)] = true;
}

bool App::ckHoldEnded(const client::AttentionItem& it) { return !ckHeld(it) && ck.wasHeld.contains(ckPromptKey(it)); }

// --- The screen prompt ---------------------------------------------------------------------------

void App::ckFetchPeek(const client::Agent& ag, const client::AttentionItem& it) {
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  if (ck.peek && ck.peek->window == ag.Window) {
    if (ck.peek->loading) return;
    // Read again only once the item changed after the last read.
    const int64_t at = std::chrono::duration_cast<std::chrono::nanoseconds>(ck.peek->at.time_since_epoch()).count();
    // The item has not changed since the last read began, so that read still holds.
    if (at > it.Since) return;
  }
  // Each read gets its own object, so a late reply fills the peek it was started for and not the
  // one that replaced it.
  auto p = std::make_shared<ckPeek>();
  p->window = ag.Window;
  p->loading = true;
  // Stamped at the start of the read: a change that comes while it runs is later than this and
  // causes another read.
  p->at = clock().WallNow();
  // An item's change time ahead of the clock counts as the read's, or every frame would read.
  if (const base::WallTime since{std::chrono::nanoseconds(it.Since)}; since >= p->at) p->at = since + std::chrono::nanoseconds(1);
  ck.peek = p;
  // A weak pointer, so a slow daemon call does not keep the App alive.
  std::weak_ptr<App> weak = weak_from_this();
  base::json::Object args{{"session", ag.Session}, {"window", ag.Window}};
  go([weak, cl, p, args = std::move(args)]() mutable {
    auto got = cl->Verb("peek-prompt", std::move(args), false);
    auto self = weak.lock();
    if (!self) return;
    self->update([p, got = std::move(got)] {
      p->loading = false;
      // A failed read ends with loading off and no actions, which ckOptions turns into an empty
      // list.
      if (!got) return;
      if (auto r = ckReadPeek(got->text)) {
        p->promptID = r->promptID;
        p->lines = std::move(r->lines);
        p->risk = std::move(r->risk);
        p->actions = std::move(r->actions);
      }
    });
  });
}

// --- Answering -----------------------------------------------------------------------------------

bool App::ckAnswer(const std::string& d) {
  const ckRow* r = ckSelected();
  const client::AttentionItem* ip = r != nullptr ? ck.itemOf(*r) : nullptr;
  // False means the decision was not taken up here; every refusal further down returns true,
  // though nothing is sent.
  if (ip == nullptr || !ckAnswerable(*ip)) return false;
  const client::AttentionItem it = *ip;
  const client::Agent* ap = ck.agentOf(*r);
  const client::Agent ag = ap != nullptr ? *ap : agentOfItem(it);
  const std::string key = ckShownKey(it);
  // Never a version of the card that was not drawn.
  if (key != ck.shown.key) return true;
  if (d == "reason") {
    ckOpenReason();
    return true;
  }
  const bool held = ckHeld(it);
  if (!held) {
    if (!ck.peek || ck.peek->window != ag.Window || ck.peek->loading) {
      ckPromptToast(loc::CockpitReadingPrompt());
      return true;
    }
    // The screen may offer less than was asked for, such as "always" on a prompt with just yes and
    // no.
    if (!has(ckOptions(it, ck.peek.get()), d)) {
      ckPromptToast(loc::CockpitAnswerInPane());
      return true;
    }
  }
  size_t risks = !held && ck.peek ? ck.peek->risk.size() : it.Risk.size();
  // Text that hides characters may say something else than it shows: a second click too.
  if (ckHidesText(it.Summary) || (!held && ck.peek && std::ranges::any_of(ck.peek->lines, ckHidesText))) risks++;
  // So may a command the card could not show whole.
  if (ckCommandCut(key)) risks++;
  // A reject, a call without risks, or a caller that has already asked (ck.confirmed) needs no
  // second click.
  if ((d != "once" && d != "always") || risks == 0 || ck.confirmed) {
    ckSend(it, ag, d, "");
    return true;
  }
  const base::MonoTime now = clock().Now();
  // The second click must match the decision and the card's key within 3 s. A click on "always"
  // after one on "once" arms afresh.
  if (ck.armed && ck.armed->decision == d && ck.armed->item == key && now - ck.armed->at <= 3s) {
    ck.armed.reset();
    ckSend(it, ag, d, "");
    return true;
  }
  ck.armed = ckArmed{d, key, now};
  return true;
}

bool App::ckCanReject() {
  const ckRow* r = ckSelected();
  const client::AttentionItem* it = r != nullptr ? ck.itemOf(*r) : nullptr;
  if (it == nullptr) return false;
  if (ckHeld(*it)) return has(it->Options, "deny");
  if (it->Kind == "approval" || it->Kind == "plan") {
    // Unlike ckOptions, which offers "deny" before a read, this needs a finished read of this very
    // window.
    return ck.peek && ck.peek->window == it->Window && !ck.peek->loading && has(ck.peek->actions, "deny");
  }
  return false;
}

void App::ckReject() {
  if (ckCanReject()) ckAnswer("deny");
}

void App::ckOpenReason() {
  const ckRow* r = ckSelected();
  const client::AttentionItem* it = r != nullptr ? ck.itemOf(*r) : nullptr;
  if (it == nullptr || !ckHeld(*it)) return;
  if (it->DenyMessage.empty()) {
    ckPromptToast(loc::CockpitNoReason());
    return;
  }
  ck.reasonFor = it->ID;
  ck.reason.clear();
}

void App::ckSend(const client::AttentionItem& it, const client::Agent& ag, const std::string& d,
                 const std::string& message) {
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  const bool allow = d == "once" || d == "always";
  std::string verb;
  base::json::Object args;
  if (ckHeld(it)) {
    verb = "reply-approval";
    args = {{"request_id", it.RequestID}, {"session", it.Session}, {"decision", d}, {"summary", it.Summary}};
    if (!message.empty()) args["message"] = message;
    if (allow && !it.Risk.empty()) args["risk_ack"] = textList(it.Risk);
    if (allow && it.Kind == "plan" && !it.PlanSHA.empty()) args["plan_sha"] = it.PlanSHA;
    if (allow && ckIsEdit(it)) {
      // A held edit is allowed only once, and only after its every line was on screen.
      auto sha = ckEditAllowSHA(it);
      // Returns before ckAnswered, so a refused edit stays unmarked and can still be answered.
      if (!sha || d != "once") {
        ckPromptToast(loc::CockpitAnswerInPane());
        return;
      }
      args["edit_sha"] = *sha;
    }
  } else {
    verb = "respond";
    // A peek of another window must not lend its prompt id or risks to this answer.
    const bool mine = ck.peek && ck.peek->window == ag.Window;
    args = {{"session", ag.Session},
            {"window", ag.Window},
            {"action", d == "once" ? "approve" : d == "always" ? "approve_always" : "deny"},
            {"timeout", 3000}};
    if (mine && !ck.peek->promptID.empty()) args["prompt_id"] = ck.peek->promptID;
    if (allow && mine && !ck.peek->risk.empty()) args["risk_ack"] = textList(ck.peek->risk);
  }
  // Marked before the verb starts, since the reply callback may have to erase the mark again.
  ckAnswered(it, ag);
  // Copied because the callback runs after the references passed in may be gone.
  const std::string id = it.ID;
  ckVerb(verb, std::move(args), [this, verb, ag, d, id](base::Result<base::json::Raw> got) {
    auto [answered, text] = ckAnswerOutcome(verb, ag.Name, d, got);
    if (answered) ckAdvanceAfter(ag);
    else ck.answered.erase(id);
    toast(text);
    // The prompt on screen may differ after any outcome, so the next fetch must read it anew.
    ck.peek.reset();
    refreshCockpit();
  });
}

}  // namespace dravo::app
