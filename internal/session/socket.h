#pragma once

// Finding the daemon's socket: the path every dialler uses, the KELVO_SOCKET check and the
// two questions asked before starting a daemon (is one running, what is its process id).

#include <string>

#include "base/error.h"

namespace kelvo::session {

// The file name of the socket inside its folder; the process-id file adds kPidSuffix.
inline constexpr const char* kSocketName = "kelvo.sock";
inline constexpr const char* kPidSuffix = ".pid";

// KELVO_SOCKET names a socket where no daemon answers while another path would be used.
class SocketEnvError : public base::ErrorDetail {
 public:
  explicit SocketEnvError(std::string msg) : msg_(std::move(msg)) {}
  std::string Message() const override { return msg_; }
  const std::string& msg() const { return msg_; }

 private:
  std::string msg_;
};

// The socket path of the active server scope. Creates and secures the socket folders on
// the way, refuses a path that exists and is not the user's own socket, and fails with a
// SocketEnvError when KELVO_SOCKET points at a dead socket elsewhere.
base::Result<std::string> GetSocketPath();

// The KELVO_SOCKET check alone; a failure to resolve the default path counts as no error.
base::Status CheckSocketEnv();

// Whether a daemon accepts connections on GetSocketPath's path; false when that fails.
bool IsDaemonRunning();

// The daemon's process id from its id file when that names a live process; 0 otherwise.
int GetDaemonPID();

// Set only by a process that installed the daemon's own log: warnings then go to the log.
void SetDaemonLoggingInstalled(bool installed);
bool DaemonLoggingInstalled();

}  // namespace kelvo::session
