// The permission prompt for a program's clipboard read when the owner does not ask the person
// itself: the toolkit's alert with Deny as the default and focused button, so that Enter or
// Space typed while a program asks never allows the read.

#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/engine.h"

namespace vexa::terminal {

void view::askPrompt(ui::context& c) {
  if (!prompt) return;
  constexpr int kDeny = 0, kAllow = 1;
  bool open = true;
  int chosen = ui::coreAlertDialog(c, &open, message("clipboardRead"), readMessage(*prompt),
                                   {message("clipboardReadDeny"), message("clipboardReadAllow")}, kDeny);
  if (chosen == -1) return;
  {
    // Closing the alert without a choice denies.
    std::lock_guard lock(t.mu_);
    if (prompt->answer == 0) prompt->answer = chosen == kAllow ? 1 : 2;
  }
  t.requestFrame();
}

}  // namespace vexa::terminal
