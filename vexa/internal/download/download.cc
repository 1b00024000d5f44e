/*
 * Fetches a file over HTTP, hashes it while writing, and puts it in place only when the digest
 * matches. Cached takes the folder's lock, checks the target, and otherwise has Get fill a
 * temporary file that is then renamed over the target. Get repeats attempt for as long as
 * transient accepts the error and Backoff has waits left. The function variables for renaming,
 * waiting and sleeping are process-wide state that callers can replace.
 */
#include "vexa/internal/download/download.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/file.h"
#include "base/format.h"
#include "base/sha256.h"
#include "base/task.h"
#include "vexa/netproxy/netproxy.h"

namespace vexa::download {

namespace {

// An error met while reading a response body: the connection broke mid-way.
class bodyError final : public base::ErrorDetail {
 public:
  // Adds no text of its own; the type is what matters, since transient looks for it to retry a
  // broken body.
  explicit bodyError(base::Error err) : err_(std::move(err)) {}
  std::string Message() const override { return err_.Message(); }
  const base::Error* Cause() const override { return &err_; }

 private:
  base::Error err_;
};

base::Status attempt(std::stop_token ctx, const File& f, const std::string& path) {
  const base::http::Options& client = f.Client ? *f.Client : netproxy::Transport();
  auto resp = TRY(base::http::Get(ctx, f.URL, f.Header, client));
  if (resp.code != 200) return base::Err(base::Error::Make<StatusError>(f.URL, resp.code, resp.status));

  // Truncation makes each retry start from an empty file, so bytes of a broken attempt never mix
  // with the next. An existing file keeps its mode.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return base::Err(base::PathErr("open", path, errno));
  base::Sha256 hash;
  Writer progress = f.Progress ? f.Progress(resp.contentLength) : nullptr;
  std::vector<char> buf(64 * 1024);
  int64_t total = 0;
  std::optional<base::Error> copyErr;
  while (total < maxSize) {
    // Caps the last read so that total never passes maxSize. A longer body is cut there without an
    // error of its own, and the digest comparison below is what rejects it.
    size_t want = size_t(std::min<int64_t>(int64_t(buf.size()), maxSize - total));
    auto n = resp.body->Read(buf.data(), want);
    if (!n) {
      copyErr = base::Errorf("GET %s: %w", f.URL, base::Error::Make<bodyError>(n.error()));
      break;
    }
    if (*n == 0) break;
    std::string_view chunk(buf.data(), *n);
    if (int e = base::WriteAllFd(fd, chunk); e != 0) {
      copyErr = base::PathErr("write", path, e);
      break;
    }
    hash.Write(chunk);
    if (progress) progress(chunk);
    total += int64_t(*n);
  }
  int closed = ::close(fd);
  // The descriptor is closed on both paths, but a read or write error takes precedence over a
  // failed close.
  if (copyErr) return base::Err(*copyErr);
  if (closed != 0) return base::Err(base::PathErr("close", path, errno));
  std::string got = hash.HexSum();
  if (got != f.SHA256) return base::Err(base::Errorf("%s has the SHA-256 %s, not %s", f.URL, got, f.SHA256));
  return base::Ok();
}

}  // namespace

std::vector<std::chrono::milliseconds> Backoff = {std::chrono::seconds(1), std::chrono::seconds(2),
                                                  std::chrono::seconds(4)};
std::function<int(const char*, const char*)> renameFile = [](const char* a, const char* b) { return ::rename(a, b); };
std::function<void(const std::string&)> waiting = [](const std::string&) {};
std::function<bool(std::chrono::milliseconds, std::stop_token)> sleepFor = [](std::chrono::milliseconds d,
                                                                              std::stop_token st) {
  return base::SleepFor(base::Duration(d), st);
};

bool transient(const base::Error& err) {
  if (auto* s = err.As<StatusError>()) return s->code() >= 500 || s->code() == 408 || s->code() == 429;
  // Cancellation, timeouts and unknown hosts are ruled out before the bodyError test, which would
  // otherwise accept any failure met while reading a body.
  if (err.HasCode("canceled") || err.HasCode("deadline_exceeded")) return false;
  if (err.HasCode(base::http::kTimeout)) return false;
  if (err.HasCode(base::http::kNoSuchHost)) return false;
  if (err.As<bodyError>()) return true;
  if (err.HasCode(base::http::kNetwork)) return true;
  if (err.HasCode(base::http::kUnexpectedEOF)) return true;
  return false;
}

base::Status Get(std::stop_token ctx, const File& f, const std::string& path) {
  for (size_t i = 0;; i++) {
    auto r = attempt(ctx, f, path);
    // The size test comes before Backoff[i] is read. With three waits, i runs from 0 to 3, which
    // gives four attempts.
    if (r || i == Backoff.size() || !transient(r.error())) return r;
    // A stop during the wait returns the last attempt's error, not a cancellation error.
    if (!sleepFor(Backoff[i], ctx)) return r;
  }
}

base::Result<std::string> FileSHA256(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Err(base::PathErr("open", path, errno));
  base::Sha256 hash;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      int e = errno;
      ::close(fd);
      return base::Err(base::PathErr("read", path, e));
    }
    if (n == 0) break;
    hash.Write(std::string_view(buf.data(), size_t(n)));
  }
  ::close(fd);
  return hash.HexSum();
}

// A missing or unreadable file counts as a mismatch, so Cached goes on to download.
bool Check(const std::string& path, const std::string& sha256) {
  auto sum = FileSHA256(path);
  return sum && *sum == sha256;
}

base::Result<std::function<void()>> Lock(const std::string& path, const std::function<void()>& wait) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return base::Err(base::PathErr("flock", path, errno));
  // Tries without blocking first, so that wait is called only when someone else really holds the
  // lock.
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0 && errno == EWOULDBLOCK) {
    if (wait) wait();
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
  }
  if (rc != 0) {
    int e = errno;
    ::close(fd);
    return base::Err(base::PathErr("flock", path, e));
  }
  // The caller must call this exactly once: dropping it uncalled keeps the lock and the
  // descriptor, and a second call would act on a descriptor number that may have been reused.
  return std::function<void()>([fd] {
    ::flock(fd, LOCK_UN);
    ::close(fd);
  });
}

base::Status Cached(std::stop_token ctx, const File& f, const std::string& path) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  TRY(base::MkdirAll(dir, 0755));
  auto release = TRY(Lock(dir + "/.lock", [&] { waiting(path); }));
  struct unlock {
    std::function<void()> f;
    ~unlock() { f(); }
  } unlocked{release};
  // Checked under the lock, so a process that had to wait finds the file the previous holder put
  // in place.
  if (Check(path, f.SHA256)) return base::Ok();

  // In the target's own folder, so the rename normally stays within one file system and replaces
  // the target in one step.
  std::string tmpl = dir + "/.download-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return base::Err(base::PathErr("create", dir + "/.download-", errno));
  ::close(fd);
  // Declared after unlocked and so destroyed before it: the temporary file goes while the lock is
  // still held. After a successful rename the unlink finds nothing, which is harmless.
  struct remover {
    std::string p;
    ~remover() { ::unlink(p.c_str()); }
  } removed{tmpl};

  TRY(Get(ctx, f, tmpl));
  // mkstemp creates the file with mode 0600. Setting the mode before the rename means the target
  // never appears with the narrower one.
  if (::chmod(tmpl.c_str(), 0755) != 0) return base::Err(base::PathErr("chmod", tmpl, errno));
  if (renameFile(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    // A failed rename still counts as success if the target now has the wanted digest.
    if (Check(path, f.SHA256)) return base::Ok();
    return base::Err(base::LinkErr("rename", tmpl, path, e));
  }
  return base::Ok();
}

}  // namespace vexa::download
