#pragma once

// Headless bases of the standard controls: the slider and its settings, the radio item, the
// popover and dialog bodies, the alert dialog, the spinner, the disclosure chevron and the
// small element operations these bases answer (Step, Vertical, Browse, Highlighted).

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/ui/controls.h"

namespace vexa::ui {

node* sliderBase(context& c, double* value, double lo, double hi, double step);
// Settings that take effect from the next pass of the slider (Vertical only on SliderBase).
Element Step(Element e, double step);
Element SliderVertical(Element e);
// The calendar's browse setting, from its next build.
Element Browse(Element e);
// The highlighted item of an open combobox or select popup.
bool Highlighted(Element e);

struct calendarSettings {
  bool now = false, shown = false;
  base::MonoTime cursor{}, date{};
};

// A radio item standing for value, bound to *selected.
node* coreRadioBase(context& c, int* selected, int value);
void radioInput(node* n);

// The popover's body: a panel attached below the anchor (a backdrop first when modal); None
// while *open is false. The panel's dismissed flag says whether this pass closed it.
node* popover(context& c, node* anchor, bool* open, bool modal, const std::function<void(node* panel)>& fn);
// The dialog's body: a modal backdrop centring the panel.
node* coreDialogBase(context& c, bool* open, const std::function<void(node* backdrop, node* panel)>& fn);
// -1 while open and nothing chosen, the index of a clicked button, -2 for Escape. The default
// button (primary and focused) is the last one, or the one at index primary.
int coreAlertDialog(context& c, bool* open, std::string_view title, std::string_view message,
                    const std::vector<std::string>& buttons, int primary = -1);

node* coreSpinner(context& c);
// The spinner's step at a time (0 to 11, every 75 ms of a 900 ms turn) and the wait until the
// next step, in milliseconds.
std::pair<int, int> spinnerStep(int64_t unixMillis);
class canvas;
void paintSpinner(canvas& cv, Rect r, Color ink);

// A point given relative to a centre, turned by deg (clockwise on screen) and moved there.
std::function<Point(float, float)> rotate(float cx, float cy, float deg);
// The chevron pointing to the reading direction at 0 degrees and down at 90.
std::vector<Point> disclosurePath(Rect r, float deg, bool rtl);

// Public forms.
Element SliderBase(const Context& ctx, double* value, double lo, double hi);
Element PopoverBase(const Context& ctx, Element anchor, bool* open, const std::function<void(Element panel)>& fn);
Element DialogBase(const Context& ctx, bool* open, const std::function<void(Element backdrop, Element panel)>& fn);
int AlertDialog(const Context& ctx, bool* open, std::string_view title, std::string_view message,
                const std::vector<std::string>& buttons);
Element Spinner(const Context& ctx);

}  // namespace vexa::ui
