#pragma once

// The quick terminal (a frameless panel window that slides down from the top of the display,
// summoned by a system-wide shortcut) and the scratch drop-down (a panel that slides down over
// the main window's centre area): both show the selected session's scratch pane.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/duration.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/ui/api.h"
#include "vexa/window.h"

namespace dravo::app {

struct termEntry;

// The quick terminal's window: its share of the work area's height, and its slide.
inline constexpr double quickShare = 0.4;
inline constexpr base::Duration quickSlide = std::chrono::milliseconds(180);
inline constexpr base::Duration quickTick = std::chrono::nanoseconds(8'333'333);
// The drop-down's height: this share of the centre area, at least dropLeast points.
inline constexpr float dropShare = 0.45f, dropLeast = 180;
// How long keys typed while the drop-down opens wait for its terminal.
inline constexpr base::Duration scratchWait = std::chrono::seconds(5);
// A hot key this soon after the window lost the focus is the press that took it.
inline constexpr base::Duration blurGrace = std::chrono::milliseconds(500);

// Owned by the UI thread, except slides.
struct quickTerm {
  vexa::WindowPtr win;  // made on the first show, then only shown and hidden
  bool shown = false;   // the quick terminal is shown or sliding in
  bool drop = false;    // the drop-down is open or opening
  std::string session;  // the session the drop-down belongs to
  std::string back;     // the pane that had the focus before the scratch pane took it
  bool creating = false;  // a "scratch" request is in flight
  std::string seen;       // the selected session at the last state update
  bool seenFocus = false;  // whether its focus was on scratch then
  std::string pane;        // the pane the quick terminal is attached to
  std::shared_ptr<termEntry> e;  // its terminal; none when detached
  vexa::ui::Handle ref;          // the quick terminal's terminal element
  std::string keys;   // the accelerator registered as global shortcut; empty for none
  std::string asked;  // the accelerator last asked for
  // When the window last hid because it lost the focus: pressing the grabbed hot key takes
  // the focus from it first, and that press then means hide, not show again.
  base::MonoTime blurred{};
  std::shared_ptr<std::atomic<int64_t>> slides = std::make_shared<std::atomic<int64_t>>(0);
};

// The session's scratch pane: the one of Scratch that has the focus, else the first; null
// when it has none.
const proto::Pane* scratchPane(const proto::Session& s);
// The session's focus is on one of its scratch panes.
bool onScratch(const proto::Session& s);
// The quick window's rectangle on a work area, and the slide's place at t (0 to 1) of it.
vexa::Rectangle quickRect(const vexa::Rectangle& work);
int64_t slideAt(int64_t from, int64_t to, double t);
// The drop-down's height over a centre area that high.
float dropHeight(float area);

}  // namespace dravo::app
