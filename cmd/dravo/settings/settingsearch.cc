// The settings window's pages and its search: the page table, the index of every row, the
// words of actions and pages, the matching and the highlight of a hit.

#include <chrono>
#include <cmath>

#include "base/textutil.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/settings.h"
#include "internal/dravo/actions/actions.h"
#include "vexa/ui/components.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

// The settings search works in three steps. Static tables name the pages and add search words,
// searchEntries joins the settings rows with one entry per action, and searchResults lowercases
// the query, splits it into terms and groups the matching labels by page id. Drawing is tied to
// this only through the shared strings searchHits and searchReveal, which searchHighlight compares
// with the label of the row it is given. Labels therefore act as keys and must be spelled the same
// on both sides. The file also turns a duration into words.
std::set<std::string> searchHits;
// Label of the row to bring into view; empty means none. searchHighlight only reads it, so a
// matching row asks to be scrolled to on every call while this stays set.
std::string searchReveal;
int groupRows = 0;

// Built on the first call and never freed, so references handed out by this function and by
// settingsTabOf last until the program ends. Each title is a function rather than a string, so the
// text is fetched when asked for instead of being fixed when the table is built.
const std::vector<settingsTab>& settingsTabs() {
  static const auto* v = [] {
    const auto& icons = settingsPageIcons();
    auto* out = new std::vector<settingsTab>{
        {"general", [] { return loc::PageGeneral(); }},
        {"appearance", [] { return loc::PageAppearance(); }},
        {"terminal", [] { return loc::PageTerminal(); }},
        {"shell", [] { return loc::PageShell(); }},
        {"browser", [] { return loc::PageBrowser(); }},
        {"notifications", [] { return loc::PageNotifications(); }},
        {"keyboard", [] { return loc::PageKeyboard(); }},
        {"agents", [] { return loc::PageAgents(); }},
        {"hosts", [] { return loc::PageHosts(); }},
        {"advanced", [] { return loc::PageAdvanced(); }},
    };
    // Icons are paired with pages by position, so reordering one list means reordering the other.
    // The loop ends at the shorter list. Each page stores a pointer into the list from
    // settingsPageIcons, so that list must stay in place as long as the table does.
    for (size_t i = 0; i < out->size() && i < icons.size(); i++) (*out)[i].icon = &icons[i];
    return out;
  }();
  return *v;
}

const settingsTab& settingsTabOf(std::string_view id) {
  for (const auto& t : settingsTabs()) {
    if (t.id == id) return t;
  }
  // An unknown id falls back to the first page, "general", so callers always get a usable page.
  // This relies on the table not being empty.
  return settingsTabs().front();
}

// Each row holds a page id, a label and extra search words. The page id must equal an id in
// settingsTabs, because searchResults uses it as the key of its result. The label is both searched
// and returned as the hit, while the words are only searched. The list is made anew on each call,
// so labels are fetched again each time, unlike the static tables below.
std::vector<searchEntry> settingsIndex() {
  return {
      {"general", loc::SetNewSessionsStartIn(), "new-session-directory folder current project home tab"},
      {"general", loc::SetSessionName(), "session-name title sidebar focused lead folder pane"},
      {"general", loc::SetSidebarRows(), "sidebar-rows compact detailed status message branch two lines"},
      {"general", loc::SetFocusFollowsMouse(), "focus-follows-mouse hover pointer niri hyprland sloppy"},
      {"general", loc::SetAskBeforeClosing(), "confirm-close quit kill"},
      {"general", loc::SetKeepHistory(), "persist_scrollback history scrollback reboot restore persist"},
      {"general", loc::SetResumeAgents(), "resume_agents claude codex pi opencode conversation restore reboot"},
      {"general", loc::SetSessionHistory(), "session-history ended sessions archived resume claude codex conversation"},
      {"general", loc::SetGitStatus(), "git-status branch changes diff repository worktree"},
      {"general", loc::SetDiffLayout(), "diff-layout diff unified split side by side changes"},
      {"general", loc::SetOpenAtLogin(), "startup launch login items"},
      {"general", loc::SetVersion(), "updates check for updates software update about"},
      {"general", loc::SetAutoCheck(), "updates automatic background daily"},
      {"general", loc::SetAutoInstall(), "updates automatic install download"},
      {"appearance", loc::SetAppearance(), "window-theme dark light mode system"},
      {"appearance", loc::SetLanguage(), "language locale translation chinese english 语言 中文"},
      {"appearance", loc::SetTranslucent(), "window-translucent vibrancy blur material transparency"},
      {"appearance", loc::SetBackground(),
       "theme background wash colors terminal petal mist meadow dusk tide apricot aurora dune paper plain gradient "
       "color"},
      {"terminal", loc::SetFont(), "font-family typeface jetbrains mono nerd"},
      {"terminal", loc::SetSize(), "font-size zoom bigger smaller text"},
      {"terminal", loc::SetLineHeight(), "line-height spacing leading cell"},
      {"terminal", loc::SetWeight(), "font-weight bold light"},
      {"terminal", loc::SetLigatures(), "font-ligatures calt arrows"},
      {"terminal", loc::SetThicken(), "font-thicken stroke smoothing"},
      {"appearance", loc::SetLightWindows(), "theme colors color scheme ghostty palette terminal"},
      {"appearance", loc::SetDarkWindows(), "theme colors color scheme ghostty palette terminal"},
      {"terminal", loc::SetDimUnfocused(), "dim-unfocused-terminals panes fade inactive split opacity veil blur"},
      {"terminal", loc::SetShape(), "cursor-style cursor block bar underline caret"},
      {"terminal", loc::SetBlink(), "cursor-style-blink cursor caret"},
      {"terminal", loc::SetOptionMeta(), "macos-option-as-alt alt meta emacs readline keyboard"},
      {"terminal", loc::SetCopyOnSelect(), "copy-on-select clipboard selection"},
      {"terminal", loc::SetRightClick(), "right-click-action context menu paste mouse"},
      {"terminal", loc::SetClipboardRead(), "clipboard-read osc 52 paste privacy"},
      {"terminal", loc::SetWheelScroll(), "mouse-scroll-multiplier discrete scroll speed wheel notch rows"},
      {"terminal", loc::SetTrackpadScroll(), "mouse-scroll-multiplier precision scroll speed trackpad touchpad"},
      {"shell", loc::SetShell(), "command fish zsh bash login"},
      {"shell", loc::SetScrollback(), "scrollback-limit history buffer lines memory"},
      {"shell", loc::SetEnvironment(), "env variables path"},
      {"browser", loc::SetBlockAds(),
       "browser-block-ads browser-filter-list ad blocker adblock trackers filter lists easylist easyprivacy vandrel "
       "quenby cookie annoyances social china privacy web"},
      {"notifications", loc::SetNotifyWaiting(), "notify-on-waiting attention blocked permission"},
      {"notifications", loc::SetNotifyDone(), "notify-on-done done complete"},
      {"notifications", loc::SetNotifyFailed(), "notify-on-error error"},
      {"notifications", loc::SetPlaySound(), "notify-sound audio"},
      {"agents", loc::SetCliRow(), "cli command line tool install path"},
      {"agents", "Claude Code", "skill agents install"},
      {"agents", "Codex, OpenCode, Pi", "skill agents install"},
      {"agents", loc::SetProgramStatus(), "osc 7501 report progress"},
      {"hosts", loc::SetHosts(), "host hosts remote server ssh tailscale tailnet machine linux devbox hosts"},
      {"hosts", loc::SetHostAdd(), "add host address ssh"},
      {"advanced", loc::SetConfigFile(), "configuration ghostty edit file dotfiles"},
      {"advanced", loc::SetDaemon(), "nuvid daemon background service restart sessions"},
      {"advanced", loc::SetLog(), "nuvid log debug"},
      {"advanced", loc::SetFolder(), "data directory finder"},
      {"advanced", loc::SetReset(), "defaults reset"},
      {"general", loc::SetAppIcon(), "macos-show-app-icon dock menu bar menubar tray status item hide"},
      {"notifications", loc::SetDockBadge(), "dock-badge count"},
      {"notifications", loc::SetDockBounce(), "dock-bounce attention"},
  };
}

// Extra search words keyed by action id. searchEntries looks up each action's id here, so a key
// that matches no action has no effect, and an action without a row is still found by its title,
// id, menu and keys.
const std::map<std::string, std::string, std::less<>>& actionWordsTable() {
  static const auto* m = new std::map<std::string, std::string, std::less<>>{
      {"settings.open", "preferences options config configure"},
      {"cli.install", "nuvi command line shell path terminal"},
      {"app.quitAll", "exit quit kill stop end all sessions"},
      {"session.new", "create add tab terminal shell"},
      {"session.newHome", "create add tab terminal shell home directory ~"},
      {"session.newWorktree", "create add worktree branch checkout agent isolate parallel"},
      {"conversation.resume", "history agent claude codex pi opencode continue reopen restore past chat"},
      {"project.open", "folder directory repo repository workspace add"},
      {"palette.open", "switch jump search find command palette"},
      {"session.attention", "waiting blocked attention notification needs input agent"},
      {"agents.toggle", "agents cockpit inbox approvals thread mail board"},
      {"agents.new", "new agent start spawn launch claude codex fan attempts worktree task"},
      {"session.next", "switch tab forward"},
      {"session.previous", "switch tab back backward"},
      {"session.rename", "name title label"},
      {"pane.restart", "rerun relaunch reload reset shell"},
      {"pane.close", "pane remove kill exit"},
      {"session.close", "remove kill exit end tab"},
      {"find.open", "search look up text grep"},
      {"find.next", "search again"},
      {"find.previous", "search again back"},
      {"pane.split.right", "vertical horizontal side by side new pane"},
      {"pane.split.down", "horizontal vertical below new pane"},
      {"pane.browser", "browser web page url preview localhost open"},
      {"browser.address", "browser web url address go to navigate"},
      {"pane.zoom", "maximize fullscreen focus expand"},
      {"pane.next", "switch focus forward"},
      {"pane.previous", "switch focus back backward"},
      {"pane.left", "focus move navigate"},
      {"pane.right", "focus move navigate"},
      {"pane.up", "focus move navigate above"},
      {"pane.down", "focus move navigate below"},
      {"quickTerminal.toggle", "quake doom drop down dropdown hotkey global visor guake iterm console"},
      {"sidebar.toggle", "show hide sidebar sessions list"},
      {"changes.toggle", "git diff branch panel changes review"},
      {"files.toggle", "explorer tree folder browse project files"},
      {"rightSidebar.toggle", "show hide right sidebar panel changes files"},
      {"text.bigger", "zoom in font size larger increase text"},
      {"text.smaller", "zoom out font size decrease text"},
      {"text.reset", "zoom reset font size default text"},
  };
  return *m;
}

// The keys are the same ten page ids as in settingsTabs, so a new or renamed page needs its row
// changed here too.
const std::map<std::string, std::string, std::less<>>& pageWordsTable() {
  static const auto* m = new std::map<std::string, std::string, std::less<>>{
      {"general", "preferences startup"},
      {"appearance", "theme color dark light font look"},
      {"terminal", "font cursor scrollback ghostty"},
      {"shell", "env environment variables path command"},
      {"browser", "web ad block adblock trackers privacy"},
      {"notifications", "alerts sound badge dock notify"},
      {"keyboard", "shortcuts keybindings keys hotkeys"},
      {"agents", "claude codex ai skill cli"},
      {"hosts", "remote ssh server machine tailscale"},
      {"advanced", "config file daemon nuvid log reset"},
  };
  return *m;
}

namespace {

constexpr std::string_view ellipsis = "…";

// The title without one trailing "…".
std::string withoutEllipsis(std::string t) {
  // Sizes are in bytes, and the ellipsis takes three in UTF-8, so "Open…" shrinks from 7 bytes to
  // 4. The strict comparison leaves a title that is nothing but "…" as it is, rather than
  // returning an empty label.
  if (t.size() > ellipsis.size() && t.ends_with(ellipsis)) t.resize(t.size() - ellipsis.size());
  return t;
}

}  // namespace

// Settings rows come first, then the actions in the order of actions::All, and searchResults keeps
// that order within a page. The shortcuts map goes from action id to the keys that replace the
// default ones.
std::vector<searchEntry> searchEntries(const std::map<std::string, std::string>& shortcuts) {
  std::vector<searchEntry> out = settingsIndex();
  const auto& words = actionWordsTable();
  for (const auto& act : actions::All) {
    const std::string id(act.ID);
    std::string keys(act.Keys);
    // An override replaces the default keys entirely, even when it is an empty string, so the
    // action is no longer found by its old shortcut.
    if (auto o = shortcuts.find(id); o != shortcuts.end()) keys = o->second;
    // The keys go in twice, as lowercase text and as glyphs, so either form can be searched. The
    // fixed words let a query such as "shortcut" reach every action. The spaces keep neighbouring
    // parts from running together into false matches.
    std::string w = id + " shortcut keybind " + std::string(act.Menu) + " " + base::text::ToLowerASCII(keys) + " " +
                    actions::Glyphs(keys) + " ";
    if (auto it = words.find(id); it != words.end()) w += it->second;
    // Every action is filed under "keyboard", whatever it acts on. The ellipsis is cut here, so
    // the label of a hit is the shortened title, and a row is highlighted only if it passes that
    // same text.
    out.push_back({"keyboard", withoutEllipsis(actionTitle(id)), std::move(w)});
  }
  return out;
}

// Every term must occur somewhere in the text, in any order and also inside a word: "size font"
// and "ont" both match "font-size zoom". Only the text is lowercased here, so terms must arrive in
// lowercase. No terms means no match, where the loop alone would have accepted everything.
bool matches(std::string_view text, const std::vector<std::string>& terms) {
  if (terms.empty()) return false;
  const std::string low = base::text::ToLowerASCII(text);
  for (const auto& t : terms) {
    if (low.find(t) == std::string::npos) return false;
  }
  return true;
}

// A blank query gives nullopt, while a query that finds nothing gives an empty map, so callers can
// tell "not searching" from "no hits".
std::optional<searchHitsMap> searchResults(std::string_view query, const std::map<std::string, std::string>& shortcuts) {
  const std::string low = base::text::ToLowerASCII(query);
  std::vector<std::string> terms;
  for (auto f : base::text::Fields(low)) terms.emplace_back(f);
  if (terms.empty()) return std::nullopt;
  searchHitsMap out;
  for (const auto& p : settingsTabs()) {
    // Indexing alone creates the entry, so a page whose title matches is in the result even with
    // an empty list of rows. Any matching rows are added to that same list below.
    if (matches(p.title(), terms)) out[p.id];
  }
  for (auto& e : searchEntries(shortcuts)) {
    // Label and words are tested as one text, so one term may match in the label and another in
    // the words. The label is moved out only after the test has read it.
    if (matches(e.label + " " + e.words, terms)) out[e.page].push_back(std::move(e.label));
  }
  return out;
}

// Fades a tint and outline in or out over one row. dx and dy are how far the box reaches beyond
// the element on each side, which is why they are negated as insets below.
void searchHighlight(ui::Context& c, ui::Element el, const std::string& label, const palette& pal, float dx,
                     float dy) {
  ui::Animation a;
  a.Duration = 180ms;
  const float t = el.AnimateTo("hit", searchHits.contains(label) ? 1.0f : 0.0f, a);
  // This must come before the early return: a row whose fade is still at 0 would otherwise leave
  // without scrolling.
  if (!searchReveal.empty() && label == searchReveal) el.ScrollIntoView();
  // The test is on the animated value, not on searchHits, so a row that has just stopped being a
  // hit keeps its box until the fade reaches 0.
  if (t <= 0) return;
  c.Key("hit");
  ui::Box(c)
      .Absolute()
      .Left(-dx)
      .Right(-dx)
      .Top(-dy)
      .Bottom(-dy)
      .Radius(8)
      .PassThrough()
      .Background(pal.accent.Alpha(0.13f * t))
      .InsetShadow(0, 0, 0, 1, pal.accent.Alpha(0.28f * t));
}

// Picks the largest fitting unit. Minutes and days are cut down to whole numbers, but hours are
// rounded. A negative duration falls into the first case.
std::string durationWords(base::Duration d) {
  using namespace std::chrono;
  if (d < minutes(1)) return loc::DurUnderMinute();
  if (d < hours(1)) return loc::DurMinutes(duration_cast<minutes>(d).count());
  if (d < hours(48)) {
    // Fractional hours are needed for the rounding: 1 h 29 min gives 1 and 1 h 30 min gives 2.
    // Just below the limit, 47 h 40 min gives 48 hours.
    const double h = duration<double, std::ratio<3600>>(d).count();
    return loc::DurHours(static_cast<int64_t>(std::round(h)));
  }
  // Days start at 48 hours, so the count is at least 2. Integer division drops the rest: 71 hours
  // is still 2 days.
  return loc::DurDays(duration_cast<hours>(d).count() / 24);
}

}  // namespace dravo::app
