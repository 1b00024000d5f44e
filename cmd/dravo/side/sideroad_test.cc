// The right side on an X server of the test's own, with the stand-in daemon and a real shell
// standing in a git repository: the Files tab by its keys, a file opened from the tree,
// edited in the viewer (undone and redone with the Linux keys) and saved with the save keys
// (checked on disk), then the Changes tab showing the uncommitted change as a diff, whose edit
// saved over a file changed outside asks in the conflict dialog; and a file that is not UTF-8,
// with mixed line ends, edited and saved with only the typed bytes changed on disk; a long
// README whose Select All and Copy take the whole document and whose link reaches a heading
// far out of sight inside a quote; and a burst of ten thousand letters, twelve thousand undos,
// a letter and the save keys on a line of a mebibyte, applied in order and saved.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "base/file.h"
#include "base/process.h"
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

// A road run with a committed repository in the home folder.
struct sideRun : roadRun {
  sideRun() {
    repo = f.tmp.path() + "/home/proj";
    EXPECT_TRUE(base::MkdirAll(repo, 0755));
    EXPECT_TRUE(base::WriteFile(repo + "/notes.txt", "first line\n"));
    const std::string git = "cd '" + repo + "' && git init -q -b main && git add notes.txt && " +
                            "git -c user.email=t@t -c user.name=t commit -q -m one >/dev/null 2>&1";
    EXPECT_EQ(std::system(git.c_str()), 0);
  }
  // A new session whose pane has gone into the repository: its id, or empty.
  std::string sessionInRepo(App& a, const std::string& window) {
    const std::string session = newSession(a, *this, window);
    if (session.empty()) return {};
    const std::string pane = panesShown(a)[0];
    EXPECT_TRUE(typeLine(window, "cd proj"));
    const bool in = waitFor([&] {
      return ask<bool>([&] {
        const proto::Session* s = a.sessionByID(session);
        const proto::Pane* p = s != nullptr ? s->PaneByID(pane) : nullptr;
        return p != nullptr && p->Git && p->Git->Root == repo;
      });
    });
    EXPECT_TRUE(in) << "the pane stands in the repository";
    return in ? session : std::string();
  }
  std::string repo;
};

// With the files tree holding the keyboard, the arrow key walks to the file at path and
// Return opens it; whether the tree's cursor got there.
bool openByKeys(App& a, const std::string& window, const std::string& path, const std::string& arrow) {
  auto cursor = [&] { return ask<std::string>([&] { return a.side.files.cursor; }); };
  for (int i = 0; i < 6 && cursor() != path; i++) {
    const std::string was = cursor();
    if (!press(window, arrow)) return false;
    base::testutil::Eventually([&] { return cursor() != was; }, 5s);
  }
  EXPECT_EQ(cursor(), path);
  return cursor() == path && press(window, "Return");
}

TEST(SideRoad, AFileOpenedEditedSavedAndReadAsAChange) { vexa::gtkb::testing::runOnDisplay("SideRoadFiles", true); }
TEST(DesktopScenario, DISABLED_SideRoadFiles) {
  sideRun r;
  const std::string notes = r.repo + "/notes.txt";
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    const std::string session = r.sessionInRepo(a, window);
    ASSERT_FALSE(session.empty());

    // The Files tab by its keys (Super+Alt+E) lists the repository; a click on the file opens it.
    ASSERT_TRUE(press(window, "super+alt+e"));
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.pr.Side; }) == "files"; }));
    // A click into the panel gives the tree the keyboard; the arrows walk to the file and
    // Return opens it.
    vexa::platform::RectF row;
    ASSERT_TRUE(waitFor([&] { return (row = nodeBounds("notes.txt", false)).W > 0; })) << "the file's row";
    ASSERT_TRUE(clickAt(window, row.X + row.W / 2, row.Y + row.H - 20));
    ASSERT_TRUE(openByKeys(a, window, notes, "Down"));
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        auto it = a.side.views.find(session);
        return it != a.side.views.end() && it->second.kind == "files" && it->second.file &&
               it->second.file->path == notes && it->second.file->st &&
               it->second.file->st->Buffer->String() == "first line\n";
      });
    })) << "the file in the viewer: " << ask<std::string>([&] {
      auto it = a.side.views.find(session);
      if (it == a.side.views.end()) return std::string("no view");
      const auto& f = it->second.file;
      return it->second.kind + " " + (f ? f->path + " st " + std::to_string(f->st != nullptr) + " err " + f->err +
                                              (f->st ? " text " + f->st->Buffer->String() : std::string())
                                        : std::string("no file"));
    }) << " row at " << row.X << "," << row.Y << " " << row.W << "x" << row.H;

    // Typed into the editor and saved with the save keys: the file on disk has it.
    vexa::platform::RectF text;
    ASSERT_TRUE(waitFor([&] { return (text = nodeBounds("first line", true)).W > 0; })) << "the editor's text";
    ASSERT_TRUE(clickAt(window, text.X + 40, text.Y + 8));
    ASSERT_TRUE(xdo(window, {"key", "ctrl+Home", "type", "--delay", "30", "Hello "}));
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        auto v = a.side.views[session].file;
        return v && v->st && v->modified() && v->st->Buffer->String() == "Hello first line\n";
      });
    })) << "the typed text";
    // Control-Z takes the typing back as Super+Z does, Shift+Control+Z brings it again.
    auto buffer = [&] {
      return ask<std::string>([&] {
        auto v = a.side.views[session].file;
        return v && v->st ? v->st->Buffer->String() : std::string();
      });
    };
    ASSERT_TRUE(xdo(window, {"key", "ctrl+z"}));
    EXPECT_TRUE(waitFor([&] { return buffer() != "Hello first line\n" && buffer().ends_with("first line\n"); }))
        << "Control-Z undoes: " << buffer();
    ASSERT_TRUE(xdo(window, {"key", "ctrl+shift+z"}));
    ASSERT_TRUE(waitFor([&] { return buffer() == "Hello first line\n"; })) << "Shift+Control+Z redoes: " << buffer();
    ASSERT_TRUE(press(window, "ctrl+s"));
    ASSERT_TRUE(waitFor([&] {
      auto got = base::ReadFile(notes);
      return got && *got == "Hello first line\n";
    })) << "saved on disk";
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.side.views[session].file->modified(); }); }));
    EXPECT_GE(r.sent.count("fs.write "), 1);

    // The Changes tab by its keys (Super+Alt+G): the uncommitted change as a diff of the two texts.
    ASSERT_TRUE(press(window, "super+alt+g"));
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        for (const auto& [k, f] : a.side.changes.files) {
          if (f && f->file.Path == "notes.txt" && f->diff && f->diff->Old && f->diff->New) {
            return f->diff->Old->String() == "first line\n" && f->diff->New->String() == "Hello first line\n";
          }
        }
        return false;
      });
    })) << "the diff of notes.txt";
    EXPECT_EQ(ask<std::string>([&] { return a.side.views[session].kind; }), "changes");
    EXPECT_TRUE(waitFor([] { return shows(loc::SideChanges()) && shows("Hello first line"); }));
    EXPECT_GE(r.sent.count("git.file "), 1);

    // The diff's new side edited, the file changed by another program, then saved: the
    // conflict dialog asks, and the file keeps the other program's text.
    auto newText = [&] {
      return ask<std::string>([&] {
        for (const auto& [k, f] : a.side.changes.files) {
          if (f && f->file.Path == "notes.txt" && f->diff && f->diff->New) return f->diff->New->String();
        }
        return std::string();
      });
    };
    vexa::platform::RectF diff;
    ASSERT_TRUE(waitFor([&] { return (diff = nodeBounds("Hello first line", true)).W > 0; })) << "the diff's text";
    ASSERT_TRUE(clickAt(window, diff.X + 60, diff.Y + diff.H - 8));
    ASSERT_TRUE(xdo(window, {"key", "ctrl+End", "type", "--delay", "30", "more"}));
    ASSERT_TRUE(waitFor([&] { return newText().find("more") != std::string::npos; })) << newText();
    ASSERT_TRUE(base::WriteFile(notes, "outside\n"));
    ASSERT_TRUE(press(window, "ctrl+s"));
    EXPECT_TRUE(waitFor([] { return shows(loc::ViewerConflictTitle("notes.txt")); })) << "the conflict dialog";
    EXPECT_EQ(*base::ReadFile(notes), "outside\n");
  });
  EXPECT_EQ(rc, 0);
}

// The widest shown node of the automation tree with this label: a collapsed run's row rather
// than the count button inside it.
RectF widest(const std::string& label) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<RectF>([&] {
    RectF best;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label == label && n.Bounds.H > 0 && n.Bounds.W > best.W) best = n.Bounds;
    }
    return best;
  });
}

TEST(SideRoad, AWheelOverACollapsedRunScrollsTheChanges) {
  vexa::gtkb::testing::runOnDisplay("SideRoadWheel", true);
}
TEST(DesktopScenario, DISABLED_SideRoadWheel) {
  sideRun r;
  // Two hundred lines with changes far apart: the diff is taller than the panel, and the run
  // between the first two changes hides 8 lines.
  std::string before, after;
  for (int i = 0; i < 200; i++) {
    const std::string line = "line " + std::to_string(i) + "\n";
    before += line;
    after += (i == 5 || i % 20 == 0) && i > 0 ? "changed " + line : line;
  }
  const std::string path = r.repo + "/long.txt";
  ASSERT_TRUE(base::WriteFile(path, before));
  const std::string git = "cd '" + r.repo + "' && git add long.txt && git -c user.email=t@t -c user.name=t commit -q -m two";
  ASSERT_EQ(std::system(git.c_str()), 0);
  ASSERT_TRUE(base::WriteFile(path, after));
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    const std::string session = r.sessionInRepo(a, window);
    ASSERT_FALSE(session.empty());
    ASSERT_TRUE(press(window, "super+alt+g"));
    const std::string run = loc::ChangesUnmodified(8);
    RectF row;
    ASSERT_TRUE(waitFor([&] { return (row = widest(run)).W > 0 && row.Y > 0 && row.Y < 600; })) << "the collapsed run";
    // Three turns of the wheel over the run's empty right side move the panel, as they do over
    // the code rows.
    ASSERT_TRUE(xdo(window, {"mousemove", "--window", window, "--sync", std::to_string(static_cast<int>(row.X + row.W * 0.8)),
                             std::to_string(static_cast<int>(row.Y + row.H / 2)), "click", "--repeat", "3", "5"}));
    EXPECT_TRUE(waitFor([&] { return widest(run).Y < row.Y - 20; }))
        << "the run stays at " << widest(run).Y << " from " << row.Y;
  });
  EXPECT_EQ(rc, 0);
}

TEST(SideRoad, ALongReadmeCopiesWholeAndReachesAQuotedHeading) {
  if (!base::LookPath("xclip")) {
    if (base::testutil::InCI()) FAIL() << "xclip is not installed";
    GTEST_SKIP() << "xclip is not installed";
  }
  vexa::gtkb::testing::runOnDisplay("SideRoadLongReadme", true);
}
TEST(DesktopScenario, DISABLED_SideRoadLongReadme) {
  sideRun r;
  // Three hundred paragraphs, the heading a link points to in a quote at the end.
  std::string readme = "[To the end](#deep)\n\n";
  for (int k = 0; k < 300; k++) readme += "Paragraph number " + std::to_string(k) + " of the text.\n\n";
  readme += "> ## Deep\n";
  const std::string path = r.repo + "/README.md";
  ASSERT_TRUE(base::WriteFile(path, readme));
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    const std::string session = r.sessionInRepo(a, window);
    ASSERT_FALSE(session.empty());
    ASSERT_TRUE(press(window, "super+alt+e"));
    RectF row;
    ASSERT_TRUE(waitFor([&] { return (row = fileRow("README.md", {"notes.txt"})).W > 0; })) << "the tree";
    ASSERT_TRUE(clickOn(window, row));
    RectF first;
    ASSERT_TRUE(waitFor([&] { return (first = nodeBounds("Paragraph number 0 of the text.", false)).W > 0; }))
        << "the document";
    EXPECT_EQ(nodeBounds("Deep", false).W, 0) << "the end is far out of sight";

    // Select All and Copy: the whole document, though only what is near the view is laid out.
    ASSERT_TRUE(clickAt(window, first.X + 4, first.Y + first.H / 2));
    std::string plain;
    EXPECT_TRUE(waitFor([&] {
      (void)press(window, "super+a");
      (void)press(window, "super+c");
      plain = clipboard("UTF8_STRING");
      return plain.starts_with("To the end\n\nParagraph number 0 of the text.");
    })) << plain.substr(0, 200);
    EXPECT_NE(plain.find("Paragraph number 200 of the text.\n\nParagraph number 201 of the text."), std::string::npos);
    EXPECT_TRUE(plain.ends_with("Paragraph number 299 of the text.\n\nDeep")) << plain.substr(plain.size() - std::min<size_t>(200, plain.size()));
    EXPECT_EQ(clipboard("text/markdown"), readme.substr(0, readme.size() - 1));

    // The link reaches the heading inside the quote at the end.
    const RectF link = nodeBounds("To the end", false);
    ASSERT_GT(link.W, 0);
    ASSERT_TRUE(clickAt(window, link.X + link.W / 2, link.Y + link.H / 2));
    RectF deep;
    EXPECT_TRUE(waitFor([&] {
      deep = nodeBounds("Deep", false);
      return deep.W > 0 && deep.Y > 0 && deep.Y < 800;
    })) << "the heading at " << deep.Y;
  });
  EXPECT_EQ(rc, 0);
}

TEST(SideRoad, ALegacyFileSavedChangesOnlyWhatWasTyped) {
  vexa::gtkb::testing::runOnDisplay("SideRoadLegacy", true);
}
TEST(DesktopScenario, DISABLED_SideRoadLegacy) {
  sideRun r;
  // Latin-1, a lone 0xFF, and lines ending in CR LF and in LF.
  const std::string path = r.repo + "/legacy.txt";
  const std::string file = "caf\xE9 na\xEFve\r\nab\xFF" "cd\nlast\r\n";
  const std::string want = "caf\xE9 na\xEFve\r\nab\xFF" "cdzz\nlast\r\n";
  ASSERT_TRUE(base::WriteFile(path, file));
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    const std::string session = r.sessionInRepo(a, window);
    ASSERT_FALSE(session.empty());

    // The Files tab by its keys; a click into the tree, the arrows to the file and Return open
    // it in the editor.
    ASSERT_TRUE(press(window, "super+alt+e"));
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.pr.Side; }) == "files"; }));
    vexa::platform::RectF tree;
    ASSERT_TRUE(waitFor([&] { return (tree = nodeBounds("legacy.txt notes.txt", false)).W > 0; })) << "the tree";
    ASSERT_TRUE(clickAt(window, tree.X + tree.W / 2, tree.Y + 8));
    ASSERT_TRUE(waitFor([&] { return !ask<std::string>([&] { return a.side.files.cursor; }).empty(); }))
        << "the tree has the keyboard";
    ASSERT_TRUE(openByKeys(a, window, path, "Up"));
    auto shownText = [&] {
      return ask<std::string>([&] {
        auto v = a.side.views[session].file;
        return v && v->path == path && v->st ? v->st->Buffer->String() : std::string();
      });
    };
    ASSERT_TRUE(waitFor([&] { return !shownText().empty(); })) << "the file in the editor";
    EXPECT_EQ(shownText(), "caf\xE9 na\xEFve\nab\xFF" "cd\nlast\n");

    // Typed at the end of the second line, then Super+S.
    vexa::platform::RectF text;
    ASSERT_TRUE(waitFor([&] { return (text = nodeBounds("last", true)).W > 0; })) << "the editor's text";
    ASSERT_TRUE(clickAt(window, text.X + 40, text.Y + 8));
    ASSERT_TRUE(xdo(window, {"key", "ctrl+Home", "key", "Down", "key", "End", "type", "--delay", "30", "zz"}));
    ASSERT_TRUE(waitFor([&] { return shownText() == "caf\xE9 na\xEFve\nab\xFF" "cdzz\nlast\n"; })) << shownText();
    ASSERT_TRUE(press(window, "super+s"));
    ASSERT_TRUE(waitFor([&] {
      auto got = base::ReadFile(path);
      return got && *got != file;
    })) << "saved on disk";
    EXPECT_EQ(*base::ReadFile(path), want);
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.side.views[session].file->modified(); }); }));
    EXPECT_FALSE(shows(loc::ViewerConflictTitle("legacy.txt")));
  });
  EXPECT_EQ(rc, 0);
}

// The bytes of every file under dir, and the files by path with their sizes.
uintmax_t bytesUnder(const std::string& dir) {
  uintmax_t n = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) n += e.file_size();
  }
  return n;
}
std::map<std::string, uintmax_t> filesUnder(const std::string& dir) {
  std::map<std::string, uintmax_t> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) out[e.path().string()] = e.file_size();
  }
  return out;
}

// An agent works in the repository beside a 200 MB file it writes, untracked, which grows
// three times while the Changes tab shows it and looks again every few seconds: the
// repository's git folder is no larger for it.
TEST(SideRoad, LookingAtAGrowingFileLeavesTheRepositoryAsItWas) {
  vexa::gtkb::testing::runOnDisplay("SideRoadLooking", true, false, {}, std::chrono::minutes(6));
}
TEST(DesktopScenario, DISABLED_SideRoadLooking) {
  sideRun r;
  const std::string big = r.repo + "/big.bin";
  ASSERT_EQ(std::system(("head -c 200M /dev/urandom > '" + big + "'").c_str()), 0);
  const std::string git = r.repo + "/.git";
  const uintmax_t before = bytesUnder(git);
  const auto objects = filesUnder(git + "/objects");
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    const std::string session = r.sessionInRepo(a, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a)[0];
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    const std::string name = cl.Call("list-sessions")["result"]["sessions"][0].value("name", "");
    ASSERT_TRUE(cl.Call("e2e-set-agent-state", {{"session", name}, {"window", pane}, {"state", "working"}}).contains("result"));
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        const proto::Session* s = a.sessionByID(session);
        return s != nullptr && !s->Panes.empty() && s->Panes[0].Status == "working";
      });
    })) << "the agent works";
    ASSERT_TRUE(press(window, "super+alt+g"));
    auto listsBig = [&] {
      return ask<bool>([&] {
        const changesState& ch = a.side.changes;
        return ch.res && std::any_of(ch.res->Files.begin(), ch.res->Files.end(),
                                     [](const proto::GitFile& g) { return g.Path == "big.bin" && g.Status == "added"; });
      });
    };
    ASSERT_TRUE(base::testutil::Eventually(listsBig, 120s)) << ask<std::string>([&] { return a.side.changes.err; });
    EXPECT_TRUE(waitFor([] { return shows("big.bin"); }));
    for (int round = 0; round < 3; round++) {
      SCOPED_TRACE("change " + std::to_string(round + 1));
      const int asked = r.sent.count("git.changes ");
      {
        std::ofstream out(big, std::ios::binary | std::ios::app);
        out << 'x';
      }
      // A look taken after the change, and its answer.
      ASSERT_TRUE(base::testutil::Eventually([&] {
        return r.sent.count("git.changes ") > asked && !ask<bool>([&] { return a.side.changes.busy; });
      }, 120s));
      EXPECT_TRUE(listsBig()) << ask<std::string>([&] { return a.side.changes.err; });
    }
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(filesUnder(git + "/objects"), objects) << "objects were added";
  EXPECT_LE(bytesUnder(git), before) << "the git folder grew";
}

// The changed files' diff texts shown on the screen ("now 123"): their numbers.
std::set<int> diffsOnScreen() {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<std::set<int>>([&] {
    std::set<int> out;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Bounds.W <= 0 || n.Bounds.H <= 0 || n.Bounds.Y + n.Bounds.H <= 0 || n.Bounds.Y >= 800) continue;
      for (size_t at = n.Value.find("now "); at != std::string::npos; at = n.Value.find("now ", at + 1)) {
        const std::string digits = n.Value.substr(at + 4, 3);
        if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), ::isdigit)) out.insert(std::stoi(digits));
      }
    }
    return out;
  });
}

// 450 changed files, more than the viewer keeps loaded at once: wherever the wheel leaves the
// view, the files in it show their diffs, those past the 400th too; once they show, the app
// starts no further loads.
TEST(SideRoad, EveryOneOfManyChangedFilesShowsItsDiff) {
  vexa::gtkb::testing::runOnDisplay("SideRoadManyChanges", true, false, {}, std::chrono::minutes(6));
}
TEST(DesktopScenario, DISABLED_SideRoadManyChanges) {
  sideRun r;
  const std::string script = "cd '" + r.repo + "' && for i in $(seq -w 0 449); do echo \"was $i\" > f$i.txt; done && " +
                             "git add . && git -c user.email=t@t -c user.name=t commit -q -m many && " +
                             "for i in $(seq -w 0 449); do echo \"now $i\" > f$i.txt; done";
  ASSERT_EQ(std::system(script.c_str()), 0);
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    const std::string session = r.sessionInRepo(a, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a)[0];
    ASSERT_TRUE(press(window, "super+alt+g"));
    auto loading = [&] {
      return ask<bool>([&] {
        const auto& files = a.side.changes.files;
        return std::any_of(files.begin(), files.end(), [](const auto& kv) { return kv.second && kv.second->busy; });
      });
    };
    // The view once it stays the same for a few reads with nothing loading: the wheel's clicks
    // may still be arriving.
    auto settled = [&] {
      std::set<int> last;
      int same = 0;
      waitFor([&] {
        std::set<int> now = diffsOnScreen();
        same = now == last && !now.empty() && !loading() ? same + 1 : 0;
        last = std::move(now);
        return same >= 2;
      });
      return last;
    };
    std::set<int> seen = settled();
    ASSERT_TRUE(seen.contains(0)) << "the first diffs: " << ::testing::PrintToString(seen);
    RectF at;
    ASSERT_TRUE(waitFor([&] { return (at = nodeBounds("now 000", true)).W > 0; }));
    const std::string x = std::to_string(static_cast<int>(at.X + at.W / 2)), y = std::to_string(static_cast<int>(at.Y + 40));
    // Long turns of the wheel down to the end: wherever the view stops, every file in it
    // shows its diff, those past the 400th too.
    for (int step = 0; step < 40 && !seen.contains(449); step++) {
      ASSERT_TRUE(xdo(window, {"mousemove", "--window", window, "--sync", x, y, "click", "--repeat", "300", "--delay", "2", "5"}));
      std::set<int> now = settled();
      ASSERT_FALSE(now.empty()) << "after " << *seen.rbegin() << " no diff shows";
      EXPECT_EQ(*now.rbegin() - *now.begin() + 1, static_cast<int>(now.size()))
          << "a file in view without its diff: " << ::testing::PrintToString(now);
      seen.insert(now.begin(), now.end());
    }
    ASSERT_TRUE(seen.contains(449)) << ::testing::PrintToString(seen);
    EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](int k) { return k >= 400; }), 5);

    // Idle: typing in the pane builds frames, and none of them starts a load.
    ASSERT_TRUE(waitFor([&] { return !loading(); }));
    const int loads = r.sent.count("git.file ");
    ASSERT_TRUE(focusByClick(a, window, pane));
    ASSERT_TRUE(typeLine(window, "echo typed-''after"));
    ASSERT_TRUE(waitFor([&] { return !rowStarting(a, pane, "typed-after").empty(); })) << screenOf(a, pane);
    EXPECT_EQ(r.sent.count("git.file "), loads) << "loads go on after the diffs showed";
  });
  EXPECT_EQ(rc, 0);
}

// One line of a mebibyte of letters and spaces, as the same seed always makes it.
std::string longLine() {
  std::mt19937 rng(7);
  static constexpr std::string_view letters = "abcdefgh ";
  std::string out(1 << 20, ' ');
  for (char& ch : out) ch = letters[rng() % letters.size()];
  return out;
}

// xdotool alone takes about 45 s to send the keys at the pace the issue gives, and more on a
// busy machine: the scenario gets a longer limit than the others.
TEST(SideRoad, ABurstOfUndoOnALongLineDrainsInOrder) {
  vexa::gtkb::testing::runOnDisplay("SideRoadUndoBurst", true, false, {}, std::chrono::minutes(6));
}
TEST(DesktopScenario, DISABLED_SideRoadUndoBurst) {
  sideRun r;
  const std::string path = r.repo + "/long1m.txt";
  const std::string line = longLine();
  ASSERT_TRUE(base::WriteFile(path, line + "\n"));
  // Fifteen hundred words, about ten thousand letters.
  std::vector<std::string> words;
  for (int i = 0; i < 1500; i++) {
    std::string w;
    for (int k = i; w.size() < 6; k /= 8) w += static_cast<char>('a' + (k + w.size()) % 8);
    words.push_back(w);
  }
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    const std::string session = r.sessionInRepo(a, window);
    ASSERT_FALSE(session.empty());
    ASSERT_TRUE(press(window, "super+alt+e"));
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.pr.Side; }) == "files"; }));
    auto shown = [&] {
      return ask<std::string>([&] {
        auto v = a.side.views[session].file;
        return v && v->path == path && v->st ? v->st->Buffer->String() : std::string();
      });
    };
    // A click on the file's row opens it; a click that came while the tree still moved is
    // made again, as a person would.
    bool opened = false;
    for (int i = 0; i < 3 && !opened; i++) {
      RectF row;
      ASSERT_TRUE(waitFor([&] { return (row = fileRow("long1m.txt", {"notes.txt"})).W > 0; })) << "the tree";
      ASSERT_TRUE(clickOn(window, row));
      opened = base::testutil::Eventually([&] { return shown().size() == line.size() + 1; }, 20s);
    }
    ASSERT_TRUE(opened) << "the file in the editor";
    RectF text;
    ASSERT_TRUE(waitFor([&] { return (text = nodeBounds(line.substr(0, 40), true)).W > 0; })) << "the editor's text";
    ASSERT_TRUE(clickAt(window, text.X + 40, text.Y + 8));
    ASSERT_TRUE(xdo(window, {"key", "ctrl+Home", "key", "End"}));

    // The words typed at the end of the line, in runs of a hundred.
    std::string typed;
    for (size_t i = 0; i < words.size(); i += 100) {
      std::string run;
      for (size_t k = i; k < std::min(words.size(), i + 100); k++) run += " " + words[k];
      typed += run;
      ASSERT_TRUE(xdo(window, {"type", "--delay", "1", run}));
    }
    ASSERT_TRUE(base::testutil::Eventually([&] { return shown() == line + typed + "\n"; }, 120s))
        << "typed: " << shown().size() - line.size() - 1 << " of " << typed.size();

    // Twelve thousand undos, a letter and the save keys: the undos take all the typing back,
    // then the letter is typed, then the file is saved, in that order.
    for (int i = 0; i < 12; i++) ASSERT_TRUE(xdo(window, {"key", "--delay", "1", "--repeat", "1000", "ctrl+z"}));
    ASSERT_TRUE(xdo(window, {"type", "Z"}));
    ASSERT_TRUE(xdo(window, {"key", "super+s"}));
    EXPECT_TRUE(base::testutil::Eventually([&] { return base::ReadFile(path).value_or("") != line + "\n"; }, 120s))
        << "saved";
    const std::string saved = base::ReadFile(path).value_or("");
    EXPECT_TRUE(saved == line + "Z\n") << saved.size() << " bytes, ending " << saved.substr(saved.size() - std::min<size_t>(40, saved.size()));
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
