#include "internal/dravo/git/git.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/process.h"
#include "base/sha256.h"
#include "base/textutil.h"

namespace dravo::git {

namespace {

std::string trimSpace(std::string_view s) { return std::string(base::text::TrimSpace(s)); }

std::string firstLine(std::string_view s) {
  s = base::text::TrimSpace(s);
  return std::string(s.substr(0, s.find('\n')));
}

bool isAbs(std::string_view p) { return !p.empty() && p[0] == '/'; }

// The path with its links resolved.
base::Result<std::string> resolve(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) return base::Err(base::PathErr("lstat", p, errno));
  return std::string(buf);
}

bool within(const std::string& root, const std::string& p) {
  auto rel = base::filepath::Rel(root, p);
  return rel && *rel != ".." && !rel->starts_with("../");
}

// Files of the git folder are read only when they are regular files of sane size: the folder
// belongs to whatever repository a pane sits in, and a pipe or device there must not hold a
// call that git's own runs bound by their context.
constexpr size_t kMaxRefFileBytes = 64 << 10;
constexpr size_t kMaxPackedRefsBytes = 256 << 20;
constexpr size_t kMaxIndexBytes = size_t{1} << 30;

bool hasNUL(std::string_view s) {
  return s.substr(0, kBinaryProbe).find('\0') != std::string_view::npos;
}

}  // namespace

const base::Error& ErrNoGit() {
  static const base::Error& e = *new base::Error("git is not installed");
  return e;
}

const base::Error& ErrChanged() {
  static const base::Error& e = *new base::Error("the file changed since it was shown");
  return e;
}

std::string command() {
  static const std::string* path = [] {
    auto p = base::LookPath("git");
    if (!p) return new std::string();
    if (*p == "/usr/bin/git") {
      // The system's stub for the developer tools counts only when they are installed.
      if (base::IsExecutable("/usr/bin/xcode-select")) {
        base::ProcessSpec spec;
        spec.argv = {"/usr/bin/xcode-select", "-p"};
        auto r = base::RunProcess(spec);
        if (!r || !r->Success()) return new std::string();
      }
    }
    return new std::string(*p);
  }();
  return *path;
}

std::string Hash(std::string_view b) { return base::Sha256Hex(b); }

base::Status checkRev(std::string_view rev) {
  bool ok = !rev.empty() && rev[0] != '-' && rev.size() <= 256;
  for (unsigned char c : rev) {
    if (c <= ' ' || c == 0x7f || c == ':' || c == '\\') ok = false;
  }
  if (!ok) return base::Err(base::Errorf("not a revision: %q", rev));
  return base::Ok();
}

runResult runInput(const Context& ctx, std::string_view dir, const std::vector<std::string>& env,
                   const std::optional<std::string>& stdin_data, std::vector<std::string> args) {
  runResult out;
  std::string git = command();
  if (git.empty()) {
    out.err = ErrNoGit();
    return out;
  }
  std::string first = args.empty() ? "" : args[0];
  std::vector<std::string> full = {"--no-optional-locks", "-c", "core.quotepath=false", "-c",
                                   "color.ui=false"};
  full.insert(full.end(), args.begin(), args.end());
  kelvo::childproc::Command cmd = kelvo::childproc::Git(ctx, dir, std::move(full));
  cmd.name = git;
  cmd.AddEnv({"GIT_OPTIONAL_LOCKS=0", "GIT_TERMINAL_PROMPT=0"});
  for (const std::string& e : env) {
    // git reads the first entry of a name: one of ours replaces the process's own.
    const std::string name = e.substr(0, e.find('=') + 1);
    if (cmd.env && !name.empty()) std::erase_if(*cmd.env, [&](const std::string& x) { return x.starts_with(name); });
    cmd.AddEnv({e});
  }
  cmd.stdin_data = stdin_data;
  auto r = cmd.Run();
  if (r) out.out = r->stdout_data;
  if (auto err = kelvo::childproc::RunError(r)) {
    if (auto cerr = ctx.Err()) {
      out.err = base::Errorf("git %s: %w", first, *cerr);
    } else {
      out.err = base::Errorf("git %s: %w: %s", first, *err, r ? firstLine(r->stderr_data) : "");
    }
  }
  return out;
}

base::Result<Repo> Open(const Context& ctx, std::string_view dir) {
  runResult r = runInput(ctx, dir, {}, std::nullopt,
                         {"rev-parse", "--show-toplevel", "--absolute-git-dir", "--git-common-dir"});
  if (r.err) return base::Err(*r.err);
  std::string_view s = r.out;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  std::vector<std::string_view> lines = base::text::Split(s, '\n');
  if (lines.size() != 3) return base::Err("git rev-parse: not a worktree");
  std::string parts[3];
  for (size_t i = 0; i < 3; ++i) {
    std::string l = trimSpace(lines[i]);
    if (!isAbs(l)) l = base::filepath::Join({dir, l});
    parts[i] = base::filepath::Clean(l);
  }
  return Repo{parts[0], parts[1], parts[2]};
}

std::optional<std::set<std::string>> Ignored(const Context& ctx, std::string_view dir,
                                             const std::vector<std::string>& names) {
  if (names.empty()) return std::nullopt;
  std::string in;
  for (const std::string& n : names) {
    in += n;
    in.push_back('\0');
  }
  runResult r = runInput(ctx, dir, {}, in, {"check-ignore", "--stdin", "-z"});
  if (r.err && r.out.empty()) return std::nullopt;
  std::set<std::string> out;
  for (std::string_view n : base::text::Split(r.out, '\0')) {
    if (!n.empty()) out.insert(std::string(n));
  }
  return out;
}

bool Repo::hasRef(std::string_view ref) const {
  if (base::FileExists(base::filepath::Join({Common, ref}))) return true;
  auto packed = base::ReadRegularFile(base::filepath::Join({Common, "packed-refs"}), kMaxPackedRefsBytes);
  return packed && packed->find(" " + std::string(ref) + "\n") != std::string::npos;
}

std::string Repo::DefaultBranch() const {
  if (auto head = base::ReadRegularFile(
          base::filepath::Join({Common, "refs", "remotes", "origin", "HEAD"}), kMaxRefFileBytes)) {
    std::string t = trimSpace(*head);
    constexpr std::string_view kPrefix = "ref: refs/remotes/origin/";
    if (t.starts_with(kPrefix)) return t.substr(kPrefix.size());
  }
  for (const char* b : {"main", "master"}) {
    if (hasRef(std::string("refs/heads/") + b)) return b;
  }
  return "";
}

base::Result<std::string> Repo::emptyTree(const Context& ctx) const {
  auto cmd = kelvo::childproc::Git(ctx, Root, {"hash-object", "-t", "tree", "--stdin"});
  if (std::string git = command(); !git.empty()) cmd.name = git;
  cmd.stdin_data = "";
  auto r = cmd.Run();
  if (auto err = kelvo::childproc::RunError(r)) return base::Err(*err);
  return trimSpace(r->stdout_data);
}

base::Result<BaseResult> Repo::Base(const Context& ctx, std::string_view base,
                                    std::string_view turn) const {
  if (base == "turn") {
    if (turn.empty()) return base::Err("no turn to compare with");
    TRY(checkRev(turn));
    return BaseResult{std::string(turn), ""};
  }
  if (base == "branch") {
    std::string b = DefaultBranch();
    if (!b.empty() && checkRev(b)) {
      for (std::string ref : {"refs/remotes/origin/" + b, "refs/heads/" + b}) {
        runResult r = runInput(ctx, Root, {}, std::nullopt,
                               {"merge-base", "--end-of-options", "HEAD", ref});
        if (!r.err) return BaseResult{trimSpace(r.out), b};
      }
    }
  }
  runResult head = runInput(ctx, Root, {}, std::nullopt,
                            {"rev-parse", "--verify", "--quiet", "HEAD"});
  if (!head.err) return BaseResult{"HEAD", "HEAD"};
  auto empty = emptyTree(ctx);
  if (!empty) return base::Err(empty.error());
  return BaseResult{*empty, "HEAD"};
}

namespace {

// A folder for GIT_ALTERNATE_OBJECT_DIRECTORIES, whose entries a colon parts: a name that
// holds one, or starts with a quote, goes in quotes with C escapes.
std::string alternate(const std::string& dir) {
  if (dir.find(':') == std::string::npos && !dir.starts_with('"')) return dir;
  std::string out = "\"";
  for (char ch : dir) {
    if (ch == '"' || ch == '\\') out.push_back('\\');
    out.push_back(ch);
  }
  return out + "\"";
}

}  // namespace

base::Result<Snap> Repo::Snapshot(const Context& ctx, const std::vector<std::string>& paths) const {
  std::string tmpl = (std::filesystem::temp_directory_path() / "nuvi-index-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return base::Err(base::PathErr("mkdtemp", tmpl, errno));
  // The folder goes with the last copy of the snapshot, whose diffs read the objects in it.
  std::shared_ptr<const std::string> dir(new std::string(tmpl), [](const std::string* d) {
    std::error_code ec;
    std::filesystem::remove_all(*d, ec);
    delete d;
  });
  std::string index = tmpl + "/index";
  std::string real = base::filepath::Join({GitDir, "index"});
  // An index that is no regular file counts as unreadable: git builds the copy afresh.
  if (auto data = base::ReadRegularFile(real, kMaxIndexBytes)) {
    TRY(base::WriteFile(index, *data, 0600));
    // git trusts an entry's stat data only when the entry is older than the index file;
    // the copy keeps the index's time so a file changed in the same clock tick is re-read.
    struct stat st{};
    if (::stat(real.c_str(), &st) == 0) {
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      (void)::utimensat(AT_FDCWD, index.c_str(), times, 0);
    }
  }
  // Looking must not fill the repository: the worktree's new contents become objects of the
  // snapshot's own folder, and the repository's objects are only read.
  runResult own = runInput(ctx, Root, {}, std::nullopt, {"rev-parse", "--git-path", "objects"});
  if (own.err) return base::Err(*own.err);
  std::string objects = trimSpace(own.out);
  if (!isAbs(objects)) objects = base::filepath::Join({Root, objects});
  std::string mine = tmpl + "/objects";
  if (::mkdir(mine.c_str(), 0700) != 0) return base::Err(base::PathErr("mkdir", mine, errno));
  Snap snap;
  snap.Env = {"GIT_OBJECT_DIRECTORY=" + mine,
              "GIT_ALTERNATE_OBJECT_DIRECTORIES=" + alternate(base::filepath::Clean(objects))};
  snap.dir = dir;
  std::vector<std::string> env = snap.Env;
  env.push_back("GIT_INDEX_FILE=" + index);
  std::vector<std::string> add = {"add", "--all", "--"};
  if (paths.empty()) add.push_back(".");
  add.insert(add.end(), paths.begin(), paths.end());
  runResult added = runInput(ctx, Root, env, std::nullopt, std::move(add));
  if (added.err) return base::Err(*added.err);
  runResult tree = runInput(ctx, Root, env, std::nullopt, {"write-tree"});
  if (tree.err) return base::Err(*tree.err);
  snap.Tree = trimSpace(tree.out);
  return snap;
}

std::vector<numstat> parseNumstat(std::string_view out) {
  std::vector<numstat> res;
  std::vector<std::string_view> fields = base::text::Split(out, '\0');
  auto number = [](std::string_view s) {
    int v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return 0;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    std::vector<std::string_view> parts = base::text::Split(fields[i], '\t', 3);
    if (parts.size() != 3) continue;
    numstat n;
    n.added = number(parts[0]);
    n.removed = number(parts[1]);
    n.binary = parts[0] == "-";
    n.path = std::string(parts[2]);
    if (n.path.empty()) {
      // A rename: the old and the new path follow as fields of their own.
      if (i + 2 >= fields.size()) continue;
      n.path = std::string(fields[i + 2]);
      i += 2;
    }
    res.push_back(std::move(n));
  }
  return res;
}

base::Result<std::vector<File>> Repo::Changes(const Context& ctx, std::string_view rev,
                                              std::string_view now) const {
  TRY(checkRev(rev));
  std::string tree(now);
  Snap snap;
  if (tree.empty()) {
    snap = TRY(Snapshot(ctx));
    tree = snap.Tree;
  }
  TRY(checkRev(tree));
  runResult names = runInput(ctx, Root, snap.Env, std::nullopt,
                             {"diff", "--no-ext-diff", "--no-textconv", "-M", "-z", "--name-status",
                              "--end-of-options", std::string(rev), tree, "--"});
  if (names.err) return base::Err(*names.err);
  std::vector<File> files;
  std::vector<std::string_view> f = base::text::Split(names.out, '\0');
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i].empty()) continue;
    char code = f[i][0];
    File file;
    if (code == 'R' || code == 'C') {
      if (i + 2 >= f.size()) break;
      std::string oldPath(f[i + 1]);
      file.Path = std::string(f[i + 2]);
      i += 2;
      if (code == 'R') {
        file.Status = "renamed";
        file.OldPath = std::move(oldPath);
      } else {
        file.Status = "added";
      }
    } else {
      if (i + 1 >= f.size()) break;
      file.Path = std::string(f[++i]);
      file.Status = code == 'A' ? "added" : code == 'D' ? "deleted" : code == 'T' ? "type" : "modified";
    }
    files.push_back(std::move(file));
  }
  runResult counts = runInput(ctx, Root, snap.Env, std::nullopt,
                              {"diff", "--no-ext-diff", "--no-textconv", "-M", "-z", "--numstat",
                               "--end-of-options", std::string(rev), tree, "--"});
  if (counts.err) return base::Err(*counts.err);
  for (const numstat& n : parseNumstat(counts.out)) {
    for (File& file : files) {
      if (file.Path != n.path) continue;
      file.Added = n.added;
      file.Removed = n.removed;
      file.Binary = n.binary;
    }
  }
  return files;
}

base::Result<std::string> Repo::Patch(const Context& ctx, std::string_view rev,
                                      std::string_view now,
                                      const std::vector<std::string>& paths) const {
  TRY(checkRev(rev));
  std::string tree(now);
  Snap snap;
  if (tree.empty()) {
    // The diff names its paths: only they need to be in the snapshot.
    snap = TRY(Snapshot(ctx, paths));
    tree = snap.Tree;
  }
  TRY(checkRev(tree));
  std::vector<std::string> args = {"diff", "--no-ext-diff", "--no-textconv", "-M",
                                   "--end-of-options", std::string(rev), tree, "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  runResult r = runInput(ctx, Root, snap.Env, std::nullopt, std::move(args));
  if (r.err) return base::Err(*r.err);
  return r.out;
}

namespace {

struct working {
  bool exists = false;
  bool folder = false;
  std::string data;
};

// The worktree's state of a file without following a final link.
base::Result<working> readWorking(const std::string& full) {
  auto info = base::Lstat(full);
  if (!info) return base::Err(info.error());
  working w;
  // Only a file or a link is content for git; a folder or device is nothing to compare.
  w.exists = info->IsSymlink() || info->IsRegular();
  w.folder = info->IsDir();
  if (info->IsSymlink()) {
    std::filesystem::path target;
    std::error_code ec;
    target = std::filesystem::read_symlink(full, ec);
    if (ec) return base::Err(base::PathErr("readlink", full, ec.value()));
    w.data = target.string();
  } else if (info->IsRegular()) {
    w.data = TRY(base::ReadFile(full));
  }
  return w;
}

base::Result<working> readWorkingOrMissing(const std::string& full) {
  auto w = readWorking(full);
  if (!w && base::IsNotExist(w.error())) return working{};
  return w;
}

// The commit a tree's entry for path names when that entry is a submodule; else empty.
std::string gitlink(const Context& ctx, const std::string& root, const std::vector<std::string>& env,
                    const std::string& tree, std::string_view path) {
  runResult r = runInput(ctx, root, env, std::nullopt,
                         {"ls-tree", "-z", "--full-tree", "--end-of-options", tree, "--",
                          ":(literal)" + std::string(path)});
  if (r.err) return "";
  for (std::string_view entry : base::text::Split(r.out, '\0')) {
    // "<mode> <type> <id>\t<path>"
    const size_t tab = entry.find('\t');
    if (tab == std::string_view::npos || entry.substr(tab + 1) != path) continue;
    std::vector<std::string_view> f = base::text::Split(entry.substr(0, tab), ' ');
    if (f.size() == 3 && f[0] == "160000") return std::string(f[2]);
  }
  return "";
}

}  // namespace

base::Result<Text> Repo::FileText(const Context& ctx, std::string_view rev, std::string_view path,
                                  std::string_view oldPath) const {
  std::string full = TRY(local(path));
  std::string old(oldPath.empty() ? path : oldPath);
  TRY(local(old));
  TRY(checkRev(rev));
  working w = TRY(readWorkingOrMissing(full));
  Text t;
  t.Hash = Hash(w.data);
  runResult blob = runInput(ctx, Root, {}, std::nullopt,
                            {"cat-file", "blob", "--end-of-options", std::string(rev) + ":" + old});
  std::string before = blob.err ? "" : blob.out;
  // A submodule is a commit on either side, no text: a folder in the worktree, or an entry
  // at the base that is no blob while the worktree has no file.
  if (w.folder || (blob.err && !w.exists)) {
    t.OldCommit = blob.err ? gitlink(ctx, Root, {}, std::string(rev), old) : "";
    if (w.folder) {
      if (auto snap = Snapshot(ctx, {":(literal)" + std::string(path)})) {
        t.NewCommit = gitlink(ctx, Root, snap->Env, snap->Tree, path);
      }
    }
    if (!t.OldCommit.empty() || !t.NewCommit.empty()) {
      t.Submodule = true;
      return t;
    }
  }
  if (hasNUL(before) || hasNUL(w.data)) {
    t.Binary = true;
    return t;
  }
  if (before.size() > kLargeBytes || w.data.size() > kLargeBytes) {
    t.Large = true;
    // The path names one file: no pathspec magic in its name may widen the patch.
    auto p = Patch(ctx, rev, "", {":(literal)" + std::string(path)});
    if (p) t.Patch = *p;
    return t;
  }
  t.Old = std::move(before);
  t.New = std::move(w.data);
  return t;
}

base::Result<bool> Repo::Changed(const Context& ctx, std::string_view rev,
                                 std::string_view path) const {
  std::string full = TRY(local(path));
  TRY(checkRev(rev));
  working w = TRY(readWorkingOrMissing(full));
  runResult blob = runInput(ctx, Root, {}, std::nullopt,
                            {"cat-file", "blob", "--end-of-options", std::string(rev) + ":" + std::string(path)});
  if (blob.err) return w.exists;
  return blob.out != w.data;
}

base::Status Repo::Write(std::string_view path, std::string_view hash,
                         std::string_view text) const {
  std::string full = TRY(local(path));
  // git keeps a link as the text of where it leads: a revert is no write through it.
  base::FileInfo info = TRY(base::Lstat(full));
  if (!info.IsRegular()) return base::Err("not a regular file");
  return WriteFile(full, hash, text);
}

namespace {

// All of data at the file's start, again after interruptions; 0, or the errno.
int writeAt(int fd, std::string_view data) {
  off_t at = 0;
  while (!data.empty()) {
    ssize_t n = ::pwrite(fd, data.data(), data.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
  return 0;
}

// The file's bytes through an open descriptor.
base::Result<std::string> readAll(int fd, const std::string& path) {
  std::string out;
  char chunk[65536];
  off_t at = 0;
  while (true) {
    ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Err(base::PathErr("read", path, errno));
    }
    if (n == 0) return out;
    out.append(chunk, static_cast<size_t>(n));
    at += n;
  }
}

// A copy of data beside the file, ".nuvi-XXXXXX"; its name, or the error. Not a save's temporary:
// it may come to hold the only copy of a text, so nothing sweeps it.
base::Result<std::string> keptCopy(const std::string& file, std::string_view data, mode_t mode) {
  std::string tmpl = base::filepath::Join({base::filepath::Dir(file), ".nuvi-XXXXXX"});
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return base::Err(base::PathErr("open", tmpl, errno));
  int e = base::WriteAllFd(fd, data);
  if (e == 0 && ::fchmod(fd, mode) != 0) e = errno;
  if (e == 0 && ::fsync(fd) != 0 && errno != EINVAL) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) {
    ::unlink(tmpl.c_str());
    return base::Err(base::PathErr("write", tmpl, e));
  }
  return tmpl;
}

// Writes text over the file itself, so every other name of it (a hard link) and its owner
// stay. A copy of the old bytes is kept beside it until the new text is in; a failure on the
// way writes the old bytes back. Only when even that fails is the copy left, named in the
// error, so nothing is lost.
base::Status writeInPlace(const std::string& file, const struct stat& was, std::string_view hash,
                          std::string_view text) {
  int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return base::Err(base::PathErr("open", file, errno));
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } closeAtEnd{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return base::Err(base::PathErr("stat", file, errno));
  if (!S_ISREG(st.st_mode) || st.st_dev != was.st_dev || st.st_ino != was.st_ino) {
    return base::Err(ErrChanged());
  }
  std::string old = TRY(readAll(fd, file));
  if (Hash(old) != hash) return base::Err(ErrChanged());
  std::string kept = TRY(keptCopy(file, old, 0600));
  auto put = [&](std::string_view data) -> int {
    if (int e = writeAt(fd, data); e != 0) return e;
    if (::ftruncate(fd, static_cast<off_t>(data.size())) != 0) return errno;
    if (::fsync(fd) != 0 && errno != EINVAL) return errno;
    return 0;
  };
  if (int e = put(text); e != 0) {
    if (put(old) != 0) {
      return base::Err(base::Errorf("%w; the text it had is kept in %s", base::PathErr("write", file, e), kept));
    }
    ::unlink(kept.c_str());
    return base::Err(base::PathErr("write", file, e));
  }
  ::unlink(kept.c_str());
  return base::Ok();
}

}  // namespace

const base::Error& ErrReadOnly() {
  static const base::Error& e = *new base::Error("the file is read-only", "read_only");
  return e;
}

base::Status WriteFile(const std::string& full, std::string_view hash, std::string_view text) {
  // A link is saved through to the file it leads to; the link itself stays a link.
  std::string file = full;
  struct stat st {};
  if (::lstat(full.c_str(), &st) != 0) return base::Err(base::PathErr("lstat", full, errno));
  if (S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (::realpath(full.c_str(), real) == nullptr) return base::Err(base::PathErr("open", full, errno));
    file = real;
    if (::lstat(file.c_str(), &st) != 0) return base::Err(base::PathErr("lstat", file, errno));
  }
  if (!S_ISREG(st.st_mode)) return base::Err("not a regular file");
  if (base::ReadOnly(file, st.st_mode)) return base::Err(ErrReadOnly());
  // A file with other names would lose them to a rename: it is written in place.
  if (st.st_nlink > 1) return writeInPlace(file, st, hash, text);
  // The file is read and checked while the text goes to the temporary file: only the rename,
  // after the check, touches the file itself. (The future waits for the check on every return.)
  std::future<base::Status> same = std::async(std::launch::async, [&]() -> base::Status {
    std::string data = TRY(base::ReadFile(file));
    if (Hash(data) != hash) return base::Err(ErrChanged());
    return base::Ok();
  });
  auto tmp = base::SaveTemp::Create(base::filepath::Dir(file));
  base::Status filled = tmp ? tmp->Fill(text, st.st_mode & 07777) : base::Status(base::Err(tmp.error()));
  if (!filled) {
    (void)same.get();
    return filled;
  }
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
    // Another owner stays only when the new file can be given it (as root); otherwise the
    // file is written in place, which keeps its owner.
    const bool owned = ::fchown(tmp->fd(), st.st_uid, st.st_gid) == 0 && ::fchmod(tmp->fd(), st.st_mode & 07777) == 0;
    if (!owned) {
      TRY(same.get());
      return writeInPlace(file, st, hash, text);
    }
  }
  TRY(same.get());
  return tmp->RenameOver(file);
}

base::Result<std::string> Repo::local(std::string_view p) const {
  auto reject = [&] { return base::Err(base::Error("not a path in the worktree: " + std::string(p))); };
  if (p.empty()) return reject();
  std::string clean = base::filepath::Clean(p);
  std::string lower = base::text::ToLowerASCII(clean);
  if (isAbs(clean) || clean == ".." || clean.starts_with("../") || lower == ".git" ||
      lower.starts_with(".git/")) {
    return reject();
  }
  std::string joined = base::filepath::Join({Root, clean});
  std::string root = TRY(resolve(Root));
  // A folder that does not exist yet is judged by its nearest existing parent, so a link
  // higher up cannot lead a new file out of the worktree.
  std::string dir = base::filepath::Dir(joined);
  while (true) {
    auto resolved = resolve(dir);
    if (resolved) {
      if (!within(root, *resolved)) return reject();
      return joined;
    }
    if (!base::IsNotExist(resolved.error())) return base::Err(resolved.error());
    std::string parent = base::filepath::Dir(dir);
    if (parent == dir) return reject();
    dir = parent;
  }
}

}  // namespace dravo::git
