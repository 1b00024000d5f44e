/*
 * Holds the fixed lookup data of the session code and a few values read once from the environment
 * or the system. The accessors for the tables go through tbl(), which builds one heap object on
 * first use and hands out references into it. The durations, host names, home directory and empty
 * config sit in function-local statics instead, each computed at its own first call. Both ways are
 * safe to enter from several threads, and later changes to the environment are not picked up once
 * a value exists.
 */
#include "internal/session/tables.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "base/filepath.h"
#include "base/format.h"
#include "base/sha256.h"
#include "base/textutil.h"
#include "base/xdg.h"
#include "internal/config/loader.h"
#include "internal/config/values.h"
#include "internal/session/state.h"

namespace kelvo::session {

// constinit makes the build fail if one of these needed code to run at start-up, so the objects
// exist before any dynamic initialiser could use them.
constinit const base::LazyRegex envNameRE("^[A-Za-z_][A-Za-z0-9_]*$");
// Group 1 is the label with its separator, or "bearer " with its space; group 2 is the value,
// either quoted or a run without spaces and quotes. For "db_password:hunter2" they are
// "db_password:" and "hunter2". In "Authorization: Bearer tok" the bearer branch matches, as
// "Authorization" is not a listed word.
constinit const base::LazyRegex attentionSecret(
    "(?i)\\b((?:[a-z0-9_]*(?:token|secret|password|passwd|api[_-]?key|access[_-]?key|"
    "private[_-]?key|credential)s?\\s*[=:]\\s*)|(?:bearer\\s+))"
    "(\"[^\"]*\"|'[^']*'|[^\\s\"']+)");
constinit const base::LazyRegex hostItemIDPattern("^[A-Za-z0-9._-]{1,64}$");
constinit const base::LazyRegex hostedWindowIDPattern("^[A-Za-z0-9._-]{1,64}$");
// Nothing may stand before the colon, so "host:0" fails. The screen group keeps its dot: ":0.1"
// gives "0" and ".1".
constinit const base::LazyRegex x11DisplayPattern("^:([0-9]{1,5})(\\.[0-9]{1,3})?$");
// The first character must be a letter or digit, so a name that looks like an option, such as
// "-x", does not match.
constinit const base::LazyRegex linkPeerPattern("^[A-Za-z0-9][A-Za-z0-9._-]*$");
constinit const base::LazyRegex generatedSessionName("^session-[0-9]+$");
// Has no anchors, so the sentence is also found inside longer output.
constinit const base::LazyRegex renamedSessionRE("session '(.*)' was renamed to '(.*)'");
// The middle part may itself hold hyphens; the last hyphen and eight hex digits are what end the
// name.
constinit const base::LazyRegex hostLinkPattern("^link-[a-z0-9][a-z0-9._-]{0,31}-[0-9a-f]{8}$");

namespace {

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  for (auto w : base::text::Fields(text)) out.emplace_back(w);
  return out;
}

// Members with an initialiser are complete once constructed; the others are filled by build().
// Apart from the slot channel, the accessors give out the contents as const or by value, so
// readers need no lock.
struct tables {
  // Optional because the pattern is compiled in build(), which sets it before the object is
  // published. wylIDLabel() can therefore dereference it unchecked.
  std::optional<base::Regex> wylIDLabel;
  base::Error errAgentMetaFull = base::Errorf("a pane holds at most %d metadata keys", 32);
  base::Error errScratchPaneStays =
      base::Errorf("a scratch pane stays in its scratch group. Move a different pane");
  base::Error errLayoutTooDeep = base::Errorf("layout tree is deeper than %d levels", 256);
  base::Error errLayoutTooLarge = base::Errorf("layout trees hold more than %d nodes", 16383);
  base::Error errResultTooDeep = base::Errorf("result data nests deeper than %d levels", 16);
  std::map<std::string, AgentSource> agentSourceByName = {
      {"report", "report"}, {"osc", "osc"}, {"screen", "screen"}, {"stall", "stall"}};
  std::set<std::string> daemonOwnedCommands = {"RenameWindow", "CloseWindow", "NewWindow"};
  std::set<std::string> clientQueryCommands = {"ListWindows", "GetSessionInfo", "GetWindow",
                                               "ShareLook"};
  // The hook names on the right are also copied into sessionSideHooks, so a new row here enlarges
  // that set too.
  std::map<std::string, std::string> sessionHookEvents = {
      {"window-created", "after-new-window"},
      {"window-closed", "after-close-window"},
      {"window-focused", "after-focus-change"},
      {"workspace-switched", "after-workspace-switch"},
      {"agent-state", "after-agent-state"},
      {"command-finished", "after-command-finished"}};
  std::set<std::string> sessionSideHooks;
  std::set<std::string> fleetRelayed = {"agent-state", "session-created", "session-closed"};
  std::set<std::string> paneTypingVerbs = {"send-text", "send-keys", "paste-buffer"};
  std::set<std::string> pluginUIVerbs = {"plugin-cell", "plugin-notify", "wyl-open",
                                         "wyl-close",   "wyl-patch",     "wyl-replace"};
  std::set<std::string> renameNotFollowed = {"new-session", "kill-session"};
  std::set<std::string> sshTransfers = {"scp", "sftp", "rsync", "git", "sshfs"};
  // Keys are in lower case and the map compares exactly, so an option name must be lowered before
  // it is looked up. These three settings are the config-file forms of the ssh flags -N, -n and
  // -f.
  std::map<std::string, std::string> sshTunnelConfig = {{"sessiontype", "none"},
                                                        {"stdinnull", "yes"},
                                                        {"forkafterauthentication", "yes"}};
  std::set<std::string> moshValueOpts = {"predict", "port", "p", "family", "bind-server",
                                         "experimental-remote-ip"};
  std::set<std::string> moshRefuseOpts = {"ssh", "client", "server"};
  std::vector<std::string> taskStages;
  std::map<std::string, std::string> wylPaneVerbs = {
      {"focus", "focus-window"}, {"new-window", "new-window"}, {"send-text", "send-text"}};
  std::set<std::string> incompressibleExt;
  // Holds "none", the word AgentState::Name() gives for an empty state. Look up the name, not the
  // raw value, since an empty string is not in the set.
  std::set<std::string> agentRestStates = {"idle", "done", "errored", "none"};
  std::vector<std::string> linkDenyHome, linkReadDenyHome;
  std::vector<std::string> screenshotFormats = {"png", "svg", "ansi", "html", "txt"};
  std::vector<std::string> screenshotFrames = {"window", "plain", "none"};
  std::map<std::string, std::string> retiredCaptureSources = {
      {"recent-unwrapped",
       "unwrapped capture is not implemented. It returned the same physical rows as \"recent\" "
       "without unwrapping them"}};
  std::vector<std::string> waitConditions = {"session-exists", "window-output", "window-exit",
                                             "window-idle",    "agent-state",   "agent-message",
                                             "command-finished"};
  std::vector<std::string> knownEventTypes;
  std::vector<std::string> reportActivityEvents = {
      "prompt",          "tool",           "tool_done",     "tool_failed",    "turn_end",
      "subagent_start",  "subagent_stop",  "session_start", "subagent_update"};
  std::vector<std::string> pushPushableKinds = {"approval", "plan",     "ask",
                                                "question", "mail",     "errored",
                                                "resume",   "finished", "outbox"};
  // Narrower than agentRestStates: "errored" and "none" do not count as ready.
  std::set<std::string> fanReadyStates = {"idle", "done"};
  std::vector<std::string> grantAccepted;
  verbParam grantsParam;
  std::vector<RGB> xtermDefault;
  std::map<std::string, namedKey> namedKeys;
  std::map<std::string, std::string> keyAliases;
  // Room for two tokens. build() puts both in, so a full channel means that neither slot is taken.
  base::Chan<std::monostate> kittyLinkSlots{2};
  std::vector<nestSighting> nestSightings[2];
  std::string emptySHA256;
  bool startedAsFallback = false, startedByKeeper = false;
  unsigned umask = 0;
};

// Written once, at the end of build(), and read only after the call_once in InitSessionTables,
// which makes the finished object visible to every thread.
tables* g_tables = nullptr;
std::once_flag g_once;

// Paths relative to the home directory. These go into both deny lists, ahead of the entries that
// belong to only one.
const char* const kCredentialHome[] = {
    ".ssh", ".gnupg", ".config/kelvo", ".local/state/kelvo", ".local/share/kelvo",
    "Library/Application Support/kelvo", ".config/systemd", ".config/environment.d",
    ".config/fish", ".config/git", ".config/zsh", ".config/gcloud", ".config/kelvo-web",
    ".git-credentials", ".gitconfig", ".netrc", ".aws", ".azure", ".kube", ".password-store",
    ".pam_environment", ".profile", ".bash_profile", ".bash_login", ".bash_logout", ".bashrc",
    ".bashrc.d", ".zshenv", ".zprofile", ".zshrc", ".zlogin", ".zlogout", ".cshrc", ".tcshrc",
    ".kshrc", ".mkshrc", ".xprofile", ".xsession", ".xinitrc", ".inputrc",
    "Documents/PowerShell", "Documents/WindowsPowerShell", ".claude.json", ".config/sops/age",
    "Library/Application Support/sops/age", "AppData/Roaming/sops/age", ".local/share/atuin",
    ".config/atuin", ".ollama/id_ed25519", ".gemini/.env", ".qwen/.env", ".hermes/.env",
    "AppData/Local/hermes/.env"};
// Added to linkDenyHome only. Whole directories such as ".docker" can stand here because the read
// list names just the file ".docker/config.json" inside it.
const char* const kWriteDenyHome[] = {
    ".config/autostart", "Library/LaunchAgents", "Library/LaunchDaemons", ".docker", ".claude",
    ".codex", ".config/gh", ".gemini", ".config/opencode", ".config/amp", ".copilot",
    ".config/crush", ".cursor", ".config/devin", "AppData/Roaming/devin", ".factory", ".grok",
    ".hermes", "AppData/Local/hermes", ".config/kilo", ".kimi-code", ".pi/agent", ".omp/agent",
    ".qoder", ".qwen", "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup"};
// Added to linkReadDenyHome only. An entry that should be in both lists belongs in
// kCredentialHome.
const char* const kReadDenyHome[] = {
    ".docker/config.json", ".config/gh/hosts.yml", "Library/Keychains",
    ".claude/.credentials.json", ".config/claude/.credentials.json", ".codex/auth.json",
    ".npmrc", ".pypirc", ".gem/credentials", ".cargo/credentials", ".cargo/credentials.toml",
    ".vault-token", ".pgpass", ".my.cnf", ".terraform.d/credentials.tfrc.json",
    ".config/rclone", ".config/hub", ".config/op", ".local/share/keyrings", ".bash_history",
    ".zsh_history", ".zhistory", ".histfile", ".sh_history", ".local/share/fish/fish_history",
    ".python_history", ".node_repl_history", ".psql_history", ".mysql_history",
    ".sqlite_history", ".lesshst", ".viminfo", ".local/state/nvim/shada",
    ".local/share/zsh/history", ".local/state/zsh/history", ".mozilla", ".config/google-chrome",
    ".config/chromium", ".config/BraveSoftware", ".config/microsoft-edge",
    "Library/Application Support/Google/Chrome", "Library/Application Support/Firefox",
    "Library/Application Support/BraveSoftware", "Library/Cookies", "Library/Safari",
    "snap/firefox/common/.mozilla", "snap/chromium/common/chromium",
    "snap/thunderbird/common/.thunderbird", ".var/app", ".thunderbird", "Library/Thunderbird",
    ".config/Code", "Library/Application Support/Code", ".config/Cursor",
    "Library/Application Support/Cursor", "AppData/Roaming/Cursor", ".config/Signal",
    "Library/Application Support/Signal", ".config/discord",
    "Library/Application Support/discord", ".config/Slack", "Library/Application Support/Slack",
    ".local/share/TelegramDesktop", ".bitcoin", ".electrum", ".ethereum", ".monero",
    ".litecoin"};

// Written without dots, which build() adds. Each line but the last ends in a space, because
// adjacent literals are joined and "mpg" and "mpv" would otherwise become one word.
constexpr std::string_view kIncompressible =
    "3g2 3gp 7z aac ace apk avi bz2 deb dmg ear f4v flac flv gpg gz iso jar jpeg jpg lrz lz lz4 "
    "lzma lzo m1a m1v m2a m2ts m2v m4a m4b m4p m4r m4v mka mkv mov mp1 mp2 mp3 mp4 mpa mpeg mpg "
    "mpv mts odb odf odg odi odm odp ods odt oga ogg ogm ogv ogx opus otg oth otp ots ott oxt "
    "png qt rar rpm rz rzip spx squashfs sxc sxd sxg sxm sxw sz tbz tbz2 tgz tlz ts txz tzo vob "
    "war webm webp wma wmv xz z zip zst docx xlsx pptx pdf heic heif avif whl crx xpi";

// Each row gives name, kind, plain text, final letter, number and key code. The kind decides which
// of the middle three Bytes() reads, and the unused ones stay empty or zero. Codes are not unique:
// Tab and BTab share 9, so only the name tells them apart.
std::map<std::string, namedKey> buildNamedKeys() {
  std::vector<namedKey> rows = {
      {"Enter", 0, "\r", 0, 0, 13},       {"Tab", 0, "\t", 0, 0, 9},
      {"BTab", 0, "\x1b[Z", 0, 0, 9},     {"Space", 0, " ", 0, 0, 32},
      {"Comma", 0, ",", 0, 0, 44},        {"Escape", 0, "\x1b", 0, 0, 27},
      {"Backspace", 0, "\x7f", 0, 0, 127},
      {"Up", 1, "", 'A', 0, kKeyCodeBase + 1},       {"Down", 1, "", 'B', 0, kKeyCodeBase + 2},
      {"Right", 1, "", 'C', 0, kKeyCodeBase + 3},    {"Left", 1, "", 'D', 0, kKeyCodeBase + 4},
      {"Home", 1, "", 'H', 0, kKeyCodeBase + 12},    {"End", 1, "", 'F', 0, kKeyCodeBase + 13},
      {"PageUp", 2, "", 0, 5, kKeyCodeBase + 10},    {"PageDown", 2, "", 0, 6, kKeyCodeBase + 11},
      {"Insert", 2, "", 0, 2, kKeyCodeBase + 7},     {"Delete", 2, "", 0, 3, kKeyCodeBase + 8},
      {"F1", 3, "", 'P', 0, kKeyCodeBase + 44},      {"F2", 3, "", 'Q', 0, kKeyCodeBase + 45},
      {"F3", 3, "", 'R', 0, kKeyCodeBase + 46},      {"F4", 3, "", 'S', 0, kKeyCodeBase + 47},
  };
  // The terminal numbers for F5 to F12 skip 16 and 22, so they are listed instead of computed: F5
  // is 15, F6 is 17, F10 is 21 and F11 is 23.
  const int fnums[] = {15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 0; i < 8; i++) {
    // Key codes, unlike the terminal numbers, run on without gaps from F4 at base + 47: F5 gets
    // base + 48 and F12 base + 55.
    rows.push_back({"F" + std::to_string(5 + i), 2, "", 0, fnums[i],
                    kKeyCodeBase + 48 + static_cast<uint32_t>(i)});
  }
  std::map<std::string, namedKey> out;
  for (auto& r : rows) out.emplace(r.name, r);
  return out;
}

// Gives the fallback when the variable is missing, empty, not a whole number, zero or negative.
// Digits too long for 64 bits also give the fallback, while a number that fits but exceeds the
// duration range is capped.
base::Duration envSeconds(const char* name, base::Duration fallback) {
  const char* v = std::getenv(name);
  if (!v) return fallback;
  // from_chars does not skip leading blanks, so " 5 " would fail without the trim.
  std::string_view t = base::text::TrimSpace(v);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The end must be reached as well: "5s" parses as 5 but stops at the "s" and is refused.
  if (ec != std::errc() || end != t.data() + t.size() || n <= 0) return fallback;
  // Beyond what a duration holds the value is as good as forever.
  constexpr int64_t maxSeconds = base::Duration::max().count() / 1'000'000'000;
  // The cap has to come before the conversion to nanoseconds, which would overflow. 9999999999999
  // becomes 9223372036 seconds, about 292 years.
  return std::chrono::seconds(std::min(n, maxSeconds));
}

std::string systemHostname() {
  // Zeroed, with the last byte kept back from the call, so the text ends properly even if a long
  // name is cut off without a terminator.
  char buf[256] = {};
  if (gethostname(buf, sizeof(buf) - 1) != 0) return "";
  return buf;
}

// Runs once, under call_once. Nothing in here may call tbl() or an accessor based on it, since
// that would enter the same once_flag again and hang; use t directly.
void build() {
  auto* t = new tables();  // lives for the whole program
  auto wyl = base::Regex::Compile("^pane [0-9a-f]{8}$");
  if (!wyl) std::abort();  // a fixed pattern
  t->wylIDLabel.emplace(std::move(*wyl));
  // Six hooks come from the event map, and the two added below have no event in it, which makes
  // eight.
  for (const auto& [ev, hook] : t->sessionHookEvents) t->sessionSideHooks.insert(hook);
  t->sessionSideHooks.insert("after-new-worktree");
  t->sessionSideHooks.insert("after-settle");
  t->taskStages.assign(std::begin(config::TaskStages), std::end(config::TaskStages));
  for (auto& e : words(kIncompressible)) t->incompressibleExt.insert("." + e);
  // The shared paths are appended first, so both lists start with the same entries in the same
  // order.
  for (const char* p : kCredentialHome) {
    t->linkDenyHome.emplace_back(p);
    t->linkReadDenyHome.emplace_back(p);
  }
  for (const char* p : kWriteDenyHome) t->linkDenyHome.emplace_back(p);
  for (const char* p : kReadDenyHome) t->linkReadDenyHome.emplace_back(p);
  t->knownEventTypes = words(
      "window-created window-closed window-exit window-retitled window-focused "
      "window-foreground window-cwd window-moved window-minimized window-restored "
      "workspace-switched workspace-renamed layout-changed agent-state agent-seen agent-message "
      "output bell notification mode-changed session-created session-closed session-labelled "
      "client-session-changed gap attention host-changed prompt command-started "
      "command-finished agent-activity transcript transfer transfer-progress transfer-file "
      "daemon-upgraded wyl-event task-claimed task-finished task-changed fan-verdict option-set "
      "keep-awake");
  t->grantAccepted.assign(std::begin(config::PaneGrantNames), std::end(config::PaneGrantNames));
  // Appended after the configured grant names, so "none" is the last accepted word.
  t->grantAccepted.emplace_back("none");
  // Must follow the lines that fill grantAccepted, because the parameter takes its accepted words
  // from that list.
  t->grantsParam = verbParam{
      "grants", "[]string", false,
      "What the new pane may do through kelvo: read, write, fan, respond, admin, or none. Omit "
      "for the default of [agents.permissions], or, from a pane without admin, the calling "
      "pane's own grants. A pane may give only what it holds, and admin does not include "
      "respond. A window on another machine holds what that machine gives it.",
      t->grantAccepted, "", false};
  const uint32_t xterm[] = {0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd,
                            0x00cdcd, 0xe5e5e5, 0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00,
                            0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};
  // Splits 0xRRGGBB into bytes and adds full opacity: 0x5c5cff becomes 5c, 5c, ff, 255. The
  // position in the list is the colour number, so the order matters.
  for (uint32_t c : xterm) {
    t->xtermDefault.push_back(
        {uint8_t(c >> 16), uint8_t((c >> 8) & 0xff), uint8_t(c & 0xff), 255});
  }
  t->namedKeys = buildNamedKeys();
  // Keys are in lower case, and the right side must match a name in namedKeys exactly, or the
  // second lookup finds nothing.
  t->keyAliases = {{"return", "Enter"},   {"ret", "Enter"},       {"cr", "Enter"},
                   {"kpenter", "Enter"},  {"backtab", "BTab"},    {"stab", "BTab"},
                   {"spc", "Space"},      {"esc", "Escape"},      {"bspace", "Backspace"},
                   {"bs", "Backspace"},   {"bksp", "Backspace"},  {"del", "Delete"},
                   {"dc", "Delete"},      {"ins", "Insert"},      {"ic", "Insert"},
                   {"pgup", "PageUp"},    {"ppage", "PageUp"},    {"prior", "PageUp"},
                   {"prevpage", "PageUp"}, {"pgdn", "PageDown"},  {"pgdown", "PageDown"},
                   {"npage", "PageDown"}, {"next", "PageDown"},   {"nextpage", "PageDown"},
                   {"pagedn", "PageDown"}};
  // Each real name is also reachable in lower case, so "pagedown" leads to "PageDown". This needs
  // namedKeys to be built already, and it overwrites an alias of the same spelling.
  for (const auto& [name, k] : t->namedKeys) t->keyAliases[base::text::ToLowerASCII(name)] = name;
  // The count must equal the channel's capacity of two, so that both slots start out free.
  for (int i = 0; i < 2; i++) t->kittyLinkSlots.TrySend(std::monostate{});
  t->emptySHA256 = base::Sha256Hex("");
  // A variable that exists but is empty counts as not set.
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  t->startedAsFallback = set("KELVO_HANDOFF_FALLBACK");
  t->startedByKeeper = set("KELVO_HANDOFF_KEPT");
  // The mask can only be read by setting another, so it is swapped and put back at once. It
  // applies to the whole process; with 077, a file another thread creates in between is closed to
  // group and others.
  mode_t old = ::umask(077);
  ::umask(old);
  t->umask = old;
  // Comes last so that the pointer never leads to a half-filled object.
  g_tables = t;
}

// Every table accessor goes through here, so no caller has to run InitSessionTables first; doing
// so merely moves the work to a chosen moment.
tables& tbl() {
  InitSessionTables();
  return *g_tables;
}

}  // namespace

// Repeated calls do nothing. Threads that arrive during the first call wait until the tables are
// complete.
void InitSessionTables() { std::call_once(g_once, build); }

// The references returned here and below stay valid until the process ends, as the object is never
// deleted.
const base::Regex& wylIDLabel() { return *tbl().wylIDLabel; }
const base::Error& errAgentMetaFull() { return tbl().errAgentMetaFull; }
const base::Error& errScratchPaneStays() { return tbl().errScratchPaneStays; }
const base::Error& errLayoutTooDeep() { return tbl().errLayoutTooDeep; }
const base::Error& errLayoutTooLarge() { return tbl().errLayoutTooLarge; }
const base::Error& errResultTooDeep() { return tbl().errResultTooDeep; }
const std::map<std::string, AgentSource>& agentSourceByName() { return tbl().agentSourceByName; }
const std::set<std::string>& daemonOwnedCommands() { return tbl().daemonOwnedCommands; }
const std::set<std::string>& clientQueryCommands() { return tbl().clientQueryCommands; }
const std::map<std::string, std::string>& sessionHookEvents() { return tbl().sessionHookEvents; }
const std::set<std::string>& sessionSideHooks() { return tbl().sessionSideHooks; }
const std::set<std::string>& fleetRelayed() { return tbl().fleetRelayed; }
const std::set<std::string>& paneTypingVerbs() { return tbl().paneTypingVerbs; }
const std::set<std::string>& pluginUIVerbs() { return tbl().pluginUIVerbs; }
const std::set<std::string>& renameNotFollowed() { return tbl().renameNotFollowed; }
const std::set<std::string>& sshTransfers() { return tbl().sshTransfers; }
const std::map<std::string, std::string>& sshTunnelConfig() { return tbl().sshTunnelConfig; }
const std::set<std::string>& moshValueOpts() { return tbl().moshValueOpts; }
const std::set<std::string>& moshRefuseOpts() { return tbl().moshRefuseOpts; }
const std::vector<std::string>& TaskStages() { return tbl().taskStages; }
const std::map<std::string, std::string>& wylPaneVerbs() { return tbl().wylPaneVerbs; }
const std::set<std::string>& incompressibleExt() { return tbl().incompressibleExt; }
const std::set<std::string>& agentRestStates() { return tbl().agentRestStates; }
const std::vector<std::string>& linkDenyHome() { return tbl().linkDenyHome; }
const std::vector<std::string>& linkReadDenyHome() { return tbl().linkReadDenyHome; }
const std::vector<std::string>& screenshotFormats() { return tbl().screenshotFormats; }
const std::vector<std::string>& screenshotFrames() { return tbl().screenshotFrames; }
const std::map<std::string, std::string>& retiredCaptureSources() {
  return tbl().retiredCaptureSources;
}
const std::vector<std::string>& waitConditions() { return tbl().waitConditions; }
const std::vector<std::string>& knownEventTypes() { return tbl().knownEventTypes; }
const std::vector<std::string>& reportActivityEvents() { return tbl().reportActivityEvents; }
const std::vector<std::string>& pushPushableKinds() { return tbl().pushPushableKinds; }
const std::set<std::string>& fanReadyStates() { return tbl().fanReadyStates; }
const std::vector<std::string>& grantAccepted() { return tbl().grantAccepted; }
const verbParam& grantsParam() { return tbl().grantsParam; }
const std::vector<RGB>& xtermDefault() { return tbl().xtermDefault; }
const std::map<std::string, namedKey>& namedKeyByName() { return tbl().namedKeys; }
const std::map<std::string, std::string>& keyAliases() { return tbl().keyAliases; }
// The one accessor that returns something callers may change: receiving takes a token and sending
// gives it back.
base::Chan<std::monostate>& kittyLinkSlots() { return tbl().kittyLinkSlots; }
std::string emptySHA256() { return tbl().emptySHA256; }
bool startedAsFallback() { return tbl().startedAsFallback; }
bool startedByKeeper() { return tbl().startedByKeeper; }
// The mask as it was when the tables were built; a later umask call does not show here.
unsigned processUmask() { return tbl().umask; }

// PageDown has kind 2 and number 6, giving ESC "[6~"; F1 has kind 3 and final 'P', giving ESC
// "OP". An unlisted kind yields an empty string.
std::string namedKey::Bytes() const {
  switch (kind) {
    case 0: return plain;
    // The literal is made a std::string first, because adding a character to a bare literal would
    // move the pointer instead of appending.
    case 1: return std::string("\x1b[") + final;
    case 2: return "\x1b[" + std::to_string(num) + "~";
    case 3: return std::string("\x1bO") + final;
    default: return "";
  }
}

// The static fixes the result at the first call, so the variable has to be set before then.
base::Duration subagentFade() {
  static const base::Duration d = envSeconds("KELVO_SUBAGENT_FADE_SECONDS", std::chrono::seconds(60));
  return d;
}

// Thirty minutes unless the variable gives another positive number of seconds.
base::Duration transferKeep() {
  static const base::Duration d = envSeconds("KELVO_TRANSFER_KEEP_SECONDS", std::chrono::seconds(1800));
  return d;
}

// Zero, meaning no delay, unless KELVO_E2E is exactly "1" and the second variable is a whole
// number. Parsing is stricter than in envSeconds about blanks, which are not trimmed, but it lets
// negative numbers through.
base::Duration watchStartDelayForTest() {
  static const base::Duration d = [] {
    const char* e2e = std::getenv("KELVO_E2E");
    if (!e2e || std::string_view(e2e) != "1") return base::Duration{};
    const char* v = std::getenv("KELVO_E2E_WATCH_START_DELAY_MS");
    if (!v) return base::Duration{};
    std::string_view t(v);
    int64_t n = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || end != t.data() + t.size()) return base::Duration{};
    // Limits both directions, since a large negative count would overflow in the conversion just
    // as a positive one would.
    constexpr int64_t maxMillis = base::Duration::max().count() / 1'000'000;
    return base::Duration(std::chrono::milliseconds(std::clamp(n, -maxMillis, maxMillis)));
  }();
  return d;
}

// Cuts the host name at its first dot, so "Mac.local" becomes "Mac" with its case kept. A name
// that begins with a dot is left whole, as cutting it would leave nothing; a failed lookup gives
// an empty label.
std::string localHostLabel() {
  static const std::string label = [] {
    std::string h = systemHostname();
    size_t dot = h.find('.');
    return dot == std::string::npos || dot == 0 ? h : h.substr(0, dot);
  }();
  return label;
}

// Keeps the domain part, unlike localHostLabel, and lowers the case so that names can be compared
// directly.
std::string localHostname() {
  static const std::string name = base::text::ToLowerASCII(systemHostname());
  return name;
}

const std::set<std::string>& localHostNames() {
  static const std::set<std::string> names = [] {
    const char* c = std::getenv("COMPUTERNAME");
    // COMPUTERNAME is normally set on Windows only; elsewhere the empty text adds no name. A host
    // "mac.local" gives "localhost", "mac.local" and "mac".
    return hostNameSet(localHostname(), c ? c : "", true);
  }();
  return names;
}

std::string homeDir() {
  static const std::string home = [] {
    std::string h = base::xdg::Home();
    // An empty home skips Clean and stays empty, so callers can test for it with empty().
    return h.empty() ? h : base::filepath::Clean(h);
  }();
  return home;
}

// Parses empty text once and shares the result. It holds no value if the parser refuses the empty
// text, so check before dereferencing.
const std::optional<config::UserConfig>& emptyUserConfig() {
  static const std::optional<config::UserConfig> cfg = []() -> std::optional<config::UserConfig> {
    auto parsed = config::ParseUserConfig("");
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
  }();
  return cfg;
}

}  // namespace kelvo::session
