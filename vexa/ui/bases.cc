// The slider base and its settings, the radio base, the popover, dialog and alert bodies, the
// spinner and the disclosure chevron.

#include "vexa/ui/bases.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "vexa/ui/bind.h"
#include "vexa/ui/widget_draw.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui {

namespace {

// What a radio carries to its input handler. Radios of one group point at the same int, owned by
// the caller, and each holds the value it stands for.
struct radioValue {
  int* selected = nullptr;
  int value = 0;
};

// Zero insets on all sides of an absolute node stretch it over the area it is placed in.
void coverWindow(node* n) {
  n->Absolute();
  for (auto& in : n->ls.inset) in = length{0, unitPoints};
}

}  // namespace

node* sliderBase(context& c, double* value, double lo, double hi, double step) {
  node* n = c.newElement(kindBox);
  n->flags |= flagFocusable | flagDraggable | flagHover;
  n->widget.assign("Slider");
  sliderSettings& set = sliderSettingsOf(n);
  // Last build's options move to shown and now starts from defaults, so a modifier such as Step or
  // SliderVertical has to be applied again in each build. Resetting before the copy would lose
  // them.
  set.shown = set.now;
  set.now = sliderOptions{};
  binding<sliderValue>(n) = sliderValue{value, lo, hi, step};
  registerInput(n, sliderInput);
  n->role = widgetRole::slider;
  nodeRare& nr = n->setRare();
  // Without a positive step, assistive technology gets a hundredth of the range: 0 to 50 gives
  // 0.5.
  nr.accStep = step > 0 ? step : (hi - lo) / 100;
  nr.accRange[0] = lo;
  nr.accRange[1] = hi;
  nr.accRange[2] = value ? *value : 0;
  nr.hasRange = true;
  return n;
}

// The accessible step is set on whatever element is given; the slider's own settings change only
// on the two slider widgets. A step of zero or less changes nothing.
Element Step(Element e, double step) {
  node* n = e.resolve();
  if (!n || step <= 0) return e;
  n->setRare().accStep = step;
  if (n->st && (n->widget == "Slider" || n->widget == "SliderBase")) sliderSettingsOf(n).now.step = step;
  return e;
}

// Matches the widget name that SliderBase assigns after sliderBase has run, so a plain "Slider" is
// left as it is.
Element SliderVertical(Element e) {
  node* n = e.resolve();
  if (!n || !n->st || n->widget != "SliderBase") return e;
  sliderSettingsOf(n).now.vertical = true;
  n->setRare().vertical = true;
  return e;
}

Element Browse(Element e) {
  node* n = e.resolve();
  if (!n || !n->st || n->widget != "Calendar") return e;
  coreLocal<calendarSettings>(n, ElementKey("vexa.calendar"), [] { return calendarSettings{}; }).now = true;
  return e;
}

bool Highlighted(Element e) {
  node* n = e.resolve();
  return n && n->rare().highlighted;
}

node* coreRadioBase(context& c, int* selected, int value) {
  node* n = c.newElement(kindBox);
  n->Row();
  n->ls.shrink = 0;
  n->flags |= flagClickable | flagFocusable | flagHover | flagToggle;
  n->widget.assign("Radio");
  n->role = widgetRole::radio;
  binding<radioValue>(n) = radioValue{selected, value};
  registerInput(n, radioInput);
  // 2 is selected and 1 unselected; a null selected pointer counts as unselected.
  n->checked = selected && *selected == value ? 2 : 1;
  return n;
}

void radioInput(node* n) {
  if (!live(n)) return;
  radioValue b = binding<radioValue>(n);
  // Clicking the radio that is already selected stops here, so no change is raised for it.
  if (!b.selected || !n->c->rt->clicked(n) || *b.selected == b.value) return;
  *b.selected = b.value;
  raiseChange(n->st);
}

// Returns null when closed. In the build that dismisses it, the panel is still built and returned,
// with *open already false and its dismissed mark set.
node* popover(context& c, node* anchor, bool* open, bool modal, const std::function<void(node* panel)>& fn) {
  if (!open || !*open) return nullptr;
  engine& rt = *c.rt;
  node* panel = nullptr;
  coreOverlay(c, [&] {
    bool dismissed = false;
    // A modal popover is closed by a click on a backdrop made before the panel; a non-modal one
    // has no backdrop and watches for presses outside the panel instead.
    if (modal) {
      node* back = c.newElement(kindBox);
      coverWindow(back);
      back->flags |= flagClickable;
      back->setRare().popover = anchor;
      if (rt.clicked(back)) {
        *open = false;
        dismissed = true;
      }
    }
    panel = c.newElement(kindBox);
    panel->role = widgetRole::popup;
    if (anchor) panel->AttachTo(anchor, AnchorBottomStart, AnchorTopStart);
    panel->flags |= flagClickable;
    // The body's elements are added under c.parent, so it points at the panel while fn runs and is
    // put back for what follows.
    node* saved = c.parent;
    c.parent = panel;
    if (fn) fn(panel);
    c.parent = saved;
    if (rt.overlayShortcut(panel, 0, KeyEscape)) {
      *open = false;
      dismissed = true;
    } else if (!modal && rt.pressedOutside(panel)) {
      *open = false;
      dismissed = true;
    }
    panel->setRare().dismissed = dismissed;
  });
  return panel;
}

// Unlike in popover, dismissal is settled before fn runs, so the body can already read the panel's
// dismissed mark. The content is built even then.
node* coreDialogBase(context& c, bool* open, const std::function<void(node* backdrop, node* panel)>& fn) {
  if (!open || !*open) return nullptr;
  engine& rt = *c.rt;
  node* panel = nullptr;
  coreOverlay(c, [&] {
    node* back = c.newElement(kindBox);
    coverWindow(back);
    back->ls.justify = Center;
    back->ls.align = Center;
    back->flags |= flagClickable | flagModal;
    bool dismissed = rt.clicked(back);
    dismissed |= rt.overlayShortcut(back, 0, KeyEscape);
    if (dismissed) *open = false;
    node* saved = c.parent;
    c.parent = back;
    panel = c.newElement(kindBox);
    panel->role = widgetRole::dialog;
    // The panel is a child of the backdrop, whose click closes the dialog, so it is made clickable
    // itself.
    panel->flags |= flagClickable;
    panel->setRare().dismissed = dismissed;
    c.parent = panel;
    if (fn) fn(back, panel);
    c.parent = saved;
  });
  return panel;
}

// Returns the index of the clicked button, -2 when dismissed by Escape, or -1 while nothing has
// been decided or the dialog is closed.
int coreAlertDialog(context& c, bool* open, std::string_view title, std::string_view message,
                    const std::vector<std::string>& buttons, int primary) {
  if (!open || !*open) return -1;
  engine& rt = *c.rt;
  const Theme& t = themeAt(c);
  float s = t.Space(1);
  int chosen = -1;
  bool dismissed = false;
  coreOverlay(c, [&] {
    node* back = c.newElement(kindBox);
    coverWindow(back);
    back->ls.justify = Center;
    back->ls.align = Center;
    back->Background(Color{0, 0, 0, 102});
    // Modal but not clickable, and no click on it is checked: only Escape or a button closes an
    // alert.
    back->flags |= flagModal;
    dismissed = rt.overlayShortcut(back, 0, KeyEscape);
    node* saved = c.parent;
    c.parent = back;
    node* panel = c.newElement(kindBox);
    // The cap keeps 5 * s free on either side of the centred panel in a narrow window.
    panel->Width(75 * s).MaxWidth(c.w - 10 * s);
    panel->Padding(5 * s);
    panel->Gap(3 * s);
    panel->Radius(2.5f * s);
    panel->Background(t.Background);
    panel->role = widgetRole::alertDialog;
    panel->label.assign(title);
    panel->description.assign(message);
    panel->Shadow(0, 10, 30, 0, Color{0, 0, 0, 77});
    c.parent = panel;
    node* head = coreText(c, title);
    head->FontWeight(700).FontSize(t.FontSize + 1);
    if (!message.empty()) coreText(c, message)->TextColor(t.TextMuted);
    node* row = coreRow(c);
    row->Gap(2 * s);
    row->ls.justify = End;
    row->ls.margin[sideTop] = 2 * s;
    c.parent = row;
    for (size_t i = 0; i < buttons.size(); i++) {
      // A negative primary picks the last button: of three, i = 2 gives 3 == 3. An index past the
      // end leaves no chief button and nothing focused.
      bool chief = primary < 0 ? i + 1 == buttons.size() : static_cast<int>(i) == primary;
      node* b = button(c, buttons[i], chief);
      if (chief) rt.autoFocus(b);
      if (rt.clicked(b)) chosen = static_cast<int>(i);
    }
    c.parent = saved;
  });
  // A button clicked in the same build as Escape wins over the dismissal.
  int result = chosen >= 0 ? chosen : dismissed ? -2 : -1;
  if (result != -1) {
    *open = false;
    rt.consumed = true;
  }
  return result;
}

node* coreSpinner(context& c) {
  const Theme& t = themeAt(c);
  node* n = c.newElement(kindBox);
  float side = t.Rem(1.25f);
  n->Width(side).Height(side);
  n->ls.shrink = 0;
  n->role = widgetRole::progress;
  n->TextColor(t.TextMuted);
  n->widget.assign("Spinner");
  nodeRare& nr = n->setRare();
  nr.accRange[0] = 0;
  nr.accRange[1] = 1;
  // The value lies below the range of 0 to 1 because a spinner measures no progress.
  nr.accRange[2] = -1;
  nr.hasRange = true;
  // The colour is read from the node when painting, so a text colour set after this call still
  // counts.
  setDraw(n, [n](canvas& cv, Rect r) { paintSpinner(cv, r, n->ts.color); });
  return n;
}

// Splits a 900 ms turn into 12 steps of 75 ms and returns the step and the milliseconds left in
// it. At 100 ms that is step 1 with 50 left. The second modulo brings negative times into range:
// -1 becomes 899, step 11 with 1 left.
std::pair<int, int> spinnerStep(int64_t unixMillis) {
  int b = static_cast<int>(((unixMillis % 900) + 900) % 900);
  int step = 12 * b / 900;
  return {step, (step + 1) * 75 - b};
}

void paintSpinner(canvas& cv, Rect r, Color ink) {
  auto [step, wait] = spinnerStep(cv.unixMillis());
  // Asks for the next paint just when the step changes, which keeps the spinner turning without
  // painting in between.
  cv.after(std::chrono::milliseconds(wait));
  float cx = r.X + r.W / 2, cy = r.Y + r.H / 2, w = r.W;
  for (int i = 0; i < 12; i++) {
    auto turn = rotate(cx, cy, 360.0f * static_cast<float>(i) / 12);
    // The spoke at the current step has full strength and those behind it fade: one step back
    // gives about 0.93, eleven back about 0.22. Adding 12 keeps the remainder from going negative.
    float factor = 1 - static_cast<float>((step - i + 12) % 12) / 12 * 0.85f;
    Color c = ink;
    c.A = static_cast<uint8_t>(std::lround(static_cast<float>(ink.A) * factor));
    Point pts[2] = {turn(0, -0.22f * w), turn(0, -0.46f * w)};
    cv.polyline(pts, 0.09f * w, c);
  }
}

// Positive degrees turn clockwise where y grows downwards: at 90, a point straight above the
// centre lands to its right. The centre and factors are captured by value, so the function can
// outlive this call.
std::function<Point(float, float)> rotate(float cx, float cy, float deg) {
  double a = static_cast<double>(deg) * std::numbers::pi / 180;
  float cs = static_cast<float>(std::cos(a)), sn = static_cast<float>(std::sin(a));
  return [=](float x, float y) { return Point{cx + x * cs - y * sn, cy + x * sn + y * cs}; };
}

// A width of 16 gives d = 2 and a chevron through (-2, -4), (2, 0), (-2, 4) about the centre,
// pointing right. For right-to-left both the shape and the angle are mirrored, so 90 degrees
// points down either way.
std::vector<Point> disclosurePath(Rect r, float deg, bool rtl) {
  float d = r.W / 8, b = rtl ? -d : d;
  auto turn = rotate(r.X + r.W / 2, r.Y + r.H / 2, rtl ? -deg : deg);
  return {turn(-b, -2 * d), turn(b, 0), turn(-b, 2 * d)};
}

Element SliderBase(const Context& ctx, double* value, double lo, double hi) {
  return publicCall(ctx, [&](context& c) {
    node* n = sliderBase(c, value, lo, hi, 0);
    n->widget.assign("SliderBase");
    return n;
  });
}

Element PopoverBase(const Context& ctx, Element anchor, bool* open, const std::function<void(Element panel)>& fn) {
  engine* rt = ctx.runtime();
  if (!rt) return Element();
  // Raises the count of open public calls while the body runs; endCall below has to match it, so
  // no return may come between them.
  rt->building++;
  node* a = nodeIn(*rt, anchor);
  node* panel = popover(rt->c, a, open, false, [&](node* p) {
    if (fn) fn(Element::of(p));
  });
  endCall(*rt);
  return Element::of(panel);
}

Element DialogBase(const Context& ctx, bool* open, const std::function<void(Element backdrop, Element panel)>& fn) {
  return publicCall(ctx, [&](context& c) {
    return coreDialogBase(c, open, [&](node* b, node* p) {
      if (fn) fn(Element::of(b), Element::of(p));
    });
  });
}

int AlertDialog(const Context& ctx, bool* open, std::string_view title, std::string_view message,
                const std::vector<std::string>& buttons) {
  // Like Overlay, outside the count of open public calls: it applies no value edits itself.
  engine* rt = ctx.runtime();
  return rt ? coreAlertDialog(rt->c, open, title, message, buttons) : -1;
}

Element Spinner(const Context& ctx) { return publicCall(ctx, coreSpinner); }

}  // namespace vexa::ui
