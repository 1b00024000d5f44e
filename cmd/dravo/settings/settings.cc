// The settings window: opening, raising and closing it, the service line, its frame with the
// navigation, the search and the page card, the rows every page is built of, and the apply
// of a changed set at the end of each frame.

#include "cmd/dravo/settings/settings.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <utility>

#include "base/log.h"
#include "base/utf8.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/core/toasts.h"
#include "cmd/dravo/core/winctl.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/settings/kelvoset.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/i18n/catalog.h"
#include "vexa/launch.h"
#include "vexa/mainloop.h"
#include "vexa/plugins/glass/glass.h"
#include "vexa/plugins/updater/updater.h"
#include "vexa/ui/combobox.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"
#include "vexa/ui/window_host.h"
#include "vexa/window.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

ui::Animation timed(base::Duration d) {
  ui::Animation a;
  a.Duration = d;
  return a;
}

constexpr float navWidth = 212, barH = 44;
// The navigation's sides and its padding below.
constexpr float navSide = 10, navBottom = 12;

// The page's padding above its first item and the gap between its items; the card's margin
// right of it, the page's sides and the widest its column grows.
constexpr double pageTop = 60, pageGap = 22;
constexpr float cardMargin = 8, pageSide = 24, columnMax = 620;

// Row heights before a row was measured, kept low: a row guessed too tall could leave a box
// in view, one guessed too short only builds a row more.
constexpr double rowGuess = 44, detailRowGuess = 56, titleGuess = 12;

// A row's padding above and below, the gaps beside and below its text, the narrowest its
// text with a detail gets, and a detail's size and line.
constexpr float rowPad = 11, rowGapX = 16, rowGapY = 10, textGap = 3, textMin = 300;
constexpr float detailSize = 12, detailLine = 1.4f;
// A group block's sides.
constexpr float blockSide = 16;
// The app's switch.
constexpr controlSize switchSize{toggleW, toggleH};

}  // namespace

shownRows* pageRows = nullptr;

void pageAdvance(double dy) {
  if (pageRows) pageRows->y += dy;
}

// --- Opening and closing ---------------------------------------------------------------------

std::function<void(std::string)> App::settingsToaster() {
  return [weak = weak_from_this()](std::string text) {
    if (auto self = weak.lock()) self->ss().toast.add(std::move(text));
  };
}

settingsState& App::ss() {
  if (!ss_) ss_ = std::make_shared<settingsState>();
  return *ss_;
}

void App::openSettings(const std::string& page) {
  settingsState& s = ss();
  if (!page.empty()) s.page = page;
  if (s.page.empty()) s.page = "general";
  if (setWin) {
    vexa::postMain([w = std::weak_ptr<vexa::Window>(setWin)] {
      if (auto win = w.lock()) {
        win->Show();
        win->Focus();
      }
    });
    return;
  }

  s.loginOpen = vexa::OpenAtLogin();
  // What kelvo's configuration holds now shows without being written back.
  settings::Settings k = set.Clone();
  loadKelvoSettings(k);
  kelvoHeld(k, set);
  kelvoHeld(k, applied);
  refreshUpdates(*this);
  std::weak_ptr<App> weak = weak_from_this();
  if (updaterUsed()) {
    // Called on the main thread, so a check started here updates the version line.
    s.dropUpdater = vexa::updater::OnChange([weak] {
      if (auto self = weak.lock()) {
        refreshUpdates(*self);
        self->redrawSettings();
      }
    });
  }
  s.cliPath = cliInstalled();
  refreshService();

  vexa::WindowOptions o;
  o.Title = loc::SettingsTitle();
  o.Width = 820;
  o.Height = 620;
  o.MinWidth = 700;
  o.MinHeight = 480;
  o.StateKey = "settings";
  windowChrome(o);
  if (win && !win->IsDestroyed() && win->IsFullScreen()) {
    o.Parent = win;
    o.DisableFullScreen = true;
  }
  o.Content = ui::View([weak](ui::Context& c) {
    if (auto self = weak.lock()) settingsView(*self, c);
  });
  setWin = vexa::NewWindow(o);
  setWin->OnClosed([weak, mine = std::weak_ptr<vexa::Window>(setWin)] {
    auto self = weak.lock();
    if (!self) return;
    // A window closed late leaves a newer one alone.
    if (self->setWin != mine.lock()) return;
    settingsState& st = self->ss();
    if (st.dropUpdater) std::exchange(st.dropUpdater, nullptr)();
    self->setWin.reset();
    setRecording(*self, "");
    st.query.clear();
    st.rows = shownRows{};
  });
}

void App::closeSettings() {
  if (!setWin) return;
  vexa::postMain([w = std::weak_ptr<vexa::Window>(setWin)] {
    if (auto win = w.lock()) win->Close();
  });
}

bool App::settingsFocused() { return setWin && !setWin->IsDestroyed() && setWin->IsFocused(); }

void App::retitleSettings() {
  if (setWin) setWin->SetTitle(loc::SettingsTitle());
}

void App::redrawSettings() {
  ss().redraws++;
  if (setWin) setWin->contentChanged();
}

bool updaterUsed() { return vexa::updater::active.load() != nullptr; }

void refreshUpdates(App& a) {
  namespace up = vexa::updater;
  updatePrefs u;
  if (updaterUsed()) {
    u.enabled = up::ops().enabled && up::ops().enabled();
    u.automatic = up::AutomaticChecks();
    u.download = up::AutomaticDownloads();
    if (const base::WallTime last = up::LastCheck(); last != base::WallTime{}) u.lastChecked = last;
  }
  a.ss().updates = u;
}

void App::refreshService() {
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, dial = connect_, fn = method_] {
    std::string line;
    auto cl = dial(true);
    if (!cl) {
      line = loc::SvcNotRunning();
    } else {
      int64_t sessions = 0, panes = 0;
      auto st = callFor<proto::State>(fn, **cl, "state", base::json::Value(nullptr));
      if (!st) {
        base::Logf("dravo: daemon state: %v", st.error());
      } else {
        sessions = static_cast<int64_t>(st->Sessions.size());
        for (const auto& s : st->Sessions) panes += static_cast<int64_t>(s.Panes.size());
      }
      line = loc::SvcRunning(std::to_string((*cl)->PID), (*cl)->App, sessions, panes);
      (*cl)->Close();
    }
    auto self = weak.lock();
    if (!self) return;
    self->update([self, line = std::move(line)] {
      self->ss().service = line;
      self->redrawSettings();
    });
  });
}

void refreshService(App& a) { a.refreshService(); }

// --- The frame -------------------------------------------------------------------------------

namespace {

// The navigation's words while the language stands: it names every page, its search field
// and its button each frame.
struct navWords {
  std::string locale;
  std::vector<std::string> titles;
  std::string search, searchLabel, config, configLabel;
};

const navWords& keptWords() {
  thread_local navWords kept;
  if (std::string locale = vexa::i18n::CurrentLocale(); locale != kept.locale || kept.titles.empty()) {
    kept.locale = std::move(locale);
    kept.titles.clear();
    for (const auto& t : settingsTabs()) kept.titles.push_back(t.title());
    kept.search = loc::CommonSearch();
    kept.searchLabel = loc::SettingsSearchLabel();
    kept.config = loc::SettingsOpenConfig();
    kept.configLabel = loc::SettingsOpenConfigLabel();
  }
  return kept;
}

// An icon of the given side before a one-line label or a field in a centred row, drawn by it
// in the margin it keeps at its start for the icon and the gap after it: where an icon
// element would sit, one element less. The icon is one the process keeps.
void iconBefore(ui::Context& c, ui::Element label, const ui::SVG& icon, float side, float gap, ui::Color ink) {
  label.MarginStart(side + gap);
  label.Draw([&icon, side, gap, ink, rtl = c.Direction() == ui::RightToLeft](ui::Painter& p, ui::Rect r) {
    const float x = rtl ? r.X + r.W + gap : r.X - gap - side;
    p.Icon(icon, ui::Rect{x, r.Y + (r.H - side) / 2, side, side}, ink);
  });
}

const std::string& titleOf(const navWords& kept, const settingsTab& t) {
  return kept.titles[static_cast<size_t>(&t - settingsTabs().data())];
}

void settingsNav(App& a, ui::Context& c, const palette& pal, const settingsTab& t, const std::string& title,
                 bool selected) {
  settingsState& s = a.ss();
  c.Key(t.id);
  ui::Element row = ui::ButtonBase(c).Row().Height(32).Padding(0, 10).AlignItems(ui::Center).Radius(6);
  row.Label(title);
  if (pal.dark) row.Border(1, ui::Color{0, 0, 0, 0});
  ui::Color bg = ui::Color{0, 0, 0, 0};
  if (selected) {
    bg = pal.rowSelected;
    chosen(row, pal);
  } else if (row.Hovered()) {
    bg = pal.rowHover;
  }
  row.Background(row.AnimateColor("bg", bg, timed(120ms)));
  if (!selected && (row.Pressed() || row.Clicked())) {
    s.page = t.id;
    setRecording(a, "");
  }
  row.Children([&] {
    ui::Element label = ui::Text(c, title).FontSize(13).TextColor(pal.text).SingleLine().Ellipsis("…").MinWidth(0);
    if (t.icon) iconBefore(c, label, *t.icon, 16, 10, selected ? pal.accent : pal.textMuted);
  });
}

void settingsSearch(App& a, ui::Context& c, const palette& pal, const navWords& words) {
  settingsState& s = a.ss();
  c.Key("search");
  ui::Element row = ui::Row(c).Margin(0, 0, 10, 0);
  ui::Element in;
  row.Children([&] {
    c.Key("q");
    in = c.TextInputBase(&s.query).Bind(&s.searchRef).Grow(1).MinWidth(0).AlignSelf(ui::Stretch).FontSize(13);
    in.Placeholder(words.search).Label(words.searchLabel);
    capPaste(in, lineKind::search, a.settingsToaster());
    iconBefore(c, in, searchIcon(), 14, 6, pal.textFaint);
    if (!s.query.empty()) {
      c.Key("clear");
      ui::Element x = ui::ButtonBase(c).Size(16, 16).Radius(8).Center().Shrink(0).Label(loc::SettingsClearSearch());
      x.Background(x.Hovered() ? pal.textMuted : pal.textFaint.Alpha(0.55f));
      x.Children([&] { ui::Icon(c, closeIcon()).Size(8, 8).TextColor(pal.card); });
      if (x.Clicked()) {
        s.query.clear();
        s.searchRef.Focus();
      }
    }
  });
  field(c, row, in.Focused(), pal);
  // Escape in the field always acts: it empties the search, then closes the window.
  std::weak_ptr<App> weak = a.weak_from_this();
  in.OnTextKey([weak](const ui::TextKey& k) {
    if (k.Key != ui::KeyEscape || k.Mods != 0) return false;
    auto self = weak.lock();
    if (!self) return false;
    if (!self->ss().query.empty()) self->ss().query.clear();
    else self->closeSettings();
    return true;
  });
}

// The shown page's hits and the label to reveal; the pages that have hits, or none.
std::optional<searchHitsMap> searchSettings(App& a) {
  settingsState& s = a.ss();
  std::optional<searchHitsMap> res = searchResults(s.query, a.set.Shortcuts);
  searchHits.clear();
  searchReveal.clear();
  if (!res) {
    s.revealed.clear();
    return res;
  }
  if (!res->contains(s.page)) {
    for (const auto& t : settingsTabs()) {
      if (res->contains(t.id)) {
        s.page = t.id;
        setRecording(a, "");
        break;
      }
    }
  }
  auto it = res->find(s.page);
  if (it == res->end() || it->second.empty()) return res;
  searchHits.insert(it->second.begin(), it->second.end());
  const std::string mark = s.query + '\x1f' + s.page;
  if (mark != s.revealed) {
    s.revealed = mark;
    searchReveal = it->second.front();
  }
  return res;
}

void pageBody(App& a, ui::Context& c, const palette& pal, const std::string& id) {
  if (id == "general") generalPage(a, c, pal);
  else if (id == "appearance") appearancePage(a, c, pal);
  else if (id == "terminal") terminalPage(a, c, pal);
  else if (id == "shell") shellPage(a, c, pal);
  else if (id == "browser") browserPage(a, c, pal);
  else if (id == "notifications") notificationsPage(a, c, pal);
  else if (id == "keyboard") keyboardPage(a, c, pal);
  else if (id == "agents") agentsPage(a, c, pal);
  else if (id == "hosts") hostsPage(a, c, pal);
  else advancedPage(a, c, pal);
}

// What a failed save left unsaved, under the page, whole, until a save succeeds: the change
// was made here, and the switches show what is in force.
void unsavedNotice(App& a, ui::Context& c, const palette& pal) {
  const App::unsavedSettings& u = a.unsaved;
  if (u.app.empty() && u.kelvo.empty()) return;
  c.Key("not-saved");
  ui::Column(c).Shrink(0).Gap(4).Padding(10, pageSide).Background(pal.attention.Alpha(0.14f)).Children([&] {
    for (const std::string& line : {u.app.empty() ? std::string() : loc::SettingsNotSaved(u.app),
                                    u.kelvo.empty() ? std::string() : loc::SettingsKelvoNotSaved(u.kelvo)}) {
      if (!line.empty()) ui::Text(c, line).FontSize(12).LineHeight(1.4f).TextColor(pal.attnText);
    }
  });
}

void pageCard(App& a, ui::Context& c, const palette& pal) {
  settingsState& s = a.ss();
  const settingsTab& tab = settingsTabOf(s.page);
  // The card sits in the frame's row itself, its margin the gap around it.
  c.Key("side");
  ui::Element card = ui::Column(c).Grow(1).MinWidth(0).Margin(cardMargin, cardMargin, cardMargin, 0);
  card.Radius(12).Background(pal.card).Clip();
  paned(card, pal);
  card.Children([&] {
    c.Key("page");
    ui::Element box = ui::Box(c).Grow(1).MinHeight(0);
    box.Children([&] {
      smoothScroll& sc = s.scrolls[tab.id];
      c.Key("page-" + tab.id);
      ui::Element page = sc.track(c, ui::Scroll(c)).Fill();
      page.Padding(static_cast<float>(pageTop), pageSide, 28, pageSide);
      page.ScrollbarInsets(44, 0, 0, 0);
      shownRows& rows = s.rows;
      const auto [winW, winH] = c.Size();
      if (winW != rows.width || tab.id != rows.page) {
        rows.width = winW;
        rows.page = tab.id;
        rows.heights.clear();
        rows.now.clear();
      }
      rows.was = std::move(rows.now);
      rows.now.clear();
      rows.built = rows.boxed = 0;
      // Scrolled, searched or under the keyboard, every row is there to reach.
      const bool moved = sc.Y != 0 || sc.shown != 0 || sc.target != 0 || sc.Scrolling();
      rows.all = !s.query.empty() || moved || c.Root().FocusWithin();
      // The view is the window less the side's padding. Every guess of a height is low, so a
      // row the guesses put past the view's end lies past it: no margin is built below.
      const double view = winH - 16;
      rows.y = pageTop;
      rows.end = view;
      rows.inner = std::min(columnMax, winW - navWidth - cardMargin - 2 * pageSide);
      if (rows.labelLine <= 0) {
        ui::Span line;
        line.Text = "Hg";
        line.Size = 13;
        rows.labelLine = c.MeasureText({line}, 0).second;
      }
      pageRows = &rows;
      page.Children([&] {
        ui::Column(c).Gap(static_cast<float>(pageGap)).MaxWidth(columnMax).Children([&] {
          pageBody(a, c, pal, tab.id);
        });
      });
      pageRows = nullptr;
      const auto [pt, inside] = box.PointerPosition();
      const bool near = inside && pt.Y < barH;
      const float on = box.AnimateTo("on", (sc.shown > 0.5 || near) ? 1.0f : 0.0f, timed(120ms));
      // Faded out, the edge draws nothing: it is left out rather than built with its material.
      if (on > 0) {
        c.Key("edge");
        ui::Box(c)
            .Absolute()
            .Left(0)
            .Right(0)
            .Top(0)
            .Height(barH)
            .PassThrough()
            .Opacity(on)
            .Material(std::make_shared<vexa::glass::ScrollEdge>(true, false, pal.card));
      }
      c.Key("bar");
      ui::Row(c)
          .Absolute()
          .Left(0)
          .Right(0)
          .Top(0)
          .Height(barH)
          .AlignItems(ui::Center)
          .Padding(0, 10, 0, 24)
          .DragWindow()
          .Children([&] {
            ui::Text(c, titleOf(keptWords(), tab)).FontSize(15).FontWeight(600).TextColor(pal.text).SingleLine();
            if (tab.experimental) {
              c.Key("experimental");
              ui::Box(c)
                  .Height(18)
                  .Margin(0, 0, 0, 8)
                  .Padding(0, 6)
                  .Radius(4)
                  .Shrink(0)
                  .Center()
                  .Background(pal.attention.Alpha(0.14f))
                  .Children([&] {
                    ui::Text(c, loc::PageExperimental()).FontSize(12).FontWeight(600).TextColor(pal.attnText);
                  });
            }
            // The spacer only pushes the window's own controls to the right.
            if (ownControls && a.setWin) {
              ui::Spacer(c);
              windowControls(c, pal, a.setWin);
            }
          });
    });
    unsavedNotice(a, c, pal);
  });
}

void openConfigButton(App& a, ui::Context& c, const palette& pal, const navWords& words) {
  c.Key("open-config");
  ui::Element b = ui::ButtonBase(c).Row().Height(28).Padding(0, 10).Radius(6).AlignItems(ui::Center);
  // Held to the navigation's foot in its padding rather than pushed there by a spacer.
  b.Absolute().Left(navSide).Right(navSide).Bottom(navBottom);
  b.Label(words.configLabel);
  ui::Tooltip(b, proto::ShortDir(settings::ConfigPath()));
  const bool hot = b.Hovered();
  b.TextColor(hot ? pal.text : pal.textMuted);
  if (hot) b.Background(pal.rowHover);
  static const ui::SVG icon = glyph("f7-chevron-left-slash-chevron-right");
  b.Children([&] {
    iconBefore(c, ui::Text(c, words.config).FontSize(12).SingleLine(), icon, 14, 6, hot ? pal.text : pal.textMuted);
  });
  if (b.Clicked()) openConfig(a);
}

}  // namespace

void settingsView(App& a, ui::Context& c) {
  settingsState& s = a.ss();
  currentLooksOf(a);
  const palette pal = lookFor(c)->pal;
  s.theme = borderless(c, pal);
  c.SetTheme(s.theme);

  s.toast.show(c);
  const std::optional<searchHitsMap> res = searchSettings(a);
  // The integrations are read again each time the agents page comes up.
  if (s.page != "agents") s.skills.loaded = false;

  if (c.Shortcut(ui::ModCmd, ui::KeyLetter('f')) || std::exchange(s.findAsked, false)) s.searchRef.Focus();
  if (a.recording.empty()) {
    if (c.Shortcut(0, ui::KeyEscape)) {
      if (!s.query.empty()) s.query.clear();
      else a.closeSettings();
    }
    if (c.Shortcut(ui::ModCmd, ui::KeyLetter('w'))) a.closeSettings();
  }

  ui::Element row = ui::Row(c).Key("frame").Fill().AlignItems(ui::Stretch);
  backdrop(c, row);
  row.Children([&] {
    ui::Column(c)
        .Key("nav")
        .Width(navWidth)
        .Shrink(0)
        .Padding(ownControls ? 17 : 60, navSide, navBottom, navSide)
        .Gap(2)
        .DragWindow()
        .Children([&] {
          const navWords& words = keptWords();
          settingsSearch(a, c, pal, words);
          bool any = false;
          for (const auto& t : settingsTabs()) {
            if (res && !res->contains(t.id)) continue;
            any = true;
            settingsNav(a, c, pal, t, titleOf(words, t), t.id == s.page);
          }
          if (res && !any) {
            ui::Text(c, loc::CommonNoResults()).FontSize(13).TextColor(pal.textFaint).Padding(8, 10);
          }
          openConfigButton(a, c, pal, words);
        });
    pageCard(a, c, pal);
  });

  keepOverlay(c);
  s.toast.seen(c, toastsAt(c, std::nullopt));
  if (s.confirm.open) a.confirmDialog(c, pal, &s.confirm, nullptr);

  // Every control wrote into set during the frame: what changed applies and saves now.
  if (!(a.set == a.applied)) a.apply(a.set.Clone(), true);
}

// --- Rows ------------------------------------------------------------------------------------

void groupTitle(ui::Context& c, const palette& pal, std::string_view title) {
  thread_local std::string key, label;
  key.assign("title-").append(title);
  label.assign(title);
  c.Key(key);
  ui::Element row = ui::Row(c).Padding(0, 4);
  // Below the view, as a row there, the title is a box of its guessed height.
  if (const shownRows* rows = pageRows; rows && !rows->all && rows->y >= rows->end) {
    row.Height(static_cast<float>(titleGuess)).Shrink(0).Label(label);
    return;
  }
  row.Children([&] {
    searchHighlight(c, row, label, pal, 2, 3);
    ui::Text(c, title).FontSize(12).FontWeight(500).TextColor(pal.textMuted).SingleLine();
  });
}

void settingsGroup(ui::Context& c, const palette& pal, std::string_view title, std::string_view note,
                   const std::function<void()>& body) {
  auto block = [&] {
    groupRows = 0;
    pageAdvance(4);
    if (pageRows) pageRows->inner -= 2 * blockSide;
    ui::Column(c).Radius(14).Background(pal.chip).Padding(4, blockSide).Children(body);
    if (pageRows) pageRows->inner += 2 * blockSide;
    pageAdvance(4);
  };
  // A block alone is the group: no column around it.
  if (title.empty() && note.empty() && body) {
    block();
    pageAdvance(pageGap);
    return;
  }
  ui::Column(c).Gap(8).Children([&] {
    if (!title.empty()) {
      groupTitle(c, pal, title);
      pageAdvance(20);
    }
    if (body) block();
    if (!note.empty()) {
      ui::Text(c, note).FontSize(12).TextColor(pal.textFaint).LineHeight(1.4f).Padding(0, 4);
    }
  });
  pageAdvance(pageGap);
}

void settingRowWith(ui::Context& c, const palette& pal, const std::string& label, const std::function<void()>& detail,
                    const std::function<void()>& control, bool oneControl, controlSize known) {
  shownRows* rows = pageRows;
  const bool rule = ++groupRows > 1;
  // A row the guesses put below the view is a box that takes the rule above it into its
  // height: one element less.
  const bool boxed = rows && !rows->all && rows->y + (rule ? 1 : 0) >= rows->end;
  if (rule && !boxed) pageAdvance(1);
  // Keys are made in a kept buffer: a first frame would otherwise allocate each one.
  thread_local std::string rowKey;
  rowKey.assign("row-").append(label);
  c.Key(rowKey);
  ui::Element row = ui::Row(c);
  if (rows) {
    std::string& key = rows->key;
    key.assign(label).push_back('\x1f');
    const size_t stem = key.size();
    // The first number free in this frame's keys; the last frame's entry moves over whole,
    // so that a row met again allocates nothing.
    std::map<std::string, bool>::iterator met;
    for (int n = 0;; n++) {
      key.resize(stem);
      char digits[12];
      key.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
      met = rows->now.lower_bound(key);
      if (met == rows->now.end() || met->first != key) break;
    }
    auto last = rows->was.extract(key);
    const bool wasBuilt = !last.empty() && last.mapped();
    if (last.empty()) {
      met = rows->now.emplace_hint(met, key, false);
    } else {
      last.mapped() = false;
      met = rows->now.insert(met, std::move(last));
    }
    // Built in the last frame: its box then is its height.
    if (wasBuilt) {
      if (const float bh = row.Bounds().H; bh > 0) rows->heights[key] = bh;
    }
    const auto measured = rows->heights.find(key);
    const bool sized = measured != rows->heights.end();
    const double plain = detail ? detailRowGuess : rowGuess;
    if (boxed) {
      const double boxH = (sized ? measured->second : plain) + (rule ? 1 : 0);
      rows->y += boxH;
      rows->boxed++;
      row.Height(static_cast<float>(boxH)).Shrink(0).Label(label);
      return;
    }
    // Built at a guess: one from the control's size, when known, is the least the row can be.
    double h = sized ? measured->second : plain;
    if (!sized && known.h > 0 && rows->labelLine > 0) {
      const double text = rows->labelLine + (detail ? textGap + detailLine * detailSize : 0);
      // Text with a detail and a control wider than the rest wrap: the control goes below. A
      // pixel to spare, so that a rounding at the edge never counts a row taller than it is.
      const bool below = detail && textMin + rowGapX + known.w > rows->inner + 1;
      h = 2 * rowPad + (below ? text + rowGapY + known.h : std::max<double>(text, known.h));
    }
    rows->y += h;
    rows->built++;
    met->second = true;
  }
  row.Padding(rowPad, 0).GapX(rowGapX).GapY(rowGapY).AlignItems(ui::Center).Wrap();
  // The rule above is the row's to draw, in the margin it keeps for it: one element less.
  if (rule) {
    row.Margin(1, 0, 0, 0);
    row.Draw([ink = pal.text.Alpha(0.07f)](ui::Painter& p, ui::Rect r) {
      p.Fill(ui::Rect{r.X, r.Y - 1, r.W, 1}, ink);
    });
  }
  row.Children([&] {
    searchHighlight(c, row, label, pal, 10, -2);
    if (detail) {
      ui::Column(c).Grow(1).Basis(0).Gap(textGap).MinWidth(textMin).Children([&] {
        ui::Text(c, label).FontSize(13).TextColor(pal.text).SingleLine();
        detail();
      });
    } else {
      // Alone, the label is the row's left side itself.
      ui::Text(c, label).FontSize(13).TextColor(pal.text).SingleLine().Grow(1).Basis(0).MinWidth(
          natural(c, label, 13, 0) + 4);
    }
    if (oneControl) {
      if (control) control();
      return;
    }
    ui::Row(c).Shrink(0).Gap(8).AlignItems(ui::Center).Children([&] {
      if (control) control();
    });
  });
}

void settingRow(ui::Context& c, const palette& pal, const std::string& label, rowDetail detail,
                const std::function<void()>& control, bool oneControl, controlSize known) {
  // The detail is drawn within this call: the callback holds one pointer to it, no copy.
  struct detailText {
    ui::Context& c;
    const palette& pal;
    rowDetail text;
  } const dt{c, pal, detail};
  std::function<void()> d;
  if (!detail.empty()) {
    d = [&dt] {
      const std::string made = dt.text.make ? dt.text.make() : std::string();
      ui::Text(dt.c, dt.text.make ? std::string_view(made) : dt.text.text)
          .FontSize(detailSize)
          .TextColor(dt.pal.textMuted)
          .LineHeight(detailLine);
    };
  }
  settingRowWith(c, pal, label, d, control, oneControl, known);
}

void settingPathRow(ui::Context& c, const palette& pal, const std::string& label, std::string_view path,
                    const std::function<void()>& control) {
  settingRowWith(
      c, pal, label, [&] { pathLine(c, "path-" + label, proto::ShortDir(path), 12, pal.textMuted); },
      control);
}

ui::Element toggleRow(ui::Context& c, const palette& pal, const std::string& label, rowDetail detail,
                      const std::string& key, bool* on) {
  ui::Element sw;
  settingRow(c, pal, label, detail, [&] {
    c.Key(key);
    // Named after its row, so that a screen reader says what it switches.
    sw = toggle(c, on, pal).Label(label);
  }, true, switchSize);
  return sw;
}

void segmentedIn(ui::Context& c, const palette& pal, const std::string& key, std::string* value,
                 const std::vector<std::string>& ids, const std::vector<std::string>& labels, bool fill) {
  int sel = 0;
  for (size_t i = 0; i < ids.size(); i++) {
    if (ids[i] == *value) sel = static_cast<int>(i);
  }
  const int shown = sel;
  const ui::Color trackC = pal.dark ? ui::Color{255, 255, 255, 18} : ui::Color{0, 0, 0, 15};
  const ui::Color thumb = pal.dark ? ui::Color{255, 255, 255, 51} : ui::Color{255, 255, 255, 255};
  c.Key(key);
  ui::SegmentedParts p = ui::SegmentedBase(c, &sel, static_cast<int>(labels.size()));
  ui::Element track = p.Track;
  track.Height(segmentedH).Padding(2).Radius(8).Background(trackC).AlignItems(ui::Center);
  if (fill) track.Grow(1);
  track.Children([&] {
    for (size_t i = 0; i < labels.size(); i++) {
      const int at = static_cast<int>(i);
      if (i > 0) {
        const bool touches = at == shown || at - 1 == shown;
        ui::Box(c).Width(1).Height(12).Shrink(0).Background(touches ? ui::Color{0, 0, 0, 0} : pal.text.Alpha(0.14f));
      }
      ui::Element seg = p.Segment(at).AlignSelf(ui::Stretch).Radius(6).Center();
      if (fill) seg.Grow(static_cast<float>(base::utf8::RuneCount(labels[i]))).Basis(0).MinWidth(0).Padding(0, 6);
      else seg.Padding(0, 12);
      if (at == shown) {
        seg.Background(thumb);
        if (pal.dark) {
          seg.Shadow(0, 1, 1, 0, ui::Color{0, 0, 0, 64});
        } else {
          seg.Shadow(0, 0.5f, 1.5f, 0, ui::Color{0, 0, 0, 41}).Shadow(0, 0, 0, 0.5f, ui::Color{0, 0, 0, 10});
        }
      }
      seg.Children([&] {
        ui::Text(c, labels[i]).FontSize(12).FontWeight(500).TextColor(pal.text).SingleLine();
      });
    }
  });
  if (track.Changed() && sel >= 0 && sel < static_cast<int>(ids.size())) *value = ids[static_cast<size_t>(sel)];
}

}  // namespace dravo::app
