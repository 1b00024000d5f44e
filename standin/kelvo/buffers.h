#pragma once
// kelvo's paste buffers: named texts kept by the daemon, newest first, that a pane can have
// typed into it. Bounded in count and size, since any client of the user may add them.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/kelvo/request.h"

namespace standin::kelvo {

inline constexpr size_t kMaxBuffers = 50;
inline constexpr size_t kMaxBufferBytes = 1 << 20;
// The sample a listing shows of a buffer, in bytes, cut at a character's start.
inline constexpr size_t kBufferSample = 50;

class PasteBuffers {
 public:
  // Keeps data as the newest buffer and gives its name; the oldest goes past kMaxBuffers.
  // Empty data and data above limit bytes are refused.
  std::optional<std::string> Add(std::string data, size_t limit = kMaxBufferBytes);
  // The buffer of that name, the newest one for an empty name; none when there is none.
  std::optional<std::string> Get(std::string_view name);
  // {"buffers": [{"name", "sample", "bytes"}]}, newest first.
  json List();

 private:
  struct buffer {
    std::string name, data;
  };
  std::mutex mu_;
  std::vector<buffer> bufs_;  // newest first
  int next_ = 0;
};

// The first bytes of s up to limit, never ending inside a UTF-8 sequence.
std::string sampleOf(std::string_view s, size_t limit);

}  // namespace standin::kelvo
