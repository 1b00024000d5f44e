#pragma once

// Flyouts: small borderless windows beside an anchor rectangle of a parent window or beside
// a tray icon, placed by the backend, following their parent and closing on Escape.

#include <cstdint>
#include <memory>
#include <string>

#include "vexa/window.h"

namespace vexa {

using Placement = std::string;  // "bottom-start", "top", "left-end", ...

struct FlyoutOptions {
  WindowPtr Parent{};               // exactly one of Parent and Tray
  std::shared_ptr<vexa::Tray> Tray{};
  Rectangle Anchor{};               // in the parent's content coordinates
  vexa::Placement Placement{};      // empty: bottom-start
  int64_t Gap = 0;
  int64_t Width = 0, Height = 0;  // 0: 200
  bool FitContent = false;
  int64_t MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  bool Focusable = false;
  bool Hidden = false;
  bool Shadow = false;
  bool Popover = false;
  vexa::Vibrancy Vibrancy{};
  int64_t CornerRadius = 0;
  std::string URL{};
  PageOptions Page{};
  std::shared_ptr<vexa::Content> Content{};

  base::Result<platform::Flyout> platformFlyout() const;
};

// Misuse (no parent and no tray, or both; an unknown placement; a destroyed tray; the main
// thread before the application is ready) stops the program.
WindowPtr NewFlyout(const FlyoutOptions& opts);

}  // namespace vexa
