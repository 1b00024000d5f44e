#pragma once

// Pieces shared by the preview's files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "clix/clix.h"
#include "internal/childproc/childproc.h"
#include "internal/session/preview.h"

namespace kelvo::session::preview_internal {

// a * b, held at INT64_MAX instead of overflowing (both non-negative).
int64_t satMul(int64_t a, int64_t b);
int64_t satAdd(int64_t a, int64_t b);

struct ImageFacts {
  std::string format;  // "png", "jpeg" or "gif"
  int64_t width = 0;
  int64_t height = 0;
  int bytesPerPixel = 4;  // of the decoded colour model
};

// From the file's header; nullopt when the format is not recognised or the header is bad.
std::optional<ImageFacts> readImageFacts(int fd, int64_t size);
struct JPEGFrame {
  bool progressive = true;
  int components = 3;
};
JPEGFrame jpegFrame(int fd);
int64_t decodeCost(const ImageFacts& f, int fd, int64_t limit);

// Decoders refuse a picture larger than maxW x maxH (the size its header scan reported).
base::Result<clix::Image> decodePNG(std::string_view data, int64_t maxW = previewImageDimMax,
                                    int64_t maxH = previewImageDimMax);
base::Result<clix::Image> decodeJPEG(std::string_view data, int64_t maxW = previewImageDimMax,
                                     int64_t maxH = previewImageDimMax);

struct GIFFrame {
  clix::Image image;  // kNRGBA, bounds inside the canvas
  int disposal = 0;
};
struct GIFImage {
  int width = 0;
  int height = 0;
  std::vector<GIFFrame> frames;
};
// All frames with their disposal methods (first only when firstOnly).
base::Result<GIFImage> decodeGIF(std::string_view data, bool firstOnly);

// The composed frame for page, with the number of frames decoded; nullopt to decode the
// first frame alone.
struct ComposedGIF {
  clix::Image canvas;
  int64_t pages = 0;
  int64_t page = 0;
};
std::optional<ComposedGIF> previewGIFFrame(int fd, int64_t size, const ImageFacts& facts, int64_t page);

base::Result<std::string> encodePNG(const clix::Image& rgba);
base::Result<std::string> encodeJPEG(const clix::Image& rgba, int quality);
// Width and height from a PNG or JPEG header in memory.
std::optional<std::pair<int64_t, int64_t>> pngSize(std::string_view data);
std::optional<std::pair<int64_t, int64_t>> jpegSize(std::string_view data);

// The picture preview; a failure is the note for the binary description.
std::optional<std::string> previewImage(const childproc::Context& ctx, int fd, const struct stat& st,
                                        const std::string& ext, int64_t limit, const PreviewWant& want,
                                        PreviewResult& result);

}  // namespace kelvo::session::preview_internal
