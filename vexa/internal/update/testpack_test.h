/*
 * Builds valid and deliberately broken update data in memory, as strings. Packages are put
 * together from the bottom up: varints and raw deflate streams form patches, and patches or
 * deflated contents become the blocks of a delta package. A key pair signs the finished bytes, and
 * the string readers feed them to the code under test. The makers do not check their input, so a
 * test can describe a package that the updater has to refuse.
 */
#pragma once

// Test-side makers of what the updater reads: key pairs and signatures, tar.gz packages,
// delta packages and patches.

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/sha256.h"
#include "vexa/internal/update/update.h"

namespace vexa::update::testing {

// Makes a fresh random key and owns it until destruction, so it is meant to be passed by
// reference.
struct KeyPair {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  ~KeyPair() { EVP_PKEY_free(key); }
  // Gives the base64 text that ParsePublicKey reads.
  std::string publicText() const {
    unsigned char raw[32];
    size_t n = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &n);
    return base::base64::Encode(std::string_view(reinterpret_cast<char*>(raw), n));
  }
  // An Ed25519 signature is 64 bytes long and needs no digest named, as in Verify. The result is
  // base64, ready for a manifest's signature field.
  std::string sign(std::string_view message) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    unsigned char sig[64];
    size_t n = sizeof sig;
    EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(message.data()), message.size());
    EVP_MD_CTX_free(ctx);
    return base::base64::Encode(std::string_view(reinterpret_cast<char*>(sig), n));
  }
  // The signature of a package: over its raw SHA-256 digest.
  std::string signPackage(std::string_view package) const {
    auto d = base::Sha256Sum(package);
    return sign(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
  }
};

struct TarEntry {
  std::string path;
  char type = '0';  // '0' file, '2' link, '5' folder, '1' hard link, '6' FIFO
  std::string content;  // file content, or link target
  int mode = 0644;
};

// A writer of archives into out, gzipped or not, of the format set by the caller.
inline struct archive* archiveInto(std::string& out, bool gzip, int (*format)(struct archive*)) {
  struct archive* a = archive_write_new();
  if (gzip) archive_write_add_filter_gzip(a);
  format(a);
  // The address of out is kept as callback data, so the string must stay in place until the
  // archive is closed. The caller owns the returned archive and has to close and free it.
  archive_write_open(
      a, &out, nullptr,
      [](struct archive*, void* data, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(data)->append(static_cast<const char*>(buf), n);
        return la_ssize_t(n);
      },
      nullptr);
  return a;
}

// The bytes gzipped once more, as they are.
inline std::string gzipOf(std::string_view bytes) {
  std::string out;
  // The raw format adds no headers of its own: it takes a single regular entry and passes its
  // bytes on to the gzip filter.
  struct archive* a = archiveInto(out, true, archive_write_set_format_raw);
  struct archive_entry* ae = archive_entry_new();
  archive_entry_set_filetype(ae, AE_IFREG);
  archive_write_header(a, ae);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(ae);
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// Writes entries in the given order, with paths and link targets as they stand. With gzip false
// the result is a plain tar.
inline std::string tarGz(const std::vector<TarEntry>& entries, bool gzip = true) {
  std::string out;
  struct archive* a = archiveInto(out, gzip, archive_write_set_format_pax_restricted);
  for (const auto& e : entries) {
    struct archive_entry* ae = archive_entry_new();
    archive_entry_set_pathname(ae, e.path.c_str());
    archive_entry_set_perm(ae, mode_t(e.mode));
    switch (e.type) {
      case '0':
        archive_entry_set_filetype(ae, AE_IFREG);
        // A tar header states the size ahead of the content, so it must be set before the header
        // is written.
        archive_entry_set_size(ae, la_int64_t(e.content.size()));
        break;
      case '2':
        archive_entry_set_filetype(ae, AE_IFLNK);
        archive_entry_set_symlink(ae, e.content.c_str());
        break;
      case '5': archive_entry_set_filetype(ae, AE_IFDIR); break;
      // A hard link is a regular entry that names its target and carries no data.
      case '1':
        archive_entry_set_filetype(ae, AE_IFREG);
        archive_entry_set_hardlink(ae, e.content.c_str());
        break;
      case '6': archive_entry_set_filetype(ae, AE_IFIFO); break;
    }
    archive_write_header(a, ae);
    if (e.type == '0') archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(ae);
  }
  // Closing writes the end of the archive and flushes the gzip filter; out is complete only after
  // this.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// The counterpart of inflater: the same minus 15 leaves out the zlib header and checksum.
inline std::string deflateRaw(std::string_view data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the largest possible result, so a single call with Z_FINISH is enough and
  // the surplus is cut off afterwards.
  std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

// The lowest seven bits go first: 300 becomes AC 02, and 0 still takes one byte.
inline std::string uvarint(uint64_t v) {
  std::string out;
  while (v >= 0x80) {
    out += char(uint8_t(v) | 0x80);
    v >>= 7;
  }
  out += char(uint8_t(v));
  return out;
}
// Zigzag form, which Patch undoes: 2 becomes 4 and -2 becomes 3.
inline std::string svarint(int64_t v) { return uvarint(v >= 0 ? uint64_t(v) * 2 : uint64_t(-v) * 2 - 1); }

// A patch from control triples and the raw diff and extra bytes.
struct Triple {
  // Byte counts taken from the diff and extra streams for one block; seek then moves the position
  // in the old file, backwards when negative.
  uint64_t diff, extra;
  int64_t seek;
};
// The header holds the packed lengths of control and diff; that of extra is left out because it
// runs to the end. Triples are not compared with the streams, so mismatched patches can be made.
inline std::string patch(const std::vector<Triple>& triples, std::string_view diff, std::string_view extra) {
  std::string ctl;
  for (const auto& t : triples) ctl += uvarint(t.diff) + uvarint(t.extra) + svarint(t.seek);
  std::string c = deflateRaw(ctl), d = deflateRaw(diff), e = deflateRaw(extra);
  return uvarint(triples.size()) + uvarint(c.size()) + uvarint(d.size()) + c + d + e;
}

// A delta package: the index's entries are given as JSON objects; each file's data block
// follows in the same order.
inline std::string deltaPackage(const std::string& from, const std::string& to, const nlohmann::json& entries,
                                const std::vector<std::string>& blocks) {
  // The target version goes under "version", the key ApplyDelta compares with its argument to.
  nlohmann::json index = {{"from", from}, {"version", to}, {"entries", entries}};
  std::string z = deflateRaw(index.dump());
  // The literal must equal magic in delta.cc, and the varint is the packed length of the index.
  std::string out = "vexa delta 1\n" + uvarint(z.size()) + z;
  for (const auto& b : blocks) out += b;
  return out;
}

class StringReaderAt final : public ReaderAt {
 public:
  explicit StringReaderAt(std::string s) : s_(std::move(s)) {}
  base::Result<size_t> ReadAt(char* buf, size_t n, int64_t off) override {
    // Tested first, because the subtraction below would wrap around for an offset past the end.
    if (off >= int64_t(s_.size())) return size_t(0);
    size_t k = std::min(n, s_.size() - size_t(off));
    std::copy_n(s_.data() + off, k, buf);
    return k;
  }
  int64_t size() const { return int64_t(s_.size()); }

 private:
  std::string s_;
};

// Hands out the text from front to back and then returns 0, which readers such as readAll take as
// the end.
class StringReader final : public Reader {
 public:
  explicit StringReader(std::string s) : s_(std::move(s)) {}
  base::Result<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min(n, s_.size() - off_);
    std::copy_n(s_.data() + off_, k, buf);
    off_ += k;
    return k;
  }

 private:
  std::string s_;
  size_t off_ = 0;
};

}  // namespace vexa::update::testing
