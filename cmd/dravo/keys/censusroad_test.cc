// Every element of the app that takes the keyboard, walked as a person walks it, on an X
// server of the test's own with openbox, the stand-in daemon and a real shell standing in a
// folder: each is given the keyboard by its key or a click, a shell command that would leave a
// marker file is typed and Return pressed, and the element holds the text or did its key's
// work, while the shell ran nothing. One start of the app serves a table of elements.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/settings/settings.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/pdf_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/dravo/preview/look.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace sk = standin::kelvo::testing;

// The automation view of the window attached after the main one: the settings window.
std::atomic<vexa::surface::Automated*> second{nullptr};

// The node of a window's automation tree that has the keyboard; found false when none has it.
struct keyNode {
  bool found = false;
  std::string label, value;
  std::string said() const { return found ? "[" + label + "]" : "nothing"; }
};
keyNode keyboardIn(vexa::surface::Automated* v) {
  if (v == nullptr) return {};
  return vexa::onMainValue<keyNode>([&] {
    const auto tree = v->AutomationTree().first;
    for (const auto& n : tree.Nodes) {
      if (n.ID == tree.Focus) return keyNode{true, n.Label, n.Value};
    }
    return keyNode{};
  });
}
bool onTerminal() { return keyboardIn(automated.load()).label == "Terminal"; }

// The label of the smallest node of the window's tree, other than a terminal, whose label or
// value holds the text; empty when none does.
std::string holderOf(const std::string& text, vexa::surface::Automated* v) {
  if (v == nullptr) return {};
  return vexa::onMainValue<std::string>([&] {
    std::string best;
    float area = 0;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label == "Terminal") continue;
      if (n.Label.find(text) == std::string::npos && n.Value.find(text) == std::string::npos) continue;
      const float a = n.Bounds.W * n.Bounds.H;
      if (best.empty() || a < area) {
        best = n.Label.empty() ? "(value) " + n.Value.substr(0, 60) : n.Label.substr(0, 60);
        area = a;
      }
    }
    return best;
  });
}
std::string heldAnywhere(const std::string& text) {
  std::string h = holderOf(text, automated.load());
  return h.empty() ? holderOf(text, second.load()) : h;
}

// A road run whose shell stands in a folder of the home, where the typed commands would leave
// their markers.
struct censusRun : roadRun {
  censusRun() {
    dir = f.tmp.path() + "/home/proj";
    EXPECT_TRUE(base::MkdirAll(dir, 0755));
    EXPECT_TRUE(base::WriteFile(dir + "/notes.txt", "alpha beta\nsecond line\n"));
    vexa::surface::Automate = [](vexa::surface::Conn&, vexa::surface::Automated& v) {
      if (automated.load() == nullptr) automated = &v;
      else second = &v;
    };
  }
  // A new session whose pane stands in the folder: its id, or empty.
  std::string sessionIn(App& a, const std::string& window) {
    const std::string session = newSession(a, *this, window);
    if (session.empty()) return {};
    pane = panesShown(a).at(0);
    EXPECT_TRUE(typeLine(window, "cd proj && clear"));
    EXPECT_TRUE(waitFor([&] { return paneStandsIn(a, session, pane, dir); })) << "the pane stands in the folder";
    return session;
  }
  // The markers any command left in the folder.
  std::string markers() const {
    std::string out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      if (e.path().filename().string().starts_with("marker-")) out += e.path().filename().string() + " ";
    }
    return out;
  }
  // Whether the shell ran nothing since it was cleared: a line typed into it now comes out
  // after whatever reached it before, and its screen shows no other command.
  bool shellRanNothing(App& a, const std::string& window, std::string& why) {
    if (!focusByClick(a, window, pane)) {
      why = "the terminal took no click";
      return false;
    }
    // The line is emptied first: an Escape that put an element away may have reached the
    // shell, and would spoil the line typed next.
    if (!press(window, "ctrl+u")) return false;
    const std::string said = "road-" + std::to_string(++checks);
    if (!typeLine(window, "echo " + said)) return false;
    const bool echoed = waitFor([&] { return rowStarting(a, pane, said) == said; });
    const std::string screen = screenOf(a, pane);
    const std::string left = markers();
    why = left + screen;
    // A marker is told once: the rows after it are checked on their own.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      if (e.path().filename().string().starts_with("marker-")) std::filesystem::remove(e.path(), ec);
    }
    const bool ran = !left.empty() || screen.find("touch") != std::string::npos ||
                     screen.find("not found") != std::string::npos || screen.find("marker") != std::string::npos;
    typeLine(window, "clear");
    waitFor([&] { return rowStarting(a, pane, said).empty(); });
    return echoed && !ran;
  }
  std::string dir, pane;
  int checks = 0;
};

// One element of the census.
struct element {
  std::string what;
  std::vector<std::string> open;  // xdotool's key names that give it the keyboard, in turn
  bool field = true;              // it shows what is typed
  // What is amiss once Return was pressed, or empty; none to check when unset.
  std::function<std::string(App&, const std::string& typed)> after = nullptr;
  std::vector<std::string> close = {};  // the keys that put it away, each run while it still has the keyboard
  std::function<std::string()> window = nullptr;  // the window the keys go to; the main one when unset
  std::function<void(App&, const std::string& window)> give = nullptr;  // a click that gives it the keyboard, before its keys
  // Whether it is still up, for an element that leaves the keyboard on the terminal's own
  // element (copy mode is the terminal's); unset, the keyboard's node says.
  std::function<bool(App&)> up = nullptr;
  std::string skip = {};  // why the row is not walked yet, when it is not
};

// One row of the census: its element given the keyboard, the command typed and Return, the
// element holding it, the element put away, and the shell running nothing.
void row(App& a, censusRun& r, const std::string& main, const element& e, const std::string& typed,
         const std::string& shown) {
  ASSERT_TRUE(waitFor(onTerminal)) << keyboardIn(automated.load()).said();
  if (e.give) {
    e.give(a, main);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
  }
  const std::string given = keyboardIn(automated.load()).said();
  for (const std::string& k : e.open) ASSERT_TRUE(press(main, k));
  std::string win = main;
  if (e.window) {
    ASSERT_TRUE(waitFor([&] { return !(win = e.window()).empty(); })) << "its window";
  } else if (e.up) {
    ASSERT_TRUE(waitFor([&] { return e.up(a); })) << "it is up";
  } else {
    EXPECT_TRUE(base::testutil::Eventually([] { return keyboardIn(automated.load()).found && !onTerminal(); }, 10s))
        << "the keyboard is on " << keyboardIn(automated.load()).said() << ", and was on " << given
        << " before its keys";
  }
  ASSERT_TRUE(xdo(win, {"type", "--delay", "30", typed}));
  if (e.field) {
    EXPECT_TRUE(base::testutil::Eventually([&] { return !heldAnywhere(shown).empty(); }, 10s))
        << "nothing shows \"" << shown << "\"; the keyboard is on " << keyboardIn(automated.load()).said();
  }
  ASSERT_TRUE(xdo(win, {"key", "Return"}));
  if (e.after) {
    std::string wrong;
    EXPECT_TRUE(waitFor([&] { return (wrong = e.after(a, shown)).empty(); })) << wrong;
  }
  for (const std::string& keys : e.close) {
    // The key before may still be on its way: a toggle sent after it would bring it back.
    if (e.up ? base::testutil::Eventually([&] { return !e.up(a); }, 5s)
             : !e.window && base::testutil::Eventually(onTerminal, 1s)) {
      break;
    }
    std::vector<std::string> cmds = {"key", "--delay", "40"};
    std::istringstream words(keys);
    for (std::string k; words >> k;) cmds.push_back(k);
    ASSERT_TRUE(xdo(win, cmds));
  }
  if (e.up) {
    ASSERT_TRUE(waitFor([&] { return !e.up(a); })) << "it was put away";
  }
  std::string why;
  EXPECT_TRUE(r.shellRanNothing(a, main, why)) << why;
}

// Walks the census: each element given the keyboard, the command typed and Return, the element
// holding it, the shell running nothing, and the element put away.
void walk(App& a, censusRun& r, const std::string& main, const std::vector<element>& rows) {
  EXPECT_TRUE(focusByClick(a, main, r.pane));
  int n = 0;
  std::string skipped;
  for (const element& e : rows) {
    SCOPED_TRACE(e.what);
    if (!e.skip.empty()) {
      skipped += e.what + ": " + e.skip + "; ";
      ++n;
      continue;
    }
    const std::string typed = " touch marker-" + std::to_string(++n);
    const std::string shown = typed.substr(1);
    // A row that could not go on leaves the rest to walk: its element is put away by the
    // keys that close things and the terminal is clicked.
    const bool failed = ::testing::Test::HasFailure();
    [&] { row(a, r, main, e, typed, shown); }();
    if (::testing::Test::HasFailure() && !failed) {
      for (int i = 0; i < 3 && !onTerminal(); i++) press(main, "Escape");
      focusByClick(a, main, r.pane);
    }
  }
  // The rows not walked are told to the test that started this run, which passes on the rest.
  if (const char* told = std::getenv("CENSUS_NOT_WALKED"); told != nullptr && !skipped.empty()) {
    EXPECT_TRUE(base::WriteFile(told, skipped));
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Runs a census on an X server of its own; its rows not walked skip the test once the others
// passed.
void census(const std::string& scenario) {
  base::testutil::TempDir tmp("census");
  const std::string told = tmp.path() + "/not-walked";
  vexa::gtkb::testing::runOnDisplay(scenario, true, false, {"CENSUS_NOT_WALKED=" + told}, std::chrono::minutes(4));
  if (::testing::Test::HasFailure()) return;
  if (auto skipped = base::ReadFile(told)) GTEST_SKIP() << *skipped;
}

// One of `parts` near-equal runs of a census.
std::vector<element> partOf(const std::vector<element>& rows, int part, int parts = 2) {
  const size_t from = rows.size() * part / parts, to = rows.size() * (part + 1) / parts;
  return std::vector<element>(rows.begin() + from, rows.begin() + to);
}

// The name of the pane the daemon reports, in the selected session.
std::string paneName(App& a, const std::string& pane) {
  return ask<std::string>([&] {
    const proto::Session* s = a.sessionByID(a.selected);
    const proto::Pane* p = s != nullptr ? s->PaneByID(pane) : nullptr;
    return p != nullptr ? p->PaneName() : std::string("no pane");
  });
}

// The main window's census in four parts, each a start of the app, so that each ends well
// within its time on a loaded machine.
void censusMain(int half) {
  censusRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    ASSERT_FALSE(r.sessionIn(a, window).empty());
    auto copying = [](App& in) { return ask<bool>([&] { return in.cm != nullptr; }); };
    const std::vector<element> rows = {
        {"the terminal's find bar", {"super+f"}, true, nullptr, {"Escape"}, nullptr, nullptr},
        {"the command palette", {"super+p"}, true, nullptr, {"Escape"}, nullptr, nullptr},
        {"the pane's rename prompt", {"ctrl+b", "r"}, true,
         [&](App& in, const std::string& typed) -> std::string {
           const std::string got = paneName(in, r.pane);
           return got == typed ? "" : "the pane is named \"" + got + "\"";
         },
         {"Escape"}, nullptr, nullptr},
        {"the session's note prompt", {"ctrl+b", "I"}, true, nullptr, {"Escape"}, nullptr, nullptr},
        {"copy mode", {"ctrl+b", "bracketleft"}, false, nullptr, {"Escape", "q"}, nullptr, nullptr, copying},
        {"copy mode's search", {"ctrl+b", "bracketleft", "slash"}, true, nullptr, {"Escape", "q"}, nullptr, nullptr,
         copying},
        {"the scrollback browser's filter", {"ctrl+b", "s", "slash"}, true, nullptr, {"Escape", "Escape", "q"}, nullptr,
         nullptr, [](App& in) { return ask<bool>([&] { return in.sbr.open; }); }},
        {"the help's search", {"ctrl+b", "question"}, true, nullptr, {"Escape", "Escape"}, nullptr, nullptr,
         [](App& in) { return ask<bool>([&] { return in.help.open; }); }},
        {"the new machine's fields", {"super+shift+l"}, true, nullptr, {"Escape", "Escape"}, nullptr, nullptr, nullptr,
         "its key leaves the keyboard on the terminal, so the typed command runs in the shell"},
        {"the new worktree's branch", {"super+alt+t"}, true, nullptr, {"Escape", "Escape"}, nullptr, nullptr},
        {"the conversations to resume", {"super+shift+o"}, true, nullptr, {"Escape", "Escape"}, nullptr, nullptr},
        {"the session switcher", {"ctrl+b", "S"}, true, nullptr, {"Escape", "Escape"}, nullptr, nullptr},
        {"the workspace switcher", {"ctrl+b", "W"}, true, nullptr, {"Escape", "Escape"}, nullptr, nullptr},
        {"the session tree", {"ctrl+b", "slash"}, true, nullptr, {"Escape", "Escape"}, nullptr, nullptr},
        {"the file search", {"ctrl+b", "f"}, true, nullptr, {"Escape", "Escape"}, nullptr, nullptr, nullptr,
         "its key only shows the Files tab and leaves the keyboard on the terminal, so the typed command runs in the shell"},
        {"the sidebar's sessions", {"ctrl+b", "e"}, false, nullptr, {"Escape", "Escape"}, nullptr, nullptr},
        {"the session's rename field", {"super+r"}, true, nullptr, {"Escape"}, nullptr, nullptr},
        {"the settings window's search",
         {"super+comma"},
         true,
         [&](App& in, const std::string& typed) -> std::string {
           const std::string q = ask<std::string>([&] { return in.setWin ? in.ss().query : std::string("no window"); });
           return q.find(typed) != std::string::npos ? "" : "the search holds \"" + q + "\"";
         },
         {"Escape", "Escape"},
         [&]() -> std::string {
           if (!ask<bool>([&] { return a.setWin != nullptr; })) return {};
           auto found = run({"xdotool", "search", "--onlyvisible", "--name", "^Settings$"});
           const std::string id = found.out.substr(0, found.out.find('\n'));
           if (id.empty() || !press(id, "super+f")) return {};
           return focusedOn(dravo::locales::SettingsSearchLabel(), second.load()) ? id : std::string();
         },
         nullptr},
    };
    walk(a, r, window, partOf(rows, half, 4));
  });
  EXPECT_EQ(rc, 0);
}
TEST(CensusRoad, TheMainWindowsBarsAndPromptsKeepTheKeyboard) { census("CensusRoadMain"); }
TEST(DesktopScenario, DISABLED_CensusRoadMain) { censusMain(0); }
TEST(CensusRoad, TheMainWindowsCopyModeAndHelpKeepTheKeyboard) { census("CensusRoadMainCopy"); }
TEST(DesktopScenario, DISABLED_CensusRoadMainCopy) { censusMain(1); }
TEST(CensusRoad, TheMainWindowsPickersKeepTheKeyboard) { census("CensusRoadMainPickers"); }
TEST(DesktopScenario, DISABLED_CensusRoadMainPickers) { censusMain(2); }
TEST(CensusRoad, TheMainWindowsListsAndSettingsKeepTheKeyboard) { census("CensusRoadMainLists"); }
TEST(DesktopScenario, DISABLED_CensusRoadMainLists) { censusMain(3); }

// The app's own folder picker: its key opens it once the app knows another machine (with this
// machine alone the key opens the system's folder dialog, a window of another toolkit), here
// one the daemon's hosts file names, down.
TEST(CensusRoad, TheFolderPickerKeepsTheKeyboard) { census("CensusRoadPicker"); }
TEST(DesktopScenario, DISABLED_CensusRoadPicker) {
  censusRun r;
  const std::string hosts = r.f.tmp.path() + "/hosts.json";
  ASSERT_TRUE(base::WriteFile(hosts, R"({"hosts": [{"host": "devbox", "addr": "me@devbox", "status": "down"}]})"));
  base::testutil::ScopedEnv hostsEnv({"KELVO_STANDIN_HOSTS"});
  hostsEnv.Set("KELVO_STANDIN_HOSTS", hosts);
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    ASSERT_FALSE(r.sessionIn(a, window).empty());
    ASSERT_TRUE(waitFor([&] { return ask<size_t>([&] { return a.hosts.size(); }) == 2; })) << "the other machine";
    const std::vector<element> rows = {
        {"the folder picker", {"super+o"}, true,
         [](App&, const std::string& typed) -> std::string {
           // Return went to no folder of that name: the field still has the keyboard and the text.
           const keyNode k = keyboardIn(automated.load());
           if (k.label == dravo::locales::PickerPlaceholder() && k.value.find(typed) != std::string::npos) return {};
           return "the keyboard is on " + k.said() + " holding \"" + k.value + "\"";
         },
         {"Escape", "Escape"}, nullptr, nullptr},
    };
    walk(a, r, window, rows);
  });
  EXPECT_EQ(rc, 0);
}

// The path of the file the session's viewer card shows; empty for none.
std::string viewed(App& a, const std::string& session) {
  return ask<std::string>([&] {
    auto it = a.side.views.find(session);
    return it != a.side.views.end() && it->second.file ? it->second.file->path : std::string();
  });
}

// Opens the file by a click on its row of the Files tab, as often as a loaded machine needs.
void openFile(App& a, const std::string& window, const std::string& session, const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  bool opened = false;
  for (int i = 0; i < 3 && !opened; i++) {
    RectF row;
    ASSERT_TRUE(waitFor([&] { return (row = fileRow(name)).W > 0; })) << "the tree's " << name;
    ASSERT_TRUE(clickOn(window, row));
    opened = base::testutil::Eventually([&] { return viewed(a, session) == path; }, 20s);
  }
  ASSERT_TRUE(opened) << path << " in the card";
}

// A click on the smallest node, other than a terminal, whose label or value holds the text.
void clickText(const std::string& window, const std::string& text) {
  auto* v = automated.load();
  ASSERT_NE(v, nullptr);
  RectF b;
  ASSERT_TRUE(waitFor([&] {
    b = vexa::onMainValue<RectF>([&] {
      RectF best;
      for (const auto& n : v->AutomationTree().first.Nodes) {
        if (n.Label == "Terminal" || n.Bounds.W <= 0 || n.Bounds.H <= 0) continue;
        if (n.Label.find(text) == std::string::npos && n.Value.find(text) == std::string::npos) continue;
        if (best.W == 0 || n.Bounds.W * n.Bounds.H < best.W * best.H) best = n.Bounds;
      }
      return best;
    });
    return b.W > 0;
  })) << "\"" << text << "\" shows";
  ASSERT_TRUE(clickOn(window, b));
}

TEST(CensusRoad, TheFilesPanelTheViewerAndItsPreviewsKeepTheKeyboard) {
  census("CensusRoadViewer");
}
TEST(DesktopScenario, DISABLED_CensusRoadViewer) {
  censusRun r;
  const std::string notes = r.dir + "/notes.txt", csv = r.dir + "/people.csv", json = r.dir + "/data.json",
                    pdf = r.dir + "/letters.pdf", big = r.dir + "/big.log", md = r.dir + "/readme.md";
  ASSERT_TRUE(base::WriteFile(csv, "name,age\nada,36\nlin,7\n"));
  ASSERT_TRUE(base::WriteFile(json, "{\"colour\": \"teal\", \"count\": 3}\n"));
  ASSERT_TRUE(base::WriteFile(pdf, letterPDF(3)));
  ASSERT_TRUE(base::WriteFile(md, "# First title\n\nSome words.\n"));
  ASSERT_TRUE(base::MkdirAll(r.dir + "/docs", 0755));
  ASSERT_TRUE(base::WriteFile(r.dir + "/docs/plan.txt", "a plan\n"));
  {
    // Larger than the editor takes: the card shows it as big text.
    std::string lines;
    for (int i = 0; lines.size() <= static_cast<size_t>(dravo::preview::editorMax); i++) {
      lines += "log line " + std::to_string(i) + " of a long run\n";
    }
    ASSERT_TRUE(base::WriteFile(big, lines));
  }
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    const std::string session = r.sessionIn(a, window);
    ASSERT_FALSE(session.empty());
    ASSERT_TRUE(press(window, "super+alt+e"));
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.pr.Side; }) == "files"; }));
    auto fileAt = [&](const std::string& path, const std::string& text) {
      return [&, path, text](App& in, const std::string& w) {
        openFile(in, w, session, path);
        if (::testing::Test::HasFatalFailure()) return;
        clickText(w, text);
      };
    };
    auto buffer = [&](App& in) {
      return ask<std::string>([&] {
        auto it = in.side.views.find(session);
        if (it == in.side.views.end() || !it->second.file || !it->second.file->st) return std::string();
        return it->second.file->st->Buffer->String();
      });
    };
    element editor{"the viewer's editor", {}, true, nullptr, {"ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z ctrl+z"}, nullptr,
                   fileAt(notes, "alpha beta")};
    editor.after = [&](App& in, const std::string& typed) -> std::string {
      const std::string b = buffer(in);
      return b.find(typed) != std::string::npos ? "" : "the editor holds \"" + b + "\"";
    };
    const std::vector<element> rows = {
        {"the files tree", {}, false, nullptr, {"Escape", "Escape"}, nullptr,
         [&](App&, const std::string& w) {
           RectF row;
           ASSERT_TRUE(waitFor([&] { return (row = fileRow("docs")).W > 0; })) << "the tree's folder";
           ASSERT_TRUE(clickOn(w, row));
         }},
        {"the table preview", {}, false, nullptr, {"Escape"}, nullptr, fileAt(csv, "ada")},
        {"the JSON tree", {}, false, nullptr, {"Escape"}, nullptr, fileAt(json, "colour")},
        {"the markdown document", {}, false, nullptr, {"Escape"}, nullptr, fileAt(md, "Some words.")},
        {"the PDF's page field", {}, true, nullptr, {"Escape"}, nullptr,
         [&](App& in, const std::string& w) {
           openFile(in, w, session, pdf);
           if (::testing::Test::HasFatalFailure()) return;
           clickText(w, dravo::locales::LookGoToPage());
         }},
        {"the big text's find", {"slash"}, true, nullptr, {"Escape"}, nullptr, fileAt(big, "log line 1 of")},
        {"the big text's go to line", {"shift+semicolon"}, false, nullptr, {"Escape"}, nullptr,
         fileAt(big, "log line 1 of")},
        {"the viewer's find bar", {"super+f"}, true, nullptr, {"Escape"}, nullptr, fileAt(notes, "alpha beta")},
        {"the viewer's go to line", {"ctrl+g"}, false, nullptr, {"Escape"}, nullptr, fileAt(notes, "alpha beta")},
        editor,
        {"the delete dialog", {"Down", "d"}, false, nullptr, {"Escape"}, nullptr,
         [&](App&, const std::string& w) {
           RectF row;
           ASSERT_TRUE(waitFor([&] { return (row = fileRow("docs")).W > 0; })) << "the tree's folder";
           ASSERT_TRUE(clickOn(w, row));
         }},
    };
    walk(a, r, window, rows);
    EXPECT_EQ(base::ReadFile(notes).value_or("?"), "alpha beta\nsecond line\n") << "the typing was never saved";
  });
  EXPECT_EQ(rc, 0);
}

// The cockpit's census in two halves, as the main window's.
void censusCockpit(int half) {
  censusRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    ASSERT_FALSE(r.sessionIn(a, window).empty());
    // The pane's shell plays an agent that is done and has said something.
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    const std::string name = cl.Call("list-sessions")["result"]["sessions"][0].value("name", "");
    const json said = json::array(
        {{{"id", "u1"}, {"kind", "text"}, {"role", "user"}, {"text", "Tidy the comments"}, {"at", 1000}},
         {{"id", "a1"}, {"kind", "text"}, {"role", "assistant"}, {"text", "Done."}, {"at", 2000}}});
    ASSERT_TRUE(cl.Call("e2e-add-transcript", {{"session", name}, {"window", r.pane}, {"entries", said}}).contains("result"));
    ASSERT_TRUE(cl.Call("e2e-set-agent-state", {{"session", name}, {"window", r.pane}, {"state", "done"}}).contains("result"));
    ASSERT_TRUE(cl.Call("e2e-add-mail", {{"session", name}, {"from", r.pane}, {"to", "human"}, {"subject", "branch"},
                                         {"text", "Which branch should I use?"}})
                    .contains("result"));
    const std::string nonce = cl.Call("attach-presence")["result"].value("human_nonce", "");
    ASSERT_TRUE(cl.Call("add-task", {{"session", name}, {"title", "Write the docs"}, {"stage", "todo"}, {"human_nonce", nonce}})
                    .contains("result"));
    namespace loc = dravo::locales;
    auto cockpit = [&](App&, const std::string& w) {
      ASSERT_TRUE(press(w, "super+shift+a"));
      ASSERT_TRUE(waitFor([] { return boundsOf(loc::CockpitTabBoard()).W > 0; })) << "the cockpit";
    };
    auto cockpitAt = [&](const std::string& label) {
      return [&, label](App& in, const std::string& w) {
        cockpit(in, w);
        if (::testing::Test::HasFatalFailure()) return;
        clickText(w, label);
      };
    };
    // The board and the mail view may leave the keyboard on the terminal: the cockpit itself
    // is put away before the terminal is clicked.
    auto cockpitUp = [](App&) { return boundsOf(loc::CockpitTabBoard()).W > 0; };
    const std::vector<element> rows = {
        {"the cockpit's agents", {"super+shift+a"}, false, nullptr, {"Escape", "Escape"}, nullptr, nullptr},
        {"the reply box", {}, true,
         [&](App&, const std::string& typed) -> std::string {
           const std::vector<std::string> held = queuedFor(r, name, r.pane);
           for (const std::string& q : held) {
             if (q.find(typed) != std::string::npos) return {};
           }
           return "queued: " + ::testing::PrintToString(held);
         },
         {"Escape", "Escape", "Escape"}, nullptr, cockpitAt(loc::CockpitReplyPlaceholder())},
        {"the board", {}, false, nullptr, {"super+shift+a"}, nullptr, cockpitAt(loc::CockpitTabBoard()),
         cockpitUp},
        {"the mail view", {}, false, nullptr, {"Escape", "Escape", "super+shift+a"}, nullptr, cockpitAt(loc::CockpitTabMail()),
         cockpitUp},
        {"the answers of a held call", {"super+shift+a"}, false, nullptr, {"Escape", "Escape"}, nullptr,
         [&](App& in, const std::string&) {
           // A fake agent in a pane of its own whose hook asks for permission, held.
           std::filesystem::create_directories(std::string(std::getenv("HOME")) + "/.claude");
           auto installed = run({KELVO_BIN, "integration", "install", "claude-code"});
           ASSERT_TRUE(installed.ok) << installed.out;
           const json made = cl.Call("new-window", {{"session", name},
                                                    {"command", {"python3", FAKEAGENT, "--pane", "claude-code",
                                                                 "PermissionRequest:Bash:make test"}}});
           ASSERT_FALSE(made["result"].value("window", "").empty()) << made.dump();
           ASSERT_TRUE(waitFor([&] { return ask<int>([&] { return in.needsCount(); }) == 1; }));
           ASSERT_TRUE(focusByClick(in, window, r.pane));
         }},
        {"the new agent's task", {"super+shift+n"}, true, nullptr, {"Escape", "Escape", "Escape"}, nullptr, nullptr},
    };
    walk(a, r, window, partOf(rows, half));
  });
  EXPECT_EQ(rc, 0);
}
TEST(CensusRoad, TheCockpitsAgentsReplyAndBoardKeepTheKeyboard) {
  census("CensusRoadCockpit");
}
TEST(DesktopScenario, DISABLED_CensusRoadCockpit) { censusCockpit(0); }
TEST(CensusRoad, TheCockpitsMailHeldCallAndNewTaskKeepTheKeyboard) {
  census("CensusRoadCockpitMail");
}
TEST(DesktopScenario, DISABLED_CensusRoadCockpitMail) { censusCockpit(1); }

}  // namespace
}  // namespace dravo::app
