// Pasting into a pane on an X server of the test's own, with the stand-in daemon and a real
// shell: a megabyte put on the clipboard by another X client reaches `cat` whole, in a pane,
// in the quick terminal and in a pane of another machine, also when the shell reads it late;
// a program's question to read the clipboard, closed with Escape, leaves the keyboard with
// the pane and types nothing into the shell.

#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "base/format.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/othermachine_test.h"
#include "cmd/dravo/testing/paste_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

// Ten thousand numbered lines of 100 bytes, in a file another X client serves as the
// clipboard.
struct megabyte {
  explicit megabyte(const std::string& dir) : file(dir + "/p.txt") {
    for (int i = 0; i < 10000; ++i) text += base::Sprintf("paste line %06d %s\n", i, std::string(81, 'y'));
    EXPECT_EQ(text.size(), 1000000u);
    EXPECT_TRUE(base::WriteFile(file, text));
  }
  bool served() const { return serveClipboard(file, text.size()); }
  // Whether the file a paste went to comes to hold it whole; why not, in why.
  bool arrivedIn(const std::string& out, std::string& why) const {
    size_t got = 0;
    waitFor([&] {
      auto b = base::ReadFile(out);
      got = b ? b->size() : 0;
      return got >= text.size();
    });
    auto b = base::ReadFile(out);
    if (b && *b == text) return true;
    why = base::Sprintf("%s holds %d of %d bytes", out, got, text.size());
    if (got == text.size()) why += ", not the pasted ones";
    return false;
  }
  std::string file, text;
};

TEST(PasteRoad, AMegabytePasteReachesCatWhole) { vexa::gtkb::testing::runOnDisplay("PasteRoadMegabyte", true); }
TEST(DesktopScenario, DISABLED_PasteRoadMegabyte) {
  roadRun r;
  const megabyte clip(r.f.tmp.path());
  const std::string out = r.f.tmp.path() + "/out.txt";
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::string pane = panesShown(a)[0];
    ASSERT_TRUE(typeLine(window, "cat > '" + out + "'"));
    ASSERT_TRUE(waitFor([&] { return base::FileExists(out); })) << screenOf(a, pane);

    ASSERT_TRUE(clip.served());
    ASSERT_TRUE(xdo(window, {"key", "super+v"}));
    std::string why;
    EXPECT_TRUE(clip.arrivedIn(out, why)) << why;

    // The pane takes keys after the paste: cat ends and the shell runs the next command.
    ASSERT_TRUE(xdo(window, {"key", "ctrl+d"}));
    ASSERT_TRUE(typeLine(window, "echo after-the-paste"));
    EXPECT_TRUE(waitFor([&] { return rowStarting(a, pane, "after-the") == "after-the-paste"; })) << screenOf(a, pane);
  });
  EXPECT_EQ(rc, 0);
}

// A shell busy for longer than a socket write may take: the paste waits for it and then
// arrives whole.
TEST(PasteRoad, APasteWaitsForAProgramThatReadsLate) { vexa::gtkb::testing::runOnDisplay("PasteRoadLateReader", true); }
TEST(DesktopScenario, DISABLED_PasteRoadLateReader) {
  roadRun r;
  const megabyte clip(r.f.tmp.path());
  const std::string out = r.f.tmp.path() + "/late.txt";
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::string pane = panesShown(a)[0];
    ASSERT_TRUE(clip.served());
    ASSERT_TRUE(typeLine(window, "stty -echo; sleep 12; cat > '" + out + "'; stty echo"));
    ASSERT_TRUE(xdo(window, {"key", "super+v"}));
    std::string why;
    EXPECT_TRUE(clip.arrivedIn(out, why)) << why;
    ASSERT_TRUE(xdo(window, {"key", "ctrl+d"}));
    ASSERT_TRUE(typeLine(window, "echo after-the-wait"));
    EXPECT_TRUE(waitFor([&] { return rowStarting(a, pane, "after-the") == "after-the-wait"; })) << screenOf(a, pane);
  });
  EXPECT_EQ(rc, 0);
}

// The quick terminal's pane takes a paste by the same road.
TEST(PasteRoad, TheQuickTerminalTakesAMegabyteWhole) { vexa::gtkb::testing::runOnDisplay("PasteRoadQuick", true); }
TEST(DesktopScenario, DISABLED_PasteRoadQuick) {
  roadRun r;
  ASSERT_TRUE(base::WriteFile(r.f.tmp.path() + "/config", "confirm-close = true\ncursor-style-blink = false\n"
                                                          "keybind = global:ctrl+alt+j=quickTerminal.toggle\n"));
  const megabyte clip(r.f.tmp.path());
  const std::string out = r.f.tmp.path() + "/quick.txt";
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    ASSERT_TRUE(xdo(window, {"key", "ctrl+alt+j"}));
    auto quickTerm = [&] { return ask<std::shared_ptr<vt::Terminal>>([&] { return a.quick.e ? a.quick.e->term : nullptr; }); };
    ASSERT_TRUE(waitFor([&] {
      auto t = quickTerm();
      return t && prompts(t->Text());
    })) << "a shell in the quick window";
    std::string quickWin;
    ASSERT_TRUE(waitFor([&] {
      auto found = run({"xdotool", "search", "--onlyvisible", "--name", loc::ActionQuickTerminal()});
      quickWin = found.out.substr(0, found.out.find('\n'));
      return !quickWin.empty();
    }));
    ASSERT_TRUE(typeLine(quickWin, "cat > '" + out + "'"));
    ASSERT_TRUE(waitFor([&] { return base::FileExists(out); })) << quickTerm()->Text();
    ASSERT_TRUE(clip.served());
    ASSERT_TRUE(xdo(quickWin, {"key", "super+v"}));
    std::string why;
    EXPECT_TRUE(clip.arrivedIn(out, why)) << why;
    ASSERT_TRUE(xdo(quickWin, {"key", "ctrl+d"}));
  });
  EXPECT_EQ(rc, 0);
}

// A pane of another machine, reached through the local daemon's link, takes it whole too.
TEST(PasteRoad, APaneOfAnotherMachineTakesAMegabyteWhole) {
  vexa::gtkb::testing::runOnDisplay("PasteRoadRemote", true);
}
TEST(DesktopScenario, DISABLED_PasteRoadRemote) {
  roadRun r;
  otherMachine devbox(r.f.tmp.path() + "/hosts.json");
  ASSERT_TRUE(devbox.ok);
  base::testutil::ScopedEnv hostsEnv({"KELVO_STANDIN_HOSTS"});
  hostsEnv.Set("KELVO_STANDIN_HOSTS", devbox.file);
  const megabyte clip(r.f.tmp.path());
  const std::string out = devbox.tmp.path() + "/far.txt";
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    ASSERT_TRUE(devbox.write(json::array({devbox.report})));
    ASSERT_TRUE(waitFor([] { return boundsOf("far-work").W > 0; }));
    ASSERT_TRUE(clickOn(window, boundsOf("far-work")));
    std::string pane;
    ASSERT_TRUE(waitFor([&] {
      auto ps = panesShown(a);
      if (ps.size() != 1) return false;
      auto t = termOf(a, ps[0]);
      if (!t || !prompts(t->Text())) return false;
      pane = ps[0];
      return ask<bool>([&] { return a.hostOf(a.selected) != a.local(); });
    }));
    ASSERT_TRUE(focusByClick(a, window, pane));
    ASSERT_TRUE(typeLine(window, "cat > '" + out + "'"));
    ASSERT_TRUE(waitFor([&] { return base::FileExists(out); })) << screenOf(a, pane);
    ASSERT_TRUE(clip.served());
    ASSERT_TRUE(xdo(window, {"key", "super+v"}));
    std::string why;
    EXPECT_TRUE(clip.arrivedIn(out, why)) << why;
    ASSERT_TRUE(xdo(window, {"key", "ctrl+d"}));
  });
  EXPECT_EQ(rc, 0);
}

TEST(PasteRoad, EscapeOnTheClipboardQuestionGivesThePaneItsKeys) {
  vexa::gtkb::testing::runOnDisplay("PasteRoadClipboardQuestion", true);
}
TEST(DesktopScenario, DISABLED_PasteRoadClipboardQuestion) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::string pane = panesShown(a)[0];
    ASSERT_TRUE(focusedOn("Terminal"));
    // The asking program is gone long before the shell reads again.
    ASSERT_TRUE(typeLine(window, "clear; printf '\\033]52;c;?\\007'; sleep 3; echo slept"));
    ASSERT_TRUE(waitFor([&] { return shows("A program wants to read the clipboard"); }));
    ASSERT_TRUE(xdo(window, {"key", "Escape"}));
    ASSERT_TRUE(waitFor([&] { return !shows("A program wants to read the clipboard"); }));
    EXPECT_TRUE(waitFor([&] { return focusedOn("Terminal"); })) << "the keyboard went nowhere";
    ASSERT_TRUE(waitFor([&] { return rowStarting(a, pane, "slept") == "slept" && prompts(screenOf(a, pane)); }))
        << screenOf(a, pane);
    ASSERT_TRUE(typeLine(window, "echo next-command"));
    EXPECT_TRUE(waitFor([&] { return rowStarting(a, pane, "next-") == "next-command"; })) << screenOf(a, pane);
    // Neither echoed while the shell waited nor typed at its prompt.
    EXPECT_EQ(screenOf(a, pane).find("2;c;"), std::string::npos) << screenOf(a, pane);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
