#pragma once

// The small interface the Metal renderer's frame logic draws through: a GPU device (textures,
// buffers, pipelines, command buffers and render passes) and the window's layer (drawables,
// geometry, gamut). On macOS it is Metal and a CAMetalLayer reached through the Objective-C
// runtime; this tree has no Metal, so the tests drive the logic with a fake. Handles are
// opaque pointer-sized values, 0 for none; whatever New* returns the renderer releases.

#include <atomic>
#include <cstdint>
#include <tuple>
#include <memory>
#include <span>
#include <string>

#include "vexa/internal/gpu/builder.h"

namespace vexa::gpu::metal {

using Handle = uint64_t;

// Pixel formats and texture usage bits, with Metal's values.
enum : int {
  formatR8 = 10,        // mask atlas
  formatRGBA8 = 70,     // colour atlas, images, the empty texture
  formatBGRA8 = 80,     // sRGB drawables, canvases, blurred images
  formatRGBA16F = 115,  // extended-sRGB (wide) drawables
  formatRGBA32F = 125,  // gradient stops
};
enum : int { usageShaderRead = 1, usageRenderTarget = 4 };
enum : int { loadDontCare = 0, loadLoad = 1, loadClear = 2 };

// How a pipeline blends.
enum blendMode : int { blendOver = 0, blendHole = 1, blendNone = 2 };

// A class pipeline: the fragment function specialised to a class set.
struct PipeKey {
  unsigned format = formatBGRA8;
  uint32_t classes = 1;  // bit 0: general
  bool cont = false;
  blendMode mode = blendOver;
  bool operator==(const PipeKey&) const = default;
  bool operator<(const PipeKey& o) const {
    return std::tie(format, classes, cont, mode) < std::tie(o.format, o.classes, o.cont, o.mode);
  }
};

// The draw calls of one render pass.
class Encoder {
 public:
  virtual ~Encoder() = default;
  virtual void SetPipeline(Handle pipeline) = 0;
  virtual void SetFragmentTexture(int slot, Handle texture) = 0;
  virtual void SetFragmentBytes(int slot, std::span<const uint8_t> bytes) = 0;
  virtual void SetFragmentBuffer(int slot, Handle buffer) = 0;
  virtual void SetInstances(Handle buffer) = 0;
  virtual void SetScissor(const Scissor& s) = 0;
  // A triangle strip of 4 vertices, count instances from base.
  virtual void Draw(int count, int base) = 0;
  virtual void End() = 0;
};

class Device {
 public:
  Device() : ID(nextID()) {}
  virtual ~Device() = default;
  // Unique in the process: keys the cache of pipelines shared by the renderers of a device.
  const uint64_t ID;

  virtual Handle NewTexture(int w, int h, int format, int usage) = 0;
  // Fills rectangle r of the texture from bytes, rows stride bytes apart.
  virtual void Replace(Handle texture, const scene::IntRect& r, const uint8_t* bytes, size_t stride) = 0;
  virtual Handle NewBuffer(size_t bytes) = 0;
  virtual uint8_t* Contents(Handle buffer) = 0;
  // A pipeline of the built-in shader: err tells why there is none.
  virtual Handle NewPipeline(const PipeKey& key, std::string& err) = 0;
  virtual Handle NewPassPipeline(const char* fragment, unsigned format, std::string& err) = 0;
  virtual Handle NewEffectPipeline(const scene::Effect& e, unsigned format, std::string& err) = 0;
  virtual Handle NewCommandBuffer() = 0;
  virtual void Commit(Handle cb) = 0;
  virtual void WaitUntilScheduled(Handle cb) = 0;
  virtual void WaitUntilCompleted(Handle cb) = 0;
  // Whether the completed buffer ended with an error status, and why.
  virtual bool Failed(Handle cb, std::string& why) = 0;
  // Presents the drawable when the buffer completes.
  virtual void PresentDrawable(Handle cb, Handle drawable) = 0;
  virtual std::unique_ptr<Encoder> Begin(Handle cb, Handle target, int load, const Vec4& clear) = 0;
  virtual void Release(Handle h) = 0;

 private:
  static uint64_t nextID() {
    static std::atomic<uint64_t> last{0};
    return ++last;
  }
};

class Layer {
 public:
  virtual ~Layer() = default;
  // The next drawable; blocks until the display releases one. 0 when there is none.
  virtual Handle NextDrawable() = 0;
  virtual Handle TextureOf(Handle drawable) = 0;
  virtual std::pair<int, int> SizeOf(Handle texture) = 0;
  virtual void Present(Handle drawable) = 0;
  virtual void ReleaseDrawable(Handle drawable) = 0;
  // The superlayer's bounds (points).
  virtual scene::Rect Bounds() = 0;
  // Frame, contents scale and drawable size, in one transaction.
  virtual void Fit(const scene::Rect& bounds, double scale, int w, int h) = 0;
  virtual void SetPresentsWithTransaction(bool on) = 0;
  // Extended sRGB with half floats (on) or sRGB with bytes (off); false when the platform has
  // no extended colour space.
  virtual bool SetWide(bool on) = 0;
  virtual bool HasExtendedColorSpace() = 0;
};

}  // namespace vexa::gpu::metal
