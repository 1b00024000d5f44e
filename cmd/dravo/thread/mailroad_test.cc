// Mail for the person on an X server of the test's own, with the stand-in daemon: an agent's
// question shows in the cockpit's mail view, and the answer typed in its reply box goes to
// the agent as mail that answers that question.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cmd/dravo/testing/paths_test.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "cmd/dravo/thread/mail.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace loc = dravo::locales;
namespace sk = standin::kelvo::testing;

// Rereads the whole log on each call and keeps the entries for one verb in file order, so back()
// is the newest. A missing log reads as empty and gives an empty result, which lets callers poll
// with it before anything has been logged.
std::vector<json> loggedVerb(const std::string& log, const std::string& verb) {
  std::vector<json> out;
  std::istringstream in(base::ReadFile(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    // Parsing without exceptions turns a broken or half-written line into a discarded value, which
    // fails is_object() and is skipped.
    json j = json::parse(line, nullptr, false);
    if (j.is_object() && j.value("verb", "") == verb) out.push_back(j);
  }
  return out;
}

TEST(MailRoad, MailForThePersonAndTheAnswer) { vexa::gtkb::testing::runOnDisplay("MailRoadAnswer", true); }
TEST(DesktopScenario, DISABLED_MailRoadAnswer) {
  roadRun r;
  // An ASSERT inside this lambda returns from the lambda alone, so the check of rc at the end
  // still runs.
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    const std::string pane = panesShown(a).at(0);
    sk::Client cl(r.f.socket());
    ASSERT_TRUE(cl.Hello().contains("result"));
    const std::string session = cl.Call("list-sessions")["result"]["sessions"][0].value("name", "");
    ASSERT_TRUE(cl.Call("e2e-set-agent-state", {{"session", session}, {"window", pane}, {"state", "done"}})
                    .contains("result"));

    ask<bool>([&] {
      a.toggleCockpit();
      return true;
    });
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.ck.selAgt.empty(); }); }));
    // The mail's sender is the pane itself, so the reply is later expected with that pane as its
    // "to" and this mail's id as its "reply_to".
    const json q = cl.Call("e2e-add-mail", {{"session", session},
                                            {"from", pane},
                                            {"to", "human"},
                                            {"subject", "branch"},
                                            {"text", "Which branch should I use?"}});
    ASSERT_TRUE(q.contains("result")) << q.dump();
    const int64_t id = q["result"]["id"];

    // The mail view lists the question.
    ask<bool>([&] {
      a.openMailView();
      return true;
    });
    EXPECT_TRUE(waitFor([&] { return shows("Which branch should I use?"); }));
    EXPECT_TRUE(shows(loc::CockpitMailForYou()));
    // Listing the mail must be a plain peek. If the newest read carried the human flag here,
    // showing the view would already count as the person reading it.
    const auto peeks = loggedVerb(r.log, "read-agent-messages");
    ASSERT_FALSE(peeks.empty());
    EXPECT_EQ(peeks.back()["args"].value("limit", 0), 200);
    EXPECT_FALSE(peeks.back().value("human", false));

    // "Reply as you" opens the agent's box as mail; the answer goes out as a reply.
    vexa::platform::RectF reply;
    // The assignment keeps the bounds that ended the wait. A width of 0 means the label has no
    // place on screen yet, and a click at its centre would miss.
    ASSERT_TRUE(waitFor([&] { return (reply = boundsOf(loc::CockpitReplyAsYou())).W > 0; }));
    ASSERT_TRUE(clickAt(window, reply.X + reply.W / 2, reply.Y + reply.H / 2));
    vexa::platform::RectF box;
    ASSERT_TRUE(waitFor([&] { return (box = boundsOf(loc::CockpitReplyPlaceholder())).W > 0; }));
    EXPECT_TRUE(shows(loc::CockpitMailReplyTo("claude")));
    ASSERT_TRUE(clickAt(window, box.X + box.W / 2, box.Y + box.H / 2));
    ASSERT_TRUE(typeLine(window, "use main"));
    EXPECT_TRUE(waitFor([&] { return loggedVerb(r.log, "send-agent-message").size() == 1; }));
    const auto sent = loggedVerb(r.log, "send-agent-message");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].value("human", false), true);
    EXPECT_EQ(sent[0]["args"].value("to", ""), pane);
    // The int64_t default makes value() return 64 bits, the same type as id.
    EXPECT_EQ(sent[0]["args"].value("reply_to", int64_t{0}), id);

    // The question is marked answered: read as the person, and no longer unread.
    EXPECT_TRUE(waitFor([&] {
      for (const json& l : loggedVerb(r.log, "read-agent-messages")) {
        if (l["args"].value("to", "") == "human") return true;
      }
      return false;
    }));
    // Checks the app's own copy as well as the log. Mail not loaded, or without this id, counts as
    // not yet, so the wait goes on.
    EXPECT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        if (!a.ck.mail) return false;
        for (const ckMsg& m : a.ck.mail->msgs) {
          if (m.ID == id) return !m.Unread;
        }
        return false;
      });
    }));
    // The raw log is searched, not parsed entries, so the texts would be found in any field or
    // verb. It is read after the waits, when the send is known to be logged.
    const std::string log = base::ReadFile(r.log).value_or("");
    EXPECT_EQ(log.find("use main"), std::string::npos) << "texts are never logged";
    EXPECT_EQ(log.find("Which branch"), std::string::npos);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
