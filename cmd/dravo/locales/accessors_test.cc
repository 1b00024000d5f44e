// The accessors: their parameters, the language they format in, plural choice and arguments
// that come back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "cmd/dravo/locales/locales.h"
#include "vexa/i18n/catalog.h"
#include "vexa/internal/l10n/l10n.h"

namespace dravo::locales {
namespace {

using Text = std::string_view;

// The record's placeholders first, then the others as the English text names them; numbers
// for "int" and plural arguments.
static_assert(std::is_same_v<decltype(&SvcRunning), std::string (*)(Text pid, Text version, int64_t, int64_t)>);
static_assert(std::is_same_v<decltype(&Messages::SvcRunning),
                             std::string (Messages::*)(Text, Text, int64_t, int64_t) const>);
static_assert(std::is_same_v<decltype(&HostUpdateTitle), std::string (*)(Text host, Text version)>);
static_assert(std::is_same_v<decltype(&HostNoSuchFile), std::string (*)(Text host, Text path)>);
static_assert(std::is_same_v<decltype(&HostLoad), std::string (*)(Text load, int64_t cores)>);
static_assert(std::is_same_v<decltype(&CompareKept), std::string (*)(int64_t, Text letter, Text session)>);
static_assert(std::is_same_v<decltype(&WorktreeRemoveDirty), std::string (*)(int64_t, Text path, Text branch)>);
static_assert(std::is_same_v<decltype(&WorkspaceTip), std::string (*)(int64_t, Text name)>);
static_assert(std::is_same_v<decltype(&WorkspaceEmptyTitle), std::string (*)(int64_t)>);
static_assert(std::is_same_v<decltype(&ActionGoToWorkspace), std::string (*)(Text n)>);
static_assert(std::is_same_v<decltype(&LookTableCapped), std::string (*)(Text count)>);
static_assert(std::is_same_v<decltype(&CockpitWorkedFor), std::string (*)(Text)>);
static_assert(std::is_same_v<decltype(&ToastCopied), std::string (*)()>);
static_assert(std::is_same_v<decltype(&FileManagerFiles), std::string (*)()>);
// Cursor positions are numbers for the language's digits; the other counts arrive as text.
static_assert(std::is_same_v<decltype(&CopyModeWhere), std::string (*)(int64_t line, int64_t lines, int64_t column)>);
static_assert(std::is_same_v<decltype(&FindCount), std::string (*)(Text selected, Text total)>);
static_assert(std::is_same_v<decltype(&KeysNest), std::string (*)(Text leader, Text key)>);
static_assert(std::is_same_v<decltype(&KeysTapeSkipped), std::string (*)(Text name, Text n)>);

// Each test chooses the shown language itself and leaves none behind.
class AccessorsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Init(); }
  void TearDown() override { vexa::i18n::SetLocaleFunc(nullptr); }
  static void Show(std::string tag) {
    vexa::i18n::SetLocaleFunc([tag] { return tag; });
  }
};

TEST_F(AccessorsTest, ArgumentsLandWhereTheTextNamesThem) {
  EXPECT_EQ(SvcRunning("4242", "0.9.1", 1, 2), "Running, version 0.9.1 (pid 4242) · 1 session, 2 panes");
  EXPECT_EQ(SvcRunning("4242", "0.9.1", 1, 4), "Running, version 0.9.1 (pid 4242) · 1 session, 4 panes");
  EXPECT_EQ(HostUpdateTitle("mini", "0.9"), "Install kelvo 0.9 on mini?");
  EXPECT_EQ(HostNoSuchFile("mini", "~/notes.md"), "There's no ~/notes.md on mini");
  EXPECT_EQ(HostVersionDetail("mini", "0.8", "0.9"),
            "mini runs kelvo 0.8, and this computer runs kelvo 0.9. Update kelvo there to see its sessions here.");
  EXPECT_EQ(HostLoad("1.5", 8), "Load 1.5 on 8 cores");
  // The parameter is time_, the placeholder stays "time".
  EXPECT_EQ(CockpitWorkedFor("3m 20s"), "Worked for 3m 20s");
  EXPECT_EQ(LookGoToTime("1:05"), "Go to 1:05");
  EXPECT_EQ(ToastGlobalShortcutFailed("⌃⌥Space", "taken"), "Couldn’t use ⌃⌥Space for the quick terminal: taken");
  EXPECT_EQ(SpawnCoresWorking(8, 3), "8 cores · 3 working");
  EXPECT_EQ(CockpitAskGive("Fix the build", "ada"), "Give Fix the build to ada?");
  EXPECT_EQ(CockpitSilentMessage("45s", "reading files"), "No report for 45s · reading files");
  EXPECT_EQ(LookSizeBytes("1.2 MB", "1,234,567"), "1.2 MB (1,234,567 bytes)");
  EXPECT_EQ(WorktreeRemoveDirty(1, "~/wt/fix", "fix"),
            "1 changed file in ~/wt/fix will be lost. Its branch fix stays, with its commits.");
}

TEST_F(AccessorsTest, LanguageOfTheCall) {
  // No current-language function: English.
  EXPECT_EQ(MenuQuitApp("dravo"), "Quit dravo");
  EXPECT_EQ(Shown().locale, "");
  Show("ja");
  EXPECT_EQ(MenuQuitApp("dravo"), "dravoを終了");
  EXPECT_EQ(Shown().locale, "ja");
  Show("zh-Hans");
  EXPECT_EQ(MenuQuitApp("dravo"), "退出 dravo");
  // The pseudo-locale transforms the English text but not the argument.
  Show("en-XA");
  EXPECT_EQ(MenuQuitApp("dravo"), "[Ǫûîţ dravo one]");
  EXPECT_EQ(ToastCopied(), "[Çöþîéð one]");

  EXPECT_EQ(Messages{"fr"}.MenuQuitApp("dravo"), "Quit dravo");
  EXPECT_EQ(Messages{"fr"}.SidebarMorePanes(2), "2 more panes");
  EXPECT_EQ(Messages{"zh-Hans-CN"}.MenuQuitApp("dravo"), "退出 dravo");
  EXPECT_EQ(Messages{"zh-CN"}.TrayOpen("dravo"), "打开 dravo");
  EXPECT_EQ(Messages{"ja-JP"}.TrayOpen("dravo"), "dravoを開く");
  EXPECT_EQ(Messages{"en"}.ActionSettings(), "Settings…");
  // The Finder keeps its name in every language's wording.
  for (auto [tag, want] : {std::pair{"en", "Show in Finder"}, {"ja", "Finderで表示"}, {"zh-Hans", "在“访达”中显示"}}) {
    Messages m{tag};
    EXPECT_EQ(m.CommonShowIn(m.FileManagerFinder()), want) << tag;
  }
#if !defined(__APPLE__)
  Show("ja");
  EXPECT_EQ(SessionRevealIn(FileManagerName()), "ファイルで表示");
  Show("en");
  EXPECT_EQ(SessionRevealIn(FileManagerName()), "Reveal in Files");
#endif
}

// Each language names the agents one way: in the menu, on the cockpit and as the Settings page.
TEST_F(AccessorsTest, AgentsHaveOneNamePerLanguage) {
  for (const char* tag : {"en", "ja", "zh-Hans"}) {
    Messages m{tag};
    EXPECT_EQ(m.PageAgents(), m.ActionAgents()) << tag;
    EXPECT_EQ(m.CockpitTitle(), m.ActionAgents()) << tag;
  }
}

TEST_F(AccessorsTest, Plurals) {
  struct Case {
    std::string tag;
    std::function<std::string(const Messages&)> call;
    std::string want;
  } cases[] = {
      {"en", [](auto& m) { return m.SidebarMorePanes(0); }, "0 more panes"},
      {"en", [](auto& m) { return m.SidebarMorePanes(1); }, "1 more pane"},
      {"en", [](auto& m) { return m.SidebarMorePanes(2); }, "2 more panes"},
      {"ja", [](auto& m) { return m.SidebarMorePanes(0); }, "ほか 0 個のペイン"},
      {"ja", [](auto& m) { return m.SidebarMorePanes(1); }, "ほか 1 個のペイン"},
      {"ja", [](auto& m) { return m.SidebarMorePanes(2); }, "ほか 2 個のペイン"},
      {"zh-Hans", [](auto& m) { return m.SidebarMorePanes(1); }, "另外 1 个窗格"},
      // The plain placeholder of the translation still prints the number.
      {"ja", [](auto& m) { return m.ConfirmCloseProjectDetail(1); }, "1 個のセッションと、そこで実行中のものが終了します。"},
      {"zh-Hans", [](auto& m) { return m.ConfirmCloseProjectDetail(1); }, "这会结束其中的 1 个会话，以及在其中运行的程序。"},
      {"en", [](auto& m) { return m.ConfirmCloseProjectDetail(1); }, "This ends its 1 session, with what runs in it."},
      {"en", [](auto& m) { return m.ConfirmQuitAllDetail(3); },
       "dravo keeps sessions running when it quits. This ends all 3 of them, with what runs in them."},
      {"en", [](auto& m) { return m.ToastConfigProblems(0); }, "Your config has 0 problems: see Settings › Advanced"},
      {"en", [](auto& m) { return m.WorkspaceTip(1, "main"); }, "Workspace main: 1 pane"},
      {"en", [](auto& m) { return m.PaneNarrowPick(1); }, "Select it to show it."},
      {"en", [](auto& m) { return m.DurDays(1); }, "1 day"},
      {"en", [](auto& m) { return m.DurHours(1); }, "1 h"},
      {"en", [](auto& m) { return m.CockpitMore(7); }, "7 more"},
      {"en", [](auto& m) { return m.CockpitEditLeft(1); },
       "Scroll through the edit to allow it: 1 line is not shown yet."},
      {"en", [](auto& m) { return m.CompareKept(1, "B", "fix-b"); },
       "Kept B, fix-b. Removed 1 other attempt. Its branch stays."},
      {"en", [](auto& m) { return m.CompareKept(2, "B", "fix-b"); },
       "Kept B, fix-b. Removed 2 other attempts. Their branches stay."},
      {"en", [](auto& m) { return m.HostQueued(1); }, "1 message waits for the link"},
      {"en", [](auto& m) { return m.HostQueued(3); }, "3 messages wait for the link"},
      {"en", [](auto& m) { return m.ViewerSaveMany(1); }, "Do you want to save the changes you made to 1 file?"},
      {"en", [](auto& m) { return m.LookEntries(2); }, "2 entries"},
      {"en", [](auto& m) { return m.SpawnDirty(4); }, "4 uncommitted files stay here"},
      // Numbers take the language's grouping, in plurals and in plain placeholders.
      {"en", [](auto& m) { return m.SidebarPanes(1000); }, "1,000 panes"},
      {"en", [](auto& m) { return m.AgoMinutes(1000); }, "1,000m"},
      {"ja", [](auto& m) { return m.PasteTooLarge(2048); }, "dravo がほかのマシンのペインにペーストできるのは 2,048 MB までです"},
      // A count given as text is printed as it is.
      {"en", [](auto& m) { return m.LookTableCapped("1,000"); }, "Shows the first 1,000 rows. The file has more."},
      {"en", [](auto& m) { return m.ActionGoToWorkspace("3"); }, "Go to workspace 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(Messages{c.tag}), c.want) << c.tag << ": " << c.want;
}

// The texts of keys, palette, copy mode and find: literal characters that look like syntax,
// counts given as text and the order of two-part arguments.
TEST_F(AccessorsTest, KeyboardOverlayTexts) {
  struct Case {
    std::string tag;
    std::function<std::string(const Messages&)> call;
    std::string want;
  } cases[] = {
      {"en", [](auto& m) { return m.CopyModeWhere(3, 1000, 7); }, "Line 3 of 1,000, column 7"},
      {"ja", [](auto& m) { return m.CopyModeWhere(3, 1000, 7); }, "1,000 行中 3 行目、7 列目"},
      {"zh-Hans", [](auto& m) { return m.CopyModeWhere(3, 1000, 7); }, "第 3 行，共 1,000 行，第 7 列"},
      // Counts as text read the same for one as for many, and are not regrouped.
      {"en", [](auto& m) { return m.KeysCalmOffHeld("1"); }, "Calm mode is off. It held 1 notifications."},
      {"en", [](auto& m) { return m.KeysTapeSkipped("demo", "1000"); },
       "Played demo. Commands only the TUI runs were left out: 1000."},
      {"en", [](auto& m) { return m.FindCount("2", "1000"); }, "2 of 1000"},
      {"en", [](auto& m) { return m.CopyModeYanked("1000"); }, "Copied 1000 characters."},
      {"ja", [](auto& m) { return m.ScrollbackCopied("1000"); }, "1000 文字をコピーしました。"},
      {"en", [](auto& m) { return m.KeysNest("Ctrl+A", "Ctrl+Q"); },
       "Every key goes to the pane now, Ctrl+A too. Press Ctrl+Q to leave."},
      // "%", straight quotes and a straight apostrophe before a letter are plain text.
      {"en", [](auto& m) { return m.KeysPaneWidth(); }, "Resize pane width (%)"},
      {"zh-Hans", [](auto& m) { return m.KeysPaneHeight(); }, "调整窗格高度 (%)"},
      {"en", [](auto& m) { return m.CopyModeNotFound("say \"hi\" {x} #"); }, "\"say \"hi\" {x} #\" is not in the pane."},
      {"en", [](auto& m) { return m.ScrollbackNoMarks(); },
       "This pane's shell does not mark its commands. Set up the kelvo shell integration to use the scrollback browser."},
      {"en", [](auto& m) { return m.PaletteNoConversations(); },
       "No conversations yet. Agents’ conversations show here after you set up the kelvo integration for them in "
       "Agents."},
      {"en", [](auto& m) { return m.PickerHint("⌘↩"); }, "↩ go in · ⌘↩ open the folder chosen"},
      {"en", [](auto& m) { return m.PaletteSettingsPage("Keyboard"); }, "Settings: Keyboard"},
      {"en", [](auto& m) { return m.DebugHeap() + " " + m.DebugGoroutines(); }, "Heap Threads"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(Messages{c.tag}), c.want) << c.tag << ": " << c.want;
}

TEST_F(AccessorsTest, TextArgumentsComeBackUnchanged) {
  for (std::string tag : {"en", "ja", "zh-Hans"}) {
    Messages m{tag};
    for (std::string v : {"{name}", "#", "it's", "'{x}'", "{count, plural, other {#}}"}) {
      EXPECT_NE(m.ConfirmCloseTitle(v).find(v), std::string::npos) << tag << " " << v;
      // Inside a plural case "#" of the value is no number sign.
      EXPECT_NE(m.WorkspaceTip(2, v).find(v), std::string::npos) << tag << " " << v;
    }
    // The question is split where its one NUL stands.
    std::string q = m.CockpitAskAllow(std::string_view("\0", 1));
    EXPECT_EQ(std::count(q.begin(), q.end(), '\0'), 1) << tag;
  }
  EXPECT_EQ(NotifyDoneBody("it's {agent}", "#"), "it's {agent} finished in #");
  EXPECT_EQ(FilesDeleteFileTitle("notes.txt"), "Delete “notes.txt”?");
  EXPECT_EQ(FilesCantReadFolder(), "Can't read the folder");
}

TEST_F(AccessorsTest, InitRegistersTheLanguagesAndTheFrameworkTexts) {
  Init();  // a second call does nothing
  EXPECT_EQ(Catalog()->Languages(), (std::vector<std::string>{"en", "ja", "zh-Hans"}));
  auto langs = vexa::i18n::Languages();
  ASSERT_GE(langs.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(langs.begin(), langs.begin() + 3), (std::vector<std::string>{"en", "ja", "zh-Hans"}));
  EXPECT_EQ(vexa::l10n::Messages{"ja"}.Undo(), "取り消す");
  EXPECT_NE(vexa::l10n::Messages{"zh-Hans"}.Undo(), vexa::l10n::Messages{"en"}.Undo());
  EXPECT_EQ(files().List(), (std::vector<std::string>{"en.json", "ja.json", "zh-Hans.json"}));
}

// Views call accessors on the UI thread while tasks call them on theirs, and the language
// may change meanwhile: every text is whole, in one of the two languages.
TEST_F(AccessorsTest, AnyThreadWhileTheLanguageChanges) {
  const std::string en = Messages{"en"}.SidebarMorePanes(3), ja = Messages{"ja"}.SidebarMorePanes(3);
  const std::string enQuit = Messages{"en"}.MenuQuitApp("dravo"), jaQuit = Messages{"ja"}.MenuQuitApp("dravo");
  std::atomic<int> bad{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        std::string a = SidebarMorePanes(3), b = MenuQuitApp("dravo"), c = ToastCopied();
        if ((a != en && a != ja) || (b != enQuit && b != jaQuit) || c.empty()) bad.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 2000; ++i) Show(i % 2 ? "ja" : "en");
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace dravo::locales
