// One frame of the Metal renderer: damage, drawables in flight, the sync and async present
// paths, pending frames and the encoding of the built batches.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "vexa/internal/gpu/metal/renderer.h"

namespace vexa::gpu::metal {
namespace {

bool hasHoles(const scene::Scene& s) {
  for (const scene::Op& op : s.Ops) {
    if (op.Kind == scene::OpHole) return true;
  }
  return false;
}

// Multiplies the color by its alpha, the form the clear value is used in: red 255 with alpha 128
// becomes about {0.502, 0, 0, 0.502}.
Vec4 premulClear(scene::Color c) {
  float a = float(c.A) / 255;
  return {float(c.R) / 255 * a, float(c.G) / 255 * a, float(c.B) / 255 * a, a};
}

// Equals no scissor that is drawn with, since those are clipped to the frame, so the first draw
// after a pass begins sets its own.
constexpr Scissor noScissor{-1, -1, -1, -1};

}  // namespace

Renderer::Renderer(Device* device, Layer* layer, Options o)
    : dev_(device), layer_(layer), opt_(std::move(o)), clock_(opt_.Clock ? opt_.Clock : &base::SystemClock()),
      pipes_(std::make_unique<pipeState>(*device, device->ID)) {
  const char* partial = std::getenv("VEXA_PARTIAL");
  // Only the exact value "0" turns partial redraws off. Unset or any other value leaves them on.
  noPartial_ = partial != nullptr && std::strcmp(partial, "0") == 0;
  diff_.Reach = 2;
  ages_.Forget = [](Handle) {};
  window_.b.Classes = true, window_.b.Opaque = true;
  formats_[0].pipes.format = formatBGRA8;
  formats_[1].pipes.format = formatRGBA16F;
}

base::Result<std::unique_ptr<Renderer>> Renderer::New(Device* device, Layer* layer, Options o) {
  if (layer == nullptr) return base::unexpected(base::Error("metal: no layer"));
  if (device == nullptr) return base::unexpected(base::Error("metal: no Metal device"));
  layer->SetPresentsWithTransaction(true);
  return std::unique_ptr<Renderer>(new Renderer(device, layer, std::move(o)));
}

Renderer::~Renderer() { Release(); }

// gpuReady_ is set only on success, so a failed attempt is made again with the next frame. The 1x1
// zero texture made here fills texture slots that have nothing else to bind.
base::Result<void> Renderer::initGPU() {
  if (gpuReady_) return {};
  const uint8_t zero[4] = {};
  empty_ = newTexture(1, 1, formatRGBA8, usageShaderRead, zero, 4);
  if (empty_ == 0) return base::unexpected(base::Error("metal: cannot create a texture"));
  gpuReady_ = true;
  return {};
}

// Blocks until the GPU is done with the slot's command buffer, then frees the slot, so a second
// call returns at once. The first failure is kept in err_, and later ones do not replace it.
void Renderer::waitSlot(int slot) {
  Handle cb = inflight_[slot];
  if (cb == 0) return;
  dev_->WaitUntilCompleted(cb);
  std::string why;
  if (dev_->Failed(cb, why) && !err_) {
    err_ = base::Error(base::Sprintf("metal: a frame failed: %s", why.empty() ? "unknown error" : why));
  }
  dev_->Release(cb);
  inflight_[slot] = 0;
}

// Files the command buffer under the slot prepare chose and moves on to the next. Each committed
// frame must pass through here, or nobody would wait for its buffer or release it.
void Renderer::track(Handle cb) {
  inflight_[inUse_] = cb;
  slot_ = (inUse_ + 1) % ringSize;
}

void Renderer::waitLast() {
  waitSlot((slot_ + 1) % ringSize);
  waitSlot(slot_);
}

// Returns true when the layer was refitted. Render must then forget its history, because earlier
// damage no longer describes the new drawables.
bool Renderer::fit(int w, int h, double scale) {
  scene::Rect b = layer_->Bounds();
  if (w == w_ && h == h_ && scale == scale_ && b == bounds_ && !trimmed_) return false;
  layer_->Fit(b, scale, w, h);
  w_ = w, h_ = h, scale_ = scale, bounds_ = b, trimmed_ = false;
  return true;
}

bool Renderer::setLayerWide(bool on) {
  if (on == layerWide_) return false;
  layer_->SetWide(on);
  layerWide_ = on;
  return true;
}

// Records only the wish; the layer itself switches in the next Render. The wide pipelines are made
// on first use, and a failure stays in wideErr_, so it is printed once and not tried again.
bool Renderer::SetWide(bool on) {
  if (on && formats_[1].pipes.pipeline == 0 && wideErr_.empty()) {
    if (!layer_->HasExtendedColorSpace()) {
      wideErr_ = "metal: no extended sRGB color space";
    } else {
      wideErr_ = pipes_->makePipelines(formats_[1].pipes);
    }
    if (!wideErr_.empty()) std::fprintf(stderr, "%s: drawing the nearest sRGB colors\n", wideErr_.c_str());
  }
  wide_ = on && wideErr_.empty();
  return wide_;
}

// A frame still waiting for its drawable makes this false. The callback then runs once that frame
// is finished or dropped, and a second call replaces the first callback.
bool Renderer::Ready(std::function<void()> wake) {
  if (!pending_.set) return true;
  wake_ = std::move(wake);
  return false;
}

void Renderer::SetPost(std::function<void(std::function<void()>)> post) {
  post_ = std::move(post);
  fetched_ = [this] {
    post_([this] {
      // Checked again here because Render or dropPending may have dealt with the frame between the
      // post and this run. pending_ has no lock, so post_ has to run this on the rendering thread,
      // and while the renderer still exists.
      if (pending_.set && pre_.ready(fetched_)) {
        if (auto r = finishPending(true); !r && !err_) err_ = r.error();
      }
    });
  };
}

void Renderer::wakeContent() {
  // Moved out before the call, so a callback that calls Ready again can store a new one without it
  // being wiped.
  auto wake = std::move(wake_);
  wake_ = nullptr;
  if (wake) wake();
}

// Returns the drawable fetched ahead only if its texture still has the current size. An outdated
// one goes back to the layer, and the 0 makes callers ask for a fresh one.
Handle Renderer::prefetched() {
  Handle d = pre_.take();
  if (d == 0) return 0;
  if (layer_->SizeOf(layer_->TextureOf(d)) == std::pair{w_, h_}) return d;
  layer_->ReleaseDrawable(d);
  return 0;
}

// Needs the pipelines build chose for each batch, so it can run only after prepare.
void Renderer::pipelineDamage(std::vector<scene::IntRect>& damage, bool known) {
  pipelines_.Damage(window_.b, [this](int i) { return uint64_t(window_.pipes[size_t(i)]); }, diff_, damage, known);
}

// Returns null when the whole texture must be redrawn: its history is unknown, partial redraws are
// off, there is no grow function, or part_ refuses the areas. Otherwise the result points at part_
// and holds only until the next call.
const Part* Renderer::partIn(int w, int h, Handle tex, const Part::GrowFunc& grow) {
  auto [since, ok] = ages_.Take(tex);
  redrew_ = redrewWhole;
  if (!ok || noPartial_ || !grow) return nullptr;
  std::vector<scene::IntRect> copy(since.begin(), since.end());
  if (!part_.Set(copy, w, h, grow)) return nullptr;
  redrew_ = redrewPart;
  return &part_;
}

base::Result<void> Renderer::Render(scene::Scene& s) {
  if (err_) return base::unexpected(*err_);
  if (s.Width <= 0 || s.Height <= 0 || layer_ == nullptr) return {};
  double scale = s.Scale > 0 ? s.Scale : 1;
  // A scale of 2 at zoom 1.25 fits the layer at 1.6.
  if (s.Zoom > 0) scale /= s.Zoom;
  bool holes = hasHoles(s);
  // Foretells whether setLayerWide or fit will act below. It must be known before the pending
  // frame is finished, since that frame should not fetch another drawable ahead of a synchronous
  // one.
  bool changes = wide_ != layerWide_ || s.Width != w_ || s.Height != h_ || scale != scale_ || trimmed_ ||
                 !(layer_->Bounds() == bounds_);
  if (pending_.set) {
    if (auto r = finishPending(!changes && !holes && !holes_); !r) return r;
  }
  if (changes) pre_.wait();
  cur_ = wide_ ? &formats_[1] : &formats_[0];
  bool changed = setLayerWide(wide_);
  bool fitted = fit(s.Width, s.Height, scale);
  // holes_ still tells of the previous frame here, so the frame that removes the last hole is
  // presented synchronously too.
  bool sync = changed || fitted || holes || holes_;
  holes_ = holes;
  if (sync) pre_.drain();
  if (changed || fitted) {
    // Comes before Diff, so that the comparison does not report a resized or recolored scene as
    // unchanged.
    forget();
  }
  diff_.Wide = wide_;
  auto r = diff_.Diff(s);
  if (r.Known && r.Damage.empty() && !sync) {
    redrew_ = redrewNothing;
    return {};
  }
  // No drawable is at hand, so the frame is encoded as far as it can be and kept, rather than
  // blocking this thread in NextDrawable.
  if (!sync && post_ && !pre_.ready(fetched_)) return stash(s, r.Damage, r.Known);
  Handle drawable = 0;
  auto cb = drawFrame(s, r.Damage, r.Known, sync, drawable);
  if (!cb) return base::unexpected(cb.error());
  if (drawable != 0) {
    if (!sync) {
      // Metal wants the present registered before the commit.
      dev_->PresentDrawable(*cb, drawable);
      dev_->Commit(*cb);
      pre_.start(layer_);
    } else {
      dev_->Commit(*cb);
      // With transaction presenting, the drawable may be shown only once its commands are
      // scheduled, hence the order commit, wait, present.
      dev_->WaitUntilScheduled(*cb);
      layer_->Present(drawable);
    }
    track(*cb);
    lastRender_ = clock_->Now();
    armTrim();
    if (frame_ % sweepEvery == 0) sweep();
  } else {
    // Without a drawable the command buffer may still hold canvas and atlas work, so it is
    // committed and tracked. The scene was not remembered, so the next Diff does not take it as
    // drawn.
    dev_->Commit(*cb);
    track(*cb);
  }
  return {};
}

// Drops both the damage history of the textures and the scene to compare with, so that the next
// frame is drawn whole.
void Renderer::forget() {
  ages_.Reset();
  diff_.Invalidate();
}

base::Result<Handle> Renderer::open(scene::Scene& s, std::span<const scene::IntRect> damage, bool known) {
  damage_.assign(damage.begin(), damage.end());
  scene::View built;
  auto cb = prepare(s, built);
  if (!cb) {
    forget();
    return cb;
  }
  pipelineDamage(damage_, known);
  // Recorded before a texture is picked, so that what partIn takes for it includes this frame's
  // own damage. Unknown damage counts as the whole frame.
  ages_.Add(damage_, !known);
  return cb;
}

base::Result<Handle> Renderer::drawFrame(scene::Scene& s, std::span<const scene::IntRect> damage, bool known, bool sync,
                                         Handle& drawable) {
  auto cb = open(s, damage, known);
  if (!cb) return cb;
  // The layer's mode is touched only when it changes between synchronous and asynchronous frames.
  if (synced_ != sync) {
    layer_->SetPresentsWithTransaction(sync);
    synced_ = sync;
  }
  drawable = sync ? 0 : prefetched();
  if (drawable == 0) drawable = layer_->NextDrawable();
  if (drawable == 0) return *cb;
  Handle target = layer_->TextureOf(drawable);
  Part::GrowFunc grow = [&](std::vector<scene::IntRect>& rs) { diff_.AddBackdrops(s, rs); };
  const Part* part = partIn(s.Width, s.Height, target, grow);
  if (auto r = drawBuilt(*cb, {s.Width, s.Height, s.Clear}, target, window_, part); !r) {
    forget();
    return base::unexpected(r.error());
  }
  diff_.Remember(s);
  pipelines_.Remember();
  return *cb;
}

base::Result<Handle> Renderer::prepare(scene::Scene& s, scene::View& built) {
  if (auto r = initGPU(); !r) return base::unexpected(r.error());
  if (cur_->pipes.pipeline == 0) {
    if (std::string e = pipes_->makePipelines(cur_->pipes); !e.empty()) return base::unexpected(base::Error(e));
  }
  inUse_ = slot_;
  // The slot's instance buffer is about to be overwritten, so the GPU must have finished reading
  // it. This wait can also set err_, which is why it is tested again below.
  waitSlot(slot_);
  if (err_) return base::unexpected(*err_);
  frame_++;
  if (auto r = syncAtlas(mask_, s.MaskAtlas, formatR8); !r) return base::unexpected(r.error());
  if (auto r = syncAtlas(color_, s.ColorAtlas, formatRGBA8); !r) return base::unexpected(r.error());
  pipes_->fallbacks = 0;
  used_ = 0;
  Handle cb = dev_->NewCommandBuffer();
  if (cb == 0) return base::unexpected(base::Error("metal: no command buffer"));
  std::optional<base::Error> canvasErr;
  s.EachCanvas([&](scene::Image* c) {
    // EachCanvas is not stopped from here, so after the first error the remaining canvases are
    // skipped one by one.
    if (canvasErr) return;
    if (auto r = drawCanvas(cb, c); !r) canvasErr = r.error();
  });
  if (canvasErr) {
    dev_->Release(cb);
    return base::unexpected(*canvasErr);
  }
  window_.b.Wide = cur_->pipes.format == formatRGBA16F;
  if (auto r = build(cb, s, window_, built); !r) {
    dev_->Release(cb);
    return base::unexpected(r.error());
  }
  return cb;
}

base::Result<void> Renderer::build(Handle cb, const scene::Scene& s, drawState& d, scene::View& built) {
  d.b.ClipSkip = true;
  d.b.SplitCorners();
  d.b.BlurredImage = [&](scene::Image* img, const scene::Backdrop& bk) { return blurImage(cb, img, bk); };
  built = d.b.Build(s, [this](scene::Image* img) { return imageTexture(img); });
  // The hook captures the local cb by reference and must not outlive this call.
  d.b.BlurredImage = nullptr;
  if (auto r = syncStops(d); !r) return r;
  size_t n = d.b.Instances.size();
  int& cap = d.instCaps[inUse_];
  if (cap < int(n) || d.instBufs[inUse_] == 0) {
    if (d.instBufs[inUse_]) dev_->Release(d.instBufs[inUse_]);
    // Leaves half as much room again, with a floor of 1024: 2000 instances reserve 3000, and 500
    // reserve 1024. Each slot has its own buffer, so growing one does not disturb frames in
    // flight.
    cap = std::max(1024, int(3 * n / 2));
    d.instBufs[inUse_] = dev_->NewBuffer(size_t(cap) * InstanceSize);
    if (d.instBufs[inUse_] == 0) {
      cap = 0;
      return base::unexpected(base::Error("metal: cannot create the instance buffer"));
    }
  }
  if (n > 0) std::memcpy(dev_->Contents(d.instBufs[inUse_]), d.b.Instances.data(), n * InstanceSize);
  if (auto r = fitBackdrop(d.b); !r) return r;
  // 0 means do not draw. Batches that are empty or off the frame keep it, and so never ask for a
  // pipeline to be built.
  d.pipes.assign(d.b.Batches.size(), 0);
  Scissor frame{0, 0, built.Scene->Width, built.Scene->Height};
  for (size_t i = 0; i < d.b.Batches.size(); i++) {
    const Batch& bt = d.b.Batches[i];
    if (bt.Count == 0 || bt.Scissor.Intersect(frame).Empty()) continue;
    if (bt.Effect != nullptr) {
      d.pipes[i] = pipes_->effectPipeline(cur_->pipes, *bt.Effect, err_.has_value());
      continue;
    }
    // A hole wins over opaque.
    blendMode mode = bt.Hole ? blendHole : bt.Opaque ? blendNone : blendOver;
    d.pipes[i] = pipes_->pipeFor(cur_->pipes, bt.Classes(), bt.Continuous, mode);
  }
  return {};
}

// Encodes the batches into the target, either whole or only inside the part's areas. It reads the
// instances and pipelines build left for the current slot, so no other prepare may come between
// the two.
base::Result<void> Renderer::drawBuilt(Handle cb, const frameSize& size, Handle target, drawState& d, const Part* part) {
  Handle buffer = d.instBufs[inUse_];
  bool withPart = part != nullptr;
  Vec4 clear = premulClear(size.clear);
  if (withPart && !part->Rects.empty() && cur_->clear == 0) {
    cur_->clear = newTexture(1, 1, int(cur_->pipes.format), usageShaderRead | usageRenderTarget, nullptr, 0);
  }
  // An empty pass whose clear fills the 1x1 texture with the background color. It has to end
  // before the target's pass begins, as a command buffer takes one encoder at a time.
  if (withPart && !part->Rects.empty() && cur_->clear != 0) dev_->Begin(cb, cur_->clear, loadClear, clear)->End();
  const Builder& b = d.b;
  struct passState {
    Handle pipe = 0, image = 0, clip = 0;
    Scissor scissor = noScissor;
  } st;
  std::unique_ptr<Encoder> enc;
  auto begin = [&](int load) {
    enc = dev_->Begin(cb, target, load, clear);
    enc->SetPipeline(cur_->pipes.pipeline);
    const float globals[4] = {float(size.w), float(size.h), b.Wide ? 1.0f : 0.0f, 0};
    enc->SetFragmentBytes(1, {reinterpret_cast<const uint8_t*>(globals), sizeof globals});
    enc->SetFragmentTexture(0, mask_.tex ? mask_.tex : empty_);
    enc->SetFragmentTexture(1, color_.tex ? color_.tex : empty_);
    enc->SetFragmentTexture(2, empty_);
    enc->SetFragmentTexture(3, empty_);
    enc->SetFragmentTexture(9, stopsTex_ ? stopsTex_ : empty_);
    enc->SetInstances(buffer);
    // Mirrors what is bound, so that later sets can be skipped. Clip starts at 0, not empty_,
    // because slot 4 has not been bound yet and the first batch must do it.
    st = {cur_->pipes.pipeline, empty_, 0, noScissor};
  };
  begin(withPart ? loadLoad : loadClear);
  std::vector<Scissor> whole = {{0, 0, size.w, size.h}};
  const std::vector<Scissor>& areas = withPart ? part->Rects : whole;
  if (withPart) {
    // The texture keeps its old pixels here, so each area is first painted with the background
    // color under its own scissor.
    for (const Scissor& r : areas) {
      enc->SetPipeline(cur_->pipes.down);
      enc->SetFragmentTexture(0, cur_->clear ? cur_->clear : empty_);
      Pass p;
      p.Down = 1;
      enc->SetFragmentBytes(0, {reinterpret_cast<const uint8_t*>(&p), sizeof p});
      enc->SetScissor(r);
      enc->Draw(1, 0);
      enc->SetFragmentTexture(0, mask_.tex ? mask_.tex : empty_);
      st.pipe = cur_->pipes.down, st.scissor = r;
    }
    enc->SetInstances(buffer);
  }
  Scissor frame{0, 0, size.w, size.h};
  std::vector<uint8_t> shaderBytes;
  for (size_t i = 0; i < b.Batches.size(); i++) {
    const Batch& bt = b.Batches[i];
    Handle pipe = i < d.pipes.size() ? d.pipes[i] : 0;
    Scissor sc = bt.Scissor.Intersect(frame);
    if (bt.Count == 0 || pipe == 0 || sc.Empty()) continue;
    bool meets = false;
    // Batches outside all redrawn areas are skipped before their backdrop is read, which saves
    // interrupting the pass.
    for (const Scissor& a : areas) meets = meets || !sc.Intersect(a).Empty();
    if (!meets) continue;
    // Backdrop numbers start at 1, with 0 for none. What is drawn so far can be read only after
    // the pass ends, so a new one begins that loads the pixels and binds everything again.
    if (bt.Backdrop > 0) {
      enc->End();
      readBackdrop(cb, target, b.Backdrops[size_t(bt.Backdrop - 1)]);
      begin(loadLoad);
      enc->SetFragmentTexture(3, cur_->backdrop[0].tex ? cur_->backdrop[0].tex : empty_);
    }
    if (pipe != st.pipe) enc->SetPipeline(pipe);
    if (bt.Image != 0 && bt.Image != st.image) {
      enc->SetFragmentTexture(2, bt.Image);
      st.image = bt.Image;
    }
    Handle clipTex = bt.ClipMask ? bt.ClipMask : empty_;
    if (clipTex != st.clip) {
      enc->SetFragmentTexture(4, clipTex);
      st.clip = clipTex;
    }
    if (bt.Shader != nullptr && bt.Effect != nullptr && bt.Effect->Shader != nullptr) {
      auto bytes = bt.Effect->Shader->Pack(shaderBytes, bt.Uniforms);
      if (!bytes.empty()) {
        if (bytes.size() > maxBytes) {
          Handle ub = dev_->NewBuffer(bytes.size());
          if (ub != 0) {
            std::memcpy(dev_->Contents(ub), bytes.data(), bytes.size());
            enc->SetFragmentBuffer(2, ub);
            // Released right after binding, so the command buffer has to keep it alive until the
            // GPU has read it.
            dev_->Release(ub);
          }
        } else {
          enc->SetFragmentBytes(2, bytes);
        }
      }
      for (int k = 0; k < 4; k++) {
        Handle t = bt.Textures[size_t(k)];
        if (k == BackdropImage && bt.Backdrop > 0) t = cur_->backdrop[0].tex;
        // All four slots are set each time, so no texture of an earlier effect stays bound.
        enc->SetFragmentTexture(5 + k, t ? t : empty_);
      }
    }
    // Draws the batch once per area it touches. A scissor of {0, 0, 100, 100} meeting the area
    // {50, 50, 200, 200} draws {50, 50, 100, 100}. Areas must not overlap, or translucent pixels
    // would blend twice.
    for (const Scissor& a : areas) {
      Scissor x = sc.Intersect(a);
      if (x.Empty()) continue;
      if (!(x == st.scissor)) {
        enc->SetScissor(x);
        st.scissor = x;
      }
      enc->Draw(bt.Count, bt.Start);
    }
    st.pipe = pipe;
  }
  enc->End();
  return {};
}

base::Result<void> Renderer::stash(scene::Scene& s, std::span<const scene::IntRect> damage, bool known) {
  auto cb = open(s, damage, known);
  if (!cb) return base::unexpected(cb.error());
  // The scene itself is not kept, so damage cannot be grown around its backdrops later. A scene
  // with effects is therefore marked to be redrawn whole.
  pending_ = {*cb, {s.Width, s.Height, s.Clear}, !s.Effects.empty(), true};
  diff_.Remember(s);
  pipelines_.Remember();
  return {};
}

base::Result<void> Renderer::finishPending(bool prefetch) {
  pending p = pending_;
  // Cleared first, so that nothing called from here finds the frame still pending.
  pending_ = {};
  base::Result<void> result;
  Handle drawable = prefetched();
  if (drawable == 0) drawable = layer_->NextDrawable();
  if (drawable != 0) {
    Handle tex = layer_->TextureOf(drawable);
    Part::GrowFunc keep = [](std::vector<scene::IntRect>&) {};
    const Part* part = partIn(p.size.w, p.size.h, tex, p.whole ? Part::GrowFunc{} : keep);
    if (auto r = drawBuilt(p.cb, p.size, tex, window_, part); !r) {
      forget();
      dev_->Release(p.cb);
      layer_->ReleaseDrawable(drawable);
      result = r;
    } else {
      dev_->PresentDrawable(p.cb, drawable);
      dev_->Commit(p.cb);
      if (prefetch) pre_.start(layer_);
      track(p.cb);
      lastRender_ = clock_->Now();
      armTrim();
    }
  } else {
    // stash already remembered this scene as drawn. Since it never reached the screen, that memory
    // has to go.
    forget();
    dev_->Commit(p.cb);
    track(p.cb);
  }
  wakeContent();
  return result;
}

// Gives up the waiting frame but still commits its command buffer, so the slot is freed in the
// usual way, and wakes whoever waits in Ready.
void Renderer::dropPending() {
  if (!pending_.set) return;
  forget();
  dev_->Commit(pending_.cb);
  track(pending_.cb);
  pending_ = {};
  wakeContent();
}

std::string Renderer::FrameInfo() const {
  std::string summary = window_.b.Summary();
  std::string out;
  switch (redrew_) {
    case redrewPart:
      out = base::Sprintf("redrew %s, %s", part_.String(), summary);
      break;
    case redrewNothing:
      out = "unchanged";
      break;
    default:
      out = summary;
  }
  if (pipes_->fallbacks > 0) out += base::Sprintf(", %d batches awaiting specialized pipelines", pipes_->fallbacks);
  return out;
}

void Renderer::Release() {
  // A null device marks a renderer already released, so the destructor may follow an explicit
  // call.
  if (dev_ == nullptr) return;
  dropPending();
  pre_.stop();
  window_.b.Release();
  pipes_->stop();
  // The prefetcher and the pipeline worker are stopped by now. Waiting here keeps textures and
  // pipelines from being released while the GPU may still use them.
  waitLast();
  releaseTextures();
  ages_.Reset();
  if (empty_) dev_->Release(empty_);
  empty_ = 0;
  for (formatState& f : formats_) {
    pipes_->releasePipelines(f.pipes);
    if (f.clear) dev_->Release(f.clear);
    f.clear = 0;
  }
  dev_ = nullptr;
  layer_ = nullptr;
}

}  // namespace vexa::gpu::metal
