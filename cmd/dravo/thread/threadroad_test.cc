// An agent's conversation in the cockpit on an X server of the test's own, with the stand-in
// daemon: the transcript shows a folded run and an edit's counts, a click on a picture's
// thumbnail opens it large and Escape closes it, a new page follows the daemon's "transcript"
// event, a code block's copy button fills the clipboard, and a reply typed in the box is
// queued as the person.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmd/dravo/testing/paths_test.h"
#include "base/base64.h"
#include "base/png/png.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "cmd/dravo/thread/thread.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/access.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace loc = dravo::locales;
namespace sk = standin::kelvo::testing;

std::vector<json> loggedVerb(const std::string& log, const std::string& verb) {
  std::vector<json> out;
  std::istringstream in(base::ReadFile(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    if (j.is_object() && j.value("verb", "") == verb) out.push_back(j);
  }
  return out;
}

// A 1200 × 400 picture in one colour, as the stand-in serves it: Base64 of its PNG bytes.
std::string magenta() {
  std::vector<uint8_t> px;
  for (int i = 0; i < 1200 * 400; i++) px.insert(px.end(), {255, 0, 255, 255});
  auto png = base::png::EncodePremultiplied(1200, 400, px.data(), 1200 * 4);
  EXPECT_TRUE(png.has_value());
  return base::base64::Encode(png.value_or(""));
}

// The bounds of the thumbnails: buttons labelled as pictures, no larger than a thumbnail gets.
// The row around one takes its label from it, so the label alone finds more than one node.
std::vector<RectF> thumbnails() {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<std::vector<RectF>>([&] {
    std::vector<RectF> out;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label == loc::CockpitImage() && n.Role == vexa::ui::accessButton && n.Bounds.W < 240.5f && n.Bounds.H < 160.5f) {
        out.push_back(n.Bounds);
      }
    }
    return out;
  });
}

json fixture() {
  json diff = {{"file", "src/main.go"},
               {"added", 3},
               {"removed", 1},
               {"hunks", json::array({{{"old_start", 1},
                                       {"new_start", 1},
                                       {"lines", json::array({{{"op", " "}, {"text", "package main"}},
                                                              {{"op", "-"}, {"text", "// old"}},
                                                              {{"op", "+"}, {"text", "// one"}},
                                                              {{"op", "+"}, {"text", "// two"}},
                                                              {{"op", "+"}, {"text", "// three"}}})}}})}};
  return json::array({
      {{"id", "u1"}, {"kind", "text"}, {"role", "user"}, {"text", "Tidy the comments"}, {"at", 1000}},
      {{"id", "a1"}, {"kind", "text"}, {"role", "assistant"}, {"text", "Looking at **main.go** first."}, {"at", 2000}},
      {{"id", "c1"}, {"kind", "tool_call"}, {"tool", "Read"}, {"target", "src/main.go"}, {"tool_id", "t1"}, {"at", 3000}},
      {{"id", "r1"}, {"kind", "tool_result"}, {"tool_id", "t1"}, {"text", "package main"}},
      {{"id", "c2"}, {"kind", "tool_call"}, {"tool", "Bash"}, {"target", "go vet ./..."}, {"tool_id", "t2"}, {"at", 4000}},
      {{"id", "r2"}, {"kind", "tool_result"}, {"tool_id", "t2"}, {"text", ""}},
      {{"id", "a2"}, {"kind", "text"}, {"role", "assistant"}, {"text", "Now the edit."}, {"at", 5000}},
      {{"id", "a4"}, {"kind", "text"}, {"role", "assistant"}, {"text", "Run it with:\n\n```\nmake test\ngo test ./...\n```"},
       {"at", 5500}},
      {{"id", "c3"}, {"kind", "tool_call"}, {"tool", "Edit"}, {"diff", diff}, {"at", 6000}},
      {{"id", "i1"}, {"kind", "text"}, {"role", "assistant"}, {"text", "chart.png"},
       {"image", {{"media_type", "image/png"}}}, {"image_data", magenta()}, {"at", 7000}},
  });
}

TEST(ThreadRoad, TranscriptAndReply) { vexa::gtkb::testing::runOnDisplay("ThreadRoadTranscript", true); }
TEST(DesktopScenario, DISABLED_ThreadRoadTranscript) {
  roadRun r;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::string pane = panesShown(a).at(0);
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    const std::string session = cl.Call("list-sessions")["result"]["sessions"][0].value("name", "");
    ASSERT_TRUE(cl.Call("e2e-add-transcript", {{"session", session}, {"window", pane}, {"entries", fixture()}})
                    .contains("result"));
    ASSERT_TRUE(cl.Call("e2e-set-agent-state", {{"session", session}, {"window", pane}, {"state", "done"}})
                    .contains("result"));

    ask<bool>([&] {
      a.toggleCockpit();
      return true;
    });
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.ck.selAgt.empty(); }); }));
    // The read and the command fold into one run; the edit shows its counts.
    EXPECT_TRUE(waitFor([&] { return shows("Ran 1 command and read or searched 1 time"); }));
    EXPECT_TRUE(shows("+3"));
    EXPECT_TRUE(shows("−1"));
    EXPECT_FALSE(shows("go vet ./...")) << "the run is folded";

    // The picture's thumbnail opens it over the card, in its own colour at the card's centre;
    // Escape closes it and leaves the cockpit open.
    EXPECT_TRUE(waitFor([&] { return thumbnails().size() == 1; }));
    const std::vector<RectF> thumbs = thumbnails();
    ASSERT_EQ(thumbs.size(), 1u);
    const RectF thumb = thumbs[0];
    // The layout's sums may leave a point's fraction in an optimised build.
    EXPECT_NEAR(thumb.W, 240, 0.5);
    EXPECT_NEAR(thumb.H, 80, 0.5);
    ASSERT_TRUE(clickAt(window, thumb.X + thumb.W / 2, thumb.Y + thumb.H / 2));
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return ckLightbox(a) != nullptr; }); }));
    const vexa::ui::Rect card = ask<vexa::ui::Rect>([&] { return a.ck.cardRect; });
    auto magentaAtCentre = [&] {
      const shot s = capture(window, 1280, 800);
      const auto px = s.at(int(card.X + card.W / 2), int(card.Y + card.H / 2));
      return px[0] > 220 && px[1] < 40 && px[2] > 220;
    };
    EXPECT_TRUE(waitFor(magentaAtCentre));
    ASSERT_TRUE(press(window, "Escape"));
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return !ckLightbox(a); }); }));
    EXPECT_TRUE(ask<bool>([&] { return a.ck.open; }));
    EXPECT_TRUE(waitFor([&] { return !magentaAtCentre(); }));

    // The code block's copy button puts its lines on the clipboard and says so.
    const auto copy = boundsOf(loc::CockpitCopy());
    ASSERT_GT(copy.W, 0);
    ASSERT_TRUE(clickAt(window, copy.X + copy.W / 2, copy.Y + copy.H / 2));
    EXPECT_TRUE(waitFor([&] { return run({"xclip", "-selection", "clipboard", "-o"}).out == "make test\ngo test ./..."; }));
    EXPECT_TRUE(waitFor([&] { return shows(loc::ToastCopied()); }));

    // A new page follows the daemon's event.
    const json more = json::array({{{"id", "a3"}, {"kind", "text"}, {"role", "assistant"}, {"text", "All tidy now."}}});
    ASSERT_TRUE(cl.Call("e2e-add-transcript", {{"session", session}, {"window", pane}, {"entries", more}})
                    .contains("result"));
    EXPECT_TRUE(waitFor([&] { return shows("All tidy now."); }));
    const auto pages = loggedVerb(r.log, "agent-transcript");
    ASSERT_GE(pages.size(), 2u);
    EXPECT_TRUE(pages.back()["args"].contains("after"));

    // A reply typed in the box and Enter: queued as the person.
    const auto box = boundsOf(loc::CockpitReplyPlaceholder());
    ASSERT_GT(box.W, 0);
    ASSERT_TRUE(clickAt(window, box.X + box.W / 2, box.Y + box.H / 2));
    // With the keys in the box, the hint line names the box's keys, not the list's.
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitHintList()) && !shows(loc::CockpitHintOpen()); }));
    ASSERT_TRUE(typeLine(window, "looks good"));
    EXPECT_TRUE(waitFor([&] { return loggedVerb(r.log, "queue-prompt").size() == 1; }));
    const auto queued = loggedVerb(r.log, "queue-prompt");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].value("human", false), true);
    EXPECT_EQ(queued[0]["args"].value("window", ""), pane);
    EXPECT_EQ(base::ReadFile(r.log).value_or("").find("looks good"), std::string::npos) << "texts are never logged";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
