#pragma once

// The settings window: its state, the table of its pages, the search over its rows, the row
// builders every page draws with, and the page bodies. Pages never save: their controls write
// into the app's working settings, and the window applies and saves them at the end of the
// frame in which they changed. UI thread, unless said otherwise.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/look/smooth.h"
#include "internal/dravo/adblock/lists.h"
#include "internal/dravo/cli/cli.h"
#include "vexa/plugins/terminal/options.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/ui/api.h"
#include "vexa/ui/svgicon.h"
#include "vexa/ui/theme.h"

namespace dravo::app {

// --- Pages and search ------------------------------------------------------------------------

// One page of the window's navigation.
struct settingsTab {
  std::string id;
  std::function<std::string()> title;
  const vexa::ui::SVG* icon = nullptr;
  bool experimental = false;
};
// The ten pages in their order.
const std::vector<settingsTab>& settingsTabs();
// The page with the id; the first one for an unknown id.
const settingsTab& settingsTabOf(std::string_view id);

// One searchable row: its page, its label as shown and its extra words.
struct searchEntry {
  std::string page;
  std::string label;
  std::string words;
};
// Every settings row, labels in the current language.
std::vector<searchEntry> settingsIndex();
// The rows, then one row per app action on the keyboard page (the keys being the override
// when there is one).
std::vector<searchEntry> searchEntries(const std::map<std::string, std::string>& shortcuts);
// Whether every term (lower case) occurs in the lower-cased text; no terms never match.
bool matches(std::string_view text, const std::vector<std::string>& terms);
// Page id to the matching labels of its rows (a page whose title matches has an entry, maybe
// empty); none for a query without words.
using searchHitsMap = std::map<std::string, std::vector<std::string>>;
std::optional<searchHitsMap> searchResults(std::string_view query, const std::map<std::string, std::string>& shortcuts);
// Extra words of app actions and of settings pages, read by the palette too.
const std::map<std::string, std::string, std::less<>>& actionWordsTable();
const std::map<std::string, std::string, std::less<>>& pageWordsTable();

// The labels that match on the shown page and the one to scroll into view; set by the
// window's search each frame, read while the page builds.
extern std::set<std::string> searchHits;
extern std::string searchReveal;
// Rows drawn so far in the current group.
extern int groupRows;

// The rows of the shown page that are built. While the page sits at its top, nothing in the
// window holds the keyboard and no search runs, a row whose estimated top lies below the view
// and a margin is only a box of its height, named like the row for assistive technology (a
// group title there too, of a guessed height), so that the first frame builds what it shows.
// Otherwise every row is built, so that Tab order, reveal-on-search and scrolling meet every
// row as before, and each built row's height is kept for the next frames.
struct shownRows {
  bool all = true;     // this frame builds every row
  double y = 0;        // the estimated top of the next row, in the page
  double end = 0;      // rows starting below it are boxes
  int built = 0, boxed = 0;  // in this frame
  std::string page;    // and the page
  float width = 0;     // the window width the heights were measured at
  std::map<std::string, float> heights;   // by row key: its height when last built
  // Row keys met in the last frame, in this one, each with whether the row was built; a
  // label met again in a frame takes the next number in its key.
  std::map<std::string, bool> was, now;
  std::string key;                        // the row key being made
  // What a row's first guess is made of: the widest the row can be (the page's column, less
  // a group block's sides while in one) and the line of a label, measured once a window.
  double inner = 0;
  float labelLine = 0;
};
// The shown page's rows while the window builds it, else null (every row built).
extern shownRows* pageRows;
// Moves the estimated top of the next row by dy.
void pageAdvance(double dy);

// The highlight behind a row or group title whose label is a hit; scrolls the element into
// view when it is the one to reveal.
void searchHighlight(vexa::ui::Context& c, vexa::ui::Element el, const std::string& label, const palette& pal,
                     float dx, float dy);

// A short span in words: "under a minute", minutes, hours or days.
std::string durationWords(base::Duration d);

// --- State -----------------------------------------------------------------------------------

// The preview terminal's connection: nothing arrives and what is written is dropped; Read
// waits until Close, so that closing never hangs.
class idleConn final : public vexa::terminal::Conn {
 public:
  base::Result<size_t> Read(char* dst, size_t n) override;
  base::Status Write(std::string_view p) override;
  base::Status Close() override;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
};

// What the agents page knows of kelvo's agent integrations, read on a task.
struct skillsState {
  std::vector<cli::SkillState> list;
  bool loaded = false;
  bool busy = false;   // a read or a command runs
  int64_t gen = 0;     // raised by each read, so that a late one is dropped
};

// The updater's state as the settings window shows it.
struct updatePrefs {
  bool enabled = false;
  bool automatic = false;
  bool download = false;
  std::optional<base::WallTime> lastChecked;
  bool operator==(const updatePrefs&) const = default;
};

struct settingsState {
  std::string page;
  std::string query;
  vexa::ui::Handle searchRef;
  bool findAsked = false;  // the menu's Find came while this window had the keyboard
  std::string revealed;
  bool loginOpen = false;
  updatePrefs updates;
  std::string cliPath;
  std::string service;
  pendingNotices toast;  // for the settings window's next frame
  std::map<std::string, smoothScroll> scrolls;
  confirmation confirm;
  // Removes the updater's change listener; empty while the window is closed.
  std::function<void()> dropUpdater;
  vexa::ui::Theme theme;  // the window theme of the last frame, alive through its pass
  int redraws = 0;        // frames asked for by redrawSettings, open or not; tests wait on it

  // Keyboard page.
  std::string filter;
  vexa::ui::Handle recordRef;
  std::string notice;

  // Terminal page's preview.
  std::shared_ptr<vexa::terminal::Terminal> preview;
  vexa::terminal::Font previewFont;
  vexa::terminal::ThemeRef previewLight, previewDark;

  // Shell page.
  std::string shellDraft;
  bool shellEditing = false;
  std::string envDraft;

  // Agents page.
  skillsState skills;

  // The shown page's rows; a new window starts without heights.
  shownRows rows;
};

// --- The window ------------------------------------------------------------------------------

// The window's frame: Cmd+F, Escape and Cmd+W, the navigation, the page card, the toasts and
// the confirmation, and the apply of a changed set.
void settingsView(App& a, vexa::ui::Context& c);
// Fills the service line on a task.
void refreshService(App& a);
// Copies the updater's state.
void refreshUpdates(App& a);
// Whether the updater plugin is in use: its operations stop the program otherwise.
bool updaterUsed();
// Starts or stops recording a shortcut for an action; empty stops.
void setRecording(App& a, const std::string& id);

// --- Row builders ----------------------------------------------------------------------------

// A titled group: the title, the body in one rounded block, and the note.
void settingsGroup(vexa::ui::Context& c, const palette& pal, std::string_view title, std::string_view note,
                   const std::function<void()>& body);
void groupTitle(vexa::ui::Context& c, const palette& pal, std::string_view title);
// A row's detail: a text, or the message that makes it, asked for only when the row is built
// (a row below the view is a box that never shows it).
struct rowDetail {
  std::string_view text;
  std::string (*make)() = nullptr;
  rowDetail(std::string_view t) : text(t) {}
  rowDetail(const std::string& t) : text(t) {}
  rowDetail(const char* t) : text(t) {}
  rowDetail(std::string (*m)()) : make(m) {}
  bool empty() const { return text.empty() && make == nullptr; }
};
// A row's control as known before it is built: its height, and its width when it may not fit
// beside the text (0: it fits). Unknown (zero) leaves the row to the plain guesses.
struct controlSize {
  float w = 0, h = 0;
};
// A row: label, optional detail and the control on the right. A control of one element
// (oneControl) sits in the row itself, without the group that lines up several.
void settingRow(vexa::ui::Context& c, const palette& pal, const std::string& label, rowDetail detail,
                const std::function<void()>& control, bool oneControl = false, controlSize known = {});
void settingRowWith(vexa::ui::Context& c, const palette& pal, const std::string& label,
                    const std::function<void()>& detail, const std::function<void()>& control,
                    bool oneControl = false, controlSize known = {});
void settingPathRow(vexa::ui::Context& c, const palette& pal, const std::string& label, std::string_view path,
                    const std::function<void()>& control);
// A segmented control's height.
inline constexpr float segmentedH = 24;
// A segmented control writing the chosen id into *value.
void segmentedIn(vexa::ui::Context& c, const palette& pal, const std::string& key, std::string* value,
                 const std::vector<std::string>& ids, const std::vector<std::string>& labels, bool fill);
// A row whose control is the app's switch over *on, keyed key.
vexa::ui::Element toggleRow(vexa::ui::Context& c, const palette& pal, const std::string& label, rowDetail detail,
                            const std::string& key, bool* on);

// --- Pages -----------------------------------------------------------------------------------

void generalPage(App& a, vexa::ui::Context& c, const palette& pal);
void updatesGroup(App& a, vexa::ui::Context& c, const palette& pal);
void browserPage(App& a, vexa::ui::Context& c, const palette& pal);
void appearancePage(App& a, vexa::ui::Context& c, const palette& pal);
void terminalPage(App& a, vexa::ui::Context& c, const palette& pal);
void themeGroup(App& a, vexa::ui::Context& c, const palette& pal);
void shellPage(App& a, vexa::ui::Context& c, const palette& pal);
void notificationsPage(App& a, vexa::ui::Context& c, const palette& pal);
void agentsPage(App& a, vexa::ui::Context& c, const palette& pal);
void keyboardPage(App& a, vexa::ui::Context& c, const palette& pal);
void advancedPage(App& a, vexa::ui::Context& c, const palette& pal);
void hostsPage(App& a, vexa::ui::Context& c, const palette& pal);

// --- What the pages compute ------------------------------------------------------------------

// General and browser.
std::string appIconName(std::string_view id);
std::string adListDetail(std::string_view id, std::string_view name, std::string_view url);
// The filter-list rows: the catalog, then the chosen lists find gives that are not in it.
std::vector<adblock::Source> adListRowsFor(const std::vector<adblock::Source>& catalog,
                                           const std::function<std::optional<adblock::Source>(std::string_view)>& find,
                                           const std::vector<std::string>& chosen);
// The chosen lists after the row id was switched to on, in row order.
std::vector<std::string> adListsAfter(const std::vector<adblock::Source>& rows, const std::vector<std::string>& chosen,
                                      const std::string& id, bool on);
// The version row's detail.
std::string versionLine(std::string_view version, const updatePrefs& u, base::WallTime now);

// Appearance and terminal.
std::string languageName(std::string_view tag);
std::vector<std::string> fontOptions();
// What the font popup shows for the setting, and what a choice stores.
std::string fontShown(std::string_view family);
std::string fontStored(std::string_view choice);
// A number list with v added in its sorted place when it is none of them.
std::vector<float> withValue(std::vector<float> list, float v);
// The number in its shortest form ("13", "13.5").
std::string shortNumber(double v);
// Slider values kept to hundredths and twentieths.
float roundTo(double v, int parts);
// The preview's sample: seven lines of prompt, table, code and colours.
std::string_view previewSample();
std::shared_ptr<vexa::terminal::Terminal> previewTerm(App& a);
void terminalPreview(App& a, vexa::ui::Context& c, const palette& pal);

// Themes.
std::vector<std::string> themesFor(const std::vector<std::string>& themes, bool dark);
std::string themeName(std::string_view id);
void themeTinctaes(vexa::ui::Context& c, const std::string& id);

// Shell and agents.
// The choices of the scrollback popup, with a sixth for an unknown value.
std::vector<int64_t> scrollbackChoices(int64_t current);
// An environment entry's name and value, split at the first "=".
std::pair<std::string, std::string> envParts(std::string_view entry);
// Whether the draft is a new environment entry: a valid variable name, "=" and a value.
bool validEnvEntry(std::string_view draft);
// The Claude Code integration is listed as missing.
bool claudeMissing(const std::vector<cli::SkillState>& skills);
// Reads the integrations on a task; the page shows them when they arrive.
void refreshSkills(App& a);
// Runs an integration command on a task, then reads them again; a failure is a toast.
void skillCommand(App& a, std::vector<std::string> args);

// Keyboard.
// The shortcut an action has now: its override, else its default keys.
std::string currentKeys(const std::map<std::string, std::string>& shortcuts, std::string_view id);
// Handles one key press while recording; true when it was used.
bool recordKey(App& a, const std::string& id, vexa::ui::Modifiers mods, vexa::ui::Key key);
// Sets one action's shortcut, taking it from the action that had it.
void setShortcut(App& a, const std::string& id, const std::string& accel);
// Whether an action passes the keyboard page's filter.
bool shortcutListed(const std::map<std::string, std::string>& shortcuts, std::string_view filter,
                    const std::string& id, std::string_view title, std::string_view english);
// Creates the settings file from set when it does not exist; a failure is a toast.
void ensureConfig(App& a);
void openConfig(App& a);

// A link button that opens url in the browser.
void docLink(vexa::ui::Context& c, const palette& pal, App& a, const std::string& key, std::string_view label,
             const std::string& url);

// Hosts.
void hostRow(App& a, vexa::ui::Context& c, const palette& pal, const hostPtr& h, bool first);
void hostEditor(App& a, vexa::ui::Context& c, const palette& pal, const hostPtr& h);

}  // namespace dravo::app
