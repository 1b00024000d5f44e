/*
 * Stores pasted bytes as a file in a private folder and quotes paths for a shell. pasteFile checks
 * the size, cleans the name, has pasteDir make and check the folders, prunes old entries, and only
 * then creates a new stamped folder with the file in it. privateDir is run on the outer folder
 * before the inner one. No state is kept in memory: the location is worked out from the
 * environment on each call, and the age of old pastes is read from the file system.
 */
#include "internal/dravo/client/paste.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>
#include <algorithm>
#include <vector>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "internal/dravo/client/localfs.h"

namespace dravo::client {

namespace fp = base::filepath;

namespace {

base::Error notYours(const std::string& dir) {
  return base::Error("the directory for pasted files is not yours alone: " + dir);
}

// Removes what was last changed more than a week ago; never fails.
void prune(const std::string& dir, std::chrono::system_clock::time_point now) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  // The names are gathered and the directory closed first, so nothing is deleted from a directory
  // that is still being read.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  auto cutoff = now - std::chrono::seconds(kPasteKeepSeconds);
  for (const std::string& n : names) {
    std::string full = dir + "/" + n;
    // Lstat takes the time of a link itself, not of its target. An entry that cannot be read is
    // skipped, and one changed exactly at the cutoff stays.
    auto info = base::Lstat(full);
    if (!info || info->mtime >= cutoff) continue;
    (void)removeTree(full);
  }
}

std::string stampNow(std::chrono::system_clock::time_point now) {
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  // The text is 16 characters, as in "20260101-101010-", and its last dash parts the local time
  // from the number added by pasteFile.
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S-", &tm);
  return buf;
}

}  // namespace

bool ownedByUser(const struct stat& info) { return info.st_uid == ::getuid(); }

base::Status privateDir(const std::string& dir) {
  struct stat st{};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return base::Err(base::PathErr("lstat", dir, errno));
    // EEXIST is accepted because another process may have made the folder since the first lstat;
    // the second lstat then checks whatever is there.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      return base::Err(base::PathErr("mkdir", dir, errno));
    }
    if (::lstat(dir.c_str(), &st) != 0) return base::Err(base::PathErr("lstat", dir, errno));
  }
  // st comes from lstat, so a link is seen as a link and refused even when it leads to a good
  // folder.
  if (!S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode) || !ownedByUser(st)) {
    return base::Err(notYours(dir));
  }
  // Reached only for a folder of this user. Mode 0755 leaves 055 under the mask, so the folder is
  // closed to 0700 instead of refused.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
    return base::Err(base::PathErr("chmod", dir, errno));
  }
  return base::Ok();
}

std::string pasteFolder() {
  const char* tmpEnv = std::getenv("TMPDIR");
  std::string tmp = tmpEnv != nullptr && *tmpEnv != '\0' ? tmpEnv : "/tmp";
  // "nuvi" would serve a process without a user id; every process here has one.
  std::string dir = fp::Join({tmp, base::Sprintf("nuvi-%d", static_cast<int64_t>(::getuid()))});
  // The runtime folder is preferred, but only when it exists as a directory; otherwise the
  // temporary path with the user id stays in use.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0') {
    struct stat st{};
    if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode)) dir = fp::Join({run, "nuvi"});
  }
  return fp::Join({dir, "paste"});
}

base::Result<std::string> pasteDir() {
  std::string paste = pasteFolder();
  // The parent goes first because mkdir makes a single level, and a refused parent stops anything
  // from being made inside it.
  TRY(privateDir(fp::Dir(paste)));
  TRY(privateDir(paste));
  return paste;
}

std::string pasteName(std::string_view name) {
  std::string n(name);
  for (char& ch : n) {
    if (ch == '\\') ch = '/';
  }
  // The leading slash keeps ".." from climbing above the root: "dir/../../etc/passwd" becomes
  // "/etc/passwd", whose last part is "passwd".
  std::string clean = fp::Clean("/" + n);
  size_t slash = clean.rfind('/');
  std::string last = clean.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") last = "pasted";
  for (char& ch : last) {
    // Without the unsigned cast, bytes from 128 up could be negative where char is signed and
    // would be replaced, breaking UTF-8 names.
    auto u = static_cast<unsigned char>(ch);
    if (u < 32 || ch == '/' || ch == '\\' || ch == ':' || ch == '*' || ch == '?' || ch == '"' ||
        ch == '<' || ch == '>' || ch == '|') {
      ch = '_';
    }
  }
  return last;
}

base::Result<PasteFile> pasteFile(const PasteFileParams& p) {
  const std::string& data = p.Data.data;
  if (static_cast<int64_t>(data.size()) > kPasteMax) {
    // The 32 is kPasteMax in MiB (33554432 / 1048576) and has to change with it.
    return base::Err(base::Errorf("a pasted file is at most %d MB", 32));
  }
  std::string name = pasteName(p.Name);
  std::string dir = TRY(pasteDir());
  auto now = std::chrono::system_clock::now();
  prune(dir, now);

  std::string stamp = stampNow(now);
  std::random_device rd;
  std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^ rd());
  std::string folder;
  for (int attempt = 0;; ++attempt) {
    folder = fp::Join({dir, stamp + std::to_string(rng() % 1000000000)});
    if (::mkdir(folder.c_str(), 0700) == 0) break;
    // Only a name already taken is tried again, with a new number; the 101st failure is returned.
    if (errno != EEXIST || attempt >= 100) return base::Err(base::PathErr("mkdir", folder, errno));
  }
  std::string file = fp::Join({folder, name});
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // errno is saved because rmdir may overwrite it.
    int e = errno;
    ::rmdir(folder.c_str());
    return base::Err(base::PathErr("open", file, e));
  }
  int werr = base::WriteAllFd(fd, data);
  if (werr == 0 && ::fchmod(fd, 0600) != 0) werr = errno;
  // The descriptor is closed on every path, but a close error counts only when nothing failed
  // earlier.
  if (::close(fd) != 0 && werr == 0) werr = errno;
  if (werr != 0) {
    // A failed paste leaves no half file behind.
    ::unlink(file.c_str());
    ::rmdir(folder.c_str());
    return base::Err(base::PathErr("write", file, werr));
  }
  return PasteFile{.Path = file};
}

std::string quoteWord(std::string_view s, std::string_view keep) {
  auto plain = [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           keep.find(c) != std::string_view::npos;
  };
  // all_of is true for an empty range, so the empty check is what turns "" into '' and keeps it a
  // word.
  if (!s.empty() && std::all_of(s.begin(), s.end(), plain)) return std::string(s);
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Ends the quoted part, adds an escaped quote and opens a new part: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

// '=' and '~' are not in the list, so a word holding either is quoted and the shell does not
// expand it.
std::string shellQuote(std::string_view path) { return quoteWord(path, "/._-+,@:"); }

}  // namespace dravo::client
