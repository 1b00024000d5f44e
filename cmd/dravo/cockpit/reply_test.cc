// Typing on the agent list writes to the selected agent's reply box: at once while the box is
// there, also while its last reply is being sent, else held for at most a second until the
// box of that agent shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/dravo/testing/keys_test.h"
#include "cmd/dravo/thread/reply.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using strings = std::vector<std::string>;

client::Agent listed(testing::keyScene& f, const std::string& window) {
  client::Agent ag;
  ag.Window = window;
  ag.Session = "s1";
  ag.Name = window;
  ag.State = "working";
  f.a.ck.agents.push_back(ag);
  f.a.ck.rows = f.a.buildCockpitRows(nullptr);
  f.a.ckClamp();
  return ag;
}

TEST(CockpitReply, TextTypedBeforeTheBoxLandsInItWithinASecond) {
  testing::keyScene f;
  f.a.ck.open = true;
  const client::Agent ag = listed(f, "p");
  ASSERT_EQ(f.a.ck.selAgt, ag.Key());
  f.frame();
  ASSERT_TRUE(f.a.ckProse("h"));
  EXPECT_TRUE(f.holding("reply"));
  EXPECT_EQ(f.queued(), strings{"h"});
  f.frame();
  EXPECT_EQ(f.queued(), strings{"h"}) << "no box yet: the text waits";

  // The box of another agent does not take it; the selected agent's does.
  client::Agent other = ag;
  other.Window = "elsewhere";
  f.replyDraft("", other, true);
  f.frame();
  f.frame();
  EXPECT_EQ(f.queued(), strings{"h"});
  ckDraft& d = f.replyDraft("", ag, true);
  for (int i = 0; i < 10 && !f.queued().empty(); i++) f.frame(50ms);
  EXPECT_EQ(d.text, "h");
  EXPECT_FALSE(f.holding("reply"));
}

TEST(CockpitReply, TextTypedWhileTheDraftIsSentStartsTheNextReply) {
  testing::keyScene f;
  f.a.ck.open = true;
  const client::Agent ag = listed(f, "p");
  ckDraft& d = f.replyDraft("sent already", ag, true);
  sendOff(d);
  f.frame();
  ASSERT_TRUE(f.a.ckProse("x"));
  EXPECT_EQ(d.text, "x");
  EXPECT_EQ(d.outText, "sent already");
  EXPECT_TRUE(f.queued().empty());
  EXPECT_FALSE(f.holding("reply"));
}

TEST(CockpitReply, HeldTextGoesWhereKeysGoWhenTheBoxNeverShows) {
  testing::keyScene f;
  f.a.ck.open = true;
  listed(f, "p");
  f.frame();
  ASSERT_TRUE(f.a.ckProse("z"));
  for (int i = 0; i < 30 && f.holding("reply"); i++) f.frame(100ms);
  EXPECT_FALSE(f.holding("reply")) << "the hold ends after a second";
}

}  // namespace
}  // namespace dravo::app
