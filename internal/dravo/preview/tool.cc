/*
 * Finds outside programs by name and runs them as child processes. A lookup asks the cache first,
 * then the process's search path, the fixed folders and last the path a login shell reports, and
 * stops at the first executable match. runWith starts what the lookup found and turns the child's
 * result into a ToolOutput; run does so with the process-wide cache. The mutex guards the stored
 * paths and the counter, while the login folders are filled through loginOnce_.
 */
#include "internal/dravo/preview/tool.h"

#include <sys/stat.h>

#include <cstdlib>

#include "base/textutil.h"

namespace dravo::preview {

namespace childproc = kelvo::childproc;

namespace {

std::string envOr(const char* key) {
  const char* v = std::getenv(key);
  return v == nullptr ? std::string() : std::string(v);
}

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.ends_with('/')) out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace

toolPlaces processPlaces() {
  toolPlaces p;
  p.path = envOr("PATH");
  p.home = envOr("HOME");
  p.shell = envOr("SHELL");
  return p;
}

bool isExec(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a program counts and a dangling link does not.
  if (::stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return false;
  return (st.st_mode & 0111) != 0;
}

std::vector<std::string> searchDirs(std::string_view list) {
  std::vector<std::string> out;
  for (std::string_view d : base::text::Split(list, ':')) {
    if (d.starts_with('/')) out.emplace_back(d);
  }
  return out;
}

std::vector<std::string> toolCache::loginDirs(const toolPlaces& p) {
  loginOnce_.Do([&] {
    if (p.shell.empty() || !p.shell.starts_with('/')) return;
    childproc::Command cmd =
        childproc::CommandContext(childproc::WithTimeout({}, std::chrono::seconds(3)), p.shell,
                                  {"-lc", "printf %s \"$PATH\""});
    childproc::OwnGroup(cmd);
    cmd.stdout_limit = 1 << 16;
    cmd.stderr_limit = toolStderrLimit;
    auto r = cmd.Run();
    if (childproc::RunError(r)) return;
    // Blanks go before the split: " /a:/b" would otherwise lose /a, since its entry would not
    // begin with a slash.
    std::string_view out = base::text::TrimSpace(r->stdout_data);
    if (out.empty()) return;
    login_ = searchDirs(out);
  });
  return login_;
}

std::string toolCache::Tool(const std::string& name) {
  {
    std::lock_guard lock(mu_);
    if (auto it = paths_.find(name); it != paths_.end()) return it->second;
  }
  // Searched without the lock: two tasks may search at once and store the same answer.
  toolPlaces p = places_();
  std::string found;
  // A name with a slash could leave the folder it is joined to, as "../x" does, so it skips the
  // search and is stored as a miss.
  if (!name.empty() && name.find('/') == std::string::npos) {
    for (const std::string& d : searchDirs(p.path)) {
      if (std::string c = join(d, name); isExec(c)) {
        found = c;
        break;
      }
    }
    if (found.empty()) {
      for (std::string d : p.fixed) {
        if (d.empty()) d = p.home.starts_with('/') ? join(p.home, ".nix-profile/bin") : "";
        if (d.empty()) continue;
        if (std::string c = join(d, name); isExec(c)) {
          found = c;
          break;
        }
      }
    }
    if (found.empty()) {
      // Comes last because it may start a shell, which can take up to three seconds.
      for (const std::string& d : loginDirs(p)) {
        if (std::string c = join(d, name); isExec(c)) {
          found = c;
          break;
        }
      }
    }
  }
  std::lock_guard lock(mu_);
  ++searches_;
  paths_[name] = found;
  return found;
}

int toolCache::searches() const {
  std::lock_guard lock(mu_);
  return searches_;
}

toolCache& tools() {
  static toolCache cache;
  return cache;
}

std::string Tool(const std::string& name) { return tools().Tool(name); }

ToolOutput runWith(toolCache& cache, const childproc::Context& ctx, int64_t limit,
                   const std::string& name, const std::vector<std::string>& args,
                   base::Duration timeout) {
  std::string path = cache.Tool(name);
  if (path.empty()) return {{}, ErrNoTool(name), {}};
  childproc::Context c = childproc::WithTimeout(ctx, timeout);
  childproc::Command cmd = childproc::CommandContext(c, path, args);
  childproc::OwnGroup(cmd);
  cmd.stdin_data = std::string();
  // Zero or less becomes 1, as a negative value cast to size_t would be a huge cap.
  cmd.stdout_limit = static_cast<size_t>(limit > 0 ? limit : 1);
  cmd.stderr_limit = toolStderrLimit;
  auto r = cmd.Run();
  if (auto e = childproc::RunError(r)) {
    // The context's error comes first: a timeout or cancel is reported as such and not as the
    // child's failure, and partial output is dropped.
    if (auto ce = c.Err()) return {{}, *ce, {}};
    if (!r) return {{}, *e, {}};
    return {std::move(r->stdout_data), *e, std::move(r->stderr_data)};
  }
  // Cut output is an error even when the program succeeded, but the bytes kept are still handed
  // back.
  if (r->stdout_truncated) return {std::move(r->stdout_data), base::Error("the tool's answer is too large"), {}};
  return {std::move(r->stdout_data), std::nullopt, {}};
}

ToolOutput run(const childproc::Context& ctx, int64_t limit, const std::string& name,
               const std::vector<std::string>& args) {
  return runWith(tools(), ctx, limit, name, args, std::chrono::seconds(20));
}

}  // namespace dravo::preview
