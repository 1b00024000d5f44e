#pragma once
// The stand-in kelvo daemon: one Unix socket, JSON verb lines, event subscriptions and pane
// streams over real shells on pseudo-terminals.

#include <string>

#include "standin/kelvo/paths.h"

namespace standin::kelvo {

inline constexpr const char* kDaemonVersion = "0.1.0-standin";
inline constexpr int kProtocol = 1;

struct DaemonOptions {
  Locations loc;
  bool foreground = false;  // log lines are mirrored to standard error
};

// Runs the daemon until SIGTERM, SIGINT or SIGHUP; returns the process exit code. A failure
// to start (folders, lock, socket) is printed to standard error and gives 1.
int RunDaemon(const DaemonOptions& opts);

}  // namespace standin::kelvo
