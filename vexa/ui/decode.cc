// Image decoding for bitmaps: the format is known by its first bytes; PNG (libpng), JPEG and
// GIF (the shared readers of base/image; GIF's frames in gif.cc), WebP (libwebp), TIFF (libtiff) and
// uncompressed BMP (read here). Every decoder learns the picture's size from its header and
// checks it against the limits before it allocates pixels. Results are premultiplied RGBA.

#include <cstdio>
#include <cstring>
#include <string>

#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "base/format.h"
#include "base/image/image.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/decode.h"

namespace vexa::ui {

// decodeImage picks one decoder by the leading bytes, and that decoder returns a finished scene
// image or an error prefixed with its format. Decoders whose library or format gives straight
// alpha finish through fromRGBA, which premultiplies; JPEG and TIFF build the image directly. An
// orientation found in the data is applied last, on the decoded picture, so the decoders need not
// know about it.
base::Status checkImageSize(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return base::Err("ui: the image is empty");
  // Each side is tested alone before the product, so the multiplication only sees sides already
  // within the limit.
  if (w > kMaxImagePixels || h > kMaxImagePixels || w * h > kMaxImagePixels) {
    return base::Err(base::Errorf("ui: the image is too large: %dx%d pixels (at most %d)", w, h, kMaxImagePixels));
  }
  if (w * h * 4 > kMaxDecodedBytes) {
    return base::Err(base::Errorf("ui: the image is too large: it decodes to more than %d bytes", kMaxDecodedBytes));
  }
  return base::Ok();
}

// Rounds to nearest: 200 at alpha 128 gives (25600 + 127) / 255 = 100, and alpha 0 clears the
// colour. Running it twice would darken translucent pixels, so it must be applied once per
// picture.
void premultiply(std::span<uint8_t> rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    unsigned a = rgba[i + 3];
    if (a == 255) continue;
    for (size_t c = 0; c < 3; c++) rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * a + 127) / 255);
  }
}

namespace {

// Built byte by byte, so neither alignment nor the host's byte order matters: 34 12 reads as
// 0x1234.
uint32_t le16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

bool starts(std::span<const uint8_t> d, std::string_view magic) {
  return d.size() >= magic.size() && std::memcmp(d.data(), magic.data(), magic.size()) == 0;
}

using imageResult = base::Result<std::unique_ptr<scene::Image>>;

// Only for straight alpha; samples that are already premultiplied go to scene::NewImage directly.
imageResult fromRGBA(std::vector<uint8_t>&& rgba, int w, int h) {
  premultiply(rgba);
  return scene::NewImage(std::move(rgba), w, h);
}

// --- PNG, through libpng's simplified reader.
imageResult decodePNG(std::span<const uint8_t> data) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  // libpng requires the version set and the rest of the struct zeroed before reading begins.
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data.data(), data.size())) {
    return base::Err(std::string("png: ") + img.message);
  }
  auto ok = checkImageSize(img.width, img.height);
  if (!ok) {
    png_image_free(&img);
    return base::Err(ok.error());
  }
  // Asking for RGBA makes libpng convert every PNG colour type to four 8-bit channels. It must be
  // set before PNG_IMAGE_SIZE, which computes the buffer from the format.
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pix(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, pix.data(), 0, nullptr)) {
    std::string msg = std::string("png: ") + img.message;
    png_image_free(&img);
    return base::Err(msg);
  }
  int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
  png_image_free(&img);
  return fromRGBA(std::move(pix), w, h);
}

// --- JPEG, through the shared reader; gray pictures widen to RGBA.
imageResult decodeJPEG(std::span<const uint8_t> data) {
  auto j = base::image::DecodeJPEG(data);
  if (!j) return base::Err(j.error());
  auto ok = checkImageSize(j->Width, j->Height);
  if (!ok) return base::Err(ok.error());
  if (j->Channels == 4) return scene::NewImage(std::move(j->Pix), j->Width, j->Height);
  // Any channel count other than 4 is taken as one gray byte per pixel. The 255 fill already makes
  // alpha opaque, so only the three colours are written.
  std::vector<uint8_t> rgba(j->Pix.size() * 4, 255);
  for (size_t i = 0; i < j->Pix.size(); i++) rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = j->Pix[i];
  return scene::NewImage(std::move(rgba), j->Width, j->Height);
}

// --- WebP (still pictures).
imageResult decodeWebP(std::span<const uint8_t> data) {
  int w = 0, h = 0;
  // Reads just the header, so the size is known before the buffer is made.
  if (!WebPGetInfo(data.data(), data.size(), &w, &h)) return base::Err("webp: not a picture WebP can read");
  auto ok = checkImageSize(w, h);
  if (!ok) return base::Err(ok.error());
  std::vector<uint8_t> pix(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (!WebPDecodeRGBAInto(data.data(), data.size(), pix.data(), pix.size(), w * 4)) {
    return base::Err("webp: the picture is damaged");
  }
  return fromRGBA(std::move(pix), w, h);
}

// --- TIFF, read from memory.
struct tiffSource {
  std::span<const uint8_t> data;
  // May lie past the end after a seek; tiffRead then returns 0.
  uint64_t at = 0;
  // The first message libtiff reports; later ones are ignored, since they tend to follow from it.
  std::string error;
};

tmsize_t tiffRead(thandle_t h, void* buf, tmsize_t n) {
  auto* s = static_cast<tiffSource*>(h);
  if (n <= 0 || s->at >= s->data.size()) return 0;
  // A read across the end is shortened: 10 bytes wanted at 95 of 100 gives 5.
  size_t k = std::min<size_t>(static_cast<size_t>(n), s->data.size() - s->at);
  std::memcpy(buf, s->data.data() + s->at, k);
  s->at += k;
  return static_cast<tmsize_t>(k);
}
tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t tiffSeek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<tiffSource*>(h);
  uint64_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->data.size() : 0;
  // Unsigned addition wraps, so a negative offset passed as toff_t still moves back: 100 plus the
  // wrapped -10 is 90.
  s->at = base + off;
  return s->at;
}
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t h) { return static_cast<tiffSource*>(h)->data.size(); }
// Zero tells libtiff there is no mapping, so it goes through tiffRead.
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* s = static_cast<tiffSource*>(user);
  if (s->error.empty()) {
    char buf[256];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    s->error = buf;
  }
  // Nonzero marks the message as handled, which keeps libtiff from passing it to its global
  // handler.
  return 1;
}
int tiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

imageResult decodeTIFF(std::span<const uint8_t> data) {
  tiffSource src{data, 0, {}};
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opts, tiffError, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, tiffWarning, &src);
  // Caps each single allocation libtiff makes for itself, which checkImageSize cannot see.
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(kMaxDecodedBytes));
  TIFF* t = TIFFClientOpenExt("memory", "rm", &src, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize,
                              tiffMap, tiffUnmap, opts);
  // The open call has copied the options, so they can go whether or not it succeeded.
  TIFFOpenOptionsFree(opts);
  // Prefers libtiff's own message to the general one, and closes the file if it was opened.
  auto fail = [&](std::string_view what) {
    std::string msg = "tiff: " + (src.error.empty() ? std::string(what) : src.error);
    if (t) TIFFClose(t);
    return base::Err(msg);
  };
  if (!t) return fail("not a picture libtiff can read");
  // A missing tag leaves its zero, which checkImageSize refuses as empty.
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  auto ok = checkImageSize(w, h);
  if (!ok) {
    TIFFClose(t);
    return base::Err(ok.error());
  }
  std::vector<uint8_t> pix(static_cast<size_t>(w) * h * 4);
  // Samples come back premultiplied, red first in memory.
  if (!TIFFReadRGBAImageOriented(t, w, h, reinterpret_cast<uint32_t*>(pix.data()), ORIENTATION_TOPLEFT, 0)) {
    return fail("the picture is damaged");
  }
  TIFFClose(t);
  return scene::NewImage(std::move(pix), static_cast<int>(w), static_cast<int>(h));
}

// --- BMP: uncompressed 1, 4, 8, 16, 24 and 32 bits, with or without bit fields.
imageResult decodeBMP(std::span<const uint8_t> d) {
  auto bad = [](std::string_view what) { return base::Err(std::string("bmp: ") + std::string(what)); };
  // 26 is the 14-byte file header plus the smallest, 12-byte, picture header.
  if (d.size() < 26) return bad("the header is cut short");
  uint32_t offset = le32(d.data() + 10), hsize = le32(d.data() + 14);
  int64_t w = 0, h = 0;
  unsigned bpp = 0, compression = 0, colors = 0;
  // This oldest header has unsigned 16-bit sizes and no compression or colour count, so those stay
  // 0.
  if (hsize == 12) {
    w = le16(d.data() + 18);
    h = le16(d.data() + 20);
    bpp = le16(d.data() + 24);
  } else if (hsize >= 40 && d.size() >= 14 + 40) {
    w = static_cast<int32_t>(le32(d.data() + 18));
    h = static_cast<int32_t>(le32(d.data() + 22));
    bpp = le16(d.data() + 28);
    compression = le32(d.data() + 30);
    colors = le32(d.data() + 46);
  } else {
    return bad("unknown header");
  }
  // A negative height means the rows are stored top first. In 64 bits even the lowest 32-bit value
  // negates without overflow.
  bool topDown = h < 0;
  if (topDown) h = -h;
  auto ok = checkImageSize(w, h);
  if (!ok) return base::Err(ok.error());
  // Masks for red, green, blue and alpha when the file brings none; 16 bits default to 5 per
  // colour. A zero alpha mask makes the pixel opaque.
  uint32_t masks[4] = {0x00ff0000, 0x0000ff00, 0x000000ff, 0};
  if (bpp == 16) masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return bad("unsupported bit depth");
  if (compression == 3 || compression == 6) {
    // Bit fields: in the header of the larger versions, right after the basic one otherwise.
    if (bpp != 16 && bpp != 32) return bad("bit fields need 16 or 32 bits");
    size_t at = 14 + 40;
    if (d.size() < at + 12) return bad("the bit fields are cut short");
    for (int i = 0; i < 3; i++) masks[i] = le32(d.data() + at + 4 * i);
    // With a 40-byte header and compression 3 only three masks exist, and the bytes after them are
    // not an alpha mask.
    bool alpha = hsize >= 56 || compression == 6;
    masks[3] = alpha && d.size() >= at + 16 ? le32(d.data() + at + 12) : 0;
  } else if (compression != 0) {
    return bad("compressed pictures are not supported");
  }
  // The palette follows the header.
  uint8_t palette[256][3] = {};
  if (bpp <= 8) {
    // A count of zero, or one above what the depth can index, means a full palette: 16 entries at
    // 4 bits. Entries past a shorter count stay black, so every index is valid.
    size_t n = colors == 0 || colors > (1u << bpp) ? (1u << bpp) : colors;
    size_t entry = hsize == 12 ? 3 : 4, at = 14 + hsize;
    if (d.size() < at + n * entry) return bad("the palette is cut short");
    for (size_t i = 0; i < n; i++) {
      const uint8_t* p = d.data() + at + i * entry;
      palette[i][0] = p[2], palette[i][1] = p[1], palette[i][2] = p[0];
    }
  }
  const size_t W = static_cast<size_t>(w), H = static_cast<size_t>(h);
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, so (72 + 31) / 32 = 3 words, 12
  // bytes.
  const size_t stride = ((W * bpp + 31) / 32) * 4;
  // The offset is tested first so the subtraction cannot wrap, and dividing avoids the product of
  // stride and height.
  if (offset > d.size() || (d.size() - offset) / stride < H) return bad("the pixels are cut short");
  // Scales a field of any width to 0..255, rounded: 16 under mask 0x7c00 gives (16 * 255 + 15) /
  // 31 = 132. The zero test must come first, as counting the trailing zeros of 0 is undefined.
  auto field = [](uint32_t v, uint32_t mask) -> uint8_t {
    if (mask == 0) return 255;
    int shift = __builtin_ctz(mask);
    uint64_t bits = mask >> shift, x = (v & mask) >> shift;
    return static_cast<uint8_t>((x * 255 + bits / 2) / bits);
  };
  std::vector<uint8_t> pix(W * H * 4);
  for (size_t y = 0; y < H; y++) {
    // Bottom-up files store the last row first: with 3 rows, output row 0 reads stored row 2.
    const uint8_t* row = d.data() + offset + (topDown ? y : H - 1 - y) * stride;
    uint8_t* out = pix.data() + y * W * 4;
    for (size_t x = 0; x < W; x++, out += 4) {
      if (bpp <= 8) {
        size_t bit = x * bpp;
        // The leftmost pixel sits in the high bits. At 4 bits, x = 2 starts at bit 8 and shifts
        // byte 1 by 4; x = 3 takes its low half.
        unsigned idx = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        out[0] = palette[idx][0], out[1] = palette[idx][1], out[2] = palette[idx][2], out[3] = 255;
      } else if (bpp == 24) {
        out[0] = row[x * 3 + 2], out[1] = row[x * 3 + 1], out[2] = row[x * 3], out[3] = 255;
      } else {
        uint32_t v = bpp == 16 ? le16(row + x * 2) : le32(row + x * 4);
        for (int c = 0; c < 4; c++) out[c] = field(v, masks[c]);
      }
    }
  }
  return fromRGBA(std::move(pix), static_cast<int>(w), static_cast<int>(h));
}

}  // namespace

base::Result<std::unique_ptr<scene::Image>> decodeImage(std::span<const uint8_t> data) {
  // Stands as the result when no signature below matches.
  imageResult img = base::Err("ui: unknown image format");
  if (starts(data, "\x89PNG\r\n\x1a\n")) img = decodePNG(data);
  else if (starts(data, "\xff\xd8\xff")) img = decodeJPEG(data);
  else if (starts(data, "GIF87a") || starts(data, "GIF89a")) img = decodeGIFFirst(data);
  else if (data.size() >= 12 && starts(data, "RIFF") && std::memcmp(data.data() + 8, "WEBP", 4) == 0) img = decodeWebP(data);
  else if (starts(data, std::string_view("II*\0", 4)) || starts(data, std::string_view("MM\0*", 4))) img = decodeTIFF(data);
  else if (starts(data, "BM")) img = decodeBMP(data);
  if (!img) return img;
  int o = exifOrientation(data);
  // Orientation 1 is upright; only higher values need the pixels rearranged.
  if (o > 1) return orient(**img, o);
  return img;
}

}  // namespace vexa::ui
