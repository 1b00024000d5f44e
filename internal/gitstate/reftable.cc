/*
 * Answers HEAD and ref lookups for repositories in the reftable format by asking git, and
 * remembers the answers per git directory. Both lookups follow one path: build a stamp from the
 * table lists, try the cache under the lock, run git with the lock released, then lock again and
 * store. A changed stamp throws away everything remembered for that directory.
 */
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <mutex>

#include "base/filepath.h"
#include "base/textutil.h"
#include "internal/childproc/childproc.h"
#include "internal/gitstate/gitstate.h"
#include "internal/gitstate/internal.h"

namespace kelvo::gitstate {

namespace fp = base::filepath;
using base::text::TrimSpace;

namespace {

struct reftableAnswers {
  std::string stamp;
  bool headOK = false;
  std::string branch;
  std::string sha;
  bool detached = false;
  // Maps a ref to its commit id; an empty id records that git found no such commit.
  std::map<std::string, std::string> refs;
};

std::mutex reftableMu;

std::map<std::string, reftableAnswers>& reftableCache() {
  static auto* c = new std::map<std::string, reftableAnswers>;
  return *c;
}

// The answers for gitdir under the stamp; fresh ones when the stamp changed. Needs reftableMu.
reftableAnswers& answersFor(const std::string& gitdir, const std::string& stamp) {
  auto& a = reftableCache()[gitdir];
  if (a.stamp != stamp) {
    a = reftableAnswers{};
    a.stamp = stamp;
  }
  return a;
}

base::Result<std::string> gitAsk(const std::string& dir, const std::vector<std::string>& args) {
  auto cmd = childproc::Git(childproc::WithTimeout({}, std::chrono::seconds(2)), dir, args);
  cmd.AddEnv({"GIT_PAGER=cat", "GIT_OPTIONAL_LOCKS=0"});
  auto r = cmd.Run();
  if (auto err = childproc::RunError(r)) return base::Err(*err);
  return std::string(TrimSpace(r->stdout_data));
}

}  // namespace

namespace internal {
void resetReftableCache() {
  std::lock_guard lock(reftableMu);
  reftableCache().clear();
}
}  // namespace internal

AskGitFn askGit = gitAsk;

bool usesReftable(const std::string& commondir) {
  struct stat st;
  return ::stat(fp::Join({commondir, "reftable", "tables.list"}).c_str(), &st) == 0;
}

// Joins the contents of the table lists, which change when refs are written. A linked worktree has
// a stack of its own beside the shared one, so both are read. A missing list adds a dash, so its
// later appearance changes the stamp.
std::string reftableStamp(const std::string& gitdir, const std::string& commondir) {
  std::string stamp;
  auto add = [&](const std::string& dir) {
    auto data = internal::readPrefix(fp::Join({dir, "reftable", "tables.list"}), 65536);
    if (data) {
      stamp += *data;
      stamp.push_back('\0');
    } else {
      stamp += "-";
    }
  };
  add(gitdir);
  if (commondir != gitdir) add(commondir);
  return stamp;
}

Head ReftableHead(const std::string& gitdir, const std::string& commondir, const std::string& root) {
  // The stamp is taken before git runs. If refs move meanwhile, the answer is filed under the old
  // stamp and the next call discards it.
  std::string stamp = reftableStamp(gitdir, commondir);
  {
    std::lock_guard lock(reftableMu);
    auto& a = answersFor(gitdir, stamp);
    if (a.headOK) return Head{a.branch, a.sha, a.detached};
  }
  Head h;
  // Prints the commit id and then the full name, which is plain HEAD when detached. On a branch
  // without commits this fails, and symbolic-ref below still yields the branch, with an empty sha.
  auto out = askGit(root, {"rev-parse", "HEAD", "--symbolic-full-name", "HEAD"});
  if (out) {
    auto lines = base::text::Split(*out, '\n');
    if (lines.size() == 2) {
      std::string id(TrimSpace(lines[0]));
      std::string name(TrimSpace(lines[1]));
      if (name == "HEAD") {
        h.detached = id.size() > 6;
        if (h.detached) {
          h.branch = id.substr(0, 7);
          h.sha = id;
        }
      } else {
        h.branch = std::string(name.size() >= 11 ? base::text::TrimPrefix(name, "refs/heads/")
                                                 : std::string_view(name));
        h.sha = id;
      }
    }
  } else if (auto sym = askGit(root, {"symbolic-ref", "-q", "HEAD"})) {
    h.branch = std::string(base::text::TrimPrefix(*sym, "refs/heads/"));
  }
  // Not cached, so the next call asks again.
  if (h.branch.empty()) return {};
  std::lock_guard lock(reftableMu);
  auto& a = answersFor(gitdir, stamp);
  // Another thread may have stored its answer while git ran; the first one stored wins.
  if (!a.headOK) {
    a.headOK = true;
    a.branch = h.branch;
    a.sha = h.sha;
    a.detached = h.detached;
  }
  return Head{a.branch, a.sha, a.detached};
}

std::string reftableRef(const std::string& gitdir, const std::string& commondir,
                        const std::string& root, const std::string& ref) {
  if (!safeRef(ref)) return {};
  std::string stamp = reftableStamp(gitdir, commondir);
  {
    std::lock_guard lock(reftableMu);
    auto& a = answersFor(gitdir, stamp);
    if (auto it = a.refs.find(ref); it != a.refs.end()) return it->second;
  }
  std::string id;
  auto out = askGit(root, {"rev-parse", "-q", "--verify", "--end-of-options", ref + "^{commit}"});
  if (out) {
    // Exit status 1 is git's quiet way of saying the ref does not resolve, and that is cached as
    // an empty id. Other failures, such as a timeout, are not cached.
    id = *out;
  } else if (out.error().Message() != "exit status 1") {
    return {};
  }
  std::lock_guard lock(reftableMu);
  answersFor(gitdir, stamp).refs[ref] = id;
  return id;
}

}  // namespace kelvo::gitstate
