// The app's popups, menu rows, searchable popup, text fields and slider.

#include "cmd/dravo/look/controls.h"

#include <chrono>
#include <cmath>

#include "base/textutil.h"
#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "vexa/ui/media.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

constexpr ui::Cursor cursorDefault = 0, cursorText = 2;

ui::Color white(uint8_t a) { return ui::Color{255, 255, 255, a}; }
ui::Color black(uint8_t a) { return ui::Color{0, 0, 0, a}; }

ui::Animation timed(base::Duration d) {
  ui::Animation a;
  a.Duration = d;
  return a;
}

}  // namespace

// --- Popup trigger and lists -----------------------------------------------------------------

namespace {

// A trigger's sides, the gap after its text, and its chevron disc with the chevron inset in it.
constexpr float faceLeft = 10, faceRight = 3, faceGap = 6, discSize = 22, discPad = 3;

}  // namespace

// The width a trigger needs for its text, capped at width: 10 + text + 6 + 22 + 3. A text 100 wide
// gives 141, or 120 where width is 120. The font size 13 must stay the one popupFace sets.
float popupWidth(ui::Context& c, std::string_view text, float width) {
  return std::min(width, faceLeft + natural(c, text, 13, 0) + faceGap + discSize + faceRight);
}

// At rest only the disc is tinted; under the pointer the tint moves to the whole trigger and the
// disc clears. Open or pressed comes first and takes a stronger tint.
void popupFace(ui::Context& c, ui::Element trig, std::string_view text, bool open, const palette& pal) {
  // The disc is drawn in the padding it keeps on the right: the trigger is never wider than
  // its content, so the disc's place is the trigger's right end.
  trig.Row()
      .Height(popupH)
      .Padding(0, faceRight + discSize + faceGap, 0, faceLeft)
      .Radius(14)
      .AlignItems(ui::Center)
      .Cursor(cursorDefault);
  ui::Color tint = pal.dark ? white(23) : pal.text.Alpha(0.065f);
  // The tint at zero alpha, so a fade between the two changes the opacity and not the hue.
  ui::Color clear = tint.Alpha(0);
  ui::Color bg = clear, disc = tint;
  if (open || trig.Pressed()) {
    bg = tint.Mix(pal.text, 0.06f);
    disc = clear;
  } else if (trig.Hovered()) {
    bg = tint;
    disc = clear;
  }
  trig.Background(trig.AnimateColor("bg", bg, timed(120ms)));
  trig.Draw([back = trig.AnimateColor("disc", disc, timed(120ms)), ink = pal.text.Alpha(0.85f)](ui::Painter& p,
                                                                                                ui::Rect r) {
    // For a trigger at X 0 and 141 wide the disc starts at 141 - 3 - 22 = 116, and the chevron at
    // 119 is 16 wide.
    const ui::Rect d{r.X + r.W - faceRight - discSize, r.Y + (r.H - discSize) / 2, discSize, discSize};
    if (back.A != 0) p.Fill(d, back, discSize / 2);
    p.Icon(updownIcon(), ui::Rect{d.X + discPad, d.Y + discPad, discSize - 2 * discPad, discSize - 2 * discPad}, ink);
  });
  trig.Children([&] {
    // Shrinking with no minimum width lets a text wider than a capped trigger end in an ellipsis
    // instead of pushing into the disc.
    ui::Text(c, text).FontSize(13).TextColor(pal.text).SingleLine().Ellipsis("…").Shrink(1).MinWidth(0);
  });
}

// Places a menu of n rows so that row at lies over the trigger b, and returns a zero-size anchor
// there with the greatest height the menu may take. Near the bottom the menu moves up to keep 8
// free; the clamp to the top comes last and wins when both cannot hold.
std::pair<ui::Element, float> menuSpot(ui::Context& c, const std::string& key, ui::Rect b, int at, int n) {
  auto [W, H] = c.Size();
  float maxH = H - 16;
  float menuH = std::min(menuRowH * static_cast<float>(n) + 2 * menuPad, maxH);
  float y = std::min(b.Y - (menuRowH * static_cast<float>(at) + 3), H - 8 - menuH);
  y = std::max(y, 8.0f);
  auto remembered = menuWidths().find(key);
  // Uses the width remembered under this key, or the trigger's if that is larger or nothing is
  // remembered yet. In a window 1000 wide, a trigger at 900 with a menu of 200 starts at 883,
  // would pass 992, and so moves to 792.
  float w = std::max(remembered == menuWidths().end() ? 0.0f : remembered->second, b.W);
  float x = b.X - 17;
  if (x + w > W - 8) x = W - 8 - w;
  x = std::max(x, 8.0f);
  ui::Element spot;
  ui::Overlay(c, [&] {
    c.Key(key + "-spot");
    spot = ui::Box(c).Absolute().Left(x).Top(y).Size(0, 0).PassThrough();
  });
  return {spot, maxH};
}

ui::Element menuPanel(ui::Element panel, const palette& pal) { return menu(panel.Padding(menuPad).Radius(10), pal); }

ui::Element menuRowWith(ui::Context& c, ui::Element item, std::string_view label, bool current, bool highlighted,
                        const palette& pal, const std::function<void()>& lead) {
  item.Row().Height(menuRowH).Padding(0, 12, 0, 6).Gap(5).Radius(6).AlignItems(ui::Center);
  if (highlighted) item.Background(pal.accentFill).TextColor(pal.accentInk);
  else item.TextColor(pal.text);
  item.Children([&] {
    // The check is laid out in every row and only made invisible where the row is not current, so
    // the labels line up.
    ui::Element check = ui::Icon(c, checkIcon()).Size(12, 12).Shrink(0);
    if (!current) check.Opacity(0);
    if (lead) lead();
    ui::Text(c, label).FontSize(13).SingleLine().Ellipsis("…").MinWidth(0);
  });
  return item;
}

// --- Searchable popup ------------------------------------------------------------------------

searchRows searchRowsFor(const std::vector<std::string>& options, std::string_view query,
                         const std::function<std::string(const std::string&)>& label,
                         const std::function<std::string(const std::string&)>& custom) {
  // The trimmed text keeps its case for a custom choice, while matching uses the lowered copy.
  // Only ASCII letters are folded.
  std::string typed(base::text::TrimSpace(query));
  std::string q = base::text::ToLowerASCII(typed);
  searchRows out;
  bool exact = false;
  for (const std::string& o : options) {
    std::string text = label ? label(o) : o;
    // Compared with the option itself, not its label. With the option "Menlo", typing "men" keeps
    // it and adds a custom row "men" at the end; typing "menlo" is exact and adds none.
    if (base::text::ToLowerASCII(o) == q) exact = true;
    if (!q.empty() && base::text::ToLowerASCII(text).find(q) == std::string::npos &&
        base::text::ToLowerASCII(o).find(q) == std::string::npos) {
      continue;
    }
    // options and labels grow together: the same index in both is the same row.
    out.options.push_back(o);
    out.labels.push_back(std::move(text));
  }
  if (custom && !q.empty() && !exact) {
    out.options.push_back(typed);
    out.labels.push_back(custom(typed));
  }
  return out;
}

namespace {

// Picking row i: the list closes, and a new choice goes to choose.
void pickRow(searchMenu& m, const std::vector<std::string>& options, int i, const std::string& value,
             const std::function<void(const std::string&)>& choose) {
  // On an empty list the highlight is 0 and this returns early, so Enter there leaves the popup
  // open.
  if (i < 0 || i >= static_cast<int>(options.size())) return;
  m.open = false;
  const std::string& o = options[static_cast<size_t>(i)];
  if (o != value && choose) choose(o);
}

}  // namespace

// Makes the state of a popup on first use. It lives on the heap behind a shared_ptr, so the
// references and pointers that searchPopup keeps survive a rehash or growth of menus while the
// entry stays.
searchMenu& App::searchMenuOf(const std::string& key) {
  auto& m = menus[key];
  if (!m) m = std::make_shared<searchMenu>();
  return *m;
}

// Builds the trigger and, while open, its list with a search field. What must last from frame to
// frame (open, query, highlight hi, hovered row) is in the searchMenu of key; the rows are
// filtered anew on each build. A choice is reported through choose alone, and the returned element
// is the trigger.
ui::Element App::searchPopup(ui::Context& c, const std::string& key, const std::string& value,
                             const std::vector<std::string>& options, float width,
                             const std::function<std::string(const std::string&)>& custom, const palette& pal,
                             const std::function<void(const std::string&)>& choose) {
  searchMenu& m = searchMenuOf(key);
  c.Key(key);
  ui::Element trig = ui::ButtonBase(c).MaxWidth(width).Label(value);
  if (trig.Clicked()) {
    m.open = !m.open;
    m.query.clear();
    m.hovered.clear();
    m.reveal = true;
    auto found = std::find(options.begin(), options.end(), value);
    // An index into options is also one into the rows, because the query was just emptied and
    // filters nothing out. A value not among the options starts at the first row.
    m.hi = found == options.end() ? 0 : static_cast<int>(found - options.begin());
    // Where the trigger stood when the list opened; the check below closes the list once it has
    // moved by more than half a unit.
    m.at = trig.Bounds();
  }
  ui::Rect b = trig.Bounds();
  // The page scrolled under the open list: it closes rather than float off its trigger.
  if (m.open && (std::abs(b.X - m.at.X) > 0.5f || std::abs(b.Y - m.at.Y) > 0.5f)) m.open = false;
  if (m.open) {
    ui::Overlay(c, [&] {
      c.Key(key + "-back");
      ui::Element back = ui::ButtonBase(c).Absolute().Fill().Left(0).Top(0).Label(loc::CloseTheMenu());
      if (back.Clicked()) m.open = false;
    });
  }
  popupFace(c, trig, m.label ? m.label(value) : value, m.open, pal);

  const float H = c.Size().second;
  float below = H - (b.Y + b.H) - 12, above = b.Y - 12;
  // The roomier side decides. In a window 400 high with a trigger from 150 to 178, 210 is left
  // below and 138 above, so the rows get 210 - 47 = 163. In a low window this can turn negative,
  // hence the minimum of one row at the Scroll.
  float listH = std::min(300.0f, std::max(below, above) - 47);

  c.Key(key + "-menu");
  ui::PopoverBase(c, trig, &m.open, [&](ui::Element panel) {
    menuPanel(panel, pal).Margin(4, 0, 0, 0).Width(std::max(width, 260.0f));
    searchRows rows = searchRowsFor(options, m.query, m.label, custom);
    const int shown = static_cast<int>(rows.options.size());
    // The filter may have shortened the list since hi was set. No rows is handled apart, since
    // std::clamp with an upper bound of -1 is undefined.
    m.hi = shown == 0 ? 0 : std::clamp(m.hi, 0, shown - 1);
    // The conditional makes a temporary copy, and the reference keeps it alive to the end of this
    // lambda.
    const std::string& hiOption = shown == 0 ? std::string() : rows.options[static_cast<size_t>(m.hi)];
    // A changed highlight asks for one more frame. lit is updated at once, so the requests end
    // when the highlight settles.
    if (hiOption != m.lit) {
      m.lit = hiOption;
      c.AnimationFrame();
    }
    auto pick = [&](int i) { pickRow(m, rows.options, i, value, choose); };
    panel.Children([&] {
      c.Key("search");
      ui::Element row = ui::Row(c).Margin(3, 3, 8, 3).Cursor(cursorText);
      ui::Element in;
      row.Children([&] {
        ui::Icon(c, searchIcon()).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
        c.Key("q");
        in = c.TextInputBase(&m.query).AutoFocus().Grow(1).MinWidth(0).AlignSelf(ui::Stretch).FontSize(13);
        in.Placeholder(loc::CommonSearch()).Label(loc::CommonSearch());
        // The settings window is where these popups show.
        capPaste(in, lineKind::search, settingsToaster());
      });
      field(c, row, in.Focused(), pal);
      if (in.Changed()) {
        m.hi = 0;
        m.reveal = true;
      }
      if (in.Shortcut(0, ui::KeyDown)) {
        // Stops at the last row without wrapping; the outer max brings the -1 of an empty list
        // back to 0.
        m.hi = std::max(std::min(m.hi + 1, shown - 1), 0);
        m.reveal = true;
      }
      if (in.Shortcut(0, ui::KeyUp)) {
        m.hi = std::max(m.hi - 1, 0);
        m.reveal = true;
      }
      // Enter reaches the field between frames: the pick runs then, with this frame's rows.
      in.OnTextKey([mp = &m, opts = rows.options, value, choose](const ui::TextKey& k) {
        // Only plain Enter is taken, and then even with no row to pick. The rows, value and choose
        // are copies, but hi is read when the key arrives.
        if (k.Key != ui::KeyEnter || k.Mods != 0) return false;
        pickRow(*mp, opts, mp->hi, value, choose);
        return true;
      });
      if (!m.open) return;

      if (shown == 0) {
        ui::Text(c, loc::CommonNoResults()).FontSize(13).TextColor(pal.textFaint).Padding(6, 12);
        return;
      }
      // Taken once, so the list scrolls to the highlight after opening, typing or an arrow key but
      // does not pull back a user who scrolls by hand.
      const bool reveal = std::exchange(m.reveal, false);
      int moved = -1;
      c.Key("items");
      ui::Scroll(c).MaxHeight(std::max(listH, menuRowH)).Children([&] {
        for (int i = 0; i < shown; i++) {
          const std::string& o = rows.options[static_cast<size_t>(i)];
          c.Key(o);
          ui::Element item = ui::ButtonBase(c).Label(rows.labels[static_cast<size_t>(i)]);
          // Only a row other than the one last hovered moves the highlight; a pointer at rest
          // would otherwise take it back from the arrow keys in each frame.
          if (item.Hovered() && o != m.hovered) moved = i;
          if (item.Clicked()) pick(i);
          std::function<void()> lead;
          if (m.lead) lead = [&m, o] { m.lead(o); };
          menuRowWith(c, item, rows.labels[static_cast<size_t>(i)], o == value, i == m.hi, pal, lead);
          if (reveal && i == m.hi) item.ScrollIntoView();
        }
      });
      if (moved >= 0) {
        // Applied after the loop, so that one frame draws all its rows with the same highlight;
        // the next frame shows the new one.
        m.hovered = rows.options[static_cast<size_t>(moved)];
        m.hi = moved;
        c.AnimationFrame();
      }
    });
  });
  return trig;
}

// --- Fields ----------------------------------------------------------------------------------

ui::Element field(ui::Context&, ui::Element frame, bool focused, const palette& pal) {
  frame.Row().Height(26).Padding(0, 8).Gap(6).Radius(8).AlignItems(ui::Center);
  return fieldFace(frame, focused, pal);
}

ui::Element fieldFace(ui::Element frame, bool focused, const palette& pal) {
  frame.Background(pal.dark ? white(15) : ui::Hex("#ffffff"));
  frame.InsetShadow(0, 0, 0, 1, pal.dark ? white(33) : black(33));
  // One value from 0 to 1 drives the whole focus look. Halfway, the ring spreads 1.75 at alpha
  // 0.16 and the accent edge has alpha 0.375.
  float glow = frame.AnimateTo("glow", focused ? 1.0f : 0.0f, timed(120ms));
  if (glow > 0) {
    frame.Shadow(0, 0, 0, 3.5f * glow, pal.accent.Alpha(0.32f * glow));
    frame.InsetShadow(0, 0, 0, 1, pal.accent.Alpha(0.75f * glow));
  }
  return frame;
}

// Returns the input and not its frame, so the caller can ask it for focus or changes. A width of 0
// or less lets the frame grow in its row.
ui::Element textField(ui::Context& c, const std::string& key, std::string* value, std::string_view placeholder,
                      const palette& pal, float width) {
  c.Key(key);
  ui::Element row = ui::Row(c).Cursor(cursorText);
  if (width > 0) row.Width(width);
  else row.Grow(1);
  ui::Element in;
  row.Children([&] {
    c.Key("in");
    in = c.TextInputBase(value).Grow(1).MinWidth(0).AlignSelf(ui::Stretch).Padding(0, 8).FontSize(13);
    in.Placeholder(placeholder).Label(placeholder);
  });
  // Must follow field(), which sets a side padding of 8: the input carries that padding itself, so
  // it reaches the frame's edges.
  field(c, row, in.Focused(), pal).Padding(0);
  return in;
}

// Shortens a paste in place and lets it go on. The limit counts bytes of the pasted text only, not
// what the field already holds; a text of exactly the limit passes whole and without notice.
ui::Element capPaste(ui::Element in, lineKind kind, std::function<void(std::string)> say) {
  in.OnPaste([kind, say = std::move(say)](std::string& text) {
    const size_t most = pasteMostKB(kind) << 10;
    if (text.size() <= most) return false;
    text.resize(base::utf8::TruncateBytes(text, most).size());
    if (say) say(pasteCutNotice(kind));
    return false;
  });
  return in;
}

std::string pasteCutNotice(lineKind kind) {
  // The number comes from the same function that sets the cut, so the notice cannot disagree with
  // it.
  const auto kb = static_cast<int64_t>(pasteMostKB(kind));
  switch (kind) {
    case lineKind::address: return loc::BrowserAddressCut(kb);
    case lineKind::search: return loc::FieldSearchCut(kb);
    case lineKind::name: return loc::FieldNameCut(kb);
    case lineKind::note: return loc::FieldNoteCut(kb);
    case lineKind::setting: return loc::FieldSettingCut(kb);
    case lineKind::replacement: return loc::FieldReplacementCut(kb);
    case lineKind::title: return loc::FieldTitleCut(kb);
  }
  return loc::FieldSettingCut(kb);
}

size_t pasteMostKB(lineKind kind) {
  switch (kind) {
    case lineKind::address: return addressMostKB;
    case lineKind::search: return searchMostKB;
    case lineKind::name: return nameMostKB;
    case lineKind::note: return noteMostKB;
    case lineKind::setting: return settingMostKB;
    case lineKind::replacement: return replacementMostKB;
    case lineKind::title: return titleMostKB;
  }
  // Reached only by a value that is none of the enumerators; it gets the limit of a setting, and
  // pasteCutNotice falls back to the same kind.
  return settingMostKB;
}

// --- Slider ----------------------------------------------------------------------------------

float sliderShare(double value, double lo, double hi) {
  // An empty or reversed range, or a NaN bound, gives 0 instead of a division by zero. Otherwise
  // 15 between 10 and 30 gives 0.25.
  if (!(lo < hi)) return 0;
  return static_cast<float>(std::clamp((value - lo) / (hi - lo), 0.0, 1.0));
}

// With r at X 0 and 220 wide, the knob's centre runs from 10 to 210; f = 0.25 puts it at 60. At
// rest the knob is 20 by 16 and touches the slider's edge at either end; fully held it is 27 by
// 21.6 and reaches 3.5 past it.
knob knobAt(ui::Rect r, float f, float held) {
  knob k;
  k.a = r.X + 10;
  k.tw = r.W - 20;
  k.x = k.a + k.tw * f;
  float y = r.Y + r.H / 2;
  float g = 1 + 0.35f * held;
  float kw = 20 * g, kh = 16 * g;
  k.r = ui::Rect{k.x - kw / 2, y - kh / 2, kw, kh};
  return k;
}

ui::Element slider(ui::Context& c, const std::string& key, double* value, double lo, double hi, float width,
                   const palette& pal) {
  c.Key(key);
  ui::Element e = ui::SliderBase(c, value, lo, hi);
  // The side padding equals the inset of 10 in knobAt; change both together. The element's own
  // focus ring is off because the drawing below puts one around the knob.
  e.Width(width).Height(sliderH).Padding(0, 10).FocusRing(false);
  const float f = sliderShare(*value, lo, hi);
  const float held = e.AnimateTo("held", e.Pressed() ? 1.0f : 0.0f, timed(150ms));
  const bool focus = e.FocusVisible();
  const bool dark = pal.dark;
  const ui::Color track = dark ? white(46) : pal.text.Alpha(0.14f);
  const ui::Color fill = pal.accent;
  const ui::Color faceC = ui::Hex(dark ? "#e0e1e1" : "#ffffff");
  const ui::Color rim = black(dark ? 179 : 56), drop = black(dark ? 77 : 36);
  e.Draw([=](ui::Painter& p, ui::Rect r) {
    knob k = knobAt(r, f, held);
    const float rad = k.r.H / 2;
    const float y = r.Y + r.H / 2;
    // held blends two looks: the solid face fades out as the rim fades in. This faint fill goes
    // under the track, so track and fill show through a held knob.
    if (held > 0) p.Fill(k.r, white(255).Alpha(0.1f * held), rad);
    p.Fill(ui::Rect{k.a - 2, y - 2, k.tw + 4, 4}, track, 2);
    // Ends 2 past the knob's centre: for a centre at 60 it runs from 8 to 62.
    p.Fill(ui::Rect{k.a - 2, y - 2, k.x + 2 - (k.a - 2), 4}, fill, 2);
    if (held > 0) p.Shadow(k.r, rad, 0, 8, 14, -3, drop.Alpha(held));
    if (held < 1) {
      p.Shadow(k.r, rad, 0, 0.5f, 1, 0, black(255).Alpha(0.08f * (1 - held)));
      p.Shadow(k.r, rad, 0, 1.5f, 7, 0, black(255).Alpha(0.1f * (1 - held)));
      p.Fill(k.r, faceC.Alpha(1 - held), rad);
    }
    if (held > 0) {
      p.Stroke(k.r, rim.Alpha(held), rad, 1);
      ui::Rect in{k.r.X + 1, k.r.Y + 1, k.r.W - 2, k.r.H - 2};
      p.Stroke(in, white(255).Alpha(0.25f * held), in.H / 2, 1);
    }
    if (focus) {
      const float radii[4] = {rad, rad, rad, rad};
      p.FocusRing(k.r, radii);
    }
  });
  return e;
}

}  // namespace dravo::app
