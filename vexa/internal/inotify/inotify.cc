#include "vexa/internal/inotify/inotify.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/file.h"

namespace vexa::inotify {

namespace {

// The events a directory target asks for: every change of its entries and of itself.
constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Notices handed over per Wait; the rest stays in the kernel's queue for the next one.
constexpr size_t maxPerWait = 4096;

base::Error limitError() {
  return base::Error("inotify watch limit reached (raise fs.inotify.max_user_watches)", "", base::ErrnoErr(ENOSPC));
}

class driver final : public watchdriver::Driver {
 public:
  driver(int fd, int wake) : fd_(fd), wake_(wake) {}
  ~driver() override {
    Close();
    ::close(wake_);
  }

  base::Status Add(const platform::FileWatchTarget& t) override {
    if (fd_ < 0) return base::Err(watchdriver::errClosed());
    if (t.Subtree || !t.Directory) return base::Err(platform::ErrUnsupported());
    // The watch goes on the object checked here, through its descriptor, so a directory
    // swapped in under the same name after the check is never the one watched.
    int dir = ::open(t.Path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return base::Err(base::ErrnoErr(errno));
    struct stat st;
    if (::fstat(dir, &st) != 0) {
      int e = errno;
      ::close(dir);
      return base::Err(base::ErrnoErr(e));
    }
    if (!t.Info.system || st.st_dev != t.Info.dev || st.st_ino != t.Info.ino) {
      ::close(dir);
      return base::Err("watch target identity changed");
    }
    std::string self = "/proc/self/fd/" + std::to_string(dir);
    int wd = ::inotify_add_watch(fd_, self.c_str(), watchMask);
    if (wd < 0 && errno == ENOENT) {
      // No /proc: by name, refusing a final link, then the same identity check.
      wd = ::inotify_add_watch(fd_, t.Path.c_str(), watchMask | IN_DONT_FOLLOW);
      struct stat again;
      if (wd >= 0 && (::lstat(t.Path.c_str(), &again) != 0 || again.st_dev != st.st_dev || again.st_ino != st.st_ino)) {
        dropIfUnused(wd);
        ::close(dir);
        return base::Err("watch target identity changed");
      }
    }
    int e = errno;
    ::close(dir);
    if (wd < 0) {
      if (e == ENOSPC) return base::Err(limitError());
      return base::Err(base::ErrnoErr(e));
    }
    if (auto old = targets_.find(t.ID); old != targets_.end()) Remove(t.ID);
    watches_[wd].insert(t.ID);
    targets_[t.ID] = wd;
    return base::Ok();
  }

  void Remove(uint64_t id) override {
    auto it = targets_.find(id);
    if (it == targets_.end()) return;
    int wd = it->second;
    targets_.erase(it);
    auto w = watches_.find(wd);
    if (w == watches_.end()) return;
    w->second.erase(id);
    if (w->second.empty()) {
      watches_.erase(w);
      if (fd_ >= 0) ::inotify_rm_watch(fd_, wd);
    }
  }

  // The wake-up stays open until the driver is destroyed: Wake may come from any thread.
  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    watches_.clear();
    targets_.clear();
  }

  base::Result<std::vector<platform::FileWatchNotice>> Wait() override {
    std::vector<platform::FileWatchNotice> out;
    if (fd_ < 0) return base::Err(watchdriver::errClosed());
    // Events the last read left in the buffer come first.
    if (drain(out)) return out;
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) return out;
      return base::Err(base::Error("inotify: poll", "", base::ErrnoErr(errno)));
    }
    if (fds[1].revents & POLLIN) {
      uint64_t v;
      [[maybe_unused]] ssize_t r = ::read(wake_, &v, sizeof v);
    }
    if (fds[0].revents & POLLIN) {
      ssize_t r = ::read(fd_, buf_.data(), buf_.size());
      if (r < 0 && errno != EAGAIN && errno != EINTR) {
        return base::Err(base::Error("inotify: read", "", base::ErrnoErr(errno)));
      }
      if (r > 0) {
        pos_ = 0;
        len_ = size_t(r);
        drain(out);
      }
    }
    return out;
  }

  void Wake() override {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t r = ::write(wake_, &one, sizeof one);
  }

 private:
  void dropIfUnused(int wd) {
    if (!watches_.contains(wd)) ::inotify_rm_watch(fd_, wd);
  }

  // Turns buffered events into notices; true when the per-Wait share is full.
  bool drain(std::vector<platform::FileWatchNotice>& out) {
    while (pos_ < len_) {
      if (out.size() >= maxPerWait) return true;
      auto* ev = reinterpret_cast<const struct inotify_event*>(buf_.data() + pos_);
      pos_ += sizeof(struct inotify_event) + ev->len;
      if (ev->mask & IN_Q_OVERFLOW) {
        out.push_back({0, platform::FileWatchDirty, "", platform::ErrFileWatchOverflow()});
        continue;
      }
      auto w = watches_.find(ev->wd);
      if (w == watches_.end()) continue;
      std::string name = ev->len ? std::string(ev->name) : std::string();
      platform::FileWatchKind kind = kindOf(ev->mask, !name.empty());
      for (uint64_t id : w->second) out.push_back({id, kind, name, std::nullopt});
      if (ev->mask & IN_IGNORED) {
        // The kernel dropped the watch (its directory was removed or unmounted).
        for (uint64_t id : w->second) targets_.erase(id);
        watches_.erase(w);
      }
    }
    return false;
  }

  static platform::FileWatchKind kindOf(uint32_t mask, bool named) {
    if (!named && (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))) return platform::FileWatchLost;
    if (mask & (IN_MODIFY | IN_CLOSE_WRITE)) return platform::FileWatchWrite;
    if (mask & IN_CREATE) return platform::FileWatchCreate;
    if (mask & IN_DELETE) return platform::FileWatchRemove;
    if (mask & IN_MOVED_FROM) return platform::FileWatchMoveFrom;
    if (mask & IN_MOVED_TO) return platform::FileWatchMoveTo;
    return platform::FileWatchDirty;
  }

  int fd_;
  const int wake_;
  std::map<int, std::set<uint64_t>> watches_;  // kernel watch -> targets it serves
  std::map<uint64_t, int> targets_;
  std::vector<char> buf_ = std::vector<char>(65536);
  size_t pos_ = 0, len_ = 0;
};

}  // namespace

base::Result<std::unique_ptr<watchdriver::Driver>> NewDriver() {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return base::Err(base::Error("inotify: cannot start", "", base::ErrnoErr(errno)));
  int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    int e = errno;
    ::close(fd);
    return base::Err(base::Error("inotify: cannot start", "", base::ErrnoErr(e)));
  }
  return std::unique_ptr<watchdriver::Driver>(std::make_unique<driver>(fd, wake));
}

base::Result<std::shared_ptr<platform::FileWatch>> NewFileWatch(platform::FileWatchNotify notify) {
  auto d = TRY(NewDriver());
  return watchdriver::New(std::move(d), std::move(notify));
}

}  // namespace vexa::inotify
