// The settings window: the search and its words, opening and raising, the frame's search,
// Escape and apply, the values its pages compute, recording shortcuts, the keyboard, agents
// and hosts pages as drawn.

#include "cmd/dravo/settings/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <utility>

#include "base/file.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/standin_test.h"
#include "internal/dravo/actions/actions.h"
#include "internal/theme/registry.h"
#include "vexa/i18n/catalog.h"
#include "vexa/internal/platform/surface.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/harness_test.h"
#include "vexa/plugins/updater/session.h"
#include "vexa/plugins/updater/updater.h"
#include "vexa/app.h"
#include "vexa/window.h"

namespace dravo::app {
namespace {

namespace ui = vexa::ui;
namespace fs = std::filesystem;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

// --- Search ----------------------------------------------------------------------------------

TEST(SettingsSearch, Queries) {
  EXPECT_FALSE(searchResults("   ", {})) << "no words, no result";

  auto zoom = searchResults("zoom", {});
  ASSERT_TRUE(zoom);
  EXPECT_EQ((*zoom)["terminal"], std::vector<std::string>{loc::SetSize()}) << "through its words";
  const std::vector<std::string> zoomKeys = {actionTitle("pane.zoom"), actionTitle("text.bigger"),
                                             actionTitle("text.smaller"), actionTitle("text.reset")};
  for (const auto& t : zoomKeys) {
    const auto& got = (*zoom)["keyboard"];
    EXPECT_NE(std::find(got.begin(), got.end(), t), got.end()) << t;
  }

  // cmd finds every keyboard row whose keys use CmdOrCtrl, and so does the glyph.
  size_t withCmd = 0;
  for (const auto& a : actions::All) withCmd += std::string_view(a.Keys).find("CmdOrCtrl") != std::string_view::npos;
  for (const char* q : {"cmd", "⌘", "super"}) {
    auto got = searchResults(q, {});
    ASSERT_TRUE(got) << q;
    EXPECT_EQ((*got)["keyboard"].size(), withCmd) << q;
  }
  // An override counts instead of the default keys.
  auto moved = searchResults("f9", {{"pane.zoom", "F9"}});
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)["keyboard"], std::vector<std::string>{actionTitle("pane.zoom")});

  auto find = searchResults("find…", {});
  ASSERT_TRUE(find);
  EXPECT_FALSE(find->contains("keyboard")) << "Find… is indexed as Find";

  auto general = searchResults("general", {});
  ASSERT_TRUE(general);
  ASSERT_TRUE(general->contains("general"));
  EXPECT_TRUE((*general)["general"].empty()) << "the page title matches; no row does";

  auto dock = searchResults("dock count", {});
  ASSERT_TRUE(dock);
  EXPECT_EQ(*dock, (searchHitsMap{{"notifications", {loc::SetDockBadge()}}})) << "both words must occur";
}

TEST(SettingsSearch, TheTables) {
  EXPECT_EQ(settingsIndex().size(), 57u);
  EXPECT_EQ(actionWordsTable().size(), 40u);
  EXPECT_EQ(pageWordsTable().size(), 10u);
  ASSERT_EQ(settingsTabs().size(), 10u);
  for (const auto& t : settingsTabs()) {
    EXPECT_TRUE(pageWordsTable().contains(t.id)) << t.id;
    EXPECT_NE(t.icon, nullptr) << t.id;
  }
  EXPECT_EQ(settingsTabOf("nowhere").id, "general");
  EXPECT_TRUE(matches("Badge the Dock icon", {"dock", "badge"}));
  EXPECT_FALSE(matches("anything", {}));
}

TEST(SettingsSearch, DurationWords) {
  struct row {
    base::Duration d;
    std::string want;
  } rows[] = {
      {59s, loc::DurUnderMinute()},    {60s, loc::DurMinutes(1)},       {59min + 59s, loc::DurMinutes(59)},
      {90min, loc::DurHours(2)},       {89min, loc::DurHours(1)},       {47h + 59min, loc::DurHours(48)},
      {48h, loc::DurDays(2)},          {71h, loc::DurDays(2)},          {24h * 10 + 1h, loc::DurDays(10)},
  };
  for (const auto& r : rows) EXPECT_EQ(durationWords(r.d), r.want) << r.d.count();
}

// --- Values the pages compute ----------------------------------------------------------------

TEST(SettingsPages, Values) {
  EXPECT_FLOAT_EQ(roundTo(1.234, 100), 1.23f);
  EXPECT_FLOAT_EQ(roundTo(1.235001, 100), 1.24f);
  EXPECT_FLOAT_EQ(roundTo(1.12, 20), 1.10f);
  EXPECT_FLOAT_EQ(roundTo(1.13, 20), 1.15f);

  const std::vector<float> sizes = withValue({10, 11, 12, 13, 14, 15}, 13.5f);
  EXPECT_EQ(sizes, (std::vector<float>{10, 11, 12, 13, 13.5f, 14, 15}));
  EXPECT_EQ(withValue({1, 2, 3, 4}, 2.5f), (std::vector<float>{1, 2, 2.5f, 3, 4}));
  EXPECT_EQ(withValue({1, 2}, 2), (std::vector<float>{1, 2}));
  EXPECT_EQ(shortNumber(13.5f) + " px", "13.5 px");
  EXPECT_EQ(shortNumber(13), "13");
  // Six significant digits at most, the exponent form past them, as printf's %g gives.
  for (const auto& [v, want] : std::vector<std::pair<double, std::string>>{
           {13.123456, "13.1235"}, {0.1 + 0.2, "0.3"}, {1234567, "1.23457e+06"}, {0.00001, "1e-05"}, {-2.5, "-2.5"}}) {
    EXPECT_EQ(shortNumber(v), want) << v;
  }

  EXPECT_EQ(fontStored(loc::SetFontSystem()), "monospace");
  EXPECT_EQ(fontStored("JetBrainsMono Nerd Font Mono"), "");
  EXPECT_EQ(fontStored("Hack, Menlo"), "Hack, Menlo");
  EXPECT_EQ(fontShown(""), "JetBrainsMono Nerd Font Mono");
  EXPECT_EQ(fontShown("monospace"), loc::SetFontSystem());
  EXPECT_EQ(fontShown("Hack, Menlo"), "Hack, Menlo");
  const auto opts = fontOptions();
  ASSERT_GE(opts.size(), 2u);
  EXPECT_EQ(opts[1], loc::SetFontSystem());
  EXPECT_EQ(std::count(opts.begin(), opts.end(), "JetBrainsMono Nerd Font Mono"), 1);

  EXPECT_EQ(scrollbackChoices(4), (std::vector<int64_t>{0, 1, 4, 16, 64}));
  EXPECT_EQ(scrollbackChoices(8), (std::vector<int64_t>{0, 1, 4, 16, 64, 8})) << "a sixth, after them";
  EXPECT_EQ(envParts("A=b=c"), (std::pair<std::string, std::string>{"A", "b=c"}));
  for (auto [draft, ok] : std::vector<std::pair<std::string, bool>>{
           {"NAME=value", true}, {"_X1=", true}, {"1X=a", false}, {"=a", false}, {"A B=c", false},
           {"noequals", false}, {"A=b\nC=d", false}}) {
    EXPECT_EQ(validEnvEntry(draft), ok) << draft;
  }
  EXPECT_EQ(appIconName("dock"), loc::SetAppIconDock());
  EXPECT_EQ(appIconName("menubar"), loc::SetAppIconMenuBar());
  EXPECT_EQ(appIconName("other"), loc::SetAppIconBoth());
  EXPECT_EQ(adListDetail("easylist", "EasyList", "https://x"), loc::SetAdListEasylist());
  EXPECT_EQ(adListDetail("https://lists.example.org/a.txt", "lists.example.org", "https://lists.example.org/a.txt"),
            "https://lists.example.org/a.txt");
  EXPECT_EQ(languageName("system"), loc::SetLanguageSystem());
  EXPECT_EQ(languageName("ja"), "日本語");

  const base::WallTime now = base::WallTime{} + 1000h;
  EXPECT_EQ(versionLine("1.2", {}, now), "dravo 1.2" + loc::SetVersionNoUpdate());
  EXPECT_EQ(versionLine("1.2", {.enabled = true, .lastChecked = std::nullopt}, now), "dravo 1.2" + loc::SetVersionNotChecked());
  EXPECT_EQ(versionLine("1.2", {.enabled = true, .lastChecked = now - 10s}, now),
            "dravo 1.2" + loc::SetVersionLastChecked(loc::DurUnderMinute()));
}

TEST(SettingsPages, AdListsOverAFakeCatalog) {
  const std::vector<adblock::Source> catalog = {{"one", "One", "https://one.example/l"},
                                                {"two", "Two", "https://two.example/l"}};
  auto find = [&](std::string_view id) -> std::optional<adblock::Source> {
    for (const auto& s : catalog) {
      if (s.ID == id) return s;
    }
    if (id.starts_with("https://")) return adblock::Source{std::string(id), "mine.example", std::string(id)};
    return std::nullopt;
  };
  const std::vector<std::string> chosen = {"https://mine.example/x.txt", "two", "junk"};
  const auto rows = adListRowsFor(catalog, find, chosen);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].Name, "mine.example") << "an address after the catalog, named by its host";
  EXPECT_EQ(adListsAfter(rows, chosen, "one", true),
            (std::vector<std::string>{"one", "two", "https://mine.example/x.txt"}))
      << "row order; what was not found is dropped";
  EXPECT_EQ(adListsAfter(rows, chosen, "https://mine.example/x.txt", false), std::vector<std::string>{"two"});
  EXPECT_EQ(adListsAfter(rows, {"two"}, "two", false), std::vector<std::string>{}) << "empty, not absent";
}

TEST(SettingsPages, ThemeNamesAndOrder) {
  // Ids the registry does not know are named by themselves.
  for (auto [id, want] : std::vector<std::pair<std::string, std::string>>{
           {"some-theme__name", "Some Theme Name"}, {"Already Named", "Already Named"}, {"mixedCase", "mixedCase"},
           {"--", "--"}}) {
    EXPECT_EQ(themeName(id), want) << id;
  }

  kelvo::theme::EnsureRegistry();
  std::vector<std::string> ids = kelvo::theme::AvailableThemes();
  ASSERT_FALSE(ids.empty());
  ids.push_back("no-such-theme");
  for (bool dark : {false, true}) {
    const auto got = themesFor(ids, dark);
    ASSERT_EQ(got.size(), ids.size());
    EXPECT_EQ(got.back(), "no-such-theme") << "unknown darkness comes last";
    bool others = false;
    for (const auto& id : got) {
      auto [isDark, known] = kelvo::theme::ThemeIsDark(id);
      const bool mine = known && isDark == dark;
      if (!mine) others = true;
      EXPECT_FALSE(mine && others) << id << " after the other darkness";
    }
  }
}

// --- Recording shortcuts --------------------------------------------------------------------

TEST(SettingsKeys, Recording) {
  testing::scene sc;
  App& a = *sc.a;
  settingsState& st = a.ss();
  const std::string zoom = "pane.zoom";

  setRecording(a, zoom);
  EXPECT_TRUE(recordKey(a, zoom, 0, ui::KeyLetter('f')));
  EXPECT_EQ(st.notice, loc::SetShortcutNeedsMac()) << "a plain letter is refused";
  EXPECT_EQ(a.recording, zoom) << "and recording goes on";
  EXPECT_FALSE(recordKey(a, zoom, ui::ModCmd, ui::KeyUnknown)) << "a key without a name is not used";
  EXPECT_TRUE(recordKey(a, zoom, 0, ui::KeyF(5)));
  EXPECT_EQ(a.set.Shortcuts.at(zoom), "F5");
  EXPECT_TRUE(a.recording.empty());
  EXPECT_TRUE(st.notice.empty());

  // The default chord leaves no override.
  setRecording(a, "pane.split.down");
  EXPECT_TRUE(recordKey(a, "pane.split.down", ui::ModCmd | ui::ModShift, ui::KeyLetter('d')));
  EXPECT_FALSE(a.set.Shortcuts.contains("pane.split.down"));

  // A taken shortcut moves, and the notice says whose it was.
  setShortcut(a, zoom, "CmdOrCtrl+B");
  EXPECT_EQ(a.set.Shortcuts.at("sidebar.toggle"), "");
  EXPECT_EQ(a.set.Shortcuts.at(zoom), "CmdOrCtrl+B");
  EXPECT_EQ(st.notice, loc::SetShortcutTaken(actions::Label("CmdOrCtrl+B"), actionTitle("sidebar.toggle")));
  EXPECT_EQ(currentKeys(a.set.Shortcuts, "sidebar.toggle"), "");

  // Delete on an action without a default leaves nothing behind; on one with a default it
  // unbinds it.
  a.set.Shortcuts.clear();
  setRecording(a, "layout.bsp");
  EXPECT_TRUE(recordKey(a, "layout.bsp", 0, ui::KeyDelete));
  EXPECT_TRUE(a.set.Shortcuts.empty());
  EXPECT_TRUE(a.recording.empty());
  setRecording(a, zoom);
  EXPECT_TRUE(recordKey(a, zoom, 0, ui::KeyBackspace));
  EXPECT_EQ(a.set.Shortcuts.at(zoom), "");
  // Escape stops and keeps it.
  setRecording(a, zoom);
  EXPECT_TRUE(recordKey(a, zoom, 0, ui::KeyEscape));
  EXPECT_TRUE(a.recording.empty());
  EXPECT_EQ(a.set.Shortcuts.at(zoom), "");
  // Ctrl and Alt are written in their order after the command key.
  setShortcut(a, zoom, "");
  setRecording(a, zoom);
  EXPECT_TRUE(recordKey(a, zoom, ui::ModAlt | ui::ModCtrl | ui::ModShift | ui::ModCmd, ui::KeyLetter('k')));
  EXPECT_EQ(a.set.Shortcuts.at(zoom), "CmdOrCtrl+Ctrl+Alt+Shift+K");

  EXPECT_TRUE(shortcutListed({}, "", zoom, "x", "y"));
  EXPECT_TRUE(shortcutListed({}, " ZOOM ", zoom, actionTitle(zoom), "Zoom pane"));
  EXPECT_TRUE(shortcutListed({{zoom, "CmdOrCtrl+K"}}, "⌘k", zoom, "x", "y")) << "by the glyphs of its keys";
  EXPECT_TRUE(shortcutListed({{zoom, "CmdOrCtrl+K"}}, "super+k", zoom, "x", "y")) << "by the names of its keys";
  EXPECT_FALSE(shortcutListed({}, "nothing", zoom, "x", "y"));
}

// --- The window ------------------------------------------------------------------------------

// The settings window's view on a headless window of its size, beside the real one.
struct settingsWin {
  explicit settingsWin(float h = 620, float w = 820)
      : win(
            [this](ui::Context& c) {
              pal = lookFor(c)->pal;
              settingsView(*s.a, c);
            },
            w, h) {}
  void frame(base::Duration after = 16ms) {
    win.clock.Advance(after);
    win.frame();
  }
  ui::node* keyed(std::string_view key) {
    return ui::testing::findNode(win.rt.c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  int shows(const std::string& text, ui::node* n = nullptr) {
    if (n == nullptr) n = win.rt.c.root;
    int k = n->ls.kind == ui::kindText && n->ls.text == text ? 1 : 0;
    for (ui::node* c = n->first; c; c = c->next) k += shows(text, c);
    return k;
  }
  void click(ui::node* n) {
    ASSERT_NE(n, nullptr);
    ASSERT_NE(n->st, nullptr);
    win.click(n->st->x + n->st->w / 2, n->st->y + n->st->h / 2);
  }
  // The navigation rows shown, by page id.
  std::vector<std::string> navRows() {
    std::vector<std::string> out;
    for (const auto& t : settingsTabs()) {
      ui::node* nav = keyed("nav");
      if (nav && ui::testing::findNode(nav, [&](ui::node* n) {
            const ui::ElementKey k = n->key.view();
            return k.kind() == ui::ElementKey::kText && k.text() == t.id;
          })) {
        out.push_back(t.id);
      }
    }
    return out;
  }
  // Presses a key and draws.
  void press(ui::Key k) {
    win.key(k);
    frame();
  }
  testing::scene s;
  palette pal;
  ui::testing::window win;
};

APP_TEST(SettingsWindow, OpeningOnAPageWhileOpenSwitchesAndRaises) {
  testing::scene s;
  App& a = *s.a;
  a.openSettings("");
  ASSERT_NE(a.setWin, nullptr);
  EXPECT_EQ(a.ss().page, "general");
  EXPECT_EQ(a.setWin->Title(), loc::SettingsTitle());
  auto first = a.setWin;
  first->Blur();
  a.openSettings("hosts");
  EXPECT_EQ(a.setWin, first) << "the same window";
  EXPECT_EQ(a.ss().page, "hosts");
  EXPECT_TRUE(s.until([&] { return first->IsFocused(); })) << "raised";
  a.closeSettings();
  ASSERT_TRUE(s.until([&] { return a.setWin == nullptr; }));
  a.openSettings("");
  EXPECT_EQ(a.ss().page, "hosts") << "the page last shown";
  a.closeSettings();
  ASSERT_TRUE(s.until([&] { return a.setWin == nullptr; }));
}

// The daemon line of the Advanced page names the running daemon as its handshake does: the
// version where the version goes, the process id in the brackets.
APP_TEST(SettingsWindow, TheDaemonLineNamesItsVersionAndProcess) {
  testing::standIn si;
  ASSERT_TRUE(si.daemon.Start());
  standin::kelvo::testing::Client made(si.socket());
  const auto hello = made.Hello();
  ASSERT_TRUE(hello.contains("result")) << hello.dump();
  const std::string pid = std::to_string(hello["result"].value("pid", int64_t{0}));
  const std::string version = hello["result"].value("daemon_version", std::string());
  ASSERT_NE(pid, "0");
  ASSERT_FALSE(version.empty());
  testing::scene s;
  App& a = *s.a;
  a.refreshService();
  ASSERT_TRUE(s.until([&] { return a.ss().service.known; }));
  EXPECT_EQ(a.ss().service.line(), loc::SvcRunning(pid, version, 0, 0));
  EXPECT_NE(a.ss().service.line().find("(pid " + pid + ")"), std::string::npos) << a.ss().service.line();
  // A language picked afterwards words the same line at once, with no new question.
  vexa::i18n::SetLocaleFunc([] { return std::string("ja"); });
  EXPECT_EQ(a.ss().service.line(), loc::Messages{"ja"}.SvcRunning(pid, version, 0, 0));
  EXPECT_NE(a.ss().service.line(), loc::Messages{"en"}.SvcRunning(pid, version, 0, 0));
  vexa::i18n::SetLocaleFunc(nullptr);
}

APP_TEST(SettingsWindow, OpeningReReadsKelvosFieldsWithoutWriting) {
  testing::scene s;
  App& a = *s.a;
  fs::create_directories(s.tmp.path() + "/cfg/kelvo");
  ASSERT_TRUE(base::WriteFile(s.tmp.path() + "/cfg/kelvo/config.toml",
                              "[appearance]\npreferred_shell = \"/bin/fish\"\n[daemon]\nresume_agents = \"off\"\n"));
  a.openSettings("shell");
  EXPECT_EQ(a.set.Shell, "/bin/fish");
  EXPECT_EQ(a.applied.Shell, "/bin/fish");
  EXPECT_EQ(a.set.ResumeAgents, "off");
  EXPECT_TRUE(a.set == a.applied) << "nothing to apply, so nothing is written";
  EXPECT_FALSE(fs::exists(settings::ConfigPath()));
  a.closeSettings();
  ASSERT_TRUE(s.until([&] { return a.setWin == nullptr; }));
}

// The pages' titles are kept while the language stands: another language shows in the
// navigation and the page's bar at the next frame, and so does the way back.
APP_TEST(SettingsWindow, PageTitlesFollowTheLanguage) {
  settingsWin f;
  f.s.a->ss().page = "terminal";
  f.frame();
  const std::string english = loc::PageTerminal(), other = loc::PageGeneral();
  const int shown = f.shows(english);
  EXPECT_GE(shown, 2) << "its navigation row and its bar";
  vexa::i18n::SetLocaleFunc([] { return std::string("ja"); });
  const std::string japanese = loc::PageTerminal(), otherJapanese = loc::PageGeneral();
  EXPECT_NE(japanese, english);
  f.frame();
  EXPECT_EQ(f.shows(japanese), shown);
  EXPECT_EQ(f.shows(english), 0);
  EXPECT_EQ(f.shows(otherJapanese), 1);
  vexa::i18n::SetLocaleFunc(nullptr);
  f.frame();
  EXPECT_EQ(f.shows(english), shown);
  EXPECT_EQ(f.shows(other), 1);
}

APP_TEST(SettingsWindow, SearchSwitchesPagesRevealsOnceAndSaysNoResults) {
  settingsWin f;
  App& a = *f.s.a;
  f.frame();
  EXPECT_EQ(f.navRows().size(), 10u);
  a.ss().query = "keybind";
  f.frame();
  EXPECT_EQ(a.ss().page, "keyboard") << "the only page with hits";
  EXPECT_EQ(f.navRows(), std::vector<std::string>{"keyboard"});
  EXPECT_FALSE(searchHits.empty());
  EXPECT_FALSE(searchReveal.empty()) << "the first hit is revealed";
  f.frame();
  EXPECT_TRUE(searchReveal.empty()) << "once per query and page";

  a.ss().query = "zzzqqq";
  f.frame();
  EXPECT_EQ(f.shows(loc::CommonNoResults()), 1);
  EXPECT_TRUE(f.navRows().empty());
  EXPECT_EQ(a.ss().page, "keyboard") << "the card keeps its page";

  a.ss().query.clear();
  f.frame();
  EXPECT_EQ(f.navRows().size(), 10u);
  EXPECT_EQ(a.ss().page, "keyboard");
}

// A page is built only while it shows, its preview terminal made when it first shows; the
// search reads the index, so it finds rows of pages that were never built.
APP_TEST(SettingsWindow, OnlyTheShownPageIsBuiltAndSearchFindsTheOthers) {
  settingsWin f;
  App& a = *f.s.a;
  a.ss().page = "general";
  f.frame();
  EXPECT_EQ(a.ss().preview, nullptr) << "the terminal page's preview waits for that page";
  a.ss().page = "terminal";
  f.frame();
  ASSERT_NE(f.keyed("page-terminal"), nullptr);
  EXPECT_NE(a.ss().preview, nullptr) << "made when its page first shows";
  for (const auto& t : settingsTabs()) {
    if (t.id != "terminal") {
      EXPECT_EQ(f.keyed("page-" + t.id), nullptr) << t.id << " is not built";
    }
  }
  const std::string label = loc::SetFocusFollowsMouse();
  EXPECT_EQ(f.keyed("row-" + label), nullptr);

  const std::optional<searchHitsMap> res = searchResults("niri", a.set.Shortcuts);
  ASSERT_TRUE(res);
  EXPECT_EQ(*res, (searchHitsMap{{"general", {label}}})) << "found on a page not built";
  a.ss().query = "niri";
  f.frame();
  EXPECT_EQ(a.ss().page, "general");
  EXPECT_NE(f.keyed("page-general"), nullptr);
  EXPECT_EQ(f.keyed("page-terminal"), nullptr) << "the page left is not built";
  EXPECT_NE(f.keyed("row-" + label), nullptr) << "the hit's row, built with its page";
  EXPECT_EQ(searchHits, std::set<std::string>{label});
}

// The rows of the shown page by their keys, in page order: the row element and whether it
// was built (a box of its height has no children); group titles with the title prefix.
struct pageRow {
  std::string label;
  ui::node* n = nullptr;
  bool built = false;
};
std::vector<pageRow> pageRowsOf(ui::node* page, std::string_view prefix = "row-") {
  std::vector<pageRow> out;
  std::function<void(ui::node*)> walk = [&](ui::node* n) {
    const ui::ElementKey k = n->key.view();
    if (k.kind() == ui::ElementKey::kText && k.text().starts_with(prefix)) {
      out.push_back({std::string(k.text().substr(prefix.size())), n, n->first != nullptr});
      return;
    }
    for (ui::node* c = n->first; c; c = c->next) walk(c);
  };
  if (page) walk(page);
  return out;
}

// The label of the row holding the keyboard focus, or empty.
std::string focusedRow(ui::testing::window& win) {
  ui::node* n = ui::testing::findNode(win.rt.c.root, [&](ui::node* m) { return m->id == win.rt.focused; });
  for (; n; n = n->parent) {
    const ui::ElementKey k = n->key.view();
    if (k.kind() == ui::ElementKey::kText && k.text().starts_with("row-")) return std::string(k.text().substr(4));
  }
  return {};
}

// At its top the Terminal page builds the rows reaching into the view and a margin below it;
// the others are boxes of their height. Once something takes the keyboard every row is built,
// and the rows in view stay where they were.
APP_TEST(SettingsWindow, RowsBelowTheViewAreBoxesUntilReached) {
  for (float h : {620.0f, 480.0f}) {
    SCOPED_TRACE(h);
    settingsWin f(h);
    App& a = *f.s.a;
    a.ss().page = "terminal";
    f.frame();
    f.frame();
    ui::node* page = f.keyed("page-terminal");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->st, nullptr);
    const float viewEnd = page->st->y + page->st->h;
    std::vector<pageRow> rows = pageRowsOf(page);
    ASSERT_GE(rows.size(), 14u);
    int built = 0;
    std::map<std::string, float> inView;
    for (const pageRow& r : rows) {
      ASSERT_NE(r.n->st, nullptr) << r.label;
      const float top = r.n->st->y;
      if (top < viewEnd) {
        EXPECT_TRUE(r.built) << r.label << " reaches into the view";
        inView[r.label] = top;
      }
      if (!r.built) continue;
      built++;
      EXPECT_LT(top, viewEnd + h / 3) << r.label << " lies beyond the margin";
    }
    EXPECT_LT(built, static_cast<int>(rows.size())) << "rows below the view are boxes";
    EXPECT_EQ(a.ss().rows.built, built);
    EXPECT_EQ(a.ss().rows.boxed, static_cast<int>(rows.size()) - built);
    // Group titles go the same way: those in the view are built, one below it is a box.
    const std::vector<pageRow> titles = pageRowsOf(page, "title-");
    ASSERT_GE(titles.size(), 4u);
    for (const pageRow& t : titles) {
      ASSERT_NE(t.n->st, nullptr) << t.label;
      if (t.n->st->y < viewEnd) {
        EXPECT_TRUE(t.built) << t.label << " reaches into the view";
      }
    }
    EXPECT_FALSE(titles.back().built) << "the last title lies below the view";

    a.ss().searchRef.Focus();
    f.frame();
    f.frame();
    rows = pageRowsOf(f.keyed("page-terminal"));
    for (const pageRow& r : rows) {
      EXPECT_TRUE(r.built) << r.label << " is built once the keyboard is in the window";
      if (auto it = inView.find(r.label); it != inView.end()) {
        EXPECT_NEAR(r.n->st->y, it->second, 0.01f) << r.label << " stays where it was";
      }
    }
    for (const pageRow& t : pageRowsOf(f.keyed("page-terminal"), "title-")) {
      EXPECT_TRUE(t.built) << t.label << " is built once the keyboard is in the window";
    }
  }
}

// The Terminal page's words are kept while the language stands and the size row's detail while
// its keys stay bound: rows built and boxed take another language at the next frame, and the
// detail a rebinding.
APP_TEST(SettingsWindow, TerminalPageWordsFollowTheLanguageAndKeys) {
  settingsWin f;
  App& a = *f.s.a;
  a.ss().page = "terminal";
  auto labels = [&] {
    std::vector<std::string> out;
    for (const pageRow& r : pageRowsOf(f.keyed("page-terminal"))) out.push_back(r.label);
    return out;
  };
  auto sizeDetail = [&] { return loc::SetSizeDetail(a.keys("text.bigger"), a.keys("text.smaller")); };
  f.frame();
  const std::vector<std::string> english = labels();
  ASSERT_GE(english.size(), 2u);
  EXPECT_EQ(english.front(), loc::SetFont()) << "built";
  EXPECT_EQ(english.back(), loc::SetTrackpadScroll()) << "boxed below the view";
  EXPECT_EQ(f.shows(sizeDetail()), 1);

  a.set.Shortcuts["text.bigger"] = "F9";
  f.frame();
  EXPECT_EQ(f.shows(sizeDetail()), 1) << "the rebound key";

  vexa::i18n::SetLocaleFunc([] { return std::string("ja"); });
  const std::string font = loc::SetFont(), trackpad = loc::SetTrackpadScroll();
  EXPECT_NE(font, english.front());
  f.frame();
  const std::vector<std::string> japanese = labels();
  ASSERT_EQ(japanese.size(), english.size());
  EXPECT_EQ(japanese.front(), font);
  EXPECT_EQ(japanese.back(), trackpad);
  EXPECT_EQ(f.shows(sizeDetail()), 1);
  vexa::i18n::SetLocaleFunc(nullptr);
  f.frame();
  EXPECT_EQ(labels(), english);
}

// Tab walks the rows of the page in their order, from the first row's control down to rows
// that started as boxes below the view, and scrolls the row it reaches into view.
APP_TEST(SettingsWindow, TabReachesRowsBelowTheViewInOrder) {
  settingsWin f;
  App& a = *f.s.a;
  a.ss().page = "terminal";
  f.frame();
  std::vector<std::string> order;
  for (const pageRow& r : pageRowsOf(f.keyed("page-terminal"))) order.push_back(r.label);
  const std::string target = loc::SetTrackpadScroll();
  ASSERT_EQ(order.back(), target);
  ASSERT_FALSE(pageRowsOf(f.keyed("page-terminal")).back().built) << "the last row starts as a box";

  // From the first row's control: the preview terminal above it keeps Tab for itself.
  ui::node* font = f.keyed("font");
  ASSERT_NE(font, nullptr);
  f.win.rt.focusNode(font);
  std::vector<std::string> visited{focusedRow(f.win)};
  for (int i = 0; i < 80 && (visited.empty() || visited.back() != target); i++) {
    f.press(ui::KeyTab);
    const std::string at = focusedRow(f.win);
    if (!at.empty() && (visited.empty() || visited.back() != at)) visited.push_back(at);
  }
  EXPECT_EQ(visited, order) << "every row, in the page's order";
  for (int i = 0; i < 30; i++) f.frame();
  ui::node* page = f.keyed("page-terminal");
  ui::node* row = f.keyed("row-" + target);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->first, nullptr) << "built";
  ui::node* at = ui::testing::findNode(row, [&](ui::node* m) { return m->id == f.win.rt.focused; });
  ASSERT_NE(at, nullptr) << "the focus is in the row";
  EXPECT_GE(at->st->y, page->st->y);
  EXPECT_LE(at->st->y + at->st->h, page->st->y + page->st->h + 0.5f) << "scrolled into view";
}

// A search hit on a row below the view is built, highlighted and scrolled into view.
APP_TEST(SettingsWindow, SearchRevealsARowBelowTheView) {
  settingsWin f;
  App& a = *f.s.a;
  a.ss().page = "terminal";
  f.frame();
  const std::string target = loc::SetTrackpadScroll();
  ASSERT_EQ(f.keyed("row-" + target)->first, nullptr) << "a box before the search";
  a.ss().query = target;
  f.frame();
  EXPECT_EQ(a.ss().page, "terminal");
  EXPECT_TRUE(searchHits.contains(target));
  for (int i = 0; i < 30; i++) f.frame();
  ui::node* page = f.keyed("page-terminal");
  ui::node* row = f.keyed("row-" + target);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->first, nullptr) << "built";
  EXPECT_NE(ui::testing::findNode(row, [](ui::node* n) {
              const ui::ElementKey k = n->key.view();
              return k.kind() == ui::ElementKey::kText && k.text() == "hit";
            }),
            nullptr)
      << "highlighted";
  EXPECT_GE(row->st->y, page->st->y);
  EXPECT_LE(row->st->y + row->st->h, page->st->y + page->st->h + 0.5f) << "scrolled into view";
}

// A row's control, whether one element or a group of them, sits at the row's right end on the
// label's line, clear of the label's side, or wraps below it at the row's start; it keeps its
// own width whatever the window's width.
APP_TEST(SettingsWindow, ARowsControlSitsRightOfItsLabelOrBelowIt) {
  struct control {
    std::string label, key;
  };
  const std::vector<control> controls{
      {loc::SetFont(), "font"},     {loc::SetSize(), "size"},       {loc::SetLineHeight(), "lh"},
      {loc::SetWeight(), "weight"}, {loc::SetLigatures(), "liga"}, {loc::SetShape(), "cursor"},
      {loc::SetBlink(), "blink"},   {loc::SetRightClick(), "rc"},  {loc::SetTrackpadScroll(), "trackpad"},
  };
  std::map<std::string, float> widths;
  for (float w : {820.0f, 700.0f}) {
    SCOPED_TRACE(w);
    settingsWin f(1600, w);
    f.s.a->ss().page = "terminal";
    f.frame();
    f.frame();
    for (const control& k : controls) {
      SCOPED_TRACE(k.label);
      ui::node* row = f.keyed("row-" + k.label);
      ASSERT_NE(row, nullptr);
      ASSERT_NE(row->first, nullptr) << "built";
      ui::node* label = ui::testing::findNode(row, [&](ui::node* n) { return n->ls.kind == ui::kindText && n->ls.text == k.label; });
      ui::node* ctl = ui::testing::findNode(row, [&](ui::node* n) {
        const ui::ElementKey key = n->key.view();
        return key.kind() == ui::ElementKey::kText && key.text() == k.key;
      });
      ASSERT_NE(label, nullptr);
      ASSERT_NE(ctl, nullptr);
      // The row's child holding the control: the control itself or its group.
      ui::node* side = ctl;
      while (side->parent != row) side = side->parent;
      ui::node* left = label;
      while (left->parent != row) left = left->parent;
      const ui::state& r = *row->st;
      const ui::state& l = *left->st;
      const ui::state& c = *side->st;
      const float rowLeft = r.x, rowRight = r.x + r.w;
      EXPECT_GT(c.w, 0);
      if (auto [at, first] = widths.emplace(k.label, c.w); !first) {
        EXPECT_NEAR(c.w, at->second, 0.5f) << "the control keeps its own width";
      }
      if (c.y < l.y + l.h) {
        EXPECT_NEAR(c.x + c.w, rowRight, 0.5f) << "at the row's right end";
        EXPECT_GE(c.x, l.x + l.w + 15.5f) << "clear of the label's side";
      } else {
        EXPECT_NEAR(c.x, rowLeft, 0.5f) << "wrapped to the row's start";
      }
    }
  }
}

// Rows left as boxes are still named to assistive technology: every row of the page is in the
// tree.
APP_TEST(SettingsWindow, RowsBelowTheViewStayInTheAccessibilityTree) {
  settingsWin f;
  App& a = *f.s.a;
  a.ss().page = "terminal";
  f.frame();
  ASSERT_GT(a.ss().rows.boxed, 0);
  const vexa::platform::AccessTree t = f.win.rt.accessTree();
  for (const pageRow& r : pageRowsOf(f.keyed("page-terminal"))) {
    EXPECT_TRUE(std::any_of(t.Nodes.begin(), t.Nodes.end(),
                            [&](const vexa::platform::AccessNode& n) { return n.Label == r.label; }))
        << r.label;
  }
}

APP_TEST(SettingsWindow, EscapeEmptiesTheSearchThenCloses) {
  settingsWin f;
  App& a = *f.s.a;
  a.openSettings("keyboard");
  ASSERT_NE(a.setWin, nullptr);
  f.frame();
  a.recording = "pane.zoom";
  f.press(ui::KeyEscape);
  f.frame();
  EXPECT_NE(a.setWin, nullptr) << "Escape while recording keeps the window";
  a.recording.clear();
  a.ss().query = "font";
  f.frame();
  f.press(ui::KeyEscape);
  EXPECT_TRUE(a.ss().query.empty());
  EXPECT_NE(a.setWin, nullptr);
  f.press(ui::KeyEscape);
  EXPECT_TRUE(f.s.until([&] { return a.setWin == nullptr; })) << "the second Escape closes";
}

APP_TEST(SettingsWindow, ASegmentAppliesWithinTheFrameAndSavesOnceSettled) {
  settingsWin f;
  App& a = *f.s.a;
  a.ss().page = "general";
  f.frame();
  f.frame();
  ui::node* newdir = f.keyed("newdir");
  ASSERT_NE(newdir, nullptr);
  ui::node* home = ui::testing::findNode(newdir, [](ui::node* n) { return n->ls.kind == ui::kindText && n->ls.text == loc::SetDirHome(); });
  f.click(home);
  f.frame();
  EXPECT_EQ(a.set.NewSessionDir, "home");
  EXPECT_EQ(a.applied.NewSessionDir, "home") << "applied in the same frame";
  f.s.sched.Advance(App::settleSave);
  auto text = base::ReadFile(settings::ConfigPath());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("new-session-directory = home"), std::string::npos) << *text;
}

// Segments that fill their row share it by their labels' characters, not their bytes: a
// label of two Japanese characters is as wide as one of two letters.
APP_TEST(SettingsWindow, FilledSegmentsShareTheRowByCharacters) {
  testing::scene s;
  const palette pal = ownLook(false)->pal;
  std::string value = "a";
  ui::testing::fieldWindow win([&](ui::Context& c) {
    ui::Row(c).Width(400).Children([&] { segmentedIn(c, pal, "seg", &value, {"a", "b"}, {"ab", "日本"}, true); });
  }, 400, 100);
  win.frame();
  win.frame();
  auto segmentOf = [&](const std::string& label) {
    ui::node* t = ui::testing::findNode(win.rt->c.root, [&](ui::node* n) { return n->ls.text == label; });
    return t != nullptr && t->parent != nullptr ? t->parent->Bounds().W : -1.0f;
  };
  const float latin = segmentOf("ab"), japanese = segmentOf("日本");
  ASSERT_GT(latin, 0);
  EXPECT_NEAR(latin, japanese, 0.5f);
}

APP_TEST(SettingsWindow, RestoreDefaultsShowsOnlyWithOverrides) {
  settingsWin f;
  App& a = *f.s.a;
  a.ss().page = "keyboard";
  f.frame();
  EXPECT_EQ(f.keyed("kb-reset"), nullptr);
  EXPECT_NE(f.keyed("kelvo-keys"), nullptr);
  a.set.Shortcuts["pane.zoom"] = "F9";
  f.frame();
  f.frame();
  ASSERT_NE(f.keyed("kb-reset"), nullptr);
  EXPECT_NE(f.keyed("undo"), nullptr) << "the changed row offers its default";
  f.click(f.keyed("kb-reset"));
  f.frame();
  EXPECT_TRUE(a.set.Shortcuts.empty());
  a.ss().filter = "zoom";
  f.frame();
  EXPECT_EQ(f.keyed("kelvo-keys"), nullptr) << "a filter hides the kelvo group";
}

APP_TEST(SettingsWindow, IntegrationButtonsByState) {
  settingsWin f;
  App& a = *f.s.a;
  a.ss().page = "agents";
  skillsState& sk = a.ss().skills;
  sk.loaded = true;
  sk.list = {{.Agent = "claude-code", .Name = "Claude Code", .Dir = "/x/.claude", .State = "missing"},
             {.Agent = "codex", .Name = "Codex", .Dir = "/x/.codex", .State = "outdated"},
             {.Agent = "pi", .Name = "Pi", .Dir = "/x/.pi", .State = "current"}};
  f.frame();
  f.frame();
  EXPECT_NE(f.keyed("approvals-install"), nullptr) << "Claude Code is missing";
  EXPECT_EQ(f.keyed("rm-claude-code"), nullptr);
  EXPECT_NE(f.keyed("in-claude-code"), nullptr);
  EXPECT_NE(f.keyed("rm-codex"), nullptr);
  EXPECT_NE(f.keyed("in-codex"), nullptr);
  EXPECT_NE(f.keyed("rm-pi"), nullptr);
  EXPECT_EQ(f.keyed("in-pi"), nullptr);
  EXPECT_EQ(f.shows(loc::SetSkillOutdated() + " · /x/.codex"), 1);
  sk.list.erase(sk.list.begin());
  f.frame();
  EXPECT_EQ(f.keyed("approvals-install"), nullptr) << "no entry is not missing";
}

APP_TEST(SettingsWindow, TheHostsPage) {
  settingsWin f;
  App& a = *f.s.a;
  a.ss().page = "hosts";
  f.frame();
  EXPECT_EQ(f.shows(loc::SetHostsNone()), 1);
  EXPECT_NE(f.keyed("host-add"), nullptr);
  a.hostAdd.addr = "user@a.b.c:22";
  f.frame();
  ui::node* name = f.keyed("host-name");
  ASSERT_NE(name, nullptr);
  EXPECT_NE(ui::testing::findNode(name, [](ui::node* n) { return n->label == loc::SetHostNamePlaceholder("a"); }),
            nullptr)
      << "the name the address gives";
  a.hostAdd.busy = true;
  f.frame();
  EXPECT_EQ(f.keyed("host-add"), nullptr) << "a spinner while it runs";

  auto h = testing::addRemote(a, "box", connReady);
  h->rep.Addr = "me@box";
  h->rep.Status = "no_kelvo";
  f.frame();
  EXPECT_EQ(f.shows(loc::SetHostsNone()), 0);
  EXPECT_NE(f.keyed("install"), nullptr);
  // The status line: muted, and in the danger colour once the connection failed.
  auto statusInk = [&] {
    ui::node* line = ui::testing::findNode(f.keyed("host-box"), [&](ui::node* n) {
      return n->ls.kind == ui::kindText && n->ls.text == a.hostStatus(*h);
    });
    return line != nullptr ? std::optional<ui::Color>(line->ts.color) : std::nullopt;
  };
  EXPECT_EQ(statusInk(), f.pal.textMuted);
  h->conn = connFailed;
  h->rep.Reason = "ssh: connect to host box port 22: Connection refused";
  f.frame();
  EXPECT_EQ(statusInk(), f.pal.danger);
  f.click(f.keyed("edit"));
  f.frame();
  EXPECT_EQ(a.hostEdit.editing, "box");
  EXPECT_EQ(a.hostEdit.addr, "me@box");
  f.frame();
  ui::node* editor = f.keyed("edit-box");
  ASSERT_NE(editor, nullptr) << "the editor stands in the row's place";
  EXPECT_NE(ui::testing::findNode(editor, [](ui::node* n) {
              const ui::ElementKey k = n->key.view();
              return k.kind() == ui::ElementKey::kText && k.text() == "edit-addr";
            }),
            nullptr);
  EXPECT_EQ(f.keyed("host-box"), nullptr);
  EXPECT_NE(f.keyed("edit-save"), nullptr);
  f.click(f.keyed("edit-save"));
  f.frame();
  EXPECT_TRUE(a.hostEdit.editing.empty()) << "an unchanged address just closes the editor";
  EXPECT_FALSE(a.hostEdit.busy);
}

APP_TEST(SettingsWindow, OpenAtLoginGoesToTheFramework) {
  settingsWin f(1600);  // the whole page, down to the startup group
  App& a = *f.s.a;
  a.ss().page = "general";
  f.frame();
  f.frame();
  f.click(f.keyed("login"));
  f.frame();
  EXPECT_TRUE(a.ss().loginOpen);
  int asked = 0;
  for (const auto& call : hb.Log().Calls()) asked += call.starts_with("SetOpenAtLogin on") ? 1 : 0;
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(a.set == a.applied) << "not a setting of the file";
}

// The font list's last row takes a family that is not listed, as typed and trimmed; the list
// then shows it first as the current one, and the row says it is not installed.
APP_TEST(SettingsWindow, TheFontListTakesATypedFamily) {
  settingsWin f;
  App& a = *f.s.a;
  a.ss().page = "terminal";
  f.frame();
  f.frame();
  searchMenu& m = a.searchMenuOf("font");
  // The labels of the list's rows as drawn, in order.
  auto rows = [&] {
    std::vector<std::string> out;
    ui::node* items = f.keyed("items");
    for (ui::node* n = items ? items->first : nullptr; n; n = n->next) {
      if (!n->label.empty()) out.push_back(n->label);
    }
    return out;
  };
  auto open = [&] {
    f.click(f.keyed("font"));
    f.frame();
    f.frame();
    ASSERT_TRUE(m.open);
  };
  auto query = [&](const std::string& q) {
    m.query = q;
    f.frame();
    f.frame();
  };

  open();
  const std::string family = "Nuvi Typed Mono";
  query("  " + family + " ");
  EXPECT_EQ(rows(), std::vector<std::string>{loc::SetUseFont(family)}) << "nothing listed holds it";
  query("mono");
  std::vector<std::string> shown = rows();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), loc::SetUseFont("mono")) << "the typed row comes last";
  EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string(appFont)), 1) << "after the listed matches";

  query(family);
  ui::node* use = ui::testing::findNode(f.win.rt.c.root, [&](ui::node* n) { return n->label == loc::SetUseFont(family); });
  f.click(use);
  f.frame();
  EXPECT_FALSE(m.open);
  EXPECT_EQ(a.set.FontFamily, family);
  EXPECT_EQ(a.applied.FontFamily, family) << "applied in the same frame";
  f.s.sched.Advance(App::settleSave);
  EXPECT_NE(base::ReadFile(settings::ConfigPath()).value_or("").find("font-family = " + family), std::string::npos);
  f.frame();
  EXPECT_EQ(f.shows(loc::SetFontMissing(family) + " " + loc::SetFontDetail()), 1) << "not installed here";

  // Open again: the family is the first row, and typed again in another case it is listed,
  // with no extra row.
  open();
  query("");
  shown = rows();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), family);
  EXPECT_EQ(m.hi, 0) << "the current row";
  query("nuvi TYPED mono");
  EXPECT_EQ(rows(), std::vector<std::string>{family});
}

// The application menu takes Super+F before a window's content does: while the settings
// window has the keyboard its Find goes to the settings search, not to a pane's find bar.
APP_TEST(SettingsWindow, TheMenusFindSearchesTheFocusedSettings) {
  settingsWin f;
  App& a = *f.s.a;
  a.openSettings("general");
  ASSERT_TRUE(f.s.until([&] { return a.settingsFocused(); }));
  f.frame();
  vexa::MenuItemPtr find = a.item("find.open");
  ASSERT_NE(find, nullptr);
  find->Click(*find, nullptr);
  EXPECT_TRUE(a.ss().findAsked);
  f.frame();
  f.frame();
  EXPECT_FALSE(a.ss().findAsked) << "taken by the window's next frame";
  EXPECT_TRUE(a.find.pane.empty()) << "no find bar opened behind it";
  ui::node* row = f.keyed("search");
  ASSERT_NE(row, nullptr);
  ui::node* in = ui::testing::findNode(row, [](ui::node* n) { return n->widget == "TextInput"; });
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(f.win.rt.focused, in->id) << "the search field has the keyboard";
  a.closeSettings();
  ASSERT_TRUE(f.s.until([&] { return a.setWin == nullptr; }));
}

namespace up = vexa::updater;

// The updater plugin in use for one test, as its own tests set it up: checks answered here
// ("no newer version"), a fake clock, its state file in a folder of the test's, and a front
// end that records the sessions it is asked to show. Tasks are threads joined at the end.
struct updaterInUse {
  updaterInUse() {
    saved = up::ops();
    up::services& o = up::ops();
    o.enabled = [this] { return enabled.load(); };
    o.check = [this](std::stop_token) -> base::Result<std::optional<up::release>> {
      checks++;
      return std::optional<up::release>();
    };
    o.appName = [] { return std::string("dravo"); };
    o.appVersion = [] { return std::string("1.0"); };
    o.locale = [] { return std::string("en_US"); };
    o.production = [] { return false; };
    o.clock = &clock;
    o.scheduler = &sched;
    o.stateDir = [this]() -> base::Result<std::string> { return dir.path(); };
    o.resourcesDir = o.stateDir;
    o.go = [this](std::function<void()> fn) {
      running++;
      std::lock_guard lock(mu);
      tasks.emplace_back([this, fn = std::move(fn)] {
        fn();
        running--;
      });
    };
    o.whenReady = [](std::function<void()>) {};  // no automatic checks: the clock never moves
    u = std::make_shared<up::updater>(up::Options{}, [this](std::shared_ptr<up::session> s) {
      std::lock_guard lock(mu);
      opened.push_back(std::move(s));
    });
    EXPECT_TRUE(u->setup());
  }
  ~updaterInUse() {
    if (auto s = u->currentSession()) s->close();
    std::vector<std::thread> all;
    {
      std::lock_guard lock(mu);
      all = std::move(tasks);
    }
    for (auto& t : all) t.join();
    up::active.store(nullptr);
    up::ops() = saved;
  }
  std::shared_ptr<up::session> lastOpened() {
    std::lock_guard lock(mu);
    return opened.empty() ? nullptr : opened.back();
  }
  up::state onDisk() {
    up::state st;
    auto data = base::ReadFile(dir.path() + "/updater.json");
    if (data) up::decodeState(*data, st);
    return st;
  }

  up::services saved;
  base::FakeClock clock;
  base::ManualScheduler sched{clock};
  base::testutil::TempDir dir{"dravo-updater"};
  std::atomic<bool> enabled{true};
  std::atomic<int> checks{0}, running{0};
  std::mutex mu;
  std::vector<std::thread> tasks;
  std::vector<std::shared_ptr<up::session>> opened;
  std::shared_ptr<up::updater> u;
};

APP_TEST(SettingsWindow, TheUpdateRowFollowsTheUpdater) {
  settingsWin f(2000);  // the whole general page, down to the updates group
  App& a = *f.s.a;
  a.ss().page = "general";

  // Without the plugin the row says this copy cannot update itself, and its button is inert.
  a.openSettings("general");
  EXPECT_EQ(a.ss().updates, updatePrefs{});
  f.frame();
  f.frame();
  f.click(f.keyed("check-updates"));
  f.frame();
  a.closeSettings();
  ASSERT_TRUE(f.s.until([&] { return a.setWin == nullptr; }));

  updaterInUse p;
  a.openSettings("general");
  EXPECT_EQ(a.ss().updates, (updatePrefs{.enabled = true, .automatic = true, .download = false, .lastChecked = std::nullopt}));
  f.frame();
  f.frame();
  const std::string version(vexa::App().Version());
  EXPECT_EQ(f.shows(versionLine(version, a.ss().updates, a.clock().WallNow())), 1);

  // A check by hand: the plugin's prompt opens, and its finished check reaches the version line
  // through the change listener.
  f.click(f.keyed("check-updates"));
  f.frame();
  ASSERT_TRUE(f.s.until([&] { return a.ss().updates.lastChecked.has_value(); }));
  EXPECT_EQ(*a.ss().updates.lastChecked, p.clock.WallNow());
  EXPECT_EQ(p.checks, 1);
  std::shared_ptr<up::session> shown = p.lastOpened();
  ASSERT_NE(shown, nullptr) << "a check by hand shows its prompt";
  ASSERT_TRUE(f.s.until([&] { return shown->Current().first.Title == p.u->texts().UpToDate; }));
  shown->Respond(shown->Current().first.Prompt, "ok", false);
  f.frame();
  EXPECT_EQ(f.shows(versionLine(version, a.ss().updates, a.clock().WallNow())), 1);

  // The toggles set the plugin's own choices, kept in its state file, not in the settings.
  f.click(f.keyed("auto-check"));
  f.frame();
  f.click(f.keyed("auto-download"));
  f.frame();
  ASSERT_TRUE(f.s.until([&] { return !a.ss().updates.automatic && a.ss().updates.download && p.running == 0; }));
  EXPECT_FALSE(up::AutomaticChecks());
  EXPECT_TRUE(up::AutomaticDownloads());
  const up::state disk = p.onDisk();
  EXPECT_EQ(disk.AutomaticChecks, std::optional<bool>(false));
  EXPECT_TRUE(disk.AutomaticDownloads);
  EXPECT_EQ(disk.LastCheck, p.clock.WallNow());
  EXPECT_TRUE(a.set == a.applied) << "not a setting of the file";

  // A build that cannot update itself says so on the next opening; closing drops the listener.
  a.closeSettings();
  ASSERT_TRUE(f.s.until([&] { return a.setWin == nullptr; }));
  EXPECT_FALSE(a.ss().dropUpdater);
  p.enabled = false;
  a.openSettings("general");
  EXPECT_FALSE(a.ss().updates.enabled);
  f.frame();
  EXPECT_EQ(f.shows(versionLine(version, a.ss().updates, a.clock().WallNow())), 1);
  EXPECT_NE(versionLine(version, a.ss().updates, a.clock().WallNow()).find(loc::SetVersionNoUpdate()),
            std::string::npos);
  a.closeSettings();
  ASSERT_TRUE(f.s.until([&] { return a.setWin == nullptr && p.running == 0; }));
}

}  // namespace
}  // namespace dravo::app
