#pragma once

// Kitty graphics shared memory: opens a POSIX shared-memory object named in an escape
// sequence, maps it read-only and reads it as a seekable byte source.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kelvo::vt {

// "the shared memory object is too large"
const base::Error& ErrTooLarge();
// End of data, returned by the reads of Object.
const base::Error& ErrEOF();

class Object {
 public:
  Object() = default;
  Object(Object&& o) noexcept;
  Object& operator=(Object&& o) noexcept;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  ~Object();

  // The file information taken when the object was opened.
  const struct stat& Stat() const { return info_; }
  // Unmaps the data and closes the object; "invalid argument" when there is no file.
  base::Status Close();

  // The byte reader over the mapped data.
  base::Result<size_t> Read(char* buf, size_t n);
  // Fewer than n bytes means the data ended; ErrEOF when off is at or past the end.
  base::Result<size_t> ReadAt(char* buf, size_t n, int64_t off) const;
  base::Result<uint8_t> ReadByte();
  base::Status UnreadByte();
  // The next UTF-8 character and its size in bytes (an invalid byte is U+FFFD of size 1).
  base::Result<std::pair<char32_t, size_t>> ReadRune();
  base::Status UnreadRune();
  // whence: SEEK_SET, SEEK_CUR or SEEK_END.
  base::Result<int64_t> Seek(int64_t offset, int whence);
  // Bytes not yet read.
  size_t Len() const;
  // The length of the data.
  int64_t Size() const { return static_cast<int64_t>(data_.size()); }
  void Reset(std::string_view data);
  // Hands the unread bytes to the writer; returns the number written.
  base::Result<int64_t> WriteTo(const std::function<base::Result<size_t>(std::string_view)>& w);

 private:
  friend base::Result<Object> Open(std::string_view name, int64_t limit);
  void release();

  int fd_ = -1;
  struct stat info_ {};
  void* map_ = nullptr;
  size_t map_len_ = 0;
  std::string_view data_;
  size_t pos_ = 0;
  int prev_rune_ = -1;
};

// Opens the named object read-only and maps it; ErrTooLarge above `limit` bytes. The name is
// not removed.
base::Result<Object> Open(std::string_view name, int64_t limit);

// Whether shared-memory objects work on this machine; probed once per process.
bool Available();

// Thin wrappers over shm_open and shm_unlink: a name holding a zero byte is an error, a
// failing call returns its errno.
base::Result<int> shmOpen(std::string_view name, int flags, mode_t mode);
base::Status shmUnlink(std::string_view name);
// Creates, fills, reopens and removes an object of this name; true when all of that works
// and the name is gone afterwards.
bool probe(const std::string& name);

}  // namespace kelvo::vt
