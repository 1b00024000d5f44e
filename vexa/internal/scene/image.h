#pragma once

// Image: a picture or an off-screen canvas shown by scene ops, shared by pointer between
// frames. Renderers key their textures by ID (unique in the process, never reused) and take
// the content afresh when Version changes.
//
// Lifetime: the owner keeps an image alive while any scene that shows it is drawn or diffed;
// renderers keep no pointer to an image past the frame except to compare it (they also compare
// the ID, so an address reused by a new image is never taken for the old one).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace vexa::scene {

struct Scene;

class Image {
 public:
  // A new image of the given size with zeroed pixels (4·w·h bytes), the next id and version 1.
  Image(int w = 0, int h = 0);
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int W = 0, H = 0;
  // Premultiplied RGBA, 4·W·H bytes, rows back to back. May be empty while the pixels live
  // only on the GPU (see Restore).
  std::vector<uint8_t> Pix{};
  // Set for a canvas: the image's content is the rendering of this scene at W × H. Not owned.
  scene::Scene* Scene = nullptr;
  // The version whose rendering Pix holds (canvases rendered on the CPU).
  uint64_t PixVersion = 0;
  // A canvas whose GPU texture is released in any frame that does not use it.
  bool Transient = false;
  // Recreates Pix after it was dropped.
  std::function<std::vector<uint8_t>()> Restore{};
  // Told when a renderer has uploaded the pixels, so that the owner may drop its CPU copy.
  std::function<void()> Dropped{};

  uint64_t ID() const { return id_; }
  uint64_t Version() const { return version_; }
  // The content changed: version + 1.
  uint64_t Changed() { return ++version_; }
  // Pix, first restored through Restore when it is empty.
  const std::vector<uint8_t>& Pixels();
  void Uploaded() {
    if (Dropped) Dropped();
  }
  // New size; unless the image is a canvas without pixels, Pix becomes exactly 4·w·h bytes
  // (the old storage reused when large enough, else zeroed). Version + 1.
  void Resize(int w, int h);

 private:
  uint64_t id_;
  uint64_t version_ = 1;
};

// The next process-wide image id (the first image gets 1).
uint64_t NextImageID();

// Pixel layouts NewImage accepts.
enum class PixelFormat : uint8_t {
  RGBA,    // premultiplied red, green, blue, alpha
  NRGBA,   // straight (not premultiplied) red, green, blue, alpha
  BGRA,    // premultiplied blue, green, red, alpha
  Gray,    // one luma byte, opaque
  Alpha,   // one alpha byte, white
};

// A view of pixels in memory: rows Stride bytes apart, starting at Data.
struct PixelView {
  const uint8_t* Data = nullptr;
  int W = 0, H = 0, Stride = 0;
  PixelFormat Format = PixelFormat::RGBA;
};

// Takes tightly packed premultiplied RGBA pixels (4·w·h bytes) without copying.
std::unique_ptr<Image> NewImage(std::vector<uint8_t>&& rgba, int w, int h);
// Copies and converts any other layout into premultiplied RGBA of the same size.
std::unique_ptr<Image> NewImage(const PixelView& src);

}  // namespace vexa::scene
