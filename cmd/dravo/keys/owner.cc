// The key owner: typed keys kept while the keyboard's place moves (an action in flight, a
// pane closing, a sheet opening, a switch of workspaces), and landed at the key target, in
// the order they were typed, once it is ready and has focus.

#include "cmd/dravo/keys/owner.h"

#include <algorithm>
#include <utility>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/keys/keynames.h"
#include "cmd/dravo/keys/starthold.h"
#include "cmd/dravo/thread/compare.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/window.h"

namespace dravo::app {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

std::function<void(std::string_view, std::string_view, std::string_view)> keyAudit;
std::function<std::string()> auditCaller;

void audit(std::string_view event, std::string_view what, std::string_view note) {
  if (keyAudit) keyAudit(event, what, note);
}

namespace {

// The landing waits this long at most for the target's element to take focus.
constexpr base::Duration focusWait = 1s;
// Keys typed as the app starts wait this long at most for the daemon's first state.
constexpr base::Duration startWait = 10s;

// The actions that open a settings window: keys typed after them belong to no terminal.
bool opensSettings(std::string_view action) {
  return action == "prefix_settings" || action == "prefix_keybinds" || action == "prefix_agents_settings";
}

std::string keyName(const heldKey& k) {
  if (!k.text.empty()) return k.text;
  if (k.slot) return "slot";
  return keyString(k.mods, k.key).value_or("?");
}

bool focusWithin(ui::Context& c, ui::Handle* h) { return h != nullptr && h->FocusWithin(c); }

// A key typed where no element has the keyboard reaches only the window's shortcuts, and its
// text goes nowhere; a menu shortcut (Super+T on a first start) holds the keys before the next
// frame could give the sink the keyboard. So while there is nothing else to type into, the
// sink has it already, also while the window is not focused yet: the app hears of the focus
// only after the first keys may have come.
bool sinkRests(App& a, ui::Context& c) {
  if (a.quick.drop || !a.keyTarget().empty()) return false;
  return a.ko.ref.Focused(c) || !c.KeysHeld();
}

// The sink at rest, built before the rest of the frame so that an element taking the keyboard
// as it appears wins; it lets every key through while nothing holds them.
void restingSink(App& a, ui::Context& c) {
  c.Key("key-sink");
  ui::Element e = ui::Box(c)
                      .Absolute()
                      .Width(0)
                      .Height(0)
                      .Focusable()
                      .FocusRing(false)
                      .Bind(&a.ko.ref)
                      .TextCaret(ui::Rect{})
                      .HandleInput([&a](const ui::InputEvent& ev) { return !a.koIdle() && a.keepInput(ev); });
  if (!a.ko.ref.Focused(c)) e.Focus();
}

}  // namespace

std::string_view String(koPhase p) {
  switch (p) {
    case koPhase::idle: return "idle";
    case koPhase::holding: return "holding";
    case koPhase::acting: return "acting";
    case koPhase::owned: return "owned";
    case koPhase::landing: return "landing";
  }
  return "idle";
}

std::string keyTarget::String() const {
  if (reply) return "reply";
  if (list) return "list";
  if (!pane.empty()) return "pane " + pane;
  if (!sheet.empty()) return "sheet " + sheet;
  return "none";
}

// --- Holds and actions -----------------------------------------------------------------------

void App::holdKeys(const std::string& why, base::Duration wait, std::function<bool()> ready) {
  std::erase_if(ko.holds, [&](const keyHold& h) { return h.why == why; });
  ko.holds.push_back(keyHold{why, base::TimeAfter(clock().Now(), wait), std::move(ready)});
  if (ko.acting == 0) koSet(koPhase::holding, why);
  audit("hold", why);
  if (!tryLand() && win) win->Invalidate();
}

void App::moveKeys(const std::string& why) {
  holdKeys(why, base::Duration(0), [] { return true; });
}

void App::holdShortcut() {
  const int64_t frames = ko.frames;
  holdKeys("shortcut", std::chrono::milliseconds(500), [this, frames] { return ko.frames >= frames + 2; });
}

void holdStart(App& a) {
  a.holdKeys("start", startWait,
             [&a] { return a.loaded || !a.st.Sessions.empty() || a.local()->conn == connFailed; });
}

void App::focusTerminal() {
  if (quick.drop) holdScratch();
  moveKeys("focus");
}

void App::actStart(const std::string& action) {
  ko.acting++;
  ko.actAt = clock().Now();
  koSet(koPhase::acting, action);
  audit("act", action);
}

void App::actDone(const std::string& action) {
  ko.acting = std::max(0, ko.acting - 1);
  audit("acted", action);
  if (opensSettings(action)) dropKeptSince(ko.actAt, "settings");
  if (keysOwned() && ko.sheetAt == base::MonoTime{}) ko.sheetAt = ko.actAt;
  moveKeys("act");
}

void App::koSet(koPhase p, std::string_view why) {
  if (ko.phase == p) return;
  audit("phase", std::string(String(ko.phase)) + ">" + std::string(String(p)), why);
  ko.phase = p;
  if (p == koPhase::landing || p == koPhase::owned) {
    ko.landAt = clock().Now();
    ko.asked.clear();
  }
  if (p == koPhase::idle) ko.paneGone = false;
}

bool App::koIdle() {
  if (!ko.holds.empty() || ko.phase != koPhase::idle || ko.acting != 0) return false;
  std::lock_guard lock(ko.mu);
  return ko.queue.empty();
}

// --- Keeping keys ------------------------------------------------------------------------------

bool App::keysPending(const std::string& pane) {
  if (koIdle()) return false;
  if (ko.acting > 0) return true;
  {
    std::lock_guard lock(ko.mu);
    if (!ko.queue.empty()) return true;
  }
  const base::MonoTime now = clock().Now();
  for (const auto& h : ko.holds) {
    if (!(h.ready && h.ready()) && h.until > now) return true;
  }
  return keyTarget().pane != pane;
}

bool App::ownKey(const std::string& pane, const ui::InputEvent& ev) {
  // Escape stops the tapes that play, and is not typed.
  if (ev.Kind == ui::InputKeyDown && ev.Key == ui::KeyEscape && ev.Mods == 0 && stopTapes()) return true;
  return keysPending(pane) && takeKey(pane, ev);
}

bool App::ownText(const std::string& pane, const ui::InputEvent& ev) {
  if (ev.Text.empty() || !keysPending(pane)) return false;
  keepKey(keptKey(0, vexa::ui::KeyUnknown, ev.Text, ev.Seq));
  return true;
}

bool App::takeKey(const std::string& pane, const ui::InputEvent& ev) {
  const ui::Modifiers mods = ev.Mods;
  std::string text;
  if (ev.Key == ui::KeySpace && (mods == 0 || mods == ui::ModShift)) {
    text = " ";
  } else if ((mods & (ui::ModCtrl | ui::ModAlt | ui::ModSuper)) == 0 && charKey(ev.Key)) {
    // A letter or a key of the US table: its own name is what it types.
    text = keyString(mods, ev.Key).value_or("");
  }
  if (!text.empty() || keyString(mods, ev.Key)) {
    keepKey(keptKey(mods, ev.Key, std::move(text), ev.Seq));
    return true;
  }
  if (!pane.empty()) {
    heldKey slot = keptKey(mods, ev.Key, "", 0);
    slot.slot = true;
    slot.pane = pane;
    keepKey(std::move(slot));
  }
  return false;
}

bool App::keepInput(const ui::InputEvent& ev) {
  if (ev.Kind == ui::InputKeyDown) return takeKey("", ev);
  if (ev.Kind == ui::InputText && !ev.Text.empty()) {
    keepKey(keptKey(0, vexa::ui::KeyUnknown, ev.Text, ev.Seq));
    return true;
  }
  return false;
}

void App::keepKey(heldKey k) {
  if (k.at == base::MonoTime{}) k.at = clock().Now();
  const std::string name = keyName(k);
  bool copy = false;
  {
    std::lock_guard lock(ko.mu);
    if (k.seq != 0 && std::find(ko.kept.begin(), ko.kept.end(), k.seq) != ko.kept.end()) {
      copy = true;
    } else {
      if (k.seq != 0) ko.kept[static_cast<size_t>(ko.keptN++ % ko.kept.size())] = k.seq;
      ko.queue.push_back(k);
    }
  }
  if (copy) {
    audit("copy", name, "seq " + std::to_string(k.seq));
    return;
  }
  audit("keep", name, "seq " + std::to_string(k.seq));
  if (k.slot || !tryLand()) {
    if (win) win->Invalidate();
  }
}

bool App::fillSlot(const std::string& pane, std::string_view bytes) {
  if (!typedKey(bytes)) return false;
  std::lock_guard lock(ko.mu);
  for (auto& k : ko.queue) {
    if (!k.slot || k.pane != pane) continue;
    k.text.assign(bytes);
    k.slot = false;
    // Posting never blocks, so it may happen under the lock.
    update([] {});
    return true;
  }
  return false;
}

bool App::slotWaits(base::MonoTime now) {
  std::lock_guard lock(ko.mu);
  return std::any_of(ko.queue.begin(), ko.queue.end(), [&](const heldKey& k) { return k.slot && now - k.at < slotWait; });
}

void App::dropKeptSince(base::MonoTime t, std::string_view why) {
  std::vector<heldKey> gone;
  {
    std::lock_guard lock(ko.mu);
    auto keep = std::stable_partition(ko.queue.begin(), ko.queue.end(), [&](const heldKey& k) { return k.at < t; });
    gone.assign(std::make_move_iterator(keep), std::make_move_iterator(ko.queue.end()));
    ko.queue.erase(keep, ko.queue.end());
  }
  for (const auto& k : gone) audit("drop", keyName(k), why);
}

void App::paneGoes(const std::string& pane, bool always) {
  if (pane.empty()) return;
  if (!always && pane != focusPrev && pane != focusNow) return;
  audit("gone", pane);
  ko.paneGone = true;
  moveKeys("gone");
}

// --- The key target ------------------------------------------------------------------------------

bool App::keysOwned() {
  // The sheets of the cockpit's other views first, then the app's own dialogs in the order
  // the keys would reach them, then the reject reason being typed.
  return (ck.open && ck.spawn && ck.spawn->open) || (ck.open && ck.cmp && ck.cmp->open) || boardTyping() ||
         pal.open || help.open || prompt ||
         confirm.open ||
         worktreeOpen() || picker.open || !renaming.empty() || !renamingProject.empty() ||
         !ck.reasonFor.empty() || mailComposing();
}

struct keyTarget App::keyTarget() {
  if (!keysOwned()) return paneTarget();
  struct keyTarget t;
  if (confirm.open) t.sheet = "confirm";
  else if (prompt) t.sheet = "prompt";
  else if (worktreeOpen()) t.sheet = "branch";
  else if (pal.open) t.sheet = "palette";
  else if (help.open) t.sheet = "help";
  else t.sheet = "other";
  return t;
}

struct keyTarget App::paneTarget() {
  struct keyTarget t;
  if (quick.drop) {
    const proto::Session* s = sessionByID(quick.session);
    if (const proto::Pane* p = s ? scratchPane(*s) : nullptr; p != nullptr && p->ID == s->Focus) t.pane = p->ID;
  } else if (ck.open) {
    if (ko.reply && replyText() != nullptr) t.reply = true;
    else t.list = true;
  } else if (const proto::Session* s = sessionByID(selected)) {
    t.pane = focusOf(*s);
  }
  return t;
}

ui::Handle* App::targetRef(const struct keyTarget& t) {
  if (t.reply) return replyRef();
  if (t.list) return listRef();
  // Copy mode stands in for the pane's terminal while it shows that pane.
  if (!t.pane.empty() && cm && cm->pane == t.pane) return &cm->ref;
  // A page's address field asked for the keys, or holding them, takes them in the page's place.
  if (auto it = webs.find(t.pane); !t.pane.empty() && it != webs.end() && it->second->url != blankPage &&
                                   (it->second->focusAddress || it->second->editing)) {
    return &ref(keyed("address-", t.pane));
  }
  if (!t.pane.empty()) return &ref(t.pane);
  if (t.sheet == "other" || t.sheet.empty()) return nullptr;
  if (t.sheet == "confirm") return &sf.cancel;
  return &sf.ref;
}

bool App::landingFor(const std::string& pane) const {
  return ko.phase == koPhase::landing && std::find(ko.asked.begin(), ko.asked.end(), pane) != ko.asked.end();
}

// --- Every frame --------------------------------------------------------------------------------

bool App::tryLand() {
  if (ko.acting > 0) return false;
  const base::MonoTime now = clock().Now();
  const bool owned = keysOwned();
  for (const auto& h : ko.holds) {
    if (!(h.ready && h.ready()) && h.until > now && !owned) return false;
  }
  struct keyTarget t = keyTarget();
  // An empty target has no element that could hold focus.
  if (t.empty() || t != ko.has || slotWaits(now)) return false;
  ko.holds.clear();
  koSet(koPhase::idle, "land at once");
  ko.ref.CancelFocus();
  replayKeys(t);
  return true;
}

void App::keyOwnerView(ui::Context& c) {
  // The frame that follows a close builds no view of the closed terminals.
  parting.clear();
  focusPrev = focusNow;
  focusNow.clear();
  if (auditCaller) {
    if (std::string who = auditCaller(); !who.empty()) {
      std::string at = "other";
      if (ko.ref.Focused(c)) at = "sink";
      else if (focusWithin(c, replyRef())) at = "reply";
      else if (focusWithin(c, listRef())) at = "list";
      else {
        for (auto& [id, e] : terms) {
          if (refs.contains(id) && ref(id).FocusWithin(c)) {
            at = "pane " + id;
            break;
          }
        }
      }
      if (at != ko.seen) {
        ko.seen = at;
        audit("focus", at, who);
      }
    }
  }

  ko.has = {};
  if (focusWithin(c, listRef())) ko.listHad = true;
  else if (ck.open || koIdle()) ko.listHad = false;
  {
    struct keyTarget t = keyTarget();
    if (!ko.ref.Focused(c) && focusWithin(c, targetRef(t))) ko.has = t;
  }
  ko.sink = false;
  ko.pass++;
  if (c.Now() != ko.frameAt) {
    ko.frameAt = c.Now();
    ko.frames++;
  }
  // A request left for a sheet that was not built in the last frame must not reach the next
  // sheet that opens: a stale Enter would submit it. One left in the last frame waits for
  // the sheet's first build.
  if (sf.pass < ko.pass - 1 && sf.asked < ko.pass - 1) sf.enter = sf.toEnd = false;
  if (sf.cpass < ko.pass - 1 && sf.asked < ko.pass - 1) sf.answer = ui::KeyUnknown;
  if (koIdle()) {
    if (sinkRests(*this, c)) restingSink(*this, c);
    return;
  }

  if (ko.holds.empty() && ko.acting == 0 && ko.phase != koPhase::landing && ko.phase != koPhase::owned && !keysOwned()) {
    koSet(koPhase::landing, "kept");
  }
  const base::MonoTime now = clock().Now();
  std::erase_if(ko.holds, [&](const keyHold& h) {
    if (!(h.ready && h.ready()) && h.until > now) return false;
    audit("done", h.why);
    return true;
  });
  ko.sink = true;

  const bool owned = keysOwned();
  if (owned) {
    if (ko.sheetAt == base::MonoTime{}) ko.sheetAt = now;
    if (ko.acting == 0) {
      koSet(koPhase::owned, keyTarget().String());
      landBeforeSheet();
    }
  } else {
    ko.sheetAt = {};
  }

  if ((!ko.holds.empty() && !owned) || ko.acting > 0) {
    koSet(ko.acting > 0 ? koPhase::acting : koPhase::holding, "frame");
    base::Duration wait = focusWait;
    for (const auto& h : ko.holds) wait = std::min(wait, std::chrono::duration_cast<base::Duration>(h.until - now));
    c.After(std::clamp(wait, base::Duration(16ms), focusWait));
    if (!ko.ref.Focused(c) && !tk.armed.load()) ko.ref.Focus(c);
    return;
  }
  if (ko.phase != koPhase::landing && !owned) {
    koSet(koPhase::landing, "done");
    ko.ref.CancelFocus(c);
  }

  const struct keyTarget t = keyTarget();
  ui::Handle* r = targetRef(t);
  const bool has = focusWithin(c, r);
  if (t.reply && r != nullptr && !has) replyEarly();

  if (t.sheet.empty() || t.sheet == "other") {
    const bool waiting = (r != nullptr && !has && now - ko.landAt < focusWait) || slotWaits(now);
    if (!waiting) {
      ko.asked.clear();
      koSet(koPhase::idle, "land");
      if (owned) ko.holds.clear();
      replayKeys(t);
      c.Invalidate();
      return;
    }
    if (r != nullptr && !has) {
      r->Focus(c);
      if (!t.pane.empty() && std::find(ko.asked.begin(), ko.asked.end(), t.pane) == ko.asked.end()) {
        ko.asked.push_back(t.pane);
      }
    }
  } else {
    // The kept keys land in the sheet's text now, before its field is built in this pass: the
    // field appears with them, and the keys typed once it has the keyboard follow them.
    const bool bound =
        t.sheet == "confirm" ? sf.cpass > 0 && sf.cpass >= ko.pass - 1 : sf.name == t.sheet && sf.pass >= ko.pass - 1;
    const bool late = now - ko.landAt >= focusWait;
    ko.holds.clear();
    replayKeys(t);
    if (has || late) {
      ko.asked.clear();
      koSet(koPhase::idle, "sheet");
      c.Invalidate();
      return;
    }
    if (r != nullptr && bound) r->Focus(c);
  }
  c.After(16ms);
}

void App::keySink(ui::Context& c) {
  if (!ko.sink) return;
  c.Key("key-sink");
  ui::Box(c)
      .Absolute()
      .Width(0)
      .Height(0)
      .Focusable()
      .FocusRing(false)
      .Bind(&ko.ref)
      .TextCaret(ui::Rect{})
      .HandleInput([this](const ui::InputEvent& ev) { return keepInput(ev); });
  catchListKeys(c);
}

void App::catchListKeys(ui::Context& c) {
  if (ck.open || koIdle() || keysOwned()) return;
  if (!ko.listHad && !ko.paneGone) return;
  for (ui::Key k : proseKeys()) {
    const bool letter = k >= ui::KeyA && k <= ui::KeyZ;
    for (ui::Modifiers m : {ui::ModShift, ui::Modifiers(0)}) {
      if (!c.Shortcut(m, k)) continue;
      std::string text;
      if (letter) {
        text = keyString(m, k).value_or("");
      } else {
        text = keyRune(k, m == ui::ModShift);
      }
      keepKey(keptKey(m, k, std::move(text), c.ShortcutSeq()));
      break;
    }
  }
  for (const keyChord& ch : listKeys()) {
    if (c.Shortcut(ch.mods, ch.key)) keepKey(keptKey(ch.mods, ch.key, "", c.ShortcutSeq()));
  }
}

}  // namespace dravo::app
