/*
 * Derives the folder for the daemon's socket from the environment, the user id and the server
 * scope. Dir builds on BaseDir, which prefers the runtime folder and otherwise falls back to
 * LegacyDir. No result is stored here, and roots reads its variables again on each call.
 */
#include "internal/sockpath/sockpath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/filepath.h"
#include "base/format.h"
#include "base/xdg.h"
#include "internal/serverscope/serverscope.h"

namespace kelvo::sockpath {
namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

Roots roots() {
  Roots r{"/run/user", "/tmp"};
  if (env("KELVO_E2E") == "1") {
    if (std::string v = env("KELVO_E2E_RUN_USER"); !v.empty()) r.run_user = v;
    if (std::string v = env("KELVO_E2E_TMP"); !v.empty()) r.tmp = v;
  }
  return r;
}

std::string RuntimeDir() { return base::xdg::RuntimeDir(); }

std::string LegacyDir() {
  return base::filepath::Join({roots().tmp, base::Sprintf("kelvo-%d", getuid())});
}

std::string BaseDir() {
  std::string runtime = RuntimeDir();
  if (!runtime.empty()) return base::filepath::Join({runtime, "kelvo"});
  return LegacyDir();
}

std::string Dir() {
  std::string name = serverscope::Name();
  if (name.empty()) return BaseDir();
  return base::filepath::Join({BaseDir(), "servers", name});
}

std::string OtherDir() { return ""; }

bool PrivateDir(const std::string& path, uid_t uid) {
  struct stat st;
  // lstat looks at a link itself, so a link to a private folder fails the S_ISDIR test below.
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 0777) == 0700;
}

}  // namespace kelvo::sockpath
