#pragma once

// What the engine needs of its window. The window host implements it over the window's
// surface; tests use a fake.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

#include "vexa/internal/platform/contract.h"
#include "vexa/ui/seams.h"
#include "vexa/ui/host_ops.h"

namespace vexa::ui {

class host : public hostOps {
 public:
  virtual ~host() = default;
  // Ask the surface for one frame callback.
  virtual void requestFrame() = 0;
  // How the last frame was shown, for the frame statistics; empty when the host cannot tell.
  virtual std::string framePath() { return {}; }
  // Ask for a full frame; safe from any thread.
  virtual void invalidate() = 0;
  virtual std::string locale() = 0;
  virtual bool rightToLeft() = 0;
  virtual bool isDark() = 0;
  virtual platform::Preferences preferences() = 0;
  // An Escape that no shortcut took.
  virtual void escape() = 0;
  // The platform moves the window from a window-drag region; a double click on one.
  virtual void startDrag() = 0;
  virtual void titleBarDoubleClicked() = 0;
  virtual void setTextInput(const TextInputState& s) = 0;
  // Show this cursor over the content.
  virtual void setCursor(Cursor c) = 0;
  // Open a URL with the system; done (when given) gets the outcome on the main thread.
  virtual void openURL(std::string_view url, std::function<void(std::optional<base::Error>)> done) = 0;
};

}  // namespace vexa::ui
