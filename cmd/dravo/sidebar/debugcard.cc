// The transfers dialog, calm mode, and the debug card with frame times and the process's
// heap, threads and wake-ups.

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/format.h"
#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/panes/terms.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

namespace {

// A /proc status file is small; anything larger is not one.
constexpr size_t statusLimit = 64 << 10;

// The threads of this process.
std::vector<std::string> tasks() {
  std::vector<std::string> out;
  std::error_code ec;
  // The error code forms are used so that a failure to read the directory ends the list instead of
  // throwing; without /proc it is empty.
  for (std::filesystem::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
    out.push_back(it->path().filename().string());
  }
  return out;
}

double ms(base::Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

// Adds up the counters of the threads alive now. The kernel gives each thread a voluntary and a
// nonvoluntary line, and the search text matches both: 120 and 7 add 127.
int64_t ctxSwitches() {
  int64_t total = 0;
  for (const std::string& t : tasks()) {
    auto text = base::ReadRegularFile("/proc/self/task/" + t + "/status", statusLimit);
    // A thread may end between the listing and this read; it is then left out.
    if (!text) continue;
    for (std::string_view line : base::text::Split(*text, '\n')) {
      if (line.find("ctxt_switches") == std::string_view::npos) continue;
      const auto fields = base::text::Fields(line);
      if (fields.empty()) continue;
      int64_t n = 0;
      const std::string_view f = fields.back();
      auto [p, ec] = std::from_chars(f.data(), f.data() + f.size(), n);
      // Counts the field only if all of it is a number.
      if (ec == std::errc() && p == f.data() + f.size()) total += n;
    }
  }
  return total;
}

// Replaces the whole state, so that each opening starts with a fresh scroll position.
void App::openTransfers() { xp = {.open = true, .scroll = {}}; }

void App::transfersView(ui::Context& c, const palette& pal) {
  if (!xp.open) return;
  const size_t n = xfer.rows.size();
  c.Key("transfers-panel");
  // DialogBase gets the address of the flag and can clear it during this call, which is why it is
  // read again at the end: the terminal gets the focus back in the pass that closes the dialog,
  // and the next pass returns at the top.
  ui::DialogBase(c, &xp.open, [&](ui::Element backdrop, ui::Element panel) {
    dialogMotion(backdrop, panel, pal.overlay);
    backdrop.Column().Justify(ui::Start).AlignItems(ui::Center).Padding(84, 0, 0, 0);
    floating(panel.Column().Width(520).MaxHeight(520).Padding(16).Gap(6).Radius(18).Background(pal.popover), pal)
        .Label(loc::TransfersTitle());
    panel.Children([&] {
      c.Key("keys");
      // An invisible box that takes the focus, so the dialog has the keyboard even though it has
      // no control to focus.
      ui::Box(c).Width(0).Height(0).Focusable().FocusRing(false).AutoFocus();
      ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
        ui::Text(c, loc::TransfersTitle()).FontSize(15).FontWeight(650).TextColor(pal.text);
        ui::Textf(c, "%d", static_cast<int>(n)).FontSize(13).TextColor(pal.textFaint);
      });
      if (n == 0) {
        ui::Text(c, loc::KeysNoTransfers()).FontSize(13).TextColor(pal.textMuted).LineHeight(1.4f);
        return;
      }
      c.Key("rows");
      // With no minimum height the list can shrink inside the panel's 520 and scroll, rather than
      // push past it.
      ui::Scroll(c).Grow(1).MinHeight(0).TrackScroll(&xp.scroll).Children([&] {
        for (const xferRow& row : xfer.rows) transferRow(c, pal, row);
      });
    });
  });
  if (!xp.open) focusTerminal();
}

void App::toggleCalm() {
  // Flipped first, because the terminals remade below must see the new value.
  calm = !calm;
  // New terminals take the cursor that now applies.
  for (const std::string& id : termPanes()) remakeTerm(*this, id);
  if (calm) {
    toast(loc::KeysCalmOn());
  } else {
    // Read before the reset below, which runs in both directions so that the next calm period
    // counts from zero.
    toast(calmHeld > 0 ? loc::KeysCalmOffHeld(std::to_string(calmHeld)) : loc::KeysCalmOff());
  }
  calmHeld = 0;
}

void App::debugView(ui::Context& c, const palette& pal) {
  if (!dbg.on) return;
  const base::MonoTime t = clock().Now();
  // Figures are sampled at most once a second, while the card may be drawn far more often. The
  // first pass only sets the starting point, as a rate needs two samples. Later, 150 frames and
  // 300 switches in 1.5 seconds give 100.0 and 200.0; dividing by the real time keeps the rates
  // right when a pass comes late.
  if (dbg.last == base::MonoTime{} || t - dbg.last >= std::chrono::seconds(1)) {
    const int64_t total = ctxSwitches();
    if (dbg.last != base::MonoTime{}) {
      const double secs = std::chrono::duration<double>(t - dbg.last).count();
      dbg.fps = static_cast<double>(dbg.count) / secs;
      dbg.wakeups = static_cast<double>(total - dbg.ctx) / secs;
    }
    dbg.ctx = total;
    dbg.count = 0;
    dbg.last = t;
    const struct mallinfo2 mi = mallinfo2();
    // Large blocks that malloc maps on their own are not part of uordblks, so hblkhd is added.
    dbg.heap = static_cast<int64_t>(mi.uordblks + mi.hblkhd);
    // At least one thread is running this code, even when /proc cannot be read.
    dbg.gor = std::max<int64_t>(1, static_cast<int64_t>(tasks().size()));
  }
  // Asks for a redraw when the next sample is due, so the figures move on even if nothing else
  // draws: 0.4 seconds after a sample, the wait is 0.6.
  c.After(dbg.last + std::chrono::seconds(1) - t);
  const auto [p50, p99, worst] = framePercentiles(dbg.frames);
  const std::pair<std::string, std::string> rows[] = {
      {loc::DebugFps(), base::Sprintf("%.1f", dbg.fps)},
      {loc::DebugFrame(), base::Sprintf("%.2f ms · %.2f ms · %.2f ms", ms(p50), ms(p99), ms(worst))},
      {loc::DebugWakeups(), base::Sprintf("%.1f /s", dbg.wakeups)},
      {loc::DebugHeap(), base::Sprintf("%.1f MB", static_cast<double>(dbg.heap) / 1048576.0)},
      {loc::DebugGoroutines(), std::to_string(dbg.gor)},
      {loc::DebugTerminals(), std::to_string(terms.size())},
  };
  c.Key("debug-card");
  floating(ui::Column(c)
               .Absolute()
               .Left(20)
               .Bottom(20)
               .Padding(12, 14)
               .Gap(4)
               .Radius(10)
               .Background(pal.popover),
           pal)
      .Label(loc::DebugTitle())
      .Children([&] {
        ui::Text(c, loc::DebugTitle()).FontSize(12).FontWeight(650).TextColor(pal.text);
        for (const auto& row : rows) {
          ui::Row(c).Gap(12).Children([&] {
            ui::Text(c, row.first).FontSize(11.5f).TextColor(pal.textMuted).Width(150).MaxLines(1);
            // Digits of equal width keep the figures from shifting as they change.
            ui::Text(c, row.second).FontSize(11.5f).TextColor(pal.text).FontFeatures("tnum").MaxLines(1);
          });
        }
      });
}

// Takes the frames by value, so that sorting leaves the caller's list in its own order. The
// results are the median, the 99th percentile and the worst: with 200 frames the indexes are 100,
// 198 and 199, and with a single frame all three are that frame. No frames give three zeros,
// checked first because n - 1 would wrap around.
std::array<base::Duration, 3> framePercentiles(std::vector<base::Duration> frames) {
  std::sort(frames.begin(), frames.end());
  const size_t n = frames.size();
  if (n == 0) return {base::Duration{0}, base::Duration{0}, base::Duration{0}};
  return {frames[n / 2], frames[std::min(n * 99 / 100, n - 1)], frames[n - 1]};
}

}  // namespace dravo::app
