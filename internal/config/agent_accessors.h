/*
 * Gives the program ready-to-use answers about the agents, notify, review, tasks, ssh and
 * tailscale settings, which the configuration holds much as the user typed them. The section
 * accessors take their section by const reference and return a value, so the configuration itself
 * is not changed by a default or a limit. Answers of several parts come back in the small structs
 * declared here, with typed durations and counts in place of text. Accessors named On are told
 * apart by the section type they are given.
 */
#pragma once

// Accessors of the agents, notify, review, tasks, ssh and tailscale sections, and the agent
// state marks.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

inline constexpr std::string_view DefaultTailnetOS[] = {"linux", "macos", "windows",
                                                        "freebsd", "openbsd", "netbsd"};
// The subject web-push messages carry when the configuration names none.
inline constexpr std::string_view kDefaultWebPushSubject = "https://kelvo.dev/push";

// An unknown state gives an empty mark, not an error. With ascii set, "errored" gives "x" instead
// of "×".
std::string AgentStateMark(std::string_view state, bool ascii);
std::string SetAgentStateMark(std::string_view state, bool ascii);

// Holds cleaned values: a Mode written " INBOX " arrives as "inbox", and an Away of "0s" arrives
// as ten minutes.
struct ResolvedRecap {
  std::string Mode;
  base::Duration Away{};
  std::vector<std::string> TestPatterns;
};
struct ResolvedPermissions {
  bool Strict = false;
  std::vector<std::string> Grants;
};
struct SSHLimits {
  base::Duration HandshakeTimeout{};
  base::Duration IdleTimeout{};
  int64_t MaxHandshakes = 0;
  int64_t MaxSessions = 0;
};
struct TailnetOptions {
  std::string Addr, User;
  std::map<std::string, std::string> Users;
  std::vector<std::string> OS;
  bool Offline = false, Self = false, Shared = false;
  std::vector<std::string> Include, Exclude;
  int64_t Max = 0;
  std::string Socket;
};

bool On(const AgentsConfig& a);
bool FoldWorkingOn(const AgentsConfig& a);
// Zero means off: "OFF" and "-5s" both give it, while empty or unreadable text gives ten minutes.
base::Duration SilentAfterDuration(const AgentsConfig& a);
std::string NormalizeAgentsViewList(std::string_view v);
std::string ViewListMode(const AgentsConfig& a);
bool BuiltinRules(const RiskConfig& r);
bool PlansHeld(const ApprovalsConfig& a);
ResolvedRecap Resolved(const RecapConfig& r);
int64_t MaxEntries(const QueueConfig& q);
bool WakeOn(const AgentMailConfig& m);
bool QuestionsToParentOn(const AgentMailConfig& m);
bool On(const CheckpointsConfig& c);
int64_t KeepCount(const CheckpointsConfig& c);
int64_t MaxUntrackedBytes(const CheckpointsConfig& c);
ResolvedPermissions Resolve(const PermissionsConfig& p);
// The first list holds the known grants in a fixed order, the second the names that are not
// grants.
std::pair<std::vector<std::string>, std::vector<std::string>> CanonicalPaneGrants(
    const std::vector<std::string>& names);

std::pair<base::Duration, bool> ParseAgentRestFold(std::string_view v);
base::Status checkAgentRestFold(std::string_view v);

bool On(const NotifyConfig& n);
std::string ContentLevel(const NotifyConfig& n);
int64_t QuietActive(const NotifyConfig& n);
int64_t Cooldown(const NotifyConfig& n);
int64_t HourlyCap(const NotifyConfig& n);
bool WebPushInsecure(const NotifyConfig& n);
std::string WebPushSubject(const NotifyConfig& n);
bool ValidWebPushSubject(std::string_view s);
bool Triggered(const NotifyConfig& n, std::string_view kind);
// One string per provider, its fields separated by NUL bytes, so handle it by length and not as a
// C string.
std::vector<std::string> Destinations(const NotifyConfig& n);
// The printed forms of the provider records: never their secrets.
std::string String(const NtfyConfig& c);
std::string String(const PushoverConfig& c);
std::string String(const WebhookConfig& c);

bool OpensUncommitted(const ReviewConfig& r);
std::string FocusInUse(const ReviewConfig& r);

bool AutoStageOn(const TasksConfig& t);
bool Shows(const TasksConfig& t, std::string_view stage);

SSHConfig defaultSSHConfig();
std::pair<base::Duration, bool> ParseSSHDuration(std::string_view v, base::Duration def);
// Zero and negative counts differ: MaxSessions 0 stays 0, while MaxHandshakes -1 becomes 32.
SSHLimits Limits(const SSHConfig& s);

bool TailscaleEnabled(const TailscaleConfig& t);
TailnetOptions TailnetOptionsOf(const TailscaleConfig& t);

}  // namespace kelvo::config
