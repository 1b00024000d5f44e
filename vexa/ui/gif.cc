// GIF files: the shared record reader (base/image: the screen and each frame are checked
// against the limits before their pixels are allocated, so a file that declares a 65535 × 65535
// screen is refused at once), the first frame as a still picture, and the animation decoder
// that the video player plays: frames drawn over one canvas with their disposal methods and
// delays.

#include <algorithm>
#include <cstring>
#include <string>

#include "base/format.h"
#include "base/image/image.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/decode.h"
#include "vexa/ui/video.h"

namespace vexa::ui {

// Turns the shared reader's records into gifFile. With firstOnly the canvas of a file without a
// screen size is measured from what was read, so it can be smaller than the animation's.
base::Result<gifFile> readGIF(std::span<const uint8_t> data, bool firstOnly) {
  auto g = base::image::ReadGIF(data, firstOnly);
  if (!g) return base::Err(g.error());
  gifFile out;
  out.width = g->Width;
  out.height = g->Height;
  if (out.width > 0 && out.height > 0) {
    auto ok = checkImageSize(out.width, out.height);
    if (!ok) return base::Err(ok.error());
  }
  for (base::image::GIFFrame& f : g->Frames) {
    gifFrame o;
    o.x = f.X, o.y = f.Y, o.w = f.W, o.h = f.H;
    o.delay = f.Delay;
    o.disposal = f.Disposal;
    o.palette = f.Palette;
    o.pix = std::move(f.Pix);
    out.frames.push_back(std::move(o));
  }
  // Repeats the size check on the canvas that will be allocated. It matters when the screen has a
  // zero side: the check above was skipped, and the extent is known only once the frames are read.
  auto [w, h] = gifCanvas(out);
  auto ok = checkImageSize(w, h);
  if (!ok) return base::Err(ok.error());
  return out;
}

std::pair<int, int> gifCanvas(const gifFile& g) {
  if (g.width > 0 && g.height > 0) return {g.width, g.height};
  // One zero side is enough to ignore the screen. A 10 × 10 frame at 0,0 and a 15 × 10 frame at
  // 5,5 then give 20 × 15.
  int w = 0, h = 0;
  for (const gifFrame& f : g.frames) {
    w = std::max(w, f.x + f.w);
    h = std::max(h, f.y + f.h);
  }
  return {w, h};
}

// Draws the part of the frame inside the w × h RGBA canvas. pix must hold one palette index for
// each of the frame's w × h pixels, and palette four bytes for each index used.
void drawGIFFrame(const gifFrame& f, uint8_t* canvas, int w, int h) {
  int x0 = std::max(f.x, 0), y0 = std::max(f.y, 0);
  int x1 = std::min(f.x + f.w, w), y1 = std::min(f.y + f.h, h);
  for (int y = y0; y < y1; y++) {
    // Source rows and columns count from the frame's own corner, so a frame that starts left of or
    // above the canvas loses its hidden part and is not shifted.
    const uint8_t* src = f.pix.data() + static_cast<size_t>(y - f.y) * static_cast<size_t>(f.w);
    uint8_t* dst = canvas + (static_cast<size_t>(y) * static_cast<size_t>(w)) * 4;
    for (int x = x0; x < x1; x++) {
      const uint8_t* p = &f.palette[size_t{src[x - f.x]} * 4];
      // A transparent entry leaves the canvas as it is, which lets earlier frames show through.
      if (p[3] != 0) std::memcpy(dst + static_cast<size_t>(x) * 4, p, 4);
    }
  }
}

base::Result<std::unique_ptr<scene::Image>> decodeGIFFirst(std::span<const uint8_t> data) {
  auto g = readGIF(data, true);
  if (!g) return base::Err(g.error());
  auto [w, h] = gifCanvas(*g);
  auto img = std::make_unique<scene::Image>(w, h);
  drawGIFFrame(g->frames[0], img->Pix.data(), w, h);
  return img;
}

namespace {

// Plays frames over one canvas, pic_, that lives from call to call. Each picture depends on the
// ones before it, so frames can only be taken in order or from the start again.
class gifDecoder final : public VideoDecoder {
 public:
  explicit gifDecoder(gifFile g) : g_(std::move(g)) {
    auto [w, h] = gifCanvas(g_);
    w_ = w, h_ = h;
    pic_.assign(static_cast<size_t>(w_) * static_cast<size_t>(h_) * 4, 0);
  }

  base::Result<VideoFrame> Next() override {
    size_t i = next_;
    if (i >= g_.frames.size()) return base::Err(EndOfStream());
    // A frame's disposal waits until the next one is asked for, since the frame has to stay
    // visible for its whole duration.
    if (i > 0) dispose(g_.frames[i - 1]);
    const gifFrame& f = g_.frames[i];
    // The copy is made before drawing, so that it holds the picture without this frame.
    if (f.disposal == 3) {
      saved_ = pic_;
      hasSaved_ = true;
    }
    drawGIFFrame(f, pic_.data(), w_, h_);
    next_ = i + 1;
    VideoFrame out;
    // Built on pic_'s own memory, which the next call to Next or Rewind changes.
    out.Image = scene::PixelView{pic_.data(), w_, h_, w_ * 4, scene::PixelFormat::RGBA};
    // Delays are in hundredths of a second. 0 and 1 become 100 ms, while 5 gives 50 ms.
    out.Duration = f.delay < 2 ? std::chrono::milliseconds(100) : std::chrono::milliseconds(f.delay * 10);
    return out;
  }

  base::Status Rewind() override {
    next_ = 0;
    // Next disposes of nothing before frame 0, so the last picture would remain under it without
    // this. saved_ needs no reset: a frame with disposal 3 saves again before its copy is used.
    std::fill(pic_.begin(), pic_.end(), 0);
    return base::Ok();
  }

 private:
  void dispose(const gifFrame& f) {
    // 2 clears the frame's rectangle to transparent and 3 brings back the saved canvas; other
    // values leave the picture standing.
    if (f.disposal == 2) {
      int x0 = std::max(f.x, 0), y0 = std::max(f.y, 0);
      int x1 = std::min(f.x + f.w, w_), y1 = std::min(f.y + f.h, h_);
      for (int y = y0; y < y1; y++) {
        // For a frame wholly outside the canvas x1 - x0 can be negative, which would turn into a
        // huge size for memset.
        if (x1 > x0) {
          std::memset(pic_.data() + (static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x0)) * 4, 0,
                      static_cast<size_t>(x1 - x0) * 4);
        }
      }
    } else if (f.disposal == 3 && hasSaved_) {
      std::copy_n(saved_.begin(), std::min(saved_.size(), pic_.size()), pic_.begin());
    }
  }

  gifFile g_;
  size_t next_ = 0;
  int w_ = 0, h_ = 0;
  // pic_ is the canvas in RGBA; saved_ is the canvas as it was before the latest frame with
  // disposal 3.
  std::vector<uint8_t> pic_, saved_;
  bool hasSaved_ = false;
};

}  // namespace

base::Result<std::unique_ptr<VideoDecoder>> NewGIFDecoder(std::span<const uint8_t> data) {
  auto g = readGIF(data, false);
  if (!g) return base::Err(g.error());
  return std::unique_ptr<VideoDecoder>(std::make_unique<gifDecoder>(std::move(*g)));
}

}  // namespace vexa::ui
