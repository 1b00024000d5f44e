// The window's own shortcuts, checked every frame: the waiting copy, the keys that open the
// palette, Cmd and a digit for the sidebar's first nine sessions, Ctrl+Tab for the next and
// the previous one; and the leader labels the palette shows beside commands and panes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/toasts.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/sidebar/choose.h"
#include "internal/config/registry.h"
#include "vexa/ui/api.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

std::vector<keyChord> paletteChords(const std::vector<std::string>& keys, bool gui) {
  std::vector<keyChord> out;
  for (const auto& k : keys) {
    auto ch = leaderChord(normKey(k));
    // A bare key would take that key from every pane.
    if (!ch || ch->mods == 0) continue;
    // kelvo's terminal interface cannot see Cmd, so its gui section writes ctrl+shift.
    constexpr ui::Modifiers both = ui::ModShift | ui::ModCtrl;
    if (gui && (ch->mods & both) == both) ch->mods = static_cast<ui::Modifiers>((ch->mods & ~both) | ui::ModCmd);
    out.push_back(*ch);
  }
  return out;
}

std::string pressLabel(std::string_view leader, std::string_view rest) {
  std::string out = chordLabel(leader);
  for (auto part : base::text::Fields(rest)) {
    out += ' ';
    out += chordLabel(part);
  }
  return out;
}

std::string App::prefixKeys(const std::string& action) {
  if (!set.KelvoKeys || !tk.reg) return {};
  // The registry hands out a copy of its table: one per loaded registry is enough.
  if (presses.reg != tk.reg) {
    presses.reg = tk.reg;
    presses.byAction = tk.reg->PressesByAction();
  }
  auto it = presses.byAction.find(action);
  if (it == presses.byAction.end()) return {};
  const std::string lead = tk.leader + " ";
  for (const auto& seq : it->second) {
    if (seq.starts_with(lead)) return pressLabel(tk.leader, std::string_view(seq).substr(lead.size()));
  }
  return {};
}

void App::paletteShortcuts(ui::Context& c) {
  bool open = false;
  if (set.KelvoKeys && !tk.live() && !nest) {
    // Every chord is offered, so that each one that matched is consumed.
    for (const auto& ch : tk.palette) open = c.Shortcut(ch.mods, ch.key) || open;
  }
  open = c.Shortcut(ui::ModCmd | ui::ModShift, ui::KeyLetter('p')) || open;
  if (open) openPalette();
}

void App::shortcuts(ui::Context& c) {
  if (!copyText.empty()) {
    c.Services().WriteClipboard(copyText);
    showToast(c, loc::ToastCopied());
    copyText.clear();
  }
  if (pal.open || confirm.open || help.open || prompt || xp.open || sideKeys.on || picker.open || sbr.open ||
      worktreeOpen()) return;
  paletteShortcuts(c);
  // Worked out only on the key: walking every group each frame costs with many sessions.
  std::optional<std::vector<std::string>> order;
  for (int i = 1; i <= 9; ++i) {
    if (!c.Shortcut(ui::ModCmd, ui::KeyDigit(i))) continue;
    if (!order) order = visibleOrder();
    if (static_cast<int>(order->size()) >= i) showSession(*this, (*order)[static_cast<size_t>(i - 1)]);
  }
  if (c.Shortcut(ui::ModCtrl, ui::KeyTab)) selectOffset(1);
  if (c.Shortcut(ui::ModCtrl | ui::ModShift, ui::KeyTab)) selectOffset(-1);
}

}  // namespace dravo::app
