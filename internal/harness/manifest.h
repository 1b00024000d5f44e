#pragma once

// Harness manifests: TOML documents that say how to recognise one AI coding agent in a pane
// and how to read and drive it. This package loads, normalises and checks them; matching
// processes and evaluating the rules on a live pane are the daemon's.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/regex.h"

namespace kelvo::harness {

inline constexpr int64_t kSchemaVersion = 1;
inline constexpr int64_t kMaxScreenLines = 200;
inline constexpr int64_t kDefaultScreenLines = 6;
inline constexpr int kMaxGateDepth = 8;
inline constexpr int kMaxGates = 512;
inline constexpr int kMaxPredicates = 1024;
inline constexpr size_t kMaxPatternBytes = 512;
inline constexpr size_t kMaxFieldLabels = 8;
inline constexpr size_t kMaxAnswerKeys = 8;
inline constexpr size_t kMaxResumeTokens = 16;
inline constexpr size_t kMaxKeptFlags = 32;
inline constexpr size_t kMaxRiskyValueBytes = 256;

inline constexpr std::array<std::string_view, 3> screenStates = {"working", "needs_input", "idle"};
inline constexpr std::array<std::string_view, 4> notifyStates = {"working", "needs_input", "idle",
                                                                 "done"};
inline constexpr std::array<std::string_view, 3> promptKinds = {"approval", "question", "auth"};
inline constexpr std::array<std::string_view, 6> runnerSubcommands = {"run", "exec", "dlx",
                                                                      "x",   "tool", "--"};
inline constexpr std::array<std::string_view, 3> packageMarkers = {"node_modules", "site-packages",
                                                                   "dist-packages"};
inline constexpr std::array<std::string_view, 9> knownReaders = {
    "claude-code-jsonl", "codex-rollout", "gemini-chat", "qwen-chat", "copilot-events",
    "amp-thread", "opencode-service", "cursor-jsonl", "pi-jsonl"};
inline constexpr std::array<std::string_view, 3> verifiableFields = {"cwd", "version", "session_id"};
inline constexpr std::array<std::string_view, 6> knownPlaceholders = {
    "{home}", "{state}", "{pi_agent}", "{claude_config}", "{codex_home}", "{cwd:dashes}"};

// Counters shared by every rule of one manifest (screen, title and notify together).
struct gateBudget {
  int gates = 0;
  int predicates = 0;
};

// What must and must not be present. A gate holds when all of its conditions hold.
struct Gate {
  std::vector<std::string> All, Any, Not, Regex, NotRegex;
  std::vector<Gate> AllOf, AnyOf, NoneOf;

  // Filled by compile.
  std::vector<base::Regex> regex, notRegex;
  bool substrings = false;  // this gate or one inside it has a substring condition

  base::Status compile(bool foldCase, int depth, gateBudget& budget);
  bool provesShape() const;
};

// How to say one answer: keys sent in order, or the on-screen option it picks.
struct Answer {
  std::vector<std::string> Keys;
  std::string Option;

  base::Status check(std::string_view block);
  base::Result<std::string> keyBytes() const;
};

struct Answers {
  std::optional<Answer> Approve, ApproveAlways, Deny;
  std::string Choose;
  bool Text = false;

  base::Status check(std::string_view block, std::string_view state);
};

// The bytes of one answer key: a single printable character as itself, else a key name.
std::optional<std::string> AnswerKeyBytes(std::string_view name);

// One numbered option on an agent's screen: group 1 or 2 is the number, group 3 the label.
const base::Regex& optionLine();

// A resume token every shell reads unquoted: letters, digits and _ . / : = + -.
bool safeResumeToken(std::string_view s);
bool resumeTokenByte(char c);

struct ScreenRule {
  std::string State;
  int64_t Priority = 0;
  std::string Message;
  std::string Kind;
  harness::Gate Gate;
  std::string Region;
  harness::Answers Answers;
  std::string Show;
  std::string ToolField;
  std::vector<std::string> WhatFields;
  std::vector<std::string> HintFields;

  base::Status check(std::string_view block, std::span<const std::string_view> states, bool foldCase,
                     int64_t lines, gateBudget& budget);
};

struct Require {
  std::vector<std::string> ExeBase, ExeGlob;
};

struct Detect {
  std::vector<std::string> Comm, Argv0, ArgvPath, ExeGlob;
  harness::Require Require;
  std::vector<std::vector<std::string>> argvSegments;

  void normalize();
  base::Status checkGenericNames(std::string_view file, std::string_view id) const;
};

struct Screen {
  bool Enabled = false;
  bool FoldCase = false;
  int64_t Lines = 0;
  std::vector<ScreenRule> Rule;
  std::vector<int> order;
};

// The [title] and [notify] sections.
struct Title {
  bool Enabled = false;
  bool FoldCase = false;
  std::vector<ScreenRule> Rule;
  std::vector<int> order;
};

struct Input {
  std::string Submit;
  std::optional<bool> BracketedPaste;
  bool FocusBeforeSubmit = false;
  std::string Images;
  std::string ImagesSource;
  std::string Source;

  base::Status normalize();
};

struct BoxRule {
  std::string Region;
  std::vector<std::string> Empty;
  std::string Source;
  std::vector<base::Regex> empty;

  base::Status check(int64_t lines, bool screenOn);
};

struct Resume {
  std::vector<std::string> Argv;
  std::string Source;
  std::vector<std::string> KeepFlags, KeepOptions, KeepRisky;
  std::string KeepSource;

  base::Status normalize();
  base::Status checkKeepName(std::string_view name, std::set<std::string>& seen) const;
};

// Looks an environment variable up; nullopt when unset.
using envLookup = std::function<std::optional<std::string>(std::string_view)>;

struct Transcript {
  std::string Reader, Dir, Glob;
  std::vector<std::string> Exclude;
  std::string SessionFile;
  bool BySession = false;
  std::vector<std::string> Verify;

  // Paths are "" for none.
  bool Enabled() const;
  bool Verifies(std::string_view field) const;
  std::string Root() const;
  std::string RootIn(const envLookup& lookup) const;
  std::string ExpandDir(std::string_view cwd) const;
  bool MatchesGlob(std::string_view root, std::string_view path) const;
  std::string SessionPath(std::string_view sessionID) const;
  std::string StorePath() const;
  int dirDepth() const;
  // SessionPath and StorePath with the agent homes read through lookup.
  std::string sessionPathIn(std::string_view sessionID, const envLookup& lookup) const;
  std::string storePathIn(const envLookup& lookup) const;
};

base::Status checkTranscript(std::string_view file, std::string_view id, Transcript& t);
base::Result<std::vector<std::string>> placeholders(std::string_view tmpl);
std::string expandBase(std::string_view dir, std::string_view home, const envLookup& lookup);
std::string agentHomeDir(std::string_view home, std::optional<std::string> value,
                         std::span<const std::string_view> parts);
std::string baseless(std::string_view dir);

struct Manifest {
  int64_t SchemaVersion = 0;
  std::string ID;
  std::string DisplayName;
  int64_t Priority = 0;
  bool SharedServer = false;
  harness::Detect Detect;
  harness::Screen Screen;
  harness::Title Title;
  harness::Title Notify;
  harness::Transcript Transcript;
  harness::Input Input;
  harness::Resume Resume;
  BoxRule Box;

  // Set by the registry: "bundled" or the user file's path, and whether this user manifest
  // took a built-in one's place.
  std::string source;
  bool replacedBundled = false;

  // The program name that starts the agent.
  std::string Command() const;
  std::pair<std::string, bool> Source() const { return {source, replacedBundled}; }
};

// Decodes, normalises and checks one document; name prefixes every message.
base::Result<Manifest> parseManifest(std::string_view name, std::string_view data);

// Path segments of an argv path entry: backslashes as "/", lower case, empty parts dropped.
std::vector<std::string> segments(std::string_view s);

// Screen and title regions.
base::Result<std::pair<std::string, int64_t>> normalizeScreenRegion(std::string_view name);
std::optional<int64_t> parseBottomRegion(std::string_view name);
base::Result<std::string> normalizeTitleRegion(std::string_view name);
base::Result<std::vector<base::Regex>> compilePatterns(const std::vector<std::string>& patterns);
// Whether a file pattern is well formed (an unclosed class or a trailing backslash is not).
bool validPattern(std::string_view pattern);

// Permission levels read from an agent's command line.
struct PermissionLevel {
  int value = 0;
  std::string String() const;
  bool operator==(const PermissionLevel&) const = default;
};

struct permissionRow {
  std::string token;
  std::string axis;
  PermissionLevel level;
};

struct permissionStep {
  PermissionLevel level;
  std::array<std::string, 2> args;
};

using levelsByAxis = std::map<std::string, PermissionLevel, std::less<>>;

struct permissionHarness {
  PermissionLevel def;
  std::vector<permissionRow> rows;
  std::vector<permissionRow> env;
  std::function<PermissionLevel(const levelsByAxis&)> combine;
  std::vector<permissionStep> steps;
};

PermissionLevel codexLevel(const levelsByAxis& levels);
const std::map<std::string, permissionHarness, std::less<>>& permissionTable();

}  // namespace kelvo::harness
