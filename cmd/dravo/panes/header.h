#pragma once

// The pane header's width plan and the small pieces it places: what each header item may
// take of a card's width in this frame, the shared chip shape and the measures both use.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "cmd/dravo/look/looks.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/ui/api.h"
#include "vexa/ui/color.h"

namespace dravo::app {

// Which header items a card shows and how wide each may be; made every frame, never kept.
struct headerPlan {
  bool sized = false;  // the card's width was known; else the items shrink as they must
  float titleW = 0;
  float folderW = 0;  // 0 hides the folder
  float gitW = 0;
  float stateW = 0;  // with the 36 of an exited pane's close button
  float processW = 0;
  bool state = false;
  bool git = false;
  bool gitCompact = false;  // the git chip shows the change counts only
  bool process = false;
  bool controls = false;  // the pane controls may show on hover
  bool noTitle = false;   // the title becomes the grip's tooltip
  bool noShowRight = false;  // the top-right card gives up the right panel's button
};

inline constexpr float headerH = 44;     // a top card's header
inline constexpr float headerEnd = 12;   // the header's right padding
inline constexpr float chipPad = 14;     // a chip's padding, both sides
inline constexpr float itemGap = 8;      // between header items
inline constexpr float titleKeep = 96;   // the title's share before the others are admitted
inline constexpr float titleLeast = 28;  // less than this and the title goes
inline constexpr float closeRoom = 36;   // an exited pane's close button beside its chip
// The widest a state chip gets: a waiting pane's question, and any other.
inline constexpr float stateCapWaiting = 320, stateCap = 240;

// The name a git chip shows: the branch, else the head's first 7 characters.
std::string gitName(const proto::GitInfo& g);
// The folder and the branch most of the session's own panes share; a value counts from two
// panes on, and of equal counts the first to get there wins. Browser panes and panes of
// another machine are left out.
std::pair<std::string, std::string> sharedPlace(const proto::Session& s);
// The width of flat(s) cut to six characters and "…", when that is narrower.
float sixChars(vexa::ui::Context& c, std::string_view s, float size, int weight);
// The icon of the program a pane runs, shown while the pane shows no status.
const vexa::ui::SVG& programIcon(const proto::Pane& p);

}  // namespace dravo::app
