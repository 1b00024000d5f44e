/*
 * Encodes pixels for storage, choosing the format by a scan of the alpha bytes. JPEG has no alpha
 * channel, so a single pixel below 255 sends the whole picture to PNG.
 */
#include "internal/dravo/preview/pack.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "base/png/png.h"

namespace dravo::preview {

bool opaque(const vexa::scene::Image& img) {
  const std::vector<uint8_t>& px = img.Pix;
  // Alpha is every fourth byte, from index 3. Without pixels the answer is true, so packBytes
  // passes an empty picture to encodeJPEG, which refuses it.
  for (size_t i = 3; i < px.size(); i += 4) {
    if (px[i] != 255) return false;
  }
  return true;
}

base::Result<std::string> encodeJPEG(const vexa::scene::Image& img, int quality) {
  const auto w = static_cast<size_t>(img.W), h = static_cast<size_t>(img.H);
  if (img.W <= 0 || img.H <= 0 || img.Pix.size() < w * h * 4) return base::Err(base::Error("jpeg: no pixels"));
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  // libjpeg reports failures by calling error_exit, which must not return: the encoder
  // below only fails on memory, which this process treats as fatal anyway.
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // libjpeg allocates the buffer itself; out and outSize are final only after
  // jpeg_finish_compress, and the caller has to free the buffer.
  jpeg_mem_dest(&cinfo, &out, &outSize);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(w * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* src = &img.Pix[static_cast<size_t>(cinfo.next_scanline) * w * 4];
    for (size_t x = 0; x < w; x++) {
      // Alpha is dropped without dividing by it, which is exact only at 255.
      row[x * 3] = src[x * 4];
      row[x * 3 + 1] = src[x * 4 + 1];
      row[x * 3 + 2] = src[x * 4 + 2];
    }
    JSAMPROW rows[1] = {row.data()};
    // This call advances next_scanline, which ends the loop.
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(out), outSize);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

base::Result<std::string> packBytes(const vexa::scene::Image& img) {
  if (opaque(img)) return encodeJPEG(img, 92);
  return base::png::EncodePremultiplied(img.W, img.H, img.Pix.data(), static_cast<size_t>(img.W) * 4,
                                        {.compression = 1});
}

}  // namespace dravo::preview
