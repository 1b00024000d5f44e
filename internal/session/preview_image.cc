/*
 * Turns an open picture file into the base64 "image" entry of a preview result, either re-encoded
 * at a bounded size or sent byte for byte. previewImage drives the work: it reads the header
 * facts, estimates what a decode would cost in memory, and hands a picture that costs too much to
 * passImage. Otherwise it holds one process-wide lock while the file is read whole, decoded,
 * scaled and encoded again. The PNG and JPEG decoders are given the dimensions the estimate was
 * based on, so the facts must be read first. Functions that return an optional string give a
 * message on failure and nothing on success.
 */
#include <csetjmp>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <mutex>

#include <gif_lib.h>  // the disposal methods
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "base/base64.h"
#include "base/image/image.h"
#include "base/png/png.h"
#include "internal/session/preview_internal.h"

namespace kelvo::session::preview_internal {

// Zero or negative factors give 0 and an overflow gives INT64_MAX, so a cost built from header
// values can only end up above the limit, never wrap round to a small number.
int64_t satMul(int64_t a, int64_t b) {
  if (a <= 0 || b <= 0) return 0;
  if (a > INT64_MAX / b) return INT64_MAX;
  return a * b;
}

// b must not be negative, or the subtraction in the check would itself overflow.
int64_t satAdd(int64_t a, int64_t b) {
  if (a > INT64_MAX - b) return INT64_MAX;
  return a + b;
}

namespace {

uint32_t be16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }
// The bytes are widened to uint32_t before shifting; as a plain int, a first byte of 0x80 or more
// would shift into the sign bit.
uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

const char* const kTooLarge = "The image is too large to show.";
const char* const kUnreadable = "The image could not be read.";

// One decode at a time, process-wide: holding it is the right to decode a picture.
std::timed_mutex& previewDecodeSlot() {
  // Allocated once and never destroyed, so a thread still decoding during process exit does not
  // meet a dead mutex.
  static auto* m = new std::timed_mutex;
  return *m;
}

// JPEG start-of-frame facts found by walking the markers of the first 1 MiB.
struct SOF {
  bool found = false;
  bool progressive = true;
  int components = 3;
  int64_t width = 0, height = 0;
};

// Hops from marker to marker with small reads and never loads the entropy-coded data. A short
// read, a byte that is not 0xFF where a marker should start, or 1 MiB without a frame header ends
// the walk with found still false.
SOF scanSOF(int fd) {
  SOF s;
  // Skips the two-byte start-of-image marker.
  int64_t off = 2;
  while (off < 1048576) {
    auto two = readAt(fd, off, 2);
    if (!two || two->size() < 2) break;
    auto* b = reinterpret_cast<const unsigned char*>(two->data());
    if (b[0] != 0xFF) break;
    unsigned m = b[1];
    // 0xFF may be repeated as padding before a marker, so step one byte and let the second 0xFF
    // serve as the next prefix.
    if (m == 0xFF) {
      off += 1;
      continue;
    }
    // TEM, the restart markers, SOI and EOI stand alone; reading a length after them would
    // misplace the walk.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD9)) {
      off += 2;
      continue;
    }
    auto len = readAt(fd, off + 2, 2);
    if (!len || len->size() < 2) break;
    uint32_t l = be16(reinterpret_cast<const unsigned char*>(len->data()));
    // C4, C8 and CC lie in the start-of-frame range but are Huffman tables, a reserved code and
    // arithmetic conditioning, so they carry no dimensions.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      // The six bytes after the length are precision, height (2), width (2) and component count.
      auto six = readAt(fd, off + 4, 6);
      if (!six || six->size() < 6) break;
      auto* p = reinterpret_cast<const unsigned char*>(six->data());
      s.found = true;
      s.components = (p[5] == 0 || p[5] > 4) ? 3 : p[5];
      s.progressive = m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
      s.height = be16(p + 1);
      s.width = be16(p + 3);
      return s;
    }
    // The stored length counts its own two bytes but not the marker's. A segment at offset 2 with
    // length 16 is followed by one at 20.
    off += l + 2;
  }
  return s;
}

}  // namespace

JPEGFrame jpegFrame(int fd) {
  SOF s = scanSOF(fd);
  if (!s.found) return {};
  return {s.progressive, s.components};
}

// The leading bytes choose the format; the file's extension plays no part. Dimensions come back as
// stored, zero included, so callers must range-check them. A JPEG without a frame header in its
// first 1 MiB gives nothing, like an unknown signature.
std::optional<ImageFacts> readImageFacts(int fd, int64_t size) {
  auto head = readAt(fd, 0, 64);
  if (!head) return std::nullopt;
  auto* b = reinterpret_cast<const unsigned char*>(head->data());
  size_t n = head->size();
  ImageFacts f;
  // 29 bytes reach through the interlace byte at offset 28, which decodeCost reads later.
  if (n >= 29 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0) {
    f.format = "png";
    f.width = be32(b + 16);
    f.height = be32(b + 20);
    int depth = b[24], type = b[25];
    if (type == 3) {
      f.bytesPerPixel = 1;
    } else if (type == 0) {
      f.bytesPerPixel = depth == 16 ? 2 : 1;
    } else {
      // Colour, and grey with alpha, are counted as four channels because decodePNG expands both
      // to RGBA.
      f.bytesPerPixel = depth == 16 ? 8 : 4;
    }
    return f;
  }
  if (n >= 10 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) {
    f.format = "gif";
    // GIF stores its screen size little-endian, unlike PNG and JPEG.
    f.width = b[6] | (b[7] << 8);
    f.height = b[8] | (b[9] << 8);
    f.bytesPerPixel = 1;
    return f;
  }
  if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    SOF s = scanSOF(fd);
    if (!s.found) return std::nullopt;
    f.format = "jpeg";
    f.width = s.width;
    f.height = s.height;
    f.bytesPerPixel = s.components == 1 ? 1 : 4;
    return f;
  }
  (void)size;
  return std::nullopt;
}

// Estimated bytes for the decoded picture plus its scaled copy. An 8-bit RGB PNG of 4000 by 3000
// at limit 1600 costs 48,000,000 + 10,240,000 = 58,240,000, well under previewDecodeMax. A
// three-component progressive JPEG of 5000 by 4000 costs 20,000,000 * 3 * 5 = 300,000,000 before
// the copy, which is over it.
int64_t decodeCost(const ImageFacts& f, int fd, int64_t limit) {
  int64_t cost = satMul(satMul(f.width, f.height), f.bytesPerPixel);
  if (f.format == "png") {
    auto b = readAt(fd, 28, 1);
    // An interlace byte of 1 means Adam7, which is charged double.
    if (b && b->size() == 1 && (*b)[0] == 1) cost = satMul(cost, 2);
  } else if (f.format == "jpeg") {
    JPEGFrame j = jpegFrame(fd);
    // Replaces the figure from bytesPerPixel, since the JPEG charge goes by the file's component
    // count.
    cost = satMul(satMul(f.width, f.height), j.components);
    if (j.progressive) cost = satMul(cost, 5);
  }
  // Each side is capped on its own, so this is an upper bound: the real copy keeps the aspect
  // ratio and may be smaller.
  return satAdd(cost, satMul(satMul(std::min(limit, f.width), std::min(limit, f.height)), 4));
}

base::Result<clix::Image> decodePNG(std::string_view data, int64_t maxW, int64_t maxH) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data.data(), data.size())) {
    return base::Err(base::Error(std::string("png: ") + img.message));
  }
  // The data was read again after the facts, so the file may have changed. The accepted cost holds
  // only up to maxW by maxH, and this check comes before a pixel buffer is allocated.
  if (img.width > maxW || img.height > maxH) {
    png_image_free(&img);
    return base::Err(base::Error("png: larger than its header said"));
  }
  // Palette and grey pictures keep one byte a pixel, as the decode-cost estimate counts them.
  clix::Rect bounds{0, 0, static_cast<int>(img.width), static_cast<int>(img.height)};
  clix::Image out;
  std::vector<uint8_t> colormap;
  // Overwriting img.format tells libpng what to deliver, and must happen before
  // PNG_IMAGE_COLORMAP_SIZE, which depends on it. No branch drops an alpha channel, which is why
  // no background colour is passed below.
  if (img.format & PNG_FORMAT_FLAG_COLORMAP) {
    img.format = PNG_FORMAT_RGBA_COLORMAP;
    out = clix::Image::New(clix::Model::kPaletted, bounds);
    colormap.assign(PNG_IMAGE_COLORMAP_SIZE(img), 0);
  } else if (!(img.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA))) {
    img.format = PNG_FORMAT_GRAY;
    out = clix::Image::New(clix::Model::kGray, bounds);
  } else {
    img.format = PNG_FORMAT_RGBA;
    out = clix::Image::New(clix::Model::kNRGBA, bounds);
  }
  if (!png_image_finish_read(&img, nullptr, out.pix.data(), out.stride,
                             colormap.empty() ? nullptr : colormap.data())) {
    std::string msg = img.message;
    png_image_free(&img);
    return base::Err(base::Error("png: " + msg));
  }
  if (!colormap.empty()) {
    // Straight alpha in the file's colour map; the palette is premultiplied.
    for (size_t i = 0; i < img.colormap_entries && i * 4 + 3 < colormap.size(); ++i) {
      const uint8_t* c = colormap.data() + i * 4;
      // Rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100.
      auto pm = [&](uint8_t v) { return static_cast<uint8_t>((v * c[3] + 127) / 255); };
      out.palette.push_back({pm(c[0]), pm(c[1]), pm(c[2]), c[3]});
    }
  }
  return out;
}

namespace {

// The encoder's errors leave through longjmp.
struct jpegErr {
  // Must stay the first member: jpegFail casts the library's jpeg_error_mgr pointer back to
  // jpegErr.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return. The message is formatted before the jump, while the
// codec object still holds the error's details.
void jpegFail(j_common_ptr c) {
  auto* e = reinterpret_cast<jpegErr*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

// Replaces the default handler, which would print warnings to stderr.
void jpegQuiet(j_common_ptr, int) {}

}  // namespace

// Grey stays at one byte a pixel and anything else is repacked from four bytes to three, dropping
// the fourth. Source rows are tightly packed, while destination rows follow the image's own
// stride.
base::Result<clix::Image> decodeJPEG(std::string_view data, int64_t maxW, int64_t maxH) {
  auto j = base::image::DecodeJPEG({reinterpret_cast<const uint8_t*>(data.data()), data.size()}, maxW, maxH);
  if (!j) return base::Err(j.error());
  bool gray = j->Channels == 1;
  clix::Image out = clix::Image::New(gray ? clix::Model::kGray : clix::Model::kRGB, {0, 0, j->Width, j->Height});
  const size_t w = static_cast<size_t>(j->Width);
  for (size_t y = 0; y < static_cast<size_t>(j->Height); ++y) {
    unsigned char* dst = out.pix.data() + y * static_cast<size_t>(out.stride);
    const uint8_t* src = j->Pix.data() + y * w * static_cast<size_t>(j->Channels);
    if (gray) {
      std::memcpy(dst, src, w);
      continue;
    }
    for (size_t x = 0; x < w; ++x) dst[x * 3] = src[x * 4], dst[x * 3 + 1] = src[x * 4 + 1], dst[x * 3 + 2] = src[x * 4 + 2];
  }
  return out;
}

// Frames are returned uncomposed, each at its own offset within the GIF screen and with its own
// palette; previewGIFFrame does the layering. The index buffers are moved out of g, not copied.
base::Result<GIFImage> decodeGIF(std::string_view data, bool firstOnly) {
  auto g = base::image::ReadGIF({reinterpret_cast<const uint8_t*>(data.data()), data.size()}, firstOnly);
  if (!g) return base::Err(g.error());
  GIFImage out;
  out.width = g->Width;
  out.height = g->Height;
  for (base::image::GIFFrame& f : g->Frames) {
    // Frames stay one byte a pixel, as the decode-cost estimate counts them.
    GIFFrame o;
    o.disposal = f.Disposal;
    o.image.model = clix::Model::kPaletted;
    o.image.bounds = {f.X, f.Y, f.X + f.W, f.Y + f.H};
    o.image.stride = f.W;
    o.image.pix = std::move(f.Pix);
    for (int i = 0; i < f.Colors; ++i) {
      const uint8_t* p = &f.Palette[static_cast<size_t>(i) * 4];
      o.image.palette.push_back({p[0], p[1], p[2], p[3]});
    }
    out.frames.push_back(std::move(o));
  }
  return out;
}

// Composes one page of an animated GIF as a viewer would show it. Nothing is returned for a single
// frame, an excessive cost or a failed read or decode, and previewImage then falls back to the
// first frame alone.
std::optional<ComposedGIF> previewGIFFrame(int fd, int64_t size, const ImageFacts& facts, int64_t page) {
  if (size > previewImageMax) return std::nullopt;
  auto data = readAllOf(fd, previewImageMax);
  if (!data) return std::nullopt;
  GIFCut cut = previewGIFCut(*data, previewGIFFrames);
  if (cut.frames <= 1 || !cut.cut) return std::nullopt;
  // One byte a pixel for each frame, plus previewGIFCanvases more, which covers canvas and saved
  // at four bytes each. 40 frames of 2400 by 2400 need 5,760,000 * 48 = 276,480,000 bytes and are
  // refused.
  int64_t mem = satMul(satMul(facts.width, facts.height), cut.frames + previewGIFCanvases);
  if (mem > previewDecodeMax) return std::nullopt;
  auto gif = decodeGIF(*cut.cut, false);
  if (!gif || gif->frames.empty()) return std::nullopt;
  int64_t frames = static_cast<int64_t>(gif->frames.size());
  // Pages count from 1 and are clamped: with 5 frames, page 0 gives 1 and page 9 gives 5.
  int64_t n = std::min(frames, std::max<int64_t>(1, page));
  clix::Rect full{0, 0, static_cast<int>(facts.width), static_cast<int>(facts.height)};
  clix::Image canvas = clix::Image::New(clix::Model::kRGBA, full);
  std::optional<clix::Image> saved;
  // A frame may cover only part of the screen, so every earlier frame has to be drawn and disposed
  // of before the wanted one is right.
  for (int64_t i = 0; i < frames; ++i) {
    const GIFFrame& f = gif->frames[static_cast<size_t>(i)];
    bool last = i + 1 == n;
    // The copy must be taken before this frame is drawn. The wanted frame is never disposed of, so
    // it needs none.
    if (f.disposal == DISPOSE_PREVIOUS && !last) saved = canvas;
    // Frames may reach past the screen; clipping keeps the writes inside the canvas.
    clix::Rect b = f.image.bounds.Intersect(full);
    for (int y = b.MinY; y < b.MaxY; ++y) {
      for (int x = b.MinX; x < b.MaxX; ++x) {
        auto s = f.image.RGBA64At(x, y);
        if (s[3] == 0) continue;
        clix::RGBA d = canvas.At(x, y);
        uint32_t ia = 0xffff - s[3];
        // Source-over with premultiplied 16-bit source values. Multiplying by 257 widens a byte to
        // 16 bits, and the largest product, 65535 * 65535, still fits in uint32_t. With an opaque
        // source ia is 0 and the result is just sv >> 8.
        auto mix = [&](uint32_t sv, uint8_t dv) {
          return static_cast<uint8_t>((sv + dv * 257u * ia / 0xffff) >> 8);
        };
        canvas.Set(x, y, {mix(s[0], d.R), mix(s[1], d.G), mix(s[2], d.B), mix(s[3], d.A)});
      }
    }
    // Disposal prepares the canvas for the next frame, so stop before it or the wanted frame would
    // be erased.
    if (last) break;
    if (f.disposal == DISPOSE_BACKGROUND) {
      for (int y = b.MinY; y < b.MaxY; ++y)
        for (int x = b.MinX; x < b.MaxX; ++x) canvas.Set(x, y, {});
    } else if (f.disposal == DISPOSE_PREVIOUS && saved) {
      canvas = *saved;
    }
  }
  return ComposedGIF{std::move(canvas), frames, n};
}

// Passes the raw pixel buffer on, so the image must be premultiplied four-byte RGBA; other models
// have to be converted first, as previewImage does.
base::Result<std::string> encodePNG(const clix::Image& rgba) {
  // The fastest compression level: previews are made to be shown at once.
  return base::png::EncodePremultiplied(std::max(0, rgba.bounds.Dx()), std::max(0, rgba.bounds.Dy()), rgba.pix.data(),
                                        static_cast<size_t>(rgba.stride), {.compression = Z_BEST_SPEED});
}

// Alpha is ignored. previewImage comes here only for JPEG sources, whose decoded models carry
// none.
base::Result<std::string> encodeJPEG(const clix::Image& rgba, int quality) {
  jpeg_compress_struct c;
  jpegErr err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  unsigned char* buf = nullptr;
  unsigned long len = 0;
  // On the heap with its pointer set before setjmp and unchanged after, so the error path can
  // still delete it.
  std::vector<unsigned char>* row = new std::vector<unsigned char>(static_cast<size_t>(rgba.bounds.Dx()) * 3);
  // Every libjpeg failure below lands here, so this must be set before the first library call that
  // can fail.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(buf);
    delete row;
    return base::Err(base::Error(std::string("jpeg: ") + err.message));
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &buf, &len);
  c.image_width = static_cast<JDIMENSION>(rgba.bounds.Dx());
  c.image_height = static_cast<JDIMENSION>(rgba.bounds.Dy());
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so they are set after it, and the quality after them.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    int y = static_cast<int>(c.next_scanline) + rgba.bounds.MinY;
    for (int x = 0; x < rgba.bounds.Dx(); ++x) {
      clix::RGBA p = rgba.At(x + rgba.bounds.MinX, y);
      (*row)[static_cast<size_t>(x) * 3] = p.R;
      (*row)[static_cast<size_t>(x) * 3 + 1] = p.G;
      (*row)[static_cast<size_t>(x) * 3 + 2] = p.B;
    }
    JSAMPROW r = row->data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  // Flushes the last bytes and sets the final buf and len; neither may be used before this. The
  // buffer was allocated by the library with malloc and is freed here by the caller.
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(buf), len);
  std::free(buf);
  delete row;
  return out;
}

std::optional<std::pair<int64_t, int64_t>> pngSize(std::string_view data) {
  auto* b = reinterpret_cast<const unsigned char*>(data.data());
  if (data.size() < 24 || std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) != 0) return std::nullopt;
  return std::pair<int64_t, int64_t>{be32(b + 16), be32(b + 20)};
}

// The same marker walk as scanSOF, but over bytes in memory and returning width before height,
// though the file stores height first.
std::optional<std::pair<int64_t, int64_t>> jpegSize(std::string_view data) {
  auto* b = reinterpret_cast<const unsigned char*>(data.data());
  size_t off = 2;
  if (data.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  while (off + 4 <= data.size() && off < 1048576) {
    if (b[off] != 0xFF) return std::nullopt;
    unsigned m = b[off + 1];
    if (m == 0xFF) {
      off += 1;
      continue;
    }
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD9)) {
      off += 2;
      continue;
    }
    uint32_t l = be16(b + off + 2);
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      // The loop guarantees only four bytes from off; the width ends at off + 8.
      if (off + 9 > data.size()) return std::nullopt;
      return std::pair<int64_t, int64_t>{be16(b + off + 7), be16(b + off + 5)};
    }
    off += l + 2;
  }
  return std::nullopt;
}

namespace {

// Sends the file as it is, never decoded.
std::optional<std::string> passImage(int fd, int64_t size, const std::string& mime, PreviewResult& result) {
  if (size > previewPassMax) return std::string(kTooLarge);
  // size comes from an earlier status, so the limit is applied again while reading in case the
  // file has grown.
  auto data = readAllOf(fd, previewPassMax);
  if (!data) return std::string(kUnreadable);
  result.Set("kind", "image");
  result.Set("mime", mime);
  result.Set("image", base::base64::Encode(*data));
  return std::nullopt;
}

}  // namespace

std::optional<std::string> previewImage(const childproc::Context& ctx, int fd, const struct stat& st,
                                        const std::string& ext, int64_t limit, const PreviewWant& want,
                                        PreviewResult& result) {
  int64_t size = st.st_size;
  // Matched exactly, dot and lower case included, and before the header is looked at, so these
  // files are held only to previewPassMax and get no width or height.
  for (const auto& [passExt, mime] : previewPassExt) {
    if (ext == passExt) return passImage(fd, size, std::string(mime), result);
  }
  if (size > previewImageMax) return std::string(kTooLarge);
  auto facts = readImageFacts(fd, size);
  if (!facts) return std::string(kUnreadable);
  if (facts->width > previewImageDimMax || facts->height > previewImageDimMax) return std::string(kTooLarge);
  if (facts->width <= 0 || facts->height <= 0) return std::string(kUnreadable);
  if (decodeCost(*facts, fd, limit) > previewDecodeMax) {
    // Set before passImage, so the dimensions stay in the result even if the file is also too
    // large to send.
    result.Set("width", facts->width);
    result.Set("height", facts->height);
    return passImage(fd, size, "image/" + facts->format, result);
  }
  // Held until the function returns, so the encoding is covered as well as the decoding.
  std::unique_lock slot(previewDecodeSlot(), std::defer_lock);
  // Waits no longer than the context's deadline, or without limit when there is none. A stop
  // request is looked at once the wait is over.
  bool got = ctx.deadline ? slot.try_lock_until(*ctx.deadline) : (slot.lock(), true);
  if (!got || ctx.stop.stop_requested()) return std::string("The preview took too long. Try again.");

  clix::Image pic;
  std::optional<ComposedGIF> gif;
  if (facts->format == "gif") gif = previewGIFFrame(fd, size, *facts, want.Page);
  if (gif) {
    pic = std::move(gif->canvas);
  } else {
    auto data = readAllOf(fd, previewImageMax);
    if (!data) return std::string(kUnreadable);
    base::Result<clix::Image> dec = base::Err(base::Error("unknown"));
    if (facts->format == "png") {
      dec = decodePNG(*data, facts->width, facts->height);
    } else if (facts->format == "jpeg") {
      dec = decodeJPEG(*data, facts->width, facts->height);
    } else {
      // The first frame alone, at its own bounds, as it was decoded.
      auto g = decodeGIF(*data, true);
      if (g) {
        dec = std::move(g->frames[0].image);
      } else {
        dec = base::Err(g.error());
      }
    }
    if (!dec) return std::string(kUnreadable);
    pic = std::move(*dec);
  }
  int64_t w = pic.bounds.Dx(), h = pic.bounds.Dy();
  int64_t tw = w, th = h;
  if (w > limit || h > limit) {
    if (w > h) {
      tw = limit;
      // 4000 by 3000 at limit 1600 gives 3000 * 1600 / 4000 = 1200. For 8000 by 2 the division
      // gives 0, and the floor of 1 keeps the picture from vanishing.
      th = std::max<int64_t>(1, h * limit / w);
    } else if (h > w) {
      th = limit;
      tw = std::max<int64_t>(1, w * limit / h);
    } else {
      tw = th = limit;
    }
  }
  clix::Image out;
  // An unscaled picture in another model still goes through the scaler, which converts it to the
  // RGBA the PNG encoder needs. It also moves a lone GIF frame with an offset to the origin.
  if (tw != w || th != h || pic.model != clix::Model::kRGBA) {
    out = clix::Image::New(clix::Model::kRGBA, {0, 0, static_cast<int>(tw), static_cast<int>(th)});
    clix::ScaleBilinear(out, out.bounds, pic, pic.bounds, false);
  } else {
    out = std::move(pic);
  }
  // Frees the decoded picture before the encoder allocates its output.
  pic = clix::Image();
  base::Result<std::string> enc = facts->format == "jpeg" ? encodeJPEG(out, 88) : encodePNG(out);
  if (!enc) return enc.error().Message();
  result.Set("kind", "image");
  result.Set("mime", facts->format == "jpeg" ? "image/jpeg" : "image/png");
  // width and height describe the file; image_width and image_height describe the picture sent,
  // and for a lone GIF frame may differ even without scaling.
  result.Set("width", facts->width);
  result.Set("height", facts->height);
  result.Set("image_width", tw);
  result.Set("image_height", th);
  result.Set("image", base::base64::Encode(*enc));
  if (gif) {
    result.Set("pages", gif->pages);
    result.Set("page", gif->page);
  }
  return std::nullopt;
}

}  // namespace kelvo::session::preview_internal
