/*
 * Fills a preview result with archive listings, indented JSON, file details or the first bytes of
 * a file, and cuts GIF data after a number of frames. For archives, previewArchive chooses by
 * extension: a zip goes through previewZipEnd to find the central directory and then header by
 * header through a zipReader, while a tar is pulled by libarchive from a tarSource that undoes
 * gzip itself. Both ways end in an ArchiveListing, which is turned into JSON values at one place.
 * previewArchive and previewFormatJSON leave the result untouched when they return false.
 */
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>

#include <chrono>
#include <cstring>

#include "base/base64.h"
#include "base/filepath.h"
#include "base/json.h"
#include "base/textutil.h"
#include "internal/gitstate/gitstate.h"
#include "internal/review/review.h"
#include "internal/session/preview_internal.h"

namespace kelvo::session {

using namespace preview_internal;

// Looks at the name only, in any letter case. The gzip magic is tested later, in previewArchive.
bool previewIsArchive(std::string_view path) {
  std::string p = base::text::ToLowerASCII(path);
  return p.ends_with(".tar") || p.ends_with(".tar.gz") || p.ends_with(".tgz") || p.ends_with(".zip");
}

// The limit counts bytes, with the three dots included. The cut steps back over UTF-8 continuation
// bytes: if it would fall on the A9 of C3 A9, it moves to the C3 and the character is dropped
// whole.
std::string previewCutName(std::string name) {
  if (name.size() <= previewArchiveName) return name;
  size_t i = previewArchiveName - 3;
  while (i > 0 && (static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) --i;
  name.resize(i);
  name += "...";
  return name;
}

namespace {

// The tar stream: the file as it is or through gzip, cut after previewArchiveBytes.
struct tarSource {
  int fd = -1;
  bool gzip = false;
  // fileOff is the next position to read in the file, while produced counts the tar bytes handed
  // on. With gzip the two differ, and the cap applies to produced, so a small file that inflates
  // to a huge one still stops.
  int64_t fileOff = 0;
  int64_t produced = 0;
  z_stream z{};
  // Set only after inflateInit2 succeeded, so that the destructor ends a stream that exists. The
  // descriptor is not closed here; it stays with the caller.
  bool zOpen = false;
  bool zEnd = false;
  std::vector<unsigned char> in = std::vector<unsigned char>(65536);
  std::vector<unsigned char> out = std::vector<unsigned char>(65536);
  std::string error;
  // The listing's deadline: a long entry is skipped inside one header read, so the stream
  // itself stops once it passes.
  const childproc::Context* ctx = nullptr;

  // Leaves the error text behind, so that the -1 from next has a message for tarRead. Without a
  // context the stream has no deadline.
  bool expired() {
    if (ctx == nullptr || !ctx->Done()) return false;
    error = "context deadline exceeded";
    return true;
  }

  // A plain tar skips entry data without reading it; the skipped bytes count as read.
  int64_t skip(int64_t request) {
    // On 0 libarchive falls back to ordinary reads. Gzip data has to be inflated to be passed
    // over, and after the deadline the following read is the one that reports the error.
    if (gzip || request <= 0 || expired()) return 0;
    // Never past the end of the file, so that a cut archive still reads as cut.
    struct stat st;
    if (::fstat(fd, &st) != 0) return 0;
    // Example, far below the cap: with a 1000-byte file, fileOff 600 and a request of 512, only
    // 400 bytes are skipped. The next read then gives 0 in the middle of an entry, and libarchive
    // sees a cut archive.
    int64_t n = std::min({request, previewArchiveBytes - produced, st.st_size - fileOff});
    if (n <= 0) return 0;
    fileOff += n;
    produced += n;
    return n;
  }

  ~tarSource() {
    if (zOpen) inflateEnd(&z);
  }

  // Bytes read into out; 0 at the end, -1 on error.
  ssize_t next() {
    if (expired()) return -1;
    int64_t room = previewArchiveBytes - produced;
    // Reaching the cap looks like the end of the file to libarchive.
    if (room <= 0) return 0;
    size_t want = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(out.size())));
    if (!gzip) {
      ssize_t n = ::pread(fd, out.data(), want, fileOff);
      if (n < 0) {
        error = std::strerror(errno);
        return -1;
      }
      fileOff += n;
      produced += n;
      return n;
    }
    if (zEnd) return 0;
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(want);
    // inflate can use up input, such as the gzip header, without giving any output. Returning 0
    // then would read as the end of the stream, so the loop goes on until there is at least one
    // byte.
    while (z.avail_out == want) {
      // Refilled only when empty, because next_in points into this buffer and unread input would
      // be overwritten.
      if (z.avail_in == 0) {
        ssize_t n = ::pread(fd, in.data(), in.size(), fileOff);
        if (n < 0) {
          error = std::strerror(errno);
          return -1;
        }
        // The file ended before the gzip stream did, which is an error and not a normal end.
        if (n == 0) {
          error = "unexpected end of gzip data";
          return -1;
        }
        fileOff += n;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
      }
      int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        zEnd = true;
        break;
      }
      if (rc != Z_OK) {
        error = z.msg ? z.msg : "gzip: invalid data";
        return -1;
      }
    }
    ssize_t got = static_cast<ssize_t>(want - z.avail_out);
    produced += got;
    return got;
  }
};

// Hands libarchive a pointer into the source's own buffer, which holds until the next call
// overwrites it. The error text is copied into the archive, where previewTar picks it up with
// archive_error_string.
la_ssize_t tarRead(struct archive* a, void* data, const void** buf) {
  auto* s = static_cast<tarSource*>(data);
  ssize_t n = s->next();
  if (n < 0) {
    archive_set_error(a, EIO, "%s", s->error.c_str());
    return -1;
  }
  *buf = s->out.data();
  return n;
}

la_int64_t tarSkip(struct archive*, void* data, la_int64_t request) {
  return static_cast<tarSource*>(data)->skip(request);
}

// Walks from header to header and lets libarchive pass over the data between them. Entries read
// before an error are kept, so a damaged tar can still give a partial list.
ArchiveListing previewTar(const childproc::Context& ctx, tarSource& src) {
  ArchiveListing out;
  src.ctx = &ctx;
  struct archive* a = archive_read_new();
  // No decompression filter is registered, so libarchive gets plain tar bytes only, and the byte
  // cap and deadline in tarSource cover the inflated data.
  archive_read_support_format_tar(a);
  archive_read_support_format_gnutar(a);
  archive_read_set_skip_callback(a, tarSkip);
  if (archive_read_open(a, &src, nullptr, tarRead, nullptr) != ARCHIVE_OK) {
    out.err = base::Error(archive_error_string(a) ? archive_error_string(a) : "tar: cannot read");
    archive_read_free(a);
    return out;
  }
  while (true) {
    // Tested before the next header is read, so the loop stops here without knowing whether more
    // entries follow.
    if (static_cast<int64_t>(out.entries.size()) >= previewArchiveItems || ctx.Done()) {
      out.capped = true;
      break;
    }
    struct archive_entry* e = nullptr;
    int rc = archive_read_next_header(a, &e);
    if (rc == ARCHIVE_EOF) break;
    // A warning still comes with a usable entry; only the results below it end the listing.
    if (rc < ARCHIVE_WARN) {
      const char* msg = archive_error_string(a);
      out.err = base::Error(msg ? msg : "tar: bad header");
      out.capped = true;
      break;
    }
    // The entry belongs to the archive and is reused by the next header call, so its values are
    // copied out now. The name can be null.
    const char* name = archive_entry_pathname(e);
    PreviewArchiveEntry entry;
    entry.name = previewCutName(name ? name : "");
    entry.size = archive_entry_size(e);
    entry.dir = archive_entry_filetype(e) == AE_IFDIR;
    out.entries.push_back(std::move(entry));
  }
  archive_read_free(a);
  return out;
}

// Reads n bytes, at most 8, with the low byte first: 14 03 gives v = 0x03 and then 0x0314.
uint64_t le(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// A reader over the central directory through one 64 KiB buffer.
struct zipReader {
  // off is where the next refill starts, not where the reader stands; the reader stands at pos
  // inside buf. An empty buf with pos 0 makes the first read fill it.
  int fd;
  int64_t off;
  std::string buf;
  size_t pos = 0;
  // Fills out with n bytes; false with eof set at a short read.
  bool read(size_t n, std::string& out, bool& eof, std::optional<base::Error>& err) {
    out.clear();
    // One request may span several refills. A request for 0 bytes succeeds without touching the
    // file, which records with no extra field or comment need.
    while (out.size() < n) {
      if (pos == buf.size()) {
        auto r = readAt(fd, off, previewZipBuf);
        if (!r) {
          err = r.error();
          return false;
        }
        if (r->empty()) {
          eof = true;
          return false;
        }
        off += static_cast<int64_t>(r->size());
        buf = std::move(*r);
        pos = 0;
      }
      size_t take = std::min(n - out.size(), buf.size() - pos);
      out.append(buf, pos, take);
      pos += take;
    }
    return true;
  }
};

struct zipHeader {
  PreviewArchiveEntry entry;
};

// kFormat and kEOF are also how a sound directory ends, so previewZip checks the record count
// before it calls them errors. kOther is a failed read.
enum class zipErr { kNone, kFormat, kEOF, kOther };

// Reads the fixed 46 bytes and then the name, extra field and comment, so that on success the
// reader stands at the next record.
zipErr previewZipHeader(zipReader& r, PreviewArchiveEntry& entry, std::optional<base::Error>& err) {
  std::string h;
  bool eof = false;
  if (!r.read(46, h, eof, err)) return eof ? zipErr::kEOF : zipErr::kOther;
  auto* b = reinterpret_cast<const unsigned char*>(h.data());
  if (le(b, 4) != 0x02014B50) return zipErr::kFormat;
  unsigned madeBy = static_cast<unsigned>(le(b + 4, 2));
  // The compressed size and the offset do not reach the entry. They are needed to tell which
  // values the ZIP64 field holds.
  uint64_t csize = le(b + 20, 4), usize = le(b + 24, 4);
  size_t nameLen = le(b + 28, 2), extraLen = le(b + 30, 2), commentLen = le(b + 32, 2);
  uint32_t ext = static_cast<uint32_t>(le(b + 38, 4));
  uint64_t offset = le(b + 42, 4);
  std::string name, extra, comment;
  if (!r.read(nameLen, name, eof, err) || !r.read(extraLen, extra, eof, err) ||
      !r.read(commentLen, comment, eof, err)) {
    return eof ? zipErr::kEOF : zipErr::kOther;
  }
  auto* x = reinterpret_cast<const unsigned char*>(extra.data());
  size_t i = 0;
  // i never passes extra.size(), because sz is tested against what is left, so the unsigned
  // subtraction cannot wrap.
  while (extra.size() - i >= 4) {
    unsigned tag = static_cast<unsigned>(le(x + i, 2));
    size_t sz = le(x + i + 2, 2);
    i += 4;
    if (sz > extra.size() - i) break;
    if (tag == 0x0001) {
      size_t j = i, end = i + sz;
      // The ZIP64 field holds only the values whose 32-bit form is 0xFFFFFFFF, in this order. With
      // just the uncompressed size marked, the first 8 bytes are that size and nothing else is
      // taken.
      for (uint64_t* field : {&usize, &csize, &offset}) {
        if (*field != 0xFFFFFFFF) continue;
        if (end - j < 8) return zipErr::kFormat;
        *field = le(x + j, 8);
        j += 8;
      }
    }
    i += sz;
  }
  entry.name = previewCutName(std::move(name));
  entry.size = usize > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(usize);
  unsigned sys = madeBy >> 8;
  // The high byte of madeBy tells how to read the attributes: DOS-like systems (0, 11, 14) use bit
  // 0x10, Unix and macOS (3, 19) keep the mode in the high half. For 0x41ED0000 that half is
  // 0x41ED, and masked with 0xF000 it gives 0x4000, a folder.
  entry.dir = entry.name.ends_with("/") || ((sys == 0 || sys == 11 || sys == 14) && (ext & 0x10)) ||
              ((sys == 3 || sys == 19) && ((ext >> 16) & 0xF000) == 0x4000);
  return zipErr::kNone;
}

// base is the number of bytes in front of the archive, to be added to stored offsets; dirOff is
// the stored offset of the directory, and records is the stated count.
struct zipEnd {
  uint64_t records = 0;
  int64_t base = 0;
  int64_t dirOff = 0;
};

base::Result<zipEnd> previewZipEnd(int fd, int64_t size) {
  const base::Error format("zip: not a valid zip file", "zip_format");
  std::string block;
  int64_t pos = -1;
  // Most archives have a short comment or none, so a small tail is tried first. 66560 bytes hold
  // the 22-byte end record with the longest comment, 65535 bytes.
  for (int64_t len : {std::min<int64_t>(size, 1024), std::min<int64_t>(size, 66560)}) {
    if (len == static_cast<int64_t>(block.size()) && !block.empty()) break;
    auto r = readAt(fd, size - len, len);
    if (!r) return base::Err(r.error());
    block = std::move(*r);
    pos = previewZipFindEnd(block);
    if (pos >= 0 || len == size) break;
  }
  if (pos < 0) return base::Err(format);
  auto* b = reinterpret_cast<const unsigned char*>(block.data()) + pos;
  uint64_t records = le(b + 10, 2), dirSize = le(b + 12, 4), dirOff = le(b + 16, 4);
  uint64_t commentLen = le(b + 20, 2);
  if (commentLen > block.size() - static_cast<size_t>(pos) - 22) {
    return base::Err(base::Error("zip: invalid comment length"));
  }
  // Turns the position in the block into one in the file: for a size of 5000, a 1024-byte block
  // and pos 1002, it is 1002 + 3976 = 4978.
  int64_t recPos = pos + (size - static_cast<int64_t>(block.size()));
  // Values of all ones point to the ZIP64 record, whose 20-byte locator sits right before the end
  // record. If no locator is found there, the short values are kept.
  if ((records == 0xFFFF || dirSize == 0xFFFFFFFF || dirOff == 0xFFFFFFFF) && recPos >= 20) {
    auto loc = readAt(fd, recPos - 20, 20);
    if (!loc) return base::Err(loc.error());
    if (loc->size() == 20) {
      auto* l = reinterpret_cast<const unsigned char*>(loc->data());
      if (le(l, 4) == 0x07064B50 && le(l + 4, 4) == 0 && le(l + 16, 4) == 1) {
        uint64_t at = le(l + 8, 8);
        if (at > static_cast<uint64_t>(INT64_MAX)) return base::Err(format);
        auto rec = readAt(fd, static_cast<int64_t>(at), 56);
        if (!rec) return base::Err(rec.error());
        if (rec->size() < 56) return base::Err(format);
        auto* z = reinterpret_cast<const unsigned char*>(rec->data());
        if (le(z, 4) != 0x06064B50) return base::Err(format);
        records = le(z + 32, 8);
        dirSize = le(z + 40, 8);
        dirOff = le(z + 48, 8);
        // In a ZIP64 file the directory ends where this record begins, so the start is measured
        // back from here.
        recPos = static_cast<int64_t>(at);
      }
    }
  }
  if (dirSize > static_cast<uint64_t>(INT64_MAX) || dirOff > static_cast<uint64_t>(INT64_MAX)) {
    return base::Err(format);
  }
  // The directory is taken to end right at the record. With recPos 800, dirSize 200 and a stored
  // dirOff of 500, it starts at 600, so base is 100.
  int64_t dirStart = recPos - static_cast<int64_t>(dirSize);
  if (dirStart < 0 || dirStart >= size) return base::Err(format);
  zipEnd e;
  e.records = records;
  e.dirOff = static_cast<int64_t>(dirOff);
  e.base = dirStart - e.dirOff;
  // If a valid header lies at the stored offset itself, the offsets already count from the start
  // of the file and nothing is to be added.
  if (e.base > 0) {
    zipReader r{fd, e.dirOff, {}, 0};
    PreviewArchiveEntry probe;
    std::optional<base::Error> err;
    if (previewZipHeader(r, probe, err) == zipErr::kNone) e.base = 0;
  }
  return e;
}

}  // namespace

// Searches backward, so the last signature in the block wins. If its comment does not fit in the
// block, the answer is -1 and earlier signatures are not tried; a block shorter than the record
// also gives -1.
int64_t previewZipFindEnd(std::string_view block) {
  auto* b = reinterpret_cast<const unsigned char*>(block.data());
  for (int64_t i = static_cast<int64_t>(block.size()) - previewZipEndLen; i >= 0; --i) {
    if (b[i] == 'P' && b[i + 1] == 'K' && b[i + 2] == 0x05 && b[i + 3] == 0x06) {
      uint64_t n = le(b + i + 20, 2);
      if (static_cast<uint64_t>(i) + 22 + n > block.size()) return -1;
      return i;
    }
  }
  return -1;
}

ArchiveListing previewZip(int fd, int64_t size) {
  ArchiveListing out;
  auto end = previewZipEnd(fd, size);
  if (!end) {
    out.err = end.error();
    return out;
  }
  // Tested before the sum below, which could otherwise be negative or overflow.
  if (end->base < 0 || end->base > INT64_MAX - end->dirOff) {
    out.err = base::Error("zip: not a valid zip file");
    return out;
  }
  zipReader r{fd, end->base + end->dirOff, {}, 0};
  uint64_t read = 0;
  while (true) {
    PreviewArchiveEntry e;
    std::optional<base::Error> err;
    zipErr rc = previewZipHeader(r, e, err);
    if (rc == zipErr::kNone) {
      ++read;
      // The limit is tested after a further header was read, so capped means that at least one
      // more entry exists.
      if (static_cast<int64_t>(out.entries.size()) >= previewArchiveItems) {
        out.capped = true;
        return out;
      }
      out.entries.push_back(std::move(e));
      continue;
    }
    if (rc == zipErr::kFormat || rc == zipErr::kEOF) {
      // The 16-bit count wraps, so only the remainders are compared: 65537 entries are stored as
      // 1, and 65537 % 65536 is 1. An empty zip passes with 0 on both sides.
      if (read % 65536 == end->records % 65536) return out;
      // A wrong count drops the entries already read, so previewArchive returns false instead of
      // showing part of a zip.
      out.entries.clear();
      out.err = base::Error(rc == zipErr::kEOF ? "unexpected EOF" : "zip: not a valid zip file");
      return out;
    }
    out.entries.clear();
    out.err = err ? *err : base::Error("zip: read error");
    return out;
  }
}

bool previewArchive(const childproc::Context& ctx, int fd, int64_t size, const std::string& path,
                    PreviewResult& result) {
  auto actx = childproc::WithTimeout(ctx, previewArchiveTime);
  std::string lower = base::text::ToLowerASCII(path);
  ArchiveListing listing;
  if (lower.ends_with(".zip")) {
    listing = previewZip(fd, size);
  } else {
    tarSource src;
    src.fd = fd;
    if (!lower.ends_with(".tar")) {
      src.gzip = true;
      auto magic = readAt(fd, 0, 3);
      // The two gzip magic bytes and method 8, deflate. A file that only has the name of a gzip
      // tar is turned down here.
      if (!magic || *magic != std::string("\x1f\x8b\x08", 3)) return false;
      // 15 is the largest window, and adding 16 makes zlib expect a gzip header and trailer.
      if (inflateInit2(&src.z, 15 + 16) != Z_OK) return false;
      src.zOpen = true;
    }
    listing = previewTar(actx, src);
  }
  // An error after some entries still gives a listing, marked as capped below. An empty archive
  // without an error gives an empty list.
  if (listing.err && listing.entries.empty()) return false;
  base::json::Array entries;
  for (auto& e : listing.entries) {
    base::json::Value v = base::json::Object{};
    v.Set("name", e.name);
    v.Set("size", e.size);
    if (e.dir) v.Set("dir", true);
    entries.push_back(std::move(v));
  }
  result.Set("kind", "archive");
  result.Set("entries", std::move(entries));
  result.Set("capped", listing.capped || listing.err.has_value());
  return true;
}

// Estimates the indented size without building the text: each line break adds one byte plus two
// per level. For [1,2] it starts at 5, adds 3 before the 1, 3 after the comma and 1 before the
// bracket, which makes 12.
int64_t previewJSONIndentSize(std::string_view data) {
  int64_t total = static_cast<int64_t>(data.size());
  int64_t depth = 0;
  // justOpened puts off the break after an opening bracket until something follows, so {} and []
  // stay on one line and add nothing.
  bool inString = false, escape = false, justOpened = false;
  for (char c : data) {
    // Brackets and commas inside a string do not count, and escape keeps \" from ending it.
    if (inString) {
      if (escape) {
        escape = false;
      } else if (c == '\\') {
        escape = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '{' || c == '[') {
      if (justOpened) total += 1 + 2 * depth;
      ++depth;
      justOpened = true;
      continue;
    }
    if (c == '}' || c == ']') {
      // Unbalanced input must not take the depth below zero; validity is left to Indent.
      depth = std::max<int64_t>(0, depth - 1);
      if (!justOpened) total += 1 + 2 * depth;
    } else if (c == ',') {
      total += 1 + 2 * depth;
    } else {
      if (justOpened) total += 1 + 2 * depth;
      if (c == '"') inString = true;
    }
    justOpened = false;
    // Past the limit the exact total no longer matters. Depth makes this grow fast: 10,000 nested
    // brackets need about 100 million bytes of indentation for the opening side alone.
    if (total > previewJSONOutMax) return total;
  }
  return total;
}

bool previewFormatJSON(int fd, int64_t size, PreviewResult& result) {
  if (size > previewJSONMax) return false;
  auto data = readAllOf(fd, previewJSONMax);
  // The estimate comes first, so that text found too large is not built at all.
  if (!data || previewJSONIndentSize(*data) > previewJSONOutMax) return false;
  auto pretty = base::json::Indent(*data, "", "  ");
  if (!pretty) return false;
  result.Set("kind", "text");
  result.Set("text", std::move(*pretty));
  result.Set("truncated", false);
  result.Set("formatted", true);
  return true;
}

// The first status column is the index and the second the working tree. "M " has a blank second
// column and reads as staged; " M" and "MM" read as not staged. Only the start of the text is
// looked at.
std::string previewGitWords(std::string_view status, std::string_view branch) {
  std::string on = branch.empty() ? "" : " on " + std::string(branch);
  if (status.empty()) return "no changes" + on;
  if (status.starts_with("??")) return "not in git" + on;
  if (status.starts_with("!!")) return "ignored";
  if (status.size() >= 2 && status[1] == ' ') return "changed" + on + ", staged";
  return "changed" + on + ", not staged";
}

// Adds fields as it goes and returns at the first git step that gives nothing, so the fields set
// before it stay in the result.
void previewDetails(const childproc::Context& ctx, int fd, const struct stat& st, const std::string& path,
                    PreviewResult& result, const PreviewWant& want) {
  result.Set("details", true);
  std::string mode;
  const char* rwx = "rwxrwxrwx";
  // 0400 >> i walks the nine permission bits from owner read to others execute: 0640 gives
  // rw-r-----.
  for (int i = 0; i < 9; ++i) mode.push_back((st.st_mode & (0400 >> i)) ? rwx[i] : '-');
  result.Set("mode", mode);
  auto [owner, group] = previewFileOwner(&st);
  result.Set("owner", owner);
  result.Set("group", group);
  std::string lower = base::text::ToLowerASCII(path);
  if (lower.ends_with(".pdf")) {
    std::string p = std::to_string(want.Page > 0 ? want.Page : 1);
    auto out = previewTool(ctx, fd, "pdftotext", {"-f", p, "-l", p, "-layout", "/dev/fd/3", "-"});
    if (out) {
      std::string_view w = *out;
      // The cut comes before the UTF-8 step because it may split a character at the limit.
      result.Set("words", previewDropInvalidUTF8(w.substr(0, std::min<size_t>(w.size(), previewWordsMax))));
    }
  }
  std::string folder = base::filepath::Dir(path);
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  auto loc = gitstate::Locate(folder);
  if (!loc || loc->root.empty() || name.empty()) return;
  // The name is a literal path, never pathspec magic.
  const std::vector<std::string> extra = {"GIT_LITERAL_PATHSPECS=1"};
  // core.fsmonitor=false keeps git from using a configured file monitor, and core.quotePath=false
  // leaves non-ASCII names unescaped.
  auto status = review::Git(ctx, folder, extra,
                            {"-c", "core.fsmonitor=false", "-c", "core.quotePath=false", "status",
                             "--porcelain=v1", "--", name});
  if (!status) return;
  result.Set("git", previewGitWords(*status, gitstate::Branch(folder)));
  // An unchanged file has no diff, and an untracked one has no version in HEAD to compare with.
  if (status->empty() || status->starts_with("??")) return;
  // Comparing with HEAD shows staged and unstaged changes together. The --no-ext-diff and
  // --no-textconv options keep git from running configured outside programs to make the diff.
  auto diff = review::gitHead(ctx, folder, extra, previewDiffMax,
                              {"-c", "core.fsmonitor=false", "-c", "core.quotePath=false", "diff",
                               "--no-color", "--no-ext-diff", "--no-textconv", "HEAD", "--", name});
  if (!diff) return;
  result.Set("diff", previewDropInvalidUTF8(*diff));
}

// Walks the block structure without decoding any pixels. cut stays empty when the data breaks off
// or holds an unknown block, while frames still tells how many complete frames came before.
GIFCut previewGIFCut(std::string_view data, int64_t limit) {
  GIFCut out;
  auto* b = reinterpret_cast<const unsigned char*>(data.data());
  size_t n = data.size();
  if (n < 13) return out;
  size_t i = 13;
  // The 13 bytes are the signature and screen descriptor. The low three bits of the flags give the
  // color table size: 1 means 3 * 2^2 = 12 bytes, for four colors.
  if (b[10] & 0x80) i += 3u * (1u << ((b[10] & 7) + 1));
  // Data comes in runs with a length byte in front, and a zero length ends them. A run that goes
  // past the end leaves p beyond n and gives false.
  auto skipBlocks = [&](size_t& p) -> bool {
    while (p < n) {
      size_t len = b[p];
      ++p;
      if (len == 0) return true;
      p += len;
    }
    return false;
  };
  while (i < n) {
    if (b[i] == 0x21) {
      i += 2;
      if (!skipBlocks(i)) return out;
    } else if (b[i] == 0x2C) {
      if (n - i < 10) return out;
      unsigned flags = b[i + 9];
      i += 10;
      if (flags & 0x80) i += 3u * (1u << ((flags & 7) + 1));
      i += 1;  // code size
      if (i > n || !skipBlocks(i)) return out;
      ++out.frames;
      // Keeps everything up to the end of this frame and adds the trailer byte, so that the
      // shortened data is closed like a whole GIF.
      if (out.frames >= limit && i < n) {
        out.cut = std::string(data.substr(0, i)) + "\x3B";
        return out;
      }
    } else if (b[i] == 0x3B) {
      out.cut = std::string(data);
      return out;
    } else {
      return out;
    }
  }
  return out;
}

// An empty file or a failed read leaves "head" unset.
void previewHead(int fd, int64_t size, PreviewResult& result) {
  auto data = readAt(fd, 0, std::min(size, previewHexMax));
  if (data && !data->empty()) result.Set("head", base::base64::Encode(*data));
}

}  // namespace kelvo::session
