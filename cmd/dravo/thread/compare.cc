// A fan-out's comparison: opening it for the selected attempt, reads matched by generation,
// re-reads on the daemon's events, the judge, the keep in three steps (arm, confirm, keep)
// with a read before each of the last two, and going to an attempt's pane.
//
// "judge-fan" and "keep-fan" go without the person's nonce; what guards the keep is the
// person: two steps, a read of what would be removed right before it, and a keep that goes
// out only when that read matches what the person confirmed.

#include "cmd/dravo/thread/compare.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/looks.h"
#include "internal/session/verb_client.h"

namespace dravo::app {

namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// What the two replies below leave out stays at these defaults, so an undecodable judge reply
// reads as not ready, with no reason.
struct judgeReply {
  std::string JudgeSession;
  bool Ready = false;
  std::string Reason;
};
BASE_JSON_FIELDS(judgeReply, (JudgeSession, "judge_session"), (Ready, "ready"), (Reason, "reason"))

struct keepRemoved {
  bool Removed = false;
};
BASE_JSON_FIELDS(keepRemoved, (Removed, "removed"))

struct keepReply {
  std::vector<keepRemoved> Removed;
  int64_t Left = 0;
};
BASE_JSON_FIELDS(keepReply, (Removed, "removed"), (Left, "left"))

// Decodes what the reply holds; one that does not decode is taken as empty.
template <class T>
T decodeOrEmpty(const base::Result<base::json::Raw>& raw) {
  // A reply over cmpMaxReply is never parsed, and a failed parse may have filled some fields, so
  // the value is reset whole. A failed call also gives an empty value; callers take the error from
  // raw itself.
  T out;
  if (raw && raw->text.size() <= cmpMaxReply && !base::json::Unmarshal(raw->text, out)) out = T{};
  return out;
}

// Returns -1 when no row has that session, so callers test for it before moving the focus.
int indexOf(const ckCompareResult& r, const std::string& session) {
  for (size_t i = 0; i < r.Rows.size(); i++) {
    if (r.Rows[i].Session == session) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// --- Rules ----------------------------------------------------------------------------------------

const ckFanAttempt* ckCompare::focused() const {
  // The pointer goes into res->Rows: it is good only until the next applied read replaces res or
  // the record is dropped. The negative test must come before the cast to size_t.
  if (!res || focus < 0 || static_cast<size_t>(focus) >= res->Rows.size()) return nullptr;
  return &res->Rows[static_cast<size_t>(focus)];
}

// Index 1 gives "B" and index 27 gives "B" again, so the letter is for showing; requests name
// attempts by session.
std::string ckFanLetter(size_t i) { return std::string(1, static_cast<char>('A' + i % 26)); }

// Size is checked before parsing. Too many rows fail the whole read, while long file lists are
// only cut, leaving the Files and IgnoredCount totals as the daemon sent them.
base::Result<ckCompareResult> ckReadCompare(std::string_view json) {
  if (json.size() > cmpMaxReply) return base::Err(base::Error("the comparison is too large"));
  ckCompareResult r;
  TRY(base::json::Unmarshal(json, r));
  // A keep names every attempt it removes: a list cut short would leave some out.
  if (r.Rows.size() > cmpMaxRows) {
    return base::Err(base::Error("the comparison lists more than " + std::to_string(cmpMaxRows) + " attempts"));
  }
  for (ckFanAttempt& a : r.Rows) {
    if (a.FileList.size() > cmpMaxFiles) a.FileList.resize(cmpMaxFiles);
    if (a.Ignored.size() > cmpMaxFiles) a.Ignored.resize(cmpMaxFiles);
  }
  return r;
}

// An empty FileList alone is not enough: with Files at 3 and no list there is something to keep,
// with Files absent or 0 there is not. A working attempt is refused whatever it has changed.
bool ckNothingToKeep(const ckFanAttempt& a) {
  return a.Gone || a.State == "working" || (a.FileList.empty() && (!a.Files || *a.Files < 1));
}

// For rows s1, s2, s3 with digests h1, h2, h3 and keep at 1, this is s1 NUL h1 NUL s3 NUL h3 NUL.
// The separators stop a session and digest from running together into another pair's text. Row
// order counts, so a reordered list compares as changed.
std::string ckKeepSig(const std::vector<ckFanAttempt>& rows, size_t keep) {
  std::string sig;
  for (size_t i = 0; i < rows.size(); i++) {
    if (i == keep) continue;
    sig += rows[i].Session;
    sig += '\0';
    sig += rows[i].IgnoredHash;
    sig += '\0';
  }
  return sig;
}

// Letters come from the index in the full list, so they match the columns even though the kept row
// is skipped. A non-empty result holds a keep back.
std::string ckIgnoredFailed(const std::vector<ckFanAttempt>& rows, size_t keep) {
  std::string out;
  for (size_t i = 0; i < rows.size(); i++) {
    if (i == keep || rows[i].IgnoredError.empty()) continue;
    if (!out.empty()) out += " · ";
    out += ckFanLetter(i) + ": " + flat(rows[i].IgnoredError);
  }
  return out;
}

std::string compareErr(const base::Error& e) {
  if (const auto* ve = e.As<kelvo::session::VerbCallError>(); ve != nullptr && ve->ErrorCode() == "unknown_verb") {
    return loc::CompareOldDaemon();
  }
  return flat(e.Message());
}

// Gone is tested first and so wins over whatever State still says; an unknown state falls through
// to idle.
std::pair<std::string, vexa::ui::Color> compareState(const palette& pal, const ckFanAttempt& a) {
  if (a.Gone) return {loc::CompareGone(), pal.textMuted};
  if (a.State == "working") return {loc::StatusWorking(), pal.work};
  if (a.State == "needs_input") return {loc::StatusNeedsYou(), pal.attention};
  if (a.State == "errored") return {loc::StatusFailed(), pal.danger};
  if (a.State == "done") return {loc::CompareDone(), pal.done};
  return {loc::CockpitIdle(), pal.textMuted};
}

std::string compareAgentName(const ckFanAttempt& a) {
  if (!a.Agent.empty()) return a.Agent;
  if (a.Harness == "gemini-cli") return "gemini";
  if (a.Harness == "claude-code") return "claude";
  if (!a.Harness.empty()) return a.Harness;
  return loc::CockpitNoHarness();
}

// The panel loses 44 for edges and 12 between columns. At 900 wide, three columns get (900 - 40 -
// 24 - 4) / 3, about 277, and fit; four would get 205, so they are set to 260 and scroll. The max
// avoids a division by zero when there are no attempts.
std::pair<float, bool> compareColumns(float panelW, size_t n) {
  const float gaps = 12.0f * static_cast<float>(n > 0 ? n - 1 : 0);
  const float w = (panelW - 40 - gaps - 4) / static_cast<float>(std::max<size_t>(n, 1));
  if (w >= 260) return {w, false};
  return {260, true};
}

// --- Opening and reading --------------------------------------------------------------------------

void App::openCompare() {
  // Only a local agent that has both a group and a session can open a comparison.
  const client::Agent* ag = ckSelectedAgent();
  if (ag == nullptr || ag->Group.empty() || !ag->Host.empty() || ag->Session.empty()) {
    toast(loc::CompareSelectAttempt());
    return;
  }
  auto cmp = std::make_shared<ckCompare>();
  cmp->open = true;
  cmp->session = ag->Session;
  // Consumed by the first read that succeeds, which puts the focus on the attempt it was opened
  // from.
  cmp->focusOn = ag->Session;
  // Replacing the record orphans the reads of the old one: they hold it weakly and find it is no
  // longer the current one.
  ck.cmp = std::move(cmp);
  compareFetch();
}

void App::compareFetch() {
  std::shared_ptr<ckCompare> cmp = ck.cmp;
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cmp || !cl) return;
  // Starting a read makes each earlier one stale, so reads may overlap and finish in any order.
  const uint64_t gen = ++cmp->gen;
  cmp->loading = true;
  compareReads++;
  std::weak_ptr<App> weak = weak_from_this();
  std::weak_ptr<ckCompare> rec = cmp;
  // The task gets copies and weak pointers only, so a slow request keeps neither the app nor a
  // closed comparison alive. State is touched again only inside update.
  go([weak, rec, cl, gen, session = cmp->session] {
    auto raw = cl->LongVerb("compare-fan", base::json::Object{{"session", session}, {"detail", true}}, 30s);
    base::Result<ckCompareResult> got = raw ? ckReadCompare(raw->text) : base::Result<ckCompareResult>(base::Err(raw.error()));
    auto self = weak.lock();
    if (!self) return;
    self->update([self, rec, gen, got = std::move(got)]() mutable {
      // A comparison opened anew counts its reads from 0 again: only this record's reads apply.
      if (self->ck.cmp == nullptr || self->ck.cmp != rec.lock()) return;
      self->applyCompare(gen, std::move(got));
    });
  });
}

void App::applyCompare(uint64_t gen, base::Result<ckCompareResult> got) {
  ckCompare* cmp = ck.cmp.get();
  // A stale reply returns before loading is cleared, because the newer read is still running.
  if (cmp == nullptr || gen != cmp->gen) return;
  cmp->loading = false;
  if (!got) {
    // The last good result stays in res, but a waiting confirmation is dropped: no keep goes out
    // on a failed read.
    cmp->err = loc::CompareCannotRead(flat(got.error().Message()));
    cmp->confirm = false;
    return;
  }
  cmp->err.clear();
  cmp->res = std::move(*got);
  const ckCompareResult& r = *cmp->res;
  // With the focus at 2 and two rows left it becomes 1; with no rows it becomes 0, and focused()
  // then returns null.
  cmp->focus = std::min(cmp->focus, std::max(static_cast<int>(r.Rows.size()) - 1, 0));
  if (!cmp->focusOn.empty()) {
    if (const int i = indexOf(r, cmp->focusOn); i >= 0) cmp->focus = i;
    cmp->focusOn.clear();
  }
  // A verdict already seen is skipped, so later reads don't pull the focus back to its pick. While
  // an attempt is armed the focus stays put, since the keep acts on the focused row.
  if (r.Verdict && r.Verdict->At != cmp->verdictAt) {
    cmp->note.clear();
    cmp->verdictAt = r.Verdict->At;
    if (cmp->armed.empty()) {
      if (const int i = indexOf(r, r.Verdict->Pick); i >= 0) cmp->focus = i;
    }
  }
  if (!cmp->confirm) return;
  // The read a confirmation asked for: the keep goes out only when what it would remove is
  // still what the person confirmed.
  cmp->confirm = false;
  // Marks this read as the one the person now sees, which lets compareKeep accept another
  // confirmation.
  cmp->armedGen = cmp->gen;
  const ckFanAttempt* f = cmp->focused();
  const size_t keep = static_cast<size_t>(cmp->focus);
  // The focus is an index, so a changed list may have put another attempt under it; the session
  // must still be the armed one.
  if (f == nullptr || f->Session != cmp->armed || !ckIgnoredFailed(r.Rows, keep).empty()) return;
  std::string sig = ckKeepSig(r.Rows, keep);
  if (sig == cmp->keepSig) {
    compareKeepNow();
    return;
  }
  // The attempt stays armed, and the keep needs a fresh confirmation of what is shown now.
  cmp->note = loc::CompareChanged();
  cmp->keepSig = std::move(sig);
}

void App::compareEvent(const std::string& session) {
  const ckCompare* cmp = ck.cmp.get();
  // An armed keep freezes what the person looks at: only the keep itself reads again.
  if (cmp == nullptr || !cmp->open || cmp->loading || !cmp->busy.empty() || !cmp->armed.empty() || !cmp->res) return;
  // The judge runs in a session that need not be among the rows, so it is matched separately. The
  // empty test stops an event without a session from matching before a judge was started.
  bool ours = session == cmp->judge && !cmp->judge.empty();
  for (const ckFanAttempt& a : cmp->res->Rows) ours = ours || a.Session == session;
  if (ours) compareFetch();
}

// --- The judge ------------------------------------------------------------------------------------

void App::compareJudge() {
  std::shared_ptr<ckCompare> cmp = ck.cmp;
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl || !cmp || !cmp->busy.empty() || !cmp->res) return;
  // Asking for a judge disarms a keep, even when too few attempts are left to judge.
  cmp->armed.clear();
  if (cmp->res->Rows.size() < 2) {
    cmp->note = loc::CompareOneLeft();
    return;
  }
  // While busy is set, a second judge, a keep and event reads are turned away; the reply clears it
  // on success and failure alike.
  cmp->busy = "judge";
  cmp->note.clear();
  const uint64_t started = cmp->gen;
  std::weak_ptr<App> weak = weak_from_this();
  std::weak_ptr<ckCompare> rec = cmp;
  go([weak, rec, cl, started, session = cmp->session] {
    auto raw = cl->LongVerb("judge-fan", base::json::Object{{"session", session}}, 180s);
    judgeReply r = decodeOrEmpty<judgeReply>(raw);
    std::optional<base::Error> err;
    if (!raw) err = raw.error();
    auto self = weak.lock();
    if (!self) return;
    self->update([self, rec, started, r = std::move(r), err = std::move(err)] {
      ckCompare* cmp = self->ck.cmp.get();
      if (cmp == nullptr || self->ck.cmp != rec.lock() || cmp->gen < started) return;
      cmp->busy.clear();
      if (err) {
        cmp->note = loc::CompareJudgeFailed(compareErr(*err));
        return;
      }
      cmp->judge = r.JudgeSession;
      cmp->note = r.Ready || r.Reason.empty() ? loc::CompareJudgeStarted(r.JudgeSession)
                                              : loc::CompareJudgeNotReady(r.JudgeSession, flat(r.Reason));
      self->refreshCockpit();
      // Comes after judge is set, so later events from that session are recognised as ours.
      self->compareFetch();
    });
  });
}

// --- The keep -------------------------------------------------------------------------------------

void App::compareKeep(bool confirmed) {
  // The first call arms the focused attempt and reads; a confirmed call on the same attempt reads
  // once more, and applyCompare sends the keep if nothing changed. Calling it with the focus on
  // another attempt arms that one instead.
  ckCompare* cmp = ck.cmp.get();
  if (cmp == nullptr || !cmp->busy.empty()) return;
  const ckFanAttempt* f = cmp->focused();
  if (f == nullptr) return;
  // Tested at confirmation as well as at arming, since a read in between may show the attempt
  // working again or gone.
  if (ckNothingToKeep(*f)) {
    cmp->armed.clear();
    cmp->note = loc::CompareNothingToKeep(ckFanLetter(static_cast<size_t>(cmp->focus)));
    return;
  }
  if (cmp->armed == f->Session) {
    // A repeated arming click can't count as the confirmation.
    if (!confirmed) return;
    // Only once the read started at arming (or for the last confirmation) is the last one in.
    if (cmp->loading || cmp->confirm || cmp->armedGen != cmp->gen) return;
    const size_t keep = static_cast<size_t>(cmp->focus);
    // What would be deleted is not fully known here, so this confirmation only reads again.
    // armedGen follows the new read, or the next confirmation would be refused.
    if (!ckIgnoredFailed(cmp->res->Rows, keep).empty()) {
      compareFetch();
      cmp->armedGen = cmp->gen;
      return;
    }
    // Taken from the rows on screen before the new read replaces them; applyCompare compares it
    // with the fresh ones.
    cmp->keepSig = ckKeepSig(cmp->res->Rows, keep);
    cmp->confirm = true;
    cmp->note.clear();
    compareFetch();
    return;
  }
  cmp->armed = f->Session;
  cmp->confirm = false;
  cmp->note.clear();
  cmp->askJudge = false;
  compareFetch();
  // Must follow compareFetch, which raises gen: going from 5 to 6, armedGen has to be 6 for a
  // confirmation to pass.
  cmp->armedGen = cmp->gen;
}

// Called from applyCompare once the signatures match, so the request is built from the very rows
// that were just checked.
void App::compareKeepNow() {
  std::shared_ptr<ckCompare> cmp = ck.cmp;
  std::shared_ptr<client::Client> cl = ckClient();
  const ckFanAttempt* f = cmp ? cmp->focused() : nullptr;
  if (f == nullptr || !cl) return;
  const ckCompareResult& r = *cmp->res;
  base::json::Array siblings;
  base::json::Object ignored;
  for (const ckFanAttempt& a : r.Rows) {
    // f points into the same Rows, so comparing addresses finds the kept row.
    if (&a == f) continue;
    siblings.emplace_back(a.Session);
    // Each sibling's digest travels with its session, telling the daemon which ignored files the
    // person agreed to lose.
    ignored[a.Session] = base::json::Value(a.IgnoredHash);
  }
  base::json::Object args{{"session", f->Session},  {"stash", true},
                          {"group", r.Group},       {"repo_root", r.RepoRoot},
                          {"fan_id", r.FanID},      {"siblings", std::move(siblings)},
                          {"ignored", std::move(ignored)}};
  // Letter and session are copied because f points into a result that may be gone when the reply
  // arrives.
  const std::string letter = ckFanLetter(static_cast<size_t>(cmp->focus));
  const std::string session = f->Session;
  cmp->armed.clear();
  cmp->note.clear();
  cmp->busy = "keep";
  std::weak_ptr<App> weak = weak_from_this();
  std::weak_ptr<ckCompare> rec = cmp;
  go([weak, rec, cl, args = std::move(args), letter, session] {
    auto raw = cl->LongVerb("keep-fan", args, 30s);
    keepReply r = decodeOrEmpty<keepReply>(raw);
    std::optional<base::Error> err;
    if (!raw) err = raw.error();
    auto self = weak.lock();
    if (!self) return;
    self->update([self, rec, r = std::move(r), err = std::move(err), letter, session] {
      // Its own comparison shows the outcome; once that is gone, a toast does.
      const bool ours = self->ck.cmp != nullptr && self->ck.cmp == rec.lock();
      if (ours) {
        self->ck.cmp->busy.clear();
        if (err) {
          self->ck.cmp->note = loc::CompareKeepFailed(compareErr(*err));
          return;
        }
        // A successful keep closes the comparison; a failed one leaves it open with the error as
        // its note.
        self->ck.cmp.reset();
      } else if (err) {
        self->toast(loc::CompareKeepFailed(compareErr(*err)));
        return;
      }
      // Three entries with Left at 1 count as 2 removed; the max keeps an empty list from giving a
      // negative number.
      const int64_t removed = std::max<int64_t>(static_cast<int64_t>(r.Removed.size()) - r.Left, 0);
      std::string text = loc::CompareKept(removed, letter, session);
      if (r.Left > 0) text += " " + loc::CompareKeptLeft(r.Left);
      self->toast(std::move(text));
      for (const client::Agent& ag : self->ck.agents) {
        // Host is empty here, so the key starts with a NUL. With several windows on that session
        // the last one listed wins.
        if (ag.Host.empty() && ag.Session == session) self->ck.selectWhenSeen = ag.Host + '\0' + ag.Session + '\0' + ag.Window;
      }
      self->refreshCockpit();
    });
  });
}

// --- Going to an attempt --------------------------------------------------------------------------

void App::compareGo() {
  // Only local agents are matched, as the attempts' sessions are local too.
  const ckFanAttempt* f = ck.cmp ? ck.cmp->focused() : nullptr;
  if (f == nullptr) return;
  for (const client::Agent& ag : ck.agents) {
    if (!ag.Host.empty() || ag.Session != f->Session) continue;
    // Copied so that it does not depend on the agents list, which goToAgent might change.
    const client::Agent found = ag;
    ck.cmp.reset();
    goToAgent(found);
    return;
  }
  // The comparison stays open when no pane is found, so the note has a place to show.
  ck.cmp->note = loc::CompareNoPane(f->Session);
}

}  // namespace dravo::app
