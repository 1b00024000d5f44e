// The command palette as a modal list over the main window with its keys, the app's
// confirmation dialog, and the warm-up that measures the palette's texts once after start so
// that its first opening is quick.

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/icons.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/list.h"
#include "vexa/ui/media.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// One drawn row of the palette's list: a group heading, or an entry of the ranked list.
struct palRow {
  int64_t head = -1;
  int64_t item = -1;
};

// What the list's row builder reads and reports; shared, since the list may build rows
// while it lays itself out.
struct palRows {
  std::vector<paletteItem> ranked;
  std::vector<palRow> rows;
  int64_t index = 0;
  float titleW = 0;
  int64_t chosen = -1;
};

// The index moved by d through n entries: round for a step, clamped for a page.
int64_t stepIndex(int64_t index, int64_t n, int64_t d, bool wrap) {
  if (n == 0) return index;
  if (wrap) return ((n + index + d) % n + n) % n;
  return std::clamp<int64_t>(index + d, 0, n - 1);
}

// A title's width as its row draws it: the runs the query matched are bolder than the rest,
// so the plain text's width would cut a title matched whole.
float titleWidth(ui::Context& c, const paletteItem& it, const palette& pc) {
  static auto* measured = new std::unordered_map<std::string, float>;
  std::string key = it.title;
  for (int64_t h : it.hits) key += '\0' + std::to_string(h);
  if (auto m = measured->find(key); m != measured->end()) return m->second;
  if (measured->size() > 4096) measured->clear();
  std::vector<ui::Span> spans = paletteSpans(it.title, it.hits, pc);
  for (ui::Span& sp : spans) sp.Size = 13;
  const float w = c.MeasureText(spans, 0).first;
  measured->emplace(std::move(key), w);
  return w;
}

void paletteRow(ui::Context& c, App& a, const palette& pc, palRows& pr, int i) {
  const palRow& r = pr.rows[static_cast<size_t>(i)];
  if (r.head >= 0) {
    ui::Text(c, paletteGroups()[static_cast<size_t>(r.head)]())
        .FontSize(12)
        .FontWeight(500)
        .TextColor(pc.textFaint)
        .SingleLine()
        .Padding(10, 10, 4, 10);
    return;
  }
  const paletteItem& it = pr.ranked[static_cast<size_t>(r.item)];
  c.Key(r.item);
  ui::Element row = ui::Row(c).Height(34).Padding(0, 10).Gap(10).AlignItems(ui::Center).Radius(6);
  if (r.item == pr.index) row.Background(pc.accent.Alpha(0.15f));
  else if (row.Hovered()) row.Background(pc.rowHover);
  if (row.Clicked()) pr.chosen = r.item;
  row.Children([&] {
    ui::Element icon = ui::Box(c).Size(14, 14).Shrink(0).AlignItems(ui::Center).Justify(ui::Center);
    icon.Children([&] {
      const int g = paletteGroup(it);
      if (g == 2) {
        auto p = programIcons().find(it.conv->conv.Agent);
        ui::Icon(c, p != programIcons().end() ? p->second : terminalIcon()).Size(14, 14).TextColor(pc.textFaint);
      } else if (g == 0) {
        statusIconP(c, pc, it.session->Status, it.session->Unread, -1, 14);
      } else if (g == 1) {
        a.paneIcon(c, pc, *it.pane, 14);
      }
    });
    c.RichText(paletteSpans(it.title, it.hits, pc))
        .FontSize(13)
        .TextColor(it.danger ? pc.dangerText : pc.text)
        .SingleLine()
        .Ellipsis("…")
        .Width(pr.titleW)
        .Shrink(1)
        .MinWidth(48);
    if (!it.detail.empty()) {
      oneLine(c, it.detail, 12, 0).TextColor(pc.textFaint).Shrink(4).MaxWidthPercent(45);
    }
    ui::Spacer(c);
    for (const auto& k : it.keys) {
      if (!k.empty()) kbd(c, pc, k);
    }
  });
}

}  // namespace

// --- The palette -----------------------------------------------------------------------------

void App::paletteView(ui::Context& c, const palette& pc) {
  if (!pal.open) {
    palEnter = false;
    return;
  }
  auto pr = std::make_shared<palRows>();
  pr->ranked = paletteRanked();
  auto clampIndex = [&] {
    const auto n = static_cast<int64_t>(pr->ranked.size());
    pal.index = n == 0 ? 0 : std::clamp<int64_t>(pal.index, 0, n - 1);
  };
  clampIndex();

  std::string label = loc::PaletteLabel(), placeholder = loc::PalettePlaceholder(), none = loc::PaletteNoMatches();
  if (pal.custom) {
    label = placeholder = pal.customLabel;
  } else if (pal.only) {
    label = loc::PaletteConversationsLabel();
    placeholder = loc::PaletteConversationsPlaceholder();
    if (pal.query.empty()) none = loc::PaletteNoConversations();
  }
  // Plain names rather than a binding, which lambdas below could not capture everywhere.
  const float winW = c.Size().first, winH = c.Size().second;
  const float width = winW <= 0 ? 640 : std::min(winW - 32, 640.0f);
  const bool full = !pal.custom && !pal.only;

  int64_t chosen = -1;
  bool submit = false;
  ui::Element q;
  // Moves the selection by d entries of n: round for a step, clamped for a page.
  auto step = [this](int64_t n, int64_t d, bool wrap) {
    if (n == 0) return;
    pal.index = stepIndex(pal.index, n, d, wrap);
    pal.reveal = true;
  };
  c.Key("palette");
  ui::DialogBase(c, &pal.open, [&](ui::Element backdrop, ui::Element panel) {
    dialogMotion(backdrop, panel, pc.overlay);
    backdrop.Column().Justify(ui::Start).AlignItems(ui::Center).Padding(std::max(winH * 0.12f, 40.0f), 0, 0, 0);
    floating(panel.Column().Width(width).MaxHeight(std::min(winH * 0.7f, 480.0f)).Radius(18).Background(pc.popover),
             pc)
        .Clip()
        .Label(label);
    panel.Children([&] {
      const auto n = static_cast<int64_t>(pr->ranked.size());
      ui::Row(c).Height(44).Shrink(0).Padding(0, 16).Gap(10).AlignItems(ui::Center).Children([&] {
        ui::Icon(c, searchIcon()).Size(16, 16).TextColor(pc.textMuted).Shrink(0);
        c.Key("q");
        q = c.TextInputBase(&pal.query).Grow(1).MinWidth(0).FontSize(14).AutoFocus();
        q.Placeholder(placeholder).Label(placeholder);
        capPaste(q, lineKind::search, toaster());
        if (q.Shortcut(0, ui::KeyDown)) step(n, 1, true);
        else if (q.Shortcut(0, ui::KeyUp)) step(n, -1, true);
        else if (q.Shortcut(0, ui::KeyPageDown)) step(n, 8, false);
        else if (q.Shortcut(0, ui::KeyPageUp)) step(n, -8, false);
        // The field would take these as its own Down and Up.
        q.HandleInput([step, n](const ui::InputEvent& ev) {
          if (ev.Kind != ui::InputKeyDown || ev.Mods != ui::ModCtrl) return false;
          if (ev.Key == ui::KeyLetter('n')) step(n, 1, true);
          else if (ev.Key == ui::KeyLetter('p')) step(n, -1, true);
          else return false;
          return true;
        });
        submit = sheetInput("palette", q);
        submit = c.Shortcut(0, ui::KeyEnter) || submit;
        // Enter reaches the field between frames; its query lands in the next frame's build.
        q.OnTextKey([this](const ui::TextKey& k) {
          if (k.Key != ui::KeyEnter || k.Mods != 0) return false;
          palEnter = true;
          return true;
        });
      });
      ui::Box(c).Height(1).Shrink(0).Background(pc.divider);

      int prev = -1;
      pr->index = pal.index;
      for (size_t i = 0; i < pr->ranked.size(); ++i) {
        const int g = paletteGroup(pr->ranked[i]);
        if (g != prev && pal.query.empty() && full) pr->rows.push_back({g, -1});
        prev = g;
        pr->rows.push_back({-1, static_cast<int64_t>(i)});
      }
      if (pal.reveal) {
        int at = 0;
        for (size_t i = 0; i < pr->rows.size(); ++i) {
          if (pr->rows[i].item == pal.index) at = static_cast<int>(i);
        }
        // The first entry scrolls to the very top, so that its heading shows too.
        if (pal.index != 0) pal.list.ScrollIntoView(at);
        else pal.list.ScrollTo(0);
        pal.reveal = false;
      }
      float widest = 0;
      for (size_t i = 0; i < pr->ranked.size() && i < 60; ++i) {
        widest = std::max(widest, titleWidth(c, pr->ranked[i], pc));
      }
      pr->titleW = std::min(0.4f * (width - 32), widest + 1);

      if (pr->ranked.empty()) {
        ui::Text(c, none).FontSize(13).TextColor(pc.textFaint).Padding(18).LineHeight(1.4f).MaxLines(3);
        return;
      }
      c.Key("results");
      ui::Element list = ui::List(c, &pal.list, static_cast<int>(pr->rows.size()),
                                  [c, this, pc, pr](int i) mutable { paletteRow(c, *this, pc, *pr, i); });
      pal.scroll.track(c, list).Grow(1).MinHeight(0).Padding(6, 6, 18, 6);
      c.Key("foot-fade");
      ui::Box(c)
          .Absolute()
          .Left(0)
          .Right(0)
          .Bottom(0)
          .Height(12)
          .PassThrough()
          .Gradient(pc.popover.Alpha(0), pc.popover, 180);
    });
  });
  // The field's edits land once the dialog is built: a changed query selects its first entry
  // from the next frame on, and Enter typed with it chooses from the new query's entries.
  const bool edited = q.Valid() && q.Changed();
  if (edited) {
    pal.index = 0;
    pal.reveal = true;
    c.Invalidate();
  }
  submit = std::exchange(palEnter, false) || submit;
  if (pr->chosen >= 0) {
    chosen = pr->chosen;  // a click, on a row of this frame's ranking
  } else if (submit && pal.open) {
    if (edited) {
      pr->ranked = paletteRanked();
      clampIndex();
    }
    if (!pr->ranked.empty()) chosen = pal.index;
  }

  if (chosen >= 0 && chosen < static_cast<int64_t>(pr->ranked.size())) {
    // Closed first, so that the entry may open the palette again or another dialog.
    pal.open = false;
    if (auto& run = pr->ranked[static_cast<size_t>(chosen)].run) run();
    return;
  }
  if (!pal.open) focusTerminal();
}

void App::warmPalette(ui::Context& c) {
  if (palWarm.done || !loaded || pal.open) return;
  if (palWarm.at == base::MonoTime{}) palWarm.at = c.Now();
  const auto since = c.Now() - palWarm.at;
  if (since < 1500ms) {
    c.After(std::chrono::duration_cast<base::Duration>(1500ms - since));
    return;
  }
  palWarm.done = true;
  auto measure = [&](std::string_view s, float size, int weight) {
    if (!s.empty()) natural(c, s, size, weight);
  };
  measure(loc::PalettePlaceholder(), 14, 0);
  for (const auto& g : paletteGroups()) measure(g(), 12, 500);
  std::vector<paletteItem> items = paletteItems();
  for (size_t i = 0; i < items.size() && i < 24; ++i) {
    measure(items[i].title, 13, 0);
    measure(flat(items[i].detail), 12, 0);
    for (const auto& k : items[i].keys) measure(k, 11, 500);
  }
}

// --- The confirmation ------------------------------------------------------------------------

void App::dropTyped(ui::Element el, const std::string& why) {
  for (ui::Key k : proseKeys()) {
    for (ui::Modifiers m : {ui::Modifiers(0), ui::ModShift}) {
      if (!el.Shortcut(m, k)) continue;
      std::string name = k == ui::KeySpace ? " " : keyString(m, k).value_or("");
      audit("drop", name, why);
    }
  }
}

void App::confirmView(ui::Context& c, const palette& pc) {
  if (!confirm.open) return;
  if (confirmDialog(c, pc, &confirm, [this](ui::Element cancel) { return confirmKeys(cancel); })) {
    focusTerminal();
  }
}

bool App::confirmDialog(ui::Context& c, const palette& pc, confirmation* pending,
                        const std::function<ui::Key(ui::Element)>& keys) {
  confirmation& q = *pending;
  const float winW = c.Size().first;
  const bool alt = !q.alt.empty();
  const float width = std::min(winW - 32, alt ? 480.0f : 420.0f);
  bool main = false, other = false;
  c.Key("confirm");
  ui::DialogBase(c, &q.open, [&](ui::Element backdrop, ui::Element panel) {
    dialogMotion(backdrop, panel, pc.overlay);
    floating(panel.Column().Width(width).Padding(20).Gap(8).Radius(18).Background(pc.popover), pc).Label(q.title);
    if (panel.Shortcut(0, ui::KeyEnter) || c.Shortcut(0, ui::KeyEnter)) main = true;
    if (q.destroy) dropTyped(panel, "sheet confirm");
    panel.Children([&] {
      ui::Text(c, q.title).FontSize(15).FontWeight(600).TextColor(pc.text).MaxLines(2);
      if (!q.detail.empty()) {
        ui::Text(c, q.detail).FontSize(13).TextColor(pc.textMuted).LineHeight(1.45f).MaxLines(5);
      }
      ui::Row(c).Gap(8).Justify(ui::End).Margin(12, 0, 0, 0).Wrap().Children([&] {
        ui::Key replayed = ui::KeyUnknown;
        const bool cancel = kindButtonEl(c, "cancel", loc::CommonCancel(), "Esc", kindPlain, 28, 8, pc, q.destroy,
                                         [&](ui::Element b) {
                                           if (keys) replayed = keys(b);
                                         });
        if (cancel || replayed == ui::KeyEscape) q.open = false;
        if (replayed == ui::KeyEnter) main = true;
        if (alt && sizedButtonAt(c, "alt", q.alt, "", false, 28, 8, pc, false)) other = true;
        if (kindButtonEl(c, "ok", q.action, "↵", q.destroy ? kindDanger : kindPrimary, 28, 8, pc, !q.destroy,
                         nullptr)) {
          main = true;
        }
      });
    });
  });
  // The action may ask again: it runs out of the record, which it may replace.
  std::function<void()> fn;
  if (main && q.open) fn = std::move(q.run);
  else if (other && q.open) fn = std::move(q.altRun);
  if ((main || other) && q.open) {
    q.open = false;
    if (fn) fn();
  }
  if (q.open) return false;
  *pending = {};
  return true;
}

}  // namespace dravo::app
