// The keyboard tools on an X server of the test's own, with the stand-in daemon and a real
// bash that marks its commands: the scrollback browser lists them with their exit marks;
// files put on the clipboard as a URI list paste as quoted paths the shell finds, and an image
// pastes as the path of a private file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/png/png.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/dravo/client/paste.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;

// A road run whose panes run bash, pasted images going to the test's own folder.
struct bashRun : roadRun {
  bashRun() : own({"TMPDIR"}) {
    f.env.Set("SHELL", "/bin/bash");
    own.Set("TMPDIR", f.tmp.path());
  }
  base::testutil::ScopedEnv own;
};

// xclip serves the file's bytes as the clipboard's target; it stays behind to serve them, so
// its output goes elsewhere than the pipe run reads to its end.
bool clip(const std::string& target, const std::string& file) {
  return run({"sh", "-c", "xclip -selection clipboard -t \"$0\" -i \"$1\" >/dev/null 2>&1", target, file}).ok;
}

// The browser's listed command lines and their marks, newest first.
std::vector<std::string> listed(App& a) {
  return ask<std::vector<std::string>>([&] {
    std::vector<std::string> out;
    for (int i : a.sbr.shown()) {
      const scrollCommand& c = a.sbr.cmds[static_cast<size_t>(i)];
      out.push_back(c.cmdline + " " + (!c.finished ? "…" : c.exit > 0 ? std::to_string(c.exit) : "✓"));
    }
    return out;
  });
}

TEST(KeysRoad, TheScrollbackBrowserListsBashCommands) { vexa::gtkb::testing::runOnDisplay("KeysRoadScrollback", true); }
TEST(DesktopScenario, DISABLED_KeysRoadScrollback) {
  bashRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a)[0];
    ASSERT_TRUE(typeLine(window, "echo one"));
    ASSERT_TRUE(waitFor([&] { return rowStarting(a, pane, "one") == "one"; }));
    ASSERT_TRUE(typeLine(window, "(exit 3)"));
    ASSERT_TRUE(typeLine(window, "echo two; true"));
    ASSERT_TRUE(waitFor([&] { return rowStarting(a, pane, "two") == "two" && prompts(termOf(a, pane)->Text()); }));

    ASSERT_TRUE(xdo(window, {"key", "ctrl+b", "s"}));
    std::vector<std::string> got;
    EXPECT_TRUE(waitFor([&] {
      got = listed(a);
      return got.size() >= 3;
    })) << ::testing::PrintToString(got) << " " << ask<std::string>([&] { return a.sbr.message; });
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3),
              (std::vector<std::string>{"echo two; true ✓", "(exit 3) 3", "echo one ✓"}));
    EXPECT_EQ(r.verbCount("capture-pane"), 1);
    EXPECT_EQ(ask<std::vector<std::string>>([&] { return a.sbr.cmds[0].output; }), std::vector<std::string>{"two"});

    // q gives the shell its keys back.
    ASSERT_TRUE(xdo(window, {"key", "q"}));
    ASSERT_TRUE(waitFor([&] { return !ask<bool>([&] { return a.sbr.open; }); }));
    ASSERT_TRUE(typeLine(window, "echo back"));
    EXPECT_TRUE(waitFor([&] { return rowStarting(a, pane, "back") == "back"; })) << screenOf(a, pane);
  });
  EXPECT_EQ(rc, 0);
}

TEST(KeysRoad, FilesAndImagesPasteAsPaths) { vexa::gtkb::testing::runOnDisplay("KeysRoadPaste", true); }
TEST(DesktopScenario, DISABLED_KeysRoadPaste) {
  bashRun r;
  const std::string dir = r.f.tmp.path() + "/some files";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  ASSERT_TRUE(base::WriteFile(dir + "/it's here.txt", "x"));
  ASSERT_TRUE(base::WriteFile(r.f.tmp.path() + "/uris", "file://" + r.f.tmp.path() + "/some%20files/it's%20here.txt\r\n"));
  // A one-pixel PNG.
  const uint8_t pixel[4] = {0x33, 0x66, 0x99, 0xff};
  auto png = base::png::EncodePremultiplied(1, 1, pixel, 4);
  ASSERT_TRUE(png);
  ASSERT_TRUE(base::WriteFile(r.f.tmp.path() + "/dot.png", *png));
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::string pane = panesShown(a)[0];

    ASSERT_TRUE(clip("text/uri-list", r.f.tmp.path() + "/uris"));
    ASSERT_TRUE(waitFor([&] {
      return run({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}).out.find("text/uri-list") != std::string::npos;
    }));
    ASSERT_TRUE(xdo(window, {"type", "--delay", "30", "ls "}));
    ASSERT_TRUE(xdo(window, {"key", "super+v"}));
    ASSERT_TRUE(xdo(window, {"key", "Return"}));
    // ls names the file it found, in its own quotes.
    EXPECT_TRUE(waitFor([&] { return !rowStarting(a, pane, "\"" + dir + "/it's here.txt\"").empty(); }))
        << screenOf(a, pane);
    EXPECT_EQ(screenOf(a, pane).find("No such file"), std::string::npos) << screenOf(a, pane);

    ASSERT_TRUE(clip("image/png", r.f.tmp.path() + "/dot.png"));
    ASSERT_TRUE(waitFor([&] {
      return run({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}).out.find("image/png") != std::string::npos;
    }));
    ASSERT_TRUE(xdo(window, {"type", "--delay", "30", "stat -c mode=%a "}));
    ASSERT_TRUE(xdo(window, {"key", "super+v"}));
    ASSERT_TRUE(xdo(window, {"key", "Return"}));
    EXPECT_TRUE(waitFor([&] { return rowStarting(a, pane, "mode=") == "mode=600"; })) << screenOf(a, pane);
    struct stat st{};
    // The picture went to the user's own paste folder, kept private.
    ASSERT_EQ(::stat(client::pasteFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
