// The package's GPU constructor and the Metal renderer behind the window host's interface.

#include "vexa/ui/gpu.h"

#include "vexa/internal/gpu/metal/renderer.h"

namespace vexa::ui {

namespace {

// Owns the renderer and passes each call on to it. It does not derive from softwareRenderer or
// invalidatableRenderer, so a dynamic_cast to either gives null.
class metalGPU final : public gpuRenderer,
                       public postingRenderer,
                       public displayWaiter,
                       public wideRenderer,
                       public frameInfoRenderer {
 public:
  explicit metalGPU(std::unique_ptr<gpu::metal::Renderer> r) : r_(std::move(r)) {}

  base::Status Render(scene::Scene& s) override { return r_->Render(s); }
  void Release() override { r_->Release(); }
  void SetPost(std::function<void(std::function<void()>)> post) override { r_->SetPost(std::move(post)); }
  bool Ready(std::function<void()> wake) override { return r_->Ready(std::move(wake)); }
  bool SetWide(bool on) override { return r_->SetWide(on); }
  std::string FrameInfo() override { return r_->FrameInfo(); }

 private:
  std::unique_ptr<gpu::metal::Renderer> r_;
};

}  // namespace

// Built on first use and never deleted, so the reference stays valid while other static objects
// are destroyed at exit.
metalBinding& metalBindings() {
  static metalBinding* b = new metalBinding();
  return *b;
}

// The layer is checked before the bindings, so a surface without a layer gets that error even when
// no bindings are set.
base::Result<std::unique_ptr<gpuRenderer>> defaultGPU(const platform::SurfaceNative& native) {
  if (native.Layer == 0) return base::Err("the surface has no layer");
  metalBinding& bind = metalBindings();
  if (!bind) return base::Err("metal: this build has no Metal bindings");
  auto [device, layer] = TRY(bind(native.Layer));
  auto r = TRY(gpu::metal::Renderer::New(device, layer));
  return std::unique_ptr<gpuRenderer>(std::make_unique<metalGPU>(std::move(r)));
}

// Starts out as defaultGPU; since the result is a reference, assigning to it changes what later
// callers get.
gpuConstructor& newGPU() {
  static gpuConstructor* c = new gpuConstructor(defaultGPU);
  return *c;
}

}  // namespace vexa::ui
