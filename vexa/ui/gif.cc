// GIF files: our record reader over giflib (the screen and each frame are checked against the
// limits before their pixels are allocated, so a file that declares a 65535 × 65535 screen is
// refused at once), the first frame as a still picture, and the animation decoder that the
// video player plays: frames drawn over one canvas with their disposal methods and delays.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/format.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/decode.h"
#include "vexa/ui/video.h"

namespace vexa::ui {

namespace {

// What a frame costs besides its pixels (giflib's records of it), counted against the limit
// so that a file of endless empty frames ends too.
constexpr int64_t frameOverhead = 1024;

struct gifSource {
  std::span<const uint8_t> data;
  size_t at = 0;
};

int gifRead(GifFileType* g, GifByteType* buf, int n) {
  auto* s = static_cast<gifSource*>(g->UserData);
  if (n <= 0 || s->at >= s->data.size()) return 0;
  size_t k = std::min(static_cast<size_t>(n), s->data.size() - s->at);
  std::memcpy(buf, s->data.data() + s->at, k);
  s->at += k;
  return static_cast<int>(k);
}

struct gifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

base::Error gifError(int code) {
  const char* s = GifErrorString(code);
  return base::Error(std::string("gif: ") + (s ? s : "the file is damaged"));
}

}  // namespace

base::Result<gifFile> readGIF(std::span<const uint8_t> data, bool firstOnly) {
  gifSource src{data, 0};
  int err = 0;
  std::unique_ptr<GifFileType, gifCloser> g(DGifOpen(&src, gifRead, &err));
  if (!g) return base::Err(gifError(err));
  gifFile out;
  out.width = g->SWidth;
  out.height = g->SHeight;
  int64_t budget = kMaxDecodedBytes;
  if (out.width > 0 && out.height > 0) {
    auto ok = checkImageSize(out.width, out.height);
    if (!ok) return base::Err(ok.error());
    budget -= int64_t{out.width} * out.height * 8;  // the canvas and its saved copy
  }
  int delay = 0, disposal = 0, transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g.get(), &type) != GIF_OK) {
      // Many files end without their trailer; what was read whole is kept.
      if (!out.frames.empty()) break;
      return base::Err(gifError(g->Error));
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g.get(), &code, &ext) != GIF_OK) return base::Err(gifError(g->Error));
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        DGifExtensionToGCB(ext[0], ext + 1, &gcb);
        delay = gcb.DelayTime;
        disposal = gcb.DisposalMode;
        transparent = gcb.TransparentColor;
      }
      while (ext) {
        if (DGifGetExtensionNext(g.get(), &ext) != GIF_OK) return base::Err(gifError(g->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(g.get()) != GIF_OK) return base::Err(gifError(g->Error));
    const GifImageDesc& d = g->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!map) return base::Err("gif: no color table");
    int64_t area = int64_t{d.Width} * d.Height;
    if (area > 0) {
      auto ok = checkImageSize(d.Width, d.Height);
      if (!ok) return base::Err(ok.error());
    }
    budget -= area + frameOverhead;
    if (budget < 0) {
      return base::Err(base::Errorf("ui: the image is too large: it decodes to more than %d bytes", kMaxDecodedBytes));
    }
    gifFrame f;
    f.x = d.Left, f.y = d.Top, f.w = d.Width, f.h = d.Height;
    f.delay = delay;
    f.disposal = disposal;
    int colors = std::min(map->ColorCount, 256);
    for (int i = 0; i < colors; i++) {
      if (i == transparent) continue;
      uint8_t* p = &f.palette[static_cast<size_t>(i) * 4];
      p[0] = map->Colors[i].Red, p[1] = map->Colors[i].Green, p[2] = map->Colors[i].Blue, p[3] = 255;
    }
    f.pix.resize(static_cast<size_t>(area));
    auto row = [&](int y) { return f.pix.data() + static_cast<size_t>(y) * static_cast<size_t>(f.w); };
    if (area > 0) {
      if (d.Interlace) {
        const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; pass++) {
          for (int y = starts[pass]; y < f.h; y += steps[pass]) {
            if (DGifGetLine(g.get(), row(y), f.w) != GIF_OK) return base::Err(gifError(g->Error));
          }
        }
      } else {
        for (int y = 0; y < f.h; y++) {
          if (DGifGetLine(g.get(), row(y), f.w) != GIF_OK) return base::Err(gifError(g->Error));
        }
      }
    }
    out.frames.push_back(std::move(f));
    delay = 0, disposal = 0, transparent = -1;
    if (firstOnly) break;
  }
  if (out.frames.empty()) return base::Err("gif: no frames");
  auto [w, h] = gifCanvas(out);
  auto ok = checkImageSize(w, h);
  if (!ok) return base::Err(ok.error());
  return out;
}

std::pair<int, int> gifCanvas(const gifFile& g) {
  if (g.width > 0 && g.height > 0) return {g.width, g.height};
  int w = 0, h = 0;
  for (const gifFrame& f : g.frames) {
    w = std::max(w, f.x + f.w);
    h = std::max(h, f.y + f.h);
  }
  return {w, h};
}

void drawGIFFrame(const gifFrame& f, uint8_t* canvas, int w, int h) {
  int x0 = std::max(f.x, 0), y0 = std::max(f.y, 0);
  int x1 = std::min(f.x + f.w, w), y1 = std::min(f.y + f.h, h);
  for (int y = y0; y < y1; y++) {
    const uint8_t* src = f.pix.data() + static_cast<size_t>(y - f.y) * static_cast<size_t>(f.w);
    uint8_t* dst = canvas + (static_cast<size_t>(y) * static_cast<size_t>(w)) * 4;
    for (int x = x0; x < x1; x++) {
      const uint8_t* p = &f.palette[size_t{src[x - f.x]} * 4];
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
    if (i > 0) dispose(g_.frames[i - 1]);
    const gifFrame& f = g_.frames[i];
    if (f.disposal == 3) {
      saved_ = pic_;
      hasSaved_ = true;
    }
    drawGIFFrame(f, pic_.data(), w_, h_);
    next_ = i + 1;
    VideoFrame out;
    out.Image = scene::PixelView{pic_.data(), w_, h_, w_ * 4, scene::PixelFormat::RGBA};
    out.Duration = f.delay < 2 ? std::chrono::milliseconds(100) : std::chrono::milliseconds(f.delay * 10);
    return out;
  }

  base::Status Rewind() override {
    next_ = 0;
    std::fill(pic_.begin(), pic_.end(), 0);
    return base::Ok();
  }

 private:
  void dispose(const gifFrame& f) {
    if (f.disposal == 2) {
      int x0 = std::max(f.x, 0), y0 = std::max(f.y, 0);
      int x1 = std::min(f.x + f.w, w_), y1 = std::min(f.y + f.h, h_);
      for (int y = y0; y < y1; y++) {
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
