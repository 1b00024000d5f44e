/*
 * Holds the remaining top-level tables, from notifications and the daemon to screenshots, links
 * and the shell, as independent value structs. Only a few depend on each other:
 * NotificationsConfig embeds the agent and mail alerts, LinksConfig a list of link rules, and
 * FilesConfig a list of open rules, with the inner types defined first because they are stored by
 * value. None of them validates its contents, so ranges, units and allowed words are left to the
 * code that reads the values. Equality covers the full contents of a table, which makes comparing
 * an old and a new copy a simple ==.
 */
#pragma once

// The top-level tables from [notifications] to [shell].

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/config/fields.h"


namespace kelvo::config {

// One optional flag per agent state. Leaving a state out differs from setting it to false, so a
// user can override one state, for example idle = true, without giving a view on the other four.
struct AgentAlertStatesConfig {
  std::optional<bool> NeedsInput;
  std::optional<bool> Errored;
  std::optional<bool> Done;
  std::optional<bool> Idle;
  std::optional<bool> Working;

  KCFG_FIELDS(
      KCFG_F("needs_input", NeedsInput)
      KCFG_F("errored", Errored)
      KCFG_F("done", Done)
      KCFG_F("idle", Idle)
      KCFG_F("working", Working)
  )
  bool operator==(const AgentAlertStatesConfig&) const = default;
};

// Covers two of the states in AgentAlertStatesConfig, done and needs_input. The remaining states
// have no sound of their own here, so a lookup by state needs a path for them.
struct AgentSoundsConfig {
  std::string Done;
  std::string NeedsInput;

  KCFG_FIELDS(
      KCFG_F("done", Done)
      KCFG_F("needs_input", NeedsInput)
  )
  bool operator==(const AgentSoundsConfig&) const = default;
};

// The [notifications.agent] table. Enabled and the flags for each channel are stored
// independently: Enabled may be false while Sound is true, and the reader has to apply the order
// between them.
struct AgentAlertsConfig {
  std::optional<bool> Enabled;
  AgentAlertStatesConfig States;
  std::optional<bool> Notify;
  std::optional<bool> Sound;
  std::string SoundMode;
  // An unset cooldown and an explicit 0 are different values. SettleSeconds below works the same
  // way, so use has_value to choose the fallback, not a test for 0.
  std::optional<int64_t> SoundCooldownSeconds;
  AgentSoundsConfig Sounds;
  std::optional<bool> Dock;
  std::string Command;
  std::optional<int64_t> SettleSeconds;
  std::optional<bool> SuppressFocused;
  // A single string, not a start and an end, so it must be parsed before use and may hold text
  // that does not parse.
  std::string QuietHours;

  KCFG_FIELDS(
      KCFG_F("enabled", Enabled)
      KCFG_F("states", States)
      KCFG_F("notify", Notify)
      KCFG_F("sound", Sound)
      KCFG_F("sound_mode", SoundMode)
      KCFG_F("sound_cooldown_seconds", SoundCooldownSeconds)
      KCFG_F("sounds", Sounds)
      KCFG_F("dock", Dock)
      KCFG_F("command", Command)
      KCFG_F("settle_seconds", SettleSeconds)
      KCFG_F("suppress_focused", SuppressFocused)
      KCFG_F("quiet_hours", QuietHours)
  )
  bool operator==(const AgentAlertsConfig&) const = default;
};

// Shares the enabled, notify, sound and dock keys with AgentAlertsConfig but is a separate type,
// so a key added there does not appear here.
struct MailAlertsConfig {
  std::optional<bool> Enabled;
  std::optional<bool> Notify;
  std::optional<bool> Sound;
  std::optional<bool> Dock;
  std::optional<bool> BetweenAgents;

  KCFG_FIELDS(
      KCFG_F("enabled", Enabled)
      KCFG_F("notify", Notify)
      KCFG_F("sound", Sound)
      KCFG_F("dock", Dock)
      KCFG_F("between_agents", BetweenAgents)
  )
  bool operator==(const MailAlertsConfig&) const = default;
};

// The three durations are plain numbers with no unit in the name, and 0 also stands for "not set".
// ErrorSticky is optional, so a written false can be told from silence even though a written
// duration of 0 cannot.
struct NotificationsConfig {
  int64_t Duration = 0;
  int64_t WarningDuration = 0;
  int64_t ErrorDuration = 0;
  std::optional<bool> ErrorSticky;
  std::string Bell;
  std::string Style;
  std::string Level;
  std::optional<bool> LogHidden;
  std::optional<bool> MachineOffer;
  AgentAlertsConfig Agent;
  MailAlertsConfig Mail;

  KCFG_FIELDS(
      KCFG_F("duration", Duration)
      KCFG_F("warning_duration", WarningDuration)
      KCFG_F("error_duration", ErrorDuration)
      KCFG_F("error_sticky", ErrorSticky)
      KCFG_F("bell", Bell)
      KCFG_F("style", Style)
      KCFG_F("level", Level)
      KCFG_F("log_hidden", LogHidden)
      KCFG_F("machine_offer", MachineOffer)
      KCFG_F("agent", Agent)
      KCFG_F("mail", Mail)
  )
  bool operator==(const NotificationsConfig&) const = default;
};

// The [daemon] table. PersistScrollback is the switch, and the line and kilobyte figures are
// separate limits that may be filled while the switch is unset or false.
struct DaemonConfig {
  std::string LogLevel;
  std::optional<bool> AgentAutodetect;
  int64_t AgentDetectSeconds = 0;
  std::vector<std::string> AgentBinaries;
  bool RespondFromShell = false;
  std::string ResumeAgents;
  std::optional<bool> PersistScrollback;
  int64_t PersistScrollbackLines = 0;
  // Kilobytes, as the key persist_scrollback_kb says. Multiplying by 1024 overflows int64_t from
  // 9007199254740992 upwards, and negative input is not stopped here, so bound the value before
  // turning it into a byte count.
  int64_t PersistScrollbackKB = 0;
  std::string WindowSize;
  bool SingleClient = false;
  std::string SSHAgent;
  std::string Display;
  std::string KeepAwake;

  KCFG_FIELDS(
      KCFG_F("log_level", LogLevel)
      KCFG_F("agent_autodetect", AgentAutodetect)
      KCFG_F("agent_detect_seconds", AgentDetectSeconds)
      KCFG_F("agent_binaries", AgentBinaries)
      KCFG_F("respond_from_shell", RespondFromShell)
      KCFG_F("resume_agents", ResumeAgents)
      KCFG_F("persist_scrollback", PersistScrollback)
      KCFG_F("persist_scrollback_lines", PersistScrollbackLines)
      KCFG_F("persist_scrollback_kb", PersistScrollbackKB)
      KCFG_F("window_size", WindowSize)
      KCFG_F("single_client", SingleClient)
      KCFG_F("ssh_agent", SSHAgent)
      KCFG_F("display", Display)
      KCFG_F("keep_awake", KeepAwake)
  )
  bool operator==(const DaemonConfig&) const = default;
};

// The flags are plain bools starting at false, so a default-constructed table asks for nothing at
// startup. Daemon is a flag in this table and unrelated in type to DaemonConfig.
struct StartupConfig {
  bool OpenDefaultWindow = false;
  bool Tiled = false;
  bool StartInTerminalMode = false;
  std::string Layout;
  bool Daemon = false;
  std::string Session;
  std::string Window;

  KCFG_FIELDS(
      KCFG_F("open_default_window", OpenDefaultWindow)
      KCFG_F("tiled", Tiled)
      KCFG_F("start_in_terminal_mode", StartInTerminalMode)
      KCFG_F("layout", Layout)
      KCFG_F("daemon", Daemon)
      KCFG_F("session", Session)
      KCFG_F("window", Window)
  )
  bool operator==(const StartupConfig&) const = default;
};

// AutoReview and ShowStatus look alike but differ: only ShowStatus can say it was left out, so
// only it can have a fallback of true.
struct TapeConfig {
  std::string Autorun;
  bool AutoReview = false;
  std::optional<bool> ShowStatus;

  KCFG_FIELDS(
      KCFG_F("autorun", Autorun)
      KCFG_F("auto_review", AutoReview)
      KCFG_F("show_status", ShowStatus)
  )
  bool operator==(const TapeConfig&) const = default;
};

struct DebugConfig {
  bool ShowKeyEvents = false;

  KCFG_FIELDS(
      KCFG_F("show_key_events", ShowKeyEvents)
  )
  bool operator==(const DebugConfig&) const = default;
};

// Padding, Radius and Scale are optional because 0 is a number a user may really write: padding =
// 0 asks for no padding, while a missing key leaves the choice to the reader. Strings such as
// Format and Directory use the empty string for unset.
struct ScreenshotConfig {
  std::string Format;
  std::optional<bool> Copy;
  std::optional<bool> Preview;
  std::string Directory;
  std::string Frame;
  std::string Background;
  std::optional<int64_t> Padding;
  std::optional<int64_t> Radius;
  std::optional<bool> Shadow;
  std::string Controls;
  std::string TitleFormat;
  std::string FontFamily;
  std::string FontFile;
  std::optional<int64_t> Scale;
  // Plain bool, unlike Copy, Preview and Shadow, so an unset cursor key reads as false with no way
  // to tell.
  bool Cursor = false;

  KCFG_FIELDS(
      KCFG_F("format", Format)
      KCFG_F("copy", Copy)
      KCFG_F("preview", Preview)
      KCFG_F("directory", Directory)
      KCFG_F("frame", Frame)
      KCFG_F("background", Background)
      KCFG_F("padding", Padding)
      KCFG_F("radius", Radius)
      KCFG_F("shadow", Shadow)
      KCFG_F("controls", Controls)
      KCFG_F("title_format", TitleFormat)
      KCFG_F("font_family", FontFamily)
      KCFG_F("font_file", FontFile)
      KCFG_F("scale", Scale)
      KCFG_F("cursor", Cursor)
  )
  bool operator==(const ScreenshotConfig&) const = default;
};

// IdleMinutes is in minutes and starts at 0. Handle 0 before using it as a delay, since it is also
// the value of an unset key and would otherwise mean an instant start.
struct ScreensaverConfig {
  std::optional<bool> Enabled;
  int64_t IdleMinutes = 0;
  std::string Effect;
  std::optional<bool> WhileBusy;

  KCFG_FIELDS(
      KCFG_F("enabled", Enabled)
      KCFG_F("idle_minutes", IdleMinutes)
      KCFG_F("effect", Effect)
      KCFG_F("while_busy", WhileBusy)
  )
  bool operator==(const ScreensaverConfig&) const = default;
};

// Radius and Dim are plain numbers here, whereas ScreenshotConfig::Radius is optional. The same
// key name therefore has different unset behaviour in the two tables.
struct SpotlightConfig {
  std::optional<bool> Enabled;
  std::string Follow;
  int64_t Radius = 0;
  int64_t Dim = 0;
  std::string Edge;
  bool Shake = false;

  KCFG_FIELDS(
      KCFG_F("enabled", Enabled)
      KCFG_F("follow", Follow)
      KCFG_F("radius", Radius)
      KCFG_F("dim", Dim)
      KCFG_F("edge", Edge)
      KCFG_F("shake", Shake)
  )
  bool operator==(const SpotlightConfig&) const = default;
};

// Patterns holds raw text in the order given. Alphabet may be empty, so code that divides by its
// length or takes it modulo must supply a fallback first.
struct HintsConfig {
  std::string Builtins;
  std::vector<std::string> Patterns;
  std::string Alphabet;
  std::optional<bool> Open;
  int64_t Dim = 0;
  bool AllPanes = false;

  KCFG_FIELDS(
      KCFG_F("builtins", Builtins)
      KCFG_F("patterns", Patterns)
      KCFG_F("alphabet", Alphabet)
      KCFG_F("open", Open)
      KCFG_F("dim", Dim)
      KCFG_F("all_panes", AllPanes)
  )
  bool operator==(const HintsConfig&) const = default;
};

struct LinkRuleConfig {
  std::string Regex;
  std::string URL;

  KCFG_FIELDS(
      KCFG_F("regex", Regex)
      KCFG_F("url", URL)
  )
  bool operator==(const LinkRuleConfig&) const = default;
};

// A table around one list, so the rules are written under links.rules. Order is kept, which
// matters if the reader stops at the first match, and swapping two rules makes the table unequal.
struct LinksConfig {
  std::vector<LinkRuleConfig> Rules;

  KCFG_FIELDS(
      KCFG_F("rules", Rules)
  )
  bool operator==(const LinksConfig&) const = default;
};

// DragAndDrop and DragAndDropDesktop are separate flags: the second can be true while the first is
// false, so test both if one is meant to depend on the other.
struct PanesConfig {
  std::string LabelKeys;
  std::string NavigatorLayout;
  bool NavigatorSearch = false;
  bool DragAndDrop = false;
  bool DragAndDropDesktop = false;

  KCFG_FIELDS(
      KCFG_F("label_keys", LabelKeys)
      KCFG_F("navigator_layout", NavigatorLayout)
      KCFG_F("navigator_search", NavigatorSearch)
      KCFG_F("drag_and_drop", DragAndDrop)
      KCFG_F("drag_and_drop_desktop", DragAndDropDesktop)
  )
  bool operator==(const PanesConfig&) const = default;
};

struct PathPickerConfig {
  bool ShowHidden = false;

  KCFG_FIELDS(
      KCFG_F("show_hidden", ShowHidden)
  )
  bool operator==(const PathPickerConfig&) const = default;
};

// Width and Height are strings, unlike the numeric ones in PiPConfig, so they can hold forms other
// than a bare number and have to be parsed. Session is the one entry using KCFG_O.
struct ScratchConfig {
  std::string Width;
  std::string Height;
  std::string Session;

  KCFG_FIELDS(
      KCFG_F("width", Width)
      KCFG_F("height", Height)
      KCFG_O("session", Session)
  )
  bool operator==(const ScratchConfig&) const = default;
};

struct PiPConfig {
  int64_t Width = 0;
  int64_t Height = 0;
  std::string Corner;

  KCFG_FIELDS(
      KCFG_F("width", Width)
      KCFG_F("height", Height)
      KCFG_F("corner", Corner)
  )
  bool operator==(const PiPConfig&) const = default;
};

// The two timeouts are text and the two limits are numbers. A timeout may fail to parse and needs
// an error path; a limit is already a number, but 0 and negative values still have to be given a
// meaning.
struct SSHConfig {
  std::string HandshakeTimeout;
  std::string IdleTimeout;
  int64_t MaxHandshakes = 0;
  int64_t MaxSessions = 0;

  KCFG_FIELDS(
      KCFG_F("handshake_timeout", HandshakeTimeout)
      KCFG_F("idle_timeout", IdleTimeout)
      KCFG_F("max_handshakes", MaxHandshakes)
      KCFG_F("max_sessions", MaxSessions)
  )
  bool operator==(const SSHConfig&) const = default;
};

struct MermaidConfig {
  std::string Theme;
  std::string Background;

  KCFG_FIELDS(
      KCFG_F("theme", Theme)
      KCFG_F("background", Background)
  )
  bool operator==(const MermaidConfig&) const = default;
};

struct LauncherConfig {
  std::string GUICommand;
  bool KeepOpen = false;

  KCFG_FIELDS(
      KCFG_F("gui_command", GUICommand)
      KCFG_F("keep_open", KeepOpen)
  )
  bool operator==(const LauncherConfig&) const = default;
};

// ReturnWhenEmpty and NewWindowWhenEmpty concern the same moment and can both be true, so the
// reader must pick an order between them.
struct WorkspacesConfig {
  std::optional<bool> ReturnWhenEmpty;
  bool NewWindowWhenEmpty = false;

  KCFG_FIELDS(
      KCFG_F("return_when_empty", ReturnWhenEmpty)
      KCFG_F("new_window_when_empty", NewWindowWhenEmpty)
  )
  bool operator==(const WorkspacesConfig&) const = default;
};

// Limit tells an explicit 0 from a missing key, while MaxKB reads as 0 in both cases.
struct PasteBuffersConfig {
  std::optional<int64_t> Limit;
  int64_t MaxKB = 0;

  KCFG_FIELDS(
      KCFG_F("limit", Limit)
      KCFG_F("max_kb", MaxKB)
  )
  bool operator==(const PasteBuffersConfig&) const = default;
};

// Setup is one string, and SetupAsync can be true while Setup is empty, so check that there is a
// command before acting on the flag.
struct WorktreeConfig {
  std::string Path;
  std::string Setup;
  bool SetupAsync = false;

  KCFG_FIELDS(
      KCFG_F("path", Path)
      KCFG_F("setup", Setup)
      KCFG_F("setup_async", SetupAsync)
  )
  bool operator==(const WorktreeConfig&) const = default;
};

struct ReviewConfig {
  std::string Focus;
  std::string Scope;

  KCFG_FIELDS(
      KCFG_F("focus", Focus)
      KCFG_F("scope", Scope)
  )
  bool operator==(const ReviewConfig&) const = default;
};

// Command is a list of separate arguments, so a path with spaces stays whole. The list may be
// empty; check that before taking its first element as the program to run.
struct FileOpenRule {
  std::string Match;
  std::vector<std::string> Command;

  KCFG_FIELDS(
      KCFG_F("match", Match)
      KCFG_F("command", Command)
  )
  bool operator==(const FileOpenRule&) const = default;
};

// The three numbers carry their unit in the name, megabytes for the two sizes and days for the
// keep time. Nothing here makes the ask size smaller than the maximum, so 500 and 100 can be
// stored together and the reader must cope.
struct FilesConfig {
  std::vector<FileOpenRule> Open;
  int64_t OpenCopyAskMB = 0;
  int64_t OpenCopyMaxMB = 0;
  int64_t OpenCopyKeepDays = 0;

  KCFG_FIELDS(
      KCFG_F("open", Open)
      KCFG_F("open_copy_ask_mb", OpenCopyAskMB)
      KCFG_F("open_copy_max_mb", OpenCopyMaxMB)
      KCFG_F("open_copy_keep_days", OpenCopyKeepDays)
  )
  bool operator==(const FilesConfig&) const = default;
};

// A single text key. The set of accepted words is not held in the type, so an unknown word arrives
// as it was written.
struct ShellConfig {
  std::string Integration;

  KCFG_FIELDS(
      KCFG_F("integration", Integration)
  )
  bool operator==(const ShellConfig&) const = default;
};

}  // namespace kelvo::config
