/*
 * Finds the git or jj repository around a folder and reports its branch, upstream and counts,
 * mostly by parsing git's own files. Read locates the work tree, reads HEAD, resolves the branch
 * and its upstream to commit ids, and has git count only when those ids differ from each other and
 * from the cached pair. Branch goes a similar way for the label alone, and ReadDirty runs git
 * status. Read holds the mutex just while it touches its maps, so slow file or git work does not
 * block other threads.
 */
#include "internal/gitstate/gitstate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <mutex>

#include "base/clock.h"
#include "base/file.h"
#include "base/filepath.h"
#include "base/textutil.h"
#include "internal/childproc/childproc.h"
#include "internal/gitstate/internal.h"

namespace kelvo::gitstate {

using base::text::TrimSpace;
namespace fp = base::filepath;

namespace internal {

// Guards the maps behind cache() and misses(), and is held while the jj and reftable caches are
// reset. It is not recursive, so nothing called under it may lock it again.
std::mutex mu;

namespace {

// Opens a regular file for reading; a FIFO or device is refused without waiting on it.
base::Result<int> openRegular(const std::string& path) {
  // Without O_NONBLOCK, opening a FIFO for reading waits for a writer. The type is then checked on
  // the descriptor, not the path, so the check and the later reads concern the same file.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return base::Err(base::PathErr("open", path, errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return base::Err(base::PathErr("read", path, e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return base::Err(base::PathErr("read", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  return fd;
}

}  // namespace

base::Result<std::string> readPrefix(const std::string& path, size_t max) {
  int fd = TRY(openRegular(path));
  std::string out(max, '\0');
  size_t got = 0;
  while (got < max) {
    ssize_t n = ::read(fd, out.data() + got, max - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return base::Err(base::PathErr("read", path, e));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(got);
  return out;
}

// Passes lines to f until f returns false, which still counts as success. The result is false when
// the file cannot be opened, a read fails or a line is too long. The view points into a buffer
// that changes afterwards, so f must copy what it keeps.
bool forEachLine(const std::string& path, const std::function<bool(std::string_view)>& f) {
  auto opened = openRegular(path);
  if (!opened) return false;
  int fd = *opened;
  // Lines past 64 KiB end the reading, as a bounded line scanner would: a line is never
  // held longer than that, however large the file.
  constexpr size_t kMaxLine = 65536;
  std::string buf;
  char chunk[16384];
  bool ok = true;
  while (true) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) {
      if (!buf.empty() && !f(buf)) break;
      break;
    }
    buf.append(chunk, static_cast<size_t>(n));
    size_t from = 0;
    bool stop = false;
    for (size_t nl; (nl = buf.find('\n', from)) != std::string::npos; from = nl + 1) {
      std::string_view line(buf.data() + from, nl - from);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line.size() > kMaxLine) {
        ok = false;
        stop = true;
        break;
      }
      if (!f(line)) {
        stop = true;
        break;
      }
    }
    if (stop) break;
    // The unfinished tail waits for the next chunk: "ab\ncd" delivers "ab" and keeps "cd".
    buf.erase(0, from);
    // Checked here too, because a line whose newline has not arrived yet would otherwise grow buf
    // with each chunk.
    if (buf.size() > kMaxLine) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace internal

using internal::mu;

base::Result<std::string> readFirstLine(const std::string& path) {
  auto data = internal::readPrefix(path, 4096);
  if (!data) return base::Err(data.error());
  std::string_view s = *data;
  size_t nl = s.find('\n');
  if (nl != std::string_view::npos) s = s.substr(0, nl);
  return std::string(TrimSpace(s));
}

// Without a commondir file the git folder is its own common folder. A relative value starts at
// gitdir: "/r/.git/worktrees/w" with "../.." gives "/r/.git".
std::string commonDirOf(const std::string& gitdir) {
  auto line = readFirstLine(fp::Join({gitdir, "commondir"}));
  if (!line || line->empty()) return gitdir;
  if ((*line)[0] == '/') return fp::Clean(*line);
  return fp::Clean(fp::Join({gitdir, *line}));
}

// Climbs until a .git entry exists, and that first entry decides: a broken one gives nullopt
// instead of a look further up. lstat makes a dangling link count as such an entry.
std::optional<Location> Locate(const std::string& dir_in) {
  std::string dir = fp::Clean(dir_in);
  while (true) {
    std::string dotgit = fp::Join({dir, ".git"});
    struct stat st;
    if (::lstat(dotgit.c_str(), &st) != 0) {
      std::string parent = fp::Dir(dir);
      if (parent == dir) return std::nullopt;
      dir = parent;
      continue;
    }
    if (S_ISLNK(st.st_mode) && ::stat(dotgit.c_str(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return Location{dotgit, dotgit, dir};
    if (S_ISREG(st.st_mode)) {
      auto line = readFirstLine(dotgit);
      if (!line || line->size() <= 6 || !line->starts_with("gitdir:")) return std::nullopt;
      std::string gd(TrimSpace(std::string_view(*line).substr(7)));
      if (gd.empty() || gd[0] != '/') gd = fp::Join({dir, gd});
      gd = fp::Clean(gd);
      return Location{gd, commonDirOf(gd), dir};
    }
    return std::nullopt;
  }
}

std::string RepoName(const std::string& commondir) {
  std::string c = fp::Clean(commondir);
  std::string last = internal::baseName(c);
  if (last == ".git" || last == ".bare" || last == "git") return internal::baseName(fp::Dir(c));
  if (last.size() > 4 && last.ends_with(".git")) return last.substr(0, last.size() - 4);
  return last;
}

bool safeRef(std::string_view ref) {
  if (ref.empty() || ref[0] == '/' || ref[0] == '-') return false;
  if (ref.find("..") != std::string_view::npos) return false;
  for (char c : ref) {
    // The cast keeps UTF-8 names valid: where char is signed, bytes from 0x80 up are negative and
    // would pass for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool isHexID(std::string_view id) {
  if (id.size() < 4 || id.size() > 64) return false;
  for (char c : id) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

// Loose files are tried before packed-refs because git leaves the old packed line in place when a
// ref moves. gitdir comes before commondir so that a linked worktree's own refs win. Empty means
// not found.
std::string resolveRef(const std::string& gitdir, const std::string& commondir,
                       const std::string& root, const std::string& ref) {
  if (usesReftable(commondir)) return reftableRef(gitdir, commondir, root, ref);
  // Ref names come from HEAD and config files: never let one walk out of the git folder.
  if (!safeRef(ref)) return {};
  for (const std::string& base_dir : {gitdir, commondir}) {
    auto data = internal::readPrefix(fp::Join({base_dir, ref}), 4096);
    if (data) {
      std::string_view v = TrimSpace(*data);
      if (!v.empty()) return std::string(v);
    }
  }
  std::string answer;
  internal::forEachLine(fp::Join({commondir, "packed-refs"}), [&](std::string_view line) {
    // '#' starts the header, and '^' gives the object behind the annotated tag on the line above;
    // neither line names a ref.
    if (line.empty() || line[0] == '#' || line[0] == '^') return true;
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos) return true;
    if (line.substr(sp + 1) == ref) {
      answer = std::string(line.substr(0, sp));
      return false;
    }
    return true;
  });
  return answer;
}

// Turns the branch's remote and merge settings into the local tracking ref: origin with
// refs/heads/dev gives refs/remotes/origin/dev. A remote of "." means the upstream is a branch of
// this same repository, so merge is returned unchanged. The last value of a repeated key counts,
// and a config not read to its end gives no upstream.
std::string upstreamOf(const std::string& commondir, const std::string& branch) {
  std::string want = "[branch \"" + branch + "\"]";
  bool in = false;
  std::optional<std::string> merge, remote;
  bool ok = internal::forEachLine(fp::Join({commondir, "config"}), [&](std::string_view raw) {
    std::string_view line = TrimSpace(raw);
    if (line.starts_with("[")) {
      in = line == want;
      return true;
    }
    if (!in) return true;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return true;
    std::string_view key = TrimSpace(line.substr(0, eq));
    std::string_view value = TrimSpace(line.substr(eq + 1));
    if (key == "merge") merge = std::string(value);
    if (key == "remote") remote = std::string(value);
    return true;
  });
  if (!ok || !merge || !remote) return {};
  if (*remote == ".") return *merge;
  std::string_view m = *merge;
  if (m.size() >= 11 && m.starts_with("refs/heads/")) m.remove_prefix(11);
  return "refs/remotes/" + *remote + "/" + std::string(m);
}

// An unborn branch comes back with a name but no sha. A detached head uses the first seven
// characters as its label, and refs outside refs/heads/ keep their full name.
Head readHead(const std::string& gitdir, const std::string& commondir, const std::string& root) {
  auto line = readFirstLine(fp::Join({gitdir, "HEAD"}));
  if (!line) return {};
  if (*line == "ref: refs/heads/.invalid") return ReftableHead(gitdir, commondir, root);
  if (line->starts_with("ref:")) {
    std::string ref(TrimSpace(std::string_view(*line).substr(4)));
    Head h;
    h.branch = (ref.size() >= 11 && ref.starts_with("refs/heads/")) ? ref.substr(11) : ref;
    h.sha = resolveRef(gitdir, commondir, root, ref);
    return h;
  }
  if (line->size() > 6) return Head{line->substr(0, 7), *line, true};
  return {};
}

namespace {

// The last result for one git folder, with the two commit ids its counts were made for.
struct entry {
  std::string headSHA;
  std::string upSHA;
  State state;
  bool ok = false;
};

// Keyed by git folder, so linked worktrees have separate entries. The map is never destroyed,
// which keeps it usable during process exit. Callers hold mu.
std::map<std::string, entry>& cache() {
  static auto* c = new std::map<std::string, entry>;
  return *c;
}
std::map<std::string, base::MonoTime>& misses() {
  static auto* m = new std::map<std::string, base::MonoTime>;
  return *m;
}

// The three dots select commits reachable from just one of the two ids. The left side is head's,
// thus ahead, and the right is upstream's, thus behind: "3\t1" gives Counts{3, 1}.
base::Result<Counts> gitCountCommits(const std::string& root, const std::string& head,
                                     const std::string& upstream) {
  // Both ids come from repository files: only plain commit ids reach the command line.
  if (!isHexID(head) || !isHexID(upstream)) return Counts{};
  auto cmd = childproc::Git(childproc::WithTimeout({}, std::chrono::seconds(2)), root,
                            {"rev-list", "--left-right", "--count", head + "..." + upstream, "--"});
  cmd.AddEnv({"GIT_PAGER=cat", "GIT_OPTIONAL_LOCKS=0"});
  auto r = cmd.Run();
  if (auto err = childproc::RunError(r)) return base::Err(*err);
  auto fields = base::text::Fields(r->stdout_data);
  if (fields.size() != 2) return Counts{};
  auto num = [](std::string_view f) -> int64_t {
    int64_t n = 0;
    for (char c : f) {
      if (c < '0' || c > '9') return 0;
      // Stops before a step that could overflow; up to this bound n * 10 + 9 still fits.
      if (n > (INT64_MAX - 9) / 10) return INT64_MAX;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  return Counts{num(fields[0]), num(fields[1])};
}

}  // namespace

CountCommitsFn countCommits = gitCountCommits;

void ResetCaches() {
  std::lock_guard lock(mu);
  cache().clear();
  misses().clear();
  internal::resetJJCache();
  internal::resetReftableCache();
}

std::optional<State> Read(const std::string& dir) {
  if (dir.empty()) return std::nullopt;
  auto now = base::SystemClock().Now();
  {
    std::lock_guard lock(mu);
    auto it = misses().find(dir);
    // Saves repeated climbs for folders outside any repository; one created there can stay unseen
    // for up to 30 seconds.
    if (it != misses().end() && now - it->second < std::chrono::seconds(30)) return std::nullopt;
  }
  auto git = Locate(dir);
  auto jj = locateJJ(dir);
  // Both roots enclose dir, so the longer path is the deeper one. On a tie jj answers, and if jj
  // gives nothing the git reading goes on.
  if (jj && (!git || jj->root.size() >= git->root.size())) {
    if (auto st = readJJ(jj->root, jj->repo)) {
      std::lock_guard lock(mu);
      misses().erase(dir);
      return st;
    }
  }
  if (!git) {
    std::lock_guard lock(mu);
    misses()[dir] = now;
    return std::nullopt;
  }
  std::optional<entry> prev;
  {
    std::lock_guard lock(mu);
    misses().erase(dir);
    auto it = cache().find(git->gitdir);
    if (it != cache().end()) prev = it->second;
  }
  Head h = readHead(git->gitdir, git->commondir, git->root);
  if (h.branch.empty() && h.sha.empty()) return std::nullopt;
  State st;
  st.Root = git->root;
  st.Repo = RepoName(git->commondir);
  st.Branch = h.branch;
  st.Detached = h.detached;
  std::string upSHA;
  if (!h.detached) {
    st.Upstream = upstreamOf(git->commondir, h.branch);
    if (!st.Upstream.empty()) upSHA = resolveRef(git->gitdir, git->commondir, git->root, st.Upstream);
  }
  // The same two commits are being compared under the same upstream name, so the old counts still
  // hold and git is not run.
  if (prev && prev->ok && prev->headSHA == h.sha && prev->upSHA == upSHA &&
      prev->state.Upstream == st.Upstream) {
    st.Ahead = prev->state.Ahead;
    st.Behind = prev->state.Behind;
    return st;
  }
  // Equal ids mean zero on both sides, and an unborn branch or an upstream without a commit has
  // nothing to count.
  if (!st.Upstream.empty() && !upSHA.empty() && !h.sha.empty() && upSHA != h.sha) {
    if (auto c = countCommits(git->root, h.sha, upSHA)) {
      st.Ahead = c->ahead;
      st.Behind = c->behind;
    }
  }
  {
    std::lock_guard lock(mu);
    cache()[git->gitdir] = entry{h.sha, upSHA, st, true};
  }
  return st;
}

// Reads the two status columns: first the index, then the work tree. "MM f" adds to both Staged
// and Modified, " M f" to Modified alone. A clean tree gives zeros, not nullopt.
std::optional<Dirty> ReadDirty(const std::string& root) {
  if (root.empty() || base::IsDir(fp::Join({root, ".jj"}))) return std::nullopt;
  auto cmd = childproc::Git(childproc::WithTimeout({}, std::chrono::seconds(2)), root,
                            {"status", "--porcelain", "--untracked-files=normal", "--no-renames"});
  // Keeps status from taking the index lock for an optional refresh, which could collide with a
  // git command the user is running.
  cmd.AddEnv({"GIT_PAGER=cat", "GIT_OPTIONAL_LOCKS=0"});
  auto r = cmd.Run();
  if (childproc::RunError(r)) return std::nullopt;
  std::string_view out = r->stdout_data;
  while (out.ends_with('\n')) out.remove_suffix(1);
  Dirty d;
  if (out.empty()) return d;
  for (std::string_view line : base::text::Split(out, '\n')) {
    if (line.size() < 2) continue;
    if (line.starts_with("??")) {
      ++d.Untracked;
      continue;
    }
    if (line[0] != ' ') ++d.Staged;
    if (line[1] != ' ') ++d.Modified;
  }
  return d;
}

std::string Branch(const std::string& dir) {
  auto git = Locate(dir);
  auto jj = locateJJ(dir);
  if (jj && (!git || jj->root.size() >= git->root.size())) {
    if (auto st = readJJ(jj->root, jj->repo)) return st->Branch;
  }
  if (!git) return {};
  auto line = readFirstLine(fp::Join({git->gitdir, "HEAD"}));
  if (!line) return {};
  if (*line == "ref: refs/heads/.invalid") {
    return ReftableHead(git->gitdir, git->commondir, git->root).branch;
  }
  if (line->starts_with("ref:")) {
    std::string ref(TrimSpace(std::string_view(*line).substr(4)));
    return (ref.size() >= 11 && ref.starts_with("refs/heads/")) ? ref.substr(11) : ref;
  }
  // Here a detached label needs at least 40 characters, all hexadecimal; other text gives an empty
  // label.
  if (line->size() >= 40) {
    for (char c : *line) {
      bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex) return {};
    }
    return line->substr(0, 7);
  }
  return {};
}

}  // namespace kelvo::gitstate
