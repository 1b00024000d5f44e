// The keyboard stays with what holds it, on an X server of the test's own with openbox, the
// stand-in daemon and a real shell standing in a folder: the keys of the viewer card's editor
// and its bars (the find bar's query, go to line, a caret added below, the next occurrence),
// the name field of the Files panel's New file and New folder buttons, and the inspector's
// tree. Each road types a shell command that would leave a marker file and Return: the element
// takes it, and the shell runs nothing.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/l10n/messages.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;
namespace ed = vexa::editor;

// What would leave the marker in the shell's folder, typed with the Return after it.
const std::string command = " touch marker";

// A road run whose shell stands in a folder of the home with a file of sixty lines.
struct keepRun : roadRun {
  keepRun() {
    dir = f.tmp.path() + "/home/proj";
    EXPECT_TRUE(base::MkdirAll(dir, 0755));
    text = "alpha beta\nsecond line\nwe never touch marker files\nalpha again\n";
    for (int i = 5; i <= 60; i++) text += "line " + std::to_string(i) + "\n";
    EXPECT_TRUE(base::WriteFile(dir + "/notes.txt", text));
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
  bool marked() const { return std::filesystem::exists(dir + "/marker"); }
  // Whether the shell ran nothing since it was cleared: a line typed into it now comes out
  // after whatever reached it before, and its screen shows no other command.
  bool shellRanNothing(App& a, const std::string& window, std::string& why) {
    // The viewer card floats over the pane's middle: the click goes near its left edge.
    bool took = false;
    for (int i = 0; i < 3 && !took; i++) {
      RectF at;
      if (!waitFor([&] { return (at = terminalOf(a, pane)).W > 0; })) break;
      if (!clickAt(window, at.X + 30, at.Y + at.H / 2)) break;
      took = base::testutil::Eventually([&] { return ask<std::string>([&] { return a.focusNow; }) == pane; }, 20s);
    }
    if (!took) {
      why = "the terminal took no click";
      return false;
    }
    const std::string said = "road-" + std::to_string(++checks);
    if (!typeLine(window, "echo " + said)) return false;
    const bool echoed = waitFor([&] { return rowStarting(a, pane, said) == said; });
    const std::string screen = screenOf(a, pane);
    why = screen;
    const bool ran = marked() || screen.find("touch") != std::string::npos || screen.find("not found") != std::string::npos;
    typeLine(window, "clear");
    waitFor([&] { return rowStarting(a, pane, said).empty(); });
    return echoed && !ran;
  }
  std::string dir, text, pane;
  int checks = 0;
};

// The editor's state of the session's viewer card.
ed::State* editorOf(App& a, const std::string& session) {
  auto it = a.side.views.find(session);
  if (it == a.side.views.end() || !it->second.file || !it->second.file->st) return nullptr;
  return it->second.file->st.get();
}

TEST(KeepRoad, TheViewersEditorAndItsBarsKeepTheKeyboard) {
  vexa::gtkb::testing::runOnDisplay("KeepRoadEditor", true, false, {}, std::chrono::minutes(4));
}
TEST(DesktopScenario, DISABLED_KeepRoadEditor) {
  keepRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1240, 780);
    const std::string session = r.sessionIn(a, window);
    ASSERT_FALSE(session.empty());
    ASSERT_TRUE(press(window, "super+alt+e"));
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.pr.Side; }) == "files"; }));
    auto buffer = [&] {
      return ask<std::string>([&] {
        ed::State* st = editorOf(a, session);
        return st ? st->Buffer->String() : std::string();
      });
    };
    bool opened = false;
    for (int i = 0; i < 3 && !opened; i++) {
      RectF row;
      ASSERT_TRUE(waitFor([&] { return (row = fileRow("notes.txt")).W > 0; })) << "the tree";
      ASSERT_TRUE(clickOn(window, row));
      opened = base::testutil::Eventually([&] { return buffer() == r.text; }, 20s);
    }
    ASSERT_TRUE(opened) << "the file in the editor";
    RectF shown;
    ASSERT_TRUE(waitFor([&] { return (shown = nodeBounds("alpha beta", true)).W > 0; })) << "the editor's text";
    const int64_t phrase = static_cast<int64_t>(r.text.find(command));
    const int64_t again = static_cast<int64_t>(r.text.find("alpha again"));

    struct step {
      const char* what;
      std::vector<std::string> keys;  // xdotool's key names, pressed with the caret at the start
      bool typed;                     // the command and Return typed after them
      std::function<std::string(ed::State&)> wrong;  // what is amiss, or empty
      std::string back;               // the key that puts it back, until the text is as it was
    };
    const std::vector<step> steps = {
        {"the find bar's query", {"super+f"}, true,
         [&](ed::State& st) -> std::string {
           const ed::Selection s = st.Selection();
           if (!st.ed.find.open || st.ed.find.query != command) return "query \"" + st.ed.find.query + "\"";
           if (s.Start() != phrase || s.End() != phrase + static_cast<int64_t>(command.size())) {
             return "selected " + std::to_string(s.Start()) + ".." + std::to_string(s.End());
           }
           return {};
         },
         "Escape"},
        {"go to line 50", {"ctrl+g", "5", "0", "Return"}, false,
         [&](ed::State& st) -> std::string {
           if (st.CursorPos().Line != 49) return "on line " + std::to_string(st.CursorPos().Line + 1);
           return {};
         },
         ""},
        {"a caret added below", {"alt+super+Down"}, true,
         [&](ed::State& st) -> std::string {
           const std::string b = st.Buffer->String();
           const size_t first = b.find(command), second = first == std::string::npos ? first : b.find(command, first + 1);
           if (st.Selections().size() != 2) return std::to_string(st.Selections().size()) + " carets";
           if (second == std::string::npos || b.find("second line") == std::string::npos) return "the text: " + b.substr(0, 80);
           return {};
         },
         "ctrl+z"},
        {"the next occurrence", {"super+d", "super+d"}, false,
         [&](ed::State& st) -> std::string {
           const std::vector<ed::Selection> s = st.Selections();
           if (s.size() != 2 || s[0].Start() != 0 || s[0].End() != 5 || s[1].Start() != again || s[1].End() != again + 5) {
             return std::to_string(s.size()) + " selections";
           }
           return {};
         },
         ""},
    };
    for (const step& s : steps) {
      SCOPED_TRACE(s.what);
      // A click in the text gives the editor the keyboard, and Super+Home puts one caret at the
      // start.
      ASSERT_TRUE(waitFor([&] { return (shown = nodeBounds("alpha beta", true)).W > 0; })) << "the editor's text";
      ASSERT_TRUE(clickAt(window, shown.X + 80, shown.Y + 8));
      ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return editorOf(a, session) && editorOf(a, session)->Focused(); }); }));
      ASSERT_TRUE(press(window, "super+Home"));
      std::string at;
      ASSERT_TRUE(waitFor([&] {
        at = ask<std::string>([&] {
          ed::State* st = editorOf(a, session);
          if (!st) return std::string("no editor");
          if (st->Focused() && st->Selections().size() == 1 && st->CursorPos().Line == 0) return std::string();
          return "focused " + std::to_string(st->Focused()) + ", " + std::to_string(st->Selections().size()) +
                 " carets, line " + std::to_string(st->CursorPos().Line + 1);
        });
        return at.empty();
      })) << "the editor has the keyboard: " << at;
      std::vector<std::string> cmds;
      for (const std::string& k : s.keys) {
        cmds.push_back("key");
        cmds.push_back(k);
      }
      ASSERT_TRUE(xdo(window, cmds));
      if (s.typed) {
        ASSERT_TRUE(xdo(window, {"type", "--delay", "30", command}));
        ASSERT_TRUE(xdo(window, {"key", "Return"}));
      }
      std::string wrong;
      EXPECT_TRUE(waitFor([&] {
        wrong = ask<std::string>([&] {
          ed::State* st = editorOf(a, session);
          return st ? s.wrong(*st) : std::string("no editor");
        });
        return wrong.empty();
      })) << wrong;
      EXPECT_EQ(ask<size_t>([&] { return panesShown(a).size(); }), 1u) << "no pane was split off";
      // Back as it was, by the keys a person would press: the bar closed, the typing undone.
      if (!s.back.empty()) {
        ASSERT_TRUE(press(window, s.back));
        for (int i = 0; i < 6 && buffer() != r.text; i++) {
          const std::string was = buffer();
          ASSERT_TRUE(press(window, s.back));
          base::testutil::Eventually([&] { return buffer() != was; }, 5s);
        }
      }
      EXPECT_EQ(buffer(), r.text);
      std::string why;
      EXPECT_TRUE(r.shellRanNothing(a, window, why)) << why;
    }
  });
  EXPECT_EQ(rc, 0);
}

TEST(KeepRoad, TheFilesHeaderButtonsNameANewFileAndFolder) {
  vexa::gtkb::testing::runOnDisplay("KeepRoadNewFile", true, false, {}, std::chrono::minutes(3));
}
TEST(DesktopScenario, DISABLED_KeepRoadNewFile) {
  keepRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1240, 780);
    const std::string session = r.sessionIn(a, window);
    ASSERT_FALSE(session.empty());
    ASSERT_TRUE(press(window, "super+alt+e"));
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.pr.Side; }) == "files"; }));
    ASSERT_TRUE(waitFor([&] { return fileRow("notes.txt").W > 0; })) << "the tree";
    struct row {
      std::string button, made;
      bool folder;
    };
    // The name is the command itself: the field takes it whole, and its spaces at the ends go.
    const row rows[] = {{loc::FilesNewFile(), "touch marker", false}, {loc::FilesNewFolder(), "touch marker folder", true}};
    for (const row& w : rows) {
      SCOPED_TRACE(w.button);
      // The button where it is once the side has slid in: two reads agree. A click that still
      // met the neighbouring button opens the other field, which Escape closes, and the click
      // is made again, as a person would.
      const std::string op = w.folder ? "folder" : "file";
      auto opened = [&] { return ask<std::string>([&] { return a.side.files.edit ? a.side.files.edit->op : std::string(); }); };
      RectF button;
      bool named = false;
      for (int i = 0; i < 3 && !named; i++) {
        RectF was;
        ASSERT_TRUE(waitFor([&] {
          button = nodeBounds(w.button, false);
          const bool still = button.W > 0 && button.X == was.X && button.Y == was.Y &&
                             button.X + button.W <= ask<float>([&] { return a.winSeen.first; });
          was = button;
          return still;
        })) << labelsWith("New");
        ASSERT_TRUE(clickOn(window, button));
        base::testutil::Eventually([&] { return !opened().empty(); }, 10s);
        named = opened() == op;
        if (!named && !opened().empty()) {
          ASSERT_TRUE(press(window, "Escape"));
          ASSERT_TRUE(waitFor([&] { return opened().empty(); }));
        }
      }
      ASSERT_TRUE(named) << "the " << op << " name field, after a click at " << button.X << "," << button.Y;
      const std::string typed = w.folder ? command + " folder" : command;
      ASSERT_TRUE(xdo(window, {"type", "--delay", "30", typed}));
      EXPECT_TRUE(waitFor([&] {
        return ask<bool>([&] { return a.side.files.edit && a.side.files.edit->name == typed; });
      })) << "the field holds the name: " << ask<std::string>([&] { return a.side.files.edit ? a.side.files.edit->name : "no field"; });
      ASSERT_TRUE(xdo(window, {"key", "Return"}));
      const std::string path = r.dir + "/" + w.made;
      EXPECT_TRUE(waitFor([&] { return w.folder ? std::filesystem::is_directory(path) : std::filesystem::is_regular_file(path); }))
          << path;
      std::string why;
      EXPECT_TRUE(r.shellRanNothing(a, window, why)) << why;
    }
  });
  EXPECT_EQ(rc, 0);
}

// The inspector's tree as assistive technology reads it: the rows of its list, and the row
// that has the keyboard (a focused list stands for its selected row).
struct inspTree {
  RectF panel, first, focus, find;
  int rows = 0;
  std::string focused;
};
inspTree inspectorTree() {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<inspTree>([&] {
    inspTree t;
    const auto tree = v->AutomationTree().first;
    int list = -1;
    for (size_t i = 0; i < tree.Nodes.size(); i++) {
      const auto& n = tree.Nodes[i];
      if (n.Label == "Developer tools") t.panel = n.Bounds;
    }
    // The list is the node named so that has rows; a tab of the toolbar has the same name.
    for (size_t i = 0; i < tree.Nodes.size() && list < 0; i++) {
      if (tree.Nodes[i].Label != "Elements") continue;
      for (const auto& n : tree.Nodes) {
        if (n.Parent == static_cast<int>(i)) list = static_cast<int>(i);
      }
    }
    for (const auto& n : tree.Nodes) {
      if (list >= 0 && n.Parent == list) {
        if (t.rows++ == 0) t.first = n.Bounds;
      }
      if (n.ID == tree.Focus) {
        t.focused = n.Label;
        t.focus = n.Bounds;
      }
      if (n.Label == "Find" && t.panel.W > 0 && n.Bounds.X >= t.panel.X && n.Bounds.W > 0) t.find = n.Bounds;
    }
    return t;
  });
}

TEST(KeepRoad, TheInspectorsTreeKeepsTheKeyboard) {
  vexa::gtkb::testing::runOnDisplay("KeepRoadInspector", true, false, {"DRAVO_INSPECTOR=1"}, std::chrono::minutes(3));
}
TEST(DesktopScenario, DISABLED_KeepRoadInspector) {
  keepRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1240, 780);
    const std::string session = r.sessionIn(a, window);
    ASSERT_FALSE(session.empty());
    ASSERT_TRUE(press(window, "F12"));
    inspTree t;
    ASSERT_TRUE(waitFor([&] { return (t = inspectorTree()).rows > 1; })) << "the inspector's tree: " << labelsWith("");
    // A click on the first row gives the tree the keyboard, on that row.
    ASSERT_TRUE(clickAt(window, t.first.X + t.first.W / 2, t.first.Y + t.first.H / 2));
    EXPECT_TRUE(waitFor([&] { return (t = inspectorTree()).focus.W > 0 && t.focus.Y == t.first.Y; }))
        << "the keyboard is on \"" << t.focused << "\"";
    // Left folds the first element, the root, to its row alone, and Right opens it again; Down
    // moves to the next row. (The tree's length alone says nothing while the app still builds.)
    ASSERT_TRUE(press(window, "Left"));
    EXPECT_TRUE(waitFor([&] { return inspectorTree().rows == 1; }))
        << inspectorTree().rows << " rows; the keyboard is on \"" << inspectorTree().focused << "\"";
    ASSERT_TRUE(press(window, "Right"));
    EXPECT_TRUE(waitFor([&] { return inspectorTree().rows > 1; }))
        << "the keyboard is on \"" << inspectorTree().focused << "\"";
    ASSERT_TRUE(press(window, "Down"));
    EXPECT_TRUE(waitFor([&] { return (t = inspectorTree()).focus.W > 0 && t.focus.Y > t.first.Y; }))
        << "the keyboard is on \"" << t.focused << "\"";
    // The row with the keyboard shows the focused selection's colour, on either theme.
    // The window's own size: the app's view is narrower by the inspector's panel.
    const int ww = 1240, wh = 780;
    std::array<uint8_t, 3> px{};
    EXPECT_TRUE(waitFor([&] {
      t = inspectorTree();
      const shot sh = capture(window, ww, wh);
      if (sh.w == 0 || t.focus.W <= 0) return false;
      // Anywhere along the row's middle, between its letters.
      for (int x = static_cast<int>(t.focus.X); x < static_cast<int>(t.focus.X + t.focus.W); x++) {
        px = sh.at(x, static_cast<int>(t.focus.Y + t.focus.H / 2));
        const bool dark = px[0] == 0x0f && px[1] == 0x3a && px[2] == 0x66;
        const bool light = px[0] == 0xcf && px[1] == 0xe8 && px[2] == 0xfc;
        if (dark || light) return true;
      }
      return false;
    })) << "the focused row's colour at " << t.focus.X << "," << t.focus.Y << " " << t.focus.W << "x" << t.focus.H << ": "
        << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
    // Super+F opens the tree's find bar, whose field takes what is typed.
    ASSERT_TRUE(press(window, "super+f"));
    EXPECT_TRUE(waitFor([&] { return inspectorTree().find.W > 0; })) << "the inspector's find bar";
    ASSERT_TRUE(xdo(window, {"type", "--delay", "30", command}));
    ASSERT_TRUE(xdo(window, {"key", "Return"}));
    // The field's count says the query was searched for: it shows only for a query typed.
    EXPECT_TRUE(waitFor([] { return nodeBounds(vexa::l10n::Messages{}.NoMatches(), false).W > 0; })) << "the query's count";
    std::string why;
    EXPECT_TRUE(r.shellRanNothing(a, window, why)) << why;
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
