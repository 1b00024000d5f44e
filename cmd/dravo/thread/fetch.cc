// The transcript fetch: the newest page, pages after a cursor and before the oldest entry
// held, the errors the thread shows, and the three threads kept.

#include <algorithm>
#include <set>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/thread/thread.h"
#include "internal/dravo/cli/cli.h"
#include "internal/session/verb_client.h"

namespace dravo::app {

namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace transcript {

namespace {

// Asks the daemon for transcript pages and merges them into the ckThread that the view draws.
// fetchThread and fetchOlder send the verb from a task, readPage parses and bounds the reply, and
// App::update hands the result to ckApplyNewest or ckApplyOlder, which on success end in
// ckRebuild. Tasks hold the app and the thread weakly, so either may go while a request runs. The
// counters asked and applied decide which replies still count. Apart from this, integrationMissing
// keeps a cache of which agents lack their integration.
struct pageReply {
  std::vector<Entry> entries;
  std::string cursor;
  bool reset = false;
  bool more = false;
  std::string older;
};
BASE_JSON_FIELDS(pageReply, (entries, "entries"), (cursor, "cursor"), (reset, "reset"), (more, "more"),
                 (older, "older"))

void cut(std::string& s, bool& truncated) {
  // Text exactly at the limit stays whole. The flag is set but not cleared here, so one flag can
  // gather the result of several fields.
  if (s.size() <= maxEntryText) return;
  size_t n = maxEntryText;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) n--;  // whole characters
  s.resize(n);
  truncated = true;
}

}  // namespace

// An oversized reply fails before it is parsed, and a parse error is passed on. Too many entries,
// long texts and long diffs are cut instead of refused.
base::Result<Page> readPage(std::string_view json) {
  if (json.size() > maxReplyBytes) return base::Err(base::Error("the transcript page is too large"));
  pageReply r;
  TRY(base::json::Unmarshal(json, r));
  Page p;
  if (r.entries.size() > maxPageEntries) r.entries.resize(maxPageEntries);
  for (Entry& e : r.entries) {
    cut(e.Text, e.Truncated);
    cut(e.Plan, e.Truncated);
    cut(e.Target, e.Truncated);
    if (e.Diff) {
      size_t lines = 0;
      for (Hunk& h : e.Diff->Hunks) {
        // The bound is for the whole diff, not for one hunk. With a bound of 100, hunks of 70 and
        // 50 lines would become 70 and 30, and later hunks would stay but be empty. std::min keeps
        // the unsigned subtraction from wrapping.
        if (lines + h.Lines.size() > maxDiffLines) h.Lines.resize(maxDiffLines - std::min(lines, maxDiffLines));
        lines += h.Lines.size();
        for (DiffLine& l : h.Lines) cut(l.Text, e.Diff->Truncated);
      }
    }
  }
  p.entries = std::move(r.entries);
  p.cursor = std::move(r.cursor);
  p.reset = r.reset;
  p.more = r.more;
  p.older = std::move(r.older);
  return p;
}

}  // namespace transcript

// Two daemon codes get words of their own. Other errors show their own message, also those that
// are no VerbCallError, such as the size error from readPage.
std::string ckTranscriptError(const base::Error& err) {
  const auto* ve = err.As<kelvo::session::VerbCallError>();
  const std::string code = ve != nullptr ? ve->ErrorCode() : std::string();
  if (code == "not_human") return loc::CockpitNotHuman();
  if (code == "no_transcript") return loc::CockpitNoTranscript();
  return err.Message();
}

// Must run after a change to the entries, to more or to the agent's state, since items is derived
// from them and does not follow by itself.
void ckRebuild(ckThread& t) {
  t.items = buildItems(t.entries, t.more, t.md, t.agent.State == "working");
  // Entries the thread no longer holds take their parsed text with them.
  if (t.md.size() > t.entries.size()) {
    std::set<std::string> held;
    for (const transcript::Entry& e : t.entries) held.insert(e.ID);
    std::erase_if(t.md, [&](const auto& kv) { return !held.contains(kv.first); });
  }
}

// The after flag says whether the request carried the cursor, so it must be the value from the
// time of sending. An error touches only the error fields: entries, cursor and paging stay as they
// were.
void ckApplyNewest(ckThread& t, const base::Result<transcript::Page>& got, bool after) {
  if (!got) {
    t.err = ckTranscriptError(got.error());
    const auto* ve = got.error().As<kelvo::session::VerbCallError>();
    t.unsupported = ve != nullptr && ve->ErrorCode() == "unsupported_harness";
    // The code is recognised by its shown text here, so that message must stay distinct from the
    // other ones.
    t.failed = t.err == loc::CockpitNoTranscript() ? false : !t.unsupported;
    return;
  }
  t.err.clear();
  t.failed = false;
  t.unsupported = false;
  // Only a replacing page sets older and more: a page after the cursor says nothing about what
  // lies before the oldest entry held.
  if (got->reset || !after) {
    t.entries = got->entries;
    t.older = got->older;
    t.more = got->more;
  } else {
    // Two replies to one cursor bring the same entries: ids already held are skipped.
    std::set<std::string_view> held;
    for (const transcript::Entry& e : t.entries) {
      if (!e.ID.empty()) held.insert(e.ID);
    }
    // New entries are gathered apart because held points into the id strings of t.entries, and
    // growing that vector during the loop could leave the views dangling. Entries without an id
    // cannot be matched and are added each time.
    std::vector<transcript::Entry> fresh;
    for (const transcript::Entry& e : got->entries) {
      if (e.ID.empty() || !held.contains(e.ID)) fresh.push_back(e);
    }
    t.entries.insert(t.entries.end(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
  }
  if (t.entries.size() > ckThreadEntries) {
    t.entries.erase(t.entries.begin(), t.entries.end() - static_cast<ptrdiff_t>(ckThreadEntries));
  }
  if (!got->cursor.empty()) t.cursor = got->cursor;
  ckRebuild(t);
}

// Leaves the cursor alone, since an older page does not move the newest end. No entry bound is
// applied: trimming from the front would take out what was just added.
void ckApplyOlder(ckThread& t, const base::Result<transcript::Page>& got) {
  if (!got) {
    t.err = ckTranscriptError(got.error());
    return;
  }
  std::set<std::string_view> held;
  for (const transcript::Entry& e : t.entries) {
    if (!e.ID.empty()) held.insert(e.ID);
  }
  std::vector<transcript::Entry> front;
  for (const transcript::Entry& e : got->entries) {
    if (e.ID.empty() || !held.contains(e.ID)) front.push_back(e);
  }
  t.entries.insert(t.entries.begin(), std::make_move_iterator(front.begin()), std::make_move_iterator(front.end()));
  t.older = got->older;
  t.more = got->more;
  ckRebuild(t);
}

ckThread* App::threadOf(const client::Agent& ag) {
  auto f = ck.threads.find(threadKey(ag.Session, ag.Window));
  return f != ck.threads.end() ? f->second.get() : nullptr;
}

bool App::threadErrored(const std::string& key) {
  auto f = ck.threads.find(key);
  return f != ck.threads.end() && !f->second->err.empty();
}

// Goes by usedAt, which fetchThread sets on each call that finds a client and a window; looking a
// thread up with threadOf does not count as use.
void App::dropOldThreads() {
  while (ck.threads.size() > ckThreadsKept) {
    auto oldest = ck.threads.begin();
    for (auto it = ck.threads.begin(); it != ck.threads.end(); ++it) {
      if (it->second->usedAt < oldest->second->usedAt) oldest = it;
    }
    ck.threads.erase(oldest);
  }
}

// Creates the thread on first use. Asking for a fresh page is honoured for a new thread, one
// without a cursor or one that shows an error; otherwise the request goes on after the cursor.
void App::fetchThread(const client::Agent& ag, bool fresh) {
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl || ag.Window.empty()) return;
  const std::string key = threadKey(ag.Session, ag.Window);
  std::shared_ptr<ckThread> t;
  if (auto f = ck.threads.find(key); f != ck.threads.end()) {
    t = f->second;
    if (fresh && !t->cursor.empty() && t->err.empty()) fresh = false;
  } else {
    t = std::make_shared<ckThread>();
    t->agent = ag;
    // Set before dropOldThreads runs below, or the new thread could count as the oldest and be
    // erased at once.
    t->usedAt = clock().Now();
    t->list.FollowEnd = true;
    // The key function lives in the thread's own list, so a shared pointer captured in it would be
    // a cycle that keeps the thread alive forever.
    std::weak_ptr<ckThread> weakT = t;
    t->list.Key = [weakT](int i) -> vexa::ui::RowKey {
      auto th = weakT.lock();
      if (!th || i < 0 || static_cast<size_t>(i) >= th->items.size()) return vexa::ui::RowKey(std::to_string(i));
      return vexa::ui::RowKey(th->items[static_cast<size_t>(i)].key);
    };
    ck.threads[key] = t;
    dropOldThreads();
    fresh = true;
  }
  t->agent = ag;
  t->usedAt = clock().Now();
  const base::MonoTime now = clock().Now();
  // After 5 seconds another request may go out, so a reply that never comes does not block the
  // thread. The agent and usedAt are already updated when this returns.
  if (t->loading && now - t->loadedAt < 5s) return;
  t->loading = true;
  t->loadedAt = now;
  const bool after = !fresh && !t->cursor.empty();
  base::json::Object args{{"session", ag.Session}, {"window", ag.Window}, {"limit", ckPageLimit}};
  if (after) args["after"] = t->cursor;
  const uint64_t n = ++t->asked;
  std::weak_ptr<App> weak = weak_from_this();
  std::weak_ptr<ckThread> weakT = t;
  transcriptAsks++;
  go([weak, weakT, cl, n, after, args = std::move(args)]() mutable {
    base::Result<transcript::Page> got = [&]() -> base::Result<transcript::Page> {
      base::json::Raw raw = TRY(cl->Verb("agent-transcript", std::move(args), true));
      return transcript::readPage(raw.text);
    }();
    auto self = weak.lock();
    if (!self) return;
    self->update([weakT, n, after, got = std::move(got)] {
      auto th = weakT.lock();
      if (!th) return;  // dropped meanwhile
      // With requests 1 and 2 out, reply 2 sets applied to 2 and a late reply 1 is dropped. If
      // reply 1 lands first it is applied, but loading stays on until 2 arrives.
      if (n < th->applied) return;
      th->applied = n;
      if (n == th->asked) th->loading = false;
      ckApplyNewest(*th, got, after);
    });
  });
}

void App::fetchOlder(ckThread& t) {
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl || t.loading || t.older.empty()) return;
  t.loading = true;
  base::json::Object args{{"session", t.agent.Session}, {"window", t.agent.Window}, {"before", t.older},
                          {"limit", ckPageLimit}};
  std::shared_ptr<ckThread> keep;
  // The task needs a weak pointer and the caller has only a reference, so the owner is looked up
  // in the map.
  for (auto& [_, th] : ck.threads) {
    if (th.get() == &t) keep = th;
  }
  if (!keep) {
    t.loading = false;
    return;
  }
  std::weak_ptr<App> weak = weak_from_this();
  std::weak_ptr<ckThread> weakT = keep;
  const uint64_t n = t.asked;
  go([weak, weakT, cl, n, args = std::move(args)]() mutable {
    base::Result<transcript::Page> got = [&]() -> base::Result<transcript::Page> {
      base::json::Raw raw = TRY(cl->Verb("agent-transcript", std::move(args), true));
      return transcript::readPage(raw.text);
    }();
    auto self = weak.lock();
    if (!self) return;
    self->update([weakT, n, got = std::move(got)] {
      auto th = weakT.lock();
      if (!th) return;
      // A newest page asked for meanwhile replaced what this page was before.
      if (n == th->asked) th->loading = false;
      // Leaves loading on: the flag now belongs to the newer request, whose reply clears it.
      if (n != th->asked) return;
      ckApplyOlder(*th, got);
    });
  });
}

// Answers from the cache at once and starts a background reading when the last one began over 30
// seconds ago. Until the first reading lands, and for a harness it does not list, the answer is
// false.
bool App::integrationMissing(vexa::ui::Context* c, const std::string& harness) {
  const base::MonoTime now = c != nullptr ? c->Now() : base::MonoTime{};
  if (!integReading && (integAt == base::MonoTime{} || now - integAt > 30s)) {
    integAt = now;
    integReading = true;
    std::weak_ptr<App> weak = weak_from_this();
    go([weak] {
      std::map<std::string, bool> missing;
      for (const cli::SkillState& s : cli::SkillStates()) missing[s.Agent] = s.State == "missing";
      if (auto self = weak.lock()) {
        self->update([weak, missing = std::move(missing)]() mutable {
          if (auto a = weak.lock()) {
            a->integMissing = std::move(missing);
            a->integReading = false;
          }
        });
      }
    });
  }
  auto f = integMissing.find(harness);
  return f != integMissing.end() && f->second;
}

}  // namespace dravo::app
