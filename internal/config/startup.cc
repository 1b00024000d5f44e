/*
 * Builds the package's lookup tables in one fixed sequence and hands them out by const reference.
 * InitPackageTables runs build() once; the table accessors go through tbl(), which makes that call
 * itself, so whichever comes first triggers the build. Some tables sit in the struct below, while
 * build() also calls functions of other headers and drops their results. The per-name counters and
 * the default menu registry stand apart: the counters change at run time under their own mutex,
 * and the registry is made on its first use.
 */
#include "internal/config/startup.h"

#include <memory>
#include <mutex>

#include "internal/config/actions.h"
#include "internal/config/agent_accessors.h"
#include "internal/config/commands.h"
#include "internal/config/default_keys.h"
#include "internal/config/defaults.h"
#include "internal/config/fill.h"
#include "internal/config/keys.h"
#include "internal/config/normalize.h"
#include "internal/config/options.h"
#include "internal/config/scopes.h"
#include "internal/config/settings.h"
#include "internal/config/termkeys.h"
#include "internal/config/values.h"
#include "internal/config/whichkey.h"

namespace kelvo::config {

// constinit demands a constant initialiser, so both pattern objects are ready before any start-up
// code runs. The anchors leave no room for a shorter form: "#a0B1c" has five digits and does not
// match.
constinit const base::LazyRegex hexColorPattern("^#[0-9a-fA-F]{6}$");
// The inner class bars both braces, so a match cannot contain another brace: in "{a{b}" it is
// "{b}".
constinit const base::LazyRegex titlePlaceholderPattern("\\{[^{}]*\\}");

namespace {

struct tables {
  std::map<std::string, std::string> dockFixedSides;
  std::map<std::string, std::string> hardcodedTerminalKeys;
  std::unique_ptr<Replacer> optToAlt, altToOpt, altToOption;
  std::set<std::string> lookMeta;
  std::map<std::string, lookFileKey> lookFileKeys;
  bool relinkUnseen = false;
  std::vector<std::string> steps;
};

// Null until build() has finished; tbl() reads it after call_once has returned.
tables* g_tables = nullptr;
std::once_flag g_init_once;

// Guards g_keygen, which keeps changing after start-up.
std::mutex g_keygen_mu;
// std::less<> lets find() take a string_view without building a string first.
std::map<std::string, int64_t, std::less<>> g_keygen;

std::map<std::string, lookFileKey> buildLookFileKeys() {
  std::map<std::string, lookFileKey> keys;
  auto flag = [&](const char* key, const char* desc, const char* def) {
    keys[key] = lookFileKey{"bool", desc, def, {}, false, 0, 0};
  };
  // A colour may take 512 bytes and other text 32; the default is empty for both.
  auto text = [&](const char* key, const char* desc, bool color,
                  std::vector<std::string> accepted = {}) {
    keys[key] = lookFileKey{"string", desc, "", std::move(accepted), color, color ? 512 : 32, 0};
  };
  flag("dock.tabs.active_bold", "Draw the current flat tab in bold (a pill is always bold).",
       "false");
  // The default is empty and not "false", which keeps unset apart from an explicit no.
  flag("dock.tabs.active_underline",
       "Underline the current tab; unset underlines a pill and not a flat tab.", "");
  flag("dock.tabs.inactive_bold", "Draw the other tabs in bold.", "false");
  flag("dock.tabs.caps", "Rounded ends on each flat tab, in the tab's colour.", "false");
  // 32 is MaxBytes and 9 is MaxItems, so glyphs can be listed for workspaces 1 to 9.
  keys["dock.tabs.number_glyphs"] = lookFileKey{
      "list",
      "What {icon} of appearance.dock_workspace_tab_format shows for each workspace, first item "
      "for workspace 1; a workspace past the end shows its number.",
      "[]", {}, false, 32, 9};
  flag("dock.tabs.show_add", "Keep the \"+\" tab in the flat style.", "false");
  keys["dock.left"] = dockListKey("on the left end", defaultDockLeft());
  keys["dock.center"] = dockListKey("in the middle", defaultDockCenter());
  keys["dock.right"] = dockListKey("on the right end", defaultDockRight());
  // The accepted list holds the empty text because that is also this key's default.
  text("dock.tabs.style", "How the strip draws its tabs: \"pill\", or \"flat\" for coloured runs of text.",
       false, {"", "pill", "flat"});
  text("dock.tabs.separator", "Text between two flat tabs; empty is one blank column.", false);
  text("dock.tabs.separator_fg", "Colour of the text between two flat tabs.", true);
  text("dock.tabs.active_fg", "Text colour of the current workspace's tab.", true);
  text("dock.tabs.active_bg", "Background of the current workspace's tab.", true);
  text("dock.tabs.inactive_fg", "Text colour of the other tabs.", true);
  text("dock.tabs.inactive_bg", "Background of the other tabs.", true);
  text("dock.tabs.zoom_marker",
       "What {zoom} shows on the current tab while a pane in it is zoomed.", false);
  text("dock.tabs.attention_fg",
       "Text colour of the tab of a workspace with a pane that waits for you.", true);
  text("dock.tabs.bell_marker",
       "Text after the label of a workspace whose pane rang the bell; empty shows none.", false);
  text("dock.tabs.activity_marker",
       "Text after the label of a workspace whose pane printed since you looked; empty shows none.",
       false);
  return keys;
}

// Runs inside call_once, so nothing called from here may use tbl() or an accessor built on it:
// entering call_once again on the same flag would deadlock. A step's name is added after its
// calls, so the list follows the order of completion.
void build() {
  auto* t = new tables();  // lives for the whole program
  auto step = [&](const char* name) { t->steps.emplace_back(name); };

  // The agent state marks are constant data.
  step("agent state marks");
  MasterPositions();
  step("master positions");
  copyModeFixedKeys();
  t->dockFixedSides = {{"windows", "center"},
                       {"notifications", "right"},
                       {"copy-help", "right"},
                       {"session-controls", "right"}};
  GUIActionDescriptions();
  step("dock sides and fixed keys");
  // Called for its side effect: the first call fills the function's own static table.
  GuestPrograms();  // the known programs with their keys
  step("program key hints");
  subPrefixGates();
  modifierAliases();
  // "opt+" does not occur inside "option+", as the plus must follow the t, so the two pairs do not
  // compete: "option+shift+y" becomes "alt+shift+y".
  t->optToAlt = std::make_unique<Replacer>(
      std::vector<std::pair<std::string, std::string>>{{"opt+", "alt+"}, {"option+", "alt+"}});
  t->altToOpt = std::make_unique<Replacer>(
      std::vector<std::pair<std::string, std::string>>{{"alt+", "opt+"}});
  t->altToOption = std::make_unique<Replacer>(
      std::vector<std::pair<std::string, std::string>>{{"alt+", "option+"}});
  macOptionNumberMap();
  macOptionShiftNumberMap();
  macOptionTabMap();
  macOptionLetters();
  macOptionShiftLetters();
  macOptionChords();
  shiftedDigits();
  shiftedDigitsReverse();
  validSpecialKeys();
  step("key spellings");
  t->lookMeta = {"look", "name", "author", "description", "theme", "glyphs"};
  t->lookFileKeys = buildLookFileKeys();
  step("look file keys");
  optionBoolWords();
  ActionDescriptions();
  reviewFixedKeys();
  step("action descriptions");
  ScreensaverEffects();
  retiredScreensaverEffects();
  step("screensaver effects");
  Global();
  step("global settings");
  // The registry holds copies, so a list that changed after this call would not reach it.
  optionSpecs();
  step("option registry");
  yieldingDefaults();
  step("yielding defaults");
  knownHostTitlePlaceholders();
  step("title placeholders");
  SectionNames();
  t->relinkUnseen = true;
  prefixMenuScopes();
  keyNames();
  step("window-mode sections");
  // Published last, so the pointer does not expose a half-filled struct.
  g_tables = t;
}

const tables& tbl() {
  InitPackageTables();
  return *g_tables;
}

}  // namespace

// Threads that arrive during the build wait for it to end and then see the finished tables.
void InitPackageTables() { std::call_once(g_init_once, build); }

const std::vector<std::string>& startupSteps() { return tbl().steps; }

const std::map<std::string, std::string>& dockFixedSides() { return tbl().dockFixedSides; }
const std::map<std::string, std::string>& hardcodedTerminalKeys() {
  return tbl().hardcodedTerminalKeys;
}

// Lookup and increment share one lock, so two callers with the same name get different numbers. A
// new name is stored as 0 and raised before the return, so its first number is 1.
int64_t nextKeyGen(std::string_view name) {
  std::lock_guard lock(g_keygen_mu);
  auto it = g_keygen.find(name);
  if (it == g_keygen.end()) it = g_keygen.emplace(std::string(name), 0).first;
  return ++it->second;
}

const Replacer& optionToAltReplacer() { return *tbl().optToAlt; }
const Replacer& altToOptReplacer() { return *tbl().altToOpt; }
const Replacer& altToOptionReplacer() { return *tbl().altToOption; }

const std::set<std::string>& lookMeta() { return tbl().lookMeta; }
const std::map<std::string, lookFileKey>& lookFileKeys() { return tbl().lookFileKeys; }

bool relinkUnseen() { return tbl().relinkUnseen; }


// Both statics are initialised once even if threads race here. release() gives up ownership, so
// the registry is not destroyed at exit, and callers share one mutable object.
KeybindRegistry& defaultMenuRegistry() {
  // The registry keeps a reference to its configuration, so the configuration lives as long.
  static const UserConfig* cfg = new UserConfig(DefaultConfig());
  static KeybindRegistry* reg = NewKeybindRegistry(*cfg).release();
  return *reg;
}

}  // namespace kelvo::config
