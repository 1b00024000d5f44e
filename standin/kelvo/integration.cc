#include "standin/kelvo/integration.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>

#include "base/json.h"
#include "internal/integration/install.h"

namespace standin::kelvo {
namespace {

namespace integ = ::kelvo::integration;

constexpr const char* kIntegrationUsage =
    "usage: kelvo integration install|uninstall AGENT... [--json]\n"
    "       kelvo integration status [--json] [AGENT...]\n";

// The program the hooks shall run: this very executable.
std::string selfPath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : "kelvo";
}

int usage(const std::string& why) {
  std::fprintf(stderr, "kelvo integration: %s\n%s", why.c_str(), kIntegrationUsage);
  return 2;
}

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
  bool json = false;
  std::vector<const integ::Target*> chosen;
  for (size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--json") {
      json = true;
      continue;
    }
    const integ::Target* t = integ::LookupTarget(args[i]);
    if (!t) return usage("no agent named \"" + args[i] + "\"");
    chosen.push_back(t);
  }
  integ::Env env = integ::processEnv();
  std::string self = selfPath();
  if (action == "status") {
    if (chosen.empty()) {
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
  int rc = 0;
  for (const integ::Target* t : chosen) {
    bool install = action == "install";
    auto [res, err] = install ? integ::Install(*t, env, self) : integ::Uninstall(*t, env);
    if (err) {
      std::fprintf(stderr, "kelvo integration %s %s: %s\n", action.c_str(), t->ID.c_str(),
                   err->Message().c_str());
      rc = 1;
      continue;
    }
    printResult(res, json, install);
  }
  return rc;
}

}  // namespace standin::kelvo
