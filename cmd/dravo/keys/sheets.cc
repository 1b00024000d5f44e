// Kept keys landing in a sheet's text field or as a confirmation's answer, and the hold that
// keeps keys while a workspace switch of the shown session is under way.

#include <utility>

#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/keys/keynames.h"
#include "cmd/dravo/keys/owner.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

std::string keyName(const heldKey& k) { return !k.text.empty() ? k.text : keyString(k.mods, k.key).value_or("?"); }

// The text replayed keys write for a sheet; null when it is not open or has none.
std::string* sheetValue(App& a, const std::string& sheet) {
  if (sheet == "palette") return a.pal.open ? &a.pal.query : nullptr;
  if (sheet == "help") return a.help.open ? &a.help.query : nullptr;
  if (sheet == "prompt") return a.prompt ? &a.prompt->value : nullptr;
  if (sheet == "branch") return a.wtAsk ? &a.wtAsk->branch : nullptr;
  return nullptr;
}

// A switch without a word from the daemon holds keys this long at most.
constexpr base::Duration switchQuiet = 2s;
constexpr base::Duration switchHold = 2800ms;

}  // namespace

bool App::sheetInput(const std::string& sheet, ui::Element field) {
  field.Bind(&sf.ref);
  sf.name = sheet;
  sf.pass = ko.pass;
  // Another sheet's requests are not this one's.
  if (sf.askedFor != sheet) return false;
  if (std::exchange(sf.toEnd, false)) {
    if (const std::string* v = sheetValue(*this, sheet)) {
      const int n = static_cast<int>(base::utf8::RuneCount(*v));
      field.SetTextSelection(n, n);
    }
  }
  return std::exchange(sf.enter, false);
}

ui::Key App::confirmKeys(ui::Element cancel) {
  cancel.Bind(&sf.cancel);
  sf.cpass = ko.pass;
  if (sf.askedFor != "confirm") return ui::KeyUnknown;
  return std::exchange(sf.answer, ui::KeyUnknown);
}

void App::leaveRequest(const std::string& sheet) {
  // A request still waiting for another sheet goes with that sheet.
  if (sf.askedFor != sheet) {
    sf.enter = sf.toEnd = false;
    sf.answer = ui::KeyUnknown;
  }
  sf.askedFor = sheet;
  sf.asked = ko.pass;
}

void App::replaySheet(const std::string& sheet, std::vector<heldKey> keys) {
  if (sheet == "confirm") {
    replayConfirm(std::move(keys));
    return;
  }
  // The text is written whether or not the sheet's field is built yet: a field takes its
  // bound text as it is built, and between builds before a key sees it.
  std::string* v = sheetValue(*this, sheet);
  if (v == nullptr) {
    for (const auto& k : keys) audit("drop", keyName(k), "sheet " + sheet);
    return;
  }
  bool edited = false;
  for (const auto& k : keys) {
    if (!k.text.empty()) {
      // The first letter replaces a prompt's preselected initial value.
      if (sheet == "prompt" && prompt && !prompt->typed) {
        prompt->typed = prompt->selected = true;
        v->clear();
      }
      v->append(k.text);
      edited = true;
    } else if (k.key == ui::KeyBackspace && k.mods == 0) {
      if (!v->empty()) {
        dropLastChar(*v);
        edited = true;
      }
    } else if (k.key == ui::KeyEnter && k.mods == 0 && sheet != "help") {
      leaveRequest(sheet);
      sf.enter = true;
    } else if (sheet == "palette" && k.mods == 0 && (k.key == ui::KeyUp || k.key == ui::KeyDown)) {
      const auto n = static_cast<int64_t>(paletteRanked().size());
      if (n > 0) {
        pal.index = ((pal.index + (k.key == ui::KeyUp ? -1 : 1)) % n + n) % n;
        pal.reveal = true;
      }
    } else {
      audit("drop", keyName(k), "sheet " + sheet);
    }
  }
  if (edited) {
    leaveRequest(sheet);
    sf.toEnd = true;
    if (sheet == "palette") {
      // A new query selects its first entry.
      pal.index = 0;
      pal.reveal = true;
    }
  }
}

void App::replayConfirm(std::vector<heldKey> keys) {
  // One answer at a time: the rest lands after the dialog has taken it.
  if (sf.answer != ui::KeyUnknown) {
    putBack(std::move(keys), true);
    return;
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    const heldKey& k = keys[i];
    if (!k.text.empty() || k.mods != 0 || (k.key != ui::KeyEnter && k.key != ui::KeyEscape)) {
      audit("drop", keyName(k), "sheet confirm");
      continue;
    }
    leaveRequest("confirm");
    sf.answer = k.key;
    putBack(std::vector<heldKey>(std::make_move_iterator(keys.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                                 std::make_move_iterator(keys.end())),
            true);
    return;
  }
}

void App::switchStarted(const std::string& session) {
  sw = switchState{.sid = session, .since = clock().Now(), .landed = false};
  holdKeys("switch", switchHold, [this] { return !switching(); });
}

bool App::switching() {
  if (sw.sid.empty() || sw.sid != selected || quick.drop) return false;
  return workspaceHeld(sw.sid) || (!sw.landed && clock().Now() - sw.since < switchQuiet);
}

}  // namespace dravo::app
