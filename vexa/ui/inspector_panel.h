#pragma once

// The inspector's panel beside the application area: its colours and icons, the toolbar with
// the picker, tabs, direction switch, issue badge and close button, the element tree with its
// find bar and breadcrumbs, and the detail panes below it (Styles, Computed, Properties), or
// the Performance and Issues tabs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/ui/color.h"
#include "vexa/ui/inspector_tree.h"
#include "vexa/ui/list.h"
#include "vexa/ui/span.h"
#include "vexa/ui/svgicon.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

class context;
class engine;
class Painter;
struct node;

struct inspPalette {
  Color bg, toolbar, border, text, muted, accent, selected, unfocused, hover, tag, attr, value, prop, str, lit,
      warn;
};
inspPalette inspPaletteFor(bool dark);

struct inspIconSet {
  SVG pick, close, warn, arrow;
};
// Parsed once, shared by every window.
const inspIconSet& inspIcons();

// What the panel keeps while it is shown: held by the panel element, so it goes when the
// panel closes.
struct inspPanel {
  std::vector<inspRow> rows;
  ListState list;
  uint64_t listID = 0;
  uint64_t hoverRow = 0;  // the node under the pointer in the tree, in this pass
  Theme theme;
  inspPalette pal;
};
// The record of the open panel, or null while it has not been built.
inspPanel* panelOf(engine& rt);

// Phase colours of the Performance tab.
extern const Color inspBuild, inspLayout, inspPaint;

// The whole panel, for a window of w × h whose application area is appW wide.
void buildInspector(engine& rt, context& c, float appW, float w, float h);

// Pieces the panes share with the toolbar and the tree: a run of text in one colour, and a
// monospace rich-text line of runs.
Span inspRun(std::string text, Color c);
node* inspMono(engine& rt, std::vector<Span> spans, float size);
node* iconButton(context& c, const inspPalette& pal, const SVG& icon, bool on, std::string_view label);
node* tab0(context& c, const inspPalette& pal, std::string_view label, bool selected, float height);

// The detail panes and tabs.
void sidebar(engine& rt, context& c, const inspPanel& p);
void performance(engine& rt, context& c, const inspPanel& p);
void paintFrames(const engine& rt, const inspPalette& pal, Painter& painter, Rect r);
void issues(engine& rt, context& c, const inspPanel& p);
// A side of the box model: "auto", "-" or the number.
std::string sideText(float v);

}  // namespace vexa::ui
