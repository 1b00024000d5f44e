// The files panel and its card on an X server of the test's own, with the stand-in daemon and
// a real shell in a folder: the open panel follows files made by the pane's own shell and by
// another program, thousands at once included, keeping the keyboard's row and the scroll; a
// saved file's new size shows in the card's bar at once; a drawing too large to draw or to
// show as text is refused without pointing to a view the card does not have.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// Whether the tree shows a row of that name.
bool listed(const std::string& name) { return fileRow(name).W > 0; }

// The rows the tree's list node names, in order: the node of the most words, all of them
// names of this road's files (each holds a "-").
std::vector<std::string> rowsListed() {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<std::vector<std::string>>([&] {
    std::vector<std::string> best;
    size_t most = 0;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Bounds.W <= 0) continue;
      std::istringstream in(n.Label);
      std::vector<std::string> words;
      for (std::string w; in >> w;) words.push_back(w);
      if (words.size() < 4 || words.size() <= most) continue;
      if (!std::all_of(words.begin(), words.end(), [](const std::string& w) { return w.find('-') != std::string::npos; })) {
        continue;
      }
      most = words.size();
      best = words;
    }
    return best;
  });
}

// A road in a folder of the home: a new session whose shell went there, and the Files tab by
// its keys.
struct folderRoad {
  folderRoad(App& app, roadRun& run, std::string win, std::string folder)
      : a(app), r(run), window(std::move(win)), dir(std::move(folder)) {}
  App& a;
  roadRun& r;
  std::string window, dir, session, pane;

  void begin() {
    session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    pane = panesShown(a)[0];
    ASSERT_TRUE(typeLine(window, "cd " + dir.substr(dir.rfind('/') + 1)));
    ASSERT_TRUE(waitFor([&] { return paneStandsIn(a, session, pane, dir); })) << "the pane stands in the folder";
    ASSERT_TRUE(press(window, "super+alt+e"));
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.pr.Side; }) == "files"; }));
  }
  std::string cursor() {
    return ask<std::string>([&] { return a.side.files.cursor; });
  }
  // The listings of the folder asked for so far.
  int listings() {
    const std::string tail = dir + "\"";
    auto sent = r.sent.sent();
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const std::string& s) {
      return s.starts_with("fs.list ") && s.find(tail) != std::string::npos;
    }));
  }
};

TEST(SideRoad, TheOpenPanelFollowsItsFolder) { vexa::gtkb::testing::runOnDisplay("SideRoadFollow", true); }
TEST(DesktopScenario, DISABLED_SideRoadFollow) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir + "/a-dir", 0755));
  for (int i = 1; i <= 6; i++) ASSERT_TRUE(base::WriteFile(dir + "/c-0" + std::to_string(i) + ".txt", "c\n"));
  int rc = r.go([&](App& a) {
    folderRoad f(a, r, r.sized(a, 1280, 800), dir);
    f.begin();
    ASSERT_FALSE(f.session.empty());
    RectF last;
    ASSERT_TRUE(waitFor([&] { return (last = fileRow("c-06.txt")).W > 0; })) << "the tree";

    // A click below the rows gives the tree the keyboard; Down walks to c-03.txt.
    ASSERT_TRUE(clickAt(f.window, last.X + last.W / 2, last.Y + 26 * 3));
    const std::string chosen = dir + "/c-03.txt";
    for (int i = 0; i < 8 && f.cursor() != chosen; i++) {
      const std::string was = f.cursor();
      ASSERT_TRUE(press(f.window, "Down"));
      base::testutil::Eventually([&] { return f.cursor() != was; }, 10s);
    }
    ASSERT_EQ(f.cursor(), chosen);

    // A file made by the pane's own shell shows in the open panel.
    ASSERT_TRUE(focusByClick(a, f.window, f.pane));
    ASSERT_TRUE(typeLine(f.window, "touch zz-new.txt"));
    EXPECT_TRUE(waitFor([&] { return listed("zz-new.txt"); })) << "the shell's new file";

    // Seventeen made by another program show too, and the keyboard's row stays where it was.
    for (int i = 1; i <= 17; i++) {
      ASSERT_TRUE(base::WriteFile(dir + (i < 10 ? "/m-0" : "/m-") + std::to_string(i) + ".txt", "m\n"));
    }
    EXPECT_TRUE(waitFor([&] { return listed("m-01.txt") && listed("m-17.txt") && listed("zz-new.txt"); }))
        << "the other program's files";
    EXPECT_EQ(f.cursor(), chosen);

    // Three thousand files at once: the panel takes them in a few listings, and the window
    // still answers the keys: End goes to the last row, with the last of them above it.
    const int before = f.listings();
    for (int i = 0; i < 3000; i++) {
      char name[32];
      std::snprintf(name, sizeof name, "/t-%04d.txt", i);
      ASSERT_TRUE(base::WriteFile(dir + name, ""));
    }
    RectF folder;
    ASSERT_TRUE(waitFor([&] { return (folder = fileRow("a-dir")).W > 0; }));
    ASSERT_TRUE(clickOn(f.window, folder));
    EXPECT_TRUE(waitFor([&] {
      (void)press(f.window, "End");
      return listed("t-2999.txt") && listed("zz-new.txt");
    })) << "the end of the grown folder";
    EXPECT_EQ(f.cursor(), dir + "/zz-new.txt");
    EXPECT_LE(f.listings() - before, 40) << "the burst is taken in a few listings";

    // Scrolled up a little, the rows in view stay in view when files come above and among them.
    RectF shown;
    ASSERT_TRUE(waitFor([&] { return (shown = fileRow("zz-new.txt")).W > 0; }));
    ASSERT_TRUE(xdo(f.window, {"mousemove", "--window", f.window, "--sync", std::to_string(static_cast<int>(shown.X + shown.W / 2)),
                               std::to_string(static_cast<int>(shown.Y - 200)), "click", "--repeat", "5", "4"}));
    // The wheel's clicks may still be arriving when the first have moved the view: the rows
    // are read once they stay the same for several reads in a row.
    std::vector<std::string> inView;
    int same = 0;
    ASSERT_TRUE(waitFor([&] {
      std::vector<std::string> rows = rowsListed();
      same = rows == inView ? same + 1 : 0;
      inView = std::move(rows);
      return same >= 5 && inView.size() > 8 && inView.front().starts_with("t-") && !listed("zz-new.txt");
    })) << "scrolled: " << ::testing::PrintToString(inView);
    // One far above, one among the rows in view, below the first few.
    const std::string among = inView[4] + ".more";
    ASSERT_TRUE(base::WriteFile(dir + "/b-0.txt", ""));
    ASSERT_TRUE(base::WriteFile(dir + "/" + among, ""));
    EXPECT_TRUE(waitFor([&] { return listed(among); })) << "a new file among the rows in view";
    const std::vector<std::string> now = rowsListed();
    EXPECT_EQ(std::vector<std::string>(now.begin(), now.begin() + 5),
              std::vector<std::string>(inView.begin(), inView.begin() + 5))
        << "the scroll stays: " << ::testing::PrintToString(now);
  });
  EXPECT_EQ(rc, 0);
}

TEST(SideRoad, TheCardTellsTheSavedSizeAndOnlyItsOwnViews) {
  vexa::gtkb::testing::runOnDisplay("SideRoadCardWords", true);
}
TEST(DesktopScenario, DISABLED_SideRoadCardWords) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  const std::string small = dir + "/small.txt", huge = dir + "/huge.svg";
  ASSERT_TRUE(base::WriteFile(small, "hello\n"));
  // 95 MB of a drawing: its head is a drawing's, the rest a hole in the file.
  std::string head = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">\n<!--";
  head.resize(64 << 10, ' ');
  ASSERT_TRUE(base::WriteFile(huge, head));
  ASSERT_EQ(::truncate(huge.c_str(), 95LL << 20), 0);
  int rc = r.go([&](App& a) {
    folderRoad f(a, r, r.sized(a, 1280, 800), dir);
    f.begin();
    ASSERT_FALSE(f.session.empty());

    // The small text in the card: its bar tells 6 B; typed into and saved, the new size.
    RectF row;
    ASSERT_TRUE(waitFor([&] { return (row = fileRow("small.txt")).W > 0; })) << "the tree";
    ASSERT_TRUE(clickOn(f.window, row));
    auto buffer = [&] {
      return ask<std::string>([&] {
        auto it = a.side.views.find(f.session);
        auto v = it == a.side.views.end() ? nullptr : it->second.file;
        return v && v->path == small && v->st ? v->st->Buffer->String() : std::string();
      });
    };
    ASSERT_TRUE(waitFor([&] { return buffer() == "hello\n"; })) << "the file in the editor";
    ASSERT_TRUE(waitFor([&] { return nodeBounds("6 B", false).W > 0; })) << "the size in the card's bar";
    RectF text;
    ASSERT_TRUE(waitFor([&] { return (text = nodeBounds("hello", true)).W > 0; })) << "the editor's text";
    ASSERT_TRUE(clickAt(f.window, text.X + 40, text.Y + 8));
    ASSERT_TRUE(xdo(f.window, {"key", "ctrl+Home", "type", "--delay", "30", "more words "}));
    ASSERT_TRUE(waitFor([&] { return buffer() == "more words hello\n"; })) << "typed: " << buffer();
    ASSERT_TRUE(press(f.window, "ctrl+s"));
    ASSERT_TRUE(waitFor([&] {
      auto got = base::ReadFile(small);
      return got && *got == "more words hello\n";
    })) << "saved on disk: " << base::ReadFile(small).value_or("?");
    EXPECT_TRUE(waitFor([&] { return nodeBounds("17 B", false).W > 0; })) << "the saved size in the card's bar";
    EXPECT_EQ(nodeBounds("6 B", false).W, 0);

    // The huge drawing: its card has Drawing and Details, and its refusal names no other view.
    ASSERT_TRUE(waitFor([&] { return (row = fileRow("huge.svg")).W > 0; }));
    ASSERT_TRUE(clickOn(f.window, row));
    ASSERT_TRUE(waitFor([&] { return shows(loc::LookSVGTooLarge()) || shows(loc::LookSVGUnsupported()); }))
        << "the refusal";
    EXPECT_GT(nodeBounds(loc::LookViewDrawing(), false).W, 0);
    EXPECT_GT(nodeBounds(loc::LookViewDetails(), false).W, 0);
    EXPECT_EQ(nodeBounds(loc::LookViewSource(), false).W, 0) << "no Source view";
    EXPECT_FALSE(shows(loc::LookSVGUnsupported())) << "the refusal points to a Source view the card has not";
    EXPECT_TRUE(shows(loc::LookSVGTooLarge()));
  });
  EXPECT_EQ(rc, 0);
}

// An unedited card follows its file: a line the pane's shell appends shows in it with the
// new size. Edited, then changed on disk again, its save asks; discarding the edits shows
// the file as it is now, and its size.
TEST(SideRoad, AnUneditedCardFollowsItsFile) { vexa::gtkb::testing::runOnDisplay("SideRoadCardFollows", true); }
TEST(DesktopScenario, DISABLED_SideRoadCardFollows) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  const std::string file = dir + "/a.txt";
  ASSERT_TRUE(base::WriteFile(file, "hello\n"));
  int rc = r.go([&](App& a) {
    folderRoad f(a, r, r.sized(a, 1280, 800), dir);
    f.begin();
    ASSERT_FALSE(f.session.empty());
    RectF row;
    ASSERT_TRUE(waitFor([&] { return (row = fileRow("a.txt")).W > 0; })) << "the tree";
    ASSERT_TRUE(clickOn(f.window, row));
    auto buffer = [&] {
      return ask<std::string>([&] {
        auto it = a.side.views.find(f.session);
        auto v = it == a.side.views.end() ? nullptr : it->second.file;
        return v && v->path == file && v->st ? v->st->Buffer->String() : std::string();
      });
    };
    ASSERT_TRUE(waitFor([&] { return buffer() == "hello\n"; })) << "the file in the card";
    ASSERT_TRUE(waitFor([&] { return nodeBounds("6 B", false).W > 0; })) << "its size in the card's bar";

    // The pane's shell appends a line: the card shows it, and the new size.
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    const std::string name = cl.Call("list-sessions")["result"]["sessions"][0].value("name", "");
    ASSERT_TRUE(cl.Call("send-text", {{"session", name}, {"window", f.pane}, {"text", "echo EXTERNAL >> a.txt"}, {"submit", true}})
                    .contains("result"));
    EXPECT_TRUE(waitFor([&] { return buffer() == "hello\nEXTERNAL\n"; })) << "the card shows: " << buffer();
    EXPECT_TRUE(waitFor([&] { return nodeBounds("15 B", false).W > 0 && nodeBounds("6 B", false).W == 0; }))
        << "the new size in the card's bar";

    // Typed into, the card keeps the typing when the file changes again; the save asks, and
    // Discard changes shows the file and its size.
    RectF text;
    ASSERT_TRUE(waitFor([&] { return (text = nodeBounds("EXTERNAL", true)).W > 0; })) << "the editor's text";
    ASSERT_TRUE(clickAt(f.window, text.X + 40, text.Y + 8));
    ASSERT_TRUE(xdo(f.window, {"key", "ctrl+Home", "type", "--delay", "30", "mine "}));
    ASSERT_TRUE(waitFor([&] { return buffer() == "mine hello\nEXTERNAL\n"; })) << "typed: " << buffer();
    ASSERT_TRUE(base::WriteFile(file, "hello\nEXTERNAL\nagain\n"));
    ASSERT_TRUE(press(f.window, "ctrl+s"));
    ASSERT_TRUE(waitFor([] { return shows(loc::ViewerConflictTitle("a.txt")); })) << "the conflict dialog";
    EXPECT_EQ(buffer(), "mine hello\nEXTERNAL\n") << "the typing stays while the file changes";
    ASSERT_TRUE(clickOn(f.window, boundsOf(loc::ViewerDiscard())));
    EXPECT_TRUE(waitFor([&] { return buffer() == "hello\nEXTERNAL\nagain\n"; })) << "the card shows: " << buffer();
    EXPECT_TRUE(waitFor([&] { return nodeBounds("21 B", false).W > 0 && nodeBounds("15 B", false).W == 0; }))
        << "the size of the file as it is now";
    EXPECT_EQ(base::ReadFile(file).value_or(""), "hello\nEXTERNAL\nagain\n");
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
