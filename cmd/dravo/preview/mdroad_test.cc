// A README in a session's viewer card on an X server of the test's own, with the stand-in
// daemon: it reads as a document (an alert, a table, code and a local picture), a selection
// dragged across a paragraph copies as plain text, HTML and markdown, and the Source view
// shows the text in the card's editor.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/file.h"
#include "base/png/png.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;
namespace mdv = vexa::ui::markdown;

std::string at(double v) { return std::to_string(static_cast<int>(v)); }

TEST(MarkdownRoad, AReadmeReadsAsADocumentInTheViewerCard) {
  vexa::gtkb::testing::runOnDisplay("MarkdownRoadCard", true);
}
TEST(DesktopScenario, DISABLED_MarkdownRoadCard) {
  roadRun r;
  const std::string dir = r.f.tmp.path() + "/repo";
  ASSERT_TRUE(base::MkdirAll(dir + "/.git", 0755));
  ASSERT_TRUE(base::MkdirAll(dir + "/docs", 0755));
  std::vector<uint8_t> px(40 * 30 * 4, 255);
  auto png = base::png::EncodePremultiplied(40, 30, px.data(), 40 * 4);
  ASSERT_TRUE(png);
  ASSERT_TRUE(base::WriteFile(dir + "/logo.png", *png));
  const std::string readme = dir + "/docs/README.md";
  ASSERT_TRUE(base::WriteFile(readme,
                              "# Widget\n\n"
                              "Plain words here to select.\n\n"
                              "> [!TIP]\n> Build it **first**.\n\n"
                              "| name | age |\n|---|---|\n| ada | 36 |\n\n"
                              "```go\nfunc main() {\n\tprintln(\"hi\")\n}\n```\n\n"
                              "![logo](../logo.png)\n"));
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a).at(0);
    ask<bool>([&] {
      auto f = std::make_shared<fileView>();
      f->pane = pane;
      f->path = readme;
      f->rel = "docs/README.md";
      a.side.views[session] = {.kind = "files", .file = std::move(f), .full = false};
      return true;
    });
    auto look = [&] {
      auto it = a.side.views.find(session);
      if (it == a.side.views.end() || !it->second.file || !it->second.file->look) return fileLookPtr();
      return it->second.file->look->look;
    };
    // The document, not its source: the alert's title, the table's cells and the code.
    ASSERT_TRUE(waitFor([] {
      return shows(loc::LookViewPreview()) && shows(loc::LookAlertTip()) && shows("ada") && shows("36") &&
             shows("Plain words here to select.");
    }));
    EXPECT_FALSE(shows("> [!TIP]"));
    // The local picture one folder up is inside the repository: it loads.
    EXPECT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        fileLookPtr l = look();
        if (!l || !l->md) return false;
        auto [e, made] = l->md->opts.images.loadOrStore("../logo.png");
        std::lock_guard lock(e->mu);
        return !made && e->done && e->src != nullptr;
      });
    }));
    // The tab inside the fence became spaces.
    EXPECT_TRUE(ask<bool>([&] {
      fileLookPtr l = look();
      return l && l->md && l->md->src.find("    println") != std::string::npos;
    }));

    // Drag across the paragraph and copy: three forms on the clipboard.
    const auto para = boundsOf("Plain words here to select.");
    ASSERT_GT(para.W, 0);
    const double y = para.Y + para.H / 2;
    ASSERT_TRUE(xdo(window, {"mousemove", "--window", window, at(para.X + 1), at(y), "mousedown", "1"}));
    ASSERT_TRUE(xdo(window, {"mousemove", "--window", window, at(para.X + para.W / 2), at(y)}));
    ASSERT_TRUE(xdo(window, {"mousemove", "--window", window, at(para.X + para.W + 30), at(y), "mouseup", "1"}));
    std::string plain;
    EXPECT_TRUE(waitFor([&] {
      (void)press(window, "super+c");
      plain = clipboard("UTF8_STRING");
      return plain == "Plain words here to select.";
    })) << plain;
    EXPECT_EQ(clipboard("text/markdown"), "Plain words here to select.");
    const std::string html = clipboard("text/html");
    EXPECT_NE(html.find("<p>Plain words here to select.</p>"), std::string::npos) << html;

    // The Source view is the card's own editor over the file's text.
    const auto src = boundsOf(loc::LookViewSource());
    ASSERT_GT(src.W, 0);
    ASSERT_TRUE(clickAt(window, src.X + src.W / 2, src.Y + src.H / 2));
    EXPECT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        auto it = a.side.views.find(session);
        fileLookPtr l = look();
        return l && l->wantsText() && it != a.side.views.end() && it->second.file->st != nullptr;
      });
    }));
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
