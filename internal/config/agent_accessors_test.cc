/*
 * Pins down how the accessors treat missing, untidy and out-of-range settings. Each test builds
 * section structs directly, without parsing a configuration text, changes a few fields and
 * compares the accessor's answer with a literal value. A section object is often reused from one
 * check to the next, so earlier assignments still hold further down a test and the order of the
 * lines matters.
 */
#include "internal/config/agent_accessors.h"

#include <gtest/gtest.h>

#include <limits>

namespace kelvo::config {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Words = std::vector<std::string>;

TEST(AgentAccessorsTest, AgentMarksWithoutASet) {
  // Before any glyph set is resolved the shared empty set gives no marks.
  EXPECT_EQ(AgentStateMark("errored", false), "×");
  EXPECT_EQ(AgentStateMark("errored", true), "x");
  EXPECT_EQ(AgentStateMark("nope", false), "");
}

TEST(AgentAccessorsTest, AgentsSection) {
  AgentsConfig a;
  struct Case {
    std::string v;
    // "soon" and the empty text cannot be read and give the ten-minute default, whereas "-5s" is
    // readable and negative, so it counts as off.
    base::Duration want;
  } silent[] = {{"OFF", 0ms}, {"2m", 2min}, {"-5s", 0ms}, {"soon", 10min}, {"", 10min}};
  for (const auto& c : silent) {
    a.SilentAfter = c.v;
    EXPECT_EQ(SilentAfterDuration(a), c.want) << c.v;
  }
  EXPECT_TRUE(On(a));
  EXPECT_FALSE(FoldWorkingOn(a));
  EXPECT_EQ(NormalizeAgentsViewList(" Strip "), "strip");
  // An unknown view name falls back to "column" instead of being passed on.
  EXPECT_EQ(NormalizeAgentsViewList("rows"), "column");
  // Zero selects the default of 8, and 100 is cut to the ceiling of 64.
  EXPECT_EQ(MaxEntries(QueueConfig{0}), 8);
  EXPECT_EQ(MaxEntries(QueueConfig{100}), 64);
  CheckpointsConfig cp;
  cp.Keep = 5000;
  EXPECT_EQ(KeepCount(cp), 1000);
  // MaxUntrackedMB is still unset here, and the default is 50 megabytes: 50 * 1048576 = 52428800.
  EXPECT_EQ(MaxUntrackedBytes(cp), 52428800);
  cp.MaxUntrackedMB = -1;
  EXPECT_EQ(MaxUntrackedBytes(cp), 0);
  cp.MaxUntrackedMB = 3;
  EXPECT_EQ(MaxUntrackedBytes(cp), 3 * 1048576);
  // A count of megabytes too large for bytes is the largest byte count, not a wrapped one.
  for (int64_t mb : {int64_t{1} << 43, std::numeric_limits<int64_t>::max()}) {
    // 2^43 megabytes times 2^20 bytes is 2^63, one more than int64_t can hold, so the first value
    // is the smallest count that overflows.
    cp.MaxUntrackedMB = mb;
    EXPECT_EQ(MaxUntrackedBytes(cp), std::numeric_limits<int64_t>::max()) << mb;
  }

  RecapConfig r;
  r.Mode = " INBOX ";
  // A zero wait is not taken as off here, unlike in SilentAfter: it gives the default of ten
  // minutes.
  r.Away = "0s";
  auto rr = Resolved(r);
  EXPECT_EQ(rr.Mode, "inbox");
  EXPECT_EQ(rr.Away, 10min);
  EXPECT_EQ(rr.TestPatterns.size(), 12u);
}

TEST(AgentAccessorsTest, Permissions) {
  auto open = Resolve(PermissionsConfig{});
  EXPECT_FALSE(open.Strict);
  EXPECT_EQ(open.Grants, (Words{"read", "write", "fan"}));
  PermissionsConfig p;
  p.Mode = "Strict";
  // The words are untidy, out of order and partly unknown on purpose. The result must be trimmed,
  // lowercased and put in the fixed order, read before admin, with "launch" left out.
  p.Grants = Words{"Admin", " read ", "launch"};
  auto strict = Resolve(p);
  EXPECT_TRUE(strict.Strict);
  EXPECT_EQ(strict.Grants, (Words{"read", "admin"}));
  EXPECT_EQ(CanonicalPaneGrants(*p.Grants).second, Words{"launch"});
}

TEST(AgentAccessorsTest, RestFold) {
  EXPECT_EQ(ParseAgentRestFold("90m"), std::make_pair(base::Duration(90min), true));
  EXPECT_EQ(ParseAgentRestFold(""), std::make_pair(base::Duration(1h), true));
  EXPECT_EQ(ParseAgentRestFold("Off").first, base::Duration::zero());
  EXPECT_EQ(checkAgentRestFold("later").error().Message(),
            "\"later\" is not a duration such as 1h, or off");
}

TEST(AgentAccessorsTest, Notify) {
  NotifyConfig n;
  // With an untouched section "approval" triggers and "mail" does not, so the kinds have different
  // defaults, and an unknown kind does not trigger.
  EXPECT_FALSE(Triggered(n, "mail"));
  EXPECT_TRUE(Triggered(n, "approval"));
  EXPECT_FALSE(Triggered(n, "other"));
  EXPECT_EQ(QuietActive(n), 120);
  n.CooldownSeconds = -1;
  EXPECT_EQ(Cooldown(n), 60);
  EXPECT_EQ(ContentLevel(n), "summary");

  struct Case {
    std::string subject;
    bool valid;
  } subjects[] = {{"mailto:me@example.com", true}, {"https://x.org/a", true},
                  {"https:///nohost", false}, {"http://x.org", false}, {"nonsense", false}};
  for (const auto& c : subjects) EXPECT_EQ(ValidWebPushSubject(c.subject), c.valid) << c.subject;
  // An unusable subject falls back to the default, and the true in the second field shows up below
  // as "insecure" in the web-push destination.
  n.Webpush = WebpushConfig{"ftp://x", true};
  EXPECT_EQ(WebPushSubject(n), kDefaultWebPushSubject);

  PushoverConfig po;
  // One credential is given directly and the other through an environment variable, so that both
  // forms are seen in the destination: "inline" for the first, without its value, and
  // "env:PO_TOKEN" for the second.
  po.User = Secret("u-123");
  po.TokenEnv = "PO_TOKEN";
  po.URL = "https://api.example.com:8443/1";
  n.Pushover = po;
  auto dest = Destinations(n);
  ASSERT_EQ(dest.size(), 2u);
  // The s suffix keeps the whole literal. Without it the expected string would end at the first
  // NUL, after "pushover".
  EXPECT_EQ(dest[0], "pushover\0https://api.example.com:8443/1\0inline\0env:PO_TOKEN"s);
  EXPECT_EQ(dest[1], "webpush\0insecure"s);
  // Just the host is printed: the port, the path and both credentials stay out.
  EXPECT_EQ(String(po), "[notify.pushover api.example.com]");
}

TEST(AgentAccessorsTest, ReviewTasksSSHTailnet) {
  ReviewConfig r;
  r.Scope = " Uncommitted ";
  r.Focus = "FILES";
  EXPECT_TRUE(OpensUncommitted(r));
  EXPECT_EQ(FocusInUse(r), "files");

  TasksConfig t;
  t.Stages = {"later"};
  EXPECT_TRUE(Shows(t, "todo"));
  t.Stages = {"review"};
  EXPECT_TRUE(Shows(t, "review"));
  EXPECT_FALSE(Shows(t, "todo"));

  SSHConfig s = defaultSSHConfig();
  EXPECT_EQ(s.HandshakeTimeout, "2m0s");
  // Zero is kept as a real setting, while the negative count and the unreadable timeout below fall
  // back to 32 and two minutes.
  s.MaxSessions = 0;
  s.MaxHandshakes = -1;
  s.HandshakeTimeout = "soon";
  auto l = Limits(s);
  EXPECT_EQ(l.MaxSessions, 0);
  EXPECT_EQ(l.MaxHandshakes, 32);
  EXPECT_EQ(l.HandshakeTimeout, 2min);

  TailscaleConfig ts;
  auto o = TailnetOptionsOf(ts);
  EXPECT_EQ(o.Addr, "dns");
  EXPECT_EQ(o.OS.size(), 6u);
  EXPECT_EQ(o.Max, 50);
  // A list that is set but empty is respected. An unset one, as above, gives the six default
  // systems.
  ts.OS = Words{};
  EXPECT_TRUE(TailnetOptionsOf(ts).OS.empty());
}

}  // namespace
}  // namespace kelvo::config
