// JPEG through libjpeg-turbo: errors and the scan limit leave through longjmp, so everything
// the jump may skip lives in one state object outside the decoding function's frame.

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <jpeglib.h>

#include "base/format.h"
#include "base/image/image.h"

namespace base::image {

Status CheckSize(int64_t w, int64_t h) {
  if (w <= 0 || h <= 0) return Err("image: the picture is empty");
  // The side test comes first and short-circuits, so w * h is at most 10^8 and cannot overflow. An
  // 8192x8192 picture is exactly 2^26 pixels and passes; 9000x9000 is 81,000,000 and fails.
  if (w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) {
    return Err(Errorf("image: the picture is too large: %dx%d pixels", w, h));
  }
  if (w * h * 4 > kMaxDecodedBytes) {
    return Err(Errorf("image: the picture is too large: it decodes to more than %d bytes", kMaxDecodedBytes));
  }
  return Ok();
}

namespace {

// mgr must stay the first member: the callbacks get only the library's err pointer and cast it
// back to jpegFail.
struct jpegFail {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit never returns, so this formats the message and jumps back into
// decodeInto.
void jpegError(j_common_ptr c) {
  auto* f = reinterpret_cast<jpegFail*>(c->err);
  (*c->err->format_message)(c, f->message);
  std::longjmp(f->jump, 1);
}

// Keeps warnings off stderr; decoding carries on after them.
void jpegQuiet(j_common_ptr, int) {}

// The library calls this during its passes, so scan 501 stops the decode while input is still
// being read.
void jpegScans(j_common_ptr c) {
  if (!c->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number <= kMaxJPEGScans) return;
  auto* f = reinterpret_cast<jpegFail*>(c->err);
  std::snprintf(f->message, sizeof f->message, "more than %d scans", kMaxJPEGScans);
  std::longjmp(f->jump, 1);
}

struct jpegState {
  jpeg_decompress_struct d;
  jpegFail fail;
  jpeg_progress_mgr progress;
  JPEG out;
  std::vector<uint8_t> row;
  std::string error;
};

bool decodeInto(jpegState& s, std::span<const uint8_t> data, int64_t maxW, int64_t maxH, int eighths) {
  jpeg_decompress_struct& d = s.d;
  d.err = jpeg_std_error(&s.fail.mgr);
  s.fail.mgr.error_exit = jpegError;
  s.fail.mgr.emit_message = jpegQuiet;
  // Must be armed before jpeg_create_decompress, which can already fail.
  if (setjmp(s.fail.jump)) {
    s.error = std::string("jpeg: ") + s.fail.message;
    return false;
  }
  jpeg_create_decompress(&d);
  // Set after creation, which zeroes the struct except for err and client_data.
  s.progress.progress_monitor = jpegScans;
  d.progress = &s.progress;
  jpeg_mem_src(&d, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d, TRUE);
  if (auto ok = CheckSize(d.image_width, d.image_height); !ok) {
    s.error = ok.error().Message();
    return false;
  }
  if (d.image_width > maxW || d.image_height > maxH) {
    s.error = "jpeg: larger than its header said";
    return false;
  }
  bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  bool gray = d.jpeg_color_space == JCS_GRAYSCALE;
  // libjpeg turns YCCK into CMYK but not CMYK into RGB, so that last step is done by hand below.
  d.out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_EXT_RGBA;
  // Must precede jpeg_start_decompress, which allocates the working buffers.
  d.mem->max_memory_to_use = static_cast<long>(kMaxDecodedBytes);
  if (eighths >= 1 && eighths < 8) {
    d.scale_num = static_cast<unsigned>(eighths);
    d.scale_denom = 8;
  }
  jpeg_start_decompress(&d);
  // The output size reflects the scaling, rounded up: 101 pixels at 4 eighths give 51.
  const size_t w = d.output_width, h = d.output_height, n = gray ? 1 : 4;
  s.out.Width = static_cast<int>(w), s.out.Height = static_cast<int>(h), s.out.Channels = static_cast<int>(n);
  s.out.Pix.assign(w * h * n, 255);
  s.row.resize(w * 4);
  // Adobe's files store CMYK inverted; others straight.
  bool inverted = d.saw_Adobe_marker;
  while (d.output_scanline < d.output_height) {
    uint8_t* out = s.out.Pix.data() + size_t(d.output_scanline) * w * n;
    JSAMPROW rows[1] = {cmyk ? s.row.data() : out};
    if (jpeg_read_scanlines(&d, rows, 1) != 1) break;
    if (!cmyk) continue;
    for (size_t x = 0; x < w; x++) {
      const uint8_t* p = s.row.data() + x * 4;
      // Both branches yield light rather than ink, 255 being none. Straight bytes 155 and K 126
      // become v = 100 and k = 129, and (12900 + 127) / 255 rounds to 51.
      unsigned k = inverted ? p[3] : 255 - p[3];
      for (size_t c = 0; c < 3; c++) {
        unsigned v = inverted ? p[c] : 255 - p[c];
        out[x * 4 + c] = static_cast<uint8_t>((v * k + 127) / 255);
      }
      out[x * 4 + 3] = 255;
    }
  }
  // Raises an error if rows are still unread, so leaving the loop early ends as a failure.
  jpeg_finish_decompress(&d);
  return true;
}

}  // namespace

Result<JPEG> DecodeJPEG(std::span<const uint8_t> data, int64_t maxW, int64_t maxH, int eighths) {
  auto s = std::make_unique<jpegState>();
  // Zeroed so that the destroy call below finds a null memory manager if creation failed.
  std::memset(&s->d, 0, sizeof s->d);
  s->progress = {};
  bool ok = decodeInto(*s, data, maxW, maxH, eighths);
  jpeg_destroy_decompress(&s->d);
  if (!ok) return Err(Error(s->error));
  return std::move(s->out);
}

}  // namespace base::image
