#pragma once

// Tray rules without the toolkit: which clicks are secondary, the size the image is shown at,
// and whether a point lies on the icon.

#include "vexa/internal/platform/types.h"

namespace vexa::gtkb {

// The secondary button, or the primary one with Control held, is a right click.
bool rightClick(int toolkitButton, platform::Modifiers mods);

// An image shown at the tray's height with its aspect kept; one of height 0 keeps its size.
platform::Size trayImageSize(platform::Size image, int trayHeight);

// Lower edges inside, upper edges outside.
bool onIcon(platform::Rect r, platform::Point p);

}  // namespace vexa::gtkb
