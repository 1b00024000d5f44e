#pragma once

// One running instance per user and application: the first launch listens on a Unix socket
// in a private folder; a later launch hands its arguments, working folder and activation token
// to it and is told to exit. The socket's folder is the user's own (0700, owner checked), the
// running instance accepts hand-overs only from its own user (SO_PEERCRED), and a lock file
// orders two first launches racing for the socket.

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"

namespace vexa {

struct secondInstanceMessage {
  std::vector<std::string> Args;  // without the program path
  std::string WorkingDir;
  std::string ActivationToken;
};

// A hand-over is at most this long; the running instance waits this long for one.
inline constexpr size_t kMaxHandOver = 1 << 20;

// The key of an application: its bundle identifier and name, or the name alone.
std::string singleInstanceKey(const std::string& identifier, const std::string& name);
// The socket path for a key: "<folder>/vexa-<uid>/vexa-<uid>-<12 hex digits>.sock" in the first
// of XDG_RUNTIME_DIR, TMPDIR (or /tmp) and /tmp that gives a path shorter than 100 bytes.
std::string singleInstanceSocket(const std::string& key);

// The lock for one socket path. The process's lock is one of these; tests make their own.
class instanceLock {
 public:
  using Deliver = std::function<void(secondInstanceMessage)>;
  // deliver receives each hand-over from the accepting task.
  // Hand-overs are taken from peers of the user owner (this process's user by default).
  explicit instanceLock(Deliver deliver, uid_t owner = ::geteuid()) : deliver_(std::move(deliver)), owner_(owner) {}
  ~instanceLock();
  instanceLock(const instanceLock&) = delete;
  instanceLock& operator=(const instanceLock&) = delete;

  // True: this process holds the lock, or none can be had (run without it). False: another
  // instance runs and has taken msg.
  bool request(const std::string& path, const secondInstanceMessage& msg);
  // Stops listening and removes the socket file when it is still the one made here.
  void release();
  bool locked();

 private:
  void accept(int fd);
  std::mutex mu_;
  Deliver deliver_;
  uid_t owner_;
  int listener_ = -1;
  std::string path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  bool locked_ = false;
  std::thread acceptor_;
};

// Makes sure dir is a folder of this user that only this user can use: made 0700 when
// missing, made 0700 when it is this user's with wider bits; anything else (another owner, not
// a folder, a link) is refused.
base::Status ensurePrivateDir(const std::string& dir);

}  // namespace vexa
