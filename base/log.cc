/*
 * Builds each line in full before taking the lock, then hands it to the sink or to standard error,
 * so lines from several threads do not mix.
 */
#include "base/log.h"

#include <unistd.h>

#include <ctime>
#include <mutex>

namespace base {
namespace {

// Made on first call, so logging works from other files' start-up code.
std::mutex& logMu() {
  static std::mutex mu;
  return mu;
}

std::function<void(std::string_view)>& logSink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

}  // namespace

std::string LogPrefixNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S ", &tm);
  return buf;
}

void Log(std::string_view message) {
  std::string line = LogPrefixNow();
  line.append(message);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  // Held while the sink runs: a sink must not call Log or SetLogSink itself.
  std::lock_guard lock(logMu());
  if (auto& sink = logSink()) {
    sink(line);
    return;
  }
  size_t off = 0;
  while (off < line.size()) {
    // write may take only part of the line; off marks where to resume.
    ssize_t n = ::write(STDERR_FILENO, line.data() + off, line.size() - off);
    if (n <= 0) break;
    off += static_cast<size_t>(n);
  }
}

void SetLogSink(std::function<void(std::string_view)> sink) {
  std::lock_guard lock(logMu());
  logSink() = std::move(sink);
}

}  // namespace base
