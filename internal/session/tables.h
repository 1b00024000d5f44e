#pragma once

// Process-wide tables the session layer shares with the daemon: names of verbs, events and
// hooks, patterns, key names, remote-shell options, path deny lists, limits and fixed errors,
// and a few values read lazily from the environment. Built once, then only read.

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/chan.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/regex.h"
#include "internal/config/userconfig.h"

namespace kelvo::session {

// Builds the tables (and reads the process umask and the two hand-off variables) once. The
// program calls it at start, before any task; every accessor calls it too.
void InitSessionTables();

// Patterns, compiled on first use.
extern const base::LazyRegex envNameRE, attentionSecret, hostItemIDPattern,
    hostedWindowIDPattern, x11DisplayPattern, linkPeerPattern, generatedSessionName,
    renamedSessionRE, hostLinkPattern;
// Compiled when the tables are built.
const base::Regex& wylIDLabel();

const base::Error& errAgentMetaFull();
const base::Error& errScratchPaneStays();
const base::Error& errLayoutTooDeep();
const base::Error& errLayoutTooLarge();
const base::Error& errResultTooDeep();

using AgentSource = std::string;
const std::map<std::string, AgentSource>& agentSourceByName();
const std::set<std::string>& daemonOwnedCommands();
const std::set<std::string>& clientQueryCommands();
// Event type -> hook.
const std::map<std::string, std::string>& sessionHookEvents();
const std::set<std::string>& sessionSideHooks();
const std::set<std::string>& fleetRelayed();
const std::set<std::string>& paneTypingVerbs();
const std::set<std::string>& pluginUIVerbs();
const std::set<std::string>& renameNotFollowed();
const std::set<std::string>& sshTransfers();
const std::map<std::string, std::string>& sshTunnelConfig();
const std::set<std::string>& moshValueOpts();
const std::set<std::string>& moshRefuseOpts();
const std::vector<std::string>& TaskStages();
const std::map<std::string, std::string>& wylPaneVerbs();
const std::set<std::string>& incompressibleExt();
const std::set<std::string>& agentRestStates();
const std::vector<std::string>& linkDenyHome();
const std::vector<std::string>& linkReadDenyHome();
const std::vector<std::string>& screenshotFormats();
const std::vector<std::string>& screenshotFrames();
const std::map<std::string, std::string>& retiredCaptureSources();
const std::vector<std::string>& waitConditions();
const std::vector<std::string>& knownEventTypes();
const std::vector<std::string>& reportActivityEvents();
const std::vector<std::string>& pushPushableKinds();
const std::set<std::string>& fanReadyStates();

struct verbParam {
  std::string Name, Type;
  bool Required = false;
  std::string Description;
  std::vector<std::string> Accepted;
  std::string Default;
  bool Nullable = false;
};
const std::vector<std::string>& grantAccepted();
const verbParam& grantsParam();

struct RGB {
  uint8_t R = 0, G = 0, B = 0, A = 255;
  bool operator==(const RGB&) const = default;
};
const std::vector<RGB>& xtermDefault();

// How a named key is sent: 0 plain bytes, 1 CSI + final, 2 CSI + number + "~", 3 SS3 + final.
struct namedKey {
  std::string name;
  int kind = 0;
  std::string plain;
  char final = 0;
  int num = 0;
  uint32_t code = 0;
  // The bytes the key sends.
  std::string Bytes() const;
};
inline constexpr uint32_t kKeyCodeBase = 0x110000;  // one past the last code point
const std::map<std::string, namedKey>& namedKeyByName();
// Lower-case alias -> key name.
const std::map<std::string, std::string>& keyAliases();

// Two slots for kitty link work, filled at start: receive to take one, send to give it back.
base::Chan<std::monostate>& kittyLinkSlots();

struct nestSighting {
  std::string sessionID;
  base::Duration at{};
};

inline constexpr int64_t maxSubscriberQueue = 8 << 20;
inline constexpr int64_t maxOpenFrame = maxSubscriberQueue / 2;
inline constexpr int64_t maxStateUpdateBytes = 1 << 20;
inline constexpr int64_t maxCommandResultBytes = 1 << 20;

std::string emptySHA256();
bool startedAsFallback();
bool startedByKeeper();
// The file-creation mask the process started with.
unsigned processUmask();

// Values read on first use and kept.
base::Duration subagentFade();
base::Duration transferKeep();
base::Duration watchStartDelayForTest();
std::string localHostLabel();
std::string localHostname();
const std::set<std::string>& localHostNames();
std::string homeDir();
// The configuration parsed from empty text; none when that fails.
const std::optional<config::UserConfig>& emptyUserConfig();

}  // namespace kelvo::session
