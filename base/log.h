#pragma once

// The standard logger: each message on its own line, after the local date and time in the
// form "2006/01/02 15:04:05 ", to standard error. No prefix of its own.

#include <functional>
#include <string>
#include <string_view>

#include "base/format.h"

namespace base {

// Writes one message (a line end is added when it lacks one).
void Log(std::string_view message);

template <class... Args>
void Logf(std::string_view format, const Args&... args) {
  Log(Sprintf(format, args...));
}

// Sends whole formatted lines (date, time and message, with the line end) to `sink` instead of
// standard error; an empty function restores standard error. For tests.
void SetLogSink(std::function<void(std::string_view line)> sink);

// The "2006/01/02 15:04:05 " prefix for the current local time.
std::string LogPrefixNow();

}  // namespace base
