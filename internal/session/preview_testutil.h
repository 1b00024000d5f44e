/*
 * Builds small files in memory with exactly chosen header fields, so that a test can set the
 * sizes, counts and flags a reader will meet. The GIF and tar makers drive giflib and libarchive
 * with a callback that appends to a local string, which has to outlive the closing of the writer.
 * The zip, PNG and JPEG makers put their bytes together by hand, zip integers with the low byte
 * first and image sizes with the high byte first. The makers share no state between calls.
 */
#pragma once

// Fixture makers for the preview tests: GIFs with disposal methods, hand-built zip files and
// tar files, PNG and JPEG files, and fake outside programs.

#include <archive.h>
#include <archive_entry.h>
#include <gif_lib.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/file.h"
#include "clix/clix.h"
#include "internal/session/preview_internal.h"

namespace kelvo::session::previewtest {

// One frame is a rectangle filled with a single palette color and placed on the canvas at left,
// top.
struct GifFrameSpec {
  int left, top, width, height;
  int color;  // palette index: 0 red, 1 blue, 2 green, 3 transparent
  int disposal;
};

// giflib takes a count other than n as a failed write, so all of n is reported. UserData is the
// string given to EGifOpen.
inline int gifWrite(GifFileType* g, const GifByteType* buf, int n) {
  static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
  return n;
}

inline std::string makeGIF(int w, int h, const std::vector<GifFrameSpec>& frames) {
  std::string out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gifWrite, &err);
  GifColorType colors[4] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 0, 0}};
  ColorMapObject* cm = GifMakeMapObject(4, colors);
  EGifPutScreenDesc(g, w, h, 2, 0, cm);
  for (const auto& f : frames) {
    // A graphics control extension applies to the image after it, so it has to be written before
    // the image descriptor. Index 3 is black in the map but is drawn as transparent because of
    // this block.
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = f.disposal;
    gcb.TransparentColor = 3;
    GifByteType ext[4];
    size_t len = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext);
    EGifPutImageDesc(g, f.left, f.top, f.width, f.height, false, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(f.width), static_cast<GifPixelType>(f.color));
    for (int y = 0; y < f.height; ++y) EGifPutLine(g, line.data(), f.width);
  }
  // Closing writes the trailer and frees g, so out is complete only from here on. giflib made its
  // own copy of the map, which leaves cm to be freed separately.
  EGifCloseFile(g, &err);
  GifFreeMapObject(cm);
  return out;
}

// Low byte first, and bits above 16 are dropped: 0x0314 becomes 14 03, and 65537 becomes 01 00.
inline void put16(std::string& s, uint64_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void put32(std::string& s, uint64_t v) {
  put16(s, v & 0xffff);
  put16(s, (v >> 16) & 0xffff);
}
inline void put64(std::string& s, uint64_t v) {
  put32(s, v & 0xffffffff);
  put32(s, v >> 32);
}

// The size is only a claim in the central directory, since no data is written. For a Unix madeBy
// the mode sits in the high half of external: 0x41ED0000 is a folder with mode 0755.
struct ZipEntrySpec {
  std::string name;
  uint64_t size = 0;
  unsigned madeBy = 0x0314;  // Unix
  uint32_t external = 0;
};

struct ZipOptions {
  std::string comment;
  int64_t recordCount = -1;  // the end record's count; -1 for the true one
  bool zip64 = false;        // big sizes in ZIP64 extra fields and a ZIP64 end record
  std::string prefix;        // bytes before the archive (a self-extracting stub)
};

// A zip of empty stored files: local headers, then the central directory, then the end.
inline std::string makeZip(const std::vector<ZipEntrySpec>& entries, const ZipOptions& o = {}) {
  std::string z = o.prefix;
  std::vector<uint64_t> offsets;
  for (const auto& e : entries) {
    // Offsets leave out the prefix: with 100 bytes in front, a header stored as offset 0 lies at
    // file position 100.
    offsets.push_back(z.size() - o.prefix.size());
    put32(z, 0x04034B50);
    put16(z, 20);
    put16(z, 0);
    put16(z, 0);
    put32(z, 0);
    put32(z, 0);
    put32(z, 0);
    put32(z, 0);
    put16(z, e.name.size());
    put16(z, 0);
    z += e.name;
  }
  uint64_t dirStart = z.size() - o.prefix.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    std::string extra;
    // A size of exactly 0xFFFFFFFF needs the extra field too, because that value is the mark for
    // "look in the extra field".
    bool big = o.zip64 && e.size >= 0xFFFFFFFF;
    if (big) {
      put16(extra, 0x0001);
      put16(extra, 16);
      put64(extra, e.size);
      put64(extra, 0);
    }
    put32(z, 0x02014B50);
    put16(z, e.madeBy);
    put16(z, 20);
    put16(z, 0);
    put16(z, 0);
    put32(z, 0);
    put32(z, 0);
    put32(z, big ? 0xFFFFFFFF : 0);                     // compressed
    put32(z, big ? 0xFFFFFFFF : e.size);                // uncompressed
    put16(z, e.name.size());
    put16(z, extra.size());
    put16(z, 0);
    put16(z, 0);
    put16(z, 0);
    put32(z, e.external);
    put32(z, offsets[i]);
    z += e.name;
    z += extra;
  }
  uint64_t dirSize = z.size() - o.prefix.size() - dirStart;
  uint64_t count = o.recordCount >= 0 ? static_cast<uint64_t>(o.recordCount) : entries.size();
  if (o.zip64) {
    // Unlike the directory offset, this position counts the prefix; previewZipEnd reads the record
    // there without adding a base.
    uint64_t at = z.size();
    put32(z, 0x06064B50);
    // The bytes that follow this field: 56 for the whole record less 4 for the signature and 8 for
    // the size itself.
    put64(z, 44);
    put16(z, 45);
    put16(z, 45);
    put32(z, 0);
    put32(z, 0);
    put64(z, count);
    put64(z, count);
    put64(z, dirSize);
    put64(z, dirStart);
    put32(z, 0x07064B50);
    put32(z, 0);
    put64(z, at);
    put32(z, 1);
  }
  put32(z, 0x06054B50);
  put16(z, 0);
  put16(z, 0);
  put16(z, o.zip64 ? 0xFFFF : count);
  put16(z, o.zip64 ? 0xFFFF : count);
  put32(z, o.zip64 ? 0xFFFFFFFF : dirSize);
  put32(z, o.zip64 ? 0xFFFFFFFF : dirStart);
  put16(z, o.comment.size());
  z += o.comment;
  return z;
}

// A tar (gzip-compressed when gz) with the named entries; folders end in "/".
inline std::string makeTar(const std::vector<std::string>& names, bool gz) {
  std::string out;
  struct archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  if (gz) archive_write_add_filter_gzip(a);
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open(
      a, &out, nullptr,
      [](struct archive*, void* data, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(data)->append(static_cast<const char*>(buf), n);
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& n : names) {
    struct archive_entry* e = archive_entry_new();
    bool dir = n.ends_with("/");
    archive_entry_set_pathname(e, n.c_str());
    archive_entry_set_filetype(e, dir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, 0644);
    // The declared size has to match the 3 bytes written below.
    archive_entry_set_size(e, dir ? 0 : 3);
    archive_write_header(a, e);
    if (!dir) archive_write_data(a, "abc", 3);
    archive_entry_free(e);
  }
  // Closing flushes the end of the tar and of the gzip stream into out.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

inline clix::Image solid(int w, int h, clix::RGBA c) {
  clix::Image img = clix::Image::New(clix::Model::kRGBA, {0, 0, w, h});
  for (size_t i = 0; i < img.pix.size(); i += 4) {
    img.pix[i] = c.R;
    img.pix[i + 1] = c.G;
    img.pix[i + 2] = c.B;
    img.pix[i + 3] = c.A;
  }
  return img;
}

// A PNG signature and header chunk only: enough for the facts, not for decoding.
inline std::string pngHeaderOnly(uint32_t w, uint32_t h, int depth, int type, int interlace) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  auto be = [&](uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  // The length of the IHDR data: two 4-byte sizes and five single bytes.
  be(13);
  s += "IHDR";
  be(w);
  be(h);
  s.push_back(static_cast<char>(depth));
  s.push_back(static_cast<char>(type));
  s.push_back(0);
  s.push_back(0);
  s.push_back(static_cast<char>(interlace));
  be(0);
  s += std::string(64, '\0');
  return s;
}

// A JPEG start and one frame header (SOF0 baseline or SOF2 progressive), no image data.
inline std::string jpegHeaderOnly(uint16_t w, uint16_t h, bool progressive, size_t pad) {
  std::string s("\xFF\xD8", 2);
  s += std::string("\xFF\xE0\x00\x04\x00\x00", 6);  // an APP0 segment to walk over
  s.push_back('\xFF');
  s.push_back(progressive ? '\xC2' : '\xC0');
  // The segment length 17 covers itself (2), the precision, sizes and component count (6) and
  // three 3-byte components (9).
  s += std::string("\x00\x11\x08", 3);
  // A frame header stores the height before the width, the reverse of the parameters.
  s.push_back(static_cast<char>(h >> 8));
  s.push_back(static_cast<char>(h & 0xff));
  s.push_back(static_cast<char>(w >> 8));
  s.push_back(static_cast<char>(w & 0xff));
  s.push_back(3);
  s += std::string(9, '\x01');
  s += std::string(pad, '\0');
  return s;
}

}  // namespace kelvo::session::previewtest
