// Diagnostics: misuse stops the program; duplicate keys are reported once per element id.

#include "vexa/ui/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

namespace {

constexpr size_t maxWarnings = 50;

}  // namespace

void fail(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

std::string engine::callSite() const {
  if (!c.siteFile) return std::string();
  return std::string(c.siteFile) + ":" + std::to_string(c.siteLine);
}

void engine::duplicateKey(uint64_t id, const ElementKey& key) {
  if (dupKeys.contains(id)) return;
  dupKeys.insert(id);
  std::string msg = "ui: two elements under one parent have the key " + key.literal() +
                    ", and share one state: give each a key of its own";
  std::string site = callSite();
  if (!site.empty()) msg += " (" + site + ")";
  base::Log(msg);
  if (warnings.size() >= maxWarnings) warnings.erase(warnings.begin());
  warnings.push_back(std::move(msg));
  insp.changed = true;
}

}  // namespace vexa::ui
