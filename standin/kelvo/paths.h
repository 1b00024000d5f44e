#pragma once
// Where the daemon keeps its socket, process-id file, lock and log, and the checks that
// make those places safe to use.

#include <string>

#include "base/error.h"

namespace standin::kelvo {

struct Locations {
  std::string dir;     // the socket folder
  std::string socket;  // dir/kelvo.sock
  std::string pid;     // socket + ".pid"
  std::string lock;    // socket + ".lock", held exclusively by the running daemon
  std::string log;     // the daemon log file
};

// The locations of the active server scope; nothing is created.
Locations CurrentLocations();

// The daemon log path: $XDG_STATE_HOME/kelvo/daemon.log without a scope, else the (scoped)
// state folder's kelvo/daemon.log.
std::string DaemonLogPath();

// Creates the socket folders of the active scope (0700, parents too) and checks each is a
// real folder of the real user; a folder that was open to others is closed, and refused
// when it holds entries of another user.
base::Status PrepareSocketDirs();

// Creates one folder like PrepareSocketDirs does.
base::Status EnsurePrivateDir(const std::string& dir);

// Whether something accepts a Unix stream connection at path within the limit.
bool Answers(const std::string& path, int limit_ms = 1000);

// The process id written in the pid file when it is all digits and names a live process.
int ReadPid(const std::string& pid_path);

}  // namespace standin::kelvo
