// Delta packages: an index of every entry of the new bundle, then per file its content
// deflated, nothing for a copy of an old file, or a patch of control, diff and extra streams.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <set>

#include "base/file.h"
#include "base/format.h"
#include "base/sha256.h"
#include "vexa/internal/update/confined.h"
#include "vexa/internal/update/strictjson.h"
#include "vexa/internal/update/update.h"

namespace vexa::update {

const base::Error& errDamagedDelta() {
  static const base::Error& e = *new base::Error("damaged delta update");
  return e;
}
const base::Error& errDamagedPatch() {
  static const base::Error& e = *new base::Error("damaged patch");
  return e;
}
const base::Error& errTooLong() {
  static const base::Error& e = *new base::Error("too long");
  return e;
}

namespace {

constexpr std::string_view magic = "vexa delta 1\n";
// Bounds the inflated index rather than its packed length, so a few packed bytes cannot fill the
// memory.
constexpr int64_t maxDeltaIndex = 16 << 20;
constexpr size_t step = 32768;

// Owns the descriptor handed to it. pread takes its own offset, so several inflaters can read
// different parts of one file without disturbing each other.
class fileReaderAt final : public ReaderAt {
 public:
  explicit fileReaderAt(int fd) : fd_(fd) {}
  ~fileReaderAt() override { ::close(fd_); }
  base::Result<size_t> ReadAt(char* buf, size_t n, int64_t off) override {
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::pread(fd_, buf + got, n - got, off + int64_t(got));
      if (r < 0) {
        if (errno == EINTR) continue;
        return base::Err(base::ErrnoErr(errno));
      }
      if (r == 0) break;
      got += size_t(r);
    }
    return got;
  }

 private:
  int fd_;
};

// Inflates a raw DEFLATE stream that lies in [off, end) of a ReaderAt.
class inflater {
 public:
  inflater(ReaderAt& r, int64_t off, int64_t end) : r_(r), off_(off), end_(end) {
    std::memset(&z_, 0, sizeof z_);
    // Minus 15 asks zlib for raw DEFLATE, which has no header and no checksum; file content that
    // is damaged but still inflates is left to the SHA-256 check in applyFile.
    ok_ = inflateInit2(&z_, -15) == Z_OK;
  }
  ~inflater() {
    if (ok_) inflateEnd(&z_);
  }
  // Up to n bytes; 0 at the end of the stream. A damaged or truncated stream is an error.
  base::Result<size_t> read(char* out, size_t n) {
    if (!ok_) return base::Err("inflate: cannot start");
    if (ended_ || n == 0) return size_t(0);
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = uInt(n);
    while (z_.avail_out > 0) {
      if (z_.avail_in == 0) {
        // Stops at end_, so a stream cannot run into the block behind it. With the range used up
        // want is 0, yet inflate is still called because it may hold output it has not handed out.
        size_t want = size_t(std::min<int64_t>(int64_t(in_.size()), end_ - off_));
        if (want > 0) {
          size_t got = TRY(r_.ReadAt(in_.data(), want, off_));
          off_ += int64_t(got);
          z_.next_in = reinterpret_cast<Bytef*>(in_.data());
          z_.avail_in = uInt(got);
        }
      }
      int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (rc == Z_BUF_ERROR && z_.avail_in == 0) {
        if (off_ >= end_) return base::Err("inflate: unexpected end of data");
        continue;
      }
      if (rc != Z_OK) return base::Err(std::string("inflate: ") + (z_.msg ? z_.msg : "damaged data"));
    }
    return n - z_.avail_out;
  }
  // Fills exactly n bytes, or says how many came before the stream ended.
  base::Result<size_t> full(char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
      size_t k = TRY(read(out + got, n - got));
      if (k == 0) break;
      got += k;
    }
    return got;
  }

 private:
  ReaderAt& r_;
  int64_t off_, end_;
  z_stream z_;
  bool ok_ = false;
  bool ended_ = false;
  std::vector<char> in_ = std::vector<char>(16384);
};

// Reads unsigned varints from an inflated stream through a small buffer.
class varintStream {
 public:
  explicit varintStream(inflater& in) : in_(in) {}
  // Seven bits per byte, lowest group first, the high bit meaning that more follow: AC 02 is 0x2C
  // + (2 << 7) = 300.
  base::Result<uint64_t> next() {
    uint64_t v = 0;
    for (int i = 0; i < 10; i++) {
      if (pos_ == len_) {
        len_ = TRY(in_.read(buf_, sizeof buf_));
        pos_ = 0;
        if (len_ == 0) return base::Err(errDamagedPatch());
      }
      uint8_t b = uint8_t(buf_[pos_++]);
      // Nine bytes carry 63 bits, so the tenth may add only the top bit.
      if (i == 9 && b > 1) return base::Err(errDamagedPatch());
      v |= uint64_t(b & 0x7f) << (7 * i);
      if (!(b & 0x80)) return v;
    }
    return base::Err(errDamagedPatch());
  }

 private:
  inflater& in_;
  char buf_[4096];
  size_t pos_ = 0, len_ = 0;
};

// Holds a folder (Dir), a link (Link set) or a file. For a file, an empty From means Data bytes of
// deflated content, From with Data 0 a plain copy, and From with Data above 0 a patch against the
// old file.
struct deltaEntry {
  std::string Path;
  bool Dir = false;
  std::string Link;
  uint32_t Mode = 0;
  int64_t Size = 0;
  std::string SHA256, From;
  // Length of the entry's block; its offset is not stored but is the sum of the blocks before it.
  int64_t Data = 0;
};

base::Status readEntry(const nlohmann::json& j, deltaEntry& e) {
  TRY(strictjson::field(j, "path", e.Path));
  TRY(strictjson::field(j, "dir", e.Dir));
  TRY(strictjson::field(j, "link", e.Link));
  TRY(strictjson::field(j, "mode", e.Mode));
  TRY(strictjson::field(j, "size", e.Size));
  TRY(strictjson::field(j, "sha256", e.SHA256));
  TRY(strictjson::field(j, "from", e.From));
  TRY(strictjson::field(j, "data", e.Data));
  return base::Ok();
}

base::Error madeWrong(const std::string& path) { return base::Errorf("the delta update made %s wrong", path); }

// An output with a byte budget over a file and a digest.
struct limitedOut {
  int fd = -1;
  int64_t left = 0;
  base::Sha256 hash;
  int64_t written = 0;
  base::Status write(std::string_view b) {
    // A piece that does not fit is refused whole, so neither the file nor the digest gets more
    // than the entry's Size.
    if (int64_t(b.size()) > left) return base::Err(errTooLong());
    if (int e = base::WriteAllFd(fd, b); e != 0) return base::Err(base::ErrnoErr(e));
    left -= int64_t(b.size());
    written += int64_t(b.size());
    hash.Write(b);
    return base::Ok();
  }
};

// dataOff is where this entry's block starts in r. Once the file is created, failures are kept in
// st instead of returned, so that control reaches the one close of fd.
base::Status applyFile(const deltaEntry& e, ReaderAt& r, int64_t dataOff, confinedRoot& oldRoot, confinedRoot& newRoot) {
  // Setuid, setgid and sticky bits are dropped and the owner's write bit is added: 0555 is asked
  // for as 0755.
  int fd = TRY(newRoot.createFile(e.Path, (e.Mode & 0777) | 0200));
  limitedOut out;
  out.fd = fd;
  out.left = e.Size;
  WriteFn w = [&](std::string_view b) { return out.write(b); };
  base::Status st = base::Ok();
  std::vector<char> buf(step);
  if (!e.From.empty()) {
    auto old = oldRoot.openFile(e.From);
    struct stat sb;
    if (!old) {
      st = base::Err(old.error());
    } else if (::fstat(*old, &sb) != 0 || !S_ISREG(sb.st_mode)) {
      ::close(*old);
      st = base::Err(base::Errorf("%s is not a file", e.From));
    } else {
      fileReaderAt oldFile(*old);
      if (e.Data > 0) {
        // The data block as a reader of its own, offsets from its start.
        struct window final : ReaderAt {
          ReaderAt& r;
          int64_t origin, length;
          window(ReaderAt& r, int64_t o, int64_t l) : r(r), origin(o), length(l) {}
          base::Result<size_t> ReadAt(char* p, size_t n, int64_t off) override {
            // Makes the block look like a whole file to Patch: reads at or past length give 0 and
            // longer ones are shortened, so the next entry's bytes stay out of reach.
            if (off >= length) return size_t(0);
            return r.ReadAt(p, size_t(std::min<int64_t>(int64_t(n), length - off)), origin + off);
          }
        } patch(r, dataOff, e.Data);
        st = Patch(w, e.Size, oldFile, sb.st_size, patch, e.Data);
      } else {
        for (int64_t off = 0;;) {
          auto n = oldFile.ReadAt(buf.data(), buf.size(), off);
          if (!n) {
            st = base::Err(n.error());
            break;
          }
          if (*n == 0) break;
          off += int64_t(*n);
          if (st = w(std::string_view(buf.data(), *n)); !st) break;
        }
      }
    }
  } else {
    inflater in(r, dataOff, dataOff + e.Data);
    for (;;) {
      auto n = in.read(buf.data(), buf.size());
      if (!n) {
        st = base::Err(n.error());
        break;
      }
      if (*n == 0) break;
      if (st = w(std::string_view(buf.data(), *n)); !st) break;
    }
  }
  // The result of close counts only when nothing failed earlier; a late write error can first show
  // up here.
  int closed = ::close(fd);
  if (st && closed != 0) st = base::Err(base::ErrnoErr(errno));
  if (!st) {
    // Wrong content is reported by path, while other errors, such as a full disk, keep their own
    // text.
    if (st.error().Is(errDamagedPatch()) || st.error().Is(errTooLong())) return base::Err(madeWrong(e.Path));
    return st;
  }
  // The budget rules out too many bytes, so only too few are tested for. The digest covers all
  // three ways of making the file, and so also catches an old file that was changed since it was
  // installed.
  if (out.written < e.Size || out.hash.HexSum() != e.SHA256) return base::Err(madeWrong(e.Path));
  return base::Ok();
}

}  // namespace

// Reads one varint per target and returns the bytes they took: 05 AC 02 with two targets gives 5
// and 300 and returns 3. On failure, targets before the bad number are already set.
std::optional<size_t> uvarints(std::string_view data, std::initializer_list<uint64_t*> targets) {
  size_t at = 0;
  for (uint64_t* t : targets) {
    uint64_t v = 0;
    bool done = false;
    for (int i = 0; i < 10 && at < data.size(); i++) {
      uint8_t b = uint8_t(data[at++]);
      if (i == 9 && b > 1) return std::nullopt;
      v |= uint64_t(b & 0x7f) << (7 * i);
      if (!(b & 0x80)) {
        done = true;
        break;
      }
    }
    if (!done) return std::nullopt;
    *t = v;
  }
  return at;
}

base::Result<std::unique_ptr<ReaderAt>> OpenReaderAt(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Err(base::PathErr("open", path, errno));
  return std::unique_ptr<ReaderAt>(std::make_unique<fileReaderAt>(fd));
}

// A patch starts with three varints: the block count and the packed lengths of control and diff;
// extra takes the rest. A block adds diff bytes to old bytes, then takes extra bytes as they are,
// then moves the old position. Output goes straight to w, so a failure can come after part of it
// is written.
base::Status Patch(const WriteFn& w, int64_t size, ReaderAt& old, int64_t oldSize, ReaderAt& patch, int64_t patchSize) {
  char head[30];
  size_t got = TRY(patch.ReadAt(head, size_t(std::min<int64_t>(30, patchSize)), 0));
  uint64_t blocks = 0, c = 0, d = 0;
  auto h = uvarints(std::string_view(head, got), {&blocks, &c, &d});
  if (!h || size < 0 || blocks > uint64_t(size) + 1) return base::Err(errDamagedPatch());
  int64_t H = int64_t(*h);
  // c is tested first so that the second subtraction cannot go below zero.
  if (c > uint64_t(patchSize - H) || d > uint64_t(patchSize - H - int64_t(c))) return base::Err(errDamagedPatch());
  inflater control(patch, H, H + int64_t(c));
  inflater diff(patch, H + int64_t(c), H + int64_t(c) + int64_t(d));
  inflater extra(patch, H + int64_t(c) + int64_t(d), patchSize);
  varintStream ctl(control);
  std::vector<char> a(step), b(step);
  int64_t p = 0;
  uint64_t owed = uint64_t(size);
  constexpr int64_t limit = int64_t(1) << 40;
  for (uint64_t i = 0; i < blocks; i++) {
    auto dl = ctl.next(), el = ctl.next(), sk = ctl.next();
    if (!dl || !el || !sk) return base::Err(errDamagedPatch());
    // Written with a subtraction because *dl + *el could wrap around.
    if (*dl > owed || *el > owed - *dl) return base::Err(errDamagedPatch());
    // Zigzag decoding: 4 gives 2, and 3 gives 1 ^ -1 = -2.
    int64_t seek = int64_t(*sk >> 1) ^ -int64_t(*sk & 1);
    for (uint64_t left = *dl; left > 0;) {
      size_t n = size_t(std::min<uint64_t>(left, step));
      auto k = diff.full(a.data(), n);
      if (!k) return base::Err(errDamagedPatch());
      if (*k < n) return base::Err(errDamagedPatch());
      // Where the old file has no byte, zero is added and the diff byte stands as it is. b still
      // holds the previous piece, so it must be cleared.
      std::fill(b.begin(), b.begin() + ptrdiff_t(n), 0);
      // p may lie outside the old file. With p = -2, n = 5 and oldSize = 100 the range is 0 to 3,
      // read into b[2] to b[4].
      int64_t from = std::max<int64_t>(p, 0), to = std::min<int64_t>(oldSize, p + int64_t(n));
      if (to > from) TRY(old.ReadAt(b.data() + (from - p), size_t(to - from), from));
      // Sums wrap at 256: 250 + 10 gives 4.
      for (size_t j = 0; j < n; j++) a[j] = char(uint8_t(a[j]) + uint8_t(b[j]));
      TRY(w(std::string_view(a.data(), n)));
      p += int64_t(n);
      left -= n;
    }
    for (uint64_t left = *el; left > 0;) {
      size_t n = size_t(std::min<uint64_t>(left, step));
      auto k = extra.full(a.data(), n);
      if (!k) return base::Err(k.error());
      if (*k < n) return base::Err(errDamagedPatch());
      TRY(w(std::string_view(a.data(), n)));
      left -= n;
    }
    owed -= *dl + *el;
    p += seek;
    if (p < -limit || p > limit) return base::Err(errDamagedPatch());
  }
  if (owed != 0) return base::Err(errDamagedPatch());
  return base::Ok();
}

// Checks the header, the index and the whole entry list, then creates newDir and fills it in index
// order. newDir must not exist yet; after a later failure it stays behind partly filled.
base::Status ApplyDelta(ReaderAt& r, int64_t size, const std::string& from, const std::string& to,
                        const std::string& oldDir, const std::string& newDir) {
  // Room for 13 bytes of magic and a varint of at most 10.
  char head[23];
  size_t got = TRY(r.ReadAt(head, size_t(std::min<int64_t>(size, 23)), 0));
  if (got < magic.size() || std::string_view(head, magic.size()) != magic) return base::Err("not a delta update");
  uint64_t indexLen = 0;
  auto used = uvarints(std::string_view(head + magic.size(), got - magic.size()), {&indexLen});
  int64_t indexOff = int64_t(magic.size()) + (used ? int64_t(*used) : 0);
  if (!used || indexLen > uint64_t(size - indexOff)) return base::Err(errDamagedDelta());

  std::string index;
  {
    inflater in(r, indexOff, indexOff + int64_t(indexLen));
    std::vector<char> buf(65536);
    for (;;) {
      auto n = in.read(buf.data(), buf.size());
      if (!n) return base::Err(errDamagedDelta());
      if (*n == 0) break;
      index.append(buf.data(), *n);
      if (int64_t(index.size()) > maxDeltaIndex) return base::Err(errDamagedDelta());
    }
  }
  auto j = strictjson::parse(index);
  if (!j || !j->is_object()) return base::Err(errDamagedDelta());
  std::string idxFrom, idxTo;
  std::vector<deltaEntry> entries;
  if (!strictjson::field(*j, "from", idxFrom) || !strictjson::field(*j, "version", idxTo) ||
      !strictjson::list(*j, "entries", entries, readEntry)) {
    return base::Err(errDamagedDelta());
  }
  if (idxFrom != from || idxTo != to) {
    return base::Err(base::Errorf("the delta updates %s to %s, not %s to %s", idxFrom, idxTo, from, to));
  }

  // Everything is checked before anything is written.
  int64_t end = indexOff + int64_t(indexLen);
  std::set<std::string> seen;
  for (const auto& e : entries) {
    // end already includes the blocks of earlier entries, so Data is held against what is left of
    // the package and adding it cannot overflow.
    bool ok = validRel(e.Path) && seen.insert(e.Path).second && e.Size >= 0 && e.Data >= 0 && e.Data <= size - end &&
              !(e.Dir && !e.Link.empty()) && (e.From.empty() || validRel(e.From));
    bool special = e.Dir || !e.Link.empty();
    if (special && (e.Size != 0 || e.Data != 0 || !e.From.empty())) ok = false;
    // Even an empty file deflates to a few bytes, so a file needs either a block or an old source.
    if (!special && e.From.empty() && e.Data == 0) ok = false;
    if (!ok) return base::Err(errDamagedDelta());
    if (!e.Link.empty()) {
      auto slash = e.Path.rfind('/');
      std::string folder = slash == std::string::npos ? "" : e.Path.substr(0, slash);
      // Resolved as text from the link's own folder: a/b/l with target ../c gives a/c and passes,
      // while ../../../x gives ../x and is refused. A result of "." is the root itself.
      std::string joined = cleanPath(folder.empty() ? e.Link : folder + "/" + e.Link);
      if (e.Link.front() == '/' || !(joined == "." || validRel(joined))) {
        return base::Err(base::Errorf("delta update link %q points outside the app", e.Path));
      }
    }
    end += e.Data;
  }
  // The blocks must fill the package exactly, with no bytes left over.
  if (end != size) return base::Err(errDamagedDelta());

  if (::mkdir(newDir.c_str(), 0755) != 0) return base::Err(base::PathErr("mkdir", newDir, errno));
  confinedRoot oldRoot, newRoot;
  TRY(oldRoot.open(oldDir, false));
  TRY(newRoot.open(newDir, false));
  // Blocks lie in entry order, so this offset moves on by Data after each file; folders and links
  // were checked to have none.
  int64_t dataOff = indexOff + int64_t(indexLen);
  for (const auto& e : entries) {
    if (e.Dir) {
      int fd = TRY(newRoot.dirs(e.Path));
      ::close(fd);
    } else if (!e.Link.empty()) {
      TRY(newRoot.symlink(e.Path, e.Link));
    } else {
      TRY(applyFile(e, r, dataOff, oldRoot, newRoot));
      dataOff += e.Data;
    }
  }
  return base::Ok();
}

}  // namespace vexa::update
