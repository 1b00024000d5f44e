// The folder probe (the agents of the harness manifests and the folder's repository) and
// the task images written for a start. Both block; they run on tasks.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "base/sniff.h"
#include "cmd/dravo/cockpit/spawn.h"
#include "internal/childproc/childproc.h"
#include "internal/dravo/client/paste.h"
#include "internal/gitstate/gitstate.h"
#include "internal/harness/registry.h"
#include "internal/worktree/worktree.h"

namespace dravo::app {

// Three reads run here and two overlap the git calls: the harness load from the start, the dirty
// count once the root is known. The agents task borrows path by reference, so path must outlive
// it; both returns wait on agents.get() first.
spawnInfo readSpawnInfo(const std::string& folder, const std::string& path) {
  spawnInfo info;
  // The agents, the dirty counts and the rest of the repository are read side by side: git
  // status is the long part, and nothing else waits on it.
  std::future<std::vector<spawnAgent>> agents = std::async(std::launch::async, [&path] {
    std::vector<spawnAgent> out;
    std::vector<std::string> dirs;
    if (std::string u = kelvo::harness::UserDir(); !u.empty()) dirs.push_back(u);
    auto [reg, errs] = kelvo::harness::Load(dirs);
    for (const kelvo::harness::Manifest& m : reg.Manifests()) {
      spawnAgent a;
      a.id = m.ID;
      a.cmd = m.Command();
      // Judged against the search path handed in, which need not be this process's own PATH.
      a.installed = spawnInstalled(a.cmd, path);
      out.push_back(std::move(a));
    }
    return out;
  });
  const auto st = kelvo::gitstate::Read(folder);
  // Without a repository the repo fields stay at their defaults, but the agents are still worth
  // returning.
  if (!st) {
    info.agents = agents.get();
    return info;
  }
  info.repo = st->Repo;
  info.root = st->Root;
  if (!st->Detached) info.head = st->Branch;
  std::future<std::optional<kelvo::gitstate::Dirty>> dirty =
      std::async(std::launch::async, [root = info.root] { return kelvo::gitstate::ReadDirty(root); });
  if (auto o = kelvo::worktree::OriginURL(folder)) info.origin = *o;
  namespace cp = kelvo::childproc;
  // Up to 30 local branches, newest commit first. The two second limit keeps a slow repository
  // from holding up the probe; on any failure the branch list just stays empty.
  cp::Command cmd = cp::Git(cp::WithTimeout(cp::Context{}, std::chrono::seconds(2)), info.root,
                            {"for-each-ref", "--sort=-committerdate", "--count=30", "--format=%(refname:short)",
                             "refs/heads"});
  cmd.stdout_limit = 1 << 16;
  cmd.stderr_limit = 4096;
  auto r = cmd.Run();
  if (!cp::RunError(r)) {
    const std::string& out = r->stdout_data;
    // Splits at whitespace. For "main\nfix/login\n" it takes 0 to 4, then 5 to 14; the last
    // newline leaves j equal to i, so no empty name is added.
    size_t i = 0;
    while (i < out.size()) {
      while (i < out.size() && std::isspace(static_cast<unsigned char>(out[i]))) i++;
      size_t j = i;
      while (j < out.size() && !std::isspace(static_cast<unsigned char>(out[j]))) j++;
      if (j > i) info.branches.push_back(out.substr(i, j - i));
      i = j;
    }
  }
  if (const auto d = dirty.get()) info.dirty = d->Staged + d->Modified + d->Untracked;
  info.agents = agents.get();
  return info;
}

// A known extension in the name wins over the bytes: "Shot.PNG" gives ".png". Others, such as
// ".jpeg", are settled by sniffing. The result is one of four fixed strings, so no other text from
// the name reaches the file path.
std::string spawnImageExt(std::string_view name, std::string_view data) {
  const size_t slash = name.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (const size_t dot = base.rfind('.'); dot != std::string_view::npos) {
    std::string ext(base.substr(dot));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".png" || ext == ".jpg" || ext == ".gif" || ext == ".webp") return ext;
  }
  const std::string type = base::SniffContentType(data.substr(0, std::min<size_t>(data.size(), 512)));
  if (type == "image/gif") return ".gif";
  if (type == "image/jpeg") return ".jpg";
  if (type == "image/webp") return ".webp";
  return ".png";
}

namespace {

// Reads errno, so call it before anything else that may change errno, close included.
base::Error sysErr(const std::string& what) { return base::Error(what + ": " + std::strerror(errno)); }

// Removes path with all it holds, never following a link (a link itself is removed).
void removeAll(int at, const char* name) {
  struct stat st{};
  if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // O_NOFOLLOW holds the rule again at the open: a folder swapped for a link since fstatat makes
    // the open fail instead of being entered.
    const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      if (DIR* d = fdopendir(fd)) {
        // Names are gathered before anything is deleted, so that the walk does not read a folder
        // that is changing under it.
        std::vector<std::string> names;
        while (dirent* e = readdir(d)) {
          if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        }
        for (const std::string& n : names) removeAll(dirfd(d), n.c_str());
        closedir(d);
      } else {
        close(fd);
      }
    }
    unlinkat(at, name, AT_REMOVEDIR);
    return;
  }
  unlinkat(at, name, 0);
}

}  // namespace

// Makes a private folder for this start and returns one path per image in the order given, which
// spawnBuild relies on to pair them by index. After a failure the folder stays until a later call
// finds it over a day old.
base::Result<std::vector<std::string>> spawnSaveImagesIn(const std::string& dir, const std::vector<ckImage>& images,
                                                        int64_t nowUnix) {
  if (base::Status ok = client::privateDir(dir); !ok) return base::Err(ok.error());
  // Folders of earlier starts live about a day.
  if (DIR* d = opendir(dir.c_str())) {
    std::vector<std::string> old;
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      struct stat st{};
      if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && nowUnix - st.st_mtime > 24 * 3600) {
        old.emplace_back(e->d_name);
      }
    }
    for (const std::string& n : old) removeAll(dirfd(d), n.c_str());
    closedir(d);
  }
  // Shared by the whole process, so two starts in the same second still get different folder
  // names.
  static std::atomic<uint64_t> seq{0};
  std::string sub;
  for (int tries = 0;; tries++) {
    sub = dir + "/task-" + std::to_string(getpid()) + "-" + std::to_string(nowUnix) + "-" +
          std::to_string(seq.fetch_add(1));
    if (mkdir(sub.c_str(), 0700) == 0) break;
    if (errno != EEXIST || tries > 100) return base::Err(sysErr("mkdir " + sub));
  }
  std::vector<std::string> paths;
  for (const ckImage& img : images) {
    const std::string p = sub + "/image-" + std::to_string(img.n) + spawnImageExt(img.name, img.data);
    const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return base::Err(sysErr("open " + p));
    size_t off = 0;
    // write may take only part of the data, so off moves by what was taken and the loop goes on
    // from there.
    while (off < img.data.size()) {
      const ssize_t w = write(fd, img.data.data() + off, img.data.size() - off);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        base::Error e = sysErr("write " + p);
        close(fd);
        return base::Err(e);
      }
      off += static_cast<size_t>(w);
    }
    // Some file systems report a failed write only at close, so the path counts as saved only
    // after this.
    if (close(fd) != 0) return base::Err(sysErr("close " + p));
    paths.push_back(p);
  }
  return paths;
}

}  // namespace dravo::app
