#pragma once

// Picture decoding within a pixel budget: the file's own bytes when the screen can decode
// them at full size, or a decoded image no larger than the budget, through the in-process
// decoders, djpeg for very large JPEGs, and magick or ffmpeg for everything else.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "internal/childproc/childproc.h"
#include "vexa/internal/scene/image.h"

namespace dravo::preview {

using Image = vexa::scene::Image;

struct Picture {
  std::string Data;              // the file's bytes, for the screen to decode (Img empty)
  std::shared_ptr<Image> Img;    // premultiplied RGBA, long side within the budget
  int W = 0, H = 0;              // the full size, upright
  std::string Format;
};

inline constexpr int64_t pictureFileMax = int64_t{256} << 20;
inline constexpr int64_t pictureBudgetMax = 4096;
inline constexpr int64_t pictureMemMax = int64_t{512} << 20;
inline constexpr int64_t pnmPixelsMax = 100000000;

base::Result<Picture> DecodeImage(const kelvo::childproc::Context& ctx, const std::string& path, int64_t maxPx);
// A quick first look at a picture whose decode at the budget is costly: a large JPEG decoded
// through the scaled DCT at the smallest eighth-step that covers showPx, upright. ErrNoQuick
// when no such look is cheaper than DecodeImage itself; the caller then decodes at the budget.
base::Result<Picture> DecodeQuick(const kelvo::childproc::Context& ctx, const std::string& path, int64_t showPx,
                                  int64_t maxPx);
class toolCache;
// The same with a chosen cache of outside programs.
base::Result<Picture> decodeImageWith(toolCache& tools, const kelvo::childproc::Context& ctx, const std::string& path,
                                      int64_t maxPx);

// Shrunk so that neither side exceeds maxPx; the same image when it fits.
std::shared_ptr<Image> Fit(std::shared_ptr<Image> img, int64_t maxPx);
// Half size, each channel the rounded mean of its 2 × 2 block.
std::unique_ptr<Image> halve(const Image& src);
// Turned by EXIF orientation o (1 to 8).
std::unique_ptr<Image> Orient(const Image& img, int o);

int exifOrientation(std::string_view b);
int tiffOrientation(std::string_view t);

// The largest "ispe" size within the first 64 KiB of a file.
struct ispeSize {
  int64_t w = 0, h = 0;
  bool ok = false;
};
ispeSize headerSize(const std::string& path);
ispeSize ispeIn(std::string_view head);

// What a picture's header says, without decoding pixels.
struct pictureHeader {
  std::string format;
  int64_t w = 0, h = 0;
  int bytesPerPixel = 4;
};
std::optional<pictureHeader> probeHeader(std::string_view b);

base::Result<std::unique_ptr<Image>> decodePNM(std::string_view b);
base::Result<std::unique_ptr<Image>> decodePPM(std::string_view b);
// Whether bytes start like a portable anymap.
bool looksPNM(std::string_view b);

// A large PNG decoded straight to its fitted size (long side maxPx), each row averaged into it
// as it is inflated; an error for the kinds left to the general decoder.
base::Result<std::unique_ptr<Image>> decodePNGFit(std::string_view b, int64_t maxPx);

// The eighth-step reduction djpeg is asked for.
int djpegScale(int64_t w, int64_t h, int64_t maxPx);

}  // namespace dravo::preview
