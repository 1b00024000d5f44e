#pragma once

// The CPU renderer: turns a scene (vexa/internal/scene) into premultiplied pixels in the byte
// order blue, green, red, alpha. It draws every window when the GPU is not used, so it redraws
// only the damage since the last frame, splits large areas into 64-row bands drawn in parallel
// by the process-wide pool of at most 7 helper threads, fills interiors with span loops, and
// allocates nothing in steady frames.
//
// Use: keep one Renderer per window; call Render once per frame with the window's scene and
// hand Image and the returned rectangles to the platform surface. Render of the package draws
// a whole scene once into a caller's image (captures, drag previews). A Renderer is used from
// one thread at a time; it holds no lock.
//
// Contains answers the rounded hit test of the UI toolkit; ClipMask rasterises clip shapes into
// an alpha mask for the GPU batch builder.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vexa/internal/scene/differ.h"
#include "vexa/internal/scene/scene.h"

namespace vexa::raster {

// A target: W × H pixels, rows Stride bytes apart, 4 bytes each in the order blue, green, red,
// alpha, premultiplied.
class Image {
 public:
  int W = 0, H = 0, Stride = 0;
  std::span<uint8_t> Pix;

  Image() = default;
  Image(Image&& o) noexcept { *this = std::move(o); }
  Image& operator=(Image&& o) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A view of someone else's pixels (not owned): w × h, rows stride bytes apart, at least
  // stride·h bytes.
  static Image Wrap(std::span<uint8_t> pix, int w, int h, int stride);
  // W, H and Stride = 4w; Pix resliced to 4·w·h bytes when the storage suffices, else new
  // zeroed storage.
  void Resize(int w, int h);
  // A new tightly packed copy in red, green, blue, alpha order.
  std::vector<uint8_t> RGBA() const;
  uint8_t* Row(int y) const { return Pix.data() + size_t(y) * size_t(Stride); }

 private:
  friend class Renderer;
  std::vector<uint8_t> own_;
  size_t cap_ = 0;
};

// A new zeroed w × h image with Stride 4w.
std::unique_ptr<Image> NewImage(int w, int h);

struct pixels;
class drawer;
struct canvasMemo;

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // The frame: valid from one Render until the next Render or Release.
  raster::Image Image;

  // Draws the frame and returns the rectangles that changed (the whole image when everything
  // was redrawn); the list is the renderer's storage, valid until the next call. Canvases the
  // scene shows are rendered into their images first; a canvas this renderer drew before is
  // redrawn only where its scene changed.
  std::span<const scene::IntRect> Render(scene::Scene& s);
  // The same, drawn into someone else's pixels of the scene's size (the window's own image)
  // instead of the renderer's memory, which is freed. `kept`: they still hold the frame this
  // renderer drew into them last; otherwise everything is drawn.
  std::span<const scene::IntRect> Render(scene::Scene& s, raster::Image into, bool kept);
  // The next Render redraws everything.
  void Invalidate();
  // Frees the pixel memory and returns to the empty state.
  void Release();

 private:
  std::span<const scene::IntRect> draw(scene::Scene& s, bool fresh);
  bool whole(const scene::Scene& s);
  void resize(int w, int h);

  std::unique_ptr<pixels> mem_;
  bool lent_ = false;  // Image is someone else's pixels
  std::unique_ptr<drawer> d_;
  scene::Differ diff_;
  std::vector<scene::IntRect> damage_, areas_;
  // The canvases of the last frame, by image id.
  std::vector<std::unique_ptr<canvasMemo>> canvases_;
};

// Draws the whole scene once into dst, cleared to s.Clear first.
void Render(Image& dst, scene::Scene& s);

// Whether (x, y) lies inside the rounded rectangle (radii fitted first; half-open box test).
bool Contains(const scene::Rect& r, const scene::Radii& radii, bool continuous, float x, float y);

// Rasterises the intersection of the clip shapes over area (frame pixels) into an alpha mask:
// a w × h scene image whose pixels are (0, 0, 0, coverage). dst is redrawn in place (resized
// when needed); its version always changes.
void ClipMask(scene::Image& dst, std::span<const scene::ClipShape> clips, scene::IntRect area);
std::unique_ptr<scene::Image> ClipMask(std::span<const scene::ClipShape> clips, scene::IntRect area);

}  // namespace vexa::raster
