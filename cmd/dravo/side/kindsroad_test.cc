// The Files tab on an X server of the test's own, with the stand-in daemon and a real shell in
// a git repository: a drawing, a table, a JSON file, a PDF and a small text opened from the
// tree by clicks, each on its own screen and its details; with an agent at work the PDF and the
// markdown file are rewritten on disk and their previews follow; closing the card lets go of
// the preview's file.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cmd/dravo/testing/paths_test.h"
#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/pdf_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;
namespace sk = standin::kelvo::testing;

// Whether this process holds the file open.
bool holdsOpen(const std::string& path) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code rec;
    if (std::filesystem::read_symlink(e.path(), rec) == path) return true;
  }
  return false;
}

// The bounds of the smallest shown node whose label or value is the text.
vexa::platform::RectF rowOf(const std::string& text) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<vexa::platform::RectF>([&] {
    vexa::platform::RectF best;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      const bool hit = n.Label == text || n.Value == text;
      if (hit && n.Bounds.W > 0 && n.Bounds.H > 0 && (best.W == 0 || n.Bounds.W * n.Bounds.H < best.W * best.H)) {
        best = n.Bounds;
      }
    }
    return best;
  });
}

TEST(SideRoad, EveryKindOfFileOnItsScreenFollowingItsFile) {
  vexa::gtkb::testing::runOnDisplay("SideRoadKinds", true);
}
TEST(DesktopScenario, DISABLED_SideRoadKinds) {
  roadRun r;
  const std::string repo = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(repo, 0755));
  const std::string svg = repo + "/drawing.svg", csv = repo + "/people.csv", json = repo + "/data.json",
                    pdf = repo + "/letters.pdf", text = repo + "/notes.txt", md = repo + "/readme.md";
  ASSERT_TRUE(base::WriteFile(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"80\">"
                                   "<rect width=\"120\" height=\"80\" fill=\"#3060c0\"/></svg>\n"));
  ASSERT_TRUE(base::WriteFile(csv, "name,age\nada,36\nlin,7\n"));
  ASSERT_TRUE(base::WriteFile(json, "{\"colour\": \"teal\", \"count\": 3}\n"));
  ASSERT_TRUE(base::WriteFile(pdf, letterPDF(3)));
  ASSERT_TRUE(base::WriteFile(text, "first line\n"));
  ASSERT_TRUE(base::WriteFile(md, "# First title\n\nSome words.\n"));
  const std::string git = "cd '" + repo + "' && git init -q -b main && git add -A && " +
                          "git -c user.email=t@t -c user.name=t commit -q -m one >/dev/null 2>&1";
  ASSERT_EQ(std::system(git.c_str()), 0);

  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a)[0];
    ASSERT_TRUE(typeLine(window, "cd proj"));
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        const proto::Session* s = a.sessionByID(session);
        const proto::Pane* p = s != nullptr ? s->PaneByID(pane) : nullptr;
        return p != nullptr && p->Git && p->Git->Root == repo;
      });
    })) << "the pane stands in the repository";
    ASSERT_TRUE(press(window, "super+alt+e"));
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.pr.Side; }) == "files"; }));

    // The tree's rows, 26 points each in the listing's order, read as one node whose label
    // names them all.
    const std::vector<std::string> names = {"data.json", "drawing.svg", "letters.pdf",
                                            "notes.txt", "people.csv",  "readme.md"};
    auto clickRow = [&](const std::string& name) {
      vexa::platform::RectF list;
      EXPECT_TRUE(waitFor([&] { return (list = rowOf("data.json drawing.svg letters.pdf notes.txt people.csv readme.md")).W > 0; }));
      const auto at = std::find(names.begin(), names.end(), name) - names.begin();
      return list.W > 0 && clickAt(window, list.X + list.W / 2, list.Y + 26.0 * static_cast<double>(at) + 13);
    };
    auto click = [&](const std::string& label) {
      if (std::find(names.begin(), names.end(), label) != names.end()) return clickRow(label);
      vexa::platform::RectF b;
      EXPECT_TRUE(waitFor([&] { return (b = boundsOf(label)).W > 0; })) << label;
      return b.W > 0 && clickAt(window, b.X + b.W / 2, b.Y + b.H / 2);
    };
    auto shown = [&] {
      return ask<std::string>([&] {
        auto it = a.side.views.find(session);
        return it != a.side.views.end() && it->second.kind == "files" && it->second.file ? it->second.file->path
                                                                                        : std::string();
      });
    };
    // Opens the file by a click on its row; its screen shows, and a click on the bar's
    // Details shows what it is.
    struct kindCase {
      std::string path, screen, content, kind, detail;
    };
    const std::vector<kindCase> cases = {
        {svg, loc::LookViewDrawing(), "120 × 80", loc::LookKindSVG(), loc::LookPixels("120 × 80")},
        {csv, loc::LookViewTable(), "ada", loc::LookKindTable(), loc::LookFactRows()},
        {json, loc::LookViewTree(), "colour", loc::LookKindJSON(), loc::LookKindJSON()},
        {pdf, loc::LookViewPages(), loc::LookPageOf("1", "3"), loc::LookKindPDF(), "215.9 × 279.4 mm"},
        {text, loc::LookViewText(), "first line", loc::LookKindText(), loc::LookKindText()},
    };
    for (const kindCase& k : cases) {
      const std::string name = k.path.substr(k.path.rfind('/') + 1);
      ASSERT_TRUE(click(name)) << name;
      ASSERT_TRUE(waitFor([&] { return shown() == k.path; })) << name;
      EXPECT_TRUE(waitFor([&] { return shows(k.screen) && shows(k.content); })) << name << ": its screen";
      ASSERT_TRUE(click(loc::LookViewDetails())) << name;
      EXPECT_TRUE(waitFor([&] { return shows(loc::LookFactPermissions()) && shows(k.kind) && shows(k.detail); }))
          << name << ": its details";
    }

    // An agent at work in the pane rewrites the markdown file and the PDF: the previews follow.
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    std::string sessionName;
    const nlohmann::json sessions = cl.Call("list-sessions");
    for (const auto& s : sessions["result"]["sessions"]) {
      const nlohmann::json windows = cl.Call("list-windows", {{"session", s.value("name", "")}});
      for (const auto& w : windows["result"]["windows"]) {
        if (w.value("window_id", "") == pane) sessionName = s.value("name", "");
      }
    }
    ASSERT_FALSE(sessionName.empty());
    ASSERT_TRUE(cl.Call("e2e-set-agent-state",
                        {{"session", sessionName}, {"window", pane}, {"state", "working"}, {"harness", "codex"}})
                    .contains("result"));
    ASSERT_TRUE(click("readme.md"));
    ASSERT_TRUE(waitFor([] { return shows("First title"); }));
    ASSERT_TRUE(base::WriteFile(md, "# Second title, rewritten\n\nOther words.\n"));
    EXPECT_TRUE(waitFor([] { return shows("Second title, rewritten"); })) << "the markdown preview follows";
    ASSERT_TRUE(click("letters.pdf"));
    ASSERT_TRUE(waitFor([] { return shows(loc::LookPageOf("1", "3")); }));
    ASSERT_TRUE(base::WriteFile(pdf, letterPDF(5)));
    EXPECT_TRUE(waitFor([] { return shows(loc::LookPageOf("1", "5")); })) << "the PDF preview follows";

    // Its bytes in the hex view hold the file open; Escape closes the card, and the file.
    ASSERT_TRUE(click(loc::LookViewHex()));
    EXPECT_TRUE(waitFor([] { return shows("%PDF-1.4"); }));
    EXPECT_TRUE(holdsOpen(pdf));
    ASSERT_TRUE(press(window, "Escape"));
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        auto it = a.side.views.find(session);
        return it != a.side.views.end() && it->second.kind.empty();
      });
    }));
    EXPECT_TRUE(waitFor([&] { return !holdsOpen(pdf); })) << "the preview lets go of its file";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
