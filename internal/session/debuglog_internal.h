#pragma once

// Seams of the debug log for this package's tests: the clock, the printer and the daemon
// log file that the daemon itself would install.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace kelvo::session {

// Replaces the clock of every timestamp; an empty function restores the system clock.
void setLogTimeNow(std::function<std::chrono::system_clock::time_point()> now);

// Replaces standard error as the printer's output (whole lines); empty restores it.
void setDebugLoggerSink(std::function<void(std::string_view line)> sink);

// Opens `path` for appending as the daemon log, counting the bytes already in it; an empty
// path closes it. False when the file cannot be opened.
bool installDaemonLogForTest(const std::string& path);

// Bytes written since the daemon log was opened or rotated.
int64_t daemonLogSizeForTest();

// The two write steps, exposed so a test can drive the exact size that triggers rotation.
void writeDaemonLogFile(std::string_view level_name, std::string_view message);

}  // namespace kelvo::session
