// The usage panel above the sidebar's footer, an agent's usage line, and their small charts:
// the tinted sparkline, the quieter trend line shown only while a series moves, and the meter.
// All of it reads the last published usage view, which nothing changes, so nothing locks.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "base/filepath.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/sidebar/usage.h"
#include "vexa/ui/chart/chart.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace chart = vexa::ui::chart;
namespace loc = dravo::locales;

namespace {

// The cap is applied after the rows are sorted by current CPU, so the rows left out are the least
// busy ones.
constexpr size_t panesShown = 6;

ui::Element caption(ui::Context& c, const palette& pal, std::string_view s) {
  return ui::Text(c, s).FontSize(12).TextColor(pal.textFaint);
}

// "tnum" asks the font for digits of equal width, so a figure keeps its place while its digits
// change.
ui::Element figureText(ui::Context& c, const palette& pal, std::string_view s) {
  return ui::Text(c, s).FontSize(12).FontWeight(600).TextColor(pal.text).FontFeatures("tnum");
}

// The colour at a share of its own alpha.
ui::Color tinted(ui::Color c, float share) {
  // The share scales the alpha the colour already has: 255 at 0.06 gives 15, 128 at 0.5 gives 64.
  // The clamp keeps the cast to a byte in range for a share above 1.
  c.A = static_cast<uint8_t>(std::clamp(std::lround(c.A * share), 0L, 255L));
  return c;
}

// max_element returns the end iterator for an empty series, which must not be dereferenced, hence
// the 0.
float largest(const series& s) { return s.empty() ? 0 : *std::max_element(s.begin(), s.end()); }

// The chart's top: the given one, else a third above the largest sample; never 0.
double chartTop(const series& s, double top) {
  // A top of 0 or less asks for automatic scaling: a largest sample of 30 gives a top of 40, so
  // the peak stands at three quarters. An empty or all-zero series leaves 0 here, and the tiny
  // floor below keeps chartPointsOf from dividing by zero.
  if (top <= 0 && !s.empty()) top = largest(s) * 4.0 / 3.0;
  return std::max(top, 0.000001);
}

// The samples as a tinted area under their monotone line; a single sample as a level line.
void drawSeries(ui::Painter& p, ui::Rect r, const chartPoints& pts, ui::Color ink, float width, float fill) {
  if (pts.xs.empty()) return;
  ui::Path line;
  // One point makes no curve, so its level is drawn from its x, which chartPointsOf sets to 0, to
  // the right edge. Heights count up from the bottom while painter coordinates grow downwards,
  // hence 1 - y.
  if (pts.xs.size() == 1) {
    const float y = r.Y + r.H * (1 - pts.ys[0]);
    line.MoveTo(r.X + r.W * pts.xs[0], y).LineTo(r.X + r.W, y);
    p.StrokePath(line, width, ink);
    return;
  }
  // The area goes first so that the line is painted over its upper edge and keeps its full ink.
  p.FillPath(chart::Area(r, pts.xs, std::nullopt, pts.ys, chart::CurveMonotone), tinted(ink, fill));
  p.StrokePath(chart::LineInto(line, r, pts.xs, pts.ys, chart::CurveMonotone), width, ink);
}

}  // namespace

ui::Color ckGround(const palette& pal) {
  return pal.dark ? pal.card.Mix(ui::Color{0, 0, 0, 255}, 0.18f) : pal.card.Mix(pal.sidebar, 0.6f);
}

// A series moves when its spread exceeds 2% of its largest sample. With 100 to 102 the limit is
// 2.04 and the spread 2, so it counts as still; 100 to 103 counts as moving. The 0.001 floor keeps
// noise around zero from counting, and fewer than three samples never do.
bool moves(const series& s) {
  if (s.size() < 3) return false;
  const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
  return *hi - *lo > std::max(0.02 * *hi, 0.001);
}

// Maps samples to shares of the chart's box: x runs evenly from 0 to 1, y from base to base +
// span. With base 0.05, span 0.9 and top 100, a sample of 50 lands at 0.5, and one of 250 is held
// at 0.95. The margins leave room for the stroke at both edges. The top must not be zero, which
// callers ensure through chartTop.
chartPoints chartPointsOf(const series& s, double top, float base, float span) {
  chartPoints out;
  const size_t n = s.size();
  // Raising the count to 2 avoids dividing by zero for one sample and unsigned wrap-around for
  // none. Three samples get 0, 0.5 and 1.
  const double last = static_cast<double>(std::max<size_t>(n, 2) - 1);
  for (size_t i = 0; i < n; i++) {
    out.xs.push_back(static_cast<float>(static_cast<double>(i) / last));
    out.ys.push_back(static_cast<float>(base + span * std::min(s[i] / top, 1.0)));
  }
  return out;
}

// A width of 0 sets no width, so the caller can let the returned box grow, as the usage rows do.
// An empty series still returns a box of the full height, without tint or drawing, so the row does
// not change height when the first sample arrives.
ui::Element sparkline(ui::Context& c, const std::string& key, const series& s, double top, ui::Color colour,
                      float width, float height) {
  c.Key(key);
  ui::Element box = ui::Box(c).Height(height).Shrink(0).Unselectable();
  if (width > 0) box.Width(width);
  if (s.empty()) return box;
  box.Radius(4).Background(tinted(colour, 0.06f));
  // The closure owns its points and colour, so painting does not depend on the series still being
  // there.
  box.Draw([pts = chartPointsOf(s, chartTop(s, top), 0.05f, 0.9f), colour](ui::Painter& p, ui::Rect r) {
    drawSeries(p, r, pts, colour, 1.5f, 0.14f);
  });
  return box;
}

ui::Element trendline(ui::Context& c, const palette& pal, const std::string& key, const series& s, double top,
                      float width, float height) {
  c.Key(key);
  ui::Element box = ui::Box(c).Size(width, height).Shrink(0).Unselectable();
  const ui::Color baseInk = tinted(pal.textFaint, 0.5f), ink = pal.textMuted;
  box.Draw([pts = chartPointsOf(s, chartTop(s, top), 0.08f, 0.85f), baseInk, ink](ui::Painter& p, ui::Rect r) {
    ui::Path base;
    // Half a unit above the bottom edge, the stroke of width 1 falls wholly inside the box.
    base.MoveTo(r.X, r.Y + r.H - 0.5f).LineTo(r.X + r.W, r.Y + r.H - 0.5f);
    p.StrokePath(base, 1, baseInk);
    drawSeries(p, r, pts, ink, 1.25f, 0.12f);
  });
  return box;
}

// A fraction above 1 fills the bar and a negative one empties it. The clamp does not catch NaN, so
// callers check first that they have a real number.
void meter(ui::Context& c, const palette& pal, double fraction, ui::Color colour, float width) {
  const float f = static_cast<float>(std::clamp(fraction, 0.0, 1.0));
  ui::Box(c).Size(width, 5).Shrink(0).Radius(4).Background(pal.divider).Children([&] {
    ui::Box(c).Size(width * f, 5).Radius(4).Background(colour);
  });
}

// The sparkline takes the space between the fixed label column and the figure. An empty note adds
// no second line under the figure.
void usageRow(ui::Context& c, const palette& pal, const std::string& key, std::string_view label, const series& s,
              double top, ui::Color colour, std::string_view figure, std::string_view note) {
  c.Key(key);
  ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
    ui::Text(c, label).FontSize(13).TextColor(pal.text).Width(58).SingleLine();
    sparkline(c, "spark", s, top, colour, 0, 18).Grow(1).MinWidth(40);
    ui::Column(c).AlignItems(ui::End).Children([&] {
      figureText(c, pal, figure);
      if (!note.empty()) ui::Text(c, note).FontSize(11).TextColor(pal.textFaint);
    });
  });
}

void usageFigure(ui::Context& c, const palette& pal, const std::string& key, std::string_view label,
                 const series& s, double top, std::string_view figure) {
  c.Key(key);
  ui::Row(c).Gap(7).AlignItems(ui::Center).Shrink(0).Children([&] {
    caption(c, pal, label).SingleLine();
    // As moves needs three samples, a new or steady series shows just its label and number.
    if (moves(s)) trendline(c, pal, "spark", s, top, 32, 14);
    figureText(c, pal, figure).SingleLine();
  });
}

// The floor of 256 keeps a small pane's chart low: 10 MiB draws at about 4% of the height instead
// of filling it. Above the floor the series' own peak becomes the top, so 300 and 500 are drawn
// against 500.
double memTop(const series& s) { return std::max(256.0, static_cast<double>(largest(s))); }

// Reads a percentage that an agent reports as text: " 42% " and "42" both give 42. A value that is
// not a string gives nothing, and so does text that is not wholly a number. Negative values and
// values above 100 pass through; the meter clamps them.
std::optional<double> metaPercent(const base::json::Value& v) {
  if (!v.IsString()) return std::nullopt;
  std::string_view t = v.string_value();
  const auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; };
  while (!t.empty() && space(t.front())) t.remove_prefix(1);
  while (!t.empty() && space(t.back())) t.remove_suffix(1);
  // Just one percent sign is dropped. "42 %" then ends in a space and is refused below, and "42%%"
  // fails at the check for leftover text.
  if (t.ends_with('%')) t.remove_suffix(1);
  if (t.empty() || space(t.front()) || space(t.back())) return std::nullopt;
  // strtod needs a terminated string, which a string_view does not promise.
  const std::string text(t);
  char* end = nullptr;
  const double got = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it cannot use, so "12abc" would otherwise pass as 12.
  if (end != text.c_str() + text.size()) return std::nullopt;
  // Out of range does not parse, and a share is a number: strtod takes "1e400" as infinity
  // and reads "nan" and "inf".
  if (!std::isfinite(got)) return std::nullopt;
  return got;
}

// Cutting off the fraction keeps the text in step with the colour in agentUsage, which changes at
// 80: a share of 79.9 reads "79%" and is still muted. Rounding would show "80%" in the muted
// colour.
std::string usagePercentText(double share) {
  // Every finite share has a whole part; a cast to an integer would not hold 1e300.
  return wholeDigits(std::trunc(share)) + "%";
}

// The process name comes first, then the shell, then the word "shell", followed by the folder's
// last part: "vim" in "/src/app/" gives "vim · app".
std::string usagePaneName(const proto::Pane& p) {
  std::string name = !p.Process.empty() ? p.Process : !p.Shell.empty() ? p.Shell : "shell";
  if (!p.Dir.empty()) {
    std::string_view dir = p.Dir;
    while (dir.size() > 1 && dir.ends_with('/')) dir.remove_suffix(1);
    const size_t slash = dir.rfind('/');
    std::string_view last = slash == std::string_view::npos ? dir : dir.substr(slash + 1);
    // For the root folder nothing follows the slash, so "/" itself is shown.
    if (last.empty()) last = dir;
    name += " · " + std::string(last);
  }
  return name;
}

// --- The panel ----------------------------------------------------------------------------

void App::usagePanel(ui::Context& c, const palette& pal) {
  if (!usageOpen) return;
  c.Key("usage-panel");
  ui::Column(c)
      .Shrink(0)
      .Margin(0, 10, 6, 10)
      .Padding(10, 12, 12, 12)
      .Gap(8)
      .Radius(14)
      .Background(ckGround(pal))
      .Border(1, pal.divider)
      .Label(loc::UsageTitle())
      .Children([&] {
        ui::Row(c).AlignItems(ui::Center).Children([&] {
          ui::Text(c, loc::UsageTitle()).FontSize(12).FontWeight(600).TextColor(pal.textMuted);
          ui::Spacer(c);
          c.Key("close");
          const std::string hide = loc::UsageHide();
          ui::Element b = ui::ButtonBase(c).Size(20, 20).Radius(4).Center().Label(hide);
          ui::Tooltip(b, hide);
          if (b.Hovered()) b.Background(pal.rowHover);
          b.Children([&] { ui::Icon(c, closeIcon()).Size(12, 12).TextColor(pal.textMuted); });
          // The flag must change before syncUsage, which acts on its new value. The rest of the
          // panel is still built in this pass; the next one returns at the top.
          if (b.Clicked()) {
            c.Invalidate();
            usageOpen = !usageOpen;
            syncUsage();
          }
        });
        // Until the first sample is published there is no view at all, so the panel stops after a
        // waiting text.
        if (!usage) {
          caption(c, pal, loc::UsageReading());
          return;
        }
        const usageView& u = *usage;
        // There is no return here: without support for pane figures the machine and the hosts are
        // still shown, and only the pane rows further down are left out.
        if (!u.supported) caption(c, pal, loc::UsageNotSupported()).LineHeight(1.4f);
        caption(c, pal, loc::UsageMachine());
        // A load that is no number is no trusted figure.
        if (u.loadOK && u.cores > 0 && std::isfinite(u.load1)) {
          // The chart and the figure use different units. The history holds the load as a
          // percentage of the cores, the figure is the load itself: 1.5 on 4 cores is stored as 38
          // and shown as "1.5".
          usageRow(c, pal, "load", loc::UsageLoad(), u.load, 100, pal.accent, fmt::format("{:.1f}", u.load1),
                   loc::UsageOfCores(u.cores));
        }
        usageRow(c, pal, "mem", loc::UsageMemory(), u.mem, 100, pal.attention,
                 roundedPercentText(u.memPct).value_or(""), "");
        if (!u.hosts.empty()) {
          caption(c, pal, loc::UsageHosts()).Margin(4, 0, 0, 0);
          for (const hostLoad& h : u.hosts) {
            c.Key("host-" + h.name);
            ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
              ui::Text(c, h.name).FontSize(13).TextColor(pal.text).SingleLine().Ellipsis("…").Grow(1).MinWidth(0);
              // A load of 3 on 2 cores gives 150: the text says "150%" while the meter stays full.
              const double pct = 100 * h.load1 / h.cores;
              const std::optional<std::string> figure = roundedPercentText(pct);
              // A load that is no number cannot be trusted either.
              if (h.connected && h.ok && figure) {
                meter(c, pal, pct / 100, pal.accent, 48);
                ui::Text(c, *figure)
                    .FontSize(12)
                    .TextColor(pal.text)
                    .FontFeatures("tnum")
                    .Width(34)
                    .TextAlign(ui::End);
              } else {
                ui::Text(c, loc::UsageOffline()).FontSize(12).TextColor(pal.textFaint);
              }
            });
          }
        }
        const proto::Session* s = workSession();
        if (s == nullptr || !u.supported) return;
        // The daemon reports panes under its own name of the session, which its client knows.
        std::string name;
        if (const hostPtr& h = hostOf(s->ID); h->cl) name = h->cl->SessionName(s->ID);
        // Without a client, or without a name from it, the ID serves as the name. The name must
        // match the daemon's, since the lookup below uses it as part of the key; otherwise no pane
        // is found and the empty text shows.
        if (name.empty()) name = s->ID;
        // The pointers lead into the session's panes and the view's map, neither of which changes
        // while the rows are in use. A pane the sample does not hold gets no row.
        std::vector<std::pair<const proto::Pane*, const paneUsage*>> rows;
        for (const proto::Pane& p : s->Panes) {
          if (auto it = u.panes.find(paneKey(name, p.ID)); it != u.panes.end()) rows.emplace_back(&p, &it->second);
        }
        // The stable sort keeps panes of equal CPU in the session's order, so idle ones do not
        // swap places from frame to frame.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.second->cpuNow > b.second->cpuNow; });
        caption(c, pal, loc::UsagePanes()).Margin(4, 0, 0, 0);
        if (rows.empty()) caption(c, pal, loc::UsageNoPanes());
        if (rows.size() > panesShown) rows.resize(panesShown);
        for (const auto& row : rows) {
          const proto::Pane* p = row.first;
          const paneUsage* pu = row.second;
          // The key is the pane's ID and not its position, so it stays with the pane when the
          // order changes.
          c.Key("pane-" + p->ID);
          ui::Column(c).Gap(3).Children([&] {
            ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
              ui::Text(c, usagePaneName(*p))
                  .FontSize(13)
                  .TextColor(pal.text)
                  .SingleLine()
                  .Ellipsis("…")
                  .Grow(1)
                  .MinWidth(0);
              ui::Text(c, bytesText(pu->rss)).FontSize(12).TextColor(pal.textMuted).FontFeatures("tnum").SingleLine();
            });
            ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
              // The chart ends at 100, one full core, so a pane at 250% draws along the top while
              // the figure beside it gives the real value.
              sparkline(c, "cpu", pu->cpu, 100, pal.accent, 0, 16).Grow(1).MinWidth(40);
              figureText(c, pal, cpuText(pu->cpuNow).value_or("")).Width(44).TextAlign(ui::End);
            });
          });
        }
      });
}

// --- An agent's usage line ------------------------------------------------------------------

void App::agentUsage(ui::Context& c, const palette& pal, const client::Agent& ag) {
  const paneUsage* pu = nullptr;
  // Pane keys hold just a session and a window, so an agent of another host could match a local
  // pane with the same names. Such agents get no CPU or memory figures.
  if (usage && ag.Host.empty()) {
    if (auto it = usage->panes.find(paneKey(ag.Session, ag.Window)); it != usage->panes.end()) pu = &it->second;
  }
  std::optional<double> ctx;
  // A context that does not parse leaves ctx empty, so the meter is left out instead of showing
  // 0%.
  if (auto it = ag.Meta.find("context"); it != ag.Meta.end()) ctx = metaPercent(it->second);
  std::optional<std::string> cost;
  if (auto it = ag.Meta.find("cost"); it != ag.Meta.end() && it->second.IsString()) cost = it->second.string_value();
  // With nothing to show, no row is made, so its top margin adds no gap.
  if (pu == nullptr && !ctx && !cost) return;
  c.Key("usage");
  ui::Row(c).GapX(18).GapY(6).AlignItems(ui::Center).Margin(6, 0, 0, 0).Wrap().Children([&] {
    if (pu != nullptr) {
      usageFigure(c, pal, "cpu", loc::UsageCPU(), pu->cpu, 100, cpuText(pu->cpuNow).value_or(""));
      usageFigure(c, pal, "mem", loc::UsageMemory(), pu->mem, memTop(pu->mem), bytesText(pu->rss));
    }
    if (ctx) {
      c.Key("ctx");
      ui::Row(c).Gap(7).AlignItems(ui::Center).Children([&] {
        caption(c, pal, loc::UsageContext());
        meter(c, pal, *ctx / 100, *ctx >= 80 ? pal.attention : pal.textMuted, 44);
        figureText(c, pal, usagePercentText(*ctx));
      });
    }
    if (cost) {
      c.Key("cost");
      ui::Row(c).Gap(7).AlignItems(ui::Center).Children([&] {
        caption(c, pal, loc::UsageCost());
        figureText(c, pal, *cost);
      });
    }
  });
}

}  // namespace dravo::app
