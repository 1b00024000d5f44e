// Copies of files between machines, done by the local daemon: its list followed through its
// events, ends announced once, the copy items of the files panel's entry menu, cancelling
// and clearing, and one transfer's row (the sidebar's section and the transfers dialog).

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/sidebar/hostcolors.h"
#include "internal/dravo/client/transfers.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/menus.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

// After "transfer-clear" the list is asked again this much later.
constexpr base::Duration clearedWait = 50ms;

// A machine's name in transfer texts: "This computer" for the local one.
std::string machineLabel(const std::string& host) { return host.empty() ? loc::HostThisComputer() : host; }

}  // namespace

// The last part of a path of either kind: backslashes become slashes, trailing slashes go, and
// what follows the last slash is left. "C:\x\y.txt" gives "y.txt" and "/home/u/notes/" gives
// "notes".
std::string transferName(std::string_view path) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  // Asked before the slashes are stripped, so that no path at all (".") stays distinct from a path
  // of nothing but slashes ("/").
  if (p.empty()) return ".";
  while (!p.empty() && p.back() == '/') p.pop_back();
  if (p.empty()) return "/";
  // With no slash left rfind gives npos, and npos + 1 wraps to 0: the whole text is the name.
  return p.substr(p.rfind('/') + 1);
}

void App::watchTransfers(const std::shared_ptr<client::Client>& cl) {
  // Held weakly, so that the watch does not keep the app alive; an event after its end does
  // nothing.
  std::weak_ptr<App> weak = weak_from_this();
  // The callback runs on the watch's own task: it only posts.
  client::WatchTransfers(*cl, [weak] {
    if (auto self = weak.lock()) self->update([self] { self->refreshTransfers(); });
  });
  // The first list does not wait for an event. It also sets xfer.known, from which point ends are
  // announced.
  refreshTransfers();
}

// Asks for the list off the UI and posts the result back through update. The task holds its own
// reference to the client, so a change of local()->cl meanwhile does not pull it away.
void App::refreshTransfers() {
  std::shared_ptr<client::Client> cl = local()->cl;
  if (!cl) return;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl] {
    auto got = client::Transfers(*cl);
    // A failed request leaves the rows shown before, and xfer.known, as they were.
    if (!got) return;
    std::vector<xferRow> rows;
    rows.reserve(got->size());
    for (const client::TransferRow& v : *got) {
      // A row that does not read as a transfer is left out rather than shown half known.
      xferRow r;
      if (v.IsObject() && base::json::FromValue(v, r)) rows.push_back(std::move(r));
    }
    auto self = weak.lock();
    if (!self) return;
    // Mutable, since a captured vector is const otherwise and the move would quietly copy it.
    self->update([self, rows = std::move(rows)]() mutable { self->applyTransfers(std::move(rows)); });
  });
}

void App::applyTransfers(std::vector<xferRow> rows) {
  // Newest first. The sort is stable so that rows created at the same moment keep the daemon's
  // order and do not swap places between refreshes.
  std::stable_sort(rows.begin(), rows.end(), [](const xferRow& a, const xferRow& b) { return a.Created > b.Created; });
  for (const xferRow& r : rows) {
    if (!r.ended() || xfer.told.contains(r.ID)) continue;
    // Marked before the check below, so that ends in the first list count as told and stay silent
    // in later lists too.
    xfer.told.insert(r.ID);
    // What had ended before the first list is old news.
    if (!xfer.known) continue;
    // Other ended states, such as a cancelled copy, are marked as told without a toast.
    if (r.State == "done") {
      toast(loc::TransferDone(r.Name, machineLabel(r.Dst.Host)));
    } else if (r.State == "failed") {
      toast(loc::TransferFailed(r.Name, r.Error));
    }
  }
  // Moved only now, as the loop above still reads the rows.
  xfer.rows = std::move(rows);
  xfer.known = true;
}

void App::copyTo(const hostPtr& from, const std::string& path, const hostPtr& to) {
  std::shared_ptr<client::Client> cl = local()->cl;
  if (!cl) return;
  const std::string name = transferName(path);
  // An empty host stands for this computer; a null from counts as local too.
  const client::Endpoint src{from && from->remote() ? from->name : std::string(), path};
  // The destination path stays empty: where the copy lands is read later from the row's Final.
  const client::Endpoint dst{to && to->remote() ? to->name : std::string(), ""};
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl, src, dst, name] {
    auto started = client::StartTransfer(*cl, src, dst);
    auto self = weak.lock();
    if (!self) return;
    std::string err = started ? std::string() : started.error().Message();
    // A refused start gives a toast and asks for no list; an accepted one gives its toast first,
    // then asks for the list that holds the new row.
    self->update([self, ok = started.has_value(), err = std::move(err), name, target = dst.Host] {
      if (!ok) {
        self->toast(loc::TransferFailed(name, err));
        return;
      }
      self->toast(loc::HostCopyStarted(name, machineLabel(target)));
      self->refreshTransfers();
    });
  });
}

void App::copyMenu(ui::Menu& m, const hostPtr& from, const std::string& path) {
  // Returns before the separator, so that a menu with no copy items does not end in a bare line.
  if (hosts.size() < 2) return;
  m.Separator();
  const std::string source = from ? from->name : std::string();
  for (const hostPtr& h : hosts) {
    if (h->name == source) continue;
    // A remote machine that is not up is still listed, but cannot be chosen. This computer needs
    // no status.
    const bool up = !h->remote() || h->rep.Status == "up";
    if (m.Item(loc::HostCopyTo(h->label())).Disabled(!up).Chosen()) {
      // Captured by value: from, path and h are references here, and the copy runs after this call
      // has returned.
      defer_([this, from, path, h] { copyTo(from, path, h); });
    }
  }
}

std::string App::transferState(const xferRow& row) const {
  if (row.State == "done") return "✓";
  // A size of zero or less is unknown: it would divide by zero or give a senseless share, so the
  // word "running" is shown instead.
  if (row.State == "running" && row.Size > 0) {
    // Wide enough that no count the daemon reports can overflow the product.
    __int128 pct = static_cast<__int128>(row.Done) * 100 / row.Size;
    // The division cuts towards zero (2 of 3 is 66%) and nothing is capped: 300 of 200 reads 150%.
    if (pct >= INT64_MIN && pct <= INT64_MAX) return base::Sprintf("%d%%", static_cast<int64_t>(pct));
    const bool minus = pct < 0;
    std::string digits;
    // Past int64 the digits are taken one by one from the right. The remainder of a negative
    // number is negative, so the sign is dropped per digit. Zero never gets here, as it fits
    // int64.
    for (; pct != 0; pct /= 10) {
      const int d = static_cast<int>(pct % 10);
      digits.insert(digits.begin(), static_cast<char>('0' + (d < 0 ? -d : d)));
    }
    return (minus ? "-" : "") + digits + "%";
  }
  return row.State;
}

void App::cancelTransfer(const std::string& id) {
  std::shared_ptr<client::Client> cl = local()->cl;
  if (!cl) return;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl, id] {
    base::Status done = client::CancelTransfer(*cl, id);
    auto self = weak.lock();
    if (!self) return;
    std::string err = done ? std::string() : done.error().Message();
    self->update([self, err = std::move(err)] {
      // The failure's text is shown as it came. The list is asked either way, since a refusal may
      // mean that the row shown is out of date.
      if (!err.empty()) self->toast(err);
      self->refreshTransfers();
    });
  });
}

void App::clearTransfers() {
  std::shared_ptr<client::Client> cl = local()->cl;
  if (!cl) return;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl] {
    // The daemon drops its ended rows; whatever it answers, the list is asked again.
    (void)client::ClearTransfers(*cl);
    auto self = weak.lock();
    if (!self) return;
    self->update([self] { self->after(clearedWait, [self] { self->refreshTransfers(); }); });
  });
}

void App::transferRow(ui::Context& c, const palette& pal, const xferRow& row) {
  const bool ended = row.ended();
  const std::string to = machineLabel(row.Dst.Host);
  // A remote source gets its host in front, a local one just its path; the destination is always
  // labelled, as in "/home/u/a.txt → devbox:/home/far/a.txt".
  std::string tip = (row.Src.Host.empty() ? std::string() : row.Src.Host + ":") + row.Src.Path + " → " + to + ":" +
                    row.Final;
  if (!row.Error.empty()) tip += "\n" + row.Error;
  c.Key("xfer-" + row.ID);
  ui::Element col = ui::Column(c).Padding(5, 8, 6, 12).Gap(4).Radius(8);
  const bool hovered = col.Hovered();
  if (hovered) col.Background(pal.rowHover);
  pointerTooltip(c, col, "tip-xfer-" + row.ID, tip);
  // Set by the button inside the children and acted on at the end, when the row has been built.
  bool cancel = false;
  col.Children([&] {
    ui::Row(c).Gap(6).AlignItems(ui::Center).Children([&] {
      ui::Text(c, row.Name).FontSize(12.5f).TextColor(pal.text).SingleLine().Ellipsis("…").MinWidth(0).Shrink(1);
      ui::Text(c, "→ " + to).FontSize(11.5f).TextColor(pal.textFaint).SingleLine().Shrink(0);
      ui::Spacer(c);
      if (hovered && !ended) {
        iconButton(c, "cancel", closeIcon(), loc::TransferCancel(), pal, [&cancel] { cancel = true; });
        // Leaves just the inner row's children: the button takes the state's place, and the
        // progress bar below is still drawn.
        return;
      }
      ui::Color tint = pal.textFaint;
      if (row.State == "done") {
        tint = linkUp(pal);  // the host table's green
      } else if (row.State == "failed") {
        tint = pal.danger;
      } else if (row.State == "paused" || row.State == "waiting" || row.State == "conflict") {
        tint = pal.attention;
      }
      ui::Text(c, transferState(row)).FontSize(11.5f).TextColor(tint).SingleLine().Shrink(0).FontFeatures("tnum");
    });
    if (ended) return;
    // Capped at a full bar, though the text beside it may read 150%. An unknown size gives an
    // empty bar.
    const float part = row.Size > 0 ? std::min(1.0f, static_cast<float>(row.Done) / static_cast<float>(row.Size)) : 0;
    c.Key("bar");
    ui::Box(c).Height(3).Radius(1.5f).Background(pal.text.Alpha(0.1f)).Children([&] {
      ui::Box(c).Height(3).Radius(1.5f).Background(pal.accent).WidthPercent(part * 100);
    });
  });
  if (cancel) cancelTransfer(row.ID);
}

}  // namespace dravo::app
