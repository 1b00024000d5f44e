/*
 * Turns a picture file into either its own bytes or pixels that fit a budget, and reports the full
 * upright size both ways. decodeImageWith reads the file, tries PNM, then probes the header; an
 * unknown header goes to outside tools, a small picture passes through undecoded, and the rest is
 * checked against a memory limit before any decoder runs. Large JPEGs try djpeg and PNGs a fitting
 * reader first, and a failure of either falls through to the toolkit's decoder. DecodeQuick is a
 * separate, cheaper path for large JPEGs. A JPEG must be turned by its EXIF orientation exactly
 * once, here or in the decoder.
 */
#include "internal/dravo/preview/picture.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <webp/decode.h>

#include "base/image/image.h"
#include "base/textutil.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/kind.h"
#include "internal/dravo/preview/tool.h"
#include "internal/session/preview.h"
#include "vexa/ui/bitmap.h"

namespace dravo::preview {

namespace childproc = kelvo::childproc;

namespace {

// a × b × c held at the largest int64: sizes from a header multiply past it.
int64_t product(int64_t a, int64_t b, int64_t c = 1) {
  int64_t ab = 0, abc = 0;
  // Holding at the maximum suits factors that are not negative: a held product still compares as
  // larger than a limit, where a wrapped one could look small.
  if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc)) return INT64_MAX;
  return abc;
}

// There is no bounds check, so the caller must know that i + 3 is inside b. The casts to unsigned
// char keep a byte such as 0xff from sign-extending over the others.
uint32_t be32(std::string_view b, size_t i) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[i])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[i + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[i + 2])) << 8 | static_cast<unsigned char>(b[i + 3]);
}
uint32_t le16(std::string_view b, size_t i) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[i])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[i + 1])) << 8;
}
uint32_t le32(std::string_view b, size_t i) { return le16(b, i) | le16(b, i + 2) << 16; }

// 16- and 32-bit reads of a TIFF in its byte order.
struct tiffOrder {
  std::string_view t;
  bool little;
  // Like be32, this and u32 leave the bounds to the caller.
  uint32_t u16(size_t i) const {
    auto a = static_cast<unsigned char>(t[i]), b = static_cast<unsigned char>(t[i + 1]);
    return little ? (a | b << 8) : (a << 8 | b);
  }
  uint32_t u32(size_t i) const { return little ? (u16(i) | u16(i + 2) << 16) : (u16(i) << 16 | u16(i + 2)); }
};

std::optional<tiffOrder> tiffOf(std::string_view t) {
  // Eight bytes hold the order mark, the number 42 and the offset of the first IFD, so u16(2) and
  // u32(4) can be read without a further check.
  if (t.size() < 8) return std::nullopt;
  if (t.starts_with("II")) return tiffOrder{t, true};
  if (t.starts_with("MM")) return tiffOrder{t, false};
  return std::nullopt;
}

// The first IFD's entries: tag → the value's first number (SHORT or LONG, stored inline).
template <class F>
void tiffEntries(const tiffOrder& o, F&& each) {
  uint32_t off = o.u32(4);
  // An offset below 8 would point into the header itself. The sum is done in size_t so that an
  // offset near the 32-bit limit does not wrap to a small one.
  if (off < 8 || o.t.size() < size_t{off} + 2) return;
  uint32_t n = o.u16(off);
  // An entry takes 12 bytes: tag at 0, type at 2, count at 4, value at 8. The walk ends at the
  // first entry that does not fit whole, so a cut directory still yields the ones before it.
  for (uint32_t i = 0; i < n && size_t{off} + 2 + 12 * size_t{i} + 12 <= o.t.size(); ++i) {
    size_t e = off + 2 + 12 * size_t{i};
    uint32_t type = o.u16(e + 2);
    // Type 4 is LONG; others are read as a SHORT, which fills the first two bytes of the value
    // field. Reading four bytes in big-endian order would give that number shifted up by 16 bits.
    uint32_t v = type == 4 ? o.u32(e + 8) : o.u16(e + 8);
    // The callback returns false to end the walk early.
    if (!each(o.u16(e), v)) return;
  }
}

// mgr must stay the first member: libjpeg keeps a pointer to it, and jpegFail casts that pointer
// back to the whole struct to find the jump buffer.
struct jpegErr {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg expects error_exit not to return, and its default ends the process. The jump brings
// control back into probeJPEG instead.
[[noreturn]] void jpegFail(j_common_ptr c) { std::longjmp(reinterpret_cast<jpegErr*>(c->err)->jump, 1); }
void jpegQuiet(j_common_ptr, int) {}

std::optional<pictureHeader> probeJPEG(std::string_view b) {
  jpeg_decompress_struct d{};
  jpegErr err{};
  d.err = jpeg_std_error(&err.mgr);
  // These replace defaults that jpeg_std_error has just filled in, so they must come after it.
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  jpeg_create_decompress(&d);
  // Nothing here needs unwinding: the locals are plain data.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&d);
    return std::nullopt;
  }
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(b.data()), static_cast<unsigned long>(b.size()));
  // TRUE makes a stream without an image an error, so a file cut before its frame header arrives
  // at the setjmp branch rather than giving a size of zero. No pixels are decoded.
  jpeg_read_header(&d, TRUE);
  pictureHeader h{"jpeg", d.image_width, d.image_height, d.num_components == 1 ? 1 : 4};
  jpeg_destroy_decompress(&d);
  return h;
}

// A cursor over a PNM header and its text samples. i starts past the two magic characters, and
// number leaves it on the first character after the digits, which the raw kinds rely on to find
// their data.
struct pnmReader {
  std::string_view b;
  size_t i = 2;
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
  // Spaces and comments may alternate, so the loop runs until neither follows. The newline that
  // ends a comment is left for the whitespace branch.
  void skip() {
    while (i < b.size()) {
      if (space(b[i])) {
        ++i;
      } else if (b[i] == '#') {
        while (i < b.size() && b[i] != '\n') ++i;
      } else {
        break;
      }
    }
  }
  bool number(int64_t& out) {
    skip();
    size_t start = i;
    out = 0;
    while (i < b.size() && b[i] >= '0' && b[i] <= '9') {
      // Tested before the multiplication, so out stays within INT32_MAX: after 214748364 a digit 7
      // is taken and an 8 refused.
      if (out > (INT32_MAX - (b[i] - '0')) / 10) return false;
      out = out * 10 + (b[i] - '0');
      ++i;
    }
    // No digit at all is a failure, not a zero.
    return i > start;
  }
};

// max must be at least 1. The division rounds down, so 2 of 4 gives 127, and a sample above max
// gives 255.
uint8_t scaleSample(int64_t v, int64_t max) { return static_cast<uint8_t>(std::min(v, max) * 255 / max); }

// The sides are narrowed to int unchecked; callers bound them first.
std::unique_ptr<Image> blank(int64_t w, int64_t h) {
  return std::make_unique<Image>(static_cast<int>(w), static_cast<int>(h));
}

// Bilinear resampling onto tw × th; premultiplied channels interpolate as they are.
std::unique_ptr<Image> resample(const Image& src, int tw, int th) {
  auto out = blank(tw, th);
  const auto& sp = src.Pix;
  double sx = static_cast<double>(src.W) / tw, sy = static_cast<double>(src.H) / th;
  for (int y = 0; y < th; ++y) {
    // Pixel centres are mapped, hence the two halves: from 4 rows to 2, y = 0 gives 0.5 × 2 - 0.5
    // = 0.5, midway between rows 0 and 1. The clamp holds the outer rows inside the source.
    double fy = std::clamp((y + 0.5) * sy - 0.5, 0.0, static_cast<double>(src.H - 1));
    int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, src.H - 1);
    double wy = fy - y0;
    for (int x = 0; x < tw; ++x) {
      double fx = std::clamp((x + 0.5) * sx - 0.5, 0.0, static_cast<double>(src.W - 1));
      int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, src.W - 1);
      double wx = fx - x0;
      auto at = [&](int xx, int yy) { return &sp[(static_cast<size_t>(yy) * static_cast<size_t>(src.W) + static_cast<size_t>(xx)) * 4]; };
      const uint8_t *a = at(x0, y0), *b = at(x1, y0), *c = at(x0, y1), *d = at(x1, y1);
      uint8_t* o = &out->Pix[(static_cast<size_t>(y) * static_cast<size_t>(tw) + static_cast<size_t>(x)) * 4];
      for (int k = 0; k < 4; ++k) {
        double top = a[k] + (b[k] - a[k]) * wx, bot = c[k] + (d[k] - c[k]) * wx;
        o[k] = static_cast<uint8_t>(std::lround(top + (bot - top) * wy));
      }
    }
  }
  return out;
}

// Decoders of the toolkit, known by content. They turn a JPEG upright themselves.
base::Result<std::unique_ptr<Image>> decodeInProcess(std::string_view b) {
  return vexa::ui::decodeImage(std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()));
}

// The magick coder for an extension, so the file's content never picks a delegate.
std::string_view coderFor(std::string_view ext) {
  static constexpr std::pair<std::string_view, std::string_view> coders[] = {
      {".heic", "heic"}, {".heif", "heic"}, {".avif", "avif"}, {".jxl", "jxl"},  {".ico", "ico"},
      {".png", "png"},   {".jpg", "jpeg"},  {".jpeg", "jpeg"}, {".webp", "webp"}, {".bmp", "bmp"},
      {".tif", "tiff"},  {".tiff", "tiff"}, {".gif", "gif"},
  };
  for (auto [e, c] : coders) {
    if (e == ext) return c;
  }
  // An empty name makes toolImage leave magick out.
  return {};
}

// Tries magick, then ffmpeg, and takes the first output that decodes. Both write a PNG to standard
// output, already reduced to maxPx, which goes through the in-process decoder.
base::Result<Picture> toolImage(toolCache& tools, const childproc::Context& ctx, const std::string& path,
                                std::string_view ext, int64_t maxPx) {
  std::string s = std::to_string(maxPx);
  struct attempt {
    std::string name;
    std::vector<std::string> args;
  };
  std::vector<attempt> attempts;
  int missing = 0;
  if (std::string_view coder = coderFor(ext); !coder.empty()) {
    // "[0]" takes the first frame and the trailing ">" shrinks without enlarging.
    attempts.push_back({"magick",
                        {std::string(coder) + ":" + path + "[0]", "-auto-orient", "-thumbnail", s + "x" + s + ">", "png:-"}});
  } else {
    ++missing;  // no coder that is safe to name: as if magick were absent
  }
  // min() with the input's own sides prevents enlarging. The quotes are for ffmpeg's filter
  // parser, where a bare comma would separate two filters. The whitelist limits the protocols
  // ffmpeg may open to local files.
  attempts.push_back({"ffmpeg",
                      {"-v", "error", "-nostdin", "-protocol_whitelist", "file", "-i", path, "-frames:v", "1", "-vf",
                       "scale='min(" + s + ",iw)':'min(" + s + ",ih)':force_original_aspect_ratio=decrease", "-f",
                       "image2pipe", "-vcodec", "png", "-"}});
  for (const attempt& a : attempts) {
    ToolOutput out = runWith(tools, ctx, int64_t{256} << 20, a.name, a.args, std::chrono::seconds(20));
    if (out.err && out.err->As<NoTool>() != nullptr) {
      ++missing;
      continue;
    }
    // Looked at before the tool's own error, so that a cancelled run is reported as such and the
    // next tool is not started.
    if (auto e = ctx.Err()) return base::Err(*e);
    if (out.err || out.out.empty()) continue;
    auto img = decodeInProcess(out.out);
    if (!img) continue;
    Picture p;
    // The tool's output is already reduced, so the full size has to come from the file's ispe
    // boxes; without one, the decoded size stands in.
    ispeSize sz = headerSize(path);
    // A size no picture can have (past what a side holds) is a forged box: the decoded one counts.
    const bool sized = sz.ok && sz.w <= INT32_MAX && sz.h <= INT32_MAX;
    p.W = sized ? static_cast<int>(sz.w) : (*img)->W;
    p.H = sized ? static_cast<int>(sz.h) : (*img)->H;
    p.Img = std::move(*img);
    p.Format = a.name;
    return p;
  }
  // Two counts of missing mean that nothing could run. If one tool was absent and the other ran
  // and failed, the count is 1 and the file is called unreadable.
  return base::Err(missing >= 2 ? ErrNoDecoder() : ErrUnreadable());
}

// The pixels come back as stored, so the caller still has to apply the EXIF orientation and the
// final Fit.
base::Result<std::unique_ptr<Image>> djpeg(toolCache& tools, const childproc::Context& ctx, const std::string& path,
                                           int64_t w, int64_t h, int64_t maxPx) {
  int m = djpegScale(w, h, maxPx);
  ToolOutput out = runWith(tools, ctx, int64_t{512} << 20, "djpeg",
                           {"-scale", std::to_string(m) + "/8", "-ppm", path}, std::chrono::seconds(20));
  if (out.err) return base::Err(*out.err);
  return decodePPM(out.out);
}

}  // namespace

bool looksPNM(std::string_view b) {
  // The separator after the digit keeps words such as "P2P" from being taken for a picture.
  return b.size() > 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' &&
         (b[2] == '\t' || b[2] == '\n' || b[2] == '\r' || b[2] == ' ' || b[2] == '#');
}

base::Result<std::unique_ptr<Image>> decodePNM(std::string_view b) {
  if (!looksPNM(b)) return base::Err(base::Error("bad PNM"));
  char kind = b[1];
  pnmReader r{b};
  // max stays 1 for kinds 1 and 4, whose headers have no maximum.
  int64_t w = 0, h = 0, max = 1;
  // number holds each side to INT32_MAX, so w * h stays below 2^62 and cannot overflow before it
  // is compared.
  if (!r.number(w) || !r.number(h) || w <= 0 || h <= 0 || w * h > pnmPixelsMax) return base::Err(base::Error("bad PNM"));
  if (kind != '1' && kind != '4') {
    if (!r.number(max) || max < 1 || max > 65535) return base::Err(base::Error("bad PNM"));
  }
  int64_t samples = (kind == '3' || kind == '6') ? 3 : 1;
  int64_t pixels = w * h;
  // The data must be able to hold the pixels before memory is taken for them.
  int64_t need;
  size_t dataAt = r.i + 1;  // raw kinds: one separator after the header
  if (kind == '4') {
    // Rows are padded to whole bytes: a width of 9 takes 2 bytes a row.
    need = (w + 7) / 8 * h;
  } else if (kind == '5' || kind == '6') {
    need = pixels * samples * (max < 256 ? 1 : 2);
  } else {
    need = pixels * samples;  // at least one character a sample
    dataAt = r.i;
  }
  // For the raw kinds need is exact, so their loops below index without checks. For the text kinds
  // it is a lower bound, and their loops still test for the end.
  if (dataAt > b.size() || static_cast<int64_t>(b.size() - dataAt) < need) return base::Err(base::Error("short PNM"));
  auto img = blank(w, h);
  uint8_t* p = img->Pix.data();
  auto put = [&](int64_t i, uint8_t rr, uint8_t g, uint8_t bb) {
    uint8_t* o = p + i * 4;
    o[0] = rr;
    o[1] = g;
    o[2] = bb;
    o[3] = 255;
  };
  // Bits may stand without gaps, "010" being three pixels, so they are taken one character at a
  // time and not through number. A 1 is black.
  if (kind == '1') {
    for (int64_t i = 0; i < pixels; ++i) {
      for (;;) {
        r.skip();
        if (r.i >= b.size()) return base::Err(base::Error("short PNM"));
        char c = b[r.i++];
        if (c == '0' || c == '1') {
          uint8_t v = c == '0' ? 255 : 0;
          put(i, v, v, v);
          break;
        }
      }
    }
  } else if (kind == '2' || kind == '3') {
    for (int64_t i = 0; i < pixels; ++i) {
      int64_t v[3];
      for (int64_t k = 0; k < samples; ++k) {
        if (!r.number(v[k])) return base::Err(base::Error("short PNM"));
        v[k] = scaleSample(v[k], max);
      }
      if (samples == 1) v[1] = v[2] = v[0];
      put(i, static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]));
    }
  } else if (kind == '4') {
    int64_t row = (w + 7) / 8;
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        auto byte = static_cast<unsigned char>(b[dataAt + static_cast<size_t>(y * row + x / 8)]);
        // The highest bit is the leftmost pixel: in 0x80, x = 0 is black and the next seven are
        // white.
        uint8_t v = (byte >> (7 - x % 8) & 1) != 0 ? 0 : 255;
        put(y * w + x, v, v, v);
      }
    }
  } else {
    size_t at = dataAt;
    bool wide = max >= 256;
    for (int64_t i = 0; i < pixels; ++i) {
      int64_t v[3];
      for (int64_t k = 0; k < samples; ++k) {
        int64_t s = static_cast<unsigned char>(b[at]);
        // Two-byte samples have the high byte first.
        if (wide) s = s << 8 | static_cast<unsigned char>(b[at + 1]);
        at += wide ? 2 : 1;
        v[k] = scaleSample(s, max);
      }
      if (samples == 1) v[1] = v[2] = v[0];
      put(i, static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]));
    }
  }
  return img;
}

// A stricter reader for what djpeg writes: P6 with a maximum of 255. It has no pixel limit of its
// own; the length of the data bounds the sides.
base::Result<std::unique_ptr<Image>> decodePPM(std::string_view b) {
  if (!b.starts_with("P6")) return base::Err(base::Error("not a PPM"));
  pnmReader r{b};
  int64_t v[3];
  for (int64_t& n : v) {
    r.skip();
    if (r.i >= b.size() || !r.number(n)) return base::Err(base::Error("short PPM header"));
  }
  auto [w, h, max] = v;
  // Exactly one separator follows the maximum. Skipping more would swallow pixel bytes that happen
  // to equal a space or newline.
  size_t at = r.i + 1;
  // product is held at its maximum, so oversized sides fail the comparison instead of wrapping.
  if (max != 255 || w < 1 || h < 1 || at > b.size() || static_cast<int64_t>(b.size() - at) < product(w, h, 3)) {
    return base::Err(base::Error("bad PPM"));
  }
  auto img = blank(w, h);
  for (int64_t i = 0; i < w * h; ++i) {
    std::memcpy(&img->Pix[static_cast<size_t>(i) * 4], b.data() + at + static_cast<size_t>(i) * 3, 3);
    img->Pix[static_cast<size_t>(i) * 4 + 3] = 255;
  }
  return img;
}

// An odd last row or column is dropped by the integer division; Fit passes even sides.
std::unique_ptr<Image> halve(const Image& src) {
  int w = src.W / 2, h = src.H / 2;
  auto out = blank(w, h);
  auto sw = static_cast<size_t>(src.W);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* a = &src.Pix[((2 * static_cast<size_t>(y)) * sw + 2 * static_cast<size_t>(x)) * 4];
      const uint8_t* c = a + sw * 4;
      uint8_t* o = &out->Pix[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
      // Adding 2 before dividing by 4 rounds to the nearest value.
      for (int k = 0; k < 4; ++k) o[k] = static_cast<uint8_t>((a[k] + a[k + 4] + c[k] + c[k + 4] + 2) / 4);
    }
  }
  return out;
}

std::shared_ptr<Image> Fit(std::shared_ptr<Image> img, int64_t maxPx) {
  if (!img) return img;
  int64_t w = img->W, h = img->H;
  if (w <= maxPx && h <= maxPx) return img;
  int64_t tw, th;
  if (w >= h) {
    tw = maxPx;
    // Rounded down but kept at 1 or more: 300 × 200 at 100 gives 66, while 1000 × 1 at 10 would
    // give 0.
    th = std::max<int64_t>(1, h * maxPx / w);
  } else {
    th = maxPx;
    tw = std::max<int64_t>(1, w * maxPx / h);
  }
  // Reductions of less than half take one step. Larger ones go to twice the target and are then
  // halved, so more source pixels count: 300 × 200 becomes 200 × 132, then 100 × 66.
  if (w < 2 * tw || h < 2 * th) return resample(*img, static_cast<int>(tw), static_cast<int>(th));
  return halve(*resample(*img, static_cast<int>(2 * tw), static_cast<int>(2 * th)));
}

std::unique_ptr<Image> Orient(const Image& img, int o) {
  int w = img.W, h = img.H;
  // Orientations 5 to 8 exchange the sides. Values outside 2 to 8 give a plain copy.
  bool swap = o >= 5 && o <= 8;
  auto out = blank(swap ? h : w, swap ? w : h);
  int ow = out->W;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int dx = x, dy = y;
      switch (o) {
        case 2: dx = w - 1 - x; break;
        case 3: dx = w - 1 - x; dy = h - 1 - y; break;
        case 4: dy = h - 1 - y; break;
        case 5: dx = y; dy = x; break;
        // A quarter turn clockwise: in a 2 × 3 source, (0, 0) goes to (2, 0), the top right of the
        // 3 × 2 result.
        case 6: dx = h - 1 - y; dy = x; break;
        case 7: dx = h - 1 - y; dy = w - 1 - x; break;
        case 8: dx = y; dy = w - 1 - x; break;
        default: break;
      }
      std::memcpy(&out->Pix[(static_cast<size_t>(dy) * static_cast<size_t>(ow) + static_cast<size_t>(dx)) * 4],
                  &img.Pix[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4], 4);
    }
  }
  return out;
}

int tiffOrientation(std::string_view t) {
  auto o = tiffOf(t);
  if (!o) return 1;
  int found = 1;
  tiffEntries(*o, [&](uint32_t tag, uint32_t v) {
    if (tag != 274) return true;
    // Tag 274 is Orientation; a value outside 1 to 8 counts as upright.
    found = v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    return false;
  });
  return found;
}

// Steps through the JPEG's segments to the first EXIF block and reads its orientation as a TIFF.
// Every failure, from a wrong start to a cut segment, gives 1, meaning no turn.
int exifOrientation(std::string_view b) {
  if (!b.starts_with("\xff\xd8")) return 1;
  size_t i = 2;
  while (i + 4 <= b.size()) {
    auto marker = static_cast<unsigned char>(b[i + 1]);
    // 0xda starts the compressed scan, after which bytes no longer form a chain of segments with
    // lengths.
    if (static_cast<unsigned char>(b[i]) != 0xff || marker == 0xda) return 1;
    // The length counts its own two bytes but not the marker, hence len - 2 for the body and 2 +
    // len for the step.
    size_t len = static_cast<size_t>(static_cast<unsigned char>(b[i + 2])) << 8 | static_cast<unsigned char>(b[i + 3]);
    if (len < 2 || i + 2 + len > b.size()) return 1;
    std::string_view body = b.substr(i + 4, len - 2);
    // APP1 also carries other data, so the "Exif" name is needed; a segment without it is stepped
    // over.
    if (marker == 0xe1 && len > 16 && body.starts_with(std::string_view("Exif\0\0", 6))) {
      return tiffOrientation(body.substr(6));
    }
    i += 2 + len;
  }
  return 1;
}

// Searches for the bytes "ispe" instead of parsing boxes. A HEIF file can hold several, for tiles
// and thumbnails, so the largest area is taken.
ispeSize ispeIn(std::string_view head) {
  ispeSize best;
  for (size_t i = head.find("ispe"); i != std::string_view::npos; i = head.find("ispe", i + 4)) {
    // The name is followed by four bytes of version and flags, then width at 8 and height at 12.
    if (i + 16 > head.size()) break;
    int64_t w = be32(head, i + 8), h = be32(head, i + 12);
    if (product(w, h) > product(best.w, best.h)) best = {w, h, false};
  }
  best.ok = best.w > 0 && best.h > 0;
  return best;
}

// Any failure gives ok = false, and toolImage then uses the decoded size.
ispeSize headerSize(const std::string& path) {
  kelvo::session::OpenResult o = kelvo::session::openRegularIn({}, path);
  if (o.err) return {};
  auto head = kelvo::session::readAt(o.file->fd, 0, 65536);
  if (!head) return {};
  return ispeIn(*head);
}

std::optional<pictureHeader> probeHeader(std::string_view b) {
  if (b.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) {
    // IHDR must come first: width at 16, height at 20, depth at 24, colour type at 25.
    if (b.size() < 26 || b.substr(12, 4) != "IHDR") return std::nullopt;
    int depth = static_cast<unsigned char>(b[24]), type = static_cast<unsigned char>(b[25]);
    // An estimate of decoded bytes per pixel for the memory check: 1 for grey up to 8 bits, 2 for
    // 16-bit grey, 8 for other 16-bit kinds, 4 for the rest.
    int bpp = 4;
    if (depth == 16) bpp = type == 0 ? 2 : 8;
    else if (type == 0) bpp = 1;
    return pictureHeader{"png", be32(b, 16), be32(b, 20), bpp};
  }
  if (b.starts_with("\xff\xd8\xff")) return probeJPEG(b);
  if (b.starts_with("GIF87a") || b.starts_with("GIF89a")) {
    if (b.size() < 10) return std::nullopt;
    return pictureHeader{"gif", le16(b, 6), le16(b, 8), 4};
  }
  if (b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &f) != VP8_STATUS_OK) return std::nullopt;
    return pictureHeader{"webp", f.width, f.height, 4};
  }
  if (auto o = tiffOf(b); o && (o->u16(2) == 42)) {
    pictureHeader h{"tiff", 0, 0, 4};
    int64_t bits = 8, samples = 1;
    tiffEntries(*o, [&](uint32_t tag, uint32_t v) {
      if (tag == 256) h.w = v;
      if (tag == 257) h.h = v;
      if (tag == 258) bits = v;
      if (tag == 277) samples = v;
      // The walk goes on to the end, since all four tags are wanted.
      return true;
    });
    if (bits == 16) h.bytesPerPixel = samples == 1 ? 2 : 8;
    else if (bits == 8 && samples == 1) h.bytesPerPixel = 1;
    if (h.w <= 0 || h.h <= 0) return std::nullopt;
    return h;
  }
  if (b.size() >= 26 && b.starts_with("BM")) {
    auto w = static_cast<int32_t>(le32(b, 18)), h = static_cast<int32_t>(le32(b, 22));
    // A negative height means rows stored from the top. INT32_MIN is refused because its magnitude
    // does not fit the int sides of Picture.
    if (w <= 0 || h == 0 || h == INT32_MIN) return std::nullopt;
    return pictureHeader{"bmp", w, h < 0 ? -int64_t{h} : h, 4};
  }
  return std::nullopt;
}

int djpegScale(int64_t w, int64_t h, int64_t maxPx) {
  int64_t longSide = std::max<int64_t>(1, std::max(w, h));
  // Rounded up, so that the reduced side still covers maxPx: 4000 at 4096 gives 9, which the clamp
  // brings to 8, the full size.
  int64_t m = (8 * maxPx + longSide - 1) / longSide;
  return static_cast<int>(std::clamp<int64_t>(m, 1, 8));
}

base::Result<Picture> decodeImageWith(toolCache& tools, const childproc::Context& ctx, const std::string& path,
                                      int64_t maxPx) {
  kelvo::session::OpenResult f = kelvo::session::openRegularIn({}, path);
  if (f.err) return base::Err(*f.err);
  if (f.file->st.st_size > pictureFileMax) return base::Err(ErrTooLarge());
  std::string ext = base::text::ToLowerASCII(extOf(path));
  if (maxPx < 1 || maxPx > pictureBudgetMax) maxPx = pictureBudgetMax;
  // Asking for one byte past the limit shows whether the file grew after its size was taken.
  auto data = TRY(kelvo::session::readAt(f.file->fd, 0, pictureFileMax + 1));
  if (static_cast<int64_t>(data.size()) > pictureFileMax) return base::Err(ErrTooLarge());
  if (auto e = ctx.Err()) return base::Err(*e);
  Picture p;
  if (looksPNM(data)) {
    auto img = decodePNM(data);
    if (!img) return base::Err(ErrUnreadable());
    p.W = (*img)->W;
    p.H = (*img)->H;
    p.Img = Fit(std::move(*img), maxPx);
    p.Format = "pnm";
    return p;
  }
  std::optional<pictureHeader> hd = probeHeader(data);
  if (!hd) return toolImage(tools, ctx, path, ext, maxPx);
  int o = hd->format == "jpeg" ? exifOrientation(data) : 1;
  bool turned = o >= 5;
  // Set before the paths part, so each of them reports the full upright size and not the reduced
  // one.
  p.W = static_cast<int>(turned ? hd->h : hd->w);
  p.H = static_cast<int>(turned ? hd->w : hd->h);
  p.Format = hd->format;
  if (directFormat(hd->format) && hd->w <= maxPx && hd->h <= maxPx) {
    p.Data = std::move(data);
    return p;
  }
  // Checked from the header alone, before a decoder can take memory for the claimed size.
  if (product(hd->w, hd->h, hd->bytesPerPixel) > pictureMemMax) return base::Err(ErrTooLarge());
  // Past twice the budget or 12 million pixels, the reduction in djpeg is tried first. If it
  // fails, the code below decodes in full, unless the work was cancelled.
  if (hd->format == "jpeg" && (hd->w > 2 * maxPx || hd->h > 2 * maxPx || product(hd->w, hd->h) > 12000000)) {
    if (auto img = djpeg(tools, ctx, path, hd->w, hd->h, maxPx)) {
      std::shared_ptr<Image> shown = Fit(std::move(*img), maxPx);
      // djpeg leaves the pixels as stored, so the turn is applied here, after Fit, when fewer
      // pixels remain to be moved.
      p.Img = o >= 2 ? std::shared_ptr<Image>(Orient(*shown, o)) : shown;
      return p;
    }
    if (auto e = ctx.Err()) return base::Err(*e);
  }
  if (hd->format == "png") {
    // An error here is not final: kinds that this reader leaves out go on to the toolkit's
    // decoder.
    if (auto img = decodePNGFit(data, maxPx)) {
      if (auto e = ctx.Err()) return base::Err(*e);
      p.Img = std::move(*img);
      return p;
    }
  }
  // The toolkit's decoders turn a JPEG upright themselves.
  auto img = decodeInProcess(data);
  if (!img) return base::Err(ErrUnreadable());
  if (auto e = ctx.Err()) return base::Err(*e);
  p.Img = Fit(std::move(*img), maxPx);
  return p;
}

base::Result<Picture> DecodeQuick(const childproc::Context& ctx, const std::string& path, int64_t showPx,
                                  int64_t maxPx) {
  if (maxPx < 1 || maxPx > pictureBudgetMax) maxPx = pictureBudgetMax;
  showPx = std::clamp<int64_t>(showPx, 1, maxPx);
  kelvo::session::OpenResult f = kelvo::session::openRegularIn({}, path);
  if (f.err) return base::Err(*f.err);
  if (f.file->st.st_size > pictureFileMax) return base::Err(ErrNoQuick());
  // The header first, so that other pictures are not read twice.
  auto head = TRY(kelvo::session::readAt(f.file->fd, 0, 256 << 10));
  std::optional<pictureHeader> hd = probeHeader(head);
  // Only the scaled DCT makes a first look cheaper than the decode at the budget.
  if (!hd || hd->format != "jpeg" || (hd->w <= maxPx && hd->h <= maxPx)) return base::Err(ErrNoQuick());
  auto data = TRY(kelvo::session::readAt(f.file->fd, 0, pictureFileMax + 1));
  if (static_cast<int64_t>(data.size()) > pictureFileMax) return base::Err(ErrNoQuick());
  if (auto e = ctx.Err()) return base::Err(*e);
  if (product(hd->w, hd->h, hd->bytesPerPixel) > pictureMemMax) return base::Err(ErrNoQuick());
  const int m = djpegScale(hd->w, hd->h, showPx);
  // Eight eighths is no reduction, and a step equal to the budget's own would cost as much as the
  // real decode.
  if (m >= 8 || m >= djpegScale(hd->w, hd->h, maxPx)) return base::Err(ErrNoQuick());
  auto j = base::image::DecodeJPEG(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()),
                                   base::image::kMaxSide, base::image::kMaxSide, m);
  if (!j) return base::Err(ErrNoQuick());
  if (auto e = ctx.Err()) return base::Err(*e);
  std::shared_ptr<Image> img;
  if (j->Channels == 4) {
    img = vexa::scene::NewImage(std::move(j->Pix), j->Width, j->Height);
  } else {
    auto wide = blank(j->Width, j->Height);
    // This branch takes Pix as one grey byte a pixel and spreads it over red, green and blue.
    for (size_t i = 0; i < j->Pix.size(); i++) {
      std::memset(&wide->Pix[i * 4], j->Pix[i], 3);
      wide->Pix[i * 4 + 3] = 255;
    }
    img = std::move(wide);
  }
  if (!img) return base::Err(ErrNoQuick());
  // As with djpeg, the pixels are as stored, and the full size comes from the header, not from the
  // reduced image.
  const int o = exifOrientation(data);
  Picture p;
  p.W = static_cast<int>(o >= 5 ? hd->h : hd->w);
  p.H = static_cast<int>(o >= 5 ? hd->w : hd->h);
  p.Img = o >= 2 ? std::shared_ptr<Image>(Orient(*img, o)) : img;
  p.Format = "jpeg";
  return p;
}

base::Result<Picture> DecodeImage(const childproc::Context& ctx, const std::string& path, int64_t maxPx) {
  return decodeImageWith(tools(), ctx, path, maxPx);
}

}  // namespace dravo::preview
