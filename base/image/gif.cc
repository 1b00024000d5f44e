// GIF records through giflib, read from memory one record at a time, each frame checked before
// its pixels are allocated.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/format.h"
#include "base/image/image.h"

namespace base::image {

namespace {

// What a frame costs besides its pixels (giflib's records of it), counted against the limit
// so that a file of endless empty frames ends too.
constexpr int64_t frameOverhead = 1024;

// Read position over the caller's bytes, which are not copied; they have to stay valid for as long
// as giflib reads.
struct gifSource {
  std::span<const uint8_t> data;
  size_t at = 0;
};

// giflib calls this for its input. Near the end it gets fewer bytes than it asked for, down to 0,
// and takes that as a read error.
int gifRead(GifFileType* g, GifByteType* buf, int n) {
  auto* s = static_cast<gifSource*>(g->UserData);
  if (n <= 0 || s->at >= s->data.size()) return 0;
  size_t k = std::min(static_cast<size_t>(n), s->data.size() - s->at);
  std::memcpy(buf, s->data.data() + s->at, k);
  s->at += k;
  return static_cast<int>(k);
}

// Lets unique_ptr close the decoder on every return path, early errors included.
struct gifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};

Error gifError(int code) {
  const char* s = GifErrorString(code);
  return Error(std::string("gif: ") + (s ? s : "the file is damaged"));
}

}  // namespace

Result<GIF> ReadGIF(std::span<const uint8_t> data, bool firstOnly) {
  gifSource src{data, 0};
  int err = 0;
  std::unique_ptr<GifFileType, gifCloser> g(DGifOpen(&src, gifRead, &err));
  if (!g) return Err(gifError(err));
  GIF out;
  out.Width = g->SWidth;
  out.Height = g->SHeight;
  int64_t screen = int64_t{out.Width} * out.Height;
  int64_t budget = kMaxDecodedBytes;
  if (screen > 0) {
    if (auto ok = CheckSize(out.Width, out.Height); !ok) return Err(ok.error());
    // Eight bytes a pixel are two buffers of four: a 100 by 50 screen takes 40000 bytes from the
    // budget before any frame is counted.
    budget -= screen * 8;  // a composing canvas and its saved copy
  }
  // These hold the graphic control values until the next image, the one frame they apply to.
  int delay = 0, disposal = 0, transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(g.get(), &type) != GIF_OK) {
      // Many files end without their trailer; what was read whole is kept.
      if (!out.Frames.empty()) break;
      return Err(gifError(g->Error));
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g.get(), &code, &ext) != GIF_OK) return Err(gifError(g->Error));
      // ext[0] is the length of the block, and the control values take four bytes after it.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        DGifExtensionToGCB(ext[0], ext + 1, &gcb);
        delay = gcb.DelayTime;
        disposal = gcb.DisposalMode;
        transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks must be read through, or the next record type would be read from
      // the middle of this extension.
      while (ext) {
        if (DGifGetExtensionNext(g.get(), &ext) != GIF_OK) return Err(gifError(g->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(g.get()) != GIF_OK) return Err(gifError(g->Error));
    const GifImageDesc& d = g->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!map) return Err("gif: no colour table");
    int64_t area = int64_t{d.Width} * d.Height;
    if (d.Width < 0 || d.Height < 0) return Err("gif: a frame of negative size");
    // A frame never draws on more than the screen it belongs to.
    if (screen > 0 && area > screen) return Err("gif: a frame too large for its screen");
    if (area > 0) {
      if (auto ok = CheckSize(d.Width, d.Height); !ok) return Err(ok.error());
    }
    // Charged before the pixels are allocated: a 10 by 10 frame costs 100 + 1024 = 1124 bytes, and
    // an empty one still costs 1024.
    budget -= area + frameOverhead;
    if (budget < 0) return Err(Errorf("gif: the frames decode to more than %d bytes", kMaxDecodedBytes));
    GIFFrame f;
    f.X = d.Left, f.Y = d.Top, f.W = d.Width, f.H = d.Height;
    f.Delay = delay, f.Disposal = disposal, f.Transparent = transparent;
    f.Colors = std::min(map->ColorCount, 256);
    for (int i = 0; i < f.Colors; i++) {
      // The transparent entry keeps its initial value and does not get the opaque alpha of 255.
      if (i == transparent) continue;
      uint8_t* p = &f.Palette[static_cast<size_t>(i) * 4];
      p[0] = map->Colors[i].Red, p[1] = map->Colors[i].Green, p[2] = map->Colors[i].Blue, p[3] = 255;
    }
    f.Pix.resize(static_cast<size_t>(area));
    auto row = [&](int y) { return f.Pix.data() + static_cast<size_t>(y) * static_cast<size_t>(f.W); };
    if (area > 0) {
      if (d.Interlace) {
        // Interlaced lines arrive in four passes. With 10 rows these fill 0 and 8, then 4, then 2
        // and 6, then 1, 3, 5, 7 and 9.
        const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; pass++) {
          for (int y = starts[pass]; y < f.H; y += steps[pass]) {
            if (DGifGetLine(g.get(), row(y), f.W) != GIF_OK) return Err(gifError(g->Error));
          }
        }
      } else {
        for (int y = 0; y < f.H; y++) {
          if (DGifGetLine(g.get(), row(y), f.W) != GIF_OK) return Err(gifError(g->Error));
        }
      }
    }
    out.Frames.push_back(std::move(f));
    // Back to the defaults, so a frame without a control block does not inherit the values of the
    // one before.
    delay = 0, disposal = 0, transparent = -1;
    if (firstOnly) break;
  }
  if (out.Frames.empty()) return Err("gif: no frames");
  return out;
}

}  // namespace base::image
