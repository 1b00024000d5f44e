/*
 * Keeps a picture together with a chain of half-size levels that are made only when a reduced
 * drawing asks for them. Copies of a Bitmap share one bitmapData, so a level made or an update
 * done through one handle shows in the others. An update sets fresh to 0, and smaller() then
 * recomputes stale levels in place, going down only as far as it needs. ReleasePixels() hangs
 * hooks on the base and its levels that decode again on demand; an update takes them off with the
 * decoder, since the old bytes no longer match the picture.
 */
#include "vexa/ui/bitmap.h"

#include <algorithm>
#include <cmath>

namespace vexa::ui {

namespace {

bool isCanvas(const bitmapData& d) { return d.img && d.img->Scene != nullptr; }

// The base decoded again and halved n times; empty pixels on an error.
std::vector<uint8_t> restoredLevel(const decodeFn& decode, size_t n) {
  auto img = decode();
  if (!img) return {};
  std::unique_ptr<scene::Image> at = std::move(*img);
  // With n = 0 the loop is skipped and the base itself comes back; levels[i] needs n = i + 1.
  for (size_t i = 0; i < n; i++) at = halve(*at);
  return std::move(at->Pix);
}

// Pixels exist only between a restore and an upload.
void armRelease(scene::Image& img, const decodeFn& decode, size_t halvings) {
  img.Restore = [decode, halvings] { return restoredLevel(decode, halvings); };
  // The hook is stored in the image it empties, so a raw pointer lives long enough, while a shared
  // one would keep the image alive for ever.
  scene::Image* self = &img;
  img.Dropped = [self] { std::vector<uint8_t>().swap(self->Pix); };
}

void disarm(scene::Image& img) {
  img.Restore = nullptr;
  img.Dropped = nullptr;
}

}  // namespace

Bitmap::Bitmap(std::shared_ptr<scene::Image> img) {
  if (!img) return;
  d_ = std::make_shared<bitmapData>();
  d_->w = img->W;
  d_->h = img->H;
  d_->img = std::move(img);
}

std::pair<int, int> Bitmap::Size() const {
  if (!d_) return {0, 0};
  return {d_->w, d_->h};
}

std::pair<float, float> Bitmap::imageSize() const {
  auto [w, h] = Size();
  return {static_cast<float>(w), static_cast<float>(h)};
}

Bitmap& Bitmap::Pixelated() {
  if (d_) d_->pixelated = true;
  return *this;
}

scene::Image* Bitmap::smaller(double shrink) const {
  if (!d_ || !d_->img) return nullptr;
  bitmapData& d = *d_;
  // Written as a negation so that NaN also ends here.
  if (isCanvas(d) || !(shrink >= 2)) return d.img.get();
  // Rounded down, so the level is never smaller than the drawing: a shrink of 5 gives log2 of 2.3
  // and k = 2, a quarter of the size.
  int k = static_cast<int>(std::log2(shrink));
  scene::Image* img = d.img.get();
  for (int i = 0; i < k; i++) {
    auto at = static_cast<size_t>(i);
    if (at == d.levels.size()) {
      if (img->W < 2 && img->H < 2) return img;
      std::shared_ptr<scene::Image> lvl = halve(*img);
      if (d.released) {
        armRelease(*lvl, d.decode, at + 1);
        // Restored only to be halved.
        std::vector<uint8_t>().swap(img->Pix);
      }
      d.levels.push_back(std::move(lvl));
    } else if (i >= d.fresh) {
      scene::Image& lvl = *d.levels[at];
      // A level emptied after an upload needs its buffer back, because halveInto() returns early
      // when the target is too short.
      if (lvl.Pix.empty()) lvl.Pix.assign(static_cast<size_t>(lvl.W) * static_cast<size_t>(lvl.H) * 4, 0);
      halveInto(lvl, *img);
      lvl.Changed();
    }
    // Levels are refreshed from the top down, so each one is halved from a source that is already
    // current.
    d.fresh = std::max(d.fresh, i + 1);
    img = d.levels[at].get();
  }
  return img;
}

std::unique_ptr<scene::Image> halve(scene::Image& img) {
  int w = std::max(1, (img.W + 1) / 2), h = std::max(1, (img.H + 1) / 2);
  auto out = std::make_unique<scene::Image>(w, h);
  halveInto(*out, img);
  return out;
}

void halveInto(scene::Image& dst, scene::Image& src) {
  // The restored pixels stay in src; smaller() frees them again. If the restore yields nothing,
  // the size check below leaves dst as it was.
  if (src.Pix.empty() && src.Restore) src.Pix = src.Restore();
  const size_t sw = static_cast<size_t>(std::max(src.W, 0)), sh = static_cast<size_t>(std::max(src.H, 0));
  const size_t dw = static_cast<size_t>(std::max(dst.W, 0)), dh = static_cast<size_t>(std::max(dst.H, 0));
  if (sw == 0 || sh == 0 || src.Pix.size() < 4 * sw * sh || dst.Pix.size() < 4 * dw * dh) return;
  const uint8_t* s = src.Pix.data();
  uint8_t* o = dst.Pix.data();
  for (size_t y = 0; y < dh; y++) {
    size_t y0 = std::min(2 * y, sh - 1), y1 = std::min(2 * y + 1, sh - 1);
    const uint8_t* r0 = s + y0 * sw * 4;
    const uint8_t* r1 = s + y1 * sw * 4;
    for (size_t x = 0; x < dw; x++) {
      size_t x0 = std::min(2 * x, sw - 1) * 4, x1 = std::min(2 * x + 1, sw - 1) * 4;
      for (size_t c = 0; c < 4; c++) {
        // Adding 2 rounds to nearest; four bytes of 255 give 1022 / 4 = 255, so the result fits.
        unsigned sum = unsigned{r0[x0 + c]} + r0[x1 + c] + r1[x0 + c] + r1[x1 + c] + 2;
        o[(y * dw + x) * 4 + c] = static_cast<uint8_t>(sum / 4);
      }
    }
  }
}

void Bitmap::ReleasePixels() {
  if (!d_ || !d_->decode || isCanvas(*d_)) return;
  bitmapData& d = *d_;
  d.released = true;
  armRelease(*d.img, d.decode, 0);
  std::vector<uint8_t>().swap(d.img->Pix);
  for (size_t i = 0; i < d.levels.size(); i++) {
    armRelease(*d.levels[i], d.decode, i + 1);
    std::vector<uint8_t>().swap(d.levels[i]->Pix);
  }
}

void Bitmap::updated(std::unique_ptr<scene::Image> img) {
  bitmapData& d = *d_;
  // The same size keeps the image object, so pointers to it and its levels stay good; another size
  // replaces it and drops the levels.
  if (img->W == d.w && img->H == d.h && d.img) {
    d.img->Pix = std::move(img->Pix);
    d.img->Changed();
  } else {
    d.img = std::move(img);
    d.w = d.img->W;
    d.h = d.img->H;
    d.levels.clear();
  }
  d.fresh = 0;
}

void Bitmap::Update(const scene::PixelView& img) {
  if (!d_ || isCanvas(*d_)) return;
  bitmapData& d = *d_;
  d.decode = nullptr;
  if (d.released) {
    d.released = false;
    // Hooks left on would empty the new pixels after an upload and bring back the old picture.
    disarm(*d.img);
    for (auto& l : d.levels) disarm(*l);
  }
  // A same-size premultiplied picture is copied into the base's storage: no allocation.
  if (img.Format == scene::PixelFormat::RGBA && img.W == d.w && img.H == d.h && d.img && img.Data) {
    const size_t row = static_cast<size_t>(img.W) * 4;
    d.img->Pix.resize(row * static_cast<size_t>(img.H));
    for (int y = 0; y < img.H; y++) {
      // Copied row by row, as Stride may be larger than the packed row.
      std::copy_n(img.Data + static_cast<size_t>(y) * static_cast<size_t>(img.Stride), row,
                  d.img->Pix.data() + static_cast<size_t>(y) * row);
    }
    d.img->Changed();
    d.fresh = 0;
    return;
  }
  updated(scene::NewImage(img));
}

void Bitmap::Update(std::vector<uint8_t>&& rgba, int w, int h) {
  if (!d_ || isCanvas(*d_)) return;
  d_->decode = nullptr;
  if (d_->released) {
    d_->released = false;
    disarm(*d_->img);
    for (auto& l : d_->levels) disarm(*l);
  }
  updated(scene::NewImage(std::move(rgba), w, h));
}

base::Result<Bitmap> DecodeBitmap(std::vector<uint8_t> data) {
  // Shared, because the decoder is copied into the hook of every released level.
  auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(data));
  auto img = decodeImage(*bytes);
  if (!img) return base::Err(img.error());
  Bitmap b(std::shared_ptr<scene::Image>(std::move(*img)));
  b.d_->decode = [bytes] { return decodeImage(*bytes); };
  return b;
}

}  // namespace vexa::ui
