#include "standin/kelvo/daemonlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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


int openLog(const std::string& path, bool truncate) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : O_APPEND);
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd >= 0) fchmod(fd, 0600);
  return fd;
}

}  // namespace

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
  int fd = openLog(path, false);
  if (fd < 0) return base::Err(base::PathErr("open", path, errno));
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    ::close(fd);
    return base::Err(base::Errorf("daemon log %s is not a regular file of this user", path));
  }
  fd_ = fd;
  path_ = path;
  size_ = st.st_size;
  headerLocked();
  return base::Ok();
}

void DaemonLog::headerLocked() {
  if (fd_ < 0) return;
  std::string block = "\n";
  block += base::Sprintf("=== kelvo daemon log started %s pid=%d level=%s ===\n", localStamp(true),
                         static_cast<int>(getpid()), LogLevelName(level_));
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
    fd_ = openLog(path_, false);
    return;
  }
  fd_ = openLog(path_, true);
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
