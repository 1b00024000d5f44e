#include "internal/dravo/client/localfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/jsontext.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "base/xdg.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/paste.h"
#include "internal/dravo/client/remotefs.h"
#include "internal/dravo/git/git.h"

namespace dravo::client {

namespace fp = base::filepath;

namespace {

std::string home() { return base::xdg::Home(); }

// The last element of a cleaned path ("/" for the root).
std::string lastElem(std::string_view p) {
  if (p == "/") return "/";
  size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

// Whether inner lies below outer (both cleaned and absolute).
bool below(std::string_view inner, std::string_view outer) {
  if (outer == "/") return inner != "/";
  return inner.size() > outer.size() && inner.starts_with(outer) && inner[outer.size()] == '/';
}

std::optional<std::string> realPath(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

// Where a cleaned absolute path really is once the links of its folders are followed; the
// last element itself stays as named, since changing a link changes only the link.
std::string realPlace(const std::string& c) {
  if (c == "/") return c;
  std::string probe = fp::Dir(c);
  std::string tail = lastElem(c);
  while (true) {
    if (auto r = realPath(probe)) return fp::Join({*r, tail});
    if (probe == "/") return c;
    tail = lastElem(probe) + "/" + tail;
    probe = fp::Dir(probe);
  }
}

// 0, or the first errno met.
int removeAt(int dirfd, const std::string& name) {
  struct stat st{};
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirfd, name.c_str(), 0) == 0 ? 0 : errno;
  int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    int e = errno;
    ::close(fd);
    return e;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  int first = 0;
  for (const std::string& n : names) {
    int e = removeAt(::dirfd(d), n);
    if (e != 0 && e != ENOENT && first == 0) first = e;
  }
  ::closedir(d);
  if (::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0 && first == 0) first = errno;
  return first;
}

base::Error thereAlready(std::string_view path) {
  return base::Errorf("%s is there already", lastElem(path));
}

// The name with every character lower-cased by its simple Unicode mapping; bytes that are
// no UTF-8 stay as they are.
std::string lowerKey(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    base::utf8::Decoded d = base::utf8::Decode(name);
    if (d.valid) {
      base::utf8::Append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(d.rune))));
    } else {
      out.append(name.substr(0, d.size));
    }
    name.remove_prefix(d.size);
  }
  return out;
}

// The system would read a path only up to a NUL byte, so such a path would name another
// file than the one asked for; it names none.
bool hasNul(std::string_view p) { return p.find('\0') != std::string_view::npos; }

base::Error badPath(std::string_view op, std::string_view p) { return base::PathErr(op, p, EINVAL); }

bool isChange(std::string_view m) {
  return m == "fs.write" || m == "fs.create" || m == "fs.delete" || m == "fs.rename" ||
         m == "paste.file";
}

}  // namespace

std::string hostPath(std::string_view p, std::string_view base) {
  std::string_view t = base::text::TrimSpace(p);
  if (t.empty() || t == "~") return home();
  if (t.starts_with("~/")) return fp::Join({home(), t.substr(2)});
  if (t.starts_with('/')) return fp::Clean(t);
  return fp::Join({hostPath(base), t});
}

base::Status removeTree(const std::string& path) {
  if (int e = removeAt(AT_FDCWD, path); e != 0) return base::Err(base::PathErr("remove", path, e));
  return base::Ok();
}

base::Result<FSList> fsList(const FSListParams& p) {
  FSList out;
  out.Dir = hostPath(p.Dir);
  if (hasNul(out.Dir)) return base::Err(badPath("open", out.Dir));
  DIR* d = ::opendir(out.Dir.c_str());
  if (d == nullptr) return base::Err(base::PathErr("open", out.Dir, errno));
  std::vector<std::string> names;
  std::vector<std::string> temps;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    // The app's own save temporaries are never shown; one a killed save left goes.
    if (base::IsSaveTemp(n)) temps.emplace_back(n);
    else names.emplace_back(n);
  }
  ::closedir(d);
  for (const std::string& t : temps) base::RemoveStaleSaveTemp(fp::Join({out.Dir, t}));
  std::sort(names.begin(), names.end());

  out.Home = home();
  if (std::string parent = fp::Dir(out.Dir); parent != out.Dir) out.Parent = parent;

  int tested = 0;
  for (const std::string& name : names) {
    if (!p.Hidden && name.starts_with('.')) continue;
    std::string full = fp::Join({out.Dir, name});
    FSEntry e{.Name = name};
    struct stat st{};
    if (::lstat(full.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        e.Dir = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      } else {
        e.Dir = S_ISDIR(st.st_mode);
      }
    }
    if (e.Dir && tested < kRepoTests) {
      ++tested;
      e.Repo = ::lstat((full + "/.git").c_str(), &st) == 0;
    }
    out.Entries.push_back(std::move(e));
    if (out.Entries.size() >= kListEntries) break;
  }
  if (out.Entries.size() >= kListEntries) {
    // A cut listing says how much the folder holds, so the person knows it is cut.
    auto shown = [&](const std::string& n) { return p.Hidden || !n.starts_with('.'); };
    auto total = static_cast<int64_t>(std::count_if(names.begin(), names.end(), shown));
    if (total > static_cast<int64_t>(out.Entries.size())) out.Total = total;
  }

  if (p.Ignored && !out.Entries.empty()) {
    std::vector<std::string> listed;
    listed.reserve(out.Entries.size());
    for (const FSEntry& e : out.Entries) listed.push_back(e.Name);
    git::Context ctx = kelvo::childproc::WithTimeout(git::Context{}, std::chrono::seconds(2));
    if (auto ignored = git::Ignored(ctx, out.Dir, listed)) {
      for (FSEntry& e : out.Entries) e.Ignored = ignored->contains(e.Name);
    }
  }

  std::vector<std::pair<std::string, FSEntry>> keyed;
  keyed.reserve(out.Entries.size());
  for (FSEntry& e : out.Entries) keyed.emplace_back(lowerKey(e.Name), std::move(e));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.Dir != b.second.Dir) return a.second.Dir;
    return a.first < b.first;
  });
  out.Entries.clear();
  for (auto& [key, e] : keyed) out.Entries.push_back(std::move(e));
  return out;
}

FSStat fsStat(const FSStatParams& p) {
  FSStat out{.Path = hostPath(p.Path, p.Base)};
  struct stat st{};
  if (hasNul(out.Path) || ::stat(out.Path.c_str(), &st) != 0) return out;
  out.Exists = true;
  out.Dir = S_ISDIR(st.st_mode);
  out.Size = st.st_size;
  return out;
}

base::Result<FSRead> fsRead(const FSReadParams& p) {
  std::string path = hostPath(p.Path);
  int64_t cap = p.Max > 0 && p.Max <= kReadCap ? p.Max : kReadCap;
  if (hasNul(path)) return base::Err(badPath("open", path));
  // Non-blocking, so a pipe without a writer cannot hold the call.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return base::Err(base::PathErr("open", path, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st{};
  // Only regular files: reading a pipe or a device has no end the cap could vouch for.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return base::Err(base::Errorf("%s is no file", p.Path));
  }
  if (st.st_size > cap) return base::Err(base::Errorf("%s is larger than %d bytes", p.Path, cap));
  FSRead out;
  std::string& data = out.Data.data;
  // Sized by the file, not the cap, so small reads stay small.
  const auto limit = static_cast<size_t>(cap);
  auto readSome = [&](char* at, size_t n) -> ssize_t {
    while (true) {
      ssize_t k = ::read(fd, at, n);
      if (k >= 0 || errno != EINTR) return k;
    }
  };
  data.resize(std::min(static_cast<size_t>(st.st_size), limit));
  size_t got = 0;
  while (got < data.size()) {
    ssize_t k = readSome(data.data() + got, data.size() - got);
    if (k < 0) return base::Err(base::PathErr("read", path, errno));
    if (k == 0) break;
    got += static_cast<size_t>(k);
  }
  bool shortRead = got < data.size();
  data.resize(got);
  // A file that grew since it was looked up (or reports no size) is read on up to the cap.
  char chunk[65536];
  while (!shortRead && data.size() < limit) {
    ssize_t k = readSome(chunk, std::min(sizeof chunk, limit - data.size()));
    if (k < 0) return base::Err(base::PathErr("read", path, errno));
    if (k == 0) break;
    data.append(chunk, static_cast<size_t>(k));
  }
  return out;
}

base::Result<std::string> fsWrite(const FSWriteParams& p) {
  std::string path = hostPath(p.Path);
  if (hasNul(path)) return base::Err(badPath("open", path));
  std::string hash = p.Hash;
  if (p.Force) {
    // Only a regular file is ever replaced (a link is saved through to its file); looking
    // first keeps the read below from waiting on a pipe.
    base::FileInfo info = TRY(base::Stat(path));
    if (!info.IsRegular()) return base::Err("not a regular file");
    std::string now = TRY(base::ReadFile(path));
    hash = git::Hash(now);
  }
  const std::string& text = base::json::TextOf(p.Text, p.Data);
  // The reply's hash of the new text is worked out beside the write.
  std::future<std::string> next = std::async(std::launch::async, [&] { return git::Hash(text); });
  TRY(git::WriteFile(path, hash, text));
  return next.get();
}

base::Result<std::string> changeable(std::string_view p) {
  if (!p.starts_with('/')) return base::Err(base::Errorf("%s is not an absolute path", p));
  std::string c = fp::Clean(p);
  if (hasNul(c)) return base::Err(badPath("lstat", c));
  auto refuse = [&] { return base::Err(base::Errorf("%s can't change", c)); };
  if (fp::Dir(c) == c) return refuse();
  std::string h = home();
  if (!h.empty() && h.starts_with('/')) {
    h = fp::Clean(h);
    if (c == h || below(h, c)) return refuse();
  }
  // The same checks where the path really leads, so a link cannot smuggle the root or the
  // home folder in.
  std::string real = realPlace(c);
  if (real == "/") return refuse();
  if (!h.empty() && h.starts_with('/')) {
    std::string realHome = realPath(h).value_or(h);
    if (real == realHome || below(realHome, real)) return refuse();
  }
  return c;
}

base::Status fsCreate(const FSCreateParams& p) {
  std::string c = TRY(changeable(p.Path));
  TRY(base::MkdirAll(fp::Dir(c), 0755));
  if (p.Dir) {
    if (::mkdir(c.c_str(), 0755) != 0) {
      if (errno == EEXIST) return base::Err(thereAlready(c));
      return base::Err(base::PathErr("mkdir", c, errno));
    }
    return base::Ok();
  }
  int fd = ::open(c.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return base::Err(thereAlready(c));
    return base::Err(base::PathErr("open", c, errno));
  }
  ::close(fd);
  return base::Ok();
}

base::Status fsRename(const FSRenameParams& p) {
  std::string from = TRY(changeable(p.From));
  std::string to = TRY(changeable(p.To));
  struct stat ts{};
  bool taken = ::lstat(to.c_str(), &ts) == 0;
  if (taken) {
    // Only a change of letter case on a volume that ignores case meets the same file.
    struct stat fs{};
    bool same = ::lstat(from.c_str(), &fs) == 0 && fs.st_dev == ts.st_dev && fs.st_ino == ts.st_ino;
    if (!same) return base::Err(thereAlready(to));
  }
  TRY(base::MkdirAll(fp::Dir(to), 0755));
  if (!taken) {
    // Something that appears at the target meanwhile is not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return base::Ok();
    }
    if (errno == EEXIST) return base::Err(thereAlready(to));
    // File systems without the flag take a plain rename.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
      return base::Err(base::LinkErr("rename", from, to, errno));
    }
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return base::Err(base::LinkErr("rename", from, to, errno));
  }
  return base::Ok();
}

base::Status fsDelete(const FSDeleteParams& p) {
  std::string c = TRY(changeable(p.Path));
  TRY(base::Lstat(c));
  return removeTree(c);
}

base::Result<base::json::Raw> localWrite(std::string_view method, const base::json::Value& params) {
  if (method == "fs.write") {
    auto p = TRY(decode<FSWriteParams>(params));
    std::string hash = TRY(fsWrite(p));
    return rawResult(hash);
  }
  if (method == "fs.create") {
    auto p = TRY(decode<FSCreateParams>(params));
    TRY(fsCreate(p));
    return rawTrue();
  }
  if (method == "fs.delete") {
    auto p = TRY(decode<FSDeleteParams>(params));
    TRY(fsDelete(p));
    return rawTrue();
  }
  if (method == "fs.rename") {
    auto p = TRY(decode<FSRenameParams>(params));
    TRY(fsRename(p));
    return rawTrue();
  }
  if (method == "paste.file") {
    auto p = TRY(decode<PasteFileParams>(params));
    PasteFile r = TRY(pasteFile(p));
    return rawResult(r);
  }
  return base::Err(base::Errorf("unknown method %q", method));
}

base::Error refuseChange(std::string_view host) {
  return base::Errorf("dravo does not change files on %s from here. Copy files there with Copy to %s",
                      host, host);
}

base::Result<base::json::Raw> fsDispatch(Client& c, std::string_view method,
                                         const base::json::Value& params) {
  const std::string& host = c.Host();
  if (isChange(method)) {
    if (!host.empty()) return base::Err(refuseChange(host));
    return localWrite(method, params);
  }
  if (method == "fs.list") {
    auto p = TRY(decode<FSListParams>(params));
    FSList r = host.empty() ? TRY(fsList(p)) : TRY(remoteFSList(c, p));
    return rawResult(r);
  }
  if (method == "fs.stat") {
    auto p = TRY(decode<FSStatParams>(params));
    FSStat r = host.empty() ? fsStat(p) : TRY(remoteFSStat(c, p));
    return rawResult(r);
  }
  if (method == "fs.read") {
    auto p = TRY(decode<FSReadParams>(params));
    FSRead r = host.empty() ? TRY(fsRead(p)) : TRY(remoteFSRead(c, p));
    return rawResult(r);
  }
  return base::Err(base::Errorf("unknown method %q", method));
}

}  // namespace dravo::client
