#pragma once

// The GPU renderer as the window host sees it: Render and Release, plus abilities a renderer
// may have (each a separate interface, found with dynamic_cast), and the package's GPU
// constructor, which makes the Metal renderer for a surface's layer.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "base/error.h"
#include "vexa/internal/platform/surface.h"

namespace vexa::scene {
struct Scene;
}

namespace vexa::gpu::metal {
class Device;
class Layer;
}  // namespace vexa::gpu::metal

namespace vexa::ui {

class gpuRenderer {
 public:
  virtual ~gpuRenderer() = default;
  virtual base::Status Render(scene::Scene& s) = 0;
  virtual void Release() = 0;
};

// Draws on the CPU although it is the GPU renderer.
class softwareRenderer {
 public:
  virtual ~softwareRenderer() = default;
  virtual bool Software() = 0;
};

// Takes the main-thread poster for its completion work.
class postingRenderer {
 public:
  virtual ~postingRenderer() = default;
  virtual void SetPost(std::function<void(std::function<void()>)> post) = 0;
};

// Must draw everything again after the surface's drawing was invalidated.
class invalidatableRenderer {
 public:
  virtual ~invalidatableRenderer() = default;
  virtual void Invalidate() = 0;
};

// Tells when the display can take a frame: true when nothing is pending; otherwise wake is
// called (from any thread) once it can.
class displayWaiter {
 public:
  virtual ~displayWaiter() = default;
  virtual bool Ready(std::function<void()> wake) = 0;
};

class wideRenderer {
 public:
  virtual ~wideRenderer() = default;
  // Switches extended-range colour; the answer is whether it is on.
  virtual bool SetWide(bool on) = 0;
};

class frameInfoRenderer {
 public:
  virtual ~frameInfoRenderer() = default;
  virtual std::string FrameInfo() = 0;
};

using gpuConstructor = std::function<base::Result<std::unique_ptr<gpuRenderer>>(const platform::SurfaceNative&)>;

// The package's GPU constructor; tests replace it. The default makes the Metal renderer for the
// surface's layer and fails with "the surface has no layer" without one.
gpuConstructor& newGPU();
base::Result<std::unique_ptr<gpuRenderer>> defaultGPU(const platform::SurfaceNative& native);

// How the platform's Metal bindings give the device and the layer object for a native layer
// handle. This tree has no Metal bindings, so nothing sets it by default.
using metalBinding = std::function<base::Result<std::pair<gpu::metal::Device*, gpu::metal::Layer*>>(uintptr_t layer)>;
metalBinding& metalBindings();

}  // namespace vexa::ui
