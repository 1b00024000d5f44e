#pragma once

// Input and pixels through the X server for the toolkit scenarios (XTest and XGetImage on
// GDK's own connection). Xlib stays inside xinput_test.cc.

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

namespace vexa::gtkb::testing {

// Presses or releases the key with this X key code, or a pointer button, or moves the
// pointer to root coordinates.
void xKey(unsigned keycode, bool press);
void xButton(unsigned button, bool press);
void xMove(int x, int y);
// The key code of a key symbol in the current layout, 0 for none.
unsigned xKeycode(unsigned keysym);
// The widget's window contents as the X server has them, blue, green, red, alpha (255)
// rows of 4·width bytes.
std::vector<uint8_t> xGrab(GtkWidget* w, int& width, int& height);
// Gives the X focus to the widget's top-level window (there may be no window manager).
void xFocus(GtkWidget* w);
// Gives the X focus to the root window: none of our windows has it.
void xFocusRoot();
// Whether the widget's top-level window asks for attention, as the desktop reads its hints.
bool xUrgent(GtkWidget* w);
// The server's key repeat: first after delay_ms, then every interval_ms.
void xRepeatRate(unsigned delay_ms, unsigned interval_ms);

}  // namespace vexa::gtkb::testing
