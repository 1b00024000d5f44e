// The folder picker: one machine's folders, one folder at a time from its daemon, filtered
// fuzzily or gone to by a typed path, one of them opened as a project.

#include <algorithm>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/icons/icons.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/sidebar/hostcolors.h"
#include "internal/dravo/actions/actions.h"
#include "pkg/fuzzy/fuzzy.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

// Tells a typed path from a filter. "/usr", "~" and "~/src" are paths everywhere, while "~src" is
// a filter. With windows set, "~\src", "\\server" and "C:\" or "c:/" count too, but "C:" alone is
// too short. The text is expected to be trimmed already, as a leading space would make any path a
// filter.
bool isPathQuery(std::string_view q, bool windows) {
  if (q.starts_with("/") || q == "~" || q.starts_with("~/")) return true;
  if (!windows) return false;
  if (q.starts_with("~\\") || q.starts_with("\\\\")) return true;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  return q.size() >= 3 && letter(q[0]) && q[1] == ':' && (q[2] == '\\' || q[2] == '/');
}

// Opens the picker afresh on one machine, also when it is already open on another. Without a
// client it only shows a toast, and a picker that is open stays as it was.
void App::openProjectOn(const hostPtr& h) {
  if (!h) return;
  if (!h->cl) {
    toast(loc::HostNotConnected(h->name));
    return;
  }
  const int64_t gen = picker.gen;
  picker = folderPicker{};
  // Generations keep rising over openings, so that an answer for an earlier one is dropped.
  picker.gen = gen;
  picker.open = true;
  picker.host = h;
  pickerGo("~");
}

// Starts reading a folder and resets the filter and selection at once. The old list stays in place
// until the answer comes, so the picker keeps showing the previous folder meanwhile.
void App::pickerGo(const std::string& dir) {
  // Raised before the checks below, so even a move that fails for want of a client makes earlier
  // answers stale.
  const int64_t gen = ++picker.gen;
  picker.err.clear();
  picker.query.clear();
  picker.index = 0;
  picker.reveal = true;
  const hostPtr h = picker.host;
  if (!h) return;
  if (!h->cl) {
    picker.err = loc::HostNotConnected(h->name);
    return;
  }
  client::FSListParams p;
  p.Dir = dir;
  p.Hidden = picker.hidden;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, params = paramsOf(p), gen] {
    auto got = callFor<client::FSList>(fn, *cl, "fs.list", params);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, gen, got = std::move(got)] {
      // Answers can arrive out of order. If folder A was asked as 5 and B as 6, an answer for A is
      // dropped whether it comes before or after B's.
      if (gen != self->picker.gen) return;
      if (!got) {
        // The previous list is kept, so its rows remain usable beneath the message.
        self->picker.err = got.error().Message();
        return;
      }
      self->picker.list = *got;
      self->picker.reveal = true;
    });
  });
}

// Builds the rows from the current list and filter on every call. The key handlers call it again
// rather than reuse the rows of the last frame, so they act on the text as it stands.
std::vector<pickerItem> App::pickerItems() {
  std::vector<pickerItem> out;
  if (!picker.list || !picker.host) return out;
  const client::FSList& l = *picker.list;
  const std::string filter(base::text::TrimSpace(picker.query));
  // The way up is offered only while nothing is typed, and not where the daemon names no parent.
  if (filter.empty() && !l.Parent.empty()) out.push_back({"..", l.Parent, false, true});
  std::vector<std::pair<int, pickerItem>> kept;
  for (const auto& e : l.Entries) {
    if (!e.Dir) continue;
    int score = 0;
    if (!kelvo::fuzzy::Score(filter, e.Name, &score)) continue;
    // The path is joined by the machine, not by this computer, since the two may use different
    // separators.
    kept.push_back({score, {e.Name, picker.host->joinPath(l.Dir, e.Name), e.Repo, false}});
  }
  // Best match first, with equal scores in the daemon's order: scores 5, 9, 5 give 9, then the
  // first 5, then the second. Without a filter the daemon's order stands as it is.
  if (!filter.empty()) {
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  }
  for (auto& [score, it] : kept) out.push_back(std::move(it));
  return out;
}

void App::pickerHosts(ui::Context& c, const palette& pal, const hostPtr& shown) {
  c.Key("hosts");
  ui::Row(c).Gap(2).AlignItems(ui::Center).MinWidth(0).Shrink(1).Children([&] {
    for (const hostPtr& h : hosts) {
      const std::string label = h->remote() ? h->name : loc::HostThisComputer();
      c.Key("host-" + h->name);
      ui::Element b = ui::Row(c).Height(24).Padding(0, 8).Radius(6).AlignItems(ui::Center);
      b.Label(loc::PickerTitle(label));
      const bool on = h == shown;
      if (on) {
        b.Background(pal.rowSelected).InsetShadow(0, 0, 0, 1, pal.rowSelBorder);
      } else if (b.Hovered()) {
        b.Background(pal.rowHover);
      }
      // Dimmed but still clickable: choosing a machine without a client ends in the toast of
      // openProjectOn.
      if (h->remote() && h->conn != connReady) b.Opacity(0.5f);
      b.Children([&] {
        oneLine(c, label, 13, 600).TextColor(on ? pal.text : pal.textMuted);
      });
      // The machine already shown ignores clicks, which would otherwise throw away the current
      // folder and start again at "~".
      if (!on && b.Clicked()) {
        const hostPtr to = h;
        // Deferred because openProjectOn replaces the whole picker, which is still being drawn
        // here.
        defer_([this, to] { openProjectOn(to); });
      }
    }
  });
}

void App::pickerView(ui::Context& c, const palette& pal) {
  if (!picker.open || !picker.host) return;
  std::vector<pickerItem> rows = pickerItems();
  const auto n = static_cast<int64_t>(rows.size());
  // The list may have shrunk since the index was set: 7 with 3 rows becomes 2. No rows is a case
  // of its own, since clamp requires a lower bound not above the upper one, and n - 1 would be -1.
  picker.index = n == 0 ? 0 : std::clamp<int64_t>(picker.index, 0, n - 1);
  const float winW = c.Size().first, winH = c.Size().second;
  const hostPtr h = picker.host;
  const std::string title = loc::PickerTitle(h->remote() ? h->name : loc::HostThisComputer());
  // Choices made while drawing are kept here and carried out after the dialog is built, because
  // both replace parts of the picker that the dialog's elements point to.
  std::optional<std::string> openDir, goTo;
  // The folder Cmd+Enter and Open name: the selected row, else the listed folder.
  auto chooseOpen = [this]() -> std::optional<std::string> {
    const std::vector<pickerItem> now = pickerItems();
    const auto i = static_cast<size_t>(picker.index);
    // The row that leads up is never opened. With ".." selected inside /src, the folder opened is
    // /src itself.
    if (i < now.size() && !now[i].up) return now[i].path;
    if (picker.list) return picker.list->Dir;
    return std::nullopt;
  };
  // Enter and Tab: a typed path, else the selected row.
  auto chooseGo = [this]() -> std::optional<std::string> {
    const std::string text(base::text::TrimSpace(picker.query));
    const bool windows = picker.host && picker.host->remote() && picker.host->info.os == "windows";
    if (isPathQuery(text, windows)) return text;
    const std::vector<pickerItem> now = pickerItems();
    const auto i = static_cast<size_t>(picker.index);
    // Unlike chooseOpen, the row that leads up counts here, so Enter on ".." goes to the parent.
    if (i < now.size()) return now[i].path;
    return std::nullopt;
  };
  // Keys reach the field between frames; what they name is done at once.
  auto opened = [this](const std::string& dir) {
    // The machine and the generation are taken out before the reset wipes them. The picker is
    // already closed when openProjectAt runs.
    const hostPtr to = picker.host;
    const int64_t gen = picker.gen;
    picker = folderPicker{};
    picker.gen = gen;
    openProjectAt(to, dir);
  };
  c.Key("picker");
  ui::DialogBase(c, &picker.open, [&](ui::Element backdrop, ui::Element panel) {
    dialogMotion(backdrop, panel, pal.overlay);
    backdrop.Column().Justify(ui::Start).AlignItems(ui::Center).Padding(std::max(winH * 0.12f, 40.0f), 0, 0, 0);
    floating(panel.Column()
                 .Width(std::min(winW - 32, 640.0f))
                 .MaxHeight(std::min(winH * 0.75f, 500.0f))
                 .Radius(18)
                 .Background(pal.popover),
             pal)
        .Clip()
        .Label(title);
    panel.Children([&] {
      ui::Row(c).Height(42).Shrink(0).Padding(0, 16).Gap(8).AlignItems(ui::Center).Children([&] {
        ui::Icon(c, icons::glyph("f7-desktopcomputer")).Size(14, 14).TextColor(hostColor(pal, *h)).Shrink(0);
        if (hosts.size() > 1) {
          pickerHosts(c, pal, h);
        } else {
          oneLine(c, title, 13, 600).TextColor(pal.text).Shrink(0);
        }
        if (picker.list) {
          oneLine(c, h->shortDir(picker.list->Dir), 12, 400).TextColor(pal.textFaint).MinWidth(0).Shrink(1);
        }
        ui::Spacer(c);
        const std::string hiddenLabel = picker.hidden ? loc::PickerHideHidden() : loc::PickerShowHidden();
        c.Key("hidden");
        ui::Element hb = ui::Row(c).Height(22).Padding(0, 8).Radius(6).AlignItems(ui::Center).Label(hiddenLabel);
        if (hb.Hovered()) hb.Background(pal.rowHover);
        hb.Children([&] { oneLine(c, hiddenLabel, 12, 400).TextColor(pal.textMuted); });
        // Hidden folders are left out by the daemon, not here, so the switch has to read the same
        // folder again. Before a first list there is no folder to name, and the click does
        // nothing.
        if (hb.Clicked() && picker.list) {
          picker.hidden = !picker.hidden;
          goTo = picker.list->Dir;
        }
      });
      ui::Row(c).Height(44).Shrink(0).Padding(0, 16).Gap(10).AlignItems(ui::Center).Children([&] {
        ui::Icon(c, icons::glyph("f7-folder")).Size(16, 16).TextColor(pal.textMuted).Shrink(0);
        c.Key("q");
        ui::Element q = c.TextInputBase(&picker.query).Grow(1).MinWidth(0).FontSize(14).AutoFocus();
        q.Placeholder(loc::PickerPlaceholder()).Label(loc::PickerPlaceholder());
        capPaste(q, lineKind::search, toaster());
        // A new filter reorders the rows, so the selection returns to the top, the best match.
        if (q.Changed()) {
          picker.index = 0;
          picker.reveal = true;
        }
        if (q.Shortcut(0, ui::KeyDown) || q.Shortcut(ui::ModCtrl, ui::KeyLetter('n'))) {
          // Stops at the last row without wrapping. With no rows n - 1 is -1, and the outer max
          // brings the index back to 0.
          picker.index = std::max<int64_t>(0, std::min(picker.index + 1, n - 1));
          picker.reveal = true;
        }
        if (q.Shortcut(0, ui::KeyUp) || q.Shortcut(ui::ModCtrl, ui::KeyLetter('p'))) {
          picker.index = std::max<int64_t>(picker.index - 1, 0);
          picker.reveal = true;
        }
        // Returns true even when nothing could be chosen, so these keys are used up here.
        // Modifiers must match exactly, which lets Shift+Tab pass through.
        q.OnTextKey([this, chooseOpen, chooseGo, opened](const ui::TextKey& k) {
          if (k.Key == ui::KeyEnter && k.Mods == ui::ModCmd) {
            if (auto dir = chooseOpen()) opened(*dir);
            return true;
          }
          if ((k.Key == ui::KeyEnter || k.Key == ui::KeyTab) && k.Mods == 0) {
            if (auto dir = chooseGo()) pickerGo(*dir);
            return true;
          }
          return false;
        });
        // The same keys when they are seen during drawing; here the choice has to wait until the
        // dialog is built.
        if (q.Shortcut(ui::ModCmd, ui::KeyEnter)) {
          openDir = chooseOpen();
        } else if (q.Submitted() || q.Shortcut(0, ui::KeyTab)) {
          goTo = chooseGo();
        }
      });
      ui::Box(c).Height(1).Shrink(0).Background(pal.divider);
      // Taken once and cleared, so the selected row is scrolled into view only after a change.
      // Left set, it would pull the list back each time the person scrolls away. It is read after
      // the key handling above, so an arrow key takes effect in this frame.
      const bool reveal = std::exchange(picker.reveal, false);
      c.Key("folders");
      picker.scroll.track(c, ui::Scroll(c)).Grow(1).MinHeight(0).Padding(6).Children([&] {
        // An error comes before the spinner, otherwise a failed first read would seem to load
        // forever. The rows below are drawn in either case, so an error can stand above the folder
        // listed before it.
        if (!picker.err.empty()) {
          ui::Text(c, picker.err).FontSize(13).TextColor(pal.dangerText).Padding(12).Selectable();
        } else if (!picker.list) {
          ui::Row(c).Padding(12).Children([&] { ui::Spinner(c); });
        } else if (rows.empty()) {
          ui::Text(c, loc::PickerNoFolders()).FontSize(13).TextColor(pal.textFaint).Padding(12);
        }
        for (size_t i = 0; i < rows.size(); ++i) {
          const pickerItem& it = rows[i];
          c.Key(it.path);
          ui::Element r = ui::Row(c).Height(34).Padding(0, 10).Gap(10).AlignItems(ui::Center).Radius(8);
          const bool sel = static_cast<int64_t>(i) == picker.index;
          if (sel) {
            r.Background(pal.accent.Alpha(0.12f));
            if (reveal) r.ScrollIntoView();
          } else if (r.Hovered()) {
            r.Background(pal.rowHover);
          }
          // A single click only selects, leaving Open to act on that row, while a double click
          // goes into the folder.
          if (r.Clicked()) picker.index = static_cast<int64_t>(i);
          if (r.DoubleClicked()) goTo = it.path;
          r.Children([&] {
            ui::Icon(c, icons::glyph(it.repo ? "f7-arrow-branch" : "f7-folder"))
                .Size(14, 14)
                .TextColor(pal.textFaint)
                .Shrink(0);
            oneLine(c, it.name, 13, 400).TextColor(pal.text).Grow(1).MinWidth(0);
          });
        }
      });
      ui::Row(c).Height(52).Shrink(0).Padding(0, 16).Gap(10).AlignItems(ui::Center).Children([&] {
        oneLine(c, loc::PickerHint(actions::Label("CmdOrCtrl+Enter")), 12, 400)
            .TextColor(pal.textFaint)
            .Grow(1)
            .MinWidth(0);
        if (sizedButtonAt(c, "cancel", loc::CommonCancel(), "Esc", false, 28, 8, pal, false)) picker.open = false;
        if (sizedButtonAt(c, "open", loc::CommonOpen(), "", true, 28, 8, pal, false)) openDir = chooseOpen();
      });
    });
  });
  // Opening wins if both were chosen in one frame. It returns at once, as opened has already reset
  // the picker and the closing steps below are not for it.
  if (openDir) {
    opened(*openDir);
    return;
  } else if (goTo) {
    pickerGo(*goTo);
  }
  if (picker.open) return;
  // Reached when the dialog was closed without opening a folder. The generation survives the
  // reset, so the next opening starts above it and a late answer to this one cannot match.
  const int64_t gen = picker.gen;
  picker = folderPicker{};
  picker.gen = gen;
  focusTerminal();
}

}  // namespace dravo::app
