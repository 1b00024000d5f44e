/*
 * Opens named POSIX shared memory objects read-only, reads them through a cursor, and finds out
 * whether the system supports them. Open gives an Object its descriptor and mapping, which the
 * Object owns until Close or release. data_ is a view of the mapped bytes. The sequential reads
 * share pos_, the next byte to read, and prev_rune_, the start of the rune just read or -1 when
 * there is none to take back. probe runs the whole path once, from creating a name to finding it
 * gone.
 */
#include "vt/shm.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "base/file.h"
#include "base/once.h"
#include "base/utf8.h"

namespace kelvo::vt {
namespace {

base::Error errorOf(int errnum) { return base::ErrnoErr(errnum); }

}  // namespace

const base::Error& ErrTooLarge() {
  // Allocated once and never freed, so the reference stays valid even while static objects are
  // destroyed at exit.
  static const base::Error* e = new base::Error("the shared memory object is too large");
  return *e;
}

const base::Error& ErrEOF() {
  static const base::Error* e = new base::Error("EOF", "eof");
  return *e;
}

// Through libc, not by call number: Linux has no shm_open or shm_unlink system call (libc
// opens and removes the name under /dev/shm), and 266 and 267 are other calls here. The
// descriptor is not inherited by the programs the process starts.
base::Result<int> shmOpen(std::string_view name, int flags, mode_t mode) {
  // c_str() would end at an embedded NUL, so "/a\0b" would silently open "/a". Such names are
  // refused with EINVAL.
  if (name.find('\0') != std::string_view::npos) return base::Err(errorOf(EINVAL));
  std::string n(name);
  int fd = ::shm_open(n.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) return base::Err(errorOf(errno));
  return fd;
}

base::Status shmUnlink(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return base::Err(errorOf(EINVAL));
  std::string n(name);
  if (::shm_unlink(n.c_str()) != 0) return base::Err(errorOf(errno));
  return base::Ok();
}

// The assignment calls release() on this object first, so fd_ and map_ must already hold their
// empty values, -1 and null.
Object::Object(Object&& o) noexcept { *this = std::move(o); }

Object& Object::operator=(Object&& o) noexcept {
  if (this != &o) {
    release();
    // The source is left empty, with -1 and null, so its destructor neither closes the descriptor
    // nor unmaps the memory a second time.
    fd_ = std::exchange(o.fd_, -1);
    info_ = o.info_;
    map_ = std::exchange(o.map_, nullptr);
    map_len_ = std::exchange(o.map_len_, 0);
    data_ = std::exchange(o.data_, {});
    pos_ = std::exchange(o.pos_, 0);
    prev_rune_ = std::exchange(o.prev_rune_, -1);
  }
  return *this;
}

Object::~Object() { release(); }

void Object::release() {
  if (map_ != nullptr) ::munmap(map_, map_len_);
  map_ = nullptr;
  map_len_ = 0;
  data_ = {};
  pos_ = 0;
  prev_rune_ = -1;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Does the work of release() but reports errors. A second call gives EINVAL, because fd_ is
// already -1.
base::Status Object::Close() {
  if (fd_ < 0) return base::Err(errorOf(EINVAL));
  if (map_ != nullptr) ::munmap(map_, map_len_);
  map_ = nullptr;
  map_len_ = 0;
  Reset({});
  int rc = ::close(fd_);
  // Cleared even when close fails, so the destructor won't close a number that may by then belong
  // to another file.
  fd_ = -1;
  if (rc != 0) return base::Err(errorOf(errno));
  return base::Ok();
}

base::Result<Object> Open(std::string_view name, int64_t limit) {
  int fd = TRY(shmOpen(name, O_RDONLY, 0));
  Object o;
  o.fd_ = fd;
  if (::fstat(fd, &o.info_) != 0) return base::Err(errorOf(errno));  // o closes fd
  // A size equal to the limit passes; probe relies on this when it opens one page with a limit of
  // one page.
  if (o.info_.st_size > limit) return base::Err(ErrTooLarge());
  // mmap refuses a length of 0, so an empty object stays unmapped and its first read gives EOF.
  if (o.info_.st_size > 0) {
    size_t len = static_cast<size_t>(o.info_.st_size);
    void* p = ::mmap(nullptr, len, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return base::Err(errorOf(errno));
    o.map_ = p;
    o.map_len_ = len;
    o.data_ = std::string_view(static_cast<const char*>(p), len);
  }
  return o;
}

// Returns fewer bytes than asked near the end: with 3 left and n = 8 it gives 3, and the next call
// gives EOF.
base::Result<size_t> Object::Read(char* buf, size_t n) {
  if (pos_ >= data_.size()) return base::Err(ErrEOF());
  prev_rune_ = -1;
  size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

// Leaves pos_ and prev_rune_ alone, so it can be mixed with the sequential reads.
base::Result<size_t> Object::ReadAt(char* buf, size_t n, int64_t off) const {
  if (off < 0) return base::Err("shm: negative offset");
  if (static_cast<uint64_t>(off) >= data_.size()) return base::Err(ErrEOF());
  size_t start = static_cast<size_t>(off);
  size_t k = std::min(n, data_.size() - start);
  std::memcpy(buf, data_.data() + start, k);
  return k;
}

base::Result<uint8_t> Object::ReadByte() {
  prev_rune_ = -1;
  if (pos_ >= data_.size()) return base::Err(ErrEOF());
  return static_cast<uint8_t>(data_[pos_++]);
}

base::Status Object::UnreadByte() {
  if (pos_ == 0) return base::Err("shm: at beginning of data");
  prev_rune_ = -1;
  --pos_;
  return base::Ok();
}

base::Result<std::pair<char32_t, size_t>> Object::ReadRune() {
  if (pos_ >= data_.size()) {
    prev_rune_ = -1;
    return base::Err(ErrEOF());
  }
  // Stored before pos_ moves, so that UnreadRune can go back over the whole rune, whatever its
  // length.
  prev_rune_ = static_cast<int>(pos_);
  auto d = base::utf8::Decode(data_.substr(pos_));
  pos_ += d.size;
  return std::pair<char32_t, size_t>{d.rune, d.size};
}

base::Status Object::UnreadRune() {
  if (prev_rune_ < 0) return base::Err("shm: previous operation was not a successful ReadRune");
  pos_ = static_cast<size_t>(prev_rune_);
  prev_rune_ = -1;
  return base::Ok();
}

// A place past the end is allowed: reads then give EOF and Len() gives 0. From SEEK_END, -5 on 20
// bytes gives 15.
base::Result<int64_t> Object::Seek(int64_t offset, int whence) {
  prev_rune_ = -1;
  int64_t origin = 0;
  switch (whence) {
    case SEEK_SET: break;
    case SEEK_CUR: origin = static_cast<int64_t>(pos_); break;
    case SEEK_END: origin = static_cast<int64_t>(data_.size()); break;
    default: return base::Err("shm: invalid whence");
  }
  // The offset comes from the guest: a sum past the integer range is refused, not wrapped.
  int64_t abs = 0;
  if (__builtin_add_overflow(origin, offset, &abs)) return base::Err("shm: seek position out of range");
  if (abs < 0) return base::Err("shm: negative position");
  pos_ = static_cast<size_t>(abs);
  return abs;
}

size_t Object::Len() const { return pos_ >= data_.size() ? 0 : data_.size() - pos_; }

// Changes only the view and the cursor. The mapping stays until Close, and the new data must
// outlive its use here.
void Object::Reset(std::string_view data) {
  data_ = data;
  pos_ = 0;
  prev_rune_ = -1;
}

base::Result<int64_t> Object::WriteTo(
    const std::function<base::Result<size_t>(std::string_view)>& w) {
  prev_rune_ = -1;
  if (pos_ >= data_.size()) return int64_t{0};
  std::string_view rest = data_.substr(pos_);
  size_t n = TRY(w(rest));
  if (n > rest.size()) return base::Err("shm: invalid write count");
  // Counts a partial write before reporting it: if w takes 4 of 10 bytes, the caller gets "short
  // write" and the next call starts at the remaining 6.
  pos_ += n;
  if (n != rest.size()) return base::Err("short write");
  return static_cast<int64_t>(n);
}

bool probe(const std::string& name) {
  // A kernel that refuses the call with SIGSYS must not end the process.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // The signal setting belongs to the whole process, so the guard below puts the old one back on
  // every return path.
  bool restore = ::sigaction(SIGSYS, &ignore, &old) == 0;
  struct Restore {
    bool on;
    struct sigaction* old;
    ~Restore() {
      if (on) ::sigaction(SIGSYS, old, nullptr);
    }
  } restoreGuard{restore, &old};

  // O_EXCL makes an existing name a failure, so the probe never writes to or removes an object it
  // didn't create.
  auto fd = shmOpen(name, O_RDWR | O_CREAT | O_EXCL, 0600);
  if (!fd) return false;
  struct Cleanup {
    int fd;
    const std::string& name;
    ~Cleanup() {
      ::close(fd);
      (void)shmUnlink(name);
    }
  } cleanup{*fd, name};

  long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) page = 4096;
  if (::ftruncate(*fd, page) != 0) return false;
  void* p = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0);
  if (p == MAP_FAILED) return false;
  std::memcpy(p, "kelvo", 5);
  ::munmap(p, static_cast<size_t>(page));

  {
    auto obj = Open(name, page);
    if (!obj) return false;
    char buf[5];
    size_t got = 0;
    // Read gives at least one byte or an error here, so the loop always ends.
    while (got < sizeof buf) {
      auto n = obj->Read(buf + got, sizeof buf - got);
      if (!n) return false;
      got += *n;
    }
    if (std::memcmp(buf, "kelvo", 5) != 0) return false;
  }

  // Unlinked here to test removal itself: opening the name again must fail with exactly ENOENT.
  // Cleanup then tries once more and ignores the result.
  if (!shmUnlink(name)) return false;
  auto again = shmOpen(name, O_RDONLY, 0);
  if (again) {
    ::close(*again);
    return false;
  }
  return base::ErrnoOf(again.error()) == ENOENT;
}

bool Available() {
  // The process id keeps two processes probing at the same time from colliding on one name.
  static base::LazyBool available([] { return probe("/kelvo-p-" + std::to_string(::getpid())); });
  return available.Get();
}

}  // namespace kelvo::vt
