#pragma once

// The key owner's records: the named holds that keep typed keys while the keyboard's place
// moves, the kept keys themselves, where they go, the sheets' input fields that replayed keys
// reach, and the workspace switch that holds keys until the new workspace shows.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "vexa/ui/api.h"
#include "vexa/ui/values.h"

namespace dravo::app {

// The key owner's phase.
enum class koPhase : uint8_t {
  idle = 0,     // keys go where focus is
  holding = 1,  // a hold is not satisfied yet; keys are kept
  acting = 2,   // a leader-key action is in flight; keys are kept
  owned = 3,    // a sheet or text field of the app has the keyboard
  landing = 4,  // focus moves to the key target and the kept keys are replayed
};
std::string_view String(koPhase p);

// One reason to keep keys; satisfied once ready() answers true or at until.
struct keyHold {
  std::string why;
  base::MonoTime until{};
  std::function<bool()> ready;
};

// One kept key. A slot keeps the place of a key whose bytes only the pane's terminal can
// make, until the terminal's writer fills it.
struct heldKey {
  vexa::ui::Modifiers mods = 0;
  vexa::ui::Key key = vexa::ui::KeyUnknown;
  std::string text;  // what the key types; empty for a key replayed by name
  uint64_t seq = 0;  // the input event's sequence number, 0 for none
  bool slot = false;
  std::string pane;  // a slot's pane
  base::MonoTime at{};
};
// A key kept with what it types (empty for a key replayed by name) and its sequence number.
inline heldKey keptKey(vexa::ui::Modifiers mods, vexa::ui::Key key, std::string text, uint64_t seq) {
  heldKey k;
  k.mods = mods;
  k.key = key;
  k.text = std::move(text);
  k.seq = seq;
  return k;
}

// Where keys go now; at most one is set, tested in this order.
struct keyTarget {
  bool reply = false;  // the cockpit's reply box
  bool list = false;   // the cockpit's agent list
  std::string pane;
  std::string sheet;  // "confirm", "prompt", "branch", "palette", "help" or "other"

  bool empty() const { return !reply && !list && pane.empty() && sheet.empty(); }
  std::string String() const;
  bool operator==(const keyTarget&) const = default;
};

// The key owner, App::ko.
struct keyOwner {
  std::vector<keyHold> holds;
  std::mutex mu;  // guards queue and the ring kept/keptN
  std::vector<heldKey> queue;  // oldest first
  vexa::ui::Handle ref;        // the key sink
  koPhase phase = koPhase::idle;
  base::MonoTime landAt{};  // when the phase last became landing or owned
  int acting = 0;           // leader-key actions started and not yet done
  base::MonoTime actAt{};
  base::MonoTime sheetAt{};  // when the sheet that owns the keyboard opened; zero for none
  bool reply = false;        // a reply to the selected agent is pending
  std::string seen;          // the focus place the trace last heard of
  int64_t pass = 0;          // frames seen
  int64_t frames = 0;        // frames of distinct times seen (a frame may build several passes)
  base::MonoTime frameAt{};  // the time of the last of them
  bool sink = false;         // the sink is built in this frame
  std::array<uint64_t, 32> kept{};  // sequence numbers of the last kept keys
  int64_t keptN = 0;                // kept[keptN % 32] is written next
  std::vector<std::string> asked;   // panes given focus during this landing
  keyTarget has;                    // the target, when its element had focus at frame start
  bool listHad = false;
  bool paneGone = false;
};

// The input field a sheet built last, and the single-use requests replay leaves for it.
struct sheetField {
  std::string name;  // "help", "branch", "prompt" or "palette"
  int64_t pass = 0;  // ko.pass when that field was built
  vexa::ui::Handle ref;
  bool toEnd = false;  // the caret goes after the replayed text at the next build
  bool enter = false;  // a replayed Enter waits for the sheet
  vexa::ui::Handle cancel;  // the confirmation's cancel button
  int64_t cpass = 0;        // ko.pass when the confirmation was built
  vexa::ui::Key answer = vexa::ui::KeyUnknown;  // a replayed Enter or Escape for the confirmation
  std::string askedFor;  // the sheet the requests above were left for
  int64_t asked = 0;     // ko.pass when they were left
};

// A workspace switch of the shown session.
struct switchState {
  std::string sid;
  base::MonoTime since{};
  bool landed = false;  // the daemon's state shows the new workspace
};

// Debugging hooks: every step of the key owner reports (event, what, note) to keyAudit, and
// the focus place is traced while auditCaller answers a non-empty text. Unset by default.
extern std::function<void(std::string_view, std::string_view, std::string_view)> keyAudit;
extern std::function<std::string()> auditCaller;
// Reports one step to keyAudit when it is set.
void audit(std::string_view event, std::string_view what, std::string_view note = {});

// The bytes a replayed key sends to a pane; none for keys without a byte form.
std::optional<std::string> switchKeyBytes(vexa::ui::Modifiers mods, vexa::ui::Key key);
// The bytes typed-ahead keys store for a pane not attached yet; empty for none.
std::string keyInput(vexa::ui::Modifiers mods, vexa::ui::Key key);

// Removes the last character (not byte) of s.
void dropLastChar(std::string& s);

// A slot waits this long at most for its bytes: until then it keeps its place, and the keys
// typed after it wait behind it.
inline constexpr std::chrono::milliseconds slotWait{200};

// Type-ahead is kept up to this many bytes per pane.
inline constexpr size_t earlyLimit = 65536;

}  // namespace dravo::app
