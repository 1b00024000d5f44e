// The renderer's GPU textures: atlases, images, gradient stops, canvases, blurred images and
// backdrops, their sweeps, and the release of everything after two idle seconds.

#include <algorithm>
#include <cstring>

#include "vexa/internal/gpu/metal/renderer.h"

namespace vexa::gpu::metal {

// Returns 0 when the device has no texture to give. Null pixels leave the contents unset, as for
// render targets and for textures filled later.
Handle Renderer::newTexture(int w, int h, int format, int usage, const uint8_t* pixels, size_t stride) {
  Handle t = dev_->NewTexture(w, h, format, usage);
  if (t != 0 && pixels != nullptr) dev_->Replace(t, {{0, 0}, {w, h}}, pixels, stride);
  return t;
}

// Resets the sizes, generation and version along with the handle, so a caller that still needs the
// old size must read it first.
void Renderer::releaseTexture(texture& t) {
  if (t.tex) dev_->Release(t.tex);
  t = {};
}

// Keeps the texture while generation and size match and uploads just the changed rectangles;
// otherwise it creates a new one from the whole atlas. A null atlas is no error and leaves the
// texture as it is.
base::Result<void> Renderer::syncAtlas(texture& t, const scene::Atlas* a, int format) {
  if (a == nullptr) return {};
  size_t stride = size_t(a->BPP) * a->W;
  if (t.tex != 0 && t.gen == a->Generation() && t.w == a->W && t.h == a->H) {
    std::vector<scene::IntRect> changed;
    auto d = a->Changes(t.gen, t.ver, changed);
    if (d.Full) changed.assign(1, scene::IntRect{{0, 0}, {a->W, a->H}});
    if (!changed.empty()) {
      // A frame in flight may still be sampling this texture, so it has to finish before texels
      // are overwritten in place.
      waitLast();
      for (const scene::IntRect& r : changed) {
        // The source pointer is moved to the rectangle's first texel while the stride stays that
        // of a full atlas row. In an atlas 256 wide with one byte per texel, a rectangle at (3, 2)
        // starts at byte 3 + 2 × 256 = 515.
        dev_->Replace(t.tex, r, a->Pix.data() + size_t(a->BPP) * (r.Min.X + size_t(r.Min.Y) * a->W), stride);
      }
    }
    t.ver = a->Version();
    return {};
  }
  releaseTexture(t);
  t.tex = newTexture(a->W, a->H, format, usageShaderRead, a->Pix.data(), stride);
  if (t.tex == 0) return base::unexpected(base::Error("metal: cannot create an atlas texture"));
  t.w = a->W, t.h = a->H, t.gen = a->Generation(), t.ver = a->Version();
  return {};
}

// Returns 0 when there is nothing to draw: a null image, a canvas without a texture yet, too few
// pixels or a failed allocation. The handle stays owned by images_ or canvases_.
Texture Renderer::imageTexture(scene::Image* img) {
  if (img == nullptr) return 0;
  if (img->Scene != nullptr) {
    auto it = canvases_.find(img->ID());
    return it == canvases_.end() ? 0 : it->second.t.tex;
  }
  auto it = images_.find(img->ID());
  if (it == images_.end()) {
    const auto& pix = img->Pixels();
    if (pix.size() < size_t(4) * img->W * img->H || img->W <= 0 || img->H <= 0) return 0;
    Handle t = newTexture(img->W, img->H, formatRGBA8, usageShaderRead, pix.data(), size_t(4) * img->W);
    if (t == 0) return 0;
    it = images_.emplace(img->ID(), texture{t, img->W, img->H, 0, img->Version(), 0}).first;
    img->Uploaded();
  } else if (it->second.w != img->W || it->second.h != img->H) {
    const auto& pix = img->Pixels();
    if (pix.size() >= size_t(4) * img->W * img->H && img->W > 0 && img->H > 0) {
      // The new texture is created before the old one is released, so a failed allocation leaves
      // the entry intact.
      Handle t = newTexture(img->W, img->H, formatRGBA8, usageShaderRead, pix.data(), size_t(4) * img->W);
      if (t == 0) return 0;
      dev_->Release(it->second.tex);
      it->second = {t, img->W, img->H, 0, img->Version(), 0};
      img->Uploaded();
    }
  } else if (it->second.ver != img->Version()) {
    const auto& pix = img->Pixels();
    if (pix.size() >= size_t(4) * img->W * img->H) {
      // Same size but new contents: the texture is reused, so frames that may still read it have
      // to finish first.
      waitLast();
      dev_->Replace(it->second.tex, {{0, 0}, {img->W, img->H}}, pix.data(), size_t(4) * img->W);
      it->second.ver = img->Version();
      img->Uploaded();
    }
  }
  // Marks the image as used in this frame; sweep measures its age from here.
  it->second.lastFrame = frame_;
  return it->second.tex;
}

base::Result<void> Renderer::syncStops(drawState& d) {
  stopsTex_ = 0;
  auto [w, h] = d.b.StopsSize();
  if (w == 0) return {};
  // Each slot has a stops texture of its own, so a frame can fill its texture without touching the
  // one the other frame in flight reads.
  texture& t = d.stops[inUse_];
  // The width has to match exactly, while a taller texture is kept, so the height only grows.
  if (t.tex == 0 || t.w != w || t.h < h) {
    releaseTexture(t);
    t.tex = newTexture(w, h, formatRGBA32F, usageShaderRead, nullptr, 0);
    if (t.tex == 0) return base::unexpected(base::Error("metal: cannot create the texture of the stops of gradients"));
    t.w = w, t.h = h;
  }
  // The upload reads full rows, but the stops may end in the middle of one. Three stops of 8
  // floats fill 6 texels, and zeros pad the rest, which keeps the read inside the vector.
  std::vector<float> padded(size_t(StopsWidth) * h * 4, 0.0f);
  std::copy(d.b.Stops.begin(), d.b.Stops.end(), padded.begin());
  dev_->Replace(t.tex, {{0, 0}, {w, h}}, reinterpret_cast<const uint8_t*>(padded.data()), size_t(StopsWidth) * 16);
  stopsTex_ = t.tex;
  return {};
}

base::Result<void> Renderer::drawCanvas(Handle cb, scene::Image* canvas) {
  canvasTexture& ct = canvases_[canvas->ID()];
  if (!ct.d) ct.d = std::make_unique<drawState>();
  // Set before the early return below, so a canvas that is shown but not redrawn does not age out
  // in sweep.
  ct.t.lastFrame = frame_;
  ct.transient = canvas->Transient;
  if (ct.t.tex != 0 && ct.t.w == canvas->W && ct.t.h == canvas->H && ct.t.ver == canvas->Version()) return {};
  if (ct.t.tex == 0 || ct.t.w != canvas->W || ct.t.h != canvas->H) {
    releaseTexture(ct.t);
    ct.t.tex = newTexture(canvas->W, canvas->H, formatBGRA8, usageShaderRead | usageRenderTarget, nullptr, 0);
    if (ct.t.tex == 0) return base::unexpected(base::Error("metal: cannot create a canvas's texture"));
    ct.t.w = canvas->W, ct.t.h = canvas->H, ct.t.lastFrame = frame_;
  }
  // Canvas textures are BGRA8 even when the window is drawn wide, so the first format's pipelines
  // are used here. Each way out past this point must restore cur_, or the window would go on with
  // the wrong format.
  formatState* saved = cur_;
  cur_ = &formats_[0];
  if (cur_->pipes.pipeline == 0) {
    if (std::string e = pipes_->makePipelines(cur_->pipes); !e.empty()) {
      cur_ = saved;
      return base::unexpected(base::Error(e));
    }
  }
  canvas->Scene->Width = canvas->W, canvas->Scene->Height = canvas->H;
  Builder& cb2 = ct.d->b;
  const Builder& wb = window_.b;
  // The canvas follows the window's drawing switches, so both are batched by the same rules.
  cb2.NoClasses = wb.NoClasses, cb2.Classes = wb.Classes, cb2.GeneralClasses = wb.GeneralClasses;
  cb2.Opaque = wb.Opaque, cb2.NoCull = wb.NoCull, cb2.GeneralFill = wb.GeneralFill, cb2.NoClipSkip = wb.NoClipSkip;
  cb2.NoShadowSplit = wb.NoShadowSplit, cb2.NoRingSplit = wb.NoRingSplit, cb2.NoCornerSplit = wb.NoCornerSplit;
  cb2.Wide = false;
  scene::View built;
  auto r = build(cb, *canvas->Scene, *ct.d, built);
  if (r) r = drawBuilt(cb, {canvas->W, canvas->H, canvas->Scene->Clear}, ct.t.tex, *ct.d, nullptr);
  cur_ = saved;
  if (!r) return r;
  // Recorded only after the draw succeeded, so a canvas that failed is drawn again next time.
  ct.t.ver = canvas->Version();
  return {};
}

void Renderer::pass(Handle cb, Handle pipeline, Handle src, Handle dst, int w, int h, const Pass& p) {
  // The old contents need not be loaded, because the pass replaces what lies inside the scissor.
  // Texels of a larger target beyond w × h are undefined afterwards.
  auto enc = dev_->Begin(cb, dst, loadDontCare, {});
  enc->SetPipeline(pipeline);
  enc->SetFragmentTexture(0, src);
  enc->SetFragmentBytes(0, {reinterpret_cast<const uint8_t*>(&p), sizeof p});
  enc->SetScissor({0, 0, w, h});
  enc->Draw(1, 0);
  enc->End();
}

Texture Renderer::blurImage(Handle cb, scene::Image* img, const scene::Backdrop& b) {
  Handle src = imageTexture(img);
  if (src == 0) return 0;
  auto [w, h] = b.Size();
  if (w <= 0 || h <= 0) return 0;
  formatState& f = formats_[0];
  if (f.pipes.down == 0 && !pipes_->makePipelines(f.pipes).empty()) return 0;
  for (texture& t : blurTmp_) {
    if (t.tex != 0 && t.w >= w && t.h >= h) continue;
    // Both sizes are read before releaseTexture zeroes them. Growing each side separately stops
    // two shapes from evicting each other: 64×32 asked for 40×48 becomes 64×48.
    int nw = std::max(t.w, w), nh = std::max(t.h, h);
    releaseTexture(t);
    t.tex = newTexture(nw, nh, formatBGRA8, usageShaderRead | usageRenderTarget, nullptr, 0);
    if (t.tex == 0) return 0;
    t.w = nw, t.h = nh;
  }
  // The pool is used by position, one entry per blur. It has to grow before the reference is
  // taken, since emplace_back may move the elements.
  if (used_ == blurred_.size()) blurred_.emplace_back();
  texture& out = blurred_[used_++];
  if (out.tex == 0 || out.w != w || out.h != h) {
    releaseTexture(out);
    out.tex = newTexture(w, h, formatBGRA8, usageShaderRead | usageRenderTarget, nullptr, 0);
    if (out.tex == 0) return 0;
    out.w = w, out.h = h;
  }
  Pass down = ImageDownPass(b);
  // Each pass needs a target other than its source, hence two scratch textures: downsample into
  // the first, blur horizontally into the second, then vertically into the output. Without a
  // radius the downsample writes the output directly.
  if (b.Radius > 0) {
    pass(cb, f.pipes.down, src, blurTmp_[0].tex, w, h, down);
    pass(cb, f.pipes.blur, blurTmp_[0].tex, blurTmp_[1].tex, w, h, ImageBlurPass(b, {1, 0}));
    pass(cb, f.pipes.blur, blurTmp_[1].tex, out.tex, w, h, ImageBlurPass(b, {0, 1}));
  } else {
    pass(cb, f.pipes.down, src, out.tex, w, h, down);
  }
  return out.tex;
}

// The result ends in backdrop[0] with or without a blur, as the vertical pass returns there.
// fitBackdrop must have made both textures large enough beforehand.
void Renderer::readBackdrop(Handle cb, Handle target, const scene::Backdrop& b) {
  auto [w, h] = b.Size();
  pass(cb, cur_->pipes.down, target, cur_->backdrop[0].tex, w, h, DownPass(b, {0, 0}));
  if (b.Radius > 0) {
    pass(cb, cur_->pipes.blur, cur_->backdrop[0].tex, cur_->backdrop[1].tex, w, h, BlurPass(b, {1, 0}));
    pass(cb, cur_->pipes.blur, cur_->backdrop[1].tex, cur_->backdrop[0].tex, w, h, BlurPass(b, {0, 1}));
  }
}

base::Result<void> Renderer::fitBackdrop(const Builder& b) {
  auto [w, h] = b.BackdropSize();
  texture* bd = cur_->backdrop;
  if (w == 0 || (bd[0].tex != 0 && bd[0].w >= w && bd[0].h >= h)) return {};
  // 25 % headroom, and never smaller than before.
  int nw = std::max(w + w / 4, bd[0].w), nh = std::max(h + h / 4, bd[0].h);
  for (int i = 0; i < 2; i++) {
    releaseTexture(bd[i]);
    bd[i].tex = newTexture(nw, nh, int(cur_->pipes.format), usageShaderRead | usageRenderTarget, nullptr, 0);
    if (bd[i].tex == 0) {
      // Both are dropped together, because the size check above looks only at the first and would
      // otherwise accept half a pair.
      releaseTexture(bd[0]), releaseTexture(bd[1]);
      return base::unexpected(base::Error("metal: cannot create a backdrop texture"));
    }
    bd[i].w = nw, bd[i].h = nh;
  }
  return {};
}

void Renderer::sweep() {
  for (auto it = images_.begin(); it != images_.end();) {
    // An image last drawn in frame 100 survives up to frame 340 and goes at the first sweep after
    // it.
    if (it->second.lastFrame + sweepAge < frame_) {
      dev_->Release(it->second.tex);
      it = images_.erase(it);
    } else {
      ++it;
    }
  }
  // A canvas is forgotten when it was not drawn lately (this tree holds images by plain
  // pointer, so a canvas that is gone simply stops being drawn), or when it is transient and
  // was not drawn in this frame.
  for (auto it = canvases_.begin(); it != canvases_.end();) {
    canvasTexture& c = it->second;
    if (c.t.lastFrame + sweepAge < frame_ || (c.transient && c.t.lastFrame != frame_)) {
      releaseTexture(c.t);
      if (c.d) releaseState(*c.d);
      it = canvases_.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::armTrim() {
  // One timer is enough: frames drawn while it is armed move lastRender_, and TrimIfIdle then
  // waits for the remainder.
  if (trimArmed_ || !opt_.ScheduleTrim) return;
  opt_.ScheduleTrim(trimAfter);
  trimArmed_ = true;
}

void Renderer::TrimIfIdle() {
  if (dev_ == nullptr) return;
  auto remaining = trimAfter - (clock_->Now() - lastRender_);
  if (remaining > std::chrono::nanoseconds(0)) {
    // Called half a second after the last frame, this asks for another 1.5 s. trimArmed_ stays
    // set, as a timer is still pending.
    if (opt_.ScheduleTrim) opt_.ScheduleTrim(std::chrono::duration_cast<std::chrono::nanoseconds>(remaining));
    return;
  }
  trimArmed_ = false;
  trim();
}

void Renderer::trim() {
  if (layer_ == nullptr || trimmed_) return;
  // The order matters: the pending frame and the prefetched drawable go first, then the GPU
  // finishes its work, and only then are the textures released.
  dropPending();
  pre_.drain();
  waitLast();
  releaseTextures();
  ages_.Reset();  // the differ is replaced below
  // Reach and Wide are settings rather than history, so they are carried over to the fresh differ.
  float reach = diff_.Reach;
  bool wide = diff_.Wide;
  diff_ = scene::Differ{};
  diff_.Reach = reach, diff_.Wide = wide;
  layer_->Fit(bounds_, scale_, 1, 1);
  trimmed_ = true;
}

void Renderer::releaseState(drawState& d) {
  for (int i = 0; i < ringSize; i++) {
    if (d.instBufs[i]) dev_->Release(d.instBufs[i]);
    // Zeroed handles and capacities make the next frame allocate anew and a second call harmless.
    d.instBufs[i] = 0, d.instCaps[i] = 0;
    releaseTexture(d.stops[i]);
  }
  d.pipes.clear();
  d.b.Release();
}

void Renderer::releaseTextures() {
  releaseTexture(mask_), releaseTexture(color_);
  for (auto& [id, t] : images_) dev_->Release(t.tex);
  images_.clear();
  for (auto& [id, c] : canvases_) {
    releaseTexture(c.t);
    if (c.d) releaseState(*c.d);
  }
  canvases_.clear();
  releaseState(window_);
  // Set again after the builder's release; drawCanvas copies these switches to the canvases'
  // builders.
  window_.b.Classes = true, window_.b.Opaque = true;
  for (texture& t : blurred_) releaseTexture(t);
  blurred_.clear();
  used_ = 0;
  releaseTexture(blurTmp_[0]), releaseTexture(blurTmp_[1]);
  for (formatState& f : formats_) releaseTexture(f.backdrop[0]), releaseTexture(f.backdrop[1]);
}

}  // namespace vexa::gpu::metal
