/*
 * Shows what changed in a git worktree as JSON, and saves and restores snapshots of it. Each entry
 * point first resolves the worktree's top folder and runs git from there, so the paths git prints
 * are relative to that root. WorktreeChanges and CheckpointChanges both go through diffFiles, and
 * one line budget is passed by reference through all files of a reply. TakeCheckpoint and
 * RestoreSnapshot build trees through a temporary index, which leaves the repository's own index
 * as the user had it.
 */
#include "standin/kelvo/review.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "base/format.h"
#include "base/textutil.h"
#include "internal/childproc/childproc.h"
#include "internal/worktree/worktree.h"

namespace standin::kelvo {

namespace {

using json = nlohmann::json;
namespace wt = ::kelvo::worktree;
namespace cp = ::kelvo::childproc;

// Applies to each git run separately, so an operation made of several runs can take longer in
// total.
constexpr auto kGitLimit = std::chrono::seconds(20);

base::Result<std::string> git(const std::string& dir, std::vector<std::string> args,
                              const std::vector<std::string>& env = {}) {
  return wt::runGit(cp::WithTimeout(cp::Context{}, kGitLimit), dir, env, std::nullopt, cp::diffFlags(std::move(args)));
}

std::string trimmed(const std::string& s) { return std::string(base::text::TrimSpace(s)); }

// A path git reported, inside the worktree: relative, without "." or ".." parts.
bool inside(std::string_view path) {
  // A NUL is refused because it would cut the path short once passed to a system call.
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
  for (std::string_view part : base::text::Split(path, '/')) {
    // Empty parts fail too, so "a//b" and "a/" are refused along with "a/../b".
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

// A temporary index, removed with its folder.
struct tempIndex {
  // On failure dir stays empty and errno holds the reason, so callers must test dir before using
  // env(). Only the folder is made here; git creates the index file in it.
  tempIndex() {
    char tmpl[] = "/tmp/kelvo-index-XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) dir = tmpl;
  }
  ~tempIndex() {
    if (dir.empty()) return;
    ::unlink((dir + "/index").c_str());
    ::rmdir(dir.c_str());
  }
  // GIT_INDEX_FILE makes git read and write this index in place of the repository's, so staged
  // work is not disturbed.
  std::vector<std::string> env() const { return {"GIT_INDEX_FILE=" + dir + "/index"}; }
  std::string dir;
};

// The whole worktree as a tree object: HEAD's entries, then every file not ignored.
base::Result<std::string> snapshotTree(const std::string& root, bool hasHead) {
  tempIndex ix;
  if (ix.dir.empty()) return base::Err(base::Errorf("cannot make a temporary folder: %s", std::strerror(errno)));
  // Starting from HEAD keeps tracked files that an ignore rule also matches, which add would skip
  // in an empty index. Without a commit the index starts empty.
  if (hasHead) TRY(git(root, {"read-tree", "HEAD"}, ix.env()));
  // -A also records deletions, so a tracked file gone from the worktree is gone from the tree.
  TRY(git(root, {"add", "-A", "--", "."}, ix.env()));
  return trimmed(TRY(git(root, {"write-tree"}, ix.env())));
}

struct numstat {
  int added = 0, removed = 0;
  std::string path;
};

// "added removed path" records, NUL-terminated; binary files count "-".
std::vector<numstat> readNumstat(const std::string& out) {
  std::vector<numstat> rows;
  for (std::string_view rec : base::text::Split(out, '\0')) {
    if (rec.empty()) continue;
    // At most three parts, so a tab inside the path stays in the path.
    auto parts = base::text::Split(rec, '\t', 3);
    if (parts.size() != 3) continue;
    numstat n;
    // atoi turns the "-" of a binary file into 0.
    n.added = std::atoi(std::string(parts[0]).c_str());
    n.removed = std::atoi(std::string(parts[1]).c_str());
    n.path = std::string(parts[2]);
    rows.push_back(std::move(n));
  }
  return rows;
}

// One "diff --git" section's hunks; its status from its header lines.
json hunksOf(std::string_view section, std::string& status, size_t& budget) {
  json hunks = json::array();
  status = "modified";
  json* cur = nullptr;
  int oldN = 0, newN = 0;
  for (std::string_view line : base::text::Split(section, '\n')) {
    // Status lines come before the first hunk. Once cur is set, the text belongs to the file's
    // content and cannot change the status.
    if (cur == nullptr) {
      if (line.starts_with("new file mode")) status = "added";
      else if (line.starts_with("deleted file mode")) status = "deleted";
    }
    // Content lines carry a one-character prefix, so only a real hunk header starts with "@@".
    if (line.starts_with("@@")) {
      int os = 0, ns = 0;
      std::string h(line);
      std::sscanf(h.c_str(), "@@ -%d", &os);
      ns = HunkNewStart(h);
      hunks.push_back(json{{"header", h}, {"old_start", os}, {"new_start", ns}, {"lines", json::array()}});
      // Points into the hunk just added. A later push_back may move the hunks, so cur is set anew
      // after each one.
      cur = &hunks.back()["lines"];
      oldN = os;
      newN = ns;
      continue;
    }
    // With the budget spent, later hunks still appear with their headers but without lines.
    if (cur == nullptr || line.empty() || budget == 0) continue;
    const char op = line.front();
    std::string text(line.substr(1));
    if (op == '+') {
      cur->push_back(json{{"op", "add"}, {"old", 0}, {"new", newN++}, {"text", text}});
    } else if (op == '-') {
      cur->push_back(json{{"op", "del"}, {"old", oldN++}, {"new", 0}, {"text", text}});
    } else if (op == ' ') {
      // Under "@@ -10,3 +12,4 @@" a first context line is old 10, new 12; a removal after it is
      // old 11, and an addition after that is new 13.
      cur->push_back(json{{"op", "context"}, {"old", oldN++}, {"new", newN++}, {"text", text}});
    } else {
      continue;  // "\ No newline at end of file"
    }
    budget--;
  }
  return hunks;
}

// The files of `git diff <args>` from root, in git's order.
base::Result<json> diffFiles(const std::string& root, const std::vector<std::string>& range, size_t& budget,
                            const std::vector<std::string>& paths = {}) {
  // -z gives paths unquoted and NUL-terminated, and --no-renames keeps one path per record, the
  // form readNumstat expects. The patch run below must use the same range and paths, or rows and
  // sections no longer pair up.
  std::vector<std::string> stat = {"diff", "--no-renames", "--numstat", "-z"};
  stat.insert(stat.end(), range.begin(), range.end());
  stat.push_back("--");
  stat.insert(stat.end(), paths.begin(), paths.end());
  std::vector<numstat> rows = readNumstat(TRY(git(root, stat)));
  std::vector<std::string> patch = {"diff", "--no-renames", "--no-color", "-U3"};
  patch.insert(patch.end(), range.begin(), range.end());
  patch.push_back("--");
  patch.insert(patch.end(), paths.begin(), paths.end());
  const std::string out = TRY(git(root, patch));
  // Sections follow the numstat rows one for one: both are git's order of paths.
  std::vector<std::string_view> sections;
  for (size_t at = out.find("diff --git "); at != std::string::npos;) {
    // The leading newline anchors the match to a line start, and since content lines are prefixed,
    // file text cannot begin a section.
    size_t next = out.find("\ndiff --git ", at + 1);
    sections.push_back(std::string_view(out).substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
    at = next == std::string::npos ? next : next + 1;
  }
  json files = json::array();
  for (size_t i = 0; i < rows.size() && files.size() < kMaxReviewFiles; i++) {
    // A skipped row still advances i, so the next row keeps its own section.
    if (!inside(rows[i].path)) continue;
    std::string status = "modified";
    // hunksOf sets status by reference, so it has to run before the file object is built.
    json hunks = i < sections.size() ? hunksOf(sections[i], status, budget) : json::array();
    files.push_back(json{{"path", rows[i].path},
                         {"status", status},
                         {"added", rows[i].added},
                         {"removed", rows[i].removed},
                         {"hunks", std::move(hunks)}});
  }
  return files;
}

// An untracked file as an added one, read within bounds; none when it cannot be read safely.
std::optional<json> untracked(const std::string& root, const std::string& path, size_t& budget) {
  if (!inside(path)) return std::nullopt;
  // O_NOFOLLOW refuses a symbolic link as the last part, and O_NONBLOCK keeps a FIFO without a
  // writer from blocking the open.
  int fd = ::open((root + "/" + path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  std::string data;
  // Checked on the open descriptor, so the file tested is the one read even if the path is
  // replaced meanwhile.
  bool fine = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxUntrackedBytes;
  if (fine) {
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
      ssize_t n = ::read(fd, data.data() + got, data.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // The file may have shrunk since fstat; only the bytes actually read are kept.
    data.resize(got);
  }
  ::close(fd);
  if (!fine) return std::nullopt;
  json file = {{"path", path}, {"status", "untracked"}, {"added", 0}, {"removed", 0}, {"hunks", json::array()}};
  // A NUL byte marks the file as binary. Binary and empty files are listed with no added lines and
  // no hunks.
  if (data.find('\0') != std::string::npos || data.empty()) return file;
  // Without this "a\nb\n" would split into three lines, the last one empty, instead of two.
  if (data.back() == '\n') data.pop_back();
  json lines = json::array();
  int n = 0;
  for (std::string_view line : base::text::Split(data, '\n')) {
    ++n;
    // Counting goes on after the budget runs out, so the added count and the hunk header give the
    // file's full length.
    if (budget == 0) continue;
    lines.push_back(json{{"op", "add"}, {"old", 0}, {"new", n}, {"text", std::string(line)}});
    budget--;
  }
  file["added"] = n;
  file["hunks"].push_back(
      json{{"header", base::Sprintf("@@ -0,0 +1,%d @@", n)}, {"old_start", 0}, {"new_start", 1}, {"lines", std::move(lines)}});
  return file;
}

base::Result<std::string> topOf(const std::string& dir) {
  auto out = git(dir, {"rev-parse", "--show-toplevel"});
  if (!out) return base::Err(base::Errorf("%s is in no git worktree", dir));
  return trimmed(*out);
}

// --verify fails when HEAD names no commit, as in a repository just created.
bool hasHead(const std::string& root) { return git(root, {"rev-parse", "--verify", "--quiet", "HEAD"}).has_value(); }

}  // namespace

int HunkNewStart(const std::string& header) {
  const size_t plus = header.find(" +");
  if (!header.starts_with("@@") || plus == std::string::npos) return 0;
  // atoi stops at the comma: "@@ -3,2 +7,4 @@" gives 7.
  return std::atoi(header.c_str() + plus + 2);
}

base::Result<json> WorktreeChanges(const std::string& dir) {
  const std::string root = TRY(topOf(dir));
  // Tracked files draw on the budget first, and untracked ones get what is left. The file limit is
  // shared the same way.
  size_t budget = kMaxReviewLines;
  json files = json::array();
  std::string base;
  if (hasHead(root)) {
    // Comparing with HEAD rather than the index shows staged and unstaged edits together.
    files = TRY(diffFiles(root, {"HEAD"}, budget));
    base = trimmed(TRY(git(root, {"rev-parse", "--abbrev-ref", "HEAD"})));
    // A detached HEAD has no branch name and prints as "HEAD", so the short commit hash is used.
    // The base stays empty when there is no commit.
    if (base == "HEAD") base = trimmed(TRY(git(root, {"rev-parse", "--short", "HEAD"})));
  }
  const std::string others = TRY(git(root, {"ls-files", "--others", "--exclude-standard", "-z"}));
  for (std::string_view path : base::text::Split(others, '\0')) {
    if (path.empty() || files.size() >= kMaxReviewFiles) continue;
    if (auto f = untracked(root, std::string(path), budget)) files.push_back(std::move(*f));
  }
  return json{{"base", base}, {"files", std::move(files)}};
}

base::Result<std::string> TakeCheckpoint(const std::string& dir, const std::string& ref) {
  const std::string root = TRY(topOf(dir));
  const bool head = hasHead(root);
  const std::string tree = TRY(snapshotTree(root, head));
  std::vector<std::string> args = {"commit-tree", tree, "-m", "kelvo checkpoint"};
  // Position 2 is just after the tree, giving "commit-tree <tree> -p HEAD -m ...". Without a
  // commit the checkpoint has no parent.
  if (head) args.insert(args.begin() + 2, {"-p", "HEAD"});
  // The snapshot's author and committer are the daemon's, whatever the repository says.
  const std::vector<std::string> who = {"GIT_AUTHOR_NAME=kelvo", "GIT_AUTHOR_EMAIL=kelvo@localhost",
                                        "GIT_COMMITTER_NAME=kelvo", "GIT_COMMITTER_EMAIL=kelvo@localhost"};
  const std::string commit = trimmed(TRY(git(root, args, who)));
  // Comes last, so a failed step above leaves the ref as it was. The ref also keeps the commit
  // reachable, which git's garbage collection requires, while HEAD and the branch do not move.
  TRY(git(root, {"update-ref", ref, commit}));
  return commit;
}

base::Result<json> CheckpointChanges(const std::string& dir, const std::string& from, const std::string& to,
                                     const std::vector<std::string>& paths) {
  const std::string root = TRY(topOf(dir));
  size_t budget = kMaxReviewLines;
  // The first snapshot is compared with the commit it was taken on, or with the empty tree in
  // a repository that had none.
  std::string old = from;
  if (old.empty()) {
    auto parent = git(root, {"rev-parse", "--verify", "--quiet", to + "^"});
    // Hashing empty input as a tree yields the empty tree's id in whatever hash format the
    // repository uses.
    old = parent ? trimmed(*parent) : trimmed(TRY(git(root, {"hash-object", "-t", "tree", "/dev/null"})));
  }
  return diffFiles(root, {old, to}, budget, paths);
}

base::Status RestoreSnapshot(const std::string& dir, const std::string& commit) {
  const std::string root = TRY(topOf(dir));
  // The present state is taken as a tree so that two trees can be compared. Ignored files HEAD
  // does not track are not in it, and so are not removed below.
  const std::string now = TRY(snapshotTree(root, hasHead(root)));
  // Files the worktree holds now and the snapshot does not go first.
  const std::string added = TRY(git(root, {"diff", "--no-renames", "--name-only", "-z", "--diff-filter=A", commit, now}));
  for (std::string_view path : base::text::Split(added, '\0')) {
    if (!inside(path)) continue;
    struct stat st{};
    const std::string full = root + "/" + std::string(path);
    // lstat looks at a link itself, so the link is removed and its target is kept. Folders are
    // left in place even when emptied.
    if (::lstat(full.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) ::unlink(full.c_str());
  }
  tempIndex ix;
  if (ix.dir.empty()) return base::Err(base::Errorf("cannot make a temporary folder: %s", std::strerror(errno)));
  TRY(git(root, {"read-tree", commit}, ix.env()));
  // Writes each file of the snapshot over what is there. Since it works from the temporary index,
  // HEAD and the user's staged entries stay unchanged.
  TRY(git(root, {"checkout-index", "--all", "--force"}, ix.env()));
  return base::Ok();
}

}  // namespace standin::kelvo
