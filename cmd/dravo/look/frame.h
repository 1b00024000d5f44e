#pragma once

// The main window's frame: the left sidebar's slide and the horizontal layout it gives the
// frame, and the small view pieces many screens are built from (the icon button, the two
// tooltips, the rename field, the dialog entrance and the overlay keeper). The frame itself is
// view of App (frame.cc); the motions and the key cap are the design helpers' (tables.h,
// design.h).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/side/side.h"
#include "vexa/ui/api.h"
#include "vexa/ui/context.h"
#include "vexa/ui/svgicon.h"

namespace vexa::editor {
struct Theme;
}

namespace dravo::app {

// --- The frame's layout ----------------------------------------------------------------------

// The left sidebar's slide, one per window.
struct sideSlide {
  float from = 0;
  float cur = 0;
  float to = 0;
  base::MonoTime start{};
  bool set = false;  // the first frame placed it at its target

  // The shown fraction for this frame, moving towards target; width is the sidebar's, in
  // points, for the half-point settling.
  float step(vexa::ui::Context& c, float target, float width);
};

// The horizontal layout of the current frame, read by the sidebar, the card stack, the pane
// headers and the window buttons.
struct chrome {
  float shown = 0;      // how far the sidebar is shown, after rounding to whole points
  float sideW = 0;      // the sidebar column's width in this frame
  float mainPad = 0;    // the centre column's left padding
  float headerPad = 0;  // what the centre's top-left header keeps free
};

chrome chromeFor(float progress, float width, vexa::ui::TitleBar bar);

// A session's open side view; the work card places it, the side panels open and close it.
struct sideView {
  std::string kind;  // empty: none, "files" or "changes"
  fileViewPtr file;  // the file of a "files" view; may stay after the kind changes
  bool full = false;  // the centred look card rather than the drawer
};

// What the frame keeps of the right side panel.
struct sideState {
  bool sliding = false;  // a side column was sliding in the last frame
  float barW = 0;        // the panel's animated width
  bool crowded = false;  // the panel gives way
  bool forced = false;   // the user showed it anyway
  float rowW = 0;        // the width left for the work row
  float edge = 0;        // the centre column's right padding
  std::map<std::string, sideView> views;  // by session id
  // The code colours of the app's cards, and what they were made for.
  std::shared_ptr<const vexa::editor::Theme> theme;
  std::string themeKey;
  bool focusNext = false;  // the viewer card takes the keyboard when next built
  bool focused = false;    // the keyboard is inside the viewer card
  float drag = 0;     // the viewer card's width while its edge is dragged
  float barDrag = 0;  // the sidebar's width while its edge is dragged
  changesState changes;
  std::shared_ptr<changesFrame> cf;  // this frame's change list; cleared every frame
  filesState files;
  backupState backup;
};

// The debug card's frame statistics.
struct debugCard {
  bool on = false;
  std::vector<base::Duration> frames;  // build durations, the newest 120
  int64_t count = 0;                   // frames built since the last sample
  base::MonoTime last{};               // the last sample; zero before the first
  double fps = 0;
  double wakeups = 0;  // context switches a second
  int64_t ctx = 0;     // context switches at the last sample
  int64_t heap = 0;    // heap bytes in use
  int64_t gor = 0;     // live threads
};

// The median, the 99th percentile and the worst of frame build durations; zeros for none.
std::array<base::Duration, 3> framePercentiles(std::vector<base::Duration> frames);

// The earliest moment a relative-time label drawn in this frame changes its text; zero for
// none. UI thread.
extern base::WallTime agoDue;

// Halves away from zero, as every rounding of the frame.
float roundPt(float v);

// --- Shared view pieces ----------------------------------------------------------------------

// A square icon button; a click runs action.
vexa::ui::Element iconButton(vexa::ui::Context& c, std::string_view key, const vexa::ui::SVG& icon,
                             std::string_view label, const palette& pal, const std::function<void()>& action);
// A tooltip that stays where the pointer was when it first showed.
void pointerTooltip(vexa::ui::Context& c, vexa::ui::Element e, const std::string& key, std::string_view text);
// A tooltip standing 8 points right of a row, one line per line of text. It lives in the
// row's own state: it needs no key.
void rowTooltip(vexa::ui::Context& c, vexa::ui::Element e, std::string_view text);
// The field styled as an inline rename box.
vexa::ui::Element renameInput(vexa::ui::Element field, const palette& pal);
// A dialog's entrance: the backdrop fades in its scrim, the panel fades in settling 4 down.
void dialogMotion(vexa::ui::Element backdrop, vexa::ui::Element panel, vexa::ui::Color scrim);
// Opens the overlay layer with nothing in it, so that it exists on every frame.
void keepOverlay(vexa::ui::Context& c);

}  // namespace dravo::app
