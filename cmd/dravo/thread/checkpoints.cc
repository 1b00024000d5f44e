// The checkpoints tab: the agent's checkpoints newest first, what the chosen one changed on
// the shared diff page, and its restore after a second click on the same checkpoint.

#include "base/format.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/thread/review.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

// Each agent has a record in the tabs state, found by its key, with the checkpoint list, the
// chosen number, the number armed for restore and the current diff. The view starts the first
// fetch when it finds no record; the reply chooses the first checkpoint if none is chosen, and
// that choice requests its diff. Daemon calls run through go and hand their results back through
// update, holding records weakly so that a late reply does not keep one alive. A successful
// restore fetches the list again.
const ui::Cursor handCursor{1};

}  // namespace

// Shared by the restore button and restoreCheckpoint, so both apply the same test. An empty list
// gives false.
bool ckListed(const ckCheckpoints& cp, int n) {
  for (const ckCheckpoint& k : cp.list) {
    if (k.N == n) return true;
  }
  return false;
}

// Keeps one request in flight per record. Calls made meanwhile only set again, so three calls
// during a load lead to one more fetch, not three.
void App::fetchCheckpoints(const client::Agent& ag) {
  ckTabs& tb = tabsState();
  const std::string key = ag.Key();
  // Only a new key can trigger the clearing, which drops all agents' records at once and keeps the
  // map within ckMapCap. Choices and armed restores go with them.
  if (!tb.cps.contains(key) && tb.cps.size() >= ckMapCap) tb.cps.clear();
  std::shared_ptr<ckCheckpoints>& slot = tb.cps[key];
  if (!slot) slot = std::make_shared<ckCheckpoints>();
  std::shared_ptr<ckCheckpoints> cp = slot;
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  if (cp->loading) {
    cp->again = true;
    return;
  }
  cp->loading = true;
  std::weak_ptr<ckCheckpoints> weakC = cp;
  std::weak_ptr<App> weak = weak_from_this();
  base::json::Object args{{"session", ag.Session}, {"window", ag.Window}};
  // The client is held strongly so that it lasts through the call; the app and the record are held
  // weakly and checked again when the reply arrives.
  go([weak, weakC, cl, ag, args = std::move(args)]() mutable {
    auto raw = cl->Verb("list-checkpoints", std::move(args), false);
    base::Result<std::vector<ckCheckpoint>> got =
        raw ? readCheckpoints(raw->text) : base::Result<std::vector<ckCheckpoint>>(base::Err(raw.error()));
    auto self = weak.lock();
    if (!self) return;
    self->update([weak, weakC, ag, got = std::move(got)]() mutable {
      auto a = weak.lock();
      auto c = weakC.lock();
      if (!a || !c) return;
      // Cleared before the result is looked at, so a failed fetch does not block later ones. A
      // failure keeps the old list, though the view shows the error in its place.
      c->loading = false;
      if (!got) {
        c->err = got.error().Message();
      } else {
        c->err.clear();
        c->list = std::move(*got);
        // Zero means nothing chosen yet. A later fetch leaves an existing choice alone, even if
        // that checkpoint is no longer listed.
        if (!c->list.empty() && c->chosen == 0) a->chooseCheckpoint(ag, *c, c->list.front().N);
      }
      // loading is already false here, so the repeated call starts a real request. The flag is
      // cleared first, or the fetches would never end.
      if (c->again) {
        c->again = false;
        a->fetchCheckpoints(ag);
      }
    });
  });
}

// Also disarms the restore: with 5 armed, choosing 7 sets confirm to 0, and the next click on the
// button only arms 7.
void App::chooseCheckpoint(const client::Agent& ag, ckCheckpoints& cp, int n) {
  cp.chosen = n;
  cp.confirm = 0;
  // A new record per choice: a reply for an earlier choice lands in its own record.
  auto d = std::make_shared<ckDiff>();
  d->loading = true;
  cp.diff = d;
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  std::weak_ptr<ckDiff> weakD = d;
  std::weak_ptr<App> weak = weak_from_this();
  base::json::Object args{{"session", ag.Session}, {"window", ag.Window}, {"n", n}};
  go([weak, weakD, cl, args = std::move(args)]() mutable {
    auto raw = cl->Verb("checkpoint-diff", std::move(args), false);
    base::Result<ckDiffReply> got = raw ? readDiffReply(raw->text) : base::Result<ckDiffReply>(base::Err(raw.error()));
    auto self = weak.lock();
    if (!self) return;
    // Only the diff record is needed here. After a change from 5 to 7, cp.diff no longer holds the
    // record for 5, and once nothing else does, its reply is dropped.
    self->update([weakD, got = std::move(got)]() mutable {
      auto dp = weakD.lock();
      if (!dp) return;
      dp->loading = false;
      if (!got) {
        dp->err = got.error().Message();
      } else {
        dp->base = std::move(got->base);
        dp->files = std::move(got->files);
      }
    });
  });
}

// The number is copied first because the choice may change before the reply, and the message must
// name the checkpoint that was restored. Disarming comes before the checks, so even a refused
// attempt needs two new clicks.
void App::restoreCheckpoint(const client::Agent& ag, ckCheckpoints& cp) {
  const int n = cp.chosen;
  cp.confirm = 0;
  // The button is off then; a checkpoint that left the list is never restored.
  if (n == 0 || !ckListed(cp, n)) return;
  // No nonce, as the daemon's table has it: the two clicks on one chosen checkpoint are the
  // person's guard.
  ckNoVerb("restore-checkpoint", base::json::Object{{"session", ag.Session}, {"window", ag.Window}, {"n", n}}, false,
           [this, ag, n](base::Result<base::json::Raw> got) {
             if (!got) {
               toast(got.error().Message());
               return;
             }
             toast(loc::CockpitRestored(n));
             fetchCheckpoints(ag);
           });
}

void App::checkpointsView(ui::Context& c, const palette& pal, const client::Agent& ag) {
  ckTabs& tb = tabsState();
  auto f = tb.cps.find(ag.Key());
  // fetchCheckpoints adds the record before it returns, but may clear the map on the way, so the
  // iterator has to be looked up again.
  if (f == tb.cps.end()) {
    fetchCheckpoints(ag);
    f = tb.cps.find(ag.Key());
  }
  std::shared_ptr<ckCheckpoints> cp = f != tb.cps.end() ? f->second : nullptr;
  c.Key("checkpoints");
  auto centred = [&](const std::function<void()>& body) {
    ui::Column(c).Grow(1).MinHeight(0).Justify(ui::Center).AlignItems(ui::Center).Children(body);
  };
  // The spinner shows only while there is nothing to list; a repeated fetch leaves the old rows on
  // screen.
  if (cp == nullptr || (cp->loading && cp->list.empty())) {
    centred([&] { ui::Spinner(c); });
    return;
  }
  if (!cp->err.empty()) {
    centred([&] { emptyBlock(c, pal, nullptr, loc::CockpitNoCheckpoints(), cp->err, false, nullptr); });
    return;
  }
  if (cp->list.empty()) {
    centred([&] {
      emptyBlock(c, pal, nullptr, loc::CockpitNoCheckpoints(), loc::CockpitNoCheckpointsDetail(), false, nullptr);
    });
    return;
  }
  ui::Row(c).Grow(1).MinHeight(0).AlignItems(ui::Stretch).Children([&] {
    c.Key("cps");
    // The rows keep their builder in the record's own list state: a weak reference, or the
    // record would hold itself.
    std::weak_ptr<ckCheckpoints> weakC = cp;
    // The count is fixed when the list is built, while the record's list can be replaced by a
    // shorter one, so the builder checks each index again.
    ui::List(c, &cp->rows, static_cast<int>(cp->list.size()), [c, this, pal, weakC, ag](int i) mutable {
      std::shared_ptr<ckCheckpoints> k = weakC.lock();
      if (!k || i < 0 || static_cast<size_t>(i) >= k->list.size()) return;
      const ckCheckpoint cpt = k->list[static_cast<size_t>(i)];
      const bool sel = cpt.N == k->chosen;
      c.Key(cpt.N);
      ui::Element row = ui::Row(c).Gap(10).Padding(7, 10, 7, 10).Radius(6).AlignItems(ui::Start).Cursor(handCursor);
      if (sel) {
        chosen(row.Background(pal.rowSelected), pal);
      } else if (row.Hovered()) {
        row.Background(pal.rowHover);
      }
      row.Children([&] {
        ui::Box(c).Size(8, 8).Radius(4).Margin(5, 0, 0, 0).Shrink(0).Background(i == 0 ? pal.accent : pal.textFaint);
        ui::Column(c).Gap(2).Grow(1).MinWidth(0).Children([&] {
          ui::Text(c, cpt.Label.empty() ? loc::CockpitTurn(cpt.Turn) : cpt.Label).FontSize(13).TextColor(pal.text)
              .MaxLines(2).Ellipsis("…");
          // A time of 0 means none is known and leaves the text after the number blank.
          const std::string when = cpt.At == 0 ? std::string() : app::clock(cpt.At / 1000000);
          ui::Text(c, base::Sprintf("#%d · %s", cpt.N, when)).FontSize(12).TextColor(pal.textFaint)
              .FontFeatures("tnum");
        });
      });
      if (row.Clicked()) {
        c.Invalidate();
        // Runs for the row already chosen too, which disarms its restore and requests the diff
        // anew.
        chooseCheckpoint(ag, *k, cpt.N);
      }
    }).Width(240).Shrink(0).Padding(12, 10, 12, 10);
    ui::Box(c).Width(1).Shrink(0).Background(pal.divider);
    ui::Column(c).Grow(1).Basis(0).MinWidth(0).AlignItems(ui::Stretch).Children([&] {
      // This pointer keeps the diff alive while the page uses the raw one, even if cp->diff is
      // replaced.
      std::shared_ptr<ckDiff> d = cp->diff;
      diffPage(c, pal, ag, d.get(), false, [&] {
        // Off while the chosen number is not in the last list: it may have gone.
        if (!ckListed(*cp, cp->chosen)) return;
        // Both numbers start from zero when nothing is chosen, so equality alone would count as
        // armed; the first test rules that out. With chosen 5, the first click sets confirm to 5
        // and the second restores.
        const bool armed = cp->confirm != 0 && cp->confirm == cp->chosen;
        const std::string label = armed ? loc::CockpitRestoreConfirm() : loc::CockpitRestore();
        if (kindButtonEl(c, "restore", label, "", armed ? kindPrimary : kindPlain, 26, 7, pal, false, nullptr)) {
          c.Invalidate();
          if (armed) restoreCheckpoint(ag, *cp);
          else cp->confirm = cp->chosen;
        }
      });
    });
  });
}

}  // namespace dravo::app
