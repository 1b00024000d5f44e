/*
 * Finds the Windows folder behind "/" from PATH, then EXEPATH, and asks cygpath only if both give
 * nothing. FindMounts touches the disk solely through its exists callback, so it can run on
 * made-up paths; localMounts passes it the real environment and stat.
 */
#include "internal/winpath/winpath.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "base/process.h"
#include "base/textutil.h"
#include "internal/childproc/childproc.h"

namespace kelvo::winpath {

namespace {

std::string stripTrailing(std::string s, std::string_view chars) {
  while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.pop_back();
  return s;
}

}  // namespace

Mounts FindMounts(std::string_view pathList, std::string_view exepath, std::string_view tmp,
                  const std::function<bool(const std::string&)>& exists) {
  for (std::string_view raw : base::text::Split(pathList, ';')) {
    std::string e(raw);
    for (char& c : e) {
      if (c == '/') c = '\\';
    }
    e = stripTrailing(std::move(e), "\\");
    std::string lower = base::text::ToLowerASCII(e);
    if (lower.ends_with("\\usr\\bin") && exists(e + "\\msys-2.0.dll")) {
      return Mounts{e.substr(0, e.size() - 8), std::string(tmp)};
    }
    if (lower.ends_with("\\bin") && exists(e + "\\cygwin1.dll")) {
      return Mounts{e.substr(0, e.size() - 4), ""};
    }
  }
  std::string exe = stripTrailing(std::string(exepath), "\\/");
  if (!exe.empty() && exists(exe + "\\usr\\bin\\msys-2.0.dll")) return Mounts{exe, std::string(tmp)};
  return {};
}

std::string cygpathRoot() {
  if (!base::LookPath("cygpath")) return {};
  // The time limit keeps a hanging cygpath from blocking the first caller of localMounts for long.
  auto cmd = childproc::CommandContext(childproc::WithTimeout({}, std::chrono::seconds(2)),
                                       "cygpath", {"-w", "/"});
  childproc::OwnGroup(cmd);
  cmd.wait_delay = std::chrono::seconds(1);
  auto r = cmd.Run();
  if (childproc::RunError(r)) return {};
  return stripTrailing(std::string(base::text::TrimSpace(r->stdout_data)), "\\");
}

const Mounts& localMounts() {
  // The static runs the search once, so later changes to PATH, EXEPATH or TMPDIR have no effect.
  static const Mounts m = [] {
    auto env = [](const char* n) {
      const char* v = std::getenv(n);
      return std::string(v ? v : "");
    };
    std::string tmp = env("TMPDIR");
    if (tmp.empty()) tmp = "/tmp";
    Mounts found = FindMounts(env("PATH"), env("EXEPATH"), tmp, [](const std::string& p) {
      struct stat st;
      return ::stat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    });
    if (found.Root.empty()) found = Mounts{cygpathRoot(), ""};
    return found;
  }();
  return m;
}

}  // namespace kelvo::winpath
