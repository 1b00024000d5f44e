/*
 * Keeps the active server name in one locked Scope and mirrors it in two places: the process's
 * state folder and the environment variable that children inherit. ApplyEnv reads the variable at
 * start-up and hands it to Apply, which validates a name before it changes anything. Apply changes
 * the environment, so it should run before other threads read it.
 */
#include "internal/serverscope/serverscope.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/xdg.h"

namespace kelvo::serverscope {
namespace {

constexpr const char* kEnvVar = "KELVO_SERVER";

struct Scope {
  std::mutex mu;
  std::string name;
  // The state folder before the first scope; a later Apply must not stack scopes.
  std::string base_state_home;
};

Scope& scope() {
  static Scope s;
  return s;
}

// Without '/' and '.', a name is always a single folder below kelvo-servers.
bool allowed(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '_';
}

}  // namespace

base::Status Validate(std::string_view name) {
  if (name.empty()) return base::Err("server name is empty");
  if (name.size() > static_cast<size_t>(kMaxNameLength)) {
    return base::Err(base::Errorf("server name %q is longer than %d characters", name,
                                  kMaxNameLength));
  }
  // Bytes beyond ASCII belong to characters that are refused anyway.
  for (char c : name) {
    if (!allowed(c)) {
      return base::Err(base::Errorf(
          "server name %q may only contain letters, digits, '-' and '_'", name));
    }
  }
  return base::Ok();
}

base::Status Apply(std::string_view name) {
  Scope& s = scope();
  std::lock_guard lock(s.mu);
  if (name.empty()) {
    // With no scope active, the variable and the state folder stay untouched.
    if (s.name.empty()) return base::Ok();
    s.name.clear();
    base::xdg::SetStateHome(s.base_state_home);
    if (unsetenv(kEnvVar) != 0) return base::Err(base::PathErr("unsetenv", kEnvVar, errno));
    return base::Ok();
  }
  TRY(Validate(name));
  // Going from "dev" to "ops" keeps the first base, so the folders do not nest.
  if (s.name.empty()) s.base_state_home = base::xdg::StateHome();
  s.name = std::string(name);
  base::xdg::SetStateHome(base::filepath::Join({s.base_state_home, "kelvo-servers", name}));
  if (setenv(kEnvVar, s.name.c_str(), 1) != 0) return base::Err(base::PathErr("setenv", kEnvVar, errno));
  return base::Ok();
}

base::Status ApplyEnv() {
  const char* raw = std::getenv(kEnvVar);
  // Copied because Apply may change the variable, which can invalidate the pointer from getenv.
  std::string value = raw ? raw : "";
  if (!Apply(value)) {
    return base::Err(base::Errorf(
        "%s is %q, which is not a valid server name. A name is 1 to %d letters, digits, '-' "
        "and '_'. Unset %s or set it to a valid name",
        kEnvVar, value, kMaxNameLength, kEnvVar));
  }
  return base::Ok();
}

std::string Name() {
  Scope& s = scope();
  std::lock_guard lock(s.mu);
  return s.name;
}

}  // namespace kelvo::serverscope
