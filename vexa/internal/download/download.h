#pragma once

// A file whose SHA-256 is known in advance, fetched once into a fixed path: Cached returns at
// once when the file there already has the digest, and otherwise downloads it with retries
// into a temporary file beside it, checks the digest while writing and renames it into place.
// A lock file in the folder makes processes wait for each other instead of fetching twice.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/http/client.h"

namespace vexa::download {

// Receives every byte of one attempt's body.
using Writer = std::function<void(std::string_view)>;

struct File {
  std::string URL;
  std::string SHA256;  // lower-case hex; compared as text
  std::optional<base::http::Options> Client;  // the platform's default client when absent
  base::http::Header Header;
  // Called once per attempt with the content length (-1 when unknown); returns the writer.
  std::function<Writer(int64_t)> Progress;
};

// A response other than 200: "GET URL: STATUS".
class StatusError final : public base::ErrorDetail {
 public:
  StatusError(std::string url, int code, std::string status)
      : url_(std::move(url)), code_(code), status_(std::move(status)) {}
  std::string Message() const override { return "GET " + url_ + ": " + status_; }
  int code() const { return code_; }

 private:
  std::string url_;
  int code_;
  std::string status_;
};

// Waits before the second, third and fourth attempts.
extern std::vector<std::chrono::milliseconds> Backoff;
// Bytes of a body read at most.
inline constexpr int64_t maxSize = 64 << 20;
// How the finished temporary file is moved into place (replaceable for tests).
extern std::function<int(const char* from, const char* to)> renameFile;
// Called with the target path when another process holds the lock.
extern std::function<void(const std::string&)> waiting;
// How Get waits between attempts (replaceable for tests): false when stopped first.
extern std::function<bool(std::chrono::milliseconds, std::stop_token)> sleepFor;

base::Status Cached(std::stop_token ctx, const File& f, const std::string& path);
base::Status Get(std::stop_token ctx, const File& f, const std::string& path);
base::Result<std::string> FileSHA256(const std::string& path);
bool Check(const std::string& path, const std::string& sha256);
// Locks the file exclusively (creating it); returns the release.
base::Result<std::function<void()>> Lock(const std::string& path, const std::function<void()>& wait = nullptr);

// Whether an attempt's error is worth another.
bool transient(const base::Error& err);

}  // namespace vexa::download
