#include "standin/kelvo/daemonlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "base/file.h"
#include "base/filepath.h"

namespace standin::kelvo {

namespace {

std::string localStamp(bool rfc3339) {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  if (rfc3339) {
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &tm);
    // %z gives +0100; RFC 3339 wants +01:00.
    std::string s(buf);
    if (s.size() >= 5) s.insert(s.size() - 2, ":");
    return s;
  }
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  char out[80];
  std::snprintf(out, sizeof out, "%s.%03d", buf, ms);
  return out;
}

}  // namespace

base::Result<int> OpenPrivateLog(const std::string& path, bool truncate) {
  // Non-blocking, so that a FIFO at the path cannot hold the open until a reader comes.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
              (truncate ? O_TRUNC : O_APPEND);
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return base::Err(base::PathErr("open", path, errno));
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    ::close(fd);
    return base::Err(base::Errorf("%s is not a regular file of this user", path));
  }
  fchmod(fd, 0600);
  return fd;
}

int ParseLogLevel(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (s == "1" || s == "error" || s == "errors") return 1;
  if (s == "2" || s == "basic") return 2;
  if (s == "3" || s == "msg" || s == "message" || s == "messages") return 3;
  if (s == "4" || s == "verbose") return 4;
  if (s == "5" || s == "trace" || s == "all") return 5;
  return 0;
}

std::string LogLevelName(int level) {
  static const char* const kNames[] = {"off", "errors", "basic", "messages", "verbose", "trace"};
  if (level >= 0 && level <= 5) return kNames[level];
  return base::Sprintf("unknown(%d)", level);
}

base::Status DaemonLog::Open(const std::string& path, int level) {
  std::lock_guard lock(mu_);
  level_ = level;
  if (auto made = base::MkdirAllPrivate(base::filepath::Dir(path)); !made) return made;
  ::chmod(base::filepath::Dir(path).c_str(), 0700);
  fd_ = TRY(OpenPrivateLog(path));
  path_ = path;
  struct stat st;
  size_ = fstat(fd_, &st) == 0 ? st.st_size : 0;
  headerLocked();
  return base::Ok();
}

void DaemonLog::headerLocked() {
  if (fd_ < 0) return;
  std::string block = "\n";
  // The level the file is written at: errors and basic lines go in even below it.
  block += base::Sprintf("=== kelvo daemon log started %s pid=%d level=%s ===\n", localStamp(true),
                         static_cast<int>(getpid()),
                         LogLevelName(std::max(level_, kAlwaysWritten)));
  block +=
      "# Levels off, errors, basic and messages record identifiers, sizes, counts, states "
      "and error text.\n";
  block += "# Levels verbose and trace also record pane content, window titles and paths.\n";
  if (base::WriteAllFd(fd_, block) == 0) size_ += static_cast<int64_t>(block.size());
}

void DaemonLog::rotateLocked() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  const std::string old = path_ + ".old";
  if (::rename(path_.c_str(), old.c_str()) != 0) {
    fd_ = OpenPrivateLog(path_).value_or(-1);
    return;
  }
  fd_ = OpenPrivateLog(path_, true).value_or(-1);
  if (fd_ < 0) return;
  size_ = 0;
  headerLocked();
}

void DaemonLog::Write(int level, std::string_view message) {
  std::string line = localStamp(false) + " [" + LogLevelName(level) + "] ";
  line.append(message);
  line.push_back('\n');
  std::lock_guard lock(mu_);
  if (mirror_) (void)base::WriteAllFd(2, line);
  if (fd_ < 0) return;
  if (base::WriteAllFd(fd_, line) != 0) return;
  size_ += static_cast<int64_t>(line.size());
  if (size_ >= kRotateBytes) rotateLocked();
}

DaemonLog& Log() {
  static DaemonLog log;
  return log;
}

}  // namespace standin::kelvo
