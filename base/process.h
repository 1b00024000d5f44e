#pragma once

// Running outside programs: argv without a shell, the environment inherited, replaced or
// extended, input from bytes or /dev/null, output captured or passed through. The child
// leads its own process group so that a deadline or a cancellation kills everything it
// started. The run happens on the calling task; no threads are made.

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "base/error.h"

namespace base {

// Where a child's output stream goes.
enum class ProcessOutput {
  kCapture,   // into the result (up to the stream's byte cap)
  kInherit,   // this process's own descriptor
  kDiscard,   // /dev/null
  kFd,        // the descriptor given as stdout_fd or stderr_fd
  kToStdout,  // standard error only: wherever standard output goes
};

struct ProcessSpec {
  // argv[0] is the program; without a "/" it is found through $PATH (see LookPath).
  std::vector<std::string> argv;
  // Working folder of the child; empty keeps this process's.
  std::string dir;
  // The child's whole environment ("NAME=value" entries); nullopt inherits this process's.
  std::optional<std::vector<std::string>> env;
  // Entries set over that environment; a later entry wins over an earlier one of the same name.
  std::vector<std::string> env_add;
  // Bytes fed to standard input, which is then closed; nullopt connects /dev/null.
  std::optional<std::string> stdin_data;

  ProcessOutput stdout_mode = ProcessOutput::kCapture;
  ProcessOutput stderr_mode = ProcessOutput::kCapture;
  int stdout_fd = -1;  // for kFd
  int stderr_fd = -1;
  // Bytes kept of a captured stream; the rest is read and dropped. 0 keeps everything.
  size_t stdout_limit = 0;
  size_t stderr_limit = 0;

  // Descriptors the child gets as 3, 4, ... in this order (for "/dev/fd/3" arguments).
  // Every other descriptor of this process is closed in the child.
  std::vector<int> extra_fds;

  // Start as the leader of a new process group, and kill the whole group on deadline or
  // cancellation; otherwise only the child is killed.
  bool new_group = true;
  // Either ends the run: the deadline reports timed_out, the token canceled.
  std::optional<MonoTime> deadline;
  std::stop_token stop;
  // How long to wait for the output pipes to close once the child has exited or been killed
  // (a grandchild may hold them); then the run returns what it has.
  Duration wait_delay = std::chrono::seconds(2);
};

struct ProcessResult {
  int pid = 0;
  int exit_code = -1;  // -1 when a signal ended the child
  int signal = 0;      // the terminating signal, or 0
  std::string stdout_data;
  std::string stderr_data;
  bool stdout_truncated = false;  // the byte cap dropped some output
  bool stderr_truncated = false;
  bool timed_out = false;          // the deadline killed it
  bool canceled = false;           // the stop token killed it
  bool wait_delay_expired = false;  // output pipes were still open after the wait delay

  bool Success() const { return exit_code == 0; }
  // Ok for exit code 0, else "exit status 3" or "signal: killed".
  Status ExitStatus() const;
};

// Runs the program to its end. Errors are only for a child that could not be started:
// "chdir DIR: ...", the LookPath error, "fork/exec PATH: ...", or, when the deadline has
// already passed or the stop token is already set, "context deadline exceeded" (code
// "deadline_exceeded") and "context canceled" (code "canceled") without starting anything.
// A child that ran and failed is a result with its exit code or signal.
Result<ProcessResult> RunProcess(const ProcessSpec& spec);

// Whether path is a regular file with any execute bit, after following links.
bool IsExecutable(const std::string& path);

// The program for name: name itself when it holds a "/", else the first executable
// "DIR/name" over the folders of $PATH. Fails with
// "exec: \"NAME\": executable file not found in $PATH".
Result<std::string> LookPath(std::string_view name);
// The same over the given colon-separated folder list.
Result<std::string> LookPathIn(std::string_view name, std::string_view path_list);

}  // namespace base
