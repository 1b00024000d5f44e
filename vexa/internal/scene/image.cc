/*
 * Hands out image ids and fills images with premultiplied RGBA bytes. Each constructor call draws
 * one id from a process-wide atomic counter, so both NewImage overloads get theirs by constructing
 * an Image. One overload adopts the caller's buffer; the other allocates through the sized
 * constructor and converts row by row.
 */
#include "vexa/internal/scene/image.h"

#include <atomic>
#include <cstring>

namespace vexa::scene {
namespace {

std::atomic<uint64_t> lastImageID{0};

// Adding 127 rounds to nearest instead of down: 3 at alpha 128 is 1.51 and gives 511 / 255 = 2.
uint8_t mul8(uint8_t c, uint8_t a) { return uint8_t((c * a + 127) / 255); }

}  // namespace

uint64_t NextImageID() { return lastImageID.fetch_add(1, std::memory_order_relaxed) + 1; }

Image::Image(int w, int h) : W(w), H(h), id_(NextImageID()) {
  if (w > 0 && h > 0) Pix.assign(size_t(w) * h * 4, 0);
}

const std::vector<uint8_t>& Image::Pixels() {
  if (Pix.empty() && Restore) Pix = Restore();
  return Pix;
}

void Image::Resize(int w, int h) {
  W = w, H = h;
  // A canvas without pixels stays without them, since its content comes from Scene.
  if (!(Scene != nullptr && Pix.empty())) {
    size_t n = w > 0 && h > 0 ? size_t(w) * h * 4 : 0;
    if (Pix.capacity() >= n) {
      Pix.resize(n);
    } else {
      Pix.assign(n, 0);
    }
  }
  version_++;
}

std::unique_ptr<Image> NewImage(std::vector<uint8_t>&& rgba, int w, int h) {
  // Built at size 0 so that no zeroed buffer is allocated just to be replaced.
  auto img = std::make_unique<Image>();
  img->W = w, img->H = h;
  img->Pix = std::move(rgba);
  return img;
}

std::unique_ptr<Image> NewImage(const PixelView& src) {
  auto img = std::make_unique<Image>(src.W, src.H);
  if (src.W <= 0 || src.H <= 0 || src.Data == nullptr) return img;
  uint8_t* out = img->Pix.data();
  for (int y = 0; y < src.H; y++) {
    const uint8_t* row = src.Data + size_t(y) * src.Stride;
    // Output rows are packed, so any padding in Stride is dropped here.
    uint8_t* o = out + size_t(y) * src.W * 4;
    switch (src.Format) {
      case PixelFormat::RGBA:
        std::memcpy(o, row, size_t(src.W) * 4);
        break;
      case PixelFormat::NRGBA:
        for (int x = 0; x < src.W; x++) {
          const uint8_t* p = row + 4 * x;
          o[4 * x] = mul8(p[0], p[3]), o[4 * x + 1] = mul8(p[1], p[3]);
          o[4 * x + 2] = mul8(p[2], p[3]), o[4 * x + 3] = p[3];
        }
        break;
      case PixelFormat::BGRA:
        for (int x = 0; x < src.W; x++) {
          const uint8_t* p = row + 4 * x;
          o[4 * x] = p[2], o[4 * x + 1] = p[1], o[4 * x + 2] = p[0], o[4 * x + 3] = p[3];
        }
        break;
      case PixelFormat::Gray:
        for (int x = 0; x < src.W; x++) {
          o[4 * x] = o[4 * x + 1] = o[4 * x + 2] = row[x];
          o[4 * x + 3] = 255;
        }
        break;
      case PixelFormat::Alpha:
        for (int x = 0; x < src.W; x++) o[4 * x] = o[4 * x + 1] = o[4 * x + 2] = o[4 * x + 3] = row[x];
        break;
    }
  }
  return img;
}

}  // namespace vexa::scene
