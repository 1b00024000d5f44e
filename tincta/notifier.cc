/*
 * Reports changes in single folders by turning inotify records into FsEvent callbacks on one
 * background thread. Add and Remove maintain a mutex-guarded map from watch descriptor to folder
 * path, and the thread looks records up there to rebuild full paths. It sleeps in poll on both the
 * inotify descriptor and a pipe, so Close can wake and join it. NewNotifier creates the
 * descriptors and the notifier owns them from then on.
 */
#include "tincta/notifier.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "base/file.h"
#include "base/format.h"

namespace tincta {
namespace {

class inotifyNotifier final : public Notifier {
 public:
  inotifyNotifier(int fd, int wake_r, int wake_w) : fd_(fd), wake_r_(wake_r), wake_w_(wake_w) {}
  ~inotifyNotifier() override {
    // The thread is joined first; otherwise the loop could poll a descriptor number already closed
    // and reused.
    Close();
    ::close(fd_);
    ::close(wake_r_);
    ::close(wake_w_);
  }

  base::Status Add(const std::string& dir) override {
    constexpr uint32_t kMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_DELETE_SELF |
                               IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_ATTRIB | IN_ONLYDIR;
    int wd = inotify_add_watch(fd_, dir.c_str(), kMask);
    if (wd < 0) return base::Err(base::PathErr("inotify_add_watch", dir, errno));
    std::lock_guard lock(mu_);
    // inotify returns the same descriptor for a folder already watched, so a repeated Add
    // overwrites its entry.
    dirs_[wd] = dir;
    return base::Ok();
  }

  base::Status Remove(const std::string& dir) override {
    std::lock_guard lock(mu_);
    for (auto it = dirs_.begin(); it != dirs_.end(); ++it) {
      if (it->second == dir) {
        // The kernel answers with an IN_IGNORED record, which the loop drops because the entry is
        // gone by then.
        inotify_rm_watch(fd_, it->first);
        dirs_.erase(it);
        return base::Ok();
      }
    }
    return base::Err("inotify: " + dir + " is not watched");
  }

  void Start(std::function<void(FsEvent)> on_event, std::function<void(base::Error)> on_error,
             std::function<void()> closed) override {
    thread_ = std::thread([this, on_event = std::move(on_event), on_error = std::move(on_error),
                           closed = std::move(closed)] {
      loop(on_event, on_error);
      closed();
    });
  }

  void Close() override {
    std::call_once(close_once_, [this] {
      char b = 1;
      // The byte is left unread, so the pipe stays readable and a wake-up sent before poll starts
      // still counts.
      [[maybe_unused]] ssize_t n = ::write(wake_w_, &b, 1);
      if (thread_.joinable()) thread_.join();
    });
  }

 private:
  void loop(const std::function<void(FsEvent)>& on_event,
            const std::function<void(base::Error)>& on_error) {
    alignas(inotify_event) char buf[16384];
    while (true) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_r_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        on_error(base::ErrnoErr(errno));
        return;
      }
      if (fds[1].revents) return;
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        on_error(base::ErrnoErr(errno));
        return;
      }
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        // Stepping forward before the checks lets each continue below move on to the next record.
        p += sizeof(inotify_event) + ev->len;
        // An overflow record carries descriptor -1, so it must be handled before the map lookup.
        if (ev->mask & IN_Q_OVERFLOW) {
          on_error(base::Error("inotify: event queue overflowed"));
          continue;
        }
        std::string dir;
        {
          // The lock ends before on_event runs, so a callback may call Add or Remove without
          // deadlock.
          std::lock_guard lock(mu_);
          auto it = dirs_.find(ev->wd);
          if (it == dirs_.end()) continue;
          dir = it->second;
          if (ev->mask & IN_IGNORED) {
            dirs_.erase(it);
            continue;
          }
        }
        FsEvent out;
        // A record without a name concerns the watched folder itself.
        out.path = ev->len > 0 ? dir + "/" + ev->name : dir;
        if (ev->mask & IN_CREATE) out.ops |= kCreate;
        if (ev->mask & (IN_MODIFY | IN_CLOSE_WRITE)) out.ops |= kWrite;
        if (ev->mask & (IN_DELETE | IN_DELETE_SELF)) out.ops |= kRemove;
        if (ev->mask & (IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF)) out.ops |= kRename;
        if (ev->mask & IN_ATTRIB) out.ops |= kChmod;
        if (out.ops) on_event(std::move(out));
      }
    }
  }

  int fd_, wake_r_, wake_w_;
  std::mutex mu_;
  std::map<int, std::string> dirs_;
  std::thread thread_;
  std::once_flag close_once_;
};

}  // namespace

base::Result<std::unique_ptr<Notifier>> NewNotifier() {
  int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return base::Err(base::Errorf("inotify_init1: %w", base::ErrnoErr(errno)));
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) {
    // close may change errno, so the pipe error is saved first.
    int e = errno;
    ::close(fd);
    return base::Err(base::Errorf("pipe: %w", base::ErrnoErr(e)));
  }
  return std::unique_ptr<Notifier>(new inotifyNotifier(fd, p[0], p[1]));
}

}  // namespace tincta
