#pragma once

// The frame logic of the Metal renderer, over the Device and Layer of device.h: one frame per
// Render, built by the batch builder, uploaded into per-slot instance buffers (two frames in
// flight), redrawn only where the drawable in hand changed since it was last drawn (the scene
// differ, pipeline damage and drawable ages), presented synchronously when the layer's
// geometry, gamut or holes change and otherwise through a prefetched drawable, with frames
// stashed while the drawable is still coming. It also keeps the GPU textures: atlases, images,
// gradient stops, canvases, blurred images, backdrops, their sweeps and the idle trim.
//
// Everything runs on the main thread except the presenter's fetch and the pipeline worker.
// The Objective-C and Metal bindings that implement Device and Layer on macOS are not part of
// this tree.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/clock.h"
#include "base/error.h"
#include "vexa/internal/gpu/damage.h"
#include "vexa/internal/gpu/metal/pipelines.h"
#include "vexa/internal/gpu/metal/presenter.h"

namespace vexa::gpu::metal {

inline constexpr int ringSize = 2;
inline constexpr size_t maxBytes = 4096;
inline constexpr std::chrono::seconds trimAfter{2};
inline constexpr uint64_t sweepEvery = 120;
inline constexpr uint64_t sweepAge = 240;

enum redrawn : int8_t { redrewWhole = 0, redrewPart = 1, redrewNothing = 2 };

struct texture {
  Handle tex = 0;
  int w = 0, h = 0;
  uint64_t gen = 0, ver = 0, lastFrame = 0;
};

struct drawState {
  Builder b;
  Handle instBufs[ringSize] = {};
  int instCaps[ringSize] = {};
  texture stops[ringSize];
  std::vector<Handle> pipes;
};

struct Options {
  base::Clock* Clock = nullptr;  // default: the system clock
  // Arms the platform's idle timer to call TrimIfIdle after the delay.
  std::function<void(std::chrono::nanoseconds)> ScheduleTrim;
};

class Renderer {
 public:
  // A renderer drawing into the layer with the device (neither owned).
  static base::Result<std::unique_ptr<Renderer>> New(Device* device, Layer* layer, Options o = {});
  ~Renderer();

  // Draws and presents one frame; a scene of no size draws nothing.
  base::Result<void> Render(scene::Scene& s);
  // True when no frame is pending; otherwise wake is called once it is presented or dropped.
  bool Ready(std::function<void()> wake);
  // How to run a function on the main thread (callable from any thread).
  void SetPost(std::function<void(std::function<void()>)> post);
  // Whether frames are now drawn in extended sRGB.
  bool SetWide(bool on);
  std::string FrameInfo() const;
  // The idle timer's callback: trims when 2 s passed since the last presented frame.
  void TrimIfIdle();
  void Release();

  // For tests.
  redrawn Redrew() const { return redrew_; }
  const drawState& Window() const { return window_; }
  int InstanceCapacity(int slot) const { return window_.instCaps[slot]; }
  pipeState& Pipes() { return *pipes_; }
  bool Trimmed() const { return trimmed_; }
  size_t ImageTextures() const { return images_.size(); }
  std::pair<int, int> BackdropTextureSize() const { return {formats_[0].backdrop[0].w, formats_[0].backdrop[0].h}; }
  uint64_t Frame() const { return frame_; }

 private:
  struct formatState {
    formatPipes pipes;
    texture backdrop[2];
    Handle clear = 0;
  };
  struct frameSize {
    int w = 0, h = 0;
    scene::Color clear;
  };
  struct pending {
    Handle cb = 0;
    frameSize size;
    bool whole = false;
    bool set = false;
  };
  struct canvasTexture {
    texture t;
    std::unique_ptr<drawState> d;
    bool transient = false;
  };

  Renderer(Device* device, Layer* layer, Options o);
  base::Result<Handle> prepare(scene::Scene& s, scene::View& built);
  base::Result<void> build(Handle cb, const scene::Scene& s, drawState& d, scene::View& built);
  base::Result<void> drawBuilt(Handle cb, const frameSize& size, Handle target, drawState& d, const Part* part);
  base::Result<Handle> drawFrame(scene::Scene& s, std::span<const scene::IntRect> damage, bool known, bool sync,
                                 Handle& drawable);
  // Prepares a frame and records its damage in the ages.
  base::Result<Handle> open(scene::Scene& s, std::span<const scene::IntRect> damage, bool known);
  // The drawables' contents can no longer be trusted: the next frame on each is whole.
  void forget();
  const Part* partIn(int w, int h, Handle tex, const Part::GrowFunc& grow);
  void pipelineDamage(std::vector<scene::IntRect>& damage, bool known);
  base::Result<void> stash(scene::Scene& s, std::span<const scene::IntRect> damage, bool known);
  base::Result<void> finishPending(bool prefetch);
  void dropPending();
  void wakeContent();
  Handle prefetched();
  void waitSlot(int slot);
  void track(Handle cb);
  void waitLast();
  bool fit(int w, int h, double scale);
  bool setLayerWide(bool on);
  base::Result<void> initGPU();
  // Textures.
  base::Result<void> syncAtlas(texture& t, const scene::Atlas* a, int format);
  Texture imageTexture(scene::Image* img);
  base::Result<void> syncStops(drawState& d);
  base::Result<void> drawCanvas(Handle cb, scene::Image* canvas);
  Texture blurImage(Handle cb, scene::Image* img, const scene::Backdrop& b);
  base::Result<void> fitBackdrop(const Builder& b);
  void readBackdrop(Handle cb, Handle target, const scene::Backdrop& b);
  void pass(Handle cb, Handle pipeline, Handle src, Handle dst, int w, int h, const Pass& p);
  void sweep();
  void armTrim();
  void trim();
  void releaseTextures();
  void releaseState(drawState& d);
  Handle newTexture(int w, int h, int format, int usage, const uint8_t* pixels, size_t stride);
  void releaseTexture(texture& t);

  Device* dev_;
  Layer* layer_;
  Options opt_;
  base::Clock* clock_;
  std::unique_ptr<pipeState> pipes_;
  formatState formats_[2];
  formatState* cur_ = &formats_[0];
  bool wide_ = false, layerWide_ = false;
  std::string wideErr_;
  int w_ = 0, h_ = 0;
  scene::Rect bounds_;
  double scale_ = 0;
  bool synced_ = true;
  bool holes_ = false;
  bool noPartial_ = false;
  presenter pre_;
  pending pending_;
  std::function<void(std::function<void()>)> post_;
  std::function<void()> fetched_;
  std::function<void()> wake_;
  texture mask_, color_;
  Handle empty_ = 0;
  bool gpuReady_ = false;
  std::map<uint64_t, texture> images_;
  std::map<uint64_t, canvasTexture> canvases_;
  std::vector<texture> blurred_;
  size_t used_ = 0;
  texture blurTmp_[2];
  Handle stopsTex_ = 0;
  uint64_t frame_ = 0;
  Handle inflight_[ringSize] = {};
  int slot_ = 0, inUse_ = 0;
  std::optional<base::Error> err_;
  base::MonoTime lastRender_{};
  bool trimArmed_ = false, trimmed_ = false;
  scene::Differ diff_;
  Ages ages_;
  redrawn redrew_ = redrewWhole;
  Part part_;
  Pipelines pipelines_;
  drawState window_;
  Handle drawable_ = 0;  // the drawable of the frame being drawn
  std::vector<scene::IntRect> damage_;
};

}  // namespace vexa::gpu::metal
