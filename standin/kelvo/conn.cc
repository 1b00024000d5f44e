#include "standin/kelvo/conn.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace standin::kelvo {

namespace {
constexpr size_t kChunk = 64 * 1024;
}

Conn::~Conn() { ::close(fd_); }

bool Conn::fill() {
  if (pos_ > 0 && pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  } else if (pos_ > kChunk) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  char tmp[kChunk];
  while (true) {
    ssize_t n = ::read(fd_, tmp, sizeof tmp);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buf_.append(tmp, static_cast<size_t>(n));
    return true;
  }
}

Conn::Read Conn::ReadLine(std::string& line, size_t max) {
  size_t scanned = pos_;
  while (true) {
    size_t nl = buf_.find('\n', scanned);
    if (nl != std::string::npos) {
      if (nl - pos_ > max) return Read::kTooLong;
      line.assign(buf_, pos_, nl - pos_);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pos_ = nl + 1;
      return Read::kOk;
    }
    if (buf_.size() - pos_ > max) return Read::kTooLong;
    size_t keep = buf_.size() - pos_;
    if (!fill()) return Read::kEof;
    // fill may have moved the unread part to the front.
    scanned = pos_ + keep;
  }
}

bool Conn::ReadExact(std::string& out, size_t n) {
  out.clear();
  while (out.size() < n) {
    if (pos_ == buf_.size() && !fill()) return false;
    size_t take = std::min(n - out.size(), buf_.size() - pos_);
    out.append(buf_, pos_, take);
    pos_ += take;
  }
  return true;
}

bool Conn::WriteAll(std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void Conn::Shutdown() {
  if (!shut_.exchange(true)) ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace standin::kelvo
