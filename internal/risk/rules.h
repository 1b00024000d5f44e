#pragma once

// The built-in rules that call a shell command or a file write risky, with the explanation
// an approval card shows. The rules only advise: a call no rule matches is not thereby safe.
// Parsing shell lines and running the rules over a call are the daemon's.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/regex.h"

namespace kelvo::risk {

// The request being judged.
struct Call {
  std::string Tool;
  std::string Text;    // the command line or the path
  std::string Root;    // the worktree root of the agent's pane
  std::string RunDir;  // the folder the command runs in
  // A cleaned absolute path to its real location; empty: paths are taken as they are.
  std::function<std::string(std::string_view)> Resolve;
  std::string Home;
  bool Shown = false;    // the text is the display form, secrets masked as "***"
  bool Clipped = false;  // the shown line does not hold the whole request
};

struct Hit {
  std::string Rule;
  std::string Why;
};
BASE_JSON_FIELDS(Hit, (Rule, "rule"), (Why, "why"))

// One simple command of a parsed shell line.
struct command {
  std::string raw;
  std::vector<std::string> argv;  // the first word is the program
  std::vector<std::string> writes;  // redirect targets
  std::vector<std::vector<std::string>> pipedFrom;
  std::vector<std::vector<std::string>> fedBy;  // through a substitution
  bool sudo = false;  // run through sudo; the word is not in argv
  std::string scope;
  bool inPipe = false, chdir = false, cdpath = false;
};

using commandTest = std::function<bool(const command&, const Call&)>;
using pathTest = std::function<bool(std::string_view, const Call&)>;

struct Rule {
  std::string Name;
  std::string Why;
  std::vector<std::string> Tools;  // empty: every tool
  commandTest command;
  pathTest path;
  std::optional<base::Regex> pattern;  // for the person's own rules
};

// The twelve built-in rules, a fresh copy each time.
std::vector<Rule> Builtin();

// The hit for a call whose shown line is clipped.
extern const Hit CutShortHit;

// The explanation of a rule by its exact name ("cut short" included); nullopt for a name
// that is not built in.
std::optional<std::string_view> Why(std::string_view name);

// The rule tests, for the daemon's loop and the tests.
bool recursiveDelete(const command& c, const Call& call);
bool forcePush(const command& c, const Call& call);
bool hardReset(const command& c, const Call& call);
bool gitClean(const command& c, const Call& call);
bool discardChanges(const command& c, const Call& call);
bool pipeToShell(const command& c, const Call& call);
bool disk(const command& c, const Call& call);
bool widePermissions(const command& c, const Call& call);
bool database(const command& c, const Call& call);
bool infrastructure(const command& c, const Call& call);
bool writesOutside(const command& c, const Call& call);
// Whether a written path lies outside the worktree or cannot be placed.
bool outside(std::string_view path, const Call& call);

}  // namespace kelvo::risk
