/*
 * Holds the dock, host, agent, task, notification and plugin settings as value structs that carry
 * keys and equality but no checks. Small structs are built up into larger ones: a risk rule sits
 * in RiskConfig, that in ApprovalsConfig, and that in AgentsConfig, which gives the path
 * agents.approvals.risk.rule. Because operator== is defaulted all the way down, comparing two
 * outer tables compares the whole tree, and a difference in one inner rule makes them unequal.
 * Members compare in declaration order and the comparison stops at the first difference.
 */
#pragma once

// The tables [dock], [hosts], [tailscale], [agents], [tasks], [notify] and [plugins].

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/config/fields.h"


namespace kelvo::config {

// A table with a single key, kept as a struct so the setting is written as dock.clock.format and
// can gain neighbours without moving.
struct DockClockConfig {
  std::string Format;

  KCFG_FIELDS(
      KCFG_O("format", Format)
  )
  bool operator==(const DockClockConfig&) const = default;
};

// One user-defined dock item; DockConfig::Custom stores these by name. The name is the map key and
// is not repeated in here, so code handed only this struct cannot tell which item it has.
struct DockCustomConfig {
  std::string Command;
  std::string Refresh;
  std::string OnClick;
  int64_t MaxWidth = 0;
  std::string Fg;
  std::string Bg;
  bool Bold = false;
  std::string CapLeft;
  std::string CapRight;

  // Two keys, on-click and max-width, use hyphens while cap_left and cap_right use underscores.
  // The spelling is part of what users write, so do not even it out. Command alone uses KCFG_F.
  KCFG_FIELDS(
      KCFG_F("command", Command)
      KCFG_O("refresh", Refresh)
      KCFG_O("on-click", OnClick)
      KCFG_O("max-width", MaxWidth)
      KCFG_O("fg", Fg)
      KCFG_O("bg", Bg)
      KCFG_O("bold", Bold)
      KCFG_O("cap_left", CapLeft)
      KCFG_O("cap_right", CapRight)
  )
  bool operator==(const DockCustomConfig&) const = default;
};

// The tab settings of the dock. ActiveUnderline is the only optional flag; the other flags start
// false and cannot show whether false was written.
struct DockTabsConfig {
  std::string Style;
  std::string Separator;
  std::string SeparatorFg;
  std::string ActiveFg;
  std::string ActiveBg;
  bool ActiveBold = false;
  std::string InactiveFg;
  std::string InactiveBg;
  bool InactiveBold = false;
  std::optional<bool> ActiveUnderline;
  bool Caps = false;
  // Glyphs are picked by position, so order matters, and the list may be empty or shorter than the
  // number of tabs. Check the size before indexing.
  std::vector<std::string> NumberGlyphs;
  std::string ZoomMarker;
  bool ShowAdd = false;
  std::string AttentionFg;
  std::string BellMarker;
  std::string ActivityMarker;

  KCFG_FIELDS(
      KCFG_O("style", Style)
      KCFG_O("separator", Separator)
      KCFG_O("separator_fg", SeparatorFg)
      KCFG_O("active_fg", ActiveFg)
      KCFG_O("active_bg", ActiveBg)
      KCFG_O("active_bold", ActiveBold)
      KCFG_O("inactive_fg", InactiveFg)
      KCFG_O("inactive_bg", InactiveBg)
      KCFG_O("inactive_bold", InactiveBold)
      KCFG_O("active_underline", ActiveUnderline)
      KCFG_O("caps", Caps)
      KCFG_O("number_glyphs", NumberGlyphs)
      KCFG_O("zoom_marker", ZoomMarker)
      KCFG_O("show_add", ShowAdd)
      KCFG_O("attention_fg", AttentionFg)
      KCFG_O("bell_marker", BellMarker)
      KCFG_O("activity_marker", ActivityMarker)
  )
  bool operator==(const DockTabsConfig&) const = default;
};

struct DockSessionConfig {
  std::string Fg;
  std::string Bg;
  bool Bold = false;
  std::string CapLeft;
  std::string CapRight;
  std::string Format;

  KCFG_FIELDS(
      KCFG_O("fg", Fg)
      KCFG_O("bg", Bg)
      KCFG_O("bold", Bold)
      KCFG_O("cap_left", CapLeft)
      KCFG_O("cap_right", CapRight)
      KCFG_O("format", Format)
  )
  bool operator==(const DockSessionConfig&) const = default;
};

// The [dock] table: three item lists plus the settings for the items they can name.
struct DockConfig {
  // Three cases exist for each of these lists: absent, present but empty, and filled. An explicit
  // empty list can thus clear a section, which a plain vector could not express.
  std::optional<std::vector<std::string>> Left;
  std::optional<std::vector<std::string>> Center;
  std::optional<std::vector<std::string>> Right;
  DockClockConfig Clock;
  // Sorted by name, not by the order in the configuration. Look items up with find: operator[] on
  // an unknown name would insert an empty item and make the table unequal to an untouched copy.
  std::map<std::string, DockCustomConfig> Custom;
  DockTabsConfig Tabs;
  DockSessionConfig Session;

  KCFG_FIELDS(
      KCFG_O("left", Left)
      KCFG_O("center", Center)
      KCFG_O("right", Right)
      KCFG_F("clock", Clock)
      KCFG_O("custom", Custom)
      KCFG_O("tabs", Tabs)
      KCFG_O("session", Session)
  )
  bool operator==(const DockConfig&) const = default;
};

// Settings for one host. Addr is the single KCFG_F entry; the rest use KCFG_O. Only HoldMail and
// FilesMaxEntries can report "not set"; ConnectTimeout uses 0 for that.
struct HostConfig {
  std::string Addr;
  int64_t ConnectTimeout = 0;
  std::string Command;
  // Kept as separate strings, so an option containing spaces stays one element and needs no
  // splitting.
  std::vector<std::string> SSHOptions;
  std::string ReposRoot;
  std::string TailscaleLogin;
  std::vector<std::string> Allow;
  std::optional<bool> HoldMail;
  std::string HostedGrace;
  std::vector<std::string> FilesRoots;
  std::vector<std::string> FilesReadRoots;
  std::string FilesMinFree;
  std::optional<int64_t> FilesMaxEntries;

  KCFG_FIELDS(
      KCFG_F("addr", Addr)
      KCFG_O("connect_timeout", ConnectTimeout)
      KCFG_O("command", Command)
      KCFG_O("ssh_options", SSHOptions)
      KCFG_O("repos_root", ReposRoot)
      KCFG_O("tailscale_login", TailscaleLogin)
      KCFG_O("allow", Allow)
      KCFG_O("hold_mail", HoldMail)
      KCFG_O("hosted_grace", HostedGrace)
      KCFG_O("files_roots", FilesRoots)
      KCFG_O("files_read_roots", FilesReadRoots)
      KCFG_O("files_min_free", FilesMinFree)
      KCFG_O("files_max_entries", FilesMaxEntries)
  )
  bool operator==(const HostConfig&) const = default;
};

// Include, Exclude and Users are plain containers in which missing and empty look alike, whereas
// OS can tell them apart.
struct TailscaleConfig {
  std::optional<bool> Enabled;
  std::string Addr;
  std::string User;
  std::map<std::string, std::string> Users;
  // Optional so that an empty list is a choice of its own. Unset and empty also compare unequal,
  // so going from one to the other counts as a change.
  std::optional<std::vector<std::string>> OS;
  bool Offline = false;
  bool Self = false;
  bool Shared = false;
  std::vector<std::string> Include;
  std::vector<std::string> Exclude;
  int64_t Max = 0;
  std::string Socket;

  KCFG_FIELDS(
      KCFG_O("enabled", Enabled)
      KCFG_O("addr", Addr)
      KCFG_O("user", User)
      KCFG_O("users", Users)
      KCFG_O("os", OS)
      KCFG_O("offline", Offline)
      KCFG_O("self", Self)
      KCFG_O("shared", Shared)
      KCFG_O("include", Include)
      KCFG_O("exclude", Exclude)
      KCFG_O("max", Max)
      KCFG_O("socket", Socket)
  )
  bool operator==(const TailscaleConfig&) const = default;
};

// One rule: a name, the tools it concerns and a pattern kept as raw text. The pattern is not
// compiled here, so a malformed one is still a valid value of this struct.
struct RiskRuleConfig {
  std::string Name;
  std::vector<std::string> Tools;
  std::string Pattern;

  KCFG_FIELDS(
      KCFG_F("name", Name)
      KCFG_O("tools", Tools)
      KCFG_F("pattern", Pattern)
  )
  bool operator==(const RiskRuleConfig&) const = default;
};

struct RiskConfig {
  std::optional<bool> Builtin;
  bool PanesMayAllow = false;
  // The key is the singular "rule" though it holds a list. Rules keep their written order, and two
  // rules with the same name can both be present.
  std::vector<RiskRuleConfig> Rule;

  KCFG_FIELDS(
      KCFG_F("builtin", Builtin)
      KCFG_F("panes_may_allow", PanesMayAllow)
      KCFG_F("rule", Rule)
  )
  bool operator==(const RiskConfig&) const = default;
};

// Enabled is a list of names here, not a flag as in most of the other tables, so an empty list is
// its unset state.
struct ApprovalsConfig {
  std::vector<std::string> Enabled;
  int64_t HoldSeconds = 0;
  std::optional<bool> HoldPlans;
  RiskConfig Risk;

  KCFG_FIELDS(
      KCFG_F("enabled", Enabled)
      KCFG_F("hold_seconds", HoldSeconds)
      KCFG_F("hold_plans", HoldPlans)
      KCFG_F("risk", Risk)
  )
  bool operator==(const ApprovalsConfig&) const = default;
};

struct PermissionsConfig {
  std::string Mode;
  // An absent list and an empty list of grants are different values. Keep the distinction when
  // reading: collapsing it with value_or({}) would treat "nothing said" as "grant nothing".
  std::optional<std::vector<std::string>> Grants;

  KCFG_FIELDS(
      KCFG_F("mode", Mode)
      KCFG_F("grants", Grants)
  )
  bool operator==(const PermissionsConfig&) const = default;
};

struct RecapConfig {
  std::string Mode;
  std::string Away;
  std::vector<std::string> TestPatterns;

  KCFG_FIELDS(
      KCFG_F("mode", Mode)
      KCFG_F("away", Away)
      KCFG_F("test_patterns", TestPatterns)
  )
  bool operator==(const RecapConfig&) const = default;
};

struct QueueConfig {
  int64_t Max = 0;

  KCFG_FIELDS(
      KCFG_F("max", Max)
  )
  bool operator==(const QueueConfig&) const = default;
};

struct AgentMailConfig {
  std::optional<bool> Wake;
  std::optional<bool> QuestionsToParent;

  KCFG_FIELDS(
      KCFG_F("wake", Wake)
      KCFG_F("questions_to_parent", QuestionsToParent)
  )
  bool operator==(const AgentMailConfig&) const = default;
};

// Keep and MaxUntrackedMB use 0 for unset. The size is in megabytes; multiplying by 1048576
// overflows int64_t from 8796093022208 upwards, so bound it before converting to bytes.
struct CheckpointsConfig {
  std::optional<bool> Enabled;
  int64_t Keep = 0;
  int64_t MaxUntrackedMB = 0;

  KCFG_FIELDS(
      KCFG_F("enabled", Enabled)
      KCFG_F("keep", Keep)
      KCFG_F("max_untracked_mb", MaxUntrackedMB)
  )
  bool operator==(const CheckpointsConfig&) const = default;
};

// Gathers the agent sub-tables by value, so they can be read without a presence check even if the
// user wrote none of them.
struct AgentsConfig {
  std::optional<bool> Enabled;
  ApprovalsConfig Approvals;
  PermissionsConfig Permissions;
  RecapConfig Recap;
  QueueConfig Queue;
  AgentMailConfig Mail;
  CheckpointsConfig Checkpoints;
  std::string ZoridProtocol;
  std::string HostProgramStatus;
  std::string SilentAfter;
  std::optional<bool> FoldWorking;
  std::string ViewList;

  KCFG_FIELDS(
      KCFG_O("enabled", Enabled)
      KCFG_O("approvals", Approvals)
      KCFG_O("permissions", Permissions)
      KCFG_O("recap", Recap)
      KCFG_O("queue", Queue)
      KCFG_O("mail", Mail)
      KCFG_O("checkpoints", Checkpoints)
      KCFG_O("zorid_protocol", ZoridProtocol)
      KCFG_O("host_program_status", HostProgramStatus)
      KCFG_O("silent_after", SilentAfter)
      KCFG_O("fold_working", FoldWorking)
      KCFG_O("view_list", ViewList)
  )
  bool operator==(const AgentsConfig&) const = default;
};

struct TasksConfig {
  std::vector<std::string> Stages;
  std::optional<bool> AutoStage;

  KCFG_FIELDS(
      KCFG_O("stages", Stages)
      KCFG_O("auto_stage", AutoStage)
  )
  bool operator==(const TasksConfig&) const = default;
};

// One optional flag per event, so a user can switch off a single event and leave the others
// undecided.
struct NotifyTriggersConfig {
  std::optional<bool> Approval;
  std::optional<bool> Plan;
  std::optional<bool> Question;
  std::optional<bool> Ask;
  std::optional<bool> Mail;
  std::optional<bool> Errored;
  std::optional<bool> Finished;

  KCFG_FIELDS(
      KCFG_F("approval", Approval)
      KCFG_F("plan", Plan)
      KCFG_F("question", Question)
      KCFG_F("ask", Ask)
      KCFG_F("mail", Mail)
      KCFG_F("errored", Errored)
      KCFG_F("finished", Finished)
  )
  bool operator==(const NotifyTriggersConfig&) const = default;
};

// The token can come in three forms: directly, through TokenEnv or through TokenFile. More than
// one may be filled at once, and the struct sets no priority.
struct NtfyConfig {
  std::string URL;
  int64_t Priority = 0;
  // Typed as Secret, not std::string, so that whatever handling Secret provides applies to it. Use
  // the same type for further credentials.
  Secret Token;
  std::string TokenEnv;
  std::string TokenFile;

  KCFG_FIELDS(
      KCFG_F("url", URL)
      KCFG_O("priority", Priority)
      KCFG_O("token", Token)
      KCFG_O("token_env", TokenEnv)
      KCFG_O("token_file", TokenFile)
  )
  bool operator==(const NtfyConfig&) const = default;
};

// Both User and Token are Secret and have their own _env and _file companions, so the two are
// resolved separately.
struct PushoverConfig {
  Secret User;
  std::string UserEnv;
  std::string UserFile;
  Secret Token;
  std::string TokenEnv;
  std::string TokenFile;
  std::string URL;

  KCFG_FIELDS(
      KCFG_O("user", User)
      KCFG_O("user_env", UserEnv)
      KCFG_O("user_file", UserFile)
      KCFG_O("token", Token)
      KCFG_O("token_env", TokenEnv)
      KCFG_O("token_file", TokenFile)
      KCFG_O("url", URL)
  )
  bool operator==(const PushoverConfig&) const = default;
};

struct WebhookConfig {
  std::string URL;
  Secret Token;
  std::string TokenEnv;
  std::string TokenFile;

  KCFG_FIELDS(
      KCFG_F("url", URL)
      KCFG_O("token", Token)
      KCFG_O("token_env", TokenEnv)
      KCFG_O("token_file", TokenFile)
  )
  bool operator==(const WebhookConfig&) const = default;
};

struct WebpushConfig {
  std::string Subject;
  bool AllowInsecure = false;

  KCFG_FIELDS(
      KCFG_O("subject", Subject)
      KCFG_O("allow_insecure", AllowInsecure)
  )
  bool operator==(const WebpushConfig&) const = default;
};

// The [notify] table. The four delivery tables are optional, and several may be present together.
struct NotifyConfig {
  std::optional<bool> Enabled;
  std::string WebURL;
  std::string Content;
  // The three limits are optional so that 0 can be a setting in its own right; dereferencing one
  // without a check is undefined when it is unset.
  std::optional<int64_t> QuietActiveSeconds;
  std::optional<int64_t> CooldownSeconds;
  std::optional<int64_t> MaxPerHour;
  bool AllowHTTPRedirects = false;
  NotifyTriggersConfig Triggers;
  // Presence of the table is information in itself: an empty [notify.ntfy] gives a value whose URL
  // is empty, so having a value does not prove there is an address to send to.
  std::optional<NtfyConfig> Ntfy;
  std::optional<PushoverConfig> Pushover;
  std::optional<WebhookConfig> Webhook;
  std::optional<WebpushConfig> Webpush;

  KCFG_FIELDS(
      KCFG_O("enabled", Enabled)
      KCFG_O("web_url", WebURL)
      KCFG_O("content", Content)
      KCFG_O("quiet_active_seconds", QuietActiveSeconds)
      KCFG_O("cooldown_seconds", CooldownSeconds)
      KCFG_O("max_per_hour", MaxPerHour)
      KCFG_O("allow_http_redirects", AllowHTTPRedirects)
      KCFG_O("triggers", Triggers)
      KCFG_O("ntfy", Ntfy)
      KCFG_O("pushover", Pushover)
      KCFG_O("webhook", Webhook)
      KCFG_O("webpush", Webpush)
  )
  bool operator==(const NotifyConfig&) const = default;
};

// Both lists keep their order and their duplicates; a reader that needs unique names has to remove
// repeats itself.
struct PluginsConfig {
  std::vector<std::string> Enabled;
  std::vector<std::string> Dirs;

  KCFG_FIELDS(
      KCFG_O("enabled", Enabled)
      KCFG_O("dirs", Dirs)
  )
  bool operator==(const PluginsConfig&) const = default;
};

}  // namespace kelvo::config
