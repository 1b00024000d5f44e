// The general page with its updates group, and the browser page with its filter lists.

#include <algorithm>

#include "base/textutil.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/settings/settings.h"
#include "vexa/app.h"
#include "vexa/launch.h"
#include "vexa/plugins/updater/updater.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

// Draws two settings pages whose controls hold pointers straight into a.set or the window's
// settingsState, so an edit lands there as the row is drawn, with no separate step to collect the
// values. Rows backed by something outside the settings, such as the login entry and the updater,
// watch Changed() on the element they get back and then make a call. The string helpers and the
// filter list functions work from their arguments and touch no app state; the pages hand them what
// they need. An icon id other than "dock" or "menubar" is named as both.
std::string appIconName(std::string_view id) {
  if (id == "dock") return loc::SetAppIconDock();
  if (id == "menubar") return loc::SetAppIconMenuBar();
  return loc::SetAppIconBoth();
}

// Switched-off updates win over a known last check, which is then not mentioned. The time comes in
// as now, so a check five minutes before it passes exactly five minutes to durationWords. The
// endings are appended with no separator, so each message has to bring its own.
std::string versionLine(std::string_view version, const updatePrefs& u, base::WallTime now) {
  std::string out = "dravo " + std::string(version);
  if (!u.enabled) return out + loc::SetVersionNoUpdate();
  if (u.lastChecked) return out + loc::SetVersionLastChecked(durationWords(now - *u.lastChecked));
  return out + loc::SetVersionNotChecked();
}

void generalPage(App& a, ui::Context& c, const palette& pal) {
  settings::Settings& s = a.set;
  std::string quit = actionTitle("app.quitAll");
  // The title is quoted inside a sentence, where the menu's ellipsis would read oddly. Its length
  // is counted in bytes: in UTF-8 "…" takes three, so cutting a single char would leave a broken
  // character behind.
  if (quit.ends_with("…")) quit.resize(quit.size() - std::string_view("…").size());
  if (std::string k = a.keys("app.quitAll"); !k.empty()) quit += " (" + k + ")";

  settingsGroup(c, pal, loc::SetSessions(), loc::SetSessionsDetail(quit), [&] {
    settingRow(c, pal, loc::SetNewSessionsStartIn(), "", [&] {
      // The two lists pair up by position: the first holds the values stored in the setting, the
      // second the labels shown. An entry added to one needs its partner at the same place in the
      // other; the same holds for the other segmented rows.
      segmentedIn(c, pal, "newdir", &s.NewSessionDir, {"current", "project", "home"},
                  {loc::SetDirCurrent(), loc::SetDirProject(), loc::SetDirHome()}, false);
    }, true);
    settingRow(c, pal, loc::SetSessionName(), loc::SetSessionNameDetail(), [&] {
      segmentedIn(c, pal, "sessionname", &s.SessionName, {"focused", "lead", "folder"},
                  {loc::SetNameFocused(), loc::SetNameLead(), loc::SetNameFolder()}, false);
    }, true);
    settingRow(c, pal, loc::SetSidebarRows(), loc::SetSidebarRowsDetail(), [&] {
      segmentedIn(c, pal, "sidebar-rows", &s.SidebarRows, {"detailed", "compact"},
                  {loc::SetRowsDetailed(), loc::SetRowsCompact()}, false);
    }, true);
    toggleRow(c, pal, loc::SetFocusFollowsMouse(), loc::SetFocusFollowsMouseDetail(), "focusmouse",
              &s.FocusFollowsMouse);
    toggleRow(c, pal, loc::SetAskBeforeClosing(), loc::SetAskBeforeClosingDetail(), "confirm", &s.ConfirmClose);
    toggleRow(c, pal, loc::SetKeepHistory(), loc::SetKeepHistoryDetail(), "keep-history", &s.KeepHistory);
    settingRow(c, pal, loc::SetResumeAgents(), loc::SetResumeAgentsDetail(), [&] {
      segmentedIn(c, pal, "resume", &s.ResumeAgents, {"ask", "auto", "off"},
                  {loc::SetResumeAsk(), loc::SetResumeAuto(), loc::SetResumeOff()}, false);
    }, true);
    toggleRow(c, pal, loc::SetSessionHistory(), loc::SetSessionHistoryDetail(), "session-history",
              &s.SessionHistory);
  });

  settingsGroup(c, pal, loc::SetGit(), loc::SetGitDetail(), [&] {
    toggleRow(c, pal, loc::SetGitStatus(), loc::SetGitStatusDetail(), "git-status", &s.GitStatus);
    settingRow(c, pal, loc::SetDiffLayout(), loc::SetDiffLayoutDetail(), [&] {
      segmentedIn(c, pal, "diff-layout", &s.DiffLayout, {"auto", "unified", "split"},
                  {loc::SetDiffAuto(), loc::ChangesUnified(), loc::ChangesSplit()}, false);
    }, true);
  });

  settingsGroup(c, pal, "", "", [&] {
    settingRow(c, pal, loc::SetAppIcon(), s.AppIcon == "dock" ? "" : loc::SetAppIconDetail(), [&] {
      // The choices come from settings::AppIcons, so an id added there appears in the popup by
      // itself, but appIconName labels it as both until it has a case of its own.
      auto ids = [] { return std::vector<std::string>(settings::AppIcons.begin(), settings::AppIcons.end()); };
      popup<std::string>(c, "app-icon", &s.AppIcon, ids, [](const std::string& v) { return appIconName(v); }, pal,
                         180);
    }, true);
  });

  settingsState& st = a.ss();
  settingsGroup(c, pal, loc::SetStartup(), "", [&] {
    // The switch edits the window's own flag, not a field of a.set, since the login entry is kept
    // by the system. By the time Changed() is true the flag already holds the new value, which is
    // what gets passed on.
    ui::Element sw = toggleRow(c, pal, loc::SetOpenAtLogin(), "", "login", &st.loginOpen);
    if (sw.Changed()) {
      if (auto r = vexa::SetOpenAtLogin(st.loginOpen); !r) {
        // A refused change is flipped back, so the switch goes on showing the state that still
        // holds while the toast gives the reason.
        st.loginOpen = !st.loginOpen;
        st.toast.add(loc::SetLoginFailed(r.error().Message()));
      }
    }
  });

  updatesGroup(a, c, pal);
}

// Both switches edit st.updates, and a change is passed on only when updaterUsed() agrees. Without
// that the updater is not called at all, neither by the switches nor by the button.
void updatesGroup(App& a, ui::Context& c, const palette& pal) {
  settingsState& st = a.ss();
  settingsGroup(c, pal, loc::SetUpdates(), "", [&] {
    settingRow(c, pal, loc::SetVersion(), versionLine(vexa::App().Version(), st.updates, a.clock().WallNow()), [&] {
      if (sizedButtonAt(c, "check-updates", loc::SetCheckForUpdates(), "", false, 28, 8, pal, false)) {
        if (updaterUsed()) vexa::updater::CheckForUpdates();
      }
    });
    ui::Element autoCheck =
        toggleRow(c, pal, loc::SetAutoCheck(), loc::SetAutoCheckDetail(), "auto-check", &st.updates.automatic);
    if (autoCheck.Changed() && updaterUsed()) vexa::updater::SetAutomaticChecks(st.updates.automatic);
    ui::Element autoDown = toggleRow(c, pal, loc::SetAutoInstall(), loc::SetAutoInstallDetail(), "auto-download",
                                     &st.updates.download);
    if (autoDown.Changed() && updaterUsed()) vexa::updater::SetAutomaticDownloads(st.updates.download);
  });
}

// --- Browser ---------------------------------------------------------------------------------

std::string adListDetail(std::string_view id, std::string_view, std::string_view url) {
  if (id == "easylist") return loc::SetAdListEasylist();
  if (id == "vandrel") return loc::SetAdListVandrel();
  if (id == "easyprivacy") return loc::SetAdListEasyprivacy();
  if (id == "quenby-cookie") return loc::SetAdListQuenbyCookie();
  if (id == "quenby-social") return loc::SetAdListQuenbySocial();
  if (id == "easylist-china") return loc::SetAdListEasylistChina();
  if (id == "quenby-annoyance") return loc::SetAdListQuenbyAnnoyance();
  // A list with no description of its own shows its address, so its row is never without a detail
  // as long as it has one.
  return std::string(url);
}

// The catalog comes first in its own order, then the chosen lists outside it in the order chosen:
// a catalog of A, B with B, X chosen gives A, B, X. An id that find cannot resolve gets no row.
std::vector<adblock::Source> adListRowsFor(const std::vector<adblock::Source>& catalog,
                                           const std::function<std::optional<adblock::Source>(std::string_view)>& find,
                                           const std::vector<std::string>& chosen) {
  std::vector<adblock::Source> rows = catalog;
  for (const auto& id : chosen) {
    auto got = find(id);
    if (!got) continue;
    // The comparison uses the id find returned and also sees rows added earlier in this loop, so
    // an id chosen twice still gives one row.
    const bool have = std::any_of(rows.begin(), rows.end(), [&](const adblock::Source& r) { return r.ID == got->ID; });
    if (!have) rows.push_back(std::move(*got));
  }
  return rows;
}

// The choice is rebuilt from the rows, not edited in place, so it comes out in row order however
// the switches were used. With rows A, B, C and C, A chosen, turning B on gives A, B, C, and
// turning A off gives C. A chosen id without a row drops out here.
std::vector<std::string> adListsAfter(const std::vector<adblock::Source>& rows, const std::vector<std::string>& chosen,
                                      const std::string& id, bool on) {
  std::vector<std::string> out;
  for (const auto& r : rows) {
    const bool was = std::find(chosen.begin(), chosen.end(), r.ID) != chosen.end();
    if (r.ID == id ? on : was) out.push_back(r.ID);
  }
  return out;
}

void browserPage(App& a, ui::Context& c, const palette& pal) {
  settings::Settings& s = a.set;
  settingsGroup(c, pal, loc::SetAdBlocking(), s.BlockAds ? loc::SetAdListsNote() : "", [&] {
    toggleRow(c, pal, loc::SetBlockAds(), loc::SetBlockAdsDetail(), "browser-block-ads", &s.BlockAds);
    // The lists are only hidden while blocking is off; s.AdLists is left as it is, so turning
    // blocking on again brings back the same choice.
    if (!s.BlockAds) return;
    // The rows are a vector of their own, so replacing s.AdLists inside the loop does not disturb
    // the iteration, and the rows after the switched one already read the new choice.
    const auto rows = adListRowsFor(adblock::Catalog(), adblock::Find, s.AdLists);
    for (const auto& r : rows) {
      bool on = std::find(s.AdLists.begin(), s.AdLists.end(), r.ID) != s.AdLists.end();
      ui::Element sw = toggleRow(c, pal, r.Name, adListDetail(r.ID, r.Name, r.URL), "adlist-" + r.ID, &on);
      if (sw.Changed()) s.AdLists = adListsAfter(rows, s.AdLists, r.ID, on);
    }
  });
}

}  // namespace dravo::app
