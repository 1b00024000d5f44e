// The pending confirmation as a dialog.

#include <utility>

#include "cmd/dravo/app.h"
#include "cmd/dravo/locales/messages.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;

void Later::confirmView(App& a, ui::Context& c, const palette&) {
  if (!a.confirm.open) return;
  std::vector<std::string> buttons{locales::CommonCancel()};
  const bool alt = !a.confirm.alt.empty() && a.confirm.altRun;
  if (alt) buttons.push_back(a.confirm.alt);
  buttons.push_back(a.confirm.action);
  const int chosen = ui::AlertDialog(c, &a.confirm.open, a.confirm.title, a.confirm.detail, buttons);
  if (chosen == -1) return;
  // Closed either way: what was chosen runs after the frame's tree is built.
  confirmation done = std::exchange(a.confirm, {});
  std::function<void()> fn;
  if (chosen == static_cast<int>(buttons.size()) - 1) fn = std::move(done.run);
  else if (alt && chosen == 1) fn = std::move(done.altRun);
  a.defer_([&a, fn = std::move(fn)] {
    if (fn) fn();
    a.focusTerminal();
  });
}

}  // namespace dravo::app
