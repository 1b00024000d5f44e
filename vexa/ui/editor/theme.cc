/*
 * Works out the editor's colours from the surrounding UI theme. DefaultTheme derives a full set
 * from it, and resolve lays a caller's partly filled theme over that set, taking the default
 * wherever a colour is unset. The small getters then pick a colour for a token or a severity, with
 * a fallback for values they don't know. diff derives the colours for added and deleted lines by
 * mixing them into the background with mixLab.
 */
#include "vexa/ui/editor/theme.h"

#include <algorithm>
#include <cmath>

#include "vexa/internal/gamut/gamut.h"

namespace vexa::editor {

namespace {

// Unset means equal to a default-built Color, so a theme cannot ask for exactly that value:
// resolve would replace it.
bool unset(const ui::Color& c) { return c == ui::Color{}; }

ui::Color rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return ui::Color{r, g, b, a}; }

// The 23 colour fields in order.
std::array<ui::Color Theme::*, 23> colourFields() {
  // resolve walks this list, so a colour field left out of it never gets its default. The array
  // size must match the entries: with fewer entries the rest would be null member pointers.
  return {&Theme::Background,  &Theme::Text,         &Theme::LineNumber,        &Theme::ActiveLineNumber,
          &Theme::ActiveLine,  &Theme::Selection,    &Theme::InactiveSelection, &Theme::Cursor,
          &Theme::MatchingBracket, &Theme::Match,    &Theme::CurrentMatch,      &Theme::Occurrence,
          &Theme::IndentGuide, &Theme::ActiveIndentGuide, &Theme::WrapGuide,    &Theme::Whitespace,
          &Theme::Error,       &Theme::Warning,      &Theme::Info,              &Theme::Hint,
          &Theme::Added,       &Theme::Deleted,      &Theme::Modified};
}

}  // namespace

Theme DefaultTheme(const ui::Theme& t) {
  const bool dark = t.Dark;
  // The dark value comes first, then the light one, as in the rows below.
  auto pick = [dark](const char* d, const char* l) { return ui::Hex(dark ? d : l); };
  Theme th;
  th.Background = t.Background;
  th.Text = t.Text;
  th.LineNumber = t.TextMuted.Alpha(0.75f);
  th.ActiveLineNumber = t.Text;
  // Black or white at low alpha tints whatever lies beneath: 11 of 255 is about 4%.
  th.ActiveLine = dark ? rgba(255, 255, 255, 11) : rgba(0, 0, 0, 9);
  th.Selection = t.Selection;
  th.InactiveSelection = t.Selection.Alpha(0.55f);
  th.Cursor = t.Accent;
  th.MatchingBracket = dark ? rgba(255, 255, 255, 89) : rgba(0, 0, 0, 77);
  th.Match = dark ? rgba(255, 210, 60, 56) : rgba(255, 200, 0, 77);
  th.CurrentMatch = dark ? rgba(255, 160, 40, 128) : rgba(255, 140, 0, 115);
  th.Occurrence = dark ? rgba(255, 255, 255, 26) : rgba(0, 0, 0, 18);
  th.IndentGuide = t.Border.Alpha(0.55f);
  th.ActiveIndentGuide = t.TextMuted.Alpha(0.6f);
  th.WrapGuide = t.Border.Alpha(0.6f);
  th.Whitespace = t.TextMuted.Alpha(0.45f);
  th.Error = pick("#f85149", "#d1242f");
  th.Warning = pick("#d29922", "#9a6700");
  th.Info = pick("#58a6ff", "#0969da");
  th.Hint = pick("#8b949e", "#6e7781");
  th.Added = pick("#5ecc71", "#0dbe4e");
  th.Deleted = pick("#ff6762", "#ff2e3f");
  th.Modified = pick("#69b1ff", "#009fff");

  struct row {
    TokenKind k;
    const char *d, *l;
    bool italic, bold;
  };
  static constexpr row rows[] = {
      {TokenKeyword, "#ff7b72", "#cf222e", false, false},  {TokenType, "#ffa657", "#953800", false, false},
      {TokenFunction, "#d2a8ff", "#8250df", false, false}, {TokenProperty, "#79c0ff", "#0550ae", false, false},
      {TokenConstant, "#79c0ff", "#0550ae", false, false}, {TokenNumber, "#79c0ff", "#0550ae", false, false},
      {TokenString, "#a5d6ff", "#0a3069", false, false},   {TokenEscape, "#79c0ff", "#0550ae", false, false},
      {TokenRegexp, "#7ee787", "#116329", false, false},   {TokenComment, "#8b949e", "#6e7781", false, false},
      {TokenOperator, "#ff7b72", "#cf222e", false, false}, {TokenTag, "#7ee787", "#116329", false, false},
      {TokenAttribute, "#79c0ff", "#0550ae", false, false}, {TokenMeta, "#d2a8ff", "#8250df", false, false},
      {TokenHeading, "#79c0ff", "#0550ae", false, true},   {TokenEmphasis, nullptr, nullptr, true, false},
      {TokenStrong, nullptr, nullptr, false, true},        {TokenLink, "#a5d6ff", "#0a3069", false, false},
      {TokenCode, "#a5d6ff", "#0a3069", false, false},     {TokenInserted, "#7ee787", "#116329", false, false},
      {TokenDeleted, "#ffa198", "#82071e", false, false},  {TokenInvalid, "#f85149", "#d1242f", false, false},
  };
  for (const row& r : rows) {
    TokenStyle& s = th.Tokens[r.k];
    // Emphasis and strong have no colour of their own, only a style. Plain text, variables and
    // punctuation have no row at all and keep the default TokenStyle.
    if (r.d) s.Color = pick(r.d, r.l);
    s.Italic = r.italic;
    s.Bold = r.bold;
  }
  return th;
}

Theme Theme::resolve(const ui::Theme& t) const {
  // Defaults derive from the UI theme, not from the caller's overrides: a theme that sets only
  // Selection still gets an InactiveSelection based on t.Selection.
  Theme def = DefaultTheme(t);
  Theme out = *this;
  for (auto f : colourFields()) {
    if (unset(out.*f)) out.*f = def.*f;
  }
  for (size_t k = 0; k < out.Tokens.size(); ++k) {
    // Only the colour is filled in. A false Italic or Bold can't be told from one never set, so
    // both stay as the theme has them.
    if (unset(out.Tokens[k].Color)) out.Tokens[k].Color = def.Tokens[k].Color;
  }
  return out;
}

Theme resolve(const Theme* theme, const ui::Theme& t) { return theme ? theme->resolve(t) : DefaultTheme(t); }

ui::Color Theme::TokenColor(TokenKind k) const {
  // Keeps a kind outside the enum from indexing past the token table.
  if (k >= tokenKinds) return Text;
  const ui::Color& c = Tokens[k].Color;
  // Zero alpha counts as no colour, whatever the other channels hold.
  return c.A != 0 ? c : Text;
}

ui::Color Theme::SeverityColor(Severity s) const {
  switch (s) {
    case SeverityWarning:
      return Warning;
    case SeverityInfo:
      return Info;
    case SeverityHint:
      return Hint;
    // Covers SeverityError and any value outside the enum.
    default:
      return Error;
  }
}

diffColors Theme::diff(bool dark) const {
  float gutter = dark ? 0.15f : 0.09f, line = dark ? 0.2f : 0.12f, word = dark ? 0.2f : 0.15f;
  // A background with zero alpha offers nothing to mix into, so opaque white stands in.
  ui::Color bg = Background.A != 0 ? Background : rgba(255, 255, 255, 255);
  // The values are positional and must follow the field order of diffColors. Line and gutter
  // colours are mixed into the background, while the word colours keep their hue and use alpha, so
  // the line shows through.
  return {mixLab(bg, Added, line), mixLab(bg, Deleted, line), mixLab(bg, Added, gutter), mixLab(bg, Deleted, gutter),
          Added.Alpha(word),       Deleted.Alpha(word),       Added,                     Deleted,
          Modified};
}

// Mixes in Oklab, where equal steps look roughly equal, after undoing the sRGB curve. t = 0 gives
// a and t = 1 gives b, apart from rounding.
ui::Color mixLab(ui::Color a, ui::Color b, float t) {
  auto lab = [](const ui::Color& c) {
    return gamut::Oklab(gamut::Decode(c.R / 255.0), gamut::Decode(c.G / 255.0), gamut::Decode(c.B / 255.0));
  };
  gamut::Triple x = lab(a), y = lab(b);
  double td = t;
  gamut::Triple m;
  for (int i = 0; i < 3; ++i) m[static_cast<size_t>(i)] = x[static_cast<size_t>(i)] + td * (y[static_cast<size_t>(i)] - x[static_cast<size_t>(i)]);
  gamut::Triple rgb = gamut::LinearSRGB(m[0], m[1], m[2]);
  auto ch = [](double v) {
    // A mix can land slightly outside the sRGB range, so it is clamped before encoding. Adding 0.5
    // rounds to nearest: 0.5 becomes 127.5, then 128.
    double e = gamut::Encode(std::clamp(v, 0.0, 1.0));
    return static_cast<uint8_t>(std::clamp(static_cast<int>(e * 255 + 0.5), 0, 255));
  };
  // Alpha is mixed linearly, outside Oklab: 255 and 0 at t = 0.2 give 204. The 0.5 rounds the
  // later cast.
  float alpha = (1 - t) * static_cast<float>(a.A) + t * static_cast<float>(b.A) + 0.5f;
  return ui::Color{ch(rgb[0]), ch(rgb[1]), ch(rgb[2]), static_cast<uint8_t>(std::clamp(static_cast<int>(alpha), 0, 255))};
}

}  // namespace vexa::editor
