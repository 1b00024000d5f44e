#pragma once

// The session layer's diagnostic log: a ring of the latest entries, standard-error printing
// gated by the level, and the daemon's own log file with its rotation at 5 MiB.

#include <cstdint>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "base/json.h"

namespace kelvo::session {

struct Message;

// Ordered: a message of level L is enabled when the current level is at least L.
enum class DebugLevel : int {
  kOff = 0,       // nothing printed; errors and basic messages still reach the daemon log
  kErrors = 1,
  kBasic = 2,
  kMessages = 3,  // one line per protocol message
  kVerbose = 4,   // records pane content, window titles and paths
  kTrace = 5,     // also the first 256 payload bytes in hexadecimal
};

// "off" ... "trace"; "unknown(N)" for any other value.
std::string String(DebugLevel level);

// Lower-cases (no trimming) and maps names and digits; anything unknown is off.
DebugLevel ParseDebugLevel(std::string_view text);

void SetDebugLevel(DebugLevel level);
DebugLevel GetDebugLevel();

// Adds the message to the ring, prints it when enabled and appends it to the daemon log.
template <class... Args>
void ProtocolLog(DebugLevel level, std::string_view format, const Args&... args);

// Reports one binary message sent ("SEND") or received ("RECV").
void LogMessage(std::string_view direction, const Message& message);

// The name of a binary message type, or "Unknown(N)".
std::string MessageTypeName(uint8_t type);

// Where the daemon keeps its log file.
std::string DefaultDaemonLogPath();

struct LogEntry {
  int64_t Timestamp = 0;  // milliseconds since the Unix epoch
  std::string Level;
  std::string Message;
};
BASE_JSON_FIELDS(LogEntry, (Timestamp, "timestamp"), (Level, "level"), (Message, "message"))

// A fixed-capacity ring; the oldest entry is overwritten once it is full.
class LogBuffer {
 public:
  explicit LogBuffer(size_t size);
  void Add(std::string_view level, std::string_view message);
  // The valid entries, oldest first.
  std::vector<LogEntry> Entries() const;
  size_t count() const;

 private:
  mutable std::shared_mutex mu_;
  std::vector<LogEntry> entries_;
  size_t size_;
  size_t head_ = 0;
  size_t count_ = 0;
};

// The process-wide ring (capacity 1000).
LogBuffer& ProcessLogBuffer();

void logRaw(DebugLevel level, std::string message);

template <class... Args>
void ProtocolLog(DebugLevel level, std::string_view format, const Args&... args) {
  logRaw(level, base::Sprintf(format, args...));
}

}  // namespace kelvo::session
