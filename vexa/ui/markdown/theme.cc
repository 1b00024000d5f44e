/*
 * Derives a complete markdown theme from the toolkit's UI theme and fills the gaps in a caller's
 * partial theme. DefaultTheme takes colours, font and radius from the UI theme and adds fixed
 * proportions. resolve copies the partial theme and replaces fields that are zero, empty or
 * all-zero colours, so a filled field cannot be set to zero on purpose. Text and Muted are settled
 * before the colours that fall back to them.
 */
#include "vexa/ui/markdown/theme.h"

namespace vexa::ui::markdown {

bool unset(ui::Color c) { return c == ui::Color{}; }

Theme DefaultTheme(const ui::Theme& t) {
  Theme th;
  th.FontSize = t.FontSize == 0 ? 14 : t.FontSize;
  th.Font = t.Font;
  th.CodeFont = "monospace";
  th.LineHeight = 1.5f;
  th.CodeLineHeight = 1.4f;
  th.Text = t.Text;
  th.Muted = t.TextMuted;
  th.Link = t.Accent;
  th.Strong = t.Text;
  th.StrongWeight = 600;
  th.LinkWeight = 0;
  th.Code = t.Text;
  th.CodeBackground = t.Text.Alpha(0.07f);
  th.CodeSize = 0.875f;
  th.BlockSpacing = 0.75f;
  th.ItemSpacing = 0.25f;
  static constexpr float sizes[6] = {1.6f, 1.35f, 1.15f, 1.0f, 0.95f, 0.9f};
  static constexpr int weights[6] = {700, 650, 600, 600, 600, 600};
  for (size_t i = 0; i < 6; i++) {
    // Sizes and spaces are in em: at 14 pt a first-level heading is 1.6 * 14 = 22.4 pt. The sixth
    // level is set apart by the muted colour.
    th.Headings[i] = HeadingStyle{sizes[i], weights[i], i == 5 ? t.TextMuted : t.Text, 1.4f, 0.55f, false};
  }
  th.ListIndent = 1.6f;
  th.QuoteBar = t.Border;
  th.QuoteText = t.TextMuted;
  th.QuoteBarWidth = 3;
  th.Rule = t.Border;
  th.CodeBlockBackground = t.Text.Alpha(0.04f);
  th.CodeBlockBorder = t.Border;
  th.CodeBlockRadius = t.Radius + 2;
  th.CodeBlockPadding = 0.85f;
  // Theme equality compares this by pointer, so two default themes made from the same UI theme are
  // not equal. Keep one and reuse it where themes are compared.
  th.CodeColors = std::make_shared<const vexa::editor::Theme>(vexa::editor::DefaultTheme(t));
  th.TableBorder = t.Border;
  th.TableHeader = t.Text.Alpha(0.04f);
  th.TableCellPadding = {0.6f, 0.4f};
  th.TableMaxColumn = 24;
  th.Mark = ui::Color{250, 204, 21, 89};
  th.Checkbox = t.Accent;
  return th;
}

namespace {

template <class T>
void fillZero(T& v, T d) {
  if (v == 0) v = d;
}
void fillColor(ui::Color& c, ui::Color d) {
  if (unset(c)) c = d;
}
void fillText(std::string& s, const std::string& d) {
  if (s.empty()) s = d;
}

}  // namespace

Theme resolve(const Theme* th, const Theme& def) {
  if (th == nullptr) return def;
  Theme r = *th;
  fillZero(r.FontSize, def.FontSize);
  fillZero(r.LineHeight, def.LineHeight);
  fillZero(r.CodeLineHeight, def.CodeLineHeight);
  fillZero(r.StrongWeight, def.StrongWeight);
  fillZero(r.CodeSize, def.CodeSize);
  fillZero(r.BlockSpacing, def.BlockSpacing);
  fillZero(r.ItemSpacing, def.ItemSpacing);
  fillZero(r.ListIndent, def.ListIndent);
  fillZero(r.QuoteBarWidth, def.QuoteBarWidth);
  fillZero(r.CodeBlockRadius, def.CodeBlockRadius);
  fillZero(r.CodeBlockPadding, def.CodeBlockPadding);
  fillZero(r.TableCellPadding[0], def.TableCellPadding[0]);
  fillZero(r.TableCellPadding[1], def.TableCellPadding[1]);
  fillZero(r.TableMaxColumn, def.TableMaxColumn);
  fillText(r.Font, def.Font);
  fillText(r.CodeFont, def.CodeFont);
  if (!r.CodeColors) r.CodeColors = def.CodeColors;
  for (ui::Color Theme::*f : {&Theme::Text, &Theme::Muted, &Theme::Link, &Theme::CodeBackground, &Theme::QuoteBar,
                              &Theme::Rule, &Theme::CodeBlockBackground, &Theme::CodeBlockBorder,
                              &Theme::TableBorder, &Theme::TableHeader, &Theme::Mark, &Theme::Checkbox}) {
    fillColor(r.*f, def.*f);
  }
  // These follow the resolved Text and Muted, not the default's, so they must come after the loop.
  // A partial theme with just a red Text gets red strong text, code and headings of levels 1 to 5.
  fillColor(r.Strong, r.Text);
  fillColor(r.Code, r.Text);
  fillColor(r.QuoteText, r.Muted);
  for (size_t i = 0; i < 6; i++) {
    HeadingStyle& h = r.Headings[i];
    const HeadingStyle& d = def.Headings[i];
    fillZero(h.Size, d.Size);
    fillZero(h.Weight, d.Weight);
    fillZero(h.Top, d.Top);
    fillZero(h.Bottom, d.Bottom);
    fillColor(h.Color, i == 5 ? r.Muted : r.Text);
  }
  return r;
}

}  // namespace vexa::ui::markdown
