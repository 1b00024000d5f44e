#pragma once

// Saved window geometry: each window made with a StateKey gets back its last normal
// rectangle and its maximised and full-screen flags. The states live in one map loaded once
// from the store, follow moves and resizes 300 ms after they settle, and are written back
// when a keyed window closes and when the application finishes.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/timer.h"
#include "vexa/internal/platform/window.h"

namespace vexa {

class Window;

struct WindowState {
  int64_t X = 0, Y = 0, Width = 0, Height = 0;
  bool Maximized = false;
  bool FullScreen = false;
  bool operator==(const WindowState&) const = default;
};

using WindowStates = std::map<std::string, WindowState>;

class WindowStateStore {
 public:
  virtual ~WindowStateStore() = default;
  // No map (and no error) when nothing was saved yet.
  virtual base::Result<std::optional<WindowStates>> LoadWindowStates() = 0;
  virtual base::Status SaveWindowStates(const WindowStates& states) = 0;
};

// The quiet time after a geometry change before it is recorded.
inline constexpr std::chrono::milliseconds windowStateDelay{300};

// The framework's own store: "window-state.json" in the user-data folder, a private file
// replaced through a temporary file and a rename.
class stateFile final : public WindowStateStore {
 public:
  base::Result<std::optional<WindowStates>> LoadWindowStates() override;
  base::Status SaveWindowStates(const WindowStates& states) override;
  static base::Result<std::string> path();
};

// The store in use: the application's, else the file.
WindowStateStore& windowStateStore();

// Main thread only.
void restoreWindowState(const std::string& key, platform::WindowOptions& opts);
void initState(Window& w, const platform::WindowOptions& opts);
void stateChanged(Window& w);
void captureState(Window& w);
void closeState(Window& w);
void loadWindowStates();
void saveWindowStates();
// The in-memory map (loaded on first use) and whether it has unsaved changes. For tests.
const WindowStates& windowStatesNow();
bool windowStatesDirty();

// The scheduler of the quiet-time timer; tests use a manual one.
void setWindowStateScheduler(base::Scheduler* s);

// Writes a private state file: the folder made 0700, a unique temporary file of mode 0600
// renamed over the target, which is private afterwards whatever mode it had.
base::Status writePrivateState(const std::string& path, std::string_view data);

}  // namespace vexa
