// An agent's conversation in the cockpit on an X server of the test's own, with the stand-in
// daemon: the transcript shows a folded run and an edit's counts, a click on a picture's
// thumbnail opens it large and Escape closes it, a new page follows the daemon's "transcript"
// event, a code block's copy button fills the clipboard, and a reply typed in the box is
// queued as the person; Up brings it back into the emptied box, Escape leaves the box, a
// pasted picture shows as a chip until removed, the Mail chip sends the text as mail,
// Super+Enter sends it at once, and Enter in the empty box goes to the agent's pane.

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

// The send-as chip of that label: of the nodes so labelled (the focus view's tabs share the
// words), the one just above the reply box.
RectF chipAbove(const std::string& label, RectF box) {
  for (const RectF& b : allBounds(label)) {
    if (b.Y < box.Y && box.Y - b.Y < 80 && b.H <= 24) return b;
  }
  return RectF{};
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
    auto draft = [&] {
      return ask<std::string>([&] {
        const std::string* t = a.replyText();
        return t != nullptr ? *t : std::string("(no box)");
      });
    };
    // Return only once the box shows every letter: on a loaded machine the last letters can
    // still be on their way when Return is handled.
    ASSERT_TRUE(xdo(window, {"type", "--delay", "20", "looks good"}));
    ASSERT_TRUE(waitFor([&] { return draft() == "looks good"; })) << draft();
    ASSERT_TRUE(press(window, "Return"));
    EXPECT_TRUE(waitFor([&] { return loggedVerb(r.log, "queue-prompt").size() == 1; }));
    const auto queued = loggedVerb(r.log, "queue-prompt");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].value("human", false), true);
    EXPECT_EQ(queued[0]["args"].value("window", ""), pane);
    EXPECT_EQ(base::ReadFile(r.log).value_or("").find("looks good"), std::string::npos) << "texts are never logged";

    // The sent draft empties; Up in the empty box brings the sent text back, Control-A takes
    // all of it for what is typed next, and Escape gives the keys back to the list.
    ASSERT_TRUE(waitFor([&] { return draft().empty(); })) << draft();
    ASSERT_TRUE(press(window, "Up"));
    EXPECT_TRUE(waitFor([&] { return draft() == "looks good"; })) << draft();
    ASSERT_TRUE(press(window, "ctrl+a"));
    ASSERT_TRUE(xdo(window, {"type", "--delay", "20", "again"}));
    EXPECT_TRUE(waitFor([&] { return draft() == "again"; })) << draft();
    ASSERT_TRUE(press(window, "Escape"));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitHintOpen()) && !shows(loc::CockpitHintList()); }));
    EXPECT_EQ(draft(), "again") << "the draft stays";

    // Enter in the emptied box goes to the agent's pane: the cockpit closes, nothing is sent.
    // (Beside the first click: a pointer moved to where it is waits out xdotool's sync.)
    ASSERT_TRUE(clickAt(window, box.X + box.W / 2 + 10, box.Y + box.H / 2));
    ASSERT_TRUE(waitFor([&] { return shows(loc::CockpitHintList()); }));

    // A picture on the clipboard, pasted with Control-V, shows as a chip with its size; its
    // remove button takes it out again.
    std::vector<uint8_t> px(30 * 20 * 4, 255);
    auto png = base::png::EncodePremultiplied(30, 20, px.data(), 30 * 4);
    ASSERT_TRUE(png.has_value());
    const std::string dot = r.f.tmp.path() + "/dot.png";
    ASSERT_TRUE(base::WriteFile(dot, *png));
    ASSERT_TRUE(run({"sh", "-c", "xclip -selection clipboard -t image/png -i \"$0\" >/dev/null 2>&1", dot}).ok);
    ASSERT_TRUE(waitFor([&] {
      return run({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}).out.find("image/png") != std::string::npos;
    }));
    ASSERT_TRUE(press(window, "ctrl+v"));
    EXPECT_TRUE(waitFor([&] {
      return shows(loc::CockpitPastedImage(1)) && shows("30 × 20 · " + std::to_string(png->size()) + " B");
    }));
    EXPECT_EQ(draft(), "again") << "a picture pastes no text";
    const auto remove = boundsOf(loc::CockpitRemoveImage());
    ASSERT_GT(remove.W, 0);
    ASSERT_TRUE(clickAt(window, remove.X + remove.W / 2, remove.Y + remove.H / 2));
    EXPECT_TRUE(waitFor([&] { return !shows(loc::CockpitPastedImage(1)); }));

    // The Mail chip sends the box's text as mail to the agent, and says so above the box.
    const auto mailChip = chipAbove(loc::CockpitSendAsMail(), box);
    ASSERT_GT(mailChip.W, 0);
    ASSERT_TRUE(clickAt(window, mailChip.X + mailChip.W / 2, mailChip.Y + mailChip.H / 2));
    const std::string name = ask<std::string>([&] {
      const client::Agent* ag = a.ckSelectedAgent();
      return ag != nullptr ? a.ckAgentName(*ag) : std::string();
    });
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitMailInbox(name)); })) << name;
    ASSERT_TRUE(xdo(window, {"key", "--delay", "30", "ctrl+a", "type", "--delay", "20", "by mail"}));
    ASSERT_TRUE(waitFor([&] { return draft() == "by mail"; })) << draft();
    ASSERT_TRUE(press(window, "Return"));
    EXPECT_TRUE(waitFor([&] { return loggedVerb(r.log, "send-agent-message").size() == 1; }));
    const auto mailed = loggedVerb(r.log, "send-agent-message");
    ASSERT_EQ(mailed.size(), 1u);
    EXPECT_EQ(mailed[0]["args"].value("to", ""), pane);
    EXPECT_TRUE(waitFor([&] { return draft().empty(); })) << draft();
    const auto promptChip = chipAbove(loc::CockpitSendAsPrompt(), box);
    ASSERT_GT(promptChip.W, 0);
    ASSERT_TRUE(clickAt(window, promptChip.X + promptChip.W / 2, promptChip.Y + promptChip.H / 2));
    EXPECT_TRUE(waitFor([&] { return shows(loc::CockpitNextTurn()); }));

    // Super+Enter sends the text at once, typed into the agent's screen.
    ASSERT_TRUE(clickAt(window, box.X + box.W / 2 + 20, box.Y + box.H / 2));
    ASSERT_TRUE(xdo(window, {"type", "--delay", "20", "right now"}));
    ASSERT_TRUE(waitFor([&] { return draft() == "right now"; })) << draft();
    ASSERT_TRUE(press(window, "super+Return"));
    EXPECT_TRUE(waitFor([&] { return loggedVerb(r.log, "send-text").size() == 1; })) << base::ReadFile(r.log).value_or("");
    EXPECT_TRUE(waitFor([&] { return draft().empty(); })) << draft();
    EXPECT_EQ(loggedVerb(r.log, "queue-prompt").size(), 1u);

    ASSERT_TRUE(clickAt(window, box.X + box.W / 2 + 30, box.Y + box.H / 2));
    ASSERT_TRUE(xdo(window, {"key", "--delay", "30", "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(waitFor([&] { return draft().empty(); })) << draft();
    ASSERT_TRUE(press(window, "Return"));
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.ck.open; }); }));
    EXPECT_EQ(loggedVerb(r.log, "queue-prompt").size(), 1u);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
