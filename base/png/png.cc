/*
 * Turns premultiplied RGBA rows into an in-memory PNG through libpng's callbacks.
 * EncodePremultiplied converts one row at a time to straight alpha in a scratch buffer and hands
 * it to libpng, which passes its output to writeFn to collect in the sink. A libpng failure goes
 * through errorFn, which stores the message and jumps back to the setjmp point, where the write
 * structs are freed and the error returned.
 */
#include "base/png/png.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace base::png {

namespace {

struct sink {
  std::string data;
  char message[256] = {};
};

void writeFn(png_structp png, png_bytep buf, png_size_t n) {
  static_cast<sink*>(png_get_io_ptr(png))->data.append(reinterpret_cast<const char*>(buf), n);
}
void flushFn(png_structp) {}
void errorFn(png_structp png, png_const_charp msg) {
  auto* s = static_cast<sink*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", msg ? msg : "error");
  // libpng requires that an error handler does not return, so control leaves by the jump.
  png_longjmp(png, 1);
}
void warnFn(png_structp, png_const_charp) {}

}  // namespace

Result<std::string> EncodePremultiplied(int width, int height, const uint8_t* rgba, size_t stride,
                                        EncodeOptions opts) {
  if (width <= 0 || height <= 0) return Err("png: empty image");
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  if (stride < w * 4) return Err("png: rows shorter than the width");
  // Nothing with a destructor lives on the stack across setjmp: reached through pointers only.
  auto s = std::make_unique<sink>();
  auto row = std::make_unique<std::vector<uint8_t>>(w * 4);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s.get(), errorFn, warnFn);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    return Err("png: out of memory");
  }
  // Zero on the first pass; nonzero when errorFn has jumped here from one of the libpng calls
  // below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return Err(std::string("png: ") + s->message);
  }
  png_set_write_fn(png, s.get(), writeFn, flushFn);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (opts.compression >= 0) png_set_compression_level(png, opts.compression);
  png_write_info(png, info);
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = rgba + y * stride;
    uint8_t* dst = row->data();
    for (size_t x = 0; x < w; ++x) {
      uint32_t a = src[x * 4 + 3];
      for (size_t c = 0; c < 3; ++c) {
        // Colour 64 at alpha 128 gives 64 * 255 / 128 = 127. Colour 200 at alpha 100 would give
        // 510, hence the cap at 255. Alpha 0 is handled apart because it cannot divide.
        dst[x * 4 + c] = a == 0 ? 0 : static_cast<uint8_t>(std::min<uint32_t>(255, src[x * 4 + c] * 255u / a));
      }
      dst[x * 4 + 3] = static_cast<uint8_t>(a);
    }
    png_write_row(png, row->data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::move(s->data);
}

}  // namespace base::png
