/*
 * Runs the "integration" and "--skill" command lines. IntegrationCommand reads all arguments
 * first, then checks how they go together, and only then changes anything, so a usage error leaves
 * every agent untouched. The work itself is done by the integration library, one target at a time,
 * with its outcomes printed here. Exit codes are 0 for success, 1 when a step failed and 2 for a
 * command line that makes no sense.
 */
#include "standin/kelvo/integration.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>

#include "base/json.h"
#include "internal/integration/install.h"
#include "internal/skills/skills.h"

namespace standin::kelvo {
namespace {

namespace integ = ::kelvo::integration;

constexpr const char* kIntegrationUsage =
    "usage: kelvo integration install AGENT... [--mcp [--write]] [--statusline [--then CMD]]\n"
    "                                          [--skill] [--json]\n"
    "       kelvo integration uninstall AGENT... [--json]\n"
    "       kelvo integration status [--json] [AGENT...]\n";

// The program the hooks shall run: this very executable.
std::string selfPath() {
  char buf[PATH_MAX];
  // readlink writes no closing zero, so the string is built from the count it returns. On failure
  // the bare name is used, which leaves finding the program to a PATH lookup.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : "kelvo";
}

// Returns the exit code so that callers can print and leave in one statement.
int usage(const std::string& why) {
  std::fprintf(stderr, "kelvo integration: %s\n%s", why.c_str(), kIntegrationUsage);
  return 2;
}

// With --json each call prints one object on its own line, so an install with several agents or
// extras gives a series of objects, not an array.
void printResult(const integ::Result& r, bool json, bool install) {
  if (json) {
    std::printf("%s\n", base::json::Marshal(r).value_or("{}").c_str());
    return;
  }
  if (!r.Changed) {
    std::printf("%s: %s\n", r.Harness.c_str(), install ? "already installed" : "nothing to remove");
  }
  for (const std::string& p : r.Paths) std::printf("%s: %s %s\n", r.Harness.c_str(),
                                                   install ? "wrote" : "changed", p.c_str());
  if (!r.Backup.empty()) std::printf("%s: kept a backup in %s\n", r.Harness.c_str(), r.Backup.c_str());
  for (const std::string& n : r.Notes) std::printf("%s: note: %s\n", r.Harness.c_str(), n.c_str());
}

}  // namespace

int IntegrationCommand(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage("no action");
  const std::string& action = args[1];
  bool json = false, mcp = false, write = false, statusline = false, skill = false;
  std::string then;
  std::vector<const integ::Target*> chosen;
  // Options and agents may come in any order. Each argument is tried as a flag, then as --then,
  // and last as an agent, so a misspelt option is reported as an unknown agent.
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::pair<const char*, bool*> flags[] = {{"--json", &json},
                                                   {"--mcp", &mcp},
                                                   {"--write", &write},
                                                   {"--statusline", &statusline},
                                                   {"--skill", &skill}};
    bool isFlag = false;
    for (const auto& [name, on] : flags) {
      if (a == name) *on = isFlag = true;
    }
    if (isFlag) continue;
    if (a == "--then") {
      if (i + 1 == args.size()) return usage("--then needs a command");
      // Takes the next argument whatever it looks like: in "--then --json" the command is
      // "--json". An empty command counts as none in the checks below.
      then = args[++i];
      continue;
    }
    const integ::Target* t = integ::LookupTarget(args[i]);
    if (!t) return usage("no agent named \"" + args[i] + "\"");
    // Repeats are kept, so an agent named twice is handled twice.
    chosen.push_back(t);
  }
  integ::Env env = integ::processEnv();
  std::string self = selfPath();
  // Answered before the option checks below, so install options given with status have no effect.
  if (action == "status") {
    if (chosen.empty()) {
      // The pointers are used after this loop, so the elements of targets() must outlive it.
      for (const integ::Target& t : integ::targets()) chosen.push_back(&t);
    }
    std::vector<integ::Status> rows;
    for (const integ::Target* t : chosen) rows.push_back(integ::StatusOf(*t, env, self));
    if (json) {
      std::printf("%s\n", base::json::Marshal(rows).value_or("[]").c_str());
      return 0;
    }
    for (const integ::Status& s : rows) {
      std::printf("%-13s %s\n", s.Harness.c_str(), s.Verdict().c_str());
      for (const std::string& n : s.Notes) std::printf("%-13s note: %s\n", "", n.c_str());
    }
    return 0;
  }
  if (action != "install" && action != "uninstall") return usage("no action \"" + action + "\"");
  if (chosen.empty()) return usage(action + " needs an agent");
  if (action == "uninstall" && (mcp || write || statusline || skill || !then.empty())) {
    return usage("uninstall takes everything out and needs no options but --json");
  }
  if (write && !mcp) return usage("--write goes with --mcp");
  if (!then.empty() && !statusline) return usage("--then goes with --statusline");
  // Set to 1 by any failed step and not reset, while the remaining steps and agents still run.
  int rc = 0;
  auto report = [&](const integ::Target& t, const std::string& part, const integ::outcome& o,
                    bool install) {
    if (o.second) {
      std::fprintf(stderr, "kelvo integration %s %s%s%s: %s\n", action.c_str(), t.ID.c_str(),
                   part.empty() ? "" : " ", part.c_str(), o.second->Message().c_str());
      rc = 1;
      return;
    }
    printResult(o.first, json, install);
  };
  for (const integ::Target* t : chosen) {
    if (action == "uninstall") {
      for (auto& step : integ::UninstallAll(*t, env)) {
        report(*t, step.Part, {step.Res, step.Err}, false);
      }
      continue;
    }
    // The extras below do not depend on this result: they are tried even if installing the hooks
    // failed.
    report(*t, "", integ::Install(*t, env, self), true);
    if (mcp) report(*t, "MCP server", integ::InstallMCP(*t, env, self, write), true);
    if (statusline) report(*t, "status line", integ::InstallStatusLine(*t, env, self, then), true);
    if (skill) report(*t, "skill", integ::InstallSkill(*t, env), true);
  }
  return rc;
}

// Arguments after the topic are ignored. An unknown topic lists the valid ones on standard error,
// which keeps standard output free for documents.
int SkillCommand(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    std::fputs(::kelvo::skills::Core().c_str(), stdout);
    return 0;
  }
  if (const auto* topic = ::kelvo::skills::Find(args[1])) {
    std::fputs(topic->Text.c_str(), stdout);
    return 0;
  }
  std::fprintf(stderr, "kelvo --skill: no topic \"%s\". The topics:\n", args[1].c_str());
  for (const auto& t : ::kelvo::skills::Topics()) std::fprintf(stderr, "  %s\n", t.Name.c_str());
  return 2;
}

}  // namespace standin::kelvo
