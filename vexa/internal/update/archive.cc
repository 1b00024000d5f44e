// Unpacking a full update package: a gzip-compressed tar archive, read with libarchive and
// written by our own confined code.

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <vector>

#include "base/file.h"
#include "base/format.h"
#include "vexa/internal/update/confined.h"
#include "vexa/internal/update/update.h"

namespace vexa::update {

namespace {

// What one package may unpack to: far beyond any real application, short of filling a disk.
constexpr int64_t maxExtracted = int64_t(8) << 30;
// Bounds what the byte limit does not count, such as empty files, folders and links.
constexpr int64_t maxEntries = 200000;

// State shared with the read callback. err keeps the reader's own error, which libarchive could
// only carry as text; buf must live on between calls because libarchive reads from it directly.
struct source {
  Reader* r = nullptr;
  std::vector<char> buf = std::vector<char>(64 * 1024);
  std::optional<base::Error> err;
};

// libarchive takes 0 as the end of the input and a negative count as failure.
la_ssize_t readCallback(struct archive* a, void* data, const void** out) {
  auto* s = static_cast<source*>(data);
  auto n = s->r->Read(s->buf.data(), s->buf.size());
  if (!n) {
    s->err = n.error();
    archive_set_error(a, EIO, "%s", n.error().Message().c_str());
    return -1;
  }
  *out = s->buf.data();
  return la_ssize_t(*n);
}

// The reader's error comes first, as libarchive's message would only be a consequence of it.
base::Error archiveError(struct archive* a, const source& s) {
  if (s.err) return *s.err;
  const char* msg = archive_error_string(a);
  return base::Error(std::string("update archive: ") + (msg ? msg : "unreadable"));
}

}  // namespace

// Writes entries as they are read, so a failure part way leaves the earlier ones in dir. Files and
// links must not exist yet, which also makes a repeated file entry fail, while existing folders
// are accepted.
base::Status ExtractArchive(Reader& r, const std::string& dir) {
  source src;
  src.r = &r;
  struct archive* a = archive_read_new();
  // Frees the archive on every return, and before src, which is declared earlier and which the
  // callback uses.
  struct closer {
    struct archive* a;
    ~closer() { archive_read_free(a); }
  } closed{a};
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  // A package is one gzip stream around a tar: libarchive would also take a bare tar, or a
  // tar behind several gzip layers.
  auto oneGzip = [&] { return archive_filter_count(a) == 2 && archive_filter_code(a, 0) == ARCHIVE_FILTER_GZIP; };
  if (archive_read_open(a, &src, nullptr, readCallback, nullptr) != ARCHIVE_OK) {
    if (!src.err && !oneGzip()) return base::Err("gzip: invalid header");
    return base::Err(archiveError(a, src));
  }
  // The count includes libarchive's innermost pass-through filter: a bare tar gives 1, one gzip
  // layer 2, two layers 3. It is known only once the archive has been opened.
  if (!oneGzip()) return base::Err("gzip: invalid header");
  confinedRoot root;
  bool opened = false;
  int64_t written = 0, entries = 0;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    struct archive_entry* e = nullptr;
    int rc = archive_read_next_header(a, &e);
    if (rc == ARCHIVE_EOF) return base::Ok();
    // After a warning the entry can still be used, so only worse results stop the work.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return base::Err(archiveError(a, src));
    if (++entries > maxEntries) return base::Err("update archive: too many entries");
    std::string stored = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
    // Cleaned first, so that harmless spellings such as "a//b" pass; the error message shows the
    // name as stored.
    std::string name = cleanPath(stored);
    if (!validRel(name)) return base::Err(base::Errorf("invalid path in update archive: %q", stored));
    // Opened at the first valid name, so an archive that is empty or fails earlier does not create
    // dir.
    if (!opened) {
      TRY(root.open(dir, true));
      opened = true;
    }
    // A hard link would tie the new app to a file chosen by the package: refused.
    if (archive_entry_hardlink(e) != nullptr) {
      return base::Err(base::Errorf("unsupported entry in update archive: %q", stored));
    }
    switch (archive_entry_filetype(e)) {
      case AE_IFREG: {
        // Drops the setuid, setgid and sticky bits and lets the owner write: 04555 becomes 0755.
        // The process umask still applies.
        mode_t mode = (archive_entry_perm(e) & 0777) | 0200;
        int fd = TRY(root.createFile(name, mode));
        std::optional<base::Error> err;
        for (;;) {
          la_ssize_t n = archive_read_data(a, buf.data(), buf.size());
          if (n < 0) {
            err = archiveError(a, src);
            break;
          }
          if (n == 0) break;
          // Totalled over all files and checked before writing, so the block that crosses the
          // limit never reaches the disk.
          written += n;
          if (written > maxExtracted) {
            err = base::Error("update archive: unpacks to more than 8 GiB");
            break;
          }
          if (int w = base::WriteAllFd(fd, std::string_view(buf.data(), size_t(n))); w != 0) {
            err = base::PathErr("write", name, w);
            break;
          }
        }
        // Errors inside the loop are held in err rather than returned, so the descriptor is closed
        // on those paths too. close itself can report a late write failure.
        int closedFd = ::close(fd);
        if (err) return base::Err(*err);
        if (closedFd != 0) return base::Err(base::PathErr("close", name, errno));
        break;
      }
      case AE_IFLNK: {
        std::string target = archive_entry_symlink(e) ? archive_entry_symlink(e) : "";
        auto slash = name.rfind('/');
        std::string folder = slash == std::string::npos ? "" : name.substr(0, slash);
        // The target counts from the link's own folder: for "a/b/l", "../c" becomes "a/c" and is
        // accepted, while "../../../x" becomes "../x" and is refused. A target that comes out as
        // "." is the root itself and is allowed.
        std::string joined = cleanPath(folder.empty() ? target : folder + "/" + target);
        if (target.empty() || target.front() == '/' || !(joined == "." || validRel(joined))) {
          return base::Err(base::Errorf("update archive link %q points outside the app", stored));
        }
        TRY(root.symlink(name, target));
        break;
      }
      case AE_IFDIR: {
        // The stored permissions are not used; dirs makes each missing folder with 0755 and
        // returns a descriptor that has to be closed here.
        int fd = TRY(root.dirs(name));
        ::close(fd);
        break;
      }
      default:
        return base::Err(base::Errorf("unsupported entry in update archive: %q", stored));
    }
  }
}

}  // namespace vexa::update
