#pragma once

// The byte layer under verb connections and pane streams: a Unix-domain stream connection
// with read and write deadlines, and the buffered reader every reply, event line and frame
// is read through.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/duration.h"
#include "base/error.h"

namespace kelvo::session {

using SteadyTime = std::chrono::steady_clock::time_point;

// The end of the stream before anything of the next item arrived.
const base::Error& ErrEOF();
// The end of the stream in the middle of an item.
const base::Error& ErrUnexpectedEOF();
// An operation on a connection closed by this side.
const base::Error& ErrClosedConnection();
// A read or write that did not finish before its deadline.
const base::Error& ErrDeadlineExceeded();
// A line longer than the reader's limit; the stream is out of step after it.
const base::Error& ErrLineTooLong();

// Something bytes can be read from; Buffered tells how many are already at hand.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads at least one byte, or fails (ErrEOF at the end of the stream).
  virtual base::Result<size_t> Read(char* dst, size_t n) = 0;
  virtual size_t Buffered() const { return 0; }
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes all of data in one call, or fails.
  virtual base::Status Write(std::string_view data) = 0;
};

// Reads exactly n bytes into dst; ErrUnexpectedEOF when the stream ends part-way, ErrEOF
// when it ends before the first byte.
base::Status ReadFull(ByteReader& r, char* dst, size_t n);

// Reads exactly n bytes without trusting n for the first allocation: the buffer starts at
// 4096 bytes (or twice what the reader holds buffered), grows by its own size up to 4 MiB and
// by 4 MiB after that, never beyond n. n of 0 allocates nothing.
base::Result<std::string> ReadSized(ByteReader& r, size_t n);

class Conn final : public ByteReader, public ByteWriter {
 public:
  // Takes ownership of a connected stream socket.
  explicit Conn(int fd);
  ~Conn() override;
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // Connects to the socket at path within limit, then checks that the process at the other
  // end runs as this user.
  static base::Result<std::shared_ptr<Conn>> DialUnix(const std::string& path,
                                                      base::Duration limit);

  base::Result<size_t> Read(char* dst, size_t n) override;
  base::Status Write(std::string_view data) override;

  // Waits, with no deadline, until the socket takes more bytes without waiting (a peer that
  // reads slowly may hold it full for long); fails once the connection is closed.
  base::Status WaitWritable();

  // A zero time point clears the deadline. Deadlines may change while an operation waits.
  void SetReadDeadline(SteadyTime t);
  void SetWriteDeadline(SteadyTime t);
  void SetReadTimeout(base::Duration d);
  void SetWriteTimeout(base::Duration d);
  void ClearDeadlines();

  // Shuts the connection down; waiting reads and writes end with ErrClosedConnection.
  // Closing twice is no error.
  base::Status Close();
  bool closed() const { return closed_.load(); }
  int fd() const { return fd_; }

 private:
  base::Status waitFor(short events, const std::atomic<int64_t>& deadline);

  int fd_;
  std::atomic<int64_t> read_deadline_{0};   // steady ticks; 0 = none
  std::atomic<int64_t> write_deadline_{0};
  std::atomic<bool> closed_{false};
};

// Refuses a peer that runs as another user than this process's real user.
base::Status CheckPeerIsSameUser(int fd);

class BufReader final : public ByteReader {
 public:
  BufReader(std::shared_ptr<ByteReader> src, size_t size = 4096);

  base::Result<size_t> Read(char* dst, size_t n) override;
  size_t Buffered() const override { return end_ - start_; }

  // Appends bytes to out up to and including the next line feed. Fails with ErrEOF (out then
  // holds what came before the end), with the source's error, or with ErrLineTooLong once
  // more than limit bytes (line feed included) were gathered.
  base::Status ReadLineInto(std::string& out, size_t limit);

 private:
  base::Status fill();

  std::shared_ptr<ByteReader> src_;
  std::string buf_;
  size_t start_ = 0;
  size_t end_ = 0;
};

}  // namespace kelvo::session
