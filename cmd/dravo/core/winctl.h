#pragma once

// The window buttons the app draws itself (minimize, maximize or restore, close) where it
// does not use the system's title-bar buttons, the main window's button for the application
// menu beside them, and the room title-bar rows keep for them.

#include <memory>

#include "cmd/dravo/look/looks.h"
#include "vexa/ui/api.h"

namespace vexa {
class Window;
}

namespace dravo::app {

// The app draws its own window buttons: on in this build (the window is undecorated).
// Process-wide; tests turn it off.
extern bool ownControls;

// The width the menu button and the three window buttons take at the top-right corner, with
// their gaps and the row's margin; title rows keep it free, less what the right panel covers.
// The window has no menu bar, so the menu button (28 and a gap of 2) comes on top of the
// three buttons' 94.
inline constexpr float controlsW = 124;

// The button that opens the application menu (the window has no menu bar).
void menuButton(vexa::ui::Context& c, const palette& pal);
// The three buttons for window w.
void controlButtons(vexa::ui::Context& c, const palette& pal, const std::shared_ptr<vexa::Window>& w);
// The buttons inline in a row, for window w (the settings window's title bar).
void windowControls(vexa::ui::Context& c, const palette& pal, const std::shared_ptr<vexa::Window>& w);
// (mainControls and controlsRoom are App's: they need the main window.)
// Whether the pointer is over the part of a top-right card, w wide, that the buttons cover.
bool underControls(vexa::ui::Element card, float w);

}  // namespace dravo::app
