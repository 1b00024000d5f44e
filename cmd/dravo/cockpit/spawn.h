#pragma once

// The "New agent" sheet's records and the rules that need nothing of the app: task words
// and names, the agent and machine rankings, the checks of a start and its request, the
// command line of an attempt and the task images. The App's side is in spawn*.cc.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "vexa/ui/api.h"

namespace dravo::app {

// One image attached to a draft: its display name, its bytes as read and its number.
struct ckImage {
  std::string name;
  std::string data;
  std::shared_ptr<const void> bm;  // the decoded thumbnail; none when decoding failed
  int64_t n = 0;
};

// One draft: the text, the last text sent, the images and whether a send is in flight.
struct ckDraft {
  std::string text;
  std::string last;
  std::vector<ckImage> images;
  bool sending = false;
  // While a send is in flight: the text and images it took, so that a failure can put them
  // back. The draft itself already holds what is typed for the next one.
  std::string outText;
  std::vector<ckImage> outImages;
};

// The sheet's fields, as notices and focus name them.
enum spawnField : uint8_t {
  sfTask = 0,
  sfAgent = 1,
  sfModel = 2,
  sfWhere = 3,
  sfBranch = 4,
  sfBase = 5,
  sfMachine = 6,
  sfAttempts = 7,
  sfSheet = 8,
};

struct spawnAgent {
  std::string id;   // harness id
  std::string cmd;  // the command that starts it, and its label
  int64_t seen = 0;
  bool installed = false;
  bool operator==(const spawnAgent&) const = default;
};

struct spawnMachine {
  std::string host;  // empty for this machine
  std::string name;
  int64_t cores = 0;
  double load = 0;
  bool loadOK = false;
  int64_t working = 0;
  bool up = false;
};

struct spawnCard {
  std::string session;
  std::string id;
};

struct spawnHandles {
  vexa::ui::Handle task, agent, model, branch, base, machine, attempts;
};

// What the folder probe found.
struct spawnInfo {
  std::vector<spawnAgent> agents;
  std::string repo, root, head, origin;
  int64_t dirty = 0;
  std::vector<std::string> branches;
};

// The outcome of a start.
struct spawnStarted {
  std::string text;
  bool warn = false;
  std::string selectKey;
};

inline constexpr int64_t spawnMaxAttempts = 8;
// Past this many folders the preset map starts again.
inline constexpr size_t spawnMaxPresets = 200;

struct spawnSheet {
  bool failed = false;
  bool open = false;
  ckDraft task;
  std::string model, branch, base;
  std::string where = "folder";  // "folder" or "worktree"
  std::string branchAuto;
  std::vector<spawnAgent> agents;
  int64_t agent = 0;
  std::map<std::string, std::vector<std::string>> models;
  std::vector<std::string> branches;
  std::string folder;
  bool read = false;
  std::string repo, root, head, origin;
  int64_t dirty = 0;
  std::vector<spawnMachine> machines;
  int64_t machine = 0;
  int64_t attempts = 1;
  std::vector<int64_t> vary;
  std::string notice;
  spawnField noticeAt = sfTask;
  bool starting = false;
  uint64_t gen = 0;
  std::string session;
  spawnField focusField = sfTask;
  bool focusAgain = false;
  int focusTries = 0;
  std::string whereSeen;
  std::unique_ptr<spawnCard> card;
  bool wantStart = false;
  bool listOpen = false;
  bool listWas = false;

  // Re-derives the branch from the task while the branch follows it.
  void followTask();
  // The command line of attempt i.
  std::string spec(size_t i) const;
  // The chosen agent and machine; null when none is chosen.
  const spawnAgent* chosen() const;
  const spawnMachine* chosenMachine() const;
  // The chosen machine's host: empty for this machine or when none is chosen.
  std::string targetHost() const;
  bool worktree() const { return where != "folder"; }
  // A worktree can be made: a repository, and an origin for another machine.
  bool worktreeOK() const;
  void say(std::string text, spawnField at);
};

// --- Task words and names --------------------------------------------------------------------

// Up to n words of the task: runs of ASCII letters and digits, lower-cased, stop words and
// words over 20 bytes left out.
std::vector<std::string> spawnTaskWords(std::string_view task, size_t n);
bool spawnStopWord(std::string_view w);
// "agent/" and the first three words; empty without words.
std::string spawnBranchName(std::string_view task);
// A name from the task that taken does not hold; empty without words.
std::string spawnFreeName(std::string_view task, const std::function<bool(const std::string&)>& taken);
// The text on one line: runs of white space become one space, trimmed.
std::string spawnFlat(std::string_view text);
std::string spawnTrim(std::string_view s);

// --- Presets and rules -----------------------------------------------------------------------

// Why no worktree can be made (reading, no repository, no origin for the machine).
std::string spawnNoWorktree(const spawnSheet& s);
// The preset of the sheet's choices.
struct spawnPresetFields {
  std::string agent, model, host, base;
  bool folder = false;
  int64_t attempts = 0;
};
spawnPresetFields spawnPresetOf(const spawnSheet& s);

// --- Rankings --------------------------------------------------------------------------------

// The well-known harness ids, in order.
const std::vector<std::string>& spawnCommon();
// The command of a harness that runs here but has no manifest.
std::string spawnCmdOf(std::string_view harness);
// Ranks the agents and restores the chosen one and each attempt's by id.
void spawnSortAgentsAs(spawnSheet& s, const std::string& picked, const std::vector<std::string>& attemptIDs);
// The ids of each attempt's agent; empty for an index out of range.
std::vector<std::string> spawnAttemptIDs(const spawnSheet& s);
// A machine's score: room for more work; NaN sorts last.
double spawnScore(const spawnMachine& m);
// Ranks the machines and picks the remembered host when it is up, else the best fit.
void spawnRankMachines(spawnSheet& s, std::vector<spawnMachine> raw, const std::string& remembered);
// The 1-minute load of this machine, from a loadavg file.
std::optional<double> spawnLoadAvg(const std::string& path = "/proc/loadavg");
// Whether a command is found as an executable on the search path (a name with a slash is
// a path).
bool spawnInstalled(std::string_view cmd, std::string_view path);

// --- The folder probe ------------------------------------------------------------------------

// The agents of the harness manifests and the folder's repository. Blocking.
spawnInfo readSpawnInfo(const std::string& folder, const std::string& path);

// --- Starting --------------------------------------------------------------------------------

// A command line that goes unquoted: letters, digits and . _ / + - only.
bool spawnSafeCmd(std::string_view cmd);
// The first failing check of the sheet before its client and images are looked at: the
// notice and its field.
std::optional<std::pair<std::string, spawnField>> spawnCheck(const spawnSheet& s);
// Whether a branch is made of the letters, digits and / . _ - only.
bool spawnBranchChars(std::string_view b);

// What a start sends, besides the sheet.
struct spawnTarget {
  bool local = true;          // the chosen machine is this machine
  std::string path;           // the app's own search path
  std::string name;           // the agent name from the task (start-agent)
  bool sessionNamed = false;  // a session of the app's state has that name
  std::vector<std::string> images;  // saved image paths, in order
};
struct spawnRequest {
  std::string verb;  // "start-agent" or "fan"
  base::json::Object params;
  std::string subject;  // the agent's command or the branch
};
spawnRequest spawnBuild(const spawnSheet& s, const spawnTarget& t);
// The windows' names of a fan-out: the stem, with -a, -b, ... for two or more.
std::vector<std::string> spawnWindowNames(const std::string& stem, const std::string& branch, size_t sessions);

// The extension a task image is written with.
std::string spawnImageExt(std::string_view name, std::string_view data);
// Writes the images into a new folder under dir (made 0700, entries over a day old pruned
// first); the paths in order.
base::Result<std::vector<std::string>> spawnSaveImagesIn(const std::string& dir, const std::vector<ckImage>& images,
                                                        int64_t nowUnix);

// --- The view's rules ------------------------------------------------------------------------

// Below this width the machine list goes under the choices.
inline constexpr float spawnStackBelow = 620;
// The load bar's share of a machine (load over cores, within 0 and 1) and its percentage.
double spawnShare(const spawnMachine& m);
std::string spawnPercent(double f);
// The agents given chips: the first four, or the first three and the chosen one.
std::vector<size_t> spawnChips(size_t count, int64_t chosen);
// Gives the attempts the installed or running agents in turn, attempt A keeping the chosen.
void spawnVary(spawnSheet& s);
// Chooses the agent at i (wrapping) for the sheet and its first attempt.
void spawnChoose(spawnSheet& s, int64_t i);
// The suggestions a combo lists for its value.
std::vector<std::string> spawnComboRows(std::string_view value, const std::vector<std::string>& suggestions);
// The agent's status: running, installed or not installed here.
std::string spawnAgentNote(const spawnAgent& a);

}  // namespace dravo::app
