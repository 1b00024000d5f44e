// Type-ahead: what is typed into a pane whose terminal is not attached yet is stored as bytes
// and sent once the terminal exists. And the keyboard goes back to the focused terminal when
// nothing that takes keys holds it.

#include <array>
#include <utility>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/keys/keynames.h"
#include "cmd/dravo/keys/owner.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/panes/terms.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

struct plainBytes {
  ui::Key key;
  std::string_view bytes;
};
constexpr std::array<plainBytes, 14> plainKeys = {{
    {ui::KeyEnter, "\r"},
    {ui::KeyTab, "\t"},
    {ui::KeyBackspace, "\x7f"},
    {ui::KeyEscape, "\x1b"},
    {ui::KeyUp, "\x1b[A"},
    {ui::KeyDown, "\x1b[B"},
    {ui::KeyRight, "\x1b[C"},
    {ui::KeyLeft, "\x1b[D"},
    {ui::KeyHome, "\x1b[H"},
    {ui::KeyEnd, "\x1b[F"},
    {ui::KeyDelete, "\x1b[3~"},
    {ui::KeyInsert, "\x1b[2~"},
    {ui::KeyPageUp, "\x1b[5~"},
    {ui::KeyPageDown, "\x1b[6~"},
}};

}  // namespace

std::string keyInput(ui::Modifiers mods, ui::Key key) {
  if (mods & ui::ModSuper) return {};
  if (mods == 0) {
    for (const auto& p : plainKeys) {
      if (p.key == key) return std::string(p.bytes);
    }
    return {};
  }
  if (mods == ui::ModShift && key == ui::KeyTab) return "\x1b[Z";
  std::optional<std::string> name = keyString(mods, key);
  if (!name) return {};
  return keyBytes(*name).value_or("");
}

bool App::storeEarly(const std::string& pane, std::string_view bytes) {
  std::string& kept = early[pane];
  // A chunk that does not fit is dropped whole, so no key arrives half.
  if (kept.size() + bytes.size() > earlyLimit) {
    if (kept.empty()) early.erase(pane);
    return false;
  }
  kept += bytes;
  return true;
}

void App::pendingInput(ui::Context& c, const std::string& pane) {
  // The stand-in holds the keyboard for the pane as its terminal would, so a focus the daemon
  // moves off the pane takes the keyboard along.
  if (ref(pane).Focused(c)) focusNow = pane;
  c.Key("typeahead");
  ui::Box(c)
      .Absolute()
      .Left(0)
      .Top(0)
      .Fill()
      // Clicks reach what the pane shows under it.
      .PassThrough()
      .Focusable()
      .FocusRing(false)
      // The terminal is bound to the same handle later, so the keyboard carries over.
      .Bind(&ref(pane))
      .TextCaret(ui::Rect{})
      .HandleInput([this, pane](const ui::InputEvent& ev) {
        // While keys are kept, what is typed here joins them in typed order.
        if (ev.Kind == ui::InputKeyDown && keysPending(pane) && takeKey("", ev)) return true;
        if (ev.Kind == ui::InputText && ownText(pane, ev)) return true;
        std::string bytes;
        if (ev.Kind == ui::InputKeyDown) {
          // A character key's text event follows.
          if (byText(ev.Mods, ev.Key)) return false;
          bytes = keyInput(ev.Mods, ev.Key);
        } else if (ev.Kind == ui::InputText) {
          bytes = ev.Text;
        }
        if (bytes.empty()) return false;
        storeEarly(pane, bytes);
        // The terminal may have come after this frame was built, and its flush is past: what
        // is typed here now goes on to it.
        if (auto it = terms.find(pane); it != terms.end() && it->second && (it->second->term || it->second->stream)) {
          flushTypeahead(pane, *it->second);
        }
        return true;
      });
}

void App::flushTypeahead(const std::string& pane, const termEntry& e) {
  std::string bytes;
  if (auto it = early.find(pane); it != early.end()) {
    bytes = std::move(it->second);
    early.erase(it);
  }
  if (!bytes.empty()) {
    if (e.term && e.gate) {
      e.gate->sendPast(*e.term, bytes);
    } else if (e.stream) {
      std::weak_ptr<App> weak = weak_from_this();
      go([weak, s = e.stream, bytes] {
        base::Status st = s->Write(bytes).err;
        if (st) return;
        if (auto self = weak.lock()) {
          self->update([self, why = st.error().Message()] { self->toast(loc::ToastTypeaheadLost(why)); });
        }
      });
    }
  }
  // The cockpit or a sheet opened since has the keys: drawn under the opening cockpit, the
  // terminal would take the list's keys.
  if (const struct keyTarget to = keyTarget(); to.list || to.reply || !to.sheet.empty()) return;
  const proto::Session* s = sessionByID(selected);
  if (!bytes.empty() || (s != nullptr && focusOf(*s) == pane)) wantFocus = pane;
}

void App::keepKeyboard(ui::Context& c) {
  if (!focused) return;
  // Whatever takes keys keeps them until the person moves the focus or it goes; while the sink
  // holds them, the key owner lands them. The viewer card keeps them too while the focus is in
  // it: its screens register their keys only in the frames they can take them.
  if (c.KeysHeld() || ko.ref.Focused(c) || side.focused) {
    if (!ko.ref.Focused(c)) refocused.clear();
    return;
  }
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  std::string p = focusOf(*s);
  if (p.empty() || p == refocused || !termFor(p)) return;
  refocused = p;
  later.push_back([this] { focusTerminal(); });
}

}  // namespace dravo::app
