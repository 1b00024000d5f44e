// The overlays of a diff view: separators over collapsed runs and patch headers, with their
// expand buttons, the Revert and Keep buttons of the active hunk and the gutter's "+" button.

#include <algorithm>

#include "vexa/internal/l10n/messages.h"
#include "vexa/ui/access.h"
#include "vexa/ui/components.h"
#include "vexa/ui/editor/diffview.h"
#include "vexa/ui/path.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace vexa::editor {

namespace {

l10n::Messages textsOf(const ui::Context& c) {
  l10n::Messages m;
  m.locale = c.Locale();
  return m;
}

// Returned by value, with the light theme standing in when the context has none, so callers never
// test for a missing theme.
ui::Theme uiTheme(const ui::Context& c) {
  const ui::Theme* t = c.Theme();
  return t ? *t : ui::LightTheme();
}

// The platform's group role; the enumeration names none for it.
constexpr ui::Role roleGroup = static_cast<ui::Role>(ui::accessGroup + 2);

// A theme with zero or negative spacing falls back to 4, which keeps gaps and paddings from
// collapsing.
float spacing(const ui::Theme& t) { return t.Spacing > 0 ? t.Spacing : 4; }

enum chevron : uint8_t { chevronUp, chevronDown, chevronBoth };

void drawChevron(ui::Painter& p, ui::Rect r, chevron dir, ui::Color c) {
  const float cx = r.X + r.W / 2, cy = r.Y + r.H / 2;
  ui::Path path;
  // Draws one V, 7 pixels wide: ends is the height of both arms, tip that of the point. As y grows
  // downwards, a tip smaller than ends points up.
  auto v = [&](float ends, float tip) {
    path.MoveTo(cx - 3.5f, ends).LineTo(cx, tip).LineTo(cx + 3.5f, ends);
  };
  switch (dir) {
    case chevronUp:
      v(cy + 1.75f, cy - 1.75f);
      break;
    case chevronDown:
      v(cy - 1.75f, cy + 1.75f);
      break;
    // Two arrows pointing away from each other, with 4 pixels free between their open ends.
    case chevronBoth:
      v(cy - 2, cy - 5.5f);
      v(cy + 2, cy + 5.5f);
      break;
  }
  p.StrokePath(path, 1.5f, c);
}

}  // namespace

// The three actions differ only in what they pass on: the gap's own number, a direction of -1 or
// 1, and whether the whole run opens at once. A patch header never gets that number set, so these
// make sense for collapsed runs alone.
void DiffSeparator::ExpandUp() { d->expand(a, -1, false); }
void DiffSeparator::ExpandDown() { d->expand(a, 1, false); }
void DiffSeparator::ExpandAll() { d->expand(a, 1, true); }

void DiffHunkActions::Revert() { d->Revert(Index); }
void DiffHunkActions::Keep() { d->Accept(Index); }

// Places one box over each separator or header block in view of the new side's editor, then lets
// the custom or default renderer fill it. Positions are content heights minus the scroll offset,
// so they hold for the current scroll position only.
void DiffState::buildSeparators(ui::Context& c, const vexa::editor::Theme& ct) {
  built = geom();
  editor& nw = eds[1];
  const auto render = RenderSeparator ? RenderSeparator : DefaultSeparator;
  const l10n::Messages texts = textsOf(c);
  nw.blocksInView([&](const block& b, double top) {
    if (b.kind != blockSeparator && b.kind != blockHeader) return;
    DiffSeparator s;
    s.d = this;
    s.Step = step();
    s.theme = &ct;
    s.font = nw.view.font;
    std::string key;
    if (b.kind == blockSeparator) {
      // For a separator the block's hunk field indexes the list of gaps, not the hunks. An index
      // outside that list gets no overlay.
      if (b.hunk < 0 || static_cast<size_t>(b.hunk) >= gapList.size()) return;
      const diffGap& g = gapList[static_cast<size_t>(b.hunk)];
      s.Lines = b.to - b.from;
      s.First = g.before;
      s.Last = g.after;
      s.a = g.a;
      // Keyed by the gap's own number rather than its place in the list, so a separator keeps its
      // identity when another one before it disappears.
      key = "separator " + std::to_string(g.a);
    } else {
      if (const auto* h = std::get_if<std::string>(&b.id)) s.Header = *h;
      key = "header " + std::to_string(b.hunk);
    }
    // A header block leaves the line count at zero, and that zero is what tells the two kinds
    // apart from here on, in the label as in the default renderer.
    const std::string label = s.Lines > 0 ? texts.UnmodifiedLines(s.Lines) : s.Header;
    ui::Element box = ui::Box(c)
                          .Key(key)
                          .Absolute()
                          .Left(0)
                          .Right(FitContent ? 0 : scrollbarWidth)
                          .Top(static_cast<float>(top - nw.scrollY))
                          .Height(b.height)
                          .Role(roleGroup)
                          .Label(label)
                          .Cursor(diffCursorArrow)
                          .KeepFocus()
                          .HandleInput([&nw](const ui::InputEvent& ev) { return nw.wheelOnly(ev); });
    // The description passed here is a local of this loop and points to the caller's theme, so a
    // renderer must not keep it beyond the call.
    box.Children([&] { render(c, box, s); });
  });
}

void DefaultSeparator(ui::Context& c, ui::Element& sep, DiffSeparator& s) {
  const ui::Theme t = uiTheme(c);
  const float sp = spacing(t);
  const l10n::Messages texts = textsOf(c);
  const vexa::editor::Theme& ct = s.Theme();
  sep.Padding(4);
  ui::Element row = ui::Row(c)
                        .Grow(1)
                        .AlignSelf(ui::Stretch)
                        .AlignItems(ui::Center)
                        .Gap(sp * 0.5f)
                        .Padding(0, sp * 1.5f)
                        .Radius(6)
                        .Background(mixLab(ct.Background, ct.Text, 0.06f));
  row.Children([&] {
    // A header shows its text and stops: there is no run behind it that the buttons could open.
    if (s.Lines == 0) {
      ui::Text(c, s.Header)
          .Font(s.font.Family)
          .FontSize(s.font.Size - 1)
          .TextColor(t.TextMuted)
          .SingleLine()
          .Shrink(1);
      return;
    }
    // The label doubles as the element's key, so the buttons of one row need different labels.
    auto button = [&](const std::string& label, chevron dir, void (DiffSeparator::*fn)()) {
      ui::Element b = ui::ButtonBase(c)
                          .Key(label)
                          .Size(20, 20)
                          .Radius(4)
                          .Label(label)
                          .Cursor(diffCursorHand);
      ui::Tooltip(b, label);
      if (b.Hovered()) b.Background(ct.Text.Alpha(0.08f));
      const ui::Color muted = t.TextMuted;
      b.Draw([dir, muted](ui::Painter& p, ui::Rect r) { drawChevron(p, r, dir, muted); });
      if (b.Clicked()) {
        // Shift opens the whole run, whichever arrow was pressed.
        if (b.ClickModifiers() & ui::ModShift)
          s.ExpandAll();
        else
          (s.*fn)();
      }
    };
    // First is tested before Last, so a run with both flags gets the up button alone, and either
    // flag means a single arrow whatever the length. Without them the step decides: with a step of
    // 20, a run of 50 lines offers both directions, while one of 12 would open in a single step
    // and gets one button for all of it.
    if (s.First) {
      button(texts.ExpandUp(), chevronUp, &DiffSeparator::ExpandUp);
    } else if (s.Last) {
      button(texts.ExpandDown(), chevronDown, &DiffSeparator::ExpandDown);
    } else if (s.Step < s.Lines) {
      button(texts.ExpandDown(), chevronDown, &DiffSeparator::ExpandDown);
      button(texts.ExpandUp(), chevronUp, &DiffSeparator::ExpandUp);
    } else {
      button(texts.ExpandAll(), chevronBoth, &DiffSeparator::ExpandAll);
    }
    const std::string count = texts.UnmodifiedLines(s.Lines);
    ui::Element all = ui::ButtonBase(c)
                          .Key("all")
                          .Padding(sp * 0.5f, sp)
                          .Radius(4)
                          .Label(texts.Expand(count))
                          .Cursor(diffCursorHand);
    all.Children([&] {
      // One pixel below the theme's size, with 13 assumed when none is set, but never under 11: 13
      // gives 12, and 11 stays 11.
      ui::Text(c, count).FontSize(std::max(11.0f, (t.FontSize > 0 ? t.FontSize : 13) - 1)).TextColor(t.TextMuted);
    });
    if (all.Clicked()) s.ExpandAll();
  });
}

void DefaultHunkActions(ui::Context& c, ui::Element& bar, DiffHunkActions& a) {
  const ui::Theme t = uiTheme(c);
  const float sp = spacing(t);
  const l10n::Messages texts = textsOf(c);
  // Buttons are 4 pixels lower than a text line, and the bar is placed 2 pixels below a line's
  // top, which centres them on one line of code.
  const float lh = a.d->eds[1].view.lineHeight;
  bar.Row().Gap(sp);
  auto button = [&](const char* key, const std::string& text, void (DiffHunkActions::*fn)()) {
    ui::Element b = ui::ButtonBase(c)
                        .Key(key)
                        .Padding(0, sp * 2)
                        .Height(lh - 4)
                        .Radius(t.Radius - 2)
                        .Background(t.Surface)
                        .Border(1, t.Border)
                        .Label(texts.HunkAction(text));
    b.Children([&] { ui::Text(c, text).FontSize(std::max(11.0f, (t.FontSize > 0 ? t.FontSize : 13) - 2)); });
    // The click acts at once, while the bar is still being built, through the index stored when
    // the bar was made.
    if (b.Clicked()) (a.*fn)();
  };
  button("revert", texts.Revert(), &DiffHunkActions::Revert);
  button("keep", texts.Keep(), &DiffHunkActions::Keep);
}

void DefaultGutterButton(ui::Context& c, ui::Element& btn, const DiffLineRange& r) {
  const ui::Theme t = uiTheme(c);
  // The range counts lines from 0, the spoken label from 1.
  btn.Radius(4).Background(t.Accent).Label(textsOf(c).Line(r.Start + 1));
  const ui::Color ink = t.AccentText;
  // The colour is captured by value, so painting does not depend on this call's local theme. Size
  // and position come from the rectangle, which lets the caller choose the button's dimensions.
  btn.Draw([ink](ui::Painter& p, ui::Rect rect) {
    const float cx = rect.X + rect.W / 2, cy = rect.Y + rect.H / 2;
    ui::Path plus;
    plus.MoveTo(cx - 4, cy).LineTo(cx + 4, cy).MoveTo(cx, cy - 4).LineTo(cx, cy + 4);
    p.StrokePath(plus, 1.5f, ink);
  });
}

}  // namespace vexa::editor
