#pragma once

// The app's own small controls over the toolkit's unstyled ones: the pill-shaped popup
// trigger with its chevron disc, popup lists placed so that the current row sits over the
// trigger, menu rows with a check mark, the searchable popup with its optional custom row,
// text fields with an animated focus glow, and the slider whose knob swells while held. UI
// thread, while a window's view is being built.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/look/looks.h"
#include "vexa/ui/api.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/select.h"

namespace dravo::app {

// One searchable popup's state, kept across frames under the popup's key.
struct searchMenu {
  bool open = false;
  std::string query;
  int hi = 0;           // the highlighted row among those shown
  std::string hovered;  // the option last hovered by the pointer
  std::string lit;      // the highlighted row's option as last drawn
  bool reveal = false;  // scroll the highlighted row into view in the next frame
  // Options shown under other names, and a leading part of a row; either may be absent.
  std::function<std::string(const std::string&)> label;
  std::function<void(const std::string&)> lead;
  vexa::ui::Rect at;  // the trigger's bounds when the list opened
};

// Rows of a popup list are this tall, inside a panel padded by this much.
inline constexpr float menuRowH = 24, menuPad = 5;

// Gives the trigger its face and children: the label, then the chevron disc.
void popupFace(vexa::ui::Context& c, vexa::ui::Element trig, std::string_view text, bool open, const palette& pal);
// A trigger's height, and its width showing text when it may be at most width wide.
inline constexpr float popupH = 28;
float popupWidth(vexa::ui::Context& c, std::string_view text, float width);
// An invisible anchor in the overlay for a list of n rows whose row `at` sits over the
// trigger's bounds b, and the list's greatest height.
std::pair<vexa::ui::Element, float> menuSpot(vexa::ui::Context& c, const std::string& key, vexa::ui::Rect b, int at,
                                             int n);
// The panel styled as a popup menu.
vexa::ui::Element menuPanel(vexa::ui::Element panel, const palette& pal);
// Styles item as one menu row; lead, when given, builds a leading part.
vexa::ui::Element menuRowWith(vexa::ui::Context& c, vexa::ui::Element item, std::string_view label, bool current,
                              bool highlighted, const palette& pal, const std::function<void()>& lead = {});

// A text field's frame, and its background, ring and focus glow.
vexa::ui::Element field(vexa::ui::Context& c, vexa::ui::Element frame, bool focused, const palette& pal);
vexa::ui::Element fieldFace(vexa::ui::Element frame, bool focused, const palette& pal);
// A text input bound to value inside a field; a width of 0 or less lets it grow.
vexa::ui::Element textField(vexa::ui::Context& c, const std::string& key, std::string* value,
                            std::string_view placeholder, const palette& pal, float width);

// What a one-line field holds, for the most it takes of a paste: an address; a query or a
// search; a name of a session, pane, workspace, file or branch; a session's note of one short
// line; a setting's text (a shell, an environment entry, a machine's address or name); what
// replaces a search's matches in a file; a board card's title.
enum class lineKind { address, search, name, note, setting, replacement, title };
// The most each takes of a paste, in kilobytes. An address is longer than any a server takes
// at 8; a search as long, since the palette opens an address too; names and notes are a line
// in a row of the sidebar, and a card's title a line on its card; a setting is at most a
// command line or an environment entry; a replacement as long as a search.
inline constexpr size_t addressMostKB = 8, searchMostKB = 8, nameMostKB = 1, noteMostKB = 1, settingMostKB = 8,
                        replacementMostKB = 8, titleMostKB = 1;
size_t pasteMostKB(lineKind kind);
// The notice that a paste into a field of the kind was cut at its most.
std::string pasteCutNotice(lineKind kind);
// The field cuts a paste longer than its kind's most there, on a character's edge, and hands
// say the notice that it did; the field inserts what is left.
vexa::ui::Element capPaste(vexa::ui::Element in, lineKind kind, std::function<void(std::string)> say);
// The slider bound to value between lo and hi.
// A slider's height.
inline constexpr float sliderH = 24;
vexa::ui::Element slider(vexa::ui::Context& c, const std::string& key, double* value, double lo, double hi,
                         float width, const palette& pal);

// The knob's place and look of a slider in r: the share f of the way and how far it is held.
struct knob {
  vexa::ui::Rect r;  // the knob itself
  float x = 0;       // its centre
  float a = 0, tw = 0;  // the track's start and width
};
knob knobAt(vexa::ui::Rect r, float f, float held);
// The slider's share of the way: 0 when lo is not below hi.
float sliderShare(double value, double lo, double hi);

// The searchable popup's shown rows for a query: the options (or their labels) that hold the
// trimmed, lower-cased query, and the custom row last when one is offered.
struct searchRows {
  std::vector<std::string> options, labels;
};
searchRows searchRowsFor(const std::vector<std::string>& options, std::string_view query,
                         const std::function<std::string(const std::string&)>& label,
                         const std::function<std::string(const std::string&)>& custom);

// A select over value: the trigger. label turns an option into its text; the options are made
// only while the list is open, as a closed trigger shows the value alone.
template <class T>
vexa::ui::Element popup(vexa::ui::Context& c, const std::string& key, T* value,
                        const std::function<std::vector<T>()>& makeOptions,
                        const std::function<std::string(const T&)>& label, const palette& pal, float width) {
  namespace ui = vexa::ui;
  c.Key(key);
  ui::SelectParts<T> s = ui::SelectBase(c, value);
  ui::Element trig = s.Trigger;
  trig.MaxWidth(width);
  const bool open = s.Open();
  popupFace(c, trig, label(*value), open, pal);
  if (!open) return trig;
  const std::vector<T> options = makeOptions();
  auto found = std::find(options.begin(), options.end(), *value);
  int at = found == options.end() ? 0 : static_cast<int>(found - options.begin());
  auto spotted = menuSpot(c, key, trig.Bounds(), at, static_cast<int>(options.size()));
  ui::Element spot = spotted.first;
  const float maxH = spotted.second;
  s.Popup([&](ui::Element panel) {
    menuPanel(panel, pal).AttachTo(spot, ui::AnchorTopLeft, ui::AnchorTopLeft);
    // A panel first laid out in this frame has no width yet: the remembered one stays.
    if (float pw = panel.Bounds().W; pw > 0) menuWidths()[key] = pw;
    const bool over = panel.Hovered();
    panel.Children([&] {
      c.Key("items");
      ui::Scroll(c).MaxHeight(maxH - 10).Children([&] {
        for (const T& o : options) {
          ui::Element item = s.Item(o);
          bool lit = ui::Highlighted(item) && (item.Hovered() || (!over && !(o == *value)));
          menuRowWith(c, item, label(o), o == *value, lit, pal);
        }
      });
    });
  });
  return trig;
}

}  // namespace dravo::app
