// The transfers section near the bottom of the left sidebar: its count, "Clear finished"
// once a transfer has ended, and the three newest transfers.

#include <algorithm>
#include <string>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

namespace {

// The section lists this many of the newest transfers; the transfers dialog lists them all.
constexpr size_t transfersShown = 3;

}  // namespace

void App::transfersSection(ui::Context& c, const palette& pal) {
  const std::vector<xferRow>& rows = xfer.rows;
  if (rows.empty()) return;
  c.Key("transfers-line");
  ui::Box(c).Height(1).Shrink(0).Margin(0, 0, 4, 0).Background(pal.text.Alpha(0.07f));
  const bool anyEnded = std::any_of(rows.begin(), rows.end(), [](const xferRow& r) { return r.ended(); });
  bool clear = false;
  c.Key("transfers");
  ui::Row(c).Height(26).Margin(0, 0, 2, 0).Padding(0, 6, 0, pal.dark ? 13 : 12).Gap(6).AlignItems(ui::Center).Children([&] {
    oneLine(c, loc::TransfersTitle(), 12.5f, 600).TextColor(pal.textMuted);
    ui::Textf(c, "%d", rows.size()).FontSize(12.5f).TextColor(pal.textFaint).FontFeatures("tnum").Shrink(0);
    ui::Spacer(c);
    if (!anyEnded) return;
    c.Key("clear");
    ui::Element b = ui::Row(c).Height(20).Padding(0, 6, 0, 6).Radius(5).AlignItems(ui::Center).Justify(ui::Center);
    const bool hovered = b.Hovered();
    if (hovered) b.Background(pal.rowHover);
    b.Label(loc::TransferClear());
    b.Children([&] {
      ui::Text(c, loc::TransferClear()).FontSize(11.5f).TextColor(hovered ? pal.text : pal.textFaint).SingleLine();
    });
    clear = b.Clicked();
  });
  if (clear) clearTransfers();
  for (size_t i = 0; i < std::min(rows.size(), transfersShown); ++i) transferRow(c, pal, rows[i]);
}

}  // namespace dravo::app
