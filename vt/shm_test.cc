#include "vt/shm.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "base/file.h"

namespace kelvo::vt {
namespace {

// The process id keeps concurrent test processes apart, and the counter keeps names within one
// process apart.
std::string uniqueName() {
  static std::atomic<int> n{0};
  return "/kelvo-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++);
}

// A shared-memory object holding `data`, removed when the fixture ends.
class ScopedObject {
 public:
  explicit ScopedObject(std::string_view data) : name_(uniqueName()) {
    // O_EXCL makes an existing object of the same name an error instead of silently reusing its
    // contents.
    int fd = ::shm_open(name_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(data.size())), 0);
    EXPECT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::close(fd);
  }
  ~ScopedObject() { ::shm_unlink(name_.c_str()); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// The directory iteration holds a descriptor of its own and counts it too. That extra one appears
// in both counts, so comparing them still works.
size_t openFds() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(ShmTest, OpenMissingEmptyAndTooLarge) {
  auto missing = Open(uniqueName(), 100);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "no such file or directory");
  EXPECT_EQ(base::ErrnoOf(missing.error()), ENOENT);

  ScopedObject empty("");
  auto e = Open(empty.name(), 100);
  ASSERT_TRUE(e) << e.error().Message();
  // An object of zero bytes opens without error although mmap refuses a zero length; the end of
  // data only shows at the first read.
  EXPECT_EQ(e->Size(), 0);
  char buf[4];
  auto r = e->Read(buf, sizeof buf);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(ErrEOF()));
  EXPECT_TRUE(e->Close());

  ScopedObject big("123456");
  // ScopedObject has already closed its own descriptor here, so a higher count afterwards means
  // that the refused Open kept one.
  size_t before = openFds();
  auto tl = Open(big.name(), 5);
  ASSERT_FALSE(tl);
  EXPECT_TRUE(tl.error().Is(ErrTooLarge()));
  EXPECT_EQ(tl.error().Message(), "the shared memory object is too large");
  EXPECT_EQ(openFds(), before);
  // The limit is inclusive: 6 bytes pass a limit of 6 and fail a limit of 5.
  EXPECT_TRUE(Open(big.name(), 6));
}

TEST(ShmTest, ReaderOperations) {
  ScopedObject obj("héllo");
  auto o = Open(obj.name(), 4096);
  ASSERT_TRUE(o);
  // The second character takes two bytes, so the offsets are h 0, é 1 to 2, l 3, l 4, o 5.
  EXPECT_EQ(o->Stat().st_size, 6);
  EXPECT_EQ(*o->ReadByte(), 'h');
  auto rune = o->ReadRune();
  ASSERT_TRUE(rune);
  EXPECT_EQ(rune->first, U'é');
  EXPECT_EQ(rune->second, 2u);
  EXPECT_TRUE(o->UnreadRune());
  // Only one step back is possible after a ReadRune. The position is then 1, which leaves 6 - 1 =
  // 5 bytes.
  EXPECT_FALSE(o->UnreadRune());
  EXPECT_EQ(o->Len(), 5u);
  char buf[16];
  EXPECT_EQ(*o->ReadAt(buf, 3, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "llo");
  // A read that starts inside the data but runs over its end returns a short count; offset 6
  // equals the size and is an error.
  EXPECT_EQ(*o->ReadAt(buf, 10, 4), 2u);
  EXPECT_FALSE(o->ReadAt(buf, 1, 6));
  EXPECT_EQ(*o->Seek(-2, SEEK_END), 4);
  std::string written;
  auto n = o->WriteTo([&](std::string_view s) -> base::Result<size_t> {
    written.append(s);
    return s.size();
  });
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2);
  EXPECT_EQ(written, "lo");
  EXPECT_FALSE(o->Seek(-1, SEEK_SET));
  // A guest's offset that overflows the position is refused and leaves the position alone.
  EXPECT_EQ(*o->Seek(3, SEEK_SET), 3);
  EXPECT_FALSE(o->Seek(INT64_MAX, SEEK_CUR));
  EXPECT_FALSE(o->Seek(INT64_MAX, SEEK_END));
  EXPECT_EQ(*o->Seek(0, SEEK_CUR), 3);
  // Past the end is allowed and reads nothing.
  EXPECT_EQ(*o->Seek(100, SEEK_SET), 100);
  EXPECT_EQ(o->Len(), 0u);
  EXPECT_FALSE(o->Read(buf, 1));
  EXPECT_EQ(*o->Seek(0, SEEK_SET), 0);
  EXPECT_FALSE(o->UnreadByte());

  ASSERT_TRUE(o->Close());
  auto after = o->Read(buf, 1);
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().Is(ErrEOF()));
  auto again = o->Close();
  ASSERT_FALSE(again);
  EXPECT_EQ(base::ErrnoOf(again.error()), EINVAL);
}

TEST(ShmTest, WrappersRejectZeroBytes) {
  // The length is passed explicitly because a view built from the bare literal would stop at the
  // zero byte.
  EXPECT_FALSE(shmOpen(std::string_view("/a\0b", 4), O_RDONLY, 0));
  EXPECT_FALSE(shmUnlink(std::string_view("/a\0b", 4)));
  auto gone = shmUnlink(uniqueName());
  ASSERT_FALSE(gone);
  EXPECT_EQ(base::ErrnoOf(gone.error()), ENOENT);
}

TEST(ShmTest, ProbeAndAvailable) {
  std::string name = uniqueName();
  EXPECT_TRUE(probe(name));
  // The probe leaves nothing behind.
  EXPECT_FALSE(shmOpen(name, O_RDONLY, 0));
  // A name already taken fails the exclusive create, and is left alone.
  ScopedObject taken("x");
  EXPECT_FALSE(probe(taken.name()));
  EXPECT_TRUE(Open(taken.name(), 10));
  EXPECT_TRUE(Available());
  EXPECT_TRUE(Available());
}

}  // namespace
}  // namespace kelvo::vt
