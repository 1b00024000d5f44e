#pragma once

// Outside programs started to read state: git, jj and the preview tools. Commands come back
// prepared and unstarted; callers add environment entries, connect output and run them.
// Every git command has the file-system monitor switched off, and `Git` also keeps the
// repository's own configuration from naming a program for git to run.

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/process.h"

namespace kelvo::childproc {

// A cancellation scope: a stop token and an optional deadline. The default one never ends.
struct Context {
  std::stop_token stop;
  std::optional<base::MonoTime> deadline;

  // True once the token is stopped or the deadline has passed.
  bool Done() const;
  // "context deadline exceeded" or "context canceled" once Done; nullopt before.
  std::optional<base::Error> Err() const;
};

// The parent's scope with a deadline no later than now + timeout.
Context WithTimeout(const Context& parent, base::Duration timeout);

struct Command {
  std::string name;               // program as given
  std::vector<std::string> args;  // without the program
  std::string dir;
  // The whole environment; nullopt inherits this process's.
  std::optional<std::vector<std::string>> env;
  std::optional<std::string> stdin_data;
  base::ProcessOutput stdout_mode = base::ProcessOutput::kCapture;
  base::ProcessOutput stderr_mode = base::ProcessOutput::kCapture;
  int stdout_fd = -1;
  int stderr_fd = -1;
  // Bytes kept of captured output; the rest is read and dropped (the result says so).
  // 0 keeps everything.
  size_t stdout_limit = 0;
  size_t stderr_limit = 0;
  std::vector<int> extra_fds;  // seen by the child as 3, 4, ...

  std::optional<Context> ctx;
  // Leads its own process group; cancellation then sends SIGKILL to the whole group.
  bool own_group = false;
  base::Duration wait_delay = base::Duration::zero();
  // When set, running fails with it and no process is made.
  std::optional<base::Error> start_err;

  // Appends entries to the environment, copying this process's first when none is set.
  void AddEnv(std::initializer_list<std::string_view> entries);

  // Runs the command to its end. The error is the start error, a failure to start, or an
  // already ended context; a child that ran and failed is a result (see RunError).
  base::Result<base::ProcessResult> Run() const;
};

// The error of a finished run: the run's own error, or "exit status N" / "signal: killed".
std::optional<base::Error> RunError(const base::Result<base::ProcessResult>& r);

// A command for `name`; git gets "-c core.fsmonitor=false" in front of its arguments.
Command CommandContext(const std::optional<Context>& ctx, std::string_view name,
                       std::vector<std::string> args);
// Starts the command as leader of a new process group, killed as a group on cancellation.
void OwnGroup(Command& cmd);

// The hardened git command: never prompts, opens no editor, runs no hook, and the
// repository's configuration cannot make it run a program.
Command Git(const std::optional<Context>& ctx, std::string_view dir, std::vector<std::string> args);

// The hardened environment for git in dir, built from env (this process's when nullopt).
// On failure: the list as built before the configuration scan, and the error.
std::pair<std::vector<std::string>, std::optional<base::Error>> GitEnv(
    const std::optional<Context>& ctx, std::string_view dir,
    const std::optional<std::vector<std::string>>& env);

// Inserts "--no-ext-diff --no-textconv" after a log, diff or show subcommand.
std::vector<std::string> diffFlags(std::vector<std::string> args);

struct Override {
  std::string key;
  std::string value;
  bool operator==(const Override&) const = default;
};

struct ProgramKey {
  std::string neutral;
  bool multi = false;
  bool accepted = false;
};

ProgramKey programKey(std::string_view key);
std::vector<Override> overridesFrom(std::string_view listing);
base::Result<std::vector<Override>> repoOverrides(const std::optional<Context>& ctx,
                                                  std::string_view dir,
                                                  const std::vector<std::string>& env);
std::vector<std::string> appendConfig(std::vector<std::string> env, int64_t n,
                                      const std::vector<Override>& pairs);

// This process's environment as a list.
std::vector<std::string> Environ();

}  // namespace kelvo::childproc
