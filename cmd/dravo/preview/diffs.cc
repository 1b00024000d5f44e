// The colours every change shown by the app shares: the diff colours of the terminal theme,
// the code theme of the cards, the status badge and the added and removed line counts.

#include <cmath>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "vexa/plugins/terminal/theme.h"
#include "vexa/ui/components.h"

namespace dravo::app {

namespace ui = vexa::ui;

// Takes entries 2, 1 and 3 of the terminal palette. The app's own look steps in when no looks are
// loaded or the one for this mode is missing, and an empty trio comes back when there is no
// terminal theme at all.
diffTrio diffColors(App& a, const palette& pal) {
  looksPtr ls = currentLooksOf(a);
  const lookPtr& lk = ls ? (pal.dark ? ls->dark : ls->light) : ownLook(pal.dark);
  const lookPtr& use = lk ? lk : ownLook(pal.dark);
  if (!use || !use->term) return {};
  const auto& p = use->term->Palette;
  return {p[2], p[1], p[3]};
}

// Builds the editor theme once and keeps it in a.side until the key changes. The returned
// reference points into that shared theme, so callers should not hold it past a call that may
// replace it.
const vexa::editor::Theme& codeTheme(App& a, ui::Context& c, const palette& pal) {
  const diffTrio d = diffColors(a, pal);
  // Alpha is part of the key, so opaque red reads ff0000ff and differs from a half clear red.
  auto hex = [](ui::Color col) { return fmt::format("{:02x}{:02x}{:02x}{:02x}", col.R, col.G, col.B, col.A); };
  const std::string key = fmt::format("{} {} {} {}", pal.dark ? "dark" : "light", hex(d.added), hex(d.removed),
                                      hex(d.modified));
  if (a.side.theme && a.side.themeKey == key) return *a.side.theme;
  const ui::Theme* ut = c.Theme();
  auto th = std::make_shared<vexa::editor::Theme>(vexa::editor::DefaultTheme(ut != nullptr ? *ut : ui::Theme{}));
  th->Background = pal.card;
  th->Text = pal.text;
  th->Added = d.added;
  th->Deleted = d.removed;
  th->Modified = d.modified;
  a.side.theme = th;
  a.side.themeKey = key;
  return *th;
}

// Any status not named here, "modified" included, gets M.
std::pair<std::string, ui::Color> statusLetter(const diffTrio& d, std::string_view status) {
  if (status == "added") return {"A", d.added};
  if (status == "deleted") return {"D", d.removed};
  if (status == "renamed") return {"R", d.modified};
  if (status == "type") return {"T", d.modified};
  return {"M", d.modified};
}

void statusBadge(App& a, ui::Context& c, const palette& pal, std::string_view status) {
  const std::pair<std::string, ui::Color> st = statusLetter(diffColors(a, pal), status);
  const std::string& letter = st.first;
  const ui::Color col = st.second;
  ui::Color bg = col;
  // The badge is filled with its letter's colour at 14 percent: alpha 255 gives 35.7, rounded to
  // 36.
  bg.A = static_cast<uint8_t>(std::lround(static_cast<double>(col.A) * 0.14));
  ui::Box(c).Size(18, 18).Radius(4).Shrink(0).Center().Background(bg).Children([&] {
    ui::Text(c, letter).FontSize(11).FontWeight(600).TextColor(col).SingleLine();
  });
}

// A side that is zero is left out, so 3 added and 0 removed shows just "+3", and two zeros draw no
// row.
void lineCounts(App& a, ui::Context& c, const palette& pal, int64_t added, int64_t removed, float size) {
  if (added == 0 && removed == 0) return;
  const diffTrio d = diffColors(a, pal);
  ui::Row(c).Gap(5).Shrink(0).Children([&] {
    if (added > 0) ui::Text(c, "+" + std::to_string(added)).FontSize(size).FontFeatures("tnum").TextColor(d.added).SingleLine();
    if (removed > 0) {
      ui::Text(c, "\u2212" + std::to_string(removed)).FontSize(size).FontFeatures("tnum").TextColor(d.removed).SingleLine();
    }
  });
}

}  // namespace dravo::app
