/*
 * Runs the patterns for ssh and tailscale over tables of texts. The first table asks only whether
 * a text matches, the second also compares the captured groups, and the last test looks names up
 * in the option sets. A new pattern needs a row in whichever table fits it.
 */
#include "internal/federation/patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvo::federation {
namespace {

TEST(PatternsTest, MatchTable) {
  struct Case {
    const base::LazyRegex* re;
    std::vector<std::string> match;
    std::vector<std::string> no_match;
  };
  // A leading dash is refused in host names, name values and jump hops, since ssh could read such
  // a text as an option. The port pattern counts digits and does not compare values: "0" passes,
  // while "123456" fails for its sixth digit. In "[xyz]" the brackets hold characters other than
  // hex digits, colons and dots.
  const Case cases[] = {
      {&hostNamePattern, {"devbox", "build-01.example.com", "a_b"}, {"", "-x", ".x", "a b", "a;b"}},
      {&remoteArgPattern, {"/tmp/x", "user@host:22", "a=b,c%d+e"}, {"", "a b", "$(id)", "a'b"}},
      {&plainSSHValue, {"~/.ssh/id_ed25519", "[::1]:22", "a,b"}, {"", "a b", "a;b", "a\"b"}},
      {&sshNameValue, {"alice", "[fe80::1]", "host.example-1"}, {"", "-oProxy", "a b"}},
      {&sshPortValue, {"22", "65535", "0"}, {"", "123456", "2a", "-1"}},
      {&jumpHopPattern,
       {"bastion", "me@bastion:2222", "[2001:db8::1]:22", "u@[::1]"},
       {"", "-J", "a@b@c", "host:123456", "[xyz]"}},
      {&tailscaleURLPattern,
       {"https://login.tailscale.com/a/1b2c3d", "http://localhost:8080", "https://x.y"},
       {"ftp://x", "https://x y", "https://x/a b", "https://"}},
  };
  for (const auto& c : cases) {
    for (const auto& s : c.match) {
      EXPECT_TRUE(c.re->Get().Match(s)) << c.re->Pattern() << " should match " << s;
    }
    for (const auto& s : c.no_match) {
      EXPECT_FALSE(c.re->Get().Match(s)) << c.re->Pattern() << " should not match " << s;
    }
  }
}

TEST(PatternsTest, Groups) {
  struct Case {
    const base::LazyRegex* re;
    std::string text;
    std::vector<std::string> want;  // groups 1..n; empty: no match
  };
  // The blanks allowed before the login link do not include a line break, so a link on the next
  // line is not found. A refusal "to this node" matches without filling the user group, hence
  // {""}, which is one empty group, and not {}, which means no match.
  const Case cases[] = {
      {&plainSSHOption, "ServerAliveInterval=30", {"ServerAliveInterval", "30"}},
      {&plainSSHOption, "User alice", {"User", "alice"}},
      {&plainSSHOption, "=x", {}},
      {&tailscaleVisitPattern,
       "Success.\nTo authenticate, visit:\t https://login.tailscale.com/a/abc\n",
       {"https://login.tailscale.com/a/abc"}},
      {&tailscaleVisitPattern, "To authenticate, visit:\nhttps://x/y", {}},
      {&tailscaleVisitPattern, "To authenticate, visit: https://x/y more", {"https://x/y"}},
      {&tailscalePolicyPattern,
       "tailscale: tailnet policy does not permit you to SSH as user \"root\"",
       {"root"}},
      {&tailscalePolicyPattern, "tailnet policy does not permit you to SSH as user bob", {"bob"}},
      {&tailscalePolicyPattern, "tailnet policy does not permit you to SSH to this node", {""}},
      {&tailscalePolicyPattern, "tailnet policy permits you", {}},
  };
  for (const auto& c : cases) {
    auto m = c.re->Get().FindSubmatch(c.text);
    if (c.want.empty()) {
      EXPECT_FALSE(m.has_value()) << c.text;
      continue;
    }
    // An assertion, because the lines below read through m.
    ASSERT_TRUE(m.has_value()) << c.text;
    // Entry 0 is the whole match, so "User alice" with its two groups gives three entries.
    ASSERT_EQ(m->size(), c.want.size() + 1) << c.text;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(std::string((*m)[i + 1].text), c.want[i]) << c.text << " group " << i + 1;
    }
  }
}

TEST(PatternsTest, OptionSets) {
  for (auto name : {"hostkeyalias", "hostname", "user"}) EXPECT_TRUE(sshNameOptions.contains(name));
  // The comparison is exact, so a caller has to lower-case an option name before looking it up.
  EXPECT_FALSE(sshNameOptions.contains("User"));
  EXPECT_FALSE(sshNameOptions.contains("proxycommand"));
  EXPECT_TRUE(sshYesNoOptions.contains("forwardagent"));
  EXPECT_FALSE(sshYesNoOptions.contains("hostname"));
}

}  // namespace
}  // namespace kelvo::federation
