// Keys and text for the program: hooks and bindings first, then either an encoding at once or
// a wait for the text the system's keyboard layout and input methods make of the key.

#include <optional>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/ui/owndrawing.h"

namespace vexa::terminal {
namespace {

// Enter's 13 is below 33, so such keys never wait for text; Space, 32, also falls short and has to
// be named.
bool types(ui::Key k, const libKey& lk) { return lk.unshifted >= 33 || k == ui::KeySpace; }

std::string unshiftedText(uint32_t cp) { return cp == 0 ? std::string() : base::utf8::Encode(static_cast<char32_t>(cp)); }

// Whether a key's press changes more than the view's own drawing: it scrolls to the bottom,
// stops a glide and ends the selection.
bool pressMoves(vt::Terminal& term, const smoothScroll& s, float pull) {
  // The cheap checks come first; the selected text is fetched only when the view is at the bottom
  // and at rest.
  if (!term.AtBottom() || s.moving() || pull != 0) return true;
  std::optional<std::string> selected = term.SelectionText();
  return selected && !selected->empty();
}

}  // namespace

// Returns true when the key was used here and false to leave it to the caller. A hook or binding
// that takes the key ends the matter; a typing key is parked in pending until typed() or keyUp()
// settles it; any other key the library knows is encoded at once.
bool view::keyDown(const ui::InputEvent& ev) {
  const Options& o = t.opts_;
  plainKey = false;
  bool taken = false;
  if (o.OnKeyEvent) {
    taken = o.OnKeyEvent(ev);
  } else if (o.OnKey) {
    taken = o.OnKey(ev.Mods, ev.Key);
  }
  if (!taken) {
    for (const Keybind& b : t.binds_) {
      if (b.Mods != ev.Mods || b.Key != ev.Key) continue;
      // A performable binding that did nothing leaves taken false, so the key goes on as if
      // unbound, yet the break still ends the search.
      taken = perform(b.Action, b.Performable) || !b.Performable;
      break;
    }
  }
  libKey lk = keyOf(ev.Key);
  if (taken) {
    // The marker makes typed() or keyUp() swallow what follows this key; without it the text of a
    // bound key would reach the program.
    pending = pendingKey{lk.key, 0, 0, false, true};
    return true;
  }
  if (ev.Mods & ui::ModSuper) return false;
  if (lk.key == 0) return false;
  const bool ctrl = (ev.Mods & ui::ModCtrl) != 0, alt = (ev.Mods & ui::ModAlt) != 0;
  const bool optionAlt = alt && o.OptionAsAlt;
  const bool typing = types(ev.Key, lk);
  // Ctrl never waits. Alt waits unless OptionAsAlt is set, because the layout may compose another
  // character: Alt with a can arrive as U+00E5.
  if (typing && ((!ctrl && !alt) || (alt && !ctrl && !optionAlt))) {
    pending = pendingKey{lk.key, lk.unshifted, ev.Mods, ev.Repeat, false};
    // Provisional: encodeKey() and sendText() clear it when the press also scrolls or deselects,
    // and drawnOnly() uses it up.
    plainKey = true;
    return true;
  }
  // An older waiting key is dropped, or later text would be credited to it.
  pending.reset();
  plainKey = true;
  std::string txt;
  if (optionAlt && typing && !ctrl) txt = (ev.Mods & ui::ModShift) ? shiftedText(ev.Key) : unshiftedText(lk.unshifted);
  if (encodeKey(ev.Repeat ? vt::KeyRepeat : vt::KeyPress, lk.key, ev.Mods, 0, txt, lk.unshifted, false, true)) {
    reblink = true;
  }
  return true;
}

void view::typed(const ui::InputEvent& ev) {
  preedit.clear();
  plainKey = false;
  // Taken out before any return below, so that keyUp() cannot send the same press a second time.
  std::optional<pendingKey> p = pending;
  pending.reset();
  if (p && p->taken) return;
  if (t.opts_.OnText && t.opts_.OnText(ev)) return;
  plainKey = true;
  std::u32string runes = base::utf8::ToRunes(ev.Text);
  bool one = runes.size() == 1 && base::utf8::Valid(ev.Text);
  if (!p) {
    if (!one) {
      sendText(ev.Text);
      return;
    }
    runeKey rk = keyOfRune(runes[0]);
    // Text without a key-down gets a key from its character: A becomes the key of a with Shift.
    // Outside ASCII key and unshifted are 0 and the text alone carries it.
    p = pendingKey{rk.key, rk.unshifted, static_cast<ui::Modifiers>(rk.shift ? ui::ModShift : 0), false, false};
  }
  if (runes.size() > 1) {
    sendText(ev.Text);
    return;
  }
  ui::Modifiers consumed = 0;
  // Text that differs from the unshifted character shows that Shift or Alt went into it. Ctrl is
  // never counted as consumed.
  if (runes.empty() || runes[0] != static_cast<char32_t>(p->unshifted)) consumed = p->mods & (ui::ModShift | ui::ModAlt);
  if (encodeKey(p->repeat ? vt::KeyRepeat : vt::KeyPress, p->key, p->mods, consumed, ev.Text, p->unshifted, false,
                true)) {
    reblink = true;
  }
}

bool view::keyUp(const ui::InputEvent& ev) {
  libKey lk = keyOf(ev.Key);
  // Tested before Super, so the key-up of a taken Super binding is swallowed too.
  if (pending && pending->taken && pending->key == lk.key) {
    pending.reset();
    return true;
  }
  if (lk.key == 0 || (ev.Mods & ui::ModSuper)) return false;
  // No text came, as with a dead key: the press goes out now, ahead of its release.
  if (pending && !pending->taken && pending->key == lk.key) {
    pendingKey p = *pending;
    pending.reset();
    std::string txt;
    if (!(p.mods & ui::ModCtrl)) txt = (p.mods & ui::ModShift) ? shiftedText(ev.Key) : unshiftedText(p.unshifted);
    if (encodeKey(p.repeat ? vt::KeyRepeat : vt::KeyPress, p.key, p.mods, 0, txt, p.unshifted, false, true)) {
      reblink = true;
    }
  }
  return encodeKey(vt::KeyRelease, lk.key, ev.Mods, 0, {}, lk.unshifted, false, false);
}

// Returns whether bytes were queued. Without a terminal, an encoder or any bytes, the view stays
// as it was.
bool view::encodeKey(int32_t action, int32_t key, ui::Modifiers mods, ui::Modifiers consumed, std::string_view txt,
                     uint32_t unshifted, bool composing, bool press) {
  std::string out;
  {
    std::lock_guard lock(t.mu_);
    vt::Terminal* term = t.term_.get();
    if (term == nullptr) return false;
    if (!keys) {
      auto made = vt::NewKeyEncoder();
      if (!made) return false;
      keys = std::move(*made);
    }
    // Repeated for each key, since the program can change its keyboard modes between two of them.
    keys->Sync(*term, t.opts_.OptionAsAlt);
    std::string_view bytes = keys->Encode(action, key, mods, consumed, txt, unshifted, composing);
    if (bytes.empty()) return false;
    out.assign(bytes);
    if (press) {
      // Asked before the scroll and the deselection below, which would erase what it looks for.
      if (pressMoves(*term, smooth, pull)) plainKey = false;
      // A glide still running would scroll the view back up after the key.
      term->ScrollToBottom();
      settleScroll();
      term->SetSelection(nullptr);
    }
  }
  t.in_.push(std::move(out));
  return true;
}

// Sends text as it is, without the encoder. Empty text sends nothing but still scrolls down and
// ends the selection.
void view::sendText(std::string_view txt) {
  {
    std::lock_guard lock(t.mu_);
    if (vt::Terminal* term = t.term_.get()) {
      if (pressMoves(*term, smooth, pull)) plainKey = false;
      term->ScrollToBottom();
      settleScroll();
      term->SetSelection(nullptr);
    }
    if (!txt.empty()) t.in_.push(std::string(txt));
  }
  reblink = true;
}

void view::drawnOnly(base::MonoTime now, bool changed) {
  // The exchange clears the flag even when there is no repaint to narrow, so one key press counts
  // for one call at most.
  if (!std::exchange(plainKey, false) || repaintID == 0) return;
  changed = changed || blinkedOff(now);
  ui::RepaintOnly(services, repaintID, [weak = t.weak_from_this(), changed] {
    auto term = weak.lock();
    return term && (changed || term->unread());
  });
}

}  // namespace vexa::terminal
