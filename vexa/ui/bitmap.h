#pragma once

// Raster images the toolkit draws at any size. A Bitmap is decoded once from encoded bytes
// (JPEG orientation applied), filled from decoded pixels, or wraps an image made elsewhere
// (canvases, video frames). It keeps half-size mip levels made on demand, so a strongly
// reduced image is sampled from a level near its drawn size; it can give its pixel memory
// back once a renderer has uploaded them and decode again when they are asked for; and it can
// be updated in place with new pixels (the image keeps its id, its version rises).
//
// A Bitmap is a handle: copies share one image. Decoding may happen on any thread; updates,
// levels and the release hooks belong to the UI thread of the window that shows it.
//
// Encoded input is untrusted (previews of any file): decoders check the declared size against
// kMaxImagePixels and the bytes a file decodes to against kMaxDecodedBytes before allocating.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/error.h"
#include "vexa/internal/scene/image.h"

namespace vexa::ui {

// At most this many pixels per decoded image (an 8192 × 8192 picture).
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 26;
// At most this many bytes decoded from one file (all frames of an animation together).
inline constexpr int64_t kMaxDecodedBytes = int64_t{1} << 29;

// What an image element shows: a Bitmap or an SVG.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // The intrinsic size; (0, 0) for none.
  virtual std::pair<float, float> imageSize() const = 0;
};

using decodeFn = std::function<base::Result<std::unique_ptr<scene::Image>>()>;

struct bitmapData {
  std::shared_ptr<scene::Image> img;  // the base
  int w = 0, h = 0;
  std::vector<std::shared_ptr<scene::Image>> levels;  // levels[i]: halved i + 1 times
  int fresh = 0;  // leading levels up to date with the base
  bool pixelated = false;
  decodeFn decode;  // decodes the source bytes again; bitmaps of DecodeBitmap only
  bool released = false;
};

class Bitmap final : public ImageSource {
 public:
  // No bitmap.
  Bitmap() = default;
  // Over an image made by another part; it has no source to decode again.
  explicit Bitmap(std::shared_ptr<scene::Image> img);

  explicit operator bool() const { return d_ != nullptr; }
  bool operator==(const Bitmap& o) const { return d_ == o.d_; }

  std::pair<int, int> Size() const;
  std::pair<float, float> imageSize() const override;
  // Nearest-neighbour sampling when drawn unreduced.
  Bitmap& Pixelated();
  bool pixelated() const { return d_ && d_->pixelated; }
  // Pixels exist only between a renderer's restore and its upload from now on.
  void ReleasePixels();
  // New pixels; a same-size image keeps the image and its id.
  void Update(const scene::PixelView& img);
  void Update(std::vector<uint8_t>&& rgba, int w, int h);

  // The level to sample for a reduction (source pixels per device pixel).
  scene::Image* smaller(double shrink) const;
  scene::Image* image() const { return d_ ? d_->img.get() : nullptr; }
  bitmapData* data() const { return d_.get(); }

 private:
  friend base::Result<Bitmap> DecodeBitmap(std::vector<uint8_t> data);
  void updated(std::unique_ptr<scene::Image> img);
  std::shared_ptr<bitmapData> d_;
};

// Decodes a PNG, JPEG, GIF (first frame), WebP, TIFF or BMP picture, known by its content.
base::Result<Bitmap> DecodeBitmap(std::vector<uint8_t> data);
base::Result<std::unique_ptr<scene::Image>> decodeImage(std::span<const uint8_t> data);

// Half size (odd edges repeat their last column and row); a new image.
std::unique_ptr<scene::Image> halve(scene::Image& img);
void halveInto(scene::Image& dst, scene::Image& src);

// The EXIF orientation of a JPEG (1 to 8), 0 when none is found or the block is damaged.
int exifOrientation(std::span<const uint8_t> data);
int tiffOrientation(std::span<const uint8_t> tiff);
// The image turned or mirrored by an EXIF orientation; a new image.
std::unique_ptr<scene::Image> orient(const scene::Image& img, int o);

}  // namespace vexa::ui
